/*
 * Writes a property sheet and the outcome of one turn with it as a single JSON object, in one
 * forward pass. FormatPropsJson owns the string and the JsonWriter that appends to it, and takes
 * the pages in index order; each child window of a page goes through WriteControl, which adds the
 * fields its kind calls for. Writer and string are passed on together, because the string may be
 * handed on between two elements while the object is still open.
 */
#include "quorl/calls/props_json.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/general_page.h"
#include "host/help_launcher.h"
#include "host/host_resources.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_utility.h"
#include "host/zeb_call.h"
#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "platform/resource_chain.h"
#include "quorl/calls/call_driver.h"
#include "quorl/io/json_writer.h"

#include "quorl/calls/text_hand_on.h"
#include "quorl/io/json_writer.h"

namespace quorl {

namespace {

// ---- JSON ---------------------------------------------------------------

const char* KindName(EControlKind kind) {
  // There is no default, so a compiler that checks switches over enums can point out a kind added
  // later; until it has a case, it is named "dialog".
  switch (kind) {
    case EControlKind::kListView:
      return "listview";
    case EControlKind::kListBox:
      return "listbox";
    case EControlKind::kComboBox:
      return "combobox";
    case EControlKind::kPushButton:
      return "button";
    case EControlKind::kStatic:
      return "static";
    case EControlKind::kEdit:
      return "edit";
    case EControlKind::kGroupBox:
      return "groupbox";
    case EControlKind::kDialog:
      break;
  }
  return "dialog";
}

// Strings of a control, as one array; a list box of a large dump is handed
// on as it grows.
void WriteStrings(JsonWriter& json, std::string& out, const std::vector<std::string>& texts) {
  json.BeginArray();
  for (const std::string& text : texts) {
    json.String(text);
    // This comes after a whole string, never within one; out must be the string json writes to.
    MaybeHandOn(out);
  }
  json.EndArray();
}

void WriteFont(JsonWriter& json, const tWindow& window) {
  // The size is kept in tenths of a point: 90 is written as 9.
  json.Key("font")
      .BeginObject()
      .Key("name")
      .String(window.fontFace)
      .Key("points")
      .Number(window.fontPointTenths / 10)
      .EndObject();
}

void WriteControl(JsonWriter& json, std::string& out, const tWindow& control) {
  json.BeginObject()
      .Key("id")
      .Number(control.id)
      .Key("kind")
      .String(KindName(control.kind))
      .Key("visible")
      .Bool(control.visible)
      .Key("enabled")
      .Bool(control.enabled)
      .Key("text")
      .String(control.text);
  // Columns and rows are written only for a list view, items and selected only for the two box
  // kinds, so a reader has to look at "kind" first.
  if (control.kind == EControlKind::kListView) {
    json.Key("columns").BeginArray();
    for (const tListColumn& column : control.columns)
      json.BeginObject()
          .Key("text")
          .String(column.heading)
          .Key("width")
          .Number(column.width)
          .EndObject();
    json.EndArray().Key("rows").BeginArray();
    // Each row keeps its own length: one with fewer cells than there are columns is not filled up.
    for (const auto& row : control.rows) WriteStrings(json, out, row);
    json.EndArray();
  } else if (control.kind == EControlKind::kListBox || control.kind == EControlKind::kComboBox) {
    json.Key("items");
    WriteStrings(json, out, control.items);
    // Any negative selection is written as -1; otherwise it is the zero-based index into items.
    json.Key("selected").Number(control.selection < 0 ? -1 : control.selection);
  }
  // Where the control stands, in dialog units of its page's template, so a
  // view can lay the page out as the dialog does.
  json.Key("rect")
      .BeginArray()
      .Number(control.x)
      .Number(control.y)
      .Number(control.cx)
      .Number(control.cy)
      .EndArray();
  // A font of its own, when the page set one on it.
  if (!control.fontFace.empty()) WriteFont(json, control);
  json.EndObject();
}

// A page's size and font as its template gives them: the font turns dialog
// units into pixels.
void WritePageFrame(JsonWriter& json, const tWindow& page) {
  json.Key("size").BeginArray().Number(page.cx).Number(page.cy).EndArray();
  // Unlike a control's font, the page's is written even when its face is empty.
  WriteFont(json, page);
}

}  // namespace

std::string FormatPropsJson(const CPropertySheet& sheet, const tSheetTurn& turn) {
  std::string out;
  JsonWriter json(out);
  json.BeginObject()
      .Key("n")
      .Number(turn.number)
      .Key("title")
      .String(sheet.GetTitle())
      .Key("active")
      .Number(turn.active)
      .Key("pages")
      .BeginArray();
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    const CPropertyPage* page = sheet.GetPage(index);
    json.BeginObject()
        .Key("class")
        .String(page->GetRuntimeClass()->m_lpszClassName)
        .Key("caption")
        .String(page->GetCaption())
        .Key("controls")
        .BeginArray();
    // Hidden controls are written too, with "visible" false. A page without a window keeps an
    // empty controls array and gets no size or font.
    if (page->m_hWnd)
      for (const auto& child : page->m_hWnd->children) WriteControl(json, out, *child);
    json.EndArray();
    if (page->m_hWnd) WritePageFrame(json, *page->m_hWnd);
    json.EndObject();
  }
  json.EndArray().Key("help").BeginArray();
  for (const tShownHelp& help : turn.help) {
    json.BeginObject()
        .Key("file")
        .String(help.file)
        .Key("action")
        .Number(help.action)
        .Key("window")
        .Number(help.window)
        .Key("data")
        .String(help.data)
        .EndObject();
  }
  json.EndArray().Key("messages");
  WriteStrings(json, out, turn.messages);
  json.EndObject();
  return out;
}

}  // namespace quorl

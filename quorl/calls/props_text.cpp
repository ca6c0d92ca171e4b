/*
 * Renders a property sheet as plain text: the call's number, the title, the tabs, each page, then
 * help and messages. For each page with a window, LayOutRows turns the positions of the visible
 * controls into rows in reading order, and AppendPage prints them, list views, list boxes and
 * group boxes through AppendBlock and the others through AppendRow. Alignment counts bytes of
 * escaped text, since escaping can lengthen a text, so texts are escaped before they are measured.
 */
#include "quorl/calls/props_text.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/control_bytes.h"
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

namespace quorl {

using nQuorlLog210::CHelpLauncher;

namespace {

// ---- Text ---------------------------------------------------------------

constexpr size_t kPageIndent = 2;
// Added once for each group box around a control, on top of the page's indent.
constexpr size_t kGroupIndent = 2;
constexpr const char* kGap = "  ";
// Controls whose tops lie this close (in dialog units) stand on one line.
constexpr int kRowSpan = 6;

// For a line that is empty or all blanks the search gives npos, which wraps to 0 when 1 is added,
// so the whole line is erased.
void TrimRight(std::string& line) {
  line.erase(line.find_last_not_of(' ') + 1);
}

// Every text of the sheet reaches the page through here, its control bytes
// escaped; where a layout measures texts, they are escaped before (again
// changes nothing).
void AppendLine(std::string& text, std::string line) {
  TrimRight(line);
  AppendEscaped(text, line);
  text += '\n';
  // The text ends with a whole line at this point, so what is handed on is not cut inside one.
  MaybeHandOn(text);
}

// An edit's lines end in "\r\n", as in the edit control the page was made
// for; a line feed or a carriage return alone is a byte of the text (the
// "%g\n" of a viPrintf), and shows escaped.
std::vector<std::string> SplitLines(const std::string& text) {
  // The result has at least one line: an empty text gives one empty line, and "a\r\n" gives "a"
  // and an empty one. ItemLines relies on this when it takes the first line.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// "&Attribute" shows as "Attribute" (the letter underlined), "&&" as "&".
std::string WithoutMnemonics(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size(); ++at) {
    // Skipping one '&' and taking the next character as it is handles both forms: "A && &B"
    // becomes "A & B". An '&' at the very end has nothing after it and stays.
    if (text[at] == '&' && at + 1 < text.size()) ++at;
    shown += text[at];
  }
  return shown;
}

// These kinds take whole lines of their own and never share a row with other controls.
bool IsBlock(EControlKind kind) {
  return kind == EControlKind::kListView || kind == EControlKind::kListBox ||
         kind == EControlKind::kGroupBox;
}

// The lines one control of a row shows, escaped; only edits take more than
// one, at the line ends of their text.
std::vector<std::string> ItemLines(const tWindow& control) {
  std::vector<std::string> lines;
  switch (control.kind) {
    case EControlKind::kPushButton:
      lines.push_back('<' + WithoutMnemonics(control.text) + '>');
      break;
    case EControlKind::kComboBox: {
      std::string entries;
      for (size_t entry = 0; entry < control.items.size(); ++entry) {
        if (entry) entries += " | ";
        // A selection of -1 matches no entry, so nothing is bracketed. With items A and B and
        // selection 1 the line is "A | [B]".
        const bool selected = static_cast<int>(entry) == control.selection;
        entries += selected ? '[' + control.items[entry] + ']' : control.items[entry];
      }
      lines.push_back(control.items.empty() ? "[]" : entries);
      break;
    }
    case EControlKind::kEdit:
      lines = SplitLines(control.text);
      break;
    default:
      lines.push_back(control.text);
      break;
  }
  for (std::string& line : lines) line = Escaped(line);
  // Each case above leaves at least one line, so there is a first one to mark; the further lines
  // of an edit stay unmarked.
  if (!control.enabled) lines.front() += " (disabled)";
  return lines;
}

// The pointers refer to the page's children, so the page has to outlive its rows. The controls of
// a row share its indent, and top is that of the control that opened it.
struct tRow {
  size_t indent = 0;
  int top = 0;
  std::vector<const tWindow*> controls;  // a block control stands alone
};

// Only the control's top left corner counts: a group's left and top edges are inside, its right
// and bottom edges outside. A corner within two nested groups gives 2 + 2 + 2 = 6 blanks.
size_t IndentOf(const tWindow& control, const std::vector<const tWindow*>& groups) {
  size_t indent = kPageIndent;
  for (const tWindow* group : groups)
    if (group != &control && control.x >= group->x && control.x < group->x + group->cx &&
        control.y >= group->y && control.y < group->y + group->cy)
      indent += kGroupIndent;
  return indent;
}

// Reading order: top to bottom, controls level with each other on one
// line from left to right.
std::vector<tRow> LayOutRows(const tWindow& page) {
  std::vector<const tWindow*> shown;
  std::vector<const tWindow*> groups;
  for (const auto& child : page.children) {
    // A hidden group box is left out of groups as well, so it indents nothing.
    if (!child->visible) continue;
    shown.push_back(child.get());
    if (child->kind == EControlKind::kGroupBox) groups.push_back(child.get());
  }
  std::stable_sort(shown.begin(), shown.end(), [](const tWindow* a, const tWindow* b) {
    return a->y != b->y ? a->y < b->y : a->x < b->x;
  });
  std::vector<tRow> rows;
  bool rowOpen = false;
  for (const tWindow* control : shown) {
    const size_t indent = IndentOf(*control, groups);
    if (IsBlock(control->kind)) {
      rows.push_back({indent, control->y, {control}});
      // A block ends the open row: a control after it starts a new one, however close their tops
      // are.
      rowOpen = false;
      continue;
    }
    // The distance is taken from the control that opened the row, not from the last one added, so
    // a row cannot drift downwards. With tops 10, 14 and 17 the second joins the first, but 17 -
    // 10 = 7 starts a new row.
    if (rowOpen && rows.back().indent == indent && control->y - rows.back().top < kRowSpan) {
      rows.back().controls.push_back(control);
      continue;
    }
    rows.push_back({indent, control->y, {control}});
    rowOpen = true;
  }
  // Controls joined their row by top, so one slightly lower but further left still has to move to
  // the front. IsLabelRow depends on this order, as it looks at the first control.
  for (tRow& row : rows)
    std::stable_sort(row.controls.begin(), row.controls.end(),
                     [](const tWindow* a, const tWindow* b) { return a->x < b->x; });
  return rows;
}

bool IsLabelRow(const tRow& row) {
  return row.controls.size() > 1 && row.controls.front()->kind == EControlKind::kStatic;
}

void AppendListView(std::string& text, const tWindow& list, size_t indent) {
  size_t columnCount = list.columns.size();
  // Rows may have more cells than there are headings; the widest row then sets the number of
  // columns.
  for (const auto& row : list.rows) columnCount = std::max(columnCount, row.size());
  if (columnCount == 0) return;
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : list.rows) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (const std::string& cell : row) cells.push_back(Escaped(cell));
  }
  std::vector<size_t> widths(columnCount, 0);
  for (size_t column = 0; column < list.columns.size(); ++column)
    widths[column] = Escaped(list.columns[column].heading).size();
  for (const auto& row : rows)
    for (size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  auto appendCells = [&](const std::vector<std::string>& cells) {
    std::string line(indent, ' ');
    for (size_t column = 0; column < columnCount; ++column) {
      const std::string cell = column < cells.size() ? cells[column] : std::string();
      line += cell;
      // Each width is the largest of its column, so the subtraction cannot go below zero. Under a
      // widest cell of 6, a heading of 4 gets 6 - 4 + 2 = 4 blanks. The last column needs no
      // padding.
      if (column + 1 < columnCount) line.append(widths[column] - cell.size() + 2, ' ');
    }
    AppendLine(text, std::move(line));
  };
  if (!list.columns.empty()) {
    std::vector<std::string> headings;
    for (const tListColumn& column : list.columns) headings.push_back(Escaped(column.heading));
    appendCells(headings);
  }
  for (const auto& row : rows) appendCells(row);
}

void AppendBlock(std::string& text, const tWindow& control, size_t indent) {
  const std::string margin(indent, ' ');
  switch (control.kind) {
    case EControlKind::kListView:
      AppendListView(text, control, indent);
      break;
    case EControlKind::kListBox:
      for (const std::string& item : control.items) AppendLine(text, margin + item);
      break;
    default:
      // A group box: its text heads what it holds.
      if (!control.text.empty())
        AppendLine(text, margin + control.text + (control.enabled ? "" : " (disabled)"));
      break;
  }
}

// Builds the row's first line from the first line of each control. A label shorter than labelWidth
// is filled up to it, so that what follows lines up: with a width of 9, a label of 5 gets 4 blanks
// and then the gap.
void AppendRow(std::string& text, const tRow& row, size_t labelWidth) {
  std::string first(row.indent, ' ');
  std::vector<std::pair<size_t, std::string>> more;  // continuation lines at their column
  const bool labelled = IsLabelRow(row);
  for (size_t at = 0; at < row.controls.size(); ++at) {
    const tWindow& control = *row.controls[at];
    std::vector<std::string> lines = ItemLines(control);
    // A text alone that shows nothing takes no place.
    if (!labelled && row.controls.size() == 1 && lines.size() == 1 && lines.front().empty()) return;
    if (at > 0) first += kGap;
    // Where this control starts, its indent and all texts before it included; the further lines of
    // an edit are set at the same column.
    const size_t column = first.size();
    first += lines.front();
    if (at == 0 && labelled && lines.front().size() < labelWidth)
      first.append(labelWidth - lines.front().size(), ' ');
    // The further lines of several edits in one row come one below the other, those of the left
    // edit first, not side by side.
    for (size_t line = 1; line < lines.size(); ++line) more.emplace_back(column, lines[line]);
  }
  AppendLine(text, std::move(first));
  for (auto& [column, line] : more) AppendLine(text, std::string(column, ' ') + line);
}

void AppendPage(std::string& text, const tWindow& page) {
  const std::vector<tRow> rows = LayOutRows(page);
  // One width serves all label rows of the page, so it has to be known before the first row is
  // printed.
  size_t labelWidth = 0;
  for (const tRow& row : rows)
    if (IsLabelRow(row))
      labelWidth = std::max(labelWidth, Escaped(row.controls.front()->text).size());
  for (const tRow& row : rows) {
    if (row.controls.size() == 1 && IsBlock(row.controls.front()->kind)) {
      AppendBlock(text, *row.controls.front(), row.indent);
    } else {
      AppendRow(text, row, labelWidth);
    }
  }
}

// The data is shown only for a keyword and the window only for the other actions. Data "open" with
// file "a.hlp" gives "Help: keyword open in a.hlp".
std::string HelpLine(const tShownHelp& help) {
  std::string line = "Help: ";
  const std::string window = std::to_string(help.window);
  switch (help.action) {
    case CHelpLauncher::eKeyword:
      line += "keyword " + help.data;
      break;
    case CHelpLauncher::eContextMenu:
      line += "context menu on window " + window;
      break;
    case CHelpLauncher::eHelpInfo:
      line += "help on window " + window;
      break;
    default:
      line += "action " + std::to_string(help.action) + " on window " + window;
      break;
  }
  if (!help.file.empty()) line += " in " + help.file;
  return line;
}

}  // namespace

std::string FormatPropsText(const CPropertySheet& sheet, const tSheetTurn& turn) {
  std::string text = "Call " + std::to_string(turn.number) + '\n';
  AppendLine(text, "Title: " + sheet.GetTitle());
  std::string tabs = "Tabs:";
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    tabs += index ? " | " : " ";
    const std::string caption = sheet.GetPage(index)->GetCaption();
    // With captions A, B and C and page 1 active the line is "Tabs: A | [B] | C".
    tabs += index == turn.active ? '[' + caption + ']' : caption;
  }
  AppendLine(text, std::move(tabs));
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    const CPropertyPage* page = sheet.GetPage(index);
    text += '\n';
    AppendLine(text, page->GetCaption());
    // A page without a window shows its caption alone.
    if (page->m_hWnd) AppendPage(text, *page->m_hWnd);
  }
  // The blank line before this part comes only when there is help or a message to show.
  if (!turn.help.empty() || !turn.messages.empty()) {
    text += '\n';
    for (const tShownHelp& help : turn.help) AppendLine(text, HelpLine(help));
    for (const std::string& message : turn.messages) AppendLine(text, "Message: " + message);
  }
  text += '\n';
  return text;
}

}  // namespace quorl

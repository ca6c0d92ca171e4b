/*
 * Replays captured calls until the ones asked for have returned, then has each of them fill one
 * shared property sheet and renders that sheet as text or JSON. RunProps drives the whole:
 * PropsStream turns records into call objects and keeps the wanted ones, ShowSheets acts on the
 * sheet call by call, and the two formatters read the windows that result. The calls have to
 * outlive the sheet work, because ShowSheets borrows them from the stream. While a sheet is being
 * laid out, the file-wide g_handOn lets the formatters pass on finished pieces, so what they
 * return is then only the remaining tail.
 */
#include "viewer/props_command.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <unordered_map>
#include <utility>

#include "host/general_page.h"
#include "host/help_launcher.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_utility.h"
#include "host/zeb_call.h"
#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "platform/resource_chain.h"
#include "res/host_resources.h"
#include "viewer/call_driver.h"
#include "viewer/json_writer.h"

namespace quorl {

using nQuorlLog210::CGeneralPage;
using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlListCtrl;

namespace {

// ---- Reading the capture ------------------------------------------------

// Drives one call object per captured call, as `list` does, but keeps only
// the calls named and those still waiting for their output: every other
// call is dropped once it has returned.
class PropsStream {
 public:
  PropsStream(const nQuorlLog210::CPluginLibrary& plugin, std::set<unsigned> wanted)
      : m_driver(plugin), m_wanted(std::move(wanted)) {}

  // False when the plug-in gave no call object for an input record.
  bool Add(CaptureRecord& record) {
    // A record without output opens a call, one with output closes it. The number is read from the
    // driver after Input, so it belongs to the call just made; m_open then leads from the
    // capture's id to that number when the output arrives.
    if (!record.output) {
      std::unique_ptr<CZebCall> call = m_driver.Input(record);
      if (!call) return false;
      const unsigned number = m_driver.CallCount();
      m_calls[number] = std::move(call);
      m_open[record.call] = number;
      return true;
    }
    // The reader pairs records: an output always has its open call.
    const auto open = m_open.find(record.call);
    // An output that matches no open call is passed over and still counts as success; the only
    // failure reported is an input for which no call object was made.
    if (open == m_open.end()) return true;
    const unsigned number = open->second;
    // The id is released as soon as its output is seen, so m_open holds calls in progress and
    // nothing else.
    m_open.erase(open);
    const auto found = m_calls.find(number);
    if (found == m_calls.end()) return true;
    CallDriver::Output(*found->second, record);
    // Output has been applied before this choice, so a kept call is complete. Counting here is
    // what makes Done true: with calls 2 and 5 named, it turns true on the second of their
    // outputs, in whichever order they return.
    if (m_wanted.count(number)) {
      ++m_returnedWanted;
    } else {
      m_calls.erase(found);
    }
    return true;
  }

  // Every call named has returned: nothing further can change them.
  bool Done() const { return m_returnedWanted == m_wanted.size(); }

  // The call of that number, while it is kept.
  CZebCall* Find(unsigned number) const {
    // The pointer is borrowed: the stream keeps ownership, and DropUnwanted or the stream's end
    // makes pointers to the calls it drops dangle.
    const auto found = m_calls.find(number);
    return found == m_calls.end() ? nullptr : found->second.get();
  }

  unsigned CallCount() const { return m_driver.CallCount(); }

  // Drops the calls still open that were not named.
  void DropUnwanted() {
    // Named calls stay even if they never returned, as when the capture ends before their output,
    // so they can still be shown. The iterator is taken from erase's result, since the erased one
    // is no longer valid.
    for (auto it = m_calls.begin(); it != m_calls.end();)
      it = m_wanted.count(it->first) ? std::next(it) : m_calls.erase(it);
    // Some of these entries may name calls just dropped, so no output can be matched after this
    // point. Reading must be over by the time this is called.
    m_open.clear();
  }

 private:
  // Calls point to the driver's thread information: it goes after them.
  CallDriver m_driver;
  // Being a set, it holds a number once however often it was asked for, which Done relies on when
  // it compares sizes.
  const std::set<unsigned> m_wanted;
  size_t m_returnedWanted = 0;
  std::map<unsigned, std::unique_ptr<CZebCall>> m_calls;
  std::unordered_map<uint64_t, unsigned> m_open;  // capture id to number
};

// ---- Acting on the sheet ------------------------------------------------

// The controls of a page: its window's, or its template's while it has none.
struct tFoundControl {
  // Stays -1 when nothing was found; ActiveControl tests for that before it touches the sheet.
  int page = -1;
  int id = 0;
};

// Searches pages in sheet order and gives the first control of the kind, or the first with the
// given id as well. Templates are consulted because a page may have no window yet when an option
// is applied. Once a page has a window, only its live children count.
tFoundControl FindControl(const CPropertySheet& sheet, EControlKind kind,
                          std::optional<int> id = std::nullopt) {
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    const CPropertyPage* page = sheet.GetPage(index);
    if (page->m_hWnd) {
      for (const auto& child : page->m_hWnd->children)
        if (child->kind == kind && (!id || child->id == *id)) return {index, child->id};
    } else if (const tDialogTemplate* dialog = AfxFindDialog(page->m_nIDTemplate)) {
      for (size_t item = 0; item < dialog->itemCount; ++item)
        if (dialog->items[item].kind == kind && (!id || dialog->items[item].id == *id))
          return {index, dialog->items[item].id};
    }
  }
  return {};
}

// Makes the page active, as a person must before using its controls, and
// gives the control's window, or null when the control is hidden or
// disabled: no one can use it then.
HWND ActiveControl(CPropertySheet& sheet, const tFoundControl& found) {
  if (found.page < 0) return nullptr;
  if (!sheet.IsCreated()) sheet.Create();
  sheet.SetActivePage(found.page);
  const CPropertyPage* page = sheet.GetPage(found.page);
  // Looked up again by id after the page became active: the earlier find may have come from a
  // template, when there was no window to point to.
  HWND control = page && page->m_hWnd ? page->m_hWnd->FindChild(found.id) : nullptr;
  return control && control->visible && control->enabled ? control : nullptr;
}

// Acts through the page's member control where one stands for the window,
// else through an object of the control's class made for the moment.
template <typename Control, typename Act>
void ActOn(HWND window, Act act) {
  // A null window is how ActiveControl reports an absent or unusable control, so the requested act
  // then does nothing and raises no error.
  if (!window) return;
  // The cast fails both when nothing is attached and when the attached object is of another class;
  // either way the temporary below is used.
  if (auto* member = dynamic_cast<Control*>(window->attached)) {
    act(*member);
    return;
  }
  Control control;
  control.m_hWnd = window;
  act(control);
  // The window belongs to the page, not to this temporary, so it is detached before the temporary
  // is destroyed.
  control.m_hWnd = nullptr;
}

// Without an id, FindControl settles on the first combo box of the sheet, whichever page holds it.
void SelectBuffer(CPropertySheet& sheet, int entry) {
  HWND combo = ActiveControl(sheet, FindControl(sheet, EControlKind::kComboBox));
  ActOn<CComboBox>(combo, [entry](CComboBox& control) { control.SelectByUser(entry); });
}

void ClickButton(CPropertySheet& sheet, int id) {
  HWND button = ActiveControl(sheet, FindControl(sheet, EControlKind::kPushButton, id));
  ActOn<CButton>(button, [](CButton& control) { control.Click(); });
}

// Showing the sheet makes every page active in order, then the one it
// opened on.
void ShowSheet(CPropertySheet& sheet, int active) {
  // SelectBuffer or ClickButton, or an earlier turn, may have created the sheet already. Visiting
  // each page here matters to the formatters, which print controls only for pages that have a
  // window.
  if (!sheet.IsCreated()) sheet.Create();
  for (int index = 0; index < sheet.GetPageCount(); ++index) sheet.SetActivePage(index);
  sheet.SetActivePage(active);
}

// The sheet owns the call's pages: they go with it, before the plug-in.
void CloseSheet(CPropertySheet& sheet, const CPropertyPage& own) {
  sheet.SetActivePage(0);
  // Runs from the last page down so that removing one does not shift the indexes still to be
  // visited. The page passed as own is a local of ShowSheets and must not be deleted; the others
  // are deleted once they are off the sheet.
  for (int index = sheet.GetPageCount() - 1; index >= 0; --index) {
    CPropertyPage* page = sheet.GetPage(index);
    sheet.RemovePage(index);
    if (page != &own) delete page;
  }
}

// The marks are the lengths of the two logs before the turn, so everything from a mark onward
// belongs to it: a mark of 3 with 5 requests logged takes entries 3 and 4. Should a log have
// become shorter than its mark, std::min starts the loop at the end and nothing is taken.
void CollectTurn(size_t helpMark, size_t messageMark, tSheetTurn& turn) {
  const auto& requests = CHelpLauncher::GetRequests();
  for (size_t at = std::min(helpMark, requests.size()); at < requests.size(); ++at) {
    const CHelpLauncher::tRequest& request = requests[at];
    tShownHelp help;
    help.file = request.helpFile;
    help.action = request.action;
    help.window = request.window ? request.window->GetDlgCtrlID() : 0;
    if (request.action == CHelpLauncher::eKeyword) help.data = request.keyword;
    turn.help.push_back(std::move(help));
  }
  const auto& messages = CQuorlUtility::GetShownMessages();
  for (size_t at = std::min(messageMark, messages.size()); at < messages.size(); ++at)
    turn.messages.push_back(messages[at].text);
}

// Where a sheet's text goes on while it is laid out, when it is shown: the
// dump of a large buffer is millions of lines, handed on a MiB at a time
// rather than held whole. Null: the text is kept whole (FormatPropsText,
// FormatPropsJson).
const std::function<void(std::string_view)>* g_handOn = nullptr;
// 1,048,576 bytes. The size is tested after a line or string has been added, so a piece can be
// longer than this.
constexpr size_t kHandOnAt = size_t{1} << 20;

// The receiver must use the view before it returns, since the string is cleared right after. Code
// that lays out text therefore cannot look back at what it appended earlier, nor take the string's
// size as the length of the whole output.
void MaybeHandOn(std::string& text) {
  if (!g_handOn || text.size() < kHandOnAt) return;
  (*g_handOn)(text);
  text.clear();
}

// Hands the text laid out within its scope on to emit as it grows.
class CHandingOn {
 public:
  // Keeps the address of emit, so the function must outlive this object. The destructor sets the
  // pointer to null instead of restoring an earlier one, so two such scopes must not overlap.
  explicit CHandingOn(const std::function<void(std::string_view)>& emit) { g_handOn = &emit; }
  CHandingOn(const CHandingOn&) = delete;
  CHandingOn& operator=(const CHandingOn&) = delete;
  ~CHandingOn() { g_handOn = nullptr; }
};

void ShowSheets(const PropsStream& stream, const PropsOptions& props,
                const std::function<void(std::string_view)>& emit) {
  CPropertySheet sheet;
  CGeneralPage general;
  sheet.AddPage(&general);
  sheet.SetTitle(AfxLoadString(IDS_CALL_PROPERTIES).c_str());
  for (size_t turnIndex = 0; turnIndex < props.calls.size(); ++turnIndex) {
    const unsigned number = props.calls[turnIndex];
    CZebCall* call = stream.Find(number);
    if (!call) continue;
    // Both marks are taken before ShowProperties, so that requests and messages caused by filling
    // the sheet, by the chosen entry or click, and by showing the pages are all credited to this
    // call.
    const size_t helpMark = CHelpLauncher::GetRequests().size();
    const size_t messageMark = CQuorlUtility::GetShownMessages().size();
    IQuorlListCtrl::SetCurrentPropertyCall(call);
    call->ShowProperties(&sheet);

    tSheetTurn turn;
    turn.number = number;
    // Read before any option is applied, because choosing an entry or clicking a button may switch
    // pages. ShowSheet later returns to this page, and the output marks it as active.
    turn.active = sheet.GetActiveIndex();
    // Goes by position, not by number: if the same call is listed twice, only its last showing
    // gets the entry and the click. The entry is chosen first, so the click acts on the new
    // selection.
    if (turnIndex + 1 == props.calls.size()) {
      if (props.buffer) SelectBuffer(sheet, *props.buffer);
      if (props.click) ClickButton(sheet, *props.click);
    }
    ShowSheet(sheet, turn.active);
    CollectTurn(helpMark, messageMark, turn);
    {
      // The formatter hands on full pieces while it runs, and emit then receives the remainder it
      // returns. The order of the output holds because the remainder is what was laid out last.
      const CHandingOn handingOn(emit);
      if (props.json) {
        emit(FormatPropsJson(sheet, turn));
        emit("\n");
      } else {
        emit(FormatPropsText(sheet, turn));
      }
    }
    // A click on a tab before moving on: the next call starts from there.
    if (props.page && *props.page >= 0 && *props.page < sheet.GetPageCount())
      sheet.SetActivePage(*props.page);
  }
  // The general page is declared after the sheet and so is destroyed first; it has to be off the
  // sheet by then.
  CloseSheet(sheet, general);
  // Clears the shared pointer so that it does not outlast the call objects, which end with the
  // stream.
  IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
}

// ---- Text ---------------------------------------------------------------

constexpr size_t kPageIndent = 2;
constexpr size_t kGroupIndent = 2;
constexpr const char* kGap = "  ";
// Controls whose tops lie this close (in dialog units) stand on one line.
constexpr int kRowSpan = 6;

void TrimRight(std::string& line) {
  // For a line of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased. An empty line passes through the same way.
  line.erase(line.find_last_not_of(' ') + 1);
}

void AppendLine(std::string& text, std::string line) {
  TrimRight(line);
  text += line;
  text += '\n';
  MaybeHandOn(text);
}

std::vector<std::string> SplitLines(const std::string& text) {
  // Starts with one empty line, so the result is never empty, which ItemLines needs for its use of
  // front(). A CR LF pair counts as one break: "a\r\nb" gives two lines, while "a\n" gives "a" and
  // an empty line.
  std::vector<std::string> lines(1);
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// "&Attribute" shows as "Attribute" (the letter underlined), "&&" as "&".
std::string WithoutMnemonics(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size(); ++at) {
    // Skipping the ampersand and taking the next character at once handles both cases, since the
    // second of "&&" is copied without being examined. An ampersand at the very end has nothing to
    // mark and is kept.
    if (text[at] == '&' && at + 1 < text.size()) ++at;
    shown += text[at];
  }
  return shown;
}

bool IsBlock(EControlKind kind) {
  return kind == EControlKind::kListView || kind == EControlKind::kListBox ||
         kind == EControlKind::kGroupBox;
}

// The lines one control of a row shows; only edits take more than one.
std::vector<std::string> ItemLines(const tWindow& control) {
  std::vector<std::string> lines;
  switch (control.kind) {
    case EControlKind::kPushButton:
      lines.push_back('<' + WithoutMnemonics(control.text) + '>');
      break;
    case EControlKind::kComboBox: {
      std::string entries;
      // Entries A, B and C with selection 1 read "A | [B] | C". A negative selection matches no
      // entry, so none is bracketed.
      for (size_t entry = 0; entry < control.items.size(); ++entry) {
        if (entry) entries += " | ";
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
  if (!control.enabled) lines.front() += " (disabled)";
  return lines;
}

struct tRow {
  size_t indent = 0;
  int top = 0;
  std::vector<const tWindow*> controls;  // a block control stands alone
};

// Only the control's top left corner decides, and the right and bottom edges are outside: a group
// at x 7 with width 100 covers 7 to 106. Each enclosing group adds a step, so a control within two
// nested groups gets 2 + 2 + 2 = 6 spaces.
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
      rowOpen = false;
      continue;
    }
    // The distance is measured from the row's first control, not from its neighbour: tops 10, 14
    // and 17 give one row for the first two and a new one for the third, as 17 - 10 is not below
    // 6. A differing indent also starts a row, which keeps controls inside a group apart from
    // those beside it.
    if (rowOpen && rows.back().indent == indent && control->y - rows.back().top < kRowSpan) {
      rows.back().controls.push_back(control);
      continue;
    }
    rows.push_back({indent, control->y, {control}});
    rowOpen = true;
  }
  // Controls joined a row in order of their tops, so an edit at 18 precedes its label at 20.
  // Sorting by x puts the label first again, where IsLabelRow looks for it.
  for (tRow& row : rows)
    std::stable_sort(row.controls.begin(), row.controls.end(),
                     [](const tWindow* a, const tWindow* b) { return a->x < b->x; });
  return rows;
}

// A static text alone in its row is plain text, not a label, and so does not widen the label
// column.
bool IsLabelRow(const tRow& row) {
  return row.controls.size() > 1 && row.controls.front()->kind == EControlKind::kStatic;
}

void AppendListView(std::string& text, const tWindow& list, size_t indent) {
  size_t columnCount = list.columns.size();
  // Rows may have more cells than there are headings; the widest of them sets the count, so no
  // cell is lost and widths can be indexed by any cell's column.
  for (const auto& row : list.rows) columnCount = std::max(columnCount, row.size());
  if (columnCount == 0) return;
  std::vector<size_t> widths(columnCount, 0);
  for (size_t column = 0; column < list.columns.size(); ++column)
    widths[column] = list.columns[column].heading.size();
  for (const auto& row : list.rows)
    for (size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  // Widths are the longest cell or heading of each column, so the unsigned subtraction cannot go
  // below zero. In a column of width 6, the cell "ab" is followed by 6 - 2 + 2 = 6 spaces. Short
  // rows are filled with empty cells, and the last column gets no padding.
  auto appendCells = [&](const std::vector<std::string>& cells) {
    std::string line(indent, ' ');
    for (size_t column = 0; column < columnCount; ++column) {
      const std::string cell = column < cells.size() ? cells[column] : std::string();
      line += cell;
      if (column + 1 < columnCount) line.append(widths[column] - cell.size() + 2, ' ');
    }
    AppendLine(text, std::move(line));
  };
  if (!list.columns.empty()) {
    std::vector<std::string> headings;
    for (const tListColumn& column : list.columns) headings.push_back(column.heading);
    appendCells(headings);
  }
  for (const auto& row : list.rows) appendCells(row);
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
    // Remembers where this control's text begins, so that later lines of an edit are set under its
    // first. With indent 2, a label column of 6 and the gap of 2, they start at column 10. They
    // are written only after the row's first line is complete.
    const size_t column = first.size();
    first += lines.front();
    if (at == 0 && labelled && lines.front().size() < labelWidth)
      first.append(labelWidth - lines.front().size(), ' ');
    for (size_t line = 1; line < lines.size(); ++line) more.emplace_back(column, lines[line]);
  }
  AppendLine(text, std::move(first));
  for (auto& [column, line] : more) AppendLine(text, std::string(column, ' ') + line);
}

void AppendPage(std::string& text, const tWindow& page) {
  const std::vector<tRow> rows = LayOutRows(page);
  // One width for the whole page lines up what follows the labels: with "Name" and "Status" it is
  // 6, so "Name" gets two more spaces before the gap. It has to be known before the first row is
  // written, hence the separate pass.
  size_t labelWidth = 0;
  for (const tRow& row : rows)
    if (IsLabelRow(row)) labelWidth = std::max(labelWidth, row.controls.front()->text.size());
  for (const tRow& row : rows) {
    if (row.controls.size() == 1 && IsBlock(row.controls.front()->kind)) {
      AppendBlock(text, *row.controls.front(), row.indent);
    } else {
      AppendRow(text, row, labelWidth);
    }
  }
}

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
    // An action without wording of its own is shown by its number, so the request still appears in
    // the output.
    default:
      line += "action " + std::to_string(help.action) + " on window " + window;
      break;
  }
  if (!help.file.empty()) line += " in " + help.file;
  return line;
}

// ---- JSON ---------------------------------------------------------------

const char* KindName(EControlKind kind) {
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
  // The string passed as out must be the one the writer appends to, as FormatPropsJson arranges.
  // It is handed on between elements, so no single string is split across pieces.
  json.BeginArray();
  for (const std::string& text : texts) {
    json.String(text);
    MaybeHandOn(out);
  }
  json.EndArray();
}

// Hidden controls are written too, with their state in "visible", whereas the text layout leaves
// them out.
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
    for (const auto& row : control.rows) WriteStrings(json, out, row);
    json.EndArray();
  } else if (control.kind == EControlKind::kListBox || control.kind == EControlKind::kComboBox) {
    json.Key("items");
    WriteStrings(json, out, control.items);
    // Any negative selection is written as -1, so readers have a single value for "none selected".
    json.Key("selected").Number(control.selection < 0 ? -1 : control.selection);
  }
  json.EndObject();
}

}  // namespace

std::string FormatPropsText(const CPropertySheet& sheet, const tSheetTurn& turn) {
  std::string text = "Call " + std::to_string(turn.number) + '\n';
  AppendLine(text, "Title: " + sheet.GetTitle());
  std::string tabs = "Tabs:";
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    tabs += index ? " | " : " ";
    const std::string caption = sheet.GetPage(index)->GetCaption();
    // An active index of -1 matches no page, and then no tab is bracketed.
    tabs += index == turn.active ? '[' + caption + ']' : caption;
  }
  AppendLine(text, std::move(tabs));
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    const CPropertyPage* page = sheet.GetPage(index);
    text += '\n';
    AppendLine(text, page->GetCaption());
    if (page->m_hWnd) AppendPage(text, *page->m_hWnd);
  }
  if (!turn.help.empty() || !turn.messages.empty()) {
    text += '\n';
    for (const tShownHelp& help : turn.help) AppendLine(text, HelpLine(help));
    for (const std::string& message : turn.messages) AppendLine(text, "Message: " + message);
  }
  text += '\n';
  return text;
}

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
    // A page without a window still gets its entry, with an empty "controls" array, so positions
    // in "pages" agree with the "active" index.
    if (page->m_hWnd)
      for (const auto& child : page->m_hWnd->children) WriteControl(json, out, *child);
    json.EndArray().EndObject();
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

int RunProps(const SessionOptions& session, const PropsOptions& props, OutputSink& out,
             std::ostream& diagnostics) {
  CaptureSession capture;
  if (const int status = capture.Open(session, diagnostics); status != kExitOk) return status;
  RegisterHostResources();

  const std::set<unsigned> wanted(props.calls.begin(), props.calls.end());
  // Declared after the capture, so the calls it holds are destroyed before the session that
  // supplied their plug-in.
  PropsStream stream(capture.Plugin(), wanted);
  CaptureRecord record;
  // Done is asked first, so no record is read beyond the last one needed. If a named call never
  // returns or does not exist, reading goes on to the end of the capture.
  while (!stream.Done() && capture.Reader().Next(record)) {
    if (!stream.Add(record)) {
      diagnostics << "quorl: the plug-in created no call object\n";
      return kExitFatal;
    }
  }
  const int status = capture.ReadStatus(diagnostics);
  // Only a fatal status stops here. Any other is kept, the sheets are still shown, and it becomes
  // the exit status at the end.
  if (status == kExitFatal) return status;

  std::vector<unsigned> missing;
  // Checked before anything is shown, so a missing number leaves the output empty. The set gives
  // the numbers sorted and without repeats: asking for 9, 7 and 7 in a capture of 5 calls reports
  // "no calls 7, 9 (it holds 5 calls)".
  for (const unsigned number : wanted)
    if (!stream.Find(number)) missing.push_back(number);
  if (!missing.empty()) {
    diagnostics << "quorl: " << session.capturePath << " has no call"
                << (missing.size() > 1 ? "s " : " ");
    for (size_t at = 0; at < missing.size(); ++at) diagnostics << (at ? ", " : "") << missing[at];
    diagnostics << " (it holds " << stream.CallCount()
                << (stream.CallCount() == 1 ? " call" : " calls") << ")\n";
    return kExitFatal;
  }
  stream.DropUnwanted();
  ShowSheets(stream, props, [&out](std::string_view text) { out.Write(text); });
  // Write results are not looked at piece by piece; a failure to write is reported here, and takes
  // precedence over the reading status.
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  return status;
}

}  // namespace quorl

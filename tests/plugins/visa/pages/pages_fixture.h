// What the tests of the call's property pages share: calls handed their
// records as the host hands them, the host's sheet with its general page and
// the plug-in linked into the program's framework.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/help_launcher.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_logger_impl.h"
#include "host/quorl_utility.h"
#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "platform/extension_module.h"
#include "platform/module_instance.h"
#include "platform/registry.h"
#include "platform/resource_chain.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/visa_page_buffer.h"
#include "plugins/visa/pages/visa_page_input.h"
#include "plugins/visa/pages/visa_page_output.h"
#include "plugins/visa/res/plugin_resources.h"
#include "tests/support/read_call_values.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace quorl_pages_test {

using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CVISACall;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlListCtrl;
using nQuorlLog210::IQuorlLoggerImpl;

using tStrings = std::vector<std::string>;
using tRows = std::vector<tStrings>;
using tColumns = std::vector<std::pair<std::string, int>>;

using namespace quorl_test::type_codes;

constexpr const char* kApi3Key = "Software\\Quorl\\Api\\3";

using quorl_test::Arg;
using quorl_test::Bytes;
using quorl_test::ReadInput;
using quorl_test::ReadOutput;
using quorl_test::U32;

// A call handed its records the way the host hands them over, with its
// description lines built as the host builds them (which notes buffers).
class TracedCall : public CVISACall {
 public:
  struct Setup {
    std::vector<Arg> input = {};
    bool returned = false;
    std::vector<Arg> output = {};
    int returnIndex = -1;
    int api = 3;
    int functionId = 0x100;
    const char* functionName = "viRead";
  };

  explicit TracedCall(const Setup& setup) {
    IQuorlLoggerImpl input = Record(setup, setup.input, -1);
    bool accepted = false;
    ProcessLoggerInput(&input, accepted);
    FormatCallDescriptionInput();
    if (!setup.returned) return;
    IQuorlLoggerImpl output = Record(setup, setup.output, setup.returnIndex);
    output.SetOutputRecord(true);
    ProcessLoggerMatchingOutput(&output);
    FormatCallDescriptionOutput();
  }

 private:
  static IQuorlLoggerImpl Record(const Setup& setup, const std::vector<Arg>& args,
                                 int returnIndex) {
    return quorl_test::BuildRecord({.api = setup.api,
                                    .functionId = setup.functionId,
                                    .functionName = setup.functionName,
                                    .returnIndex = returnIndex},
                                   args);
  }
};

// The calls the tests show. Their pages are named in each.

// Input, Output, Buffer.
inline TracedCall::Setup ReturnedRead() {
  return {.input = ReadInput(), .returned = true, .output = ReadOutput(), .returnIndex = 2};
}

// Input, Buffer.
inline TracedCall::Setup PendingRead() {
  return {.input = ReadInput()};
}

// Input.
inline TracedCall::Setup PendingClose() {
  return {.input = {U32("vi", kSession, 1)}, .functionName = "viClose"};
}

// Output alone: returned values only.
inline TracedCall::Setup OutputOnly() {
  return {.returned = true,
          .output = {U32("status", kStatus, 0xBFFF0015)},
          .returnIndex = 0,
          .functionName = "viClose"};
}

// Output: the host could not identify the function.
inline TracedCall::Setup UnknownFunction() {
  return {.input = {U32("vi", kSession, 1)},
          .returned = true,
          .output = {U32("status", kStatus, 0)},
          .returnIndex = 0,
          .functionId = -1};
}

// clang-format off
// Buffer: an unknown function's only argument is a buffer.
inline TracedCall::Setup UnknownFunctionBuffer(const Arg& data) {
  return {.input = {U32("buf", kPUInt8, 0x1000), data}, .functionId = -1};
}

// None: no arguments and no returned values.
inline TracedCall::Setup Flush() {
  return {.returned = true, .functionName = "viFlush"};
}

// Input, Output, Buffer: data written by the call and data it read.
inline TracedCall::Setup TwoBuffers() {
  return {.input = {U32("wbuf", kPUInt8, 0x1000), Bytes("*wbuf", kPUInt8, "ABCDEFGHIJKLMNOPQRST"),
                    U32("rbuf", kPUInt8, 0x2000)},
          .returned = true,
          .output = {Bytes("*rbuf", kPUInt8, "xyz")},
          .functionName = "viMove"};
}

// Input: an attribute or event type of an interface.
inline TracedCall::Setup Names(int api, const Arg& named) {
  return {.input = {U32("vi", kSession, 1), named}, .api = api, .functionName = "viGetAttribute"};
}
// clang-format on

// The host's own general page and its title text live in the program's
// module; the plug-in's templates and strings in its own.
constexpr unsigned kGeneralTemplate = 100;
// clang-format off
constexpr tDialogTemplate kProgramDialogs[] = {
    {kGeneralTemplate, "General", 244, 154, "MS Sans Serif", 8, WS_CHILD | WS_DISABLED | WS_CAPTION, nullptr, 0},
};
constexpr tStringResource kProgramStrings[] = {
    {41190, "Call Properties"},
};
// clang-format on
inline const tResourceTable kProgramResources = {kProgramStrings, 1, kProgramDialogs, 1};

// A page of another library, counting its destruction.
class ForeignPage : public CPropertyPage {
 public:
  explicit ForeignPage(int& destroyed) : CPropertyPage(kGeneralTemplate), m_destroyed(destroyed) {}
  ~ForeignPage() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

// A page of one of ours, counting its destruction; its run-time class is
// still its base's.
template <typename Page>
class CountedPage : public Page {
 public:
  explicit CountedPage(int& destroyed) : m_destroyed(destroyed) {}
  ~CountedPage() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

// The plug-in linked into the program's framework, the host's sheet with
// its general page, and the host's records of help and messages.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModuleResources(&m_plugin, &g_visaPluginResources);
    ASSERT_TRUE(AfxInitExtensionModule(m_extension, &m_plugin));
    new CDynLinkLibrary(m_extension);
    SetModuleResources(&m_program, &kProgramResources);
    m_previousProgram = AfxGetInstanceHandle();
    AfxSetAppInstance(&m_program);
    Clear();
    m_sheet.AddPage(&m_general);
    m_sheet.Create();
  }

  void TearDown() override {
    // The host deletes the pages the plug-in left on its sheet, its own
    // page active so that no other is shown meanwhile.
    IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
    m_sheet.SetActivePage(0);
    while (m_sheet.GetPageCount() > 1) {
      CPropertyPage* page = m_sheet.GetPage(1);
      m_sheet.RemovePage(1);
      delete page;
    }
    Clear();
    AfxSetAppInstance(m_previousProgram);
    AfxTermExtensionModule(m_extension);
  }

  static void Clear() {
    RegClear();
    CVISACall::csApiStatusIniFiles[3].clear();
    CHelpLauncher::ClearRequests();
    CQuorlUtility::ClearShownMessages();
  }

  // What the host does when the user opens a call's properties.
  void Show(TracedCall& call) {
    IQuorlListCtrl::SetCurrentPropertyCall(&call);
    call.ShowProperties(&m_sheet);
  }

  tStrings PageClasses() const {
    tStrings names;
    for (int i = 0; i < m_sheet.GetPageCount(); ++i)
      names.emplace_back(m_sheet.GetPage(i)->GetRuntimeClass()->m_lpszClassName);
    return names;
  }

  // The index of the first page of the class, or -1.
  int IndexOf(const char* className) const {
    const tStrings names = PageClasses();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == className) return static_cast<int>(i);
    return -1;
  }

  // The page at the index, made active.
  CPropertyPage* Activate(int index) {
    EXPECT_TRUE(m_sheet.SetActivePage(index));
    return m_sheet.GetPage(index);
  }

  static tWindow* Item(const CPropertyPage* page, int id) {
    tWindow* window = page ? page->GetSafeHwnd() : nullptr;
    tWindow* item = window ? window->FindChild(id) : nullptr;
    EXPECT_NE(item, nullptr) << id;
    return item;
  }

  static tColumns Columns(const CPropertyPage* page) {
    tColumns columns;
    if (tWindow* list = Item(page, 3004))
      for (const tListColumn& column : list->columns)
        columns.emplace_back(column.heading, column.width);
    return columns;
  }

  static tRows Rows(const CPropertyPage* page) {
    tWindow* list = Item(page, 3004);
    return list ? list->rows : tRows();
  }

  template <typename Control>
  static Control* ControlOf(const CPropertyPage* page, int id) {
    Control* control = dynamic_cast<Control*>(CWnd::FromHandle(Item(page, id)));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  tModuleInstance m_plugin;
  tModuleInstance m_program;
  AFX_EXTENSION_MODULE m_extension;
  HINSTANCE m_previousProgram = nullptr;
  CPropertyPage m_general{kGeneralTemplate};
  CPropertySheet m_sheet;
};

// Widths the list gives a column sized to its texts.
inline int TextWidth(const std::string& text) {
  return CListCtrl::MeasureText(text);
}

constexpr const char* kHost = "CPropertyPage";
constexpr const char* kIn = "CVISAPageInput";
constexpr const char* kOut = "CVISAPageOutput";
constexpr const char* kBuf = "CVISAPageBuffer";

}  // namespace quorl_pages_test

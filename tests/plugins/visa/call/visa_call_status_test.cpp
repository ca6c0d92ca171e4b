// Descriptions of a call's return status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/quorl_logger_impl.h"
#include "platform/registry.h"
#include "plugins/visa/call/status_ini_files.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/visa_format.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlLoggerImpl;

using namespace quorl_test::type_codes;

// A call of the interface and function that returned the value.
class ReturnedCall {
 public:
  ReturnedCall(int api, int function, uint32_t type, uint32_t value) {
    IQuorlLoggerImpl input;
    input.SetApiType(static_cast<EQuorlApiType>(api));
    input.SetFunctionId(function);
    input.SetFunctionName("f");
    bool accepted = false;
    m_call.ProcessLoggerInput(&input, accepted);
    IQuorlLoggerImpl output = input;
    output.SetReturnValueIndex(output.AddArgUInt32("status", type, value));
    m_call.ProcessLoggerMatchingOutput(&output);
  }
  const CVISACall& Call() const { return m_call; }
  std::string Key() const {
    return CVISACallTestPeer::DescriptionKey(m_call, CVISACallTestPeer::Status(m_call, false));
  }
  std::string Description() const {
    return CVISACallTestPeer::Description(m_call, CVISACallTestPeer::Status(m_call, false));
  }

 private:
  CVISACall m_call;
};

TEST(StatusDescriptionKey, IsBuiltFromTheStatusText) {
  struct Case {
    int api;
    int function;
    uint32_t type;
    uint32_t value;
    const char* key;
  };
  const Case cases[] = {
      {3, 0x0102, kStatus, 0,          "00000000"},
      {3, 0x0102, kStatus, 0xBFFF0015, "BFFF0015"},
      {3, 0x0102, kStatus, 0x3FFF0006, "3FFF0006"},
 // The VXI interface: the function's family, then the 16-bit status.
      {2, 0x6312, kInt32,  0xFFFFFFFF, "6300FFFF"},
      {2, 0x0104, kInt32,  5,          "01000005"},
  };
  for (const Case& c : cases) {
    const ReturnedCall call(c.api, c.function, c.type, c.value);
    EXPECT_EQ(call.Key(), c.key) << std::hex << c.value;
  }
}

// Settings and files of one test, gone afterwards.
class StatusDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegClear();
    for (std::string& file : CVISACall::csApiStatusIniFiles) file.clear();
    m_folder =
        std::filesystem::temp_directory_path() / ("quorl-status-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    RegClear();
    for (std::string& file : CVISACall::csApiStatusIniFiles) file.clear();
    std::filesystem::remove_all(m_folder);
  }
  std::string WriteIni(const std::string& name, const std::string& content) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path) << content;
    return path;
  }
  static void SetApi(int api, const char* name, const std::string& value) {
    const std::string key = "Software\\Quorl\\Api\\" + std::to_string(api);
    ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, key.c_str(), name, value));
  }

  std::filesystem::path m_folder;
};

TEST_F(StatusDescriptionTest, TheHostsDescriptionComesFirstThenTheInterfacesFile) {
  SetApi(3, "StatusIniFile",
         WriteIni("visa.ini", "[English]\nBFFF0015=From the file.\n3FFF0006=Buffer full.\n"));
  const ReturnedCall timeout(3, 0x0102, kStatus, 0xBFFF0015);
  const ReturnedCall full(3, 0x0102, kStatus, 0x3FFF0006);
  EXPECT_EQ(timeout.Description(), "From the file.");

  SetApi(3, "StatusPrefix", "VISA");
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\StatusDescriptions\\VISA",
                                "BFFF0015", "From the host."));
  EXPECT_EQ(timeout.Description(), "From the host.");
  EXPECT_EQ(full.Description(), "Buffer full.");  // the host has none for it
}

TEST_F(StatusDescriptionTest, WithoutAFileOrAKeyThereIsNoDescription) {
  const ReturnedCall timeout(3, 0x0102, kStatus, 0xBFFF0015);
  EXPECT_EQ(timeout.Description(), "");
  // The setting is asked for again at the next lookup.
  SetApi(3, "StatusIniFile", WriteIni("later.ini", "[english]\nbfff0015 = Found later.\n"));
  EXPECT_EQ(timeout.Description(), "Found later.");
  const ReturnedCall other(3, 0x0102, kStatus, 0xBFFF0011);
  EXPECT_EQ(other.Description(), "");
  // A call that returned nothing has no status to describe.
  CVISACall notReturned;
  EXPECT_EQ(CVISACallTestPeer::Description(notReturned, ""), "");
}

TEST_F(StatusDescriptionTest, InterfacesOutsideTheTableHaveNoFile) {
  SetApi(3, "StatusIniFile", WriteIni("visa.ini", "[English]\nBFFF0015=Timeout.\n"));
  for (int api : {64, 200}) {
    const ReturnedCall call(api, 0x0102, kStatus, 0xBFFF0015);
    EXPECT_EQ(call.Description(), "") << api;
  }
}

TEST_F(StatusDescriptionTest, TheHostIsAskedWithTheKeyReadAsHexadecimal) {
  SetApi(3, "StatusPrefix", "VISA");
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\StatusDescriptions\\VISA",
                                "BFFF0015", "Timeout."));
  const CVisaFormat& formatter = *CVisaFormat::GetSingletonVisaFormatter();
  const auto api = static_cast<EQuorlApiType>(3);
  struct Case {
    const char* key;
    bool found;
  };
  const Case cases[] = {
      {"BFFF0015",  true },
      {"bfff0015",  true },
      {" BFFF0015", true },
      {"BFFF0016",  false},
      {"",          false},
      {"xyz",       false},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(formatter.LookupStatusDescriptor(api, c.key, text), c.found) << c.key;
    if (c.found) {
      EXPECT_EQ(text, "Timeout.");
    }
  }
  std::string text;
  EXPECT_FALSE(formatter.LookupStatusDescriptor(api, nullptr, text));
  EXPECT_FALSE(formatter.LookupStatusDescriptor(static_cast<EQuorlApiType>(4), "BFFF0015", text));
}

TEST_F(StatusDescriptionTest, TheVxiFileIsFoundBelowTheDriversFolder) {
  struct Case {
    std::string folder;
  };
  const Case cases[] = {
      {"/opt/brontel"}, {"/opt/" + std::string(300, 'b')},  // longer than the usual 128-byte buffer
  };
  for (const Case& c : cases) {
    CVISACall::csApiStatusIniFiles[2].clear();
    ASSERT_TRUE(RegSetStringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32",
                                  "BRONTELPATH", c.folder));
    nQuorlLog210::SetUpStatusIniFiles();
    EXPECT_EQ(CVISACall::csApiStatusIniFiles[2], c.folder + "/tbl/Quorl/vxistat.ini");
  }
  RegClear();
  CVISACall::csApiStatusIniFiles[2].clear();
  nQuorlLog210::SetUpStatusIniFiles();
  EXPECT_EQ(CVISACall::csApiStatusIniFiles[2], "");
}

TEST_F(StatusDescriptionTest, VxiStatusesAreKeyedByFunctionFamily) {
  CVISACall::csApiStatusIniFiles[2] = WriteIni("vxistat.ini", "[English]\n6300FFFF=Failed.\n");
  const ReturnedCall call(2, 0x6312, kInt32, 0xFFFFFFFF);
  EXPECT_EQ(call.Description(), "Failed.");
}

}  // namespace

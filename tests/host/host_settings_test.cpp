/*
 * Checks how the host reads its settings from the registry, and how it joins a folder with a file
 * name. A fixture writes a small registry export to a temporary folder, loads it before each of
 * its tests and clears the registry afterwards. The registry and the application settings are
 * shared by the whole process, so what one test leaves there would reach the next. Lookup tests
 * give the output a marker text first, which shows that a failed read leaves it alone.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/app_settings.h"
#include "host/quorl_api_info.h"
#include "host/quorl_localization.h"
#include "host/quorl_registry.h"
#include "host/quorl_utility.h"
#include "platform/registry.h"

namespace {

using nQuorlLog210::CQuorlApiInfo;
using nQuorlLog210::CQuorlCallBaseImpl;
using nQuorlLog210::CQuorlLocalization;
using nQuorlLog210::CQuorlRegistry;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::EQuorlApiType;

// The cast checks no range, so the tests can hand over numbers such as -1 and 64 and see them
// refused by the lookup itself.
EQuorlApiType Api(int number) {
  return static_cast<EQuorlApiType>(number);
}

// The host's settings as a user would keep them, in the editor's format.
class HostSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the six X characters, so this has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/host_settings_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    const std::string path = m_folder + "/quorl.reg";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before it is loaded below. Binary mode keeps the line ends as they are written
    // here.
    std::ofstream(path, std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\0]\r\n"
           "\"StatusPrefix\"=\"FIRST\"\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\2]\r\n"
           "\"StatusPrefix\"=\"VXI\"\r\n"
           "\"StatusIniFile\"=\"/opt/brontel/tbl/Quorl/vxistat.ini\"\r\n"
           "\"HelpFile\"=\"/usr/share/quorl/vxi.html\"\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\5]\r\n"
           "\"StatusPrefix\"=dword:00000001\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\63]\r\n"
           "\"StatusPrefix\"=\"LAST\"\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\64]\r\n"
           "\"StatusPrefix\"=\"OUT OF RANGE\"\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorl\\StatusDescriptions\\VXI]\r\n"
           "\"BFFF0015\"=\"Timeout expired before operation completed.\"\r\n"
           "\"00000000\"=\"Operation completed successfully.\"\r\n"
           "\"3fff0006\"=\"The number of bytes transferred is equal to the count.\"\r\n";
    // Requiring an empty problem list makes a slip in the text above fail here, and not later as a
    // value that seems to be missing.
    std::vector<std::string> problems;
    ASSERT_TRUE(RegLoadExportFile(path, problems));
    ASSERT_EQ(problems, std::vector<std::string>{});
  }
  // The registry and the settings object outlive the fixture. The flag goes back to false because
  // the test of OmitBufferContents leaves it at whatever its last case loaded.
  void TearDown() override {
    RegClear();
    CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = false;
    std::filesystem::remove_all(m_folder);
  }

  std::string m_folder;
};

TEST_F(HostSettingsTest, ApiValuesComeFromTheApiKey) {
  struct tCase {
    int api;
    const char* name;
    bool found;
    const char* want;  // "unchanged" when nothing is written
  };
  // Interfaces 0 and 63 are the ends of the accepted range. Key 64 does hold a string in the
  // export, so its row fails only if the number itself is refused. The row with "statusinifile"
  // shows that value names match without regard to case, and interface 5 has the right name but a
  // DWORD under it.
  const tCase cases[] = {
      {2,  "StatusPrefix",  true,  "VXI"                               },
      {2,  "statusinifile", true,  "/opt/brontel/tbl/Quorl/vxistat.ini"},
      {0,  "StatusPrefix",  true,  "FIRST"                             },
      {63, "StatusPrefix",  true,  "LAST"                              },
      {3,  "StatusPrefix",  false, "unchanged"                         },
      {2,  "Missing",       false, "unchanged"                         },
      {2,  nullptr,         false, "unchanged"                         },
      {5,  "StatusPrefix",  false, "unchanged"                         }, // not a string
      {64, "StatusPrefix",  false, "unchanged"                         },
      {-1, "StatusPrefix",  false, "unchanged"                         },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.api) + " " + (c.name ? c.name : "(null)"));
    // Both settings of the flag must give the same result and the same text, so reporting a
    // missing value may not change what the caller gets.
    for (bool reportMissing : {false, true}) {
      std::string value = "unchanged";
      EXPECT_EQ(CQuorlRegistry::GetApiValue(Api(c.api), c.name, value, reportMissing), c.found);
      EXPECT_EQ(value, c.want);
    }
  }
  // The same key seen through the other class: interface 2 has a help file in the export, while
  // interface 3 has no key and yields an empty text.
  EXPECT_EQ(CQuorlApiInfo::GetQuorlApiInfo(Api(2))->GetHelpFile(), "/usr/share/quorl/vxi.html");
  EXPECT_EQ(CQuorlApiInfo::GetQuorlApiInfo(Api(3))->GetHelpFile(), "");
}

TEST_F(HostSettingsTest, ALongValueIsReadWhole) {
  // Each folder name carries the length reached so far, beginning with "folder5/" after the five
  // characters of "/opt/". The text therefore does not repeat, and a dropped or doubled stretch
  // would show. The loop may overshoot, so the resize cuts it to exactly 300.
  std::string longPath = "/opt/";
  while (longPath.size() < 300) longPath += "folder" + std::to_string(longPath.size()) + "/";
  longPath.resize(300);
  ASSERT_TRUE(
      RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\Api\\2", "StatusIniFile", longPath));
  std::string value;
  ASSERT_TRUE(CQuorlRegistry::GetApiValue(Api(2), "StatusIniFile", value, false));
  EXPECT_EQ(value.size(), 300u);
  EXPECT_EQ(value, longPath);
}

TEST_F(HostSettingsTest, OmitBufferContentsIsReadAsADword) {
  struct tCase {
    const char* what;
    bool set;
    bool asText;
    DWORD number;
    bool want;
  };
  // A DWORD other than zero counts as true, up to all bits set. A text "1" is not converted: it
  // gives false, just as a missing value does.
  const tCase cases[] = {
      {"missing",   false, false, 0,          false},
      {"one",       true,  false, 1,          true },
      {"zero",      true,  false, 0,          false},
      {"all bits",  true,  false, 0xFFFFFFFF, true },
      {"as a text", true,  true,  1,          false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // This also drops the keys the fixture loaded, so each case sees its own value and nothing
    // left by the case before.
    RegClear();
    if (c.set && c.asText)
      RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\Settings", "OmitBufferContents", "1");
    else if (c.set)
      RegSetDwordValue(HKEY_CURRENT_USER, "Software\\Quorl\\Settings", "OmitBufferContents",
                       c.number);
    // Start from the other answer, so that the load must write it.
    CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = !c.want;
    CQuorlCallBaseImpl::LoadAppSettings();
    EXPECT_EQ(CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents, c.want);
  }
}

TEST_F(HostSettingsTest, StatusDescriptionsAreNamedByEightUpperCaseDigits) {
  struct tCase {
    unsigned long status;
    const char* prefix;
    bool found;
    const char* want;
  };
  // The status becomes the value's name, so 0 is looked up as "00000000". The last row has nine
  // hexadecimal digits: cut to 32 bits it would be BFFF0015 and find the timeout text, so it must
  // be refused instead. The prefix "vxi" and the export's "3fff0006" show that case does not
  // matter in the registry.
  const tCase cases[] = {
      {0xBFFF0015,    "VXI",   true,  "Timeout expired before operation completed."           },
      {0,             "VXI",   true,  "Operation completed successfully."                     },
      {0x3FFF0006,    "VXI",   true,  "The number of bytes transferred is equal to the count."},
      {0xBFFF0015,    "vxi",   true,  "Timeout expired before operation completed."           },
      {0xBFFF0016,    "VXI",   false, "unchanged"                                             },
      {0xBFFF0015,    "GPIB",  false, "unchanged"                                             },
      {0xBFFF0015,    "",      false, "unchanged"                                             },
      {0xBFFF0015,    nullptr, false, "unchanged"                                             },
      {0x1BFFF0015ul, "VXI",   false, "unchanged"                                             },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + (c.prefix ? c.prefix : "(null)"));
    std::string text = "unchanged";
    EXPECT_EQ(CQuorlLocalization::LookupStatusDescriptor(c.status, c.prefix, text), c.found);
    EXPECT_EQ(text, c.want);
  }
}

TEST(ConcatPathAndFile, JoinsWithOneSlashAndTurnsBackslashes) {
  struct tCase {
    const char* path;
    const char* file;
    const char* want;
  };
  // The rows cover a slash on neither side, on one side and on both, and each gives a single
  // separator. An empty folder leaves the file name relative, with no slash put in front, and an
  // empty file name leaves the folder without a trailing slash.
  const tCase cases[] = {
      {"/opt/brontel",  "tbl\\Quorl\\vxistat.ini",   "/opt/brontel/tbl/Quorl/vxistat.ini"},
      {"/opt/brontel/", "tbl\\Quorl\\vxistat.ini",   "/opt/brontel/tbl/Quorl/vxistat.ini"},
      {"/opt/brontel",  "\\tbl\\Quorl\\vxistat.ini", "/opt/brontel/tbl/Quorl/vxistat.ini"},
      {"/opt/brontel/", "/vxistat.ini",              "/opt/brontel/vxistat.ini"          },
      {"/opt/brontel",  "vxistat.ini",               "/opt/brontel/vxistat.ini"          },
      {"/",             "tbl\\vxistat.ini",          "/tbl/vxistat.ini"                  },
      {"",              "tbl\\Quorl\\vxistat.ini",   "tbl/Quorl/vxistat.ini"             },
      {"/opt/brontel",  "",                          "/opt/brontel"                      },
      {"",              "",                          ""                                  },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.file);
    EXPECT_EQ(CQuorlUtility::ConcatPathAndFile(c.path, c.file), c.want);
  }
}

}  // namespace

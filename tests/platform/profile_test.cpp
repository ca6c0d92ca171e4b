/*
 * Checks GetPrivateProfileStringA against INI files that each test writes into its own temporary
 * folder. Text goes to disk through the fixture, the call reads it back by path, and the result is
 * compared as a string together with the returned count. The first test covers how sections, keys
 * and values are recognised, the second when the default is given, the third how the result is cut
 * to the buffer. The first two go through one reading helper; the third calls the function
 * directly because it needs buffers of chosen sizes.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/profile_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = m_folder + "/" + name;
    // Binary mode keeps line ends and a byte-order mark exactly as given. The unnamed stream is
    // closed at the end of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string m_folder;
};

// Reads into a roomy buffer and checks the count against the text.
std::string Read(const char* section, const char* key, const char* defaultText, const char* file) {
  char out[256];
  // With no zero byte left in the buffer, the strlen below stops at a terminator that the call
  // itself wrote.
  std::memset(out, 'X', sizeof out);
  const DWORD count = GetPrivateProfileStringA(section, key, defaultText, out, sizeof out, file);
  EXPECT_EQ(count, std::strlen(out));
  return out;
}

// The order carries meaning. "dup" stands before "DUP" and before a third one in the reopened
// section, so "first" shows that the earliest match wins in any case of letters. [Other] lies
// between the two English sections, so finding "Late" shows that the search goes on past a foreign
// section.
const char* const kStatusFile[] = {
    "; status descriptions of the VXI library",
    "[English]",
    "BFFF0015=Timeout expired before operation completed.",
    "  Spaced  =   padded value   ",
    "Quoted=\"  kept blanks  \"",
    "TwoQuoted=\"a\" and \"b\"",
    "EmptyQuoted=\"\"",
    "HalfQuoted=\"open only",
    "Semi=first; second",
    "Equals=a=b=c",
    "   ; indented comment=not a key",
    ";Commented=hidden",
    "Empty=",
    "no equals sign here",
    "dup=first",
    "DUP=second",
    "[Other]",
    "Only=other section",
    "BFFF0015=wrong section",
    "[ENGLISH]",
    "Late=from the second English section",
    "dup=third",
    "  [ Padded Section ]  ",
    "Key=in padded section",
};

std::string Join(const char* lineEnd) {
  std::string text;
  for (const char* line : kStatusFile) text += std::string(line) + lineEnd;
  return text;
}

TEST_F(ProfileTest, FindsValuesAsTheSystemDoes) {
  struct tCase {
    const char* section;
    const char* key;
    const char* want;
  };
  const tCase cases[] = {
      {"English",        "BFFF0015",            "Timeout expired before operation completed."},
      {"english",        "bfff0015",            "Timeout expired before operation completed."},
      {"English",        "Spaced",              "padded value"                               },
      {"English",        "Quoted",              "  kept blanks  "                            },
      {"English",        "TwoQuoted",           "a\" and \"b"                                },
      {"English",        "EmptyQuoted",         ""                                           },
      {"English",        "HalfQuoted",          "\"open only"                                },
      {"English",        "Semi",                "first; second"                              },
      {"English",        "Equals",              "a=b=c"                                      },
      {"English",        "; indented comment",  "<none>"                                     },
      {"English",        ";Commented",          "<none>"                                     },
      {"English",        "Commented",           "<none>"                                     },
      {"English",        "Empty",               ""                                           },
      {"English",        "no equals sign here", "<none>"                                     },
      {"English",        "dup",                 "first"                                      },
      {"English",        "Late",                "from the second English section"            },
      {"English",        "Only",                "<none>"                                     },
      {"Other",          "Only",                "other section"                              },
      {"Other",          "BFFF0015",            "wrong section"                              },
      {"Padded Section", "Key",                 "in padded section"                          },
      {"Missing",        "BFFF0015",            "<none>"                                     },
      {"English",        "Missing",             "<none>"                                     },
  };
  struct tFile {
    const char* what;
    std::string text;
  };
  // Without a final line end the last line, the padded section's key, ends
  // the file.
  std::string unended = Join("\n");
  // pop_back removes one character, which is the whole line end only because the lines were joined
  // with "\n".
  unended.pop_back();
  const tFile files[] = {
      {"LF",                Join("\n")                   },
      {"CR LF",             Join("\r\n")                 },
      {"byte-order mark",   "\xEF\xBB\xBF" + Join("\r\n")},
      {"no final line end", unended                      },
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const std::string path = Write("vxistat.ini", file.text);
    // Every lookup must give the same answer in all four encodings of the file. A carriage return
    // left on a value, or a byte-order mark taken as part of the first line, would show up here as
    // a difference.
    for (const tCase& c : cases) {
      SCOPED_TRACE(std::string(c.section) + " / " + c.key);
      EXPECT_EQ(Read(c.section, c.key, "<none>", path.c_str()), c.want);
    }
  }
}

TEST_F(ProfileTest, GivesTheDefaultWhenAnythingIsMissing) {
  const std::string path = Write("vxistat.ini", "[English]\nBFFF0015=Timeout\n");
  const std::string missing = m_folder + "/missing.ini";
  struct tCase {
    const char* section;
    const char* key;
    const char* defaultText;
    const char* file;
    const char* want;
  };
  // A null section or key gives the default here, not a list of names. A null default counts as
  // empty text and does not hide a value that exists, as the last row shows.
  const tCase cases[] = {
      {"English", "BFFF0015", "<none>", missing.c_str(),  "<none>" },
      {"English", "BFFF0015", "<none>", m_folder.c_str(), "<none>" }, // a folder
      {"English", "BFFF0015", "<none>", nullptr,          "<none>" },
      {nullptr,   "BFFF0015", "<none>", path.c_str(),     "<none>" },
      {"English", nullptr,    "<none>", path.c_str(),     "<none>" },
      {"English", "Missing",  nullptr,  path.c_str(),     ""       },
      {"English", "BFFF0015", nullptr,  path.c_str(),     "Timeout"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "(null)") + " " + (c.section ? c.section : "-") +
                 " " + (c.key ? c.key : "-"));
    EXPECT_EQ(Read(c.section, c.key, c.defaultText, c.file), c.want);
  }
}

TEST_F(ProfileTest, CutsTheTextToTheBufferAndWritesNoFurther) {
  const std::string path = Write("vxistat.ini", "[English]\nBFFF0015=Timeout expired\n");
  struct tCase {
    const char* key;
    DWORD size;
    const char* want;
  };
  // The size includes the terminator. "Timeout expired" has 15 characters, so 16 holds it whole,
  // 15 loses the last letter and 5 leaves "Time".
  const tCase cases[] = {
      {"BFFF0015", 16, "Timeout expired"}, // exact fit
      {"BFFF0015", 15, "Timeout expire" },
      {"BFFF0015", 5,  "Time"           },
      {"BFFF0015", 1,  ""               },
      {"Missing",  4,  "def"            }, // the default is cut the same way
      {"Missing",  40, "default text"   },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.size));
    char out[64];
    std::memset(out, 'X', sizeof out);
    const DWORD count =
        GetPrivateProfileStringA("English", c.key, "default text", out, c.size, path.c_str());
    EXPECT_EQ(count, std::strlen(c.want));
    EXPECT_EQ(std::string(out), c.want);
    // This is the first byte beyond the size passed in. The largest size is 40, so the index stays
    // inside the 64 bytes of the array.
    EXPECT_EQ(out[c.size], 'X') << "written past the buffer";
  }

  char out[4] = {'X', 'X', 'X', 'X'};
  // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched and the
  // count is 0.
  EXPECT_EQ(GetPrivateProfileStringA("English", "BFFF0015", "d", out, 0, path.c_str()), 0u);
  EXPECT_EQ(std::string(out, 4), "XXXX");
  EXPECT_EQ(GetPrivateProfileStringA("English", "BFFF0015", "d", nullptr, 16, path.c_str()), 0u);
}

}  // namespace

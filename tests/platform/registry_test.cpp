#include "platform/registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What one read of a value gives, in one comparable text:
// REG_SZ "text", REG_DWORD 10, or the error of the open or the query.
std::string Lookup(HKEY root, const char* subKey, const char* name) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
  // No handle was opened on this path, so there is nothing to close. Error 2 in the expected texts
  // is ERROR_FILE_NOT_FOUND: "open error 2" means the key is absent, "query error 2" that the key
  // exists but lacks the value.
  if (opened != ERROR_SUCCESS) return "open error " + std::to_string(opened);
  DWORD type = 0;
  DWORD size = 0;
  // The value is read in two steps. This call has no buffer and only learns the size; the next one
  // reads into a buffer of exactly that size.
  LONG result = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  std::string answer;
  if (result != ERROR_SUCCESS) {
    answer = "query error " + std::to_string(result);
  } else {
    std::vector<BYTE> data(size);
    result = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) {
      answer = "read error " + std::to_string(result);
    } else if (type == REG_SZ) {
      // The text is taken up to its first zero byte. That relies on the stored size counting the
      // terminator, as the size test checks: "abc" takes 4 bytes.
      answer = "REG_SZ \"" + std::string(reinterpret_cast<const char*>(data.data())) + "\"";
    } else if (type == REG_DWORD && size == 4) {
      DWORD number = 0;
      // Copying the bytes avoids reading a DWORD through a pointer into a byte array.
      std::memcpy(&number, data.data(), 4);
      answer = "REG_DWORD " + std::to_string(number);
    } else {
      answer = "type " + std::to_string(type);
    }
  }
  // Reached after a failed query as well, so each handle opened here is given back whatever the
  // answer was.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  return answer;
}

// Fixture that gives each test an empty registry and a folder of its own. Clearing before the test
// protects it from contents set earlier in the process, and clearing afterwards leaves nothing for
// later tests. RegClear drops keys and values but not open handles, so a test has to close what it
// opens.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegClear();
    char pattern[] = "/tmp/registry_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    RegClear();
    std::filesystem::remove_all(m_folder);
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = m_folder + "/" + name;
    // Binary mode matters because some tests give CR LF, a byte-order mark or zero bytes that must
    // reach the file unchanged. The temporary stream closes at the end of the statement, before
    // any loader opens the path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Loads the text as a file and expects it to be read.
  std::vector<std::string> Load(const std::string& text) {
    std::vector<std::string> problems;
    // Success only means that the file could be read. Malformed lines do not make the load fail;
    // they are listed in the problems, which the caller has to compare itself.
    EXPECT_TRUE(RegLoadExportFile(Write("in.reg", text), problems));
    return problems;
  }

  std::string m_folder;
};

// One expected reading: where to look, and the text that Lookup should give for it. The subKey
// must not be null because the tests build a trace text from it. A null name is allowed only in
// the first test, whose trace replaces it; like an empty name, it stands for the key's default
// value.
struct tLookup {
  HKEY root;
  const char* subKey;
  const char* name;
  const char* want;
};

TEST_F(RegistryTest, LoadsEveryAcceptedForm) {
  struct tFile {
    const char* what;
    std::string text;
    std::vector<tLookup> lookups;
  };
  // The file texts pass through two levels of escaping. After the C++ level the "Escaped" line
  // holds C:\\VXI\\tbl \"quoted\", and the loader turns that into C:\VXI\tbl "quoted". The dword
  // digits are hexadecimal, so 0000000A reads back as 10, and BFFF0015 as 3221159957, which does
  // not fit a signed 32-bit number. In the second file the value is given twice in different case
  // and the later line wins, giving 1.
  const std::vector<tFile> files = {
      {"version 5 with every value form",
       "Windows Registry Editor Version 5.00\n"
       "\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvane\\Brontel for WIN32]\n"
       "\"BRONTELPATH\"=\"/opt/brontel\"\n"
       "\"Escaped\"=\"C:\\\\VXI\\\\tbl \\\"quoted\\\"\"\n"
       "@=\"the default\"\n"
       "\"Count\"=dword:0000000A\n"
       "\"Large\"=dword:BFFF0015\n"
       "\"Empty\"=\"\"\n"
       "\"Name \\\"with\\\" quotes\"=\"x\"\n"
       "\n"
       "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\2]\n"
       "\"StatusPrefix\"=\"VXI\"\n",              {
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "BRONTELPATH",
            "REG_SZ \"/opt/brontel\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Escaped",
            "REG_SZ \"C:\\VXI\\tbl \"quoted\"\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "",
            "REG_SZ \"the default\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", nullptr,
            "REG_SZ \"the default\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Count", "REG_DWORD 10"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Large",
            "REG_DWORD 3221159957"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Empty", "REG_SZ \"\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Name \"with\" quotes",
            "REG_SZ \"x\""},
           // Names in any case; parents exist because a child does.
           {HKEY_LOCAL_MACHINE, "software\\MORVANE\\brontel FOR win32", "brontelpath",
            "REG_SZ \"/opt/brontel\""},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane", "BRONTELPATH", "query error 2"},
           {HKEY_CURRENT_USER, "Software\\Quorl\\Api\\2", "StatusPrefix", "REG_SZ \"VXI\""},
           // The same path under the other root is another key.
           {HKEY_CURRENT_USER, "SOFTWARE\\Morvane\\Brontel for WIN32", "BRONTELPATH",
            "open error 2"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brontel for WIN32", "Missing", "query error 2"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "BRONTELPATH", "open error 2"},
       }             },
      {"REGEDIT4 with comments, blanks and a value given twice",
       "REGEDIT4\n"
       "; exported for the test bench\n"
       "   ; an indented comment\n"
       "\n"
       "[hkey_current_user\\Software\\Quorl\\Settings]\n"
       "\"OmitBufferContents\"=dword:00000000\n"
       "\"omitbuffercontents\"=DWORD:00000001\n", {
           {HKEY_CURRENT_USER, "Software\\Quorl\\Settings", "OmitBufferContents", "REG_DWORD 1"},
       }},
      {"byte-order mark and CR LF",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
       "\r\n"
       "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\7]\r\n"
       "\"HelpFile\"=\"help/vxi.html\"\r\n"
       "\"Level\"=dword:00000003\r\n",            {
           {HKEY_CURRENT_USER, "Software\\Quorl\\Api\\7", "HelpFile", "REG_SZ \"help/vxi.html\""},
           {HKEY_CURRENT_USER, "Software\\Quorl\\Api\\7", "Level", "REG_DWORD 3"},
       }           },
      {"the two parts of one key given apart are one key",
       "Windows Registry Editor Version 5.00\n"
       "[HKEY_CURRENT_USER\\A]\n"
       "\"One\"=\"1\"\n"
       "[HKEY_CURRENT_USER\\B]\n"
       "[HKEY_CURRENT_USER\\a]\n"
       "\"Two\"=\"2\"\n",                         {
           {HKEY_CURRENT_USER, "A", "One", "REG_SZ \"1\""},
           {HKEY_CURRENT_USER, "A", "Two", "REG_SZ \"2\""},
           {HKEY_CURRENT_USER, "B", "One", "query error 2"},
       }                        },
  };
  for (const tFile& file : files) {
    SCOPED_TRACE(file.what);
    // An accepted form must load without a single problem. Each load replaces the contents, so the
    // lookups below see only the keys of the current file.
    EXPECT_EQ(Load(file.text), std::vector<std::string>{});
    for (const tLookup& lookup : file.lookups) {
      SCOPED_TRACE(std::string(lookup.subKey) + " / " + (lookup.name ? lookup.name : "(null)"));
      EXPECT_EQ(Lookup(lookup.root, lookup.subKey, lookup.name), lookup.want);
    }
  }
}

TEST_F(RegistryTest, ReportsEachMalformedLineAndLoadsTheRest) {
  const std::string path = Write("bad.reg",
                                 "Windows Registry Editor Version 5.00\r\n"  // 1
                                 "\"Orphan\"=\"before any key\"\r\n"         // 2
                                 "[HKEY_CURRENT_USER\\Good]\r\n"             // 3
                                 "\"First\"=\"kept\"\r\n"                    // 4
                                 "\"BadEscape\"=\"C:\\VXI\"\r\n"             // 5
                                 "\"Bad\\nName\"=\"x\"\r\n"                  // 6
                                 "\"Short\"=dword:0000001\r\n"               // 7
                                 "\"NotHex\"=dword:0000001G\r\n"             // 8
                                 "\"Binary\"=hex:01,02,\\\r\n"               // 9
                                 "  03,04\r\n"                               // 10
                                 "\"Expand\"=hex(2):41,00\r\n"               // 11
                                 "\"Open\"=\"no end\r\n"                     // 12
                                 "\"After\"=\"text\" trailing\r\n"           // 13
                                 "\"NoEquals\" \"x\"\r\n"                    // 14
                                 "\"Gone\"=-\r\n"                            // 15
                                 "\"Bare\"=12\r\n"                           // 16
                                 "just words\r\n"                            // 17
                                 "\"EndEscape\"=\"x\\\r\n"                   // 18
                                 "[HKEY_CLASSES_ROOT\\Elsewhere]\r\n"        // 19
                                 "\"Lost\"=\"under a rejected key\"\r\n"     // 20
                                 "[HKEY_CURRENT_USER\\Unclosed\r\n"          // 21
                                 "\"Lost2\"=\"under a rejected key\"\r\n"    // 22
                                 "[-HKEY_CURRENT_USER\\Good]\r\n"            // 23
                                 "[HKEY_CURRENT_USER\\Good]\r\n"             // 24
                                 "\"Last\"=dword:00000002\r\n");             // 25
  std::vector<std::string> problems;
  EXPECT_TRUE(RegLoadExportFile(path, problems));
  const std::vector<std::string> want = {
      path + ":2: value before any key",
      path + ":5: bad escape \"\\V\"",
      path + ":6: bad escape \"\\n\"",
      path + ":7: bad dword \"0000001\" (8 hexadecimal digits expected)",
      path + ":8: bad dword \"0000001G\" (8 hexadecimal digits expected)",
      path + ":9: unsupported value type \"hex\"",
      path + ":11: unsupported value type \"hex(2)\"",
      path + ":12: missing closing quote",
      path + ":13: text after the closing quote",
      path + ":14: missing \"=\" after the value name",
      path + ":15: deleting values is not supported",
      path + ":16: bad value (a quoted text or dword:XXXXXXXX expected)",
      path + ":17: not a key, value or comment line",
      path + ":18: bad escape at the end of the line",
      path + ":19: unknown root \"HKEY_CLASSES_ROOT\"; the key's values are skipped",
      path + ":21: missing \"]\" at the end of the key line; the key's values are skipped",
      path + ":23: deleting keys is not supported; the key's values are skipped",
  };
  EXPECT_EQ(problems, want);

  const tLookup lookups[] = {
      {HKEY_CURRENT_USER, "Good",     "First",  "REG_SZ \"kept\""},
      {HKEY_CURRENT_USER, "Good",     "Last",   "REG_DWORD 2"    },
      {HKEY_CURRENT_USER, "Good",     "Short",  "query error 2"  },
      {HKEY_CURRENT_USER, "Good",     "Binary", "query error 2"  },
      {HKEY_CURRENT_USER, "Good",     "Lost",   "query error 2"  },
      {HKEY_CURRENT_USER, "Good",     "Lost2",  "query error 2"  },
      {HKEY_CURRENT_USER, "",         "Orphan", "query error 2"  },
      {HKEY_CURRENT_USER, "Unclosed", "Lost2",  "open error 2"   },
  };
  for (const tLookup& lookup : lookups) {
    SCOPED_TRACE(std::string(lookup.subKey) + " / " + lookup.name);
    EXPECT_EQ(Lookup(lookup.root, lookup.subKey, lookup.name), lookup.want);
  }
}

TEST_F(RegistryTest, WithoutItsHeaderAFileIsReportedAndStillLoaded) {
  struct tCase {
    const char* what;
    std::string text;
    std::string problem;  // after the file's name
    const char* wantValue;
  };
  const std::string missingHeader =
      ":1: missing header \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"";
  const std::string utf16 = ":1: UTF-16 text is not supported; save the file as UTF-8";
  // The explicit length of 8 is needed because the text contains zero bytes; without it the string
  // would end after the W.
  const std::string utf16Text("\xFF\xFEW\0i\0n\0", 8);
  // What is loaded differs by case. With a key line first, that same line still opens the key, so
  // its value is found. After a wrong version line the key exists but has no value, hence a query
  // error and not an open error. The empty file and the UTF-16 file create no key at all, and yet
  // both loads return true.
  const tCase cases[] = {
      {"key line first",  "[HKEY_CURRENT_USER\\K]\n\"V\"=\"loaded\"\n",                     missingHeader,
       "REG_SZ \"loaded\""                                                                                                },
      {"another version", "Windows Registry Editor Version 4.00\n[HKEY_CURRENT_USER\\K]\n",
       missingHeader,                                                                                      "query error 2"},
      {"empty file",      "",                                                               missingHeader, "open error 2" },
      {"UTF-16",          utf16Text,                                                        utf16,         "open error 2" },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("noheader.reg", c.text);
    std::vector<std::string> problems;
    EXPECT_TRUE(RegLoadExportFile(path, problems));
    // The first line is then read as any other; text that is not a line of
    // the format is not reported twice.
    ASSERT_GE(problems.size(), 1u);
    EXPECT_EQ(problems[0], path + c.problem);
    // A second problem would mean that the first line was reported once as a missing header and
    // again as an unknown line. The message shows the last entry, which would be the extra one.
    EXPECT_EQ(problems.size(), 1u) << problems.back();
    EXPECT_EQ(Lookup(HKEY_CURRENT_USER, "K", "V"), c.wantValue);
  }
}

TEST_F(RegistryTest, ALoadReplacesTheContentsAndAnUnreadableFileLeavesThem) {
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, "Old", "V", "set before"));
  Load("REGEDIT4\n[HKEY_CURRENT_USER\\New]\n\"V\"=\"loaded\"\n");
  EXPECT_EQ(Lookup(HKEY_CURRENT_USER, "Old", "V"), "open error 2");
  EXPECT_EQ(Lookup(HKEY_CURRENT_USER, "New", "V"), "REG_SZ \"loaded\"");

  for (const auto& [path, why] : {
           std::pair{m_folder + "/missing.reg", "No such file or directory"},
           std::pair{m_folder,                  "not a regular file"       },
  }) {
    SCOPED_TRACE(path);
    std::vector<std::string> problems;
    EXPECT_FALSE(RegLoadExportFile(path, problems));
    EXPECT_EQ(problems, std::vector<std::string>{path + ": cannot be read: " + why});
    EXPECT_EQ(Lookup(HKEY_CURRENT_USER, "New", "V"), "REG_SZ \"loaded\"");
  }

  RegClear();
  EXPECT_EQ(Lookup(HKEY_CURRENT_USER, "New", "V"), "open error 2");
}

// Checks how the size argument works in both directions: on entry it is the room in the buffer, on
// return the size of the value. When the room is too small, the type and the needed size are still
// told but no byte is written. When the value does not exist, size and type both stay as they
// were.
TEST_F(RegistryTest, QueryFollowsTheSystemsSizeContract) {
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, "K", "Text", "abc"));
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, "K", "Empty", ""));
  ASSERT_TRUE(RegSetDwordValue(HKEY_CURRENT_USER, "K", "Number", 0x12345678));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);

  struct tCase {
    const char* name;
    DWORD bufferSize;
    LONG wantResult;
    DWORD wantSize;
    DWORD wantType;
    std::string wantBuffer;  // the whole buffer of 8, 'X' where untouched
  };
  DWORD number = 0x12345678;
  // Taking the bytes from a DWORD in memory gives the expected text in the byte order of the
  // machine that runs the test.
  std::string numberBytes(reinterpret_cast<const char*>(&number), 4);
  // Texts with a zero byte inside are built with their length of 8, or the string would end at
  // that zero. "abc" needs 4 bytes with its terminator, so a room of 4 succeeds and 3 gives
  // ERROR_MORE_DATA. Even the empty text needs 1 byte, so a room of 0 is too small for it.
  const tCase cases[] = {
      {"Text",                   4,      ERROR_SUCCESS, 4,                        REG_SZ,         std::string("abc\0XXXX",                                            8)},
      {"Text",                        8,                         ERROR_SUCCESS,              4, REG_SZ, std::string("abc\0XXXX",                                                             8)},
      {"Text",                      3,                            ERROR_MORE_DATA,                                    4,                                      REG_SZ,          "XXXXXXXX"},
      {"Text",              0,                    ERROR_MORE_DATA,                            4,                                      REG_SZ,         "XXXXXXXX"                                                                   },
      {"Empty",              1,                    ERROR_SUCCESS,                           1,                                     REG_SZ,           std::string("\0XXXXXXX",8)},
      {"Empty", 0,     ERROR_MORE_DATA,                  1,                                    REG_SZ,                                       "XXXXXXXX"                                                                                                       },
      {"Number",                  4,              ERROR_SUCCESS,                           4,         REG_DWORD,numberBytes + "XXXX"},
      {"Number",               3, ERROR_MORE_DATA,              4,                       REG_DWORD,                                                        "XXXXXXXX"                                                                                                                                                                                                           },
      {"None",               8,           ERROR_FILE_NOT_FOUND,                        8,                     99,"XXXXXXXX"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.bufferSize));
    BYTE buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The call overwrites the size, so each round starts from a fresh copy and leaves the table as
    // it was.
    DWORD size = c.bufferSize;
    // 99 is a marker that no stored value here has as its type; the "None" row expects it back
    // unchanged.
    DWORD type = 99;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), c.wantResult);
    EXPECT_EQ(size, c.wantSize);
    EXPECT_EQ(type, c.wantType);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), sizeof buffer), c.wantBuffer);

    // Without a buffer only the size is told.
    if (c.wantResult != ERROR_FILE_NOT_FOUND) {
      // A size of 0 without a buffer is a question and succeeds, whereas the same 0 with a buffer
      // gives ERROR_MORE_DATA in the table above. wantSize serves for both because it is the size
      // of the value in every row where the value exists.
      DWORD onlySize = 0;
      EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, nullptr, &onlySize), ERROR_SUCCESS);
      EXPECT_EQ(onlySize, c.wantSize);
    }
  }

  // Nothing to be told at all; and the arguments the system refuses.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  BYTE buffer[8];
  // A buffer without a size is refused, since the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  // The reserved argument has to be null; a pointer to a zero is refused too, even though all the
  // other arguments are valid.
  DWORD reserved = 0;
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "Text", &reserved, nullptr, buffer, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Follows handles through opening, nesting, clearing and closing. A handle stands for a path and
// not for the stored key, so it stays valid when the contents go away and works again once
// something is set at that path. The steps build on each other, and their order matters: the
// queries after RegClear need the handles opened before it.
TEST_F(RegistryTest, HandlesAreCheckedAndNameTheirKeyByPath) {
  // Setting one value creates the whole path, which is why "Software\Quorl" can be opened on its
  // own further down.
  ASSERT_TRUE(
      RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\Api\\2", "StatusPrefix", "VXI"));
  const HKEY unknownRoot = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
  // A value other than null, so that the check after the failed open shows that the call itself
  // reset the handle.
  HKEY key = reinterpret_cast<HKEY>(uintptr_t{1234});

  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(unknownRoot, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
  // The Set functions report an unknown root through their bool result, not through an error code
  // as the Reg calls do.
  EXPECT_FALSE(RegSetStringValue(unknownRoot, "Software", "V", "x"));
  EXPECT_FALSE(RegSetDwordValue(unknownRoot, "Software", "V", 1));

  // A key opened below an open key.
  HKEY quorl = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorl", 0, KEY_READ, &quorl),
            ERROR_SUCCESS);
  // Here the root is an ordinary open handle, so the path is taken relative to "Software\Quorl".
  // Lookup closes only the key it opened, and quorl stays usable.
  EXPECT_EQ(Lookup(quorl, "Api\\2", "StatusPrefix"), "REG_SZ \"VXI\"");

  // The handle outlives the contents and sees what is set at its path later.
  HKEY api = nullptr;
  ASSERT_EQ(RegOpenKeyExA(quorl, "Api\\2", 0, KEY_READ, &api), ERROR_SUCCESS);
  // Two open keys have separate handles, so closing api later leaves quorl open.
  EXPECT_NE(api, quorl);
  RegClear();
  DWORD size = 0;
  // The error must be "not found" and not "invalid handle": clearing removed the value but did not
  // close the handle.
  EXPECT_EQ(RegQueryValueExA(api, "StatusPrefix", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(RegSetDwordValue(HKEY_CURRENT_USER, "Software\\Quorl\\Api\\2", "StatusPrefix", 5));
  // The same handle finds the new value without being opened again. A DWORD takes 4 bytes, which
  // is the size checked next.
  EXPECT_EQ(RegQueryValueExA(api, "StatusPrefix", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);

  EXPECT_EQ(RegCloseKey(api), ERROR_SUCCESS);
  // The first close ends the handle. Closing it again, or querying through it, must be refused and
  // not reach another key.
  EXPECT_EQ(RegCloseKey(api), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(api, "StatusPrefix", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(quorl), ERROR_SUCCESS);
  // A predefined root is not opened by the caller, and closing it still succeeds. The unknown root
  // is refused here just as it was at the open.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(unknownRoot), ERROR_INVALID_HANDLE);
}

}  // namespace

// The host loads the real plug-in library, as the program does.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/plugin_library.h"
#include "host/zeb_call.h"
#include "platform/resource_chain.h"

namespace {

using nQuorlLog210::CPluginLibrary;
using nQuorlLog210::CZebCall;

// QUORL_BIN_DIR must be a string literal set by the build, as it is made into a std::string and
// joined to the file name here.
std::string Library(const char* name) {
  return std::string(QUORL_BIN_DIR) + "/" + name;
}

TEST(PluginLoading, TheFactoryCreatesCallObjectsThatTheHostOwns) {
  CPluginLibrary plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(Library("libquorl_visa.so"), error)) << error;
  std::unique_ptr<CZebCall> first(plugin.NewCall());
  std::unique_ptr<CZebCall> second(plugin.NewCall());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  std::unique_ptr<CZebCall> clone(first->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(typeid(*clone), typeid(*first));
  // The objects go before the library does: their code, the destructor included, lies in it, and
  // deleting one after Unload would call into unmapped memory. Left to the end of the scope, they
  // would be deleted too late.
  first.reset();
  second.reset();
  clone.reset();
  plugin.Unload();
  EXPECT_FALSE(plugin.IsLoaded());
}

TEST(PluginLoading, AttachLinksThePluginsResourcesAndDetachUnlinksThem) {
  constexpr unsigned kBufferContents = 43001;
  // The test program itself must not have this string, or finding it below would prove nothing
  // about the plug-in.
  EXPECT_EQ(AfxFindString(kBufferContents), nullptr);
  {
    // The inner block ends the life of the CPluginLibrary; the check after it relies on the
    // destructor to unload, since Unload is not called here.
    CPluginLibrary plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(Library("libquorl_visa.so"), error)) << error;
    ASSERT_NE(AfxFindString(kBufferContents), nullptr);
    EXPECT_STREQ(AfxFindString(kBufferContents), "Buffer Contents");
  }
  EXPECT_EQ(AfxFindString(kBufferContents), nullptr);
}

TEST(PluginLoading, ThePluginExportsOnlyItsInterface) {
  // Opened directly, not through CPluginLibrary, to see the library's own symbols. RTLD_NOW makes
  // an unresolved symbol fail here instead of at a later call.
  void* handle = dlopen(Library("libquorl_visa.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "QuorlNewCall"), nullptr);
  EXPECT_NE(dlsym(handle, "DllMain"), nullptr);
  // Internal helpers of the entry stay hidden.
  EXPECT_EQ(dlsym(handle, "g_visaPluginResources"), nullptr);
  dlclose(handle);
}

TEST(PluginLoading, LibrariesThatAreNotUsablePluginsAreRefused) {
  struct Case {
    std::string path;
    // A part of the message is enough. For the missing file that part is its name, which does not
    // depend on the system's wording.
    const char* reason;
  };
  const Case cases[] = {
      {Library("librefusing_plugin.so"),  "refused to start"    },
      {Library("libentryless_plugin.so"), "no entry \"DllMain\""},
      {Library("libno_such_plugin.so"),   "libno_such_plugin.so"},
  };
  for (const Case& c : cases) {
    CPluginLibrary plugin;
    std::string error;
    EXPECT_FALSE(plugin.Load(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_EQ(plugin.NewCall(), nullptr);
  }
}

// dlopen maps a file cut short and reads past its end, which ends the
// process with SIGBUS: such a file is refused before it is opened.
TEST(PluginLoading, APluginFileCutShortIsRefusedAsTruncated) {
  // If the library cannot be opened, the string stays empty and the size check below ends the
  // test.
  std::ifstream in(Library("libquorl_visa.so"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  ASSERT_GE(whole.size(), sizeof header);
  std::memcpy(&header, whole.data(), sizeof header);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  // The segment whose bytes end last, to cut in its middle.
  Elf64_Phdr last{};
  // Finds the segment with the highest end in the file, p_offset + p_filesz. The headers are
  // stepped through by e_phentsize, the entry size that the file itself states, and copied out
  // because their bytes need not be aligned.
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, whole.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
    if (segment.p_offset + segment.p_filesz > last.p_offset + last.p_filesz) last = segment;
  }
  ASSERT_GT(last.p_filesz, 2u);
  struct Case {
    const char* where;
    size_t size;
  };
  // The sizes grow from one part of the file to the next. With 64-byte ELF and 56-byte program
  // headers directly after each other, the third cut is at 64 + 56 + 3 = 123, three bytes into the
  // second program header.
  const Case cases[] = {
      {"inside the magic number",         2                                      },
      {"inside the ELF header",           sizeof header / 2                      },
      {"inside the program headers",      header.e_phoff + header.e_phentsize + 3},
      {"inside the last segment",         last.p_offset + last.p_filesz / 2      },
      {"inside the section header table", whole.size() - 1                       },
  };
  // The process number keeps test runs at the same time from writing into each other's files.
  const std::string folder = testing::TempDir() + "truncated-plugins-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string path = folder + "/cut-" + std::to_string(c.size) + ".so";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Load looks at it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), c.size);
    CPluginLibrary plugin;
    std::string error;
    EXPECT_FALSE(plugin.Load(path, error));
    EXPECT_EQ(error, "cannot load plug-in " + path + ": the file is truncated");
    EXPECT_FALSE(plugin.IsLoaded());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

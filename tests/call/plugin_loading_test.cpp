// The host loads the real plug-in library, as the program does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/plugin_library.h"
#include "host/zeb_call.h"
#include "platform/resource_chain.h"

namespace {

using nQuorlLog210::CPluginLibrary;
using nQuorlLog210::CZebCall;

std::string Library(const char* name) {
  return std::string(QUORL_BIN_DIR) + "/" + name;
}

// Two calls of the factory must give two separate objects, and a clone must have the same dynamic
// type as its source. The unique_ptrs delete all three on the host's side.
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
  // The objects go before Unload, because their destructors are code inside the library.
  first.reset();
  second.reset();
  clone.reset();
  plugin.Unload();
  EXPECT_FALSE(plugin.IsLoaded());
}

TEST(PluginLoading, AttachLinksThePluginsResourcesAndDetachUnlinksThem) {
  // The value of IDS_BUFFER_CONTENTS. The lookup before loading shows that no other module already
  // supplies this id.
  constexpr unsigned kBufferContents = 43001;
  EXPECT_EQ(AfxFindString(kBufferContents), nullptr);
  {
    // There is no call to Unload here: leaving the block must detach the resources through the
    // destructor.
    CPluginLibrary plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(Library("libquorl_visa.so"), error)) << error;
    ASSERT_NE(AfxFindString(kBufferContents), nullptr);
    EXPECT_STREQ(AfxFindString(kBufferContents), "Buffer Contents");
  }
  EXPECT_EQ(AfxFindString(kBufferContents), nullptr);
}

TEST(PluginLoading, ThePluginExportsOnlyItsInterface) {
  // Opened directly, without CPluginLibrary, so that the symbol table itself is tested.
  void* handle = dlopen(Library("libquorl_visa.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "QuorlNewCall"), nullptr);
  EXPECT_NE(dlsym(handle, "DllMain"), nullptr);
  // Internal helpers of the entry stay hidden.
  EXPECT_EQ(dlsym(handle, "g_visaPluginResources"), nullptr);
  // The names of global variables are not mangled in this ABI, so the null above means hidden, not
  // misspelled.
  dlclose(handle);
}

// Each failed load must leave the object empty, with a null NewCall, and an error that contains
// the reason. For the file that does not exist, only its name is looked for, since the loader
// words the rest.
TEST(PluginLoading, LibrariesThatAreNotUsablePluginsAreRefused) {
  struct Case {
    std::string path;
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

}  // namespace

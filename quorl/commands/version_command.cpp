/*
 * Prints the program's version, then loads the plug-in and names it by the class of a call object
 * that its factory makes. The version line needs no plug-in, so it is written even when loading
 * fails.
 */
#include "quorl/commands/version_command.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "host/plugin_library.h"
#include "host/zeb_call.h"

namespace quorl {

namespace {

// The class of the call objects the plug-in's factory makes: the one name
// its exported entries give.
std::string CallClassName(const nQuorlLog210::CPluginLibrary& plugin) {
  const std::unique_ptr<nQuorlLog210::CZebCall> call(plugin.NewCall());
  if (!call) return "(its factory made no call object)";
  const char* mangled = typeid(*call).name();
  int status = 0;
  // The demangled name is allocated with malloc and is null on failure, when the mangled name
  // serves instead; free takes null as well.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return name;
}

}  // namespace

int RunVersion(const SessionOptions& options, std::ostream& out, std::ostream& diagnostics) {
  out << "quorl " << QUORL_VERSION << '\n';
  const std::string path = PluginPath(options);
  nQuorlLog210::CPluginLibrary plugin;
  std::string error;
  if (!plugin.Load(path, error)) {
    out.flush();
    diagnostics << "quorl: " << error << '\n';
    return kExitFatal;
  }
  out << "plug-in: " << CallClassName(plugin) << " (" << path << ")\n";
  out.flush();
  // Checked after the flush, since a failed write of buffered text may show only then.
  if (!out) {
    diagnostics << "quorl: write error\n";
    return kExitFatal;
  }
  return kExitOk;
}

}  // namespace quorl

#include "viewer/capture_session.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "host/app_settings.h"
#include "host/plugin_library.h"
#include "platform/registry.h"
#include "viewer/capture_reader.h"

namespace quorl {

std::string DefaultPluginPath() {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0) return "libquorl_visa.so";
  self.resize(static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
         "/libquorl_visa.so";
}

int RunCapture(const SessionOptions& options, const CallStream::tRender& render,
               const CallStream::tEmit& emit, std::ostream& diagnostics) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (options.capturePath != "-") {
    std::error_code ignored;
    if (std::filesystem::is_directory(options.capturePath, ignored)) {
      diagnostics << "quorl: cannot read " << options.capturePath << ": is a directory\n";
      return kExitFatal;
    }
    file.open(options.capturePath, std::ios::binary);
    if (!file) {
      diagnostics << "quorl: cannot read " << options.capturePath << '\n';
      return kExitFatal;
    }
    in = &file;
  }
  CaptureReader reader(*in, options.capturePath, diagnostics);
  std::string fatal;
  if (!reader.ReadHeader(fatal)) {
    diagnostics << fatal << '\n';
    return kExitFatal;
  }

  // The plug-in reads the registry when it starts: it is loaded first.
  RegClear();
  if (!options.registryPath.empty()) {
    std::vector<std::string> problems;
    const bool loaded = RegLoadExportFile(options.registryPath, problems);
    for (const std::string& problem : problems) diagnostics << problem << '\n';
    if (!loaded) return kExitFatal;
  }
  nQuorlLog210::CQuorlCallBaseImpl::LoadAppSettings();
  if (options.omitBuffers)
    nQuorlLog210::CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = true;

  nQuorlLog210::CPluginLibrary plugin;
  std::string error;
  const std::string pluginPath =
      options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
  if (!plugin.Load(pluginPath, error)) {
    diagnostics << "quorl: " << error << '\n';
    return kExitFatal;
  }
  {
    CallStream stream(plugin, render, emit);
    CaptureRecord record;
    while (reader.Next(record)) {
      if (!stream.Add(record)) {
        diagnostics << "quorl: the plug-in created no call object\n";
        return kExitFatal;
      }
    }
    stream.Finish();
  }
  if (!reader.FatalMessage().empty()) {
    diagnostics << reader.FatalMessage() << '\n';
    return kExitFatal;
  }
  return reader.ErrorCount() > 0 ? kExitBadLines : kExitOk;
}

}  // namespace quorl

// Running a capture through the plug-in: what every command of quorl shares.
#pragma once

#include <iosfwd>
#include <string>

#include "viewer/call_stream.h"

namespace quorl {

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitBadLines = 1;
constexpr int kExitFatal = 2;

struct SessionOptions {
  std::string capturePath;   // "-" for standard input
  std::string pluginPath;    // empty: the plug-in beside the program
  std::string registryPath;  // empty: an empty registry
  bool omitBuffers = false;  // export without buffer dumps, whatever the settings say
};

// The plug-in built beside the running program.
std::string DefaultPluginPath();

// Loads the registry and the host's settings, then the plug-in, streams the
// capture through it with the given render and emit steps, and returns the
// exit status. Messages go to diagnostics.
int RunCapture(const SessionOptions& options, const CallStream::tRender& render,
               const CallStream::tEmit& emit, std::ostream& diagnostics);

}  // namespace quorl

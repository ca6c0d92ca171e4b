#include "quorl/commands/props_command.h"

#include <ostream>
#include <set>
#include <vector>

#include "capture/control_bytes.h"
#include "host/host_resources.h"
#include "quorl/calls/props_calls.h"
#include "quorl/calls/sheet_driver.h"

namespace quorl {

int RunProps(const SessionOptions& session, const PropsOptions& props, OutputSink& out,
             std::ostream& diagnostics) {
  CaptureSession capture;
  if (const int status = capture.Open(session, diagnostics); status != kExitOk) return status;
  RegisterHostResources();

  const std::set<unsigned> wanted(props.calls.begin(), props.calls.end());
  PropsStream stream(capture.Plugin(), wanted);
  CaptureRecord record;
  while (!stream.Done() && capture.Next(record)) {
    if (!stream.Add(record)) {
      diagnostics << "quorl: the plug-in created no call object\n";
      return kExitFatal;
    }
  }
  const int status = capture.ReadStatus(diagnostics);
  if (status == kExitFatal) return status;

  std::vector<unsigned> missing;
  for (const unsigned number : wanted)
    if (!stream.Find(number)) missing.push_back(number);
  if (!missing.empty()) {
    diagnostics << "quorl: " << Escaped(session.capturePath) << " has no call"
                << (missing.size() > 1 ? "s " : " ");
    for (size_t at = 0; at < missing.size(); ++at) diagnostics << (at ? ", " : "") << missing[at];
    diagnostics << " (it holds " << stream.CallCount()
                << (stream.CallCount() == 1 ? " call" : " calls") << ")\n";
    return kExitFatal;
  }
  stream.DropUnwanted();
  ShowSheets(stream, props, [&out](std::string_view text) { out.Write(text); });
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  return status;
}

}  // namespace quorl

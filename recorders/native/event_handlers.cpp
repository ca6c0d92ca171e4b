// viInstallHandler and viUninstallHandler: the real library gets a handler
// of ours, which records each of its calls as a call of its own ("handler",
// one of the table's operations) and calls the program's handler with the
// program's user handle. viUninstallHandler finds our handler again by the
// program's handler and user handle.
#include <deque>
#include <mutex>

#include "recorders/native/call_record.h"
#include "recorders/native/visa_functions.h"
#include "recorders/native/visa_prototypes.h"

using namespace quorl_record;

namespace {

constexpr unsigned kInstallHandlerId = 0x0117;
constexpr unsigned kUninstallHandlerId = 0x0118;
constexpr unsigned kHandlerCallId = 0x7001;

struct Installed {
  ViSession vi;
  ViEventType eventType;
  ViHndlr handler;
  ViAddr userHandle;
  bool on;
};

std::mutex lock;
// Kept to the end: the real library may still call a handler while it is
// being uninstalled.
std::deque<Installed>& Handlers() {
  static auto* handlers = new std::deque<Installed>;
  return *handlers;
}

ViStatus RecordedHandler(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle) {
  const auto* installed = static_cast<const Installed*>(userHandle);
  CallRecord call(kHandlerCallId, "handler");
  if (call.On()) {
    RecordLine& in = call.Values();
    in.Unsigned("vi", 33, 4, vi);
    in.Unsigned("eventType", 27, 4, eventType);
    in.Unsigned("event", 39, 4, event);
    in.Address("userHandle", 15, installed->userHandle);
    call.In();
  }
  const ViStatus status = installed->handler(vi, eventType, event, installed->userHandle);
  if (call.On()) call.Status(status);
  return status;
}

void RecordInput(CallRecord& call, ViSession vi, ViEventType eventType, ViHndlr handler,
                 ViAddr userHandle) {
  if (!call.On()) return;
  RecordLine& in = call.Values();
  in.Unsigned("vi", 33, 4, vi);
  in.Unsigned("eventType", 27, 4, eventType);
  in.Address("handler", 15, reinterpret_cast<const void*>(handler));
  in.Address("userHandle", 15, userHandle);
  call.In();
}

using Real = ViStatus (*)(ViSession, ViEventType, ViHndlr, ViAddr);

}  // namespace

extern "C" QUORL_VISA_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType eventType,
                                                       ViHndlr handler, ViAddr userHandle) {
  const auto real = reinterpret_cast<Real>(RealFunction(k_viInstallHandler));
  CallRecord call(kInstallHandlerId, "viInstallHandler");
  RecordInput(call, vi, eventType, handler, userHandle);
  ViStatus status = VI_SUCCESS;
  if (real == nullptr) {
    status = MissingStatus(k_viInstallHandler);
  } else if (handler == nullptr) {
    status = real(vi, eventType, handler, userHandle);
  } else {
    Installed* installed = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      installed = &Handlers().emplace_back(Installed{vi, eventType, handler, userHandle, true});
    }
    status = real(vi, eventType, RecordedHandler, installed);
    if (status < 0) {
      std::lock_guard<std::mutex> guard(lock);
      installed->on = false;
    }
  }
  if (call.On()) call.Status(status);
  return status;
}

extern "C" QUORL_VISA_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType eventType,
                                                         ViHndlr handler, ViAddr userHandle) {
  const auto real = reinterpret_cast<Real>(RealFunction(k_viUninstallHandler));
  CallRecord call(kUninstallHandlerId, "viUninstallHandler");
  RecordInput(call, vi, eventType, handler, userHandle);
  ViStatus status = VI_SUCCESS;
  if (real == nullptr) {
    status = MissingStatus(k_viUninstallHandler);
  } else {
    // The handlers of ours that stand for the program's: all of the event
    // type's for VI_ANY_HNDLR (null).
    std::deque<Installed*> ours;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (Installed& installed : Handlers()) {
        if (installed.on && installed.vi == vi && installed.eventType == eventType &&
            (handler == nullptr ||
             (installed.handler == handler && installed.userHandle == userHandle))) {
          ours.push_back(&installed);
        }
      }
    }
    if (handler == nullptr || ours.empty()) {
      status = real(vi, eventType, handler, userHandle);
    } else {
      for (Installed* installed : ours) {
        const ViStatus one = real(vi, eventType, RecordedHandler, installed);
        if (one < 0 || status == VI_SUCCESS) status = one;
      }
    }
    if (status >= 0) {
      std::lock_guard<std::mutex> guard(lock);
      for (Installed* installed : ours) installed->on = false;
    }
  }
  if (call.On()) call.Status(status);
  return status;
}

/*
 * Records help requests in one process-wide list, in the order they arrive, until ClearRequests
 * empties it.
 */
#include "host/help_launcher.h"

namespace nQuorlLog210 {

namespace {
std::vector<CHelpLauncher::tRequest>& Requests() {
  static std::vector<CHelpLauncher::tRequest> requests;
  return requests;
}
}  // namespace

void CHelpLauncher::Help(const CWnd* window, unsigned action, DWORD_PTR data) {
  Help(window, action, data, std::string());
}

void CHelpLauncher::Help(const CWnd* window, unsigned action, DWORD_PTR data,
                         const std::string& helpFile) {
  tRequest request{window, action, data, {}, helpFile};
  // The keyword is copied now, as the caller's text may be gone when the list is read; a null data
  // leaves it empty.
  if (action == eKeyword && data) request.keyword = reinterpret_cast<const char*>(data);
  Requests().push_back(std::move(request));
}

const std::vector<CHelpLauncher::tRequest>& CHelpLauncher::GetRequests() {
  return Requests();
}

void CHelpLauncher::ClearRequests() {
  Requests().clear();
}

}  // namespace nQuorlLog210

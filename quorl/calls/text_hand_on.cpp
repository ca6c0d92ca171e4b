#include "quorl/calls/text_hand_on.h"

namespace quorl {

namespace {
const std::function<void(std::string_view)>* g_handOn = nullptr;
constexpr size_t kHandOnAt = size_t{1} << 20;
}  // namespace

void MaybeHandOn(std::string& text) {
  if (!g_handOn || text.size() < kHandOnAt) return;
  (*g_handOn)(text);
  text.clear();
}

HandingOn::HandingOn(const std::function<void(std::string_view)>& emit) {
  g_handOn = &emit;
}

HandingOn::~HandingOn() {
  g_handOn = nullptr;
}

}  // namespace quorl

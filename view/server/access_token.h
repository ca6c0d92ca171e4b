// The secret that a `quorl view` URL carries, and comparing it.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// 256 random bits from the system, as 43 characters of A-Z a-z 0-9 _ -.
// Throws std::system_error when the system gives none.
std::string NewAccessToken();

// Whether the two are equal, in a time that tells nothing of where they
// differ.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace quorl

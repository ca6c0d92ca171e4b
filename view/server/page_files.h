// The web page's files, built into the program from view/page/.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorl {

struct tPageFile {
  std::string_view path;  // as the page asks for it: "/", "/view.js"
  std::string_view type;  // its Content-Type
  std::string_view body;
};

// The page's files, and how many there are.
const tPageFile* PageFiles(size_t& count);

}  // namespace quorl

#include "capture/json_error_text.h"

namespace quorl::capture {

std::string JsonErrorText(simdjson::error_code error) {
  switch (error) {
    case simdjson::UTF8_ERROR:
      return "invalid UTF-8";
    case simdjson::MEMALLOC:
      return "out of memory";
    case simdjson::CAPACITY:
      return "line too long";
    case simdjson::TAPE_ERROR:
      return "invalid JSON: missing or misplaced punctuation";
    case simdjson::UNESCAPED_CHARS:
      return "invalid JSON: unescaped control character in a string";
    case simdjson::UNCLOSED_STRING:
      return "invalid JSON: unclosed string";
    case simdjson::STRING_ERROR:
      return "invalid JSON: bad string";
    case simdjson::NUMBER_ERROR:
      return "invalid JSON: bad number";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return "invalid JSON: bad literal";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "invalid JSON: the object is not closed at the end of the line";
    case simdjson::DEPTH_ERROR:
      return "invalid JSON: nested too deeply";
    default:
      return std::string("invalid JSON: ") + simdjson::error_message(error);
  }
}

}  // namespace quorl::capture

/*
 * Turns errno values into readable text and quotes paths so that both can be joined in one
 * message.
 */
#include "core/os_error.h"

#include <cstring>
#include <fmt/format.h>

namespace qn {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r may answer a static string instead of filling buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", desc, err);
}

std::string quoted_text(std::string_view path) {
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string os_error_at_path(int err, std::string_view path) {
  return fmt::format("{} at path {}", os_error_text(err), quoted_text(path));
}

}  // namespace qn

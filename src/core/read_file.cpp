#include "core/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/os_error.h"
#include "core/utf8.h"

namespace qn {

Result<std::string> read_all_from(int fd, std::size_t size_hint) {
  std::string out;
  out.resize(size_hint > 0 ? size_hint : 16384);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  return out;
}

Result<std::string> read_whole_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  auto bytes = read_all_from(fd);
  ::close(fd);
  return bytes;
}

Result<std::string> read_text_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (bytes && !is_valid_utf8(*bytes)) return fail(std::string(invalid_utf8_text));
  return bytes;
}

}  // namespace qn

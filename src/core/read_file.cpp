/*
 * Turns a path or an open descriptor into the full contents as a string, or into an error text.
 * The path readers open without blocking and pass the descriptor to read_opened, which checks its
 * type, reads it through read_all_from and closes it. The text variants then send the bytes
 * through as_text for the UTF-8 check. The variants given a folder descriptor open through
 * open_without_links, the others through a plain open.
 */
#include "core/read_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/messages.h"

#include "core/os_error.h"
#include "core/utf8.h"

namespace qn {

Result<std::string> read_all_from(int fd, std::size_t size_hint, std::size_t limit) {
  std::string out;
  // One byte past the limit is allowed, so that contents of exactly `limit` bytes can be told from
  // longer ones: with a limit of 10 the buffer stops at 11.
  out.resize(std::min(size_hint > 0 ? size_hint : 16384, limit + 1));
  std::size_t have = 0;
  while (have <= limit) {
    if (have == out.size()) out.resize(std::min(out.size() * 2, limit + 1));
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

std::expected<int, int> open_without_links(int dir_fd, const std::string& path, int flags, bool beneath) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | (beneath ? RESOLVE_BENEATH : 0);
  for (;;) {
    long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == ENOSYS) break;
    // Under RESOLVE_BENEATH the kernel may answer EAGAIN when a rename races with a ".." in the
    // path, so it is retried like an interrupted call.
    if (errno != EINTR && errno != EAGAIN) return std::unexpected(errno);
  }
  int fd = ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

namespace {

// Reads the descriptor `fd` (taken over) when it is a regular file or a folder (whose
// read fails with the system's own text).
Result<std::string> read_opened(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Kept before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return fail(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(text(msg::not_regular_file));
  }
  // The extra byte leaves room for the read that answers 0: a file of 100 bytes gets a buffer of
  // 101 and needs no growth.
  auto bytes = read_all_from(fd, static_cast<std::size_t>(st.st_size) + 1);
  ::close(fd);
  return bytes;
}

Result<std::string> as_text(Result<std::string> bytes) {
  if (bytes && !is_valid_utf8(*bytes)) return fail(std::string(invalid_utf8_text));
  return bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  // Opened without blocking, so that a pipe in the file's place is seen, not waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  return read_opened(fd);
}

Result<std::string> read_file_beneath(int dir_fd, const std::string& path) {
  auto fd = open_without_links(dir_fd, path, O_RDONLY | O_NONBLOCK, true);
  if (!fd) return fail(os_error_text(fd.error()));
  return read_opened(*fd);
}

Result<std::string> read_text_beneath(int dir_fd, const std::string& path) {
  return as_text(read_file_beneath(dir_fd, path));
}

Result<std::string> read_text_file(const std::string& path) { return as_text(read_whole_file(path)); }

}  // namespace qn

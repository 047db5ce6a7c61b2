// Reading a whole file: as bytes, or as text that must be valid UTF-8. Failures answer
// the system's error text ("stream did not contain valid UTF-8" for bad text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

namespace qn {

// Opens `path` relative to `dir_fd` refusing a symbolic link anywhere in it (and, with
// `beneath`, any path that leaves `dir_fd`). Where the kernel has no openat2 only the
// last component is checked. Answers the descriptor or errno.
std::expected<int, int> open_without_links(int dir_fd, const std::string& path, int flags, bool beneath);

// Reads everything from the open descriptor `fd` (not closed); `size_hint` sizes the buffer.
// Stops once more than `limit` bytes are in, so that a longer answer means "too large".
Result<std::string> read_all_from(int fd, std::size_t size_hint = 0, std::size_t limit = SIZE_MAX - 1);

// Reads `path` relative to the open folder `dir_fd`, refusing a symbolic link anywhere in
// it and any path that leaves the folder, so that nothing swapped in after a check can
// make the read answer another file's bytes. Otherwise as read_whole_file.
Result<std::string> read_file_beneath(int dir_fd, const std::string& path);
Result<std::string> read_text_beneath(int dir_fd, const std::string& path);

// Follows symbolic links. Anything but a regular file or a folder is refused with "This
// path does not point to a regular file." rather than read: a pipe would block forever.
Result<std::string> read_whole_file(const std::string& path);
Result<std::string> read_text_file(const std::string& path);

}  // namespace qn

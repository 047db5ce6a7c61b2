// Whole-file writes through a temporary sibling ".tmpXXXXXX": written, given the
// target's permissions, flushed with fsync, then renamed into place by mode. Every
// failure after the temporary file exists removes it again.
#include "vault/atomic_write.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/random_name.h"
#include "core/read_file.h"
#include "core/sha256.h"

namespace qn {
namespace {

constexpr int temp_name_attempts = 64;

// Owns the temporary file until it is persisted.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  Status create(const std::string& dir) {
    int err = 0;
    for (int i = 0; i < temp_name_attempts; ++i) {
      std::string candidate = dir + "/.tmp" + random_alphanumeric(6);
      int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(candidate);
        return {};
      }
      err = errno;
      if (err != EEXIST) return fail(os_error_at_path(err, candidate));
    }
    return fail(os_error_at_path(err, dir + "/.tmp"));
  }

  Status write_all(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_at_path(errno, path_));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  // The file is now the target's: nothing to remove any more.
  void persisted() { path_.clear(); }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

std::string parent_folder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path.empty() ? std::string() : std::string(".");
  std::string dir = path.substr(0, slash);
  // The file-system root has no containing folder to hold a sibling.
  if (dir.empty() && slash + 1 == path.size()) return {};
  return dir.empty() ? std::string("/") : dir;
}

Status sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return {};
}

Status persist_replacing(TempFile& temp, const std::string& path) {
  if (::rename(temp.path().c_str(), path.c_str()) != 0)
    return fail("failed to persist temporary file: " + os_error_text(errno));
  temp.persisted();
  return {};
}

Status persist_exclusive(TempFile& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp.persisted();
    return {};
  }
  if (errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) return fail(text(msg::create_refused));
  // No exclusive rename on this file system: a hard link fails the same way on an
  // existing name; the temporary name is then removed by TempFile.
  if (::link(temp.path().c_str(), path.c_str()) != 0) return fail(text(msg::create_refused));
  return {};
}

}  // namespace

Status write_atomic(const std::string& path, std::string_view bytes, const std::optional<std::string>& expected) {
  std::string dir = parent_folder(path);
  if (dir.empty()) return fail(text(msg::invalid_location));

  TempFile temp;
  if (auto s = temp.create(dir); !s) return s;
  if (auto s = temp.write_all(bytes); !s) return s;

  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(text(msg::not_regular_file));
    if (::fchmod(temp.fd(), st.st_mode & 07777) != 0) return fail(os_error_text(errno));
  }
  if (auto s = sync(temp.fd()); !s) return s;

  if (!expected) return persist_replacing(temp, path);
  if (expected->empty()) return persist_exclusive(temp, path);

  auto current = read_whole_file(path);
  if (!current) return fail(std::move(current.error()));
  if (sha256_hex(*current) != *expected) return fail(text(msg::changed_elsewhere));
  return persist_replacing(temp, path);
}

std::expected<void, int> rename_exclusive(int dir_fd, const std::string& from, const std::string& to) {
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace qn

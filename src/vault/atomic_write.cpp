// Whole-file writes through a temporary sibling ".quillnest-tmp-XXXXXXXXXX": written, given the
// target's permissions, flushed with fsync, then renamed into place by mode, every step
// relative to the open folder. Every failure after the temporary file exists removes
// it again. In revision mode the folder is locked (flock) from the comparison to the
// rename, so that two programs saving the same note on the same revision cannot both
// succeed.
#include "vault/atomic_write.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/random_name.h"
#include "core/read_file.h"
#include "core/sha256.h"
#include "core/unique_fd.h"

namespace qn {
namespace {

constexpr int temp_name_attempts = 64;
// A prefix no other program uses, so that the sweep of stale temporary files can tell
// ours from a user's own hidden files.
constexpr std::string_view temp_prefix = ".quillnest-tmp-";
constexpr std::size_t temp_random_length = 10;
constexpr std::string_view earlier_temp_prefix = ".tmp";
constexpr std::size_t earlier_temp_random_length = 6;

bool is_alphanumeric(std::string_view text) {
  for (char c : text) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::string joined(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Owns the temporary file until it is persisted.
class TempFile {
 public:
  TempFile(int dir_fd, const std::string& dir_path) : dir_fd_(dir_fd), dir_path_(dir_path) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlinkat(dir_fd_, name_.c_str(), 0);
  }

  Status create() {
    int err = 0;
    std::string candidate;
    for (int i = 0; i < temp_name_attempts; ++i) {
      candidate = std::string(temp_prefix) + random_alphanumeric(temp_random_length);
      int fd = ::openat(dir_fd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        fd_ = fd;
        name_ = std::move(candidate);
        return {};
      }
      err = errno;
      if (err != EEXIST) break;
    }
    return fail(os_error_at_path(err, joined(dir_path_, candidate)));
  }

  Status write_all(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_at_path(errno, joined(dir_path_, name_)));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  // The file is now the target's: nothing to remove any more.
  void persisted() { name_.clear(); }

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  int dir_fd_;
  const std::string& dir_path_;
  int fd_ = -1;
  std::string name_;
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

Status persist_replacing(TempFile& temp, int dir_fd, const std::string& name) {
  if (::renameat(dir_fd, temp.name().c_str(), dir_fd, name.c_str()) != 0)
    return fail("failed to persist temporary file: " + os_error_text(errno));
  temp.persisted();
  return {};
}

Status persist_exclusive(TempFile& temp, int dir_fd, const std::string& name) {
  if (::renameat2(dir_fd, temp.name().c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
    temp.persisted();
    return {};
  }
  if (errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) return fail(text(msg::create_refused));
  // No exclusive rename on this file system: a hard link fails the same way on an
  // existing name; the temporary name is then removed by TempFile.
  if (::linkat(dir_fd, temp.name().c_str(), dir_fd, name.c_str(), 0) != 0) return fail(text(msg::create_refused));
  return {};
}

// Holds an exclusive advisory lock on the open folder while it lives.
class FolderLock {
 public:
  static Result<FolderLock> take(int dir_fd) {
    while (::flock(dir_fd, LOCK_EX) != 0) {
      if (errno != EINTR) return fail(os_error_text(errno));
    }
    return FolderLock(dir_fd);
  }
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace

Status write_atomic_at(int dir_fd, const std::string& dir_path, const std::string& name, std::string_view bytes,
                       const std::optional<std::string>& expected) {
  TempFile temp(dir_fd, dir_path);
  if (auto s = temp.create(); !s) return s;
  if (auto s = temp.write_all(bytes); !s) return s;

  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(text(msg::not_regular_file));
    if (::fchmod(temp.fd(), st.st_mode & 07777) != 0) return fail(os_error_text(errno));
  }
  if (auto s = sync(temp.fd()); !s) return s;

  if (!expected) return persist_replacing(temp, dir_fd, name);
  if (expected->empty()) return persist_exclusive(temp, dir_fd, name);

  auto lock = FolderLock::take(dir_fd);
  if (!lock) return fail(std::move(lock.error()));
  // Looked at without following a link just before; a link that appeared since is refused.
  auto current = read_file_beneath(dir_fd, name);
  if (!current) return fail(std::move(current.error()));
  if (sha256_hex(*current) != *expected) return fail(text(msg::changed_elsewhere));
  return persist_replacing(temp, dir_fd, name);
}

Status write_atomic(const std::string& path, std::string_view bytes, const std::optional<std::string>& expected) {
  std::string dir = parent_folder(path);
  if (dir.empty()) return fail(text(msg::invalid_location));
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.ok()) return fail(temp_creation_error(errno, dir));
  return write_atomic_at(dir_fd.get(), dir, path.substr(path.find_last_of('/') + 1), bytes, expected);
}

std::string temp_creation_error(int err, const std::string& dir_path) {
  return os_error_at_path(err, joined(dir_path, std::string(temp_prefix) + random_alphanumeric(temp_random_length)));
}

std::expected<void, int> rename_exclusive(int dir_fd, const std::string& from, const std::string& to) {
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) != 0) return std::unexpected(errno);
  return {};
}

bool is_temp_sibling_name(std::string_view name) {
  return name.size() == temp_prefix.size() + temp_random_length && name.starts_with(temp_prefix) &&
         is_alphanumeric(name.substr(temp_prefix.size()));
}

bool is_earlier_temp_sibling_name(std::string_view name) {
  return name.size() == earlier_temp_prefix.size() + earlier_temp_random_length &&
         name.starts_with(earlier_temp_prefix) && is_alphanumeric(name.substr(earlier_temp_prefix.size()));
}

}  // namespace qn

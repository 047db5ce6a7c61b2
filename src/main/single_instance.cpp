// A POSIX record lock (fcntl), because its holder can be asked for its process id; the
// descriptor closes on exec, so a restart after an update takes the lock anew. The
// request to reopen is one byte written into a named pipe: no signal (the web engine
// keeps SIGUSR1 for itself) and no socket to clean up.
#include "main/single_instance.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include "core/os_error.h"

namespace qn {
namespace {

struct flock whole_file(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

Result<std::variant<InstanceLock, RunningInstance, LockNotFile>> claim_instance(const std::string& config_dir) {
  const std::string path = config_dir + "/" + instance_lock_name;
  // Not blocking: a pipe put in its place would hold the open until a writer came.
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!file.ok()) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return LockNotFile{path};
    return fail(os_error_text(errno));
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return LockNotFile{path};
  for (;;) {
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(file.get(), F_SETLK, &lock) == 0) return InstanceLock{std::move(file)};
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) return fail(os_error_text(errno));
    struct flock holder = whole_file(F_WRLCK);
    if (::fcntl(file.get(), F_GETLK, &holder) != 0) return fail(os_error_text(errno));
    // Let go between the two calls: try again.
    if (holder.l_type == F_UNLCK) continue;
    return RunningInstance{holder.l_pid > 0 ? holder.l_pid : 0};
  }
}

Status listen_for_reopen(const std::string& config_dir, std::function<void()> reopen) {
  const std::string path = config_dir + "/" + instance_channel_name;
  if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  // Read and write: the pipe never reports its end when a writer goes.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(fd);
    return fail(os_error_text(EINVAL));
  }
  struct Listener {
    int fd;
    std::function<void()> reopen;
  };
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, G_IO_IN,
      [](int fd, GIOCondition, gpointer data) -> gboolean {
        char bytes[64];
        bool asked = false;
        while (::read(fd, bytes, sizeof bytes) > 0) asked = true;
        if (asked) static_cast<Listener*>(data)->reopen();
        return G_SOURCE_CONTINUE;
      },
      new Listener{fd, std::move(reopen)},
      [](gpointer data) {
        auto* listener = static_cast<Listener*>(data);
        ::close(listener->fd);
        delete listener;
      });
  return {};
}

ReopenAnswer ask_to_reopen(const std::string& config_dir, int wait_ms) {
  const std::string path = config_dir + "/" + instance_channel_name;
  // Opening for writing without blocking fails (ENXIO) while nobody reads.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return ReopenAnswer::not_listening;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode) || ::write(fd.get(), "r", 1) != 1)
    return ReopenAnswer::not_listening;
  // The holder reads the pipe empty on its main loop: a byte still unread after the wait
  // is a holder that cannot answer.
  for (int waited = 0;; waited += 10) {
    int unread = 0;
    if (::ioctl(fd.get(), FIONREAD, &unread) != 0 || unread == 0) return ReopenAnswer::answered;
    if (waited >= wait_ms) return ReopenAnswer::silent;
    ::usleep(10'000);
  }
}

}  // namespace qn

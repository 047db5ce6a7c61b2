/*
 * Runs a program to its end and returns its exit status and, if asked, its output. run_process
 * starts the child with redirected streams, lets drain() collect both pipes, and only then waits
 * for the exit. The Pipe destructors close the descriptors still open on every return path.
 */
#include "core/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/os_error.h"

extern char** environ;

namespace qn {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Reads both pipes until both are closed; poll keeps a full one from blocking the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[16384];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file or a read error retires this stream. poll skips negative descriptors, so the
        // other stream is still served; Pipe closes the real descriptor.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, bool capture) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  Pipe out, err;
  if (capture) {
    int p[2];
    // Close-on-exec keeps the original pipe ends out of the started program, while the dup2 copies
    // on 1 and 2 lack the flag and stay open.
    if (::pipe2(p, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    out.read = p[0], out.write = p[1];
    if (::pipe2(p, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    err.read = p[0], err.write = p[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  int spawned = argv[0].find('/') == std::string::npos
                    ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                    : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) return fail(os_error_text(spawned));

  ProcessOutput result;
  if (capture) {
    ::close(out.write), out.write = -1;
    ::close(err.write), err.write = -1;
    // The parent's write ends must be closed by now, or the pipes would never report end of file
    // and this call would not return.
    drain(out.read, err.read, result.out, result.err);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  // After death by a signal exit_status stays empty, so succeeded() is false.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace qn

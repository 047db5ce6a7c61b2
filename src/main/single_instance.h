// One desktop program per configuration folder. The session bus keeps a second start
// out where there is one; the lock file "instance.lock" in the configuration folder
// does it everywhere: a start that finds it held asks the holder to reopen, through the
// pipe "instance.fifo" beside it that the holder listens on, and ends.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "core/result.h"
#include "core/unique_fd.h"

namespace qn {

inline constexpr const char* instance_lock_name = "instance.lock";
inline constexpr const char* instance_channel_name = "instance.fifo";

// The lock, held while this lives (the system lets it go when the process ends, however).
struct InstanceLock {
  UniqueFd file{};
};

// The process that holds the lock (0 when the system cannot name it).
struct RunningInstance {
  pid_t pid;
};

// "instance.lock" is no regular file (a folder, a link, a device): no lock can be taken
// on it, and no program may start as if it had one. `path` names it.
struct LockNotFile {
  std::string path;
};

// Takes the lock in `config_dir` (an existing folder), or names who holds it. Links are
// not followed. A lock file that cannot be opened otherwise answers the system's error.
Result<std::variant<InstanceLock, RunningInstance, LockNotFile>> claim_instance(const std::string& config_dir);

// While the lock is held: from now on every request to reopen calls `reopen` on the
// default main loop.
Status listen_for_reopen(const std::string& config_dir, std::function<void()> reopen);

enum class ReopenAnswer {
  answered,       // the holder took the request in on its main loop
  not_listening,  // nobody listens (yet): the holder may be starting
  silent,         // the request waits unread: the holder is stopped or hangs
};

// Asks the program that holds the lock to reopen, and waits up to `wait_ms` for it to
// take the request in.
ReopenAnswer ask_to_reopen(const std::string& config_dir, int wait_ms);

}  // namespace qn

// The inotify watcher. inotify watches one folder per descriptor, so the watcher keeps
// a map from descriptor to folder path and adds a watch for every folder that appears.
// A new folder may already hold entries by the time its watch is in place (created and
// filled at once, or moved in whole): they are listed when the watch is added and
// reported as created, so no file is missed. The thread sleeps in poll() on the
// inotify descriptor and an eventfd that the destructor signals.
#include "vault/watcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "core/os_error.h"
#include "vault/atomic_write.h"

namespace qn {
namespace {

constexpr std::uint32_t access_mask = IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE;
constexpr std::uint32_t modify_mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
constexpr std::uint32_t watch_mask = access_mask | modify_mask | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                     IN_EXCL_UNLINK;

// How long a batch waits for more events after the last ones, and at most in all.
constexpr std::chrono::milliseconds settle_pause{20};
constexpr std::chrono::milliseconds settle_limit{500};

// The temporary sibling of an atomic write.
bool is_temporary_name(std::string_view path) { return is_temp_sibling_name(path.substr(path.rfind('/') + 1)); }

// Large enough for hundreds of events per read; the reads of one burst are one batch.
constexpr std::size_t read_buffer_size = 64 * 1024;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool is_directory_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st;
  return ::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool is_below_or_equal(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

struct FolderWatcher::State {
  std::string root;
  WatchHandler handler;
  int inotify_fd = -1;
  int stop_fd = -1;
  std::atomic<bool> stopping{false};
  std::unordered_map<int, std::string> folders;  // watch descriptor -> folder path; the thread's alone

  ~State() {
    close_fd(inotify_fd);
    close_fd(stop_fd);
  }

  // Watches `top` and every folder below it. With `report`, every entry found below
  // `top` is added to `batch` as created. Answers the errno of watching `top` itself.
  int watch_tree(const std::string& top, bool report, WatchBatch& batch) {
    std::vector<std::string> pending{top};
    int top_error = 0;
    while (!pending.empty()) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      // The watch goes first, the listing second: an entry made in between is seen twice
      // at worst, never missed.
      int wd = ::inotify_add_watch(inotify_fd, folder.c_str(), watch_mask);
      if (wd < 0) {
        if (folder == top) top_error = errno;
        continue;
      }
      folders[wd] = folder;
      int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      DIR* dir = ::fdopendir(fd);
      if (!dir) {
        ::close(fd);
        continue;
      }
      while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string child = folder + "/" + std::string(name);
        bool is_dir = is_directory_entry(fd, *entry);
        if (report) batch.push_back({WatchKind::create, {child}});
        if (is_dir) pending.push_back(std::move(child));
      }
      ::closedir(dir);
    }
    return top_error;
  }

  // A folder left the tree: its watches (and those below it) go.
  void unwatch_tree(const std::string& top) {
    for (auto it = folders.begin(); it != folders.end();) {
      if (is_below_or_equal(it->second, top)) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A folder moved inside the tree keeps its watches; only their paths change.
  void rename_tree(const std::string& from, const std::string& to) {
    for (auto& [wd, path] : folders) {
      if (is_below_or_equal(path, from)) path = to + path.substr(from.size());
    }
  }

  WatchBatch parse(const char* buffer, std::size_t length) {
    WatchBatch batch;
    struct MoveStart {
      std::uint32_t cookie;
      std::size_t index;
      std::string path;
      bool is_dir;
    };
    // A rename's first end, until its other end shows up (a plain flag beside the
    // record: g++ 12 misreads an optional of it as used uninitialised).
    MoveStart move{};
    bool moving = false;
    // The kernel queues both ends of a rename back to back, so a move whose other end
    // is not the very next event left the tree. Its folders stop being watched before
    // anything later is read, so no later event comes under a path that is gone.
    auto settle_move = [&] {
      if (moving && move.is_dir) unwatch_tree(move.path);
      moving = false;
    };

    for (std::size_t at = 0; at + sizeof(inotify_event) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      const std::uint32_t mask = event->mask;
      if (!(mask & IN_MOVED_TO) || !moving || move.cookie != event->cookie) settle_move();

      if (mask & IN_Q_OVERFLOW) {
        batch.push_back({WatchKind::rescan, {root}});
        continue;
      }
      auto folder = folders.find(event->wd);
      if (mask & IN_IGNORED) {
        if (folder != folders.end()) folders.erase(folder);
        continue;
      }
      if (folder == folders.end()) continue;  // a watch already dropped

      std::string path = folder->second;
      if (event->len > 0) path += "/" + std::string(event->name, ::strnlen(event->name, event->len));
      const bool is_dir = mask & IN_ISDIR;

      if (mask & access_mask) {
        batch.push_back({WatchKind::access, {std::move(path)}});
      } else if (mask & IN_CREATE) {
        batch.push_back({WatchKind::create, {path}});
        if (is_dir) watch_tree(path, true, batch);
      } else if (mask & modify_mask) {
        batch.push_back({WatchKind::modify, {std::move(path)}});
      } else if (mask & (IN_DELETE | IN_DELETE_SELF)) {
        batch.push_back({WatchKind::remove, {std::move(path)}});
      } else if (mask & IN_MOVED_FROM) {
        move = MoveStart{event->cookie, batch.size(), path, is_dir};
        moving = true;
        batch.push_back({WatchKind::rename, {std::move(path)}});
      } else if (mask & IN_MOVED_TO) {
        if (moving) {  // its first end, or settle_move() would have cleared it
          batch[move.index].paths.push_back(path);
          if (is_dir) {
            rename_tree(move.path, path);
            watch_tree(path, false, batch);
          }
          moving = false;
        } else {
          batch.push_back({WatchKind::rename, {path}});
          if (is_dir) watch_tree(path, true, batch);
        }
      } else if (mask & IN_MOVE_SELF) {
        // Below the root the parent's IN_MOVED_FROM already told.
        if (path == root) batch.push_back({WatchKind::rename, {std::move(path)}});
      } else if (mask & IN_UNMOUNT) {
        batch.push_back({WatchKind::other, {std::move(path)}});
      }
    }
    // A move still open at the end of the read is taken as leaving; should its other
    // end come with the next read after all, the folder is watched again from scratch.
    settle_move();
    return batch;
  }

  void run() {
    alignas(inotify_event) char buffer[read_buffer_size];
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {inotify_fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler(fail(os_error_text(errno)));
        return;
      }
      if (fds[0].revents != 0 || stopping.load()) return;
      if (fds[1].revents == 0) continue;
      ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler(fail(os_error_text(errno)));
        return;
      }
      WatchBatch batch = parse(buffer, static_cast<std::size_t>(n));
      gather_more(buffer, batch);
      if (!batch.empty() && !stopping.load()) handler(batch);
    }
  }

  // One write is several events (the temporary file made, written, flushed, renamed),
  // which the kernel may hand over in several reads, the flush taking a while: what
  // follows within a few milliseconds joins the batch, and while a temporary file of
  // an atomic write has been made but not yet renamed or
  // removed, the batch waits for that too. A steady stream is still told at least
  // every settle_limit.
  void gather_more(char* buffer, WatchBatch& batch) {
    using clock = std::chrono::steady_clock;
    const auto limit = clock::now() + settle_limit;
    std::vector<std::string> open_temporaries;
    auto track = [&open_temporaries](const WatchBatch& events) {
      for (const auto& event : events) {
        if (event.paths.empty()) continue;
        const std::string& path = event.paths.front();
        if (event.kind == WatchKind::create && is_temporary_name(path)) open_temporaries.push_back(path);
        else if (event.kind == WatchKind::rename || event.kind == WatchKind::remove) std::erase(open_temporaries, path);
      }
    };
    track(batch);
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {inotify_fd, POLLIN, 0}};
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - clock::now()).count();
      auto pause = open_temporaries.empty() ? settle_pause.count() : left;
      int wait = static_cast<int>(std::min<long long>(pause, std::max<long long>(left, 0)));
      if (wait <= 0 || ::poll(fds, 2, wait) <= 0 || fds[0].revents != 0 || fds[1].revents == 0) return;
      ssize_t n = ::read(inotify_fd, buffer, read_buffer_size);
      if (n <= 0) return;
      WatchBatch more = parse(buffer, static_cast<std::size_t>(n));
      track(more);
      batch.insert(batch.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
  }
};

FolderWatcher::FolderWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(const std::string& root, WatchHandler handler) {
  auto state = std::make_shared<State>();
  state->root = root;
  state->handler = std::move(handler);
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) return fail(os_error_text(errno));
  state->stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->stop_fd < 0) return fail(os_error_text(errno));

  WatchBatch unused;
  if (int err = state->watch_tree(root, false, unused); err != 0) return fail(os_error_text(err));

  std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(state));
  try {
    watcher->thread_ = std::thread([state] { state->run(); });
  } catch (const std::system_error& e) {
    return fail(os_error_text(e.code().value()));
  }
  return watcher;
}

FolderWatcher::~FolderWatcher() {
  if (!thread_.joinable()) return;
  state_->stopping.store(true);
  const std::uint64_t one = 1;
  (void)!::write(state_->stop_fd, &one, sizeof one);
  // Dropped from inside its own handler, the thread cannot be joined; it holds the
  // state itself and ends as soon as the handler returns.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

}  // namespace qn

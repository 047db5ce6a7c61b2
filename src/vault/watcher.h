// The recursive watcher of an open notes folder, on inotify. Every folder below the
// root gets a watch of its own, folders that appear later included; symbolic links are
// never followed. One read of the inotify queue is one batch, handed to the handler on
// the watcher's own thread. Destroying the watcher stops that thread and waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace qn {

enum class WatchKind {
  access,  // opened, read, or closed without a change
  create,
  modify,  // contents or metadata
  remove,
  rename,  // paths: {from, to} when both ends are known, else the one end seen
  rescan,  // the kernel dropped events: anything below `paths` may have changed
  other,
};

struct WatchEvent {
  WatchKind kind = WatchKind::other;
  std::vector<std::string> paths;  // absolute, below (or equal to) the watched root
};

using WatchBatch = std::vector<WatchEvent>;
// An error means the watcher failed; its thread ends after delivering it.
using WatchResult = Result<WatchBatch>;
using WatchHandler = std::function<void(const WatchResult&)>;

class FolderWatcher {
 public:
  // Watches `root` (a directory) and everything below it. Fails when inotify cannot be
  // set up or the root itself cannot be watched; a subfolder that cannot be watched is
  // left out.
  static Result<std::unique_ptr<FolderWatcher>> start(const std::string& root, WatchHandler handler);

  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;
  ~FolderWatcher();

  struct State;

 private:
  explicit FolderWatcher(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive us (below)
  std::thread thread_;
};

}  // namespace qn

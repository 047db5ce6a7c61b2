// The recursive watcher of an open notes folder.
#pragma once

namespace qn {

class FolderWatcher {
 public:
  FolderWatcher() = default;
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;
  virtual ~FolderWatcher() = default;
};

}  // namespace qn

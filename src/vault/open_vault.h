// Opening a notes folder and watching it: the blocking job of `open_root` with its three
// modes, the open itself (which swaps the new folder into the Store only once every
// step has succeeded), and the watcher's handler that tells the page about changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "vault/scan.h"
#include "vault/watcher.h"

namespace qn {

class Shell;
struct Store;

// The file in the configuration folder that names the folder opened last.
inline constexpr std::string_view last_root_file = "root.txt";
// The default notes folder's name inside the Documents folder.
inline constexpr std::string_view default_folder_name = "Quillnest";

// `mode` is "last", "choose" or "default". Nothing means no folder was opened and
// nothing changed: "last" without root.txt, or a cancelled dialog.
Result<std::optional<Snapshot>> open_root_job(Shell& shell, Store& store, std::string_view mode);

// Opens `folder` and, on success, makes it the open folder and remembers it in root.txt.
// A failure leaves the previously open folder, its watcher and root.txt as they were.
Result<Snapshot> open_vault(Shell& shell, Store& store, const std::string& folder);

// What the watcher's handler compares event paths with, fixed when the folder opens.
struct WatchedPaths {
  std::string focus_dir;      // {root}/{data_dir}/focus
  std::string settings_file;  // {root}/{data_dir}/settings.json
};

WatchedPaths watched_paths(const std::string& root, std::string_view data_dir);

// The watcher's handler: emits "focus-log-change", "settings-change" and "vault-change"
// (payload null), each at most once per batch. It never takes the Store lock.
void on_watch_event(Shell& shell, const WatchedPaths& watched, const WatchResult& result);

}  // namespace qn

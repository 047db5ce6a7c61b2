// Opening a notes folder. Everything is built on a new Vault that no other code can see
// - index connection, data folder, daily folders, watcher, first scan, root.txt - and
// only then is it swapped into the Store, so a failed open changes nothing and a long
// first scan never holds the Store lock.
#include "vault/open_vault.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/sha256.h"
#include "core/utf8.h"
#include "platform/shell.h"
#include "vault/atomic_write.h"
#include "vault/index_db.h"
#include "vault/settings.h"
#include "vault/stale_temps.h"
#include "vault/store.h"

namespace qn {
namespace {

constexpr std::string_view data_dir_name = ".quillnest";
constexpr std::string_view legacy_data_dir_name = ".tallowmere";

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- paths as component lists --------------------------------------------------------

// The names of `path` between "/" separators; empty and "." names carry no meaning.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(at, end - at);
    if (!name.empty() && name != ".") out.push_back(name);
    at = end + 1;
  }
  return out;
}

bool starts_with_components(std::string_view path, std::string_view prefix) {
  auto p = components(path);
  auto q = components(prefix);
  if (q.size() > p.size()) return false;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

bool same_components(std::string_view a, std::string_view b) { return components(a) == components(b); }

// The text after the last "." of the final name; none when there is no ".", or when
// the only one starts the name (".quillnest", ".tmpAb12Cd"), or for "..".
std::optional<std::string_view> extension(std::string_view path) {
  auto names = components(path);
  if (names.empty() || names.back() == "..") return std::nullopt;
  std::string_view name = names.back();
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool counts_as_note_change(std::string_view path) {
  auto ext = extension(path);
  if (!ext) return true;
  return ext->size() == 2 && ((*ext)[0] | 0x20) == 'm' && ((*ext)[1] | 0x20) == 'd';
}

// --- the steps of open_root_job ------------------------------------------------------

// The folder holding `path`; empty when `path` has none.
std::string parent_of(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return {};
  std::size_t parent_end = path.find_last_not_of('/', slash);
  return parent_end == std::string::npos ? "/" : path.substr(0, parent_end + 1);
}

// `path` and every missing parent, 0777 less the umask. A file in the way fails.
Status create_folder_tree(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err != ENOENT) {
    if (is_directory(path)) return {};
    return fail(os_error_text(err));
  }
  std::string parent = parent_of(path);
  if (parent.empty()) return fail(os_error_text(err));
  if (auto s = create_folder_tree(parent); !s) return s;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  err = errno;
  if (is_directory(path)) return {};
  return fail(os_error_text(err));
}

Result<std::optional<Snapshot>> open_last(Shell& shell, Store& store) {
  const std::string file = join(store.config_dir, last_root_file);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return std::optional<Snapshot>();  // a first start, typically
  auto folder = read_text_file(file);
  if (!folder) return fail(std::move(folder.error()));
  // Exactly as written: a line ending added by hand is part of the path.
  auto snapshot = open_vault(shell, store, *folder);
  if (!snapshot) return fail(std::move(snapshot.error()));
  return std::optional<Snapshot>(std::move(*snapshot));
}

Result<std::optional<Snapshot>> open_chosen(Shell& shell, Store& store) {
  if (!shell.has_main_window()) return fail(text(msg::window_unavailable));
  auto chosen = shell.choose_folder(text(msg::choose_markdown_folder));
  if (!chosen) return fail(std::move(chosen.error()));
  if (!*chosen) return std::optional<Snapshot>();
  auto snapshot = open_vault(shell, store, **chosen);
  if (!snapshot) return fail(std::move(snapshot.error()));
  return std::optional<Snapshot>(std::move(*snapshot));
}

Result<std::optional<Snapshot>> open_default(Shell& shell, Store& store) {
  auto documents = shell.documents_dir();
  if (!documents) return fail(shell_error_text(documents.error()));
  const std::string folder = join(*documents, default_folder_name);
  if (!is_directory(folder)) {
    if (auto s = create_folder_tree(folder); !s) return fail(std::move(s.error()));
  }
  auto snapshot = open_vault(shell, store, folder);
  if (!snapshot) return fail(std::move(snapshot.error()));
  return std::optional<Snapshot>(std::move(*snapshot));
}

// --- the steps of open_vault ---------------------------------------------------------

Result<std::string> canonical_root(const std::string& folder) {
  // The system calls stop at a NUL; a path holding one names nothing.
  if (folder.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return fail(os_error_text(errno));
  std::string root(resolved);
  std::free(resolved);
  if (!is_directory(root) || root == "/") return fail(text(msg::choose_notes_folder));
  return root;
}

// ".quillnest" when an entry of that name exists in any form, else ".tallowmere" when
// that one exists, else ".quillnest" (created later by the first write into it).
Result<std::string> choose_data_dir(const std::string& root) {
  for (std::string_view name : {data_dir_name, legacy_data_dir_name}) {
    struct stat st;
    if (::lstat(join(root, name).c_str(), &st) == 0) return std::string(name);
    if (errno != ENOENT) return fail(os_error_text(errno));
  }
  return std::string(data_dir_name);
}

std::unique_ptr<FolderWatcher> start_watcher(Shell& shell, const std::string& root, std::string_view data_dir) {
  WatchedPaths watched = watched_paths(root, data_dir);
  auto watcher = FolderWatcher::start(root, [&shell, watched](const WatchResult& result) {
    on_watch_event(shell, watched, result);
  });
  // A folder without a watcher still works; the page just hears of outside changes
  // only when it refreshes on its own.
  if (!watcher) return nullptr;
  return std::move(*watcher);
}

// --- an index that cannot be read -------------------------------------------------------

// Moves `from` to `to`, first removing an older file of that name; answers success.
bool move_aside(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(to.c_str());
  return ::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT;
}

// The index is derived from the notes: one that cannot be read is kept beside the new
// one as "<name>.damaged" (its write-ahead log with it) for inspection, and the next
// open builds a new one from the notes. Answers whether it was moved.
bool set_damaged_index_aside(const std::string& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) return false;
  const std::string kept = file + ".damaged";
  if (!move_aside(file, kept)) return false;
  (void)move_aside(file + "-wal", kept + "-wal");
  ::unlink((file + "-shm").c_str());  // rebuilt by SQLite; never carried to another file
  return true;
}

// The first scan, on an index built anew when the stored one turns out unreadable and
// had not just been built; a second failure is the answer.
Result<Snapshot> first_scan(Vault& vault, const std::string& file, bool fresh) {
  auto snapshot = refresh_index(vault, false);
  if (snapshot || fresh || !vault.connection.damaged()) return snapshot;
  vault.connection = Database();  // closed before its file is moved
  if (!set_damaged_index_aside(file)) return snapshot;
  auto connection = open_index_file(file);
  if (!connection) return fail(std::move(connection.error().text));
  vault.connection = std::move(*connection);
  return refresh_index(vault, false);
}

}  // namespace

WatchedPaths watched_paths(const std::string& root, std::string_view data_dir) {
  std::string data = join(root, data_dir);
  return {join(data, "focus"), join(data, "settings.json")};
}

Result<std::optional<Snapshot>> open_root_job(Shell& shell, Store& store, std::string_view mode) {
  if (mode == "last") return open_last(shell, store);
  if (mode == "choose") return open_chosen(shell, store);
  if (mode == "default") return open_default(shell, store);
  return fail(text(msg::invalid_open_mode));
}

Result<Snapshot> open_vault(Shell& shell, Store& store, const std::string& folder) {
  auto root = canonical_root(folder);
  if (!root) return fail(std::move(root.error()));

  const std::string index_file = join(store.config_dir, sha256_hex(lossy_utf8(*root)) + ".sqlite");
  auto connection = open_index_file(index_file);
  bool fresh = false;  // built anew just now: not mended a second time
  if (!connection && connection.error().damaged && set_damaged_index_aside(index_file)) {
    connection = open_index_file(index_file);
    fresh = true;
  }
  if (!connection) return fail(std::move(connection.error().text));

  auto data_dir = choose_data_dir(*root);
  if (!data_dir) return fail(std::move(data_dir.error()));

  Vault vault;
  vault.root = std::move(*root);
  vault.daily_folders = {"Daily"};
  vault.connection = std::move(*connection);
  vault.data_dir = std::move(*data_dir);

  // A folder whose settings cannot be read or parsed stays closed until they are mended.
  auto settings = load_or_save_settings(vault, std::nullopt, std::nullopt);
  if (!settings) return fail(std::move(settings.error()));
  auto daily = daily_folders_from_settings(vault, *settings);
  if (!daily) return fail(std::move(daily.error()));
  vault.daily_folders = std::move(*daily);

  vault.watcher = start_watcher(shell, vault.root, vault.data_dir);
  (void)remove_stale_temp_files(vault.root, vault.data_dir, store.config_dir, ::time(nullptr));

  // The folder that is open already (the page reloaded, or chose it again) shares its
  // index file with the open vault, whose scan holds the index's write lock for as long
  // as it runs, far beyond SQLite's busy timeout on a large folder. Its first scan then
  // waits for the Store lock, which every scan of the open vault holds, and runs when
  // that scan is done, finding its work made; another folder is scanned without the lock.
  std::optional<PoisonMutex<std::optional<Vault>>::Guard> held;
  {
    auto guard = store.vault.lock();
    if (!guard) return fail(std::move(guard.error()));
    if (**guard && (**guard)->root == vault.root) held.emplace(std::move(*guard));
  }

  auto snapshot = first_scan(vault, index_file, fresh);
  if (!snapshot) return fail(std::move(snapshot.error()));

  if (auto s = write_atomic(join(store.config_dir, last_root_file), snapshot->root, std::nullopt); !s)
    return fail(std::move(s.error()));

  std::optional<Vault> previous;
  if (held) {
    previous = std::exchange(***held, std::move(vault));
    held.reset();
  } else {
    auto guard = store.vault.lock();
    if (!guard) return fail(std::move(guard.error()));
    previous = std::exchange(**guard, std::move(vault));
  }
  // The old folder's connection and watcher are closed here, outside the lock: stopping
  // a watcher waits for its thread, and no command needs to wait for that.
  previous.reset();
  return std::move(*snapshot);
}

void on_watch_event(Shell& shell, const WatchedPaths& watched, const WatchResult& result) {
  if (!result) return;
  bool focus_changed = false, settings_changed = false, vault_changed = false;
  for (const WatchEvent& event : *result) {
    if (event.kind == WatchKind::access) continue;
    if (event.kind == WatchKind::rescan) {
      // Events were lost: anything may have changed.
      focus_changed = settings_changed = vault_changed = true;
      continue;
    }
    bool all_in_focus = true;
    for (const std::string& path : event.paths) {
      if (starts_with_components(path, watched.focus_dir)) focus_changed = true;
      else all_in_focus = false;
    }
    if (all_in_focus) continue;
    for (const std::string& path : event.paths) {
      if (same_components(path, watched.settings_file)) settings_changed = true;
      if (counts_as_note_change(path)) vault_changed = true;
    }
  }
  if (focus_changed) shell.emit_page_event("focus-log-change", "null");
  if (settings_changed) shell.emit_page_event("settings-change", "null");
  if (vault_changed) shell.emit_page_event("vault-change", "null");
}

}  // namespace qn

// The vault's shared state: the open notes folder behind the Store lock, the current
// global shortcut and the drawer height, and the open-folder check every notes
// command begins with.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/poison_mutex.h"
#include "core/result.h"
#include "vault/index_db.h"
#include "vault/index_mirror.h"

namespace qn {

class FolderWatcher;

struct Vault {
  std::string root;  // canonical: absolute, links resolved
  std::vector<std::string> daily_folders;
  Database connection;
  std::string data_dir;  // ".quillnest", or the legacy ".tallowmere"
  std::unique_ptr<FolderWatcher> watcher;
  IndexMirror mirror;

  Vault();
  Vault(Vault&&) noexcept;
  Vault& operator=(Vault&&) noexcept;
  ~Vault();
};

// The root as the page sees it: its bytes as UTF-8, invalid sequences replaced.
std::string root_text(const Vault& vault);

struct Store {
  std::string config_dir;
  PoisonMutex<std::optional<Vault>> vault;
  PoisonMutex<std::string> shortcut;
  std::atomic<std::uint32_t> height{34};

  explicit Store(std::string config) : config_dir(std::move(config)) {}
};

// Takes the Store lock, checks that a folder is open and that `root` names it, then
// runs `body` with the vault while the lock is held.
template <class Body>
auto with_open_vault(Store& store, const std::string& root, Body&& body) -> decltype(body(std::declval<Vault&>())) {
  auto guard = store.vault.lock();
  if (!guard) return fail(std::move(guard.error()));
  std::optional<Vault>& open = **guard;
  if (!open) return fail(text(msg::no_folder));
  if (root_text(*open) != root) return fail(text(msg::folder_changed));
  return body(*open);
}

}  // namespace qn

/*
 * Builds an open vault by hand: the constructor fills a Vault with its root, folders and index
 * connection, then moves it into the store under the lock. `scan` runs over that same store.
 * Failed results become exceptions, so a broken setup ends the test at once.
 */
#include "support/open_vault_fixture.h"

#include <stdexcept>

#include "vault/index_db.h"

namespace qn::test {

Snapshot with_docs(Snapshot snapshot) {
  auto docs = read_snapshot_docs(snapshot);
  if (!docs) throw std::runtime_error(docs.error());
  snapshot.docs = std::move(*docs);
  return snapshot;
}

OpenVaultFixture::OpenVaultFixture() : store(config_dir.path()), root(root_dir.path()) {
  Vault vault;
  vault.root = root_dir.path();
  vault.daily_folders = {"Daily"};
  vault.data_dir = ".quillnest";
  auto db = open_index_database(config_dir / "index.sqlite");
  if (!db) throw std::runtime_error(db.error());
  vault.connection = std::move(*db);
  auto guard = store.vault.lock();
  **guard = std::move(vault);
}

Snapshot OpenVaultFixture::scan(bool force) {
  auto snapshot = take_snapshot(store, root, force);
  if (!snapshot) throw std::runtime_error(snapshot.error());
  return *snapshot;
}

}  // namespace qn::test

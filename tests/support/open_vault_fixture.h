// A Store with a notes folder open in it: a temporary root, a configuration folder with
// the index database, and the daily folder "Daily". The index holds what a first scan
// found when `scan()` is called.
#pragma once

#include <string>

#include "support/temp_dir.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace qn::test {

// `snapshot` with its docs read back from their JSON, for tests that look at Docs.
Snapshot with_docs(Snapshot snapshot);

class OpenVaultFixture {
 public:
  OpenVaultFixture();

  // Runs a scan of the open vault (after writing files directly into the root).
  Snapshot scan(bool force = false);

  TempDir root_dir;
  TempDir config_dir;
  Store store;
  std::string root;  // the text the page sends back as `root`
};

}  // namespace qn::test

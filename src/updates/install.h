// Installing the release the last check found from a package the user picks: the
// package is verified against the feed's minisign signature and the built-in key, the
// very bytes verified are unpacked beside the running bundle, the new bundle is checked
// and the two are exchanged in one rename. The running bundle changes only when every
// check has passed. Failures are the short keys the page words itself.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/shell.h"
#include "updates/bundle.h"
#include "updates/release.h"
#include "updates/unpack.h"

namespace qn {

struct InstallSettings {
  std::string public_key;  // Base64 text of a minisign public-key file
  std::string edition;
  SigningTools tools;
  std::string executable;  // empty: the running program's own
  UnpackLimits limits;
};

// This build's key, edition and signing tools; the running executable.
InstallSettings default_install_settings();

// Whether `package` verifies against `signature` (the feed's Base64 text) and the key.
Status verify_signature(std::string_view package, std::string_view signature, std::string_view public_key);

// Reads the package whole, refusing anything but a regular file of at most 128 MiB.
Result<std::string> read_package(const std::string& path);

Status install_package(const std::string& package, const Release& release, std::string_view running_version,
                       const InstallSettings& settings);

// The chooser, then install_package. True: installed; false: cancelled.
Result<bool> choose_and_install(Shell& shell, const Release& release, const InstallSettings& settings);

// Takes the pending release when it is the one the page names ("busy", "recheck").
Result<Release> take_pending_release(PendingUpdate& pending, std::string_view version);

}  // namespace qn

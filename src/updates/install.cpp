/*
 * Replaces the running bundle with one from a verified package. take_pending_release hands over
 * the release found by the update check; choose_and_install asks for the package and
 * install_package does the work. That function first validates the version and the running bundle,
 * then the package bytes, then the unpacked bundle, and exchanges the two last. UpgradeFolder
 * holds the unpacked files and cleans up on each return, including after success.
 */
#include "updates/install.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.h"
#include "core/package_version.h"
#include "resources/build_settings.h"
#include "updates/minisign.h"
#include "updates/update_installed.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t package_limit = 134'217'728;

// The upgrade folder, removed with everything in it however the install ends. Folders
// unpacked read-only are opened up first so that their entries can go.
class UpgradeFolder {
 public:
  static Result<UpgradeFolder> create(const std::string& parent) {
    std::string pattern = parent + "/.quillnest-upgrade-XXXXXX";
    // mkdtemp replaces the X characters in pattern itself, so the string moved into the object is
    // the real folder name.
    if (!::mkdtemp(pattern.data())) return fail("location");
    return UpgradeFolder(std::move(pattern));
  }
  // The moved-from object is left with an empty path, which its destructor takes as nothing to
  // remove. Without this, moving the folder out of create could delete it at once.
  UpgradeFolder(UpgradeFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~UpgradeFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Permissions are added before the iterator's next step enters the folder, so one unpacked
      // without read access can still be walked. Links are skipped because fs::permissions would
      // change their target, which may lie outside. Errors are ignored, as a destructor has no way
      // to return them.
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  explicit UpgradeFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::string running_executable(const InstallSettings& settings) {
  // /proc/self/exe is a link to the running program; locate_running_bundle resolves it to the real
  // path.
  return settings.executable.empty() ? "/proc/self/exe" : settings.executable;
}

}  // namespace

InstallSettings default_install_settings() {
  InstallSettings settings;
  settings.public_key = std::string(build::update_public_key);
  settings.edition = std::string(build::edition);
  settings.tools = SigningTools{std::string(build::codesign_tool), std::string(build::spctl_tool)};
  return settings;
}

// Key and signature are each Base64 around a minisign text, so both are decoded before parsing. A
// malformed key, a malformed signature and a mismatch all give the same "signature" error.
Status verify_signature(std::string_view package, std::string_view signature, std::string_view public_key) {
  auto key_text = decode_base64_text(public_key);
  if (!key_text) return fail("signature");
  auto key = parse_minisign_public_key(*key_text);
  auto signature_text = decode_base64_text(signature);
  if (!key || !signature_text) return fail("signature");
  auto parsed = parse_minisign_signature(*signature_text);
  if (!parsed || !verify_minisign(*key, *parsed, package)) return fail("signature");
  return {};
}

Result<std::string> read_package(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > package_limit)
    return fail("package");
  // O_NOFOLLOW makes the open fail if the path has become a symbolic link since lstat.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("package");
  // One byte more than allowed tells a file that grew since lstat.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return fail("package");
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    // A 10-byte file gets an 11-byte buffer and normally ends with have at 10. If it has grown and
    // fills all 11, the buffer doubles to 22, never beyond the limit plus one. Filling that last
    // byte ends the loop and leads to the refusal below.
    if (have == bytes.size() && have <= package_limit) bytes.resize(std::min<std::size_t>(package_limit + 1, have * 2));
  }
  ::close(fd);
  if (have > package_limit) return fail("package");
  bytes.resize(have);
  return bytes;
}

Status install_package(const std::string& package, const Release& release, std::string_view running_version,
                       const InstallSettings& settings) {
  // After a completed exchange the bundle on disk no longer matches the running version, so a
  // second install is refused.
  if (update_installed()) return fail("version");
  auto offered = parse_release_version(release.version);
  auto running = parse_release_version(running_version);
  if (!offered || !running) return fail("feed");
  // Strictly newer: the same version is refused as well as an older one.
  if (!(*offered > *running)) return fail("version");
  auto bundle = locate_running_bundle(running_executable(settings));
  if (!bundle) return fail(std::move(bundle.error()));
  BundleIdentity running_identity{settings.edition, std::string(running_version)};
  if (auto info = check_bundle_info(*bundle, running_identity); !info) return info;
  auto running_team = verify_code_signature(*bundle, settings.tools);
  if (!running_team) return fail(std::move(running_team.error()));

  auto bytes = read_package(package);
  if (!bytes) return fail(std::move(bytes.error()));
  if (auto verified = verify_signature(*bytes, release.signature, settings.public_key); !verified) return verified;

  // The folder is made beside the bundle so that both normally share a filesystem, which the
  // exchange requires.
  auto folder = UpgradeFolder::create(fs::path(*bundle).parent_path().string());
  if (!folder) return fail(std::move(folder.error()));
  // The bytes unpacked are the bytes verified: the file is not read again.
  auto unpacked = unpack_package(*bytes, folder->path(), settings.limits);
  if (!unpacked) return fail(std::move(unpacked.error()));
  if (auto info = check_bundle_info(*unpacked, BundleIdentity{settings.edition, release.version}); !info)
    return info;
  auto new_team = verify_code_signature(*unpacked, settings.tools);
  if (!new_team) return fail(std::move(new_team.error()));
  // The new bundle must come from the same team as the running one. Without codesign both sides
  // hold no value and compare equal.
  if (*new_team != *running_team) return fail("apple");
  // Repeated because the bundle at this path may have been replaced while the package was read and
  // unpacked.
  if (auto info = check_bundle_info(*bundle, running_identity); !info) return info;
  // The old bundle now lies in the upgrade folder and is deleted with it on return. The installed
  // mark is set only after the exchange has succeeded.
  if (auto swapped = swap_bundle(*bundle, *unpacked); !swapped) return swapped;
  set_update_installed();
  return {};
}

Result<bool> choose_and_install(Shell& shell, const Release& release, const InstallSettings& settings) {
  if (!shell.has_main_window()) return fail("location");
  auto chosen = shell.pick_file_dialog(text(msg::choose_update_package), "Quillnest.app.tar.gz", "gz");
  if (!chosen) return fail("package");
  // The outer result tells whether the dialog worked, the inner one whether a file was picked;
  // cancelling is an answer, not an error.
  if (!*chosen) return false;
  if (auto installed = install_package(**chosen, release, package_version, settings); !installed)
    return fail(std::move(installed.error()));
  return true;
}

Result<Release> take_pending_release(PendingUpdate& pending, std::string_view version) {
  auto guard = pending.release.lock();
  if (!guard) return fail("busy");
  // The slot is emptied before the version is compared, so a mismatch also discards the stored
  // release and a new update check is needed.
  std::optional<Release> taken = std::exchange(**guard, std::nullopt);
  if (!taken || taken->version != version) return fail("recheck");
  return std::move(*taken);
}

}  // namespace qn

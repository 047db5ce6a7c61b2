// The release feed's record and the rules an offered release must meet: canonical
// versions, release-notes texts, and a signature that reads as a minisign signature file.
// Pure functions; the feed's failures are the short keys the page words itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/poison_mutex.h"
#include "core/result.h"

namespace qn {

struct Notes {
  std::string zh_hant;
  std::string en;
};

struct Release {
  std::string version;
  Notes notes;
  std::string signature;  // Base64 of the package's minisign signature file; "" when absent
};

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// The release found by the last check, until install_update takes it.
struct PendingUpdate {
  PoisonMutex<std::optional<Release>> release;
};

// MAJOR.MINOR.PATCH exactly as written back (no leading zeros, no "v", no pre-release
// or build part). Fails with "feed".
Result<Version> parse_release_version(std::string_view text);

// Strict standard Base64 of UTF-8 text, surrounding white space removed. Fails with
// "signature".
Result<std::string> decode_base64_text(std::string_view text);

// Reads the feed body as one Release and decides: nothing (no newer release this build
// may offer), the offered release, or "feed" / "signature".
Result<std::optional<Release>> check_feed(std::string_view body, std::string_view running_version);

// {"version", "notes": {"zh-Hant", "en"}}: what the page learns of an offered release.
std::string offered_release_json(const Release& release);

}  // namespace qn

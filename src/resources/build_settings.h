// Values fixed when the program is built (CMake cache variables; the README lists them
// with their defaults): where the release feed and the guide live, where feedback goes,
// the key that signs updates, the edition, and the platform tools and folders the
// maintenance code relies on.
#pragma once

#include <string_view>

namespace qn::build {

// The product's web host ("quillnest.app"): the feed and the update guide are served
// there over HTTPS.
extern const std::string_view web_host;
// The feed's path on that host ("/updates/latest.json").
extern const std::string_view feed_path;
extern const std::string_view support_mail;
// The Base64 text of the minisign public-key file that update packages are signed with.
extern const std::string_view update_public_key;
// The edition the bundle's Info.plist must name.
extern const std::string_view edition;
// The code-signing tools; empty when this platform has none (the checks are skipped).
extern const std::string_view codesign_tool;
extern const std::string_view spctl_tool;
// Crash reports of the program: relative to the XDG state folder ($XDG_STATE_HOME, else
// ~/.local/state) unless absolute.
extern const std::string_view crash_report_dir;

}  // namespace qn::build

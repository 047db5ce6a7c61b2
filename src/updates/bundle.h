// The application bundle on disk: where the running one is, whether a bundle is the
// one this build expects (Info.plist), its code signature where the platform has
// signing tools, and the one-step exchange of two bundles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qn {

struct BundleIdentity {
  std::string edition;      // QuillnestEdition
  std::string version;      // CFBundleShortVersionString
};

// The running bundle, the third ancestor of the executable's canonical path, when the
// executable sits at Quillnest.app/Contents/MacOS/quillnest outside /Volumes and outside
// a translocated copy. Fails with "location".
Result<std::string> locate_running_bundle(const std::string& executable);

bool is_translocated(std::string_view path);

// Contents/Info.plist (XML or binary): "package" when unreadable or not a dictionary,
// "version" when a required value differs.
Status check_bundle_info(const std::string& bundle, const BundleIdentity& expected);

struct SigningTools {
  std::string codesign;  // empty: no code-signature check
  std::string spctl;     // empty: no assessment
};

// The bundle's team identifier, or nothing when the platform has no codesign tool.
// Fails with "apple".
Result<std::optional<std::string>> verify_code_signature(const std::string& bundle, const SigningTools& tools);

// Runs `program` with `arguments` and the bundle path; answers its standard error
// (invalid UTF-8 replaced) when it exits with 0, else "apple".
Result<std::string> run_signing_tool(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& bundle);

// The team identifier in `codesign --display --verbose=4` output, "apple" without one.
Result<std::string> team_identifier(std::string_view display_output);

// Exchanges the two paths in one rename. Fails with "location".
Status swap_bundle(const std::string& running, const std::string& replacement);

}  // namespace qn

/*
 * Finds the running application bundle, checks a bundle's identity and signature, and exchanges
 * two bundles on disk. The functions share no state: the caller passes the path from
 * locate_running_bundle on to the checks and finally to swap_bundle. That last step checks neither
 * identity nor signature, so both checks must come before it. Errors are reduced to short keys,
 * without the underlying system or tool message.
 */
#include "updates/bundle.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <plist/plist.h>
#include <stdio.h>

#include "core/process.h"
#include "core/read_file.h"
#include "core/text_lines.h"
#include "core/utf8.h"

namespace qn {
namespace {

constexpr std::string_view bundle_identifier = "com.tallowmere.local";
constexpr std::string_view executable_name = "quillnest";

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};

// A missing key and a value of another type both give nothing. libplist hands out an allocated
// copy of the string, which is freed here once copied; the node itself still belongs to the
// dictionary.
std::optional<std::string> string_value(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string out(value);
  std::free(value);
  return out;
}

}  // namespace

bool is_translocated(std::string_view path) {
  // Whole components are compared, so a folder that merely contains this word in its name does not
  // count.
  for (auto c : path_components(path))
    if (c == "AppTranslocation") return true;
  return false;
}

Result<std::string> locate_running_bundle(const std::string& executable) {
  // realpath resolves symbolic links, so a link to the executable is judged by where its target
  // lies. The buffer it allocates must be released with free.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(executable.c_str(), nullptr), &std::free);
  if (!real) return fail("location");
  std::string path = real.get();
  auto parts = path_components(path);
  std::size_t n = parts.size();
  // The count is tested first because parts[n - 4] would otherwise wrap around. For
  // /Applications/Quillnest.app/Contents/MacOS/quillnest n is 5, and the loop below joins the
  // first two parts into /Applications/Quillnest.app.
  if (n < 4 || parts[n - 4] != "Quillnest.app" || parts[n - 3] != "Contents" || parts[n - 2] != "MacOS" ||
      parts[n - 1] != executable_name)
    return fail("location");
  std::string bundle;
  for (std::size_t i = 0; i + 3 < n; ++i) bundle += "/" + std::string(parts[i]);
  if (parts[0] == "Volumes" || is_translocated(bundle)) return fail("location");
  return bundle;
}

Status check_bundle_info(const std::string& bundle, const BundleIdentity& expected) {
  auto bytes = read_whole_file(bundle + "/Contents/Info.plist");
  // plist_from_memory takes a 32-bit length, so a larger file would be cut short by the cast.
  if (!bytes || bytes->size() > UINT32_MAX) return fail("package");
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &parsed);
  // Owns the whole tree. The nodes string_value looks up are borrowed from it, so it must live
  // until the loop ends.
  std::unique_ptr<void, PlistFree> root(parsed);
  if (!root || plist_get_node_type(parsed) != PLIST_DICT) return fail("package");
  const std::pair<const char*, std::string_view> required[] = {
      {"QuillnestEdition", expected.edition},
      {"CFBundleIdentifier", bundle_identifier},
      {"CFBundleExecutable", executable_name},
      {"CFBundleShortVersionString", expected.version},
  };
  for (const auto& [key, value] : required) {
    auto got = string_value(parsed, key);
    // An absent or non-string value is treated like a different one, and the comparison is exact.
    if (!got || *got != value) return fail("version");
  }
  return {};
}

Result<std::string> run_signing_tool(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& bundle) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(bundle);
  auto ran = run_process(argv, true);
  if (!ran || !ran->succeeded()) return fail("apple");
  // The answer is standard error because that is where codesign prints its display output.
  return lossy_utf8(ran->err);
}

Result<std::string> team_identifier(std::string_view output) {
  auto lines = split_lines(output);
  bool developer_id = false;
  // The authority line may stand before or after the team line, so all lines are searched for it
  // first.
  for (auto line : lines) developer_id = developer_id || line.starts_with("Authority=Developer ID Application: ");
  if (!developer_id) return fail("apple");
  for (auto line : lines) {
    if (!line.starts_with("TeamIdentifier=")) continue;
    // 15 characters for "TeamIdentifier=" plus a 10-character team. "TeamIdentifier=not set" has
    // 22 and is refused. The first such line decides; later ones are not tried.
    if (line.size() != 25) return fail("apple");
    std::string_view team = line.substr(15);
    for (char c : team)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return fail("apple");
    return std::string(team);
  }
  return fail("apple");
}

// The signature is verified before the team is read from it. The two tools are switched
// separately: with only spctl set, the assessment still has to pass, yet no team is returned.
Result<std::optional<std::string>> verify_code_signature(const std::string& bundle, const SigningTools& tools) {
  if (!tools.codesign.empty()) {
    if (auto verified = run_signing_tool(tools.codesign, {"--verify", "--deep", "--strict"}, bundle); !verified)
      return fail(std::move(verified.error()));
  }
  if (!tools.spctl.empty()) {
    if (auto assessed = run_signing_tool(tools.spctl, {"--assess", "--type", "execute"}, bundle); !assessed)
      return fail(std::move(assessed.error()));
  }
  if (tools.codesign.empty()) return std::optional<std::string>();
  auto display = run_signing_tool(tools.codesign, {"--display", "--verbose=4"}, bundle);
  if (!display) return fail(std::move(display.error()));
  auto team = team_identifier(*display);
  if (!team) return fail(std::move(team.error()));
  return std::optional<std::string>(std::move(*team));
}

Status swap_bundle(const std::string& running, const std::string& replacement) {
  // c_str() ends at the first NUL, so a path containing one would make the rename act on a
  // shorter, different path.
  if (running.find('\0') != std::string::npos || replacement.find('\0') != std::string::npos)
    return fail("location");
  // RENAME_EXCHANGE needs both paths to exist on one filesystem. Afterwards the old bundle lies at
  // the replacement's path, and at no moment is the running path empty.
  if (::renameat2(AT_FDCWD, running.c_str(), AT_FDCWD, replacement.c_str(), RENAME_EXCHANGE) != 0)
    return fail("location");
  return {};
}

}  // namespace qn

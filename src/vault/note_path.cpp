// Note paths from the page become absolute paths only after every check: Markdown,
// no hidden or parent components, no symbolic link on the way, inside the root.
#include "vault/note_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "core/messages.h"
#include "core/os_error.h"
#include "vault/store.h"

namespace qn {
namespace {

std::vector<std::string_view> split_components(std::string_view rel) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= rel.size()) {
    std::size_t slash = rel.find('/', pos);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view part = rel.substr(pos, slash - pos);
    // Empty components and "." after the first are no components at all.
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    pos = slash + 1;
  }
  return parts;
}

bool has_markdown_extension(const std::vector<std::string_view>& parts) {
  if (parts.empty()) return false;
  std::string_view name = parts.back();
  if (name == "..") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 2 && (ext[0] | 0x20) == 'm' && (ext[1] | 0x20) == 'd';
}

// Creates `dir` and the missing folders above it, but never the root itself: a notes
// folder that vanished (an unmounted drive) is not made again, empty.
Status create_folders(const std::string& dir, const std::string& root) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(os_error_text(EEXIST));
  }
  if (dir.size() <= root.size()) return fail(os_error_text(errno));
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto s = create_folders(dir.substr(0, slash), root); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  return {};
}

bool inside(std::string_view canonical, std::string_view root) {
  if (root == "/") return true;
  if (!canonical.starts_with(root)) return false;
  return canonical.size() == root.size() || canonical[root.size()] == '/';
}

}  // namespace

Result<std::string> resolve_note_path(const Vault& vault, std::string_view rel, bool create_parents) {
  // A NUL byte would cut the path short in every system call below.
  if (rel.find('\0') != std::string_view::npos) return fail(text(msg::not_markdown_in_folder));
  auto parts = split_components(rel);
  if (!has_markdown_extension(parts)) return fail(text(msg::not_markdown_in_folder));
  if (rel.starts_with('/') || parts.front() == ".") return fail(text(msg::not_markdown_in_folder));
  for (auto part : parts) {
    if (part == ".." || part.starts_with('.')) return fail(text(msg::not_markdown_in_folder));
  }

  std::string built = vault.root;
  std::size_t parent_length = built.size();
  for (auto part : parts) {
    parent_length = built.size();
    if (built.empty() || built.back() != '/') built += '/';
    built += part;
    struct stat st;
    if (::lstat(built.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(text(msg::symlink_skipped));
  }

  std::string parent = built.substr(0, parent_length);
  if (parent.empty()) return fail(text(msg::invalid_path));
  if (create_parents) {
    if (auto s = create_folders(parent, vault.root); !s) return fail(std::move(s.error()));
  }
  char resolved[PATH_MAX];
  if (!::realpath(parent.c_str(), resolved)) return fail(os_error_text(errno));
  if (!inside(resolved, vault.root)) return fail(text(msg::outside_folder));
  return built;
}

std::string normalize_note_path(std::string_view rel) {
  std::string out;
  for (auto part : split_components(rel)) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace qn

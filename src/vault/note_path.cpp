// Note paths from the page become absolute paths only after every check: Markdown,
// no hidden or parent components, no symbolic link on the way, inside the root.
#include "vault/note_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/read_file.h"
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

// The components of a note path (checked) between the root and the note itself.
std::string folder_of(const std::vector<std::string_view>& parts) {
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!folder.empty()) folder += '/';
    folder += parts[i];
  }
  return folder;
}

// Refused before anything is made: a path the system cannot name whole would
// otherwise leave its folders behind.
Status check_name_limits(const std::vector<std::string_view>& parts, std::size_t built_length) {
  if (built_length >= PATH_MAX) return fail(os_error_text(ENAMETOOLONG));
  for (auto part : parts) {
    if (part.size() > NAME_MAX) return fail(os_error_text(ENAMETOOLONG));
  }
  return {};
}

// Creates the note's missing folders one by one, each relative to its parent opened
// beneath the root without following links, so that no folder swapped for a link can
// make them elsewhere. The root itself is never made: a notes folder that vanished
// (an unmounted drive) is not made again, empty.
Status create_folders(const std::string& root, const std::vector<std::string_view>& parts) {
  // The root is canonical; what lies beneath it is what may be swapped.
  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return fail(os_error_text(errno));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string name(parts[i]);
    if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return fail(os_error_text(errno));
    auto child = open_without_links(dir.get(), name, O_RDONLY | O_DIRECTORY, true);
    if (!child) return fail(os_error_text(child.error()));
    dir.reset(*child);
  }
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
  if (auto s = check_name_limits(parts, built.size()); !s) return fail(std::move(s.error()));
  if (create_parents) {
    if (auto s = create_folders(vault.root, parts); !s) return fail(std::move(s.error()));
  }
  char resolved[PATH_MAX];
  if (!::realpath(parent.c_str(), resolved)) return fail(os_error_text(errno));
  if (!inside(resolved, vault.root)) return fail(text(msg::outside_folder));
  return built;
}

Result<UniqueFd> open_root_folder(const Vault& vault) {
  auto root = open_without_links(AT_FDCWD, vault.root, O_RDONLY | O_DIRECTORY, false);
  if (!root) return fail(os_error_text(root.error()));
  return UniqueFd(*root);
}

Result<NoteFolder> open_note_folder(const Vault& vault, std::string_view rel) {
  auto parts = split_components(rel);
  if (parts.empty()) return fail(text(msg::invalid_path));
  auto root = open_root_folder(vault);
  if (!root) return fail(std::move(root.error()));
  NoteFolder folder{std::move(*root), vault.root, std::string(parts.back())};
  std::string inner = folder_of(parts);
  if (inner.empty()) return folder;
  auto opened = open_without_links(folder.dir.get(), inner, O_RDONLY | O_DIRECTORY, true);
  if (!opened) return fail(os_error_text(opened.error()));
  folder.dir.reset(*opened);
  folder.path += "/" + inner;
  return folder;
}

Result<std::string> read_note_text(const Vault& vault, std::string_view rel) {
  auto folder = open_note_folder(vault, rel);
  if (!folder) return fail(std::move(folder.error()));
  return read_text_beneath(folder->dir.get(), folder->name);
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

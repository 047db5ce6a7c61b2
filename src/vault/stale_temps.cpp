// One walk of the notes folder by relative path, one folder open at a time, each opened
// beneath the root without following links; removal is relative to that folder.
#include "vault/stale_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/read_file.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "vault/atomic_write.h"
#include "vault/note_writes.h"
#include "vault/scan.h"

namespace qn {
namespace {

// In the program's own folders (the configuration folder, the data folder) the names
// earlier versions gave count too; among the user's notes only names no other program
// makes do.
bool is_temp_name(std::string_view name, bool own_folder) {
  return is_temp_sibling_name(name) || is_day_temp_name(name) || (own_folder && is_earlier_temp_sibling_name(name));
}

bool in_data_folder(const std::string& rel, std::string_view data_dir) {
  return rel == data_dir || (rel.starts_with(data_dir) && rel.size() > data_dir.size() && rel[data_dir.size()] == '/');
}

// Looks through the open folder `dir_fd` (taken over); adds its sub-folders to `folders`
// when `descend` is set.
std::size_t sweep_folder(int dir_fd, const std::string& rel, std::int64_t cutoff, bool descend, bool own_folder,
                         std::vector<std::string>& folders) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return 0;
  }
  std::size_t removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (is_temp_name(name, own_folder)) {
      struct stat st;
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_mtim.tv_sec < cutoff && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
        ++removed;
      continue;
    }
    if (!descend) continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir && !scan_filter(lossy_utf8(name), true)) folders.push_back(rel.empty() ? std::string(name) : rel + "/" + std::string(name));
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

std::size_t remove_stale_temp_files(const std::string& root, std::string_view data_dir,
                                    const std::string& config_dir, std::int64_t now_seconds) {
  const std::int64_t cutoff = now_seconds - stale_temp_age_seconds;
  std::size_t removed = 0;
  std::vector<std::string> unused;
  if (int config = ::open(config_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); config >= 0)
    removed += sweep_folder(config, "", cutoff, false, true, unused);

  auto opened = open_without_links(AT_FDCWD, root, O_RDONLY | O_DIRECTORY, false);
  if (!opened) return removed;
  UniqueFd root_fd(*opened);
  // The data folder is hidden, so the walk would not enter it: it starts there too.
  std::vector<std::string> folders{std::string(data_dir)};
  if (int top = ::dup(root_fd.get()); top >= 0) removed += sweep_folder(top, "", cutoff, true, false, folders);
  while (!folders.empty()) {
    std::string rel = std::move(folders.back());
    folders.pop_back();
    auto dir = open_without_links(root_fd.get(), rel, O_RDONLY | O_DIRECTORY, true);
    if (dir) removed += sweep_folder(*dir, rel, cutoff, true, in_data_folder(rel, data_dir), folders);
  }
  return removed;
}

}  // namespace qn

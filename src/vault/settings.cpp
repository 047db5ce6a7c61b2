// settings.json is the page's document: it is stored byte for byte as the page sends
// it, and the native side reads only the daily-notes part of it. Writes are guarded
// against symbolic links and against changes made elsewhere since the page read the
// text; the tag-registry migration keeps a timestamped copy of the text it replaces.
#include "vault/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "core/json_read.h"
#include "core/local_time.h"
#include "core/messages.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/sha256.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "vault/atomic_write.h"
#include "vault/note_path.h"
#include "vault/store.h"

namespace qn {
namespace {

constexpr std::string_view default_daily_folder = "Daily";
constexpr std::string_view settings_file_name = "settings.json";
constexpr std::string_view backup_prefix = "settings.before-tag-registry-";
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Bounds of what the page is asked to show, named in msg::settings_too_large and
// msg::settings_too_many: far beyond what a person keeps, short of what stalls a read.
constexpr std::size_t settings_size_limit = 4 * 1024 * 1024;
constexpr std::size_t tag_limit = 10'000;
constexpr std::size_t group_limit = 1'000;
constexpr std::size_t pin_limit = 10'000;

constexpr std::array<std::string_view, 2> daily_settings_fields{"dailyFolder", "dailyHistory"};
constexpr RecordShape daily_settings_shape{"struct DailySettings", daily_settings_fields, 0, 2};

struct DailySettings {
  std::optional<std::string> daily_folder;
  std::vector<std::string> daily_history;
};

// The number of items of the top-level array `key` (0 when it is no array). Repeated
// keys all count, as a reader may take any of them.
std::size_t list_length(const JsonValue& root, std::string_view key) {
  std::size_t count = 0;
  for (const auto& member : root.members) {
    if (member.key == key && member.value.kind == JsonValue::Kind::array) count += member.value.items.size();
  }
  return count;
}

// The tags of all groups together are bounded as the registered tags are.
bool within_limits(const JsonValue& root) {
  std::size_t group_tags = 0;
  for (const auto& member : root.members) {
    if (member.key != "groups" || member.value.kind != JsonValue::Kind::array) continue;
    for (const auto& group : member.value.items) group_tags += list_length(group, "tags");
  }
  return list_length(root, "registeredTags") <= tag_limit && group_tags <= tag_limit &&
         list_length(root, "groups") <= group_limit && list_length(root, "pins") <= pin_limit;
}

Result<DailySettings> read_daily_settings(std::string_view text) {
  if (text.size() > settings_size_limit) return fail(qn::text(msg::settings_too_large));
  auto parsed = JsonDocument::parse(text);
  if (!parsed) return fail(std::move(parsed.error()));
  if (!within_limits(parsed->root())) return fail(qn::text(msg::settings_too_many));
  auto fields = RecordFields::read(*parsed, parsed->root(), daily_settings_shape);
  if (!fields) return fail(std::move(fields.error()));
  DailySettings settings;
  if (auto read = fields->read_all(settings.daily_folder); !read) return fail(std::move(read.error()));
  if (fields->has(1)) {  // an absent history is an empty one
    auto history = fields->string_list(1);
    if (!history) return fail(std::move(history.error()));
    settings.daily_history = std::move(*history);
  }
  return settings;
}

std::string data_folder(const Vault& vault) { return vault.root + "/" + vault.data_dir; }
std::string settings_path(const Vault& vault) { return data_folder(vault) + "/" + std::string(settings_file_name); }

bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name a folder directly in the root is stored under on disk (its letter case on a
// case-insensitive volume), or `name` itself when it is no folder or that is unknown.
std::string stored_folder_name(const std::string& root, const std::string& name) {
  const std::string path = root + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return name;
  char* canonical = ::realpath(path.c_str(), nullptr);
  if (!canonical) return name;
  std::string full(canonical);
  std::free(canonical);
  std::string last = full.substr(full.find_last_of('/') + 1);
  return is_valid_utf8(last) && !last.empty() ? last : name;
}

// The data folder sits directly in the root (0777 reduced by the umask; one already
// there is fine). The root is never made again when it vanished, e.g. an unmounted drive.
Status create_data_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err == EEXIST && is_directory(path)) return {};
  return fail(os_error_text(err));
}

// Writes `name` into the data folder, relative to the folder opened beneath the root
// without following links: a data folder swapped for a link after the checks cannot
// move the write out of the notes folder.
Status write_in_data_folder(const Vault& vault, const std::string& name, std::string_view bytes,
                            const std::optional<std::string>& expected) {
  const std::string folder = data_folder(vault);
  auto root = open_without_links(AT_FDCWD, vault.root, O_RDONLY | O_DIRECTORY, false);
  if (!root) return fail(temp_creation_error(root.error(), folder));
  UniqueFd root_fd(*root);
  auto dir = open_without_links(root_fd.get(), vault.data_dir, O_RDONLY | O_DIRECTORY, true);
  if (!dir) return fail(temp_creation_error(dir.error(), folder));
  UniqueFd dir_fd(*dir);
  return write_atomic_at(dir_fd.get(), folder, name, bytes, expected);
}

// Guards the data folder and the settings file against symbolic links; a path that
// cannot be looked at passes.
Status refuse_symlinks(const Vault& vault) {
  if (is_symlink(data_folder(vault)) || is_symlink(settings_path(vault))) return fail(text(msg::settings_symlink));
  return {};
}

// The settings file as it is on disk, and its text: the bytes after a UTF-8 byte-order
// mark, which some editors write and the page's JSON reader refuses.
struct SettingsFile {
  std::string bytes;
  std::string_view text() const {
    std::string_view all = bytes;
    if (all.starts_with(utf8_bom)) all.remove_prefix(utf8_bom.size());
    return all;
  }
};

// The settings file, read relative to the data folder opened beneath the root without
// following links, so that nothing swapped in after the link check moves the read out
// of the notes folder. Nothing when the file or its folder is missing.
Result<std::optional<SettingsFile>> read_settings_file(const Vault& vault) {
  auto missing_or = [](int err) -> Result<std::optional<SettingsFile>> {
    if (err == ENOENT || err == ENOTDIR) return std::optional<SettingsFile>();
    if (err == ELOOP || err == EXDEV) return fail(text(msg::settings_symlink));
    return fail(os_error_text(err));
  };
  auto root = open_root_folder(vault);
  if (!root) return fail(std::move(root.error()));
  auto dir = open_without_links(root->get(), vault.data_dir, O_RDONLY | O_DIRECTORY, true);
  if (!dir) return missing_or(dir.error());
  UniqueFd dir_fd(*dir);
  auto opened = open_without_links(dir_fd.get(), std::string(settings_file_name), O_RDONLY | O_NONBLOCK, true);
  if (!opened) return missing_or(opened.error());
  UniqueFd fd(*opened);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  // A folder in its place fails the read with the system's own text.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fail(text(msg::not_regular_file));
  if (static_cast<std::uint64_t>(st.st_size) > settings_size_limit) return fail(text(msg::settings_too_large));
  auto bytes = read_all_from(fd.get(), static_cast<std::size_t>(st.st_size) + 1, settings_size_limit);
  if (!bytes) return fail(std::move(bytes.error()));
  if (bytes->size() > settings_size_limit) return fail(text(msg::settings_too_large));
  if (!is_valid_utf8(*bytes)) return fail(std::string(invalid_utf8_text));
  return std::optional<SettingsFile>(SettingsFile{std::move(*bytes)});
}

// Reading, after the link check: a missing file is "{}" and leaves the list alone; an
// existing file replaces the list. `file` receives what is on disk, when asked for.
Result<std::string> read_settings(Vault& vault, std::optional<SettingsFile>* file = nullptr) {
  auto read = read_settings_file(vault);
  if (!read) return fail(std::move(read.error()));
  if (!*read) return std::string("{}");
  std::string current((*read)->text());
  auto folders = daily_folders_from_settings(vault, current);
  if (!folders) return fail(std::move(folders.error()));
  vault.daily_folders = std::move(*folders);
  if (file) *file = std::move(*read);
  return current;
}

// A new daily folder may not exist yet, but if its name exists it must be a folder.
Status check_new_daily_folder(const Vault& vault, const std::string& name) {
  struct stat st;
  const std::string path = vault.root + "/" + name;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(text(msg::name_taken_by_file));
  return {};
}

Result<std::string> write_settings(Vault& vault, const std::string& json, const std::optional<std::string>& expected) {
  std::optional<std::string> expectation;
  if (expected) {
    std::optional<SettingsFile> file;
    auto current = read_settings(vault, &file);
    if (!current) return current;
    if (*current != *expected) return fail(text(msg::settings_changed_unsaved));
    // The revision of the bytes on disk, a byte-order mark included.
    expectation = file ? sha256_hex(file->bytes) : std::string();
  }

  auto folders = daily_folders_from_settings(vault, json);
  if (!folders) return fail(std::move(folders.error()));
  if (vault.daily_folders.empty() || folders->front() != vault.daily_folders.front()) {
    if (auto s = check_new_daily_folder(vault, folders->front()); !s) return fail(std::move(s.error()));
  }

  if (auto s = create_data_folder(data_folder(vault)); !s) return fail(std::move(s.error()));
  if (auto s = write_in_data_folder(vault, std::string(settings_file_name), json, expectation); !s)
    return fail(std::move(s.error()));
  vault.daily_folders = std::move(*folders);
  return json;
}

// "settings.before-tag-registry-YYYYmmdd-HHMMSS-ffffff.json" in local time.
std::string backup_name_now() {
  std::int64_t micros = now_epoch_microseconds();
  std::int64_t seconds = micros / 1'000'000;
  std::int64_t fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  std::tm tm{};
  if (auto local = local_time_of(seconds)) {
    tm = *local;
  } else {
    std::time_t t = static_cast<std::time_t>(seconds);
    ::gmtime_r(&t, &tm);
  }
  return fmt::format("{}{}-{:06}.json", backup_prefix, format_time(tm, "%Y%m%d-%H%M%S"), fraction);
}

Result<std::string> migrate_to_tag_registry(Vault& vault, const std::string& json, const std::string& migration_from) {
  if (auto s = refuse_symlinks(vault); !s) return fail(std::move(s.error()));
  std::optional<SettingsFile> file;
  auto current = read_settings(vault, &file);
  if (!current) return current;
  if (*current != migration_from) return fail(text(msg::settings_changed_reopen));
  // The backup keeps the bytes on disk; the write expects them.
  const std::string old_bytes = file ? file->bytes : migration_from;

  auto folders = daily_folders_from_settings(vault, json);
  if (!folders) return fail(std::move(folders.error()));
  if (*folders != vault.daily_folders) return fail(text(msg::daily_folder_locked));

  if (auto s = write_in_data_folder(vault, backup_name_now(), old_bytes, std::string()); !s)
    return fail(std::move(s.error()));
  if (auto s = write_in_data_folder(vault, std::string(settings_file_name), json, sha256_hex(old_bytes)); !s)
    return fail(std::move(s.error()));
  return json;
}

bool is_control(char32_t cp) { return cp <= 0x1f || (cp >= 0x7f && cp <= 0x9f); }

}  // namespace

bool is_valid_folder_name(std::string_view name) {
  if (name.empty() || !is_valid_utf8(name)) return false;
  if (trim_white_space(name).size() != name.size()) return false;
  if (name.starts_with('.') || name.ends_with(".app")) return false;
  if (name == "node_modules" || name == "target") return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp = next_scalar(name, pos);
    if (cp == '/' || cp == ':' || cp == '\\' || is_control(cp)) return false;
  }
  return true;
}

Result<std::vector<std::string>> daily_folders_from_settings(const Vault& vault, std::string_view text) {
  auto settings = read_daily_settings(text);
  if (!settings) return fail(std::move(settings.error()));
  std::string current = settings->daily_folder.value_or(std::string(default_daily_folder));
  if (!is_valid_folder_name(current)) return fail(qn::text(msg::single_folder_name));

  std::vector<std::string> candidates;
  candidates.reserve(settings->daily_history.size() + 2);
  candidates.push_back(std::move(current));
  for (auto& name : settings->daily_history) candidates.push_back(std::move(name));
  candidates.emplace_back(default_daily_folder);

  std::vector<std::string> folders;
  for (const auto& name : candidates) {
    if (!is_valid_folder_name(name)) continue;
    std::string stored = stored_folder_name(vault.root, name);
    if (std::find(folders.begin(), folders.end(), stored) == folders.end()) folders.push_back(std::move(stored));
  }
  return folders;
}

Result<std::string> load_or_save_settings(Vault& vault, const std::optional<std::string>& json,
                                          const std::optional<std::string>& expected) {
  if (auto s = refuse_symlinks(vault); !s) return fail(std::move(s.error()));
  if (!json) return read_settings(vault);
  return write_settings(vault, *json, expected);
}

Result<std::string> update_settings(Store& store, const std::string& root, std::optional<std::string> json,
                                    std::optional<std::string> migration_from,
                                    std::optional<std::string> expected) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<std::string> {
    if (!json) return load_or_save_settings(vault, std::nullopt, std::nullopt);
    if (!migration_from) return load_or_save_settings(vault, json, expected);
    return migrate_to_tag_registry(vault, *json, *migration_from);
  });
}

}  // namespace qn

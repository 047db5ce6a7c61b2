// Focus-log day files: the Interval record and its JSON, the line format, the marker
// reader shared by reading and by the duplicate scan of appends, and the two command
// bodies. Relies on the Store lock (with_open_vault) to serialise every file access,
// and on write_atomic for the conflict check between reading a day file and writing it.
#include "vault/focus_log.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/json_write.h"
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

constexpr std::array<std::string_view, 8> interval_fields{"uid",   "session", "day",   "item",
                                                          "title", "tags",    "start", "end"};
constexpr RecordShape interval_shape{"struct Interval", interval_fields, 8, 8};

constexpr std::string_view marker_open = "<!-- tm-focus ";
constexpr std::string_view marker_close = " -->";
constexpr std::string_view day_file_extension = ".md";
constexpr std::string_view focus_folder_name = "focus";

// Day files are named "YYYY-MM-DD.md", lower-case extension, of a real date.
bool is_day_file_name(std::string_view name) {
  return name.size() == 13 && name.ends_with(day_file_extension) && is_day_text(name.substr(0, 10));
}

// Trailing White_Space only; a byte that is not part of valid UTF-8 stops the trim.
std::string_view trim_end_white_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    std::string_view last = s.substr(start, end - start);
    if (!is_valid_utf8(last)) break;
    std::size_t next = 0;
    if (!is_white_space(next_scalar(last, next)) || next != last.size()) break;
    end = start;
  }
  return s.substr(0, end);
}

// Calls `visit` with each line of `text`: split at "\n", a "\r" before it dropped.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
}

// "<" and ">" as JSON escapes, so no line holds a bare angle bracket outside the
// marker's own opening and closing (a title with "-->" cannot end the comment early).
std::string escape_angle_brackets(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else out += c;
  }
  return out;
}

std::string duration_text(std::int64_t ms, bool english) {
  std::int64_t minutes = ms / 60'000;
  std::int64_t seconds = ms / 1'000 - 60 * minutes;
  return english ? fmt::format("{}m {}s", minutes, seconds) : fmt::format("{}分{}秒", minutes, seconds);
}

std::string day_file_heading(std::string_view day, bool english) {
  return fmt::format("# {} {}\n\n", text_in(msg::focus_log_heading, english), day);
}

// Reads a regular file in the open folder `dir_fd` without following a link. The caller
// has looked at the entry, but something else may have been put in its place since: the
// open does not wait (a FIFO would hang the Store lock), and what is not a regular file
// once open is not read (nothing is answered). With `text`, bytes that are not UTF-8
// fail the read.
Result<std::optional<std::string>> read_day_file_at(int dir_fd, const char* name, bool text) {
  auto opened = open_without_links(dir_fd, name, O_RDONLY | O_NONBLOCK, true);
  if (!opened) {
    if (opened.error() == ELOOP) return std::optional<std::string>();  // a link now
    return fail(os_error_text(opened.error()));
  }
  UniqueFd fd(*opened);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::optional<std::string>();
  auto bytes = read_all_from(fd.get());
  if (!bytes) return fail(std::move(bytes.error()));
  if (text && !is_valid_utf8(*bytes)) return fail(std::string(invalid_utf8_text));
  return std::optional<std::string>(std::move(*bytes));
}

enum class FolderState { missing, directory };

// One level of the focus folder path: a real directory, missing, or an error.
Result<FolderState> look_at_folder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FolderState::missing;
    return fail(os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(text(msg::focus_folder_not_folder));
  return FolderState::directory;
}

// Looks at `path` and, when asked to, creates it; answers whether it now exists.
Result<bool> ensure_folder(const std::string& path, bool create) {
  auto state = look_at_folder(path);
  if (!state) return fail(std::move(state.error()));
  if (*state == FolderState::directory) return true;
  if (!create) return false;
  if (::mkdir(path.c_str(), 0777) != 0) return fail(os_error_text(errno));
  return true;
}

class DirectoryHandle {
 public:
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() {
    if (dir_) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The focus folder opened beneath the root without following links: a data or focus
// folder swapped for a link after focus_dir looked at it is refused, not followed.
Result<UniqueFd> open_focus_folder(const Vault& vault) {
  auto root = open_root_folder(vault);
  if (!root) return fail(std::move(root.error()));
  auto dir = open_without_links(root->get(), vault.data_dir + "/" + std::string(focus_folder_name), O_RDONLY | O_DIRECTORY,
                                true);
  if (!dir) {
    if (dir.error() == ELOOP || dir.error() == ENOTDIR) return fail(text(msg::focus_folder_not_folder));
    return fail(os_error_text(dir.error()));
  }
  return UniqueFd(*dir);
}

Result<std::vector<Interval>> read_focus_folder(UniqueFd folder) {
  DIR* raw = ::fdopendir(folder.get());
  if (!raw) return fail(os_error_text(errno));
  (void)folder.release();
  DirectoryHandle dir(raw);
  int dir_fd = ::dirfd(dir.get());

  std::vector<Interval> entries;
  std::unordered_set<std::string> seen;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail(os_error_text(errno));
      break;
    }
    std::string_view name = entry->d_name;
    if (!is_day_file_name(name)) continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) continue;
    // Read as bytes: a line that is not UTF-8 holds no marker that reads, and is
    // ignored like any other malformed line rather than failing the whole log.
    auto text = read_day_file_at(dir_fd, entry->d_name, false);
    if (!text) return fail(std::move(text.error()));
    if (!*text) continue;  // no longer a regular file: as if the look had found it so
    auto found = focus_entries(**text, name.substr(0, 10), seen);
    entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return entries;
}

// The day file as it stands: its text and the revision the write must find again (empty
// for a file that does not exist yet and must not exist when written).
struct DayFile {
  std::string text;
  std::string expected;
};

Result<DayFile> load_day_file(int dir_fd, const std::string& name, std::string_view day, bool english) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return DayFile{day_file_heading(day, english), std::string()};
    return fail(os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(text(msg::focus_file_not_file));
  auto read = read_day_file_at(dir_fd, name.c_str(), true);
  if (!read) return fail(std::move(read.error()));
  if (!*read) return fail(text(msg::focus_file_not_file));
  std::string expected = sha256_hex(**read);
  return DayFile{std::move(**read), std::move(expected)};
}

// Reads and writes the day file relative to the focus folder `dir_fd` opened beneath the
// root, so a folder swapped for a link after the checks cannot move either elsewhere.
Status append_day(int dir_fd, const std::string& folder, const std::string& day,
                  const std::vector<const Interval*>& entries, bool english) {
  const std::string name = day + std::string(day_file_extension);
  auto file = load_day_file(dir_fd, name, day, english);
  if (!file) return fail(std::move(file.error()));
  std::string& text = file->text;

  std::unordered_set<std::string> uids;
  scan_focus_markers(text, day, uids);
  std::string_view eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::size_t original_size = text.size();

  for (const Interval* entry : entries) {
    // Inserting here also writes a uid repeated within one call only once.
    if (!uids.insert(entry->uid).second) continue;
    if (!text.empty() && text.back() != '\n') text += eol;
    auto line = render_focus_line(*entry, english);
    if (!line) return fail(std::move(line.error()));
    text += *line;
    text += eol;
  }
  if (text.size() == original_size) return {};
  return write_atomic_at(dir_fd, folder, name, text, file->expected);
}

}  // namespace

Result<Interval> read_interval(const JsonDocument& doc, const JsonValue& value) {
  auto fields = RecordFields::read(doc, value, interval_shape);
  if (!fields) return fail(std::move(fields.error()));
  Interval interval;
  if (auto read = fields->read_all(interval.uid, interval.session, interval.day, interval.item, interval.title,
                                   interval.tags, interval.start, interval.end);
      !read)
    return fail(std::move(read.error()));
  return interval;
}

Result<Interval> read_interval_json(std::string_view json) {
  auto doc = JsonDocument::parse(json);
  if (!doc) return fail(std::move(doc.error()));
  return read_interval(*doc, doc->root());
}

void append_interval_json(std::string& out, const Interval& interval) {
  JsonWriter w;
  w.begin_object()
      .key("uid").string(interval.uid)
      .key("session").string(interval.session)
      .key("day").string(interval.day)
      .key("item").string(interval.item)
      .key("title").string(interval.title)
      .key("tags").string_list(interval.tags)
      .key("start").integer(interval.start)
      .key("end").integer(interval.end)
      .end_object();
  out += w.str();
}

std::string write_interval_json(const Interval& interval) {
  std::string out;
  append_interval_json(out, interval);
  return out;
}

bool is_day_text(std::string_view text) { return is_calendar_day(text); }

bool is_valid_interval(const Interval& interval) {
  return is_day_text(interval.day) && !interval.uid.empty() && !interval.session.empty() &&
         !interval.item.empty() && interval.start >= 0 && interval.end > interval.start &&
         interval.end - interval.start <= max_interval_ms && interval.end < interval_end_limit_ms;
}

Result<std::optional<std::string>> focus_dir(const Vault& vault, bool create) {
  std::string data = vault.root + "/" + vault.data_dir;
  auto data_present = ensure_folder(data, create);
  if (!data_present) return fail(std::move(data_present.error()));
  if (!*data_present) return std::optional<std::string>();
  std::string focus = data + "/" + std::string(focus_folder_name);
  auto focus_present = ensure_folder(focus, create);
  if (!focus_present) return fail(std::move(focus_present.error()));
  if (!*focus_present) return std::optional<std::string>();
  return std::optional<std::string>(std::move(focus));
}

Result<std::string> format_clock_time(std::int64_t ms, bool english) {
  // Floor division, so an instant before the epoch still reads its own second.
  std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  auto tm = local_time_of(seconds);
  // std::chrono::year keeps a short, so the range is compared before converting.
  const long long year = static_cast<long long>(tm ? tm->tm_year : 0) + 1900;
  if (!tm || year < static_cast<int>(std::chrono::year::min()) || year > static_cast<int>(std::chrono::year::max()))
    return fail(text_in(msg::invalid_focus_time, english));
  return format_time(*tm, "%H:%M:%S");
}

std::string format_focus_text(std::string_view input) {
  std::string valid = is_valid_utf8(input) ? std::string(input) : lossy_utf8(input);
  std::string out;
  out.reserve(valid.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    std::size_t begin = pos;
    if (is_white_space(next_scalar(valid, pos))) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    std::string_view scalar(valid.data() + begin, pos - begin);
    if (scalar == "&") out += "&amp;";
    else if (scalar == "<") out += "&lt;";
    else if (scalar == ">") out += "&gt;";
    else out += scalar;
  }
  return out;
}

std::string format_tags(std::string_view tag) { return " #" + format_focus_text(tag); }

std::optional<Interval> read_focus_marker(std::string_view line, std::string_view day) {
  std::string_view trimmed = trim_end_white_space(line);
  if (!trimmed.ends_with(marker_close)) return std::nullopt;
  std::string_view body = trimmed.substr(0, trimmed.size() - marker_close.size());
  std::size_t at = body.rfind(marker_open);
  if (at == std::string_view::npos) return std::nullopt;
  auto interval = read_interval_json(body.substr(at + marker_open.size()));
  if (!interval || interval->day != day || !is_valid_interval(*interval)) return std::nullopt;
  return std::move(*interval);
}

std::vector<Interval> focus_entries(std::string_view text, std::string_view day,
                                    std::unordered_set<std::string>& seen) {
  std::vector<Interval> entries;
  for_each_line(text, [&](std::string_view line) {
    auto interval = read_focus_marker(line, day);
    if (interval && seen.insert(interval->uid).second) entries.push_back(std::move(*interval));
  });
  return entries;
}

void scan_focus_markers(std::string_view text, std::string_view day, std::unordered_set<std::string>& uids) {
  for_each_line(text, [&](std::string_view line) {
    if (auto interval = read_focus_marker(line, day)) uids.insert(std::move(interval->uid));
  });
}

Result<std::string> render_focus_line(const Interval& interval, bool english) {
  auto start = format_clock_time(interval.start, english);
  if (!start) return fail(std::move(start.error()));
  auto end = format_clock_time(interval.end, english);
  if (!end) return fail(std::move(end.error()));
  std::string line = fmt::format("- {}\u2013{} \u00b7 {} \u00b7 {}", *start, *end,
                                 duration_text(interval.end - interval.start, english),
                                 format_focus_text(interval.title));
  for (const auto& tag : interval.tags) line += format_tags(tag);
  line += ' ';
  line += marker_open;
  line += escape_angle_brackets(write_interval_json(interval));
  line += marker_close;
  return line;
}

Result<std::vector<Interval>> read_focus_log(Store& store, const std::string& root) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<std::vector<Interval>> {
    auto dir = focus_dir(vault, false);
    if (!dir) return fail(std::move(dir.error()));
    if (!*dir) return std::vector<Interval>();
    auto folder = open_focus_folder(vault);
    if (!folder) return fail(std::move(folder.error()));
    return read_focus_folder(std::move(*folder));
  });
}

Status append_focus_entries(Store& store, const std::string& root, const std::vector<Interval>& entries) {
  return with_open_vault(store, root, [&](Vault& vault) -> Status {
    // One reading of the flag decides the heading, the duration words and the time
    // message for the whole call.
    const bool english = ui_english();
    std::map<std::string, std::vector<const Interval*>> by_day;  // ascending day text
    for (const Interval& entry : entries) {
      if (!is_valid_interval(entry)) return fail(text(msg::invalid_focus_entry));
      by_day[entry.day].push_back(&entry);
    }
    if (by_day.empty()) return {};

    auto dir = focus_dir(vault, true);
    if (!dir) return fail(std::move(dir.error()));
    if (!*dir) return fail(text(msg::focus_folder_not_created));
    auto folder = open_focus_folder(vault);
    if (!folder) return fail(std::move(folder.error()));

    // Each day is written before the next is begun, so a later failure keeps the
    // earlier days' files.
    for (const auto& [day, day_entries] : by_day) {
      if (auto s = append_day(folder->get(), **dir, day, day_entries, english); !s) return s;
    }
    return {};
  });
}

}  // namespace qn

// The bodies of the note-changing commands. Every write goes through write_note, which
// relies on resolve_note_path for the path checks and on write_atomic for the
// create-or-revision guarantee; the day's note of ensure_day_file is created with an
// exclusive rename relative to handles opened without following any symbolic link.
#include "vault/note_writes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/local_time.h"
#include "core/messages.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/sha256.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "vault/atomic_write.h"
#include "vault/note_path.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace qn {
namespace {

// Characters a note name may not hold: they would read as heading, link or tag syntax.
constexpr std::string_view forbidden_name_chars = "\n\r#:[\\]|";

// Shared by all threads of the process, so that two temporary names made in the same microsecond
// still differ.
std::atomic<std::uint64_t> day_temp_counter{0};

// New day notes go to the first configured daily folder. The reference points into the vault's own
// list when there is one, so it must not outlive a change to that list.
const std::string& daily_folder(const Vault& vault) {
  static const std::string fallback = "Daily";
  return vault.daily_folders.empty() ? fallback : vault.daily_folders.front();
}

// With no folder configured, "2024-03-05" gives "Daily/2024-03-05.md". The day is not checked
// here: callers must pass it through is_valid_day before they use the path.
std::string daily_note_path(const Vault& vault, std::string_view day) {
  return daily_folder(vault) + "/" + std::string(day) + ".md";
}

// Both ways a day's note can come into being, create_day_note and append_in, start from this text.
std::string new_day_text(std::string_view day) { return "# " + std::string(day) + "\n"; }

// Any failure of stat counts as absent, not only a missing file. write_note looks again before it
// creates anything.
bool exists_following_links(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

using Fd = UniqueFd;

// Opens `path` refusing a symbolic link anywhere in it. Answers the descriptor or errno.
std::expected<int, int> open_no_links(const std::string& path, std::uint64_t flags) {
  return open_without_links(AT_FDCWD, path, static_cast<int>(flags), false);
}

// Reads at most `limit` bytes from `fd`; errno on failure.
std::expected<std::string, int> read_at_most(int fd, std::size_t limit) {
  std::string out;
  std::size_t have = 0;
  while (have < limit) {
    // The buffer starts at 16384 bytes and doubles, capped at `limit`, so read is never asked for
    // zero bytes, which would look like the end of the file. With a larger limit, a 20,000-byte
    // file fills 16384, grows the buffer to 32768, adds 3616, and is cut back to 20,000 after the
    // loop.
    if (have == out.size()) out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 16384)));
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  return out;
}

// Goes left to right and never searches the text it has put in. `from` must not be empty: the
// search would then hit at the same place forever.
std::string replace_all(std::string_view in, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = in.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(in, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(in, pos);
  return out;
}

bool has_line_starting_with(std::string_view text, std::string_view prefix) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    if (text.substr(pos).starts_with(prefix)) return true;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return false;
}

Result<std::string> local_clock_time(std::int64_t micros) {
  // Division truncates toward zero: -1,500,000 gives -1 with remainder -500,000, and the step
  // below makes it -2, the second that holds the instant.
  std::int64_t seconds = micros / 1'000'000;
  if (micros % 1'000'000 < 0) --seconds;  // floor, for instants before the epoch
  auto tm = local_time_of(seconds);
  if (!tm) return fail(os_error_text(EOVERFLOW));
  return format_time(*tm, "%H:%M:%S");
}

// The name as typed, cleaned up, or nothing when it cannot name a note.
std::optional<std::string> clean_note_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  // Trimmed again after the extension goes, because that can bare more white space: " Plan .md "
  // becomes "Plan .md", then "Plan ", then "Plan". Repeated extensions all go, so the ".md" added
  // later is the only one in lower case.
  std::string_view trimmed = trim_white_space(name);
  while (trimmed.ends_with(".md")) trimmed.remove_suffix(3);
  trimmed = trim_white_space(trimmed);
  // A name of nothing but ".md" is empty by now. A slash inside the name is allowed, since it
  // chooses the folder.
  if (trimmed.empty() || trimmed.starts_with('/') || trimmed.ends_with('/')) return std::nullopt;
  if (trimmed.find_first_of(forbidden_name_chars) != std::string_view::npos) return std::nullopt;
  return std::string(trimmed);
}

// The first candidate with nothing at its path: the name itself, then "base n.md".
Result<std::string> free_note_name(const Vault& vault, const std::string& base) {
  std::string candidate = base + ".md";
  for (int n = 2;; ++n) {
    // Missing folders are made already here, since resolve_note_path needs the parent to exist
    // before it can answer for a name in a new folder.
    auto resolved = resolve_note_path(vault, candidate, true);
    if (!resolved) return fail(std::move(resolved.error()));
    if (!exists_following_links(*resolved)) return candidate;
    // `n` is the number the next candidate would get, so the names tried are the base, then "base
    // 2" up to "base 999".
    if (n > 999) return fail(text(msg::no_free_name));
    candidate = base + " " + std::to_string(n) + ".md";
  }
}

// The leading dot makes the name a hidden component, which resolve_note_path refuses, so a
// temporary file cannot be addressed as a note.
constexpr std::string_view day_temp_prefix = ".quillnest-day-";

// The prefix, then process id, time and counter joined by hyphens. is_day_temp_name recognises
// exactly this shape, so the two must change together.
std::string day_temp_name() {
  return std::string(day_temp_prefix) + std::to_string(::getpid()) + "-" + std::to_string(now_epoch_microseconds()) + "-" +
         std::to_string(day_temp_counter.fetch_add(1));
}

// Writes the day's heading into the open temporary file and moves it into place.
std::expected<void, int> fill_and_place(int dir_fd, int temp_fd, const std::string& temp, const std::string& day) {
  std::string heading = new_day_text(day);
  std::string_view rest = heading;
  while (!rest.empty()) {
    ssize_t n = ::write(temp_fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The text is flushed before the rename, so that a crash cannot leave the day's name on a file
  // whose heading never reached the disk.
  while (::fsync(temp_fd) != 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  return rename_exclusive(dir_fd, temp, day + ".md");
}

// Device and inode tell whether it is the same file; stamp and size tell whether that file was
// rewritten in place.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && stamp_of(a) == stamp_of(b) && a.st_size == b.st_size;
}

Result<Doc> ensure_day_in(Vault& vault, const std::string& day) {
  if (!is_valid_day(day)) return fail(text(msg::choose_valid_date));
  std::string rel = daily_note_path(vault, day);
  // Without O_NONBLOCK, opening a named pipe in the note's place would wait for a writer; this way
  // the open returns and the regular-file check refuses it.
  constexpr int read_flags = O_RDONLY | O_NONBLOCK;
  // Both looks are made beneath the notes folder without following a link.
  auto root = open_root_folder(vault);
  if (!root) return fail(std::move(root.error()));
  auto open_note = [&] { return open_without_links(root->get(), rel, read_flags, true); };

  auto opened = open_note();
  // Only a missing note or folder leads to creation; any other error, such as a refused link, is
  // reported. create_day_note also succeeds when another writer was first, so the second open
  // takes whichever note won.
  if (!opened && opened.error() == ENOENT) {
    if (auto made = create_day_note(vault.root, daily_folder(vault), day); !made) return fail(std::move(made.error()));
    opened = open_note();
  }
  if (!opened) return fail(os_error_text(opened.error()));
  Fd file(*opened);

  struct stat first;
  if (::fstat(file.get(), &first) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(first.st_mode)) return fail(text(msg::not_regular_file));
  if (static_cast<std::uint64_t>(first.st_size) > note_size_limit) return fail(text(msg::note_too_large));

  // One byte over the limit is enough to notice a file that grew past it after fstat.
  auto bytes = read_at_most(file.get(), note_size_limit + 1);
  if (!bytes) return fail(os_error_text(bytes.error()));
  if (!is_valid_utf8(*bytes)) return fail(std::string(invalid_utf8_text));
  if (bytes->size() > note_size_limit) return fail(text(msg::note_too_large));
  file.reset();

  // A second look by name: the note must still be the file that was read, unchanged.
  auto again = open_note();
  if (!again) return fail(os_error_text(again.error()));
  Fd second_file(*again);
  struct stat second;
  if (::fstat(second_file.get(), &second) != 0) return fail(os_error_text(errno));
  second_file.reset();
  // The byte count is compared too, since the file may have grown or shrunk between the first
  // fstat and the end of the read. Only then do the text and `first` describe one state, fit to be
  // indexed together.
  if (!same_file(first, second) || bytes->size() != static_cast<std::uint64_t>(first.st_size))
    return fail(text(msg::day_changed_reload));

  return reindex_file(vault, rel, *bytes, first);
}

// Adds the entry by rewriting the whole note through write_note. `rev` stays empty when the day
// has no note yet, which asks for creation; otherwise it is the hash of the text read here, so a
// note changed in the meantime is not overwritten.
Result<Doc> append_in(Vault& vault, const std::string& day, const std::string& entry, const EpochClock& clock) {
  std::string rel = daily_note_path(vault, day);
  if (!is_valid_day(day) || !is_valid_utf8(entry) || trim_white_space(entry).empty())
    return fail(text(msg::check_date_and_text));
  // Makes the daily folder if it is missing, which open_note_folder below does not do.
  auto resolved = resolve_note_path(vault, rel, true);
  if (!resolved) return fail(std::move(resolved.error()));

  // Looked at and read relative to the day's folder opened beneath the root, so that no
  // link swapped in on the way is followed out of the notes folder.
  auto folder = open_note_folder(vault, rel);
  if (!folder) return fail(std::move(folder.error()));
  std::string current;
  std::string rev;
  struct stat st;
  if (::fstatat(folder->dir.get(), folder->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Over the limit already: the longer text could never be written, so it is not read.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > note_size_limit)
      return fail(text(msg::note_too_large));
    auto read = read_text_beneath(folder->dir.get(), folder->name);
    if (!read) return fail(std::move(read.error()));
    current = std::move(*read);
    rev = sha256_hex(current);
  } else if (errno == ENOENT) {
    current = new_day_text(day);
  } else {
    return fail(os_error_text(errno));
  }

  // One CRLF anywhere makes everything added use CRLF. The two steps below leave a blank line
  // before the entry: "text" gains two endings, "text\n" one, and "text\n\n" none.
  const std::string ending = current.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  if (!current.ends_with(ending)) current += ending;
  if (!current.ends_with(ending + ending)) current += ending;

  auto time = local_clock_time(clock());
  if (!time) return fail(std::move(time.error()));
  std::string block_id;
  // An entry of the same second already begins with this time, so the new one gets a block id from
  // the clock's microseconds to tell them apart.
  if (has_line_starting_with(current, "- " + *time + " ")) block_id = " ^tm-" + std::to_string(clock());

  // CRLF is reduced to "\n" first, or the outer replacement would double the carriage return.
  // Later lines are indented by two spaces to stay within the list item: in a CRLF note "a\nb"
  // becomes "a\r\n  b".
  std::string body = replace_all(replace_all(trim_white_space(entry), "\r\n", "\n"), "\n", ending + "  ");
  current += "- " + *time + " " + body + block_id + ending;
  return write_note(vault, rel, current, rev);
}

}  // namespace

// An empty `rev` means the note must not exist yet, and only then are missing folders made; any
// other `rev` is the revision the caller last saw. The index is updated only after the write
// succeeded.
Result<Doc> write_note(Vault& vault, const std::string& rel, std::string_view content, const std::string& rev) {
  auto resolved = resolve_note_path(vault, rel, rev.empty());
  if (!resolved) return fail(std::move(resolved.error()));
  if (content.size() > note_size_limit) return fail(text(msg::note_too_large));
  auto folder = open_note_folder(vault, rel);
  if (!folder) return fail(std::move(folder.error()));
  struct stat st;
  const int dir = folder->dir.get();
  // Gives the clear message for a taken name. A file that appears after this look is left to
  // write_atomic_at to refuse.
  if (rev.empty() && ::fstatat(dir, folder->name.c_str(), &st, 0) == 0) return fail(text(msg::name_in_use));
  if (auto written = write_atomic_at(dir, folder->path, folder->name, content, rev); !written)
    return fail(std::move(written.error()));
  // Taken after the write, so that the index stores the stamp and size of the new file.
  if (::fstatat(dir, folder->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(os_error_text(errno));
  // The index knows each note by one spelling of its path, the one the scan gives it.
  return reindex_file(vault, normalize_note_path(rel), content, st);
}

Result<Doc> save_note(Store& store, const std::string& root, const std::string& path, const std::string& body,
                      const std::string& rev) {
  return with_open_vault(store, root, [&](Vault& vault) { return write_note(vault, path, body, rev); });
}

Result<Doc> create_note_file(Store& store, const std::string& root, const std::string& name,
                             const std::string& body, bool unique) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<Doc> {
    auto cleaned = clean_note_name(name);
    if (!cleaned) return fail(text(msg::invalid_note_name));
    // A bare name goes to the Notes folder: "Plan" becomes "Notes/Plan.md", while "Work/Plan"
    // becomes "Work/Plan.md".
    std::string base = cleaned->find('/') != std::string::npos ? *cleaned : "Notes/" + *cleaned;
    std::string candidate = base + ".md";
    if (unique) {
      auto free = free_note_name(vault, base);
      if (!free) return fail(std::move(free.error()));
      candidate = std::move(*free);
    }
    // The empty revision keeps this a creation: without `unique` a taken name is an error, and a
    // free name taken since the search is not overwritten.
    return write_note(vault, candidate, body, "");
  });
}

Result<Doc> append_daily_entry(Store& store, const std::string& root, const std::string& day,
                               const std::string& entry) {
  return append_daily_entry(store, root, day, entry, now_epoch_microseconds);
}

// `clock` gives microseconds since the epoch and may be read twice for one entry: for its time,
// and for its block id.
Result<Doc> append_daily_entry(Store& store, const std::string& root, const std::string& day,
                               const std::string& entry, const EpochClock& clock) {
  return with_open_vault(store, root, [&](Vault& vault) { return append_in(vault, day, entry, clock); });
}

Result<Doc> ensure_day_file(Store& store, const std::string& root, const std::string& day) {
  return with_open_vault(store, root, [&](Vault& vault) { return ensure_day_in(vault, day); });
}

Status create_day_note(const std::string& root, const std::string& folder, const std::string& day) {
  auto root_fd = open_no_links(root, O_RDONLY | O_DIRECTORY);
  if (!root_fd) return fail(os_error_text(root_fd.error()));
  Fd root_dir(*root_fd);
  // EEXIST does not yet mean a usable folder: the open below fails if a link or a plain file
  // stands there. mkdirat makes one level only, so the parent of a nested folder must exist.
  if (::mkdirat(root_dir.get(), folder.c_str(), 0755) != 0 && errno != EEXIST) return fail(os_error_text(errno));

  auto dir_fd = open_no_links(root + "/" + folder, O_RDONLY | O_DIRECTORY);
  if (!dir_fd) return fail(os_error_text(dir_fd.error()));
  Fd dir(*dir_fd);

  std::string temp = day_temp_name();
  // O_EXCL refuses a name already present instead of writing into it. The mode stays with the file
  // through the rename, so the day's note is readable by its owner only.
  Fd temp_file(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!temp_file.ok()) return fail(os_error_text(errno));

  auto placed = fill_and_place(dir.get(), temp_file.get(), temp, day);
  if (placed) return {};
  (void)::unlinkat(dir.get(), temp.c_str(), 0);
  // Another writer created the day's note first: that note is the one to use.
  if (placed.error() == EEXIST) return {};
  // `placed` kept the errno of the failed step, which unlinkat may have overwritten since.
  return fail(os_error_text(placed.error()));
}

bool is_valid_day(std::string_view day) { return is_calendar_day(day) && !day.starts_with("0000"); }

// Accepts the prefix and exactly three runs of digits with single hyphens between them:
// ".quillnest-day-812-1700000000000000-0" matches, while a missing number or anything after the
// third does not.
bool is_day_temp_name(std::string_view name) {
  if (!name.starts_with(day_temp_prefix)) return false;
  name.remove_prefix(day_temp_prefix.size());
  for (int number = 0; number < 3; ++number) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return false;
    name.remove_prefix(digits);
    if (number < 2) {
      if (!name.starts_with('-')) return false;
      name.remove_prefix(1);
    }
  }
  return name.empty();
}

}  // namespace qn

// Writing notes: saving a note under its revision, creating a named note, appending a
// timestamped entry to a daily note, and making sure a day's note exists without ever
// replacing a file that appeared meanwhile. Each answers the Doc of the note it wrote
// or found, already entered in the index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "vault/doc.h"

namespace qn {

struct Store;
struct Vault;

// Microseconds since the Unix epoch; the wall clock unless a test supplies another.
using EpochClock = std::function<std::int64_t()>;

// Writes the whole `text` to the note `rel`: created when `rev` is empty (and nothing
// may exist there yet), else replaced only while the file still has revision `rev`.
Result<Doc> write_note(Vault& vault, const std::string& rel, std::string_view text, const std::string& rev);

Result<Doc> save_note(Store& store, const std::string& root, const std::string& path, const std::string& body,
                      const std::string& rev);

// `name` as the user typed it; without a folder the note goes into "Notes/". With
// `unique`, a taken name becomes "name 2.md", "name 3.md", ... up to 999.
Result<Doc> create_note_file(Store& store, const std::string& root, const std::string& name,
                             const std::string& body, bool unique);

// Appends "- HH:MM:SS text" (local time) to the daily note of `day`, creating the note
// when it is missing. An entry in a second that already has one gets a block id
// " ^tm-<microseconds>" so the two stay apart.
Result<Doc> append_daily_entry(Store& store, const std::string& root, const std::string& day,
                               const std::string& text);
Result<Doc> append_daily_entry(Store& store, const std::string& root, const std::string& day,
                               const std::string& text, const EpochClock& clock);

// The Doc of the day's note, creating it with its heading when it does not exist.
Result<Doc> ensure_day_file(Store& store, const std::string& root, const std::string& day);

// The creation step of ensure_day_file on its own: writes "# day\n" under a temporary
// name in `root`/`folder` and moves it to "day.md" only if that name is still free. A
// note that another writer put there first counts as success and is left alone.
Status create_day_note(const std::string& root, const std::string& folder, const std::string& day);

// "YYYY-MM-DD" in ASCII digits, a real calendar date, year not 0000.
bool is_valid_day(std::string_view day);

// Whether `name` has the form of a new day note's temporary name:
// ".quillnest-day-PID-MICROSECONDS-COUNTER".
bool is_day_temp_name(std::string_view name);

}  // namespace qn

// Saving, creating and appending to notes, and making sure day notes exist, on a real
// notes folder with a real index file. Index rows are read back with plain SQLite so
// the checks do not lean on the code that wrote them. Local times are taken in UTC.
#include "vault/note_writes.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <linux/fs.h>
#include <stdio.h>
#include <thread>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/sha256.h"
#include "support/temp_dir.h"
#include "vault/doc.h"
#include "vault/index_db.h"
#include "vault/store.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::IsEmpty;

// 32 × 1,048,576 bytes, counted in bytes rather than characters. The tests treat it as an
// inclusive bound: a note of exactly this size is accepted and one byte more is refused.
constexpr std::size_t limit = 33'554'432;
// 2025-03-01 14:05:09 UTC, with some microseconds.
constexpr std::int64_t at_140509 = 1'740'837'909'000'000 + 123'456;
// Clock readings are in microseconds, so adding this to at_140509 moves an entry's stamp from
// 14:05:09 to 14:05:10.
constexpr std::int64_t one_second = 1'000'000;

// A clock that answers the given readings in turn, then keeps answering the last one.
struct ScriptedClock {
  // Must hold at least one reading. With none, size() - 1 wraps round to the largest value, the
  // index stays 0 and at() throws std::out_of_range.
  std::vector<std::int64_t> readings;
  // Counts past the end of the list too, so a test can see how often the clock was asked. A copy
  // of the clock keeps its own count; a test that wants the number has to pass the clock by
  // reference.
  std::size_t calls = 0;
  // With two readings the calls use the indexes 0, 1, 1, 1 and so on, because the smaller of the
  // call number and the last index is taken.
  std::int64_t operator()() { return readings.at(std::min(calls++, readings.size() - 1)); }
};

// Each test gets a fresh temporary folder with the notes in one subfolder and the index in
// another. The vault is put into the store by hand and no scan is run, so a row found in the index
// was written by the call under test and not picked up from disk.
class NoteWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected entry times are written out as text, so the zone must not depend on the
    // machine. tzset makes the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    // Language 1 is English, and the error texts written out in these tests are the English ones.
    set_ui_language(1);
    // The notes folder has to be there before the first write, since the writes do not make a
    // missing one; AVanishedNotesFolderIsNotMadeAgain relies on that.
    fs::create_directory(tmp / "notes");
    fs::create_directory(tmp / "config");
    Vault v;
    v.root = root();
    v.daily_folders = {"Daily"};
    v.data_dir = ".quillnest";
    // The index file is kept beside the notes folder, not in it, so it does not turn up in the
    // listings that tree() makes.
    auto db = open_index_database(tmp / "config/i.sqlite");
    if (!db) throw std::runtime_error(db.error());
    v.connection = std::move(*db);
    // The vault is complete before the lock is taken and is then moved in as a whole. The guard
    // ends with SetUp, which frees the lock for the tests.
    auto g = store.vault.lock();
    if (!g) throw std::runtime_error(g.error());
    **g = std::move(v);
  }
  // The language is not part of the fixture and outlives it, so it is put back to 0, Chinese, for
  // whatever test runs next in the process.
  void TearDown() override { set_ui_language(0); }

  // Calls have to pass exactly this spelling. The open-folder check refuses the same path with a
  // slash at its end.
  std::string root() const { return tmp / "notes"; }
  std::string at(const std::string& rel) const { return root() + "/" + rel; }

  // The body of the note's full-text row, when it has exactly one row in each table.
  std::optional<std::string> indexed_body(const std::string& rel) {
    // The guard is held until the function returns, because the SQLite handle belongs to the vault
    // behind the lock.
    auto g = store.vault.lock();
    sqlite3* db = (**g)->connection.handle();
    sqlite3_stmt* stmt = nullptr;
    // The join ties the two tables by id and also asks for the same path in both. A note missing
    // from either table gives no row, and so does a full-text row stored under another spelling of
    // the path.
    const char* sql =
        "SELECT s.body FROM files f JOIN search s ON s.rowid = f.id WHERE f.path = ?1 AND s.path = ?1";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    // SQLITE_TRANSIENT has SQLite take its own copy, and the explicit length means that no
    // terminating zero is looked for.
    sqlite3_bind_text(stmt, 1, rel.data(), static_cast<int>(rel.size()), SQLITE_TRANSIENT);
    std::vector<std::string> bodies;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // The length comes from SQLite after the text has been fetched, so a body with a zero byte
      // inside is compared in full rather than cut at that byte.
      bodies.emplace_back(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    // No row and several rows both answer nullopt. A test that gets a body back has therefore also
    // shown that the note was not indexed twice.
    if (bodies.size() != 1) return std::nullopt;
    return bodies.front();
  }

  // The revision is either empty, for a note that must not exist yet, or the SHA-256 in hex of the
  // text the caller believes is on disk.
  Result<Doc> save(const std::string& rel, const std::string& body, const std::string& rev) {
    return save_note(store, root(), rel, body, rev);
  }
  // The body repeats the name as typed, so it stays "body of Ideas" even when the note ends up as
  // "Ideas 2.md".
  Result<Doc> create(const std::string& name, bool unique = false) {
    return create_note_file(store, root(), name, "body of " + name, unique);
  }
  // The clock is handed over as a temporary, so its call count is lost. Tests that check the count
  // call append_daily_entry themselves.
  Result<Doc> append(const std::string& day, const std::string& text, std::vector<std::int64_t> readings) {
    return append_daily_entry(store, root(), day, text, ScriptedClock{std::move(readings)});
  }
  Result<Doc> ensure(const std::string& day) { return ensure_day_file(store, root(), day); }

  // The call fails with the message, in English and in Chinese, and changes nothing
  // that the caller can see through `state`.
  void expect_message(const std::function<Result<Doc>()>& call, const Message& m,
                      const std::function<std::string()>& state = [] { return std::string(); }) {
    // Taken once, before both calls, and compared after the second, so a change made by either of
    // them shows up.
    std::string before = state();
    set_ui_language(1);
    // The call runs twice, once for each language, so it must be repeatable: a first run that left
    // something behind could make the second fail for another reason.
    auto en = call();
    // An ASSERT inside a helper leaves the helper and not the test, so the calling test goes on
    // with its next line after a failure here.
    ASSERT_FALSE(en.has_value()) << "answered " << write_doc_json(*en);
    EXPECT_EQ(en.error(), m.en);
    set_ui_language(0);
    auto zh = call();
    ASSERT_FALSE(zh.has_value());
    EXPECT_EQ(zh.error(), m.zh);
    set_ui_language(1);
    EXPECT_EQ(state(), before);
  }

  // Everything below the notes folder, so that a test can see what a call left behind.
  std::vector<std::string> tree() const {
    std::vector<std::string> out;
    // Links to folders are listed but not entered, which is what this iterator does unless told
    // otherwise. Tests with a linked folder therefore look at the link's target separately.
    for (const auto& e : fs::recursive_directory_iterator(root()))
      out.push_back(fs::relative(e.path(), root()).string());
    // The iterator gives entries in no fixed order, and the lists are compared element by element.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Covers names only. A note whose text changed leaves this state equal, so tests about the text
  // use file_state or their own function instead.
  std::function<std::string()> tree_state() const {
    return [this] {
      std::string s;
      for (const auto& p : tree()) s += p + "\n";
      return s;
    };
  }
  // The path is captured by value, because callers pass a literal whose temporary string is gone
  // by the time the function runs.
  std::function<std::string()> file_state(const std::string& rel) const {
    return [this, rel] { return read_file(at(rel)); };
  }

  // Declared before the store, which is built from its path. Members are destroyed in reverse
  // order, so the store and its open index go first.
  TempDir tmp;
  Store store{tmp / "config"};
};

// --- open-folder check --------------------------------------------------------------------

TEST_F(NoteWrites, EveryWriteChecksTheOpenFolderFirst) {
  // The other arguments would succeed on the open folder, so a refusal can come from nothing but
  // the root that is passed or the store that has no vault.
  const std::vector<std::function<Result<Doc>(Store&, const std::string&)>> operations = {
      [](Store& s, const std::string& r) { return save_note(s, r, "a.md", "x", ""); },
      [](Store& s, const std::string& r) { return create_note_file(s, r, "a", "x", true); },
      [](Store& s, const std::string& r) { return append_daily_entry(s, r, "2025-03-01", "x"); },
      [](Store& s, const std::string& r) { return ensure_day_file(s, r, "2025-03-01"); },
  };
  // Uses the same config folder but never gets a vault, which gives no_folder where the open store
  // gives folder_changed.
  Store closed(tmp / "config");
  for (const auto& op : operations) {
    // The added slash still names the same folder on disk, yet it is refused: the root is compared
    // by its spelling.
    expect_message([&] { return op(store, root() + "/"); }, msg::folder_changed, tree_state());
    expect_message([&] { return op(store, tmp.path()); }, msg::folder_changed, tree_state());
    expect_message([&] { return op(closed, root()); }, msg::no_folder, tree_state());
  }
  EXPECT_THAT(tree(), IsEmpty());
}

// --- save -----------------------------------------------------------------------------------

TEST_F(NoteWrites, SaveCreatesThenReplacesUnderTheRevision) {
  // The folder Projects does not exist yet, so this save also has to make it. In the text "#work"
  // is a tag, while "# Plan", with a blank after the sign, is a heading and gives none.
  auto first = save("Projects/plan.md", "# Plan\n#work [[Other]]\n", "");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(read_file(at("Projects/plan.md")), "# Plan\n#work [[Other]]\n");
  EXPECT_EQ(first->path, "Projects/plan.md");
  EXPECT_EQ(first->rev, sha256_hex("# Plan\n#work [[Other]]\n"));
  EXPECT_EQ(first->tags, std::vector<std::string>{"work"});
  // The fixture's daily folder is Daily, so a note in Projects has no daily text at all, which is
  // different from an empty one.
  EXPECT_FALSE(first->daily.has_value());
  EXPECT_GT(first->modified, 0);
  EXPECT_EQ(indexed_body("Projects/plan.md"), "# Plan\n#work [[Other]]\n");

  // The revision from the first answer still matches the file on disk, and that is what allows the
  // replacement.
  auto second = save("Projects/plan.md", "# Plan v2\n", first->rev);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(read_file(at("Projects/plan.md")), "# Plan v2\n");
  EXPECT_EQ(second->rev, sha256_hex("# Plan v2\n"));
  // A body coming back also shows that the old index row was replaced, since a second row for the
  // path would give nullopt.
  EXPECT_EQ(indexed_body("Projects/plan.md"), "# Plan v2\n");
}

TEST_F(NoteWrites, SaveRefusesConflictsAndLeavesTheNote) {
  // Written straight to disk, so the index knows nothing of this note. The last check of the test
  // uses that to show that refused saves index nothing.
  write_file(at("a.md"), "on disk\n");
  // An empty revision asks for a new file.
  expect_message([&] { return save("a.md", "new", ""); }, msg::name_in_use, file_state("a.md"));
  // A revision that is not the one on disk.
  expect_message([&] { return save("a.md", "new", sha256_hex("older\n")); }, msg::changed_elsewhere,
                 file_state("a.md"));
  // A folder in the way counts as taken, too.
  fs::create_directory(at("dir.md"));
  expect_message([&] { return save("dir.md", "new", ""); }, msg::name_in_use, tree_state());
  EXPECT_EQ(indexed_body("a.md"), std::nullopt);
}

TEST_F(NoteWrites, SavePassesOnPathAndFileErrors) {
  // The link's target lies beside the notes folder, so a write that followed the link would leave
  // a file there for the is_empty check below to find.
  fs::create_directory(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", at("Linked"));
  write_file(at("real.md"), "x");
  fs::create_symlink(at("real.md"), at("alias.md"));
  expect_message([&] { return save("../outside.md", "x", ""); }, msg::not_markdown_in_folder, tree_state());
  expect_message([&] { return save("a.txt", "x", ""); }, msg::not_markdown_in_folder, tree_state());
  expect_message([&] { return save("Linked/a.md", "x", ""); }, msg::symlink_skipped, tree_state());
  // The revision is the right one for the file the link points to, so the link itself is the only
  // ground for refusing.
  expect_message([&] { return save("alias.md", "y", sha256_hex("x")); }, msg::symlink_skipped, file_state("real.md"));
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));

  // Saving under a revision needs the note to be there.
  auto missing = save("Missing/a.md", "x", sha256_hex("x"));
  ASSERT_FALSE(missing.has_value());
  // The text for ENOENT comes from the system's error and not from a Message with two languages,
  // so one call is enough.
  EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

TEST_F(NoteWrites, SaveTakesExactlyThirtyTwoMebibytes) {
  std::string big(limit, 'a');
  auto saved = save("big.md", big, "");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(fs::file_size(at("big.md")), limit);

  big += 'b';
  // The revision is that of the note just saved, which leaves the size as the only thing wrong.
  // The file size serves as the state, because a replaced note would be one byte longer.
  expect_message([&] { return save("big.md", big, sha256_hex(std::string(limit, 'a'))); }, msg::note_too_large,
                 [&] { return std::to_string(fs::file_size(at("big.md"))); });
  expect_message([&] { return save("bigger.md", big, ""); }, msg::note_too_large, tree_state());
}

TEST_F(NoteWrites, SaveIndexesAnOddlySpelledPathUnderItsPlainSpelling) {
  auto doc = save("Daily//2024-05-01.md", "# day\n", "");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->path, "Daily/2024-05-01.md");
  EXPECT_EQ(doc->daily, "# day\n");  // recognised as a daily note under the plain spelling
  EXPECT_EQ(indexed_body("Daily/2024-05-01.md"), "# day\n");
  // If the typed spelling were indexed, one file could end up with two rows, one for each
  // spelling.
  EXPECT_EQ(indexed_body("Daily//2024-05-01.md"), std::nullopt);
}

TEST_F(NoteWrites, AVanishedNotesFolderIsNotMadeAgain) {
  // An unmounted drive: no write may bring back an empty notes folder in its place.
  fs::remove_all(root());
  // Covers a path with a folder in front as well as a note directly in the root, because making
  // missing parent folders is the step that could bring the root back.
  const std::vector<std::pair<const char*, std::function<Result<Doc>()>>> writes = {
      {"save", [&] { return save("Projects/a.md", "x", ""); }},
      {"save at the root", [&] { return save("a.md", "x", ""); }},
      {"create", [&] { return create("Ideas"); }},
      {"create unique", [&] { return create("Ideas", true); }},
      {"append", [&] { return append("2025-03-01", "x", {at_140509}); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    auto written = write();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), os_error_text(ENOENT));
    EXPECT_FALSE(exists(root()));
  }
}

// --- create ---------------------------------------------------------------------------------

// A folder of the notes folder swapped back and forth for a link to a folder outside,
// while notes are saved into it: no note and no temporary file may land outside.
TEST_F(NoteWrites, AFolderSwappedForALinkNeverMovesAWriteOutside) {
  fs::create_directory(tmp / "outside");
  fs::create_directory(tmp / "notes/sub");
  fs::create_directory_symlink(tmp / "outside", tmp / "notes/sublink");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // Both names are built before the loop starts, so the thread does little besides renaming.
    // RENAME_EXCHANGE swaps the two in one step: "sub" exists at each moment, sometimes as the
    // folder and sometimes as the link.
    const std::string a = at("sub"), b = at("sublink");
    while (!done) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Runs for three seconds, or until something lands outside. Each round uses a new name because
  // an empty revision refuses one that is taken. The result is ignored, since a save that meets
  // the link is free to fail.
  for (int i = 0; std::chrono::steady_clock::now() < until && fs::is_empty(tmp / "outside"); ++i) {
    (void)save_note(store, root(), "sub/n" + std::to_string(i) + ".md", "x", "");
  }
  // The thread must be stopped and joined before the folder is read for the verdict, and a
  // std::thread still joinable at its destruction would end the program.
  done = true;
  swapper.join();
  std::vector<std::string> landed;
  for (const auto& e : fs::directory_iterator(tmp / "outside")) landed.push_back(e.path().filename());
  EXPECT_THAT(landed, IsEmpty());
}

// The whole path is checked for the system's limits before any folder is made.
TEST_F(NoteWrites, APathTooLongForTheSystemLeavesNoFolders) {
  std::string rel;
  while (rel.size() < 4200) rel += "a/";
  // The path is made of one-letter folders, so no single name is too long; the whole exceeds the
  // 4096 bytes Linux allows for a path.
  auto saved = save_note(store, root(), rel + "x.md", "x", "");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File name too long (os error 36)");
  // Making the folders one after another and failing at the end would have left at least this
  // first one.
  EXPECT_FALSE(exists(at("a")));
  // The opposite case: a short path whose last name has 256 + 3 = 259 bytes, over the usual limit
  // of 255 for one name.
  auto named = save_note(store, root(), "f/" + std::string(256, 'n') + ".md", "x", "");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "File name too long (os error 36)");
  EXPECT_FALSE(exists(at("f")));
}

TEST_F(NoteWrites, CreateNamesTheNoteFromWhatWasTyped) {
  struct Case {
    const char* name;
    const char* path;
  };
  // A name without a slash goes into Notes, and one with a slash is taken from the notes folder
  // itself. "Plan.md.md" loses the ending twice before one ".md" is put back. The cases share one
  // folder, so each must lead to a path of its own or it would fail as taken.
  const Case cases[] = {
      {"Ideas", "Notes/Ideas.md"},
      {"Plan.md.md", "Notes/Plan.md"},
      {"Work/Plan", "Work/Plan.md"},
      {"  Trip.md  ", "Notes/Trip.md"},
      {"Walk .md", "Notes/Walk.md"},                       // trimmed again after the extension goes
      {"\u3000Shop\u00a0", "Notes/Shop.md"},               // Unicode white space
      {"Draft.MD", "Notes/Draft.MD.md"},                   // only a lower-case extension is removed
      {"日記/旅行", "日記/旅行.md"},
      {"a.md/b", "a.md/b.md"},
      {"Work//Trip", "Work/Trip.md"},  // answered and indexed under the scan's spelling
      {"Work/./Todo", "Work/Todo.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = create(c.name);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->path, c.path);
    // The body was built from the untrimmed name, so this also shows that tidying the name does
    // not touch the text.
    EXPECT_EQ(read_file(at(c.path)), std::string("body of ") + c.name);
    EXPECT_EQ(indexed_body(c.path), std::string("body of ") + c.name);
  }
}

TEST_F(NoteWrites, CreateRefusesNamesThatCannotNameANote) {
  // The first four have nothing left once blanks and ".md" endings are removed: " .md.md " is
  // trimmed, then loses both endings. The last is a byte that is not valid UTF-8.
  for (const char* name : {"", "   ", ".md", " .md.md ", "#tag", "a:b", "/x", "x/", "a[b", "a]b", "a|b", "a\\b",
                           "a\nb", "a\rb", "\xff"}) {
    SCOPED_TRACE(name);
    expect_message([&] { return create(name); }, msg::invalid_note_name, tree_state());
    // Asking for a unique name does not rescue a bad one; no number is tried.
    expect_message([&] { return create(name, true); }, msg::invalid_note_name, tree_state());
  }
  EXPECT_THAT(tree(), IsEmpty());
  // A name that passes here still has to be a valid note path.
  expect_message([&] { return create("../up"); }, msg::not_markdown_in_folder, tree_state());
  // "../up" gets past the name rules and is stopped by the path rules, hence the other message.
  expect_message([&] { return create("../up", true); }, msg::not_markdown_in_folder, tree_state());
}

TEST_F(NoteWrites, CreateWithoutUniqueRefusesATakenName) {
  write_file(at("Notes/Ideas.md"), "mine");
  expect_message([&] { return create("Ideas"); }, msg::name_in_use, file_state("Notes/Ideas.md"));
}

TEST_F(NoteWrites, CreateWithUniqueTakesTheFirstFreeNumber) {
  write_file(at("Notes/Ideas.md"), "mine");
  // The plain name counts as the first, so numbering starts at 2.
  auto second = create("Ideas", true);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->path, "Notes/Ideas 2.md");
  // Anything at a name takes it, a folder as well.
  fs::create_directory(at("Notes/Ideas 3.md"));
  auto fourth = create("Ideas", true);
  ASSERT_TRUE(fourth.has_value()) << fourth.error();
  // "Ideas" and "Ideas 3" were put there by hand and "Ideas 2" by the call above, so 4 is the
  // first number left.
  EXPECT_EQ(fourth->path, "Notes/Ideas 4.md");
  EXPECT_EQ(read_file(at("Notes/Ideas.md")), "mine");
  EXPECT_EQ(indexed_body("Notes/Ideas 4.md"), "body of Ideas");
}

TEST_F(NoteWrites, CreateWithUniqueStopsAtNineHundredNinetyNine) {
  write_file(at("Notes/Ideas.md"), "0");
  // Together with the plain name this takes 999 names, which is as far as the search goes.
  for (int n = 2; n <= 999; ++n) write_file(at("Notes/Ideas " + std::to_string(n) + ".md"), "");
  expect_message([&] { return create("Ideas", true); }, msg::no_free_name, tree_state());
  EXPECT_FALSE(exists(at("Notes/Ideas 1000.md")));

  // Freeing only the last number shows that 999 itself is still tried, and that a gap is used
  // rather than a number after the highest one.
  fs::remove(at("Notes/Ideas 999.md"));
  auto last = create("Ideas", true);
  ASSERT_TRUE(last.has_value()) << last.error();
  EXPECT_EQ(last->path, "Notes/Ideas 999.md");
}

// --- append ---------------------------------------------------------------------------------

TEST_F(NoteWrites, AppendToAMissingDayCreatesTheDailyNote) {
  // The blanks and the line break around the text are trimmed. A missing note starts with the day
  // as its heading and a blank line, and the entry follows.
  auto doc = append("2025-03-01", "  hello \n", {at_140509});
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const std::string expected = "# 2025-03-01\n\n- 14:05:09 hello\n";
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), expected);
  EXPECT_EQ(doc->path, "Daily/2025-03-01.md");
  EXPECT_EQ(doc->daily, expected);
  EXPECT_EQ(doc->rev, sha256_hex(expected));
  EXPECT_EQ(indexed_body("Daily/2025-03-01.md"), expected);
}

TEST_F(NoteWrites, AppendUsesTheLocalTime) {
  // In this POSIX form the sign is the reverse of the usual one: it tells what to add to local
  // time to get UTC. So "-8" turns 14:05:09 UTC into 22:05:09.
  setenv("TZ", "QNT-8", 1);  // eight hours east of UTC, without a zone database
  tzset();
  auto doc = append("2025-03-01", "hello", {at_140509});
  // Put back before the checks, because a failing ASSERT would leave the test with the other zone
  // still set.
  setenv("TZ", "UTC", 1);
  tzset();
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), "# 2025-03-01\n\n- 22:05:09 hello\n");
}

TEST_F(NoteWrites, AppendMarksASecondEntryInTheSameSecond) {
  const std::string rel = "Daily/2025-03-01.md";
  ASSERT_TRUE(append("2025-03-01", "one", {at_140509}).has_value());
  // Every entry follows a blank line. The block id takes a second reading of the clock.
  ScriptedClock clock{{at_140509 + 10, at_140509 + 77}};
  // Passed through std::ref so that the count read below is that of this clock and not of a copy.
  auto same = append_daily_entry(store, root(), "2025-03-01", "two", std::ref(clock));
  ASSERT_TRUE(same.has_value()) << same.error();
  // The first reading gives the time shown, 14:05:09, and finds it already used; the second goes
  // into the mark, which therefore ends in at_140509 + 77.
  EXPECT_EQ(clock.calls, 2u);
  ASSERT_TRUE(append("2025-03-01", "three", {at_140509 + one_second}).has_value());
  EXPECT_EQ(read_file(at(rel)),
            "# 2025-03-01\n\n- 14:05:09 one\n\n- 14:05:09 two ^tm-" + std::to_string(at_140509 + 77) +
                "\n\n- 14:05:10 three\n");
  EXPECT_EQ(indexed_body(rel), read_file(at(rel)));
}

TEST_F(NoteWrites, AppendLooksForTheSameSecondAtLineStartsOnly) {
  struct Case {
    const char* text;
    bool marked;
  };
  // An entry counts when a line begins with "- 14:05:09 ", the blank included. After a CRLF the
  // line still starts right behind the line feed, so those notes match as well.
  const Case cases[] = {
      {"# d\n- 14:05:09 written by hand\n", true},
      {"# d\r\n- 14:05:09 x\r\n", true},
      {"- 14:05:09 first line\n", true},
      {"# d\n- 14:05:09\n", false},  // no blank after the time
      {"# d\n  - 14:05:09 nested\n", false},
      {"# d\n* 14:05:09 star\n", false},
      {"# d\n- 14:05:08 earlier\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(at("Daily/2025-03-01.md"), c.text);
    // The second reading is used only when a mark is needed. Being 5 higher than the first, it
    // shows which reading went into the mark.
    auto doc = append("2025-03-01", "new", {at_140509, at_140509 + 5});
    ASSERT_TRUE(doc.has_value()) << doc.error();
    // The new entry ends the way the note's own lines do, so a marked entry can end in either
    // form.
    bool marked = read_file(at("Daily/2025-03-01.md")).ends_with(" ^tm-" + std::to_string(at_140509 + 5) + "\n") ||
                  read_file(at("Daily/2025-03-01.md")).ends_with(" ^tm-" + std::to_string(at_140509 + 5) + "\r\n");
    EXPECT_EQ(marked, c.marked);
  }
}

TEST_F(NoteWrites, AppendFollowsTheNotesLineEnding) {
  struct Case {
    const char* before;
    const char* entry;
    const char* after;
  };
  // An entry needs a blank line before it. "# d" gets two line breaks, "# d\n" one and "# d\n\n"
  // none, while surplus ones are kept. Breaks inside the entry are rewritten to the note's own
  // kind, and following lines are indented by two blanks. "  second" thus ends up with four, its
  // own two being kept, and the empty line becomes two blanks.
  const Case cases[] = {
      {"# d\n", "x", "# d\n\n- 14:05:09 x\n"},
      {"# d\n\n", "x", "# d\n\n- 14:05:09 x\n"},
      {"# d", "x", "# d\n\n- 14:05:09 x\n"},
      {"# d\n\n\n", "x", "# d\n\n\n- 14:05:09 x\n"},
      {"", "x", "\n\n- 14:05:09 x\n"},
      {"# d\r\n", "x", "# d\r\n\r\n- 14:05:09 x\r\n"},
      {"# d\r\n\r\n", "x", "# d\r\n\r\n- 14:05:09 x\r\n"},
      {"# d\r\nlast", "x", "# d\r\nlast\r\n\r\n- 14:05:09 x\r\n"},
      {"# d\n", "a\r\nb\nc", "# d\n\n- 14:05:09 a\n  b\n  c\n"},
      {"# d\r\n", "a\r\nb\nc", "# d\r\n\r\n- 14:05:09 a\r\n  b\r\n  c\r\n"},
      {"# d\n", "\n  first\n\n  second  \n", "# d\n\n- 14:05:09 first\n  \n    second\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    write_file(at("Daily/2025-03-01.md"), c.before);
    auto doc = append("2025-03-01", c.entry, {at_140509});
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), c.after);
    EXPECT_EQ(doc->daily, c.after);
  }
}

TEST_F(NoteWrites, AppendRefusesBadDaysAndEmptyText) {
  // The day becomes a file name, so it has to be a real date in exactly this form. Full-width
  // digits, an added ".md" and a leading "../" are refused before a path is built from them.
  for (const char* day : {"0000-01-01", "2025-02-30", "2024-02-30", "2025-1-01", "2025-13-01", "",
                          "\uff12\uff10\uff12\uff15-\uff10\uff11-\uff10\uff11", "2025-03-01.md", "../2025-03-01"}) {
    SCOPED_TRACE(day);
    expect_message([&] { return append(day, "text", {at_140509}); }, msg::check_date_and_text, tree_state());
  }
  // The text is judged after trimming, which includes the ideographic space and the no-break
  // space.
  for (const char* text : {"", "   ", "\n\r\n\t", "\u3000\u00a0"}) {
    expect_message([&] { return append("2025-03-01", text, {at_140509}); }, msg::check_date_and_text,
                   tree_state());
  }
  // The refusals come before the daily folder would be made.
  EXPECT_THAT(tree(), IsEmpty());
}

TEST_F(NoteWrites, AppendLeavesANoteItCannotUse) {
  write_file(at("Daily/2025-03-01.md"), "bad \xff bytes\n");
  auto bad = append("2025-03-01", "x", {at_140509});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), invalid_utf8_text);
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), "bad \xff bytes\n");

  fs::create_directory(at("Daily/2025-03-02.md"));
  auto dir = append("2025-03-02", "x", {at_140509});
  ASSERT_FALSE(dir.has_value());
  // Appending passes on the system's own error for a folder in the note's place; ensure answers
  // not_regular_file for the same thing.
  EXPECT_EQ(dir.error(), os_error_text(EISDIR));

  // A pipe is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo(at("Daily/2025-03-04.md").c_str(), 0600), 0);
  expect_message([&] { return append("2025-03-04", "x", {at_140509}); }, msg::not_regular_file, tree_state());

  // A note already over the limit is refused unread: its first byte is not UTF-8, which
  // a read would have reported instead.
  write_file(at("Daily/2025-03-05.md"), "\xff");
  {
    int fd = ::open(at("Daily/2025-03-05.md").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(limit + 1)), 0);  // sparse
    ::close(fd);
  }
  // The state is a hash, so a failed comparison does not print 32 MiB of text.
  expect_message([&] { return append("2025-03-05", "x", {at_140509}); }, msg::note_too_large,
                 [&] { return sha256_hex(read_file(at("Daily/2025-03-05.md"))); });
  EXPECT_EQ(fs::file_size(at("Daily/2025-03-05.md")), limit + 1);

  // The whole new text counts against the limit.
  std::string full = "# 2025-03-03\n\n" + std::string(limit - 14 - 14, 'a');
  // The note has limit - 14 bytes: 14 for the heading and its blank line, then limit - 28 letters.
  // The entry adds two line breaks and the 13 bytes of "- 14:05:09 x\n", 15 in all, which makes
  // limit + 1. Changing the entry's text or layout changes this sum.
  write_file(at("Daily/2025-03-03.md"), full);
  expect_message([&] { return append("2025-03-03", "x", {at_140509}); }, msg::note_too_large,
                 [&] { return sha256_hex(read_file(at("Daily/2025-03-03.md"))); });
  EXPECT_EQ(read_file(at("Daily/2025-03-03.md")), full);
}

TEST_F(NoteWrites, AppendRefusesASymlinkedDailyFolder) {
  fs::create_directory(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", at("Daily"));
  expect_message([&] { return append("2025-03-01", "x", {at_140509}); }, msg::symlink_skipped);
  // Looks at the link's target directly, since the listing of the notes folder would not show a
  // file written there.
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
}

TEST_F(NoteWrites, AppendWritesIntoTheCurrentDailyFolder) {
  {
    // The guard lives in its own block so that it is released before append needs the vault.
    auto g = store.vault.lock();
    (**g)->daily_folders = {"Journal", "Daily"};
  }
  auto doc = append("2025-03-01", "x", {at_140509});
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // New entries go to the first folder of the list; the later ones still count as daily folders
  // but are not written to.
  EXPECT_EQ(doc->path, "Journal/2025-03-01.md");
  EXPECT_TRUE(doc->daily.has_value());
  EXPECT_FALSE(exists(at("Daily")));
}

// --- ensure_day -----------------------------------------------------------------------------

TEST_F(NoteWrites, EnsureDayCreatesAMissingNote) {
  // The umask belongs to the whole process and would otherwise come from whoever runs the tests.
  // It is restored before the checks, which may leave the test early.
  mode_t old_mask = ::umask(022);
  auto doc = ensure("2025-03-01");
  ::umask(old_mask);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), "# 2025-03-01\n");
  EXPECT_EQ(doc->path, "Daily/2025-03-01.md");
  EXPECT_EQ(doc->daily, "# 2025-03-01\n");
  EXPECT_EQ(doc->rev, sha256_hex("# 2025-03-01\n"));
  EXPECT_EQ(indexed_body("Daily/2025-03-01.md"), "# 2025-03-01\n");
  EXPECT_EQ(fs::status(at("Daily")).permissions(), static_cast<fs::perms>(0755));
  // The note is readable and writable by its owner alone, although the umask would have allowed
  // others to read it.
  EXPECT_EQ(fs::status(at("Daily/2025-03-01.md")).permissions(), static_cast<fs::perms>(0600));
  // No temporary name is left behind.
  EXPECT_EQ(tree(), (std::vector<std::string>{"Daily", "Daily/2025-03-01.md"}));
}

TEST_F(NoteWrites, EnsureDayAnswersAnExistingNoteUnchanged) {
  write_file(at("Daily/2025-03-01.md"), "# mine\r\n- 09:00:00 kept\r\n");
  auto doc = ensure("2025-03-01");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), "# mine\r\n- 09:00:00 kept\r\n");
  EXPECT_EQ(doc->daily, "# mine\r\n- 09:00:00 kept\r\n");
  // The note was put on disk without the store, so this row shows that ensure indexes a note it
  // finds as well as one it makes.
  EXPECT_EQ(indexed_body("Daily/2025-03-01.md"), "# mine\r\n- 09:00:00 kept\r\n");
}

TEST_F(NoteWrites, CreatingADayNoteNeverReplacesOneThatAppeared) {
  // As when another program creates the note between the test and the rename.
  write_file(at("Daily/2025-03-01.md"), "theirs\n");
  // Calls the lower step directly, past the look for an existing note. A name that is already
  // taken counts as success, and the text found there stays.
  auto made = create_day_note(root(), "Daily", "2025-03-01");
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(read_file(at("Daily/2025-03-01.md")), "theirs\n");
  // The exact listing also shows that nothing temporary stays behind when the name turns out to be
  // taken.
  EXPECT_EQ(tree(), (std::vector<std::string>{"Daily", "Daily/2025-03-01.md"}));
}

TEST_F(NoteWrites, EnsureDayRefusesBadDays) {
  for (const char* day : {"0000-01-01", "2025-02-30", "2024-02-30", "2025-1-01", "2025-00-10", "",
                          "\uff12\uff10\uff12\uff15-\uff10\uff11-\uff10\uff11", "../../x"}) {
    SCOPED_TRACE(day);
    // The rules for a day are those of append, but the message differs because no text is asked
    // for here.
    expect_message([&] { return ensure(day); }, msg::choose_valid_date, tree_state());
  }
  EXPECT_THAT(tree(), IsEmpty());
}

TEST_F(NoteWrites, EnsureDayFollowsNoLink) {
  // Ensure reports a link through the system's ELOOP, whereas save and append answer
  // symlink_skipped.
  const std::string loop = os_error_text(ELOOP);
  fs::create_directory(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", at("Daily"));
  auto missing = ensure("2025-03-01");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), loop);
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));

  // With the note present behind the link, this covers reading through it; the call above covered
  // creating.
  write_file(tmp / "elsewhere/2025-03-02.md", "outside\n");
  auto present = ensure("2025-03-02");
  ASSERT_FALSE(present.has_value());
  EXPECT_EQ(present.error(), loop);

  // Removes the link and not the folder it points to. From here on Daily is a real folder and only
  // the note in it is a link.
  fs::remove(at("Daily"));
  fs::create_directory(at("Daily"));
  fs::create_symlink(tmp / "elsewhere/2025-03-02.md", at("Daily/2025-03-02.md"));
  auto linked_note = ensure("2025-03-02");
  ASSERT_FALSE(linked_note.has_value());
  EXPECT_EQ(linked_note.error(), loop);
  EXPECT_EQ(read_file(tmp / "elsewhere/2025-03-02.md"), "outside\n");
  EXPECT_EQ(indexed_body("Daily/2025-03-02.md"), std::nullopt);
}

TEST_F(NoteWrites, EnsureDayRefusesWhatIsNotAUsableNote) {
  fs::create_directories(at("Daily/2025-03-01.md"));
  expect_message([&] { return ensure("2025-03-01"); }, msg::not_regular_file, tree_state());
  ASSERT_EQ(::mkfifo(at("Daily/2025-03-02.md").c_str(), 0600), 0);
  expect_message([&] { return ensure("2025-03-02"); }, msg::not_regular_file, tree_state());

  write_file(at("Daily/2025-03-03.md"), "bad \xff\n");
  auto bad = ensure("2025-03-03");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), invalid_utf8_text);

  // A daily folder that is a file.
  {
    auto g = store.vault.lock();
    (**g)->daily_folders = {"Plain"};
  }
  write_file(at("Plain"), "not a folder");
  auto plain = ensure("2025-03-01");
  ASSERT_FALSE(plain.has_value());
  // The daily folder's name is taken by a file, so the system's ENOTDIR is answered and that file
  // is left as it was.
  EXPECT_EQ(plain.error(), os_error_text(ENOTDIR));
  EXPECT_EQ(read_file(at("Plain")), "not a folder");
}

TEST_F(NoteWrites, EnsureDayTakesExactlyThirtyTwoMebibytes) {
  write_file(at("Daily/2025-03-01.md"), std::string(limit, 'a'));
  auto fits = ensure("2025-03-01");
  ASSERT_TRUE(fits.has_value()) << fits.error();
  EXPECT_EQ(fits->daily->size(), limit);

  write_file(at("Daily/2025-03-02.md"), std::string(limit + 1, 'a'));
  expect_message([&] { return ensure("2025-03-02"); }, msg::note_too_large);
  // The size is refused before anything is indexed, so the note gets no row.
  EXPECT_EQ(indexed_body("Daily/2025-03-02.md"), std::nullopt);
}

// --- is_valid_day ---------------------------------------------------------------------------

TEST(IsValidDay, AcceptsOnlyRealDatesInAsciiDigits) {
  // 2000 is a leap year because it divides by 400. 1900, in the list below, divides by 100 but not
  // by 400, so its February has 28 days.
  for (const char* day : {"2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31", "2025-04-30", "1970-01-01"})
    EXPECT_TRUE(is_valid_day(day)) << day;
  // "+202-01-01" has the right length, and a lenient number parser would accept its sign. The last
  // two entries are the same date in full-width and in Arabic-Indic digits.
  for (const char* day :
       {"0000-01-01", "2023-02-29", "1900-02-29", "2024-02-30", "2024-04-31", "2024-00-10", "2024-13-01",
        "2024-01-00", "2024-01-32", "2025-1-01", "2025-01-1", "2025/01/01", "20250101xx", " 2025-01-01",
        "2025-01-01 ", "+202-01-01", "2025-01-0a", "", "\uff12\uff10\uff12\uff15-\uff10\uff11-\uff10\uff11",
        "\u0662\u0660\u0662\u0665-\u0660\u0661-\u0660\u0661"})
    EXPECT_FALSE(is_valid_day(day)) << day;
}

}  // namespace
}  // namespace qn

// The folder scan and the index rows it keeps, on real notes in a temporary folder and a
// real SQLite index file beside it. Rows are inspected with plain SQLite calls so that
// the checks do not lean on the statement helpers under test.
#include "vault/scan.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/os_error.h"
#include "support/open_vault_fixture.h"
#include "support/temp_dir.h"
#include "vault/doc.h"
#include "vault/index_db.h"
#include "vault/store.h"

#ifdef __APPLE__
#define QN_MTIME st_mtimespec
#else
#define QN_MTIME st_mtim
#endif

namespace qn {

// Failure messages show a Doc in its stored JSON form.
static void PrintTo(const Doc& doc, std::ostream* os) { *os << write_doc_json(doc); }

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

constexpr std::int64_t base_sec = 1'700'000'000;

// --- plain SQLite access -------------------------------------------------------------

void sql(const Database& db, const std::string& script) {
  char* err = nullptr;
  if (sqlite3_exec(db.handle(), script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : "sqlite3_exec failed";
    sqlite3_free(err);
    throw std::runtime_error(text + " in: " + script);
  }
}

// Every column read as text; null reads as "NULL".
std::vector<std::vector<std::string>> query(const Database& db, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.handle(), text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db.handle())) + " in: " + text);
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      row.emplace_back(t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))) : "NULL");
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
  return rows;
}

void set_info(const Database& db, const std::string& path, const std::string& info) {
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "UPDATE files SET info=?1 WHERE path=?2", -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_text(stmt, 1, info.data(), static_cast<int>(info.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  EXPECT_EQ(sqlite3_changes(db.handle()), 1) << "no row for " << path;
}

// Writes behind the vault's back, through its own connection: what another program's
// commit would do, which the vault learns from the data version; here it is told.
void sql(Vault& vault, const std::string& script) {
  sql(vault.connection, script);
  vault.mirror.data_version.reset();
}
void set_info(Vault& vault, const std::string& path, const std::string& info) {
  set_info(vault.connection, path, info);
  vault.mirror.data_version.reset();
}

struct FileRow {
  std::int64_t id;
  std::int64_t stamp;
  std::int64_t size;
  std::string info;
  bool operator==(const FileRow&) const = default;
};

std::map<std::string, FileRow> files_table(const Database& db) {
  std::map<std::string, FileRow> out;
  for (auto& r : query(db, "SELECT path,id,stamp,size,info FROM files"))
    out[r[0]] = {std::stoll(r[1]), std::stoll(r[2]), std::stoll(r[3]), r[4]};
  return out;
}

// rowid -> (path, body)
std::map<std::int64_t, std::pair<std::string, std::string>> search_table(const Database& db) {
  std::map<std::int64_t, std::pair<std::string, std::string>> out;
  for (auto& r : query(db, "SELECT rowid,path,body FROM search")) out[std::stoll(r[0])] = {r[1], r[2]};
  return out;
}

// --- files on disk -------------------------------------------------------------------

void set_mtime(const std::string& path, std::int64_t sec, long nsec) {
  timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::int64_t disk_stamp(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
  if (st.QN_MTIME.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.QN_MTIME.tv_sec) * 1'000'000'000 + st.QN_MTIME.tv_nsec;
}

void resize_file(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(ftruncate(fd, size), 0);
  ::close(fd);
}

std::vector<std::string> paths_of(const Snapshot& snap) {
  std::vector<std::string> out;
  for (const auto& d : test::with_docs(snap).docs) out.push_back(d.path);
  return out;
}

std::string error_of(const Result<Snapshot>& result) { return result ? "<no error>" : result.error(); }

// --- fixture -------------------------------------------------------------------------

// A notes folder "notes" and a configuration folder "config" side by side, and a vault
// on them whose index file lives in the configuration folder.
class ScanIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root());
    fs::create_directory(tmp / "config");
    vault = open_vault();
  }

  std::string root() const { return tmp / "notes"; }
  std::string at(const std::string& rel) const { return root() + "/" + rel; }
  std::string config_dir() const { return tmp / "config"; }

  Vault open_vault() const {
    Vault v;
    v.root = root();
    v.daily_folders = {"Daily"};
    v.data_dir = ".quillnest";
    auto db = open_index_database(config_dir() + "/index.sqlite");
    if (!db) throw std::runtime_error(db.error());
    v.connection = std::move(*db);
    return v;
  }

  // Writes a note and gives it a fixed modification time.
  void note(const std::string& rel, std::string_view text, std::int64_t sec = base_sec, long nsec = 0) {
    test::write_file(at(rel), text);
    set_mtime(at(rel), sec, nsec);
  }

  // The Doc the note on disk should be indexed as.
  Doc expected_doc(const std::string& rel, bool daily = false) const {
    return parse_doc(rel, test::read_file(at(rel)), disk_stamp(at(rel)) / 1'000'000, daily);
  }

  // The scan's answer, its docs read back from their JSON.
  Snapshot scan(bool force = false) {
    auto snap = refresh_index(vault, force);
    if (!snap) {
      ADD_FAILURE() << "scan failed: " << snap.error();
      return {};
    }
    return test::with_docs(std::move(*snap));
  }

  // Replaces the stored Doc of `rel` by a recognisable one that still reads and keeps
  // the stored daily status, so a scan that answers it has not read the file.
  Doc plant_marker(const std::string& rel) {
    auto rows = files_table(vault.connection);
    auto stored = read_doc_json(rows.at(rel).info);
    if (!stored) throw std::runtime_error(stored.error());
    stored->excerpt = "from the index: " + rel;
    set_info(vault, rel, write_doc_json(*stored));
    return *stored;
  }

  // The invariant of a committed index, against the answered docs and the notes on disk.
  void expect_index_matches(const Snapshot& snap) {
    auto files = files_table(vault.connection);
    auto search = search_table(vault.connection);
    EXPECT_EQ(files.size(), snap.docs.size());
    EXPECT_EQ(search.size(), files.size());
    for (const auto& doc : snap.docs) {
      SCOPED_TRACE(doc.path);
      auto row = files.find(doc.path);
      ASSERT_NE(row, files.end());
      const std::string text = test::read_file(at(doc.path));
      EXPECT_EQ(row->second.info, write_doc_json(doc));
      EXPECT_EQ(row->second.stamp, disk_stamp(at(doc.path)));
      EXPECT_EQ(row->second.size, static_cast<std::int64_t>(text.size()));
      auto hit = search.find(row->second.id);
      ASSERT_NE(hit, search.end());
      EXPECT_EQ(hit->second.first, doc.path);
      EXPECT_EQ(hit->second.second, text);
    }
  }

  TempDir tmp;
  Vault vault;
};

// --- first scan and reuse ------------------------------------------------------------

TEST_F(ScanIndex, FirstScanIndexesEveryNoteNewestFirst) {
  note("a.md", "# Title\n\nFirst line #work [[Plan]]\n", base_sec + 300, 123'456'789);
  note("sub/deep/b.md", "b body #x\n", base_sec + 100);
  note("Daily/2024-05-01.md", "- 09:00:00 entry\n", base_sec + 200);
  note("Daily/2024/2024-05-02.md", "one folder too deep\n", base_sec);
  note("ancient.md", "before the epoch\n", -100, 0);

  Snapshot snap = scan();
  EXPECT_EQ(snap.root, root());
  EXPECT_EQ(snap.skipped, 0u);
  ASSERT_THAT(snap.docs, ElementsAre(expected_doc("a.md"), expected_doc("Daily/2024-05-01.md", true),
                                     expected_doc("sub/deep/b.md"), expected_doc("Daily/2024/2024-05-02.md"),
                                     expected_doc("ancient.md")));
  // Whole milliseconds of the nanosecond stamp; nothing before the epoch.
  EXPECT_EQ(snap.docs[0].modified, (base_sec + 300) * 1000 + 123);
  EXPECT_EQ(snap.docs[1].daily, std::optional<std::string>("- 09:00:00 entry\n"));
  EXPECT_EQ(snap.docs[4].modified, 0);
  EXPECT_EQ(files_table(vault.connection).at("a.md").stamp, (base_sec + 300) * 1'000'000'000 + 123'456'789);
  EXPECT_EQ(files_table(vault.connection).at("ancient.md").stamp, 0);
  expect_index_matches(snap);
}

// A folder's first scan writes a log as large as the index; left behind by a program
// that is killed, the next start reads through all of it.
TEST_F(ScanIndex, LargeScanLeavesNoWriteAheadLog) {
  const std::string log = config_dir() + "/index.sqlite-wal";
  note("one.md", "one\n");
  scan();
  EXPECT_GT(fs::file_size(log), 0u) << "a small scan leaves the log to SQLite's own checkpoints";
  for (int i = 0; i < 1000; ++i) note("many/" + std::to_string(i) + ".md", "note " + std::to_string(i) + "\n");
  EXPECT_EQ(scan().docs.size(), 1001u);
  EXPECT_EQ(fs::file_size(log), 0u);
}

TEST_F(ScanIndex, UnchangedFolderIsAnsweredFromTheIndex) {
  note("a.md", "alpha #one\n", base_sec + 2);
  note("b.md", "beta [[a]]\n", base_sec + 1);
  note("Daily/2024-05-01.md", "- 08:00:00 up\n", base_sec);
  const Snapshot first = scan();
  ASSERT_EQ(first.docs.size(), 3u);
  const auto rows = files_table(vault.connection);

  // Opened again with a new connection: the same docs, the rows untouched.
  vault = open_vault();
  const Snapshot second = scan();
  EXPECT_EQ(second.docs, first.docs);
  EXPECT_EQ(files_table(vault.connection), rows);

  // The stored Doc is what is answered: the note was not read again.
  const Doc marker = plant_marker("a.md");
  const Snapshot third = scan();
  ASSERT_EQ(third.docs.size(), 3u);
  EXPECT_EQ(third.docs[0], marker);
  EXPECT_EQ(third.docs[1], first.docs[1]);
  EXPECT_EQ(third.docs[2], first.docs[2]);
}

// Between scans the vault keeps the rows it knows; a commit by another connection (another
// program on the same index) makes the next scan read the table again, and the vault's
// own writes keep what it knows current.
TEST_F(ScanIndex, RowsKeptBetweenScansFollowOtherProgramsAndOwnWrites) {
  note("a.md", "alpha #one\n", base_sec + 2);
  note("b.md", "beta\n", base_sec + 1);
  const Snapshot first = scan();
  auto other = open_index_database(config_dir() + "/index.sqlite");
  ASSERT_TRUE(other) << other.error();
  auto stored = read_doc_json(files_table(*other).at("b.md").info);
  ASSERT_TRUE(stored);
  stored->excerpt = "written by another program";
  set_info(*other, "b.md", write_doc_json(*stored));
  const Snapshot second = scan();
  ASSERT_EQ(second.docs.size(), 2u);
  EXPECT_EQ(second.docs[1], *stored);
  expect_index_matches(second);

  // A note written by the vault, then a rescan: the note as written, and a row gone with
  // its note is deleted from the table.
  note("a.md", "alpha again #two\n", base_sec + 5);
  struct stat st {};
  ASSERT_EQ(::stat(at("a.md").c_str(), &st), 0);
  (void)reindex_file(vault, "a.md", test::read_file(at("a.md")), st);
  fs::remove(at("b.md"));
  const Snapshot third = scan();
  ASSERT_EQ(third.docs.size(), 1u);
  EXPECT_EQ(third.docs[0], expected_doc("a.md"));
  EXPECT_FALSE(files_table(vault.connection).contains("b.md"));
  expect_index_matches(third);
}

// The answer is built from the stored texts; it must be exactly what writing the docs
// gives, for notes read now, notes reused, and stored texts written some other way.
TEST_F(ScanIndex, AnswerIsTheDocsWrittenOutWhicheverWayTheyCame) {
  auto written_from_docs = [](Snapshot snap) {
    snap.doc_json.clear();
    return write_snapshot_json(snap);
  };
  note("a.md", "alpha #one \"quoted\" \\ tab\there\n", base_sec + 3);
  note("b.md", "beta [[a]] 漢字 \x01\n", base_sec + 2);
  note("Daily/2024-05-01.md", "- 08:00:00 up\r\n  more\n", base_sec + 1);
  const Snapshot first = scan();
  ASSERT_EQ(first.doc_json.size(), 3u);
  EXPECT_EQ(write_snapshot_json(first), written_from_docs(first));

  vault = open_vault();
  const Snapshot reused = scan();
  EXPECT_EQ(write_snapshot_json(reused), written_from_docs(reused));
  EXPECT_EQ(write_snapshot_json(reused), write_snapshot_json(first));

  // A stored text that reads as the same Doc but is spelt otherwise (spaces, an escape
  // the writer does not use, a key it does not write) is answered as the writer spells it,
  // by the first scan after opening and by later ones, as long as it stays in the index.
  const std::string canonical = files_table(vault.connection).at("b.md").info;
  std::string odd = canonical;
  odd.replace(odd.find("\"path\":"), 7, "\"x\":1, \"path\" : ");
  odd.replace(odd.find("漢"), std::string("漢").size(), "\\u6f22");
  set_info(vault, "b.md", odd);
  for (int i = 0; i < 2; ++i) {
    vault = open_vault();
    for (int run = 0; run < 2; ++run) {
      const Snapshot again = scan();
      EXPECT_EQ(write_snapshot_json(again), write_snapshot_json(first)) << "open " << i << ", scan " << run;
    }
  }
  EXPECT_EQ(files_table(vault.connection).at("b.md").info, odd);
}

// An index whose rows were all written by this version's Doc writer is marked so, and
// its stored texts are answered unchecked; whatever else writes a row, or a mark naming
// another writer, makes the next scan check every text again.
TEST_F(ScanIndex, StoredTextsAreTrustedOnlyUnderThisWritersMark) {
  const std::string ours = std::to_string(doc_writer_version);
  auto mark = [&] { return query(vault.connection, "SELECT version FROM doc_writer"); };
  note("a.md", "alpha #one\n", base_sec + 2);
  note("b.md", "beta [[a]]\n", base_sec + 1);
  const Snapshot first = scan();
  ASSERT_EQ(first.doc_json.size(), 2u);
  EXPECT_EQ(mark(), (std::vector<std::vector<std::string>>{{ours}}));
  const std::string canonical = first.doc_json[1];
  std::string odd = canonical;
  odd.replace(odd.find("\"path\":"), 7, "\"path\" : ");

  // An unchanged scan of a marked index writes nothing: another connection's rows stay current.
  auto watcher = open_index_database(config_dir() + "/index.sqlite");
  ASSERT_TRUE(watcher) << watcher.error();
  const auto version = query(*watcher, "PRAGMA data_version");
  vault = open_vault();
  EXPECT_EQ(scan().doc_json, first.doc_json);
  EXPECT_EQ(query(*watcher, "PRAGMA data_version"), version);

  // The mark put back after the row: the odd text is taken as this writer's.
  sql(vault, "UPDATE files SET info='" + odd + "' WHERE path='b.md'; INSERT INTO doc_writer VALUES(" + ours + ")");
  vault = open_vault();
  EXPECT_EQ(scan().doc_json[1], odd);

  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"a row written by another program", "UPDATE files SET info='" + odd + "' WHERE path='b.md'"},
      {"a row added by another program",
       "UPDATE files SET info='" + odd + "' WHERE path='b.md'; INSERT INTO doc_writer VALUES(" + ours +
           "); INSERT INTO files(path,stamp,size,info) VALUES('gone.md',0,0,'{}')"},
      {"another writer's mark", "UPDATE files SET info='" + odd + "' WHERE path='b.md'; DELETE FROM doc_writer; " +
                                    "INSERT INTO doc_writer VALUES(" + ours + " + 1)"},
      {"a second mark beside ours", "UPDATE files SET info='" + odd + "' WHERE path='b.md'; INSERT INTO doc_writer " +
                                        "VALUES(" + ours + "); INSERT INTO doc_writer VALUES(NULL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql(vault, "UPDATE files SET info='" + canonical + "' WHERE path='b.md'; DELETE FROM doc_writer");
    auto other = open_index_database(config_dir() + "/index.sqlite");
    ASSERT_TRUE(other) << other.error();
    sql(*other, "BEGIN; " + c.script + "; COMMIT");
    vault = open_vault();
    const Snapshot checked = scan();
    EXPECT_EQ(write_snapshot_json(checked), write_snapshot_json(first));
    // The odd text stays in the index, which is not marked as ours: later scans check it too.
    EXPECT_NE(mark(), (std::vector<std::vector<std::string>>{{ours}}));
    vault = open_vault();
    EXPECT_EQ(write_snapshot_json(scan()), write_snapshot_json(first));
  }

  // Once every text checks, or every row is written again, the index is marked; the
  // vault's own writes keep the mark.
  sql(vault, "UPDATE files SET info='" + canonical + "' WHERE path='b.md'");
  vault = open_vault();
  (void)scan();
  EXPECT_EQ(mark(), (std::vector<std::vector<std::string>>{{ours}}));
  note("a.md", "alpha again\n", base_sec + 5);
  struct stat st {};
  ASSERT_EQ(::stat(at("a.md").c_str(), &st), 0);
  (void)reindex_file(vault, "a.md", test::read_file(at("a.md")), st);
  EXPECT_EQ(mark(), (std::vector<std::vector<std::string>>{{ours}}));
  sql(vault, "DELETE FROM doc_writer");
  (void)scan(true);
  EXPECT_EQ(mark(), (std::vector<std::vector<std::string>>{{ours}}));
}

TEST_F(ScanIndex, ForceReadsEveryNoteAgain) {
  note("a.md", "alpha\n", base_sec + 1);
  note("Daily/2024-05-01.md", "- 08:00:00 up\n", base_sec);
  const Snapshot first = scan();
  plant_marker("a.md");
  plant_marker("Daily/2024-05-01.md");

  const Snapshot forced = scan(true);
  EXPECT_EQ(forced.docs, first.docs);
  expect_index_matches(forced);
}

// Only a row whose stamp, size and readable Doc all still fit is reused.
TEST_F(ScanIndex, StoredRowIsReusedOnlyWhenItStillFits) {
  struct Case {
    const char* name;
    const char* change;  // applied to the row of a.md after the marker was planted
    bool reused;
  };
  const Case cases[] = {
      {"nothing else changed", "", true},
      {"stamp one nanosecond off", "UPDATE files SET stamp=stamp+1 WHERE path='a.md';", false},
      {"size one byte off", "UPDATE files SET size=size+1 WHERE path='a.md';", false},
      {"info that does not read", "UPDATE files SET info='{\"path\":\"a.md\"}' WHERE path='a.md';", false},
      {"info that is not JSON", "UPDATE files SET info='garbage' WHERE path='a.md';", false},
      {"info claims a daily note", "UPDATE files SET info=replace(info,'\"daily\":null','\"daily\":\"x\"') "
                                   "WHERE path='a.md';", false},
  };
  note("a.md", "alpha #one\n", base_sec + 1);
  note("b.md", "beta\n", base_sec);
  scan();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Doc marker = plant_marker("a.md");
    const Doc other = plant_marker("b.md");
    sql(vault, c.change);
    const Snapshot snap = scan();
    ASSERT_EQ(snap.docs.size(), 2u);
    EXPECT_EQ(snap.docs[0], c.reused ? marker : expected_doc("a.md"));
    EXPECT_EQ(snap.docs[1], other);
    if (!c.reused) {
      EXPECT_EQ(files_table(vault.connection).at("a.md").info, write_doc_json(expected_doc("a.md")));
    }
    scan(true);  // back to the true rows for the next case
  }
}

TEST_F(ScanIndex, EditedNoteIsIndexedAgainInItsRow) {
  struct Case {
    const char* name;
    const char* text;
    std::int64_t sec;
    long nsec;
  };
  // The note starts as "hello world\n" at base_sec + 500 ns.
  const Case cases[] = {
      {"same size, later time", "HELLO #world", base_sec + 1, 500},
      {"same time, other size", "hello world, longer #tag\n", base_sec, 500},
      {"one nanosecond later", "hello WORLD\n", base_sec, 501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    note("a.md", "hello world\n", base_sec, 500);
    note("b.md", "untouched\n", base_sec - 10);
    scan(true);
    const auto id = files_table(vault.connection).at("a.md").id;
    plant_marker("a.md");
    const Doc other = plant_marker("b.md");

    note("a.md", c.text, c.sec, c.nsec);
    const Snapshot snap = scan();
    EXPECT_THAT(snap.docs, ElementsAre(expected_doc("a.md"), other));
    EXPECT_EQ(files_table(vault.connection).at("a.md").id, id);
    EXPECT_EQ(search_table(vault.connection).at(id).second, c.text);
  }
}

TEST_F(ScanIndex, DailyFolderChangeReadsOnlyNotesWhoseStatusChanged) {
  note("Daily/2024-05-01.md", "- 07:00:00 daily\n", base_sec + 3);
  note("Journal/2024-05-02.md", "- 08:00:00 journal\n", base_sec + 2);
  note("Journal/notes.md", "not a date\n", base_sec + 1);
  note("plain.md", "plain\n", base_sec);
  scan();
  const Doc daily = plant_marker("Daily/2024-05-01.md");
  const Doc notes = plant_marker("Journal/notes.md");
  const Doc plain = plant_marker("plain.md");
  plant_marker("Journal/2024-05-02.md");

  vault.daily_folders = {"Journal", "Daily"};
  Snapshot snap = scan();
  const Doc journal = expected_doc("Journal/2024-05-02.md", true);
  EXPECT_THAT(snap.docs, ElementsAre(daily, journal, notes, plain));
  EXPECT_EQ(journal.daily, std::optional<std::string>("- 08:00:00 journal\n"));

  vault.daily_folders = {"Journal"};
  snap = scan();
  EXPECT_THAT(snap.docs, ElementsAre(expected_doc("Daily/2024-05-01.md", false), journal, notes, plain));
}

// --- what the walk leaves out --------------------------------------------------------

TEST(ScanFilter, LeavesOutHiddenDependencyBuildAndBundleNames) {
  struct Case {
    const char* name;
    bool is_directory;
    bool left_out;
  };
  const Case cases[] = {
      {".quillnest", true, true},       {".hidden.md", false, true},
      {"node_modules", true, true},     {"node_modules", false, true},  {"Node_modules", true, false},
      {"target", true, true},           {"target", false, false},       {"target.md", false, false},
      {"Target", true, false},          {"targets", true, false},       {"Tool.app", true, true},
      {"notes.app", false, true},       {"Tool.APP", true, false},      {"app", true, false},
      {"\xff.app", true, true},         {"notes", true, false},         {"a.md", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan_filter(c.name, c.is_directory), c.left_out) << '"' << c.name << "\" dir=" << c.is_directory;
}

TEST_F(ScanIndex, LeftOutAndForeignEntriesAreNotIndexedNorCounted) {
  for (const char* rel : {"keep.md", "target.md", "upper.MD", "mixed.Md", "Target/t.md", "sub/deep.md"})
    note(rel, std::string(rel) + "\n");
  for (const char* rel : {".quillnest/settings.md", ".quillnest/focus/2024-05.md", ".hidden.md",
                          "node_modules/pkg/readme.md", "sub/node_modules/x.md", "target/out.md",
                          "sub/target/out.md", "Tool.app/Contents/readme.md", "notes.markdown", "readme.txt",
                          "md", "x.mdx"})
    note(rel, "left out\n");
  fs::create_symlink(at("keep.md"), at("link.md"));
  fs::create_symlink("sub", at("linkdir"));
  fs::create_symlink(at("missing.md"), at("dangling.md"));

  const Snapshot snap = scan();
  EXPECT_THAT(paths_of(snap),
              UnorderedElementsAre("keep.md", "target.md", "upper.MD", "mixed.Md", "Target/t.md", "sub/deep.md"));
  EXPECT_EQ(snap.skipped, 0u);
  expect_index_matches(snap);
}

TEST_F(ScanIndex, UnusableNotesAreCountedAndTheirRowsDeleted) {
  note("good.md", "good\n", base_sec + 2);
  note("bad.md", "fine for now\n", base_sec + 1);
  ASSERT_EQ(scan().docs.size(), 2u);

  note("bad.md", "broken \xff\xfe text\n", base_sec + 5);  // content not UTF-8
  note("caf\xe9.md", "valid text\n", base_sec);             // name not UTF-8
  const Snapshot snap = scan();
  EXPECT_THAT(paths_of(snap), ElementsAre("good.md"));
  EXPECT_EQ(snap.skipped, 2u);
  expect_index_matches(snap);
}

TEST_F(ScanIndex, SizeLimitIsThirtyTwoMebibytesInclusive) {
  note("edge.md", "small #tag\n", base_sec + 1);
  note("over.md", "small\n", base_sec);
  scan();
  const auto over_id = files_table(vault.connection).at("over.md").id;

  // Sparse growth keeps the test cheap on disk; the tail reads as NUL characters.
  resize_file(at("edge.md"), static_cast<off_t>(note_size_limit));
  resize_file(at("over.md"), static_cast<off_t>(note_size_limit + 1));
  const Snapshot snap = scan();
  EXPECT_EQ(snap.skipped, 1u);
  ASSERT_THAT(paths_of(snap), ElementsAre("edge.md"));
  EXPECT_EQ(snap.docs[0], expected_doc("edge.md"));
  EXPECT_EQ(snap.docs[0].tags, std::vector<std::string>{"tag"});
  const auto files = files_table(vault.connection);
  EXPECT_FALSE(files.contains("over.md"));
  EXPECT_EQ(files.at("edge.md").size, static_cast<std::int64_t>(note_size_limit));
  EXPECT_FALSE(search_table(vault.connection).contains(over_id));
}

// --- order and removal ---------------------------------------------------------------

TEST_F(ScanIndex, NotesOfTheSameMillisecondKeepWalkOrder) {
  // Stamps apart by microseconds share one `modified`; the walk order decides among them.
  for (int i = 0; i < 12; ++i) note("n" + std::to_string(i) + ".md", "n\n", base_sec, (11 - i) * 1000);
  for (int i = 0; i < 4; ++i) note("sub/s" + std::to_string(i) + ".md", "s\n", base_sec, i * 1000);
  note("newest.md", "new\n", base_sec + 10);
  note("oldest.md", "old\n", base_sec - 10);

  // Depth first, each folder in the order the system lists it.
  std::vector<std::string> same_ms;
  for (const auto& e : fs::recursive_directory_iterator(root())) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), root()).string();
    if (rel != "newest.md" && rel != "oldest.md") same_ms.push_back(rel);
  }
  std::vector<std::string> want{"newest.md"};
  want.insert(want.end(), same_ms.begin(), same_ms.end());
  want.push_back("oldest.md");

  EXPECT_THAT(paths_of(scan()), ElementsAreArray(want));
  EXPECT_THAT(paths_of(scan()), ElementsAreArray(want)) << "reused rows keep the same order";
}

TEST_F(ScanIndex, DeletedAndRenamedNotesLeaveFilesAndSearch) {
  note("a.md", "alpha\n", base_sec + 2);
  note("b.md", "beta\n", base_sec + 1);
  note("c.md", "gamma\n", base_sec);
  scan();

  fs::remove(at("b.md"));
  fs::rename(at("c.md"), at("d.md"));
  const Snapshot snap = scan();
  EXPECT_THAT(paths_of(snap), ElementsAre("a.md", "d.md"));
  expect_index_matches(snap);  // no row of b.md or c.md is left in either table
}

// --- failures ------------------------------------------------------------------------

struct Sabotage {
  const char* name;
  const char* script;
  const char* error;  // nullptr: any error text
};

void PrintTo(const Sabotage& s, std::ostream* os) { *os << s.name; }

class ScanFailure : public ScanIndex, public ::testing::WithParamInterface<Sabotage> {};

TEST_P(ScanFailure, FailedScanLeavesTheIndexAsItWas) {
  note("a.md", "alpha\n", base_sec + 1);
  note("b.md", "beta\n", base_sec);
  scan();
  const bool search_kept = std::string_view(GetParam().script) != "DROP TABLE search;";
  sql(vault, GetParam().script);
  // As text: a sabotage may store a value that no longer reads as a number.
  const std::string all_files = "SELECT path,id,stamp,size,info FROM files ORDER BY path";
  const auto files_before = query(vault.connection, all_files);
  const auto search_before = search_kept ? search_table(vault.connection) : decltype(search_table(vault.connection)){};

  note("a.md", "alpha edited\n", base_sec + 7);
  fs::remove(at("b.md"));
  note("c.md", "new note\n", base_sec + 8);

  auto snap = refresh_index(vault, false);
  ASSERT_FALSE(snap.has_value());
  if (GetParam().error) {
    EXPECT_EQ(snap.error(), GetParam().error);
  }
  EXPECT_TRUE(sqlite3_get_autocommit(vault.connection.handle())) << "transaction left open";
  EXPECT_EQ(query(vault.connection, all_files), files_before);
  if (search_kept) {
    EXPECT_EQ(search_table(vault.connection), search_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sabotages, ScanFailure,
    ::testing::Values(
        Sabotage{"refused_insert",
                 "CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.path='c.md' "
                 "BEGIN SELECT RAISE(ABORT,'index is read-only'); END;",
                 "index is read-only"},
        Sabotage{"search_table_gone", "DROP TABLE search;", "no such table: search"},
        // Every statement prepares and the file row is written before the text is refused.
        Sabotage{"search_refuses_text", "DROP TABLE search; CREATE TABLE search(path, body CHECK(length(body) < 5));",
                 "CHECK constraint failed: length(body) < 5"},
        Sabotage{"stored_stamp_not_integer", "UPDATE files SET stamp='soon' WHERE path='a.md';", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanIndex, UnreadableRootFailsWithTheSystemTextAndKeepsRows) {
  note("a.md", "alpha\n");
  scan();
  const auto rows = files_table(vault.connection);

  struct Case {
    const char* name;
    std::string root;
    int err;
  };
  test::write_file(tmp / "plain-file", "x");
  const Case cases[] = {
      {"missing folder", tmp / "gone", ENOENT},
      {"a file, not a folder", tmp / "plain-file", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vault.root = c.root;
    auto snap = refresh_index(vault, false);
    ASSERT_FALSE(snap.has_value());
    EXPECT_EQ(snap.error(), os_error_text(c.err));
    EXPECT_EQ(files_table(vault.connection), rows);
    EXPECT_TRUE(sqlite3_get_autocommit(vault.connection.handle()));
  }
}

// --- the open-folder check -----------------------------------------------------------

class ScanOpenCheck : public ScanIndex {
 protected:
  void TearDown() override { set_ui_language(0); }
  void publish(Store& store) {
    auto guard = store.vault.lock();
    ASSERT_TRUE(guard.has_value());
    **guard = std::move(vault);
  }
};

TEST_F(ScanOpenCheck, NoFolderOpen) {
  Store store(config_dir());
  set_ui_language(1);
  auto snap = take_snapshot(store, root(), false);
  ASSERT_FALSE(snap.has_value());
  EXPECT_EQ(snap.error(), "Open a notes folder first.");
  set_ui_language(0);
  EXPECT_EQ(error_of(take_snapshot(store, root(), false)), "尚未開啟資料夾");
}

TEST_F(ScanOpenCheck, RootMustMatchByteForByte) {
  note("a.md", "alpha\n");
  Store store(config_dir());
  publish(store);
  for (const std::string& wrong : {root() + "/", std::string(), tmp.path(), root() + "x", " " + root()}) {
    SCOPED_TRACE(wrong);
    set_ui_language(1);
    auto snap = take_snapshot(store, wrong, false);
    ASSERT_FALSE(snap.has_value());
    EXPECT_EQ(snap.error(), "The notes folder changed. This action was canceled.");
    set_ui_language(0);
    EXPECT_EQ(error_of(take_snapshot(store, wrong, false)), "已切換資料夾，操作已取消");
  }
  auto snap = take_snapshot(store, root(), false);
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_EQ(snap->root, root());
  EXPECT_THAT(paths_of(*snap), ElementsAre("a.md"));
}

TEST_F(ScanOpenCheck, ForceReachesTheScan) {
  note("a.md", "alpha\n");
  scan();
  const Doc real = expected_doc("a.md");
  const Doc marker = plant_marker("a.md");
  Store store(config_dir());
  publish(store);
  auto reused = take_snapshot(store, root(), false);
  ASSERT_TRUE(reused.has_value()) << reused.error();
  EXPECT_THAT(test::with_docs(*reused).docs, ElementsAre(marker));
  auto forced = take_snapshot(store, root(), true);
  ASSERT_TRUE(forced.has_value()) << forced.error();
  EXPECT_THAT(test::with_docs(*forced).docs, ElementsAre(real));
}

TEST_F(ScanOpenCheck, RootWithInvalidBytesIsComparedInItsTextForm) {
  const std::string raw = tmp / "caf\xe9";
  const std::string shown = tmp / "caf\xEF\xBF\xBD";
  fs::create_directory(raw);
  test::write_file(raw + "/a.md", "alpha\n");
  vault.root = raw;
  EXPECT_EQ(root_text(vault), shown);

  Store store(config_dir());
  publish(store);
  auto snap = take_snapshot(store, shown, false);
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_EQ(snap->root, shown);
  EXPECT_THAT(paths_of(*snap), ElementsAre("a.md"));
  EXPECT_FALSE(take_snapshot(store, raw, false).has_value());
}

TEST_F(ScanOpenCheck, PoisonedLockIsReportedInEveryLanguage) {
  Store store(config_dir());
  publish(store);
  try {
    auto guard = store.vault.lock();
    throw std::runtime_error("fault inside the lock");
  } catch (const std::runtime_error&) {
  }
  for (std::uint8_t lang : {0, 1}) {
    set_ui_language(lang);
    auto snap = take_snapshot(store, root(), false);
    ASSERT_FALSE(snap.has_value());
    EXPECT_EQ(snap.error(), "poisoned lock: another task failed inside");
  }
}

// --- one note's rows -----------------------------------------------------------------

TEST_F(ScanIndex, IndexFileKeepsTheRowIdAndOneSearchRow) {
  const Database& db = vault.connection;
  sql(db, "BEGIN");
  auto first = index_file(db, "a.md", "caf\xC3\xA9 #one\n", 1'500'000'999, false);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, parse_doc("a.md", "caf\xC3\xA9 #one\n", 1500, false));
  const auto id = files_table(db).at("a.md").id;

  auto second = index_file(db, "a.md", "two\n", -1'500'000, true);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->modified, -1) << "milliseconds truncate toward zero";
  EXPECT_EQ(second->daily, std::optional<std::string>("two\n"));
  sql(db, "COMMIT");

  const auto files = files_table(db);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("a.md"), (FileRow{id, -1'500'000, 4, write_doc_json(*second)}));
  EXPECT_EQ(search_table(db), (std::map<std::int64_t, std::pair<std::string, std::string>>{{id, {"a.md", "two\n"}}}));

  sql(db, "BEGIN");
  ASSERT_TRUE(index_file(db, "b.md", "caf\xC3\xA9", 0, false).has_value());
  sql(db, "COMMIT");
  EXPECT_EQ(files_table(db).at("b.md").size, 5) << "size counts bytes";
}

TEST_F(ScanIndex, IndexFileAnswersSqliteErrors) {
  sql(vault.connection, "DROP TABLE search;");
  auto doc = index_file(vault.connection, "a.md", "alpha\n", 0, false);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "no such table: search");
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
  return st;
}

TEST_F(ScanIndex, ReindexFileUpdatesTheNoteRows) {
  note("a.md", "old text\n", base_sec);
  scan();
  const auto id = files_table(vault.connection).at("a.md").id;

  note("a.md", "new text #fresh [[b]]\n", base_sec + 5, 42);
  const Doc doc = reindex_file(vault, "a.md", "new text #fresh [[b]]\n", stat_of(at("a.md")));
  EXPECT_EQ(doc, expected_doc("a.md"));

  note("Daily/2024-05-01.md", "- 09:00:00 new day\n", base_sec + 6);
  const Doc daily = reindex_file(vault, "Daily/2024-05-01.md", "- 09:00:00 new day\n",
                                 stat_of(at("Daily/2024-05-01.md")));
  EXPECT_EQ(daily, expected_doc("Daily/2024-05-01.md", true));

  EXPECT_EQ(files_table(vault.connection).at("a.md").id, id);
  expect_index_matches(Snapshot{root(), {daily, doc}, 0});
  // The stored stamp and size are the ones the scan compares: the next scan reuses both.
  plant_marker("a.md");
  const Snapshot next = scan();
  ASSERT_EQ(next.docs.size(), 2u);
  EXPECT_EQ(next.docs[1].excerpt, "from the index: a.md");
}

TEST_F(ScanIndex, ReindexFileNeverFailsAndTheNextScanRepairs) {
  const char* sabotages[] = {
      "CREATE TRIGGER refuse BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT,'index is read-only'); END;",
      "DROP TABLE search; CREATE TABLE search(path, body CHECK(length(body) < 5));",
      "DROP TABLE search;",
  };
  for (const char* script : sabotages) {
    SCOPED_TRACE(script);
    sql(vault.connection,
        "DROP TRIGGER IF EXISTS refuse; DROP TABLE IF EXISTS search; DELETE FROM files;"
        "CREATE VIRTUAL TABLE search USING fts5(path, body, tokenize='trigram');");
    note("a.md", "old text\n", base_sec);
    scan();
    const auto rows = files_table(vault.connection);

    sql(vault, script);
    note("a.md", "written text\n", base_sec + 3);
    const Doc doc = reindex_file(vault, "a.md", "written text\n", stat_of(at("a.md")));
    EXPECT_EQ(doc, expected_doc("a.md"));
    EXPECT_TRUE(sqlite3_get_autocommit(vault.connection.handle())) << "transaction left open";
    EXPECT_EQ(files_table(vault.connection), rows);
  }
  // With the index whole again, the next ordinary scan sees the stale stamp and reads the note.
  sql(vault.connection, "CREATE VIRTUAL TABLE search USING fts5(path, body, tokenize='trigram');");
  const Snapshot snap = scan();
  EXPECT_THAT(snap.docs, ElementsAre(expected_doc("a.md")));
  expect_index_matches(snap);
}

TEST_F(ScanIndex, ModificationTimePastTheYear2262IsUnknown) {
  constexpr std::int64_t far = 9'300'000'000;  // the year 2264
  test::write_file(at("far.md"), "far future\n");
  timespec times[2] = {{static_cast<time_t>(far), 0}, {static_cast<time_t>(far), 0}};
  if (utimensat(AT_FDCWD, at("far.md").c_str(), times, 0) != 0) GTEST_SKIP() << "the file system refuses that time";
  struct stat st {};
  ASSERT_EQ(lstat(at("far.md").c_str(), &st), 0);
  if (st.QN_MTIME.tv_sec != far) GTEST_SKIP() << "the file system keeps no such time";

  Snapshot snap = scan();
  ASSERT_EQ(snap.docs.size(), 1u);
  EXPECT_EQ(snap.docs[0].modified, 0);
  EXPECT_EQ(files_table(vault.connection).at("far.md").stamp, 0);
}

TEST(ScanStamp, NanosecondsSinceTheEpochOrZero) {
  struct Case {
    std::int64_t sec;
    long nsec;
    std::int64_t stamp;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 5, 1'000'000'005},
      {base_sec, 999'999'999, base_sec * 1'000'000'000 + 999'999'999},
      {-1, 500'000'000, 0},
      {-100, 0, 0},
      // Nanoseconds in 64 bits end in the year 2262; past that a stamp is unknown.
      {9'223'372'035, 999'999'999, 9'223'372'035'999'999'999},
      {9'223'372'036, 0, 0},
      {std::numeric_limits<std::int64_t>::max(), 999'999'999, 0},
  };
  for (const auto& c : cases) {
    struct stat st {};
    st.QN_MTIME.tv_sec = static_cast<time_t>(c.sec);
    st.QN_MTIME.tv_nsec = c.nsec;
    EXPECT_EQ(stamp_of(st), c.stamp) << c.sec << "s " << c.nsec << "ns";
  }
}

// --- snapshot JSON and schema --------------------------------------------------------

TEST(ScanSnapshotJson, KeysInFieldOrder) {
  const Doc doc = parse_doc("a.md", "alpha\n", 7, false);
  EXPECT_EQ(write_snapshot_json(Snapshot{"/n\"otes", {doc, doc}, 3}),
            "{\"root\":\"/n\\\"otes\",\"docs\":[" + write_doc_json(doc) + "," + write_doc_json(doc) +
                "],\"skipped\":3}");
  EXPECT_EQ(write_snapshot_json(Snapshot{"/r", {}, std::numeric_limits<std::uint64_t>::max()}),
            "{\"root\":\"/r\",\"docs\":[],\"skipped\":18446744073709551615}");
}

TEST(ScanSchema, FreshIndexFileHasWalAndBothTables) {
  TempDir dir;
  const std::string file = dir / "index.sqlite";
  {
    auto db = open_index_database(file);
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(query(*db, "PRAGMA journal_mode"), (std::vector<std::vector<std::string>>{{"wal"}}));
    EXPECT_EQ(query(*db, "SELECT name FROM pragma_table_info('files') ORDER BY cid"),
              (std::vector<std::vector<std::string>>{{"id"}, {"path"}, {"stamp"}, {"size"}, {"info"}}));
    auto search_sql = query(*db, "SELECT sql FROM sqlite_master WHERE name='search'");
    ASSERT_EQ(search_sql.size(), 1u);
    EXPECT_THAT(search_sql[0][0], ::testing::HasSubstr("fts5"));

    // The trigram tokenizer finds text inside words.
    sql(*db, "BEGIN");
    ASSERT_TRUE(index_file(*db, "a.md", "hello world\n", 0, false).has_value());
    sql(*db, "COMMIT");
    EXPECT_EQ(query(*db, "SELECT path FROM search WHERE search MATCH 'orl'"),
              (std::vector<std::vector<std::string>>{{"a.md"}}));
    EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
  }
  // The file outlives the connection; opening it again keeps its rows.
  auto again = open_index_database(file);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(files_table(*again).size(), 1u);
  EXPECT_EQ(search_table(*again).size(), 1u);
}

TEST(ScanSchema, UnopenableIndexFileAnswersSqliteText) {
  TempDir dir;
  auto db = open_index_database(dir / "no-such-folder/index.sqlite");
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error(), "unable to open database file");
}

}  // namespace
}  // namespace qn

// Opening a notes folder in each mode, on real folders with a real index, through the
// headless shell; and the page events the watcher's handler makes, both from batches
// built here and from real file changes in an open folder.
#include "vault/open_vault.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/sha256.h"
#include "shell/headless/headless_shell.h"
#include "support/open_vault_fixture.h"
#include "support/temp_dir.h"
#include "vault/atomic_write.h"
#include "vault/store.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;

// The docs of an opened folder's answer, read back from their JSON.
std::vector<Doc> docs_of(const std::optional<Snapshot>& snapshot) { return test::with_docs(*snapshot).docs; }
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Watcher events come from another thread at no fixed time, so tests poll every 5 ms instead of
// sleeping for a guessed span. The ten seconds are used up only when the condition never comes
// true.
bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One more look after the deadline, so that something that became true during the last sleep
  // still counts.
  return done();
}

// Keeps the order of sending and any repeats; the batch tests compare both.
std::vector<std::string> event_names(const HeadlessShell& shell) {
  std::vector<std::string> names;
  for (const auto& e : shell.events()) names.push_back(e.name);
  return names;
}

// Folders are opened through open_root_job, as the page would do it, with the dialog's answer
// queued in advance. The config folder holds root.txt and the index files, so tests can look at
// what is remembered between starts.
class OpenVaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(1);
    fs::create_directory(home / "config");
    // Only the path is set; the Documents folder itself is not made, which the test for the
    // default folder depends on.
    shell.set_documents_dir(home / "Documents");
  }
  void TearDown() override { set_ui_language(0); }

  // A notes folder with one note.
  std::string make_folder(const std::string& name) {
    // Writing the note also makes the folders above it. The returned path has no slash at the end
    // and is compared directly with the root that opening answers.
    write_file(home / (name + "/Notes/first.md"), "# First\n");
    return home / name;
  }
  Result<std::optional<Snapshot>> choose(const std::string& folder) {
    // One answer is queued for each opening, and it has to be there before the job asks for it.
    shell.queue_dialog_answer(folder);
    return open_root_job(shell, store, "choose");
  }
  // The open folder's root, or "" when none.
  std::string open_root() {
    auto guard = store.vault.lock();
    EXPECT_TRUE(guard);
    return **guard ? (**guard)->root : std::string();
  }
  std::string root_txt() { return read_file(home / "config/root.txt"); }

  TempDir home;
  HeadlessShell shell;  // outlives the store: the open folder's watcher emits into it
  Store store{home / "config"};
};

// --- open_root_job -------------------------------------------------------------------

TEST_F(OpenVaultTest, ChooseOpensTheCanonicalFolderAndRemembersIt) {
  std::string folder = make_folder("notes");
  fs::create_directory_symlink(folder, home / "via-link");

  auto opened = choose(home / "via-link");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(*opened);
  EXPECT_EQ((*opened)->root, folder);
  ASSERT_EQ(docs_of(*opened).size(), 1u);
  EXPECT_EQ(docs_of(*opened)[0].path, "Notes/first.md");
  EXPECT_THAT(shell.dialog_titles(), ElementsAre("Choose a Markdown Folder"));

  EXPECT_EQ(root_txt(), folder);  // exactly the root, no line ending
  // The index is named after the hash of the resolved root, so reaching a folder through a link
  // leads to the same index file.
  EXPECT_TRUE(exists(home / ("config/" + sha256_hex(folder) + ".sqlite")));
  auto guard = store.vault.lock();
  // Three layers are passed here: whether the lock could be taken, the guard, and the vault that
  // may be absent.
  ASSERT_TRUE(guard && **guard);
  const Vault& vault = ***guard;
  EXPECT_EQ(vault.root, folder);
  EXPECT_EQ(vault.data_dir, ".quillnest");
  EXPECT_THAT(vault.daily_folders, ElementsAre("Daily"));
  // A watcher is part of an opened vault; the fixture of the write tests goes without one.
  EXPECT_NE(vault.watcher, nullptr);
  EXPECT_FALSE(exists(folder + "/.quillnest"));  // opening never creates the data folder
}

TEST_F(OpenVaultTest, LastReopensTheRememberedFolderOrAnswersNothingOnAFirstStart) {
  auto first = open_root_job(shell, store, "last");
  ASSERT_TRUE(first) << first.error();
  // Nothing to reopen is a success without a snapshot and not an error, so the page can tell a
  // first start from a failure.
  EXPECT_FALSE(*first);
  EXPECT_EQ(open_root(), "");
  EXPECT_FALSE(exists(home / "config/root.txt"));

  std::string folder = make_folder("notes");
  ASSERT_TRUE(choose(folder));
  // A second store on the same config folder stands for a restart. It shares no memory with the
  // first, so the folder can only come from root.txt.
  Store restarted{home / "config"};
  auto again = open_root_job(shell, restarted, "last");
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->root, folder);
  EXPECT_EQ(docs_of(*again).size(), 1u);
}

TEST_F(OpenVaultTest, LastWithAnUnusableRootTxtFailsAndOpensNothing) {
  std::string folder = make_folder("notes");
  struct Case {
    std::string content;
    std::string error;
  } cases[] = {
      {home / "deleted", "No such file or directory (os error 2)"},
      {folder + "\n", "No such file or directory (os error 2)"},  // not trimmed
      {"\xff\xfe", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The content is used byte for byte as a path, so a line break at the end names a folder that
    // does not exist.
    write_file(home / "config/root.txt", c.content);
    auto opened = open_root_job(shell, store, "last");
    ASSERT_FALSE(opened) << c.content;
    EXPECT_EQ(opened.error(), c.error);
    // No fallback folder is opened and no half-open vault is left in the store.
    EXPECT_EQ(open_root(), "");
  }
}

TEST_F(OpenVaultTest, ChooseCancelledOrWithoutWindowKeepsTheOpenFolder) {
  std::string folder = make_folder("notes");
  ASSERT_TRUE(choose(folder));

  shell.queue_dialog_answer(std::nullopt);
  auto cancelled = open_root_job(shell, store, "choose");
  ASSERT_TRUE(cancelled) << cancelled.error();
  // Cancelling is a success with no snapshot, just as on a first start, and the open folder stays.
  EXPECT_FALSE(*cancelled);

  shell.set_main_window(false);
  auto no_window = open_root_job(shell, store, "choose");
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error(), "The Quillnest window is unavailable.");
  // The two titles come from the first opening and from the cancelled one; the third call failed
  // before it showed a dialog.
  EXPECT_EQ(shell.dialog_titles().size(), 2u);  // no dialog without the window

  EXPECT_EQ(open_root(), folder);
  EXPECT_EQ(root_txt(), folder);
}

TEST_F(OpenVaultTest, DefaultCreatesQuillnestInDocuments) {
  // The mode checked below depends on the process's umask, so it is fixed for the call and put
  // back before the first check.
  mode_t old_mask = ::umask(022);
  auto opened = open_root_job(shell, store, "default");
  ::umask(old_mask);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(*opened);
  const std::string expected = home / "Documents/Quillnest";  // Documents itself was missing
  EXPECT_EQ((*opened)->root, expected);
  EXPECT_THAT(docs_of(*opened), IsEmpty());
  struct stat st;
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(root_txt(), expected);

  // An existing folder is used as it is.
  write_file(expected + "/kept.md", "kept");
  auto again = open_root_job(shell, store, "default");
  // The note added since the first opening is found, so a repeated default opening scans the
  // folder rather than starting an empty one.
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(docs_of(*again).size(), 1u);
}

TEST_F(OpenVaultTest, DefaultFailsOnAFileInTheWayOrWithoutDocuments) {
  // Makes Documents a real folder with a plain file at the name the notes folder would get, so
  // creating it fails with EEXIST, which is 17 on Linux.
  write_file(home / "Documents/Quillnest", "not a folder");
  auto blocked = open_root_job(shell, store, "default");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "File exists (os error 17)");

  shell.set_documents_dir(std::nullopt);
  auto nowhere = open_root_job(shell, store, "default");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "unknown path");  // the shell's own text
  EXPECT_EQ(open_root(), "");
}

TEST_F(OpenVaultTest, ModesAreMatchedExactly) {
  // Another case and a blank at the end are refused, as is an empty mode; nothing is trimmed or
  // defaulted.
  for (const char* mode : {"Last", "CHOOSE", "default ", ""}) {
    auto opened = open_root_job(shell, store, mode);
    ASSERT_FALSE(opened) << mode;
    EXPECT_EQ(opened.error(), "Invalid folder selection mode.");
  }
  set_ui_language(0);
  EXPECT_EQ(open_root_job(shell, store, "Last").error(), "無效的模式");
  // The mode is checked before a dialog is shown, so a wrong one never reaches the user.
  EXPECT_THAT(shell.dialog_titles(), IsEmpty());
}

// --- open_vault ----------------------------------------------------------------------

TEST_F(OpenVaultTest, FilesAndTheFileSystemRootAreRefused) {
  write_file(home / "note.md", "x");
  fs::create_symlink(home / "note.md", home / "link-to-note");
  // The link is resolved first, so it is refused for being a file. The file system's root is a
  // folder but is refused with the same message.
  for (std::string folder : {home / "note.md", home / "link-to-note", std::string("/")}) {
    auto opened = choose(folder);
    ASSERT_FALSE(opened) << folder;
    EXPECT_EQ(opened.error(), "Choose a folder for your notes.");
  }
  set_ui_language(0);
  EXPECT_EQ(choose("/").error(), "請選擇筆記資料夾");
  EXPECT_EQ(open_root(), "");
  // The root is remembered only for a folder that opened; otherwise the next start would try a
  // refused one.
  EXPECT_FALSE(exists(home / "config/root.txt"));
}

// The older folder .tallowmere is used only where nothing is named .quillnest. The last case shows
// that a plain file of that name is enough to rule the older one out.
TEST_F(OpenVaultTest, DataFolderChoice) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> prepare;
    std::string data_dir;
  } cases[] = {
      {"none", [](const std::string&) {}, ".quillnest"},
      {"legacy", [](const std::string& r) { fs::create_directory(r + "/.tallowmere"); }, ".tallowmere"},
      {"both",
       [](const std::string& r) {
         fs::create_directory(r + "/.tallowmere");
         fs::create_directory(r + "/.quillnest");
       },
       ".quillnest"},
      {"file",
       [](const std::string& r) {
         fs::create_directory(r + "/.tallowmere");
         write_file(r + "/.quillnest", "");
       },
       ".quillnest"},
  };
  for (const auto& c : cases) {
    std::string folder = make_folder(c.name);
    c.prepare(folder);
    auto opened = choose(folder);
    ASSERT_TRUE(opened) << c.name << ": " << opened.error();
    // The guard ends with each round, which frees the lock before the next folder is opened.
    auto guard = store.vault.lock();
    EXPECT_EQ((**guard)->data_dir, c.data_dir) << c.name;
  }
}

TEST_F(OpenVaultTest, SettingsOfTheChosenDataFolderSetTheDailyFolders) {
  std::string folder = make_folder("legacy");
  write_file(folder + "/.tallowmere/settings.json", R"({"dailyFolder":"Journal"})");
  write_file(folder + "/Journal/2024-05-01.md", "- 09:00:00 entry\n");
  write_file(folder + "/Daily/2024-05-02.md", "- 10:00:00 entry\n");

  auto opened = choose(folder);
  ASSERT_TRUE(opened && *opened) << (opened ? "" : opened.error());
  auto guard = store.vault.lock();
  // The folder from the settings comes first and is the one new entries go to. Daily stays in the
  // list, so entries written there earlier are still recognised.
  EXPECT_THAT((**guard)->daily_folders, ElementsAre("Journal", "Daily"));
  for (const Doc& doc : docs_of(*opened)) {
    // Notes from both daily folders carry a daily text, and the one in Notes does not.
    EXPECT_EQ(doc.daily.has_value(), doc.path != "Notes/first.md") << doc.path;
  }
}

TEST_F(OpenVaultTest, UnusableSettingsFailTheOpenAndKeepThePreviousFolder) {
  std::string previous = make_folder("previous");
  ASSERT_TRUE(choose(previous));
  struct Case {
    // The first text is cut off and does not parse. The second parses, but its value is a path of
    // two parts where a single folder name is wanted.
    std::string settings;
    std::string error_part;
  } cases[] = {
      {R"({"dailyFolder": )", "line 1 column"},
      {R"({"dailyFolder":"a/b"})", "Enter a single folder name directly inside your notes folder."},
  };
  std::string broken = make_folder("broken");
  for (const auto& c : cases) {
    write_file(broken + "/.quillnest/settings.json", c.settings);
    auto opened = choose(broken);
    ASSERT_FALSE(opened) << c.settings;
    // Only a part of the message is compared, since the parser's text goes on to name a column.
    EXPECT_THAT(opened.error(), ::testing::HasSubstr(c.error_part));
    // The new folder has to be complete before it takes the place of the old one; a failure on the
    // way leaves the store and root.txt untouched.
    EXPECT_EQ(open_root(), previous);
    EXPECT_EQ(root_txt(), previous);
  }
  // The previous folder's watcher still runs.
  shell.clear_events();
  write_file(previous + "/Notes/second.md", "x");
  EXPECT_TRUE(eventually([&] { return !shell.events().empty(); }));
}

TEST_F(OpenVaultTest, ReopeningTheOpenFolderBuildsAWholeNewVault) {
  std::string folder = make_folder("notes");
  auto first = choose(folder);
  ASSERT_TRUE(first && *first);
  // Both pointers are kept for comparing addresses only. They are read under the lock and not
  // followed after the second opening, which replaces the vault they came from.
  sqlite3* old_connection;
  const FolderWatcher* old_watcher;
  {
    auto guard = store.vault.lock();
    old_connection = (**guard)->connection.handle();
    old_watcher = (**guard)->watcher.get();
  }
  auto second = choose(folder);
  ASSERT_TRUE(second && *second);
  // The new vault starts from the existing index file and must answer the same notes as the first
  // time.
  EXPECT_EQ(docs_of(*second), docs_of(*first));
  auto guard = store.vault.lock();
  EXPECT_NE((**guard)->connection.handle(), old_connection);
  EXPECT_NE((**guard)->watcher.get(), old_watcher);
}

// A page reload while a long scan of the open folder runs: that scan holds the Store
// lock and the index's write lock longer than SQLite waits for it (5 s). Opening the
// same folder again waits for the scan and answers, rather than "database is locked".
TEST_F(OpenVaultTest, ReopeningTheOpenFolderDuringALongScanWaitsForIt) {
  std::string folder = make_folder("notes");
  ASSERT_TRUE(choose(folder));
  std::promise<void> holding;
  std::thread scan([&] {
    auto guard = store.vault.lock();
    ASSERT_TRUE(guard);
    Database& db = (**guard)->connection;
    // A plain BEGIN would take the write lock only at the first write; IMMEDIATE takes it at once.
    ASSERT_TRUE(db.exec("BEGIN IMMEDIATE"));
    holding.set_value();
    // Half a second more than the five seconds SQLite waits. An opening that went to the index
    // without waiting for the Store lock would run into that timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    (void)db.exec("ROLLBACK");
  });
  holding.get_future().wait();
  auto again = choose(folder);
  // Joined before the checks, because an ASSERT that left the test with the thread still joinable
  // would end the program.
  scan.join();
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(*again);
  EXPECT_THAT(docs_of(*again), ElementsAre(::testing::Field(&Doc::path, "Notes/first.md")));
}

// --- on_watch_event ------------------------------------------------------------------

// --- an index that cannot be read is built anew -------------------------------------------

void run_sql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  // Opening creates the file when it is missing, so the odd index can be laid down before the
  // folder has ever been opened.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(OpenVaultTest, AnUnreadableIndexIsKeptAsideAndBuiltAnewFromTheNotes) {
  struct Damage {
    const char* name;
    std::function<void(const std::string& index)> make;
  };
  // The cases fail at different depths: a file that is no database, a path that cannot be opened,
  // tables without the expected columns, a row with a wrong value, and a database with an
  // unreadable page. Each has to end in the same way, with the old index set aside and the notes
  // scanned again.
  const std::vector<Damage> damages = {
      {"not a database", [](const std::string& index) { write_file(index, std::string(8192, 'j')); }},
      {"a folder in its place", [](const std::string& index) { write_file(index + "/inside", "x"); }},
      {"tables of another shape",
       [](const std::string& index) { run_sql(index, "CREATE TABLE files (name TEXT, data BLOB);"); }},
      {"a column of the wrong type",
       [](const std::string& index) {
         // SQLite keeps text in an INTEGER column when it cannot turn it into a number, so 'soon'
         // is stored as it is and shows itself only when the row is read.
         run_sql(index,
                 "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, stamp INTEGER, size INTEGER, "
                 "info TEXT); INSERT INTO files(path,stamp,size,info) VALUES('Notes/first.md','soon',1,'{}');");
       }},
      {"a damaged page",
       [](const std::string& index) {
         // The 20,000 random bytes do not fit on one page, so the file becomes a real database of
         // several pages.
         run_sql(index, "CREATE TABLE t (x); INSERT INTO t VALUES (randomblob(20000));");
         std::string bytes = read_file(index);
         // Starts after the 100-byte header, so the file is still recognised as SQLite, and spoils
         // the rest of the first 4096 bytes, where the table definitions are.
         for (std::size_t i = 100; i < 4096 && i < bytes.size(); ++i) bytes[i] = '\xff';
         write_file(index, bytes);
       }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    // The distance from the start of the list numbers the folders notes-0 to notes-4. Each case
    // thus has its own root and its own index name.
    const std::string folder = make_folder(std::string("notes-") + std::to_string(&damage - damages.data()));
    const std::string index = home / ("config/" + sha256_hex(folder) + ".sqlite");
    damage.make(index);
    auto opened = choose(folder);
    // Reports the failure and goes on to the next kind of damage, where an ASSERT would have ended
    // the whole test.
    if (!opened || !*opened) {
      ADD_FAILURE() << (opened ? "nothing opened" : opened.error());
      continue;
    }
    EXPECT_THAT(docs_of(*opened), ElementsAre(::testing::Field(&Doc::path, "Notes/first.md")));
    EXPECT_TRUE(exists(index + ".damaged"));
    struct stat st;
    // lstat does not follow links, and the check for a regular file matters for the case in which
    // a folder stood in the index's place.
    EXPECT_TRUE(::lstat(index.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  }
}

TEST_F(OpenVaultTest, AnIndexThatCannotBeSetAsideAnswersItsError) {
  const std::string folder = make_folder("notes");
  const std::string index = home / ("config/" + sha256_hex(folder) + ".sqlite");
  write_file(index + "/inside", "x");
  // The name used for setting aside is taken by a folder that is not empty, and a rename cannot
  // replace such a folder.
  write_file(index + ".damaged/kept", "an older one that is no file");
  auto opened = choose(folder);
  ASSERT_FALSE(opened);
  // The answer is SQLite's reason for not opening the index, not the error from the failed move.
  EXPECT_EQ(opened.error(), "unable to open database file");
  EXPECT_EQ(open_root(), "");
}

// --- what interrupted writes left behind ----------------------------------------------------

TEST_F(OpenVaultTest, OpeningRemovesTemporaryFilesOlderThanAnHour) {
  const std::string folder = make_folder("notes");
  // Among the notes only names no other program makes; in the program's own folders
  // also the names earlier versions gave.
  const std::vector<std::string> stale = {
      "notes/Notes/.quillnest-tmp-Abc123dEf4", "notes/.quillnest-tmp-ZZ9zz9ZZ9z", "notes/.quillnest/.tmpq1w2e3",
      "notes/.quillnest/focus/.tmpR4t5y6",     "notes/.quillnest/focus/.quillnest-tmp-R4t5y6R4t5",
      "notes/Daily/.quillnest-day-12-1700000000000000-0", "config/.tmp0a0B0c", "config/.quillnest-tmp-0a0B0c0a0B"};
  // Each name misses one condition. ".tmp" plus six is not claimed among the notes; others have
  // nine or eleven characters, a dash, a letter where a number belongs, or something in front of
  // the prefix. The rest lie in a hidden folder, in node_modules, or in a subfolder of config.
  const std::vector<std::string> kept = {
      "notes/Notes/.tmpAbc123", "notes/.tmpZZ9zz9", "notes/Notes/.quillnest-tmp-Abc123dEf",
      "notes/Notes/.quillnest-tmp-Abc123dEf45", "notes/Notes/.quillnest-tmp-Abc123dE-4", "notes/Notes/x.quillnest-tmp-Abc123dEf4",
      "notes/.hidden/.quillnest-tmp-Abc123dEf4", "notes/node_modules/.quillnest-tmp-Abc123dEf4",
      "notes/Daily/.quillnest-day-12-x-0", "notes/.quillnest/.tmpAbc12", "config/x/.tmpAbc123"};
  // Both names have the right form and will be old enough, but a folder and a link are not regular
  // files and have to stay.
  const std::string dir_name = "notes/Notes/.quillnest-tmp-D1r000D1r0", link_name = "notes/Notes/.quillnest-tmp-L1nk00L1nk";
  for (const auto& rel : stale) write_file(home / rel, "half a note");
  for (const auto& rel : kept) write_file(home / rel, "not ours");
  fs::create_directories(home / dir_name);
  fs::create_symlink(home / "notes/Notes/first.md", home / link_name);
  // The two entries are the times of last access and last change. 7200 seconds is well past the
  // hour, so a slow run makes no difference.
  const timespec two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  std::vector<std::string> old = stale;
  old.insert(old.end(), kept.begin(), kept.end());
  for (const auto& rel : {dir_name, link_name}) old.push_back(rel);
  // The times are set after the files are written, since writing would renew them. For the link it
  // is its own time that is set, not that of the note it points to.
  for (const auto& rel : old)
    ASSERT_EQ(::utimensat(AT_FDCWD, (home / rel).c_str(), two_hours_ago, AT_SYMLINK_NOFOLLOW), 0) << rel;
  // Has a name that would be removed but a fresh time, so its age alone keeps it: it may belong to
  // a write that has not finished.
  const std::string under_way = "notes/Notes/.quillnest-tmp-N0w000N0w0";
  write_file(home / under_way, "a write under way");

  auto opened = choose(folder);
  ASSERT_TRUE(opened && *opened);
  for (const auto& rel : stale) EXPECT_FALSE(exists(home / rel)) << rel;
  for (const auto& rel : kept) EXPECT_TRUE(exists(home / rel)) << rel;
  for (const auto& rel : {under_way, dir_name, std::string("notes/Notes/first.md")}) EXPECT_TRUE(exists(home / rel)) << rel;
  // Checked apart from the loop above, because the link itself must remain and not just the note
  // behind it.
  EXPECT_TRUE(fs::is_symlink(home / link_name));
}

TEST(OnWatchEvent, EventsOfOneBatch) {
  const std::string root = "/n";
  // The paths are made up and the events are built by hand, so what is tested is how a path is
  // judged by its name and place. A name without an extension, such as "Notes", counts like a
  // folder and gives vault-change, while "b.png" and "c." give nothing.
  const WatchedPaths watched = watched_paths(root, ".quillnest");
  auto ev = [](WatchKind kind, std::vector<std::string> paths) { return WatchEvent{kind, std::move(paths)}; };
  using K = WatchKind;
  struct Case {
    std::string name;
    WatchResult result;
    // The order is fixed as focus log, settings, vault, whatever the order in the batch: in "each
    // name once" the notes come first and settings-change is still sent first.
    std::vector<std::string> emitted;
  } cases[] = {
      {"watcher error", fail("boom"), {}},
      {"access only", WatchBatch{ev(K::access, {"/n/a.md"}), ev(K::access, {"/n/.quillnest/settings.json"})}, {}},
      {"note", WatchBatch{ev(K::modify, {"/n/Notes/a.md"})}, {"vault-change"}},
      {"md in any case", WatchBatch{ev(K::create, {"/n/A.Md"})}, {"vault-change"}},
      {"folder", WatchBatch{ev(K::create, {"/n/Notes"})}, {"vault-change"}},
      {"temporary file", WatchBatch{ev(K::create, {"/n/Notes/.quillnest-tmp-Ab12Cd34Ef"})}, {"vault-change"}},
      {"other extensions", WatchBatch{ev(K::modify, {"/n/a.markdown", "/n/b.png", "/n/c."})}, {}},
      {"settings file", WatchBatch{ev(K::modify, {"/n/.quillnest/settings.json"})}, {"settings-change"}},
      {"settings compared by component", WatchBatch{ev(K::modify, {"/n//.quillnest/./settings.json"})},
       {"settings-change"}},
      {"another settings.json", WatchBatch{ev(K::modify, {"/n/Notes/settings.json"})}, {}},
      {"focus log", WatchBatch{ev(K::modify, {"/n/.quillnest/focus/2024-05-01.md"})}, {"focus-log-change"}},
      {"focus folder itself", WatchBatch{ev(K::create, {"/n/.quillnest/focus"})}, {"focus-log-change"}},
      {"not the focus folder", WatchBatch{ev(K::modify, {"/n/.quillnest/focused/a.md"})}, {"vault-change"}},
      {"moved out of the focus folder", WatchBatch{ev(K::rename, {"/n/.quillnest/focus/a.md", "/n/Notes/a.md"})},
       {"focus-log-change", "vault-change"}},
      {"focus log and note", WatchBatch{ev(K::modify, {"/n/.quillnest/focus/d.md"}), ev(K::modify, {"/n/x.md"})},
       {"focus-log-change", "vault-change"}},
      {"each name once",
       WatchBatch{ev(K::modify, {"/n/a.md"}), ev(K::modify, {"/n/b.md"}),
                  ev(K::modify, {"/n/.quillnest/settings.json"}), ev(K::modify, {"/n/.quillnest/settings.json"})},
       {"settings-change", "vault-change"}},
      {"events lost", WatchBatch{ev(K::rescan, {"/n"})}, {"focus-log-change", "settings-change", "vault-change"}},
  };
  for (const auto& c : cases) {
    // A new shell for each case, so that no event is carried over from the one before.
    HeadlessShell shell;
    on_watch_event(shell, watched, c.result);
    EXPECT_EQ(event_names(shell), c.emitted) << c.name;
    for (const auto& e : shell.events()) EXPECT_EQ(e.payload, "null") << c.name;
  }
}

// Real changes in an open folder. Expected events are waited for; for "only" a later
// change of another kind proves that the earlier one was handled in full.
class WatchedFolderTest : public OpenVaultTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first because it makes the config folder. The settings file and
    // the focus folder are then made before opening, so they are there when the watcher starts and
    // their making causes no event.
    OpenVaultTest::SetUp();
    folder = make_folder("notes");
    write_file(folder + "/.quillnest/settings.json", "{}");
    fs::create_directory(folder + "/.quillnest/focus");
    ASSERT_TRUE(choose(folder));
    shell.clear_events();
  }
  bool wait_for(const std::string& name) {
    // Also true when the event came before the call, so a test that expects a new one clears the
    // list first.
    return eventually([&] { return count(name) > 0; });
  }
  long count(const std::string& name) { return std::ranges::count(event_names(shell), name); }
  // Written in place, as an editor that does not use a temporary file saves.
  void write_settings(const std::string& root, const std::string& text) {
    write_file(root + "/.quillnest/settings.json", text);
  }
  void write_focus_log() {
    ASSERT_TRUE(write_atomic(folder + "/.quillnest/focus/2024-05-01.md", "log\n", std::nullopt));
  }

  std::string folder;
};

TEST_F(WatchedFolderTest, EditorStyleSaveOfANote) {
  // The ending is ".tmp-save", so writing this file is not a change to a note. The rename onto
  // first.md is what has to be noticed.
  write_file(folder + "/Notes/first.md.tmp-save", "# Edited\n");
  fs::rename(folder + "/Notes/first.md.tmp-save", folder + "/Notes/first.md");
  EXPECT_TRUE(wait_for("vault-change"));
}

// The program's own write of a note (temporary file made, written, flushed, renamed in)
// is told once, however the kernel hands its events over; so are a few writes at once.
TEST_F(WatchedFolderTest, OneWriteOfANoteIsOneVaultChange) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Cleared before the write and not after it, so the event cannot be lost between the two.
    shell.clear_events();
    ASSERT_TRUE(write_atomic(folder + "/Notes/first.md", "# Saved " + std::to_string(round) + "\n", std::nullopt));
    ASSERT_TRUE(wait_for("vault-change"));
    // The first event has arrived by now; the wait gives a second one from the same write time to
    // show itself before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count("vault-change"), 1);
  }
}

// One write may come as several batches, so an event can repeat; what must not come is
// an event of another kind.
TEST_F(WatchedFolderTest, SavingTheSettingsFileIsSettingsChangeOnly) {
  write_settings(folder, R"({"pins":[]})");
  ASSERT_TRUE(wait_for("settings-change"));
  // Written only after the settings event has come. Once its own event is there too, the watcher
  // has moved past the settings change, and the count of 0 below means something.
  write_focus_log();
  ASSERT_TRUE(wait_for("focus-log-change"));
  EXPECT_EQ(count("vault-change"), 0);
}

TEST_F(WatchedFolderTest, FocusLogWritesAreFocusLogChangeOnly) {
  write_focus_log();  // through a temporary file inside the focus folder
  ASSERT_TRUE(wait_for("focus-log-change"));
  // Plays the part of the later change here. The temporary file in the focus folder has a name
  // that would give vault-change among the notes, so the count of 0 shows that its place decides.
  write_settings(folder, "{ }");
  ASSERT_TRUE(wait_for("settings-change"));
  EXPECT_EQ(count("vault-change"), 0);
}

TEST_F(WatchedFolderTest, FocusLogAndNoteTogetherGiveBoth) {
  write_focus_log();
  write_file(folder + "/Notes/second.md", "x");
  EXPECT_TRUE(wait_for("focus-log-change"));
  EXPECT_TRUE(wait_for("vault-change"));
}

TEST_F(WatchedFolderTest, ChangesInFoldersMadeLaterAreSeen) {
  // A data folder made by the first settings write, and its file at once after it.
  std::string other = make_folder("fresh");
  // This folder has no data folder yet, unlike the one SetUp opened, so the watcher has to pick it
  // up when it appears.
  ASSERT_TRUE(choose(other));
  shell.clear_events();
  fs::create_directory(other + "/.quillnest");
  // The file may be written before the watcher has begun to watch the new folder, and the change
  // must be told all the same.
  write_settings(other, "{}");
  ASSERT_TRUE(wait_for("settings-change"));

  // Two levels are made in one go, so the inner folder may exist before the outer one is watched.
  fs::create_directories(other + "/Later/Deeper");
  ASSERT_TRUE(wait_for("vault-change"));
  write_settings(other, "{ }");  // once this is told, the new folders have been handled
  ASSERT_TRUE(eventually([&] { return count("settings-change") > 1; }));
  // Drops the events from making the folders, so the last wait can be met only by a change told
  // after this point.
  shell.clear_events();
  write_file(other + "/Later/Deeper/note.md", "x");
  EXPECT_TRUE(wait_for("vault-change"));
}

}  // namespace
}  // namespace qn

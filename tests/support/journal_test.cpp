// The support journal across simulated sessions: the marker's states, the crash-report
// scan, the panic hook and a second instance; and how reports name the system.
#include "support/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "bridge/runtime.h"

#include "core/panic_hook.h"
#include "support/system_name.h"
#include "support/temp_dir.h"

namespace qn {
namespace {

using test::TempDir;
using test::read_file;
using test::write_file;

// The 500 nanoseconds leave room to go one below without touching the seconds, which the scan test
// uses for its boundary.
constexpr timespec marker_time{1700000000, 500};

// The paths are built from dir by member initialisers, so dir has to stay declared first.
struct JournalTest : ::testing::Test {
  TempDir dir;
  std::string config = dir / "config";
  std::string reports = dir / "reports";
  std::string marker = config + "/app-session";

  void SetUp() override {
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(reports);
  }
  // Writing the file sets its time to now, so the fixed time must be applied afterwards. Crash
  // reports are compared with that time.
  void set_marker(std::string_view text) {
    write_file(marker, text);
    set_time(marker, marker_time);
  }
  static void set_time(const std::string& path, timespec t) {
    // The first entry is the access time and the second the modification time.
    timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Adds a second JSON line after the given one, as only the first line is meant to identify the
  // report. The default time equals the marker's, the earliest that still counts.
  void add_report(const std::string& name, std::string_view first_line, timespec t = marker_time) {
    write_file(reports + "/" + name, std::string(first_line) + "\n{\"more\": 1}\n");
    set_time(reports + "/" + name, t);
  }
  Journal start() { return start_journal(config, reports, "Debian 12"); }
};

// Ends a simulated session without an exit: the marker's descriptor and the panic
// hook's copy of it are closed, so the next start can take the lock.
void drop(Journal& journal) {
  // A journal that is not monitoring has no marker descriptor to close.
  if (journal.monitoring()) ::close(journal.session_fd);
  // The system may give a closed number to the next file opened, so the journal must not keep it.
  journal.session_fd = -1;
  (void)take_panic_hook();
}

// A first line that matches. The failing rows of the scan test change the type of bug_type, the
// bundle or the JSON syntax.
constexpr std::string_view crash_line = R"({"bug_type":"309","bundleID":"com.tallowmere.local","name":"x"})";

// Both recognised words are seven bytes long, so "running\n" and "panic!!\nmore" still count,
// while the six bytes of "runnin" do not. The comparison is case-sensitive, and anything
// unrecognised reads as no earlier problem.
TEST_F(JournalTest, PreviousSessionIsReadFromTheFirstSevenBytes) {
  struct Case {
    std::optional<std::string_view> marker;  // nothing: no file yet
    SessionEnd previous;
  } cases[] = {
      {std::nullopt, SessionEnd::none}, {"", SessionEnd::none},          {"running", SessionEnd::unclean},
      {"running\n", SessionEnd::unclean}, {"runnin", SessionEnd::none},  {"RUNNING", SessionEnd::none},
      {"panic!!", SessionEnd::panic},   {"panic!!\nmore", SessionEnd::panic}, {"stopped", SessionEnd::none},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(marker);
    if (c.marker) set_marker(*c.marker);
    Journal journal = start();
    SCOPED_TRACE(c.marker ? std::string(*c.marker) : "(no file)");
    EXPECT_EQ(journal.previous, c.previous);
    EXPECT_TRUE(journal.monitoring());
    EXPECT_EQ(journal.version, "1.0.1");
    EXPECT_EQ(journal.os, "Debian 12");
    // Taking the marker replaces its whole content: even "panic!!\nmore" leaves no tail behind.
    EXPECT_EQ(read_file(marker), "running");
    struct stat st;
    ASSERT_EQ(::stat(marker.c_str(), &st), 0);
    // The mode is checked just for the row where start created the file; in the others the test
    // helper made it.
    if (!c.marker) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Without this the marker would stay locked and the next row could not take it.
    drop(journal);
  }
}

TEST_F(JournalTest, NormalExitAndPanicAcrossSessions) {
  Journal first = start();
  // A normal exit empties the marker, and an empty marker reads as no earlier problem at the next
  // start.
  end_session(first);
  EXPECT_EQ(read_file(marker), "");
  drop(first);

  Journal second = start();
  EXPECT_EQ(second.previous, SessionEnd::none);
  EXPECT_EQ(maintenance_status_json(second), R"({"version":"1.0.1","previous":null,"monitor":true})");
  // Starting the journal installed the hook that this call runs, and the hook overwrites "running"
  // with "panic!!".
  run_panic_hook(PanicInfo{"boom"});
  EXPECT_EQ(read_file(marker), "panic!!");
  drop(second);

  Journal third = start();
  EXPECT_EQ(third.previous, SessionEnd::panic);
  EXPECT_EQ(maintenance_status_json(third), R"({"version":"1.0.1","previous":"panic","monitor":true})");
  // A panic the program survived, then a normal exit: the next start sees none.
  run_panic_hook(PanicInfo{});
  // Empties the marker even though the hook has just written a panic into it.
  end_session(third);
  drop(third);
  EXPECT_EQ(start().previous, SessionEnd::none);
}

// The file name needs the program's prefix with its hyphen and the .ips ending, in any letter
// case. The first line must be valid JSON with the right bundle and bug_type as the string "309",
// not a number. If one of these fails, the session stays unclean.
TEST_F(JournalTest, CrashReportScan) {
  timespec older = marker_time;
  // 499 nanoseconds against the marker's 500: a report one nanosecond older is ignored, while one
  // with the very same time counts.
  older.tv_nsec -= 1;
  struct Case {
    std::string name;
    std::string_view line;
    timespec time;
    SessionEnd previous;
  } cases[] = {
      {"quillnest-2026-12-01.ips", crash_line, marker_time, SessionEnd::mac_crash},
      {"QUILLNEST-2026.IPS", crash_line, marker_time, SessionEnd::mac_crash},
      {"quillnest-later.ips", crash_line, {marker_time.tv_sec + 60, 0}, SessionEnd::mac_crash},
      {"quillnest-old.ips", crash_line, older, SessionEnd::unclean},
      {"quillnest.ips", crash_line, marker_time, SessionEnd::unclean},
      {"my-quillnest-a.ips", crash_line, marker_time, SessionEnd::unclean},
      {"quillnest-a.ips", R"({"bug_type":309,"bundleID":"com.tallowmere.local"})", marker_time, SessionEnd::unclean},
      {"quillnest-b.ips", R"({"bug_type":"309","bundleID":"com.example.other"})", marker_time, SessionEnd::unclean},
      {"quillnest-c.ips", R"({"bug_type":"309", broken)", marker_time, SessionEnd::unclean},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A matching report left from an earlier row would turn a later unclean row into a crash.
    std::filesystem::remove_all(reports);
    std::filesystem::create_directories(reports);
    add_report(c.name, c.line, c.time);
    // Needed in every row, because the previous start rewrote the marker and so changed its time.
    set_marker("running");
    Journal journal = start();
    EXPECT_EQ(journal.previous, c.previous);
    drop(journal);
  }
}

TEST_F(JournalTest, CrashReportsAreLookedForOnlyAfterAnUncleanEnd) {
  // This report matches and is newer than the marker, so the panic result below shows that the
  // marker's own word wins.
  add_report("quillnest-x.ips", crash_line, {marker_time.tv_sec + 60, 0});
  set_marker("panic!!");
  Journal journal = start();
  EXPECT_EQ(journal.previous, SessionEnd::panic);
  drop(journal);

  // A link to a matching report is not followed; without a reports folder nothing is scanned.
  std::filesystem::rename(reports + "/quillnest-x.ips", dir / "elsewhere.ips");
  std::filesystem::create_symlink(dir / "elsewhere.ips", reports + "/quillnest-y.ips");
  set_marker("running");
  journal = start();
  EXPECT_EQ(journal.previous, SessionEnd::unclean);
  drop(journal);
  set_marker("running");
  journal = start_journal(config, std::nullopt, "Debian 12");
  EXPECT_EQ(journal.previous, SessionEnd::unclean);
  EXPECT_EQ(maintenance_status_json(journal), R"({"version":"1.0.1","previous":"unclean","monitor":true})");
  drop(journal);
}

// The marker is a symbolic link to a file that says "running". It must be neither read as an
// earlier session nor written through, so previous stays none and the target keeps its text, even
// after end_session.
TEST_F(JournalTest, AMarkerThatCannotBeTakenIsNotMonitored) {
  write_file(dir / "target", "running");
  std::filesystem::create_symlink(dir / "target", marker);
  Journal linked = start();
  EXPECT_FALSE(linked.monitoring());
  EXPECT_EQ(linked.previous, SessionEnd::none);
  EXPECT_EQ(maintenance_status_json(linked), R"({"version":"1.0.1","previous":null,"monitor":false})");
  end_session(linked);
  EXPECT_EQ(read_file(dir / "target"), "running");

  // A config folder that does not exist has the same outcome: no monitoring and no earlier problem
  // reported.
  Journal missing = start_journal(dir / "no-such-folder", reports, "Linux");
  EXPECT_FALSE(missing.monitoring());
  EXPECT_EQ(missing.previous, SessionEnd::none);
}

TEST_F(JournalTest, ASecondInstanceLeavesTheFirstOnesMarkerAlone) {
  set_marker("panic!!");
  // The child reports over ready once it has tried to take the marker, then waits on stop. This
  // keeps its lock held while the parent starts a second journal.
  int ready[2], stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips destructors and the test framework's exit work;
  // otherwise it could delete the temporary folder the parent still uses.
  if (child == 0) {
    Journal first = start_journal(config, reports, "Linux");
    char c = first.monitoring() ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(stop[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has answered, so the second start cannot get to the marker first.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Journal second = start();
  EXPECT_FALSE(second.monitoring());
  // The old "panic!!" belongs to the first instance, which has already taken it over; the second
  // must not report it again.
  EXPECT_EQ(second.previous, SessionEnd::none);
  // Must do nothing without monitoring, or it would empty the marker of the instance still
  // running.
  end_session(second);
  EXPECT_EQ(read_file(marker), "running");
  (void)!::write(stop[1], "x", 1);
  int status;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], stop[0], stop[1]}) ::close(fd);
}

// The text is the first word of NAME and the leading number of VERSION_ID, so "24.04" gives 24,
// "015.1" gives 15 and "+7" gives 7. With 70000.1 or -1 the version is dropped and the name stands
// alone. Without NAME the result is "Linux", even when a version is given.
TEST(SystemName, OsTextFromOsRelease) {
  struct Case {
    std::string_view release;
    std::string_view os;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "Debian 12"},
      {"NAME=Fedora\nVERSION_ID=39\n", "Fedora 39"},
      {"NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n", "Ubuntu 24"},
      {"NAME='Alpine Linux'\nVERSION_ID=3.19.1\n", "Alpine 3"},
      {"NAME=X\nVERSION_ID=015.1\n", "X 15"},
      {"NAME=X\nVERSION_ID=+7\n", "X 7"},
      {"NAME=X\nVERSION_ID=70000.1\n", "X"},
      {"NAME=X\nVERSION_ID=-1\n", "X"},
      {"NAME=\"Arch Linux\"\n", "Arch"},
      {"VERSION_ID=12\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_text_from_release(c.release), c.os) << c.release;
  // These depend on the machine running the test, so they are only required not to be empty.
  EXPECT_FALSE(os_text().empty());
  EXPECT_FALSE(machine_architecture().empty());
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

TEST_F(JournalTest, AFailedTaskAndAFatalErrorMarkThePanic) {
  Journal journal = start();
  Runtime runtime(1, 1);
  // The task's failure callback holds a reference to this promise, so the test must wait for the
  // result before leaving the scope.
  std::promise<std::string> failed;
  runtime.spawn_command_task([] { throw std::runtime_error("inside a task"); },
                             [&failed](const ShellError& error) { failed.set_value(error.display); });
  // get() waits for the callback. The marker is read right after it, so the panic has to be
  // recorded before the failure is reported.
  EXPECT_EQ(failed.get_future().get(), "task 1 panicked with message \"inside a task\"");
  EXPECT_EQ(read_file(marker), "panic!!");
  end_session(journal);
  drop(journal);

  journal = start();
  EXPECT_EQ(journal.previous, SessionEnd::none);  // the failed task was survived, then a normal exit
  install_terminate_handler();
  // EXPECT_DEATH runs the statement in a child process, so this process goes on. The marker is a
  // file on disk, which is why the child's "panic!!" can be read here afterwards.
  EXPECT_DEATH(std::terminate(), "internal error");
  EXPECT_EQ(read_file(marker), "panic!!");
  // No end_session comes before this, so the panic mark stays in place for the next start to find.
  drop(journal);
  EXPECT_EQ(start().previous, SessionEnd::panic);
}

}  // namespace
}  // namespace qn

/*
 * Tests saving a file through a temporary sibling, and renaming an entry without overwriting
 * another. The third argument of write_atomic picks the mode: std::nullopt replaces, an empty
 * string creates, and a SHA-256 text replaces only while the file still has that content. The
 * AtomicWrite fixture fixes the message language and looks for stray temporary files after its
 * tests, and the parameterised fixture for special files inherits both. A last test forks two
 * writers to race on one revision.
 */
#include "vault/atomic_write.h"

#include <cctype>
#include <cstdint>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/messages.h"
#include "core/sha256.h"
#include "support/temp_dir.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::IsEmpty;

// sha256_hex("hello"), written out so the test does not lean on the hashing code.
constexpr const char* hello_rev = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

// lstat does not follow a link, so the bits are those of the entry itself. The mask 07777 also
// keeps the set-user-ID, set-group-ID and sticky bits, so a stray one would fail a comparison.
mode_t mode_bits(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Names in `folder` that a write could have left behind as its temporary sibling.
std::vector<std::string> temp_leftovers(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // This prefix has to stay the same as the one write_atomic uses; with another name the
    // leftover check would find nothing and pass.
    if (name.starts_with(".quillnest-tmp-")) out.push_back(name);
  }
  return out;
}

// Expects "<os text> at path \"<folder>/.quillnest-tmp-XXXXXXXXXX\"" with ten random
// letters or digits.
void expect_error_at_temp_path(const std::string& error, const std::string& os_text, const std::string& folder) {
  const std::string head = os_text + " at path \"" + folder + "/.quillnest-tmp-";
  ASSERT_TRUE(error.starts_with(head)) << error;
  const std::string rest = error.substr(head.size());
  // Eleven is the ten random characters plus the closing quotation mark. The fatal check also
  // keeps back() below from being called on an empty string.
  ASSERT_EQ(rest.size(), 11u) << error;
  EXPECT_EQ(rest.back(), '"') << error;
  for (char c : rest.substr(0, 10)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << error;
}

// The message language outlives a single test, so it is saved before and restored after. The
// folder is a member and thus still exists when TearDown searches it.
class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_language_ = ui_language();
    // 1 selects the English texts that most of these tests compare with; 0 selects the Chinese
    // ones.
    set_ui_language(1);
  }
  void TearDown() override {
    // This runs after refused and failed writes as well, so such a test checks the clean-up
    // without a line of its own.
    EXPECT_THAT(temp_leftovers(dir.path()), IsEmpty());
    set_ui_language(saved_language_);
  }

  // A regular file with explicit permission bits (independent of the umask).
  std::string existing(const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = dir / name;
    write_file(path, bytes);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  TempDir dir;

 private:
  std::uint8_t saved_language_ = 0;
};

TEST_F(AtomicWrite, ReplaceCreatesMissingTargetOwnerOnly) {
  const std::string path = dir / "new.md";
  // The explicit length is needed because the bytes hold a NUL: 3 for "zip", 1 for NUL, 4 for
  // "body", 1 for 0xFF and 1 for the line feed make 10. Without it the string would end after
  // "zip".
  const std::string bytes("zip\0body\xff\n", 10);  // archives go through here too
  ASSERT_TRUE(write_atomic(path, bytes, std::nullopt));
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(mode_bits(path), 0600u);
}

TEST_F(AtomicWrite, ReplaceKeepsPermissionBitsOfExistingFile) {
  // Neither mode equals 0600, which a new file gets, so a write that forgot to copy the bits would
  // show. The second round reuses the path and resets both content and mode.
  for (mode_t mode : {0644u, 0751u}) {
    const std::string path = existing("note.md", "old", mode);
    ASSERT_TRUE(write_atomic(path, "new", std::nullopt)) << std::oct << mode;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_bits(path), mode);
  }
}

TEST_F(AtomicWrite, CreateWritesMissingTarget) {
  const std::string path = dir / "fresh.md";
  // An empty string is not the same as std::nullopt: it asks for a file that must not exist yet.
  ASSERT_TRUE(write_atomic(path, "first", std::string()));
  EXPECT_EQ(read_file(path), "first");
  EXPECT_EQ(mode_bits(path), 0600u);
}

TEST_F(AtomicWrite, CreateRefusesExistingFileAndLeavesIt) {
  const std::string path = existing("taken.md", "keep me", 0644);
  auto r = write_atomic(path, "intruder", std::string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A file with this name already exists or could not be created.");
  EXPECT_EQ(read_file(path), "keep me");
  EXPECT_EQ(mode_bits(path), 0644u);
}

TEST_F(AtomicWrite, RevisionModeReplacesWhenRevisionMatches) {
  const std::string path = existing("note.md", "hello", 0644);
  ASSERT_TRUE(write_atomic(path, "hello again", std::string(hello_rev)));
  EXPECT_EQ(read_file(path), "hello again");
  EXPECT_EQ(mode_bits(path), 0644u);
}

// The revision is compared as exact text, so even the right digest in capital letters counts as a
// different one.
TEST_F(AtomicWrite, RevisionModeRefusesAnyOtherRevision) {
  std::string upper = hello_rev;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string rev = hello_rev;
  const std::vector<std::string> wrong = {
      upper,                          // same digits, other case
      rev.substr(0, 63),              // a prefix
      rev + "0",                      // one digit too many
      std::string(64, '0'),           // a well-formed but different revision
  };
  // The file is made once, before the loop, so every round relies on the refusal before it having
  // left "hello" in place.
  const std::string path = existing("note.md", "hello", 0644);
  for (const auto& expected : wrong) {
    auto r = write_atomic(path, "overwrite", expected);
    ASSERT_FALSE(r) << expected;
    EXPECT_EQ(r.error(), "This file changed elsewhere. Save a copy or reload the file.") << expected;
    EXPECT_EQ(read_file(path), "hello");
  }
}

// A caller that names a revision expects an existing file, so a missing one is an error and is not
// created.
TEST_F(AtomicWrite, RevisionModeOnMissingTargetAnswersNotFound) {
  const std::string path = dir / "gone.md";
  auto r = write_atomic(path, "text", std::string(hello_rev));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(exists(path));
}

TEST_F(AtomicWrite, TargetWithoutContainingFolderIsInvalid) {
  // An empty path and the root have no folder in which a temporary sibling could be made. The
  // answer is the same whether the call replaces or creates.
  for (const char* path : {"", "/"}) {
    for (const auto& expected : {std::optional<std::string>(), std::optional<std::string>("")}) {
      auto r = write_atomic(path, "x", expected);
      ASSERT_FALSE(r) << '"' << path << '"';
      EXPECT_EQ(r.error(), "Invalid file location.") << '"' << path << '"';
    }
  }
}

// A folder that cannot hold files even for root: its "parent" is a regular file.
TEST_F(AtomicWrite, TempFileCreationFailureNamesTheTempPath) {
  write_file(dir / "plain", "not a folder");
  const std::string folder = dir / "plain";
  auto r = write_atomic(folder + "/note.md", "x", std::nullopt);
  ASSERT_FALSE(r);
  expect_error_at_temp_path(r.error(), "Not a directory (os error 20)", folder);
  EXPECT_EQ(read_file(folder), "not a folder");
}

// The file-size limit makes the write into the temporary file itself fail.
TEST_F(AtomicWrite, WriteFailureRemovesTempFileAndLeavesTarget) {
  const std::string path = existing("note.md", "old", 0644);
  // 64 KiB is well above the 4096 bytes allowed below, so the write cannot complete.
  const std::string big(64 * 1024, 'x');

  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG, error 27,
  // and the code under test can report it.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit goes down. The hard limit keeps its value, which lets the process raise
  // the soft one again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = write_atomic(path, big, std::nullopt);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  // The checks wait until limit and handler are restored, because a failed ASSERT leaves the
  // function at once and both settings apply to the whole process.
  ASSERT_FALSE(r);
  expect_error_at_temp_path(r.error(), "File too large (os error 27)", dir.path());
  EXPECT_EQ(read_file(path), "old");
}

// A name too long for the file system: the temporary sibling is created, the target
// cannot be looked at, and the final step of each mode fails with its own text.
TEST_F(AtomicWrite, FinalStepFailureTextPerMode) {
  // The name is 303 bytes long, over the 255 that common Linux file systems allow, while the
  // temporary name is short enough to be created.
  const std::string path = dir / (std::string(300, 'n') + ".md");
  struct Case {
    std::optional<std::string> expected;
    std::string error;
  };
  // Replacing fails at the final rename and says so, creating gives the same text as for a taken
  // name, and the revision mode passes on the bare system error.
  const std::vector<Case> cases = {
      {std::nullopt, "failed to persist temporary file: File name too long (os error 36)"},
      {std::string(), "A file with this name already exists or could not be created."},
      {std::string(hello_rev), "File name too long (os error 36)"},
  };
  for (const auto& c : cases) {
    auto r = write_atomic(path, "x", c.expected);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_THAT(temp_leftovers(dir.path()), IsEmpty()) << c.error;
  }
}

TEST_F(AtomicWrite, MessagesFollowTheLanguageFlag) {
  // No reset is needed at the end, since TearDown restores the saved language.
  set_ui_language(0);
  const std::string note = existing("note.md", "hello", 0644);
  fs::create_directory(dir / "folder");

  auto invalid = write_atomic("/", "x", std::nullopt);
  auto not_regular = write_atomic(dir / "folder", "x", std::nullopt);
  auto taken = write_atomic(note, "x", std::string());
  // Sixty-four letters "a" have the form of a revision but do not match the content "hello".
  auto changed = write_atomic(note, "x", std::string(64, 'a'));
  auto missing = write_atomic(dir / "gone.md", "x", std::string(hello_rev));
  // One success among the five is enough to fail here, before error() is called on a result that
  // holds none.
  ASSERT_FALSE(invalid || not_regular || taken || changed || missing);
  EXPECT_EQ(invalid.error(), "無效的位置");
  EXPECT_EQ(not_regular.error(), "此路徑不是一般檔案");
  EXPECT_EQ(taken.error(), "同名檔案已存在或無法建立檔案");
  EXPECT_EQ(changed.error(), "檔案已在其他地方變更，請另存或重新載入");
  // The system's own words are never translated.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(note), "hello");
}

// Targets that exist but are not regular files are refused in every mode, and the
// entry is left exactly as it was.
enum class Kind { link_to_file, dangling_link, link_to_folder, folder, fifo };
// The test body turns these into the third argument: replace leaves it unset, create passes an
// empty string and revision passes the digest of "hello".
enum class Mode { replace, create, revision };

struct NotRegularCase {
  Kind kind;
  Mode mode;
};

std::string case_name(const ::testing::TestParamInfo<NotRegularCase>& info) {
  // The enumerators serve as indexes, so both arrays must keep the order of their enums. For
  // example, folder is 3 and create is 1, which gives "FolderCreate". The test framework needs
  // each name to be unique.
  static const char* kinds[] = {"LinkToFile", "DanglingLink", "LinkToFolder", "Folder", "Fifo"};
  static const char* modes[] = {"Replace", "Create", "Revision"};
  return std::string(kinds[static_cast<int>(info.param.kind)]) + modes[static_cast<int>(info.param.mode)];
}

// Five kinds in three modes make 15 pairs; leaving out the pipe with a revision gives 14.
std::vector<NotRegularCase> not_regular_cases() {
  std::vector<NotRegularCase> out;
  for (Kind k : {Kind::link_to_file, Kind::dangling_link, Kind::link_to_folder, Kind::folder, Kind::fifo})
    for (Mode m : {Mode::replace, Mode::create, Mode::revision})
      // A write that wrongly read a pipe would hang rather than fail, so the pipe is
      // only tried where the target is never read.
      if (!(k == Kind::fifo && m == Mode::revision)) out.push_back({k, m});
  return out;
}

class AtomicWriteNotRegular : public AtomicWrite, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(AtomicWriteNotRegular, IsRefusedAndLeftUnchanged) {
  const auto [kind, mode] = GetParam();
  // The link's destination holds "hello", so the revision would match if it were followed.
  const std::string real = existing("real.md", "hello", 0644);
  fs::create_directory(dir / "real-folder");
  const std::string target = dir / "target.md";
  // Stays empty for the folder and the pipe, so it also serves below as the sign of whether the
  // target is a link.
  std::string link_to;
  switch (kind) {
    case Kind::link_to_file: link_to = real; break;
    case Kind::dangling_link: link_to = dir / "nowhere.md"; break;
    case Kind::link_to_folder: link_to = dir / "real-folder"; break;
    case Kind::folder: fs::create_directory(target); break;
    case Kind::fifo: ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0); break;
  }
  // A symbolic link can be made without its destination existing, which the dangling case relies
  // on.
  if (!link_to.empty()) fs::create_symlink(link_to, target);

  std::optional<std::string> expected;
  if (mode == Mode::create) expected = "";
  if (mode == Mode::revision) expected = hello_rev;

  auto r = write_atomic(target, "replacement", expected);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "This path does not point to a regular file.");

  // symlink_status describes the link itself; status would follow it and report on the
  // destination.
  const auto status = fs::symlink_status(target);
  if (!link_to.empty()) {
    ASSERT_TRUE(fs::is_symlink(status));
    EXPECT_EQ(fs::read_symlink(target).string(), link_to);
  } else if (kind == Kind::folder) {
    EXPECT_TRUE(fs::is_directory(status));
    EXPECT_TRUE(fs::is_empty(target));
  } else {
    EXPECT_TRUE(fs::is_fifo(status));
  }
  // These checks catch a write that went through the link: it would change real.md, put something
  // into real-folder or create nowhere.md.
  EXPECT_EQ(read_file(real), "hello");
  EXPECT_EQ(mode_bits(real), 0644u);
  EXPECT_TRUE(fs::is_empty(dir / "real-folder"));
  EXPECT_FALSE(exists(dir / "nowhere.md"));
}

INSTANTIATE_TEST_SUITE_P(AllModes, AtomicWriteNotRegular, ::testing::ValuesIn(not_regular_cases()), case_name);

// rename_exclusive takes an open folder and two names relative to it, so the fixture holds a
// descriptor of the temporary folder for the length of a test.
class RenameExclusive : public ::testing::Test {
 protected:
  void SetUp() override {
    fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { ::close(fd); }

  TempDir dir;
  int fd = -1;
};

TEST_F(RenameExclusive, MovesEntryToFreeName) {
  write_file(dir / ".tmpAbc123", "day");
  ASSERT_TRUE(rename_exclusive(fd, ".tmpAbc123", "2024-05-01.md"));
  EXPECT_FALSE(exists(dir / ".tmpAbc123"));
  EXPECT_EQ(read_file(dir / "2024-05-01.md"), "day");
}

TEST_F(RenameExclusive, RefusesExistingNameAndTouchesNeither) {
  write_file(dir / "from.md", "new");
  write_file(dir / "to.md", "old");
  auto r = rename_exclusive(fd, "from.md", "to.md");
  ASSERT_FALSE(r);
  // The error here is the errno number itself, not a message as with write_atomic.
  EXPECT_EQ(r.error(), EEXIST);
  EXPECT_EQ(read_file(dir / "from.md"), "new");
  EXPECT_EQ(read_file(dir / "to.md"), "old");
}

TEST_F(RenameExclusive, AnswersErrnoOfOtherFailures) {
  auto r = rename_exclusive(fd, "missing.md", "to.md");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ENOENT);
  EXPECT_FALSE(exists(dir / "to.md"));
}

// Two programs saving the same file on the same revision at the same moment: at most one
// may succeed, the other must hear that the file changed elsewhere.
TEST_F(AtomicWrite, TwoProcessesOnOneRevisionNeverBothSucceed) {
  const std::string path = dir / "note.md";
  const std::string base(256 * 1024, 'b');  // long enough to hash for a while
  // Becomes nonzero once both writers have succeeded in a round, which ends the loop, since
  // further rounds would add nothing.
  int both = 0;
  for (int round = 0; round < 150 && both == 0; ++round) {
    // Each round starts from the same content, so the revision is valid for whichever child gets
    // there first.
    write_file(path, base);
    const std::string rev = sha256_hex(base);
    // Nothing is ever written to this pipe. A read returns only when every write end is closed, so
    // each child first closes its own copy, and the parent closes the last one after both forks.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(gate[1]);
        char go;
        (void)!::read(gate[0], &go, 1);  // both start when the gate closes
        // The two children write different digits. The exit code carries the result to the parent:
        // 0 for success, 1 for a file changed elsewhere, 2 for another error. _exit ends the child
        // here, so it does not go on into the rest of the test.
        auto r = write_atomic(path, std::string(1000, static_cast<char>('0' + c)), rev);
        ::_exit(r ? 0 : r.error() == text(msg::changed_elsewhere) ? 1 : 2);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int ok = 0;
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      // A crash or exit code 2 stops the test, because losing the race is the only failure
      // allowed.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
      ok += WEXITSTATUS(status) == 0;
    }
    // Zero would be wrong as well: the content matches the revision at the start, so one of the
    // two has to get through.
    EXPECT_EQ(ok, 1) << "round " << round;
    both += ok == 2;
  }
}

}  // namespace
}  // namespace qn

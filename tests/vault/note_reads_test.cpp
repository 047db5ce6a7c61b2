/*
 * Exercises reading, searching and revealing notes against real files in the fixture's folder and
 * its store. Each test writes its files straight to disk, calls a command with the store and the
 * root, and compares the answered value or the exact error text. Tests that look for notes run
 * scan() between writing and searching, because a search answers from what the last scan saw.
 * Reads need no scan. Expected errors are in English, so they depend on the language flag set
 * before each test.
 */
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/sha256.h"
#include "shell/headless/headless_shell.h"
#include "support/open_vault_fixture.h"
#include "support/swapper.h"
#include "vault/note_reads.h"

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn {
namespace {

using test::write_file;

class NoteReadsTest : public ::testing::Test, public test::OpenVaultFixture {
 protected:
  // The expected messages are the English ones, which flag 1 selects. TearDown puts back 0, also
  // after a test that switches the flag itself.
  void SetUp() override { set_ui_language(1); }
  void TearDown() override { set_ui_language(0); }

  // Sorts the answered paths, so expectations are written in sorted order and do not depend on the
  // order search_notes gives.
  std::vector<std::string> search(const std::string& query) {
    auto found = search_notes(store, root, query);
    EXPECT_TRUE(found.has_value()) << found.error();
    std::sort(found->begin(), found->end());
    return found.value_or(std::vector<std::string>{});
  }
};

TEST_F(NoteReadsTest, ReadAnswersTextAndRevisionWithoutSizeLimit) {
  // The CRLF must survive: the text comes back byte for byte, and the revision is the hash of
  // those same bytes.
  write_file(root_dir / "Notes/a.md", "hello\r\nworld");
  auto note = read_note(store, root, "Notes/a.md");
  ASSERT_TRUE(note) << note.error();
  EXPECT_EQ(note->text, "hello\r\nworld");
  EXPECT_EQ(note->rev, sha256_hex("hello\r\nworld"));

  // The 32 MiB limit belongs to scans and writes, not to reading.
  int fd = ::open((root_dir / "big.md").c_str(), O_CREAT | O_WRONLY, 0644);
  // 32 * 1024 * 1024 + 1 bytes, one over the limit. Extending the file fills it with zero bytes,
  // which are valid UTF-8, so the text check does not refuse it.
  ASSERT_EQ(::ftruncate(fd, 33'554'433), 0);
  ::close(fd);
  auto big = read_note(store, root, "big.md");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->text.size(), 33'554'433u);
}

TEST_F(NoteReadsTest, ReadFailures) {
  write_file(root_dir / "bad.md", "\xff\xfe");
  // A pipe in a note's place is refused at once; opened as a file, it would wait for a writer.
  ASSERT_EQ(::mkfifo((root_dir / "pipe.md").c_str(), 0600), 0);
  // The name passes the Markdown rule, so the refusal has to come from opening or reading the
  // entry.
  std::filesystem::create_directory(root_dir / "dir.md");
  // The root is part of each case because the last one varies it. A trailing slash names the same
  // directory on disk, yet it is refused: callers must pass the root exactly as it was opened.
  struct Case {
    std::string root, path, error;
  } cases[] = {
      {root, "gone.md", "No such file or directory (os error 2)"},
      {root, "bad.md", "stream did not contain valid UTF-8"},
      {root, "pipe.md", "This path does not point to a regular file."},
      {root, "dir.md", "Is a directory (os error 21)"},
      {root, "../x.md", "Notes must be Markdown files inside your notes folder."},
      {root, "a.txt", "Notes must be Markdown files inside your notes folder."},
      {root + "/", "a.md", "The notes folder changed. This action was canceled."},
  };
  for (const auto& c : cases) {
    auto note = read_note(store, c.root, c.path);
    ASSERT_FALSE(note) << c.path;
    EXPECT_EQ(note.error(), c.error) << c.path;
  }
}

// A folder or a note of the notes folder swapped back and forth for a link to outside
// while it is read: the read may fail, but never answers the outside file's text.
TEST_F(NoteReadsTest, AnEntrySwappedForALinkNeverAnswersTheOutsideText) {
  test::TempDir outside;
  write_file(outside / "n.md", "outside");
  write_file(root_dir / "sub/n.md", "inside");
  write_file(root_dir / "n.md", "inside");
  std::filesystem::create_directory_symlink(outside.path(), root_dir / "sublink");
  std::filesystem::create_symlink(outside / "n.md", root_dir / "nlink.md");
  // The first case swaps a parent folder of the note, the second the note itself, so both the walk
  // down and the final open are covered.
  struct Case {
    std::string swapped, link, read;
  } cases[] = {{"sub", "sublink", "sub/n.md"}, {"n.md", "nlink.md", "n.md"}};
  for (const auto& c : cases) {
    // Only the outside text counts as a leak. A failed read or the inside text is an acceptable
    // answer during a swap.
    int leaked = test::answers_while_swapping(root_dir / c.swapped, root_dir / c.link, 2000, [&] {
      auto note = read_note(store, root, c.read);
      return note && note->text == "outside";
    });
    EXPECT_EQ(leaked, 0) << c.swapped;
  }
}

TEST_F(NoteReadsTest, CommandsNeedAnOpenFolder) {
  // This store never opens a folder. The answer is about the folder even though a.md does not
  // exist either.
  Store empty(config_dir.path());
  HeadlessShell shell;
  EXPECT_EQ(read_note(empty, root, "a.md").error(), "Open a notes folder first.");
  EXPECT_EQ(search_notes(empty, root, "abc").error(), "Open a notes folder first.");
  EXPECT_EQ(reveal_in_finder(shell, empty, root, std::nullopt).error(), "Open a notes folder first.");
  set_ui_language(0);
  EXPECT_EQ(search_notes(empty, root, "abc").error(), "尚未開啟資料夾");
}

TEST_F(NoteReadsTest, ShortQueriesScanTextAndPathsIgnoringAsciiCase) {
  // The capital Ü matters: "ün" finds nothing because Ü is not folded to ü.
  write_file(root_dir / "Notes/cafe.md", "Ünïcode 咖啡 shop");
  write_file(root_dir / "Notes/xy.md", "nothing here");
  write_file(root_dir / "Notes/other.md", "ÜBER");
  scan();
  EXPECT_EQ(search("咖啡"), std::vector<std::string>{"Notes/cafe.md"});
  EXPECT_EQ(search("XY"), std::vector<std::string>{"Notes/xy.md"});  // found in the path
  EXPECT_EQ(search("SH"), std::vector<std::string>{"Notes/cafe.md"});
  // lower() folds ASCII only.
  EXPECT_EQ(search("ün"), std::vector<std::string>{});
  // An empty query matches every note.
  EXPECT_EQ(search("").size(), 3u);
}

TEST_F(NoteReadsTest, LongQueriesAreOnePhraseOfTheFullTextIndex) {
  // Only a.md has the quote marks, so the quoted query shows that they are searched as plain text.
  // Likewise -, *, OR, the colon and the brackets in c.md must not act as query operators.
  write_file(root_dir / "a.md", "She said \"hello there\" twice");
  write_file(root_dir / "b.md", "hello there without quotes");
  write_file(root_dir / "c.md", "Grüße AUS Köln; a-b* OR c:d (x)");
  write_file(root_dir / "d.md", "三個字的中文");
  scan();
  EXPECT_EQ(search("\"hello there\""), std::vector<std::string>{"a.md"});
  EXPECT_EQ(search("HELLO THERE"), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(search("grüße aus"), std::vector<std::string>{"c.md"});  // beyond ASCII too
  EXPECT_EQ(search("a-b* OR c:d (x)"), std::vector<std::string>{"c.md"});
  EXPECT_EQ(search("字的中"), std::vector<std::string>{"d.md"});
  EXPECT_EQ(search("nowhere at all"), std::vector<std::string>{});
}

TEST_F(NoteReadsTest, AQueryAsLongAsAHugeNoteIsAnsweredExactly) {
  write_file(root_dir / "x.md", std::string(100000, 'x'));
  write_file(root_dir / "y.md", std::string(50, 'x') + "y");
  scan();
  EXPECT_EQ(search(std::string(100000, 'x')), std::vector<std::string>{"x.md"});
  EXPECT_EQ(search(std::string(100000, 'X')), std::vector<std::string>{"x.md"});
  // Neither note matches: x.md has no y, and y.md has only 50 x before its y. Comparing just the
  // beginning of the query would wrongly answer x.md, here and for the query one character longer
  // than the note.
  EXPECT_EQ(search(std::string(99999, 'x') + "y"), std::vector<std::string>{});
  EXPECT_EQ(search(std::string(50, 'X') + "Y"), std::vector<std::string>{"y.md"});
  EXPECT_EQ(search(std::string(100001, 'x')), std::vector<std::string>{});
}

TEST_F(NoteReadsTest, LongPhrasesAreConfirmedWholeWithTheIndexCaseRule) {
  const std::string start = "Die Grüße aus Köln kamen heute früh an, ";  // more than the matched piece
  write_file(root_dir / "a.md", start + "mit der Post.");
  write_file(root_dir / "b.md", start + "per Boten.");
  write_file(root_dir / "Köln grüße aus der ferne, ein langer name.md", "body");
  scan();
  // Case folding goes letter by letter, so SS does not match ß. The next query keeps ß and is
  // found, with Ö and Ü folded.
  EXPECT_EQ(search("DIE GRÜSSE AUS KÖLN KAMEN HEUTE FRÜH AN, MIT DER POST."), std::vector<std::string>{});
  EXPECT_EQ(search("die grüße AUS KÖLN kamen heute FRÜH an, mit der post."), std::vector<std::string>{"a.md"});
  EXPECT_EQ(search(start), (std::vector<std::string>{"a.md", "b.md"}));
  // Found in the path, never across path and text.
  EXPECT_EQ(search("köln grüße aus der ferne, ein langer name"),
            std::vector<std::string>{"Köln grüße aus der ferne, ein langer name.md"});
  // Joining path and text would produce exactly this string, so an empty answer shows they are
  // compared separately.
  EXPECT_EQ(search("köln grüße aus der ferne, ein langer name.mdbody"), std::vector<std::string>{});
}

TEST_F(NoteReadsTest, SearchAnswersAtMost120Paths) {
  for (int i = 0; i < 130; ++i) write_file(root_dir / ("n" + std::to_string(i) + ".md"), "common words");
  scan();
  EXPECT_EQ(search("common").size(), 120u);
  EXPECT_EQ(search("co").size(), 120u);
  // 53 characters, counting the trailing spaces. The first 130 notes lack those spaces, so only
  // the new ones match, and only after the second scan.
  const std::string long_query = "common words " + std::string(40, ' ');
  for (int i = 0; i < 130; ++i) write_file(root_dir / ("m" + std::to_string(i) + ".md"), long_query);
  scan();
  EXPECT_EQ(search(long_query).size(), 120u);
}

TEST_F(NoteReadsTest, RevealOpensTheFolderOrShowsAReadableNote) {
  HeadlessShell shell;
  write_file(root_dir / "Notes/a.md", "text");
  // The first byte of a two-byte UTF-8 sequence with the second missing.
  write_file(root_dir / "bad.md", "\xc3");
  ASSERT_TRUE(reveal_in_finder(shell, store, root, std::nullopt));
  ASSERT_TRUE(reveal_in_finder(shell, store, root, "Notes/a.md"));
  EXPECT_EQ(reveal_in_finder(shell, store, root, "bad.md").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(reveal_in_finder(shell, store, root, "missing.md").error(), "No such file or directory (os error 2)");
  // Exactly two calls: the refused notes never reach the shell.
  EXPECT_EQ(shell.system_calls(),
            (std::vector<std::string>{"open " + root, "reveal " + root + "/Notes/a.md"}));
}

}  // namespace
}  // namespace qn

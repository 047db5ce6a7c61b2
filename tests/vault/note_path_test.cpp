#include "vault/note_path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/temp_dir.h"
#include "vault/store.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::TempDir;
using test::write_file;

constexpr const char* not_markdown = "Notes must be Markdown files inside your notes folder.";
constexpr const char* not_found = "No such file or directory (os error 2)";

class NotePath : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_language_ = ui_language();
    set_ui_language(1);
    vault.root = dir.path();
  }
  void TearDown() override { set_ui_language(saved_language_); }

  // Everything under the root, relative to it, so a test can see that nothing was made.
  std::vector<std::string> tree() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      out.push_back(fs::relative(e.path(), dir.path()).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir;
  Vault vault;

 private:
  std::uint8_t saved_language_ = 0;
};

TEST_F(NotePath, AcceptedPathsResolveUnderTheRoot) {
  struct Case {
    const char* rel;
    const char* resolved;
  };
  const Case cases[] = {
      {"a.md", "/a.md"},            // the root itself is inside
      {"Notes/a.MD", "/Notes/a.MD"},  // extension case does not matter
      {"x.Md", "/x.Md"},
      {"a//b.md", "/a/b.md"},
      {"a/./b.md", "/a/b.md"},
      {"v1.2/c d.md", "/v1.2/c d.md"},  // dots and spaces inside names are fine
  };
  for (const auto& c : cases) {
    auto r = resolve_note_path(vault, c.rel, true);
    ASSERT_TRUE(r) << c.rel << ": " << r.error();
    EXPECT_EQ(*r, dir.path() + c.resolved) << c.rel;
  }
}

TEST_F(NotePath, RefusesWhatIsNotAMarkdownNoteInTheFolder) {
  const char* cases[] = {
      "a.markdown", "a.md.txt", "md", ".md", "a.", "a.mdx", "a.m",  // extension
      ".hidden/a.md", "a/.b.md", "a/.git/c.md", "a/.../b.md",        // hidden components
      "a/../b.md", "../a.md", "..",                                   // climbing out
      "./a.md", "/a.md", "/",                                         // absolute or starting at "."
      "",
  };
  for (const char* rel : cases) {
    auto r = resolve_note_path(vault, rel, true);
    ASSERT_FALSE(r) << '"' << rel << "\" resolved to " << *r;
    EXPECT_EQ(r.error(), not_markdown) << '"' << rel << '"';
  }
  // Refused paths create no folders, even with create_parents on.
  EXPECT_THAT(tree(), ::testing::IsEmpty());
}

TEST_F(NotePath, SymbolicLinksOnTheWayAreSkippedEvenWhenPointingInside) {
  fs::create_directory(dir / "real");
  write_file(dir / "real/n.md", "note");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  fs::create_symlink(dir / "real/n.md", dir / "alias.md");
  fs::create_symlink(dir / "real/none.md", dir / "dangling.md");
  fs::create_directory(dir / "deep");
  fs::create_directory_symlink(dir / "real", dir / "deep/linked");

  for (const char* rel : {"linked/n.md", "linked/new/x.md", "alias.md", "dangling.md", "deep/linked/n.md"}) {
    for (bool create : {false, true}) {
      auto r = resolve_note_path(vault, rel, create);
      ASSERT_FALSE(r) << rel << " create=" << create << " resolved to " << *r;
      EXPECT_EQ(r.error(), "Symbolic links are skipped.") << rel;
    }
  }
  // Nothing was created through the link.
  EXPECT_FALSE(exists(dir / "real/new"));
}

TEST_F(NotePath, MissingFolderWithoutCreateParentsAnswersNotFound) {
  auto r = resolve_note_path(vault, "later/sub/x.md", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), not_found);
  EXPECT_FALSE(exists(dir / "later"));
}

TEST_F(NotePath, CreateParentsMakesTheFolders) {
  auto r = resolve_note_path(vault, "later/sub/x.md", true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, dir / "later/sub/x.md");
  EXPECT_TRUE(fs::is_directory(dir / "later/sub"));
  // The note itself is the caller's to create.
  EXPECT_FALSE(exists(dir / "later/sub/x.md"));
}

TEST_F(NotePath, CreateParentsNeverMakesAVanishedRootAgain) {
  // An unmounted drive must not come back as an empty notes folder.
  fs::remove(dir.path());
  for (const char* rel : {"a.md", "later/sub/x.md"}) {
    auto r = resolve_note_path(vault, rel, true);
    ASSERT_FALSE(r) << rel << " resolved to " << *r;
    EXPECT_EQ(r.error(), not_found) << rel;
    EXPECT_FALSE(exists(dir.path())) << rel;
  }
}

TEST_F(NotePath, ExistingFolderNeedsNoCreationAndTheNoteNeedNotExist) {
  fs::create_directory(dir / "inbox");
  auto r = resolve_note_path(vault, "inbox/todo.md", false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, dir / "inbox/todo.md");
}

TEST_F(NotePath, FolderCreationFailureAnswersTheSystemText) {
  write_file(dir / "file.md", "a note, not a folder");
  auto r = resolve_note_path(vault, "file.md/sub/x.md", true);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), ::testing::MatchesRegex(".+ \\(os error [0-9]+\\)"));
}

// The root is normally canonical, which makes the containment check hard to reach. Here
// it is left as a link to a sibling whose name merely starts with the root's name, so a
// parent that canonicalises into the sibling must be refused by a component-wise
// comparison (a text-prefix comparison would let it through).
TEST_F(NotePath, ParentCanonicalisingOutsideTheRootIsRefused) {
  fs::create_directory(dir / "notes2");
  fs::create_directory_symlink(dir / "notes2", dir / "notes");
  vault.root = dir / "notes";
  for (const char* rel : {"a.md", "sub/a.md"}) {
    auto r = resolve_note_path(vault, rel, true);
    ASSERT_FALSE(r) << rel << " resolved to " << *r;
    EXPECT_EQ(r.error(), "This path is outside your notes folder.") << rel;
  }
}

TEST_F(NotePath, MessagesFollowTheLanguageFlag) {
  set_ui_language(0);
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");

  auto refused = resolve_note_path(vault, "a.txt", true);
  auto linked = resolve_note_path(vault, "linked/a.md", true);
  auto missing = resolve_note_path(vault, "nope/a.md", false);
  ASSERT_FALSE(refused || linked || missing);
  EXPECT_EQ(refused.error(), "筆記必須是根資料夾內的 Markdown 檔案");
  EXPECT_EQ(linked.error(), "略過符號連結");
  EXPECT_EQ(missing.error(), not_found);  // the system's words stay untranslated

  fs::create_directory(dir / "notes2");
  fs::create_directory_symlink(dir / "notes2", dir / "notes");
  vault.root = dir / "notes";
  auto outside = resolve_note_path(vault, "a.md", true);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "超出筆記範圍");
}

}  // namespace
}  // namespace qn

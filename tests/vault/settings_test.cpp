// The settings file of an open notes folder: reading and guarded writing on real files,
// the daily folder list the text implies, and the tag-registry migration with its backup.
#include "vault/settings.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/local_time.h"
#include "core/messages.h"
#include "support/open_vault_fixture.h"
#include "support/swapper.h"
#include "support/temp_dir.h"
#include "vault/store.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::read_file;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Folders = std::vector<std::string>;

// A missing folder, or a path that is not a folder, gives an empty list rather than an exception.
// The names are sorted because directory_iterator yields them in no fixed order, and callers
// compare the result with exact lists.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  if (!fs::is_directory(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper: the test
// is marked as failed, but the calling test body carries on.
void make_symlink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

// Shared fixture for the file-based tests. The helpers that touch the vault take its lock for one
// call and drop it on return, so no test body holds the lock between steps. Tests go in either
// through load, which calls the settings function on the locked vault, or through update, which
// runs the whole command with the store and the root path.
class Settings : public ::testing::Test {
 protected:
  // The UI language is global to the process. English is chosen here so that messages have one
  // known wording, and TearDown puts back 0 so that the choice does not leak into the next test.
  void SetUp() override { set_ui_language(1); }
  void TearDown() override { set_ui_language(0); }

  // Without json this reads, with json it writes, and with expected the write goes through only if
  // the file still holds that text. Neither the root check nor the migration of update_settings is
  // reached this way.
  Result<std::string> load(std::optional<std::string> json = std::nullopt,
                           std::optional<std::string> expected = std::nullopt) {
    auto guard = fx.store.vault.lock();
    return load_or_save_settings(***guard, json, expected);
  }
  // Works on the given text alone, so the parsing and naming rules can be tried without a settings
  // file.
  Result<Folders> folders_from(std::string_view text) {
    auto guard = fx.store.vault.lock();
    return daily_folders_from_settings(***guard, text);
  }
  // Returns a copy, because the lock is gone once the helper returns and the vault's own list may
  // be replaced by the next read or write.
  Folders daily_folders() {
    auto guard = fx.store.vault.lock();
    return (**guard)->daily_folders;
  }
  // Changes which folder under the root the vault uses for its data. data_folder() and
  // settings_file() below do not follow this change, so tests that call it spell out their paths
  // with root().
  void use_data_dir(const std::string& name) {
    auto guard = fx.store.vault.lock();
    (**guard)->data_dir = name;
  }
  // Takes no lock here, unlike load: the whole store is handed to the command. The arguments are
  // in the command's order, so the migration text comes before the expected text, and a plain
  // guarded write has to pass std::nullopt in between.
  Result<std::string> update(std::optional<std::string> json, std::optional<std::string> migration_from = std::nullopt,
                             std::optional<std::string> expected = std::nullopt) {
    return update_settings(fx.store, fx.root, std::move(json), std::move(migration_from), std::move(expected));
  }

  std::string root(std::string_view rel) const { return fx.root_dir / rel; }
  std::string data_folder() const { return root(".quillnest"); }
  std::string settings_file() const { return data_folder() + "/settings.json"; }
  // Files of the data folder other than settings.json: backups, or a stray temporary file.
  std::vector<std::string> extra_files() const {
    // A data folder that does not exist also yields an empty list, so an IsEmpty check on this
    // result does not show that the folder is there.
    auto names = names_in(data_folder());
    std::erase(names, "settings.json");
    return names;
  }

  // GoogleTest builds a new fixture object for each test, so each one starts with its own opened
  // folder and a daily folder list of just "Daily".
  test::OpenVaultFixture fx;
};

// The same failures in both UI languages: the flag is read when the failure happens.
class SettingsMessage : public Settings, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  // Replaces the SetUp of Settings without calling it, since the parameter picks the language. The
  // inherited TearDown still runs and resets it.
  void SetUp() override { set_ui_language(GetParam()); }
  // Picks the wording from the test parameter rather than from the global flag, so a message
  // produced in the wrong language shows up as a mismatch.
  std::string want(const Message& m) const { return std::string(GetParam() ? m.en : m.zh); }
};

// Runs every SettingsMessage test twice, with 1 for English and 0 for Chinese. The lambda supplies
// the suffix of the test name, which must be unique and made of plain letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsMessage, ::testing::Values(std::uint8_t{1}, std::uint8_t{0}),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

// --- folder names ----------------------------------------------------------------------

TEST(FolderName, AcceptsOrdinaryNames) {
  // Several of these sit right beside a refused name: "Notes.apps" and "targets" are one letter
  // longer than a refused form, while "Diary.APP" and "Node_modules" show that the comparison
  // respects case.
  for (std::string_view name : {"Daily", "日記", "My Notes", "a.b", "Notes.apps", "Diary.APP", "Node_modules",
                                "targets", "x.", "a-b_c", "#journal"})
    EXPECT_TRUE(is_valid_folder_name(name)) << name;
}

TEST(FolderName, RefusesWhatCannotBeOneVisibleFolder) {
  // The groups are: empty, white space at either end including Unicode spaces, leading dot, the
  // .app ending, two reserved names, separators, and control characters up to U+009F. The letter
  // after each hex escape is z on purpose: \x takes as many hex digits as follow, so "\x01b" would
  // be read as a single character.
  for (std::string_view name : {"", " Daily", "Daily ", "\tDaily", "Daily\n", "\u3000日記", "Daily\u00a0",
                                "\u2028x", ".hidden", ".", "..", "Daily.app", ".app", "node_modules", "target",
                                "a/b", "/", "a:b", "a\\b", "a\tb", "a\x01z", "a\x7fz", "a\u0080z", "a\u0085z",
                                "a\u009fz"})
    EXPECT_FALSE(is_valid_folder_name(name)) << '"' << name << '"';
  // The length is given explicitly because building a string_view from a plain literal stops at
  // the NUL, which would test the valid name "a" instead.
  EXPECT_FALSE(is_valid_folder_name(std::string_view("a\0b", 3)));
  // 0xC3 opens a two-byte UTF-8 sequence, and here the string ends before the second byte.
  EXPECT_FALSE(is_valid_folder_name("caf\xc3"));  // not UTF-8
  EXPECT_TRUE(is_valid_folder_name("a\u00a0b"));  // white space inside is fine
  EXPECT_TRUE(is_valid_folder_name("a\u00a1b"));  // just past the C1 controls
}

// --- the daily folder list ---------------------------------------------------------------

TEST_F(Settings, DailyFolderListComesFromFolderThenHistoryThenDaily) {
  struct Case {
    std::string text;
    Folders want;
  };
  // The current folder comes first, then the usable history in its own order, then "Daily" unless
  // it is already there. In the third row "Journal" leads, "Old" is kept, the second "Journal" is
  // a duplicate, " Lead" is dropped for its leading space, and "Daily" closes the list. With no
  // current folder "Daily" leads, so a history of "Old" gives Daily, Old. A JSON array is read by
  // position: folder first, history second.
  const std::vector<Case> cases{
      {"{}", {"Daily"}},
      {R"({"dailyFolder":null})", {"Daily"}},
      {R"({"dailyFolder":"Journal","dailyHistory":["Old","Journal"," Lead"]})", {"Journal", "Old", "Daily"}},
      {R"({"dailyFolder":"Journal","dailyHistory":["Daily","Old"]})", {"Journal", "Daily", "Old"}},
      {R"({"dailyHistory":["Old"]})", {"Daily", "Old"}},
      {R"({"dailyFolder":"J","dailyHistory":[".x","a/b","x.app","node_modules","target","","a:b"]})",
       {"J", "Daily"}},
      {R"({"pins":["a.md"],"dailyFolder":"J","tagColors":{"x":1},"registeredTags":[]})", {"J", "Daily"}},
      {"[]", {"Daily"}},
      {R"(["Journal"])", {"Journal", "Daily"}},
      {R"([null,["Old"]])", {"Daily", "Old"}},
      {" \n{\"dailyFolder\":\"日記\"}\n ", {"日記", "Daily"}},
  };
  for (const auto& c : cases) {
    auto folders = folders_from(c.text);
    ASSERT_TRUE(folders) << c.text << ": " << folders.error();
    EXPECT_EQ(*folders, c.want) << c.text;
  }
}

TEST_F(Settings, FolderOnDiskIsLookedAtWithoutFollowingLinks) {
  fs::create_directories(root("Journal"));
  fs::create_directories(root("Real"));
  make_symlink(root("Real"), root("Linked"));
  // Deriving the list from text does not refuse a name that is a link on disk, so "Linked" keeps
  // its place at the front. The refusal belongs to writing:
  // NewDailyFolderNameTakenByANonFolderIsRefused covers a new current folder that is a link.
  auto folders = folders_from(R"({"dailyFolder":"Linked","dailyHistory":["Journal"]})");
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_THAT(*folders, ElementsAre("Linked", "Journal", "Daily"));
}

// The same bad names are dropped silently when they stand in dailyHistory, but as dailyFolder they
// fail the whole text.
TEST_P(SettingsMessage, InvalidCurrentDailyFolderIsRefused) {
  for (std::string name : {".journal", "a/b", "Notes.app", "node_modules", "target", "", " x", "a\\b"}) {
    // A backslash has to be doubled inside a JSON string. Left single, a\b would decode to "a"
    // followed by a backspace character, and the test would exercise the control-character rule
    // instead of the backslash rule.
    std::string text = R"({"dailyFolder":")" + (name == "a\\b" ? std::string("a\\\\b") : name) + "\"}";
    auto folders = folders_from(text);
    ASSERT_FALSE(folders) << text;
    EXPECT_EQ(folders.error(), want(msg::single_folder_name)) << text;
  }
}

TEST_F(Settings, TextThatIsNotDailySettingsAnswersTheReadersMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Null is allowed for dailyFolder but not for dailyHistory, which must be a list whenever it is
  // present. In the first row the n looks like the start of null, so the error falls on the second
  // character. In the array form a third element is refused, even though unknown keys are ignored
  // in the object form.
  const std::vector<Case> cases{
      {"not json", "expected ident at line 1 column 2"},
      {"{\"dailyFolder\":\"a\"} x", "trailing characters"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"dailyHistory":"Old"})", "invalid type: string \"Old\", expected a sequence in struct DailySettings"},
      {R"({"dailyHistory":null})", "invalid type: null, expected a sequence in struct DailySettings"},
      {R"({"dailyHistory":["a",3]})", "invalid type: integer `3`, expected a string in struct DailySettings"},
      {R"({"dailyFolder":5})", "invalid type: integer `5`, expected a string in struct DailySettings"},
      {R"({"dailyFolder":"a","dailyFolder":"b"})", "duplicate field `dailyFolder` in struct DailySettings"},
      {R"(["a",[],1])", "invalid length 3, expected struct DailySettings with at most 2 elements"},
      {R"("Daily")", "invalid type: string \"Daily\", expected struct DailySettings"},
  };
  for (const auto& c : cases) {
    auto folders = folders_from(c.text);
    ASSERT_FALSE(folders) << c.text;
    EXPECT_THAT(folders.error(), HasSubstr(c.message)) << c.text;
    // Each message must also carry a position, including those whose expected fragment above
    // leaves it out.
    EXPECT_THAT(folders.error(), HasSubstr(" at line ")) << c.text;
  }
}

// --- reading -------------------------------------------------------------------------------

TEST_F(Settings, ReadingWithoutAFileAnswersEmptyObjectAndKeepsTheList) {
  auto text = load();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "{}");
  EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
  EXPECT_FALSE(exists(data_folder()));  // reading creates nothing

  // A list set by an earlier read survives the file's disappearance.
  write_file(settings_file(), R"({"dailyFolder":"Journal"})");
  ASSERT_TRUE(load());
  fs::remove(settings_file());
  // The "{}" answered for an absent file is not applied as settings. If it were, the list would
  // shrink to "Daily" here and "Journal" would be lost.
  EXPECT_EQ(load().value_or("?"), "{}");
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));
}

TEST_F(Settings, AStatusThatCannotBeReadAnswersTheSystemTextNotEmptyObject) {
  // 300 bytes exceed the 255 that Linux file systems commonly allow for one name, so the lookup
  // fails with error 36 rather than with "not found". Treating every failed lookup as an absent
  // file would answer "{}" on the read, and on the second pass would let the write expecting "{}"
  // go ahead.
  use_data_dir(std::string(300, 'x'));  // a name the file system cannot look up
  for (auto expected : {std::optional<std::string>(), std::optional<std::string>("{}")}) {
    auto text = expected ? load(std::string("{}"), expected) : load();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "File name too long (os error 36)");
  }
}

TEST_F(Settings, ReadingAnswersTheTextAsStoredAndRefreshesTheList) {
  // The line breaks, the key unrelated to daily folders and the final newline must all come back
  // unchanged: callers hand this text back as the expected text of a guarded write, which is
  // compared byte for byte.
  const std::string stored = "{\n  \"tagColors\": {},\n  \"dailyFolder\": \"Journal\",\n  \"dailyHistory\": [\"Old\"]\n}\n";
  write_file(settings_file(), stored);
  auto text = load();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, stored);
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Old", "Daily"));
}

TEST_F(Settings, LegacyDataFolderIsTheOneRead) {
  // Both folders hold a settings file, so the answer shows which one was used. The write further
  // down must go to the same folder and leave the other file alone.
  use_data_dir(".tallowmere");
  write_file(root(".quillnest/settings.json"), R"({"dailyFolder":"New"})");
  write_file(root(".tallowmere/settings.json"), R"({"dailyFolder":"Legacy"})");
  EXPECT_EQ(load().value_or("?"), R"({"dailyFolder":"Legacy"})");
  EXPECT_THAT(daily_folders(), ElementsAre("Legacy", "Daily"));

  ASSERT_TRUE(load(R"({"dailyFolder":"Legacy2"})"));
  EXPECT_EQ(read_file(root(".tallowmere/settings.json")), R"({"dailyFolder":"Legacy2"})");
  EXPECT_EQ(read_file(root(".quillnest/settings.json")), R"({"dailyFolder":"New"})");
}

TEST_P(SettingsMessage, UnreadableSettingsFailAndKeepTheList) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The second text is exactly 15 bytes long: one brace, 13 for the quoted key and one colon,
  // hence column 15. The third is sound JSON and fails only on the folder name, so that message
  // depends on the UI language while the first two do not.
  const std::vector<Case> cases{
      {"{\"dailyFolder\":\"caf\xc3\"}", "stream did not contain valid UTF-8"},
      {"{\"dailyFolder\":", "EOF while parsing a value at line 1 column 15"},
      {R"({"dailyFolder":".hidden"})", want(msg::single_folder_name)},
  };
  for (const auto& c : cases) {
    write_file(settings_file(), c.bytes);
    auto text = load();
    ASSERT_FALSE(text) << c.bytes;
    EXPECT_EQ(text.error(), c.error);
    EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
  }
}

TEST_F(Settings, SettingsPathThatIsAFolderAnswersTheSystemText) {
  // This makes settings.json itself a folder. Something does exist at the path, so the read must
  // report it instead of answering "{}" as for an absent file.
  fs::create_directories(settings_file());
  auto text = load();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Is a directory (os error 21)");
}

// --- symbolic links ----------------------------------------------------------------------

TEST_P(SettingsMessage, LinkedDataFolderOrFileIsRefusedForEveryUse) {
  test::TempDir elsewhere;
  write_file(elsewhere / "settings.json", R"({"dailyFolder":"Outside"})");

  for (bool link_folder : {true, false}) {
    // On the second round the data folder is still a link. remove_all deletes the link itself and
    // does not descend into its target, so the file in elsewhere survives for the next case.
    fs::remove_all(data_folder());
    if (link_folder) {
      make_symlink(elsewhere.path(), data_folder());
    } else {
      fs::create_directories(data_folder());
      make_symlink(elsewhere / "settings.json", settings_file());
    }
    SCOPED_TRACE(link_folder ? "data folder linked" : "settings file linked");
    // A plain read, a plain write, a guarded write, the command's read and a migration. The
    // guarded write and the migration name exactly the text of the outside file, so a mismatch
    // cannot be what stops them: only the link can.
    for (auto result : {load(), load("{}"), load("{}", R"({"dailyFolder":"Outside"})"), update(std::nullopt),
                        update("{}", R"({"dailyFolder":"Outside"})")}) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), want(msg::settings_symlink));
    }
    EXPECT_EQ(read_file(elsewhere / "settings.json"), R"({"dailyFolder":"Outside"})");
    // No backup or temporary file may have been left next to the outside file either.
    EXPECT_THAT(names_in(elsewhere.path()), ElementsAre("settings.json"));
    EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
  }
}

TEST_F(Settings, DanglingSettingsLinkIsRefusedToo) {
  fs::create_directories(data_folder());
  // To a check that follows links this path looks absent, and creating a file through the link
  // would make nowhere.json. The link itself has to be noticed.
  make_symlink(root("nowhere.json"), settings_file());
  auto written = load("{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), text(msg::settings_symlink));
  EXPECT_FALSE(exists(root("nowhere.json")));
}

// The data folder or the settings file swapped back and forth for a link to outside
// while the settings are read: a read may fail, but never answers the outside text.
TEST_F(Settings, AnEntrySwappedForALinkNeverAnswersTheOutsideText) {
  test::TempDir outside;
  const std::string outside_text = R"({"dailyFolder":"Outside"})";
  write_file(outside / "settings.json", outside_text);
  // The genuine file holds "{}", which differs from the outside text, so the two answers can be
  // told apart. Both links are placed inside the notes folder, next to what they are swapped with,
  // because a rename cannot cross file systems.
  write_file(settings_file(), "{}");
  fs::create_directory_symlink(outside.path(), root(".swap"));
  make_symlink(outside / "settings.json", data_folder() + "/swap.json");
  // Two separate parts of the path are attacked by the swap: the folder that holds the file, then
  // the file inside it. Guarding only the last part would still let the first case through.
  struct Case {
    std::string swapped, link;
  } cases[] = {{data_folder(), root(".swap")}, {settings_file(), data_folder() + "/swap.json"}};
  for (const auto& c : cases) {
    int leaked = test::answers_while_swapping(c.swapped, c.link, 2000, [&] {
      auto text = update(std::nullopt);
      return text && *text == outside_text;
    });
    EXPECT_EQ(leaked, 0) << c.swapped;
  }
}

// --- bounds and byte-order marks -------------------------------------------------------

TEST_F(Settings, AByteOrderMarkIsSkippedAndKeptOutOfTheRevision) {
  const std::string text = R"({"dailyFolder":"Journal"})";
  // These three bytes are the UTF-8 byte-order mark. They are dropped before the text is parsed,
  // answered or compared, so the caller never sees them.
  write_file(settings_file(), "\xEF\xBB\xBF" + text);
  EXPECT_EQ(update(std::nullopt).value_or("?"), text);
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));
  // The page writes against the text it was given; the file on disk still has its mark.
  auto written = update(R"({"dailyFolder":"Journal","pins":[]})", std::nullopt, text);
  ASSERT_TRUE(written) << written.error();
  // The new text is stored as sent, so the mark disappears from the file with this write.
  EXPECT_EQ(read_file(settings_file()), R"({"dailyFolder":"Journal","pins":[]})");
}

// The migration is matched against the text without the mark, yet the backup must equal the file
// as it was on disk, mark included. Saving the migration_from text instead would lose those three
// bytes.
TEST_F(Settings, AMigrationOfAFileWithAByteOrderMarkBacksUpItsBytes) {
  const std::string text = R"({"groups":[]})";
  write_file(settings_file(), "\xEF\xBB\xBF" + text);
  auto migrated = update(R"({"registeredTags":[]})", text);
  ASSERT_TRUE(migrated) << migrated.error();
  auto backups = extra_files();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file(data_folder() + "/" + backups[0]), "\xEF\xBB\xBF" + text);
}

TEST_P(SettingsMessage, SettingsBeyondTheBoundsAreRefusedAndLeftAsTheyAre) {
  // Builds a JSON array of n equal items, for example list(3, "1") gives [1,1,1].
  auto list = [](std::size_t n, std::string_view item) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::string(item);
    return out + "]";
  };
  // A null error means the text must be accepted, which pins the tag limit from both sides: 10,000
  // pass and 10,001 fail. Tags inside groups are counted too, not just registered ones. The last
  // text has 4,194,304 x characters plus 8 bytes of JSON around them, just over 4 MB.
  struct Case {
    std::string name, text;
    const Message* error;
  } cases[] = {
      {"10,000 tags", R"({"registeredTags":)" + list(10'000, R"("t")") + "}", nullptr},
      {"10,001 tags", R"({"registeredTags":)" + list(10'001, R"("t")") + "}", &msg::settings_too_many},
      {"1,001 groups", R"({"groups":)" + list(1'001, R"({"name":"g","tags":[]})") + "}", &msg::settings_too_many},
      {"10,001 tags in groups", R"({"groups":[{"name":"g","tags":)" + list(10'001, R"("t")") + "}]}",
       &msg::settings_too_many},
      {"10,001 pins", R"({"pins":)" + list(10'001, R"("p.md")") + "}", &msg::settings_too_many},
      {"over 4 MB", R"({"x":")" + std::string(4 * 1024 * 1024, 'x') + R"("})", &msg::settings_too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(settings_file(), c.text);
    auto read = update(std::nullopt);
    // The expected text is what the file already holds, so a refusal can only come from the bounds
    // and not from the check for a changed file.
    auto written = update(c.text, std::nullopt, c.text);
    if (!c.error) {
      EXPECT_TRUE(read && written);
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), want(*c.error));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), want(*c.error));
    EXPECT_EQ(read_file(settings_file()), c.text);
  }
}

// --- writing -------------------------------------------------------------------------------

TEST_F(Settings, PlainWriteCreatesTheDataFolderAndStoresTheTextAsSent) {
  // The uneven spacing and the final newline would not survive being parsed and written out again,
  // so they show that the text is stored untouched.
  const std::string json = "{ \"dailyFolder\" : \"Journal\", \"pins\": [\"Notes/a.md\"] }\n";
  auto written = load(json);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, json);
  EXPECT_EQ(read_file(settings_file()), json);
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));
  EXPECT_FALSE(exists(root("Journal")));  // a new daily folder is not created here
  EXPECT_THAT(extra_files(), IsEmpty());

  // Without an expected text the file is simply replaced.
  ASSERT_TRUE(load("{}"));
  EXPECT_EQ(read_file(settings_file()), "{}");
  EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
}

TEST_F(Settings, AVanishedNotesFolderIsNotMadeAgain) {
  // An unmounted drive: writing the settings must not bring back an empty notes folder.
  fs::remove_all(fx.root_dir.path());
  // Only the data folder may be created on the way to a write, not its parents. Creating missing
  // parents as well would turn this failure into a success with a new, empty notes folder.
  auto written = load("{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(exists(fx.root_dir.path()));
  fs::create_directories(fx.root_dir.path());  // for the fixture's clean-up
}

TEST_F(Settings, DataFolderThatIsAFileAnswersTheSystemText) {
  // An existing data folder is fine for a write, but here the name belongs to a plain file. The
  // error has to come through, and the file has to keep its content.
  write_file(data_folder(), "not a folder");
  auto written = load("{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(data_folder()), "not a folder");
}

// The data folder swapped back and forth for a link to a folder outside while the
// settings are written: nothing may land outside.
TEST_F(Settings, ADataFolderSwappedForALinkNeverMovesAWriteOutside) {
  test::TempDir outside;
  // The data folder must exist before the thread starts, because RENAME_EXCHANGE needs both names
  // to be present. It swaps them in one step, so at no moment is either name missing.
  fs::create_directories(data_folder());
  fs::create_directory_symlink(outside.path(), root(".swap"));
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const std::string a = data_folder(), b = root(".swap");
    while (!done) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  // Writes repeat for three seconds, or until something turns up outside. The results are thrown
  // away because a refused write is a fair outcome while the folder is a link; only the content of
  // the outside folder counts.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until && fs::is_empty(outside.path())) (void)load("{}");
  // The flag must be set before the join, or the swapping thread would never finish. It is atomic
  // because the two threads share it.
  done = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(Settings, WriteWithTheExpectedTextReplacesTheFile) {
  write_file(settings_file(), R"({"dailyFolder":"Journal"})");
  auto written = load(R"({"dailyFolder":"Journal","pins":[]})", R"({"dailyFolder":"Journal"})");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(settings_file()), R"({"dailyFolder":"Journal","pins":[]})");
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));
}

TEST_F(Settings, FirstWriteExpectingEmptyObjectCreatesFolderAndFile) {
  // An absent file counts as "{}", the same text a read answers for it. A caller that was given
  // "{}" can therefore make the first guarded write without a special case.
  auto written = load(R"({"pins":[]})", "{}");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(settings_file()), R"({"pins":[]})");
  EXPECT_THAT(extra_files(), IsEmpty());
}

TEST_P(SettingsMessage, WriteAgainstAChangedFileWritesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;
    std::string expected;
  };
  // The comparison is on bytes, not on meaning: the second row differs only by a trailing space.
  // In the third, the absent file counts as "{}" and so does not match. In the fourth, a file has
  // appeared since the caller was told "{}", and it must not be overwritten.
  const std::vector<Case> cases{
      {"one byte differs", R"({"pins":["a.md"]})", R"({"pins":["b.md"]})"},
      {"one byte more", R"({"pins":[]})", R"({"pins":[]} )"},
      {"no file but text expected", std::nullopt, R"({"pins":[]})"},
      {"file but empty object expected", R"({"pins":[]})", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_folder());
    if (c.on_disk) write_file(settings_file(), *c.on_disk);
    auto written = load(R"({"dailyFolder":"Journal"})", c.expected);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), want(msg::settings_changed_unsaved));
    if (c.on_disk) EXPECT_EQ(read_file(settings_file()), *c.on_disk);
    else EXPECT_FALSE(exists(data_folder()));
    // The refused text named "Journal", so the list may be updated only once the write has gone
    // through.
    EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
  }
}

TEST_F(Settings, ExpectedTextIsComparedWithTheFileNotWithTheLastAnswer) {
  // The page read "{}", then another program wrote the same bytes: still a match.
  EXPECT_EQ(load().value_or("?"), "{}");
  write_file(settings_file(), "{}");
  ASSERT_TRUE(load(R"({"pins":[]})", "{}"));
  EXPECT_EQ(read_file(settings_file()), R"({"pins":[]})");
}

TEST_F(Settings, WriteWithInvalidTextWritesNothing) {
  // One text is broken JSON, one names an unusable folder and one has the wrong type for the
  // history. All are caught before the data folder is created, which is why it must still be
  // missing after each.
  for (std::string json : {"{", R"({"dailyFolder":"a/b"})", R"({"dailyHistory":{}})"}) {
    auto written = load(json);
    ASSERT_FALSE(written) << json;
    EXPECT_FALSE(exists(data_folder())) << json;
  }
  EXPECT_EQ(load(R"({"dailyFolder":"a/b"})").error(), text(msg::single_folder_name));
  EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
}

TEST_P(SettingsMessage, NewDailyFolderNameTakenByANonFolderIsRefused) {
  // Three ways a name can be taken: a plain file, a link to nothing and a link to a real folder.
  // The last is refused as well, because the entry itself is examined and not what it points to.
  write_file(root("Journal"), "a note without extension");
  make_symlink(root("Elsewhere"), root("Dangling"));
  fs::create_directories(root("Real"));
  make_symlink(root("Real"), root("LinkToFolder"));
  for (std::string name : {"Journal", "Dangling", "LinkToFolder"}) {
    auto written = load(R"({"dailyFolder":")" + name + "\"}");
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(), want(msg::name_taken_by_file)) << name;
  }
  EXPECT_FALSE(exists(data_folder()));
  EXPECT_THAT(daily_folders(), ElementsAre("Daily"));
}

TEST_F(Settings, NewDailyFolderMayBeMissingOrAFolder) {
  fs::create_directories(root("Diary"));
  ASSERT_TRUE(load(R"({"dailyFolder":"Diary"})"));
  EXPECT_THAT(daily_folders(), ElementsAre("Diary", "Daily"));
  // Moving from "Diary" to "Later" keeps "Diary" in the list only because the new text names it in
  // the history.
  ASSERT_TRUE(load(R"({"dailyFolder":"Later","dailyHistory":["Diary"]})"));
  EXPECT_THAT(daily_folders(), ElementsAre("Later", "Diary", "Daily"));
  EXPECT_FALSE(exists(root("Later")));
}

TEST_F(Settings, OnlyAChangedCurrentFolderIsLookedAt) {
  // Nothing is called "Journal" on disk yet, so the name is accepted and becomes current. The file
  // made next takes that name, and a later write that keeps it must still pass, or unrelated
  // changes such as pins could no longer be saved.
  ASSERT_TRUE(load(R"({"dailyFolder":"Journal"})"));
  write_file(root("Journal"), "now a file");
  write_file(root("Old"), "a file too");
  // Same current folder as before, and a history entry taken by a file: both fine.
  auto written = load(R"({"dailyFolder":"Journal","dailyHistory":["Old"],"pins":[]})");
  ASSERT_TRUE(written) << written.error();
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Old", "Daily"));
}

TEST_F(Settings, NewDailyFolderThatCannotBeLookedAtAnswersTheSystemText) {
  // The naming rules set no length limit, so the failure comes from looking the name up on disk.
  // It must not be mistaken for a missing folder, which would be accepted.
  const std::string long_name(300, 'x');  // a valid name the file system cannot look up
  auto written = load(R"({"dailyFolder":")" + long_name + "\"}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File name too long (os error 36)");
  EXPECT_FALSE(exists(data_folder()));
}

// --- the settings command ------------------------------------------------------------------

TEST_P(SettingsMessage, CommandNeedsTheOpenFolder) {
  test::TempDir config;
  // This store has had no folder opened, which gives a different message from the case below,
  // where a folder is open but the caller names another one.
  Store empty(config.path());
  auto none = update_settings(empty, fx.root, std::string("{}"), std::nullopt, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), want(msg::no_folder));

  // The root must match the open folder exactly as a string: a trailing slash, one more letter or
  // an empty path all count as a different folder, and nothing is written.
  for (std::string other : {fx.root + "/", fx.root + "x", std::string()}) {
    auto changed = update_settings(fx.store, other, std::string("{}"), std::nullopt, std::nullopt);
    ASSERT_FALSE(changed) << other;
    EXPECT_EQ(changed.error(), want(msg::folder_changed)) << other;
  }
  EXPECT_FALSE(exists(data_folder()));
}

TEST_F(Settings, CommandReadsAndWrites) {
  write_file(settings_file(), R"({"dailyFolder":"Journal"})");
  // Without json it reads, whatever else is given.
  EXPECT_EQ(update(std::nullopt).value_or("?"), R"({"dailyFolder":"Journal"})");
  // Neither "{}" matches the file, so this succeeds only because both texts are disregarded when
  // there is no json to write.
  EXPECT_EQ(update(std::nullopt, "{}", "{}").value_or("?"), R"({"dailyFolder":"Journal"})");
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));

  // The expected text is out of date here, so the write is refused. The next call sends the same
  // json with the current text and passes.
  EXPECT_EQ(update(R"({"dailyFolder":"Diary"})", std::nullopt, "{}").error(), text(msg::settings_changed_unsaved));
  auto written = update(R"({"dailyFolder":"Diary"})", std::nullopt, R"({"dailyFolder":"Journal"})");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, R"({"dailyFolder":"Diary"})");
  EXPECT_EQ(read_file(settings_file()), R"({"dailyFolder":"Diary"})");
  EXPECT_THAT(daily_folders(), ElementsAre("Diary", "Daily"));
}

// --- the tag-registry migration --------------------------------------------------------

TEST_F(Settings, MigrationBacksUpTheOldTextThenWritesTheNew) {
  const std::string old_text = R"({"dailyFolder":"Journal","tags":["a"]})";
  const std::string new_text = R"({"dailyFolder":"Journal","registeredTags":["a"]})";
  write_file(settings_file(), old_text);

  // Builds a time stamp in the form used by the backup's name. The remainder is padded to six
  // digits: 1'700'000'000'000'042 microseconds splits into 1'700'000'000 seconds and "000042".
  // Without the padding, comparing stamps as strings would not follow time.
  auto stamp = [] {
    std::int64_t us = now_epoch_microseconds();
    auto tm = local_time_of(us / 1'000'000);
    // Six digits and the terminating NUL take seven bytes.
    char micro[8];
    std::snprintf(micro, sizeof micro, "%06lld", static_cast<long long>(us % 1'000'000));
    return format_time(*tm, "%Y%m%d-%H%M%S") + "-" + micro;
  };
  const std::string before = stamp();
  // The expected text plays no part in a migration.
  auto migrated = update(new_text, old_text, std::string("ignored"));
  const std::string after = stamp();
  ASSERT_TRUE(migrated) << migrated.error();
  EXPECT_EQ(*migrated, new_text);
  EXPECT_EQ(read_file(settings_file()), new_text);
  EXPECT_THAT(daily_folders(), ElementsAre("Journal", "Daily"));

  auto backups = extra_files();
  ASSERT_EQ(backups.size(), 1u);
  std::smatch m;
  const std::regex shape(R"(settings\.before-tag-registry-(\d{8}-\d{6}-\d{6})\.json)");
  ASSERT_TRUE(std::regex_match(backups[0], m, shape)) << backups[0];
  // Every part of the stamp has a fixed width and runs from year down to microsecond, so string
  // order is time order. The backup's stamp must lie between the ones taken just before and just
  // after the call.
  EXPECT_LE(before, m[1].str());
  EXPECT_LE(m[1].str(), after);
  EXPECT_EQ(read_file(data_folder() + "/" + backups[0]), old_text);
}

TEST_P(SettingsMessage, MigrationFromAnotherTextIsRefused) {
  const std::string old_text = R"({"tags":["a"]})";
  const std::string new_text = R"({"registeredTags":["a"]})";
  write_file(settings_file(), old_text);
  // The first migration succeeds and leaves one backup. The count of one further down shows that
  // the refused second attempt stopped before making another.
  ASSERT_TRUE(update(new_text, old_text));

  // A second migration from the same old text: the file has moved on.
  auto again = update(R"({"registeredTags":["b"]})", old_text);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), want(msg::settings_changed_reopen));
  EXPECT_EQ(read_file(settings_file()), new_text);
  EXPECT_EQ(extra_files().size(), 1u);

  // No file reads as "{}", so only "{}" can be migrated from.
  fs::remove_all(data_folder());
  auto missing = update(new_text, old_text);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), want(msg::settings_changed_reopen));
}

TEST_P(SettingsMessage, MigrationMayNotChangeTheDailyFolders) {
  const std::string old_text = R"({"dailyFolder":"Journal","dailyHistory":["Old"]})";
  write_file(settings_file(), old_text);
  // The old text yields Journal, Old, Daily. The fourth text yields Journal, Daily, Old, and the
  // last, having no current folder, yields Daily, Journal, Old. What is compared is the resulting
  // list, order included.
  for (std::string new_text : {
           R"({"dailyFolder":"Diary","dailyHistory":["Old"]})",
           R"({"dailyFolder":"Journal","dailyHistory":["Old","Older"]})",
           R"({"dailyFolder":"Journal","dailyHistory":[]})",
           R"({"dailyFolder":"Journal","dailyHistory":["Daily","Old"]})",  // same names, other order
           R"({"dailyHistory":["Journal","Old"]})",
       }) {
    auto migrated = update(new_text, old_text);
    ASSERT_FALSE(migrated) << new_text;
    EXPECT_EQ(migrated.error(), want(msg::daily_folder_locked)) << new_text;
  }
  EXPECT_EQ(read_file(settings_file()), old_text);
  // The lists are compared before the backup is made, so refused migrations leave no files behind.
  EXPECT_THAT(extra_files(), IsEmpty());
}

TEST_F(Settings, MigrationAcceptsChangesThatLeaveTheListAsItIs) {
  // The new history looks different but gives the same list: ".trash" and "a/b" are not usable
  // names and "Journal" is a duplicate, which leaves Journal, Old, Daily. The order of the keys
  // does not matter either.
  const std::string old_text = R"({"dailyFolder":"Journal","dailyHistory":["Old"]})";
  const std::string new_text =
      R"({"dailyHistory":["Old",".trash","Journal","a/b"],"dailyFolder":"Journal","registeredTags":[]})";
  write_file(settings_file(), old_text);
  auto migrated = update(new_text, old_text);
  ASSERT_TRUE(migrated) << migrated.error();
  EXPECT_EQ(read_file(settings_file()), new_text);
  EXPECT_EQ(extra_files().size(), 1u);
}

TEST_F(Settings, MigrationFailuresPassOnTheirTexts) {
  // Invalid new text: the reader's message, nothing written.
  write_file(settings_file(), "{}");
  auto bad = update("{\"dailyFolder\":", "{}");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error(), StartsWith("EOF while parsing a value at line 1"));
  EXPECT_THAT(extra_files(), IsEmpty());

  // An unreadable current file fails the first step.
  write_file(settings_file(), R"({"dailyFolder":"."})");
  // The migration text equals the file, so the failure is not a mismatch: the current settings
  // themselves name "." as the daily folder and cannot be read.
  EXPECT_EQ(update("{}", R"({"dailyFolder":"."})").error(), text(msg::single_folder_name));
  EXPECT_THAT(extra_files(), IsEmpty());
}

TEST_F(Settings, MigrationWithoutADataFolderFailsAtTheBackup) {
  // An absent file matches "{}", so the migration gets as far as the backup. Unlike a plain write,
  // it does not create the data folder, and the temporary file for the backup has nowhere to go.
  // That file's name has a varying end, hence the comparison by prefix.
  auto migrated = update(R"({"registeredTags":[]})", "{}");
  ASSERT_FALSE(migrated);
  EXPECT_THAT(migrated.error(), StartsWith("No such file or directory (os error 2) at path \"" + data_folder() + "/.quillnest-tmp-"));
  EXPECT_FALSE(exists(data_folder()));
}

TEST_F(Settings, MigrationWithoutASettingsFileKeepsTheBackup) {
  fs::create_directories(data_folder());
  // With the data folder present the backup succeeds, holding the "{}" that stands for the absent
  // file. The step after it then fails, as a migration replaces an existing settings file and does
  // not create one.
  auto migrated = update(R"({"registeredTags":[]})", "{}");
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(), "No such file or directory (os error 2)");
  auto backups = extra_files();
  // The backup is made before the settings are touched and is not removed when the later step
  // fails, so one file remains.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_THAT(backups[0], StartsWith("settings.before-tag-registry-"));
  EXPECT_EQ(read_file(data_folder() + "/" + backups[0]), "{}");
  EXPECT_FALSE(exists(settings_file()));
}

}  // namespace
}  // namespace qn

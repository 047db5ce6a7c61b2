// The AI-skill export: the built-in archive's form, saving it only as a new .zip file,
// the one-dialog lock; and the skill's script against a temporary notes folder.
#include "resources/skill_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/messages.h"
#include "resources/skill_archive.h"
#include "shell/headless/headless_shell.h"
#include "support/temp_dir.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Holds the UI language at English for one scope, because the tests compare English messages, and
// puts back the language found before. `saved` is filled in the initializer list, ahead of the
// switch in the body; the other way round it would save English.
struct English {
  English() : saved(ui_language()) { set_ui_language(1); }
  ~English() { set_ui_language(saved); }
  std::uint8_t saved;
};

TEST(SkillArchive, FiveDeflatedEntriesOfOneFolderMadeTheSameWayEveryTime) {
  std::string_view zip = skill_archive();
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  // libarchive reads straight from this memory, so the bytes behind `zip` must stay in place until
  // the reader is freed.
  ASSERT_EQ(archive_read_open_memory(a, zip.data(), zip.size()), ARCHIVE_OK);
  std::tm day{};
  // `tm_mon` counts from 0, so 11 is December, and `tm_isdst` of -1 lets `mktime` find out whether
  // daylight saving applies. The expected time thus follows the zone of the machine, as the
  // reader's does.
  day.tm_year = 2026 - 1900, day.tm_mon = 11, day.tm_mday = 15, day.tm_isdst = -1;
  std::time_t dated = std::mktime(&day);  // ZIP times are local times
  std::vector<std::string> names;
  archive_entry* entry;
  // The loop ends on a damaged header just as it does at the end of the archive; the comparison of
  // the names afterwards catches an archive that broke off early.
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    names.push_back(archive_entry_pathname(entry));
    EXPECT_EQ(archive_entry_mode(entry), AE_IFREG | 0644) << names.back();
    EXPECT_EQ(archive_entry_mtime(entry), dated) << names.back();
    // For ZIP, libarchive sets this name anew with each header, including the compression method,
    // so it has to be checked per entry. An entry stored without compression would show here.
    EXPECT_STREQ(archive_format_name(a), "ZIP 2.0 (deflation)") << names.back();
    EXPECT_GT(archive_entry_size(entry), 0);
  }
  archive_read_free(a);
  EXPECT_EQ(names, (std::vector<std::string>{"quillnest-notes/README.md", "quillnest-notes/SKILL.md",
                                             "quillnest-notes/agents/assistant.yaml",
                                             "quillnest-notes/references/format.md",
                                             "quillnest-notes/scripts/quillnest.py"}));
  // Built again from the same texts, the archive has the same bytes.
  test::TempDir dir;
  // The tool gets the skill's folder and two output paths, the archive and a C++ source; only the
  // archive is compared. Quotes keep paths with spaces in one piece in the shell.
  std::string command = "python3 '" + std::string(QUILLNEST_SKILL_TOOL) + "' '" + QUILLNEST_SKILL_DIR + "' '" +
                        (dir / "again.zip") + "' '" + (dir / "again.cpp") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "again.zip"), zip);
}

TEST(WriteSkillZip, CreatesOnlyNewZipFiles) {
  English english;
  test::TempDir dir;
  // The ending is compared without regard to case, and the name is kept as typed.
  ASSERT_TRUE(write_skill_zip(dir / "skill.ZIP"));
  EXPECT_EQ(read_file(dir / "skill.ZIP"), skill_archive());
  struct stat st;
  ASSERT_EQ(::stat((dir / "skill.ZIP").c_str(), &st), 0);
  // Only the owner may read or write the new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (std::string name : {"skill.zip.txt", "skill", ".zip", "skillzip"})
    EXPECT_EQ(write_skill_zip(dir / name).error(), "Choose a filename ending in .zip.") << name;
  // An existing file is never replaced: the call must fail and the old content must survive.
  write_file(dir / "taken.zip", "mine");
  EXPECT_EQ(write_skill_zip(dir / "taken.zip").error(), "That name is in use. Choose another name or location.");
  EXPECT_EQ(read_file(dir / "taken.zip"), "mine");
  // The link's target does not exist, yet the name itself is taken. Writing through the link would
  // create `nowhere`, a file the user never chose, so the test checks that it is still missing.
  fs::create_symlink(dir / "nowhere", dir / "dangling.zip");
  EXPECT_EQ(write_skill_zip(dir / "dangling.zip").error(), "That name is in use. Choose another name or location.");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // A missing parent folder is not created; this failure gets the general message, not the one for
  // a name in use.
  EXPECT_EQ(write_skill_zip(dir / "missing/skill.zip").error(),
            "Couldn’t save the skill. Choose a writable folder and an unused filename.");
}

TEST(SaveSkillWithDialog, OneDialogAtATime) {
  English english;
  test::TempDir dir;
  HeadlessShell shell;
  // With no answer queued the dialog counts as cancelled, which is a success holding false.
  // `value_or(true)` turns an error into true, so an error cannot pass for a cancellation.
  EXPECT_EQ(save_skill_with_dialog(shell).value_or(true), false);  // cancelled
  EXPECT_EQ(shell.dialog_titles().back(), "Save AI skill");
  shell.set_main_window(false);
  EXPECT_EQ(save_skill_with_dialog(shell).error(), "The Quillnest window is unavailable.");
  shell.set_main_window(true);

  // Held dialogs stay open until released, which keeps the first save inside its dialog while the
  // second one is tried.
  shell.hold_dialogs(true);
  shell.queue_dialog_answer(dir / "first.zip");
  // The save needs a thread of its own: a deferred task would start only at `get()`, and the wait
  // below would never end. That wait looks for two titles because the cancelled dialog left one
  // and the call without a window opened none, so the second title means this dialog is up.
  auto first = std::async(std::launch::async, [&shell] { return save_skill_with_dialog(shell); });
  while (shell.dialog_titles().size() < 2) std::this_thread::yield();
  EXPECT_EQ(save_skill_with_dialog(shell).error(), "Close the previous dialog first.");
  shell.hold_dialogs(false);
  EXPECT_EQ(first.get().value_or(false), true);
  EXPECT_EQ(read_file(dir / "first.zip"), skill_archive());

  shell.queue_dialog_answer(dir / "first.zip");  // the lock is free again; the name is taken
  EXPECT_EQ(save_skill_with_dialog(shell).error(), "That name is in use. Choose another name or location.");
}

// The script, run as an assistant runs it, on a notes folder of its own.
struct SkillScript : ::testing::Test {
  // Must stay the first member, since the initializer of `notes` uses it.
  test::TempDir dir;
  std::string notes = dir / "notes";
  std::string script = std::string(QUILLNEST_SKILL_DIR) + "/scripts/quillnest.py";

  // The script learns where the notes are from `root.txt` below the configuration folder; `run`
  // points `XDG_CONFIG_HOME` there, so the user's real notes stay out of reach.
  void SetUp() override {
    fs::create_directories(notes);
    write_file(dir / "config/com.tallowmere.local/root.txt", notes);
  }
  // `args` is pasted into a shell command, so callers quote texts with spaces themselves. Both
  // output streams go to one file that each run overwrites, so `output()` shows the latest run
  // only. A script ended by a signal gives -1, which no exit code can equal.
  int run(const std::string& args) {
    std::string command = "XDG_CONFIG_HOME='" + (dir / "config") + "' python3 '" + script + "' " + args + " >'" +
                          (dir / "out.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() { return read_file(dir / "out.txt"); }
  // Paths are relative to the notes folder and sorted, because directory iteration has no defined
  // order. Hidden folders are included, so a stray settings file would be seen too.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(notes))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), notes).string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SkillScript, DryRunWritesNothing) {
  ASSERT_EQ(run("add --dry-run --task --tag work --day 2026-12-15 'call the printer'"), 0) << output();
  EXPECT_NE(output().find("- "), std::string::npos);
  EXPECT_NE(output().find(" [ ] call the printer #work\n"), std::string::npos) << output();
  EXPECT_NE(output().find("(dry run: nothing was written)"), std::string::npos);
  ASSERT_EQ(run("register --dry-run work --group Work"), 0) << output();
  EXPECT_TRUE(files().empty());
}

TEST_F(SkillScript, AddsEntriesAndNotesInTheApplicationsFormats) {
  // The daily folder set here must win over the default, and `pins`, which the script has no part
  // in, must survive the later `register`.
  write_file(notes + "/.quillnest/settings.json", "{\n  \"dailyFolder\": \"Journal\",\n  \"pins\": [\"x\"]\n}");
  ASSERT_EQ(run("add --day 2026-12-15 'first line'"), 0) << output();
  ASSERT_EQ(run("add --day 2026-12-15 --note 'Plan' 'the plan'"), 0) << output();
  EXPECT_EQ(files(), (std::vector<std::string>{".quillnest/settings.json", "Journal/2026-12-15.md", "Notes/Plan.md"}));
  std::string day = read_file(notes + "/Journal/2026-12-15.md");
  EXPECT_TRUE(day.starts_with("# 2026-12-15\n\n- ")) << day;
  EXPECT_NE(day.find(" first line\n\n- "), std::string::npos) << day;
  // The link may end the line or be followed by an entry id; both forms are accepted.
  EXPECT_TRUE(day.ends_with(" [[Plan]]\n") || day.find(" [[Plan]] ^tm-") != std::string::npos) << day;
  EXPECT_EQ(read_file(notes + "/Notes/Plan.md"), "the plan\n");
  // The name is taken by now, so the new note becomes `Plan 2` instead of replacing or extending
  // the first.
  ASSERT_EQ(run("add --note 'Plan' 'second plan'"), 0) << output();
  EXPECT_EQ(read_file(notes + "/Notes/Plan 2.md"), "second plan\n");

  // Keys already present keep their place and new ones follow at the end. The whole file is
  // written out with two-space indentation, so the one-line `pins` array is spread over lines, and
  // no newline follows the last brace.
  ASSERT_EQ(run("register work 'proj/a' --group Work"), 0) << output();
  EXPECT_EQ(read_file(notes + "/.quillnest/settings.json"),
            "{\n  \"dailyFolder\": \"Journal\",\n  \"pins\": [\n    \"x\"\n  ],\n  \"registeredTags\": [\n    \"work\",\n"
            "    \"proj/a\"\n  ],\n  \"groups\": [\n    {\n      \"name\": \"Work\",\n      \"tags\": [\n        \"work\",\n"
            "        \"proj/a\"\n      ]\n    }\n  ]\n}");
}

TEST_F(SkillScript, RefusesWhatItCannotDoSafely) {
  // The day has the right form but does not exist in the calendar, so checking the pattern alone
  // would let it through.
  EXPECT_EQ(run("add --day 2026-02-30 'x'"), 1);
  EXPECT_EQ(run("add --tag 'a b' 'x'"), 1);
  EXPECT_EQ(run("add --note 'a:b' 'x'"), 1);
  fs::create_directories(dir / "elsewhere");
  // This test writes no settings, so entries go to the default folder `Daily`, here a link that
  // leads out of the notes folder. The script must fail and leave the link's target empty.
  fs::create_directory_symlink(dir / "elsewhere", notes + "/Daily");
  EXPECT_EQ(run("add 'through a link'"), 1);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  fs::remove(dir / "config/com.tallowmere.local/root.txt");
  EXPECT_EQ(run("inspect"), 1);
  EXPECT_NE(output().find("open one in Quillnest first"), std::string::npos);
}

}  // namespace
}  // namespace qn

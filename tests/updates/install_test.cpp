// Installing update packages built and signed in the test into a temporary bundle: the
// swap, what a package may hold, the signature, the bundles' identities and code
// signatures, and that a failed install leaves the running bundle whole.
#include "updates/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/headless/headless_shell.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/update_installed.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::read_file;
using test::write_file;

// One member of a test archive. `type` decides how `data` is used, and folders ignore it.
struct Entry {
  enum Type { file, dir, symlink, hardlink } type;
  std::string path;
  std::string data = {};  // a file's bytes, or a link's target
  int mode = 0644;
};

// Only version and edition vary. The text is the same for the same arguments, so tests also
// compare it with the file on disk to tell which bundle is in place.
std::string info_plist(std::string_view version, std::string_view edition = "commercial") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>quillnest</string>
<key>CFBundleIdentifier</key><string>com.tallowmere.local</string>
<key>CFBundleShortVersionString</key><string>)" +
         std::string(version) + R"(</string>
<key>QuillnestEdition</key><string>)" +
         std::string(edition) + R"(</string>
</dict></plist>
)";
}

// A complete new bundle; `extra` entries are added at the end.
std::vector<Entry> bundle_entries(std::string_view version = "1.1.0", std::vector<Entry> extra = {}) {
  // Some modes are deliberate: the program carries the set-user-ID bit, which the last test
  // expects to be gone after installing, and Resources is a folder without write permission. TEAM
  // is what the fake codesign reports as the team. Extra entries come last, so they can repeat a
  // path from this list.
  std::vector<Entry> entries{
      {Entry::dir, "Quillnest.app/", "", 0755},
      {Entry::dir, "Quillnest.app/Contents/", "", 0755},
      {Entry::file, "Quillnest.app/Contents/Info.plist", info_plist(version)},
      {Entry::file, "Quillnest.app/Contents/TEAM", "TEAM123456"},
      {Entry::dir, "Quillnest.app/Contents/MacOS/", "", 0755},
      {Entry::file, "Quillnest.app/Contents/MacOS/quillnest", "new program", 04755},
      {Entry::dir, "Quillnest.app/Contents/Resources/", "", 0555},
  };
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// Builds a gzip-compressed tar in memory and returns its bytes. Entries are written in the given
// order and without any check of their paths, so a test can make packages that must be refused.
std::string make_package(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        // libarchive hands over compressed output in pieces; returning the full count tells it
        // that the piece was taken whole.
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    // A fixed time, so that the last test can check that the installed program keeps the time from
    // the archive.
    archive_entry_set_mtime(entry, 1700000000, 0);
    archive_entry_set_perm(entry, e.mode);
    switch (e.type) {
      case Entry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size is part of the tar header, so it must be set before the header is written; the
        // data follows only afterwards.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case Entry::dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Entry::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case Entry::hardlink:
        // In libarchive a hard link is a regular entry with a link target. It has no size and no
        // data of its own here.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
    }
    archive_write_header(a, entry);
    if (e.type == Entry::file) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and the last compressed bytes into `out`, so it must
  // come before the return.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A fake codesign: --verify and --display succeed (the team is the bundle's TEAM file)
// unless the bundle holds a file named REFUSE.
constexpr std::string_view fake_codesign = R"sh(#!/bin/sh
for last; do :; done
[ -e "$last/Contents/REFUSE" ] && exit 1
if [ "$1" = "--display" ]; then
  echo "Executable=$last/Contents/MacOS/quillnest" >&2
  echo "Authority=Developer ID Application: Test Maker (TEAM)" >&2
  printf 'TeamIdentifier=%s\r\n' "$(cat "$last/Contents/TEAM")" >&2
fi
exit 0
)sh";

// GoogleTest makes a new fixture for each test, so the folder, bundle and settings start fresh.
// The paths are built from one another in the order of declaration: `dir`, `apps`, `bundle`. Only
// a process-wide mark, set by a successful install, outlasts a test.
struct InstallTest : ::testing::Test {
  test::TempDir dir;
  std::string apps = dir / "apps";
  std::string bundle = apps + "/Quillnest.app";
  std::string package = dir / "Quillnest.app.tar.gz";
  InstallSettings settings;
  // The signature is empty until `write_package` fills it in for the package it has just written.
  Release release{"1.1.0", {"修正", "Fixes"}, ""};

  void SetUp() override {
    write_file(bundle + "/Contents/Info.plist", info_plist("1.0.1"));
    write_file(bundle + "/Contents/TEAM", "TEAM123456");
    write_file(bundle + "/Contents/MacOS/quillnest", "old program");
    // The public half of the default signing key, so packages signed with key 0 are accepted and
    // those signed with another key are not.
    settings.public_key = test::signing_key().public_key;
    settings.edition = "commercial";
    // Points the install at the temporary bundle instead of the test program's own location.
    settings.executable = bundle + "/Contents/MacOS/quillnest";
  }

  // Signs the file as it lies on disk, so the signature in `release` fits only the latest package
  // written here. Changing the file afterwards without signing again makes the install answer
  // "signature".
  void write_package(const std::vector<Entry>& entries, bool legacy = false, int key = 0) {
    write_file(package, make_package(entries));
    release.signature = test::sign_file(test::signing_key(key), package, legacy);
  }
  // Gives the error's key, or "(ok)" on success. The running version passed here matches the
  // Info.plist that `SetUp` writes; the two must agree, or the install answers "version".
  std::string install() { return error_of(install_package(package, release, "1.0.1", settings)); }
  std::string install(const std::vector<Entry>& entries) {
    write_package(entries);
    return install();
  }
  // Puts scripts in place of codesign and spctl. They need the execute permission, which
  // `write_file` does not give. The fake spctl accepts everything, so the refusals come from
  // codesign's answers unless a test changes the tools.
  void use_fake_tools() {
    write_file(dir / "codesign", fake_codesign);
    write_file(dir / "spctl", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "codesign", fs::perms::owner_all);
    fs::permissions(dir / "spctl", fs::perms::owner_all);
    settings.tools = SigningTools{dir / "codesign", dir / "spctl"};
  }
  // The running bundle as it was, and nothing left beside it.
  void expect_running_bundle_whole() {
    // The program's bytes and the Info.plist are compared with what `SetUp` wrote, so a bundle
    // swapped only in part would show as well.
    EXPECT_EQ(read_file(bundle + "/Contents/MacOS/quillnest"), "old program");
    EXPECT_EQ(read_file(bundle + "/Contents/Info.plist"), info_plist("1.0.1"));
    for (const auto& e : fs::directory_iterator(apps))
      EXPECT_EQ(e.path().filename(), "Quillnest.app") << "left behind: " << e.path();
  }
};

// Each package is a complete, correctly signed bundle with one bad entry at its end. The refusal
// therefore has to come from that entry, after the good ones before it have been met.
TEST_F(InstallTest, PackagesHoldingAnythingButPlainFilesAndFoldersAreRefused) {
  struct Case {
    std::string_view name;
    Entry bad;
  } cases[] = {
      {"symbolic link", {Entry::symlink, "Quillnest.app/Contents/Resources/link", "/etc/passwd"}},
      {"hard link", {Entry::hardlink, "Quillnest.app/Contents/hard", "Quillnest.app/Contents/Info.plist"}},
      {"hard link out of the bundle", {Entry::hardlink, "Quillnest.app/Contents/pw", "/etc/passwd"}},
      {"parent component", {Entry::file, "Quillnest.app/../escaped", "x"}},
      {"dot component", {Entry::file, "Quillnest.app/./x", "x"}},
      {"other top folder", {Entry::file, "Other.app/x", "x"}},
      {"absolute path", {Entry::file, "/tmp/quillnest-escaped", "x"}},
      {"top folder alone as a file", {Entry::file, "Quillnest.app.txt", "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install(bundle_entries("1.1.0", {c.bad})), "package") << c.name;
    expect_running_bundle_whole();
  }
  // An error alone would not show that nothing was written first, so the places two of the entries
  // aim at are checked too.
  EXPECT_FALSE(fs::exists(dir / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/quillnest-escaped"));
}

TEST_F(InstallTest, TooManyEntries) {
  // One folder named again and again keeps the disk work small.
  std::vector<Entry> extra(20002 - bundle_entries().size(), Entry{Entry::dir, "Quillnest.app/Contents/d/", "", 0755});
  // The bundle's 7 entries and 19,995 extra ones make 20,002. Counted from 0, the last is entry
  // 20,001, one beyond what is allowed.
  EXPECT_EQ(install(bundle_entries("1.1.0", extra)), "package");
  expect_running_bundle_whole();
  extra.pop_back();  // entries 0 to 20,000 are unpacked
  test::TempDir out;
  // Unpacked directly, without an install, because success here must not mark the process as
  // updated.
  EXPECT_EQ(error_of(unpack_package(make_package(bundle_entries("1.1.0", extra)), out.path())), "(ok)");
}

TEST_F(InstallTest, UnpackLimits) {
  test::TempDir out;
  auto unpack = [&](const std::vector<Entry>& entries, UnpackLimits limits) {
    // Each call starts without the bundle folder, so files from an earlier case cannot affect the
    // result. The three limits are, in order, the size of the tar stream, the highest entry number
    // counted from 0, and the sum of the file sizes.
    fs::remove_all(out / "Quillnest.app");
    return error_of(unpack_package(make_package(entries), out.path(), limits));
  };
  std::vector<Entry> four{{Entry::dir, "Quillnest.app/"},
                          {Entry::file, "Quillnest.app/a", "12345"},
                          {Entry::file, "Quillnest.app/b", "67890"},
                          {Entry::dir, "Quillnest.app/c/"}};
  EXPECT_EQ(unpack(four, {1 << 20, 3, 100}), "(ok)");  // entries 0 to 3
  // The fourth entry is number 3, above the limit of 2.
  EXPECT_EQ(unpack(four, {1 << 20, 2, 100}), "package");
  EXPECT_EQ(unpack(four, {1 << 20, 3, 10}), "(ok)");  // sizes add up to exactly the budget
  // The two files hold 5 bytes each, and their sum of 10 is one more than this budget.
  EXPECT_EQ(unpack(four, {1 << 20, 3, 9}), "package");
  // Tar works in blocks of 512 bytes: four headers and two padded data blocks already take 3,072,
  // so a limit of 2,048 ends the stream before the last entry.
  EXPECT_EQ(unpack(four, {2048, 3, 100}), "package");  // the tar stream is cut off
  std::string gz = make_package(four);
  // Twenty bytes begin as proper gzip but stop early, while the next input is not gzip from its
  // first byte. Both give the same answer.
  EXPECT_EQ(error_of(unpack_package(gz.substr(0, 20), out.path())), "package");
  EXPECT_EQ(error_of(unpack_package("not gzip at all", out.path())), "package");
  // The default limits accept the package, and the read below shows that the second file's content
  // arrived intact.
  ASSERT_EQ(unpack(four, {}), "(ok)");
  EXPECT_EQ(read_file(out / "Quillnest.app/b"), "67890");
}

TEST_F(InstallTest, SignatureAndPackageFile) {
  write_package(bundle_entries(), false, 1);
  EXPECT_EQ(install(), "signature");  // another key
  write_package(bundle_entries(), true);
  EXPECT_EQ(install(), "signature");  // the legacy form
  write_package(bundle_entries());
  // Kept so that the signed package can be put back after the change; the checks that follow must
  // fail because of the kind of file, not its signature.
  std::string signed_bytes = read_file(package);
  write_file(package, signed_bytes + "x");
  EXPECT_EQ(install(), "signature");  // bytes changed after signing
  write_file(package, signed_bytes);

  fs::rename(package, dir / "real.tar.gz");
  // The link leads to a correctly signed package, so the refusal is due to the link itself.
  fs::create_symlink(dir / "real.tar.gz", package);
  EXPECT_EQ(install(), "package");
  fs::remove(package);
  // A folder under the package's name is refused in the same way as the link.
  fs::create_directory(package);
  EXPECT_EQ(install(), "package");
  fs::remove(package);
  EXPECT_EQ(install(), "package");  // missing
  // 128 MiB is read (and then fails its signature); one byte more is not read at all.
  ::truncate(package.c_str(), 0);
  write_file(package, "");
  // Extending the empty file fills it with zeros up to 128 × 1,024 × 1,024 = 134,217,728 bytes. At
  // that size the answer is "signature", so the file was read; with one byte more it is "package",
  // so the size is checked first.
  ASSERT_EQ(::truncate(package.c_str(), 134217728), 0);
  EXPECT_EQ(install(), "signature");
  ASSERT_EQ(::truncate(package.c_str(), 134217729), 0);
  EXPECT_EQ(install(), "package");
  expect_running_bundle_whole();
}

TEST_F(InstallTest, VersionsAndBundleIdentity) {
  write_package(bundle_entries());
  // The same version as the running one is not an update, even though the package is signed
  // correctly.
  release.version = "1.0.1";
  EXPECT_EQ(install(), "version");
  // A version needs three parts; the next check shows that the running version is held to the same
  // form, as "01.0.1" has a leading zero.
  release.version = "1.1";
  EXPECT_EQ(install(), "feed");
  EXPECT_EQ(error_of(install_package(package, Release{"1.1.0", {}, release.signature}, "01.0.1", settings)), "feed");
  // The cases below compare the new bundle with this release, so it must be valid again first.
  release.version = "1.1.0";

  // The signature is good in each case, so the answer depends on the new bundle's Info.plist. A
  // version or edition that differs gives "version"; a plist that is missing or is not a
  // dictionary gives "package".
  struct Case {
    std::string_view name;
    std::vector<Entry> entries;
    std::string_view key;
  } cases[] = {
      {"new bundle names another version", bundle_entries("1.2.0"), "version"},
      {"new bundle of another edition",
       {{Entry::file, "Quillnest.app/Contents/Info.plist", info_plist("1.1.0", "community")}}, "version"},
      {"no Info.plist", {{Entry::file, "Quillnest.app/Contents/MacOS/quillnest", "x"}}, "package"},
      {"Info.plist not a dictionary",
       {{Entry::file, "Quillnest.app/Contents/Info.plist",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"}},
       "package"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install(c.entries), c.key) << c.name;
    expect_running_bundle_whole();
  }
  // The package is put right again, which leaves the changed running bundle as the only reason for
  // a refusal.
  write_package(bundle_entries());
  write_file(bundle + "/Contents/Info.plist", info_plist("1.0.0"));
  EXPECT_EQ(install(), "version");  // the running bundle is not the running version
}

TEST_F(InstallTest, RunningBundleMustBeWhereItBelongs) {
  write_package(bundle_entries());
  // Creates a running bundle like the usual one at another path, so only the location can make the
  // install fail.
  auto install_from = [&](const std::string& app_dir) {
    write_file(app_dir + "/Contents/Info.plist", info_plist("1.0.1"));
    write_file(app_dir + "/Contents/MacOS/quillnest", "old program");
    settings.executable = app_dir + "/Contents/MacOS/quillnest";
    return install();
  };
  // The folder must be named Quillnest.app; in the next check the name is right, but the path runs
  // through AppTranslocation.
  EXPECT_EQ(install_from(dir / "apps/Other.app"), "location");
  EXPECT_EQ(install_from(dir / "AppTranslocation/x/Quillnest.app"), "location");
  // Nothing exists at this path, so the running bundle cannot be found.
  settings.executable = dir / "missing/Quillnest.app/Contents/MacOS/quillnest";
  EXPECT_EQ(install(), "location");
  EXPECT_TRUE(is_translocated("/private/var/folders/AppTranslocation/ABC/d/Quillnest.app"));
  // The path component has to match as a whole; a longer name that merely begins with it does not
  // count.
  EXPECT_FALSE(is_translocated("/Applications/AppTranslocationX/Quillnest.app"));
  EXPECT_EQ(error_of(locate_running_bundle("/Volumes/Disk/Quillnest.app/Contents/MacOS/quillnest")), "location");
}

TEST_F(InstallTest, CodeSignaturesWithSigningTools) {
  use_fake_tools();
  // Each extra entry repeats or adds a file that the fake codesign looks at. A second TEAM entry
  // comes after the bundle's own and replaces its content when unpacked. "TEAM12345" has nine
  // characters where ten are needed. The running bundle keeps TEAM123456, so a different valid
  // team is refused as well.
  struct Case {
    std::string_view name;
    std::vector<Entry> extra;
    std::string_view key;
  } cases[] = {
      {"another team", {{Entry::file, "Quillnest.app/Contents/TEAM", "OTHER12345"}}, "apple"},
      {"a team identifier of the wrong length", {{Entry::file, "Quillnest.app/Contents/TEAM", "TEAM12345"}}, "apple"},
      {"the verifier refuses", {{Entry::file, "Quillnest.app/Contents/REFUSE", ""}}, "apple"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install(bundle_entries("1.1.0", c.extra)), c.key) << c.name;
    expect_running_bundle_whole();
  }
  // A tool that cannot be started counts as a refusal; the package itself would pass.
  settings.tools.spctl = dir / "no-such-tool";
  EXPECT_EQ(install(bundle_entries()), "apple");
  expect_running_bundle_whole();
}

// The output must name a Developer ID Application authority and a team of ten letters or digits,
// in either order. A carriage return at the end of a line is dropped, and the first TeamIdentifier
// line wins over a later one. "not set" and a value with a hyphen are refused.
TEST(TeamIdentifier, FromDisplayOutput) {
  struct Case {
    std::string_view output;
    std::string_view team;
  } cases[] = {
      {"Authority=Developer ID Application: A (X)\nTeamIdentifier=ABCDE12345\n", "ABCDE12345"},
      {"TeamIdentifier=ABCDE12345\r\nAuthority=Developer ID Application: A\r\n", "ABCDE12345"},
      {"Authority=Apple Development: A\nTeamIdentifier=ABCDE12345\n", "apple"},
      {"Authority=Developer ID Application: A\nTeamIdentifier=not set\n", "apple"},
      {"Authority=Developer ID Application: A\nTeamIdentifier=ABCDE-2345\n", "apple"},
      {"Authority=Developer ID Application: A\nTeamIdentifier=ABCDE12345\nTeamIdentifier=OTHER12345\n", "ABCDE12345"},
      {"Authority=Developer ID Application: A\n", "apple"},
  };
  for (const auto& c : cases) {
    auto team = team_identifier(c.output);
    // Reads the identifier or the error's key into one value, so the table can hold both kinds of
    // result in one column.
    EXPECT_EQ(team ? *team : team.error(), c.team) << c.output;
  }
}

TEST(SwapBundle, ExchangesTwoFoldersInOneStep) {
  test::TempDir dir;
  write_file(dir / "a/Quillnest.app/old", "old");
  write_file(dir / "b/Quillnest.app/new", "new");
  // The folders hold files of different names, so finding each file on the other side shows a full
  // exchange and not a copy or a merge.
  ASSERT_TRUE(swap_bundle(dir / "a/Quillnest.app", dir / "b/Quillnest.app"));
  EXPECT_EQ(read_file(dir / "a/Quillnest.app/new"), "new");
  EXPECT_EQ(read_file(dir / "b/Quillnest.app/old"), "old");
  // Both sides must exist, as there is nothing to exchange with a missing folder.
  EXPECT_EQ(error_of(swap_bundle(dir / "a/Quillnest.app", dir / "missing")), "location");
  // The explicit length keeps the zero byte inside the string. A system call would stop at it and
  // act on the path "a", so such a path must be refused.
  EXPECT_EQ(error_of(swap_bundle(std::string("a\0b", 3), dir / "b/Quillnest.app")), "location");
}

TEST(PendingRelease, TakenOnceAndOnlyByItsVersion) {
  PendingUpdate pending;
  **pending.release.lock() = Release{"1.1.0", {"z", "e"}, "sig"};
  EXPECT_EQ(error_of(take_pending_release(pending, "1.2.0")), "recheck");
  EXPECT_EQ(error_of(take_pending_release(pending, "1.2.0")), "recheck");
  **pending.release.lock() = Release{"1.1.0", {"z", "e"}, "sig"};
  // The signature shows that the stored release itself is handed over, since the fallback has an
  // empty one. Taking it empties the slot, and the same version asked for again answers "recheck".
  EXPECT_EQ(take_pending_release(pending, "1.1.0").value_or(Release{}).signature, "sig");
  EXPECT_EQ(error_of(take_pending_release(pending, "1.1.0")), "recheck");
}

// Last in this file: a successful install marks the process, so later installs in the
// same process answer "version".
TEST_F(InstallTest, ChooserThenInstallSwapsTheBundles) {
  use_fake_tools();
  HeadlessShell shell;
  write_package(bundle_entries());
  // Without a main window the call fails at once; no dialog answer has been queued yet.
  shell.set_main_window(false);
  EXPECT_EQ(error_of(choose_and_install(shell, release, settings)), "location");
  shell.set_main_window(true);
  // With no answer queued the dialog counts as cancelled, which is a successful result holding
  // false. The fallback of true keeps an error from passing as a cancellation.
  EXPECT_EQ(choose_and_install(shell, release, settings).value_or(true), false);  // cancelled
  // Stops here if the process is already marked, because the install below would then be refused
  // for the wrong reason.
  ASSERT_FALSE(update_installed());

  shell.queue_dialog_answer(package);
  auto installed = choose_and_install(shell, release, settings);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(*installed);
  EXPECT_EQ(shell.dialog_titles().back(), "選擇 Quillnest.app.tar.gz 更新檔");
  EXPECT_TRUE(update_installed());
  EXPECT_EQ(read_file(bundle + "/Contents/MacOS/quillnest"), "new program");
  EXPECT_EQ(read_file(bundle + "/Contents/Info.plist"), info_plist("1.1.0"));
  struct stat st;
  ASSERT_EQ(::stat((bundle + "/Contents/MacOS/quillnest").c_str(), &st), 0);
  // The archive holds mode 04755. The mask keeps the special bits in view, so the comparison fails
  // if the set-user-ID bit survives.
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // the set-user-ID bit is dropped
  ASSERT_EQ(::stat((bundle + "/Contents/MacOS/quillnest").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  // The old bundle must be gone from beside the new one, whatever name it had during the swap.
  for (const auto& e : fs::directory_iterator(apps)) EXPECT_EQ(e.path().filename(), "Quillnest.app");

  // The new bundle now runs as 1.1.0; a second install in this process is refused.
  Release next{"1.2.0", {"z", "e"}, ""};
  write_file(package, make_package(bundle_entries("1.2.0")));
  // Signed by hand, because `write_package` stores its signature in `release` and not in `next`.
  // Package, signature and running version all fit, which leaves the mark from the first install
  // as the reason for the refusal.
  next.signature = test::sign_file(test::signing_key(), package);
  EXPECT_EQ(error_of(install_package(package, next, "1.1.0", settings)), "version");
}

}  // namespace
}  // namespace qn

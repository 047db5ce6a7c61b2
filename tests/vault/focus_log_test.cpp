// The focus log on real day files in a temporary notes folder: the exact line format in
// both languages, escaping, the marker reader, appends (validation first, days in order,
// duplicates, untouched files) and reads (which names count, uid order across files).
#include "vault/focus_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <thread>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/os_error.h"
#include "support/swapper.h"
#include "support/temp_dir.h"
#include "vault/index_db.h"
#include "vault/store.h"

namespace qn {

// Makes a failed comparison print an Interval as JSON. It stands in qn itself, outside the unnamed
// namespace below, because GoogleTest finds it by argument-dependent lookup in the namespace of
// Interval.
static void PrintTo(const Interval& i, std::ostream* os) { *os << write_interval_json(i); }

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 2024-05-01T09:00:00Z and 10:00:00Z.
constexpr std::int64_t may1_9h = 1'714'554'000'000;
constexpr std::int64_t may1_10h = 1'714'557'600'000;
constexpr std::int64_t day_ms = 86'400'000;

// Session and item are fixed, since most tests tell entries apart by uid. The day is not derived
// from the times: a caller must pass both, and some tests combine a day in 2024 with times 0 and 1
// because the day check looks at the day text alone.
Interval entry(std::string uid, std::string day, std::int64_t start, std::int64_t end, std::string title = "Plan",
               std::vector<std::string> tags = {}) {
  return Interval{uid, "s1", std::move(day), "e1", std::move(title), std::move(tags), start, end};
}

// Changing TZ is not enough by itself: tzset makes the C library take up the new value. The
// setting holds for the whole process, so TearDown puts UTC back.
void set_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Uses lstat, so a link would report its own inode and not its target's. 0 means that the path
// could not be looked at.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

// Turns both outcomes into text, so that one EXPECT_EQ covers them: an unexpected success shows up
// as "<no error>" in the failure message, and error() is not called on a result that has none.
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("<no error>") : r.error();
}

// Every test starts with a fresh notes folder, a separate settings folder with the index database,
// UTC and language 1, which is English. Tests that need the other language, zone or data folder
// switch it themselves.
class FocusLog : public ::testing::Test {
 protected:
  void SetUp() override {
    set_zone("UTC");
    set_ui_language(1);
    open(".quillnest");
  }
  // Zone and language are process-wide, so a test that changed them would otherwise affect those
  // that run after it.
  void TearDown() override {
    set_zone("UTC");
    set_ui_language(0);
  }

  // Puts a whole new Vault into the store, so a test may call it again to change the data folder.
  // The ASSERT lines leave this function only, not the test that called it.
  void open(const std::string& data_dir) {
    Vault v;
    v.root = notes.path();
    v.daily_folders = {"Daily"};
    v.data_dir = data_dir;
    auto db = open_index_database(cfg.path() + "/i.sqlite");
    ASSERT_TRUE(db.has_value()) << db.error();
    v.connection = std::move(*db);
    // The lock is held until the function returns. The double star goes through the Result and
    // then through the guard to the vault it protects.
    auto g = store.vault.lock();
    ASSERT_TRUE(g.has_value());
    **g = std::move(v);
  }

  std::string root() const { return notes.path(); }
  // This and the two path helpers below assume the default data folder. After open() with another
  // name they still point at .quillnest, which the legacy folder test uses to show that nothing
  // appeared there.
  std::string data() const { return notes / ".quillnest"; }
  std::string focus() const { return notes / ".quillnest/focus"; }
  std::string day_file(const std::string& day) const { return focus() + "/" + day + ".md"; }

  // Passes exactly the text that open() stored as the vault's root. The functions under test
  // compare the two and cancel if they differ, as BothBodiesCheckTheOpenFolder shows.
  Status append(const std::vector<Interval>& entries) { return append_focus_entries(store, root(), entries); }
  // A failed read is recorded as a test failure, but the test goes on with an empty list instead
  // of touching a value that is not there.
  std::vector<Interval> read_all() {
    auto r = read_focus_log(store, root());
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? *r : std::vector<Interval>();
  }

  TempDir notes;
  // Must be declared before store, whose initializer takes this path. Members are destroyed in
  // reverse order, so the store is gone before either folder object.
  TempDir cfg;
  Store store{cfg.path()};
};

// The focus folder swapped back and forth for a link to a folder outside while entries
// are appended: nothing may land outside.
TEST_F(FocusLog, AFocusFolderSwappedForALinkNeverMovesAWriteOutside) {
  TempDir outside;
  std::filesystem::create_directories(focus());
  // The link lives inside the data folder because an exchange of two names works only within one
  // file system.
  std::filesystem::create_directory_symlink(outside.path(), data() + "/swap");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // RENAME_EXCHANGE trades the two names in one atomic step, so the focus name exists at every
    // moment and is either the real folder or the link. With two plain renames there would be gaps
    // in which an append finds nothing at all.
    const std::string a = focus(), b = data() + "/swap";
    while (!done) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Each round has a new uid; a repeated one would be skipped as a duplicate without any write,
  // and the race would not be tried. An append that meets the link may fail, so its result is
  // ignored. The loop ends early once something has landed outside.
  for (int i = 0; std::chrono::steady_clock::now() < until && std::filesystem::is_empty(outside.path()); ++i)
    (void)append({entry("s/" + std::to_string(i), "2024-05-01", may1_9h + i, may1_9h + i + 1)});
  done = true;
  // The thread must have stopped before the folders are checked and before the variables it refers
  // to go away.
  swapper.join();
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// --- line format ---------------------------------------------------------------------

TEST_F(FocusLog, NewDayFileTextInBothLanguages) {
  // The first entry lasts 90.5 seconds and must show as 1m 30s, with the half second dropped. The
  // second lasts an hour and shows as 60m 0s: minutes are not folded into hours.
  const std::vector<Interval> entries = {
      entry("s1/1714554000000", "2024-05-01", may1_9h, may1_9h + 90'500),
      entry("s1/1714557600000", "2024-05-01", may1_10h, may1_10h + 3'600'000, "Deep work", {"x", "y"}),
  };
  const std::string json1 =
      R"({"uid":"s1/1714554000000","session":"s1","day":"2024-05-01","item":"e1","title":"Plan","tags":[],)"
      R"("start":1714554000000,"end":1714554090500})";
  const std::string json2 =
      R"({"uid":"s1/1714557600000","session":"s1","day":"2024-05-01","item":"e1","title":"Deep work",)"
      R"("tags":["x","y"],"start":1714557600000,"end":1714561200000})";
  struct Case {
    std::uint8_t language;
    std::string text;
  };
  // The language changes the heading and the duration. Clock times, title, tags and the JSON in
  // the marker are the same in both.
  const Case cases[] = {
      {1, "# Focus Log 2024-05-01\n\n"
          "- 09:00:00–09:01:30 · 1m 30s · Plan <!-- tm-focus " + json1 + " -->\n"
          "- 10:00:00–11:00:00 · 60m 0s · Deep work #x #y <!-- tm-focus " + json2 + " -->\n"},
      {0, "# 專注紀錄 2024-05-01\n\n"
          "- 09:00:00–09:01:30 · 1分30秒 · Plan <!-- tm-focus " + json1 + " -->\n"
          "- 10:00:00–11:00:00 · 60分0秒 · Deep work #x #y <!-- tm-focus " + json2 + " -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.language));
    // Without this the second round would find both uids in the file, write nothing and leave the
    // text of the first language in place.
    fs::remove_all(data());
    set_ui_language(c.language);
    ASSERT_TRUE(append(entries).has_value());
    EXPECT_EQ(test::read_file(day_file("2024-05-01")), c.text);
    // Reading gives equal entries in either language because the values come from the marker, not
    // from the visible text. The milliseconds dropped from the visible duration survive there as
    // well.
    EXPECT_EQ(read_all(), entries);
  }
}

TEST_F(FocusLog, TitlesAndTagsAreEscapedAndTheMarkerCannotBeClosedEarly) {
  const Interval tricky =
      entry("s1/<1>", "2024-05-01", may1_9h, may1_9h + 59'999, "a  <b>\t& c -->", {"x y", " z\n", "<&>"});
  ASSERT_TRUE(append({tricky}).has_value());
  const std::string expected_line =
      "- 09:00:00–09:00:59 · 0m 59s · a &lt;b&gt; &amp; c --&gt; #x y #z #&lt;&amp;&gt; <!-- tm-focus "
      R"({"uid":"s1/\u003c1\u003e","session":"s1","day":"2024-05-01","item":"e1",)"
      R"("title":"a  \u003cb\u003e\t& c --\u003e","tags":["x y"," z\n","\u003c&\u003e"],)"
      R"("start":1714554000000,"end":1714554059999} -->)";
  EXPECT_EQ(test::read_file(day_file("2024-05-01")), "# Focus Log 2024-05-01\n\n" + expected_line + "\n");
  EXPECT_THAT(read_all(), ElementsAre(tricky));
}

TEST(FocusText, CollapsesUnicodeWhiteSpaceThenEscapes) {
  EXPECT_EQ(format_focus_text(" \u3000a\u00a0\u00a0b \n"), "a b");
  // Text that already looks escaped is escaped again, so the reader of the note sees exactly the
  // characters of the title.
  EXPECT_EQ(format_focus_text("&lt;"), "&amp;lt;");
  EXPECT_EQ(format_focus_text(" \t "), "");
  // The blank before "#" belongs to the result, which lets a tag be appended straight to the
  // title. An empty tag still leaves a bare " #".
  EXPECT_EQ(format_tags("  deep   work "), " #deep work");
  EXPECT_EQ(format_tags(""), " #");
}

TEST_F(FocusLog, ClockTimesAreLocalAndOutOfRangeTimesFail) {
  struct Case {
    std::int64_t ms;
    std::string text;
  };
  // Part seconds go down to the earlier second, also below zero: -1 ms is 23:59:59 of the day
  // before, not 00:00:00. Negative times are fine for formatting, although is_valid_interval
  // refuses a negative start.
  const Case cases[] = {
      {0, "00:00:00"}, {-1, "23:59:59"}, {999, "00:00:00"}, {may1_9h + 90'500, "09:01:30"},
      {interval_end_limit_ms - 1, "23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    auto t = format_clock_time(c.ms, true);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, c.text);
  }
  // The language comes from the argument, not from the flag.
  set_ui_language(0);
  EXPECT_EQ(error_of(format_clock_time(std::numeric_limits<std::int64_t>::max(), true)), "Invalid focus time.");
  set_ui_language(1);
  EXPECT_EQ(error_of(format_clock_time(std::numeric_limits<std::int64_t>::min(), false)), "專注時間無效");

  // Taipei is eight hours ahead of UTC, so 09:00Z reads 17:00.
  set_zone("Asia/Taipei");
  EXPECT_EQ(format_clock_time(may1_9h, true).value_or(""), "17:00:00");
}

TEST_F(FocusLog, LineAcrossADaylightSavingSwitchShowsWallClockAndRealDuration) {
  // 2024-03-31 00:30Z to 01:30Z: Berlin moves from 01:30 CET to 03:30 CEST.
  set_zone("Europe/Berlin");
  // This is 00:30Z on that day. The end is one real hour later, but the wall clock has moved by
  // two: the line must show 01:30:00 to 03:30:00 and still say 60m 0s, so the duration has to come
  // from the difference of the two times and not from the clock texts.
  const std::int64_t start = 1'711'845'000'000;
  ASSERT_TRUE(append({entry("s1/a", "2024-03-31", start, start + 3'600'000, "t")}).has_value());
  std::string text = test::read_file(day_file("2024-03-31"));
  EXPECT_THAT(text, ::testing::HasSubstr("\n- 01:30:00–03:30:00 · 60m 0s · t <!-- tm-focus "));
}

// --- the marker reader ---------------------------------------------------------------

TEST(FocusMarker, WhichLinesCount) {
  // The smallest entry that still counts: title and tags may be empty, start may be 0, and end is
  // one more than start.
  const std::string json =
      R"({"uid":"u","session":"s","day":"2024-05-01","item":"i","title":"","tags":[],"start":0,"end":1})";
  const std::string line = "- x <!-- tm-focus " + json + " -->";
  struct Case {
    std::string name;
    std::string line;
    std::string day;
    bool counts;
  };
  // A line counts if, with white space at its end removed, it ends in " -->" and the text from the
  // last "<!-- tm-focus " up to there is one valid Interval for the day asked for. With "junk" in
  // an earlier marker the last one is still good; with "junk" in the last one there is no going
  // back to the earlier. Cutting the final "}" from the JSON lets two rows add one more key.
  const Case cases[] = {
      {"plain", line, "2024-05-01", true},
      {"trailing spaces and tabs", line + "  \t", "2024-05-01", true},
      {"trailing ideographic space", line + "\u3000", "2024-05-01", true},
      {"JSON white space inside the marker", "<!-- tm-focus  \n" + json + "\t -->", "2024-05-01", true},
      {"array form", R"(<!-- tm-focus ["u","s","2024-05-01","i","",[],0,1] -->)", "2024-05-01", true},
      {"unknown key skipped", "<!-- tm-focus " + json.substr(0, json.size() - 1) + R"(,"x":1} -->)",
       "2024-05-01", true},
      {"last marker counts", "<!-- tm-focus junk <!-- tm-focus " + json + " -->", "2024-05-01", true},
      {"last marker is junk", "<!-- tm-focus " + json + " <!-- tm-focus junk -->", "2024-05-01", false},
      {"text after the JSON", "<!-- tm-focus " + json + " note -->", "2024-05-01", false},
      {"no space before -->", "<!-- tm-focus " + json + "-->", "2024-05-01", false},
      {"text after -->", line + " x", "2024-05-01", false},
      {"other day", line, "2024-05-02", false},
      {"missing field", R"(<!-- tm-focus {"uid":"u","session":"s","day":"2024-05-01","item":"i","title":"",)"
                        R"("tags":[],"start":0} -->)",
       "2024-05-01", false},
      {"duplicated key", "<!-- tm-focus " + json.substr(0, json.size() - 1) + R"(,"end":2} -->)", "2024-05-01",
       false},
      {"invalid interval", R"(<!-- tm-focus ["u","s","2024-05-01","i","",[],1,1] -->)", "2024-05-01", false},
      {"marker without opening", json + " -->", "2024-05-01", false},
      {"too short", "-->", "2024-05-01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = read_focus_marker(c.line, c.day);
    EXPECT_EQ(found.has_value(), c.counts);
    // The uid is looked at only if a marker was found; the rows that must not count have nothing
    // to dereference.
    if (found) {
      EXPECT_EQ(found->uid, "u");
    }
  }
}

TEST(FocusMarker, EntriesKeepLineOrderAndFirstUid) {
  // The end value serves as a label: it shows which of the two markers with uid "b" was kept.
  auto marker = [](const std::string& uid, std::int64_t end) {
    return "- <!-- tm-focus " + write_interval_json(entry(uid, "2024-05-01", 0, end)) + " -->";
  };
  // CR LF must not disturb the search for the marker's end, and the last line has no line end at
  // all.
  const std::string text = "# Focus Log 2024-05-01\r\n\r\n" + marker("b", 1) + "\r\n" + marker("a", 2) +
                           "\r\nnot a marker\r\n" + marker("b", 3) + "\r\n" + marker("seen", 4);
  // The set goes in with one uid and is extended by the call. The marker "seen" is therefore left
  // out, "b" with end 3 is left out because "b" with end 1 came first, and the set ends up with
  // all three. A caller can pass the same set for file after file.
  std::unordered_set<std::string> seen{"seen"};
  auto entries = focus_entries(text, "2024-05-01", seen);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].uid, "b");
  EXPECT_EQ(entries[0].end, 1);
  EXPECT_EQ(entries[1].uid, "a");
  EXPECT_EQ(seen, (std::unordered_set<std::string>{"a", "b", "seen"}));

  // The scan collects uids without building entries. It also checks the day, so the same text
  // gives nothing for May 2, and for May 1 it reports "seen" too, since this set started empty.
  std::unordered_set<std::string> uids;
  scan_focus_markers(text, "2024-05-02", uids);
  EXPECT_THAT(uids, IsEmpty());
  scan_focus_markers(text, "2024-05-01", uids);
  EXPECT_EQ(uids, (std::unordered_set<std::string>{"a", "b", "seen"}));
}

// --- the Interval record ---------------------------------------------------------------

TEST(IntervalRecord, ValidityRules) {
  const Interval ok = entry("u", "2024-05-01", 1000, 2000);
  ASSERT_TRUE(is_valid_interval(ok));
  struct Case {
    std::string name;
    Interval interval;
    bool valid;
  };
  // Changes one copy of a valid entry, so that a refusal can be put down to that one change.
  auto with = [&](auto change) {
    Interval i = ok;
    change(i);
    return i;
  };
  // The limits are tested on both sides. A length of 97,200,000 ms, which is 27 hours, is still
  // allowed and 1 ms more is not; an end of 253,402,300,800,000 is the first one refused. February
  // 29 follows the full leap year rule: 2000 is divisible by 400 and has it, 1900 is not and lacks
  // it. Unlike the file names of daily notes, a day here takes ASCII digits only.
  const Case cases[] = {
      {"end equals start", with([](Interval& i) { i.end = i.start; }), false},
      {"negative start", with([](Interval& i) { i.start = -1; }), false},
      {"start zero", with([](Interval& i) { i.start = 0; }), true},
      {"empty uid", with([](Interval& i) { i.uid.clear(); }), false},
      {"empty session", with([](Interval& i) { i.session.clear(); }), false},
      {"empty item", with([](Interval& i) { i.item.clear(); }), false},
      {"empty title and tags", with([](Interval& i) { i.title.clear(); i.tags.clear(); }), true},
      {"27 hours", with([](Interval& i) { i.end = i.start + 97'200'000; }), true},
      {"27 hours and 1 ms", with([](Interval& i) { i.end = i.start + 97'200'001; }), false},
      {"end just before year 10000", with([](Interval& i) { i.end = 253'402'300'799'999; i.start = i.end - 1; }),
       true},
      {"end at year 10000", with([](Interval& i) { i.end = 253'402'300'800'000; i.start = i.end - 1; }), false},
      {"2024-02-29", with([](Interval& i) { i.day = "2024-02-29"; }), true},
      {"2000-02-29", with([](Interval& i) { i.day = "2000-02-29"; }), true},
      {"1900-02-29", with([](Interval& i) { i.day = "1900-02-29"; }), false},
      {"2024-02-30", with([](Interval& i) { i.day = "2024-02-30"; }), false},
      {"2024-04-31", with([](Interval& i) { i.day = "2024-04-31"; }), false},
      {"month 13", with([](Interval& i) { i.day = "2024-13-01"; }), false},
      {"day 00", with([](Interval& i) { i.day = "2024-05-00"; }), false},
      {"short month", with([](Interval& i) { i.day = "2024-5-01"; }), false},
      {"trailing space", with([](Interval& i) { i.day = "2024-05-01 "; }), false},
      {"slashes", with([](Interval& i) { i.day = "2024/05/01"; }), false},
      {"full-width digit", with([](Interval& i) { i.day = "２024-05-01"; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_interval(c.interval), c.valid);
  }
}

TEST(IntervalRecord, ReadsObjectOrArrayAndRequiresEveryField) {
  // Start 5 and end 9 differ from each other and from zero, so swapped or unread fields would
  // break the comparison.
  const Interval full{"u", "s", "2024-05-01", "i", "t", {"a"}, 5, 9};
  auto from_object = read_interval_json(write_interval_json(full));
  ASSERT_TRUE(from_object.has_value()) << from_object.error();
  EXPECT_EQ(*from_object, full);
  auto from_array = read_interval_json(R"(["u","s","2024-05-01","i","t",["a"],5,9])");
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  EXPECT_EQ(*from_array, full);

  EXPECT_THAT(error_of(read_interval_json(R"({"uid":"u","session":"s","day":"d","item":"i","tags":[],)"
                                          R"("start":1,"end":2})")),
              ::testing::StartsWith("missing field `title` in struct Interval"));
  // The second uid is reported although most other fields are missing as well: a duplicate is
  // noticed at the key, while missing fields can be known only at the end of the object.
  EXPECT_THAT(error_of(read_interval_json(R"({"uid":"u","uid":"v"})")),
              ::testing::StartsWith("duplicate field `uid` in struct Interval"));
  // Seven elements where eight are needed. The checks compare just the start of each message and
  // leave the rest open.
  EXPECT_THAT(error_of(read_interval_json(R"(["u","s","d","i","t",[],1])")),
              ::testing::StartsWith("invalid length 7"));
  EXPECT_THAT(error_of(read_interval_json(R"(["u","s","d","i","t",[],1.5,2])")),
              ::testing::StartsWith("invalid type: floating point `1.5`, expected i64"));
}

// --- appending -------------------------------------------------------------------------

TEST_F(FocusLog, EmptyBatchCreatesNothing) {
  // An empty batch succeeds, and it does so before the data folder is made.
  ASSERT_TRUE(append({}).has_value());
  EXPECT_FALSE(test::exists(data()));
}

TEST_F(FocusLog, InvalidEntryRefusesTheWholeBatchBeforeAnyWrite) {
  // The first entry is good and the second names a day that does not exist. Every entry has to be
  // checked before the first write, or "a" would be left behind by a batch that was reported as
  // refused.
  const std::vector<Interval> batch = {
      entry("a", "2024-05-01", may1_9h, may1_9h + 1000),
      entry("b", "2024-02-30", may1_9h, may1_9h + 1000),
  };
  EXPECT_EQ(error_of(append(batch)), "Invalid focus log entry.");
  set_ui_language(0);
  EXPECT_EQ(error_of(append(batch)), "專注紀錄格式無效");
  EXPECT_FALSE(test::exists(data()));

  // The same refusal with files already there leaves them as they were.
  ASSERT_TRUE(append({batch[0]}).has_value());
  const std::string before = test::read_file(day_file("2024-05-01"));
  // "c" is valid, new and first in the batch, so it would show up in the file if entries were
  // written as they are checked.
  EXPECT_FALSE(append({entry("c", "2024-05-01", may1_9h, may1_9h + 5000), batch[1]}).has_value());
  EXPECT_EQ(test::read_file(day_file("2024-05-01")), before);
}

TEST_F(FocusLog, CreatesTheFoldersOneLevelEachWithTheUmask) {
  ASSERT_TRUE(append({entry("a", "2024-05-01", may1_9h, may1_9h + 1000)}).has_value());
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022, for example, both folders must come out as 0755.
  mode_t mask = ::umask(0);
  ::umask(mask);
  for (const std::string& dir : {data(), focus()}) {
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask) << dir;
  }
  // The day file itself is new, so write_atomic gives it 0600.
  struct stat st {};
  ASSERT_EQ(::lstat(day_file("2024-05-01").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FocusLog, LegacyDataFolderIsUsedWhenTheVaultChoseIt) {
  // The constructor-time vault used .quillnest. This second open stands for a vault whose data
  // folder has the older name; append and read must both follow data_dir and not a fixed name.
  open(".tallowmere");
  ASSERT_TRUE(append({entry("a", "2024-05-01", may1_9h, may1_9h + 1000)}).has_value());
  EXPECT_TRUE(test::exists(notes / ".tallowmere/focus/2024-05-01.md"));
  EXPECT_FALSE(test::exists(data()));
  EXPECT_EQ(read_all().size(), 1u);
}

TEST_F(FocusLog, DuplicateUidsAreWrittenOnceAndARepeatTouchesNothing) {
  // The second entry repeats the uid of the first with another title. The uid alone decides, so
  // the first one wins and its title is the one kept.
  const std::vector<Interval> batch = {
      entry("s1/1", "2024-05-01", may1_9h, may1_9h + 60'000, "first"),
      entry("s1/1", "2024-05-01", may1_9h, may1_9h + 60'000, "same uid again"),
      entry("s1/2", "2024-05-01", may1_10h, may1_10h + 60'000, "second"),
  };
  ASSERT_TRUE(append(batch).has_value());
  const std::string path = day_file("2024-05-01");
  const std::string text = test::read_file(path);
  EXPECT_EQ(text.find("same uid again"), std::string::npos);
  EXPECT_THAT(read_all(), ElementsAre(batch[0], batch[2]));

  // Nothing new: no write at all, so the file keeps its inode (a write renames a new one in).
  const ino_t inode = inode_of(path);
  ASSERT_TRUE(append(batch).has_value());
  ASSERT_TRUE(append({batch[2]}).has_value());
  EXPECT_EQ(inode_of(path), inode);
  EXPECT_EQ(test::read_file(path), text);

  // One new entry among old ones appends only that one.
  const Interval third = entry("s1/3", "2024-05-01", may1_10h + 120'000, may1_10h + 180'000, "third");
  ASSERT_TRUE(append({batch[0], third}).has_value());
  EXPECT_THAT(read_all(), ElementsAre(batch[0], batch[2], third));
}

TEST_F(FocusLog, ExistingFileKeepsItsLineEnding) {
  const Interval old_entry = entry("old", "2024-05-01", may1_9h, may1_9h + 1000);
  // Rendered in English, as the append below does under language 1; the line has no line end of
  // its own.
  auto old_line = render_focus_line(old_entry, true);
  ASSERT_TRUE(old_line.has_value());
  struct Case {
    std::string name;
    std::string before;
    std::string eol;
  };
  // Every case but the empty file already holds old_entry, which must not come again.
  const Case cases[] = {
      {"CRLF without final break", "# Log\r\n\r\n" + *old_line, "\r\n"},
      {"LF without final break", "# Log\n\n" + *old_line, "\n"},
      {"CRLF with final break", "# Log\r\n" + *old_line + "\r\n", "\r\n"},
      {"empty file", "", "\n"},
  };
  // The batch is a, old_entry, b, with the known entry in the middle, so dropping it must not
  // disturb the two around it.
  const Interval a = entry("a", "2024-05-01", may1_10h, may1_10h + 1000, "A");
  const Interval b = entry("b", "2024-05-01", may1_10h + 5000, may1_10h + 6000, "B");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(day_file("2024-05-01"), c.before);
    ASSERT_TRUE(append({a, old_entry, b}).has_value());
    std::string expected = c.before;
    // If the last line is open, a break in the file's own style comes first, or the new entry
    // would be glued to it. For the first case the result is the old text, CR LF, the line of A,
    // CR LF, the line of B, CR LF.
    if (!expected.empty() && expected.back() != '\n') expected += c.eol;
    expected += *render_focus_line(a, true) + c.eol;
    // The empty file does not hold old_entry, so there it is written between the other two. It
    // also gets no heading: that is written when the file itself is new.
    if (c.before.empty()) expected += *old_line + c.eol;
    expected += *render_focus_line(b, true) + c.eol;
    EXPECT_EQ(test::read_file(day_file("2024-05-01")), expected);
  }
}

TEST_F(FocusLog, MarkerOfAnotherDayDoesNotHideAnEntry) {
  // A line copied from another day's file: its uid does not count for this day.
  const Interval foreign = entry("u", "2024-05-02", may1_9h + day_ms, may1_9h + day_ms + 1000);
  test::write_file(day_file("2024-05-01"), "# x\n\n" + *render_focus_line(foreign, true) + "\n");
  const Interval here = entry("u", "2024-05-01", may1_9h, may1_9h + 1000);
  ASSERT_TRUE(append({here}).has_value());
  // The copied line stays in the file, but reading leaves it out as well, because its day is not
  // the day in the file's name.
  EXPECT_THAT(read_all(), ElementsAre(here));
}

TEST_F(FocusLog, DaysAreWrittenInAscendingOrderOneAfterAnother) {
  // The middle day cannot be written: the earlier day is done, the later one not begun.
  fs::create_directories(day_file("2024-05-02"));
  // Given in falling order on purpose: the first day can be finished before the failure only if
  // append sorts the days.
  const std::vector<Interval> batch = {
      entry("c", "2024-05-03", may1_9h + 2 * day_ms, may1_9h + 2 * day_ms + 1000),
      entry("b", "2024-05-02", may1_9h + day_ms, may1_9h + day_ms + 1000),
      entry("a", "2024-05-01", may1_9h, may1_9h + 1000),
  };
  // There is no rollback across days. A caller that repeats the whole batch after an error does no
  // harm, since uids already written are skipped.
  EXPECT_EQ(error_of(append(batch)), "The focus log must be a regular file.");
  EXPECT_TRUE(test::exists(day_file("2024-05-01")));
  EXPECT_FALSE(test::exists(day_file("2024-05-03")));
}

TEST_F(FocusLog, GivenOrderIsKeptWithinADay) {
  // The later entry is given first. Neither writing nor reading sorts by start time.
  const Interval late = entry("late", "2024-05-01", may1_10h, may1_10h + 1000);
  const Interval early = entry("early", "2024-05-01", may1_9h, may1_9h + 1000);
  ASSERT_TRUE(append({late, early}).has_value());
  EXPECT_THAT(read_all(), ElementsAre(late, early));
}

TEST_F(FocusLog, LinksAndNonFoldersAreRefused) {
  TempDir elsewhere;
  // The target has a focus folder of its own, so a linked data folder would work if it were
  // followed. The refusal must come from the link, not from something missing behind it.
  fs::create_directories(elsewhere / "focus");
  const Interval e = entry("a", "2024-05-01", may1_9h, may1_9h + 1000);
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string en;
    std::string zh;
    bool read_fails;  // reading looks at the folders but never at a day file's target
  };
  const Case cases[] = {
      {"data folder is a link", [&] { fs::create_directory_symlink(elsewhere.path(), data()); },
       "The focus log folder must be a regular folder.", "專注紀錄目錄不是一般資料夾", true},
      {"data folder is a file", [&] { test::write_file(data(), "x"); },
       "The focus log folder must be a regular folder.", "專注紀錄目錄不是一般資料夾", true},
      {"focus folder is a link",
       [&] {
         fs::create_directories(data());
         fs::create_directory_symlink(elsewhere / "focus", focus());
       },
       "The focus log folder must be a regular folder.", "專注紀錄目錄不是一般資料夾", true},
      {"day file is a link",
       [&] {
         test::write_file(elsewhere / "focus/2024-05-01.md", "# x\n\n");
         fs::create_directories(focus());
         fs::create_symlink(elsewhere / "focus/2024-05-01.md", day_file("2024-05-01"));
       },
       "The focus log must be a regular file.", "專注紀錄路徑不是一般檔案", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all takes away a link itself and does not follow it, so the target folder keeps its
    // contents between cases.
    fs::remove_all(data());
    c.arrange();
    set_ui_language(1);
    EXPECT_EQ(error_of(append({e})), c.en);
    set_ui_language(0);
    EXPECT_EQ(error_of(append({e})), c.zh);
    // Language 0 is still set at this point, hence the Chinese text. In the day-file case the read
    // succeeds because the link is passed over as not being a regular file.
    EXPECT_EQ(error_of(read_focus_log(store, root())), c.read_fails ? c.zh : "<no error>");
    // Nothing was written through a link: a day file over there is only ever the one the
    // day-file case put there itself.
    const std::string target = elsewhere / "focus/2024-05-01.md";
    if (test::exists(target)) {
      EXPECT_EQ(test::read_file(target), "# x\n\n");
    }
  }
}

TEST_F(FocusLog, BothBodiesCheckTheOpenFolder) {
  set_ui_language(1);
  // For the file system this names the same folder, but the text differs from the stored root. The
  // comparison is by text, so both functions must cancel.
  const std::string other = root() + "/";
  EXPECT_EQ(error_of(read_focus_log(store, other)), "The notes folder changed. This action was canceled.");
  // The entry is valid, so the error can come only from the folder check.
  EXPECT_EQ(error_of(append_focus_entries(store, other, {entry("a", "2024-05-01", 1, 2)})),
            "The notes folder changed. This action was canceled.");
  EXPECT_FALSE(test::exists(data()));
}

// --- reading ---------------------------------------------------------------------------

TEST_F(FocusLog, NothingToReadCreatesNothing) {
  EXPECT_THAT(read_all(), IsEmpty());
  EXPECT_FALSE(test::exists(data()));
  // With the data folder present but no focus folder in it the answer is the same empty list, and
  // reading does not create the missing level.
  fs::create_directories(data());
  EXPECT_THAT(read_all(), IsEmpty());
  EXPECT_FALSE(test::exists(focus()));
}

TEST_F(FocusLog, OnlyRegularDayFilesAreRead) {
  const Interval real = entry("real", "2024-05-01", may1_9h, may1_9h + 1000);
  const std::string real_line = *render_focus_line(real, true) + "\n";
  test::write_file(day_file("2024-05-01"), "# Focus Log 2024-05-01\n\n" + real_line);
  // The marker is made for the day in the file's name where that name has one. For the upper-case,
  // prefixed, linked and notes files the entry is valid, so nothing but the name or kind of the
  // file keeps it out.
  auto line_for = [](const std::string& uid, const std::string& day) {
    return *render_focus_line(entry(uid, day, 0, 1), true) + "\n";
  };
  test::write_file(focus() + "/2024-05-05.MD", line_for("upper", "2024-05-05"));
  test::write_file(focus() + "/2024-13-01.md", line_for("month13", "2024-13-01"));
  test::write_file(focus() + "/2024-02-30.md", line_for("feb30", "2024-02-30"));
  test::write_file(focus() + "/notes.md", line_for("notes", "2024-05-01"));
  test::write_file(focus() + "/x2024-05-06.md", line_for("prefixed", "2024-05-06"));
  // Lies in the notes folder itself, outside the focus folder, and is reached from there only
  // through the link made next.
  test::write_file(notes / "outside.md", line_for("linked", "2024-05-07"));
  fs::create_symlink(notes / "outside.md", day_file("2024-05-07"));
  // A folder with a proper day name: it must be passed over without making the whole read fail.
  fs::create_directories(day_file("2024-05-08"));
  EXPECT_THAT(read_all(), ElementsAre(real));
}

// A FIFO put in place of a day file after the read looked at it must not make the read
// wait for a writer (with the Store lock held): the name is swapped back and forth while
// reads and appends run, and every one of them must come back.
TEST_F(FocusLog, AFifoSwappedInIsNeverWaitedFor) {
  const Interval real = entry("real", "2024-05-01", may1_9h, may1_9h + 1000);
  // Written before the race begins, so an append that finds the day file meets a duplicate. One
  // that finds the name free for a moment writes the same entry again into a new file, which is
  // why the last check still expects exactly one.
  ASSERT_TRUE(append({real}).has_value());
  const std::string fifo = focus() + "/fifo";
  const std::string parked = focus() + "/parked";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // The flag is looked at only here, so a round that has begun runs to its end and leaves the
    // day file, not the FIFO, under the day's name.
    while (!stop) {
      // The day file and the FIFO trade places, each rename being atomic.
      ::rename(day_file("2024-05-01").c_str(), parked.c_str());
      ::rename(fifo.c_str(), day_file("2024-05-01").c_str());
      std::this_thread::yield();
      ::rename(day_file("2024-05-01").c_str(), fifo.c_str());
      ::rename(parked.c_str(), day_file("2024-05-01").c_str());
    }
  });
  // Runs apart from the test so that a blocked read can be noticed by a timeout instead of hanging
  // the whole program. Results are ignored: a call may well fail while the FIFO is in place, as
  // long as it returns.
  auto done = std::async(std::launch::async, [&] {
    for (int i = 0; i < 3000; ++i) {
      (void)read_focus_log(store, root());
      (void)append({real});
    }
  });
  bool finished = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  stop = true;
  // The names must stand still before the FIFO is looked for below and before the final read.
  swapper.join();
  if (!finished) {
    // Free the blocked open so that the test can end: a writer for the FIFO.
    for (const std::string& path : {day_file("2024-05-01"), fifo, parked}) {
      // With O_NONBLOCK this open fails at once if no reader waits on the FIFO. If one does, it
      // succeeds and releases that reader, and closing gives it the end of the file. All three
      // names are tried because the FIFO may be under any of them.
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  ASSERT_TRUE(finished) << "a read or append waited on the FIFO";
  EXPECT_THAT(read_all(), ElementsAre(real));
}

// One bad byte costs only the line it is in: the day's other entries, and the other
// days, are still read.
TEST_F(FocusLog, ADayFileWithBytesThatAreNotUtf8KeepsItsOtherLines) {
  const Interval good = entry("good", "2024-05-01", may1_9h, may1_9h + 1000);
  // The title is a placeholder, since the line is first rendered from valid text and spoiled
  // afterwards.
  const Interval bad = entry("bad", "2024-05-01", may1_10h, may1_10h + 1000, "cafX");
  const Interval other_day = entry("other", "2024-05-02", may1_9h + day_ms, may1_9h + day_ms + 1000);
  ASSERT_TRUE(append({other_day}).has_value());
  std::string bad_line = *render_focus_line(bad, true);
  // The title stands twice in the line, in the visible text and in the JSON, and both copies are
  // replaced. The byte 0xff does not occur in UTF-8. The new text no longer contains "cafX", so
  // the loop comes to an end.
  for (std::size_t at; (at = bad_line.find("cafX")) != std::string::npos;) bad_line.replace(at, 4, "caf\xff");
  const std::string text = "# Focus Log 2024-05-01\n\nbad \xff byte\n" + bad_line + "\n" + *render_focus_line(good, true) + "\n";
  test::write_file(day_file("2024-05-01"), text);
  // Order is left open because the two days come from two files, and files are read in the order
  // the folder lists them.
  EXPECT_THAT(read_all(), ::testing::UnorderedElementsAre(good, other_day));
  // An append to that day cannot take it as text, and leaves it alone.
  EXPECT_EQ(error_of(append({entry("a", "2024-05-01", may1_9h, may1_9h + 1000)})),
            "stream did not contain valid UTF-8");
  EXPECT_EQ(test::read_file(day_file("2024-05-01")), text);
}

// The data folder or a day file swapped back and forth for a link to outside while the
// log is read: a read may fail, but never answers an entry of the outside file.
TEST_F(FocusLog, AnEntrySwappedForALinkNeverAnswersTheOutsideText) {
  TempDir outside;
  const Interval inside = entry("inside", "2024-05-01", may1_9h, may1_9h + 1000);
  // Valid and for the same day as the inside entry, so it would appear in the answer if the
  // outside file were read even once.
  const Interval secret = entry("outside", "2024-05-01", may1_10h, may1_10h + 1000);
  ASSERT_TRUE(append({inside}).has_value());
  test::write_file(outside / ".quillnest/focus/2024-05-01.md", *render_focus_line(secret, true) + "\n");
  // Both links lie inside the notes folder, beside the data folder and beside the day file, where
  // they can trade names with them. Their own names are not day names, so the log does not list
  // them.
  fs::create_directory_symlink(outside / ".quillnest", notes / ".swap");
  fs::create_symlink(outside / ".quillnest/focus/2024-05-01.md", focus() + "/swap");
  struct Case {
    std::string swapped, link;
  } cases[] = {{data(), notes / ".swap"}, {day_file("2024-05-01"), focus() + "/swap"}};
  for (const auto& c : cases) {
    int leaked = test::answers_while_swapping(c.swapped, c.link, 2000, [&] {
      // A failed read gives false and does not count as a leak; a successful one counts only if it
      // contains the outside entry.
      auto log = read_focus_log(store, root());
      return log && std::find(log->begin(), log->end(), secret) != log->end();
    });
    EXPECT_EQ(leaked, 0) << c.swapped;
  }
}

TEST_F(FocusLog, SameUidInTwoFilesIsAnsweredFromTheFileListedFirst) {
  const Interval on1 = entry("dup", "2024-05-01", may1_9h, may1_9h + 1000);
  const Interval on2 = entry("dup", "2024-05-02", may1_9h + day_ms, may1_9h + day_ms + 1000);
  const Interval other = entry("other", "2024-05-02", may1_10h + day_ms, may1_10h + day_ms + 1000);
  // Both "dup" entries are written, because append looks for duplicates within one day's file. It
  // is the read that keeps one uid across all files.
  ASSERT_TRUE(append({on1, on2, other}).has_value());

  // The answer follows the folder listing, whatever order that is.
  std::vector<std::string> listed;
  DIR* dir = ::opendir(focus().c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* e = ::readdir(dir)) {
    // Copied at once, since the next readdir call may overwrite the entry.
    std::string name = e->d_name;
    if (name.ends_with(".md")) listed.push_back(name);
  }
  ::closedir(dir);
  ASSERT_EQ(listed.size(), 2u);
  // If May 1 is listed first, its "dup" wins and only "other" is left from May 2. Otherwise May 2
  // gives both of its entries, and the "dup" of May 1 is dropped.
  if (listed[0] == "2024-05-01.md") EXPECT_THAT(read_all(), ElementsAre(on1, other));
  else EXPECT_THAT(read_all(), ElementsAre(on2, other));
}

}  // namespace
}  // namespace qn

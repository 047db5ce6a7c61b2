// make_corpus DIR [N]: writes a synthetic notes folder of N notes (default 10,000, about
// 10 kB a note on average) for the benchmarks. The output depends only on N: one fixed
// seed drives every choice, file times included, and the generator uses its own random
// numbers and ranges so that every standard library makes the same folder.
//
// Layout: daily notes in Daily/YYYY-MM-DD.md (timestamped entries with continuation
// lines and block ids), ordinary notes under Notes/ in nested folders, a few large
// exports of a few MB, and the hidden data folder (.quillnest/settings.json and focus
// logs) that the scan must not index. The rare phrase "zephyr quartz lantern" is in
// exactly 40 notes and "meeting notes" in three notes out of ten; no generated word
// makes either phrase by chance, so the searches know their hit counts.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Starting state of the one generator behind all choices. Another value gives other texts, other
// carriers of the phrases and another count of common ones.
constexpr std::uint64_t seed = 0x51a11e57c0ffee01ULL;
// A mean for the whole folder, not a size for each note: 10,000 notes share a budget of 100 MB.
constexpr std::uint64_t bytes_per_note = 10'000;
constexpr int rare_notes = 40;
constexpr std::string_view rare_phrase = "zephyr quartz lantern";
constexpr std::string_view common_phrase = "meeting notes";

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t s) : state_(s) {}
  std::uint64_t next() {
    // The state moves by a fixed odd step and wraps at 64 bits, as unsigned arithmetic allows; the
    // lines below only mix the copy. Each draw shifts all later ones, so adding or removing a call
    // changes everything generated after it.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); n > 0. The tiny modulo bias does not matter here.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Both ends are included, hence the + 1: between(2, 7) draws from 6 values. hi must not be below
  // lo.
  std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
  // is in [0, 1) and does not reach 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uses one draw whatever p is. As unit() stays below 1, a p of 1 is always true and a p of 0
  // never.
  bool chance(double p) { return unit() < p; }
  // The length comes from the array itself, so a new entry takes part at once, and by changing the
  // modulo it also changes the picks of the existing entries.
  template <class T, std::size_t K>
  const T& pick(const T (&items)[K]) { return items[below(K)]; }
  template <class T>
  const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

 private:
  std::uint64_t state_;
};

// No word here may be "meeting", "zephyr", "quartz" or "lantern".
constexpr std::string_view words[] = {
    "the", "a", "and", "of", "to", "in", "for", "with", "on", "from", "about", "after", "before", "while",
    "project", "plan", "idea", "draft", "review", "garden", "kitchen", "budget", "travel", "reading", "book",
    "chapter", "summary", "question", "answer", "problem", "solution", "design", "sketch", "list", "task",
    "week", "month", "morning", "evening", "coffee", "walk", "river", "mountain", "city", "train", "station",
    "letter", "email", "call", "friend", "family", "team", "client", "report", "invoice", "schedule",
    "deadline", "release", "version", "feature", "bug", "test", "build", "server", "window", "page", "button",
    "color", "paper", "pencil", "notebook", "shelf", "lamp", "table", "chair", "music", "song", "film",
    "story", "history", "science", "math", "language", "grammar", "word", "sentence", "note", "outline",
    "archive", "folder", "file", "backup", "photo", "camera", "bicycle", "weather", "rain", "snow", "sun",
    "cloud", "tree", "flower", "seed", "harvest", "recipe", "bread", "soup", "tea", "market", "price",
    "simple", "quick", "slow", "careful", "rough", "clear", "open", "closed", "next", "last", "first",
    "small", "large", "early", "late", "new", "old", "good", "better", "important", "maybe", "really",
    "write", "read", "fix", "check", "move", "keep", "drop", "start", "finish", "share", "ask", "think",
    "remember", "forget", "compare", "measure", "sort", "merge", "split", "clean", "cook", "visit",
    "is", "was", "will", "should", "could", "might", "not", "very", "also", "then",
};

constexpr std::string_view title_words[] = {
    "Garden", "Kitchen", "Budget", "Travel", "Reading", "Quill", "Atlas", "Harbor", "Orchard", "Compass",
    "Ledger", "Meadow", "Beacon", "Summit", "Canvas", "Signal", "Pocket", "Thread", "Window", "Bridge",
    "River", "Forest", "Studio", "Archive",
};

constexpr std::string_view title_kinds[] = {
    "Notes", "Plan", "Ideas", "Review", "Log", "Outline", "Draft", "Summary",
    "Checklist", "Research", "Questions", "Retro", "Sketches", "Reading List", "Budget", "Roadmap",
};

constexpr std::string_view tags[] = {
    "#idea", "#todo", "#reading", "#health", "#finance", "#travel", "#cooking", "#writing", "#someday",
    "#waiting", "#review", "#people", "#proj/quill", "#proj/garden", "#proj/quill/ui", "#proj/quill/sync",
    "#proj/house", "#area/work", "#area/home", "#area/learning", "#2023-11", "#2024-05", "#2022-01",
    "#book/fiction", "#book/history", "#閱讀", "#工作/會議", "#q3",
};

// cjk_sentence joins these without spaces, so the text has no word breaks for a search to lean on.
constexpr std::string_view cjk_words[] = {
    "今天", "明天", "昨天", "會議", "筆記", "專案", "進度", "討論", "時間", "資料", "整理", "閱讀", "學習",
    "計畫", "問題", "解決", "設計", "測試", "版本", "功能", "使用者", "介面", "檔案", "資料夾", "備份",
    "天氣", "下雨", "晴天", "早上", "晚上", "咖啡", "散步", "朋友", "家人", "工作", "休息", "旅行", "書店",
    "圖書館", "歷史", "科學", "語言", "文章", "段落", "標題", "標籤", "連結", "搜尋", "索引", "記錄",
    "想法", "靈感", "目標", "完成", "開始", "繼續", "重要", "簡單", "仔細", "整體", "細節", "回顧",
    "下週", "上個月",
};

constexpr std::string_view languages[] = {"cpp", "python", "js", "bash", "sql", "json"};

// Several entries look like headings, tags or links but stand inside a fence. Some hold line
// feeds, so one pick can add two lines.
constexpr std::string_view code_lines[] = {
    "#include <vector>",
    "for (int i = 0; i < n; ++i) total += values[i];",
    "def parse(line):\n    return line.strip().split(',')",
    "const items = list.filter((x) => x.done).map((x) => x.title);",
    "find . -name '*.md' -newer last-run | xargs wc -l",
    "SELECT path, count(*) FROM files GROUP BY path ORDER BY 2 DESC;",
    "{\"name\": \"garden\", \"tags\": [\"#idea\", \"#todo\"], \"count\": 3}",
    "# not a heading, a comment inside the fence",
    "if err := run(ctx); err != nil { return err }",
    "std::string out; out.reserve(text.size());",
    "echo \"#not-a-tag [[not a link]]\"",
    "return std::unexpected(error_text());",
};

// The two flags are independent: one note can carry both phrases, one or none.
struct Phrase {
  bool rare = false;
  bool common = false;
};

// Builds one note's text. `prose_ends` records where prose lines end so that the
// planted phrases can be put into the middle of ordinary text afterwards.
class NoteWriter {
 public:
  // Both arguments are kept as references and must outlive the writer. The titles must not be
  // empty, since link() picks from them, and the generator is shared with main, so draws made
  // there and here form one sequence.
  NoteWriter(Random& random, const std::vector<std::string>& titles) : random_(random), titles_(titles) {}

  // The size is tested before each block, so the text ends past the target by up to one block. The
  // caller subtracts the real size from its budget.
  std::string ordinary(std::string_view title, std::size_t target, bool cjk_heavy, Phrase phrase) {
    begin();
    out_ += "# ";
    out_ += title;
    out_ += "\n\n";
    if (random_.chance(0.4)) {
      out_ += "tags: ";
      tag_run(random_.between(1, 4));
      out_ += "\n\n";
    }
    while (out_.size() < target) {
      // Out of 100: 0-9 a heading, 10-19 a list, 20-25 a fence, then 8 points (26-33) or, in a
      // CJK-heavy note, 40 points (26-65) for CJK text. The rest are plain paragraphs.
      const std::size_t roll = random_.below(100);
      if (roll < 10) {
        heading();
      } else if (roll < 20) {
        list_block();
      } else if (roll < 26) {
        code_fence();
      } else if (roll < 26 + (cjk_heavy ? 40 : 8)) {
        cjk_paragraph();
      } else {
        paragraph();
      }
    }
    return finish(phrase);
  }

  std::string daily(std::string_view date, std::size_t target, Phrase phrase) {
    begin();
    if (random_.chance(0.5)) {
      out_ += "# ";
      out_ += date;
      out_ += "\n\n";
    }
    // Entries in time order across the waking day; the step follows the expected count.
    const std::size_t expected = std::max<std::size_t>(3, target / 170);
    // An entry is reckoned at 170 bytes and the day at 64,800 seconds, from 06:00 to midnight. A
    // target of 1,700 bytes expects 10 entries, one every 6,480 seconds.
    const std::size_t step = std::max<std::size_t>(1, 64'800 / expected);
    std::size_t second = 6 * 3600 + random_.below(step);
    // The second test keeps even a tiny target from giving a nearly empty note.
    while (out_.size() < target || out_.size() < 60) {
      // Entries that run past midnight stay at 23:59:59, so the times remain valid and do not go
      // backwards.
      if (second > 86'399) second = 86'399;
      char clock[16];
      // Second 45,296 prints as 12:34:56. The text is 11 characters long and fits the buffer with
      // its terminator.
      std::snprintf(clock, sizeof clock, "- %02zu:%02zu:%02zu ", second / 3600, second / 60 % 60, second % 60);
      out_ += clock;
      if (random_.chance(0.15)) {
        cjk_sentence(random_.between(4, 14));
      } else {
        sentence(random_.between(5, 22));
      }
      if (random_.chance(0.2)) {
        out_ += ' ';
        out_ += random_.pick(tags);
      }
      if (random_.chance(0.1)) {
        out_ += ' ';
        link();
      }
      line_end();
      // About a third of the entries get one to three indented lines that continue them, some as
      // nested list items.
      for (std::size_t k = random_.chance(0.35) ? random_.between(1, 3) : 0; k > 0; --k) {
        out_ += "  ";
        if (random_.chance(0.2)) out_ += "- ";
        sentence(random_.between(4, 16));
        line_end();
      }
      // Moves on by half a step to just under one and a half, so a step on average: 3,240 to 9,719
      // seconds for a step of 6,480.
      second += step / 2 + random_.below(step);
    }
    return finish(phrase);
  }

 private:
  // One writer serves all notes, so the text and the recorded positions of the last one must go
  // first. Block ids count up from a random start within the note.
  void begin() {
    out_.clear();
    prose_ends_.clear();
    next_block_id_ = 100 + random_.below(800);
  }

  // A block id on some lines, then the line feed.
  void line_end() {
    // Recorded ahead of the block id, so that a planted phrase lands between the prose and the id
    // and the id stays at the end of its line.
    prose_ends_.push_back(out_.size());
    if (random_.chance(0.06)) {
      out_ += " ^tm-";
      out_ += std::to_string(next_block_id_++);
    }
    out_ += '\n';
  }

  void word() { out_ += random_.pick(words); }

  void sentence(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ' ';
      // Each test is reached only when the ones before it failed, so the later shares apply to
      // what is left, and the number of draws varies from word to word.
      if (random_.chance(0.03)) {
        out_ += random_.pick(tags);
      } else if (random_.chance(0.025)) {
        link();
      } else if (random_.chance(0.01)) {
        out_ += "**";
        word();
        out_ += "**";
      } else if (random_.chance(0.01)) {
        out_ += '`';
        word();
        out_ += '`';
      } else {
        word();
      }
    }
    // Four in five end in a full stop; the rest divide evenly between a question mark and a
    // semicolon.
    out_ += random_.chance(0.8) ? "." : (random_.chance(0.5) ? "?" : ";");
  }

  void cjk_sentence(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      out_ += random_.pick(cjk_words);
      if (i + 1 < count && random_.chance(0.15)) out_ += "，";
    }
    out_ += "。";
  }

  void link() {
    // One roll decides both parts: below 8 a missing note, 8-17 a daily note's date, from 18 a
    // real title. Rolls from 70 also get an alias, so aliases appear on title links alone.
    const std::size_t roll = random_.below(100);
    out_ += "[[";
    if (roll < 8) {
      // A note that does not exist (yet).
      out_ += random_.pick(title_words);
      // No generated title holds this word, so the link cannot hit a note by accident.
      out_ += " Someday ";
      out_ += std::to_string(random_.below(500));
    } else if (roll < 18) {
      char date[16];
      // Days stop at 28, so each date exists in every month. The daily note itself may be absent:
      // 3,000 of them reach into March 2024, and a smaller folder ends sooner.
      std::snprintf(date, sizeof date, "%04zu-%02zu-%02zu", random_.between(2016, 2024), random_.between(1, 12),
                    random_.between(1, 28));
      out_ += date;
    } else {
      out_ += random_.pick(titles_);
    }
    if (roll >= 70) {
      out_ += '|';
      out_ += random_.pick(words);
      out_ += ' ';
      out_ += random_.pick(words);
    }
    out_ += "]]";
  }

  void tag_run(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ' ';
      out_ += random_.pick(tags);
    }
  }

  // Headings are not recorded in prose_ends_, so no phrase is planted in one.
  void heading() {
    out_ += random_.chance(0.7) ? "## " : "### ";
    out_ += random_.pick(title_words);
    out_ += ' ';
    out_ += random_.pick(words);
    out_ += "\n\n";
  }

  // One to four lines, each of one or two sentences and each a possible place for a phrase; the
  // blank line ends the paragraph.
  void paragraph() {
    for (std::size_t n = random_.between(1, 4); n > 0; --n) {
      sentence(random_.between(8, 28));
      if (n > 1) {
        out_ += ' ';
        sentence(random_.between(6, 18));
      }
      line_end();
    }
    out_ += '\n';
  }

  void cjk_paragraph() {
    for (std::size_t n = random_.between(1, 3); n > 0; --n) {
      cjk_sentence(random_.between(6, 20));
      if (random_.chance(0.3)) {
        out_ += ' ';
        out_ += random_.pick(tags);
      }
      line_end();
    }
    out_ += '\n';
  }

  void list_block() {
    // Drawn once for the block, so a list is either all tasks or all plain items, while each
    // task's tick is drawn on its own.
    const bool tasks = random_.chance(0.4);
    for (std::size_t n = random_.between(2, 7); n > 0; --n) {
      out_ += tasks ? (random_.chance(0.3) ? "- [x] " : "- [ ] ") : "- ";
      sentence(random_.between(3, 12));
      line_end();
      if (random_.chance(0.15)) {
        out_ += "  ";
        sentence(random_.between(3, 10));
        line_end();
      }
    }
    out_ += '\n';
  }

  // Writes its line feeds itself instead of through line_end, which keeps block ids and planted
  // phrases out of the code.
  void code_fence() {
    out_ += "```";
    out_ += random_.pick(languages);
    out_ += '\n';
    for (std::size_t n = random_.between(2, 12); n > 0; --n) {
      out_ += random_.pick(code_lines);
      out_ += '\n';
    }
    out_ += "```\n\n";
  }

  void plant(std::string_view text) {
    // Copied by value, because the loop below changes the entry it came from. The list must not be
    // empty; finish sees to that.
    const std::size_t at = prose_ends_[random_.below(prose_ends_.size())];
    out_.insert(at, text);
    // Later positions move along with the insertion.
    for (std::size_t& end : prose_ends_) {
      // The chosen position moves too, so a second phrase at the same place follows the first
      // instead of splitting it. With ends at 50 and 120, planting 27 bytes at 50 leaves 77 and
      // 147.
      if (end >= at) end += text.size();
    }
  }

  std::string finish(Phrase phrase) {
    // A short note may consist of headings and fences alone. One plain sentence then gives plant a
    // place to use.
    if (prose_ends_.empty()) {
      sentence(6);
      line_end();
    }
    if (phrase.rare) {
      plant(random_.chance(0.5) ? " The zephyr quartz lantern came up again." : " See zephyr quartz lantern.");
    }
    if (phrase.common) {
      plant(random_.chance(0.5) ? " Took meeting notes for the review." : " Shared the meeting notes afterwards.");
    }
    // Returns a copy, so out_ can be reused for the next note.
    return out_;
  }

  Random& random_;
  const std::vector<std::string>& titles_;
  std::string out_;
  std::vector<std::size_t> prose_ends_;
  // Counts up within a note, so its block ids do not repeat there; begin sets a new start.
  std::size_t next_block_id_ = 100;
};

// A large export: a long log of dated sections, tables and fences, a few MB.
std::string big_export(Random& random, NoteWriter& writer, std::size_t index, std::size_t target, Phrase phrase) {
  std::string out;
  out.reserve(target + 4096);
  out += "# Export ";
  out += std::to_string(index + 1);
  out += "\n\n| date | item | amount |\n|---|---|---|\n";
  for (int row = 0; row < 2000; ++row) {
    char line[96];
    // A string_view need not end in a zero byte, which %s requires, hence the temporary string; it
    // lives until snprintf returns. The longest row is far shorter than the buffer.
    std::snprintf(line, sizeof line, "| 2023-%02zu-%02zu | %s | %zu.%02zu |\n", random.between(1, 12),
                  random.between(1, 28), std::string(random.pick(words)).c_str(), random.below(5000),
                  random.below(100));
    out += line;
  }
  out += '\n';
  std::size_t section = 0;
  while (out.size() < target) {
    // Sections are capped at 40,000 bytes, and the last one asks for slightly more than is
    // missing: with 10,000 bytes to go, the piece is 10,064.
    const std::size_t piece = std::min<std::size_t>(target - out.size() + 64, 40'000);
    const std::string title = "Section " + std::to_string(++section);
    // The phrase goes to the first section alone, so an export carries it once however many
    // sections follow.
    std::string body = writer.ordinary(title, piece, random.chance(0.1), section == 1 ? phrase : Phrase{});
    out += '#';  // "# Section" becomes "## Section"
    out += body;
    out += '\n';
  }
  return out;
}

// Parses N: a decimal number from 10 to 1,000,000.
bool parse_count(std::string_view text, std::size_t& count) {
  // from_chars takes no leading space or plus sign and reports overflow. Comparing ptr with the
  // end refuses trailing text such as "100k". The lower limit of 10 leaves at least one note of
  // each kind: 3 daily, 1 export and 6 ordinary.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, count);
  return ec == std::errc() && ptr == end && count >= 10 && count <= 1'000'000;
}

class Output {
 public:
  explicit Output(fs::path root) : root_(std::move(root)) {}

  // Writes `text` to root/relative with the given modification time; false on failure.
  bool write(const std::string& relative, std::string_view text, std::int64_t stamp_ns) {
    const fs::path path = root_ / fs::path(relative);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return report(path, ec.message());
    // O_EXCL turns an existing file into an error, so two notes with the same path cannot silently
    // become one and spoil the counts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return report(path, std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0) {
        // An interrupted call wrote nothing and is repeated; a short write goes on from done.
        if (errno == EINTR) continue;
        // Saved first, because close may set errno itself.
        const int saved = errno;
        ::close(fd);
        return report(path, std::strerror(saved));
      }
      done += static_cast<std::size_t>(n);
    }
    // Access and modification time get the same value, split into seconds and the rest:
    // 1,500,000,000 ns is 1 s and 500,000,000 ns. The stamp must not be negative.
    const struct timespec times[2] = {
        {static_cast<time_t>(stamp_ns / 1'000'000'000), static_cast<long>(stamp_ns % 1'000'000'000)},
        {static_cast<time_t>(stamp_ns / 1'000'000'000), static_cast<long>(stamp_ns % 1'000'000'000)},
    };
    // Set after the last write, since writing would move the modification time to now.
    const bool timed = ::futimens(fd, times) == 0;
    const int saved = errno;
    if (::close(fd) != 0) return report(path, std::strerror(errno));
    if (!timed) return report(path, std::strerror(saved));
    // Counts completed files only.
    bytes_ += text.size();
    return true;
  }

  std::uint64_t bytes() const { return bytes_; }

 private:
  // The result is false in every case, so that a failing step can report and return in one
  // statement.
  static bool report(const fs::path& path, const std::string& why) {
    std::fprintf(stderr, "make_corpus: %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  fs::path root_;
  std::uint64_t bytes_ = 0;
};

// The name sorts by date as plain text. The year keeps four digits even for the largest folder,
// whose 300,000 daily notes end in the 2830s.
std::string daily_name(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return name;
}

constexpr std::string_view folders[] = {
    "Notes",
    "Notes/Projects",
    "Notes/Projects/Quill",
    "Notes/Projects/Garden",
    "Notes/Projects/House/Renovation",
    "Notes/Areas/Health",
    "Notes/Areas/Finance",
    "Notes/Reading",
    "Notes/Reading/Books",
    "Notes/Archive/2019",
    "Notes/Archive/2020/Q1",
    "Notes/Archive/2020/Q2",
    "Notes/People",
    "Notes/讀書筆記",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_corpus DIR [N]   (N notes, default 10000)\n");
    return 2;
  }
  std::size_t count = 10'000;
  if (argc == 3 && !parse_count(argv[2], count)) {
    std::fprintf(stderr, "make_corpus: N must be a whole number from 10 to 1000000, not \"%s\"\n", argv[2]);
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code ec;
  // Files from an earlier run would mix with the new ones and make the printed counts wrong.
  if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
    std::fprintf(stderr, "make_corpus: %s exists and is not empty; remove it or pick another folder\n", argv[1]);
    return 1;
  }
  fs::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "make_corpus: %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }

  Random random(seed);
  // Whole-number shares, with the rest going to ordinary notes: 10,000 gives 3,000 daily, 4
  // exports and 6,996 ordinary. The clamp gives a small folder one export and a huge one no more
  // than 8.
  const std::size_t daily_count = count * 3 / 10;
  const std::size_t big_count = std::clamp<std::size_t>(count / 2500, 1, 8);
  const std::size_t ordinary_count = count - daily_count - big_count;

  // Shares of the byte budget: daily notes are shorter than ordinary ones.
  const std::uint64_t budget = count * bytes_per_note;
  // For 10,000 notes this is 15 MB for the daily notes, 12 MB for the exports and 73 MB for the
  // rest: about 5 kB a daily note and 3 MB an export.
  std::uint64_t daily_budget = budget * 15 / 100;
  std::uint64_t big_budget = budget * 12 / 100;
  std::uint64_t ordinary_budget = budget - daily_budget - big_budget;

  // Titles first, so that links can point at notes written later.
  std::vector<std::string> titles;
  std::vector<std::string> paths;
  titles.reserve(ordinary_count);
  for (std::size_t i = 0; i < ordinary_count; ++i) {
    std::string title;
    // One title in 40 is CJK (7, 47, 87 and so on), and the same test later makes the body of that
    // note CJK-heavy. The index at the end of each title keeps titles and paths unique.
    if (i % 40 == 7) {
      title = std::string(random.pick(cjk_words)) + std::string(random.pick(cjk_words)) + " " + std::to_string(i);
    } else {
      title = std::string(random.pick(title_words)) + " " + std::string(random.pick(title_kinds)) + " " +
              std::to_string(i);
    }
    // paths and titles share their index. The path is built first, as the next line moves the
    // title away.
    paths.push_back(std::string(random.pick(folders)) + "/" + title + ".md");
    titles.push_back(std::move(title));
  }

  // Which notes carry the planted phrases: numbered over all notes, dailies first.
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // A Fisher-Yates shuffle: i + 1 lets an entry stay where it is, which an even shuffle needs.
  for (std::size_t i = count - 1; i > 0; --i) std::swap(order[i], order[random.below(i + 1)]);
  std::vector<Phrase> phrases(count);
  const std::size_t rare = std::min<std::size_t>(rare_notes, count);
  // The first entries of a shuffled list are distinct notes, so the number of rare ones is exact.
  // The common phrase is drawn for each note on its own and comes out near three in ten, which is
  // why the real number is counted while writing.
  for (std::size_t i = 0; i < rare; ++i) phrases[order[i]].rare = true;
  for (std::size_t i = 0; i < count; ++i) phrases[i].common = random.chance(0.3);

  NoteWriter writer(random, titles);
  Output output(root);
  std::size_t rare_written = 0;
  std::size_t common_written = 0;
  auto tally = [&](Phrase p) {
    rare_written += p.rare;
    common_written += p.common;
  };
  // A size around `mean`, skewed: most notes short, some three times the mean.
  auto size_around = [&](std::uint64_t mean) {
    // The cube of u averages 1/4, so the factor averages 0.3 + 2.8 / 4 = 1 and the mean holds. It
    // runs from 0.3 to just under 3.1; a middling u of 0.5 gives 0.65.
    const double u = random.unit();
    return static_cast<std::size_t>(static_cast<double>(mean) * (0.3 + 2.8 * u * u * u));
  };

  using namespace std::chrono;
  const sys_days first_day = sys_days{year{2016} / January / 1};
  const std::int64_t second_ns = 1'000'000'000;
  for (std::size_t i = 0; i < daily_count; ++i) {
    const sys_days day = first_day + days{static_cast<int>(i)};
    const std::string name = daily_name(day);
    // What is left of the budget is shared among the notes still to come, so a long note makes
    // later ones shorter and the total stays near the plan.
    const std::size_t target = size_around(daily_budget / (daily_count - i));
    const std::string text = writer.daily(name, target, phrases[i]);
    // The min stops at zero; an unsigned budget would otherwise wrap to a huge number.
    daily_budget -= std::min<std::uint64_t>(daily_budget, text.size());
    // Late in the evening of the note's own day, between 22:00 and midnight, with a random part
    // below the second.
    const std::int64_t stamp = duration_cast<seconds>(day.time_since_epoch()).count() * second_ns +
                               static_cast<std::int64_t>(22 * 3600 + random.below(7200)) * second_ns +
                               static_cast<std::int64_t>(random.below(second_ns));
    if (!output.write("Daily/" + name + ".md", text, stamp)) return 1;
    tally(phrases[i]);
  }

  const std::int64_t span_start = duration_cast<seconds>(first_day.time_since_epoch()).count();
  // The days of the daily notes plus 30 more: 3,030 days for 10,000 notes. Ordinary notes get a
  // random moment in it.
  const std::int64_t span = static_cast<std::int64_t>(daily_count + 30) * 86'400;
  for (std::size_t i = 0; i < ordinary_count; ++i) {
    // phrases is numbered daily notes first, then ordinary ones, then exports; the offsets here
    // and below must follow that order.
    const Phrase phrase = phrases[daily_count + i];
    const std::size_t target = size_around(ordinary_budget / (ordinary_count - i));
    // A CJK title settles the question without a draw; other notes have a chance of 1 in 20.
    const std::string text = writer.ordinary(titles[i], target, i % 40 == 7 || random.chance(0.05), phrase);
    ordinary_budget -= std::min<std::uint64_t>(ordinary_budget, text.size());
    const std::int64_t stamp = (span_start + static_cast<std::int64_t>(random.below(span))) * second_ns +
                               static_cast<std::int64_t>(random.below(second_ns));
    if (!output.write(paths[i], text, stamp)) return 1;
    tally(phrase);
  }

  for (std::size_t i = 0; i < big_count; ++i) {
    const Phrase phrase = phrases[daily_count + ordinary_count + i];
    const std::uint64_t share = big_budget / (big_count - i);
    // Within a fifth of the share either way. The exports after it divide whatever remains.
    const std::size_t target = static_cast<std::size_t>(share * (0.8 + 0.4 * random.unit()));
    const std::string text = big_export(random, writer, i, target, phrase);
    big_budget -= std::min<std::uint64_t>(big_budget, text.size());
    // Counted back from the end of the span in whole days, so the first export is the newest.
    const std::int64_t stamp = (span_start + span - 86'400 * static_cast<std::int64_t>(i + 1)) * second_ns;
    if (!output.write("Notes/Archive/Exports/Export " + std::to_string(i + 1) + ".md", text, stamp)) return 1;
    tally(phrase);
  }
  // Read before the hidden files are written, so the printed size covers the notes alone.
  const std::uint64_t note_bytes = output.bytes();

  // The hidden data folder: settings and focus logs, never indexed.
  if (!output.write(".quillnest/settings.json", "{\"dailyFolder\":\"Daily\",\"language\":\"en\"}\n",
                    span_start * second_ns)) {
    return 1;
  }
  for (std::size_t i = 0; i < 20; ++i) {
    const sys_days day = first_day + days{static_cast<int>(i)};
    // Real entries with tags and links, which would show up in results if the folder were indexed.
    // The empty Phrase keeps both phrases out, so the printed counts hold for the notes.
    const std::string text = writer.daily(daily_name(day), 2000, Phrase{});
    if (!output.write(".quillnest/focus/" + daily_name(day) + ".md", text, span_start * second_ns)) return 1;
  }

  std::printf("notes %zu\ndaily %zu\nordinary %zu\nbig %zu\nnote_bytes %llu\n", count, daily_count,
              ordinary_count, big_count, static_cast<unsigned long long>(note_bytes));
  // Counted from the notes actually written, so a search for either phrase can be checked against
  // these numbers.
  std::printf("rare_phrase_notes %zu\ncommon_phrase_notes %zu\n", rare_written, common_written);
  return 0;
}

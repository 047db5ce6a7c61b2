// The small shared helpers: UTF-8 and White_Space, revisions, OS error texts, the
// UI-language flag and the poisonable mutex.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/os_error.h"
#include "core/poison_mutex.h"
#include "core/random_name.h"
#include "core/sha256.h"
#include "core/utf8.h"

namespace qn {
namespace {

// Taken before any test can change the flag: the flag is constant-initialised, so this
// sees the state the program starts in.
const std::uint8_t language_at_start = ui_language();

// Restores the process-wide flag so that tests do not leak their language.
class LanguageFlag : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ui_language(); }
  // GoogleTest runs this even after a failed ASSERT in the test body, so the flag is restored in
  // that case too.
  void TearDown() override { set_ui_language(saved_); }

 private:
  std::uint8_t saved_ = 0;
};

// ---------------------------------------------------------------- UTF-8

TEST(Utf8, Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The rows sit on both sides of each limit: F4 8F BF BF is the last code point and F4 90 80 80
  // the first value above it; ED 9F BF comes just before the surrogates and ED A0 80 is the first
  // of them.
  const std::vector<Case> cases = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xED\x9F\xBF", true},                          // U+D7FF, just below the surrogates
      {"\x80", false},                                 // lone continuation byte
      {"\xC0\x80", false},                             // overlong NUL
      {"\xE0\x80\xAF", false},                         // overlong "/"
      {"\xED\xA0\x80", false},                         // surrogate U+D800
      {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82", false},  // cut short at the end
      {"\xE2\x82x", false},
      // Past the eight-byte ASCII stride, and straddling it.
      {std::string(17, 'a') + "\xFF", false},
      {std::string(7, 'a') + "\xE2\x82\xAC" + std::string(9, 'b'), true},
      {std::string(7, 'a') + "\xE2\x82" + std::string(9, 'b'), false},
  };
  for (const auto& c : cases) {
    // Names the failing row with its bytes printed as escapes, since raw invalid bytes would be
    // unreadable in the log.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSequence) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Bytes that could still begin a valid character are replaced together, others one by one. E2 82
  // followed by x gives one mark; in F4 90 80 80 the 90 may not follow F4, so each of the four
  // bytes gets its own.
  const std::vector<Case> cases = {
      {"valid \xC3\xA9", "valid \xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82x", r + "x"},                // a cut-short sequence is one replacement
      {"\xF0\x9F\x98", r},
      {"\xC0\x80", r + r},                   // C0 can start nothing
      {"\xED\xA0\x80", r + r + r},           // surrogate: ED alone is the maximal prefix
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\x80\x80", r + r},
      {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
  }
}

// The values lie at both ends of each encoded length: 7F is the last with one byte, 80 the first
// with two, 800 the first with three, 10000 the first with four. D7FF and E000 enclose the
// surrogates, which have no encoding.
TEST(Utf8, EncodeAndDecodeRoundTripAtEveryLengthBoundary) {
  for (char32_t cp : {U'\0', U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xd7ff', U'\xe000', U'\xffff', U'\x10000',
                      U'\x10ffff'}) {
    std::string s;
    append_utf8(s, cp);
    EXPECT_TRUE(is_valid_utf8(s)) << std::hex << static_cast<unsigned>(cp);
    std::size_t pos = 0;
    EXPECT_EQ(next_scalar(s, pos), cp);
    // Decoding must use up exactly the bytes that were appended.
    EXPECT_EQ(pos, s.size());
  }
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t cp : {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2005, 0x200a, 0x2028,
                      0x2029, 0x202f, 0x205f, 0x3000})
    EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  // Close neighbours that some libraries count as space but White_Space does not.
  for (char32_t cp : {0x00, 0x08, 0x0e, 0x1c, 0x1f, 0x21, 0x180e, 0x200b, 0x200c, 0x2060, 0xfeff, 0x3001})
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(Utf8, TrimWhiteSpace) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Trimming goes by whole characters. In the third row the three bytes of U+3000 go at the front,
  // the newline and the two bytes of U+00A0 at the end, and the space between a and b stays.
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n", ""},
      {"\xE3\x80\x80" "a b\xC2\xA0\n", "a b"},                      // U+3000 ... U+00A0
      {"\xC2\x85" "x\xE2\x80\xA8", "x"},                            // U+0085, U+2028
      {"\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B"},  // U+200B stays
      {"  caf\xC3\xA9", "caf\xC3\xA9"},                             // multi-byte last character kept whole
      {"\xE6\x97\xA5 \xE6\x9C\xAC", "\xE6\x97\xA5 \xE6\x9C\xAC"},   // inner space kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(trim_white_space(c.in), c.out);
  }
}

TEST(Utf8, FirstScalarsNeverSplitsACharacter) {
  // Four characters in eight bytes, so a limit of 2 gives five bytes. The literal is split before
  // b because a hex escape takes in every hex digit that follows it.
  const std::string s = "a\xF0\x9F\x98\x80" "b\xC3\xA9";  // a 😀 b é
  EXPECT_EQ(first_scalars(s, 0), "");
  EXPECT_EQ(first_scalars(s, 1), "a");
  EXPECT_EQ(first_scalars(s, 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(first_scalars(s, 4), s);
  // A limit beyond the end gives the whole text.
  EXPECT_EQ(first_scalars(s, 100), s);
  EXPECT_EQ(first_scalars("", 3), "");
}

// ---------------------------------------------------------------- revisions

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes fit in one 64-byte block, but the padding byte and the eight-byte length do not
  // fit behind them, so a second block is needed.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Bytes exactly as given: an embedded NUL counts.
  EXPECT_NE(sha256_hex(std::string("a\0b", 3)), sha256_hex("a"));
}

// ---------------------------------------------------------------- OS error texts

TEST(OsError, TextIsTheSystemDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
}

TEST(OsError, PathIsQuotedWithEscapes) {
  EXPECT_EQ(quoted_text("/tmp/a b/\xC3\xA9.md"), "\"/tmp/a b/\xC3\xA9.md\"");
  EXPECT_EQ(quoted_text("a\"b\\c\nd\te\x01" "f\x7f"), R"("a\"b\\c\nd\te\u{1}f\u{7f}")");
  EXPECT_EQ(os_error_at_path(ENOENT, "/tmp/.tmpAbc123"),
            "No such file or directory (os error 2) at path \"/tmp/.tmpAbc123\"");
}

// ---------------------------------------------------------------- language flag

TEST(Messages, ProcessStartsInTraditionalChinese) { EXPECT_EQ(language_at_start, 0); }

TEST_F(LanguageFlag, FlagPicksTheTextWhenTheMessageIsBuilt) {
  // The same message constants are looked up under both flags: the language is chosen when text()
  // runs, so a string built earlier keeps its language.
  set_ui_language(0);
  EXPECT_FALSE(ui_english());
  EXPECT_EQ(text(msg::no_folder), "尚未開啟資料夾");
  EXPECT_EQ(text(msg::folder_changed), "已切換資料夾，操作已取消");
  set_ui_language(1);
  EXPECT_TRUE(ui_english());
  EXPECT_EQ(text(msg::no_folder), "Open a notes folder first.");
  EXPECT_EQ(text(msg::folder_changed), "The notes folder changed. This action was canceled.");
  // Any nonzero flag is English.
  set_ui_language(7);
  // The flag is stored as given and not reduced to 1.
  EXPECT_EQ(ui_language(), 7);
  EXPECT_EQ(text(msg::note_too_large), "This note exceeds 32 MB.");
}

// ---------------------------------------------------------------- poisonable mutex

struct Counter {
  int value = 0;
};

// A suite name of its own is needed because GoogleTest does not allow TEST and TEST_F in one
// suite, and the plain PoisonMutex tests use TEST.
class PoisonMutexInLanguages : public LanguageFlag {};

TEST(PoisonMutex, GuardsItsValue) {
  PoisonMutex<Counter> m(Counter{5});
  {
    // The guard holds the mutex until its scope ends. The inner braces release it before the
    // second lock below, which would otherwise wait for its own thread.
    auto g = m.lock();
    ASSERT_TRUE(g.has_value());
    (*g)->value += 1;
  }
  auto g = m.lock();
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ((**g).value, 6);
}

TEST_F(PoisonMutexInLanguages, ExceptionLeavingTheGuardedSectionPoisonsIt) {
  PoisonMutex<Counter> m;
  // The exception leaves the block while g is alive, so the guard's destructor runs during
  // unwinding and marks the mutex.
  EXPECT_THROW(
      {
        auto g = m.lock();
        ASSERT_TRUE(g.has_value());
        (*g)->value = 1;
        throw std::runtime_error("half done");
      },
      std::runtime_error);
  // Unlike the messages above, this text is the same in both languages.
  for (std::uint8_t flag : {0, 1}) {
    set_ui_language(flag);
    auto again = m.lock();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
  // Stays poisoned, and the refusal left the mutex unlocked (no dead lock here).
  EXPECT_FALSE(m.lock().has_value());
}

// An exception may be in flight when a lock is taken without having begun in the guarded section.
// Only one that starts while the guard is held may poison, so asking merely whether any exception
// is active would give the wrong result here.
TEST(PoisonMutex, LockTakenWhileAnotherExceptionUnwindsDoesNotPoison) {
  PoisonMutex<Counter> m;
  struct TouchOnUnwind {
    PoisonMutex<Counter>* m;
    ~TouchOnUnwind() {
      auto g = m->lock();
      if (g) (*g)->value = 42;
    }
  };
  try {
    // Destroyed while the exception travels to the catch below, so its destructor locks, writes 42
    // and unlocks in the middle of unwinding.
    TouchOnUnwind touch{&m};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  auto g = m.lock();
  ASSERT_TRUE(g.has_value()) << g.error();
  EXPECT_EQ((*g)->value, 42);
}

TEST(PoisonMutex, ExcludesConcurrentHolders) {
  PoisonMutex<Counter> m;
  constexpr int rounds = 20000;
  auto work = [&] {
    // The counter is a plain int, so two holders at once could lose increments and the total would
    // fall short of 40000.
    for (int i = 0; i < rounds; ++i) {
      auto g = m.lock();
      if (g) (*g)->value += 1;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  auto g = m.lock();
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ((*g)->value, 2 * rounds);
}

// ---------------------------------------------------------------- random names

TEST(RandomName, LettersAndDigitsOnly) {
  const std::string a = random_alphanumeric(64);
  ASSERT_EQ(a.size(), 64u);
  for (char c : a) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  // Two equal draws of 64 characters are too unlikely to matter, so a match means that the
  // generator repeats itself.
  EXPECT_NE(a, random_alphanumeric(64));
  EXPECT_EQ(random_alphanumeric(0), "");
}

}  // namespace
}  // namespace qn

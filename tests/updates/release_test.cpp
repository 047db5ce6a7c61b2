// The feed's rules: canonical versions, the offer test, release notes, the signature's
// form; and minisign verification against signatures made by the minisign tool.
#include "updates/release.h"

#include <gtest/gtest.h>

#include "core/json_write.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/install.h"
#include "updates/minisign.h"

namespace qn {
namespace {

using test::base64;

// The returned text carries its own quotation marks, so callers place it straight after a colon or
// a comma.
std::string json(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// A valid signature text, made once.
const std::string& some_signature() {
  // Statics are initialised in order on first use, so the folder exists before the lambda below
  // writes into it, and minisign runs for this signature only once however many feeds ask for it.
  static test::TempDir dir;
  static std::string signature = [] {
    test::write_file(dir / "data", "data");
    return test::sign_file(test::signing_key(), dir / "data");
  }();
  return signature;
}

// The two ways of having no signature differ here: std::nullopt leaves the field out of the
// record, while an empty string writes "signature":"". The notes are passed Chinese first, then
// English.
std::string feed(std::string_view version, std::string_view zh = "修正", std::string_view en = "Fixes",
                 std::optional<std::string> signature = some_signature()) {
  std::string out = "{\"version\":" + json(version) + ",\"notes\":{\"zh-Hant\":" + json(zh) + ",\"en\":" + json(en) + "}";
  if (signature) out += ",\"signature\":" + json(*signature);
  return out + "}";
}

// "null", the offered version, or the error key.
std::string outcome(std::string_view body) {
  // The running version is fixed at 1.0.1, so the tables below read relative to it. A result has
  // two layers: the outer one tells success from an error key, the inner one tells an offered
  // release from nothing to offer.
  auto checked = check_feed(body, "1.0.1");
  if (!checked) return checked.error();
  return *checked ? (*checked)->version : "null";
}

TEST(ReleaseVersion, OnlyCanonicalTextsParse) {
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value. The bad list holds the
  // number one above it, which has to be refused and not wrap round to 0.
  for (std::string_view good : {"0.0.0", "1.0.1", "10.20.30", "18446744073709551615.0.0"})
    EXPECT_TRUE(parse_release_version(good)) << good;
  for (std::string_view bad : {"1.1.0-beta.1", "v1.1.0", "1.01.0", "1.1", "1.1.0.0", "1.1.0+build", " 1.1.0", "1.1.0 ",
                               "", "1..0", "18446744073709551616.0.0", "1.-1.0", "+1.1.0"}) {
    auto parsed = parse_release_version(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), "feed");
  }
  // Fields compare as numbers: 9 is below 10, although as text "1.0.10" would sort before "1.0.9".
  EXPECT_LT(*parse_release_version("1.0.9"), *parse_release_version("1.0.10"));
  EXPECT_LT(*parse_release_version("1.9.9"), *parse_release_version("2.0.0"));
}

// The rows keep two refusals apart. A version that is not canonical fails with "feed" even when
// notes and signature are good, and a missing or malformed signature fails with "signature" only
// once the version is on offer, as 1.1.0 is to 1.0.1.
TEST(CheckFeed, OfferTest) {
  struct Case {
    std::string body;
    std::string_view outcome;
  } cases[] = {
      {feed("1.0.2"), "1.0.2"},
      {feed("1.1.0"), "1.1.0"},
      {feed("1.0.1"), "null"},
      {feed("1.0.0"), "null"},
      {feed("2.0.0"), "null"},  // a new major version is never offered by this build
      // Not offered: its notes and signature are not looked at.
      {feed("1.0.0", "", "", std::nullopt), "null"},
      {feed("1.1.0-beta.1"), "feed"},
      {feed("v1.1.0"), "feed"},
      {feed("1.01.0"), "feed"},
      {feed("1.1"), "feed"},
      {feed("1.1.0", "修正", "Fixes", std::nullopt), "signature"},
      {feed("1.1.0", "修正", "Fixes", ""), "signature"},
      {feed("1.1.0", "修正", "Fixes", "not base64!"), "signature"},
      {feed("1.1.0", "修正", "Fixes", base64("untrusted comment: x\nnot a signature\n")), "signature"},
      {feed("1.1.0", "修正", "Fixes", base64("\xff\xfe")), "signature"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.outcome) << c.body.substr(0, 120);
}

TEST(CheckFeed, ReleaseNotesRule) {
  // The limit is inclusive: 6000 letters pass and 6001 fail. Both texts are ASCII, so each letter
  // is also one byte.
  std::string at_limit(6000, 'a'), over_limit(6001, 'a');
  // Tab, line feed and carriage return are accepted inside text, but a note made of white space
  // alone is refused. Other control characters are refused too, including DEL and U+0085, which
  // lies outside ASCII.
  struct Case {
    std::string en;
    std::string_view outcome;
  } cases[] = {
      {at_limit, "1.1.0"},
      {over_limit, "feed"},
      {"   \n\t ", "feed"},
      {"", "feed"},
      {"line one\n\tline two\r\n", "1.1.0"},
      {"bell \a", "feed"},
      {"next line \u0085", "feed"},
      {"delete \x7f", "feed"},
      {"ideographic \u3000 space and text", "1.1.0"},
  };
  // Each text is tried once in either language while the other note stays valid, so a refusal can
  // only come from the text under test.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(feed("1.1.0", "修正", c.en)), c.outcome) << c.en.substr(0, 40);
    EXPECT_EQ(outcome(feed("1.1.0", c.en, "Fixes")), c.outcome) << c.en.substr(0, 40);
  }
}

TEST(CheckFeed, RecordForms) {
  // Already quoted by json(), so the rows join it to their raw strings as it is.
  std::string sig = json(some_signature());
  // A record may also be an array, read by position: version, then the notes with zh-Hant before
  // en, then signature. Unknown keys are ignored, but a repeated known key is an error. A missing
  // signature reports "signature", whereas a missing version or note reports "feed".
  struct Case {
    std::string body;
    std::string_view outcome;
  } cases[] = {
      {R"({"extra":1,"version":"1.1.0","notes":{"en":"E","zh-Hant":"Z","more":[]},"signature":)" + sig + "}", "1.1.0"},
      {R"(["1.1.0",["Z","E"],)" + sig + "]", "1.1.0"},
      {R"(["1.1.0",["Z","E"]])", "signature"},
      {R"(["1.1.0",["Z"],)" + sig + "]", "feed"},
      {R"(["1.1.0"])", "feed"},
      {R"({"version":"1.1.0","version":"1.1.0","notes":{"zh-Hant":"Z","en":"E"},"signature":)" + sig + "}", "feed"},
      {R"({"notes":{"zh-Hant":"Z","en":"E"},"signature":)" + sig + "}", "feed"},
      {R"({"version":"1.1.0","notes":{"en":"E"},"signature":)" + sig + "}", "feed"},
      {feed("1.1.0") + " \n\t", "1.1.0"},
      {feed("1.1.0") + " x", "feed"},
      {feed("1.1.0") + feed("1.1.0"), "feed"},
      {"", "feed"},
      {"null", "feed"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.outcome) << c.body.substr(0, 120);
}

TEST(CheckFeed, OfferedReleaseForThePageCarriesNoSignature) {
  // The quotation mark inside the Chinese note makes the JSON comparison below cover escaping as
  // well.
  auto checked = check_feed(feed("1.1.0", "修正\"", "Fixes"), "1.0.1");
  // The first operand checks that there was no error, the second that a release is offered; both
  // must hold before the double dereference below.
  ASSERT_TRUE(checked && *checked);
  EXPECT_EQ((*checked)->signature, some_signature());
  EXPECT_EQ(offered_release_json(**checked), R"({"version":"1.1.0","notes":{"zh-Hant":"修正\"","en":"Fixes"}})");
  EXPECT_EQ(check_feed(feed("1.1.0"), "1.0").error(), "feed");  // a running version that is not canonical
}

TEST(DecodeBase64Text, StrictStandardBase64OfUtf8) {
  // An empty optional marks a text that must be refused. In "aGVsbG9=" the last character stands
  // for 61, binary 111101, and its two lowest bits belong to no byte, so they must be zero; "8" is
  // 60, binary 111100, and passes. White space around the text is ignored, and the URL-safe "-"
  // and "_" are refused.
  struct Case {
    std::string_view text;
    std::optional<std::string_view> decoded;
  } cases[] = {
      {"aGVsbG8=", "hello"},     {"  aGVsbG8=\n", "hello"}, {"aGk=", "hi"},   {"", ""},
      {"aGVsbG8", std::nullopt}, {"aGVsbG9=", std::nullopt},  // stray bits in the last character
      {"aGk", std::nullopt},     {"a=Vs", std::nullopt},     {"aG-k", std::nullopt}, {"aG_k", std::nullopt},
      {"/w==", std::nullopt},  // a lone 0xFF byte is not UTF-8
      {"5L+u5q2j", "修正"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64_text(c.text);
    // With value_or a failed decode shows up as a plain mismatch, without reading a value that is
    // not there.
    if (c.decoded) EXPECT_EQ(decoded.value_or("(failed)"), *c.decoded) << c.text;
    else EXPECT_EQ(test::error_of(decoded), "signature") << c.text;
  }
}

// Members are built in declaration order, so the folder exists before the path is formed from it.
// The bytes written here must stay equal to the literal that the tests hand to verify_signature.
struct SignatureTest : ::testing::Test {
  test::TempDir dir;
  std::string file = dir / "package.tar.gz";
  void SetUp() override { test::write_file(file, "package bytes\n"); }
};

TEST_F(SignatureTest, VerifiesWhatMinisignSigned) {
  // This reference stays valid when signing_key(1) adds a second pair below, because a std::map
  // does not move its elements.
  const auto& key = test::signing_key();
  std::string signature = test::sign_file(key, file);
  EXPECT_TRUE(verify_signature("package bytes\n", signature, key.public_key));
  // Each row changes one thing from the accepted call above, so its refusal has a single cause.
  struct Case {
    std::string_view data;
    std::string signature;
    std::string public_key;
  } refused[] = {
      {"package bytes!\n", signature, key.public_key},
      {"package bytes\n", signature, test::signing_key(1).public_key},
      {"package bytes\n", test::sign_file(key, file, true), key.public_key},  // legacy form
      {"package bytes\n", signature, "not a key"},
      {"package bytes\n", "", key.public_key},
  };
  for (const auto& c : refused)
    EXPECT_EQ(test::error_of(verify_signature(c.data, c.signature, c.public_key)), "signature");
}

TEST_F(SignatureTest, TheTrustedCommentIsCovered) {
  const auto& key = test::signing_key();
  auto text = decode_base64_text(test::sign_file(key, file));
  ASSERT_TRUE(text);
  std::string forged = *text;
  // Both texts are 14 characters long, so only the letters of the comment change and the layout
  // stays as it was. The searched text must match the -t argument in sign_file, otherwise find
  // gives npos and replace throws.
  forged.replace(forged.find("Quillnest test"), 14, "Quillnest TEST");
  // Data, key and the signature over the data are all unaltered, so the refusal shows that the
  // trusted comment is signed too.
  EXPECT_EQ(test::error_of(verify_signature("package bytes\n", base64(forged), key.public_key)), "signature");
  auto parsed = parse_minisign_signature(*text);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->prehashed);
  EXPECT_EQ(parsed->trusted_comment, "Quillnest test");
}

}  // namespace
}  // namespace qn

// Note records: what parse_doc finds in a note's text, the daily-note test, and the
// JSON form that the index stores and the page receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "vault/doc.h"

namespace qn {
namespace {

using ::testing::HasSubstr;
using List = std::vector<std::string>;

// Path, time and daily flag are fixed here, so a test that goes through this helper varies nothing
// but the text. Tests about the other three arguments call parse_doc directly.
Doc parse(std::string_view text) { return parse_doc("Notes/a.md", text, 0, false); }

// Repeats bytes, not characters: a 4-byte sequence taken 90 times gives 360 bytes. A count of zero
// or less gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---------------------------------------------------------------- parse_doc: the record

TEST(ParseDoc, CopiesPathAndTimeAndHashesTheExactText) {
  // The text ends with CR LF so that two treatments of the same bytes can be told apart: the hash
  // must cover them, while the excerpt below must come out without the CR.
  const std::string text = "# Title\r\n\r\nBody #tag [[Link]]\r\n";
  Doc d = parse_doc("Notes/sub/a b.md", text, -1234, false);
  EXPECT_EQ(d.path, "Notes/sub/a b.md");
  EXPECT_EQ(d.modified, -1234);
  EXPECT_EQ(d.rev, sha256_hex(text));  // line endings included
  EXPECT_EQ(d.rev.size(), 64u);
  EXPECT_EQ(d.tags, List{"tag"});
  EXPECT_EQ(d.links, List{"Link"});
  EXPECT_EQ(d.excerpt, "Body #tag [[Link]]");
  EXPECT_EQ(d.daily, std::nullopt);
}

// Both calls pass the same daily-looking path and differ just in the flag, so parse_doc obeys its
// argument and does not work out the status from the path. The text has mixed line endings and a
// fence that is not closed, and daily must still hold it byte for byte.
TEST(ParseDoc, DailyFlagCarriesTheWholeText) {
  const std::string text = "- 09:00:00 coffee\n  more\r\n```\nx\n";
  EXPECT_EQ(parse_doc("Daily/2024-05-01.md", text, 0, true).daily, std::optional<std::string>(text));
  EXPECT_EQ(parse_doc("Daily/2024-05-01.md", text, 0, false).daily, std::nullopt);
}

TEST(ParseDoc, EmptyText) {
  Doc d = parse_doc("Daily/2024-05-01.md", "", 7, true);
  EXPECT_TRUE(d.tags.empty());
  EXPECT_TRUE(d.links.empty());
  EXPECT_EQ(d.excerpt, "");
  EXPECT_EQ(d.daily, std::optional<std::string>(""));  // empty, not null
  EXPECT_EQ(d.rev, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// ---------------------------------------------------------------- lines

TEST(ParseDoc, CarriageReturnLineFeedEndsLinesLikeLineFeed) {
  // One text that touches every line rule: "---" lines, a heading with a tag, a backtick fence
  // closed by tildes, links with an alias and with blanks, and a last line without a line end. A
  // CR left on a line by the splitter would show up as a "---" line or a fence that is no longer
  // recognised, or inside an excerpt.
  const std::string lf =
      "---\ntitle: x\n---\n# H #h\n```\n#hidden [[Hidden]]\n~~~\nFirst [[A|b]] #a\n[[ B ]]\n#c";
  std::string crlf;
  // Both branches build a std::string because the conditional needs one common type.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Doc a = parse(lf), b = parse(crlf);
  EXPECT_EQ(a.tags, (List{"h", "a", "c"}));
  EXPECT_EQ(a.links, (List{"A", "B"}));
  // The "---" lines are passed over but what stands between them is not, so the front matter line
  // wins over "First [[A|b]] #a" further down.
  EXPECT_EQ(a.excerpt, "title: x");
  EXPECT_EQ(b.tags, a.tags);
  EXPECT_EQ(b.links, a.links);
  EXPECT_EQ(b.excerpt, a.excerpt);
}

TEST(ParseDoc, LoneCarriageReturnDoesNotEndALine) {
  // One line: a fence at its start hides all of it, and the excerpt keeps the CRs.
  Doc fenced = parse("```\r#a\r[[L]]\r```\r#b");
  // The fence opened by this single line is still open at the end of the text, so there is no
  // later line that could supply a tag, link or excerpt.
  EXPECT_TRUE(fenced.tags.empty());
  EXPECT_TRUE(fenced.links.empty());
  EXPECT_EQ(fenced.excerpt, "");

  Doc d = parse("first\rsecond #t\r# not a heading");
  EXPECT_EQ(d.excerpt, "first\rsecond #t\r# not a heading");
  // The CR ends the name of #t as white space does. The last "#" is followed by a blank, so its
  // name is empty and it adds nothing.
  EXPECT_EQ(d.tags, List{"t"});

  // "---" then CR: not a lone "---" line, so it is the excerpt.
  EXPECT_EQ(parse("---\rkey: v\r---").excerpt, "---\rkey: v\r---");
}

// ---------------------------------------------------------------- excerpt

TEST(ParseDoc, Excerpt) {
  struct Case {
    const char* name;
    std::string text;
    std::string excerpt;
  };
  // The excerpt is the first line outside a fence that, once trimmed, is not empty, does not begin
  // with "#" and is not exactly "---". Trimming comes before the comparison: "  ---" plus a tab
  // becomes "---" and is skipped, while "----" is kept. Quote and list marks stay in the excerpt.
  const std::vector<Case> cases = {
      {"heading, blank, prose", "# Title\n\nProse line\nnext", "Prose line"},
      {"front matter", "---\ntitle: Plan\n---\nBody", "title: Plan"},
      {"only exact --- is passed over", "----\nBody", "----"},
      {"--- with blanks around trims to ---", "  ---\t\nBody", "Body"},
      {"tag line begins with #", "#tag first\nBody", "Body"},
      {"quote line", "> quoted\nBody", "> quoted"},
      {"list item", "- item\nBody", "- item"},
      {"blank lines and trimming", "   \n\t\n  value  \t", "value"},
      {"unicode blanks trimmed", "\xE3\x80\x80\xC2\xA0" "\xE5\x85\xA8\xE5\xBD\xA2\xE3\x80\x80",
       "\xE5\x85\xA8\xE5\xBD\xA2"},
      {"first prose line only", "one\ntwo", "one"},
      {"nothing but headings", "# a\n## b\n---", ""},
      {"fence hides candidates", "```\nin fence\n```\nafter", "after"},
      {"fence line itself is no excerpt", "```text\n```\nafter", "after"},
      {"unclosed fence", "# t\n~~~\nprose", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text).excerpt, c.excerpt);
  }
}

TEST(ParseDoc, ExcerptIsAtMost180ScalarValues) {
  // One scalar value, but four bytes in UTF-8 and two units in UTF-16, so a limit counted in
  // either of those would cut too early. In the first check 100 pairs are 200 scalar values, and
  // the cut at 180 leaves 90 pairs.
  const std::string astral = "\xF0\x9F\x98\x80";  // 4 bytes
  // 200 scalar values, half of them outside the Basic Multilingual Plane.
  EXPECT_EQ(parse(repeat("a" + astral, 100)).excerpt, repeat("a" + astral, 90));
  EXPECT_EQ(parse(repeat(astral, 181)).excerpt, repeat(astral, 180));
  // Exactly at the limit nothing is cut.
  EXPECT_EQ(parse(repeat(astral, 180)).excerpt, repeat(astral, 180));
  // 1 + 178 + 2 makes 181 scalar values, so just the "z" goes. The cut falls after 3-byte
  // characters, where an offset in bytes would land elsewhere.
  EXPECT_EQ(parse("x" + repeat("\xE6\x97\xA5", 178) + "yz").excerpt, "x" + repeat("\xE6\x97\xA5", 178) + "y");
  // Counted after trimming.
  EXPECT_EQ(parse("\t  " + std::string(185, 'b')).excerpt, std::string(180, 'b'));
}

// ---------------------------------------------------------------- fences

TEST(ParseDoc, Fences) {
  struct Case {
    const char* name;
    std::string text;
    List tags;
    List links;
  };
  // A line whose trimmed start is three backticks or three tildes flips the fence state, whatever
  // kind opened it and whatever follows. So "```code``` #a" opens a fence and hides its own #a, #b
  // is hidden, the next "```" closes, and #c is the one tag left. Fewer than three of the same
  // character, or a fence further along the line, flips nothing.
  const std::vector<Case> cases = {
      {"backticks closed by tildes", "```\n#in [[In]]\n~~~\n#out [[Out]]", {"out"}, {"Out"}},
      {"tildes closed by backticks", "~~~\n#in\n```\n#out", {"out"}, {}},
      {"unclosed hides the rest", "#a\n```js\n#b [[B]]\n\nmore #c", {"a"}, {}},
      {"fence with info string closes", "```\n#in\n```js\n#out", {"out"}, {}},
      {"more than three backticks", "````\n#in\n`````\n#out", {"out"}, {}},
      {"inline code at line start flips", "```code``` #a\n#b\n```\n#c", {"c"}, {}},
      {"indented fence", "   ```\n#in\n\t~~~  \n#out", {"out"}, {}},
      {"full-width blank before fence", "\xE3\x80\x80```\n#in\n```\n#out", {"out"}, {}},
      {"two backticks are no fence", "``\n#a", {"a"}, {}},
      {"mixed kinds are no fence", "`~~\n~``\n#a", {"a"}, {}},
      {"fence later in a line is no fence", "x ```\n#a", {"a"}, {}},
      {"inline code before #", "`#a` and #b", {"b"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d = parse(c.text);
    EXPECT_EQ(d.tags, c.tags);
    EXPECT_EQ(d.links, c.links);
  }
}

// ---------------------------------------------------------------- tags

TEST(ParseDoc, Tags) {
  struct Case {
    std::string text;
    List tags;
  };
  // A tag needs a "#" at the line start or after white space or certain punctuation: "(" and ","
  // allow it, while ";", "/", a backtick, a letter or another "#" do not. The name runs over
  // letters, marks, numbers, "_", "-" and "/", and must hold something besides numbers: "2024" is
  // dropped, "2024-05" stays because of the "-". The literal in the last row is split because "a"
  // would otherwise be read as one more hex digit of the escape before it.
  const std::vector<Case> cases = {
      {"#a #b", {"a", "b"}},
      {"#a#b", {"a"}},
      {"##a", {}},
      {"x#a", {}},
      {"/#a", {}},
      {"`#a", {}},
      {"(#a)", {"a"}},
      {"\xEF\xBC\x88#a\xEF\xBC\x89", {"a"}},  // （#a）
      {"x\xEF\xBC\x8C#a", {"a"}},             // ，#a
      {"x,#a", {"a"}},
      {"x;#a", {}},
      {"x\t#a", {"a"}},
      {"  #a", {"a"}},
      {"x\xE3\x80\x80#a", {"a"}},  // U+3000
      {"x\xC2\xA0#a", {"a"}},      // U+00A0
      {"x\xC2\x85#a", {"a"}},      // U+0085
      {"x\xE2\x80\xAF#a", {"a"}},  // U+202F
      {"x\xE2\x80\x8B#a", {}},     // U+200B is not White_Space
      {"x\x1c#a", {}},             // nor is U+001C
      {"x\xE1\xA0\x8E#a", {}},     // nor U+180E, though some engines' \s match it
      {"#a.", {"a"}},
      {"#a, #b", {"a", "b"}},
      {"#a,#b", {"a", "b"}},
      {"#a+b", {"a"}},
      {"# Heading #h", {"h"}},
      {"## Heading", {}},
      {"#Work #work", {"Work", "work"}},
      {"#b #a #b", {"b", "a"}},
      {"#a/b-c_d #x/", {"a/b-c_d", "x/"}},
      {"#\xE6\x97\xA5\xE8\xA8\x98 #e\xCC\x81", {"\xE6\x97\xA5\xE8\xA8\x98", "e\xCC\x81"}},  // letters, marks
      // Numbers only: digits, other decimal digits, letter numbers, other numbers.
      {"#2024", {}},
      {"#\xEF\xBC\x92\xEF\xBC\x90", {}},  // full-width 20
      {"#\xD9\xA3", {}},                  // Arabic-Indic 3
      {"#\xC2\xBD", {}},                  // ½
      {"#\xE2\x85\xAB", {}},              // Roman numeral twelve
      {"#\xC2\xB2", {}},                  // superscript two
      {"#2024 #x", {"x"}},
      {"#2024-05 #a1 #1a #_1 #1/2", {"2024-05", "a1", "1a", "_1", "1/2"}},
      {"#\xE2\x85\xAB" "a", {"\xE2\x85\xAB" "a"}},
  };
  for (const auto& c : cases) {
    // These cases have no name, so the text itself labels a failure; PrintToString escapes control
    // characters that would be invisible if printed raw.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(parse(c.text).tags, c.tags);
  }
}

// Duplicates are dropped across the whole note, not line by line: the second #b and the second #a
// add nothing, and c comes last because it is first met on line three.
TEST(ParseDoc, TagsAcrossLinesInOrderOfFirstAppearance) {
  EXPECT_EQ(parse("#b\ntext #a\n#b #c\n#a").tags, (List{"b", "a", "c"}));
}

// ---------------------------------------------------------------- links

TEST(ParseDoc, Links) {
  struct Case {
    std::string text;
    List links;
  };
  // A target starts right after "[[" and stops at "]", "|", "#" or the line end. Something must
  // stand before the stop, and that is tested before trimming: "[[|alias]]" gives no link, but "[[
  // |alias]]" gives one that trims to an empty string. Duplicates are compared after trimming, so
  // "[[ A ]]" repeats "[[A]]", while "plan" and "Plan" differ.
  const std::vector<Case> cases = {
      {"[[Plan]]", {"Plan"}},
      {"[[Plan|alias]]", {"Plan"}},
      {"[[Plan#Heading]]", {"Plan"}},
      {"[[  Plan  ]]", {"Plan"}},
      {"[[\xC2\xA0Plan\xE3\x80\x80]]", {"Plan"}},
      {"[[Plan", {"Plan"}},  // no closing brackets needed
      {"[[My  Plan]]", {"My  Plan"}},
      {"[[]]", {}},
      {"[[|alias]]", {}},
      {"[[#h]]", {}},
      {"[[   |alias]] [[\t|b]]", {""}},  // blank before "|": empty, once
      {"[[A]] [[B]] [[A]] [[ A ]]", {"A", "B"}},
      {"[[plan]] [[Plan]]", {"plan", "Plan"}},
      {"[[a]]x[[b", {"a", "b"}},
      {"[[[A]]", {"[A"}},
      {"[A]] [ [B]]", {}},
      {"#[[T]]", {"T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(parse(c.text).links, c.links);
  }
}

// ---------------------------------------------------------------- is_daily_path

TEST(IsDailyPath, ShapeAndFolder) {
  const List daily = {"Daily"};
  struct Case {
    std::string path;
    bool daily;
  };
  // The path is split at the first "/". The part before it must equal a listed folder, case
  // included, and all of the rest must be four, two and two decimal digits joined by "-" and
  // followed by ".md". Any Unicode decimal digit counts, so the length in bytes says nothing: a
  // full-width digit takes three. In "Daily/2024/2024-05-01.md" the rest still contains a "/" and
  // fails.
  const std::vector<Case> cases = {
      {"Daily/2024-05-01.md", true},
      {"Daily/2024-13-45.md", true},  // shape only, not the calendar
      {"Daily/\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-\xEF\xBC\x90\xEF\xBC\x95-\xEF\xBC\x90\xEF\xBC\x91.md",
       true},  // full-width digits
      {"Daily/\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA5-\xD9\xA0\xD9\xA1.md", true},  // Arabic-Indic
      {"daily/2024-05-01.md", false},
      {"Daily /2024-05-01.md", false},
      {"Daily/2024-05-01.MD", false},
      {"Daily/2024-5-01.md", false},
      {"Daily/2024-05-011.md", false},
      {"Daily/20245-05-01.md", false},
      {"Daily/2024_05_01.md", false},
      {"Daily/x2024-05-01.md", false},
      {"Daily/2024-05-01.mdx", false},
      {"Daily/2024-05-01.md.bak", false},
      {"Daily/2024-05-01", false},
      {"Daily/2024-05-01.md\n", false},  // the whole name, not up to a final line feed
      {"Daily/\xC2\xB2\xE2\x81\xB0\xC2\xB2\xE2\x81\xB4-05-01.md", false},  // superscripts are not Nd
      {"Daily/\xE2\x85\xAB\xE2\x85\xAB\xE2\x85\xAB\xE2\x85\xAB-05-01.md", false},
      {"2024-05-01.md", false},
      {"Daily/2024/2024-05-01.md", false},
      {"Notes/Daily/2024-05-01.md", false},
      {"/2024-05-01.md", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    EXPECT_EQ(is_daily_path(c.path, daily), c.daily);
  }
}

TEST(IsDailyPath, AnyListedFolderByteForByte) {
  const List folders = {"Journal", "\xE6\x97\xA5\xE8\xA8\x98", "Caf\xC3\xA9", "a/b"};
  EXPECT_TRUE(is_daily_path("Journal/2024-05-01.md", folders));
  EXPECT_TRUE(is_daily_path("\xE6\x97\xA5\xE8\xA8\x98/2024-05-01.md", folders));
  EXPECT_TRUE(is_daily_path("Caf\xC3\xA9/2024-05-01.md", folders));
  EXPECT_FALSE(is_daily_path("Cafe\xCC\x81/2024-05-01.md", folders));  // decomposed é is other bytes
  EXPECT_FALSE(is_daily_path("Daily/2024-05-01.md", folders));
  // The folder is what precedes the first "/", so a listed name with "/" never matches.
  EXPECT_FALSE(is_daily_path("a/b/2024-05-01.md", folders));
  // With no folder listed no path is daily, however well its name fits.
  EXPECT_FALSE(is_daily_path("Daily/2024-05-01.md", {}));
}

// ---------------------------------------------------------------- JSON form

Doc sample() {
  // Every field gets a value that is awkward to write: quotes and a backslash in the path, a
  // negative time, an empty link, control characters in the excerpt and no daily text.
  Doc d;
  d.path = "Notes/\"q\" \\ \xE6\x97\xA5.md";
  d.rev = sha256_hex("x");
  d.modified = -5;
  d.tags = {"a", "\xE6\x97\xA5\xE8\xA8\x98"};
  d.links = {"x/y", ""};
  // The length 11 covers "tab", the tab character, "here" and the three control bytes at the end.
  d.excerpt = std::string("tab\there\x01\x1f\x7f", 11);
  d.daily = std::nullopt;
  return d;
}

TEST(DocJson, ExactCompactOutput) {
  // Indexes trust stored texts marked with this version: a change to any text written
  // here must come with a new version.
  EXPECT_EQ(doc_writer_version, 1);
  const std::string rev = sha256_hex("x");
  EXPECT_EQ(write_doc_json(sample()),
            "{\"path\":\"Notes/\\\"q\\\" \\\\ \xE6\x97\xA5.md\",\"rev\":\"" + rev +
                "\",\"modified\":-5,\"tags\":[\"a\",\"\xE6\x97\xA5\xE8\xA8\x98\"],\"links\":[\"x/y\",\"\"],"
                "\"excerpt\":\"tab\\there\\u0001\\u001f\x7f\",\"daily\":null}");

  // The counterpart of sample(): empty lists and excerpt keep their keys, the largest time is
  // printed with all its digits, and a daily text is present, whose form feed and backspace also
  // have short escapes.
  Doc d;
  d.path = "Daily/2024-05-01.md";
  d.rev = rev;
  d.modified = INT64_MAX;
  d.daily = "- 09:00:00 a\r\n\f\b";
  EXPECT_EQ(write_doc_json(d), "{\"path\":\"Daily/2024-05-01.md\",\"rev\":\"" + rev +
                                   "\",\"modified\":9223372036854775807,\"tags\":[],\"links\":[],\"excerpt\":\"\","
                                   "\"daily\":\"- 09:00:00 a\\r\\n\\f\\b\"}");

  // append_doc_json adds to what the string already holds, so a caller can build a larger JSON
  // text piece by piece; the "[" must survive.
  std::string out = "[";
  append_doc_json(out, d);
  EXPECT_EQ(out, "[" + write_doc_json(d));
}

TEST(DocJson, RoundTrip) {
  // Between them the two records cover daily absent and present, and a negative as well as the
  // lowest possible time.
  Doc a = sample();
  Doc b = parse_doc("Daily/2024-05-01.md", "- 09:00:00 #x [[Y]]\n", INT64_MIN, true);
  for (const Doc& d : {a, b}) {
    auto back = read_doc_json(write_doc_json(d));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, d);
  }
}

TEST(DocJson, ReadsObjectInAnyOrderAndSkipsUnknownKeys) {
  // The nested "path" inside "extra" must be skipped with its object and not be taken for the
  // record's own. "Path" differs in case, so it is unknown too, and its number is not checked
  // against any field type.
  auto d = read_doc_json(
      R"({"extra":{"path":1,"list":[null]},"daily":"t","excerpt":"e","links":["l"],"tags":["t"],)"
      R"("modified":3,"rev":"r","path":"p.md","Path":5})");
  ASSERT_TRUE(d.has_value()) << d.error();
  EXPECT_EQ(d->path, "p.md");
  EXPECT_EQ(d->rev, "r");
  EXPECT_EQ(d->modified, 3);
  EXPECT_EQ(d->tags, List{"t"});
  EXPECT_EQ(d->links, List{"l"});
  EXPECT_EQ(d->excerpt, "e");
  EXPECT_EQ(d->daily, std::optional<std::string>("t"));
}

TEST(DocJson, MissingOrNullDailyReadsAsNull) {
  // Absent key, null under the key, and null in the array form all read alike. The array form has
  // no way to leave the value out: six elements are refused in the Refusals test.
  for (std::string_view json :
       {R"({"path":"p.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":""})",
        R"({"path":"p.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":"","daily":null})",
        R"(["p.md","r",0,[],[],"",null])"}) {
    SCOPED_TRACE(json);
    auto d = read_doc_json(json);
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_EQ(d->daily, std::nullopt);
    EXPECT_EQ(d->path, "p.md");
  }
}

// The positions follow the order in which the writer puts the keys: path, rev, modified, tags,
// links, excerpt, daily.
TEST(DocJson, ArrayFormInFieldOrder) {
  auto d = read_doc_json(R"(["p.md","r",-1,["a","b"],["L"],"e","text"])");
  ASSERT_TRUE(d.has_value()) << d.error();
  Doc want;
  want.path = "p.md";
  want.rev = "r";
  want.modified = -1;
  want.tags = {"a", "b"};
  want.links = {"L"};
  want.excerpt = "e";
  want.daily = "text";
  EXPECT_EQ(*d, want);
}

TEST(DocJson, EveryFieldButDailyIsRequired) {
  // The values are pieces of JSON text, pasted in unchanged below. Daily is not in the list, so it
  // is absent from every object built here, and still the error must name the field that was
  // skipped.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"path", R"("p.md")"}, {"rev", R"("r")"},     {"modified", "0"},
      {"tags", "[]"},        {"links", "[]"},       {"excerpt", R"("")"},
  };
  for (std::size_t skip = 0; skip < fields.size(); ++skip) {
    std::string json = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i == skip) continue;
      // More than the opening brace means a member is already there and needs a comma. With skip 0
      // the first member written is rev, and it gets none.
      if (json.size() > 1) json += ',';
      json += "\"" + fields[i].first + "\":" + fields[i].second;
    }
    json += "}";
    SCOPED_TRACE(json);
    auto d = read_doc_json(json);
    ASSERT_FALSE(d.has_value());
    EXPECT_THAT(d.error(), HasSubstr("missing field `" + fields[skip].first + "`"));
  }
}

TEST(DocJson, Refusals) {
  struct Case {
    std::string json;
    std::string error;  // found somewhere in the message
  };
  // A repeated key is refused even if both values are null, so the reader must remember that it
  // saw daily apart from its value. Array lengths are checked in both directions, 6 and 8 against
  // 7. The number 9223372036854775808 is one above INT64_MAX and must be refused, not wrapped or
  // rounded.
  const std::vector<Case> cases = {
      {R"({"path":"a.md","path":"b.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":""})",
       "duplicate field `path`"},
      {R"({"path":"a.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":"","daily":null,"daily":null})",
       "duplicate field `daily`"},
      {R"(["p.md","r",0,[],[],""])", "invalid length 6, expected struct Doc with 7 elements"},
      {R"(["p.md","r",0,[],[],"",null,null])", "invalid length 8, expected struct Doc with 7 elements"},
      {R"("p.md")", "expected struct Doc"},
      {"null", "expected struct Doc"},
      {R"([1,"r",0,[],[],"",null])", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":"0","tags":[],"links":[],"excerpt":""})", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":0,"tags":"a","links":[],"excerpt":""})", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":0,"tags":[],"links":[2],"excerpt":""})", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":"","daily":false})", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":1.5,"tags":[],"links":[],"excerpt":""})", "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":9223372036854775808,"tags":[],"links":[],"excerpt":""})",
       "struct Doc"},
      {R"({"path":"p.md","rev":"r","modified":0,"tags":[],"links":[],"excerpt":""} x)", "trailing characters"},
      {R"({"path":"p.md")", "EOF while parsing an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto d = read_doc_json(c.json);
    ASSERT_FALSE(d.has_value());
    EXPECT_THAT(d.error(), HasSubstr(c.error));
    // None of these texts has a line break, so the line is 1 in every message. The column differs
    // from case to case and is left open.
    EXPECT_THAT(d.error(), HasSubstr(" at line 1 column "));
  }
}

TEST(DocJson, ModifiedSpansSigned64Bits) {
  // The casts give all four values one type, without which the loop could not deduce the type of
  // the list.
  for (std::int64_t m : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, INT64_MAX}) {
    auto d = read_doc_json(R"(["p.md","r",)" + std::to_string(m) + R"(,[],[],"",null])");
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_EQ(d->modified, m);
  }
}

// The head read from the writer's own text agrees with the Doc written, whatever the
// path and daily text hold; a text of another shape is left to the full reader.
TEST(DocJson, WrittenHeadIsTheDocsTimeAndDailyStatus) {
  std::vector<Doc> docs = {sample(), parse_doc("Daily/2024-05-01.md", "- 09:00:00 #x [[Y]]\n", INT64_MIN, true)};
  Doc tricky = sample();
  // After the "a" this path holds a backslash and a quote, then text that looks like the start of
  // the next field, and it ends in a backslash. Once escaped, that last backslash stands doubled
  // right before the real closing quote, so a head reader that only looks at the character before
  // a quote would run past the end of the path.
  tricky.path = "a\\\",\"rev\":\"\\";
  tricky.modified = INT64_MAX;
  // This daily text imitates the end of a record whose daily is null. The status has to come from
  // the value's start, not from a search for "null}" near the end.
  tricky.daily = "x\",\"daily\":null}";
  docs.push_back(tricky);
  // An empty daily text still counts as present: the head must answer true here.
  tricky.daily = "";
  tricky.path = "";
  docs.push_back(tricky);
  for (const Doc& d : docs) {
    SCOPED_TRACE(write_doc_json(d));
    EXPECT_EQ(read_written_doc_head(write_doc_json(d)), (DocHead{d.modified, d.daily.has_value()}));
  }
  // Kept in a named string because the shortened view in the list points into it. Besides that
  // text without its closing brace, the list has the array form, keys in another order, a number
  // followed by a letter, and a path string that does not end.
  const std::string written = write_doc_json(sample());
  for (std::string_view other : {std::string_view(R"(["p.md","r",1,[],[],"",null])"),
                                 std::string_view(R"({"rev":"r","path":"p","modified":1,"daily":null})"),
                                 std::string_view(R"({"path":"p","rev":"r","modified":1x,"daily":null})"),
                                 std::string_view(written).substr(0, written.size() - 1), std::string_view("{\"path\":\"a")}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(read_written_doc_head(other), std::nullopt);
  }
}

}  // namespace
}  // namespace qn

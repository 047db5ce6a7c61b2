// JSON reading (values, positions in messages, the record-reader convention) and
// compact writing with the standard escaping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "core/json_write.h"

namespace qn {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks the JSON reader and writer through their public calls: text parsed into a value tree,
// syntax errors, records read by field index, and text written out. Tests of malformed text go
// through `parse_error`, which returns "(parsed)" on success, so a text accepted by mistake shows
// up as a plain string mismatch. Record tests go through `read_probe`, which parses first and
// reads fields only from a document that parsed. The error tables compare whole messages, so
// wording, line and column are all fixed by these tests.
std::string parse_error(std::string_view text) {
  auto doc = JsonDocument::parse(text);
  if (doc) return "(parsed)";
  return doc.error();
}

// ---------------------------------------------------------------- values

TEST(JsonRead, ValueKinds) {
  auto doc = JsonDocument::parse(R"( [null, true, false, -5, 5, 18446744073709551615, 1.5, "s", [], {}] )");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // `items` refers into the tree owned by `doc`, so `doc` has to stay in scope for as long as the
  // elements are looked at.
  const auto& items = doc->root().items;
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0].kind, JsonValue::Kind::null);
  EXPECT_EQ(items[1].kind, JsonValue::Kind::boolean);
  EXPECT_TRUE(items[1].boolean);
  EXPECT_FALSE(items[2].boolean);
  EXPECT_EQ(items[3].kind, JsonValue::Kind::integer);
  EXPECT_EQ(items[3].integer, -5);
  // The sign in the text picks the kind: -5 becomes `integer`, while 5 becomes `unsigned_integer`
  // and can also be read through `integer`, because it fits there too.
  EXPECT_EQ(items[4].kind, JsonValue::Kind::unsigned_integer);
  EXPECT_EQ(items[4].unsigned_integer, 5u);
  EXPECT_EQ(items[4].integer, 5);
  // The largest unsigned 64-bit number has no signed counterpart, so only `unsigned_integer` is
  // checked for it.
  EXPECT_EQ(items[5].unsigned_integer, UINT64_MAX);
  EXPECT_EQ(items[6].kind, JsonValue::Kind::floating);
  EXPECT_DOUBLE_EQ(items[6].floating, 1.5);
  EXPECT_EQ(items[7].string, "s");
  EXPECT_EQ(items[8].kind, JsonValue::Kind::array);
  EXPECT_EQ(items[9].kind, JsonValue::Kind::object);
}

// Walks the edges of the 64-bit ranges. INT64_MIN has no positive twin, so a reader that parsed
// the digits first and negated them afterwards in signed arithmetic would overflow on it.
// 18446744073709551616 is UINT64_MAX + 1, the first whole number that no longer fits either
// integer kind.
TEST(JsonRead, IntegerLimits) {
  auto doc = JsonDocument::parse("[-9223372036854775808, 9223372036854775807, 18446744073709551616, -0]");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const auto& items = doc->root().items;
  EXPECT_EQ(items[0].kind, JsonValue::Kind::integer);
  EXPECT_EQ(items[0].integer, INT64_MIN);
  EXPECT_EQ(items[1].integer, INT64_MAX);
  // Beyond 64 bits the number is kept as a floating-point value.
  EXPECT_EQ(items[2].kind, JsonValue::Kind::floating);
  EXPECT_EQ(items[3].integer, 0);
}

// The tree keeps members as a sequence, not as a map, so parsing neither merges nor sorts them: b,
// a, b comes back as three entries, the last with value 3. Refusing repeated keys is left to
// `RecordFields::read`, and there only for fields the record knows.
TEST(JsonRead, RepeatedKeysAreKeptInTextOrder) {
  auto doc = JsonDocument::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(doc.has_value());
  const auto& m = doc->root().members;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].key, "b");
  EXPECT_EQ(m[1].key, "a");
  EXPECT_EQ(m[2].key, "b");
  EXPECT_EQ(m[2].value.unsigned_integer, 3u);
}

TEST(JsonRead, StringEscapes) {
  struct Case {
    std::string json;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9\u20ac")", "A\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\ud83d\ude00 \uD834\uDD1E")", "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"},  // surrogate pairs
      {"\"raw \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\"", "raw \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"\"\x7f\"", "\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto doc = JsonDocument::parse(c.json);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->root().string, c.text);
  }
}

TEST(JsonRead, WhiteSpaceAroundTheValue) {
  auto doc = JsonDocument::parse(" \r\n\t{ \"a\" :\n[ 1 , 2 ] }\n ");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // Writing the tree back drops the white space, so one comparison covers both structure and
  // values.
  EXPECT_EQ(to_json(doc->root()), R"({"a":[1,2]})");
  // Written numbers read back as themselves: negative zero stays a negative float.
  for (const char* number : {"[-0.0]", "[-0]", "[0.25]", "[1.5e300]", "[184467095513372036854775808]"}) {
    // The first output is compared with the output of a second round, not with the input, so the
    // writer may choose another spelling for a number such as 1.5e300 as long as that spelling is
    // stable.
    auto first = JsonDocument::parse(number);
    ASSERT_TRUE(first) << number;
    std::string written = to_json(first->root());
    auto again = JsonDocument::parse(written);
    ASSERT_TRUE(again) << written;
    EXPECT_EQ(to_json(again->root()), written) << number;
  }
  // The loop alone would also pass if the sign were lost in the first round, so the exact text is
  // checked once here.
  EXPECT_EQ(to_json(JsonDocument::parse("[-0.0]")->root()), "[-0.0]");
}

// ---------------------------------------------------------------- syntax errors

TEST(JsonRead, ErrorsNameLineAndColumn) {
  struct Case {
    std::string json;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[x]", "expected value at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[\n  1,\n  trux\n]", "expected ident at line 3 column 6"},
      // A fault on a line feed is counted at the start of the next line.
      {"[\n  tru\n]", "expected ident at line 3 column 0"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {"\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"{\n\"a\":\n\xC3\"", "invalid unicode code point at line 3 column 1"},
      // The bad byte's own column, in bytes like the others, not where its string starts.
      {"{\"id\":1,\"cmd\":\"x\",\"args\":\"\xC3\xA9 aaaaaaaaaa \xFF\"}", "invalid unicode code point at line 1 column 41"},
      {"[\"\xE3\x81\"]", "invalid unicode code point at line 1 column 3"},
  };
  for (const auto& c : cases) {
    // The inputs hold raw control characters and invalid UTF-8, so they are printed in escaped
    // form to keep the trace readable.
    SCOPED_TRACE(::testing::PrintToString(c.json));
    EXPECT_EQ(parse_error(c.json), c.error);
  }
}

TEST(JsonRead, BrokenSurrogatePairsAreRefused) {
  for (std::string_view json : {R"("\ud800")", R"("\ud800x")", R"("\ud83d\u0041")", R"("\ude00")",
                                R"("\ud83d\ud83d")"}) {
    SCOPED_TRACE(json);
    EXPECT_THAT(parse_error(json), HasSubstr(" at line 1 column "));
  }
}

TEST(JsonRead, DeepNestingIsRefusedNotOverflowed) {
  // The reader has to give up at a fixed depth; following 100000 levels by recursion could exhaust
  // the stack and end the test program instead of returning an error.
  EXPECT_THAT(parse_error(std::string(100000, '[')), StartsWith("recursion limit exceeded at line 1 column "));
  EXPECT_THAT(parse_error(std::string(100000, '{')), HasSubstr(" at line 1 column "));
  // A modest depth is fine.
  EXPECT_TRUE(JsonDocument::parse(std::string(100, '[') + std::string(100, ']')).has_value());
}

// ---------------------------------------------------------------- records

constexpr std::array<std::string_view, 4> probe_fields = {"name", "count", "on", "tags"};
// The order of `probe_fields` gives the indexes used by the accessors below: 0 name, 1 count, 2
// on, 3 tags. The numbers 3 and 4 are the smallest and largest length accepted in array form,
// which makes only `tags` optional there.
const RecordShape probe{"struct Probe", probe_fields, 3, 4};

// Members are destroyed in reverse order, so `fields` goes before the document it points into.
// Keep `doc` first.
struct Read {
  Result<JsonDocument> doc;
  Result<RecordFields> fields;
};

// Keeps the document alive next to the fields that point into it.
std::unique_ptr<Read> read_probe(std::string_view json, const RecordShape& shape = probe) {
  // The document is moved to its final place on the heap before any field is read; fields taken
  // earlier could point at the object moved from. If parsing fails, `fields` keeps the error "not
  // read", so the tests that look at it fail with that text.
  auto r = std::make_unique<Read>(Read{JsonDocument::parse(json), fail("not read")});
  if (r->doc) r->fields = RecordFields::read(*r->doc, r->doc->root(), shape);
  return r;
}

TEST(JsonRecord, ObjectFormMatchesKeysAndSkipsUnknownOnes) {
  // The `name` and `on` inside `zz` belong to a skipped value and must not count as fields or as
  // duplicates. `Name` is unknown as well, because keys are matched by exact case.
  auto r = read_probe(R"({"zz":{"name":1,"x":[{"on":2}]},"on":true,"n\u0061me":"a","count":7,"Name":9})");
  ASSERT_TRUE(r->fields.has_value()) << r->fields.error();
  const auto& f = *r->fields;
  EXPECT_EQ(f.string(0).value(), "a");  // escaped key matched by its text
  EXPECT_EQ(f.u64(1).value(), 7u);
  EXPECT_TRUE(f.boolean(2).value());
  // An absent field does not make the read fail; `has` tells whether it was given.
  EXPECT_FALSE(f.has(3));
}

TEST(JsonRecord, ArrayFormIsPositional) {
  auto r = read_probe(R"(["a", 7, false, ["x","y"]])");
  ASSERT_TRUE(r->fields.has_value()) << r->fields.error();
  EXPECT_EQ(r->fields->string(0).value(), "a");
  EXPECT_EQ(r->fields->u32(1).value(), 7u);
  EXPECT_FALSE(r->fields->boolean(2).value());
  EXPECT_EQ(r->fields->string_list(3).value(), (std::vector<std::string>{"x", "y"}));

  // Three elements is the minimum for `probe`, so leaving out the trailing `tags` is accepted and
  // the field simply counts as absent.
  auto shorter = read_probe(R"(["a", 7, false])");
  ASSERT_TRUE(shorter->fields.has_value());
  EXPECT_FALSE(shorter->fields->has(3));
}

TEST(JsonRecord, ArrayLengthErrorsDescribeTheAcceptedLengths) {
  constexpr std::array<std::string_view, 7> seven = {"a", "b", "c", "d", "e", "f", "g"};
  struct Case {
    RecordShape shape;
    std::string json;
    std::string error;
  };
  // The wording follows the two limits: equal ones give "7 elements", neighbours "3 or 4", a
  // minimum of zero "at most 2", and the rest "2 to 5". The position is the closing bracket,
  // column 7 in `["a",1]`. Length is judged before element types, so `[1,2,3,4,5]` is reported as
  // too long although 1 is no valid name.
  const std::vector<Case> cases = {
      {probe, R"(["a",1])", "invalid length 2, expected struct Probe with 3 or 4 elements at line 1 column 7"},
      {probe, "[1,2,3,4,5]", "invalid length 5, expected struct Probe with 3 or 4 elements at line 1 column 11"},
      {{"struct Doc", seven, 7, 7}, "[]", "invalid length 0, expected struct Doc with 7 elements at line 1 column 2"},
      {{"struct S", seven, 0, 2}, "[1,2,3]", "invalid length 3, expected struct S with at most 2 elements at line 1 column 7"},
      {{"struct S", seven, 2, 5}, "[1]", "invalid length 1, expected struct S with 2 to 5 elements at line 1 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_probe(c.json, c.shape);
    ASSERT_FALSE(r->fields.has_value());
    EXPECT_EQ(r->fields.error(), c.error);
  }
}

TEST(JsonRecord, NeitherObjectNorArrayNamesTheRecord) {
  struct Case {
    std::string json;
    std::string error;
  };
  // The column is that of the value's last byte, such as the closing quote of "x" at column 3. The
  // message quotes the value itself, except for null, which has nothing more to show.
  const std::vector<Case> cases = {
      {R"("x")", R"(invalid type: string "x", expected struct Probe at line 1 column 3)"},
      {"12", "invalid type: integer `12`, expected struct Probe at line 1 column 2"},
      {"-3", "invalid type: integer `-3`, expected struct Probe at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct Probe at line 1 column 4"},
      {"null", "invalid type: null, expected struct Probe at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_probe(c.json);
    ASSERT_FALSE(r->fields.has_value());
    EXPECT_EQ(r->fields.error(), c.error);
  }
}

TEST(JsonRecord, RepeatedKnownKeyIsRefusedAtTheSecondKey) {
  auto r = read_probe(R"({"name":"a","name":"b"})");
  ASSERT_FALSE(r->fields.has_value());
  // Column 18 is the closing quote of the second key: the brace, "name", the colon, "a" and the
  // comma fill columns 1 to 12, and the repeated key takes 13 to 18. The error is raised by the
  // read itself, before any accessor is called.
  EXPECT_EQ(r->fields.error(), "duplicate field `name` in struct Probe at line 1 column 18");

  auto lines = read_probe("{\n  \"on\": true,\n  \"on\": false\n}");
  ASSERT_FALSE(lines->fields.has_value());
  EXPECT_EQ(lines->fields.error(), "duplicate field `on` in struct Probe at line 3 column 6");
}

// In object form a required field is missed only when its accessor asks for it, so the read
// succeeds first. Both errors carry the position of the closing brace, column 11, whichever field
// was asked for.
TEST(JsonRecord, MissingFieldIsReportedAtTheEndOfTheRecord) {
  auto r = read_probe(R"({"count":1})");
  ASSERT_TRUE(r->fields.has_value());
  EXPECT_EQ(r->fields->string(0).error(), "missing field `name` in struct Probe at line 1 column 11");
  EXPECT_EQ(r->fields->boolean(2).error(), "missing field `on` in struct Probe at line 1 column 11");
}

TEST(JsonRecord, WrongTypesNameTheRecordAndThePosition) {
  struct Case {
    std::string json;
    int field;  // 0 string, 1 i64, 2 u64, 3 u32, 4 boolean, 5 string list
    std::string error;
  };
  // "invalid type" means the wrong kind of value, "invalid value" an integer outside the range
  // asked for: 4294967296 is one more than a u32 can hold. Positions are those of the last byte of
  // the offending value, so the list with `false` in it is reported at column 18, where that
  // element ends, not at the end of the list.
  const std::vector<Case> cases = {
      {R"({"name":5})", 0, "invalid type: integer `5`, expected a string in struct Probe at line 1 column 9"},
      {R"({"name":null})", 0, "invalid type: null, expected a string in struct Probe at line 1 column 12"},
      {"{\n\"name\": [1]}", 0, "invalid type: sequence, expected a string in struct Probe at line 2 column 11"},
      {R"({"count":"7"})", 1, R"(invalid type: string "7", expected i64 in struct Probe at line 1 column 12)"},
      {R"({"count":9223372036854775808})", 1,
       "invalid value: integer `9223372036854775808`, expected i64 in struct Probe at line 1 column 28"},
      {R"({"count":-1})", 2, "invalid value: integer `-1`, expected u64 in struct Probe at line 1 column 11"},
      {R"({"count":4294967296})", 3, "invalid value: integer `4294967296`, expected u32 in struct Probe at line 1 column 19"},
      {R"({"count":{}})", 3, "invalid type: map, expected u32 in struct Probe at line 1 column 11"},
      {R"({"on":"true"})", 4, R"(invalid type: string "true", expected a boolean in struct Probe at line 1 column 12)"},
      {R"({"tags":"a"})", 5, R"(invalid type: string "a", expected a sequence in struct Probe at line 1 column 11)"},
      {R"({"tags":["a",false]})", 5, "invalid type: boolean `false`, expected a string in struct Probe at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_probe(c.json);
    // Types are not checked by the read; a wrong one appears only when the matching accessor is
    // called.
    ASSERT_TRUE(r->fields.has_value());
    const auto& f = *r->fields;
    std::string error;
    // The case number selects the accessor, not the field: cases 1 to 3 read `count`, field 1, as
    // three different integer types.
    switch (c.field) {
      case 0: error = f.string(0).error(); break;
      case 1: error = f.i64(1).error(); break;
      case 2: error = f.u64(1).error(); break;
      case 3: error = f.u32(1).error(); break;
      case 4: error = f.boolean(2).error(); break;
      case 5: error = f.string_list(3).error(); break;
    }
    EXPECT_EQ(error, c.error);
  }
}

TEST(JsonRecord, FloatingPointIsNotAnInteger) {
  // Both numbers are whole, 1 and 1000, yet a decimal point or an exponent makes the value
  // floating, and the integer accessors do not convert it back.
  for (std::string_view json : {R"({"count":1.0})", R"({"count":1e3})"}) {
    SCOPED_TRACE(json);
    auto r = read_probe(json);
    ASSERT_TRUE(r->fields.has_value());
    EXPECT_THAT(r->fields->i64(1).error(), StartsWith("invalid type: floating point"));
    EXPECT_THAT(r->fields->u64(1).error(), StartsWith("invalid type: floating point"));
  }
}

// Checks that the outermost accepted values pass; 4294967295 is fine as u32, while the table of
// wrong types shows the next number refused.
TEST(JsonRecord, IntegerRanges) {
  auto r = read_probe(R"(["x", -9223372036854775808, true, []])");
  ASSERT_TRUE(r->fields.has_value());
  EXPECT_EQ(r->fields->i64(1).value(), INT64_MIN);
  auto top = read_probe(R"(["x", 9223372036854775807, true])");
  EXPECT_EQ(top->fields->i64(1).value(), INT64_MAX);
  auto u = read_probe(R"(["x", 18446744073709551615, true])");
  EXPECT_EQ(u->fields->u64(1).value(), UINT64_MAX);
  auto u32 = read_probe(R"(["x", 4294967295, true])");
  EXPECT_EQ(u32->fields->u32(1).value(), UINT32_MAX);
}

TEST(JsonRecord, OptionalStringTreatsAbsentAndNullAlike) {
  auto absent = read_probe(R"({})");
  EXPECT_EQ(absent->fields->optional_string(0).value(), std::nullopt);
  auto null = read_probe(R"({"name":null})");
  EXPECT_EQ(null->fields->optional_string(0).value(), std::nullopt);
  // An empty string is a given value and must stay distinct from absent. The plain `string`
  // accessor differs on null, which it refuses.
  auto given = read_probe(R"({"name":""})");
  EXPECT_EQ(given->fields->optional_string(0).value(), std::optional<std::string>(""));
  auto wrong = read_probe(R"({"name":1})");
  EXPECT_THAT(wrong->fields->optional_string(0).error(), HasSubstr("expected a string in struct Probe"));
}

// ---------------------------------------------------------------- writing

TEST(JsonWrite, StandardEscapingOnly) {
  // Every control character: five short forms, the rest as \u00xx in lower case.
  std::string controls;
  // The counter is an int and runs from 0 to 31, so the zero byte is included and the text passed
  // on has 32 characters.
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  std::string out;
  append_json_string(out, controls);
  EXPECT_EQ(out,
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")");

  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {R"(say "hi" \o/)", R"("say \"hi\" \\o/")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control character here
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},  // U+2028/9 stay raw
      {"</script>", R"("</script>")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    // The function adds to what the string already holds, quotes included; the prefix would vanish
    // if it replaced the contents.
    std::string s = "prefix:";
    append_json_string(s, c.in);
    EXPECT_EQ(s, "prefix:" + c.out);
  }
}

TEST(JsonWrite, CompactNestingWithCommasInPlace) {
  JsonWriter w;
  // Callers never write commas: the writer puts one before a value or key that follows another in
  // the same container, and none after an opening bracket or a key. `raw` inserts finished JSON as
  // it stands, and an empty `string_list` still writes `[]`.
  w.begin_object()
      .key("a")
      .begin_array()
      .integer(INT64_MIN)
      .unsigned_integer(UINT64_MAX)
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .null()
      .end_array()
      .key("b")
      .boolean(false)
      .key("c")
      .raw(R"({"x":1})")
      .key("d")
      .string_list({})
      .key("e")
      .string_list({"p", "q\n"})
      .key("f")
      .begin_object()
      .key("g")
      .integer(0)
      .end_object()
      .end_object();
  EXPECT_EQ(w.str(),
            R"({"a":[-9223372036854775808,18446744073709551615,{},[],null],"b":false,"c":{"x":1},"d":[],)"
            R"("e":["p","q\n"],"f":{"g":0}})");
}

TEST(JsonWrite, ParsedValueWritesBackCompact) {
  const std::string json = R"({"k":["\u00e9\t",-1,2,true,null,{"n":{}}],"k":"dup"})";
  auto doc = JsonDocument::parse(json);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(to_json(doc->root()), "{\"k\":[\"\xC3\xA9\\t\",-1,2,true,null,{\"n\":{}}],\"k\":\"dup\"}");
}

}  // namespace
}  // namespace qn

// Carrying answers in parts: the split at the largest array, and the carriages of kept
// snapshot answers, rebuilt here the way the page rebuilds them and compared with the
// answer's own JSON value (keys in order).
#include "shell/answer_carriage.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_read.h"

namespace qn {
namespace {

using ::testing::ElementsAre;

// ---- split_largest_array ------------------------------------------------------------

TEST(SplitLargestArray, FindsTheArrayAndItsElementsAsWritten) {
  // `frame` is the input with the chosen array emptied and everything else, blanks included, as
  // written. `key` keeps its quotes and is absent when the array is the whole answer. Items are
  // the raw texts of the elements.
  struct Case {
    const char* json;
    const char* frame;
    std::optional<std::string> key;
    std::vector<std::string> items;
  };
  // The size of an array is the length of its text, not its number of elements: in the third row
  // `b` has one element and `c` has two, yet `b` is split because its text is longer.
  const Case cases[] = {
      {R"([1,"a",{"b":[2]},[3,4],null])", "[]", std::nullopt, {"1", R"("a")", R"({"b":[2]})", "[3,4]", "null"}},
      {R"({"root":"/n","docs":[{"p":"]"},{"p":"\"[\\"}],"skipped":0})", R"({"root":"/n","docs":[],"skipped":0})",
       R"("docs")", {R"({"p":"]"})", R"({"p":"\"[\\"})"}},
      // The larger of two arrays; strings holding brackets do not count.
      {R"({"a":[1],"b":["]]]]]]]]"],"c":[1,2]})", R"({"a":[1],"b":[],"c":[1,2]})", R"("b")", {R"("]]]]]]]]")"}},
      {R"( { "k" : [ 1 , 2 ] } )", R"( { "k" : [] } )", R"("k")", {"1", "2"}},
      {R"({"docs":[],"skipped":0})", R"({"docs":[],"skipped":0})", R"("docs")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto parts = split_largest_array(c.json);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->frame, c.frame);
    EXPECT_EQ(parts->key, c.key);
    EXPECT_EQ(std::vector<std::string>(parts->items.begin(), parts->items.end()), c.items);
  }
}

// Only the answer itself or a direct member of it can be split, so the array inside the nested
// object does not count. Brackets within a string are no array either.
TEST(SplitLargestArray, NothingWithoutAnArrayOrForBrokenText) {
  for (const char* json : {"null", "\"[1]\"", "12", R"({"a":{"b":[1]}})", "[1,", R"({"a":[1})", "", R"(["a)"})
    EXPECT_FALSE(split_largest_array(json)) << json;
}

// ---- carrying -------------------------------------------------------------------------

// One JSON value compared with another, member order included.
bool same_value(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.integer != b.integer ||
      a.unsigned_integer != b.unsigned_integer || a.string != b.string || a.items.size() != b.items.size() ||
      a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same_value(a.items[i], b.items[i])) return false;
  // Members are compared by position, so the same keys in another order make the values unequal.
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].key != b.members[i].key || !same_value(a.members[i].value, b.members[i].value)) return false;
  return true;
}

// Throws on broken text because a function that returns a value cannot use the ASSERT macros. The
// text is cut to 200 characters, as some answers here are very long.
JsonValue parsed(const std::string& text) {
  auto doc = JsonDocument::parse(text);
  if (!doc) throw std::runtime_error(doc.error() + ": " + text.substr(0, 200));
  return doc->root();
}

// The result points into `object`, so with a temporary it may be used only within the same
// expression. It is null for a missing key, which callers here do not check.
const JsonValue* member(const JsonValue& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// What the page does with a carriage: the kept value for "same", else the frame with its
// array made of the base's elements and the new ones, op by op.
struct Page {
  // The number of the answer held in `value`; 0 means that nothing is held yet.
  std::uint64_t number = 0;
  JsonValue value;

  // Rebuilds one answer and updates what the page holds. Carriages must be taken in the order they
  // were made, because each may refer to the answer kept just before it.
  JsonValue take(const Carriage& carriage) {
    JsonValue meta = parsed(carriage.meta);
    // A `base` of 0 means the carriage stands alone and refers to no earlier answer.
    auto base = static_cast<std::uint64_t>(member(meta, "base")->unsigned_integer);
    auto kept_number = static_cast<std::uint64_t>(member(meta, "number")->unsigned_integer);
    if (base) {
      EXPECT_EQ(base, number) << "carried against an answer the page does not hold";
    }
    // Nothing but the number changes: the value held already is the answer, and no chunks are
    // read.
    if (member(meta, "same")->boolean) {
      number = kept_number;
      return value;
    }
    std::vector<JsonValue> fresh;
    EXPECT_EQ(member(meta, "chunks")->unsigned_integer, carriage.chunks.size());
    for (const auto& chunk : carriage.chunks) {
      EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
      for (auto& item : parsed(chunk).items) fresh.push_back(std::move(item));
    }
    const JsonValue* key = member(meta, "key");
    JsonValue frame = *member(meta, "frame");
    // The array that the ops copy from: the held value itself when the key is null, otherwise its
    // member of that name. It is null without a base, and then an op that copies is an error.
    const JsonValue* from = !base ? nullptr : key->kind == JsonValue::Kind::null ? &value : member(value, key->string);
    std::vector<JsonValue> items;
    std::size_t next = 0;
    // A plain number n takes the next n new elements, and a pair copies `[start, count]` from the
    // base. With 5,4,3,2,1 held and an edited 3 as the only new element, the ops 1, [0,2], [3,2]
    // give edited 3,5,4,2,1.
    for (const auto& op : member(meta, "ops")->items) {
      if (op.kind != JsonValue::Kind::array) {
        for (std::uint64_t n = 0; n < op.unsigned_integer; ++n) items.push_back(fresh.at(next++));
        continue;
      }
      EXPECT_TRUE(from);
      for (std::uint64_t n = 0; n < op.items[1].unsigned_integer; ++n)
        items.push_back(from->items.at(op.items[0].unsigned_integer + n));
    }
    // Every element carried must have been placed; one left over would mean that the ops and the
    // chunks disagree.
    EXPECT_EQ(next, fresh.size());
    JsonValue out;
    if (key->kind == JsonValue::Kind::null) {
      out.kind = JsonValue::Kind::array;
      out.items = std::move(items);
    } else {
      // The items go into the emptied array inside the frame, so the member keeps its position and
      // the order of keys matches the original answer.
      out = frame;
      for (auto& m : out.members)
        if (m.key == key->string) m.value.items = std::move(items);
    }
    // A number of 0 marks an answer that is not to be kept: it is returned, but the value held for
    // later differences stays.
    if (kept_number) {
      number = kept_number;
      value = out;
    }
    return out;
  }
};

std::string doc(int n, std::string_view extra = "") {
  return "{\"path\":\"n" + std::to_string(n) + ".md\",\"excerpt\":\"note " + std::to_string(n) + std::string(extra) +
         "\",\"tags\":[\"a\",\"b\"]}";
}

std::string snapshot(const std::vector<std::string>& docs, int skipped = 0) {
  std::string out = "{\"root\":\"/notes\",\"docs\":[";
  for (std::size_t i = 0; i < docs.size(); ++i) out += (i ? "," : "") + docs[i];
  return out + "],\"skipped\":" + std::to_string(skipped) + "}";
}

struct Carried {
  std::optional<Carriage> carriage;
  std::string whole;
};

// The callback fills a local by reference, which works because `carry` calls it before returning.
// Without a carriage, `whole` holds the answer's text.
Carried carry(KeptAnswers& kept, std::uint64_t page, bool keep, const std::string& json) {
  Carried out;
  kept.carry(page, keep, json, [&out](std::optional<Carriage> c, std::string whole) {
    out.carriage = std::move(c);
    out.whole = std::move(whole);
  });
  return out;
}

std::vector<std::string> docs_of(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(doc(n));
  return out;
}

TEST(KeptAnswers, SmallAnswersGoWholeAndLargeOnesInChunksOfNewElementsOnly) {
  KeptAnswers kept;
  auto small = carry(kept, 1, false, "[\"text\",\"rev\"]");
  EXPECT_FALSE(small.carriage);
  EXPECT_EQ(small.whole, "[\"text\",\"rev\"]");

  // Not a snapshot, but large: parts without a number, rebuilt whole.
  std::vector<std::string> many;
  // Enough elements to need more than one chunk. The doubled backslash leaves `\n` as a JSON
  // escape in the text, which must pass through unchanged, while the emoji becomes a surrogate
  // pair.
  for (int i = 0; i < 12000; ++i) many.push_back(doc(i, " 漢字 é 😀 \\n"));
  std::string large = "[" + many[0];
  for (std::size_t i = 1; i < many.size(); ++i) large += "," + many[i];
  large += "]";
  auto parts = carry(kept, 1, false, large);
  ASSERT_TRUE(parts.carriage);
  EXPECT_GT(parts.carriage->chunks.size(), 1u);
  EXPECT_THAT(parts.carriage->chunks.front(), ::testing::HasSubstr(R"(\u6f22\u5b57 \u00e9 \ud83d\ude00 \n)"));
  Page page;
  EXPECT_TRUE(same_value(page.take(*parts.carriage), parsed(large)));
  // The answer was carried with `keep` off, so the page still holds nothing.
  EXPECT_EQ(page.number, 0u);
}

TEST(KeptAnswers, EachSnapshotIsCarriedAsItsDifferenceToTheKeptOne) {
  KeptAnswers kept;
  Page page;
  // `fresh` counts the elements sent, not the elements changed: a deletion sends none, since the
  // remaining ones are copied from the base. `same` is true only when the whole answer is
  // unchanged, so a new skipped count clears it although no element travels.
  struct Step {
    const char* name;
    std::vector<std::string> docs;
    int skipped;
    bool same;
    std::size_t fresh;  // elements carried
  };
  // n3 edited moves to the front; n1 deleted; n9 new; then nothing changed; then only
  // the skipped count changed.
  const Step steps[] = {
      {"first", docs_of({5, 4, 3, 2, 1}), 0, false, 5},
      {"unchanged", docs_of({5, 4, 3, 2, 1}), 0, true, 0},
      {"edited", {doc(3, " edited"), doc(5), doc(4), doc(2), doc(1)}, 0, false, 1},
      {"deleted", {doc(3, " edited"), doc(5), doc(4), doc(2)}, 0, false, 0},
      {"new", {doc(9), doc(3, " edited"), doc(5), doc(4), doc(2)}, 0, false, 1},
      {"unchanged again", {doc(9), doc(3, " edited"), doc(5), doc(4), doc(2)}, 0, true, 0},
      {"skipped count", {doc(9), doc(3, " edited"), doc(5), doc(4), doc(2)}, 2, false, 0},
      {"all gone", {}, 2, false, 0},
  };
  // `kept` and `page` live through all steps, so each row is a difference to the row before it and
  // their order matters.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    std::string json = snapshot(step.docs, step.skipped);
    auto carried = carry(kept, 1, true, json);
    // Snapshots are small here but still come as a carriage, because with `keep` on the page needs
    // a number to refer to later.
    ASSERT_TRUE(carried.carriage);
    JsonValue meta = parsed(carried.carriage->meta);
    EXPECT_EQ(member(meta, "same")->boolean, step.same);
    std::size_t fresh = 0;
    for (const auto& chunk : carried.carriage->chunks) fresh += parsed(chunk).items.size();
    EXPECT_EQ(fresh, step.fresh);
    EXPECT_TRUE(same_value(page.take(*carried.carriage), parsed(json)));
  }
}

TEST(KeptAnswers, AnotherPageLoadOrAForgottenAnswerStartsWhole) {
  KeptAnswers kept;
  std::string json = snapshot(docs_of({2, 1}));
  carry(kept, 1, true, json);
  auto meta = [](const Carried& c) { return parsed(c.carriage->meta); };

  // A different page number stands for a page that holds nothing: the identical answer is sent in
  // full, and it becomes the kept one for page 2, as the next call shows.
  auto reloaded = carry(kept, 2, true, json);
  EXPECT_EQ(member(meta(reloaded), "base")->unsigned_integer, 0u);
  EXPECT_EQ(reloaded.carriage->chunks.size(), 1u);

  auto again = carry(kept, 2, true, json);
  EXPECT_TRUE(member(meta(again), "same")->boolean);

  // After forgetting, the same page and the same text start over with base 0 instead of being
  // reported as unchanged.
  kept.forget();
  auto forgotten = carry(kept, 2, true, json);
  EXPECT_EQ(member(meta(forgotten), "base")->unsigned_integer, 0u);
  EXPECT_FALSE(member(meta(forgotten), "same")->boolean);

  // An answer that is not kept (another command) neither uses nor replaces the kept one.
  carry(kept, 2, false, std::string(300 * 1024, ' ') + json);
  auto after = carry(kept, 2, true, json);
  EXPECT_TRUE(member(meta(after), "same")->boolean);
}

}  // namespace
}  // namespace qn

#include "shell/answer_carriage.h"

#include <cstring>
#include <unordered_map>

#include "core/json_write.h"
#include "core/sha256.h"

namespace qn {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A cursor over JSON text that steps over whole values without building them.
class Skipper {
 public:
  explicit Skipper(std::string_view text) : s_(text) {}

  std::size_t pos = 0;

  void spaces() {
    while (pos < s_.size() && is_space(s_[pos])) ++pos;
  }
  bool at(char c) {
    spaces();
    return pos < s_.size() && s_[pos] == c;
  }
  bool eat(char c) {
    if (!at(c)) return false;
    ++pos;
    return true;
  }
  // Strings are most of the text: their closing quote is found with memchr, and is
  // escaped when an odd number of backslashes stands before it.
  bool string() {
    if (!at('"')) return false;
    const char* data = s_.data();
    for (std::size_t from = pos + 1; from < s_.size();) {
      const void* quote = std::memchr(data + from, '"', s_.size() - from);
      if (!quote) return false;
      std::size_t q = static_cast<const char*>(quote) - data;
      std::size_t backslashes = 0;
      while (q - backslashes > pos + 1 && data[q - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        pos = q + 1;
        return true;
      }
      from = q + 1;
    }
    return false;
  }
  // Any value; arrays and objects by their brackets, strings skipped whole.
  bool value() {
    spaces();
    if (pos >= s_.size()) return false;
    char c = s_[pos];
    if (c == '"') return string();
    if (c != '[' && c != '{') {
      std::size_t start = pos;
      while (pos < s_.size() && s_[pos] != ',' && s_[pos] != ']' && s_[pos] != '}' && !is_space(s_[pos])) ++pos;
      return pos > start;
    }
    int depth = 0;
    while (pos < s_.size()) {
      char d = s_[pos];
      if (d == '"') {
        if (!string()) return false;
        continue;
      }
      ++pos;
      if (d == '[' || d == '{') ++depth;
      else if ((d == ']' || d == '}') && --depth == 0) return true;
    }
    return false;
  }

 private:
  std::string_view s_;
};

// The elements of the array that starts at `begin`; its end goes to `end`.
bool array_items(std::string_view json, std::size_t begin, std::size_t& end, std::vector<std::string_view>& items) {
  Skipper in(json);
  in.pos = begin;
  if (!in.eat('[')) return false;
  if (in.eat(']')) {
    end = in.pos;
    return true;
  }
  for (;;) {
    in.spaces();
    std::size_t start = in.pos;
    if (!in.value()) return false;
    items.push_back(json.substr(start, in.pos - start));
    if (in.eat(',')) continue;
    if (!in.eat(']')) return false;
    end = in.pos;
    return true;
  }
}

// Elements of `kept` reused in order, as ops; new elements in between are counted.
struct Difference {
  std::string ops;
  std::vector<std::string_view> fresh;
  bool same = false;
};

void append_number(std::string& out, std::size_t n) { out += std::to_string(n); }

// The elements of `items` are known by `digests`, theirs in order.
Difference difference(const std::vector<std::string>* kept, const std::vector<std::string_view>& items,
                      const std::vector<std::string>& digests) {
  Difference d;
  d.ops = "[";
  auto op = [&d](std::string_view text) {
    if (d.ops.size() > 1) d.ops += ',';
    d.ops += text;
  };
  if (kept && kept->size() == items.size()) {
    bool equal = true;
    for (std::size_t i = 0; equal && i < items.size(); ++i) equal = (*kept)[i] == digests[i];
    if (equal) {
      d.same = true;
      if (!items.empty()) op("[0," + std::to_string(items.size()) + "]");
      d.ops += ']';
      return d;
    }
  }
  std::unordered_map<std::string_view, std::size_t> where;  // into the kept digests
  if (kept) {
    where.reserve(kept->size());
    for (std::size_t i = 0; i < kept->size(); ++i) where.emplace((*kept)[i], i);
  }
  // Runs: consecutive kept elements in a row become one [start,count].
  std::size_t run_start = 0, run_count = 0, fresh_count = 0;
  auto flush = [&] {
    if (run_count) op("[" + std::to_string(run_start) + "," + std::to_string(run_count) + "]");
    if (fresh_count) op(std::to_string(fresh_count));
    run_count = fresh_count = 0;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto found = kept ? where.find(digests[i]) : where.end();
    if (found == where.end()) {
      if (run_count) flush();
      ++fresh_count;
      d.fresh.push_back(items[i]);
      continue;
    }
    if (fresh_count || (run_count && found->second != run_start + run_count)) flush();
    if (!run_count) run_start = found->second;
    ++run_count;
  }
  flush();
  d.ops += ']';
  return d;
}

std::string meta(std::uint64_t number, std::uint64_t base, bool same, std::string_view frame,
                 const std::optional<std::string>& key, std::string_view ops, std::size_t chunks) {
  std::string m = "{\"number\":";
  append_number(m, number);
  m += ",\"base\":";
  append_number(m, base);
  m += same ? ",\"same\":true" : ",\"same\":false";
  m += ",\"frame\":";
  m += frame;
  m += ",\"key\":";
  m += key ? *key : "null";
  m += ",\"ops\":";
  m += ops;
  m += ",\"chunks\":";
  append_number(m, chunks);
  m += '}';
  return m;
}

// An answer that is the kept one: the page needs nothing but that.
std::string same_meta(std::uint64_t number, std::uint64_t base) {
  return meta(number, base, true, "null", std::nullopt, "[]", 0);
}

// Appends `text` with every character beyond ASCII written as a \u escape (two for one
// beyond the Basic Multilingual Plane): the same JSON value, in a text that the web view
// takes over as it is, where anything else costs it a conversion of the whole text.
void append_ascii_json(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  auto escape = [&out](std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xf];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    out.append(text.substr(run, i - run));
    if (i == text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    if (c < 0xc2 || c > 0xf4 || i + length > text.size()) {  // not UTF-8: left as it is
      out += text[i++];
      continue;
    }
    std::uint32_t point = c & (0xff >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (point >= 0x10000) {
      point -= 0x10000;
      escape(0xd800 + (point >> 10));
      escape(0xdc00 + (point & 0x3ff));
    } else {
      escape(point);
    }
    i += length;
  }
}

std::vector<std::string> chunked(const std::vector<std::string_view>& items) {
  std::vector<std::string> chunks;
  std::string chunk;
  for (std::string_view item : items) {
    if (!chunk.empty() && chunk.size() + item.size() > chunk_bytes) {
      chunks.push_back(std::move(chunk) + "]");
      chunk.clear();
    }
    chunk += chunk.empty() ? '[' : ',';
    append_ascii_json(chunk, item);
  }
  if (!chunk.empty()) chunks.push_back(std::move(chunk) + "]");
  return chunks;
}

}  // namespace

std::optional<JsonArrayParts> split_largest_array(std::string_view json) {
  Skipper in(json);
  std::size_t begin = 0, end = 0;
  std::optional<std::string> key;
  if (in.at('[')) {
    begin = in.pos;
  } else if (in.eat('{')) {
    std::size_t largest = 0;
    bool found = false;
    if (!in.at('}')) {
      for (;;) {
        in.spaces();
        std::size_t key_start = in.pos;
        if (!in.string()) return std::nullopt;
        std::string_view name = json.substr(key_start, in.pos - key_start);
        if (!in.eat(':')) return std::nullopt;
        bool array = in.at('[');
        std::size_t value_start = in.pos;
        if (!in.value()) return std::nullopt;
        if (array && (!found || in.pos - value_start > largest)) {
          found = true;
          largest = in.pos - value_start;
          begin = value_start;
          key = std::string(name);
        }
        if (in.eat(',')) continue;
        break;
      }
    }
    if (!in.eat('}') || !found) return std::nullopt;
  } else {
    return std::nullopt;
  }
  JsonArrayParts parts;
  if (!array_items(json, begin, end, parts.items)) return std::nullopt;
  parts.key = std::move(key);
  parts.frame.reserve(json.size() - (end - begin) + 2);
  parts.frame.append(json.substr(0, begin)).append("[]").append(json.substr(end));
  return parts;
}

void KeptAnswers::carry(std::uint64_t page, bool keep, std::string json,
                        const std::function<void(std::optional<Carriage>, std::string)>& send) {
  if (!keep && json.size() < carried_answer_bytes) return send(std::nullopt, std::move(json));
  auto parts = split_largest_array(json);
  if (!parts) return send(std::nullopt, std::move(json));
  // Hashed before the lock, and only for an answer to keep: what it is compared by.
  std::vector<std::string> digests;
  if (keep) {
    digests.reserve(parts->items.size());
    for (std::string_view item : parts->items) digests.push_back(sha256_hex(item));
  }

  std::lock_guard lock(mutex_);
  const Kept* base = kept_ && keep && kept_->page == page && kept_->key == parts->key ? &*kept_ : nullptr;
  Difference d = difference(base ? &base->digests : nullptr, parts->items, digests);
  // The usual refresh: nothing changed, and the page is told to keep what it has.
  if (d.same && base->frame == parts->frame) {
    std::uint64_t was = base->number;
    kept_->number = ++next_number_;
    return send(Carriage{same_meta(kept_->number, was), {}}, std::string());
  }
  d.same = false;

  Carriage carriage;
  std::uint64_t number = keep ? ++next_number_ : 0;
  carriage.chunks = chunked(d.fresh);
  carriage.meta = meta(number, base ? base->number : 0, d.same, parts->frame, parts->key, d.ops,
                       carriage.chunks.size());
  if (keep) kept_ = Kept{page, number, std::move(parts->frame), std::move(parts->key), std::move(digests)};
  send(std::move(carriage), std::string());
}

void KeptAnswers::forget() {
  std::lock_guard lock(mutex_);
  kept_.reset();
}

}  // namespace qn

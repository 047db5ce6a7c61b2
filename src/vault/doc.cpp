// Doc records: one pass over a note's lines finds its excerpt, tags and wiki links,
// skipping fenced code; the JSON form is what the index stores and the page receives.
#include "vault/doc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/regex.h"
#include "core/sha256.h"
#include "core/utf8.h"

namespace qn {
namespace {

// PCRE2's \s is not exactly White_Space (it takes U+180E too), so the class is spelled out.
#define QN_WHITE_SPACE "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"

const Regex& tag_pattern() {
  static const Regex re("(?:^|[" QN_WHITE_SPACE "(（，,])#([\\p{L}\\p{M}\\p{N}_/-]+)");
  return re;
}
const Regex& link_pattern() {
  static const Regex re("\\[\\[([^\\]\\n|#]+)");
  return re;
}
const Regex& numeric_pattern() {
  static const Regex re("^\\p{N}+\\z");  // \p{N} is exactly Nd, Nl and No
  return re;
}
const Regex& daily_name_pattern() {
  static const Regex re("^\\d{4}-\\d{2}-\\d{2}\\.md\\z");  // \d is any Nd digit in UCP mode
  return re;
}
#undef QN_WHITE_SPACE

bool is_fence(std::string_view t) {
  return t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"));
}

void add_once(std::vector<std::string>& list, std::string_view item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

void collect_tags(std::string_view line, std::vector<std::string>& tags) {
  if (line.find('#') == std::string_view::npos) return;
  std::size_t offset = 0;
  while (auto m = tag_pattern().find(line, offset)) {
    std::string_view tag = line.substr(m->group_begin, m->group_end - m->group_begin);
    if (!numeric_pattern().matches_whole(tag)) add_once(tags, tag);
    offset = m->end;
  }
}

void collect_links(std::string_view line, std::vector<std::string>& links) {
  if (line.find("[[") == std::string_view::npos) return;
  std::size_t offset = 0;
  while (auto m = link_pattern().find(line, offset)) {
    add_once(links, trim_white_space(line.substr(m->group_begin, m->group_end - m->group_begin)));
    offset = m->end;
  }
}

constexpr std::array<std::string_view, 7> doc_fields{"path", "rev", "modified", "tags", "links", "excerpt", "daily"};
constexpr RecordShape doc_shape{"struct Doc", doc_fields, 7, 7};

// The object form as the index stores it, read without building a tree: the scan reads
// thousands of these. Nothing means "read it the general way" (array form or a fault).
std::optional<Doc> read_doc_object(std::string_view json) {
  JsonPull in(json);
  Doc doc;
  std::array<bool, doc_fields.size()> seen{};
  std::string key;
  if (!in.begin_object()) return std::nullopt;
  while (in.next_key(key)) {
    auto field = std::find(doc_fields.begin(), doc_fields.end(), key);
    if (field == doc_fields.end()) {
      if (!in.skip_value()) return std::nullopt;
      continue;
    }
    std::size_t i = static_cast<std::size_t>(field - doc_fields.begin());
    if (seen[i]) return std::nullopt;
    seen[i] = true;
    switch (i) {
      case 0: in.read_string(doc.path); break;
      case 1: in.read_string(doc.rev); break;
      case 2: in.read_i64(doc.modified); break;
      case 3: in.read_string_list(doc.tags); break;
      case 4: in.read_string_list(doc.links); break;
      case 5: in.read_string(doc.excerpt); break;
      case 6: in.read_optional_string(doc.daily); break;
    }
    if (!in.ok()) return std::nullopt;
  }
  if (!in.at_end()) return std::nullopt;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    if (!seen[i]) return std::nullopt;  // every field but daily is required
  }
  return doc;
}

}  // namespace

Doc parse_doc(std::string path, std::string_view text, std::int64_t modified, bool daily) {
  Doc doc;
  doc.path = std::move(path);
  doc.modified = modified;
  bool in_fence = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;

    std::string_view t = trim_white_space(line);
    if (is_fence(t)) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;
    if (doc.excerpt.empty() && !t.empty() && t[0] != '#' && t != "---")
      doc.excerpt = first_scalars(t, excerpt_scalars);
    collect_tags(line, doc.tags);
    collect_links(line, doc.links);
  }
  doc.rev = sha256_hex(text);
  if (daily) doc.daily = std::string(text);
  return doc;
}

bool is_daily_path(std::string_view path, const std::vector<std::string>& daily_folders) {
  std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view folder = path.substr(0, slash);
  std::string_view name = path.substr(slash + 1);
  if (!daily_name_pattern().matches_whole(name)) return false;
  return std::find(daily_folders.begin(), daily_folders.end(), folder) != daily_folders.end();
}

void append_doc_json(std::string& out, const Doc& doc) {
  JsonWriter w;
  w.begin_object()
      .key("path").string(doc.path)
      .key("rev").string(doc.rev)
      .key("modified").integer(doc.modified)
      .key("tags").string_list(doc.tags)
      .key("links").string_list(doc.links)
      .key("excerpt").string(doc.excerpt)
      .key("daily");
  if (doc.daily) w.string(*doc.daily);
  else w.null();
  w.end_object();
  out += w.str();
}

std::string write_doc_json(const Doc& doc) {
  std::string out;
  append_doc_json(out, doc);
  return out;
}

Result<Doc> read_doc_json(std::string_view json) {
  if (auto doc = read_doc_object(json)) return std::move(*doc);
  auto parsed = JsonDocument::parse(json);
  if (!parsed) return fail(std::move(parsed.error()));
  auto fields = RecordFields::read(*parsed, parsed->root(), doc_shape);
  if (!fields) return fail(std::move(fields.error()));
  Doc doc;
  if (auto read = fields->read_all(doc.path, doc.rev, doc.modified, doc.tags, doc.links, doc.excerpt, doc.daily);
      !read)
    return fail(std::move(read.error()));
  return doc;
}

std::optional<DocHead> read_written_doc_head(std::string_view written) {
  std::size_t at = 0;
  auto take = [&](std::string_view part) {
    if (written.substr(at, part.size()) != part) return false;
    at += part.size();
    return true;
  };
  // Past the closing quote of the string whose opening quote was just taken.
  auto skip_string = [&] {
    while (at < written.size()) {
      char c = written[at++];
      if (c == '\\') ++at;
      else if (c == '"') return true;
    }
    return false;
  };
  DocHead head;
  if (!take("{\"path\":\"") || !skip_string() || !take(",\"rev\":\"") || !skip_string() || !take(",\"modified\":"))
    return std::nullopt;
  auto [end, error] = std::from_chars(written.data() + at, written.data() + written.size(), head.modified);
  if (error != std::errc() || end == written.data() + written.size() || *end != ',') return std::nullopt;
  // The daily text is the last field: null, or a string, whose closing quote ends it.
  if (written.ends_with(",\"daily\":null}")) head.daily = false;
  else if (written.ends_with("\"}")) head.daily = true;
  else return std::nullopt;
  return head;
}

}  // namespace qn

/*
 * Turns a feed body into a release to offer, no offer, or a short failure key. check_feed drives
 * it: the JSON becomes a Release record, its version is compared with the running one, and only a
 * version worth offering has its notes and signature examined. Detailed errors from the record
 * readers are dropped there in favour of "feed". The functions keep no state, so they can be
 * called in any order.
 */
#include "updates/release.h"

#include <array>
#include <charconv>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/utf8.h"
#include "updates/base64.h"
#include "updates/minisign.h"

namespace qn {
namespace {

// read_release addresses notes and signature by their positions here, 1 and 2, so reordering the
// names means changing those indices too.
constexpr std::array<std::string_view, 3> release_fields{"version", "notes", "signature"};
constexpr RecordShape release_shape{"struct Release", release_fields, 2, 3};
constexpr std::array<std::string_view, 2> notes_fields{"zh-Hant", "en"};
constexpr RecordShape notes_shape{"struct Notes", notes_fields, 2, 2};

// Counted in UTF-8 bytes for each language: at three bytes a character, 6000 bytes hold 2000
// Chinese characters.
constexpr std::size_t notes_limit = 6000;
// Releases of a later major version need a new installation, never this build's update.
constexpr std::uint64_t highest_offered_major = 1;

Result<Notes> read_notes(const JsonDocument& doc, const JsonValue& value) {
  auto fields = RecordFields::read(doc, value, notes_shape);
  if (!fields) return fail(std::move(fields.error()));
  Notes notes;
  if (auto read = fields->read_all(notes.zh_hant, notes.en); !read) return fail(std::move(read.error()));
  return notes;
}

Result<Release> read_release(const JsonDocument& doc, const JsonValue& value) {
  auto fields = RecordFields::read(doc, value, release_shape);
  if (!fields) return fail(std::move(fields.error()));
  Release release;
  std::optional<std::string> signature;
  if (auto read = fields->read_all(release.version); !read) return fail(std::move(read.error()));
  if (!fields->has(1)) return fail(fields->missing(1));
  auto notes = read_notes(doc, *fields->get(1));
  if (!notes) return fail(std::move(notes.error()));
  release.notes = std::move(*notes);
  auto sig = fields->optional_string(2);
  if (!sig) return fail(std::move(sig.error()));
  release.signature = sig->value_or("");
  return release;
}

bool allowed_in_notes(char32_t c) {
  if (c == 0x09 || c == 0x0A || c == 0x0D) return true;
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

bool notes_text_ok(std::string_view text) {
  if (text.size() > notes_limit || trim_white_space(text).empty()) return false;
  // The loop has no step of its own: next_scalar moves `pos` past the character it returns.
  for (std::size_t pos = 0; pos < text.size();)
    if (!allowed_in_notes(next_scalar(text, pos))) return false;
  return true;
}

std::optional<std::uint64_t> version_number(std::string_view part) {
  // "0" is accepted, while "" and "01" are not, so each number has a single spelling.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Refuses a number beyond 64 bits, and leftovers such as the "-beta" of "3-beta", where
  // from_chars stops early without an error.
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<Version> parse_release_version(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? text.find('.', pos) : text.size();
    if (dot == std::string_view::npos) return fail("feed");
    auto number = version_number(text.substr(pos, dot - pos));
    if (!number) return fail("feed");
    parts[i] = *number;
    pos = dot + 1;
  }
  return Version{parts[0], parts[1], parts[2]};
}

Result<std::string> decode_base64_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("signature");
  auto bytes = decode_base64(trim_white_space(text));
  if (!bytes || !is_valid_utf8(*bytes)) return fail("signature");
  return std::move(*bytes);
}

Result<std::optional<Release>> check_feed(std::string_view body, std::string_view running_version) {
  auto doc = JsonDocument::parse(body);
  if (!doc) return fail("feed");
  auto release = read_release(*doc, doc->root());
  if (!release) return fail("feed");
  auto running = parse_release_version(running_version);
  if (!running) return fail("feed");
  auto offered = parse_release_version(release->version);
  if (!offered) return fail("feed");
  // Versions compare by major, then minor, then patch, as numbers: 1.10.0 is newer than 1.9.9. An
  // equal, older or 2.0.0 release is no offer rather than a failure, even if its notes or
  // signature would not pass below.
  if (!(*offered > *running) || offered->major > highest_offered_major) return std::optional<Release>();
  if (!notes_text_ok(release->notes.zh_hant) || !notes_text_ok(release->notes.en)) return fail("feed");
  auto signature = decode_base64_text(release->signature);
  if (!signature) return fail("signature");
  // Form is all that can be tested here; verify_minisign also needs the package's bytes and a key.
  if (!parse_minisign_signature(*signature)) return fail("signature");
  return std::optional<Release>(std::move(*release));
}

std::string offered_release_json(const Release& release) {
  JsonWriter w;
  w.begin_object()
      .key("version").string(release.version)
      .key("notes").begin_object()
          .key("zh-Hant").string(release.notes.zh_hant)
          .key("en").string(release.notes.en)
      .end_object()
      .end_object();
  return w.take();
}

}  // namespace qn

#include "main/focus.h"

#include <array>

namespace qn {
namespace {

constexpr std::array<std::string_view, 4> focus_fields{"title", "elapsed", "since", "finished"};
// The array form may leave out `since`, the one optional field.
constexpr RecordShape focus_shape{"struct Focus", focus_fields, 3, 4};

}  // namespace

Result<Focus> read_focus(const JsonDocument& doc, const JsonValue& value) {
  auto fields = RecordFields::read(doc, value, focus_shape);
  if (!fields) return fail(std::move(fields.error()));
  Focus focus;
  auto title = fields->string(0);
  if (!title) return fail(std::move(title.error()));
  auto elapsed = fields->u64(1);
  if (!elapsed) return fail(std::move(elapsed.error()));
  if (const JsonValue* since = fields->get(2); since && since->kind != JsonValue::Kind::null) {
    auto at = fields->u64_of(*since);
    if (!at) return fail(std::move(at.error()));
    focus.since = *at;
  }
  auto finished = fields->boolean(3);
  if (!finished) return fail(std::move(finished.error()));
  focus.title = std::move(*title);
  focus.elapsed = *elapsed;
  focus.finished = *finished;
  return focus;
}

}  // namespace qn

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
  if (auto read = fields->read_all(focus.title, focus.elapsed, focus.since, focus.finished); !read)
    return fail(std::move(read.error()));
  return focus;
}

}  // namespace qn

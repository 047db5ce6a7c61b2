// The focus status the page hands to the bottom handle with `hide` and `refresh_handle`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_read.h"
#include "core/result.h"

namespace qn {

struct Focus {
  std::string title;
  std::uint64_t elapsed = 0;           // milliseconds before the current running stretch
  std::optional<std::uint64_t> since;  // epoch milliseconds the stretch began; none while paused
  bool finished = false;

  bool operator==(const Focus&) const = default;
};

Result<Focus> read_focus(const JsonDocument& doc, const JsonValue& value);

}  // namespace qn

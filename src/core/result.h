// Errors are values: every fallible operation answers Result<T>, whose error is the
// complete text that reaches the user (already in the current UI language).
#pragma once

#include <expected>
#include <string>

namespace qn {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace qn

// Revisions: the lower-case hexadecimal SHA-256 of a byte string.
#pragma once

#include <string>
#include <string_view>

namespace qn {

std::string sha256_hex(std::string_view bytes);

}  // namespace qn

// Strict Base64 (standard alphabet, "=" padding exactly where it belongs, no stray bits),
// as minisign writes its keys and signatures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qn {

std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace qn

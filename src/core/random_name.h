// Random names for temporary files, and secrets.
#pragma once

#include <cstddef>
#include <string>

namespace qn {

// `length` characters drawn from A-Z, a-z and 0-9 (temporary names: not secret).
std::string random_alphanumeric(std::size_t length);

// `bytes` bytes from the system's cryptographic source, as lower-case hexadecimal.
std::string random_secret_hex(std::size_t bytes);

}  // namespace qn

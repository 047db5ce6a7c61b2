// Random names for temporary files.
#pragma once

#include <cstddef>
#include <string>

namespace qn {

// `length` characters drawn from A-Z, a-z and 0-9.
std::string random_alphanumeric(std::size_t length);

}  // namespace qn

// The program's version: the one text every report, the feed check, the update install
// and the bundle's metadata use. CMake reads it from this file for Info.plist.
#pragma once

#include <string_view>

namespace qn {

inline constexpr std::string_view package_version = "1.0.1";

}  // namespace qn

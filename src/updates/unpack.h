// Unpacking an update package (a gzip-compressed tar of one Quillnest.app folder) into
// the upgrade folder, within fixed bounds so that a hostile package cannot exhaust
// memory or disk, and with nothing but plain files and folders inside the bundle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

struct UnpackLimits {
  std::uint64_t decompressed = 314'572'800;  // bytes of tar stream read at most
  std::uint64_t last_entry = 20'000;         // entries numbered from 0
  std::uint64_t total_size = 268'435'456;    // sum of the entries' sizes
};

// Answers the path of Quillnest.app inside `folder`; "package" on any fault.
Result<std::string> unpack_package(std::string_view package, const std::string& folder,
                                   const UnpackLimits& limits = {});

}  // namespace qn

// How reports name the system and the machine.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// From the text of an os-release file: the first word of NAME and the major number of
// VERSION_ID ("Debian 12"); NAME's word alone when VERSION_ID has no usable major;
// "Linux" without a NAME.
std::string os_text_from_release(std::string_view os_release);

// os_text_from_release of /etc/os-release (or /usr/lib/os-release), else "Linux".
std::string os_text();

// The machine's architecture as the kernel names it ("x86_64").
std::string machine_architecture();

}  // namespace qn

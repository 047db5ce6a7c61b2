// The AI-skill archive, a ZIP of the folder src/resources/skill/quillnest-notes built
// when the program is built (tools/make_skill_zip.py) and kept in the program whole.
#pragma once

#include <string_view>

namespace qn {

std::string_view skill_archive();

}  // namespace qn

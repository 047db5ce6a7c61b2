/*
 * Keeps the interface language in one atomic flag and picks the half of a message by it.
 */
#include "core/messages.h"

#include <atomic>

namespace qn {
namespace {
std::atomic<std::uint8_t> language_flag{0};
}

// Relaxed order makes the flag itself race-free but orders no other memory.
void set_ui_language(std::uint8_t flag) { language_flag.store(flag, std::memory_order_relaxed); }
std::uint8_t ui_language() { return language_flag.load(std::memory_order_relaxed); }
bool ui_english() { return ui_language() != 0; }

std::string text(const Message& m) { return text_in(m, ui_english()); }
std::string text_in(const Message& m, bool english) { return std::string(english ? m.en : m.zh); }

}  // namespace qn

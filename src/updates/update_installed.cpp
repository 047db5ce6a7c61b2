/*
 * Holds one process-wide flag, false at the start, which the setter can only turn true.
 */
#include "updates/update_installed.h"

#include <atomic>

namespace qn {
namespace {
std::atomic<bool> installed{false};
}

void set_update_installed() { installed.store(true, std::memory_order_release); }
bool update_installed() { return installed.load(std::memory_order_acquire); }

}  // namespace qn

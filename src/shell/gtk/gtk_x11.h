// The few things done with X11 itself, under GDK's display: kept apart from the shell so
// that X11's macros (Status, None, Bool) stay out of it. Main thread; nothing without X11.
#pragma once

#include <cstdint>
#include <functional>

namespace qn {

// Losing the X display: Xlib would end the process at once; `lost` runs instead, once,
// inside the X call that found the connection broken, which then returns with the
// display marked dead.
void watch_display_loss(std::function<void()> lost);

// Every key release reported to the root window (where global shortcuts are grabbed),
// with its X server time.
void watch_root_key_releases(std::function<void(std::uint32_t time)> released);

}  // namespace qn

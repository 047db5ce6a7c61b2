// The drawer: the window "main" placed across the bottom of the screen under the
// pointer, shown, toggled, resized when the height setting changes, and hidden on the
// page's request while the bottom handle is switched on or off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.h"
#include "main/focus.h"
#include "platform/shell.h"
#include "platform/shell_handle.h"

namespace qn {

inline constexpr std::uint32_t min_drawer_height = 24;
inline constexpr std::uint32_t max_drawer_height = 60;
inline constexpr int drawer_floor = 228;

// The bottom-edge panel: its drawing lives elsewhere; the drawer only drives it.
class HandleRenderer {
 public:
  virtual ~HandleRenderer() = default;
  virtual void stop_focus_timer() = 0;
  virtual void order_out() = 0;  // only if the panel exists
  virtual void render(const std::optional<Focus>& focus, const Rect& visible_frame) = 0;
};

// Main thread; until one is installed there is no handle panel.
void install_handle_renderer(std::shared_ptr<HandleRenderer> renderer);

// The monitor whose frame holds the point, read with the left and bottom edges inclusive
// and the right and top edges exclusive; else the primary one; none without monitors.
std::optional<MonitorInfo> monitor_for_point(const std::vector<MonitorInfo>& monitors,
                                             const std::optional<MonitorInfo>& primary, std::optional<Point> point);

// x + 8, 5 above the bottom, width - 16, the height percentage of the work area with a
// floor of 228 that the work area itself caps.
Rect drawer_frame(const Rect& workarea, std::uint32_t percent);

void summon_window(const ShellHandle& app, bool activate);
void toggle_drawer_task(const ShellHandle& app, bool force);
void resize_drawer_task(const ShellHandle& app);
// Body of `height`: clamps to 24..60, stores, re-places the drawer. Never fails.
void set_drawer_height(const ShellHandle& app, std::uint32_t value);
// Body of `hide` (hide true) and `refresh_handle`.
Status post_handle_update(const ShellHandle& app, bool handle, std::optional<Focus> focus, bool hide);
void show_handle_task(const ShellHandle& app, const std::optional<Focus>& focus, bool hide, bool handle);

}  // namespace qn

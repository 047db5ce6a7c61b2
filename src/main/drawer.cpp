/*
 * Places the main window along the bottom of a monitor's work area and makes it and the handle
 * panel give way to each other. Toggling and resizing lead to summon_window, which reads the
 * stored height percentage and, when activating, removes the panel before it shows the window.
 * Handle updates go the other way: post_handle_update queues show_handle_task, which may hide the
 * window and then draws or removes the panel. The height setter and the handle update post their
 * work because those tasks return early off the main thread.
 */
#include "main/drawer.h"

#include <algorithm>
#include <cmath>

#include "vault/store.h"

namespace qn {
namespace {

std::shared_ptr<HandleRenderer>& handle_slot() {
  static std::shared_ptr<HandleRenderer> renderer;  // touched on the main thread only
  return renderer;
}

// Falls back to 34 percent without a Store. Relaxed order is enough because no other data is
// published along with this number.
std::uint32_t current_height(const ShellHandle& app) {
  auto store = app.states.get<Store>();
  return store ? store->height.load(std::memory_order_relaxed) : 34;
}

}  // namespace

void install_handle_renderer(std::shared_ptr<HandleRenderer> renderer) { handle_slot() = std::move(renderer); }

std::optional<MonitorInfo> monitor_for_point(const std::vector<MonitorInfo>& monitors,
                                             const std::optional<MonitorInfo>& primary, std::optional<Point> point) {
  if (point) {
    // Screen frames count their bottom edge and not their top one; with y growing
    // downward that is the edge at y + height in, the edge at y out.
    for (const auto& m : monitors) {
      // With one frame at y 0 to 1080 and another below it from 1080, a point at y 1080 belongs to
      // the upper one.
      const Rect& f = m.frame;
      if (point->x >= f.x && point->x < f.x + f.width && point->y > f.y && point->y <= f.y + f.height) return m;
    }
  }
  if (primary) return primary;
  if (!monitors.empty()) return monitors.front();
  return std::nullopt;
}

Rect drawer_frame(const Rect& workarea, std::uint32_t percent) {
  double wanted = std::round(workarea.height * (static_cast<double>(percent) / 100.0));
  // At 34 percent, a work area 1000 high gives 340, and one 600 high gives 204, raised to 228. The
  // cap is applied last so that it wins over the floor.
  int height = std::min(std::max(static_cast<int>(wanted), drawer_floor), workarea.height);
  return Rect{workarea.x + 8, workarea.y + workarea.height - 5 - height, workarea.width - 16, height};
}

void summon_window(const ShellHandle& app, bool activate) {
  Shell& shell = app.shell;
  if (!shell.has_main_window() || !shell.on_main_thread()) return;
  auto monitor = monitor_for_point(shell.monitor_list(), shell.primary_monitor(), shell.pointer_position());
  if (monitor) shell.set_window_frame(drawer_frame(monitor->workarea, current_height(app)));
  if (!activate) return;
  if (auto& handle = handle_slot()) {
    handle->stop_focus_timer();
    handle->order_out();
  }
  shell.show_window();
  shell.activate_window();
  shell.emit_page_event("summon", "null");
}

void toggle_drawer_task(const ShellHandle& app, bool force) {
  Shell& shell = app.shell;
  if (!shell.has_main_window()) return;
  if (force) return summon_window(app, true);
  auto visible = shell.is_window_visible();
  // A window already visible is neither moved nor hidden here; the page gets the event instead. A
  // visibility that cannot be read counts as not visible.
  if (visible && *visible) return shell.emit_page_event("toggle-visible", "null");
  summon_window(app, true);
}

void resize_drawer_task(const ShellHandle& app) { summon_window(app, false); }

void set_drawer_height(const ShellHandle& app, std::uint32_t value) {
  if (auto store = app.states.get<Store>())
    store->height.store(std::clamp(value, min_drawer_height, max_drawer_height), std::memory_order_relaxed);
  (void)app.shell.post_to_main_thread([app] { resize_drawer_task(app); });
}

// Success means only that the task was queued; nothing that happens in it later is reported back.
Status post_handle_update(const ShellHandle& app, bool handle, std::optional<Focus> focus, bool hide) {
  auto posted = app.shell.post_to_main_thread(
      [app, handle, hide, focus = std::move(focus)] { show_handle_task(app, focus, hide, handle); });
  if (!posted) return fail(shell_error_text(posted.error()));
  return {};
}

void show_handle_task(const ShellHandle& app, const std::optional<Focus>& focus, bool hide, bool handle) {
  Shell& shell = app.shell;
  if (!shell.has_main_window() || !shell.on_main_thread()) return;
  auto screen = shell.window_monitor();
  if (!screen) screen = shell.primary_monitor();
  if (hide) {
    shell.hide_window();
  } else if (auto visible = shell.is_window_visible(); visible && *visible) {
    return;  // the handle never shows over a visible drawer
  }
  auto& renderer = handle_slot();
  // A focus status is enough to draw the panel, even when handle is false.
  if (handle || focus) {
    if (hide && shell.is_app_active()) shell.deactivate_app();
    if (screen && renderer) {
      renderer->stop_focus_timer();
      renderer->render(focus, screen->workarea);
    }
    return;
  }
  if (renderer) {
    renderer->stop_focus_timer();
    renderer->order_out();
  }
}

}  // namespace qn

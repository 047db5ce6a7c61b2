/*
 * Works out where the bottom panel sits, which views it holds, what its clock reads and when a
 * swipe is long enough, without touching a window. The total from focus_total goes to both
 * clock_text and next_tick_delay, so the shown time and the wait until it changes agree. Only the
 * scroll accumulator keeps state between calls.
 */
#include "bottom_handle/handle_layout.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "core/messages.h"

namespace qn {
namespace {

// One wheel line counts as 16, so a single upward notch passes 10 at once, while touchpad pixels
// have to add up.
constexpr double open_distance = 10;
constexpr double points_per_line = 16;

}  // namespace

// On a 1920 by 1080 work area at 0,0 the bar gets x = (1920 - 306) / 2 = 807 and y = 1080 - 14 -
// 36 = 1030.
FrameD handle_panel_frame(const Rect& workarea, bool bar) {
  double width = bar ? bar_width : grip_width;
  double height = bar ? bar_height : grip_height;
  double above_bottom = bar ? 14 : 2;
  return FrameD{workarea.x + (workarea.width - width) / 2, workarea.y + workarea.height - above_bottom - height, width,
                height};
}

std::string bar_title(const Focus& focus, bool english) {
  return focus.finished ? text_in(msg::focus_complete, english) : focus.title;
}

std::vector<HandleView> handle_views(const std::optional<Focus>& focus, bool english) {
  std::string hint = text_in(msg::handle_open_hint, english);
  if (!focus) return {HandleView{HandleKind::grip, "", {0, 0, grip_width, grip_height}, hint}};
  // The open area must end where the first button begins: at 236 with two buttons, at 270 when
  // undo is the only one.
  std::vector<HandleView> views{
      {HandleKind::bar, "", {0, 0, bar_width, bar_height}, text_in(msg::focus_mode, english)},
      {HandleKind::open, "", {0, 0, focus->finished ? 270.0 : 236.0, bar_height}, focus->title + " · " + hint},
  };
  auto button = [&](const char* action, double x, const Message& title) {
    views.push_back({HandleKind::action, action, {x, 0, 32, bar_height}, text_in(title, english)});
  };
  if (focus->finished) {
    button("undo", 270, msg::focus_undo);
  } else {
    if (focus->since) button("pause", 236, msg::focus_pause);
    else button("resume", 236, msg::focus_resume);
    button("finish", 270, msg::focus_finish);
  }
  return views;
}

std::uint64_t focus_total(const Focus& focus, std::uint64_t now) {
  // If the clock was set back before the start, the unsigned subtraction below would wrap, so the
  // stretch counts as nothing.
  if (!focus.since || now < *focus.since) return focus.elapsed;
  std::uint64_t running = now - *focus.since;
  if (running > std::numeric_limits<std::uint64_t>::max() - focus.elapsed) return std::numeric_limits<std::uint64_t>::max();
  return focus.elapsed + running;
}

// 3,725,000 gives "1:02:05"; the minutes wrap at 60 because the hours stand in front.
std::string clock_text(std::uint64_t total) {
  std::string minutes_seconds = fmt::format("{:02}:{:02}", (total / 60'000) % 60, (total / 1'000) % 60);
  if (total < 3'600'000) return minutes_seconds;
  return fmt::format("{}:{}", total / 3'600'000, minutes_seconds);
}

// 12,345 gives 655 and 12,000 gives 1000; the result is never 0, so a timer armed with it cannot
// spin.
std::uint64_t next_tick_delay(std::uint64_t total) { return 1000 - total % 1000; }

double clock_right_edge(const Focus& focus) { return focus.finished ? 262 : 234; }

bool ScrollAccumulator::feed(const ScrollInput& input) {
  if (input.momentum) return false;
  double step = input.dy > std::abs(input.dx) ? input.dy : 0;
  // Downward, sideways or evenly diagonal movement has step 0 and clears the sum. Touchpad steps
  // of 6 and then 5 reach 11 and answer true.
  if (input.boundary || step == 0) sum_ = 0;
  sum_ += input.precise ? step : step * points_per_line;
  if (sum_ < open_distance) return false;
  sum_ = 0;
  return true;
}

}  // namespace qn

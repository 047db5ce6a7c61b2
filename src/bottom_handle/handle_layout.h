// What the bottom panel shows, as plain data: the panel's frame on the screen, its views
// (the grip, or the focus bar with its open area and round buttons) with their titles,
// the focus clock's text, and the scroll accumulator of the upward swipe that opens
// the drawer. Coordinates are logical pixels with y growing downward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/focus.h"
#include "platform/shell.h"

namespace qn {

struct FrameD {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FrameD&) const = default;
};

inline constexpr double grip_width = 44, grip_height = 17;
inline constexpr double bar_width = 306, bar_height = 36;

// Centred on the work area, 2 (grip) or 14 (bar) above its bottom edge; not rounded.
FrameD handle_panel_frame(const Rect& workarea, bool bar);

// What one view of the panel is.
enum class HandleKind : std::uint8_t { grip, bar, open, action };

struct HandleView {
  HandleKind kind = HandleKind::grip;
  std::string action;  // "pause", "resume", "finish" or "undo" for an action button
  FrameD frame;        // within the panel
  std::string title;   // its tooltip and accessible name
  bool operator==(const HandleView&) const = default;
};

// The panel's views, bottom first: the grip alone, or the bar, the open area over its
// left part and the action buttons. Titles in the language asked for.
std::vector<HandleView> handle_views(const std::optional<Focus>& focus, bool english);

// The title shown on the bar.
std::string bar_title(const Focus& focus, bool english);

// Milliseconds of focus at `now` (epoch milliseconds): `elapsed`, plus the running
// stretch when it has begun; saturating.
std::uint64_t focus_total(const Focus& focus, std::uint64_t now);

// "MM:SS" below an hour, else "H:MM:SS".
std::string clock_text(std::uint64_t total);

// Milliseconds until the shown seconds change (a whole second when on a boundary).
std::uint64_t next_tick_delay(std::uint64_t total);

// The time label's right edge: 262 for a finished focus, else 234.
double clock_right_edge(const Focus& focus);

// The upward two-finger swipe (or wheel) that opens the drawer.
struct ScrollInput {
  double dx = 0;
  double dy = 0;           // positive upward
  bool precise = false;    // pixel deltas of a touchpad; otherwise wheel lines
  bool momentum = false;   // the coasting after the fingers lift
  bool boundary = false;   // a gesture begins, ends or is cancelled here
};

class ScrollAccumulator {
 public:
  // Answers true when the swipe has gone far enough to open the drawer.
  bool feed(const ScrollInput& input);
  double value() const { return sum_; }

 private:
  double sum_ = 0;
};

}  // namespace qn

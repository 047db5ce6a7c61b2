// Drawing the panel's views with Cairo (and the bar's texts with Pango) in the handle's
// colours. Each view draws in its own coordinates: origin at its top left, y downward.
#pragma once

#include <cairo.h>
#include <string>
#include <utility>
#include <vector>

#include "bottom_handle/handle_layout.h"

namespace qn {

struct Rgb {
  int r, g, b;  // sRGB, 0..255
  bool operator==(const Rgb&) const = default;
};

namespace handle_colour {
inline constexpr Rgb grip{36, 37, 41};
inline constexpr Rgb bar_fill{34, 35, 40};
inline constexpr Rgb bar_stroke{65, 66, 71};
inline constexpr Rgb running{169, 180, 255};  // the status dot while running
inline constexpr Rgb done{166, 223, 191};     // finished: the dot and the time
inline constexpr Rgb paused{170, 170, 180};   // paused: the dot and the time
inline constexpr Rgb running_time{195, 202, 255};
inline constexpr Rgb title{238, 238, 242};
inline constexpr Rgb circle{51, 53, 74};
inline constexpr Rgb circle_pressed{81, 83, 100};
inline constexpr Rgb glyph_stroke{209, 213, 255};
inline constexpr Rgb glyph_fill{238, 238, 242};
}  // namespace handle_colour

// The view's shape: the grip's pill, the bar's background and status dot, nothing for
// the open area, a button's circle (always for finish and undo, else only while pressed)
// and glyph. `focus` is the bar's focus (unused by the other views).
void draw_handle_view(cairo_t* cr, const HandleView& view, bool highlighted, const Focus* focus);

// A stroked polyline of width 1.8 with round caps: moves to the first point, lines to
// the others.
void glyph_path(cairo_t* cr, const std::vector<std::pair<double, double>>& points);

// The bar's title (cut with an ellipsis within 144) and its time text, right-aligned at
// the clock's edge, in the font family given.
void draw_bar_texts(cairo_t* cr, const Focus& focus, const std::string& title, const std::string& clock,
                    const std::string& font_family);

}  // namespace qn

// The drawn views, sampled pixel by pixel on image surfaces: colours where the shapes
// are, transparency around them, the clock's right edge.
#include <gtest/gtest.h>

#include <cairo.h>
#include <memory>

#include "bottom_handle/handle_drawing.h"

namespace qn {
namespace {

// Channels run from 0 to 255 and the colours are no longer multiplied by alpha.
struct Pixel {
  int r, g, b, a;
};

class Canvas {
 public:
  // The context is created from the surface, so surface_ must stay declared before cr_: members
  // are initialised in declaration order.
  Canvas(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  // Un-premultiplied.
  Pixel at(int x, int y) {
    // Cairo may still hold pending drawing; without the flush the bytes read directly below could
    // be out of date.
    cairo_surface_flush(surface_);
    // The stride is in bytes and may exceed width * 4, so the row is found before the cast to
    // 32-bit pixels.
    auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t v = reinterpret_cast<std::uint32_t*>(row)[x];
    int a = v >> 24;
    // ARGB32 stores colours multiplied by alpha. A stored 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128; adding a / 2 rounds to nearest. Alpha 0 answers 0 instead of dividing by zero.
    auto channel = [a](int c) { return a ? (c * 255 + a / 2) / a : 0; };
    return {channel((v >> 16) & 255), channel((v >> 8) & 255), channel(v & 255), a};
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Asks for full opacity as well as the exact colour, so a partly covered edge pixel does not
// match.
bool is(Pixel p, Rgb c) { return p.a == 255 && p.r == c.r && p.g == c.g && p.b == c.b; }
std::string show(Pixel p) {
  return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + " a" + std::to_string(p.a) + ")";
}

HandleView view(HandleKind kind, std::string action = "") { return HandleView{kind, std::move(action), {}, ""}; }

// The centre is (22, 8). The points (12, 6) and (32, 10) lie opposite each other around it, and
// the second list brackets the pill on all four sides.
TEST(HandleDrawing, GripIsACentredPill) {
  Canvas canvas(44, 17);
  draw_handle_view(canvas.cr(), view(HandleKind::grip), false, nullptr);
  for (auto [x, y] : {std::pair{22, 8}, {12, 6}, {32, 10}}) EXPECT_TRUE(is(canvas.at(x, y), handle_colour::grip)) << x << "," << y << show(canvas.at(x, y));
  for (auto [x, y] : {std::pair{2, 8}, {22, 2}, {22, 14}, {8, 5}, {41, 8}}) EXPECT_EQ(canvas.at(x, y).a, 0) << x << "," << y;
}

// The focus's last two fields choose the dot: a start time means running, none means paused, and
// none with the finished flag set means done.
TEST(HandleDrawing, BarBackgroundAndStatusDot) {
  struct Case {
    Focus focus;
    Rgb dot;
  } cases[] = {
      {{"a", 0, 1, false}, handle_colour::running},
      {{"a", 0, std::nullopt, false}, handle_colour::paused},
      {{"a", 0, std::nullopt, true}, handle_colour::done},
  };
  for (const auto& c : cases) {
    Canvas canvas(306, 36);
    draw_handle_view(canvas.cr(), view(HandleKind::bar), false, &c.focus);
    EXPECT_TRUE(is(canvas.at(17, 18), c.dot)) << show(canvas.at(17, 18));
    EXPECT_TRUE(is(canvas.at(150, 10), handle_colour::bar_fill)) << show(canvas.at(150, 10));
    EXPECT_TRUE(is(canvas.at(150, 0), handle_colour::bar_stroke)) << show(canvas.at(150, 0));  // the outline
    EXPECT_EQ(canvas.at(1, 1).a, 0);  // rounded corners
    EXPECT_EQ(canvas.at(304, 34).a, 0);
  }
}

TEST(HandleDrawing, ActionCircleAndGlyph) {
  struct Case {
    const char* action;
    bool highlighted;
    // No value means the pixel must be fully transparent: pause and resume show no circle until
    // highlighted, while finish and undo always have one.
    std::optional<Rgb> circle;  // at (5, 18), inside the circle, off the glyph
    std::pair<int, int> glyph_at;
    Rgb glyph;
  } cases[] = {
      {"pause", false, std::nullopt, {13, 18}, handle_colour::glyph_fill},
      {"pause", true, handle_colour::circle_pressed, {19, 18}, handle_colour::glyph_fill},
      {"resume", false, std::nullopt, {14, 18}, handle_colour::glyph_fill},
      {"finish", false, handle_colour::circle, {14, 21}, handle_colour::glyph_stroke},
      {"undo", false, handle_colour::circle, {14, 16}, handle_colour::glyph_stroke},
      {"undo", true, handle_colour::circle_pressed, {14, 16}, handle_colour::glyph_stroke},
  };
  for (const auto& c : cases) {
    Canvas canvas(32, 36);
    draw_handle_view(canvas.cr(), view(HandleKind::action, c.action), c.highlighted, nullptr);
    Pixel inside = canvas.at(5, 18);
    if (c.circle) EXPECT_TRUE(is(inside, *c.circle)) << c.action << show(inside);
    else EXPECT_EQ(inside.a, 0) << c.action;
    Pixel glyph = canvas.at(c.glyph_at.first, c.glyph_at.second);
    EXPECT_EQ(glyph.a, 255) << c.action << show(glyph);
    // A thin stroke can blend with the circle beneath it and still be opaque, so red and blue may
    // differ by up to 40.
    EXPECT_NEAR(glyph.r, c.glyph.r, 40) << c.action << show(glyph);
    EXPECT_NEAR(glyph.b, c.glyph.b, 40) << c.action << show(glyph);
    EXPECT_EQ(canvas.at(1, 1).a, 0) << c.action;  // outside the circle
  }
  // The check mark's low point is in the middle: y grows downward.
  Canvas check(32, 36);
  draw_handle_view(check.cr(), view(HandleKind::action, "finish"), false, nullptr);
  EXPECT_NE(check.at(15, 14).r, handle_colour::glyph_stroke.r);
  Canvas open(236, 36);
  draw_handle_view(open.cr(), view(HandleKind::open), true, nullptr);
  EXPECT_EQ(open.at(100, 18).a, 0);
}

// The rightmost column in x0..x1 where something light was drawn.
int rightmost_ink(Canvas& canvas, int x0, int x1) {
  // Stays -1 when nothing qualifies, which the title test uses to prove its left margin empty.
  // Columns are visited left to right, x1 excluded, so the last hit wins. Faint edge pixels count
  // too, since at() restores their full colour.
  int right = -1;
  for (int x = x0; x < x1; ++x)
    for (int y = 0; y < 36; ++y)
      if (Pixel p = canvas.at(x, y); p.a > 0 && p.g > 100) right = x;
  return right;
}

TEST(HandleDrawing, ClockEndsAtItsEdgeInItsColour) {
  struct Case {
    Focus focus;
    // The same values that the layout tests expect from clock_right_edge: 262 when finished, 234
    // otherwise.
    int edge;
    Rgb colour;
  } cases[] = {
      {{"Write", 0, 1, false}, 234, handle_colour::running_time},
      {{"Write", 0, std::nullopt, false}, 234, handle_colour::paused},
      {{"Write", 0, std::nullopt, true}, 262, handle_colour::done},
  };
  for (const auto& c : cases) {
    Canvas canvas(306, 36);
    draw_bar_texts(canvas.cr(), c.focus, "", "12:34", "DejaVu Sans");
    int right = rightmost_ink(canvas, 150, 306);
    EXPECT_LE(right, c.edge) << c.edge;
    // Three columns of slack allow for the blank space a font leaves after its last digit.
    EXPECT_GE(right, c.edge - 3) << c.edge;
    // The most opaque pixel of the digits has the time's colour.
    Pixel best{0, 0, 0, 0};
    for (int x = 150; x < 306; ++x)
      for (int y = 0; y < 36; ++y)
        if (Pixel p = canvas.at(x, y); p.a > best.a) best = p;
    // Only the texts are drawn here, with no bar behind them, so the digits' colour arrives
    // unmixed.
    EXPECT_TRUE(is(best, c.colour)) << show(best);
  }
}

TEST(HandleDrawing, LongTitleIsCutWithin144) {
  Canvas canvas(306, 36);
  Focus focus{"", 0, std::nullopt, false};
  // The clock text is empty, so the rightmost ink can only come from the title; 200 wide letters
  // are sure to overflow its room.
  draw_bar_texts(canvas.cr(), focus, std::string(200, 'W'), "", "DejaVu Sans");
  int right = rightmost_ink(canvas, 0, 306);
  EXPECT_GT(right, 150);  // the ellipsis reaches near the end of its room
  EXPECT_LE(right, 26 + 144);
  EXPECT_EQ(rightmost_ink(canvas, 0, 25), -1);  // starts at 26
}

}  // namespace
}  // namespace qn

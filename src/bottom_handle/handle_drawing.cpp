/*
 * Paints the handle with cairo in fixed pixel coordinates: shapes and action glyphs come from one
 * entry point, the title and clock from another that lays them out with Pango. The shape helpers
 * only add to the current path, so a colour and a fill or stroke must follow them. Both entry
 * points save and restore the cairo state, so colour, line width and cap changes stay inside one
 * call.
 */
#include "bottom_handle/handle_drawing.h"

#include <cmath>
#include <numbers>
#include <pango/pangocairo.h>

namespace qn {
namespace {

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// cairo_arc joins each arc to the previous point with a straight line, so four corner arcs are
// enough to give the sides. Keep r at or below half the shorter side: the 28 by 7 grip uses 3.5,
// which makes its ends full half circles.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double quarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
  cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
  cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

void oval(cairo_t* cr, double x, double y, double w, double h) {
  // The scale turns a unit circle into the oval. Restoring drops the scale but keeps the path, so
  // a later stroke would not be stretched.
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
}

Rgb dot_colour(const Focus& focus) {
  // A set since wins over finished; paused is what remains when neither holds.
  if (focus.since) return handle_colour::running;
  return focus.finished ? handle_colour::done : handle_colour::paused;
}

Rgb time_colour(const Focus& focus) {
  if (focus.finished) return handle_colour::done;
  return focus.since ? handle_colour::running_time : handle_colour::paused;
}

// Glyphs are centred on (16, 18), the middle of the 28-pixel circle that starts at (2, 4). Finish
// and undo always have that circle, pause and resume only while highlighted.
void draw_action(cairo_t* cr, const std::string& action, bool highlighted) {
  if (highlighted || action == "finish" || action == "undo") {
    oval(cr, 2, 4, 28, 28);
    set_colour(cr, highlighted ? handle_colour::circle_pressed : handle_colour::circle);
    cairo_fill(cr);
  }
  if (action == "pause") {
    rounded_rect(cr, 11.5, 12.5, 3, 11, 1);
    rounded_rect(cr, 17.5, 12.5, 3, 11, 1);
    set_colour(cr, handle_colour::glyph_fill);
    cairo_fill(cr);
  } else if (action == "resume") {
    cairo_move_to(cr, 12, 12);
    cairo_line_to(cr, 22, 18);
    cairo_line_to(cr, 12, 24);
    cairo_close_path(cr);
    set_colour(cr, handle_colour::glyph_fill);
    cairo_fill(cr);
  } else if (action == "finish") {
    set_colour(cr, handle_colour::glyph_stroke);
    glyph_path(cr, {{10.8, 18}, {14.5, 21.6}, {21.4, 14.2}});
  } else if (action == "undo") {
    set_colour(cr, handle_colour::glyph_stroke);
    glyph_path(cr, {{13.5, 12.5}, {10, 16}, {13.5, 19.5}});
    // The shaft is a second stroke, starting at the arrowhead's tip (10, 16) and bending down to
    // (22, 23).
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10, 16);
    cairo_line_to(cr, 16.5, 16);
    cairo_curve_to(cr, 21, 16, 22, 19, 22, 23);
    cairo_stroke(cr);
  }
}

// A 13-pixel layout of one line.
PangoLayout* text_layout(cairo_t* cr, const std::string& text, const std::string& family, int weight, bool tabular) {
  // The caller owns the returned layout and must release it with g_object_unref.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (tabular) {
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes over the attribute, so only the list is released here.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // Keeps a line break in the text from starting a second line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

void show_layout_at(cairo_t* cr, PangoLayout* layout, double x, Rgb colour) {
  int width, height;
  pango_layout_get_pixel_size(layout, &width, &height);
  // Rounded to a whole pixel so the text is not placed between two rows.
  cairo_move_to(cr, x, std::round((bar_height - height) / 2));
  set_colour(cr, colour);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace

// Strokes an open line through the points in the colour already set, and leaves its width and
// round cap behind.
void glyph_path(cairo_t* cr, const std::vector<std::pair<double, double>>& points) {
  if (points.empty()) return;
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, points.front().first, points.front().second);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].first, points[i].second);
  cairo_stroke(cr);
}

void draw_handle_view(cairo_t* cr, const HandleView& view, bool highlighted, const Focus* focus) {
  cairo_save(cr);
  switch (view.kind) {
    case HandleKind::grip:
      rounded_rect(cr, 8, 5, 28, 7, 3.5);
      set_colour(cr, handle_colour::grip);
      cairo_fill(cr);
      break;
    case HandleKind::bar:
      // The half-pixel inset lets the 1-pixel outline cover whole pixels: centred on 0.5, it spans
      // 0 to 1.
      rounded_rect(cr, 0.5, 0.5, 305, 35, 17.5);
      set_colour(cr, handle_colour::bar_fill);
      // Keeps the path for the outline stroke below.
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      set_colour(cr, handle_colour::bar_stroke);
      cairo_stroke(cr);
      if (focus) {
        oval(cr, 14, 15, 6, 6);
        set_colour(cr, dot_colour(*focus));
        cairo_fill(cr);
      }
      break;
    case HandleKind::open:
      break;
    case HandleKind::action:
      draw_action(cr, view.action, highlighted);
      break;
  }
  cairo_restore(cr);
}

void draw_bar_texts(cairo_t* cr, const Focus& focus, const std::string& title, const std::string& clock,
                    const std::string& font_family) {
  cairo_save(cr);
  PangoLayout* title_layout = text_layout(cr, title, font_family, PANGO_WEIGHT_NORMAL, false);
  // The title may run from x 26 to 170; longer text ends in an ellipsis.
  pango_layout_set_width(title_layout, 144 * PANGO_SCALE);
  pango_layout_set_ellipsize(title_layout, PANGO_ELLIPSIZE_END);
  show_layout_at(cr, title_layout, 26, handle_colour::title);
  g_object_unref(title_layout);

  // Between regular and medium, with digits of one width so the clock does not jitter.
  PangoLayout* clock_layout = text_layout(cr, clock, font_family, 450, true);
  int width, height;
  pango_layout_get_pixel_size(clock_layout, &width, &height);
  // Right-aligned: the measured width is taken off the right edge, so a longer clock grows to the
  // left.
  show_layout_at(cr, clock_layout, clock_right_edge(focus) - width, time_colour(focus));
  g_object_unref(clock_layout);
  cairo_restore(cr);
}

}  // namespace qn

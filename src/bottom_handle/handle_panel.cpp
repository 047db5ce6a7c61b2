/*
 * Puts the views computed by the layout code into a GTK window and turns clicks, scrolling and
 * time into actions. Each render moves the window, rebuilds the child widgets from the focus,
 * refreshes the clock text and, for a running focus, arms a one-shot timer that re-arms itself at
 * each tick. The signal handlers receive a raw pointer to their View and reach the panel through
 * it, so widgets must go before the views they point to. A caller must stop the focus timer before
 * rendering again, since render stores a new timer id over the old one.
 */
#include "bottom_handle/handle_panel.h"

#include <chrono>
#include <cmath>
#include <gtk/gtk.h>

#include "bottom_handle/handle_drawing.h"
#include "core/json_write.h"
#include "core/messages.h"

namespace qn {

// One child widget with its press and swipe state. Each view has its own accumulator, so scrolling
// over one view does not add to another's sum, and a rebuild starts them all from zero.
struct HandlePanel::View {
  HandlePanel* panel;
  HandleView shown;
  GtkWidget* widget = nullptr;
  bool highlighted = false;
  ScrollAccumulator scroll{};
};

namespace {

// Wall-clock time, because a focus's start is kept in epoch milliseconds; a steady clock could not
// be compared with it.
std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string read_font_family() {
  gchar* name = nullptr;
  // The setting holds family and size in one string, such as "Sans 11", so Pango has to take it
  // apart. Without settings or a family, "Sans" stays.
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string family = "Sans";
  if (name) {
    PangoFontDescription* font = pango_font_description_from_string(name);
    // The family belongs to the description, so it is copied into the string before the
    // description is freed.
    if (const char* f = pango_font_description_get_family(font)) family = f;
    pango_font_description_free(font);
    g_free(name);
  }
  return family;
}

// Read once, on the first drawing of the bar's texts; a font changed later shows only after a
// restart.
const std::string& font_family() {
  static const std::string family = read_font_family();
  return family;
}

// Whether the desktop turns scrolling round for this kind of device ("natural"
// scrolling); only desktops that keep the setting in GSettings tell.
bool read_natural_scrolling(bool touchpad) {
  const char* schema_id = touchpad ? "org.gnome.desktop.peripherals.touchpad" : "org.gnome.desktop.peripherals.mouse";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // g_settings_new aborts the process when a schema is not installed, and reading an unknown key
  // is fatal too, so both are looked up first. A missing one counts as not natural.
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
  if (!schema) return false;
  bool natural = false;
  if (g_settings_schema_has_key(schema, "natural-scroll")) {
    GSettings* settings = g_settings_new(schema_id);
    natural = g_settings_get_boolean(settings, "natural-scroll");
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return natural;
}

// Both settings are read at the first scroll event and kept for the life of the process.
bool natural_scrolling(bool touchpad) {
  static const bool touchpad_natural = read_natural_scrolling(true);
  static const bool wheel_natural = read_natural_scrolling(false);
  return touchpad ? touchpad_natural : wheel_natural;
}

// GDK's deltas grow downward; the swipe counts upward. A touchpad's smooth deltas come
// in scroll units, taken as lines of 16 pixels like a wheel's.
ScrollInput scroll_input(GdkEventScroll* event) {
  ScrollInput input;
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
  bool touchpad = device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD;
  double dx = 0, dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
    case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy); break;
  }
  // With natural scrolling, fingers moving up give a positive dy, so the sign is already right;
  // otherwise it is turned. A plain wheel notch up has dy -1 and becomes 1.
  double up = natural_scrolling(touchpad) ? dy : -dy;
  input.precise = touchpad;
  // The accumulator takes precise input as pixels and multiplies only the rest by 16, so touchpad
  // units are scaled here. A smooth delta of 0.7 becomes 11.2, enough to open.
  input.dx = touchpad ? dx * 16 : dx;
  input.dy = touchpad ? up * 16 : up;
  // The stop event that ends a touchpad gesture clears the sum, so two short swipes do not add up
  // to one long one.
  input.boundary = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event));
  return input;
}

gboolean on_view_draw(GtkWidget*, cairo_t* cr, gpointer data);
gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer data);
gboolean on_view_release(GtkWidget*, GdkEventButton* event, gpointer data);
gboolean on_view_scroll(GtkWidget*, GdkEventScroll* event, gpointer data);

}  // namespace

// Reaches the panel's private parts for the signal handlers.
struct HandleViewEvents {
  // An action button sends its name to the page as a JSON string, quotes included, and changes
  // nothing here: the bar changes only with the next render. Grip, bar and open area all open the
  // drawer.
  static void activate(HandlePanel::View& view) {
    HandlePanel& panel = *view.panel;
    if (view.shown.kind == HandleKind::action) {
      std::string payload;
      append_json_string(payload, view.shown.action);
      panel.app_.shell.emit_page_event("focus-control", payload);
      return;
    }
    open_drawer(panel);
  }
  static void open_drawer(HandlePanel& panel) {
    // A hidden panel must not open the drawer.
    if (!panel.window_ || !gtk_widget_get_visible(panel.window_)) return;
    // The task captures its own copy of the handle instead of the panel, so it needs nothing of
    // the panel when it runs.
    ShellHandle app = panel.app_;
    (void)app.shell.post_to_main_thread([app] { toggle_drawer_task(app, true); });
  }
  static void draw(HandlePanel::View& view, cairo_t* cr) {
    HandlePanel& panel = *view.panel;
    const Focus* focus = panel.focus_ ? &*panel.focus_ : nullptr;
    draw_handle_view(cr, view.shown, view.highlighted, focus);
    // Only the bar's own view carries texts; the views stacked over it draw just their shapes.
    if (view.shown.kind == HandleKind::bar && focus)
      draw_bar_texts(cr, *focus, bar_title(*focus, ui_english()), panel.clock_, font_family());
  }
};

namespace {

gboolean on_view_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  HandleViewEvents::draw(*static_cast<HandlePanel::View*>(data), cr);
  return TRUE;
}

gboolean on_view_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& view = *static_cast<HandlePanel::View*>(data);
  // GTK sends a double click's extra event besides the ordinary presses, so only the plain press
  // of the main button counts. TRUE ends the handling of the event here.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return TRUE;
  view.highlighted = true;
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean on_view_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& view = *static_cast<HandlePanel::View*>(data);
  // A release without a press noted on this view does nothing.
  if (event->button != 1 || !view.highlighted) return TRUE;
  view.highlighted = false;
  gtk_widget_queue_draw(widget);
  // The pressed widget gets the release even when the pointer has left it, so the position is
  // checked: in a button 32 wide, x = 31.5 acts and x = 32 does not. Activation comes last, as the
  // view is not used after it.
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  // Like a button: released inside, it acts.
  if (event->x >= 0 && event->y >= 0 && event->x < box.width && event->y < box.height) HandleViewEvents::activate(view);
  return TRUE;
}

gboolean on_view_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& view = *static_cast<HandlePanel::View*>(data);
  // feed clears its sum when it answers true, so a long swipe must cover the distance again before
  // it asks once more.
  if (view.scroll.feed(scroll_input(event))) HandleViewEvents::open_drawer(*view.panel);
  return TRUE;
}

}  // namespace

HandlePanel::HandlePanel(const ShellHandle& app) : app_(app) {}

// The timer goes first because it holds a pointer to this panel. The window goes while views_
// still exists, as its widgets' handlers point into it.
HandlePanel::~HandlePanel() {
  stop_focus_timer();
  if (window_) gtk_widget_destroy(window_);
}

GtkWidget* HandlePanel::window() const { return window_; }
bool HandlePanel::timer_running() const { return timer_ != 0; }

void HandlePanel::stop_focus_timer() {
  // Zero means no timer, which makes a repeated call harmless.
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

// The window is kept, and the next render shows it again. The timer is left alone; stopping it is
// a separate call.
void HandlePanel::order_out() {
  if (window_) gtk_widget_hide(window_);
}

void HandlePanel::make_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, "Quillnest handle");
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DOCK);
  // Never focused: clicking it leaves the keyboard with the application in front.
  gtk_window_set_accept_focus(w, FALSE);
  gtk_window_set_focus_on_map(w, FALSE);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_stick(w);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_resizable(w, FALSE);
  // The visual has to be set before the window is realised. Without an RGBA visual the default one
  // stays.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_save(cr);
                     // Painting alpha 0 with the default operator would change nothing; SOURCE
                     // replaces the pixels, so the area around the rounded shapes becomes
                     // transparent.
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_set_source_rgba(cr, 0, 0, 0, 0);
                     cairo_paint(cr);
                     cairo_restore(cr);
                     return FALSE;  // then the views
                   }),
                   nullptr);
  window_ = window;
}

// Needs window_ to exist. The old widgets are destroyed before views_ is cleared, since their
// handlers hold pointers to those views.
void HandlePanel::show_views(const std::vector<HandleView>& views) {
  if (content_) gtk_widget_destroy(content_);
  views_.clear();
  content_ = gtk_fixed_new();
  for (const auto& shown : views) {
    // Allocated separately so that the address given to the handlers stays valid while views_
    // grows.
    auto view = std::make_unique<View>(View{this, shown});
    GtkWidget* area = gtk_drawing_area_new();
    view->widget = area;
    gtk_widget_set_size_request(area, static_cast<int>(shown.frame.width), static_cast<int>(shown.frame.height));
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK);
    gtk_widget_set_tooltip_text(area, shown.title.c_str());
    atk_object_set_name(gtk_widget_get_accessible(area), shown.title.c_str());
    g_signal_connect(area, "draw", G_CALLBACK(on_view_draw), view.get());
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_view_press), view.get());
    g_signal_connect(area, "button-release-event", G_CALLBACK(on_view_release), view.get());
    g_signal_connect(area, "scroll-event", G_CALLBACK(on_view_scroll), view.get());
    // Added in list order, so the bar lies beneath the open area and the buttons, which then
    // receive the clicks.
    gtk_fixed_put(GTK_FIXED(content_), area, static_cast<int>(shown.frame.x), static_cast<int>(shown.frame.y));
    views_.push_back(std::move(view));
  }
  gtk_container_add(GTK_CONTAINER(window_), content_);
}

void HandlePanel::render(const std::optional<Focus>& focus, const Rect& visible_frame) {
  Rect basis = visible_frame;
  // On the first render, or after order_out, there is no visible window to ask, so the caller's
  // frame decides the screen.
  GdkWindow* shown = window_ && gtk_widget_get_visible(window_) ? gtk_widget_get_window(window_) : nullptr;
  if (GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown) : nullptr) {
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    basis = Rect{work.x, work.y, work.width, work.height};  // the panel stays on its screen while shown
  }
  FrameD frame = handle_panel_frame(basis, focus.has_value());
  if (!window_) make_window();
  int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
  gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  // floor rounds the same way on a monitor left of the origin: x = -1113.5 becomes -1114, where a
  // plain cast would give -1113.
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::floor(frame.x)), static_cast<int>(std::floor(frame.y)));

  // The order matters: the clock update reads focus_ and redraws the bar among the new views.
  focus_ = focus;
  show_views(handle_views(focus, ui_english()));
  std::uint64_t total = update_focus_clock();
  // A focus without a running stretch has a fixed total, so no timer is needed.
  if (focus && focus->since) schedule_tick(total);

  // Children start hidden in GTK, so the rebuilt ones need this even when the window is already
  // visible.
  gtk_widget_show_all(window_);
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) gdk_window_raise(gdk_window);
}

// Returns the same total it turned into text, so the next delay fits what is shown: 61,400 shows
// "01:01" and changes 600 ms later.
std::uint64_t HandlePanel::update_focus_clock() {
  if (!focus_) return 0;
  std::uint64_t total = focus_total(*focus_, now_ms());
  clock_ = clock_text(total);
  for (const auto& view : views_)
    if (view->shown.kind == HandleKind::bar) gtk_widget_queue_draw(view->widget);
  return total;
}

void HandlePanel::schedule_tick(std::uint64_t total) {
  // Re-armed at every tick for the next change of the shown second, so it never drifts.
  timer_ = g_timeout_add(static_cast<guint>(next_tick_delay(total)), reinterpret_cast<GSourceFunc>(&HandlePanel::on_tick),
                         this);
}

int HandlePanel::on_tick(void* self) {
  auto& panel = *static_cast<HandlePanel*>(self);
  // G_SOURCE_REMOVE ends this source, so its id is forgotten before schedule_tick stores the new
  // one.
  panel.timer_ = 0;
  panel.schedule_tick(panel.update_focus_clock());
  return G_SOURCE_REMOVE;
}

}  // namespace qn

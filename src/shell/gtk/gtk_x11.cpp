#include "shell/gtk/gtk_x11.h"

#include <gdk/gdkx.h>

namespace qn {
namespace {

void on_lost(Display*, void* data) {
  auto* lost = static_cast<std::function<void()>*>(data);
  if (!*lost) return;
  auto run = std::move(*lost);
  *lost = nullptr;  // Xlib reports the broken connection again on each later call
  run();
}

GdkDisplay* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

void watch_display_loss(std::function<void()> lost) {
  GdkDisplay* display = x11_display();
  if (!display) return;
  // Kept for the life of the process, like the display.
  auto* held = new std::function<void()>(std::move(lost));
  // GDK's own handler exits at once; one that returns lets the exit handler run.
  XSetIOErrorHandler([](Display*) { return 0; });
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_lost, held);
}

void watch_root_key_releases(std::function<void(std::uint32_t time)> released) {
  if (!x11_display()) return;
  auto* held = new std::function<void(std::uint32_t)>(std::move(released));
  gdk_window_add_filter(
      gdk_get_default_root_window(),
      [](GdkXEvent* xevent, GdkEvent*, gpointer data) {
        auto* event = static_cast<XEvent*>(xevent);
        if (event->type == KeyRelease)
          (*static_cast<std::function<void(std::uint32_t)>*>(data))(static_cast<std::uint32_t>(event->xkey.time));
        return GDK_FILTER_CONTINUE;
      },
      held);
}

}  // namespace qn

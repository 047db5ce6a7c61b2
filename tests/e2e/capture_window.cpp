// Saves what a mapped window shows as a PNG, over a plain desktop colour, read from the
// compositor's pixmap of the window (the drawer is transparent: its alpha is kept and
// blended). Usage: capture_window TITLE OUT.png   (DISPLAY from the environment)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>

#include <cstdio>

#include "x11_windows.h"

// Looks a window up by title, wraps the pixels of its composited pixmap in a cairo surface and
// paints them over a solid ground into a second, opaque surface, which becomes the PNG. The size
// and depth used for this come from `attributes`, which the `mapped` test fills as a side effect
// of the search. The exit status is 2 for wrong usage, 1 for a failed step and 0 once the PNG is
// written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: capture_window TITLE OUT.png\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XWindowAttributes attributes{};
  // Both sides must exceed 100 pixels, so a small helper window with the same title is passed
  // over.
  auto mapped = [&](Window window) {
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
           attributes.width > 100 && attributes.height > 100;
  };
  Window window = find_titled(display, DefaultRootWindow(display), argv[1], mapped);
  if (!window) {
    std::fprintf(stderr, "no window titled %s\n", argv[1]);
    return 1;
  }
  Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
  XImage* image = XGetImage(display, pixmap, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "cannot read the window\n");
    return 1;
  }
  // Only depth 32 carries alpha; otherwise the fourth byte of a pixel has no meaning, and RGB24
  // makes cairo ignore it.
  cairo_format_t format = attributes.depth == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* shown = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data), format,
                                                               image->width, image->height, image->bytes_per_line);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 0x4a / 255.0, 0x55 / 255.0, 0x68 / 255.0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, shown, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_status_t written = cairo_surface_write_to_png(out, argv[2]);
  cairo_surface_destroy(out);
  // This surface borrows the image's pixel memory, so it goes before the image is destroyed.
  cairo_surface_destroy(shown);
  XDestroyImage(image);
  XFreePixmap(display, pixmap);
  XCloseDisplay(display);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

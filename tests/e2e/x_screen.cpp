// Screen tools for the end-to-end tests (DISPLAY from the environment):
//   x_screen grab X Y W H   writes that part of the screen to standard output as a PPM
//                           (binary "P6") image
//   x_screen hold-focus     maps a window of its own, gives it the keyboard focus and
//                           prints its id; stays until standard input closes. It stands
//                           for the application the person is typing in.
//   x_screen hold-key KEYSYM MODIFIERS
//                           grabs the key (MODIFIERS an X modifier mask, e.g. 0x48 for
//                           Super+Alt) like another program's global shortcut, prints
//                           "held", and stays until standard input closes
//   x_screen root RRGGBB    paints the desktop one colour, as a desktop's background
//                           setter does: the compositor draws the root from it
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

int grab(Display* display, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return 1;
  std::printf("P6\n%d %d\n255\n", width, height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      unsigned long pixel = XGetPixel(image, col, row);
      unsigned char rgb[3] = {static_cast<unsigned char>((pixel >> 16) & 255),
                              static_cast<unsigned char>((pixel >> 8) & 255), static_cast<unsigned char>(pixel & 255)};
      std::fwrite(rgb, 1, 3, stdout);
    }
  }
  XDestroyImage(image);
  return 0;
}

int hold_focus(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 400, 300, 0, 0, 0x336699);
  XStoreName(display, window, "Focus holder");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  char buffer[64];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

int hold_key(Display* display, const char* keysym, unsigned modifiers) {
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
  if (!code) return 1;
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[64];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

// A 1x1 pixmap, tiled: kept after this client leaves so the compositor can go on using it.
int set_root(Display* display, unsigned long rgb) {
  Window root = DefaultRootWindow(display);
  int screen = DefaultScreen(display);
  XSetCloseDownMode(display, RetainPermanent);
  Pixmap pixmap = XCreatePixmap(display, root, 1, 1, static_cast<unsigned>(DefaultDepth(display, screen)));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, rgb);
  XFillRectangle(display, pixmap, gc, 0, 0, 1, 1);
  XFreeGC(display, gc);
  for (const char* name : std::initializer_list<const char*>{"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    Atom atom = XInternAtom(display, name, False);
    XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap), 1);
  }
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  if (argc == 6 && std::strcmp(argv[1], "grab") == 0)
    return grab(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (argc == 2 && std::strcmp(argv[1], "hold-focus") == 0) return hold_focus(display);
  if (argc == 4 && std::strcmp(argv[1], "hold-key") == 0)
    return hold_key(display, argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 0)));
  if (argc == 3 && std::strcmp(argv[1], "root") == 0) return set_root(display, std::strtoul(argv[2], nullptr, 16));
  std::fprintf(stderr,
               "usage: x_screen grab X Y W H | x_screen hold-focus | x_screen hold-key KEYSYM MODIFIERS |"
               " x_screen root RRGGBB\n");
  return 2;
}

// Time from the global shortcut's key press to the drawer window mapped, against the
// running program on the display in DISPLAY: the keys are sent through XTest (Super,
// Alt, Shift held, then Up) and the drawer's window is watched for MapNotify. Before
// each press a visible drawer is sent away with the same shortcut.
// Usage: shortcut_latency WINDOW_ID COUNT   out: one "press_to_map_ms M" line per press
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

bool mapped(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void press_shortcut(Display* display) {
  KeySym keys[] = {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_Up};
  for (KeySym k : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), True, CurrentTime);
  for (int i = 3; i >= 0; --i) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, CurrentTime);
  XFlush(display);
}

// Waits for an event of `type` on the window; false after `ms`.
bool wait_for(Display* display, Window window, int type, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int fd = ConnectionNumber(display);
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) return true;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{0, 2000};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shortcut_latency WINDOW_ID COUNT\n");
    return 2;
  }
  auto drawer = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  int count = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XSelectInput(display, drawer, StructureNotifyMask);
  for (int i = 0; i < count; ++i) {
    if (mapped(display, drawer)) {
      press_shortcut(display);  // the page slides the drawer out, then hides it
      if (!wait_for(display, drawer, UnmapNotify, 5000)) return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    auto start = std::chrono::steady_clock::now();
    press_shortcut(display);
    if (!wait_for(display, drawer, MapNotify, 5000)) {
      std::printf("press_to_map_ms none\n");
      continue;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("press_to_map_ms %.2f\n", ms);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return 0;
}

// Sends the window manager's close request (WM_DELETE_WINDOW) to the top-level window
// titled by the first argument, as a window manager does when the user closes a window.
// Usage: send_close_request TITLE   (DISPLAY from the environment)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {

Window find_titled(Display* display, Window at, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, at, &name) && name) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return at;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, at, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title);
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: send_close_request TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "send_close_request: no display\n");
    return 1;
  }
  Window window = find_titled(display, DefaultRootWindow(display), argv[1]);
  if (!window) {
    std::fprintf(stderr, "send_close_request: no window titled %s\n", argv[1]);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}

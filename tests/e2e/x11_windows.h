// Finding a top-level window by its title, for the end-to-end tools.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

// The first window below `at` (depth first) titled `title` that `accept` takes.
template <typename Accept>
Window find_titled(Display* display, Window at, const char* title, Accept accept) {
  char* name = nullptr;
  if (XFetchName(display, at, &name) && name) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match && accept(at)) return at;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, at, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title, accept);
  if (children) XFree(children);
  return found;
}

inline Window find_titled(Display* display, Window at, const char* title) {
  return find_titled(display, at, title, [](Window) { return true; });
}

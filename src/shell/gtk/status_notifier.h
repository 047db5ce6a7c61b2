// The tray icon as a StatusNotifierItem that the program serves itself on the session bus,
// with its menu exported over com.canonical.dbusmenu. Serving the item ourselves is what
// lets a left click reach the program: the host calls Activate, which becomes a released
// left click, while a right click opens the exported menu (or calls ContextMenu).
// The item registers with org.kde.StatusNotifierWatcher whenever a watcher owns its name,
// and tells its owner through `on_host` whether one does, so that the caller can fall back
// to an XEmbed icon where no host exists. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "platform/shell.h"

namespace qn {

struct StatusNotifierIcon {
  std::string name;        // an icon name of the theme, e.g. "quillnest-symbolic"
  std::string theme_path;  // a folder searched first for `name` ("" for none)
  int width = 0, height = 0;
  std::string argb;        // the pixmap as ARGB32 in network byte order (a fallback)
};

struct StatusNotifierMenuItem {
  std::string id;
  std::string label;
};

struct StatusNotifierHandlers {
  std::function<void(const TrayIconEvent&)> on_click;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(int x, int y)> on_context_menu;  // a host that draws no menu itself
  std::function<void(bool host_present)> on_host;
};

class StatusNotifier {
 public:
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  // Exports the item and its menu on `bus` and starts watching for a watcher. Fails only
  // when the objects cannot be exported.
  static std::expected<std::unique_ptr<StatusNotifier>, ShellError> start(GDBusConnection* bus, std::string title,
                                                                         StatusNotifierIcon icon,
                                                                         std::vector<StatusNotifierMenuItem> menu,
                                                                         StatusNotifierHandlers handlers);

  // Retitles one menu item and tells the host.
  void set_label(const std::string& item_id, const std::string& label);

  struct State;

 private:
  explicit StatusNotifier(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qn

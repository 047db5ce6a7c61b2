// The tray icon with its menu: a StatusNotifierItem of our own on the session bus, where
// a left click (Activate) arrives as a released left click and the menu is exported to
// the host; an XEmbed icon (GtkStatusIcon) only while no StatusNotifier host exists.
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace qn {

class GtkTray {
 public:
  GtkTray();
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  std::expected<std::shared_ptr<TrayItem>, ShellError> make_item(const std::string& id, const std::string& text);
  std::expected<void, ShellError> build(TrayIconSpec icon);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qn

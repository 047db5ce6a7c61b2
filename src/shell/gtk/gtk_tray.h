// The tray icon as a StatusNotifierItem (AppIndicator) with its menu. The icon image is
// written to a file of the user's runtime folder, where the indicator names it. Hosts
// open the menu on a left click and never report that click; menu choices arrive.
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

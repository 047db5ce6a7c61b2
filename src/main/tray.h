// The tray icon and its menu: the items "show" and "exit" made in the language of the
// moment, the built-in icon, and the handlers the shell calls for clicks and choices.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "main/tray_menu.h"
#include "platform/shell_handle.h"

namespace qn {

// The built-in 36 x 36 RGBA icon.
std::string_view tray_icon_png();
// Whether the bytes begin as a PNG does: the signature and its header chunk.
bool is_png(std::string_view bytes);

// Setup: both items in the current language, "show" first.
Result<TrayMenu> make_tray_menu(Shell& shell);
// Setup: the built-in icon with the menu and the two handlers (setup checks first that
// the image is a PNG).
Status build_tray_icon(const ShellHandle& app, const TrayMenu& menu);

// A released left click toggles the drawer; every other icon event does nothing.
void on_tray_click(const ShellHandle& app, const TrayIconEvent& event);
// "show" summons the drawer, "exit" asks the page to quit.
void on_tray_menu(const ShellHandle& app, const std::string& item_id);

}  // namespace qn

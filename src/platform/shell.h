// What the subsystems may ask of the application shell. The GTK shell implements it
// with windows and dialogs; the headless shell (tests and tools) without them.
// Every member may be called from any thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qn {

// A failure of the shell itself; its display text reaches the user unchanged.
struct ShellError {
  std::string display;
};

inline std::string shell_error_text(const ShellError& error) { return error.display; }

// Desktop coordinates in logical pixels: origin at the top left, y grows downward.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
};

struct MonitorInfo {
  Rect frame;
  Rect workarea;  // the frame less panels and docks
  bool operator==(const MonitorInfo&) const = default;
};

// ---- Global shortcuts -------------------------------------------------------------
// Accelerators are written as the page writes them: modifiers and one key joined by "+"
// ("Cmd+Alt+Shift+ArrowUp"; Cmd is Super here, Option is Alt, keys by their
// KeyboardEvent code names). The facility calls one handler for every registered one.
enum class ShortcutState : std::uint8_t { pressed, released };
using GlobalShortcutHandler = std::function<void(const std::string& accelerator, ShortcutState state)>;

// ---- Tray ---------------------------------------------------------------------------
struct TrayIconEvent {
  enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
  enum class Button : std::uint8_t { left, right, middle };
  Kind kind = Kind::click;
  Button button = Button::left;
  bool released = true;  // the button state "up"
};

// One item of the tray menu, made by the shell; its text can change later.
class TrayItem {
 public:
  virtual ~TrayItem() = default;
  virtual const std::string& id() const = 0;
  virtual std::expected<void, ShellError> set_text(const std::string& text) = 0;
};

struct TrayIconSpec {
  std::string tooltip;
  std::string png;           // the image, a PNG (for hosts that take pixels)
  std::string icon_name;     // the theme's icon, a symbolic one that the panel tints
  std::string symbolic_svg;  // that icon's SVG, for a run from the build folder
  std::vector<std::shared_ptr<TrayItem>> menu;  // in menu order
  std::function<void(const TrayIconEvent&)> on_click;
  std::function<void(const std::string& item_id)> on_menu;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // ---- Threads -------------------------------------------------------------------
  virtual bool on_main_thread() = 0;
  // On the main thread the task runs at once; elsewhere it is queued on the event loop
  // and the caller does not wait.
  virtual std::expected<void, ShellError> post_to_main_thread(std::function<void()> task) = 0;

  // ---- The window "main" and the screens (main thread only) -------------------------
  virtual std::optional<Point> pointer_position() = 0;
  virtual std::vector<MonitorInfo> monitor_list() = 0;
  // The primary monitor, standing in when no monitor holds the pointer.
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  // The monitor that holds most of the window "main".
  virtual std::optional<MonitorInfo> window_monitor() = 0;
  // Moves and sizes "main", keeping it above other windows on every workspace.
  virtual void set_window_frame(const Rect& frame) = 0;
  virtual void show_window() = 0;
  // Brings the application forward and gives "main" the keyboard focus.
  virtual void activate_window() = 0;
  virtual void hide_window() = 0;
  virtual std::expected<bool, ShellError> is_window_visible() = 0;
  virtual bool is_app_active() = 0;
  virtual void deactivate_app() = 0;

  // Whether the window "main" exists (dialogs are attached to it).
  virtual bool has_main_window() = 0;

  // The folder chooser: one folder, no filters, no starting folder; blocks the calling
  // (non-main) thread until the user answers. Nothing when cancelled; an error when the
  // answer is not a file-system path.
  virtual Result<std::optional<std::string>> choose_folder(std::string_view title) = 0;

  // A chooser for one existing file, with one filter (`filter_name`, files ending in
  // "." + `extension`), modal to "main"; blocks the calling (non-main) thread. Nothing
  // when cancelled; an error when the answer is not a local path.
  virtual Result<std::optional<std::string>> pick_file_dialog(std::string_view title, std::string_view filter_name,
                                                              std::string_view extension) = 0;
  // A save dialog proposing `default_name`, with one filter as above.
  virtual Result<std::optional<std::string>> save_file_dialog(std::string_view title, std::string_view default_name,
                                                              std::string_view filter_name,
                                                              std::string_view extension) = 0;

  // The user's Documents folder.
  virtual std::expected<std::string, ShellError> documents_dir() = 0;

  // Opens a folder, file or URL with the desktop's handler (xdg-open); the child is not
  // waited for. A spawn failure answers the system's error text.
  virtual Status open_with_system(const std::string& target) = 0;

  // Opens a link with the desktop's handler and waits for the opener to finish: fails
  // when it cannot start or does not exit with status 0. It may take seconds: called on
  // a blocking thread. A missing opener is named in the answer.
  virtual Status open_and_wait(const std::string& target) = 0;

  // Shows `file` selected in the file manager where one offers that, else opens its
  // folder; not waited for. Asks over the session bus first: called off the main thread.
  virtual Status reveal_file(const std::string& file) = 0;

  // Sends a named event with a JSON payload to every listener of the page. Failures
  // are dropped.
  virtual void emit_page_event(std::string_view name, std::string_view payload_json) = 0;

  // Asks the event loop to end the program with `code`, or to end it and start it
  // again; the request is carried out after the current call returns.
  virtual void exit_app(int code) = 0;
  virtual void restart_app() = 0;

  // ---- Global shortcuts (main thread only) -------------------------------------------
  // Fails with the facility's text for an accelerator it cannot parse, one already
  // registered, or one that another program holds.
  virtual std::expected<void, ShellError> register_global_shortcut(const std::string& accelerator) = 0;
  virtual std::expected<void, ShellError> unregister_global_shortcut(const std::string& accelerator) = 0;
  // Whether this program holds the hotkey the accelerator denotes.
  virtual bool is_global_shortcut_registered(const std::string& accelerator) = 0;

  // ---- Tray (main thread only) ----------------------------------------------------------
  virtual std::expected<std::shared_ptr<TrayItem>, ShellError> make_tray_item(const std::string& id,
                                                                              const std::string& text) = 0;
  // Shows the icon with its menu for the rest of the process.
  virtual std::expected<void, ShellError> build_tray(TrayIconSpec icon) = 0;
};

}  // namespace qn

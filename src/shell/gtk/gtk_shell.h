// The desktop shell on GTK 3 and WebKitGTK (X11): the window "main" hosting the page
// from the program's own URL scheme, the command channel and events of the page, screens
// and pointer, dialogs, system tools, and the event loop. Its GTK objects are used on
// the main thread only; the Shell members that other threads call post there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace qn {

struct Invoke;

// One answer of the page's URL scheme.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> content_security_policy;
};

struct GtkShellConfig {
  std::string title = "Quillnest";
  int width = 1100;
  int height = 320;
  // The page's URL scheme (the page is "<scheme>://app/index.html").
  std::string scheme = "quillnest";
  std::function<PageResponse(std::string_view path)> serve;
  // The program's commands; answers false for a name that is not a command.
  std::function<bool(Invoke)> dispatch;
  // A close request on the window (it is never closed).
  std::function<void()> on_close_requested;
  // The program was started again while it runs.
  std::function<void()> on_reopen;
  // The session asks the program to end (SIGTERM, SIGINT, SIGHUP), or the X display is
  // gone; on the main thread.
  std::function<void()> on_end_requested;
  // Lets WebDriver drive the window (the end-to-end test build only).
  bool allow_automation = false;
  // Told of every call the page makes, before it is handled (benchmarks).
  std::function<void(std::string_view name)> on_page_call;
  // The one handler of every registered global shortcut.
  GlobalShortcutHandler on_global_shortcut;
};

class GtkGlobalShortcuts;
class GtkTray;

class GtkShell final : public Shell {
 public:
  // Sets the web view's drawing defaults in the environment, where the user set none.
  // Call first, before any thread starts: WebKit and its web process read them.
  static void prepare_environment();
  // Starts GTK; fails with its message when there is no display. When the program
  // already runs (same application id on the session bus), that instance is told to
  // reopen and nothing is answered: this one should end.
  static std::expected<std::unique_ptr<GtkShell>, ShellError> create(GtkShellConfig config,
                                                                     const std::string& application_id);
  ~GtkShell() override;

  // Creates the window "main", hidden, and starts loading the page in it.
  void create_main_window();
  // Runs the event loop until exit_app or restart_app; answers the exit code.
  int run(std::function<void()> on_ready);
  bool restart_requested() const;

  bool has_main_window() override;
  Result<std::optional<std::string>> choose_folder(std::string_view title) override;
  Result<std::optional<std::string>> pick_file_dialog(std::string_view title, std::string_view filter_name,
                                                      std::string_view extension) override;
  Result<std::optional<std::string>> save_file_dialog(std::string_view title, std::string_view default_name,
                                                      std::string_view filter_name,
                                                      std::string_view extension) override;
  Status open_and_wait(const std::string& target) override;
  std::expected<std::string, ShellError> documents_dir() override;
  Status open_with_system(const std::string& target) override;
  Status reveal_file(const std::string& file) override;
  void emit_page_event(std::string_view name, std::string_view payload_json) override;
  void exit_app(int code) override;
  void restart_app() override;

  bool on_main_thread() override;
  std::expected<void, ShellError> post_to_main_thread(std::function<void()> task) override;
  std::optional<Point> pointer_position() override;
  std::vector<MonitorInfo> monitor_list() override;
  std::optional<MonitorInfo> primary_monitor() override;
  std::optional<MonitorInfo> window_monitor() override;
  void set_window_frame(const Rect& frame) override;
  void show_window() override;
  void activate_window() override;
  void hide_window() override;
  std::expected<bool, ShellError> is_window_visible() override;
  bool is_app_active() override;
  void deactivate_app() override;

  std::expected<void, ShellError> register_global_shortcut(const std::string& accelerator) override;
  std::expected<void, ShellError> unregister_global_shortcut(const std::string& accelerator) override;
  bool is_global_shortcut_registered(const std::string& accelerator) override;
  std::expected<std::shared_ptr<TrayItem>, ShellError> make_tray_item(const std::string& id,
                                                                      const std::string& text) override;
  std::expected<void, ShellError> build_tray(TrayIconSpec icon) override;

  struct State;

 private:
  struct Chooser {
    int action;  // a GtkFileChooserAction
    std::string title;
    std::string default_name;  // save dialogs
    std::string filter_name;   // empty: no filter
    std::string extension;
  };
  // Runs a file chooser modal to "main" on the main thread; other threads wait for it.
  Result<std::optional<std::string>> run_chooser(Chooser chooser);
  explicit GtkShell(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  // Made with the shell, so both exist whenever a member is called.
  std::unique_ptr<GtkGlobalShortcuts> shortcuts_;
  std::unique_ptr<GtkTray> tray_;
};

// The page interface the shell injects at document start, bound to the run's key.
std::string page_interface_script(std::string_view key, std::string_view handler_name);

}  // namespace qn

// A shell without windows: dialogs answer from a queue, system tools and events are
// recorded (and events handed to an optional listener). For tests and the harness.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace qn {

class HeadlessShell final : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  // Documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents. The constructing thread
  // is the main thread; one 1920 x 1080 monitor with a 32-pixel top panel.
  HeadlessShell();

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

  bool has_main_window() override;
  Result<std::optional<std::string>> choose_folder(std::string_view title) override;
  Result<std::optional<std::string>> pick_file_dialog(std::string_view title, std::string_view filter_name,
                                                      std::string_view extension) override;
  Result<std::optional<std::string>> save_file_dialog(std::string_view title, std::string_view default_name,
                                                      std::string_view filter_name,
                                                      std::string_view extension) override;
  std::expected<std::string, ShellError> documents_dir() override;
  Status open_with_system(const std::string& target) override;
  Status open_and_wait(const std::string& target) override;
  Status reveal_file(const std::string& file) override;
  void emit_page_event(std::string_view name, std::string_view payload_json) override;
  void exit_app(int code) override;
  void restart_app() override;

  std::expected<void, ShellError> register_global_shortcut(const std::string& accelerator) override;
  std::expected<void, ShellError> unregister_global_shortcut(const std::string& accelerator) override;
  bool is_global_shortcut_registered(const std::string& accelerator) override;
  std::expected<std::shared_ptr<TrayItem>, ShellError> make_tray_item(const std::string& id,
                                                                      const std::string& text) override;
  std::expected<void, ShellError> build_tray(TrayIconSpec icon) override;

  // Test and harness controls.
  // Runs the tasks posted from other threads, in order; answers how many ran.
  std::size_t run_posted_tasks();
  void set_screens(std::vector<MonitorInfo> monitors, std::optional<Point> pointer);
  void set_post_failure(std::optional<std::string> error);  // posts fail with this text
  struct WindowState {
    Rect frame{0, 0, 1100, 320};
    bool visible = false;
    bool active = false;
    int shown = 0;      // show_window calls
    int activated = 0;  // activate_window calls
  };
  WindowState window_state() const;
  void set_main_window(bool present);
  // Every dialog (folder, file, save) takes the next answer; none queued = cancelled.
  void queue_dialog_answer(std::optional<std::string> path);  // nothing = cancelled
  // A dialog that holds until release_dialogs(), to test what happens while one is open.
  void hold_dialogs(bool hold);
  // open_and_wait answers this failure (nothing: it succeeds).
  void set_open_failure(std::optional<std::string> error);
  void set_documents_dir(std::optional<std::string> dir);     // nothing = the system has none
  void set_event_listener(std::function<void(const Event&)> listener);
  std::vector<Event> events() const;
  void clear_events();
  std::vector<std::string> dialog_titles() const;
  // "open TARGET", "open-wait TARGET" and "reveal FILE", in call order.
  std::vector<std::string> system_calls() const;
  // The exit asked for: nothing yet, an exit code, or -1 for a restart.
  std::optional<int> exit_request() const;

  // Global shortcuts: hotkeys another program holds (registering them fails), the one
  // handler, a key event as the facility delivers it (only for a registered hotkey),
  // and "register X" / "unregister X" calls that succeeded, in order.
  void set_taken_shortcuts(std::vector<std::string> accelerators);
  void set_global_shortcut_handler(GlobalShortcutHandler handler);
  bool deliver_global_shortcut(const std::string& accelerator, ShortcutState state);
  std::vector<std::string> registered_shortcuts() const;
  std::vector<std::string> shortcut_calls() const;
  void clear_shortcut_calls();

  // Tray: item texts by id, a failure for one item's set_text (or for every tray call
  // with an empty id), and clicks and menu choices as the layer delivers them.
  std::optional<std::string> tray_item_text(const std::string& id) const;
  void set_tray_failure(const std::string& id, std::optional<std::string> error);
  bool tray_built() const;
  std::string tray_png() const;
  void click_tray(const TrayIconEvent& event);
  void choose_tray_item(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::thread::id main_thread_;
  std::deque<std::function<void()>> posted_;
  std::optional<std::string> post_failure_;
  std::vector<MonitorInfo> monitors_;
  std::optional<Point> pointer_;
  WindowState window_;
  bool main_window_ = true;
  Result<std::optional<std::string>> next_dialog_answer(std::string_view title);
  std::deque<std::optional<std::string>> dialog_answers_;
  bool hold_dialogs_ = false;
  std::condition_variable dialogs_released_;
  std::optional<std::string> open_failure_;
  std::vector<std::string> dialog_titles_;
  std::optional<std::string> documents_;
  std::vector<Event> events_;
  std::vector<std::string> system_calls_;
  std::function<void(const Event&)> listener_;
  std::optional<int> exit_request_;

  struct Registration {
    std::string accelerator;
    std::string key;  // the parsed hotkey, as the X11 text
  };
  std::vector<Registration> shortcuts_;
  std::vector<std::string> taken_shortcuts_;
  std::vector<std::string> shortcut_calls_;
  GlobalShortcutHandler shortcut_handler_;

  class Item;
  std::map<std::string, std::shared_ptr<Item>> tray_items_;
  std::map<std::string, std::string> tray_failures_;
  std::optional<TrayIconSpec> tray_;
  std::optional<std::string> tray_failure(const std::string& id) const;
};

}  // namespace qn

// A shell without windows: dialogs answer from a queue, system tools and events are
// recorded (and events handed to an optional listener). For tests and the harness.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace qn {

class HeadlessShell final : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  // Documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents.
  HeadlessShell();

  bool has_main_window() override;
  Result<std::optional<std::string>> choose_folder(std::string_view title) override;
  std::expected<std::string, ShellError> documents_dir() override;
  Status open_with_system(const std::string& target) override;
  Status reveal_file(const std::string& file) override;
  void emit_page_event(std::string_view name, std::string_view payload_json) override;
  void exit_app(int code) override;
  void restart_app() override;

  // Test and harness controls.
  void set_main_window(bool present);
  void queue_dialog_answer(std::optional<std::string> path);  // nothing = cancelled
  void set_documents_dir(std::optional<std::string> dir);     // nothing = the system has none
  void set_event_listener(std::function<void(const Event&)> listener);
  std::vector<Event> events() const;
  void clear_events();
  std::vector<std::string> dialog_titles() const;
  // "open TARGET" and "reveal FILE", in call order.
  std::vector<std::string> system_calls() const;
  // The exit asked for: nothing yet, an exit code, or -1 for a restart.
  std::optional<int> exit_request() const;

 private:
  mutable std::mutex mutex_;
  bool main_window_ = true;
  std::deque<std::optional<std::string>> dialog_answers_;
  std::vector<std::string> dialog_titles_;
  std::optional<std::string> documents_;
  std::vector<Event> events_;
  std::vector<std::string> system_calls_;
  std::function<void(const Event&)> listener_;
  std::optional<int> exit_request_;
};

}  // namespace qn

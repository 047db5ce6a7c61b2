#include "shell/headless/headless_shell.h"

#include <cstdlib>

namespace qn {

HeadlessShell::HeadlessShell()
    : main_thread_(std::this_thread::get_id()),
      monitors_{MonitorInfo{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}}},
      pointer_(Point{960, 540}) {
  if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs) documents_ = docs;
  else if (const char* home = std::getenv("HOME"); home && *home) documents_ = std::string(home) + "/Documents";
}

bool HeadlessShell::on_main_thread() { return std::this_thread::get_id() == main_thread_; }

std::expected<void, ShellError> HeadlessShell::post_to_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (post_failure_) return std::unexpected(ShellError{*post_failure_});
    if (std::this_thread::get_id() != main_thread_) {
      posted_.push_back(std::move(task));
      return {};
    }
  }
  task();
  return {};
}

std::size_t HeadlessShell::run_posted_tasks() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++ran;
  }
}

std::optional<Point> HeadlessShell::pointer_position() {
  std::lock_guard lock(mutex_);
  return pointer_;
}

std::vector<MonitorInfo> HeadlessShell::monitor_list() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<MonitorInfo> HeadlessShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

std::optional<MonitorInfo> HeadlessShell::window_monitor() {
  std::lock_guard lock(mutex_);
  for (const auto& m : monitors_) {
    const Rect& f = m.frame;
    if (window_.frame.x >= f.x && window_.frame.x < f.x + f.width && window_.frame.y >= f.y &&
        window_.frame.y < f.y + f.height)
      return m;
  }
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

void HeadlessShell::set_window_frame(const Rect& frame) {
  std::lock_guard lock(mutex_);
  window_.frame = frame;
}

void HeadlessShell::show_window() {
  std::lock_guard lock(mutex_);
  window_.visible = true;
  ++window_.shown;
}

void HeadlessShell::activate_window() {
  std::lock_guard lock(mutex_);
  window_.active = true;
  ++window_.activated;
}

void HeadlessShell::hide_window() {
  std::lock_guard lock(mutex_);
  window_.visible = false;
}

std::expected<bool, ShellError> HeadlessShell::is_window_visible() {
  std::lock_guard lock(mutex_);
  return window_.visible;
}

bool HeadlessShell::is_app_active() {
  std::lock_guard lock(mutex_);
  return window_.active;
}

void HeadlessShell::deactivate_app() {
  std::lock_guard lock(mutex_);
  window_.active = false;
}

void HeadlessShell::set_screens(std::vector<MonitorInfo> monitors, std::optional<Point> pointer) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  pointer_ = pointer;
}

void HeadlessShell::set_post_failure(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  post_failure_ = std::move(error);
}

HeadlessShell::WindowState HeadlessShell::window_state() const {
  std::lock_guard lock(mutex_);
  return window_;
}

bool HeadlessShell::has_main_window() {
  std::lock_guard lock(mutex_);
  return main_window_;
}

Result<std::optional<std::string>> HeadlessShell::next_dialog_answer(std::string_view title) {
  std::unique_lock lock(mutex_);
  dialog_titles_.emplace_back(title);
  dialogs_released_.wait(lock, [this] { return !hold_dialogs_; });
  if (dialog_answers_.empty()) return std::optional<std::string>();
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

Result<std::optional<std::string>> HeadlessShell::choose_folder(std::string_view title) {
  return next_dialog_answer(title);
}

Result<std::optional<std::string>> HeadlessShell::pick_file_dialog(std::string_view title, std::string_view,
                                                                   std::string_view) {
  return next_dialog_answer(title);
}

Result<std::optional<std::string>> HeadlessShell::save_file_dialog(std::string_view title, std::string_view,
                                                                   std::string_view, std::string_view) {
  return next_dialog_answer(title);
}

void HeadlessShell::hold_dialogs(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_dialogs_ = hold;
  }
  dialogs_released_.notify_all();
}

void HeadlessShell::set_open_failure(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_failure_ = std::move(error);
}

Status HeadlessShell::open_and_wait(const std::string& target) {
  std::lock_guard lock(mutex_);
  system_calls_.push_back("open-wait " + target);
  if (open_failure_) return fail(*open_failure_);
  return {};
}

std::expected<std::string, ShellError> HeadlessShell::documents_dir() {
  std::lock_guard lock(mutex_);
  if (!documents_) return std::unexpected(ShellError{"unknown path"});
  return *documents_;
}

Status HeadlessShell::open_with_system(const std::string& target) {
  std::lock_guard lock(mutex_);
  system_calls_.push_back("open " + target);
  return {};
}

Status HeadlessShell::reveal_file(const std::string& file) {
  std::lock_guard lock(mutex_);
  system_calls_.push_back("reveal " + file);
  return {};
}

void HeadlessShell::emit_page_event(std::string_view name, std::string_view payload_json) {
  std::function<void(const Event&)> listener;
  Event event{std::string(name), std::string(payload_json)};
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    listener = listener_;
  }
  if (listener) listener(event);
}

void HeadlessShell::exit_app(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_request_) exit_request_ = code;
}

void HeadlessShell::restart_app() {
  std::lock_guard lock(mutex_);
  if (!exit_request_) exit_request_ = -1;
}

std::optional<int> HeadlessShell::exit_request() const {
  std::lock_guard lock(mutex_);
  return exit_request_;
}

void HeadlessShell::set_main_window(bool present) {
  std::lock_guard lock(mutex_);
  main_window_ = present;
}

void HeadlessShell::queue_dialog_answer(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(path));
}

void HeadlessShell::set_documents_dir(std::optional<std::string> dir) {
  std::lock_guard lock(mutex_);
  documents_ = std::move(dir);
}

void HeadlessShell::set_event_listener(std::function<void(const Event&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::vector<HeadlessShell::Event> HeadlessShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void HeadlessShell::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::vector<std::string> HeadlessShell::dialog_titles() const {
  std::lock_guard lock(mutex_);
  return dialog_titles_;
}

std::vector<std::string> HeadlessShell::system_calls() const {
  std::lock_guard lock(mutex_);
  return system_calls_;
}

}  // namespace qn

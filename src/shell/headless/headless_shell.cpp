#include "shell/headless/headless_shell.h"

#include <cstdlib>

namespace qn {

HeadlessShell::HeadlessShell() {
  if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs) documents_ = docs;
  else if (const char* home = std::getenv("HOME"); home && *home) documents_ = std::string(home) + "/Documents";
}

bool HeadlessShell::has_main_window() {
  std::lock_guard lock(mutex_);
  return main_window_;
}

Result<std::optional<std::string>> HeadlessShell::choose_folder(std::string_view title) {
  std::lock_guard lock(mutex_);
  dialog_titles_.emplace_back(title);
  if (dialog_answers_.empty()) return std::optional<std::string>();
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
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

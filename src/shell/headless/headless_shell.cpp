/*
 * Acts as a shell without any display: window, monitors, dialogs, shortcuts, tray and page events
 * are plain values behind one mutex. Calls made by the program change or record these values,
 * while the setters, queues and click methods supply its input, answers and failures, and the
 * getters return copies. Tasks and handlers are taken out under the mutex and run after it is
 * released, so they may call the shell again. Work posted from other threads waits for
 * `run_posted_tasks`, and a held dialog blocks its caller until `hold_dialogs(false)`.
 */
#include "shell/headless/headless_shell.h"

#include <cstdlib>

#include "shell/accelerator.h"

namespace qn {

// The constructing thread becomes the main thread. The second rectangle leaves out the top 32 rows
// (32 + 1048 = 1080), and the pointer starts in the middle of the screen.
HeadlessShell::HeadlessShell()
    : main_thread_(std::this_thread::get_id()),
      monitors_{MonitorInfo{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}}},
      pointer_(Point{960, 540}) {
  // A variable that is set but empty counts as missing. With only HOME=/home/user the result is
  // /home/user/Documents; with neither variable, no folder is set here.
  if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs) documents_ = docs;
  else if (const char* home = std::getenv("HOME"); home && *home) documents_ = std::string(home) + "/Documents";
}

// Needs no lock, as the main thread's id is set in the constructor and not changed afterwards.
bool HeadlessShell::on_main_thread() { return std::this_thread::get_id() == main_thread_; }

// On the main thread the task runs before this returns, ahead of tasks still queued; from other
// threads it is queued. A failure that has been set refuses the task on either path, and the task
// is dropped.
std::expected<void, ShellError> HeadlessShell::post_to_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (post_failure_) return std::unexpected(ShellError{*post_failure_});
    if (std::this_thread::get_id() != main_thread_) {
      posted_.push_back(std::move(task));
      return {};
    }
  }
  // Runs after the lock's scope has ended, since the task may call methods that take the mutex
  // themselves.
  task();
  return {};
}

// Runs tasks in the order they were posted and returns how many ran. The queue is looked at afresh
// after each one, so tasks that other threads add meanwhile are run too.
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

// The first monitor in the list counts as the primary one, so the order given to `set_screens`
// matters.
std::optional<MonitorInfo> HeadlessShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

// Picks the monitor that holds the window's top left corner. Left and top edges belong to a
// monitor, right and bottom edges do not: with two 1920 wide screens side by side, x = 1919 is on
// the first and x = 1920 on the second. A corner outside them all falls back to the first monitor.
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

// Counts calls, not changes, so showing a visible window still adds one. Activation is left alone.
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

// Only visibility changes; an active window still counts as active until `deactivate_app`.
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

// Stays in force for every later post until it is cleared with an empty optional.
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

// The title is recorded before the wait, so another thread can see in `dialog_titles` that a held
// dialog has been opened.
Result<std::optional<std::string>> HeadlessShell::next_dialog_answer(std::string_view title) {
  std::unique_lock lock(mutex_);
  dialog_titles_.emplace_back(title);
  // The wait gives up the mutex, which lets `hold_dialogs` in to change the flag. The release has
  // to come from another thread, as this one is blocked.
  dialogs_released_.wait(lock, [this] { return !hold_dialogs_; });
  // With no answer queued the dialog ends without a path, just as if an empty optional had been
  // queued.
  if (dialog_answers_.empty()) return std::optional<std::string>();
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

// The three kinds of dialog share one queue of answers, so answers must be queued in the order the
// dialogs will open.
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

// The flag changes under the mutex, so a dialog cannot miss the change between testing it and
// going to sleep. Several dialogs may be waiting, so all are woken; they test the flag again and
// sleep on if it is still set.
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

// Returns at once, and records the call even when it then reports the failure. `open_failure_`
// affects this method alone; `open_with_system` and `reveal_file` succeed regardless.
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

// The event is stored before the listener runs, so a listener that reads `events` finds it there.
// The listener is called on the emitting thread, from a copy, so replacing it meanwhile does no
// harm to the running call.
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

// The process keeps running; the request is only noted. The first one wins: `exit_app(3)` followed
// by `restart_app` leaves 3.
void HeadlessShell::exit_app(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_request_) exit_request_ = code;
}

// A restart is noted as -1, so `exit_request` returns the same for it as for `exit_app(-1)`.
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

// Answers are used up in the order they were queued. An empty optional stands for a dialog closed
// without a choice.
void HeadlessShell::queue_dialog_answer(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(path));
}

// Replaces the folder taken from the environment; an empty optional makes `documents_dir` fail.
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

// ---- Global shortcuts ------------------------------------------------------------------

namespace {

// Shortcuts are compared in this X11 form and not as typed, so spellings that lead to the same
// form count as one shortcut. Text that cannot be parsed gives no value.
std::optional<std::string> hotkey_text(const std::string& accelerator) {
  auto hotkey = parse_accelerator(accelerator);
  if (!hotkey) return std::nullopt;
  return x11_accelerator(*hotkey);
}

}  // namespace

// A shortcut this shell already holds is reported before one held by another program. Only a
// successful registration is added to the recorded calls.
std::expected<void, ShellError> HeadlessShell::register_global_shortcut(const std::string& accelerator) {
  auto hotkey = parse_accelerator(accelerator);
  if (!hotkey) return std::unexpected(ShellError{hotkey.error()});
  std::string key = x11_accelerator(*hotkey);
  std::lock_guard lock(mutex_);
  for (const auto& r : shortcuts_)
    if (r.key == key) return std::unexpected(ShellError{"the shortcut " + accelerator + " is already registered"});
  // An entry that cannot be parsed yields an empty optional, which never equals the key, so it
  // blocks nothing.
  for (const auto& taken : taken_shortcuts_)
    if (hotkey_text(taken) == key)
      return std::unexpected(ShellError{"another program holds the shortcut " + accelerator});
  // The given spelling is kept beside the key, because handlers and `registered_shortcuts` report
  // it as it was registered.
  shortcuts_.push_back({accelerator, key});
  shortcut_calls_.push_back("register " + accelerator);
  return {};
}

std::expected<void, ShellError> HeadlessShell::unregister_global_shortcut(const std::string& accelerator) {
  auto key = hotkey_text(accelerator);
  std::lock_guard lock(mutex_);
  // Without a key the loop does not start, so text that cannot be parsed is reported as not
  // registered.
  for (auto it = shortcuts_.begin(); key && it != shortcuts_.end(); ++it) {
    if (it->key != *key) continue;
    // Erasing makes the iterator invalid, so the method must return without going round the loop
    // again.
    shortcuts_.erase(it);
    shortcut_calls_.push_back("unregister " + accelerator);
    return {};
  }
  return std::unexpected(ShellError{"the shortcut " + accelerator + " is not registered"});
}

bool HeadlessShell::is_global_shortcut_registered(const std::string& accelerator) {
  auto key = hotkey_text(accelerator);
  std::lock_guard lock(mutex_);
  for (const auto& r : shortcuts_)
    if (key && r.key == *key) return true;
  return false;
}

// Affects later registrations only; a shortcut already registered stays registered.
void HeadlessShell::set_taken_shortcuts(std::vector<std::string> accelerators) {
  std::lock_guard lock(mutex_);
  taken_shortcuts_ = std::move(accelerators);
}

void HeadlessShell::set_global_shortcut_handler(GlobalShortcutHandler handler) {
  std::lock_guard lock(mutex_);
  shortcut_handler_ = std::move(handler);
}

// Returns whether a handler was called. The handler is given the spelling used at registration,
// which may differ from the one passed in here.
bool HeadlessShell::deliver_global_shortcut(const std::string& accelerator, ShortcutState state) {
  GlobalShortcutHandler handler;
  std::string registered;
  {
    auto key = hotkey_text(accelerator);
    std::lock_guard lock(mutex_);
    for (const auto& r : shortcuts_)
      if (key && r.key == *key) registered = r.accelerator;
    // An empty `registered` means that no entry matched.
    if (registered.empty() || !shortcut_handler_) return false;
    handler = shortcut_handler_;
  }
  handler(registered, state);
  return true;
}

std::vector<std::string> HeadlessShell::registered_shortcuts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : shortcuts_) out.push_back(r.accelerator);
  return out;
}

std::vector<std::string> HeadlessShell::shortcut_calls() const {
  std::lock_guard lock(mutex_);
  return shortcut_calls_;
}

void HeadlessShell::clear_shortcut_calls() {
  std::lock_guard lock(mutex_);
  shortcut_calls_.clear();
}

// ---- Tray -------------------------------------------------------------------------------

class HeadlessShell::Item final : public TrayItem {
 public:
  // Holds a plain reference to the shell, so an item must not be used after the shell is gone,
  // even though callers share its ownership.
  Item(HeadlessShell& shell, std::string id, std::string text)
      : shell_(shell), id_(std::move(id)), text_(std::move(text)) {}
  const std::string& id() const override { return id_; }
  std::expected<void, ShellError> set_text(const std::string& text) override {
    // `tray_failure` takes the shell's mutex itself, so it has to finish before the lock below. On
    // failure the old text stays.
    if (auto failure = shell_.tray_failure(id_)) return std::unexpected(ShellError{*failure});
    std::lock_guard lock(shell_.mutex_);
    text_ = text;
    return {};
  }
  std::string text() const { return text_; }  // under the shell's mutex

 private:
  HeadlessShell& shell_;
  std::string id_;
  std::string text_;
};

// Tries the item's own entry first and then the shared one, so a failure set for a single item
// wins. Callers must not hold the mutex.
std::optional<std::string> HeadlessShell::tray_failure(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& key : {id, std::string()})
    if (auto it = tray_failures_.find(key); it != tray_failures_.end()) return it->second;
  return std::nullopt;
}

std::expected<std::shared_ptr<TrayItem>, ShellError> HeadlessShell::make_tray_item(const std::string& id,
                                                                                   const std::string& text) {
  if (auto failure = tray_failure("")) return std::unexpected(ShellError{*failure});
  auto item = std::make_shared<Item>(*this, id, text);
  std::lock_guard lock(mutex_);
  // An item made later under the same id takes this place. The earlier one still works for whoever
  // holds it, but `tray_item_text` no longer sees it.
  tray_items_[id] = item;
  return item;
}

// A second call replaces the whole icon along with its handlers, while a failed call keeps the
// earlier one.
std::expected<void, ShellError> HeadlessShell::build_tray(TrayIconSpec icon) {
  if (auto failure = tray_failure("")) return std::unexpected(ShellError{*failure});
  std::lock_guard lock(mutex_);
  tray_ = std::move(icon);
  return {};
}

std::optional<std::string> HeadlessShell::tray_item_text(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = tray_items_.find(id);
  if (it == tray_items_.end()) return std::nullopt;
  // The item's text is read without a lock of its own, so the mutex must be held until the copy is
  // made.
  return it->second->text();
}

// The failure repeats on each use until it is cleared with an empty optional.
void HeadlessShell::set_tray_failure(const std::string& id, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  if (error) tray_failures_[id] = *error;
  else tray_failures_.erase(id);
}

bool HeadlessShell::tray_built() const {
  std::lock_guard lock(mutex_);
  return tray_.has_value();
}

std::string HeadlessShell::tray_png() const {
  std::lock_guard lock(mutex_);
  return tray_ ? tray_->png : std::string();
}

// Does nothing before the tray is built or when it has no click handler. The handler is copied so
// that it can rebuild the tray while it runs.
void HeadlessShell::click_tray(const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (tray_) handler = tray_->on_click;
  }
  if (handler) handler(event);
}

// The id is passed on without checking that such an item exists.
void HeadlessShell::choose_tray_item(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (tray_) handler = tray_->on_menu;
  }
  if (handler) handler(id);
}

}  // namespace qn

#include "main/app.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "bottom_handle/handle_panel.h"
#include "main/commands.h"
#include "bridge/runtime.h"
#include "core/heap.h"
#include "core/messages.h"
#include "core/os_error.h"
#include "main/drawer.h"
#include "main/global_shortcuts.h"
#include "main/page_assets.h"
#include "main/single_instance.h"
#include "main/tray.h"
#include "main/tray_menu.h"
#include "shell/environment.h"
#include "shell/gtk/gtk_shell.h"
#include "core/panic_hook.h"
#include "support/crash_report.h"
#include "support/journal.h"
#include "support/system_name.h"
#include "updates/release.h"
#include "vault/store.h"

namespace qn {
namespace {

constexpr const char* application_id = "com.tallowmere.local";
// How long the page has to quit once the session asks the program to end.
constexpr std::chrono::seconds quit_deadline{3};

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// A start that must not go on: the reason on stderr, and a failure status.
[[noreturn]] void stop_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// The built-in context is made on a thread of its own with an 8 MiB stack.
PageAssets make_context() {
  struct Job {
    PageAssets assets;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int err = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        static_cast<Job*>(p)->assets = generated_page_assets();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (err != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return job.assets;
}

std::string executable_path() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

Status create_config_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  return {};
}

// The lock of the configuration folder, or nothing when another program holds it and
// took the request to reopen. A folder that cannot be locked gives an empty lock and
// leaves the choice to the bus. A lock file that is no regular file, or a holder that
// does not answer, ends the start with a message.
std::optional<InstanceLock> claim_single_instance(std::function<void()> reopen) {
  auto config = app_config_dir();
  if (!config || !create_config_dir(*config)) return InstanceLock{};
  auto claimed = claim_instance(*config);
  if (!claimed) return InstanceLock{};
  const bool english = prefers_english();
  if (auto* bad = std::get_if<LockNotFile>(&*claimed)) stop_start(text_in(msg::instance_lock_not_file, english) + " " + bad->path);
  if (auto* running = std::get_if<RunningInstance>(&*claimed)) {
    // The holder may be starting still: it listens once it has the lock.
    ReopenAnswer answer = ReopenAnswer::not_listening;
    for (int attempt = 0; attempt < 20; ++attempt) {
      answer = ask_to_reopen(*config, 3000);
      if (answer != ReopenAnswer::not_listening) break;
      ::usleep(100'000);
    }
    if (answer != ReopenAnswer::answered)
      stop_start(text_in(msg::instance_not_answering, english) + " " + std::to_string(running->pid));
    return std::nullopt;
  }
  (void)listen_for_reopen(*config, std::move(reopen));
  return std::get<InstanceLock>(std::move(*claimed));
}

}  // namespace

Status setup_app(const ShellHandle& app) {
  // No taskbar or pager entry: the window was made that way.
  if (prefers_english()) set_ui_language(1);
  auto config = app_config_dir();
  if (!config) return fail(std::move(config.error()));
  if (auto made = create_config_dir(*config); !made) return made;
  // ---- global shortcuts (step 4) ----
  std::string shortcut = register_startup_shortcuts(app.shell, *config);
  // ---- end of global shortcuts ----
  // ---- Maintenance: the support journal, then the pending update (before Store) ----
  app.states.manage(std::make_shared<Journal>(start_journal(*config)));
  app.states.manage(std::make_shared<PendingUpdate>());
  // ---- end of maintenance setup -------------------------------------------------------
  auto store = std::make_shared<Store>(*config);
  if (auto held = store->shortcut.lock()) **held = std::move(shortcut);
  app.states.manage(store);
  // ---- tray menu and icon (steps 7 and 8) ----
  auto tray = make_tray_menu(app.shell);
  if (!tray) return fail(std::move(tray.error()));
  auto menu = std::make_shared<TrayMenu>(std::move(*tray));
  app.states.manage(menu);
  if (!is_png(tray_icon_png())) fatal("embedded tray icon must be a PNG");
  if (auto built = build_tray_icon(app, *menu); !built) return built;
  // ---- end of tray menu and icon ----
  summon_window(app, true);
  return {};
}

void on_close_requested(const ShellHandle& app) { app.shell.emit_page_event("dismiss", "null"); }

void on_end_requested(const ShellHandle& app) {
  // The tray's Exit: the page drains its writes, writes a running focus's interval, then
  // calls quit. Once: a second request changes nothing.
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  app.shell.emit_page_event("request-quit", "null");
  // A page that does not answer in time (hung, not loaded, no display) does not keep the
  // program alive: it ends as a normal exit does. A thread of its own, since the event
  // loop itself may be what is stuck.
  std::thread([app] {
    std::this_thread::sleep_for(quit_deadline);
    if (auto journal = app.states.get<Journal>()) end_session(*journal);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }).detach();
}

void on_reopen(const ShellHandle& app) {
  (void)app.shell.post_to_main_thread([app] { toggle_drawer_task(app, true); });
}

int run_application(const AppOptions& options) {
  GtkShell::prepare_environment();
  // A fatal error marks the session like a failed task does (once the journal holds it).
  install_terminate_handler();
  // A fatal signal leaves a crash report that the next start finds.
  if (auto reports = crash_reports_dir()) install_crash_reporter(*reports, os_text());
  limit_heap_arenas();
  // Taken now: after an update the path names the new executable, which a restart runs.
  std::string self = executable_path();
  PageAssets assets = make_context();

  // Destroyed in reverse: the runtime's threads first, then the states (the open
  // folder's watcher emits through the shell), then the shell.
  std::unique_ptr<GtkShell> shell;
  StateRegistry states;
  // Notes commands take turns at the Store lock: a few workers are enough.
  Runtime runtime(4, 8);
  std::optional<ShellHandle> app;

  GtkShellConfig config;
  config.serve = [&assets](std::string_view path) { return serve_page_asset(assets, path); };
  config.dispatch = [&app](Invoke call) { return dispatch_command(*app, std::move(call)); };
  config.on_close_requested = [&app] { on_close_requested(*app); };
  config.on_reopen = [&app] { on_reopen(*app); };
  config.on_end_requested = [&app] {
    if (app) on_end_requested(*app);
    else std::_Exit(0);  // before the program is assembled there is nothing to save
  };
  config.on_global_shortcut = [&app](const std::string& accelerator, ShortcutState state) {
    global_shortcut_handler(*app, accelerator, state);
  };
  config.allow_automation = options.allow_automation;
  config.on_page_call = options.on_page_call;

  // The configuration folder's lock first: asking the bus about a holder that is
  // stopped would wait the bus's own timeout.
  auto instance = claim_single_instance([&app] {
    if (app) on_reopen(*app);
  });
  if (!instance) return 0;  // the running program was asked to reopen
  auto created = GtkShell::create(std::move(config), application_id);
  if (!created) fatal(text(msg::failed_to_start) + ": " + shell_error_text(created.error()));
  shell = std::move(*created);
  if (!shell) return 0;  // the same, found through the session bus
  app.emplace(ShellHandle{*shell, states, runtime});
  // The bottom handle's panel is made by its first render.
  install_handle_renderer(std::make_shared<HandlePanel>(*app));

  shell->create_main_window();
  int status = shell->run([&app] {
    if (auto ready = setup_app(*app); !ready) fatal("error while running the setup step: " + ready.error());
  });
  // The exit run event: a normal end empties the session marker. Then the process ends
  // at once: calls still running are not waited for (their answers could no longer
  // reach the page anyway).
  if (auto journal = states.get<Journal>()) end_session(*journal);
  std::fflush(stdout);
  std::fflush(stderr);
  if (shell->restart_requested() && !self.empty()) {
    char* argv[] = {self.data(), nullptr};
    ::execv(self.c_str(), argv);
  }
  std::_Exit(status);
}

}  // namespace qn

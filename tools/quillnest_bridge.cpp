// quillnest-bridge: the real command table, runtime and vault behind a headless shell,
// driven by one JSON object per line on standard input. For tests and benchmarks.
//
//   in:  {"id": N, "cmd": "NAME", "args": VALUE}
//        {"id": N, "harness": "dialog", "answer": "PATH" | null}   (answered with ok null)
//   out: {"id": N, "ok": VALUE} | {"id": N, "err": VALUE}
//        {"event": "NAME", "payload": VALUE}
//
// Calls of the task and job kinds run concurrently, so answers may come out of order.
// At the end of input (or after `quit`) every pending call is answered, then it exits.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "main/commands.h"
#include "bridge/runtime.h"
#include "core/json_read.h"
#include "core/heap.h"
#include "core/json_write.h"
#include "core/messages.h"
#include "core/panic_hook.h"
#include "main/global_shortcuts.h"
#include "main/tray.h"
#include "shell/environment.h"
#include "shell/event_commands.h"
#include "shell/headless/headless_shell.h"
#include "support/journal.h"
#include "updates/release.h"
#include "vault/store.h"

namespace {

using namespace qn;

// Answer and event lines. Whoever finds no write under way writes, taking along every
// line that others queued meanwhile: no thread of its own, and lines that pile up go out
// in one write.
class Output {
 public:
  void line(std::string text) {
    text += '\n';  // answer_line leaves room for it
    std::unique_lock lock(mutex_);
    if (writing_) {
      queued_ += text;
      return;
    }
    writing_ = true;
    std::string batch = std::move(text);  // a large answer goes out without a copy
    for (;;) {
      lock.unlock();
      std::fwrite(batch.data(), 1, batch.size(), stdout);
      std::fflush(stdout);
      batch.clear();
      lock.lock();
      if (queued_.empty()) break;
      batch.swap(queued_);
    }
    writing_ = false;
  }

 private:
  std::mutex mutex_;
  std::string queued_;
  bool writing_ = false;
};

// Counts calls not yet answered, so the end of input can wait for them.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  long count_ = 0;
};

std::string answer_line(std::string_view id_json, const Answer& answer) {
  std::string line;
  line.reserve(16 + id_json.size() + answer.json.size());  // a large answer is copied once
  line += "{\"id\":";
  line += id_json;
  line += answer.ok ? ",\"ok\":" : ",\"err\":";
  line += answer.json;
  line += '}';
  return line;
}

const JsonValue* member(const JsonValue& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  install_terminate_handler();
  limit_heap_arenas();
  set_ui_language(prefers_english() ? 1 : 0);
  auto config_dir = app_config_dir();
  if (!config_dir) {
    std::fprintf(stderr, "quillnest-bridge: %s\n", config_dir.error().c_str());
    return 1;
  }
  std::string config = *config_dir;
  std::error_code ec;
  std::filesystem::create_directories(config, ec);

  Output out;
  Pending pending;
  HeadlessShell shell;
  shell.set_event_listener([&out](const HeadlessShell::Event& event) {
    std::string line = "{\"event\":";
    append_json_string(line, event.name);
    line += ",\"payload\":" + (event.payload.empty() ? std::string("null") : event.payload) + "}";
    out.line(line);
  });
  StateRegistry states;
  // The states of the desktop program's setup, in its order; the shortcuts are held by
  // the headless facility.
  std::string shortcut = register_startup_shortcuts(shell, config);
  auto journal = std::make_shared<Journal>(start_journal(config));
  states.manage(journal);
  states.manage(std::make_shared<PendingUpdate>());
  auto store = std::make_shared<Store>(config);
  if (auto held = store->shortcut.lock()) **held = std::move(shortcut);
  states.manage(store);
  if (auto menu = make_tray_menu(shell)) states.manage(std::make_shared<TrayMenu>(std::move(*menu)));
  // Notes commands take turns at the Store lock: a few workers are enough.
  Runtime runtime(2, 8);
  ShellHandle app{shell, states, runtime};
  shell.set_global_shortcut_handler([&app](const std::string& accelerator, ShortcutState state) {
    global_shortcut_handler(app, accelerator, state);
  });

  EventListeners listeners;
  std::string line;
  while (!shell.exit_request() && std::getline(std::cin, line)) {
    shell.run_posted_tasks();  // window work that tasks posted to the main thread
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = JsonDocument::parse(line);
    if (!parsed || parsed->root().kind != JsonValue::Kind::object) {
      std::string err = "{\"id\":null,\"err\":";
      append_json_string(err, parsed ? "a request must be a JSON object" : parsed.error());
      out.line(err + "}");
      continue;
    }
    const JsonValue& request = parsed->root();
    const JsonValue* id = member(request, "id");
    std::string id_json = id ? to_json(*id) : "null";

    if (const JsonValue* harness = member(request, "harness")) {
      const JsonValue* answer = member(request, "answer");
      if (harness->kind == JsonValue::Kind::string && harness->string == "dialog") {
        if (answer && answer->kind == JsonValue::Kind::string) shell.queue_dialog_answer(answer->string);
        else shell.queue_dialog_answer(std::nullopt);
        out.line(answer_line(id_json, Answer{true, "null"}));
      } else {
        out.line(answer_line(id_json, Answer{false, "\"unknown harness request\""}));
      }
      continue;
    }

    const JsonValue* cmd = member(request, "cmd");
    if (!cmd || cmd->kind != JsonValue::Kind::string) {
      out.line(answer_line(id_json, Answer{false, "\"a call needs a string cmd\""}));
      continue;
    }
    const JsonValue* args = member(request, "args");
    pending.add();
    Invoke call{cmd->string, args ? to_json(*args) : "{}",
                std::make_shared<ReplyChannel>([&out, &pending, id_json](Answer answer) {
                  out.line(answer_line(id_json, answer));
                  pending.done();
                })};
    auto reply = call.reply;
    // The shell's own commands, answered as the desktop shell answers them; every event
    // is printed anyway, so listening only records.
    if (auto answer = event_command(call.name, *call.args_json, listeners,
                                    [&shell](const std::string& event, const std::string& payload) {
                                      shell.emit_page_event(event, payload);
                                    })) {
      reply->resolve(*answer);
      continue;
    }
    if (!dispatch_command(app, std::move(call))) {
      std::string not_found;
      append_json_string(not_found, command_not_found_text(cmd->string));
      reply->resolve(Answer{false, not_found});
    }
  }
  pending.wait();
  shell.run_posted_tasks();
  end_session(*journal);  // the exit run event
  auto exit = shell.exit_request();
  return exit && *exit > 0 ? *exit : 0;
}

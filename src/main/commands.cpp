/*
 * Takes the calls the page makes by name, decodes their arguments and sends back one JSON answer.
 * dispatch_command looks the name up in command_table, then runs the function on the calling
 * thread or spawns it as a task. Each function decodes first, calls into the vault, update,
 * support or shell code, and answers through the call's reply, either directly or from the
 * callback of a blocking or network job. Shared objects such as the Store and the Journal are
 * reached through the application handle.
 */
#include "main/commands.h"

#include <array>
#include <atomic>
#include <fmt/format.h>

#include "bridge/decode.h"
#include "bridge/runtime.h"
#include "core/json_write.h"
#include "core/messages.h"
#include "main/drawer.h"
#include "main/global_shortcuts.h"
#include "main/language.h"
#include "main/login_item.h"
#include "main/xdg_autostart.h"
#include "resources/skill_export.h"
#include "support/journal.h"
#include "support/report.h"
#include "updates/check_update.h"
#include "updates/install.h"
#include "updates/release.h"
#include "vault/doc.h"
#include "vault/focus_log.h"
#include "vault/note_reads.h"
#include "vault/note_writes.h"
#include "vault/open_vault.h"
#include "vault/scan.h"
#include "vault/settings.h"
#include "vault/store.h"

namespace qn {
namespace {

// ---- Answers ------------------------------------------------------------------

std::string json_string_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// A failure travels as JSON too, so the message is quoted and escaped here and callers pass it
// plain.
void answer_failure(const Invoke& call, std::string_view message) {
  resolve_invoke(*call.reply, Answer{false, json_string_text(message)});
}

// `json` must be complete JSON already, since it is sent as it stands.
void answer_json(const Invoke& call, std::string json) { resolve_invoke(*call.reply, Answer{true, std::move(json)}); }

// Answers a body's result: the value written by `write`, or the message.
template <class T, class Write>
void answer(const Invoke& call, const Result<T>& result, Write write) {
  // `write` is called for a success only, so it need not handle an error.
  if (result) answer_json(call, write(*result));
  else answer_failure(call, result.error());
}

// A success that carries no value still needs valid JSON, hence null.
void answer(const Invoke& call, const Status& result) {
  if (result) answer_json(call, "null");
  else answer_failure(call, result.error());
}

std::string doc_json(const Doc& doc) { return write_doc_json(doc); }

// The order carries the meaning: the text comes first, then its `rev`.
std::string note_text_json(const NoteText& note) {
  JsonWriter w;
  w.begin_array().string(note.text).string(note.rev).end_array();
  return w.take();
}

std::string string_list_json(const std::vector<std::string>& items) {
  JsonWriter w;
  w.string_list(items);
  return w.take();
}

// An empty optional is a success without a snapshot and answers null, which keeps it apart from a
// failure with its message.
std::string optional_snapshot_json(const std::optional<Snapshot>& snapshot) {
  return snapshot ? write_snapshot_json(*snapshot) : "null";
}

// The comma goes before each item but the first, so an empty list gives "[]".
std::string intervals_json(const std::vector<Interval>& intervals) {
  std::string out = "[";
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (i) out += ',';
    append_interval_json(out, intervals[i]);
  }
  return out + "]";
}

// Jobs look the Store up themselves; without it they cannot run at all.
Store& store_of(const ShellHandle& app) {
  // The reference outlives this local pointer, so it relies on the registry keeping the Store that
  // setup_app gave it.
  auto store = app.states.get<Store>();
  if (!store) throw std::runtime_error("state not managed: Store");
  return *store;
}

// Runs `job` on the blocking pool and answers with its result; a job that failed
// answers the runtime's text for it.
template <class T, class Write>
void answer_job(const ShellHandle& app, const Invoke& call, std::function<Result<T>()> job, Write write) {
  // There are two layers of failure: `done` tells whether the job ran to its end, and the Result
  // inside it whether the work succeeded. The callback holds its own copy of `call`, so it does
  // not depend on the reference given to the command function.
  app.runtime.run_blocking_job<Result<T>>(std::move(job), [call, write](std::expected<Result<T>, ShellError> done) {
    if (!done) answer_failure(call, shell_error_text(done.error()));
    else answer(call, *done, write);
  });
}

// The counterpart of answer_job for work that yields no value; its success answers null.
void answer_status_job(const ShellHandle& app, const Invoke& call, std::function<Status()> job) {
  app.runtime.run_blocking_job<Status>(std::move(job), [call](std::expected<Status, ShellError> done) {
    if (!done) answer_failure(call, shell_error_text(done.error()));
    else answer(call, *done);
  });
}

// Decodes in order and stops at the first fault, answering it.
#define QN_DECODE(var, expr)                  \
  auto var = (expr);                          \
  if (!var) return answer_failure(call, var.error())

// ---- Task commands: the body runs inside the task -----------------------------

void run_read(const ShellHandle& app, const Invoke& call) {
  // `store` is a decode result around a pointer, hence the two stars below, while one star gives a
  // plain argument. The other task commands follow the same pattern.
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(path, args.string("path"));
  answer(call, read_note(**store, *root, *path), note_text_json);
}

void run_save(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(path, args.string("path"));
  QN_DECODE(body, args.string("body"));
  // Decoding is finished before save_note is called, so a call with a faulty `rev` never gets as
  // far as the note.
  QN_DECODE(rev, args.string("rev"));
  answer(call, save_note(**store, *root, *path, *body, *rev), doc_json);
}

void run_append(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(day, args.string("day"));
  QN_DECODE(text, args.string("text"));
  answer(call, append_daily_entry(**store, *root, *day, *text), doc_json);
}

void run_ensure_day(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(day, args.string("day"));
  answer(call, ensure_day_file(**store, *root, *day), doc_json);
}

void run_create_note(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(name, args.string("name"));
  QN_DECODE(body, args.string("body"));
  QN_DECODE(unique, args.boolean("unique"));
  answer(call, create_note_file(**store, *root, *name, *body, *unique), doc_json);
}

void run_search(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(query, args.string("query"));
  answer(call, search_notes(**store, *root, *query), string_list_json);
}

// The settings read and write take the Store lock, which a scan holds for as long as it
// runs: they run in a task, never on the main thread.
void run_settings(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  // One star takes off the decode result only. What update_settings receives for these three is
  // still an optional, so an absent argument stays distinct from an empty string.
  QN_DECODE(json, args.optional_string("json"));
  QN_DECODE(migration_from, args.optional_string("migrationFrom"));
  QN_DECODE(expected, args.optional_string("expected"));
  // The text is sent as a quoted JSON string, even if it holds JSON itself, unlike the snapshot
  // below, whose text is the answer.
  answer(call, update_settings(**store, *root, *json, *migration_from, *expected), json_string_text);
}

// ---- Job commands: the task awaits a blocking job ------------------------------

void run_snapshot(const ShellHandle& app, const Invoke& call) {
  // answer_job is not used here, because it hands the result on by const reference and its writer
  // would have to copy the text. The Store is not decoded either: the job finds it through
  // store_of, and a missing one surfaces as a failed job.
  CommandArgs args(call);
  QN_DECODE(root, args.string("root"));
  QN_DECODE(force, args.boolean("force"));
  // The answer can be tens of megabytes: it is moved along, never copied.
  app.runtime.run_blocking_job<Result<std::string>>(
      [app, root = *root, force = *force] { return take_snapshot_json(store_of(app), root, force); },
      [call](std::expected<Result<std::string>, ShellError> done) {
        // The first case is a job that broke off, the second a snapshot that failed. Only the last
        // has a text to move out.
        if (!done) answer_failure(call, shell_error_text(done.error()));
        else if (!*done) answer_failure(call, done->error());
        else answer_json(call, std::move(**done));
      });
}

void run_open_root(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(mode, args.string("mode"));
  // The type is spelled out because a lambda does not let the compiler deduce T through
  // std::function.
  answer_job<std::optional<Snapshot>>(
      app, call, [app, mode = *mode] { return open_root_job(app.shell, store_of(app), mode); },
      optional_snapshot_json);
}

void run_focus_log(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(root, args.string("root"));
  answer_job<std::vector<Interval>>(
      app, call, [app, root = *root] { return read_focus_log(store_of(app), root); }, intervals_json);
}

void run_append_focus(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(root, args.string("root"));
  // The list is decoded before the job is started, so a fault found here means that nothing is
  // appended.
  QN_DECODE(entries, args.record_list<Interval>("entries", read_interval));
  // The entries are moved into the job, so the decoded list must not be used after this statement.
  answer_status_job(app, call, [app, root = *root, entries = std::move(*entries)] {
    return append_focus_entries(store_of(app), root, entries);
  });
}

// ---- Main-thread commands --------------------------------------------------------

void run_reveal(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  // Unlike the job commands, the Store is looked up before the job starts. A missing one is
  // answered at once as a decode fault, and the job keeps the pointer it was given.
  QN_DECODE(store, args.state<Store>(app, "state"));
  QN_DECODE(root, args.string("root"));
  QN_DECODE(path, args.optional_string("path"));
  // The file manager is asked over the session bus: on a blocking thread.
  answer_status_job(app, call, [app, store = *store, root = *root, path = *path] {
    return reveal_in_finder(app.shell, *store, root, path);
  });
}

void run_height(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(value, args.u32("value"));
  // The call yields no result to check, so once `value` decodes the page is told of success.
  set_drawer_height(app, *value);
  answer_json(call, "null");
}

// `hide` and `refresh_handle` differ only in whether the drawer is hidden first.
void run_handle_update(const ShellHandle& app, const Invoke& call, bool hide) {
  // `hide` is set by the two wrappers below and is not an argument from the page. An absent
  // `focus` is passed on as an empty optional.
  CommandArgs args(call);
  QN_DECODE(handle, args.boolean("handle"));
  QN_DECODE(focus, args.optional_record("focus", read_focus));
  answer(call, post_handle_update(app, *handle, std::move(*focus), hide));
}

void run_hide(const ShellHandle& app, const Invoke& call) { run_handle_update(app, call, true); }
void run_refresh_handle(const ShellHandle& app, const Invoke& call) { run_handle_update(app, call, false); }

void run_quit(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(restart, args.optional_boolean("restart"));
  bool installed = update_installed();
  // A restart needs both the page's wish and an installed update. An absent `restart` counts as
  // false, and true without an installed update ends in a plain exit with status 0.
  if (restart->value_or(false) && installed) app.shell.restart_app();
  else app.shell.exit_app(0);
  answer_json(call, "null");
}

// ---- Maintenance commands ---------------------------------------------------------

std::string bool_json(bool value) { return value ? "true" : "false"; }

// Update failures are short keys; the page words them. The request runs as a network
// job, so that a feed that does not answer holds no command worker.
void run_check_update(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  // The pointer is moved into the job, which then needs nothing from this function's locals.
  QN_DECODE(pending, args.state<PendingUpdate>(app, "pending"));
  app.runtime.run_network_job<Result<std::string>>(
      [pending = std::move(*pending)] { return check_update(*pending, default_feed_request()); },
      [call](std::expected<Result<std::string>, ShellError> done) {
        // A job that broke off answers the key "network" in place of the runtime's text, which the
        // page would not know as a key. A finished check has its JSON ready, so the writer returns
        // it unchanged.
        if (!done) answer_failure(call, "network");
        else answer(call, *done, [](const std::string& json) { return json; });
      });
}

void run_install_update(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(pending, args.state<PendingUpdate>(app, "pending"));
  QN_DECODE(version, args.string("version"));
  // The release is taken here, before a job exists: if none can be had for `version`, the failure
  // is answered at once and no blocking worker is used.
  auto release = take_pending_release(**pending, *version);
  if (!release) return answer_failure(call, release.error());
  // The bool is part of a success: false is answered as a successful `false`, while a failure
  // carries a text. The same holds for saving the skill below.
  app.runtime.run_blocking_job<Result<bool>>(
      [app, release = std::move(*release)] {
        return choose_and_install(app.shell, release, default_install_settings());
      },
      [call](std::expected<Result<bool>, ShellError> done) {
        // Stands in for the runtime's text when the job broke off, so that the page again gets a
        // key.
        if (!done) answer_failure(call, "package");
        else answer(call, *done, bool_json);
      });
}

void run_save_ai_skill(const ShellHandle& app, const Invoke& call) {
  app.runtime.run_blocking_job<Result<bool>>(
      [app] { return save_skill_with_dialog(app.shell); },
      [call](std::expected<Result<bool>, ShellError> done) {
        // Used only when the job itself broke off; an error returned by the save keeps its own
        // text.
        if (!done) answer_failure(call, text(msg::save_dialog_failed));
        else answer(call, *done, bool_json);
      });
}

void run_maintenance_status(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(journal, args.state<Journal>(app, "state"));
  // The status is JSON already and goes out as it is, whereas the preview below is text and has to
  // be quoted.
  answer_json(call, maintenance_status_json(**journal));
}

void run_preview_report(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(journal, args.state<Journal>(app, "state"));
  QN_DECODE(request, args.record("request", read_request));
  answer_json(call, json_string_text(build_report(**journal, *request)));
}

// The report and the guide's address are made here, in the language of the moment; the
// opener, which the answer waits for, runs on a blocking thread: a mail program may take
// seconds to take the link, and the drawer and the shortcuts answer meanwhile.
// A failed report carries no text: the page words it.
void run_compose_report(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(journal, args.state<Journal>(app, "state"));
  QN_DECODE(request, args.record("request", read_request));
  QN_DECODE(confirmed, args.string("confirmed"));
  // Without a link nothing is opened and no job is started; the failure then carries null, just as
  // it does when the opener fails.
  auto link = confirmed_mail_link(**journal, *request, *confirmed);
  if (!link) return resolve_invoke(*call.reply, Answer{false, "null"});
  app.runtime.run_blocking_job<Status>([app, link = std::move(*link)] { return app.shell.open_and_wait(link); },
                                       [call](std::expected<Status, ShellError> done) {
                                         // Both layers must hold: the job ran to its end and the
                                         // opener reported success.
                                         if (done && *done) answer_json(call, "null");
                                         else resolve_invoke(*call.reply, Answer{false, "null"});
                                       });
}

void run_update_guide(const ShellHandle& app, const Invoke& call) {
  // The capture calls update_guide_url() while the job is being set up, so the job only opens an
  // address that is already fixed.
  app.runtime.run_blocking_job<Status>([app, url = update_guide_url()] { return open_update_guide(app.shell, url); },
                                       [call](std::expected<Status, ShellError> done) {
                                         // The key "guide" covers a job that broke off; a failure
                                         // reported by the opening itself is answered with its own
                                         // text.
                                         if (!done) answer_failure(call, "guide");
                                         else answer(call, *done);
                                       });
}

// ---- end of maintenance commands ----------------------------------------------------

// ---- Language, global shortcuts and the login item (main thread) ----------------

void run_set_language(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(language, args.record("language", read_language));
  // Looked up before anything is applied: without a tray state the call fails and apply_language
  // is not reached.
  QN_DECODE(tray, args.state<TrayMenu>(app, "tray"));
  answer(call, apply_language(*language, **tray));
}

void run_shortcut(const ShellHandle& app, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(key, args.optional_string("key"));
  // An absent `key` reaches change_shortcut as an empty optional, and the text it returns is sent
  // as a JSON string.
  answer(call, change_shortcut(app, *key), json_string_text);
}

void run_down_registered(const ShellHandle& app, const Invoke& call) {
  answer_json(call, is_down_shortcut_registered(app) ? "true" : "false");
}

void run_login(const ShellHandle&, const Invoke& call) {
  CommandArgs args(call);
  QN_DECODE(enable, args.optional_boolean("enable"));
  auto service = XdgAutostart::for_this_program();
  // When no service could be made, a null pointer is passed and set_login_item has to deal with
  // it. Otherwise the pointer refers to the local `service` and is good only during this call. The
  // status goes out as a bare decimal number, which is valid JSON.
  answer(call, set_login_item(service ? &*service : nullptr, *enable),
         [](std::int64_t status) { return std::to_string(status); });
}

// ---- end of language, global shortcuts and the login item -------------------------

#undef QN_DECODE

// Ties a name sent by the page to the way it is run and the function that does it. The function
// returns nothing, so each path through it must see to an answer for the call, or the page is left
// waiting.
struct CommandRow {
  std::string_view name;
  CommandKind kind;
  void (*run)(const ShellHandle&, const Invoke&);
};

// A command can be reached only through a row here. Rows marked main run on the dispatching
// thread, so long work in them belongs in a job, as run_reveal does it. Task and job rows are
// started in the same way; they differ in whether the function does the work itself or hands it to
// a job.
constexpr std::array command_table{
    CommandRow{"read", CommandKind::task, run_read},
    CommandRow{"save", CommandKind::task, run_save},
    CommandRow{"append", CommandKind::task, run_append},
    CommandRow{"ensure_day", CommandKind::task, run_ensure_day},
    CommandRow{"create_note", CommandKind::task, run_create_note},
    CommandRow{"search", CommandKind::task, run_search},
    CommandRow{"snapshot", CommandKind::job, run_snapshot},
    CommandRow{"open_root", CommandKind::job, run_open_root},
    CommandRow{"focus_log", CommandKind::job, run_focus_log},
    CommandRow{"append_focus", CommandKind::job, run_append_focus},
    CommandRow{"reveal", CommandKind::main, run_reveal},
    CommandRow{"settings", CommandKind::task, run_settings},
    CommandRow{"height", CommandKind::main, run_height},
    CommandRow{"hide", CommandKind::main, run_hide},
    CommandRow{"refresh_handle", CommandKind::main, run_refresh_handle},
    CommandRow{"quit", CommandKind::main, run_quit},
    // Language, global shortcuts, login item.
    CommandRow{"set_language", CommandKind::main, run_set_language},
    CommandRow{"shortcut", CommandKind::main, run_shortcut},
    CommandRow{"down_registered", CommandKind::main, run_down_registered},
    CommandRow{"login", CommandKind::main, run_login},
    // Maintenance.
    CommandRow{"check_update", CommandKind::task, run_check_update},
    CommandRow{"install_update", CommandKind::job, run_install_update},
    CommandRow{"save_ai_skill", CommandKind::job, run_save_ai_skill},
    CommandRow{"maintenance_status", CommandKind::main, run_maintenance_status},
    CommandRow{"preview_report", CommandKind::main, run_preview_report},
    CommandRow{"compose_report", CommandKind::main, run_compose_report},
    CommandRow{"update_guide", CommandKind::main, run_update_guide},
};

}  // namespace

bool dispatch_command(const ShellHandle& app, Invoke call) {
  const CommandRow* row = nullptr;
  // The search goes on after a hit, so of two rows with one name the later would win; names must
  // stay unique.
  for (const auto& r : command_table) {
    if (r.name == call.name) row = &r;
  }
  // False leaves the call unanswered, and the caller has to deal with the unknown name.
  if (!row) return false;
  if (row->kind == CommandKind::main) {
    // The caller waits until the command function returns, and an exception would pass straight to
    // it, since the error handler below covers spawned tasks only.
    row->run(app, call);
    return true;
  }
  // Tasks and jobs decode inside the task; a task that ends by an exception answers the
  // runtime's text for it, like a failed job.
  auto reply = call.reply;
  // `reply` was copied out beforehand because `call` is moved into the task, while the error
  // handler still needs a way to answer.
  app.runtime.spawn_command_task([app, call = std::move(call), run = row->run] { run(app, call); },
                                 [reply](const ShellError& error) {
                                   resolve_invoke(*reply, Answer{false, json_string_text(shell_error_text(error))});
                                 });
  // True means that the call was taken on; its answer may still be to come.
  return true;
}

// The name "foo" gives "Command foo not found" as plain text, without the JSON quoting that an
// answer needs.
std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace qn

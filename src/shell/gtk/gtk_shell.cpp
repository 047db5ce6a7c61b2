#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <future>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bridge/invoke.h"
#include "core/json_read.h"
#include "core/heap.h"
#include "core/json_write.h"
#include "core/messages.h"
#include "core/os_error.h"
#include "core/process.h"
#include "core/random_name.h"
#include "page_interface_js.h"
#include "shell/answer_carriage.h"
#include "shell/environment.h"
#include "shell/event_commands.h"
#include "shell/gtk/gtk_x11.h"
#include "shell/gtk/gtk_global_shortcuts.h"
#include "shell/gtk/gtk_tray.h"

extern char** environ;

namespace qn {
namespace {

constexpr const char* handler_name = "quillnest";
constexpr const char* dispatch_function = "__QUILLNEST_DISPATCH__";

std::thread::id main_thread_id;

// Runs `task` on the main thread: at once when called there, else queued on the event
// loop (a task queued after the loop ended never runs: GTK is not touched elsewhere).
void invoke_on_main(std::function<void()> task) {
  if (std::this_thread::get_id() == main_thread_id) {
    task();
    return;
  }
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::string json_string_of(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

Rect rect_of(const GdkRectangle& r) { return Rect{r.x, r.y, r.width, r.height}; }

MonitorInfo info_of(GdkMonitor* monitor) {
  GdkRectangle frame, work;
  gdk_monitor_get_geometry(monitor, &frame);
  gdk_monitor_get_workarea(monitor, &work);
  return MonitorInfo{rect_of(frame), rect_of(work)};
}

// The desktop's opener is looked for first: a missing one is named, with its package,
// rather than answered with the system's "No such file or directory".
Status find_opener() {
  gchar* found = g_find_program_in_path("xdg-open");
  if (!found) return fail(text(msg::opener_missing));
  g_free(found);
  return {};
}

// Starts `argv` without waiting for it; a thread of its own reaps it.
Status spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (err != 0) return fail(os_error_text(err));
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace

struct GtkShell::State {
  GtkShellConfig config;
  std::thread::id main_thread = std::this_thread::get_id();
  std::string key = random_secret_hex(16);
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GMainLoop* loop = nullptr;
  GApplication* application = nullptr;
  int exit_code = 0;
  bool restart = false;
  bool exiting = false;
  // Page listeners by event name, registered through "plugin:event|listen".
  EventListeners listeners;
  // Numbers the page's loads: what was kept for one load means nothing to the next.
  std::uint64_t page_load = 1;
  // From a load's start to its commit the page that calls is the one being left.
  bool leaving = false;
  KeptAnswers kept;
  // Chunks of carried answers that the page has still to pull, by answer (main thread).
  struct Pulls {
    std::uint64_t page;
    std::vector<std::string> chunks;
  };
  std::map<std::uint64_t, Pulls> pulls;
  std::uint64_t next_pull = 1;
  // The loaded page's calls whose answers are still being made. The web process keeps a
  // page that waits for a reply, with all its objects, until the reply comes: a page that
  // is left gets its failures at once, not when answers made for nobody are done.
  std::vector<std::weak_ptr<ReplyChannel>> waiting;

  void new_page() {
    ++page_load;
    listeners.clear();
    pulls.clear();
    kept.forget();
    auto left = std::move(waiting);
    waiting.clear();
    // Each answers on this thread, as a call of a page that has gone (see answer_pending).
    for (auto& channel : left)
      if (auto live = channel.lock()) live->resolve(Answer{false, "null"});
  }

  void wait_for(const std::shared_ptr<ReplyChannel>& channel) {
    std::erase_if(waiting, [](const auto& c) { return c.expired(); });
    waiting.push_back(channel);
  }

  void emit_on_main(const std::string& name, const std::string& payload) {
    auto handlers = listeners.of(name);
    if (!view || handlers.empty()) return;
    std::string ids = "[";
    for (auto id : handlers) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    ids += "]";
    std::string script = fmt::format("window.{}&&window.{}({},{},{})", dispatch_function, dispatch_function,
                                     json_string_of(name), ids, payload.empty() ? "null" : payload);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

namespace {

// ---- The command channel ------------------------------------------------------------

// Replies are objects: {ok, json} with the answer or failure value as JSON text, which
// the page parses; {ok, carry, chunk, id} for an answer carried in parts; {ok, chunk}
// for one part pulled. Texts go as strings: nothing is parsed on this thread.
JSCValue* reply_object(JSCContext* context, bool ok) {
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* flag = jsc_value_new_boolean(context, ok);
  jsc_value_object_set_property(object, "ok", flag);
  g_object_unref(flag);
  return object;
}

// The engine may keep a string's bytes as they are, beyond this call and any reply: the
// bytes handed over are the string's own, freed when the engine lets them go.
void set_text(JSCContext* context, JSCValue* object, const char* name, std::string text) {
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  jsc_value_object_set_property(object, name, value);
  g_object_unref(value);
}

void send_reply(WebKitScriptMessageReply* reply, JSCValue* object) {
  webkit_script_message_reply_return_value(reply, object);
  g_object_unref(object);
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string json) {
  JSCValue* object = reply_object(context, ok);
  set_text(context, object, "json", std::move(json));
  send_reply(reply, object);
}

// For the page still loaded: the first chunk goes with the reply, the rest waits to be
// pulled (a page that never pulls it leaves it here until its next load; a few at most).
void reply_carried(GtkShell::State& s, WebKitScriptMessageReply* reply, JSCContext* context, Carriage carriage) {
  JSCValue* object = reply_object(context, true);
  set_text(context, object, "carry", std::move(carriage.meta));
  if (!carriage.chunks.empty()) set_text(context, object, "chunk", std::move(carriage.chunks.front()));
  if (carriage.chunks.size() > 1) {
    while (s.pulls.size() >= 16) s.pulls.erase(s.pulls.begin());
    std::uint64_t id = s.next_pull++;
    JSCValue* number = jsc_value_new_number(context, static_cast<double>(id));
    jsc_value_object_set_property(object, "id", number);
    g_object_unref(number);
    s.pulls.emplace(id, GtkShell::State::Pulls{s.page_load, std::move(carriage.chunks)});
  }
  send_reply(reply, object);
}

// A page's call that is answered later: its reply and the context its message came in,
// both held until the answer has been handed over on the main thread. The answer is
// built only for the page that made the call: one that has been left (reloaded, gone
// elsewhere) gets a bare failure as it is left, nothing made in its context. A call
// dropped without an answer is answered with a failure, so that no page waits on it for
// ever.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::uint64_t page;
  bool answered = false;
};

std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t page) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // The last holder may be an answering thread: the engine is let go on the main one.
  return std::shared_ptr<PendingReply>(new PendingReply{reply, context, page}, [](PendingReply* p) {
    invoke_on_main([p] {
      if (!p->answered) webkit_script_message_reply_return_error_message(p->reply, "The call ended without an answer.");
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->context);
      delete p;
    });
  });
}

void answer_pending(GtkShell::State& s, PendingReply& pending, bool ok, std::optional<Carriage> carriage,
                    std::string json) {
  pending.answered = true;
  if (pending.page != s.page_load)
    webkit_script_message_reply_return_error_message(pending.reply, "The page that made this call was left.");
  else if (carriage)
    reply_carried(s, pending.reply, pending.context, std::move(*carriage));
  else
    reply_with(pending.reply, pending.context, ok, std::move(json));
}

// One part of a carried answer; the last one pulled ends its entry.
void reply_pull(GtkShell::State& s, JSCValue* message, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto number = [&](const char* name) -> double {
    JSCValue* v = jsc_value_object_get_property(message, name);
    double out = jsc_value_is_number(v) ? jsc_value_to_double(v) : -1;
    g_object_unref(v);
    return out;
  };
  double id = number("pull"), index = number("index");
  auto found = id >= 0 ? s.pulls.find(static_cast<std::uint64_t>(id)) : s.pulls.end();
  if (found == s.pulls.end() || index < 1 || index >= static_cast<double>(found->second.chunks.size())) {
    reply_with(reply, context, false, json_string_of("The answer could not be carried to the page."));
    return;
  }
  auto i = static_cast<std::size_t>(index);
  JSCValue* object = reply_object(context, true);
  set_text(context, object, "chunk", std::move(found->second.chunks[i]));
  send_reply(reply, object);
  if (i + 1 == found->second.chunks.size()) {
    s.pulls.erase(found);
    // The answer's texts, tens of MB for a large folder, were freed in pieces along the
    // way: the pages they leave free go back to the system rather than stay with the heap.
    release_free_heap();
  }
}

// The page itself, not any other document of the scheme (an image opened as a page).
std::string page_uri(const GtkShell::State& s) { return s.config.scheme + "://app/index.html"; }

bool is_page_uri(const GtkShell::State& s, std::string_view uri) {
  const std::string page = page_uri(s);
  return uri == page || (uri.starts_with(page) && (uri[page.size()] == '#' || uri[page.size()] == '?'));
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer data) {
  auto& s = *static_cast<GtkShell::State*>(data);
  if (s.leaving) {
    webkit_script_message_reply_return_error_message(reply, "The page that made this call is being left.");
    return TRUE;
  }
  JSCContext* context = jsc_value_get_context(message);
  auto property_text = [&](const char* name, bool as_json) -> std::optional<std::string> {
    if (!jsc_value_is_object(message) || !jsc_value_object_has_property(message, name)) return std::nullopt;
    JSCValue* v = jsc_value_object_get_property(message, name);
    std::optional<std::string> out;
    if (as_json) {
      if (char* json = jsc_value_to_json(v, 0)) {
        out = json;
        g_free(json);
      }
    } else if (jsc_value_is_string(v)) {
      char* text = jsc_value_to_string(v);
      out = text;
      g_free(text);
    }
    g_object_unref(v);
    return out;
  };
  // Only the page this shell loaded, holding this run's key, may call.
  const char* uri = s.view ? webkit_web_view_get_uri(s.view) : nullptr;
  auto key = property_text("key", false);
  if (!uri || !is_page_uri(s, uri) || !key || *key != s.key) {
    reply_with(reply, context, false, json_string_of("this page may not call commands"));
    return TRUE;
  }
  if (jsc_value_object_has_property(message, "pull")) {
    reply_pull(s, message, reply, context);
    return TRUE;
  }
  if (jsc_value_object_has_property(message, "forget")) {
    s.kept.forget();
    reply_with(reply, context, true, "null");
    return TRUE;
  }
  auto name = property_text("cmd", false);
  if (!name) {
    reply_with(reply, context, false, json_string_of("a call needs a command name"));
    return TRUE;
  }
  // Raw bytes are no JSON arguments; the decoding answers that for the first key.
  std::optional<std::string> args;
  bool bytes = jsc_value_object_has_property(message, "bytes");
  if (!bytes && jsc_value_object_has_property(message, "args")) {
    JSCValue* v = jsc_value_object_get_property(message, "args");
    bytes = jsc_value_is_array_buffer(v) || jsc_value_is_typed_array(v);
    g_object_unref(v);
  }
  if (!bytes) args = property_text("args", true).value_or("{}");
  if (s.config.on_page_call) s.config.on_page_call(*name);
  if (auto answer = event_command(*name, args.value_or("null"), s.listeners,
                                  [&s](const std::string& event, const std::string& payload) {
                                    s.emit_on_main(event, payload);
                                  })) {
    reply_with(reply, context, answer->ok, std::move(answer->json));
    return TRUE;
  }

  // The answer's parts are prepared on the answering thread; only the hand-over to the
  // page runs on this one.
  bool keep = *name == "snapshot" || *name == "open_root";
  auto channel = std::make_shared<ReplyChannel>([&s, page = s.page_load, keep,
                                                 pending = hold_reply(reply, context, s.page_load)](Answer answer) {
    auto deliver = [&s, &pending](bool ok, std::optional<Carriage> carriage, std::string json) {
      invoke_on_main([&s, pending, ok, carriage = std::move(carriage), json = std::move(json)]() mutable {
        answer_pending(s, *pending, ok, std::move(carriage), std::move(json));
      });
    };
    if (!answer.ok) return deliver(false, std::nullopt, std::move(answer.json));
    bool kept = keep && answer.json.starts_with('{');
    s.kept.carry(page, kept, std::move(answer.json), [&deliver](std::optional<Carriage> carriage, std::string json) {
      deliver(true, std::move(carriage), std::move(json));
    });
  });
  s.wait_for(channel);
  Invoke call{*name, std::move(args), channel};
  if (!s.config.dispatch || !s.config.dispatch(std::move(call)))
    channel->resolve(Answer{false, json_string_of(fmt::format("Command {} not found", *name))});
  return TRUE;
}

// ---- The page's URL scheme ------------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& s = *static_cast<GtkShell::State*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  PageResponse page = s.config.serve ? s.config.serve(path ? path : "/")
                                     : PageResponse{404, "text/plain", "no page", std::nullopt};
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (page.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", page.content_security_policy->c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The window shows the page and nothing else: other navigation is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& s = *static_cast<GtkShell::State*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
      std::string_view(uri).starts_with(s.config.scheme + "://app/"))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell::State*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quillnest");
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}  // namespace

namespace {

// The web view keeps its data (the page's local storage among it) in folders named by the
// application, whatever the executable is called; navigator.language is the language the
// native side reads from the environment, so both sides resolve the same language.
WebKitWebContext* make_web_context(GApplication* application) {
  const char* id = application ? g_application_get_application_id(application) : nullptr;
  if (!id) id = "quillnest";
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id, nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  // The engine frees a page's garbage late when it is collected only by its own measure:
  // under reloads during large answers the web process grew to gigabytes, and freeing that
  // in pieces leaves it tens of thousands of memory mappings, near the system's limit at
  // which the engine aborts. The engine's memory pressure is told early instead (its poll
  // reads the process's mappings: every ten seconds, not more); it only collects and trims,
  // never ends the process.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 1536);
  // Strict first: each threshold is checked against the other as it is set.
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  std::string tag = language_tag(preferred_language());
  const gchar* languages[] = {tag.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  return context;
}

}  // namespace

std::string page_interface_script(std::string_view key, std::string_view handler) {
  std::string script = page_interface_js;
  auto put = [&script](std::string_view placeholder, const std::string& value) {
    for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + value.size()))
      script.replace(at, placeholder.size(), value);
  };
  put("__QUILLNEST_KEY__", json_string_of(key));
  put("__QUILLNEST_HANDLER__", json_string_of(handler));
  put("__QUILLNEST_DISPATCH__", json_string_of(dispatch_function));
  return script;
}

namespace {

// ---- The session ending the program ---------------------------------------------------

// The signals a session manager, a terminal or a closed terminal send to end a program.
constexpr int end_signals[] = {SIGTERM, SIGINT, SIGHUP};

gboolean on_end_requested(gpointer data) {
  auto& st = *static_cast<GtkShell::State*>(data);
  if (st.config.on_end_requested) st.config.on_end_requested();
  return G_SOURCE_CONTINUE;
}

void watch_for_session_end(GtkShell::State& s) {
  for (int sig : end_signals) g_unix_signal_add(sig, on_end_requested, &s);
  watch_display_loss([&s] {
    std::fprintf(stderr, "Quillnest: the connection to the X display was lost; ending.\n");
    // Not inside the X call that found it: from the event loop.
    g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
                      on_end_requested(data);
                      return G_SOURCE_REMOVE;
                    }, &s,
                    nullptr);
  });
}

}  // namespace

void GtkShell::prepare_environment() {
  // The page's layers are rasterised on the CPU and only composited with GL: with no GPU
  // that spares the web process the GL rasteriser's memory.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // The page's large values (a folder's snapshot, a page that was left) live long enough
  // to be old when they become garbage, and the engine's young-only collections never
  // free them: under reloads during large answers the web process grew to gigabytes and
  // tens of thousands of memory mappings, up to the system's limit, where it aborts.
  // Every collection looks at the whole heap instead; the web process inherits this.
  g_setenv("JSC_useGenerationalGC", "0", FALSE);
}

std::expected<std::unique_ptr<GtkShell>, ShellError> GtkShell::create(GtkShellConfig config,
                                                                     const std::string& application_id) {
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "cannot open display";
    if (error) g_error_free(error);
    return std::unexpected(ShellError{text});
  }
  main_thread_id = std::this_thread::get_id();
  // The page is dark; its native popups (a <select>'s list, the file choosers) follow.
  if (GtkSettings* theme = gtk_settings_get_default()) {
    g_object_set(theme, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  auto state = std::make_unique<State>();
  state->config = std::move(config);
  // One instance per user: a second start asks the first to reopen. Without a session
  // bus every start runs on its own.
  state->application = g_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  if (g_application_register(state->application, nullptr, nullptr)) {
    if (g_application_get_is_remote(state->application)) {
      g_application_activate(state->application);
      return std::unique_ptr<GtkShell>();
    }
    g_signal_connect(state->application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                       auto& st = *static_cast<State*>(data);
                       if (st.config.on_reopen) st.config.on_reopen();
                     }),
                     state.get());
  }
  watch_for_session_end(*state);
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(state)));
}

GtkShell::GtkShell(std::unique_ptr<State> state)
    : state_(std::move(state)),
      shortcuts_(std::make_unique<GtkGlobalShortcuts>(state_->config.on_global_shortcut)),
      tray_(std::make_unique<GtkTray>()) {}

GtkShell::~GtkShell() {
  if (state_->window) gtk_widget_destroy(state_->window);
  if (state_->content) g_object_unref(state_->content);
  if (state_->context) g_object_unref(state_->context);
  if (state_->loop) g_main_loop_unref(state_->loop);
  if (state_->application) g_object_unref(state_->application);
}

void GtkShell::create_main_window() {
  State& s = *state_;
  s.context = make_web_context(s.application);
  webkit_web_context_register_uri_scheme(s.context, s.config.scheme.c_str(), on_scheme_request, &s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, s.config.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.config.scheme.c_str());
  if (s.config.allow_automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  s.content = webkit_user_content_manager_new();
  g_signal_connect(s.content, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
                   G_CALLBACK(on_page_message), &s);
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content, handler_name, nullptr);
  // The interface and its key go into the page only.
  std::string pattern = page_uri(s) + "*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(page_interface_script(s.key, handler_name).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(s.content, script);
  webkit_user_script_unref(script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  s.window = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, s.config.title.c_str());
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_stick(w);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_accept_focus(w, TRUE);
  gtk_window_set_focus_on_map(w, TRUE);
  gtk_window_set_default_size(w, s.config.width, s.config.height);
  gtk_window_set_resizable(w, FALSE);
  gtk_widget_set_size_request(window, s.config.width, s.config.height);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto& st = *static_cast<State*>(data);
                     if (st.config.on_close_requested) st.config.on_close_requested();
                     return TRUE;  // never closed
                   }),
                   &s);

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                        s.content, "is-controlled-by-automation",
                                        static_cast<gboolean>(s.config.allow_automation), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Composited: drawn without it, areas of the transparent page that turn transparent
  // again keep their old pixels on the screen.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  GdkRGBA transparent = {0, 0, 0, 0};
  webkit_web_view_set_background_color(s.view, &transparent);
  // The page draws its own dark tooltips from the titles: the web view's system ones
  // are turned off again whenever it turns them on.
  g_signal_connect(s.view, "notify::has-tooltip", G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer) {
                     if (gtk_widget_get_has_tooltip(GTK_WIDGET(view))) gtk_widget_set_has_tooltip(GTK_WIDGET(view), FALSE);
                   }),
                   nullptr);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto& st = *static_cast<State*>(data);
                     if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) st.new_page();
                     st.leaving = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
                   }),
                   &s);
  // A web process that ended leaves an empty window: the page is loaded anew.
  g_signal_connect(s.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto& st = *static_cast<State*>(data);
                     std::fprintf(stderr, "The web process ended (%s); the page is loaded again.\n",
                                  reason == WEBKIT_WEB_PROCESS_CRASHED            ? "crashed"
                                  : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                                                                                   : "ended by the program");
                     if (!st.exiting) webkit_web_view_load_uri(view, page_uri(st).c_str());
                   }),
                   &s);
  // The hidden drawer's page keeps its timers and animations running.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "HiddenPageCSSAnimationSuspension")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  // WebDriver's "close window" asks the view to close; the window stays.
  g_signal_connect(s.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto& st = *static_cast<State*>(data);
                     if (st.config.allow_automation && st.loop) g_main_loop_quit(st.loop);
                   }),
                   &s);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s.view));
  gtk_widget_show(GTK_WIDGET(s.view));
  webkit_web_view_load_uri(s.view, page_uri(s).c_str());
}

int GtkShell::run(std::function<void()> on_ready) {
  State& s = *state_;
  s.loop = g_main_loop_new(nullptr, FALSE);
  // Once the loop runs: queued, not run at once.
  if (on_ready) {
    auto* heap = new std::function<void()>(std::move(on_ready));
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }
  if (!s.exiting) g_main_loop_run(s.loop);
  return s.exit_code;
}

bool GtkShell::restart_requested() const { return state_->restart; }

bool GtkShell::has_main_window() { return state_->window != nullptr; }

Result<std::optional<std::string>> GtkShell::run_chooser(Chooser chooser) {
  auto run_dialog = [this, chooser = std::move(chooser)]() -> Result<std::optional<std::string>> {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        chooser.title.c_str(), state_->window ? GTK_WINDOW(state_->window) : nullptr,
        static_cast<GtkFileChooserAction>(chooser.action), nullptr,
        nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (!chooser.default_name.empty())
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), chooser.default_name.c_str());
    if (!chooser.filter_name.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, chooser.filter_name.c_str());
      gtk_file_filter_add_pattern(filter, ("*." + chooser.extension).c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    Result<std::optional<std::string>> result = std::optional<std::string>();
    if (answer == GTK_RESPONSE_ACCEPT) {
      GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
      char* path = file ? g_file_get_path(file) : nullptr;
      if (path) result = std::optional<std::string>(path);
      else result = fail("the chosen entry is not a file-system path");
      g_free(path);
      if (file) g_object_unref(file);
    }
    g_object_unref(dialog);
    return result;
  };
  if (on_main_thread()) return run_dialog();
  auto done = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
  auto answer = done->get_future();
  invoke_on_main([done, run_dialog] { done->set_value(run_dialog()); });
  return answer.get();
}

Result<std::optional<std::string>> GtkShell::choose_folder(std::string_view title) {
  return run_chooser({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::string(title), "", "", ""});
}

Result<std::optional<std::string>> GtkShell::pick_file_dialog(std::string_view title, std::string_view filter_name,
                                                              std::string_view extension) {
  return run_chooser({GTK_FILE_CHOOSER_ACTION_OPEN, std::string(title), "", std::string(filter_name),
                      std::string(extension)});
}

Result<std::optional<std::string>> GtkShell::save_file_dialog(std::string_view title, std::string_view default_name,
                                                              std::string_view filter_name,
                                                              std::string_view extension) {
  return run_chooser({GTK_FILE_CHOOSER_ACTION_SAVE, std::string(title), std::string(default_name),
                      std::string(filter_name), std::string(extension)});
}

Status GtkShell::open_and_wait(const std::string& target) {
  if (auto found = find_opener(); !found) return found;
  auto ran = run_process({"xdg-open", target}, false);
  if (!ran) return fail(std::move(ran.error()));
  if (!ran->succeeded()) return fail("xdg-open failed");
  return {};
}

std::expected<std::string, ShellError> GtkShell::documents_dir() {
  if (const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return std::string(docs);
  if (const char* home = g_get_home_dir(); home && *home) return std::string(home) + "/Documents";
  return std::unexpected(ShellError{"unknown path"});
}

Status GtkShell::open_with_system(const std::string& target) {
  if (auto found = find_opener(); !found) return found;
  return spawn_detached({"xdg-open", target});
}

Status GtkShell::reveal_file(const std::string& file) {
  // A file manager that offers it shows the file selected; else its folder opens.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.FileManager1"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
        nullptr, nullptr);
    gboolean has_owner = FALSE;
    if (owned) {
      g_variant_get(owned, "(b)", &has_owner);
      g_variant_unref(owned);
    }
    if (has_owner) {
      char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      const char* uris[] = {uri, nullptr};
      g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      g_free(uri);
      g_object_unref(bus);
      return {};
    }
    g_object_unref(bus);
  } else if (error) {
    g_error_free(error);
  }
  std::string folder = file.substr(0, file.find_last_of('/'));
  return open_with_system(folder.empty() ? "/" : folder);
}

void GtkShell::emit_page_event(std::string_view name, std::string_view payload_json) {
  State* s = state_.get();
  invoke_on_main([s, name = std::string(name), payload = std::string(payload_json)] { s->emit_on_main(name, payload); });
}

void GtkShell::exit_app(int code) {
  State* s = state_.get();
  invoke_on_main([s, code] {
    if (s->exiting) return;
    s->exiting = true;
    s->exit_code = code;
    if (s->loop) g_main_loop_quit(s->loop);
  });
}

void GtkShell::restart_app() {
  State* s = state_.get();
  invoke_on_main([s] {
    if (s->exiting) return;
    s->exiting = true;
    s->restart = true;
    if (s->loop) g_main_loop_quit(s->loop);
  });
}

bool GtkShell::on_main_thread() { return std::this_thread::get_id() == state_->main_thread; }

std::expected<void, ShellError> GtkShell::post_to_main_thread(std::function<void()> task) {
  if (on_main_thread()) {
    task();
    return {};
  }
  invoke_on_main(std::move(task));
  return {};
}

std::optional<Point> GtkShell::pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  Point p;
  gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
  return p;
}

std::vector<MonitorInfo> GtkShell::monitor_list() {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i)
    out.push_back(info_of(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<MonitorInfo> GtkShell::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return info_of(monitor);
}

std::optional<MonitorInfo> GtkShell::window_monitor() {
  GdkWindow* gdk_window = state_->window ? gtk_widget_get_window(state_->window) : nullptr;
  if (!gdk_window) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk_window);
  if (!monitor) return std::nullopt;
  return info_of(monitor);
}

void GtkShell::set_window_frame(const Rect& frame) {
  if (!state_->window) return;
  GtkWindow* w = GTK_WINDOW(state_->window);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_stick(w);
  gtk_widget_set_size_request(state_->window, frame.width, frame.height);
  gtk_window_resize(w, frame.width, frame.height);
  gtk_window_move(w, frame.x, frame.y);
}

void GtkShell::show_window() {
  if (state_->window) gtk_widget_show(state_->window);
}

void GtkShell::activate_window() {
  if (!state_->window) return;
  gtk_window_present_with_time(GTK_WINDOW(state_->window), GDK_CURRENT_TIME);
  if (state_->view) gtk_widget_grab_focus(GTK_WIDGET(state_->view));
}

void GtkShell::hide_window() {
  if (state_->window) gtk_widget_hide(state_->window);
}

std::expected<bool, ShellError> GtkShell::is_window_visible() {
  if (!state_->window) return std::unexpected(ShellError{"window not found"});
  return static_cast<bool>(gtk_widget_get_visible(state_->window));
}

bool GtkShell::is_app_active() { return state_->window && gtk_window_is_active(GTK_WINDOW(state_->window)); }

void GtkShell::deactivate_app() {
  // X11 has no application activation of its own: giving up the focus is the nearest.
}

// ---- Global shortcuts and the tray: their own modules -------------------------------

std::expected<void, ShellError> GtkShell::register_global_shortcut(const std::string& accelerator) {
  return shortcuts_->register_shortcut(accelerator);
}

std::expected<void, ShellError> GtkShell::unregister_global_shortcut(const std::string& accelerator) {
  return shortcuts_->unregister_shortcut(accelerator);
}

bool GtkShell::is_global_shortcut_registered(const std::string& accelerator) {
  return shortcuts_->is_registered(accelerator);
}

std::expected<std::shared_ptr<TrayItem>, ShellError> GtkShell::make_tray_item(const std::string& id,
                                                                              const std::string& text) {
  return tray_->make_item(id, text);
}

std::expected<void, ShellError> GtkShell::build_tray(TrayIconSpec icon) { return tray_->build(std::move(icon)); }

}  // namespace qn

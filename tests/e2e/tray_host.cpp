// A StatusNotifier host for the tray test, on the session bus it is given: it owns
// org.kde.StatusNotifierWatcher, remembers the item that registers, and acts as a panel
// would, one command per line on standard input, one line of JSON answered for each:
//   wait          {"service": NAME} once an item has registered
//   props         {"iconName", "itemIsMenu", "menu", "pixmaps"} of the item
//   activate      {"ok": true} after calling Activate (a left click)
//   menu          {"labels": [...], "ids": [...]} from the exported menu's layout
//   click ID      {"ok": true} after sending the menu item ID a "clicked" event
#include <gio/gio.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Plays the panel's side of the tray protocol with two threads. The loop thread runs `on_call` and
// `on_property` when an item talks to the watcher; the main thread reads commands, makes blocking
// calls to the item and prints the answers. They share only `item_service`, guarded by `lock`,
// with `registered` announcing a change. The object is registered before the bus name is
// requested, and "ready" is printed only after both, so an item started on that signal finds a
// watcher to register with.
constexpr const char* watcher_xml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

// Held only while `item_service` is read or written, never across a call to the item.
std::mutex lock;
std::condition_variable registered;
// Empty means that nothing has registered yet; a later registration replaces the earlier one.
std::string item_service;  // the sender's unique name

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // `&s` lends a pointer into `params` instead of a copy, so there is nothing to free, and the
    // text must be copied before the call returns.
    g_variant_get(params, "(&s)", &service);
    {
      std::lock_guard guard(lock);
      // An item names its bus name or its path; either way it is reached at its sender.
      item_service = service && service[0] != '/' ? service : sender;
    }
    registered.notify_all();
  }
  // Both methods get an empty reply, since a caller may be waiting for one. Registering a host has
  // no other effect.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The array borrows the string's characters, so the lock stays held until `g_variant_new_strv`
  // has copied them. Length 0 gives an empty list rather than a list with one empty name.
  std::lock_guard guard(lock);
  const gchar* items[] = {item_service.c_str(), nullptr};
  return g_variant_new_strv(items, item_service.empty() ? 0 : 1);
}

const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};

// Returns a reference the caller must release, or null with `error` filled in; on success `error`
// is left alone. Floating `args` are taken over by the call. It blocks for up to 5000 ms, but
// needs no main loop on the calling thread.
GVariant* call(GDBusConnection* bus, const std::string& service, const char* path, const char* interface,
               const char* method, GVariant* args, std::string& error) {
  GError* e = nullptr;
  GVariant* answer =
      g_dbus_connection_call_sync(bus, service.c_str(), path, interface, method, args, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  if (!answer) {
    error = e ? e->message : "failed";
    if (e) g_error_free(e);
  }
  return answer;
}

GVariant* item_property(GDBusConnection* bus, const std::string& service, const char* name, std::string& error) {
  GVariant* answer = call(bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), error);
  if (!answer) return nullptr;
  GVariant* value = nullptr;
  // The reply wraps the property in a variant. `v` unwraps it and hands out a reference of its
  // own, so the reply can be released first.
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

std::string json_string(const char* text) {
  gchar* quoted = g_strescape(text, nullptr);
  std::string out = std::string("\"") + quoted + "\"";
  g_free(quoted);
  return out;
}

// `std::endl` also flushes, which matters on a pipe: the other side waits for this line before it
// sends the next command.
void answer_line(const std::string& line) {
  std::cout << line << std::endl;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "tray_host: no session bus: %s\n", error ? error->message : "?");
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
  // The callbacks run in the main context of the registering thread, here the default one, which
  // is also the context the loop below runs.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!owned) {
    std::fprintf(stderr, "tray_host: cannot own the watcher name: %s\n", error ? error->message : "?");
    return 1;
  }
  g_variant_unref(owned);
  // The watcher's calls are answered on a loop of their own while standard input is read.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread serving([loop] { g_main_loop_run(loop); });
  answer_line("{\"ready\":true}");

  std::string line;
  while (std::getline(std::cin, line)) {
    std::string failure;
    std::string service;
    if (line == "wait") {
      std::unique_lock guard(lock);
      // The condition is tested before waiting, so an item that registered before the command came
      // is answered at once. Otherwise the answer is an error after 20 seconds.
      bool ok = registered.wait_for(guard, std::chrono::seconds(20), [] { return !item_service.empty(); });
      answer_line(ok ? "{\"service\":" + json_string(item_service.c_str()) + "}" : "{\"error\":\"no item registered\"}");
      continue;
    }
    {
      // Works on a copy so that the lock is free during the calls below. Holding it would stall
      // the loop thread if the item called the watcher meanwhile.
      std::lock_guard guard(lock);
      service = item_service;
    }
    if (service.empty()) {
      answer_line("{\"error\":\"no item registered\"}");
      continue;
    }
    if (line == "props") {
      // Each property is requested only if the one before it arrived. So `pixmaps` being set
      // proves that all four are there, and `failure` holds the message of the one that failed.
      GVariant* name = item_property(bus, service, "IconName", failure);
      GVariant* is_menu = name ? item_property(bus, service, "ItemIsMenu", failure) : nullptr;
      GVariant* menu = is_menu ? item_property(bus, service, "Menu", failure) : nullptr;
      GVariant* pixmaps = menu ? item_property(bus, service, "IconPixmap", failure) : nullptr;
      if (pixmaps) {
        answer_line("{\"iconName\":" + json_string(g_variant_get_string(name, nullptr)) +
                    ",\"itemIsMenu\":" + (g_variant_get_boolean(is_menu) ? "true" : "false") +
                    ",\"menu\":" + json_string(g_variant_get_string(menu, nullptr)) +
                    ",\"pixmaps\":" + std::to_string(g_variant_n_children(pixmaps)) + "}");
      }
      // After a failure the later pointers are null, and `g_variant_unref` must not be given
      // those.
      for (GVariant* v : {name, is_menu, menu, pixmaps})
        if (v) g_variant_unref(v);
      if (!pixmaps) answer_line("{\"error\":" + json_string(failure.c_str()) + "}");
    } else if (line == "activate") {
      GVariant* answer =
          call(bus, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0), failure);
      answer_line(answer ? "{\"ok\":true}" : "{\"error\":" + json_string(failure.c_str()) + "}");
      if (answer) g_variant_unref(answer);
    } else if (line == "menu") {
      GVariant* menu_path = item_property(bus, service, "Menu", failure);
      // Asks for the tree from the root, id 0, with -1 for unlimited depth and an empty name list
      // for all properties.
      GVariant* layout = menu_path ? call(bus, service, g_variant_get_string(menu_path, nullptr), "com.canonical.dbusmenu",
                                          "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                          failure)
                                   : nullptr;
      if (!layout) {
        answer_line("{\"error\":" + json_string(failure.c_str()) + "}");
      } else {
        // The reply holds a revision number and then the root node; a node is its id, its
        // properties and its children. Hence index 1 here and index 2 below.
        GVariant* root = g_variant_get_child_value(layout, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        std::string labels, ids;
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
          GVariant* boxed = g_variant_get_child_value(children, i);
          GVariant* child = g_variant_get_variant(boxed);
          gint32 id = 0;
          GVariant* props = nullptr;
          // The null skips the child's own children, so only the top level of the menu is listed.
          g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
          const gchar* label = "";
          // An entry without a label, such as a separator, keeps the empty string, which holds
          // labels and ids in step. The label found is borrowed from `props`, so it is used before
          // `props` is released.
          g_variant_lookup(props, "label", "&s", &label);
          labels += (i ? "," : "") + json_string(label);
          ids += (i ? "," : "") + std::to_string(id);
          g_variant_unref(props);
          g_variant_unref(child);
          g_variant_unref(boxed);
        }
        answer_line("{\"labels\":[" + labels + "],\"ids\":[" + ids + "]}");
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(layout);
      }
      if (menu_path) g_variant_unref(menu_path);
    } else if (line.starts_with("click ")) {
      GVariant* menu_path = item_property(bus, service, "Menu", failure);
      // Skips the six characters of "click ", so "click 12" gives id 12, a number as listed by
      // `menu`.
      gint32 id = std::stoi(line.substr(6));
      GVariant* answer =
          menu_path ? call(bus, service, g_variant_get_string(menu_path, nullptr), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), failure)
                    : nullptr;
      answer_line(answer ? "{\"ok\":true}" : "{\"error\":" + json_string(failure.c_str()) + "}");
      if (answer) g_variant_unref(answer);
      if (menu_path) g_variant_unref(menu_path);
    } else {
      answer_line("{\"error\":\"unknown command\"}");
    }
  }
  // Reached when standard input ends. The loop has to be told to stop before the join, which would
  // otherwise wait forever.
  g_main_loop_quit(loop);
  serving.join();
  return 0;
}

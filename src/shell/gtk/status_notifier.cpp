/*
 * Serves a tray icon and its menu as two objects on a GDBus connection, and answers the host's
 * property reads and method calls from one shared State. `start` fills the State, exports the
 * objects, claims a bus name and then watches for the watcher, which is told that name each time
 * it appears. Incoming calls reach plain functions that carry the State as user data and pass them
 * on to its methods, which run the handlers given to `start`. `set_label` changes the same State
 * and signals the host. The State must keep its address until the destructor has withdrawn the
 * objects and the watch.
 */
#include "shell/gtk/status_notifier.h"

#include <unistd.h>

namespace qn {
namespace {

// Hosts look for the item at this conventional path, since `register_with_watcher` sends a bus
// name and no path.
constexpr const char* item_path = "/StatusNotifierItem";
// Hosts learn this path from the item's "Menu" property, so it must be the one the menu object is
// exported at.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// GDBus checks incoming calls against this description and turns away undeclared methods and
// wrongly typed arguments itself. The format strings in `item_call` and `menu_call` rely on that,
// so a signature changed here must be changed there as well.
constexpr const char* introspection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)XML";

}  // namespace

// Lives on the heap because GDBus keeps its raw address as user data for both objects and for the
// watch. The menu's length is fixed once `start` has filled it, so a dbusmenu id names the same
// entry for the notifier's whole life.
struct StatusNotifier::State {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  // The watch callback sends this name to the watcher, so it must be set before the watch begins.
  std::string bus_name;
  std::string title;
  StatusNotifierIcon icon;
  std::vector<StatusNotifierMenuItem> menu;  // dbusmenu id = index + 1; 0 is the root
  StatusNotifierHandlers handlers;
  // Goes out with each layout. `set_label` raises it, so that a host can tell a newer layout from
  // the one it holds.
  guint revision = 1;
  // Zero means that the step was not reached or failed, and the destructor then skips undoing it.
  guint item_registration = 0, menu_registration = 0, owner = 0, watch = 0;

  // ---- dbusmenu ------------------------------------------------------------------------
  GVariant* item_properties(std::size_t index) const {
    // `index` must be below the menu's size; callers check the dbusmenu id first. The result is a
    // floating reference: a container it is put into takes it over, while a caller that only reads
    // it must sink and release it.
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(menu[index].label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&props);
  }

  // Builds one node as id, properties and children. The child list is empty because the menu has a
  // single level. Index 0 becomes id 1, as id 0 belongs to the root.
  GVariant* item_layout(std::size_t index) const {
    return g_variant_new("(i@a{sv}@av)", static_cast<gint32>(index + 1), item_properties(index),
                         g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
  }

  // Answers with one item when `parent` is an item's id, and with the root otherwise. With three
  // items, parent 2 gives the entry at index 1, while parent 0 or 7 gives the root.
  GVariant* layout(gint32 parent, gint32 depth) const {
    if (parent > 0 && static_cast<std::size_t>(parent) <= menu.size())
      return g_variant_new("(u@(ia{sv}av))", revision, item_layout(static_cast<std::size_t>(parent - 1)));
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth 0 asks for the root alone. Any other depth, including -1 for no limit, gives the full
    // list, as the items have no children of their own.
    if (depth != 0)
      for (std::size_t i = 0; i < menu.size(); ++i) g_variant_builder_add(&children, "v", item_layout(i));
    GVariantBuilder root;
    g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
    // Tells the host that the root has children to draw as a menu.
    g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_new("(u(i@a{sv}@av))", revision, 0, g_variant_builder_end(&root),
                         g_variant_builder_end(&children));
  }

  // Answers in the order of the ids asked for and leaves out those that name no item.
  GVariant* group_properties(GVariant* ids) const {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id))
      if (id > 0 && static_cast<std::size_t>(id) <= menu.size())
        g_variant_builder_add(&out, "(i@a{sv})", id, item_properties(static_cast<std::size_t>(id - 1)));
    return g_variant_builder_end(&out);
  }

  // A "clicked" event on an item is the menu choice; every other event is ignored.
  bool menu_event(gint32 id, const char* event_id) const {
    // The result says whether the id names an item, not whether a handler ran. The handler
    // receives the item's string id, never the dbusmenu number.
    if (id <= 0 || static_cast<std::size_t>(id) > menu.size()) return false;
    if (g_strcmp0(event_id, "clicked") == 0 && handlers.on_menu) handlers.on_menu(menu[static_cast<std::size_t>(id - 1)].id);
    return true;
  }

  // Each branch must answer the invocation exactly once, because the host waits for the reply and
  // answering uses the invocation up.
  void menu_call(const gchar* method, GVariant* params, GDBusMethodInvocation* invocation) {
    if (g_strcmp0(method, "GetLayout") == 0) {
      gint32 parent = 0, depth = -1;
      // The list of wanted property names is skipped: an item has just three properties, and they
      // are sent together.
      g_variant_get(params, "(ii@as)", &parent, &depth, nullptr);
      g_dbus_method_invocation_return_value(invocation, layout(parent, depth));
    } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
      // The child comes with a reference of its own, which is released after the reply is built.
      GVariant* ids = g_variant_get_child_value(params, 0);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", group_properties(ids)));
      g_variant_unref(ids);
    } else if (g_strcmp0(method, "GetProperty") == 0) {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(params, "(i&s)", &id, &name);
      GVariant* value = nullptr;
      if (id > 0 && static_cast<std::size_t>(id) <= menu.size()) {
        // The lookup does not take the dictionary over, so the floating reference is sunk here to
        // be released after it.
        GVariant* props = g_variant_ref_sink(item_properties(static_cast<std::size_t>(id - 1)));
        value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(props);
      }
      // An id out of range, the root's 0 and a name the dictionary lacks all end in this error.
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    } else if (g_strcmp0(method, "Event") == 0) {
      gint32 id = 0;
      const gchar* event_id = nullptr;
      g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
      // The reply is sent before the handler runs, so the host does not wait for whatever the menu
      // choice sets off.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      (void)menu_event(id, event_id);
    } else if (g_strcmp0(method, "EventGroup") == 0) {
      GVariantIter* events = nullptr;
      g_variant_get(params, "(a(isvu))", &events);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const gchar* event_id = nullptr;
      // The choices are gathered first and carried out after the reply, which needs the complete
      // list of unknown ids. With two items and events for ids 1, 5 and 2, the reply lists 5, and
      // then 1 and 2 are handled in that order.
      std::vector<std::pair<gint32, std::string>> chosen;
      while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
        if (id <= 0 || static_cast<std::size_t>(id) > menu.size()) g_variant_builder_add(&errors, "i", id);
        else chosen.emplace_back(id, event_id);
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
      for (const auto& [chosen_id, chosen_event] : chosen) (void)menu_event(chosen_id, chosen_event.c_str());
    } else if (g_strcmp0(method, "AboutToShow") == 0) {
      // No update is ever needed before showing, because `set_label` signals a change at the
      // moment it is made.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
      // The two empty lists mean that no menu needs an update and no id was in error.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
      // The declared methods all have a branch above, so this answers a method that is added to
      // the description but not here.
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  // A null result makes `on_menu_property` report an unknown property. A property added to the
  // description therefore needs a line here too.
  GVariant* menu_property(const gchar* name) const {
    if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // ---- the item ------------------------------------------------------------------------
  GVariant* pixmaps() const {
    // Without pixel data the list is empty and the host has the icon's name to go by.
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (!icon.argb.empty()) {
      // The size is not checked against the data, so whoever calls `start` must pass four bytes
      // for each pixel: a 22 by 22 icon needs 22 * 22 * 4 = 1936 bytes. The variant takes its own
      // copy of them.
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
      g_variant_builder_add(&list, "(ii@ay)", icon.width, icon.height, bytes);
    }
    return g_variant_builder_end(&list);
  }

  // The type of each value must match the one declared in the description. As with the menu, null
  // stands for an unknown property.
  GVariant* item_property(const gchar* name) const {
    if (g_strcmp0(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (g_strcmp0(name, "Id") == 0) return g_variant_new_string("quillnest");
    if (g_strcmp0(name, "Title") == 0) return g_variant_new_string(title.c_str());
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("Active");
    if (g_strcmp0(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(name, "IconName") == 0) return g_variant_new_string(icon.name.c_str());
    if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_string(icon.theme_path.c_str());
    if (g_strcmp0(name, "IconPixmap") == 0) return pixmaps();
    // Answered with an empty name, since falling through to null would give the host an error for
    // a declared property.
    if (g_strcmp0(name, "OverlayIconName") == 0 || g_strcmp0(name, "AttentionIconName") == 0)
      return g_variant_new_string("");
    // The fields are icon name, pixmaps, heading and body text; the title serves as the heading.
    if (g_strcmp0(name, "ToolTip") == 0)
      return g_variant_new("(s@a(iiay)ss)", icon.name.c_str(), g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           title.c_str(), "");
    // Not a menu only: a left click is Activate, which toggles the drawer.
    if (g_strcmp0(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    // Sent as an object path, not a plain string, because the property is declared with type "o".
    if (g_strcmp0(name, "Menu") == 0) return g_variant_new_object_path(menu_path);
    return nullptr;
  }

  // Replies first and runs the handler afterwards, so a slow handler does not hold up the host's
  // call.
  void item_call(const gchar* method, GVariant* params, GDBusMethodInvocation* invocation) {
    gint32 x = 0, y = 0;
    if (g_strcmp0(method, "Activate") == 0 || g_strcmp0(method, "SecondaryActivate") == 0 ||
        g_strcmp0(method, "ContextMenu") == 0) {
      g_variant_get(params, "(ii)", &x, &y);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "Scroll") == 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      return;
    }
    // The one call whose coordinates are passed on; the clicks below drop them.
    if (g_strcmp0(method, "ContextMenu") == 0) {
      if (handlers.on_context_menu) handlers.on_context_menu(x, y);
      return;
    }
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::click;
    // Only Activate and SecondaryActivate get this far, so whatever is not the first is the middle
    // button.
    event.button = g_strcmp0(method, "Activate") == 0 ? TrayIconEvent::Button::left : TrayIconEvent::Button::middle;
    // The host makes one call for a whole click, with no separate press and release, so it is
    // reported as already released.
    event.released = true;
    if (handlers.on_click) handlers.on_click(event);
  }

  // ---- the watcher ---------------------------------------------------------------------
  void register_with_watcher() {
    // The watcher's bus name doubles as its interface name. The call does not wait and has no
    // callback, so a refusal goes unnoticed; the next attempt comes when the watcher's name gets a
    // new owner.
    g_dbus_connection_call(bus, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
  }
};

namespace {

StatusNotifier::State* state_of(gpointer data) { return static_cast<StatusNotifier::State*>(data); }

void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                  GDBusMethodInvocation* invocation, gpointer data) {
  state_of(data)->item_call(method, params, invocation);
}

GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                           gpointer data) {
  GVariant* value = state_of(data)->item_property(name);
  // GDBus expects the error to be set whenever a property getter returns null.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                  GDBusMethodInvocation* invocation, gpointer data) {
  state_of(data)->menu_call(method, params, invocation);
}

GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                           gpointer data) {
  GVariant* value = state_of(data)->menu_property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

// The entry for writing is null because the description declares every property as read-only, and
// the same holds for the menu's table.
const GDBusInterfaceVTable item_vtable = {on_item_call, on_item_property, nullptr, {}};
const GDBusInterfaceVTable menu_vtable = {on_menu_call, on_menu_property, nullptr, {}};

}  // namespace

StatusNotifier::StatusNotifier(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Also runs on a notifier that `start` left half built, hence the test before each step. The watch
// and both objects must be gone before the State is freed, which happens right after this body,
// because their callbacks hold its address. The connection is released last, as withdrawing the
// objects still needs it.
StatusNotifier::~StatusNotifier() {
  State& s = *state_;
  if (s.watch) g_bus_unwatch_name(s.watch);
  if (s.owner) g_bus_unown_name(s.owner);
  if (s.item_registration) g_dbus_connection_unregister_object(s.bus, s.item_registration);
  if (s.menu_registration) g_dbus_connection_unregister_object(s.bus, s.menu_registration);
  if (s.node) g_dbus_node_info_unref(s.node);
  if (s.bus) g_object_unref(s.bus);
}

// On failure the notifier goes out of scope, and its destructor withdraws whatever was already
// exported. `bus` must not be null.
std::expected<std::unique_ptr<StatusNotifier>, ShellError> StatusNotifier::start(GDBusConnection* bus, std::string title,
                                                                                StatusNotifierIcon icon,
                                                                                std::vector<StatusNotifierMenuItem> menu,
                                                                                StatusNotifierHandlers handlers) {
  auto state = std::make_unique<State>();
  State& s = *state;
  // Takes a reference of its own, so the caller may release the connection while the notifier
  // lives.
  s.bus = G_DBUS_CONNECTION(g_object_ref(bus));
  s.title = std::move(title);
  s.icon = std::move(icon);
  s.menu = std::move(menu);
  s.handlers = std::move(handlers);
  // The notifier takes over the state's address; the callbacks below hold it.
  auto notifier = std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));
  State* held = notifier->state_.get();

  GError* error = nullptr;
  // The interface descriptions looked up below belong to this node, which is therefore kept until
  // both objects are withdrawn.
  held->node = g_dbus_node_info_new_for_xml(introspection, &error);
  // Joins the step that failed with GLib's message, if there is one, and frees the error.
  auto failed = [&](const char* what) {
    std::string text = std::string(what) + (error ? std::string(": ") + error->message : std::string());
    if (error) g_error_free(error);
    return std::unexpected(ShellError{text});
  };
  if (!held->node) return failed("cannot describe the tray icon's interfaces");
  // Both objects are exported before the name is claimed, so a host that learns the name finds
  // them in place. A second notifier on the same connection fails here, because the path is
  // already in use.
  held->item_registration = g_dbus_connection_register_object(
      bus, item_path, g_dbus_node_info_lookup_interface(held->node, item_interface), &item_vtable, held, nullptr, &error);
  if (!held->item_registration) return failed("cannot export the tray icon");
  held->menu_registration = g_dbus_connection_register_object(
      bus, menu_path, g_dbus_node_info_lookup_interface(held->node, menu_interface), &menu_vtable, held, nullptr, &error);
  if (!held->menu_registration) return failed("cannot export the tray menu");

  // The process id keeps programs apart: process 4321 claims "org.kde.StatusNotifierItem-4321-1".
  // The final number is fixed, so two notifiers in one process would ask for the same name.
  held->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  // Requested before the watch starts, so that the request is on its way before the first
  // registration mentions the name.
  held->owner = g_bus_own_name_on_connection(bus, held->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                             nullptr, nullptr, nullptr);
  // A watcher that appears (or restarts) is told about the item; one that goes leaves
  // the program without a host until the next one.
  held->watch = g_bus_watch_name_on_connection(
      bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        State* s = state_of(data);
        s->register_with_watcher();
        if (s->handlers.on_host) s->handlers.on_host(true);
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        State* s = state_of(data);
        if (s->handlers.on_host) s->handlers.on_host(false);
      },
      held, nullptr);
  return notifier;
}

// An unknown id changes nothing and sends nothing. The loop does not stop at the first match, so
// entries that share an id are all retitled, each with a revision and signals of its own.
void StatusNotifier::set_label(const std::string& item_id, const std::string& label) {
  State& s = *state_;
  for (std::size_t i = 0; i < s.menu.size(); ++i) {
    if (s.menu[i].id != item_id) continue;
    s.menu[i].label = label;
    // Raised before the signals go out, so that LayoutUpdated names the revision a following
    // GetLayout returns: the first change moves it from 1 to 2.
    ++s.revision;
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // Built after the label was stored, so the signal carries the new text.
    g_variant_builder_add(&updated, "(i@a{sv})", static_cast<gint32>(i + 1), s.item_properties(i));
    g_dbus_connection_emit_signal(s.bus, nullptr, menu_path, menu_interface, "ItemsPropertiesUpdated",
                                  g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                                g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
                                  nullptr);
    // Parent 0 marks the whole menu as changed. A host that follows either of the two signals
    // picks up the new label.
    g_dbus_connection_emit_signal(s.bus, nullptr, menu_path, menu_interface, "LayoutUpdated",
                                  g_variant_new("(ui)", s.revision, 0), nullptr);
  }
}

}  // namespace qn

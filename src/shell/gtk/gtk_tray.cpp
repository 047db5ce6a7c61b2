/*
 * Shows a tray icon with a menu through the StatusNotifier protocol on the session bus, or through
 * an XEmbed icon when the bus, the notifier or a host is lacking. Callers make the items first and
 * hand them to build, which fills a GTK menu and exports the same ids and labels to the notifier.
 * Clicks and menu choices from both routes end in the two callbacks kept in the shared State.
 * Items and notifier handlers hold State weakly, so a late call after the tray is gone does
 * nothing.
 */
#include "shell/gtk/gtk_tray.h"

#include <gtk/gtk.h>

#include "shell/gtk/status_notifier.h"

namespace qn {

// The raw GTK pointers are references released by the destructor of GtkTray; State itself frees
// none of them.
struct GtkTray::State {
  GtkWidget* menu = nullptr;  // for XEmbed and for hosts that ask us to show the menu
  std::vector<std::weak_ptr<TrayItem>> items;
  std::function<void(const std::string&)> on_menu;
  std::function<void(const TrayIconEvent&)> on_click;
  std::unique_ptr<StatusNotifier> notifier;
  GtkStatusIcon* status_icon = nullptr;  // the XEmbed fallback, only while no host exists
  // Kept after build, as is the tooltip: the fallback icon may first be needed later, when a host
  // goes away.
  GdkPixbuf* pixbuf = nullptr;
  std::string tooltip;

  void show_fallback(bool shown);
  void popup_menu() const {
    if (menu) gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
};

namespace {

class Item final : public TrayItem {
 public:
  Item(std::weak_ptr<GtkTray::State> tray, std::string id, GtkWidget* widget)
      : tray_(std::move(tray)), id_(std::move(id)), widget_(widget) {
    // A new widget has a floating reference. Sinking it makes this item an owner, so the widget
    // lives even before a menu takes it.
    g_object_ref_sink(widget_);
    g_signal_connect(widget_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* self = static_cast<Item*>(data);
                       if (auto tray = self->tray_.lock(); tray && tray->on_menu) tray->on_menu(self->id_);
                     }),
                     this);
  }
  ~Item() override {
    // The menu may keep the widget alive longer than this item, so the handler holding a raw
    // pointer to the item must go first.
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
  }
  const std::string& id() const override { return id_; }
  std::expected<void, ShellError> set_text(const std::string& text) override {
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), text.c_str());
    // The label lives twice once a notifier runs. Before that, the widget alone is changed, and
    // build reads its text from there.
    if (auto tray = tray_.lock(); tray && tray->notifier) tray->notifier->set_label(id_, text);
    return {};
  }
  std::string text() const { return gtk_menu_item_get_label(GTK_MENU_ITEM(widget_)); }
  GtkWidget* widget() const { return widget_; }

 private:
  std::weak_ptr<GtkTray::State> tray_;
  std::string id_;
  GtkWidget* widget_;
};

// The caller owns the answered reference.
std::expected<GdkPixbuf*, ShellError> decode_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // A null loader or a failed write ends the chain. Closing must succeed too, as a truncated image
  // may show only then.
  bool decoded = loader &&
                 gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
                 gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so without this reference the image would go with the loader.
  if (pixbuf) g_object_ref(pixbuf);
  if (loader) g_object_unref(loader);
  if (!pixbuf) return std::unexpected(ShellError{"the tray icon is not a PNG image"});
  return pixbuf;
}

// The pixmap of a StatusNotifierItem: ARGB32, each pixel's bytes in network order.
std::string argb_pixels(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::string argb;
  argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows can be padded, so the stride steps down, not width times channels. With 3 channels
      // and a stride of 12, pixel x=2, y=1 starts at byte 12 + 6 = 18.
      const guchar* p = pixels + y * stride + x * channels;
      // Alpha moves from last to first, and an image without it counts as opaque: red 10, green
      // 20, blue 30 becomes 255, 10, 20, 30.
      argb += static_cast<char>(alpha ? p[3] : 255);
      argb += static_cast<char>(p[0]);
      argb += static_cast<char>(p[1]);
      argb += static_cast<char>(p[2]);
    }
  return argb;
}

// A run from the build folder has no installed icon: the symbolic one is written to a
// folder of the user's runtime folder that the host searches first.
std::string write_icon_folder(const std::string& icon_name, const std::string& svg) {
  // An empty answer means there is no extra folder to search; failures below answer the same and
  // do not stop the tray.
  if (icon_name.empty() || svg.empty()) return "";
  std::string dir = std::string(g_get_user_runtime_dir()) + "/quillnest/icons";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return "";
  std::string file = dir + "/" + icon_name + ".svg";
  if (!g_file_set_contents(file.c_str(), svg.data(), static_cast<gssize>(svg.size()), nullptr)) return "";
  return dir;
}

}  // namespace

// GtkStatusIcon is GTK's XEmbed tray icon: deprecated, and the one way to a tray that
// speaks no StatusNotifier protocol.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void GtkTray::State::show_fallback(bool shown) {
  if (!shown) {
    // Hidden rather than destroyed, so the icon and its handlers can be shown again when the host
    // leaves.
    if (status_icon) gtk_status_icon_set_visible(status_icon, FALSE);
    return;
  }
  if (!status_icon) {
    status_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    gtk_status_icon_set_title(status_icon, tooltip.c_str());
    gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
    g_signal_connect(status_icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                       auto* s = static_cast<State*>(data);
                       if (s->on_click) s->on_click(TrayIconEvent{});
                     }),
                     this);
    g_signal_connect(status_icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                       static_cast<State*>(data)->popup_menu();
                     }),
                     this);
  }
  gtk_status_icon_set_visible(status_icon, TRUE);
}
G_GNUC_END_IGNORE_DEPRECATIONS

GtkTray::GtkTray() : state_(std::make_shared<State>()) {}

GtkTray::~GtkTray() {
  // The notifier goes first because its handlers reach the status icon and the menu released
  // below.
  state_->notifier.reset();
  if (state_->status_icon) g_object_unref(state_->status_icon);
  if (state_->pixbuf) g_object_unref(state_->pixbuf);
  if (state_->menu) g_object_unref(state_->menu);
}

std::expected<std::shared_ptr<TrayItem>, ShellError> GtkTray::make_item(const std::string& id, const std::string& text) {
  GtkWidget* widget = gtk_menu_item_new_with_label(text.c_str());
  if (!widget) return std::unexpected(ShellError{"cannot make the tray menu item " + id});
  return std::make_shared<Item>(state_, id, widget);
}

std::expected<void, ShellError> GtkTray::build(TrayIconSpec icon) {
  State& s = *state_;
  // The menu doubles as the mark that build has run. A PNG that fails to decode returns before it
  // is set, so build can be called again.
  if (s.menu) return std::unexpected(ShellError{"the tray icon exists already"});
  auto pixbuf = decode_png(icon.png);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  s.pixbuf = *pixbuf;
  s.tooltip = icon.tooltip;
  s.on_menu = std::move(icon.on_menu);
  s.on_click = std::move(icon.on_click);
  s.menu = gtk_menu_new();
  g_object_ref_sink(s.menu);
  std::vector<StatusNotifierMenuItem> exported;
  for (const auto& item : icon.menu) {
    auto* gtk_item = dynamic_cast<Item*>(item.get());
    if (!gtk_item) return std::unexpected(ShellError{"a tray menu item of another shell"});
    gtk_menu_shell_append(GTK_MENU_SHELL(s.menu), gtk_item->widget());
    exported.push_back({gtk_item->id(), gtk_item->text()});
  }
  gtk_widget_show_all(s.menu);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    s.show_fallback(true);
    return {};
  }
  StatusNotifierIcon sni_icon{icon.icon_name, write_icon_folder(icon.icon_name, icon.symbolic_svg),
                              gdk_pixbuf_get_width(s.pixbuf), gdk_pixbuf_get_height(s.pixbuf), argb_pixels(s.pixbuf)};
  // State owns the notifier, which is given these handlers; a strong pointer in them would form a
  // cycle and keep State alive.
  std::weak_ptr<State> weak = state_;
  StatusNotifierHandlers handlers;
  handlers.on_click = [weak](const TrayIconEvent& event) {
    if (auto s = weak.lock(); s && s->on_click) s->on_click(event);
  };
  handlers.on_menu = [weak](const std::string& id) {
    if (auto s = weak.lock(); s && s->on_menu) s->on_menu(id);
  };
  handlers.on_context_menu = [weak](int, int) {
    if (auto s = weak.lock()) s->popup_menu();
  };
  handlers.on_host = [weak](bool present) {
    if (auto s = weak.lock()) s->show_fallback(!present);
  };
  auto notifier = StatusNotifier::start(bus, icon.tooltip, std::move(sni_icon), std::move(exported), std::move(handlers));
  g_object_unref(bus);
  // A notifier that cannot start is no error to the caller: the XEmbed icon takes over, as it does
  // without a bus.
  if (!notifier) {
    s.show_fallback(true);
    return {};
  }
  s.notifier = std::move(*notifier);
  return {};
}

}  // namespace qn

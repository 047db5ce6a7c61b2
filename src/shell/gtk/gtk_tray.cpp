#include "shell/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace qn {

struct GtkTray::State {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::function<void(const std::string&)> on_menu;
  std::function<void(const TrayIconEvent&)> on_click;
  std::string icon_dir;
};

namespace {

constexpr const char* icon_name = "quillnest-tray";

class Item final : public TrayItem {
 public:
  Item(std::weak_ptr<GtkTray::State> tray, std::string id, GtkWidget* widget)
      : tray_(std::move(tray)), id_(std::move(id)), widget_(widget) {
    g_object_ref_sink(widget_);
    g_signal_connect(widget_, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* self = static_cast<Item*>(data);
                       if (auto tray = self->tray_.lock(); tray && tray->on_menu) tray->on_menu(self->id_);
                     }),
                     this);
  }
  ~Item() override {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
  }
  const std::string& id() const override { return id_; }
  std::expected<void, ShellError> set_text(const std::string& text) override {
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), text.c_str());
    return {};
  }
  GtkWidget* widget() const { return widget_; }

 private:
  std::weak_ptr<GtkTray::State> tray_;
  std::string id_;
  GtkWidget* widget_;
};

// The image must decode; hosts load it from the file by name.
std::expected<std::string, ShellError> write_icon(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  bool decoded = loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                                   nullptr) &&
                 gdk_pixbuf_loader_close(loader, nullptr);
  if (loader) g_object_unref(loader);
  if (!decoded) return std::unexpected(ShellError{"the tray icon is not a PNG image"});
  std::string dir = std::string(g_get_user_runtime_dir()) + "/quillnest";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::unexpected(ShellError{"cannot create the folder of the tray icon: " + dir});
  GError* error = nullptr;
  std::string file = dir + "/" + icon_name + ".png";
  if (!g_file_set_contents(file.c_str(), png.data(), static_cast<gssize>(png.size()), &error)) {
    std::string text = error ? error->message : "cannot write the tray icon";
    if (error) g_error_free(error);
    return std::unexpected(ShellError{text});
  }
  return dir;
}

}  // namespace

GtkTray::GtkTray() : state_(std::make_shared<State>()) {}

GtkTray::~GtkTray() {
  if (state_->indicator) g_object_unref(state_->indicator);
  if (state_->menu) g_object_unref(state_->menu);
}

std::expected<std::shared_ptr<TrayItem>, ShellError> GtkTray::make_item(const std::string& id, const std::string& text) {
  GtkWidget* widget = gtk_menu_item_new_with_label(text.c_str());
  if (!widget) return std::unexpected(ShellError{"cannot make the tray menu item " + id});
  return std::make_shared<Item>(state_, id, widget);
}

std::expected<void, ShellError> GtkTray::build(TrayIconSpec icon) {
  State& s = *state_;
  if (s.indicator) return std::unexpected(ShellError{"the tray icon exists already"});
  auto dir = write_icon(icon.png);
  if (!dir) return std::unexpected(dir.error());
  s.icon_dir = *dir;
  s.on_menu = std::move(icon.on_menu);
  s.on_click = std::move(icon.on_click);
  s.menu = gtk_menu_new();
  g_object_ref_sink(s.menu);
  for (const auto& item : icon.menu) {
    auto* gtk_item = dynamic_cast<Item*>(item.get());
    if (!gtk_item) return std::unexpected(ShellError{"a tray menu item of another shell"});
    gtk_menu_shell_append(GTK_MENU_SHELL(s.menu), gtk_item->widget());
  }
  gtk_widget_show_all(s.menu);
  s.indicator = app_indicator_new_with_path("quillnest", icon_name, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                            s.icon_dir.c_str());
  if (!s.indicator) return std::unexpected(ShellError{"cannot create the tray icon"});
  app_indicator_set_title(s.indicator, icon.tooltip.c_str());
  app_indicator_set_menu(s.indicator, GTK_MENU(s.menu));
  app_indicator_set_status(s.indicator, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

}  // namespace qn

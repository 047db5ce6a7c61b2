// The bottom-edge panel on GTK: an undecorated, never-focused, keep-above RGBA window on
// every workspace, without taskbar or pager entry, holding the grip or the focus bar.
// Clicks and upward swipes open the drawer; the bar's buttons send `focus-control`;
// a running focus redraws its clock when the shown second changes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bottom_handle/handle_layout.h"
#include "main/drawer.h"
#include "platform/shell_handle.h"

typedef struct _GtkWidget GtkWidget;

namespace qn {

class HandlePanel final : public HandleRenderer {
 public:
  explicit HandlePanel(const ShellHandle& app);
  ~HandlePanel() override;
  HandlePanel(const HandlePanel&) = delete;
  HandlePanel& operator=(const HandlePanel&) = delete;

  void stop_focus_timer() override;
  void order_out() override;
  void render(const std::optional<Focus>& focus, const Rect& visible_frame) override;

  // Refreshes the bar's clock text; answers the focus's total milliseconds (0 without a
  // bar). The timer calls it each second.
  std::uint64_t update_focus_clock();

  // The panel window, once the first render made it; whether a clock timer runs.
  GtkWidget* window() const;
  bool timer_running() const;

  struct View;

 private:
  friend struct HandleViewEvents;
  void make_window();
  void show_views(const std::vector<HandleView>& views);
  void schedule_tick(std::uint64_t total);
  static int on_tick(void* self);

  ShellHandle app_;
  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::vector<std::unique_ptr<View>> views_;
  std::optional<Focus> focus_;
  std::string clock_;
  unsigned timer_ = 0;
};

}  // namespace qn

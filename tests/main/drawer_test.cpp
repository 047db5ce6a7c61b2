/*
 * Tests the placement arithmetic of the drawer window and the commands that move, show and hide
 * it. The placement tests feed tables of cases to monitor_for_point and drawer_frame, which need
 * no shell. The command tests go through a ShellHandle to a headless shell, then read back the
 * window state, the events sent to the page and the calls made to the handle. Commands called on
 * the test's own thread take effect before they return, while one called from another thread waits
 * until the posted tasks are run.
 */
#include <gtest/gtest.h>

#include "bridge/runtime.h"
#include "main/drawer.h"
#include "shell/headless/headless_shell.h"
#include "vault/store.h"

namespace qn {
namespace {

TEST(DrawerPlacement, MonitorUnderThePointerWithItsEdges) {
  // Two monitors side by side, a third below the first.
  MonitorInfo left{{0, 0, 1000, 800}, {0, 30, 1000, 770}};
  MonitorInfo right{{1000, 0, 1000, 800}, {1000, 0, 1000, 800}};
  MonitorInfo below{{0, 800, 1000, 600}, {0, 800, 1000, 600}};
  std::vector<MonitorInfo> all{left, right, below};
  struct Case {
    std::optional<Point> pointer;
    std::optional<MonitorInfo> expected;
  } cases[] = {
      {Point{500, 400}, left},
      {Point{1500, 400}, right},
      {Point{999, 400}, left},
      {Point{1000, 400}, right},  // the right edge belongs to the next screen
      {Point{500, 800}, left},    // the bottom edge is inside
      {Point{500, 801}, below},
      {Point{500, 0}, left},      // the top edge is outside: no screen, so the primary one
      {Point{2500, 400}, left},   // off every screen
      {std::nullopt, left},
  };
  for (const auto& c : cases) {
    auto got = monitor_for_point(all, left, c.pointer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *c.expected) << (c.pointer ? c.pointer->x : -1) << "," << (c.pointer ? c.pointer->y : -1);
  }
  // With no monitors and no primary one there is nothing to fall back on, so the answer is empty.
  EXPECT_EQ(monitor_for_point({}, std::nullopt, Point{1, 1}), std::nullopt);
}

// The frame keeps 8 pixels free at each side and 5 below. For 1440x900 at 34 percent the height is
// 306, the width 1440 - 16 = 1424 and the top 900 - 5 - 306 = 589. The floor is 228 pixels; in a
// work area only 200 high the height stops at 200, which puts the top at -5.
TEST(DrawerPlacement, FrameFromTheWorkAreasBottomEdge) {
  struct Case {
    Rect workarea;
    std::uint32_t percent;
    Rect frame;
  } cases[] = {
      {{0, 0, 1440, 900}, 34, {8, 900 - 5 - 306, 1424, 306}},  // round(306.0)
      {{0, 0, 1440, 900}, 24, {8, 900 - 5 - 228, 1424, 228}},  // 216 raised to the floor
      {{0, 0, 1440, 200}, 34, {8, 200 - 5 - 200, 1424, 200}},  // the work area caps the floor
      {{100, 40, 1000, 1000}, 60, {108, 40 + 1000 - 5 - 600, 984, 600}},
      {{0, 0, 1000, 1001}, 50, {8, 1001 - 5 - 501, 984, 501}},  // 500.5 rounds away from zero
  };
  for (const auto& c : cases) EXPECT_EQ(drawer_frame(c.workarea, c.percent), c.frame) << c.percent;
}

// The members are built in declaration order, so app comes last: it is made from shell, states and
// runtime. The store is also managed by states, which is how a command given only app reaches the
// same height the tests read.
class DrawerCommands : public ::testing::Test {
 protected:
  DrawerCommands() : store(std::make_shared<Store>("/nonexistent")), app{shell, states, runtime} {
    states.manage(store);
    shell.set_screens({MonitorInfo{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}, Point{10, 10});
  }
  HeadlessShell shell;
  StateRegistry states;
  std::shared_ptr<Store> store;
  Runtime runtime{1, 1};
  ShellHandle app;
};

TEST_F(DrawerCommands, HeightIsClampedAndReplacesWithoutShowing) {
  // Percentages are clamped to 24 through 60, and the largest 32-bit value must not wrap to
  // something small. The 34 row has to stay last, because the frame checked after the loop is the
  // one for 34 percent.
  for (auto [value, stored] : {std::pair{10u, 24u}, {75u, 60u}, {0u, 24u}, {4294967295u, 60u}, {34u, 34u}}) {
    set_drawer_height(app, value);
    EXPECT_EQ(store->height.load(), stored);
  }
  EXPECT_EQ(shell.window_state().frame, (Rect{8, 900 - 5 - 306, 1424, 306}));
  EXPECT_FALSE(shell.window_state().visible);
  EXPECT_TRUE(shell.events().empty());
}

TEST_F(DrawerCommands, ToggleSummonsOrAsksThePageToSlideOut) {
  toggle_drawer_task(app, false);
  EXPECT_TRUE(shell.window_state().visible);
  toggle_drawer_task(app, false);  // visible: the page is asked
  toggle_drawer_task(app, true);   // forced: summoned again
  std::vector<std::string> names;
  for (const auto& e : shell.events()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"summon", "toggle-visible", "summon"}));
  // The two summons activate the window; asking the page to slide out does not.
  EXPECT_EQ(shell.window_state().activated, 2);
}

// Writes each call down as text, so one list shows both what was called and in which order. Of the
// frame it keeps the width alone.
struct RecordingHandle : HandleRenderer {
  std::vector<std::string> calls;
  void stop_focus_timer() override { calls.push_back("stop"); }
  void order_out() override { calls.push_back("out"); }
  void render(const std::optional<Focus>& focus, const Rect& frame) override {
    calls.push_back("render " + (focus ? focus->title : std::string("grip")) + " " + std::to_string(frame.width));
  }
};

TEST_F(DrawerCommands, HideAndRefreshDriveTheHandle) {
  auto handle = std::make_shared<RecordingHandle>();
  install_handle_renderer(handle);
  summon_window(app, true);
  EXPECT_EQ(handle->calls, (std::vector<std::string>{"stop", "out"}));

  handle->calls.clear();
  ASSERT_TRUE(post_handle_update(app, false, std::nullopt, false));  // visible drawer: nothing
  EXPECT_TRUE(handle->calls.empty());
  ASSERT_TRUE(post_handle_update(app, true, std::nullopt, true));
  EXPECT_FALSE(shell.window_state().visible);
  EXPECT_FALSE(shell.is_app_active());
  ASSERT_TRUE(post_handle_update(app, false, Focus{"Write", 1000, std::nullopt, false}, false));
  ASSERT_TRUE(post_handle_update(app, false, std::nullopt, true));
  // Each update first stops the timer and then draws or removes the handle: hiding without a focus
  // draws the grip, a focus draws its title, and the last call orders the handle out.
  EXPECT_EQ(handle->calls,
            (std::vector<std::string>{"stop", "render grip 1440", "stop", "render Write 1440", "stop", "out"}));

  shell.set_post_failure("event loop gone");
  EXPECT_EQ(post_handle_update(app, true, std::nullopt, true).error(), "event loop gone");
  // The renderer is installed without reference to app, so it would stay in place for later tests
  // unless it is taken out here.
  install_handle_renderer(nullptr);
}

TEST_F(DrawerCommands, TasksFromOtherThreadsWaitForTheMainThread) {
  // Joining first makes sure the task has been posted before the frame is checked. Running it then
  // gives 50 percent of 900, which is 450.
  std::thread([&] { set_drawer_height(app, 50); }).join();
  EXPECT_EQ(shell.window_state().frame.height, 320);  // not placed yet
  EXPECT_EQ(shell.run_posted_tasks(), 1u);
  EXPECT_EQ(shell.window_state().frame.height, 450);
}

}  // namespace
}  // namespace qn

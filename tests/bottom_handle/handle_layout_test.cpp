/*
 * Checks the handle's layout and timing rules with tables of inputs and exact results, without
 * drawing anything. A work area gives the panel's frame, and a focus state gives the list of views
 * with their titles and positions. The time tests pass the current time in, so no result depends
 * on when they run. ScrollAccumulator alone keeps state between calls, so its steps must be fed in
 * order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "bottom_handle/handle_layout.h"

namespace qn {
namespace {

// Centring uses the work area's own origin: 100 + (1001 - 44) / 2 = 578.5, kept as a fraction.
// Vertically, the bar on the second screen sits at 760 - 14 - 36 = 710.
TEST(HandleLayout, PanelSitsCentredAboveTheWorkAreasBottom) {
  struct Case {
    Rect workarea;
    bool bar;
    FrameD frame;
  } cases[] = {
      {{0, 0, 1920, 1080}, false, {938, 1061, 44, 17}},  // 2 above the bottom
      {{0, 0, 1920, 1080}, true, {807, 1030, 306, 36}},  // 14 above the bottom
      {{100, 32, 1001, 1048}, false, {578.5, 1061, 44, 17}},  // not rounded
      {{1920, 0, 1280, 760}, true, {2407, 710, 306, 36}},     // a second screen
  };
  for (const auto& c : cases) EXPECT_EQ(handle_panel_frame(c.workarea, c.bar), c.frame) << c.workarea.x;
}

// Only the horizontal half of a frame is kept, so a view's y and height are not compared.
struct ViewRow {
  HandleKind kind;
  std::string action;
  double x, width;
  std::string title;
};

std::vector<ViewRow> rows(const std::vector<HandleView>& views) {
  std::vector<ViewRow> out;
  for (const auto& v : views) out.push_back({v.kind, v.action, v.frame.x, v.frame.width, v.title});
  return out;
}

void expect_rows(const std::vector<HandleView>& views, const std::vector<ViewRow>& expected) {
  auto got = rows(views);
  // A wrong count leaves this helper before the loop can index past the shorter list; the calling
  // test still goes on. Views are compared by position, so their order matters.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, expected[i].kind) << i;
    EXPECT_EQ(got[i].action, expected[i].action) << i;
    EXPECT_EQ(got[i].x, expected[i].x) << i;
    EXPECT_EQ(got[i].width, expected[i].width) << i;
    EXPECT_EQ(got[i].title, expected[i].title) << i;
  }
}

// The open view ends where the first action begins: at 236 with two actions, at 270 when only undo
// is left. Neighbouring actions are 2 apart, as 236 + 32 + 2 = 270. The flag chooses English or
// Chinese text.
TEST(HandleLayout, ViewsByFocusState) {
  using K = HandleKind;
  expect_rows(handle_views(std::nullopt, true), {{K::grip, "", 0, 44, "Click or swipe up with two fingers to open"}});
  expect_rows(handle_views(std::nullopt, false), {{K::grip, "", 0, 44, "點一下或雙指上滑展開"}});

  Focus running{"Write the report", 5000, 1'700'000'000'000, false};
  expect_rows(handle_views(running, true),
              {{K::bar, "", 0, 306, "Focus mode"},
               {K::open, "", 0, 236, "Write the report · Click or swipe up with two fingers to open"},
               {K::action, "pause", 236, 32, "Pause focus"},
               {K::action, "finish", 270, 32, "Finish focus"}});
  Focus paused{"寫報告", 5000, std::nullopt, false};
  expect_rows(handle_views(paused, false),
              {{K::bar, "", 0, 306, "專注模式"},
               {K::open, "", 0, 236, "寫報告 · 點一下或雙指上滑展開"},
               {K::action, "resume", 236, 32, "繼續專注"},
               {K::action, "finish", 270, 32, "完成專注"}});
  Focus finished{"Write", 5000, std::nullopt, true};
  expect_rows(handle_views(finished, true),
              {{K::bar, "", 0, 306, "Focus mode"},
               {K::open, "", 0, 270, "Write · Click or swipe up with two fingers to open"},
               {K::action, "undo", 270, 32, "Undo"}});
  // Once finished, the bar shows a fixed message in place of the focus's own title.
  EXPECT_EQ(bar_title(finished, true), "Focus complete");
  EXPECT_EQ(bar_title(finished, false), "專注完成");
  EXPECT_EQ(bar_title(running, true), "Write the report");
  EXPECT_EQ(clock_right_edge(finished), 262);
  EXPECT_EQ(clock_right_edge(running), 234);
}

// Part seconds are dropped, never rounded up, and hours appear unpadded from 3,600,000 ms on. The
// largest input gives 18446744073709551 seconds, which is 5124095576030 hours and 1551 seconds, or
// 25:51.
TEST(HandleLayout, ClockText) {
  struct Case {
    std::uint64_t total;
    const char* text;
  } cases[] = {
      {0, "00:00"},           {999, "00:00"},           {59'999, "00:59"},
      {60'000, "01:00"},      {3'599'999, "59:59"},     {3'600'000, "1:00:00"},
      {3'661'000, "1:01:01"}, {36'000'000, "10:00:00"}, {std::numeric_limits<std::uint64_t>::max(), "5124095576030:25:51"},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.total), c.text) << c.total;
}

// A running total is the elapsed time plus the time since the start: 1000 + 59,000 = 60,000. The
// sum stops at the maximum instead of wrapping round.
TEST(HandleLayout, FocusTotalAndTheNextTick) {
  constexpr std::uint64_t now = 1'700'000'060'000;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    Focus focus;
    std::uint64_t total;
  } cases[] = {
      {{"a", 59'999, std::nullopt, false}, 59'999},      // paused
      {{"a", 1000, now - 59'000, false}, 60'000},        // running
      {{"a", 1000, now + 5000, false}, 1000},            // a start in the future adds nothing
      {{"a", 1000, now, false}, 1000},
      {{"a", max - 10, 0, false}, max},                  // saturates
  };
  for (const auto& c : cases) EXPECT_EQ(focus_total(c.focus, now), c.total) << c.focus.elapsed;
  // The delay is 1000 - total % 1000, so it lies between 1 and 1000. On an exact second it is a
  // whole second, not zero, which would fire again at once.
  for (auto [total, delay] : {std::pair<std::uint64_t, std::uint64_t>{0, 1000}, {1, 999}, {999, 1}, {1000, 1000}, {59'999, 1}})
    EXPECT_EQ(next_tick_delay(total), delay) << total;
}

// Reaching exactly 10 opens: 4 + 4 + 2. The downward case tells a reset from a subtraction, since
// 8 - 1 + 8 = 15 would open but 8 alone does not.
TEST(HandleLayout, SwipeUpAccumulates) {
  struct Step {
    ScrollInput input;
    bool opens;
  };
  // Takes the vertical distance first, the reverse of ScrollInput's order, so that dx can be left
  // out.
  auto precise = [](double dy, double dx = 0) { return ScrollInput{dx, dy, true, false, false}; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a swipe of 10 points", {{precise(4), false}, {precise(4), false}, {precise(2), true}}},
      {"many small steps", {{precise(0.5), false}, {precise(0.5), false}, {precise(9), true}}},
      {"one wheel line is 16 points", {{{0, 1, false, false, false}, true}}},
      {"sideways never counts", {{precise(6, 8), false}, {precise(6, 8), false}, {precise(6, 8), false}}},
      {"downward resets", {{precise(8), false}, {precise(-1), false}, {precise(8), false}}},
      {"momentum is ignored", {{precise(8), false}, {{0, 8, true, true, false}, false}, {precise(1), false}}},
      {"a new gesture starts from nothing", {{precise(8), false}, {{0, 8, true, false, true}, false}, {precise(1), false}}},
      {"opening resets", {{precise(12), true}, {precise(9), false}}},
  };
  for (const auto& c : cases) {
    // A fresh accumulator for each case keeps leftover distance from reaching the next one.
    ScrollAccumulator acc;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(acc.feed(c.steps[i].input), c.steps[i].opens) << c.name << " step " << i;
  }
}

}  // namespace
}  // namespace qn

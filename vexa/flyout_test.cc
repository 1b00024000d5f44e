/*
 * Checks the fitting arithmetic on its own with a table, then the whole flyout path against a
 * headless backend, and last the misuse that aborts. The backend test feeds page reports straight
 * into fitContentSize and reads the outcome from the headless window's state. Its steps build on
 * each other, since each fit is compared with the size the previous one stored.
 */
#include "vexa/flyout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/app.h"
#include "vexa/test_app_test.h"
#include "vexa/tray.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

TEST(VexaFlyout, Fitting) {
  struct Case {
    const char* name;
    platform::Size min, max;
    int maxHeight;
    contentSize c;
    double zoom;
    std::optional<platform::Size> want;
  };
  // Each row gives the minimum, maximum, height limit, content, zoom and expected size. In the
  // capped row 40000 times 2 is 80000, which is cut to 65536 before the conversion to int.
  const Case cases[] = {
      // Less than 1/128 over a whole number counts as that number.
      {"rounding", {}, {}, 0, {300.004, 199.2, 0, 0}, 1, platform::Size{300, 200}},
      {"zoom doubles", {}, {}, 0, {150, 100, 0, 0}, 2, platform::Size{300, 200}},
      {"capped before the limits", {}, {}, 0, {40000, 40000, 0, 0}, 2, platform::Size{65536, 65536}},
      // A vertical scroll bar shows: the width grows by it.
      {"scroll bar", {}, {}, 400, {300, 900, 15, 0}, 1, platform::Size{315, 400}},
      {"limits", {250, 250}, {280, 0}, 0, {300, 100, 0, 0}, 1, platform::Size{280, 250}},
      {"configured max height is smaller", {}, {0, 300}, 400, {10, 900, 0, 0}, 1, platform::Size{10, 300}},
      {"bad zoom counts as 1", {}, {}, 0, {10, 10, 0, 0}, -3, platform::Size{10, 10}},
      {"negative", {}, {}, 0, {-1, 10, 0, 0}, 1, std::nullopt},
      {"not a number", {}, {}, 0, {NAN, 10, 0, 0}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    fitContent f;
    f.min = c.min;
    f.max = c.max;
    auto got = f.fit(c.maxHeight, c.c, c.zoom);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // Both sides must hold a size before either is dereferenced; a mismatch has already been
    // reported above.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.name << " " << got->Width << "x" << got->Height;
    }
  }
}

// The DISABLED_ prefix keeps this body out of an ordinary run; the test of the same name below
// goes through expectChild.
TEST(VexaFlyoutChild, DISABLED_PlacementEscapeAndFit) {
  testing::runApp([](headless::Backend& hb) {
    auto a = hb.GetAnswers();
    a.displays = {platform::Display{1, "main", {0, 0, 1440, 900}, {0, 0, 1440, 900}, 2, 0, true, true}};
    hb.SetAnswers(a);
    auto parent = NewWindow({});
    auto fly = NewFlyout({.Parent = parent, .Anchor = {5, 6, 7, 8}, .FitContent = true});
    auto hf = hb.LastWindow();
    ASSERT_TRUE(hf->options().Flyout);
    EXPECT_EQ(hf->options().Flyout->Side, 0) << "empty placement: below";
    EXPECT_EQ(hf->options().Flyout->Align, 0);
    EXPECT_EQ(hf->options().Width, 200);
    EXPECT_EQ(hf->options().Height, 200);
    EXPECT_FALSE(hf->options().Center);
    EXPECT_TRUE(fly->IsFlyout());
    EXPECT_FALSE(parent->IsFlyout());
    fly->SetAnchor({50, 60, 10, 10});
    EXPECT_EQ(hf->state().flyout->Anchor, (platform::Rect{50, 60, 10, 10}));
    parent->SetAnchor({1, 1, 1, 1});  // not a flyout: nothing

    // A flyout fits to its page's report through placement.
    fitContentSize(*fly, {120.2, 80, 0, 0});
    // 120.2 is more than 1/128 over 120, so it rounds up to 121.
    EXPECT_EQ(hf->state().flyout_size, (platform::Size{121, 80}));

    // Escape: an ordinary window ignores it; a flyout closes unless a listener prevents it.
    escape(*parent);
    int asked = 0;
    fly->OnClose([&](CloseEvent& e) {
      if (++asked == 1) e.PreventDefault();
    });
    // escape only posts the close, so Settle has to come before the check. The listener prevents
    // the first request and lets the second through.
    escape(*fly);
    hb.Settle();
    EXPECT_FALSE(fly->IsDestroyed());
    escape(*fly);
    hb.Settle();
    EXPECT_TRUE(fly->IsDestroyed());
    EXPECT_FALSE(parent->IsDestroyed());

    // A fit-to-content window: a maximised one waits for the next report; a dimension the
    // report does not change keeps the user's own size.
    auto fit = NewWindow({.Width = 400, .Height = 300, .FitContent = true});
    auto hw = hb.LastWindow();
    fitContentSize(*fit, {500, 200, 0, 0});
    EXPECT_EQ(fit->ContentSize(), (std::pair<int64_t, int64_t>{500, 200}));
    // Changing the bounds directly leaves the remembered fit at 500 by 200, so the next report
    // changes the height alone.
    hw->state().bounds.Width = 700;  // the user widens it
    fitContentSize(*fit, {500, 260, 0, 0});
    EXPECT_EQ(fit->ContentSize(), (std::pair<int64_t, int64_t>{700, 260}));
    fit->Maximize();
    // The report is turned away while maximised and 500 by 260 stays the remembered fit, which is
    // why repeating it after Unmaximize still counts as a change.
    fitContentSize(*fit, {500, 300, 0, 0});
    EXPECT_EQ(fit->ContentSize().second, 260);
    fit->Unmaximize();
    fitContentSize(*fit, {500, 300, 0, 0});
    EXPECT_EQ(fit->ContentSize().second, 300);
  });
}
TEST(VexaFlyout, PlacementEscapeAndFit) { testing::expectChild("VexaFlyout", "PlacementEscapeAndFit"); }

// EXPECT_DEATH runs each statement in a child process and matches its stderr, so the abort does
// not end the test run.
TEST(VexaFlyoutDeathTest, Misuse) {
  testing::testBackend();
  EXPECT_DEATH(NewFlyout({}), "vexa: NewFlyout needs a Parent or a Tray");
  // A bare Window is enough, because the placement is parsed before any window is created.
  auto w = std::make_shared<Window>();
  EXPECT_DEATH(NewFlyout({.Parent = w, .Placement = "middle"}), "vexa: unknown flyout placement \"middle\"");
}

}  // namespace
}  // namespace vexa

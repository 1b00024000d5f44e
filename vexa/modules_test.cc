/*
 * Checks the service modules against the headless test backend. Small tests cover the JSON form of
 * the theme preferences and feed events straight into local module objects. The large one sets the
 * backend's answers first, calls the process-wide modules from the ready callback, and reads the
 * backend's log and snapshot to see what reached it. It ends the run and then checks what
 * clipboard calls return once no event loop is left.
 */
#include "vexa/modules.h"

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

TEST(VexaThemePreferences, JSON) {
  ThemePreferences p;
  p.Accent = {255, 0, 0, 255};
  EXPECT_EQ(p.MarshalJSON(),
            R"({"accent":"#ff0000","reduceMotion":false,"reduceTransparency":false,"highContrast":false,"textScale":1})");
  // Alpha 128 is 0x80 and shows up as two more digits; the opaque 255 above is left out of the
  // text.
  p.Accent.A = 128;
  p.HighContrast = true;
  p.TextScale = 1.25;
  EXPECT_EQ(p.MarshalJSON(),
            R"({"accent":"#ff000080","reduceMotion":false,"reduceTransparency":false,"highContrast":true,"textScale":1.25})");
  // A fully transparent accent is written as null, and null reads back as the default color below.
  p.Accent.A = 0;
  EXPECT_EQ(p.MarshalJSON().substr(0, 14), R"({"accent":null)");

  // The two reduce fields are missing here, and parsing still succeeds.
  auto back = ThemePreferences::UnmarshalJSON(R"({"accent":"#ff000080","highContrast":true,"textScale":1.25})");
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->Accent, (platform::Color{255, 0, 0, 128}));
  EXPECT_TRUE(back->HighContrast);
  EXPECT_EQ(back->TextScale, 1.25);
  auto none = ThemePreferences::UnmarshalJSON(R"({"accent":null})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Accent, platform::Color{});
  auto bad = ThemePreferences::UnmarshalJSON(R"({"accent":"teal"})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: invalid color \"teal\"");
  EXPECT_FALSE(ThemePreferences::UnmarshalJSON("[1]"));
}

// Three reports give two calls: the first one fires, its repeat is dropped, and the switch to
// offline fires again.
TEST(VexaNetworkModuleTest, FiresOnlyOnChange) {
  testing::testBackend();
  NetworkModule n;
  std::vector<bool> seen;
  n.onChanged.add([&](platform::NetworkStatus s) { seen.push_back(s.Online); });
  n.changed({true, false});
  n.changed({true, false});
  n.changed({false, false});
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(VexaPowerModuleTest, Events) {
  testing::testBackend();
  PowerModule p;
  std::vector<std::string> seen;
  p.OnResume([&] { seen.push_back("resume"); });
  p.OnLockScreen([&] { seen.push_back("lock"); });
  // No listener may run for "sleep", which is not one of the event names, nor for "unlock-screen",
  // which nobody listens to here.
  p.event("sleep");
  p.event("resume");
  p.event("lock-screen");
  p.event("unlock-screen");
  EXPECT_EQ(seen, (std::vector<std::string>{"resume", "lock"}));
}

// GoogleTest skips the DISABLED_ prefix in a normal run. The body finishes the application for its
// whole process, so the test at the end starts it through RunSelf.
TEST(VexaModulesChild, DISABLED_ThroughTheBackend) {
  auto& hb = testing::testBackend();
  headless::Backend::Answers a;
  platform::Display d1, d2;
  d1.ID = 1;
  d1.Bounds = {0, 0, 100, 100};
  d2.ID = 2;
  d2.Bounds = {200, 0, 100, 100};
  a.displays = {d1, d2};
  // A scale of 0 from the backend must reach callers as 1.
  a.preferences.TextScale = 0;
  a.preferences.Accent = {1, 2, 3, 255};
  a.open_paths = {"/picked"};
  hb.SetAnswers(a);
  Theme().SetSource("");
  EXPECT_EQ(Theme().Source(), "system");
  std::vector<std::string> power;
  Power().OnSuspend([&] { power.push_back("suspend"); });
  std::vector<bool> online;
  Network().OnChanged([&](platform::NetworkStatus s) { online.push_back(s.Online); });
  // A second listener, so that the Watch count after the run proves both share one watch.
  Network().OnChanged([](platform::NetworkStatus) {});
  App().WhenReady([&] {
    EXPECT_EQ(Screen().DisplayNearestPoint({250, 50}).ID, 2u);
    EXPECT_EQ(Screen().DisplayNearestPoint({150, 50}).ID, 1u);  // equal distance: the first
    // Outside both displays: 10 left of the first but 210 left of the second, and equally far
    // below.
    EXPECT_EQ(Screen().DisplayNearestPoint({-10, 500}).ID, 1u);

    auto p = Theme().Preferences();
    EXPECT_EQ(p.TextScale, 1);
    EXPECT_EQ(p.Accent, (platform::Color{1, 2, 3, 255}));
    // Served from the cache, so the log still holds one request; ThemeChanged drops the cache and
    // the next call asks again.
    Theme().Preferences();
    EXPECT_EQ(hb.Log().Count("Theme.Preferences"), 1u);
    App().handler().ThemeChanged();
    Theme().Preferences();
    EXPECT_EQ(hb.Log().Count("Theme.Preferences"), 2u);

    EXPECT_TRUE(Shell().OpenExternal("https://example.com/a b"));
    // The scheme matches in any letter case, yet the URL is handed on as written.
    EXPECT_TRUE(Shell().OpenExternal("MAILTO:x@example.com"));
    for (std::string bad : {"-oProxyCommand=x", "file:///etc/passwd", "javascript:alert(1)", "no-scheme", ""}) {
      auto st = Shell().OpenExternal(bad);
      EXPECT_FALSE(st) << bad;
    }
    EXPECT_EQ(hb.Snapshot().opened_external,
              (std::vector<std::string>{"https://example.com/a b", "MAILTO:x@example.com"}));
    (void)Shell().TrashItem("relative/x");
    // The slash in the logged entry shows that the relative path was made absolute before the
    // backend got it.
    EXPECT_EQ(hb.Log().Count("TrashItem /"), 1u);

    OpenDialogOptions o;
    o.Title = "Pick";
    o.Directory = true;
    auto got = Dialog().Open(o);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<std::string>{"/picked"});
    EXPECT_EQ(hb.Log().Count("ShowOpenDialog Pick directories"), 1u);

    ASSERT_TRUE(backend().Clipboard().WriteText("clip"));
    auto r = Clipboard().Read({"text/plain"});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->Read("text/plain"), "clip");
    App().handler().PowerEvent("suspend");
    App().handler().NetworkChanged({true, false});
    App().Quit();
  });
  ASSERT_TRUE(App().Run());
  // The source was set before Run, so it reaches the backend once, at startup.
  EXPECT_EQ(hb.Log().Count("SetSource system"), 1u);
  EXPECT_EQ(hb.Log().Count("Watch"), 2u) << "one watch for power, one for the network";
  EXPECT_EQ(online, std::vector<bool>{true});
  EXPECT_EQ(power, std::vector<std::string>{"suspend"});
  // After the application finished.
  auto late = Clipboard().Read({"text/plain"});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "vexa: the event loop has stopped");
  base::Status st;
  // From another thread the call must also return an error; if it waited for the main thread, join
  // would block forever.
  std::thread([&] { st = Clipboard().Flush(); }).join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "vexa: the event loop has stopped");
}

TEST(VexaModules, ThroughTheBackend) { EXPECT_EQ(base::testutil::RunSelf("VexaModulesChild.DISABLED_ThroughTheBackend", {}), 0); }

}  // namespace
}  // namespace vexa

// The backend on a real X server: each test starts its own Xvfb and runs its scenario
// (DesktopScenario.DISABLED_*) in a fresh process on it.

#include <gdk/gdkkeysyms.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "base/file.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/x11.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::runOnDisplay;
using namespace std::chrono_literals;

std::vector<platform::SurfaceEvent> ofKinds(const std::vector<platform::SurfaceEvent>& evs, std::initializer_list<int> kinds) {
  std::vector<platform::SurfaceEvent> out;
  for (const auto& e : evs) {
    if (std::find(kinds.begin(), kinds.end(), e.Kind) != kinds.end()) out.push_back(e);
  }
  return out;
}

// A scenario's session is its own: a home and XDG folders in a temporary folder, a session bus
// that answers, and settings in memory, so that nothing reaches the person's home or desktop.
TEST(Desktop, ScenariosRunInASessionOfTheirOwn) { runOnDisplay("OwnSession", true); }
TEST(DesktopScenario, DISABLED_OwnSession) {
  ASSERT_TRUE(OpenDisplay());
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    const char* v = std::getenv(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_TRUE(std::string(v).starts_with(root + "/")) << name << "=" << v;
  }
  EXPECT_EQ(std::string(g_get_user_config_dir()), std::string(std::getenv("XDG_CONFIG_HOME")));
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  ASSERT_NE(bus, nullptr) << (err != nullptr ? err->message : "");
  GVariant* id = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                             G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  EXPECT_NE(id, nullptr) << (err != nullptr ? err->message : "");
  if (id != nullptr) g_variant_unref(id);
  if (err != nullptr) g_error_free(err);
  g_object_unref(bus);
  GSettingsBackend* settings = g_settings_backend_get_default();
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(settings), "GMemorySettingsBackend");
  g_object_unref(settings);
}

// On an X server without direct rendering (Xvfb) GL could only be the software driver, a
// compiler of some 50 MB: frames come from the CPU renderer, so GDK never loads it.
TEST(Desktop, NoSoftwareGLDriverIsLoaded) { runOnDisplay("NoGLDriver"); }
TEST(DesktopScenario, DISABLED_NoGLDriver) {
  ::unsetenv("GDK_GL");
  ASSERT_FALSE(x11::directRendering()) << "the test's X server offers direct rendering";
  ASSERT_TRUE(OpenDisplay());
  desk d;
  ASSERT_TRUE(d.b);
  GError* err = nullptr;
  GdkGLContext* gl = gdk_window_create_gl_context(gdk_get_default_root_window(), &err);
  EXPECT_EQ(gl, nullptr);
  if (gl != nullptr) g_object_unref(gl);
  if (err != nullptr) g_error_free(err);
  auto maps = base::ReadFile("/proc/self/maps");
  ASSERT_TRUE(maps);
  for (const char* lib : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libLLVM", "libgallium"}) {
    EXPECT_EQ(maps->find(lib), std::string::npos) << lib << " is mapped";
  }
}

// The desktop prefers dark in its settings file, then by its theme's name: the application may
// choose light, and following the system again brings the desktop's dark back.
TEST(Desktop, AppearanceSourceFollowsTheDesktopAgain) { runOnDisplay("AppearanceSource"); }
TEST(DesktopScenario, DISABLED_AppearanceSource) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  std::string dir = std::string(config) + "/gtk-3.0";
  ASSERT_EQ(g_mkdir_with_parents(dir.c_str(), 0700), 0);
  std::ofstream(dir + "/settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  desk d;
  ASSERT_TRUE(d.b);
  auto& theme = d.b->Theme();
  const std::vector<std::pair<std::string, bool>> choices = {
      {"light", false}, {"system", true}, {"dark", true}, {"light", false}, {"", true}, {"system", true}};
  EXPECT_TRUE(theme.IsDark());
  for (auto [source, dark] : choices) {
    theme.SetSource(source);
    EXPECT_EQ(theme.IsDark(), dark) << "after " << source;
  }
  // A theme that is dark by its name gives way to the application's choice just the same.
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
  for (auto [source, dark] : choices) {
    theme.SetSource(source);
    EXPECT_EQ(theme.IsDark(), dark) << "after " << source << " on Adwaita-dark";
  }
}

// A high-contrast theme asks for more contrast; any other does not.
TEST(Desktop, HighContrastThemeAsksForContrast) { runOnDisplay("HighContrast"); }
TEST(DesktopScenario, DISABLED_HighContrast) {
  desk d;
  ASSERT_TRUE(d.b);
  for (auto [theme, high] : std::vector<std::pair<const char*, bool>>{
           {"HighContrast", true}, {"Adwaita", false}, {"HighContrastInverse", true}, {"Adwaita-dark", false}}) {
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", theme, nullptr);
    EXPECT_EQ(d.b->Theme().Preferences().HighContrast, high) << theme;
  }
}

TEST(Desktop, RunLoopAndApplicationEvents) { runOnDisplay("RunLoop"); }
TEST(DesktopScenario, DISABLED_RunLoop) {
  ASSERT_TRUE(OpenDisplay());
  auto chosen = NewBackend();
  EXPECT_EQ(chosen->Name(), "linux/gtk");
  desk d;
  ASSERT_TRUE(d.b);
  // Ready comes with the loop's first turn; signals from another thread dispatch on this one.
  bool onMain = false;
  d.app.onDispatch = [&] { onMain = d.b->IsMainThread(); };
  std::thread t([&] {
    EXPECT_FALSE(d.b->IsMainThread());
    d.b->Signal();
  });
  t.join();
  EXPECT_TRUE(d.settle([&] { return d.app.dispatches > 0; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(d.app.log, (std::vector<std::string>{"Ready"}));

  // Run until a posted closure quits; a quit during a modal session waits for its end.
  std::vector<std::string> seen;
  d.b->post([&] {
    uint64_t session = d.b->beginModal([&] { seen.push_back("aborted"); });
    d.b->Quit();
    seen.push_back("still running");
    d.b->post([&, session] {
      seen.push_back("modal ends");
      d.b->endModal(session);
    });
  });
  ASSERT_TRUE(d.b->Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"aborted", "still running", "modal ends"}));

  // Files first, then links; a refused quit request keeps running.
  d.b->Open({"/tmp/a.txt", "https://example.org/x", "file:///tmp/b%20c.txt", "mailto:x@example.org"});
  d.app.allowQuit = false;
  d.b->RequestQuit();
  EXPECT_EQ(std::vector<std::string>(d.app.log.begin() + 1, d.app.log.end()),
            (std::vector<std::string>{"OpenFiles /tmp/a.txt /tmp/b c.txt",
                                      "OpenURLs https://example.org/x mailto:x@example.org", "QuitRequested"}));
  // The application's icon: a PNG the toolkit reads, else the error and nothing changes.
  EXPECT_FALSE(d.b->App().SetDockIcon("not a picture"));
  EXPECT_EQ(d.b->App().SetDockIcon("not a picture").error().Message(), "vexa: invalid image data");
  EXPECT_TRUE(d.b->App().SetDockIcon(""));
  // A PNG cut short is refused, and the icon set before stays.
  {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(p, 0x336699ff);
    std::string icon = pngOf(p).value_or("");
    g_object_unref(p);
    ASSERT_FALSE(icon.empty());
    ASSERT_TRUE(d.b->App().SetDockIcon(icon));
    auto cut = d.b->App().SetDockIcon(icon.substr(0, icon.size() / 2));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().Message(), "vexa: invalid image data");
    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    EXPECT_EQ(gdk_pixbuf_get_width(static_cast<GdkPixbuf*>(icons->data)), 16);
    g_list_free(icons);
    EXPECT_TRUE(d.b->App().SetDockIcon(""));
  }
  // An accessory application's windows stay out of the task bar.
  platform::WindowOptions wo;
  wo.Surface = true;
  auto plain = d.open(wo);
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(plain.w->gtk()));
  d.b->App().SetActivationPolicy("accessory");
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(plain.w->gtk()));
  d.b->App().SetActivationPolicy("regular");
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(plain.w->gtk()));
  // Missing services answer "unsupported", they do not fail the start.
  EXPECT_FALSE(d.b->NotificationsSupported());
  EXPECT_EQ(d.b->Screen().Displays().size(), 1u);
  EXPECT_EQ(d.b->Screen().Displays()[0].Bounds, (platform::Rect{0, 0, 1280, 800}));
}

TEST(Desktop, TypingGivesTheKeyThenTheText) { runOnDisplay("Typing"); }
TEST(DesktopScenario, DISABLED_Typing) {
  desk d;
  auto win = d.shown(50, 50, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  platform::TextInputState in;
  in.Active = true;
  w->Surface()->SetTextInput(in);
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->IsFocused(); }));
  ASSERT_TRUE(desk::xdotool({"type", "a"}));
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {8, 9, 11}).size() >= 3; }));
  auto evs = ofKinds(h->events, {8, 9, 11});
  ASSERT_EQ(evs.size(), 3u) << h->kinds();
  EXPECT_EQ(evs[0].Kind, 8);
  EXPECT_EQ(evs[0].Key, 50);
  EXPECT_EQ(evs[0].PhysicalKey, 50);
  EXPECT_EQ(evs[0].Mods, 0);
  EXPECT_FALSE(evs[0].Repeat);
  EXPECT_EQ(evs[1].Kind, 11);
  EXPECT_EQ(evs[1].Text, "a");
  EXPECT_EQ(evs[2].Kind, 9);

  // Super acts as Command: the key with its bit, and no text.
  h->events.clear();
  ASSERT_TRUE(desk::xdotool({"key", "super+c"}));
  ASSERT_TRUE(d.settle([&] { return !ofKinds(h->events, {9}).empty() && ofKinds(h->events, {10}).size() >= 2; }));
  auto keys = ofKinds(h->events, {8, 11});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Key, 52);
  EXPECT_EQ(keys[0].Mods, platform::kModSuper);
  EXPECT_EQ(ofKinds(h->events, {10})[0].Mods, platform::kModSuper);  // the modifier pressed

  // Raw characters: a function key and Tab give the key alone.
  in.NoInputMethod = true;
  w->Surface()->SetTextInput(in);
  h->events.clear();
  ASSERT_TRUE(desk::xdotool({"key", "F5", "Tab", "x"}));
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {9}).size() >= 3 && ofKinds(h->events, {8, 11}).size() >= 4; }));
  auto typed = ofKinds(h->events, {8, 11});
  ASSERT_EQ(typed.size(), 4u);
  EXPECT_EQ(typed[0].Key, 20);
  EXPECT_EQ(typed[1].Key, 4);
  EXPECT_EQ(typed[2].Key, 73);
  EXPECT_EQ(typed[3].Kind, 11);
  EXPECT_EQ(typed[3].Text, "x");

  // Nothing takes text: the key only, with its character along for where it may yet type;
  // a chord brings none.
  in.Active = false;
  w->Surface()->SetTextInput(in);
  h->events.clear();
  ASSERT_TRUE(desk::xdotool({"key", "b", "ctrl+b"}));
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {9}).size() >= 2; }));
  EXPECT_EQ(ofKinds(h->events, {11}).size(), 0u);
  auto downs = ofKinds(h->events, {8});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].Text, "b");
  EXPECT_EQ(downs[1].Mods, platform::kModCtrl);
  EXPECT_EQ(downs[1].Text, "");
}

TEST(Desktop, ComposingGivesMarkedTextThenTheCommit) { runOnDisplay("Composing"); }
TEST(DesktopScenario, DISABLED_Composing) {
  desk d;
  auto win = d.shown(50, 50, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  platform::TextInputState in;
  in.Active = true;
  in.Text = "ab";
  in.Start = in.End = 1;
  w->Surface()->SetTextInput(in);
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->IsFocused(); }));
  // Control+Shift+U starts a code-point entry of the simple input method.
  ASSERT_TRUE(desk::xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(d.settle([&] { return !ofKinds(h->events, {12}).empty(); }));
  ASSERT_TRUE(desk::xdotool({"type", "e9"}));
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {12}).size() >= 3; })) << [&] {
    std::string s;
    for (const auto& e : h->events) s += std::to_string(e.Kind) + ":" + e.Text + " ";
    return s;
  }();
  size_t before = ofKinds(h->events, {8}).size();
  ASSERT_TRUE(desk::xdotool({"key", "space"}));
  ASSERT_TRUE(d.settle([&] { return !ofKinds(h->events, {11}).empty(); }));
  auto text = ofKinds(h->events, {11, 12});
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text[0].Kind, 12);
  EXPECT_EQ(text[0].Text.substr(0, 1), "u");
  EXPECT_EQ(text[text.size() - 3].Text, "ue9");
  EXPECT_EQ(text[text.size() - 3].Caret, 3);
  EXPECT_EQ(text[text.size() - 2].Kind, 12);  // the composition ends
  EXPECT_EQ(text[text.size() - 2].Text, "");
  EXPECT_EQ(text.back().Kind, 11);
  EXPECT_EQ(text.back().Text, "é");
  // The keys typed while composing belonged to the input method: only the chord itself and
  // nothing after it reached the content as key-down events.
  EXPECT_EQ(before, 1u) << h->kinds();
  EXPECT_EQ(ofKinds(h->events, {8}).size(), 1u);
}

TEST(Desktop, KeyTablesUnderThreeLayouts) { runOnDisplay("Layouts"); }
TEST(DesktopScenario, DISABLED_Layouts) {
  desk d;
  auto win = d.shown(50, 50, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->IsFocused(); }));
  struct Case {
    const char* layout;
    unsigned keysym_at_24;  // to know the layout is in effect
    std::vector<std::pair<platform::Key, platform::Key>> want;  // (logical, physical) for 24, 38, 29, 10
  } cases[] = {
      {"us", GDK_KEY_q, {{66, 66}, {50, 50}, {74, 74}, {41, 41}}},
      {"fr", GDK_KEY_a, {{50, 66}, {66, 50}, {74, 74}, {0, 41}}},
      {"de", GDK_KEY_q, {{66, 66}, {50, 50}, {75, 74}, {41, 41}}},
  };
  GdkKeymap* km = gdk_keymap_get_for_display(gdk_display_get_default());
  for (const auto& c : cases) {
    ASSERT_TRUE(desk::run({"setxkbmap", c.layout}));
    ASSERT_TRUE(d.settle([&] {
      guint sym = 0;
      gdk_keymap_translate_keyboard_state(km, 24, GdkModifierType(0), 0, &sym, nullptr, nullptr, nullptr);
      return sym == c.keysym_at_24 && testing::xKeycode(c.keysym_at_24) == 24;
    })) << c.layout;
    h->events.clear();
    for (unsigned code : {24u, 38u, 29u, 10u}) {
      testing::xKey(code, true);
      testing::xKey(code, false);
    }
    ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {9}).size() >= 4; })) << c.layout;
    auto downs = ofKinds(h->events, {8});
    ASSERT_EQ(downs.size(), 4u) << c.layout;
    for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(downs[i].Key, c.want[i].first) << c.layout << " key " << i;
      EXPECT_EQ(downs[i].PhysicalKey, c.want[i].second) << c.layout << " key " << i;
    }
  }

  // Shift with a key whose shifted symbol has no key of its own (":" on the us layout) is that
  // key with Shift; a shifted letter stays its letter.
  ASSERT_TRUE(desk::run({"setxkbmap", "us"}));
  ASSERT_TRUE(d.settle([&] { return testing::xKeycode(GDK_KEY_q) == 24; }));
  h->events.clear();
  testing::xKey(50, true);
  for (unsigned code : {47u, 24u}) {
    testing::xKey(code, true);
    testing::xKey(code, false);
  }
  testing::xKey(50, false);
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {9}).size() >= 2; }));
  std::vector<platform::SurfaceEvent> shifted;
  for (const auto& e : ofKinds(h->events, {8})) {
    if (e.PhysicalKey == platform::keys::Semicolon || e.PhysicalKey == 66) shifted.push_back(e);
  }
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].Key, platform::keys::Semicolon);
  EXPECT_EQ(shifted[1].Key, 66);
  for (const auto& e : shifted) EXPECT_NE(e.Mods & platform::kModShift, 0);
}

TEST(Desktop, PointerButtonsWheelAndCursor) { runOnDisplay("Pointer"); }
TEST(DesktopScenario, DISABLED_Pointer) {
  desk d;
  auto win = d.shown(100, 100, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  platform::Rect c = w->ContentBounds();
  ASSERT_EQ(c, (platform::Rect{100, 100, 300, 200}));
  testing::xMove(c.X + 30, c.Y + 40);
  ASSERT_TRUE(d.settle([&] { return !ofKinds(h->events, {2}).empty(); }));
  auto click = [&](unsigned b) {
    testing::xButton(b, true);
    testing::xButton(b, false);
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::pair<int, int>> want;  // (kind, button or key)
  } cases[] = {
      {"primary", [&] { click(1); }, {{3, 0}, {4, 0}}},
      {"secondary", [&] { click(3); }, {{3, 1}, {4, 1}}},
      {"middle", [&] { click(2); }, {{3, 2}, {4, 2}}},
      {"back", [&] { click(8); }, {{8, 76}, {9, 76}}},
      {"forward", [&] { click(9); }, {{8, 77}, {9, 77}}},
      {"control-click",
       [&] {
         testing::xKey(37, true);  // Control_L
         click(1);
         testing::xKey(37, false);
       },
       {{3, 1}, {4, 1}}},
  };
  for (const auto& k : cases) {
    h->events.clear();
    k.act();
    ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {3, 4, 8, 9}).size() >= 2; })) << k.name;
    auto evs = ofKinds(h->events, {3, 4, 8, 9});
    ASSERT_EQ(evs.size(), 2u) << k.name;
    for (size_t i = 0; i < 2; i++) {
      EXPECT_EQ(evs[i].Kind, k.want[i].first) << k.name;
      EXPECT_EQ(evs[i].Kind >= 8 ? evs[i].Key : evs[i].Button, k.want[i].second) << k.name;
    }
    if (evs[0].Kind == 3) {
      EXPECT_EQ(evs[0].X, 30) << k.name;
      EXPECT_EQ(evs[0].Y, 40) << k.name;
    }
  }
  // A second click soon after counts two (away from the clicks above).
  testing::xMove(c.X + 90, c.Y + 40);
  h->events.clear();
  click(1);
  click(1);
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {3}).size() >= 2; }));
  EXPECT_EQ(ofKinds(h->events, {3})[1].Clicks, 2);

  // Wheel notches: 40 points each, up negative.
  h->events.clear();
  click(4);
  click(5);
  ASSERT_TRUE(d.settle([&] { return ofKinds(h->events, {6}).size() >= 2; }));
  auto wheel = ofKinds(h->events, {6});
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].DY, -40);
  EXPECT_EQ(wheel[1].DY, 40);
  EXPECT_FALSE(wheel[0].Precise);
  EXPECT_FALSE(wheel[0].Momentum) << "GDK marks no inertial phase";

  // The cursor the content asks for, and the pointer leaving.
  w->Surface()->SetCursor(2);
  EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(w->Surface() ? static_cast<surface*>(w->Surface())->widget() : nullptr)),
            nullptr);
  h->events.clear();
  testing::xMove(5, 5);
  ASSERT_TRUE(d.settle([&] { return !ofKinds(h->events, {5}).empty(); }));
}

TEST(Desktop, PresentedPixelsEqualTheRenderersImage) { runOnDisplay("Pixels"); }
TEST(DesktopScenario, DISABLED_Pixels) {
  desk d;
  platform::WindowOptions o;
  o.Width = 360;
  o.Height = 210;
  o.UseContentSize = true;
  o.Surface = true;
  o.X = o.Y = 20;
  auto win = d.open(o);
  auto& w = win.w;
  auto& h = win.h;
  h->paint = testing::testScene;
  w->Show();
  w->Surface()->RequestFrame();
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && !h->frames.empty(); }));
  scene::Scene s;
  s.Reset(360, 210, {});
  testing::testScene(s);
  auto want = raster::NewImage(360, 210);
  raster::Render(*want, s);
  GtkWidget* area = static_cast<surface*>(w->Surface())->widget();
  int diff = -1;
  bool same = d.settle([&] {
    int gw = 0, gh = 0;
    auto got = testing::xGrab(area, gw, gh);
    if (gw != 360 || gh != 210) return false;
    diff = 0;
    for (int y = 0; y < gh; y++) {
      for (int x = 0; x < gw; x++) {
        const uint8_t* p = &got[(size_t(y) * 360 + size_t(x)) * 4];
        const uint8_t* q = want->Row(y) + 4 * x;
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) diff++;
      }
    }
    return diff == 0;
  });
  int gw = 0, gh = 0;
  auto got = testing::xGrab(area, gw, gh);
  auto px = [&](int x, int y) {
    const uint8_t* p = &got[(size_t(y) * size_t(gw) + size_t(x)) * 4];
    const uint8_t* q = want->Row(y) + 4 * x;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + " want " +
           std::to_string(q[0]) + "," + std::to_string(q[1]) + "," + std::to_string(q[2]);
  };
  EXPECT_TRUE(same) << diff << " pixels differ; at 0,0 " << px(0, 0) << "; at 50,50 " << px(50, 50);
}

TEST(Desktop, AResizeDrawsInThePaint) { runOnDisplay("Resize"); }
TEST(DesktopScenario, DISABLED_Resize) {
  desk d;
  auto win = d.shown(20, 20, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  d.idle(100ms);  // the first frame's paints are done
  h->events.clear();
  h->frames.clear();
  gtk_window_resize(w->gtk(), 420, 260);
  ASSERT_TRUE(d.settle([&] {
    return std::any_of(h->frames.begin(), h->frames.end(), [](const testing::frameInfo& f) { return f.w == 420; });
  }));
  // The new size was announced, then drawn unpaced from the paint, not at a later tick.
  ASSERT_FALSE(h->events.empty());
  EXPECT_EQ(h->events.front().Kind, 1);
  EXPECT_FALSE(h->frames.front().paced);
  EXPECT_EQ(h->frames.front().w, 420);
  EXPECT_EQ(h->frames.front().h, 260);
  GtkWidget* area = static_cast<surface*>(w->Surface())->widget();
  int gw = 0, gh = 0;
  auto got = testing::xGrab(area, gw, gh);
  ASSERT_EQ(gw, 420);
  const uint8_t* corner = &got[(size_t(259) * 420 + 419) * 4];
  EXPECT_EQ(corner[2], 40);  // the content's colour reaches the new corner
  EXPECT_EQ(corner[1], 80);
  EXPECT_EQ(corner[0], 120);
}

// Frames follow the frame clock while requests keep coming, and the link pauses when idle.
TEST(Desktop, FramesArePacedByTheFrameClock) { runOnDisplay("Pacing"); }
TEST(DesktopScenario, DISABLED_Pacing) {
  desk d;
  auto win = d.shown(20, 20, 200, 100);
  auto& w = win.w;
  auto& h = win.h;
  auto* s = static_cast<surface*>(w->Surface());
  h->frames.clear();
  int asked = 0;
  h->paint = [&](scene::Scene&) {
    if (++asked < 5) w->Surface()->RequestFrame();
  };
  w->Surface()->RequestFrame();
  ASSERT_TRUE(d.settle([&] { return asked >= 5; }));
  EXPECT_TRUE(std::any_of(h->frames.begin(), h->frames.end(), [](const testing::frameInfo& f) { return f.paced; }));
  ASSERT_TRUE(d.settle([&] { return !s->pacing().linkRunning(); }));
  EXPECT_EQ(asked, 5);
  EXPECT_FALSE(s->Occluded());
  EXPECT_EQ(s->RefreshRate(), 0);  // Xvfb does not tell: paced at 60
}

// Presented damage is on the X server when the present returns, not at the toolkit's next
// paint: the second of two frames within a refresh is not held back. Only the damage changes.
TEST(Desktop, PresentedDamageIsOnTheServerAtOnce) { runOnDisplay("DamageAtOnce"); }
TEST(DesktopScenario, DISABLED_DamageAtOnce) {
  desk d;
  auto win = d.shown(20, 20, 200, 100);
  d.idle(100ms);
  auto* s = static_cast<surface*>(win.w->Surface());
  int gw = 0, gh = 0;
  const std::vector<uint8_t> before = testing::xGrab(s->widget(), gw, gh);
  ASSERT_EQ(gw, 200);
  auto at = [](const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * 200 + size_t(x)) * 4]; };
  for (uint8_t shade : {uint8_t(200), uint8_t(30)}) {
    std::vector<uint8_t> px(size_t(200) * 100 * 4, 255);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = shade;
    s->PresentDamage(px.data(), 200 * 4, 200, 100, {{10, 20, 30, 10}});
    const std::vector<uint8_t> got = testing::xGrab(s->widget(), gw, gh);
    ASSERT_EQ(gw, 200);
    for (auto [x, y] : {std::pair{10, 20}, {39, 29}, {25, 25}}) {
      EXPECT_EQ(at(got, x, y)[0], shade) << x << "," << y;
      EXPECT_EQ(at(got, x, y)[2], shade) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{9, 20}, {40, 25}, {25, 30}, {150, 80}}) {
      EXPECT_EQ(std::memcmp(at(got, x, y), at(before, x, y), 3), 0) << x << "," << y;
    }
  }
}

// Whether p lies in a mapping of System V shared memory (the X shared-memory images).
bool inSharedMemory(const void* p) {
  std::ifstream maps("/proc/self/maps");
  auto at = reinterpret_cast<uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && from <= at && at < to) {
      return line.find("/SYSV") != std::string::npos;
    }
  }
  return false;
}

// The surface lends the image it shows: X shared memory on a server that offers it, the one
// window-sized buffer the surface holds. Presenting it copies nothing and shows only the
// damage; pixels presented from elsewhere are copied in, after which the lent pixels are not
// kept.
TEST(Desktop, TheShownImageIsLentToBeDrawnInto) { runOnDisplay("LentImage"); }
TEST(DesktopScenario, DISABLED_LentImage) {
  desk d;
  auto win = d.shown(20, 20, 200, 100);
  d.idle(100ms);
  auto* s = static_cast<surface*>(win.w->Surface());
  int gw = 0, gh = 0;
  const std::vector<uint8_t> before = testing::xGrab(s->widget(), gw, gh);
  ASSERT_EQ(gw, 200);
  auto at = [](const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * 200 + size_t(x)) * 4]; };
  platform::LentPixels lent = s->LendPixels(200, 100);
  ASSERT_NE(lent.Pixels, nullptr);
  EXPECT_EQ(lent.Stride, 200 * 4);
  EXPECT_FALSE(lent.Kept) << "the window's frame was copied in from elsewhere";
  EXPECT_TRUE(inSharedMemory(lent.Pixels));
  EXPECT_EQ(s->heldBytes(), size_t(200) * 100 * 4);
  for (uint8_t shade : {uint8_t(200), uint8_t(30)}) {
    for (size_t i = 0; i < size_t(200) * 100 * 4; i += 4) {
      lent.Pixels[i] = lent.Pixels[i + 1] = lent.Pixels[i + 2] = shade, lent.Pixels[i + 3] = 255;
    }
    s->PresentDamage(lent.Pixels, lent.Stride, 200, 100, {{10, 20, 30, 10}});
    const std::vector<uint8_t> got = testing::xGrab(s->widget(), gw, gh);
    ASSERT_EQ(gw, 200);
    for (auto [x, y] : {std::pair{10, 20}, {39, 29}, {25, 25}}) {
      EXPECT_EQ(at(got, x, y)[0], shade) << x << "," << y;
      EXPECT_EQ(at(got, x, y)[2], shade) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{9, 20}, {40, 25}, {25, 30}, {150, 80}}) {
      EXPECT_EQ(std::memcmp(at(got, x, y), at(before, x, y), 3), 0) << x << "," << y;
    }
    platform::LentPixels again = s->LendPixels(200, 100);
    EXPECT_EQ(again.Pixels, lent.Pixels);
    EXPECT_TRUE(again.Kept);
  }
  std::vector<uint8_t> other(size_t(200) * 100 * 4, 90);
  s->PresentPixels(other.data(), 200 * 4, 200, 100);
  EXPECT_FALSE(s->LendPixels(200, 100).Kept);
  EXPECT_EQ(s->heldBytes(), size_t(200) * 100 * 4);
  platform::LentPixels bigger = s->LendPixels(240, 100);
  EXPECT_FALSE(bigger.Kept);
  EXPECT_EQ(s->heldBytes(), size_t(240) * 100 * 4) << "one image, of the new size";
}

}  // namespace
}  // namespace vexa::gtkb

namespace vexa::gtkb {
namespace {

TEST(Desktop, FocusActivationThemeRepeatsAndEditCommands) { runOnDisplay("Focus"); }
TEST(DesktopScenario, DISABLED_Focus) {
  desk d;
  auto a = d.shown(20, 20, 200, 150);
  auto b = d.shown(300, 20, 200, 150);
  testing::xFocus(a.w->widget());
  ASSERT_TRUE(d.settle([&] { return a.w->IsFocused(); }));
  ASSERT_TRUE(d.settle([&] { return !ofKinds(a.h->events, {13}).empty(); }));
  EXPECT_TRUE(a.h->has("Focused"));
  EXPECT_EQ(std::count(d.app.log.begin(), d.app.log.end(), "DidBecomeActive"), 1);
  // Focus moving to our other window: the first loses it, the application stays active.
  testing::xFocus(b.w->widget());
  ASSERT_TRUE(d.settle([&] { return b.w->IsFocused() && !ofKinds(a.h->events, {14}).empty(); }));
  EXPECT_TRUE(a.h->has("Blurred"));
  d.idle(50ms);
  EXPECT_EQ(std::count(d.app.log.begin(), d.app.log.end(), "DidResignActive"), 0);
  // Focus leaving for the root window: the application resigns.
  testing::xFocusRoot();
  ASSERT_TRUE(d.settle([&] { return std::count(d.app.log.begin(), d.app.log.end(), "DidResignActive") == 1; }));
  EXPECT_FALSE(d.b->App().IsActive());

  // A held key repeats.
  testing::xFocus(b.w->widget());
  ASSERT_TRUE(d.settle([&] { return b.w->IsFocused(); }));
  b.h->events.clear();
  testing::xRepeatRate(20, 20);
  testing::xKey(38, true);
  ASSERT_TRUE(d.settle([&] { return ofKinds(b.h->events, {8}).size() >= 2; }));
  testing::xKey(38, false);
  ASSERT_TRUE(d.settle([&] { return !ofKinds(b.h->events, {9}).empty(); }));
  auto downs = ofKinds(b.h->events, {8});
  ASSERT_GE(downs.size(), 2u);
  EXPECT_EQ(ofKinds(b.h->events, {9}).size(), 1u);  // repeats come without releases
  EXPECT_FALSE(downs[0].Repeat);
  EXPECT_TRUE(downs[1].Repeat);

  // Settings changing together make one theme change.
  GtkSettings* st = gtk_settings_get_default();
  g_object_set(st, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  g_object_set(st, "gtk-enable-animations", FALSE, nullptr);
  ASSERT_TRUE(d.settle([&] { return std::count(d.app.log.begin(), d.app.log.end(), "ThemeChanged") == 1; }));
  d.idle(50ms);
  EXPECT_EQ(std::count(d.app.log.begin(), d.app.log.end(), "ThemeChanged"), 1);
  EXPECT_TRUE(d.b->Theme().IsDark());
  EXPECT_TRUE(d.b->Theme().Preferences().ReduceMotion);

  // Edit commands from menus, and the question whether one may run.
  auto* s = static_cast<surface*>(b.w->Surface());
  b.h->events.clear();
  s->EditCommand("paste");
  s->EditCommand("performClose");
  EXPECT_TRUE(s->EditCommandEnabled("performClose"));  // not an edit command: not asked
  EXPECT_FALSE(s->EditCommandEnabled("copy"));         // the content said no
  auto edits = ofKinds(b.h->events, {15, 16});
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].Kind, 15);
  EXPECT_EQ(edits[0].Text, "paste");
  EXPECT_EQ(edits[1].Kind, 16);
  EXPECT_EQ(edits[1].Text, "copy");

  // A modal window with a parent is shown as its sheet.
  platform::WindowOptions o;
  o.Width = 100;
  o.Height = 80;
  o.Surface = true;
  o.Modal = true;
  o.Parent = a.w.get();
  auto sheet = d.open(o);
  sheet.w->Show();
  EXPECT_TRUE(sheet.w->sheet);
  EXPECT_EQ(gtk_window_get_transient_for(sheet.w->gtk()), a.w->gtk());
  EXPECT_TRUE(gtk_window_get_modal(sheet.w->gtk()));
  sheet.w->Hide();
  EXPECT_FALSE(sheet.w->sheet);

  // A closed window's surface is silent.
  b.w->Close();
  EXPECT_TRUE(b.h->has("Closed"));
  size_t n = b.h->events.size();
  s = nullptr;
  b.w->Surface()->RequestFrame();
  d.idle(50ms);
  EXPECT_EQ(b.h->events.size(), n);
}

}  // namespace
}  // namespace vexa::gtkb

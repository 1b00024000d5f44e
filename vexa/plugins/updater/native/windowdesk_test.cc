// The native update prompt on a real X server: keys typed with xdotool reach it through the
// desktop backend, Escape answers "later" and Return "install" once per question, a disabled
// Cancel ignores Escape, its size is asked for once, and its ground is the theme's colour in
// the server's pixels. The scenario (DesktopScenario.DISABLED_*) runs in a fresh process on
// an Xvfb of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/plugins/updater/native/window.h"
#include "vexa/plugins/updater/native/window_test.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#undef Success  // Xlib's status macro would eat the process result's method

namespace vexa::updater::native {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;
using namespace std::chrono_literals;

struct promptOnDesk {
  desk d;
  std::shared_ptr<testing::fakeSession> s = std::make_shared<testing::fakeSession>();
  std::shared_ptr<window> w = newWindow(s);
  ui::testing::hostedSurface hs;
  std::shared_ptr<ui::windowHost> host;

  promptOnDesk() {
    hs = ui::testing::openHosted(d, "update prompt", 40, 40, 480, 160);
    host = ui::windowHost::attach([this](ui::Context& c) { w->view(c); }, hs.h->conn);
    hs.w->Show();
    hs.w->Surface()->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return hs.w->onScreen(); }, 60s)) << "the window did not show";
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(hs.w->widget()));
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(gw), False);
    EXPECT_TRUE(d.settle([&] { return hs.w->IsFocused(); }, 60s)) << "the window did not get the keyboard";
    xid = std::to_string(GDK_WINDOW_XID(gw));
  }
  ~promptOnDesk() {
    if (hs.h->conn && hs.h->conn->Detach) hs.h->conn->Detach();
  }
  // Shows the session's next view and waits until a frame built it.
  void show(frontend::View v) {
    s->set(std::move(v));
    const int64_t want = [&] {
      std::lock_guard lock(s->mu);
      return s->view.Prompt;
    }();
    hs.w->Surface()->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return w->prompt == want; }, 60s)) << "the view was not built";
  }
  std::vector<std::string> answersAfter(const std::string& key) {
    EXPECT_TRUE(desk::xdotool({"key", "--window", xid, key}));
    d.settle([&] {
      std::lock_guard lock(s->mu);
      return !s->answers.empty();
    }, 2s);
    return s->takeAnswers();
  }
  std::string xid;
};

TEST(NativeWindowDesktop, KeysAnswerOncePerQuestion) { runOnDisplay("UpdatePromptKeys"); }
TEST(DesktopScenario, DISABLED_UpdatePromptKeys) {
  promptOnDesk p;
  p.show(testing::available(false));
  // The natural size is asked for once the layout settles, and not again for the same size.
  ASSERT_TRUE(p.d.settle([&] {
    std::lock_guard lock(p.s->mu);
    return !p.s->fits.empty();
  }, 60s));
  p.d.idle(300ms);
  {
    std::lock_guard lock(p.s->mu);
    EXPECT_EQ(p.s->fits.size(), 1u);
    EXPECT_GT(p.s->fits[0].first, 300);
    EXPECT_GT(p.s->fits[0].second, 80);
  }

  EXPECT_EQ(p.answersAfter("Escape"), (std::vector<std::string>{"later"}));
  EXPECT_TRUE(p.answersAfter("Return").empty()) << "one answer per question";

  p.show(testing::available(true));
  EXPECT_EQ(p.answersAfter("Return"), (std::vector<std::string>{"install+"})) << "the checkbox starts from the view";

  p.show(testing::installing());
  EXPECT_TRUE(p.answersAfter("Escape").empty()) << "a disabled Cancel is not chosen by Escape";

}

TEST(NativeWindowDesktop, TheGroundInTheServersPixels) { runOnDisplay("UpdatePromptPixels"); }
TEST(DesktopScenario, DISABLED_UpdatePromptPixels) {
  promptOnDesk p;
  p.show(testing::available(false));
  p.d.idle(300ms);
  base::ProcessSpec spec;
  spec.argv = {"import", "-window", p.xid, "-crop", "1x1+2+2", "-depth", "8", "rgb:-"};
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
  auto r = base::RunProcess(spec);
  ASSERT_TRUE(r && r->Success());
  ASSERT_EQ(r->stdout_data.size(), 3u);
  const ui::Color want = p.w->th.Background;
  const auto within = [](uint8_t got, uint8_t want) { return std::abs(int(got) - int(want)) <= 2; };
  EXPECT_TRUE(within(uint8_t(r->stdout_data[0]), want.R) && within(uint8_t(r->stdout_data[1]), want.G) &&
              within(uint8_t(r->stdout_data[2]), want.B))
      << int(uint8_t(r->stdout_data[0])) << " " << int(uint8_t(r->stdout_data[1])) << " "
      << int(uint8_t(r->stdout_data[2]));
  EXPECT_TRUE(want == ui::Hex("#ececec") || want == ui::Hex("#1e1e1e")) << "the light or the dark ground";
}

}  // namespace
}  // namespace vexa::updater::native

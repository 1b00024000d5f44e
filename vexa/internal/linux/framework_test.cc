// A framework window (vexa::NewWindow with native content) opened through this backend on a
// real X server: it shows a scene drawn by the CPU renderer and takes keys and the pointer.

#include <gtest/gtest.h>

#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/window.h"

namespace vexa::gtkb {
namespace {

// Content drawing the test scene with the CPU renderer and keeping the events it gets.
struct sceneContent : ::vexa::surface::Content {
  std::shared_ptr<::vexa::surface::Conn> conn;
  std::vector<platform::SurfaceEvent> events;
  int frames = 0;
  void AttachContent(std::shared_ptr<::vexa::surface::Conn> c) override {
    conn = c;
    // The handler captures this, so the content must outlive the events sent through the
    // connection.
    c->Event = [this](platform::SurfaceEvent& ev) {
      // Kind 0 is answered by drawing and is not recorded, so events holds input and other notices
      // but no paint requests.
      if (ev.Kind == 0) {
        draw();
        return false;
      }
      events.push_back(ev);
      return true;
    };
  }
  void draw() {
    auto sz = conn->Surface->Size();
    // The surface size is multiplied by its scale to get the pixel size of the image; an empty
    // result draws nothing and does not count as a frame.
    int w = static_cast<int>(sz.Width * sz.Scale), h = static_cast<int>(sz.Height * sz.Scale);
    if (w <= 0 || h <= 0) return;
    scene::Scene s;
    s.Reset(w, h, {});
    testing::testScene(s);
    auto img = raster::NewImage(w, h);
    raster::Render(*img, s);
    conn->Surface->PresentPixels(img->Pix.data(), img->Stride, img->W, img->H);
    frames++;
  }
  bool got(int kind) const {
    return std::any_of(events.begin(), events.end(), [&](const platform::SurfaceEvent& e) { return e.Kind == kind; });
  }
};

bool pump(const std::function<bool()>& ok) {
  // The condition is tested before each step, so one that already holds returns without running
  // the loop. The ten-second limit is checked between steps.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); !ok();) {
    if (std::chrono::steady_clock::now() > until) return false;
    backend().Step();
  }
  return true;
}

TEST(Desktop, AFrameworkWindowShowsTheRenderersSceneAndTakesInput) { testing::runOnDisplay("Framework"); }
// The DISABLED_ prefix keeps gtest from running this body in an ordinary pass; its suffix matches
// the name given to runOnDisplay above.
TEST(DesktopScenario, DISABLED_Framework) {
  SetBackendFactory(NewBackend);
  auto content = std::make_shared<sceneContent>();
  App().WhenReady([&] {
    EXPECT_EQ(backend().Name(), "linux/gtk");
    auto w = NewWindow({.Width = 360, .Height = 210, .UseContentSize = true, .X = 40, .Y = 40, .Content = content});
    ASSERT_TRUE(content->conn);
    content->conn->Invalidate();
    auto* gw = reinterpret_cast<GtkWidget*>(w->NativeHandle());
    ASSERT_NE(gw, nullptr);
    // The drawing area sits two single-child containers below the window.
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(gw))));
    ASSERT_TRUE(pump([&] { return content->frames > 0 && gtk_widget_get_mapped(area); }));

    // The pixels on the X server are the renderer's.
    scene::Scene s;
    s.Reset(360, 210, {});
    testing::testScene(s);
    auto want = raster::NewImage(360, 210);
    raster::Render(*want, s);
    // The whole comparison is retried, since the server may show the frame later than the content
    // drew it. Three bytes of each four-byte pixel are compared and the fourth is ignored.
    EXPECT_TRUE(pump([&] {
      int width = 0, height = 0;
      auto got = testing::xGrab(area, width, height);
      if (width != 360 || height != 210) return false;
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          const uint8_t* p = &got[(size_t(y) * 360 + size_t(x)) * 4];
          const uint8_t* q = want->Row(y) + 4 * x;
          if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) return false;
        }
      }
      return true;
    }));

    // Keys and text, then the pointer.
    platform::TextInputState in;
    // Text input is switched on before typing, because the test expects the k both as text (kind
    // 11) and as a key (kind 8).
    in.Active = true;
    content->conn->Surface->SetTextInput(in);
    testing::xFocus(area);
    // Typed keys go to the focused window, so typing waits until this one is active.
    ASSERT_TRUE(pump([&] { return gtk_window_is_active(GTK_WINDOW(gw)); }));
    ASSERT_TRUE(testing::desk::xdotool({"type", "k"}));
    ASSERT_TRUE(pump([&] { return content->got(11); }));
    EXPECT_TRUE(content->got(8));
    // The window was placed at 40, 40, so the server position 140, 90 must come back as 100, 50 in
    // the content.
    testing::xMove(40 + 100, 40 + 50);
    testing::xButton(1, true);
    testing::xButton(1, false);
    ASSERT_TRUE(pump([&] { return content->got(3) && content->got(4); }));
    auto press = std::find_if(content->events.begin(), content->events.end(),
                              [](const platform::SurfaceEvent& e) { return e.Kind == 3; });
    EXPECT_EQ(press->X, 100);
    EXPECT_EQ(press->Y, 50);
    w->Close();
    App().Quit();
  });
  auto st = App().Run();
  EXPECT_TRUE(st) << st.error().Message();
}

}  // namespace
}  // namespace vexa::gtkb

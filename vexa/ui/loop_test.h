#pragma once

// Doubles for driving the frame loop and the window host headless: a host that records what
// the engine asks of it, surfaces with and without the optional abilities, a connection whose
// posts queue until the test runs them, a clipboard, a text engine whose generation the test
// sets, and GPU renderers that fail or wait on the display.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/gpu.h"
#include "vexa/ui/host.h"

namespace vexa::ui::testing {

// The engine's host, answering what the test set and recording what it was asked.
class loopHost : public host {
 public:
  int frameRequests = 0, invalidations = 0, presents = 0, dragCancels = 0;
  bool occ = false, atOnce = false, dark = false;
  float hz = 0;
  hostSize sz{400, 300, 1};
  ui::TitleBar bar;
  std::string localeTag = "en";
  platform::Preferences prefs;
  std::vector<base::MonoTime> repaintTimers, afterTimers;
  std::vector<float> frameRates;
  std::vector<Rect> maxButtons;
  std::vector<platform::AccessTree> trees;
  std::vector<std::function<void()>> posted;
  std::string clip;
  std::vector<std::string> opened;

  void requestFrame() override { frameRequests++; }
  void invalidate() override { invalidations++; }
  std::string locale() override { return localeTag; }
  bool rightToLeft() override { return false; }
  bool isDark() override { return dark; }
  platform::Preferences preferences() override { return prefs; }
  void escape() override {}
  void startDrag() override {}
  void titleBarDoubleClicked() override {}
  void setTextInput(const TextInputState&) override {}
  void setCursor(Cursor) override {}
  void openURL(std::string_view url, std::function<void(std::optional<base::Error>)>) override {
    opened.emplace_back(url);
  }
  void afterTimer(base::MonoTime at) override { afterTimers.push_back(at); }
  void cancelDataDrag() override { dragCancels++; }
  bool framesAtOnce() override { return atOnce; }
  bool occluded() override { return occ; }
  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  void present(scene::Scene&) override { presents++; }
  std::string readClipboard() override { return clip; }
  void writeClipboard(const std::string& text) override { clip = text; }
  float refreshRate() override { return hz; }
  void repaintTimer(base::MonoTime at) override { repaintTimers.push_back(at); }
  void setFrameRate(float fps) override { frameRates.push_back(fps); }
  void setMaximizeButton(Rect r) override { maxButtons.push_back(r); }
  std::vector<Rect> appMenuButtons;
  void setAppMenuButton(Rect r) override { appMenuButtons.push_back(r); }
  hostSize size() override { return sz; }
  ui::TitleBar titleBar() override { return bar; }
  void updateAccessibility(const platform::AccessTree& t) override { trees.push_back(t); }
};

// A text engine whose generation and atlas fullness the test sets.
class fakeTextSystem final : public textSystem {
 public:
  uint64_t gen = 1;
  int fullFor = 0;  // Full answers true this many more times
  int begins = 0, ends = 0, rooms = 0;
  std::string family, lang;

  uint64_t Generation() override { return gen; }
  void BeginFrame() override { begins++; }
  void EndFrame() override { ends++; }
  bool Full() override { return fullFor > 0 && fullFor--; }
  void MakeRoom() override { rooms++; }
  void Preload() override {}
  void SetUIFamily(std::string_view f) override { family.assign(f); }
  void SetFontRendering(const platform::FontRendering&) override {}
  void SetLanguage(std::string_view tag) override { lang.assign(tag); }
  base::Status RegisterFont(std::string, std::string) override { return base::Ok(); }
  std::vector<FontFamily> FontFamilies() override { return {}; }
};

// An engine with its host and clock.
struct loop {
  loopHost h;
  base::FakeClock clock;
  fakeTextSystem text;
  std::function<void(Context&)> view;
  std::unique_ptr<engine> rt;

  loop() {
    rt = newRuntime([this](Context& c) {
      if (view) view(c);
    }, &h);
    rt->clock = [this] { return clock.Now(); };
    rt->textSys = &text;
  }
  // The surface's frame callback.
  void callback(bool paced = false) {
    platform::SurfaceEvent ev;
    ev.Kind = 0;
    ev.Paced = paced;
    rt->event(ev);
  }
  void advance(base::Duration d) { clock.Advance(d); }
  base::MonoTime at(base::Duration d) const { return clock.Now() + d; }
};

// A surface with none of the optional abilities; records what it is given.
class plainSurface : public platform::Surface {
 public:
  platform::SurfaceNative native{0, false, 1, 0, 0, 0, 0};  // a view but no layer
  platform::SurfaceSize sz{200, 100, 1};
  double hz = 60;
  int frameRequests = 0, pixelPresents = 0;
  std::vector<Cursor> cursors;
  std::vector<std::vector<platform::WebViewPlacement>> placements;

  platform::SurfaceNative Native() override { return native; }
  platform::SurfaceSize Size() override { return sz; }
  double RefreshRate() override { return hz; }
  void RequestFrame() override { frameRequests++; }
  void PresentPixels(const uint8_t*, int, int, int) override { pixelPresents++; }
  void SetCursor(Cursor c) override { cursors.push_back(c); }
  void SetDropFormats(const std::vector<transfer::Format>&) override {}
  void SetTextInput(const platform::TextInputState&) override {}
  void UpdateAccessibility(const platform::AccessTree&) override {}
  base::Status StartDataDrag(platform::DragRequest) override { return base::Ok(); }
  void CancelDataDrag() override {}
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(const platform::WindowOptions&, std::shared_ptr<platform::WindowHandler>) override {
    return base::Err("no web views");
  }
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& p) override { placements.push_back(p); }
};

// A surface with every optional ability.
class richSurface final : public plainSurface,
                          public platform::ImmediateFrameSurface,
                          public platform::PacedSurface,
                          public platform::OccludableSurface,
                          public platform::BackgroundSurface,
                          public platform::DamageSurface,
                          public platform::FirstFrameSurface,
                          public platform::IdleSurface,
                          public platform::FrameRateSurface {
 public:
  int framesNow = 0, firstFrames = 0, idles = 0;
  bool occ = false;
  std::vector<std::vector<platform::Rect>> damages;
  std::vector<scene::Color> backgrounds;
  std::vector<double> rates;

  void FrameNow() override { framesNow++; }
  bool Occluded() override { return occ; }
  void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { backgrounds.push_back({r, g, b, a}); }
  void PresentDamage(const uint8_t*, int, int, int, const std::vector<platform::Rect>& d) override {
    damages.push_back(d);
  }
  void FirstFrame() override { firstFrames++; }
  void Idle() override { idles++; }
  void SetFrameRate(double fps) override { rates.push_back(fps); }
};

class fakeClipboard final : public platform::Clipboard {
 public:
  std::mutex mu;
  std::string text;
  std::vector<std::thread::id> readers;  // the thread of every read

  std::vector<std::string> AvailableFormats() override { return {}; }
  void Clear() override {}
  void Close() override {}
  base::Status Flush() override { return base::Ok(); }
  std::vector<transfer::Format> Formats() override { return {"text/plain"}; }
  base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>&) override { return base::Err("none"); }
  std::string ReadHTML() override { return {}; }
  std::string ReadImage() override { return {}; }
  std::string ReadText() override {
    std::lock_guard l(mu);
    readers.push_back(std::this_thread::get_id());
    return text;
  }
  base::Status WriteData(const transfer::Data&, std::function<void()>) override { return base::Ok(); }
  base::Status WriteHTML(const std::string&) override { return base::Ok(); }
  base::Status WriteImage(const std::string&) override { return base::Ok(); }
  base::Status WriteText(const std::string& t) override {
    std::lock_guard l(mu);
    text = t;
    return base::Ok();
  }
};

// The window's half of a connection; posts queue until run.
struct fakeWindow {
  std::shared_ptr<vexa::surface::Conn> conn = std::make_shared<vexa::surface::Conn>();
  std::mutex mu;
  std::deque<std::function<void()>> posts;
  int invalidations = 0, readies = 0;
  bool posting = true;  // false: posts are dropped, as by a closed window

  explicit fakeWindow(platform::Surface* s, platform::Clipboard* clip = nullptr) {
    conn->Surface = s;
    conn->Clipboard = clip;
    conn->Invalidate = [this] {
      std::lock_guard l(mu);
      invalidations++;
    };
    conn->Post = [this](std::function<void()> fn) {
      std::lock_guard l(mu);
      if (posting) posts.push_back(std::move(fn));
    };
    conn->Ready = [this] { readies++; };
  }
  // Runs the posted work, including work posted while running; returns how much ran.
  int run() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard l(mu);
        if (posts.empty()) return n;
        fn = std::move(posts.front());
        posts.pop_front();
      }
      fn();
      n++;
    }
  }
};

// A GPU renderer that fails when told to, and may keep the display busy.
class testGPU final : public gpuRenderer, public displayWaiter, public softwareRenderer {
 public:
  struct control {
    int made = 0, renders = 0, releases = 0;
    bool fail = true;
    bool software = false;  // the renderers draw in software
    bool busy = false;  // Ready answers false and keeps wake
    std::function<void()> wake;
  };
  explicit testGPU(std::shared_ptr<control> c) : c_(std::move(c)) {}
  base::Status Render(scene::Scene&) override {
    c_->renders++;
    if (c_->fail) return base::Err("device lost");
    return base::Ok();
  }
  void Release() override { c_->releases++; }
  bool Software() override { return c_->software; }
  bool Ready(std::function<void()> w) override {
    if (!c_->busy) return true;
    c_->wake = std::move(w);
    return false;
  }

 private:
  std::shared_ptr<control> c_;
};

// Replaces the package's GPU constructor for one test.
struct gpuSwap {
  gpuConstructor saved = newGPU();
  std::shared_ptr<testGPU::control> ctl = std::make_shared<testGPU::control>();
  gpuSwap() {
    newGPU() = [c = ctl](const platform::SurfaceNative&) -> base::Result<std::unique_ptr<gpuRenderer>> {
      c->made++;
      return std::unique_ptr<gpuRenderer>(std::make_unique<testGPU>(c));
    };
  }
  ~gpuSwap() { newGPU() = saved; }
};

// Collects log lines for one test.
struct logLines {
  std::mutex mu;
  std::vector<std::string> lines;
  logLines() {
    base::SetLogSink([this](std::string_view l) {
      std::lock_guard g(mu);
      lines.emplace_back(l);
    });
  }
  ~logLines() { base::SetLogSink(nullptr); }
  int count(std::string_view s) {
    std::lock_guard g(mu);
    int n = 0;
    for (const auto& l : lines) n += l.find(s) != std::string::npos;
    return n;
  }
};

}  // namespace vexa::ui::testing

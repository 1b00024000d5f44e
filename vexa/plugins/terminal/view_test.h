#pragma once

// Fixtures of the view's tests: a text system over the text tests' fixture fonts (so cell
// sizes do not depend on the machine), a canvas that records what is drawn, and a terminal
// with a view fed directly and painted in memory.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/internal/raster/raster.h"
#include "vexa/internal/text/linux_engine.h"
#include "vexa/plugins/terminal/scene_canvas.h"
#include "vexa/plugins/terminal/session_test.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {

// The process's text system for these tests: DejaVu fonts only, with the scene's atlases.
inline text::System& fixtureText() {
  static std::unique_ptr<text::System> sys = [] {
    auto make = [] {
      text::linuxInit init;
      init.fontconfig = [] {
        std::string dir = VEXA_TEXT_TESTDATA;
        std::ifstream in(dir + "/fonts.conf");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string conf = ss.str();
        std::string rel = "<dir prefix=\"relative\">fonts</dir>";
        if (size_t at = conf.find(rel); at != std::string::npos) conf.replace(at, rel.size(), "<dir>" + dir + "/fonts</dir>");
        FcConfig* c = FcConfigCreate();
        if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue) ||
            !FcConfigBuildFonts(c)) {
          FcConfigDestroy(c);
          return static_cast<FcConfig*>(nullptr);
        }
        return c;
      };
      auto e = text::linuxEngine::New(init);
      EXPECT_TRUE(e.has_value());
      return std::unique_ptr<text::engine>(e ? std::move(*e) : nullptr);
    };
    return std::make_unique<text::System>(text::defaultAtlasMaker(), make);
  }();
  return *sys;
}

// What was drawn, in points.
struct drawn {
  enum Kind { fill, stroke, fillPath, strokePath, glyphs, image, scrollbar, clipStart, clipEnd } kind;
  ui::Rect r;
  ui::Color c;
  std::vector<text::Glyph> g;  // glyphs
  float x = 0, y = 0;          // glyph origin
};

class recordingCanvas final : public Canvas {
 public:
  explicit recordingCanvas(float scale = 1, base::MonoTime now = {}) : scale_(scale), now_(now) {}
  float Scale() const override { return scale_; }
  base::MonoTime Now() const override { return now_; }
  void Fill(ui::Rect r, ui::Color c) override { ops.push_back({drawn::fill, r, c, {}}); }
  void Stroke(ui::Rect r, float, ui::Color c) override { ops.push_back({drawn::stroke, r, c, {}}); }
  void FillPath(const Path&, ui::Color c) override { ops.push_back({drawn::fillPath, {}, c, {}}); }
  void StrokePath(const Path&, float, ui::Color c) override { ops.push_back({drawn::strokePath, {}, c, {}}); }
  void Clip(ui::Rect r, const std::function<void()>& fn) override {
    ops.push_back({drawn::clipStart, r, {}, {}});
    fn();
    ops.push_back({drawn::clipEnd, r, {}, {}});
  }
  void Glyphs(std::span<const text::Glyph> g, float x, float y, ui::Color c, bool) override {
    ops.push_back({drawn::glyphs, {}, c, std::vector<text::Glyph>(g.begin(), g.end()), x, y});
  }
  void ImageRegion(const Bitmap&, ui::Rect src, ui::Rect dst) override {
    ops.push_back({drawn::image, dst, {}, {}, src.X, src.Y});
  }
  void Scrollbar(const ui::Scrollbar& s, const ui::ScrollbarState& st) override {
    ops.push_back({drawn::scrollbar, s.Box, st.Color, {}, s.View, s.Offset});
  }
  void After(std::chrono::nanoseconds d) override { after.push_back(d); }

  std::vector<drawn> of(drawn::Kind k) const {
    std::vector<drawn> out;
    for (const drawn& d : ops) {
      if (d.kind == k) out.push_back(d);
    }
    return out;
  }

  std::vector<drawn> ops;
  std::vector<std::chrono::nanoseconds> after;
  float scale_;
  base::MonoTime now_;
};

inline ui::Color rgb(uint8_t r, uint8_t g, uint8_t b) { return ui::Color{r, g, b, 255}; }

// A terminal over a socket pair with a view whose text comes from the fixture fonts.
class ViewTest : public Session {
 protected:
  // Over a socket pair, unless o brings a connection of its own made by pair().
  void open(Options o = {}, int cols = 80, int rows = 24) {
    if (!o.Conn) o.Conn = pair();
    if (o.Font.Family.empty()) o.Font.Family = "DejaVu Sans Mono";
    if (o.Font.Size == 0) o.Font.Size = 10;
    auto made = Terminal::create(std::move(o), sched, clock);
    ASSERT_TRUE(made) << made.error().Message();
    t = *made;
    t->Resize(cols, rows);
    v = std::make_unique<view>(*t, clock.Now());
    v->sys = &fixtureText();
    v->theme = builtinTheme(true);
  }
  void TearDown() override {
    v.reset();
    if (t) (void)t->Close();
    Session::TearDown();
  }
  // The size of an element that holds the terminal's grid at the padding's defaults, painted
  // once after a frame's synchronisation, so that the terminal has that grid and the theme.
  ui::Rect fit(int cols, int rows, float scale = 1) {
    v->layout({0, 0, 100, 100}, scale);
    ui::Rect r{0, 0, (static_cast<float>(cols * v->cellW + 2 * v->ox)) / scale + 0.01f,
               (static_cast<float>(rows * v->cellH + 2 * v->oy)) / scale + 0.01f};
    bool focused = v->focused;
    view::frameInput in;
    in.now = clock.Now();
    in.focused = focused;
    v->sync(in);
    paint(r, scale);
    return r;
  }
  recordingCanvas paint(ui::Rect r, float scale = 1) {
    recordingCanvas p(scale, clock.Now());
    v->paint(p, r);
    return p;
  }
  // The frame drawn by the CPU renderer, cleared to transparent.
  std::unique_ptr<raster::Image> render(ui::Rect r, float scale = 1) {
    scene::Scene s;
    s.Reset(static_cast<int>(std::ceil(r.W * scale)), static_cast<int>(std::ceil(r.H * scale)), {});
    s.Scale = scale;
    text::System& sys = fixtureText();
    sys.BeginFrame();
    useAtlases(s, sys);
    sceneCanvas p(s, sys, scale, clock.Now());
    v->paint(p, r);
    sys.EndFrame();
    auto img = raster::NewImage(s.Width, s.Height);
    raster::Render(*img, s);
    return img;
  }
  // Everything the terminal sent, up to a marker queued now.
  // The emulator's viewport offset in rows from the top of the history.
  uint64_t scrollOffset() {
    auto lock = access::lock(*t);
    return access::emulator(*t)->Scrollbar().Offset;
  }
  std::string flush() {
    t->Send("#");
    std::string all = peerRead("#");
    std::string out = all.substr(0, all.rfind('#'));
    got.clear();
    return out;
  }
  // A pointer event at the middle of a cell (or at a point), at the fake clock's time.
  ui::InputEvent pointerAt(ui::InputKind k, float x, float y, ui::Modifiers m = 0, int button = 0) {
    ui::InputEvent ev;
    ev.Kind = k;
    ev.X = x;
    ev.Y = y;
    ev.Mods = m;
    ev.Button = button;
    ev.Time = clock.Now();
    return ev;
  }
  ui::InputEvent cellEvent(ui::InputKind k, int col, int row, ui::Modifiers m = 0, int button = 0) {
    float s = v->scale;
    return pointerAt(k, (static_cast<float>(v->ox) + (static_cast<float>(col) + 0.5f) * static_cast<float>(v->cellW)) / s,
                     (static_cast<float>(v->oy) + (static_cast<float>(row) + 0.5f) * static_cast<float>(v->cellH)) / s, m,
                     button);
  }
  std::string selection() {
    auto lock = access::lock(*t);
    auto text = access::emulator(*t)->SelectionText();
    return text.value_or("");
  }

  // What the terminal has sent to the program so far (waits for want).
  std::string sent(const std::string& want) { return peerRead(want); }

  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  std::shared_ptr<Terminal> t;
  std::unique_ptr<view> v;
};

}  // namespace vexa::terminal

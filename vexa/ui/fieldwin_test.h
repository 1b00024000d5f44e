#pragma once

// A headless window for text-field tests: the real frame loop over a host that records what
// it is asked (clipboard, text-input states, frames), a fake clock, and a text system over the
// scripted test engine (every code point 10 points wide, 14-point lines at the default size,
// Hebrew and Arabic right to left) shared by fields and by the engine's measurer. Painting
// goes to a recording painter.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "vexa/internal/text/testengine.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldpaint.h"
#include "vexa/ui/input.h"
#include "vexa/ui/loop_test.h"
#include "vexa/ui/systext.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui::testing {

// A text system over the scripted engine, installed for fields while it lives.
struct testText {
  text::testEngine* eng = nullptr;
  std::unique_ptr<text::System> sys;
  testText() {
    auto made = std::make_shared<std::unique_ptr<text::engine>>(std::make_unique<text::testEngine>());
    eng = static_cast<text::testEngine*>(made->get());
    sys = std::make_unique<text::System>(text::atlasMaker{}, [made] { return std::move(*made); });
    useFieldSystem(sys.get());
  }
  ~testText() { useFieldSystem(nullptr); }
};

class recordingHost final : public loopHost {
 public:
  std::vector<TextInputState> inputs;
  std::vector<transfer::Data> clipData;
  scene::Scene last;  // the last frame's scene
  void present(scene::Scene& s) override {
    presents++;
    last = s;
  }
  void setTextInput(const TextInputState& s) override { inputs.push_back(s); }
  void writeClipboardData(const transfer::Data& d) override { clipData.push_back(d); }
  std::vector<platform::Menu> menus;
  std::function<void(int64_t)> menuChosen;
  void popupMenu(const platform::Menu& m, float, float, std::function<void(int64_t)> chosen) override {
    menus.push_back(m);
    menuChosen = std::move(chosen);
  }
};

class fieldWindow {
 public:
  using View = std::function<void(Context&)>;

  testText txt;
  recordingHost h;
  base::FakeClock clock;
  fakeTextSystem frames;
  systemMeasurer measure{*txt.sys};
  View view;
  std::unique_ptr<engine> rt;

  explicit fieldWindow(View v, float w = 400, float height = 300) : view(std::move(v)) {
    rt = newRuntime([this](Context& c) {
      if (view) view(c);
    }, &h);
    rt->clock = [this] { return clock.Now(); };
    rt->textSys = &frames;
    rt->text = &measure;
    h.sz = {w, height, 1};
  }

  void frame() { rt->runFrame(); }
  void advance(base::Duration d) { clock.Advance(d); }
  state* st(uint64_t id) { return rt->stateOf(id); }
  editor& ed(uint64_t id) { return *editorOf(st(id)); }
  void focus(uint64_t id) { rt->setFocused(id, false); }

  bool send(const platform::SurfaceEvent& ev) { return rt->event(ev); }
  bool key(Key k, Modifiers m = 0) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyDown;
    ev.Key = k;
    ev.Mods = m;
    bool taken = send(ev);
    ev.Kind = surface::KeyUp;
    send(ev);
    return taken;
  }
  // A key, then a frame that handles it.
  void press(Key k, Modifiers m = 0) {
    key(k, m);
    frame();
  }
  void type(std::string s) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::TextInserted;
    ev.Text = std::move(s);
    send(ev);
  }
  void marked(std::string s, int caret) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::MarkedText;
    ev.Text = std::move(s);
    ev.Caret = caret;
    send(ev);
  }
  void command(std::string name) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::Command;
    ev.Text = std::move(name);
    send(ev);
  }
  void pointer(int kind, float x, float y, int clicks = 1, Modifiers m = 0) {
    platform::SurfaceEvent ev;
    ev.Kind = kind;
    ev.X = x;
    ev.Y = y;
    ev.Clicks = clicks;
    ev.Mods = m;
    send(ev);
  }
  void click(float x, float y, int clicks = 1, Modifiers m = 0) {
    pointer(surface::PointerMove, x, y);
    pointer(surface::PointerDown, x, y, clicks, m);
    pointer(surface::PointerUp, x, y, clicks, m);
  }
};

// A painter that records what a field drew.
class recordingPainter final : public fieldPainter {
 public:
  struct fillOp {
    Rect r;
    Color c;
    bool pixels = false;
  };
  struct textOp {
    std::string text;
    float x = 0, y = 0;
    Color c;
    bool colored = false;  // the segments carry colours
  };
  float s = 1;
  Theme t = LightTheme();
  base::MonoTime at{};
  std::vector<fillOp> fills;
  std::vector<textOp> texts;
  std::vector<Rect> clips;
  std::vector<base::Duration> afters;
  int backgrounds = 0;

  float scale() const override { return s; }
  const Theme& theme() const override { return t; }
  base::MonoTime now() const override { return at; }
  void pushClip(Rect r) override { clips.push_back(r); }
  void popClip() override {}
  void fill(Rect r, Color c) override { fills.push_back({r, c, false}); }
  void fillPixels(Rect px, Color c) override { fills.push_back({px, c, true}); }
  void textBackgrounds(const laidText&, float, float, const textStyle&, const stylePaint*) override { backgrounds++; }
  void textGlyphs(const laidText& l, float x, float y, Color c, const textStyle&, const stylePaint* sp) override {
    const text::Layout* n = nativeOf(l);
    std::string s;
    if (n) s = base::utf8::FromRunes(n->Runes);
    texts.push_back({s, x, y, c, sp && sp->any()});
  }
  void after(base::Duration d) override { afters.push_back(d); }

  std::vector<fillOp> caretFills() const {
    std::vector<fillOp> out;
    for (const fillOp& f : fills) {
      if (f.pixels) out.push_back(f);
    }
    return out;
  }
};

}  // namespace vexa::ui::testing

// Terminal elements in a window's frame.

#include "vexa/plugins/terminal/window_paint.h"

#include <map>
#include <mutex>
#include <utility>

#include "vexa/plugins/terminal/scene_canvas.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/engine.h"

namespace vexa::terminal {
namespace {

// Keyed by engine and element id together, so equal ids under two engines stay apart. The weak
// pointers let a terminal die while its entry remains; mu guards the map.
struct shown {
  std::mutex mu;
  std::map<std::pair<const ui::engine*, uint64_t>, std::weak_ptr<Terminal>> elements;
};
shown& registry() {
  static shown s;
  return s;
}

// Returns null for an unknown element or a dead terminal, whose entry is erased here. The returned
// owner keeps the terminal alive for painting after the lock is released.
std::shared_ptr<Terminal> terminalOf(const ui::engine* rt, uint64_t id) {
  shown& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.elements.find({rt, id});
  if (it == r.elements.end()) return nullptr;
  auto t = it->second.lock();
  if (!t) r.elements.erase(it);
  return t;
}

// Siblings go by the loop and children by recursion. A terminal's node ends its branch: its
// children are not visited, even when the terminal has no view.
void paintTree(ui::engine& rt, sceneCanvas& p, ui::node* n) {
  for (; n != nullptr; n = n->next) {
    if (n->st != nullptr) {
      if (auto t = terminalOf(&rt, n->id)) {
        if (view* v = view::of(*t)) v->paint(p, {n->st->x, n->st->y, n->st->w, n->st->h});
        continue;
      }
    }
    paintTree(rt, p, n->first);
  }
}

}  // namespace

paintInstaller& viewPainter() {
  static paintInstaller p;
  return p;
}

void shownIn(ui::engine* rt, uint64_t element, const std::shared_ptr<Terminal>& t) {
  shown& r = registry();
  std::lock_guard lock(r.mu);
  r.elements[{rt, element}] = t;
}

void paintWindow(ui::engine& rt, scene::Scene& s, ui::node* root, float w, float h, float scale,
                 text::System& sys) {
  auto [pw, ph] = rt.pixels(w, h, scale);
  ui::Color bg = root ? root->bg : ui::Color{};
  scene::Color clear{bg.R, bg.G, bg.B, bg.A};
  // A glyph atlas that fills up gets room, and the frame is drawn again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    s.Reset(pw, ph, clear);
    s.Scale = scale;
    // A background with any transparency leaves the scene's Background at its default, though the
    // clear colour still carries it.
    s.Background = bg.A == 255 ? clear : scene::Color{};
    sys.BeginFrame();
    useAtlases(s, sys);
    sceneCanvas p(s, sys, scale, rt.now());
    p.useTheme(&rt.defaultTheme());
    if (root) paintTree(rt, p, root);
    sys.EndFrame();
    if (p.next()) rt.scheduleAt(rt.now() + *p.next());
    // After a third full attempt room is still made, but that third drawing stands.
    if (!sys.Full()) return;
    sys.MakeRoom();
  }
}

void useWindowPaint(ui::engine& rt, text::System& sys) {
  if (rt.hooks.paint) return;
  ui::engine* e = &rt;
  // The hook keeps the engine's address and a reference to sys, so both must outlive its calls.
  rt.hooks.paint = [e, &sys](scene::Scene& s, ui::node* root, float w, float h, float scale) {
    paintWindow(*e, s, root, w, h, scale, sys);
  };
}

}  // namespace vexa::terminal

// The hover peek: a small flyout beside a link in a terminal that names a picture, read from
// this machine's disk or through the daemon's file verbs of the pane's machine.

#include "internal/dravo/preview/peek.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/client/remotefs.h"
#include "vexa/flyout.h"
#include "vexa/mainloop.h"
#include "vexa/ui/components.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/window_host.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace pv = dravo::preview;


namespace {

// Shows a small picture beside a hovered link, with one peekState per App, made on first use,
// holding the bitmap, its key and its flyout. App::imagePeek picks the local or the remote loader,
// which reads and decodes on a task and stores the bitmap through a.update. The flyout opens only
// on an imagePeek call that finds the bitmap in place, so a first hover usually just starts the
// load. A new key closes the old flyout and clears the state.
peekState& peekOf(App& a) {
  if (!a.peek) a.peek = std::make_shared<peekState>();
  return *a.peek;
}

// The window moves into the posted call, so p forgets it at once and the lambda keeps it alive
// until Close has run.
void closeFlyout(peekState& p) {
  if (!p.win) return;
  vexa::postMain([w = std::move(p.win)] { w->Close(); });
  p.win.reset();
}

void peekView(App& a, ui::Context& c) {
  const palette pal = lookFor(c)->pal;
  peekState* p = a.peek.get();
  if (p == nullptr || !p->bm.image()) return;
  const std::pair<int, int> px = p->bm.Size();
  const int bw = px.first, bh = px.second;
  const std::pair<double, double> shown = pv::peekSize(bw, bh);
  const double sw = shown.first, sh = shown.second;
  const ui::Bitmap bm = p->bm;
  ui::Column(c).Fill().Padding(6, 6, 0, 6).AlignItems(ui::Align::Center).Radius(14).Background(pal.popover).Children([&] {
    ui::Box(c)
        .Size(static_cast<float>(sw), static_cast<float>(sh))
        .Radius(4)
        .Clip()
        .Draw([bm](ui::Painter& pt, ui::Rect r) { pt.Image(bm, r, ui::Contain); });
    ui::Row(c).Height(22).AlignSelf(ui::Align::Stretch).Gap(8).AlignItems(ui::Align::Center).Children([&] {
      ui::Text(c, p->name).FontSize(12).TextColor(pal.textMuted).SingleLine().Grow(1).MinWidth(0).Shrink(1);
      ui::Text(c, std::to_string(bw) + " × " + std::to_string(bh))
          .FontSize(12)
          .FontFeatures("tnum")
          .TextColor(pal.textFaint)
          .SingleLine()
          .Shrink(0);
    });
  });
}

void showPeek(App& a, vexa::Rectangle anchor, int w, int h) {
  peekState& p = peekOf(a);
  if (!a.win || !p.bm.image()) return;
  if (p.win) {
    if (anchor != p.anchor) {
      p.anchor = anchor;
      vexa::postMain([win = p.win, anchor] { win->SetAnchor(anchor); });
    }
    if (w != p.w || h != p.h) {
      p.w = w;
      p.h = h;
      vexa::postMain([win = p.win, w, h] { win->SetSize(w, h); });
    }
    return;
  }
  vexa::FlyoutOptions o;
  o.Parent = a.win;
  o.Anchor = anchor;
  o.Gap = 6;
  o.Width = w;
  o.Height = h;
  o.Shadow = true;
  o.CornerRadius = 10;
  o.Focusable = false;
  // The app owns the state that owns this window, so a strong pointer here could keep the app
  // alive in a circle.
  std::weak_ptr<App> weak = a.shared_from_this();
  o.Content = ui::View([weak](ui::Context& c) {
    if (auto self = weak.lock()) peekView(*self, c);
  });
  p.win = vexa::NewFlyout(o);
  p.anchor = anchor;
  p.w = w;
  p.h = h;
  p.win->OnClosed([weak, mine = std::weak_ptr<vexa::Window>(p.win)] {
    auto self = weak.lock();
    if (!self || !self->peek) return;
    // A close can be reported after another flyout has opened, so win is cleared only if it is
    // still the window this handler was set on.
    if (self->peek->win == mine.lock()) self->peek->win.reset();
  });
}

bool localPeek(App& a, const std::string& pane, const std::string& link) {
  const std::string path = a.resolvePath(pane, std::string(pv::stripLineSuffix(link)));
  if (path.empty()) return false;
  auto st = base::Stat(path);
  if (!st || st->IsDir() || st->size > pv::peekFileMax) return false;
  peekState& p = peekOf(a);
  // With the same path and modification time, the load was already started or is done. A file
  // rewritten on disk has a new time and is read afresh.
  if (p.path == path && p.mod == st->mtime) return true;
  closeFlyout(p);
  p = peekState{};
  p.path = path;
  p.name = pv::peekName(path);
  p.mod = st->mtime;
  a.go([&a, path, mod = st->mtime] {
    auto data = pv::readRegular(path, pv::peekFileMax);
    if (!data) return;
    auto bm = ui::DecodeBitmap(std::vector<uint8_t>(data->begin(), data->end()));
    if (!bm) return;
    a.update([&a, path, mod, bm = std::move(*bm)] {
      // The hover may have moved to another link during the decode, so a result for another path
      // or time is dropped.
      if (a.peek && a.peek->path == path && a.peek->mod == mod) a.peek->bm = bm;
    });
  });
  return true;
}

void remotePeek(App& a, const hostPtr& h, const std::string& pane, const std::string& link) {
  const std::string bare(pv::stripLineSuffix(link));
  const std::string dir = a.workDir(pane);
  // The key is made from host, working directory and link, so the same relative link in another
  // directory counts as another picture.
  const std::string key = pv::remotePeekKey(h->name, dir, link);
  peekState& p = peekOf(a);
  if (p.path == key) return;
  closeFlyout(p);
  p = peekState{};
  p.path = key;
  p.name = pv::peekName(bare);
  if (!h->cl) return;
  a.go([&a, cl = h->cl, key, bare, dir] {
    auto st = client::remoteFSStat(*cl, {.Path = bare, .Base = dir});
    if (!st || !st->Exists || st->Dir || st->Size > pv::peekFileMax) return;
    auto got = client::remoteFSRead(*cl, {.Path = st->Path, .Max = pv::peekFileMax});
    if (!got) return;
    auto bm = ui::DecodeBitmap(std::vector<uint8_t>(got->Data.data.begin(), got->Data.data.end()));
    if (!bm) return;
    a.update([&a, key, bm = std::move(*bm)] {
      if (a.peek && a.peek->path == key) a.peek->bm = bm;
    });
  });
}

}  // namespace

void App::imagePeek(const std::string& pane, const std::string& link, ui::Rect at, ui::Rect term) {
  if (!pv::peekable(link)) return;
  auto it = owner.find(pane);
  const hostPtr h = it != owner.end() && it->second ? it->second : local();
  if (h->remote()) {
    remotePeek(*this, h, pane, link);
  } else if (!localPeek(*this, pane, link)) {
    return;
  }
  peekState& p = peekOf(*this);
  // Set even while the bitmap is still loading: peekShown tells that a link was accepted, not that
  // a flyout is up.
  p.shown = true;
  if (!p.bm.image()) return;
  const std::pair<int, int> px = p.bm.Size();
  const std::pair<double, double> shown = pv::peekSize(px.first, px.second);
  const std::pair<int, int> fly = pv::peekFlyout(shown.first, shown.second);
  const int fw = fly.first, fh = fly.second;
  // The link's rectangle is relative to the terminal, so the origins are added before rounding:
  // 200.4 + 30.3 gives 231.
  const vexa::Rectangle anchor{std::lround(term.X + at.X), std::lround(term.Y + at.Y), std::lround(at.W),
                               std::lround(at.H)};
  // If closePeek has dropped the state by the time this runs, showPeek gets an empty one and stops
  // at the missing bitmap.
  defer_([this, anchor, fw, fh] { showPeek(*this, anchor, fw, fh); });
}

// Reading clears the flag, so a true answer means imagePeek accepted a link since the last
// question.
bool App::peekShown() {
  if (!peek) return false;
  return std::exchange(peek->shown, false);
}

void App::closePeek() {
  if (!peek) return;
  closeFlyout(*peek);
  peek.reset();
}

}  // namespace dravo::app

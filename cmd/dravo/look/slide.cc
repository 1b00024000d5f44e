// The slide between workspaces: the view that leaves is drawn as frozen cards moving out
// while the new one comes in. Copies of the workspaces a session left let a switch back
// start moving before the daemon has answered.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/panes/workspaces.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The slide's direction: towards a lower number the old cards leave to the right.
float slideDir(int to, int from) { return to < from ? -1.0f : 1.0f; }

// The panes of s as fractions of its area, as the frozen cards place them.
std::map<std::string, frac> frozenRects(const proto::Session& s) {
  // The sources are tried in order: a zoomed pane that still exists, a free arrangement, the split
  // layout, then the focused pane alone. A pane missing from the result is not drawn by
  // frozenPanes.
  std::map<std::string, frac> out;
  if (!s.Zoomed.empty() && s.PaneByID(s.Zoomed) != nullptr) {
    out[s.Zoomed] = frac{0, 0, 1, 1};
    return out;
  }
  if (s.Arrange && !s.Arrange->Rects.empty()) {
    const proto::Rect& box = s.Arrange->Box;
    // An empty box divides by 1 instead of 0. With a box at X 100 and 800 wide, a pane at X 300
    // and 400 wide becomes x 0.25 and w 0.5.
    const double bw = box.W > 0 ? box.W : 1, bh = box.H > 0 ? box.H : 1;
    for (const auto& [id, r] : s.Arrange->Rects) {
      out[id] = frac{(r.X - box.X) / bw, (r.Y - box.Y) / bh, r.W / bw, r.H / bh};
    }
    return out;
  }
  if (s.Layout && s.Panes.size() > 1) {
    std::map<std::string, frac> from;
    std::vector<fracSplit> splits;
    layoutFracs(s.Layout, frac{0, 0, 1, 1}, "frozen", nullptr, out, from, splits);
    return out;
  }
  if (const proto::Pane* p = s.FocusPane()) out[p->ID] = frac{0, 0, 1, 1};
  return out;
}

}  // namespace

// The key joins session and workspace, so leaving the same workspace again replaces its copy and
// renews its time.
void App::leaveWorkspace(const proto::Session& old) {
  if (old.Panes.empty()) return;
  wsLeft[leftKey(old.ID, old.Workspace)] = leftWS{.s = deepCopy(old), .at = clock().Now()};
  pruneLeft();
}

// The first pass finds the latest leaving time of each session. The copy with that time stays
// however old it is, and the others go once leftKeep has passed.
void App::pruneLeft() {
  const base::MonoTime now = clock().Now();
  std::map<std::string, base::MonoTime> newest;
  for (const auto& [k, l] : wsLeft) {
    auto [it, fresh] = newest.try_emplace(l.s.ID, l.at);
    if (!fresh) it->second = std::max(it->second, l.at);
  }
  std::vector<std::string> gone;
  std::optional<base::Duration> wait;
  for (auto it = wsLeft.begin(); it != wsLeft.end();) {
    const leftWS& l = it->second;
    if (l.at == newest[l.s.ID]) {
      ++it;
      continue;
    }
    const base::Duration left = l.at + leftKeep - now;
    if (left <= base::Duration::zero()) {
      // The pane ids are gathered before the erase, which ends the life of the entry that l refers
      // to.
      for (const auto& p : l.s.Panes) gone.push_back(p.ID);
      it = wsLeft.erase(it);
      continue;
    }
    wait = wait ? std::min(*wait, left) : left;
    ++it;
  }
  if (!gone.empty()) {
    const std::set<std::string> live = livePanes();
    // A pane of an expired copy may still be live, for instance after a return to its workspace,
    // so its terminal goes only when livePanes does not list it.
    for (const auto& id : gone) {
      if (!live.contains(id) && terms.contains(id)) dropTerm(id);
    }
  }
  // Stopping the old timer first leaves at most one prune pending, however often this runs.
  leftPrune.Stop();
  leftPrune = base::Timer();
  if (wait) {
    std::weak_ptr<App> weak = weak_from_this();
    // The weak pointer keeps a pending timer from holding the app alive. The extra second puts the
    // run past the earliest expiry and lets copies that expire close together go in one pass.
    leftPrune = scheduler().After(*wait + 1s, [weak] {
      if (auto self = weak.lock()) self->update([self] { self->pruneLeft(); });
    });
  }
}

// Starts the slide from the stored copy while s still shows the old workspace. Without a usable
// copy nothing starts here, and startSlide does it from the state that leaves.
void App::slideNow(const proto::Session& s, int n) {
  auto it = wsLeft.find(leftKey(s.ID, n));
  if (it == wsLeft.end()) return;
  // Current only while the daemon lists exactly the copy's panes on that workspace.
  const proto::Session& copy = it->second.s;
  // Count and membership together compare the two sets, given unique pane ids. For a copy of a and
  // b, a list of a alone fails on the count, and a list of a and c fails because c is unknown.
  size_t listed = 0;
  bool same = true;
  for (const auto& p : s.Others) {
    if (p.Workspace != n) continue;
    ++listed;
    if (copy.PaneByID(p.ID) == nullptr) same = false;
  }
  if (!same || listed != copy.Panes.size()) {
    wsLeft.erase(it);
    return;
  }
  if (calm || s.Panes.empty() || area.W <= 0) return;
  const base::MonoTime now = clock().Now();
  wsSlide sl;
  sl.from = deepCopy(s);
  sl.to = n;
  sl.dir = slideDir(n, s.Workspace);
  // The distance includes an 8-point gap beside the area; frozenPanes takes it off again, and
  // slideOf reads a width of 8 or less as an empty area.
  sl.w = area.W + 8;
  sl.h = area.H;
  sl.since = now;
  // Backdating the start makes the first drawn frame show some progress already. It also means
  // slideOf finds the start set and skips its own holdLeases, so the leases are held here.
  sl.shown = now - slideLead;
  sl.incoming = std::make_shared<proto::Session>(copy);
  slides[s.ID] = std::move(sl);
  holdLeases(slideDur);
}

void App::startSlide(const proto::Session& old, int to) {
  if (calm || old.Panes.empty()) return;
  // One that slideNow started toward this target goes on undisturbed.
  if (auto it = slides.find(old.ID); it != slides.end() && it->second.to == to && it->second.incoming) return;
  // The shown time stays unset, so the animation's clock starts with the first frame slideOf can
  // draw and not with this call.
  wsSlide sl;
  sl.from = old;
  sl.to = to;
  sl.dir = slideDir(to, old.Workspace);
  sl.w = area.W + 8;
  sl.h = area.H;
  sl.since = clock().Now();
  slides[old.ID] = std::move(sl);
}

// Returns the slide to draw and its eased progress from 0 to 1, or null and 1 when there is none.
// The pointer leads into the slides map, so it is good only until that session's entry is erased.
std::pair<const wsSlide*, float> App::slideOf(ui::Context& c, const proto::Session& s) {
  auto it = slides.find(s.ID);
  if (it == slides.end()) return {nullptr, 1};
  wsSlide& sl = it->second;
  const base::MonoTime now = clock().Now();
  const bool arrived = s.Workspace == sl.to;
  if (!arrived && !sl.incoming) {
    // Waits, undrawn, for the state that shows the target.
    if (now - sl.since > slideStale) slides.erase(it);
    return {nullptr, 1};
  }
  // Cuts the slide short when the copy stayed unconfirmed past holdMax, when there is no width to
  // cross, or when motion is unwanted. The view then shows the session's real state at once.
  if ((sl.incoming && !arrived && now - sl.since > holdMax) || sl.w <= 8 || c.Preferences().ReduceMotion ||
      c.Instant()) {
    slides.erase(it);
    return {nullptr, 1};
  }
  const base::MonoTime ft = c.Now();
  if (sl.shown == base::MonoTime{}) {
    sl.shown = ft;
    holdLeases(slideDur);
  }
  const double t = std::chrono::duration<double>(ft - sl.shown) / std::chrono::duration<double>(slideDur);
  const float k = easeOut()(static_cast<float>(std::clamp(t, 0.0, 1.0)));
  // Less than half a point left also counts as finished. Over a width of 808 that is reached when
  // k passes about 0.9994, which can be before the time is up.
  const bool finished = t >= 1 || (1 - k) * sl.w < 0.5f;
  if (!finished) {
    c.AnimationFrame();
    return {&sl, k};
  }
  if (arrived) {
    slides.erase(it);
    return {nullptr, 1};
  }
  // At rest on the copy while the daemon has not confirmed: the frame at the deadline drops
  // it.
  c.After(holdMax - (now - sl.since));
  if (t >= 1) return {&sl, 1};
  // The distance is covered but the time is not, so frames go on until t reaches 1. After that
  // only the deadline wake-up remains.
  c.AnimationFrame();
  return {&sl, k};
}

void App::frozenPanes(ui::Context& c, const palette& pal, const proto::Session& s, const std::string& key, float x,
                      float w, float h) {
  const std::map<std::string, frac> rects = frozenRects(s);
  c.Key(key);
  ui::Box(c)
      .Absolute()
      .Left(0)
      .Top(0)
      .Width(w - 8)
      .Height(h)
      .Translate(x, 0)
      .Cache()
      .IgnoreInput(true)
      .Children([&] {
        // Both extents are 8 larger than the area and each card gives 8 back on its right and
        // bottom. With w 808, two halves span 0 to 396 and 404 to 800, which leaves an 8-point gap
        // and ends flush with the area.
        const double ew = w, eh = h + 8;
        for (const auto& p : s.Panes) {
          auto r = rects.find(p.ID);
          if (r == rects.end()) continue;
          const frac& f = r->second;
          const float left = roundPt(static_cast<float>(f.x * ew)), top = roundPt(static_cast<float>(f.y * eh));
          // The right edge is rounded by itself and the rounded left edge subtracted, so rounding
          // cannot pile up across neighbours. A pane narrower than the gap gets width 0, not a
          // negative one.
          const float width = std::max(0.0f, roundPt(static_cast<float>((f.x + f.w) * ew - 8)) - left);
          const float height = std::max(0.0f, roundPt(static_cast<float>((f.y + f.h) * eh - 8)) - top);
          c.Key("out-" + p.ID);
          ui::Element card = ui::Column(c)
                                 .Absolute()
                                 .Left(left)
                                 .Top(top)
                                 .Width(width)
                                 .Height(height)
                                 .Radius(12)
                                 .Clip()
                                 .Background(pal.card)
                                 .AlignItems(ui::Stretch);
          paned(card, pal);
          card.Children([&] {
            c.Key("head");
            ui::Row(c)
                .Height(44)
                .Shrink(0)
                .AlignItems(ui::Center)
                .Padding(0, 10, 0, 16)
                .Gap(8)
                .Children([&] {
                  paneIcon(c, pal, p, 14);
                  oneLine(c, p.PaneName(), 13, 600).TextColor(pal.text);
                });
            auto e = terms.find(p.ID);
            // A pane without a terminal keeps its card and heading and has an empty body.
            if (e == terms.end() || !e->second->term) return;
            c.Key("body");
            ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
              c.Key("term");
              // This is the terminal held in terms, not a copy: only the card's placement is
              // frozen. It is why pruneLeft keeps the terminals of a stored workspace until the
              // copy expires.
              vexa::terminal::View(c, e->second->term).Grow(1).MinHeight(0);
            });
          });
        }
      });
}

}  // namespace dravo::app

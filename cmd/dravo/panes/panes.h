#pragma once

// The pane area's records: rectangles in fractions of the work area, the tile motions, the
// optimistic split, the per-frame motion record, the cell measure, drop zones and the
// process-wide resize hold.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/timer.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// A rectangle in fractions of the work area, origin top left.
struct frac {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const frac&) const = default;
};

// A split node met while walking a tree: its path key, the node, its whole rectangle and
// where its line lies (x for a row split, y for a column split).
struct fracSplit {
  std::string key;
  proto::LayoutPtr l;
  frac r;
  double at = 0;
};

// The layout animation and its curve.
inline constexpr base::Duration motionLayoutDur = std::chrono::milliseconds(200);

// One card's motion from where it was to where it goes.
struct tileAnim {
  frac from, cur, to;
  base::MonoTime start{};
  bool spring = false;

  // Moves cur for now; the largest distance left in pixels, 0 once at rest.
  double step(base::MonoTime now, bool instant, double ew, double eh);
  double progress() const;
};

// The placeholder shown while a split is on its way.
struct splitGuess {
  std::string id;
  proto::LayoutPtr layout;
  int panes = 0;
};

// Where the drag ghost was, or the pane just dropped and where its ghost was.
struct paneGhost {
  std::string pane;
  frac at;
  base::MonoTime when{};
};

// The placeholder's id and where it was shown in the last frame.
struct guessShown {
  std::string id;
  frac at;
};

// What the pane area keeps from one frame to the next.
struct motionWatch {
  std::string view;
  std::string layout;
  std::optional<std::set<std::string>> last;
  std::set<std::string> now;
  std::set<std::string> placed;
  std::map<std::string, float> width;
  std::map<std::string, tileAnim> tiles;
  bool moved = false;
  std::string dragging;
  std::string top;
  paneGhost ghost;
  paneGhost landing;
  guessShown guess;

  // The nodes of the records of the frame before, taken again by this frame's: a frame of
  // the same panes makes no ids again.
  std::vector<std::set<std::string>::node_type> spareIds;
  std::vector<std::map<std::string, float>::node_type> spareWidths;
  // Adds id to one of the sets.
  void add(std::set<std::string>& to, const std::string& id) {
    // Ids mostly come in order, each after the last.
    auto at = to.empty() || *to.rbegin() < id ? to.end() : to.lower_bound(id);
    if (at != to.end() && *at == id) return;
    if (spareIds.empty()) {
      to.emplace_hint(at, id);
      return;
    }
    auto n = std::move(spareIds.back());
    spareIds.pop_back();
    n.value() = id;
    to.insert(at, std::move(n));
  }
  void setWidth(const std::string& id, float w) {
    auto at = width.lower_bound(id);
    if (at != width.end() && at->first == id) {
      at->second = w;
      return;
    }
    if (spareWidths.empty()) {
      width.emplace_hint(at, id, w);
      return;
    }
    auto n = std::move(spareWidths.back());
    spareWidths.pop_back();
    n.key() = id;
    n.mapped() = w;
    width.insert(at, std::move(n));
  }
  // Empties a set or the widths into the spares.
  void spare(std::set<std::string>& from) {
    while (!from.empty()) spareIds.push_back(from.extract(from.begin()));
  }
  void spareAllWidths() {
    while (!width.empty()) spareWidths.push_back(width.extract(width.begin()));
  }
};

// A tree's tiles laid over the area, kept while the tree, its ratios and the room stand, so
// that a frame of the same tiles is not laid out again. The tree is held, so that no other
// tree's nodes take its nodes' places; a divider drag changes ratios in place.
struct tilePlan {
  proto::LayoutPtr tree;
  std::string session;
  frac room;
  std::vector<double> ratios;  // of the splits, in their order
  std::map<std::string, frac> target, from, shown;
  std::vector<fracSplit> splits;

  // Whether the plan was laid for tree over room in that session, at the splits' ratios now.
  bool holds(const proto::LayoutPtr& t, const std::string& sid, const frac& r) const {
    if (!tree || tree != t || room != r || session != sid || ratios.size() != splits.size()) return false;
    for (size_t i = 0; i < splits.size(); i++) {
      if (splits[i].l->Ratio != ratios[i]) return false;
    }
    return true;
  }
  // Keeps what was laid for t over r, with the splits' ratios as they are.
  void keep(const proto::LayoutPtr& t, const std::string& sid, const frac& r) {
    tree = t;
    session = sid;
    room = r;
    ratios.clear();
    for (const fracSplit& sp : splits) ratios.push_back(sp.l->Ratio);
  }
};

// A session's layout signature, kept while its tree, the tree's ratios, its zoom and its count
// of panes stand; the tree is held, as in tilePlan.
struct sigKeep {
  proto::LayoutPtr tree;
  std::vector<std::pair<const proto::Layout*, double>> ratios;
  std::string zoomed;
  size_t panes = 0;
  std::string sig;
};

// The cached terminal cell for one font, line factor and scale, in points.
struct cellSize {
  float w = 0, h = 0;
  std::string family;
  float size = 0;
  int weight = 0;
  float line = 0;
  float scale = 0;
};

// Where a pane dragged over a card lands: 0 none, 1 left, 2 right, 3 up, 4 down, 5 swap.
enum dropZone : int { zoneNone = 0, zoneLeft, zoneRight, zoneUp, zoneDown, zoneSwap };

// The drag payload of a pane header's grip.
struct paneDrag {
  std::string session;
  std::string pane;
};

// The match key of a pane's card, so that the card is known again across frames and parents.
struct paneMatch {
  std::string pane;
  bool operator==(const paneMatch&) const = default;
};

// A workspace switch sliding the old panes out and the new ones in.
struct wsSlide {
  proto::Session from;  // the view that slides out
  int to = 0;           // the target workspace
  float dir = 0;        // -1 towards a lower number, +1 otherwise
  float w = 0, h = 0;   // the slide distance (the area's width + 8) and the area's height
  base::MonoTime since{};
  base::MonoTime shown{};  // the first drawn frame; zero until then
  std::shared_ptr<proto::Session> incoming;  // the target as last left, before the daemon answers
};

// The drop zone for a pointer at (x, y) over a card of that size.
dropZone zoneAt(float x, float y, float w, float h);

// The layout signature of a session: what a change of it animates.
std::string layoutSig(const proto::Session& s);
// The same, from what k kept for the session's tree when nothing it was made of changed.
const std::string& layoutSig(sigKeep& k, const proto::Session& s);

// Lays the tree l out over r: targets in out, start rectangles of fresh panes in from, the
// splits in pre-order.
void layoutFracs(const proto::LayoutPtr& l, const frac& r, const std::string& key,
                 const std::function<bool(const std::string&)>& fresh, std::map<std::string, frac>& out,
                 std::map<std::string, frac>& from, std::vector<fracSplit>& splits);

// A tile's shown rectangle in pixels of a box counted ew × eh (the box and its gap): every
// tile gives up the gap at its right and bottom.
vexa::ui::Rect tilePixels(const frac& f, double ew, double eh);

// The new pane's estimated grid when a pane of cols × rows in a card of box splits.
std::pair<int64_t, int64_t> splitGrid(int64_t cols, int64_t rows, bool down, const vexa::ui::Rect& box);

// Decimal text, with a leading "-" for negative numbers.
std::string itoa(int64_t n);

// v points rounded up to whole device pixels at scale, at least one, back in points; a
// twentieth of a pixel over a whole one still counts as that one.
float wholePixels(float v, float scale);

class gated;

// A pane's resize report: columns, rows, cell width and cell height in pixels.
using leaseSize = std::array<int, 4>;

// Pane resizes held while things move, so that each stream sends only its last size once
// the motion has ended. Holds and releases come from the UI thread, resizes from the
// terminals' connections and the flush from its timer; the lock guards all three.
class leaseHold : public std::enable_shared_from_this<leaseHold> {
 public:
  leaseHold(base::Clock& clock, base::Scheduler& sched) : clock_(clock), sched_(sched) {}

  // Holds until at least now + d; a shorter hold never cuts a longer one.
  void hold(base::Duration d);
  // Ends the hold 40 ms from now, whatever it was.
  void release();
  // Keeps the gate's size while a hold lasts (a later size replaces an earlier one); false
  // when nothing is held.
  bool held(const std::weak_ptr<gated>& gate, leaseSize size);
  // The timer's work: sends what was held once the hold has passed, else waits on.
  void flush();
  base::MonoTime until() const;

 private:
  // With mu_ held.
  void armLocked(base::Duration d);

  base::Clock& clock_;
  base::Scheduler& sched_;
  mutable std::mutex mu_;
  base::MonoTime until_{};                                                    // under mu_
  std::map<std::weak_ptr<gated>, leaseSize, std::owner_less<>> pending_;  // under mu_
  base::Timer timer_;                                                         // under mu_
};

// The width of the centred look card in a work row that wide, and of the drawer for a chosen
// width (0: automatic).
float lookWidth(float row);
float drawerWidth(float chosen, float row);

}  // namespace dravo::app

template <>
struct std::hash<dravo::app::paneMatch> {
  size_t operator()(const dravo::app::paneMatch& m) const { return std::hash<std::string>{}(m.pane); }
};

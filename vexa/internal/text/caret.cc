// Carets, hit testing and selection over a laid-out text: a logical family with one caret x
// per rune index, and a bidirectional family with affinities and visual caret stops. The
// tables are computed on a line's first query, once.

#include <algorithm>
#include <cmath>

#include "vexa/internal/text/layout.h"

namespace vexa::text {
namespace {

// The horizontal extent of a cluster and the runes it stands for. x0 is the left edge in both
// directions; rtl tells that the logical start lies at x1.
struct cluster {
  float x0 = 0, x1 = 0;
  int start = 0, runes = 0;
  bool rtl = false;
};

// A maximal run of consecutive glyphs with the same cluster and rune count; clusters of no
// rune (such as a soft hyphen that did not break) are left out.
template <class F>
void eachCluster(const Line& L, F&& fn) {
  const auto& gs = L.Glyphs;
  for (size_t i = 0; i < gs.size();) {
    size_t j = i;
    cluster c{gs[i].X, gs[i].X + gs[i].Advance, gs[i].Cluster, gs[i].Runes, gs[i].RTL};
    while (j < gs.size() && gs[j].Cluster == gs[i].Cluster && gs[j].Runes == gs[i].Runes) {
      c.x0 = std::min(c.x0, gs[j].X);
      c.x1 = std::max(c.x1, gs[j].X + gs[j].Advance);
      ++j;
    }
    if (c.runes >= 1) fn(c);
    i = j;
  }
}

// x at fraction k / runes of a cluster, from its logical start.
float at(const cluster& c, int k) {
  if (k == 0) return c.rtl ? c.x1 : c.x0;  // most clusters are one rune: no division
  // A cluster of two runes from 10 to 20 has its inner caret at 15. Right to left, k = 0 gives 20
  // and k = 2 gives 10.
  float t = (c.x1 - c.x0) * static_cast<float>(k) / static_cast<float>(c.runes);
  return c.rtl ? c.x1 - t : c.x0 + t;
}

// A few rectangles on the stack before any allocation.
class pieces {
 public:
  void push(const Rect& r) {
    if (n_ < 16) {
      fixed_[n_++] = r;
    } else {
      // The seventeenth rectangle copies the first sixteen over, so data() stays contiguous. It
      // also changes address then, so a pointer or reference taken earlier must not be used after
      // a push.
      if (more_.empty()) more_.assign(fixed_, fixed_ + 16);
      more_.push_back(r);
      ++n_;
    }
  }
  size_t size() const { return n_; }
  Rect* data() { return n_ <= 16 ? fixed_ : more_.data(); }
  Rect& back() { return data()[n_ - 1]; }

 private:
  Rect fixed_[16];
  std::vector<Rect> more_;
  size_t n_ = 0;
};

}  // namespace

int Layout::lineByIndex(int index) const {
  const int n = static_cast<int>(Lines.size());
  for (int i = 0; i < n; ++i) {
    const Line& L = Lines[static_cast<size_t>(i)];
    if (L.End > index) return i;
    if (L.End == index && (i == n - 1 || Lines[static_cast<size_t>(i + 1)].Start > index)) return i;
  }
  return n - 1;
}

// A y above the text gives the first line and one below it the last.
int Layout::lineByY(float y) const {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (y < Lines[i].Y + Lines[i].Height) return static_cast<int>(i);
  }
  return static_cast<int>(Lines.size()) - 1;
}

int Layout::LineAt(int index) const { return Lines.empty() ? -1 : lineByIndex(index); }

// Gives End - Start + 1 positions, filled in falling order of preference: a cluster's own runes,
// the far edge of the first cluster ending there, then the next position's caret. The table is
// kept, so later changes to the line's glyphs do not reach it.
const std::vector<float>& Layout::lineCarets(int line) const {
  lineCache& c = caches_[static_cast<size_t>(line)];
  c.caretsOnce.Do([&] {
    const Line& L = Lines[static_cast<size_t>(line)];
    const int n = L.End - L.Start;
    std::vector<float> carets(static_cast<size_t>(n + 1), 0);
    // The marks of lines shorter than 256 runes stay on the stack: set by a cluster's runes,
    // and the first cluster ending at each position with its far edge.
    uint8_t near[256], nearEnds[256];
    // Left unset: an edge is read only where the matching ended mark is 1.
    float nearEdges[256];
    std::vector<uint8_t> far, farEnds;
    std::vector<float> farEdges;
    uint8_t* set = near;
    uint8_t* ended = nearEnds;
    float* edge = nearEdges;
    if (n + 1 > 256) {
      far.resize(static_cast<size_t>(n + 1));
      farEnds.resize(static_cast<size_t>(n + 1));
      farEdges.resize(static_cast<size_t>(n + 1));
      set = far.data();
      ended = farEnds.data();
      edge = farEdges.data();
    }
    std::fill(set, set + n + 1, uint8_t{0});
    std::fill(ended, ended + n + 1, uint8_t{0});
    eachCluster(L, [&](const cluster& cl) {
      for (int j = 0; j < cl.runes; ++j) {
        int p = cl.start + j - L.Start;
        if (p < 0 || p > n) continue;
        carets[static_cast<size_t>(p)] = at(cl, j);
        set[p] = 1;
      }
      int p = cl.start + cl.runes - L.Start;
      if (p < 0 || p > n || ended[p]) return;
      edge[p] = cl.rtl ? cl.x0 : cl.x1;
      ended[p] = 1;
    });
    // A position no cluster starts at takes the edge of the first cluster ending there.
    for (int p = 0; p <= n; ++p) {
      if (set[p] || !ended[p]) continue;
      carets[static_cast<size_t>(p)] = edge[p];
      set[p] = 1;
    }
    const float endEdge = L.RTL ? L.X : L.X + L.Width;
    // Backward, so a whole gap takes the caret after it: if positions 1 and 2 are unset and 3 is
    // at 30, both become 30. An unset last position takes the line's end edge.
    for (int p = n; p >= 0; --p) {
      if (set[static_cast<size_t>(p)]) continue;
      carets[static_cast<size_t>(p)] = p < n && set[static_cast<size_t>(p + 1)] ? carets[static_cast<size_t>(p + 1)] : endEdge;
      set[static_cast<size_t>(p)] = true;
    }
    c.carets = std::move(carets);
  });
  return c.carets;
}

const std::vector<int>& Layout::boundaries() const {
  boundariesOnce_.Do([&] {
    Boundaries b;
    b.Reset(Runes);
    boundaries_ = b.graphemes();
  });
  return boundaries_;
}

// Builds the stops a caret can take on a line, sorted by x, along with the upstream caret table. A
// boundary between two clusters gets an Upstream stop at the end of the first and a Downstream
// stop at the start of the second; these coincide in plain text and part where the direction
// changes. The nested tables never call back here, which keeps the once guards from waiting on
// themselves.
const std::vector<caretStop>& Layout::visualStops(int line) const {
  lineCache& c = caches_[static_cast<size_t>(line)];
  c.stopsOnce.Do([&] {
    const std::vector<int>& bounds = boundaries();
    const std::vector<float>& carets = lineCarets(line);
    const Line& L = Lines[static_cast<size_t>(line)];
    auto isBoundary = [&](int i) { return std::binary_search(bounds.begin(), bounds.end(), i); };
    std::vector<float> upstream = carets;
    std::vector<caretStop> stops;
    std::vector<bool> seen(static_cast<size_t>(L.End - L.Start + 1), false);
    eachCluster(L, [&](const cluster& cl) {
      for (int k = 0; k <= cl.runes; ++k) {
        int idx = cl.start + k;
        if (!isBoundary(idx)) continue;
        float x = at(cl, k);
        // The direction of movement that crosses the cluster to reach this edge: 1 for its right
        // edge, -1 for its left, 0 inside. Hence the sign flips for right-to-left clusters.
        int arrival = k == 0 ? -1 : k == cl.runes ? 1 : 0;
        if (cl.rtl) arrival = -arrival;
        bool inLine = idx >= L.Start && idx <= L.End;
        if (k == cl.runes && inLine) upstream[static_cast<size_t>(idx - L.Start)] = x;
        stops.push_back(caretStop{{idx, k == cl.runes ? Upstream : Downstream}, x, arrival});
        if (inLine) seen[static_cast<size_t>(idx - L.Start)] = true;
      }
    });
    // Boundaries no cluster touches still get a stop, at their logical caret.
    for (int g : bounds) {
      if (g < L.Start || g > L.End || seen[static_cast<size_t>(g - L.Start)]) continue;
      stops.push_back(caretStop{{g, Downstream}, carets[static_cast<size_t>(g - L.Start)], 0});
    }
    // PositionAt and MoveCaret read elements without checking, so the list must never be empty.
    if (stops.empty()) stops.push_back(caretStop{{L.Start, Downstream}, L.X, 0});
    std::stable_sort(stops.begin(), stops.end(),
                     [](const caretStop& a, const caretStop& b) { return a.x < b.x; });
    c.upstream = std::move(upstream);
    c.stops = std::move(stops);
  });
  return c.stops;
}

const std::vector<float>& Layout::upstreamCarets(int line) const {
  // Called for its side effect: it fills the upstream table.
  visualStops(line);
  return caches_[static_cast<size_t>(line)].upstream;
}

caretPos Layout::Caret(int index) const {
  if (Lines.empty()) return {};
  index = std::clamp(index, 0, static_cast<int>(Runes.size()));
  int li = lineByIndex(index);
  const Line& L = Lines[static_cast<size_t>(li)];
  const std::vector<float>& cs = lineCarets(li);
  // An index in a gap before the line found, such as a dropped line break, clamps to the line's
  // start.
  int k = std::clamp(index - L.Start, 0, static_cast<int>(cs.size()) - 1);
  return {cs[static_cast<size_t>(k)], L.Y, L.Height};
}

int Layout::IndexAt(float x, float y) const {
  if (Lines.empty()) return 0;
  int li = lineByY(y);
  const std::vector<float>& cs = lineCarets(li);
  size_t best = 0;
  for (size_t k = 1; k < cs.size(); ++k) {
    // On a tie the lower index stays.
    if (std::fabs(cs[k] - x) < std::fabs(cs[best] - x)) best = k;
  }
  return Lines[static_cast<size_t>(li)].Start + static_cast<int>(best);
}

// Adds the selected rectangles to dst, line by line, taking start and end in either order. With
// on, the selection runs past the end of the text, so the last line gets an end strip too.
std::vector<Rect>& Layout::AppendSelection(std::vector<Rect>& dst, int start, int end, bool on) const {
  int a = std::min(start, end), b = std::max(start, end);
  if (on) b = static_cast<int>(Runes.size()) + 1;
  const float size = Params.Style.FontSize();
  const size_t before = dst.size();
  for (size_t li = 0; li < Lines.size(); ++li) {
    const Line& L = Lines[li];
    if (L.End < a || L.Start >= b) continue;
    pieces ps;
    bool any = false;
    eachCluster(L, [&](const cluster& cl) {
      int lo = std::max(a, cl.start), hi = std::min(cl.start + cl.runes, b);
      if (lo >= hi) return;
      // A partly selected cluster is cut in proportion. Of three runes from 0 to 30, selecting the
      // last two gives 10 to 30, or 0 to 20 right to left.
      float t0 = static_cast<float>(lo - cl.start) / static_cast<float>(cl.runes);
      float t1 = static_cast<float>(hi - cl.start) / static_cast<float>(cl.runes);
      if (cl.rtl) std::tie(t0, t1) = std::pair{1 - t1, 1 - t0};
      float left = cl.x0 + (cl.x1 - cl.x0) * t0, right = cl.x0 + (cl.x1 - cl.x0) * t1;
      if (any) {
        Rect& prev = ps.back();
        if (left - 0.01f <= prev.X + prev.W && left + 0.01f >= prev.X) {
          prev.W = std::max(prev.X + prev.W, right) - prev.X;
          return;
        }
      }
      ps.push(Rect{left, L.Y, right - left, L.Height});
      any = true;
    });
    bool last = li + 1 == Lines.size();
    // A line whose end is selected shows a strip a third of the font size wide when runes are
    // skipped before the next line. A plain wrap, where the next line starts at the same index,
    // shows none.
    if (a <= L.End && L.End < b &&
        ((!last && Lines[li + 1].Start > L.End) || (last && on))) {
      float x = L.RTL ? L.X - size / 3 : L.X + L.Width;
      ps.push(Rect{x, L.Y, size / 3, L.Height});
    }
    Rect* p = ps.data();
    std::stable_sort(p, p + ps.size(), [](const Rect& r, const Rect& s) { return r.X < s.X; });
    for (size_t k = 0; k < ps.size(); ++k) {
      const Rect& r = p[k];
      if (r.W <= 0) continue;
      // Joins only rectangles of this call, never those already in dst.
      if (dst.size() > before) {
        Rect& q = dst.back();
        if (q.Y == r.Y && r.X - 0.01f <= q.X + q.W) {
          q.W = std::max(q.X + q.W, r.X + r.W) - q.X;
          continue;
        }
      }
      dst.push_back(r);
    }
  }
  return dst;
}

std::vector<Rect> Layout::Selection(int start, int end) const {
  std::vector<Rect> out;
  AppendSelection(out, start, end, false);
  return out;
}

std::vector<Rect> Layout::SelectionOn(int start, int end, bool on) const {
  std::vector<Rect> out;
  AppendSelection(out, start, end, on);
  return out;
}

std::vector<Rect> Layout::SelectionVisual(int start, int end, bool on) const {
  return SelectionOn(start, end, on);
}

int Layout::caretLine(CaretPosition p) const {
  int li = lineByIndex(p.Index);
  if (p.Affinity == Upstream && li > 0) {
    const Line& L = Lines[static_cast<size_t>(li)];
    if (p.Index == L.Start && p.Index == Lines[static_cast<size_t>(li - 1)].End) return li - 1;
  }
  return li;
}

caretPos Layout::CaretAt(CaretPosition p) const {
  if (Lines.empty()) return {};
  p.Index = std::clamp(p.Index, 0, static_cast<int>(Runes.size()));
  int li = caretLine(p);
  const Line& L = Lines[static_cast<size_t>(li)];
  visualStops(li);
  const std::vector<float>& cs = p.Affinity == Upstream ? upstreamCarets(li) : lineCarets(li);
  int k = std::clamp(p.Index - L.Start, 0, static_cast<int>(cs.size()) - 1);
  return {cs[static_cast<size_t>(k)], L.Y, L.Height};
}

CaretPosition Layout::PositionAt(float x, float y) const {
  if (Lines.empty()) return {};
  const std::vector<caretStop>& stops = visualStops(lineByY(y));
  size_t best = 0;
  for (size_t k = 1; k < stops.size(); ++k) {
    float d = std::fabs(stops[k].x - x), bd = std::fabs(stops[best].x - x);
    // At equal distance Downstream wins for the same index; between different indices the stop
    // further left stays.
    if (d < bd || (d == bd && stops[k].position.Index == stops[best].position.Index &&
                   stops[k].position.Affinity == Downstream)) {
      best = k;
    }
  }
  return stops[best].position;
}

// Moves one stop left or right on screen; only the sign of direction counts. The nearest stop
// clearly beyond the current x sets the target, and among stops sharing that x the one whose
// arrival matches is taken. At either end of the text p comes back unchanged.
CaretPosition Layout::MoveCaret(CaretPosition p, int direction) const {
  if (direction == 0 || Lines.empty()) return p;
  const int arrival = direction < 0 ? -1 : 1;
  int li = caretLine(CaretPosition{std::clamp(p.Index, 0, static_cast<int>(Runes.size())), p.Affinity});
  float x = CaretAt(p).x;
  // Among the stops at the target x, the one a move in this direction lands on.
  auto choose = [&](const std::vector<caretStop>& stops, float target) {
    const caretStop* last = nullptr;
    for (const caretStop& s : stops) {
      if (std::fabs(s.x - target) > 0.01f) continue;
      if (s.arrival == arrival) return s.position;
      last = &s;
    }
    return last ? last->position : p;
  };
  const std::vector<caretStop>& stops = visualStops(li);
  if (arrival < 0) {
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
      if (it->x < x - 0.001f) return choose(stops, it->x);
    }
  } else {
    for (const caretStop& s : stops) {
      if (s.x > x + 0.001f) return choose(stops, s.x);
    }
  }
  // Moving left leads to the following line when this one is right to left, and to the previous
  // one otherwise. The caret enters at the side it comes from, so a leftward move lands on the
  // rightmost stop.
  int next = Lines[static_cast<size_t>(li)].RTL ? li - arrival : li + arrival;
  if (next < 0 || next >= static_cast<int>(Lines.size())) return p;
  const std::vector<caretStop>& ns = visualStops(next);
  return choose(ns, arrival < 0 ? ns.back().x : ns.front().x);
}

// Turns the stretch on screen between two carets into logical ranges. Mixed directions can give
// several ranges, since neighbours on screen need not be neighbours in the text.
std::vector<Range> Layout::SelectionRanges(CaretPosition a, CaretPosition b) const {
  std::vector<Range> out;
  if (Lines.empty()) return out;
  a.Index = std::clamp(a.Index, 0, static_cast<int>(Runes.size()));
  b.Index = std::clamp(b.Index, 0, static_cast<int>(Runes.size()));
  int la = caretLine(a), lb = caretLine(b);
  float xa = CaretAt(a).x, xb = CaretAt(b).x;
  if (lb < la) {
    std::swap(la, lb);
    // Each x must follow its line in the swap, or the end lines would be cut at the wrong caret.
    std::swap(xa, xb);
  }
  const std::vector<int>& bounds = boundaries();
  for (int li = la; li <= lb; ++li) {
    const Line& L = Lines[static_cast<size_t>(li)];
    float lo, hi;
    if (la == lb) {
      lo = std::min(xa, xb), hi = std::max(xa, xb);
    } else if (li == la) {
      // The first line is selected from the caret to its end in reading direction, which is
      // leftward in a right-to-left line; the last line mirrors this.
      lo = L.RTL ? L.X : xa, hi = L.RTL ? xa : L.X + L.Width;
    } else if (li == lb) {
      lo = L.RTL ? xb : L.X, hi = L.RTL ? L.X + L.Width : xb;
    } else {
      lo = L.X, hi = L.X + L.Width;
    }
    auto first = std::lower_bound(bounds.begin(), bounds.end(), L.Start);
    for (auto it = first; it != bounds.end() && it + 1 != bounds.end() && *(it + 1) <= L.End; ++it) {
      int g0 = *it, g1 = *(it + 1);
      // Downstream for the start and Upstream for the end give the grapheme's own two edges, even
      // next to a change of direction or a wrap.
      float e0 = CaretAt({g0, Downstream}).x, e1 = CaretAt({g1, Upstream}).x;
      float l = std::min(e0, e1), r = std::max(e0, e1);
      if (r - l > 0 && l >= lo - 0.01f && r <= hi + 0.01f) out.push_back(Range{g0, g1});
    }
    // Runes between two lines, such as a line break, have no width to test and are added whole.
    if (li < lb && L.End < Lines[static_cast<size_t>(li + 1)].Start) {
      out.push_back(Range{L.End, Lines[static_cast<size_t>(li + 1)].Start});
    }
  }
  std::sort(out.begin(), out.end(), [](const Range& x, const Range& y) { return x.Start < y.Start; });
  std::vector<Range> merged;
  for (const Range& r : out) {
    // Touching ranges join as well: 0 to 1, 1 to 2 and 4 to 5 become 0 to 2 and 4 to 5.
    if (!merged.empty() && r.Start <= merged.back().End) {
      merged.back().End = std::max(merged.back().End, r.End);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace vexa::text

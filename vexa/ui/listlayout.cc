// Measuring and placing the rows of a virtual list: the start row by scroll request or
// anchor, filling the view (building late rows when the estimates were short), settling and
// aligning short content, the follow glide, overscan, the synthetic scroll offset, sticky
// headers, and the record the next build pass starts from.

#include <algorithm>
#include <cmath>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/list.h"
#include "vexa/ui/listseams.h"

namespace vexa::ui {

node* buildRow(listFrame& f, int i);

namespace {

constexpr size_t buildCap = 4096;  // rows one pass may build

// One layout of one list: the frame, the geometry of step 4 and the window of placed rows.
struct listLayout {
  listFrame& f;
  ListState& s;
  engine& rt;
  node* e;
  float cw = 0;
  // top and bottom are the edges inside the borders, where rows become visible. padTop is the
  // position below border and padding where row 0 rests, while padBottom is a thickness.
  double gap = 0, padTop = 0, top = 0, padBottom = 0, bottom = 0, H = 0;
  int n = 0;
  // The placed window is lo to hi inclusive. yLo and yHi are the tops of those two rows, so the
  // window ends at yHi + height(hi).
  int lo = 0, hi = 0;
  double yLo = 0, yHi = 0;

  double height(int i) { return s.heights.height(i); }
  double topOf(int i) { return s.heights.top(i, gap); }

  // A row's margins are part of its slot: a row the application styled itself may have them.
  void measure(node* row, int i) { s.heights.set(i, heightAt(row, cw - marginX(row), unbounded) + marginY(row)); }

  // Builds row i during layout unless this pass already has it. The context's parent and theme are
  // swapped for the call and then put back. The entry in f.at assumes that buildRow() appended the
  // row at the end of f.rows. False means that the cap is reached, and callers must do without the
  // row.
  bool ensure(int i) {
    if (f.at.contains(static_cast<uint64_t>(i))) return true;
    if (f.rows.size() >= buildCap) return false;
    context& c = *f.c;
    node* parent = c.parent;
    const Theme* theme = c.theme;
    c.parent = e;
    c.theme = f.theme;
    rt.late = true;
    node* row = buildRow(f, i);
    c.parent = parent;
    c.theme = theme;
    f.at[static_cast<uint64_t>(i)] = static_cast<int>(f.rows.size() - 1);
    measure(row, i);
    return true;
  }

  void fill() {
    while (hi < n - 1 && yHi + height(hi) + gap < bottom && ensure(hi + 1)) {
      yHi += height(hi) + gap;
      hi++;
    }
    while (lo > 0 && yLo > top && ensure(lo - 1)) {
      lo--;
      // The new row was measured when it was built, so its real height is subtracted and the rows
      // below it keep their places.
      yLo -= height(lo) + gap;
    }
  }

  void move(double d) {
    yLo += d;
    yHi += d;
  }

  double glideToEnd(double C);
  node* pinHeader(int first);
};

// Shifts the placed rows by a lag that runs down to 0, so that content added at the end glides in.
// C is the content height. The result is the shift applied, which the caller takes out again when
// it decides whether the list is at its end.
double listLayout::glideToEnd(double C) {
  base::MonoTime now = f.c->now;
  if (!s.FollowAnimation || !s.following || s.req.set || hi != n - 1 || rt.reduceMotion() || instantFrame(rt)) {
    s.followLag = channel{};
    s.follow = followMark{};
    s.followFrame = 0;
    return 0;
  }
  // A list can be laid out more than once in a frame. Later layouts start again from the lag and
  // the mark saved by the first, or the same new rows would be counted twice.
  if (s.followFrame == rt.frame) {
    s.followLag = s.followBase;
  } else {
    if (s.followLag.at == base::MonoTime{}) s.followLag.at = now;
    s.followLag.advance(now);
    s.followBase = s.followLag;
    s.followFrame = rt.frame;
    s.followWas = s.follow;
  }
  bool hugs = std::abs(H - C) < 0.5;
  const followMark& was = s.followWas;
  if (was.seen && was.width == s.width) {
    int prev = was.row;
    bool ok = prev < n;
    if (s.Key && !was.key.empty()) {
      prev = s.find(was.key, prev, n);
      ok = prev >= 0;
    }
    if (ok) {
      // d is what was added below the row that used to be last. With no gap, a last row of 40
      // followed by a new one of 30 gives 70 - 40 = 30.
      double d = topOf(n) - topOf(prev) - was.below;
      if (std::abs(d) < 0.5) d = 0;
      double h0 = was.height;
      // The earlier height counts only if the list was as tall as its content and has since moved
      // towards the present content height. Otherwise h0 becomes H, so a mere resize of the view
      // starts no glide.
      bool follows = was.hugs && ((0.5 < H - h0 && H - h0 <= C - h0 + 0.5) || (C - h0 - 0.5 <= H - h0 && H - h0 < -0.5));
      if (!follows) h0 = H;
      Align align = e->ls.justify;
      // m is the content's offset before the change and c the offset now; their difference is the
      // jump to hide. With H 300, C 500 and d 30, m is 300 - 470 = -170 and c is -200, so the lag
      // grows by 30 and the rows start where they were.
      double m = h0 < C - d || align == End ? h0 - (C - d) : align == Center ? (h0 - (C - d)) / 2 : 0;
      double c = H < C || align == End ? H - C : align == Center ? (H - C) / 2 : 0;
      m -= c;
      if (std::abs(m) > 0.5) {
        s.followLag.value = std::clamp(s.followLag.value + m, -H, H);
        s.followLag.headFor(0, *s.FollowAnimation, now);
      }
      hugs = hugs || (was.hugs && (d != 0 || follows));
    } else {
      // The row that was last is gone, so there is nothing to measure the movement from.
      s.followLag.restAt(0, now);
    }
  }
  s.follow = followMark{true, n - 1, s.Key ? f.keyOf(n - 1) : RowKey(), topOf(n) - topOf(n - 1), C, H, s.width, hugs};
  if (s.followLag.busy()) rt.animating = true;
  double lag = s.followLag.value;
  if (std::abs(lag) > 0.01) {
    move(lag);
    // A positive lag moves the rows down and can uncover space at the top, which needs more rows.
    fill();
  }
  return lag;
}

node* listLayout::pinHeader(int first) {
  int hh = s.headerAbove(first, n);
  if (hh < 0) return nullptr;
  listRow* fr = f.built(first);
  if (!fr) return nullptr;
  listRow* h = f.built(hh);
  if (!h) {
    if (!ensure(hh)) return nullptr;
    h = f.built(hh);
    // ensure() appends to f.rows, which can move its entries, so the pointer is fetched again.
    fr = f.built(first);
    h->y = fr->y - (topOf(first) - topOf(hh));
  }
  double size = height(hh);
  double y = std::max(h->y, top);
  for (int j = std::max(hh, first) + 1; j <= hi; j++) {
    if (!f.header(j)) continue;
    // The next header pushes the pinned one out: with a size of 24 and the next header at 10, the
    // pinned one goes to -14.
    if (listRow* next = f.built(j)) y = std::min(y, next->y - size);
    break;
  }
  if (y == h->y) return nullptr;
  h->y = y;
  return h->e;
}

void remember(listFrame& f, int first, int last, bool atEnd, double scroll) {
  ListState& s = *f.s;
  engine& rt = *f.c->rt;
  int n = f.n;
  if (s.read && (first != s.first || last != s.last || atEnd != s.atEnd)) rt.animating = true;
  s.laidOut = true;
  s.wroteY = scroll;
  // A scroll request serves one layout; the next one starts from the anchor unless the list is
  // following its end.
  s.req = listRequest{};
  s.read = false;
  s.first = first;
  s.last = last;
  s.atEnd = atEnd;
  s.following = atEnd && s.FollowEnd;
  s.anchor = std::max(first, 0);
  s.anchorKey = RowKey();
  if (n > 0) {
    if (s.Key && !s.KeepOffset) s.anchorKey = f.keyOf(s.anchor);
  } else {
    s.inset = 0;
  }
  s.selKey = RowKey();
  s.pivotKey = RowKey();
  if (f.selectable()) {
    int cur = f.currentRow();
    s.selRow = cur;
    if (s.Key && cur >= 0 && cur < n) s.selKey = f.keyOf(cur);
  }
  s.pivotRow = s.pivot;
  if (s.Key && s.Selection && s.pivot >= 0 && s.pivot < n) s.pivotKey = f.keyOf(s.pivot);
  // These ids let the drag code find the row under the pointer and tell whether the pressed row is
  // still built.
  s.rows.clear();
  for (const listRow& r : f.rows) *s.rows.insert(r.e->id).first = listRowID{r.i, r.key};
}

void mirror(state* st) {
  if (!st->track) return;
  st->track->X = static_cast<float>(st->scrollX);
  st->track->Y = static_cast<float>(st->scrollY);
}

}  // namespace

void layoutList(node* e, float w, float h) {
  listFrame& f = *e->list;
  ListState& s = *f.s;
  engine& rt = *e->c->rt;
  state* st = e->st;
  const float* pad = e->ls.pad;
  const float* bd = e->ls.border;
  listLayout L{f, s, rt, e};
  L.cw = std::max(0.0f, w - padX(e));
  if (e->flags & flagScrollX) L.cw = std::max(L.cw, e->rare().rowMinW);
  if (f.grid && f.gridFit.cols > 0) {
    // The builder split the items by an older width: the next build uses the count this one holds.
    const gridFitRecord& g = f.gridFit;
    // One gap is added on both sides because n columns have n - 1 gaps: (300 + 10) / (90 + 10) =
    // 3.1 gives 3 columns, which take 290.
    double fits = std::floor((static_cast<double>(L.cw) + g.gap) / (static_cast<double>(g.minW) + g.gap));
    int cols = fits >= 1 && std::isfinite(fits) ? static_cast<int>(std::min(fits, 1e9)) : 1;
    if (cols != g.cols) rt.animating = true;
  }
  if (L.cw != s.width) {
    // Heights were measured at the old width, and wrapped content may be taller or shorter at the
    // new one.
    s.heights.forget();
    s.width = L.cw;
  }
  L.gap = std::max(0.0f, e->ls.gapY);
  L.padTop = bd[sideTop] + pad[sideTop];
  L.top = bd[sideTop];
  L.padBottom = pad[sideBottom] + bd[sideBottom];
  L.bottom = h - bd[sideBottom];
  L.H = h;
  s.gap = L.gap;
  s.padTop = L.padTop;
  s.border = L.top;
  st->list = &s;
  int n = L.n = f.n;
  double H = L.H;
  const float left = bd[sideLeft] + pad[sideLeft];

  // Rows of an earlier layout of this pass may have been pinned out of flow.
  for (node* c = e->first; c; c = c->next) {
    if (c->listRow) c->flags &= ~flagAbsolute;
  }

  if (n == 0) {
    auto [bw, bh] = boxLayout(e, L.cw, unbounded, true);
    (void)bw;
    e->contentW = static_cast<double>(L.cw) + padX(e);
    e->contentH = padY(e) + std::max(static_cast<double>(bh), std::max(0.0, static_cast<double>(h) - padY(e)));
    layoutAbsolute(e);
    e->setRare().scrollBase = 0;
    // An empty list counts as being at its end, so with FollowEnd the first rows to arrive are
    // placed from the bottom.
    remember(f, 0, -1, true, st->scrollY);
    return;
  }

  f.at.clear();
  for (size_t k = 0; k < f.rows.size(); k++) {
    // f.at must be complete before the first ensure(), which would otherwise build a row a second
    // time.
    f.at[static_cast<uint64_t>(f.rows[k].i)] = static_cast<int>(k);
    L.measure(f.rows[k].e, f.rows[k].i);
  }

  // The start row and its top.
  const listRequest q = s.req;
  int a = 0;
  double y = 0;
  if ((q.set && q.end) || (!q.set && s.following)) {
    a = n - 1;
    L.ensure(a);
    y = H - L.padBottom - L.height(a);
  } else if (q.set && q.offset) {
    if (q.hint) {
      a = std::clamp(q.row, 0, n - 1);
      y = L.topOf(a) + L.padTop - q.y;
    } else {
      // Finds the row at the inside of the top border once scrolled to q.y: with a border of 1,
      // padTop 9 and q.y 100, that is the offset 92 among the rows.
      a = s.heights.rowAt(std::max(0.0, s.border + q.y - s.padTop), L.gap);
      y = s.padTop + L.topOf(a) - q.y;
    }
    L.ensure(a);
  } else if (q.set) {
    a = std::clamp(q.row, 0, n - 1);
    L.ensure(a);
    double rh = L.height(a);
    double topEdge = L.top, limit = L.padTop;
    if (s.Header && !f.header(a)) {
      int hh = s.headerAbove(a, n);
      if (hh >= 0 && L.ensure(hh)) {
        topEdge = L.top + L.height(hh);
        limit = std::max(L.padTop, topEdge);
      }
    }
    if (q.near) {
      // cur is where the row would lie if nothing scrolled. A row that fits and is in view stays
      // there; one cut off below moves up just enough, and any other goes to the upper limit,
      // beneath a sticky header.
      double cur = L.padTop + L.topOf(a) - (L.topOf(s.anchor) + s.inset);
      if (cur >= topEdge && rh <= L.bottom - topEdge) y = cur + rh <= L.bottom ? cur : H - L.padBottom - rh;
      else y = limit;
    } else if (q.align == Center) {
      y = (L.bottom + topEdge - rh) / 2;
    } else if (q.align == End) {
      y = H - L.padBottom - rh;
    } else {
      y = limit;
    }
  } else {
    a = s.anchor;
    L.ensure(a);
    // inset is how far the anchor's top lies above its resting place: padTop 8 and an inset of 20
    // put it at -12. Positions follow from this and not from scrollY, so new heights above the
    // anchor do not move the visible rows.
    y = L.padTop - s.inset;
  }
  L.lo = L.hi = a;
  L.yLo = L.yHi = y;
  L.fill();

  // Settle: no empty space under the last row or above the first while rows remain.
  for (int round = 0; round < 4 && (L.lo != 0 || L.hi != n - 1); round++) {
    // Each move can expose rows whose real heights differ from the estimate and so open new space,
    // hence the repeats; four rounds bound the work.
    double under = H - (L.yHi + L.height(L.hi) + L.padBottom);
    if (L.hi == n - 1 && under > 0) L.move(under);
    else if (L.lo == 0 && L.yLo > L.padTop) L.move(L.padTop - L.yLo);
    else break;
    L.fill();
  }
  if (L.lo == 0 && L.hi == n - 1) {
    double off = L.yLo - L.padTop, end = L.yHi + L.height(L.hi) + L.padBottom;
    // end - off is the full content height with padding. Content taller than the view only has
    // empty space closed at one end; shorter content is aligned by justify.
    if (H < end - off) {
      if (off > 0) L.move(-off);
      else if (end < H) L.move(H - end);
    } else if (e->ls.justify == Center) {
      L.move((H - end - off) / 2);
    } else if (e->ls.justify == End) {
      L.move(H - end);
    } else {
      L.move(-off);
    }
  }
  // topOf(n) counts a gap after the last row too, which is taken off.
  double content = L.topOf(n) + L.padTop + L.padBottom - L.gap;
  double glide = L.glideToEnd(content);

  // Overscan: two more rows each side.
  for (int k = 0; k < 2 && L.hi < n - 1 && L.ensure(L.hi + 1); k++) {
    L.yHi += L.height(L.hi) + L.gap;
    L.hi++;
  }
  for (int k = 0; k < 2 && L.lo >= 1 && L.ensure(L.lo - 1); k++) {
    L.lo--;
    L.yLo -= L.height(L.lo) + L.gap;
  }
  // Overscan may have measured more rows and changed the estimate, so the height is taken again.
  content = L.topOf(n) + L.padTop + L.padBottom - L.gap;
  double contentH = std::max(content, H);
  // The offset is derived from the placed rows, not the reverse: row 100 with an estimated top of
  // 3200 and no padding, placed at -12, gives 3212. A changed estimate alters this number but not
  // where the rows appear.
  double scroll = std::clamp(L.topOf(L.lo) + L.padTop - L.yLo, 0.0, contentH - H);

  // Where each built row goes.
  {
    double yy = L.yLo;
    for (int i = L.lo; i <= L.hi; i++) {
      if (listRow* r = f.built(i)) r->y = yy;
      yy += L.height(i) + L.gap;
    }
    for (listRow& r : f.rows) {
      // A row built outside the window, such as a header far above, goes to its estimated place.
      if (r.i < L.lo || r.i > L.hi) r.y = L.topOf(r.i) + L.padTop - scroll;
    }
  }
  int first = -1, last = -1;
  for (int i = L.lo; i <= L.hi; i++) {
    listRow* r = f.built(i);
    if (!r || !(r->y + L.height(i) > L.top && r->y < L.bottom)) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) {
    // No row is visible: last = first - 1 makes the range empty while the anchor row is kept.
    first = a;
    last = a - 1;
  }
  double inset = first == a && !f.built(a) ? s.inset : L.padTop - f.built(first)->y;
  node* pinned = nullptr;
  if (s.Header && last >= first) pinned = L.pinHeader(first);

  // The rows in row order, then the element's other out-of-flow children.
  listsRecord& lr = listsOf(rt);
  std::vector<std::pair<int, node*>>& order = lr.order;
  order.clear();
  for (const listRow& r : f.rows) order.emplace_back(r.i, r.e);
  std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<node*>& others = lr.others;
  others.clear();
  for (node* c = e->first; c; c = c->next) {
    if (!c->listRow && (c->flags & flagAbsolute)) others.push_back(c);
  }
  // The children are linked anew because rows built late were added out of order.
  e->first = e->last = nullptr;
  e->nchild = 0;
  auto link = [&](node* c) {
    c->next = nullptr;
    if (e->last) e->last->next = c;
    else e->first = c;
    e->last = c;
    e->nchild++;
  };
  for (auto& [i, c] : order) link(c);
  for (node* c : others) link(c);

  for (const listRow& r : f.rows) {
    const float* m = r.e->ls.margin;
    // The slot height includes the margins, so they come off before the box is laid out.
    layoutBox(r.e, L.cw - marginX(r.e), static_cast<float>(L.height(r.i)) - marginY(r.e));
    r.e->x = left + (m[sideLeft] == unbounded ? 0 : m[sideLeft]);
    r.e->y = static_cast<float>(r.y) + (m[sideTop] == unbounded ? 0 : m[sideTop]);
  }
  layoutAbsolute(e);
  if (pinned) {
    // Set only after layoutAbsolute(), so that call does not treat the header as an ordinary
    // out-of-flow child. The next layout clears the flag first.
    pinned->flags |= flagAbsolute;
    invalidateIntrinsic(e);
  }
  e->contentW = static_cast<double>(L.cw) + padX(e);
  e->contentH = contentH;
  e->setRare().scrollBase = scroll;
  st->scrollY = scroll;
  mirror(st);
  s.inset = inset;
  // The glide is subtracted, or a list still gliding would count as away from its end and stop
  // following.
  bool atEnd = L.hi == n - 1 && L.yHi + L.height(L.hi) + L.padBottom - glide <= H + 0.5;
  remember(f, first, last, atEnd, scroll);
}

void relayoutList(node* e, node* row, double y) {
  listFrame& f = *e->list;
  ListState& s = *f.s;
  state* st = e->st;
  if (f.n == 0) {
    st->scrollY = y;
    mirror(st);
    return;
  }
  s.req = listRequest{.set = true, .offset = true, .y = y};
  if (row && row->listRow && row->parent == e) {
    // Naming the row makes it the start row of the layout, which then does not search for one by
    // offset.
    s.req.hint = true;
    s.req.row = row->rowIndex;
  }
  layoutList(e, e->w, e->h);
}

float listHeight(node* e) {
  listFrame* f = e->list;
  if (!f || f->n == 0) return -1;
  double gap = std::max(0.0f, e->ls.gapY);
  // Rows not yet measured count at the estimate, so the result can change as rows are built.
  // Padding and borders are not included.
  return static_cast<float>(f->s->heights.top(f->n, gap) - gap);
}

std::pair<int, int> listRowOf(const node* list, const node* child) {
  int n = list && list->list ? list->list->n : 0;
  return {child && child->listRow ? child->rowIndex : -1, n};
}

}  // namespace vexa::ui

/*
 * Tells the window's host where web views lie and which parts of them are covered by other
 * elements. noteWebView records a place for each visible view as nodes are visited,
 * webViewPlacements reduces the record to one entry per view, and placeWebViews scales the entries
 * by the content zoom and hands them over. What lies above a view is read from the engine's hit
 * list, so that list must still match the recorded places. The rest moves focus and the keyboard
 * between page and toolkit, and paints the hole for a view.
 */
#include "vexa/ui/webview.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

Rect meet(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
  // Rectangles that only touch have no overlap; the result then has zero size.
  if (r <= l || bt <= t) return Rect{l, t, 0, 0};
  return Rect{l, t, r - l, bt - t};
}

platform::RectF wider(Rect r) { return platform::RectF{r.X, r.Y, r.W, r.H}; }

bool inside(const platform::RectF& a, const platform::RectF& b) {
  return a.X >= b.X && a.Y >= b.Y && a.X + a.W <= b.X + b.W && a.Y + a.H <= b.Y + b.H;
}

// Collects the areas over a view, clipped to its visible part. An inert place is covered whole.
void covers(const engine& rt, const webPlace& p, std::vector<platform::RectF>& out) {
  out.clear();
  if (p.inert) {
    out.push_back(wider(p.clip));
    return;
  }
  size_t k = p.hit;
  // The place stored the length of the hit list when it was noted, so the view's own hit, if it
  // has one, comes first and must not count as a cover.
  if (k < rt.hits.size() && rt.hits[k].st->webView == p.v) k++;
  for (; k < rt.hits.size(); k++) {
    const hit& h = rt.hits[k];
    Rect r = h.transformed ? transformRect(h.st->world, h.r) : h.r;
    Rect m = meet(r, p.clip);
    if (m.W <= 0 || m.H <= 0) continue;
    platform::RectF f = wider(m);
    // Skips an area that lies within one already listed; a larger one that comes later does not
    // remove the smaller.
    if (std::none_of(out.begin(), out.end(), [&](const platform::RectF& o) { return inside(f, o); })) out.push_back(f);
  }
}

}  // namespace

void noteWebView(engine& rt, node* e, bool invisible, Rect clip) {
  webRecord& web = paintOf(rt).web;
  // The root starts a new record, so it has to be visited before any web view.
  if (e == rt.c.root) web.places.clear();
  if (e->st) e->st->webView = e->rare().webView;
  if (!e->rare().webView || (e->flags & flagInvisible) || rt.commitHidden) return;
  Rect frame = transformRect(e->world, contentBox(e));
  float s = web.scale;
  if (s > 0) {
    // Rounds the edges, not the size, to whole device pixels. At scale 2, X 10.3 and W 100.1 give
    // edges 10.5 and 110.5, so the width becomes 100.
    float l = std::round(frame.X * s) / s, t = std::round(frame.Y * s) / s;
    float r = std::round((frame.X + frame.W) * s) / s, b = std::round((frame.Y + frame.H) * s) / s;
    frame = Rect{l, t, r - l, b - t};
  }
  Rect shown = meet(frame, clip);
  if (frame.W <= 0 || frame.H <= 0 || shown.W <= 0 || shown.H <= 0) return;
  web.places.push_back(webPlace{e->rare().webView, frame, shown, rt.hits.size(), invisible});
}

const std::vector<placedWebView>& webViewPlacements(engine& rt) {
  webRecord& web = paintOf(rt).web;
  std::vector<placedWebView>& out = web.out;
  // Output entries keep their storage; which place each came from decides replacements.
  size_t n = 0;
  std::vector<size_t>& from = web.from;
  from.clear();
  for (size_t i = 0; i < web.places.size(); i++) {
    const webPlace& p = web.places[i];
    size_t earlier = n;
    for (size_t j = 0; j < n; j++) {
      if (out[j].view == p.v) earlier = j;
    }
    if (earlier != n) {
      // For a view noted twice the first live place wins; a later one replaces it only if the
      // earlier is inert and the later is not.
      if (p.inert || !web.places[from[earlier]].inert) continue;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(earlier));
      from.erase(from.begin() + static_cast<std::ptrdiff_t>(earlier));
      n--;
    }
    // Entries past n are left from the previous call and are overwritten, which reuses their cover
    // lists.
    if (out.size() <= n) out.emplace_back();
    placedWebView& v = out[n++];
    v.view = p.v;
    v.frame = wider(p.frame);
    v.clip = wider(p.clip);
    covers(rt, p, v.covers);
    from.push_back(i);
  }
  out.resize(n);
  return out;
}

void placeWebViews(engine& rt) {
  paintRecord& rec = paintOf(rt);
  webRecord& web = rec.web;
  bool noted = !web.places.empty();
  // After the last view disappears one more call goes through with an empty list, so the host
  // learns that none is left.
  if (!noted && !web.shown) return;
  web.shown = noted;
  std::vector<placedWebView> list = webViewPlacements(rt);
  double z = rt.contentZoom == 0 ? 1 : rt.contentZoom;
  if (z != 1) {
    auto scale = [z](platform::RectF& r) { r = {r.X * z, r.Y * z, r.W * z, r.H * z}; };
    for (placedWebView& v : list) {
      scale(v.frame);
      scale(v.clip);
      for (platform::RectF& c : v.covers) scale(c);
    }
  }
  if (rec.links.placeWebViews) rec.links.placeWebViews(list);
}

void webViewTabOut(engine& rt, vexa::surface::WebView* v, bool back) {
  // Focus is first put on the view's own element, so that moveFocus continues from its place in
  // the order.
  for (uint64_t id : rt.focusOrder) {
    state* st = rt.stateOf(id);
    if (st && st->webView == v) {
      rt.setFocused(id, true);
      rt.moveFocus(back);
      break;
    }
  }
  rt.requestFrame();
}

void engine::handKeyboard() {
  // Clears the flag as it reads it, so one focus move hands over the keyboard at most once.
  if (!std::exchange(focusMoved, false)) return;
  // The web view element itself keeps the keyboard where the page put it.
  const state* f = stateOf(focused);
  if (f && !f->webView) host->takeKeyboard();
}

void Painter::hole(node* e) {
  Rect cb = contentBox(e);
  if (cb.W <= 0 || cb.H <= 0) return;
  const float* b = e->ls.border;
  const float* p = e->ls.pad;
  scene::Radii insets;
  for (int i = 0; i < 4; i++) insets[static_cast<size_t>(i)] = (b[i] + p[i]) * scale;
  scene::Rect outer = snap(Rect{e->x, e->y, e->w, e->h});
  scene::Radii radii;
  for (int i = 0; i < 4; i++) radii[static_cast<size_t>(i)] = e->radius[i] * scale;
  radii = scene::FitRadii(outer, radii);
  // The sign is flipped only for InnerRadii, after FitRadii has seen positive values; fabs removes
  // it again for the op.
  for (float& r : radii) r = -r;
  auto [inner, innerRadii] = scene::InnerRadii(outer, radii, insets);
  (void)inner;
  for (float& r : innerRadii) r = std::fabs(r);
  scene::Op op;
  op.Kind = scene::OpHole;
  op.Continuous = true;
  op.Rect = snap(cb);
  op.Radii = innerRadii;
  op.Opacity = opacity;
  add(op);
  Rect t = meet(transformRect(transform, cb), clip);
  // Only the part left after clipping is recorded, while the op above is added in any case.
  if (t.W > 0 && t.H > 0) holes.push_back(t);
}

}  // namespace vexa::ui

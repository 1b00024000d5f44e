// The commit: after layout, one walk of the tree copies into every element's retained state
// what routing, focus, hit testing and the next frame need, and builds the frame's hit list
// (topmost last), focus order with scopes, groups and labels. Between frames events are
// routed against these records only, never against the nodes of the pass.

#include <algorithm>
#include <cmath>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

constexpr uint8_t cursorIBeam = 3;  // the text cursor, stored as value + 1
constexpr uint8_t roleRadio = 7, roleTab = 20;
constexpr float inkSlack = 4;
constexpr float openAxis = 1000000;
constexpr uint32_t clipping = flagScrollX | flagScrollY | flagClipX | flagClipY;
// An inline run gets a label of its own only when it does something.
constexpr uint32_t runActs = 0x1 | 0x2 | 0x4 | 0x8 | 0x400 | 0x1000 | 0x20000;

// Every element meets its box with its clip at least once: kept inline.
[[gnu::always_inline]] inline Rect meet(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
  if (r <= l || bt <= t) return Rect{l, t, 0, 0};
  return Rect{l, t, r - l, bt - t};
}

// Ink: everything the element and its subtree may paint, and whether painting may never cull it.
void setInk(node* e, const Rect& vis, bool isInline) {
  float m = (e->shadows.empty() ? 0 : shadowReach(e)) + inkSlack;
  float ink[4] = {vis.X - m, vis.Y - m, vis.X + vis.W + m, vis.Y + vis.H + m};
  // An effect may draw anywhere within its margin, which the box does not show.
  bool noCull = isInline || (e->ls.kind == kindText && e->first) || e->more().effect ||
                e->blur > 0 || (e->flags & (flagDividers | flagDebug)) || e->ghosts || e->leaving != 0 ||
                (e->st && e->st->motion && e->st->motion->trec);
  for (const node* c = e->first; c; c = c->next) {
    ink[0] = std::min(ink[0], c->ink[0]);
    ink[1] = std::min(ink[1], c->ink[1]);
    ink[2] = std::max(ink[2], c->ink[2]);
    ink[3] = std::max(ink[3], c->ink[3]);
    noCull = noCull || c->noCull;
  }
  std::copy(ink, ink + 4, e->ink);
  e->noCull = noCull;
}

}  // namespace

const Theme& themeOf(const engine& rt, const node* e) {
  for (const node* n = e; n; n = n->parent) {
    if (n->rare().themed) return *n->rare().themed;
  }
  return rt.passTheme;
}

clipShape clipRectOf(const node* e) {
  const float* b = e->ls.border;
  clipShape s;
  s.r = Rect{e->x + b[sideLeft], e->y + b[sideTop], e->w - b[sideRight] - b[sideLeft], e->h - b[sideTop] - b[sideBottom]};
  bool both = (e->flags & flagClip) == flagClip;
  if (scrolls(e) || both) {
    const int meets[4][2] = {{sideTop, sideLeft}, {sideTop, sideRight}, {sideBottom, sideRight}, {sideBottom, sideLeft}};
    for (int i = 0; i < 4; i++) s.radii[i] = std::max(0.0f, e->radius[i] - std::max(b[meets[i][0]], b[meets[i][1]]));
    return s;
  }
  if (!(e->flags & flagClipX)) {
    s.r.X = -openAxis;
    s.r.W = 2 * openAxis;
  }
  if (!(e->flags & flagClipY)) {
    s.r.Y = -openAxis;
    s.r.H = 2 * openAxis;
  }
  return s;
}

void engine::commit(node* root, float width, float height) {
  hits.clear();
  focusOrder.clear();
  focusScopes.clear();
  // The labels' strings keep their storage from frame to frame.
  labelsUsed = 0;
  maxButton = Rect{};
  appMenuID = 0;
  appMenuBox = Rect{};
  modal = modalLayer = 0;
  commitScope = focusScope{};
  commitPage = 0;
  commitHidden = false;
  commitGhost = false;
  groups.clear();
  commitElement(root, Rect{0, 0, width, height}, false);
  labels.resize(labelsUsed);
  inkStale = false;
  arrangeFocus();
  noteGroups();
}

inline void engine::addLabel(uint64_t id, std::string_view text, Rect r) {
  if (labelsUsed == labels.size()) {
    labels.push_back(labelNode{id, std::string(text), r});
    labelsUsed++;
    return;
  }
  labelNode& l = labels[labelsUsed++];
  l.id = id;
  // Most labels read as they did in the last frame: comparing costs less than copying.
  if (l.text != text) l.text.assign(text);
  l.r = r;
}

void engine::commitElement(node* e, Rect clip, bool hidden) {
  state* st = e->st;
  const node* parent = e->parent;
  bool isInline = parent && parent->ls.kind == kindText;
  if (e->ls.kind == kindText && e->first && !isInline && seams.placeInline) seams.placeInline(e);

  // The walk's context this element changes, it puts back at its end; what its children
  // change they put back themselves, so most elements save and restore nothing.
  const bool hides = e->hidden && !commitHidden, leaves = e->leaving != 0 && !commitGhost;
  if (hides) commitHidden = true;
  if (leaves) commitGhost = true;
  // Only a modal element or one with rare parts (popover, focus group) opens a scope.
  const bool scoped = (e->flags & flagModal) || e->rareSet;
  focusScope savedScope;
  if (scoped) savedScope = enterScope(e);
  else st->scope = commitScope.modal;
  const bool paged = e->flags & flagPage;
  const uint64_t savedPage = commitPage;
  st->page = commitPage;
  if (paged) commitPage = e->id;
  // The pose pass starts at the root and samples only elements that declared a pose.
  if (seams.samplePose && (e->poseSet || !parent)) seams.samplePose(e);
  // Read after the pose, which may write the element's rare record.
  const nodeRare& rare = e->rare();
  const nodeMore& more = e->more();

  // Without rare parts the element has no transform or pose of its own.
  Affine world;
  if (e->moreSet || e->rareSet) world = transformAt(e, e->x, e->y);
  if (parent && e != c.root && e->id != overlayID) {
    if (world.Set) world = parent->world.Mul(world);
    else if (parent->world.Set) world = parent->world;
  }
  e->world = world;
  st->world = world;

  const state* pst = parent ? parent->st : nullptr;
  st->clips = e->flags & clipping;
  if (st->clips) {
    clipShape cs = clipRectOf(e);
    st->clipRect = cs.r;
    std::copy(cs.radii, cs.radii + 4, st->clipRadii);
  }
  Rect box{e->x, e->y, e->w, e->h};
  st->x = box.X;
  st->y = box.Y;
  st->w = box.W;
  st->h = box.H;
  st->parent = parent ? parent->id : 0;
  st->flags = e->flags | (pst && pst->disabled() ? flagDisabled : 0);
  st->rtl = e->rtl();
  st->anchor = rare.popover ? rare.popover->id : 0;
  st->ignoreInput = e->ignoreInput || (pst && pst->ignoreInput);
  st->cursor = e->cursor;
  st->tip = e->tip;
  st->role = e->role;
  st->caret = e->caret;
  st->takesText = e->takesText;
  st->noIME = e->noIME;
  // Most elements have no input callback and keep none: no copy of an empty function.
  if (e->moreSet || st->input) st->input = more.inputFn;
  if (e->moreSet || st->keysFirst) st->keysFirst = more.keysFirstFn;
  st->placed = true;
  if (st->textClient() != rare.textClient && st->textAdapter) {
    // The old client's composition ends with it; the platform meets the new one afresh.
    if (hooks.releaseTextInput) hooks.releaseTextInput(st);
  }
  st->setTextClient(rare.textClient);
  if (st->cursor == 0 && ((e->flags & flagEditable) || ((e->flags & flagSelectable) && st->editor))) {
    st->cursor = cursorIBeam;
  }

  Rect vis = world.Set ? transformRect(world, box) : box;
  Rect shown = meet(vis, clip);
  const float* pad = e->ls.pad;
  const float* border = e->ls.border;
  st->cx = box.X + pad[sideLeft] + border[sideLeft];
  st->cy = box.Y + pad[sideTop] + border[sideTop];
  st->cw = std::max(0.0f, box.W - padX(e));
  st->ch = std::max(0.0f, box.H - padY(e));
  if (scrolls(e)) {
    st->contentW = e->contentW;
    st->contentH = e->contentH;
    std::copy(e->barInset, e->barInset + 4, st->barInset);
    st->barWidth = scrollbarWidth(themeOf(*this, e));
  }
  st->hideScrollbars = e->hideScrollbars;

  bool invisible = (e->flags & (flagInvisible | flagInert)) || hidden || e->hidden ||
                   (e->backface && facesAway(more.transform));
  if (invisible) shown.W = shown.H = 0;
  st->vx = shown.X;
  st->vy = shown.Y;
  st->vw = shown.W;
  st->vh = shown.H;
  bool noInput = invisible || st->ignoreInput;
  // A ghost shares its id with the element it copies, which may still be there and focused.
  if (noInput && focused == e->id && !commitGhost) focused = 0;
  // Only the root, a web view's element, or one that held a web view has anything to note.
  if (seams.placeWebView && (e == c.root || rare.webView || st->webView)) seams.placeWebView(e, invisible, clip);
  if (e->maximizeButton && !noInput && maxButton == Rect{} && shown.W > 0 && shown.H > 0) maxButton = shown;
  if (e->appMenuButton && !noInput && appMenuID == 0 && shown.W > 0 && shown.H > 0) {
    appMenuID = e->id;
    appMenuBox = shown;
  }

  if (!(e->flags & flagPassThrough) && !noInput) {
    if (isInline) {
      for (const Rect& f : more.frags) hits.push_back(hit{st, f, st->flags, world.Set});
    } else {
      hits.push_back(hit{st, box, st->flags, world.Set});
    }
  }

  if (!invisible) {
    std::string_view label = e->label;
    if (label.empty() && rare.nameFrom) {
      label = rare.nameFrom->label;
      if (label.empty() && rare.nameFrom->ls.kind == kindText) label = rare.nameFrom->ls.text;
    }
    if (!label.empty() || e->ls.kind == kindText) {
      if (label.empty()) label = e->ls.text;
      if (!isInline) {
        addLabel(e->id, label, shown);
      } else if (!more.frags.empty() && (!e->label.empty() || (e->flags & runActs))) {
        addLabel(e->id, label, meet(transformRect(world, more.frags[0]), clip));
      }
    }
  }

  if ((e->flags & flagFocusable) && !noInput && !e->IsDisabled()) {
    focusOrder.push_back(e->id);
    focusScopes.push_back(commitScope);
    if (commitScope.group != 0 && (e->role == roleRadio || e->role == roleTab) && e->checked == 2) {
      groupInfo* g = groups.find(commitScope.group);
      if (g && g->checked == 0) g->checked = e->id;
    }
  }

  Rect inner = clip;
  if (st->clips) inner = meet(transformRect(world, st->clipRect), clip);
  // Children in flow first, then those out of flow, which most elements do not have.
  bool outOfFlow = false;
  for (node* ch = e->first; ch; ch = ch->next) {
    if (!(ch->flags & flagAbsolute)) commitElement(ch, inner, invisible);
    else outOfFlow = true;
  }
  if (outOfFlow) {
    for (node* ch = e->first; ch; ch = ch->next) {
      if (ch->flags & flagAbsolute) commitElement(ch, inner, invisible);
    }
  }

  if (e->hidden) {
    e->ink[0] = e->ink[1] = unbounded;
    e->ink[2] = e->ink[3] = -unbounded;
    e->noCull = false;
  } else {
    setInk(e, vis, isInline);
  }
  if (scoped) commitScope = savedScope;
  if (paged) commitPage = savedPage;
  if (hides) commitHidden = false;
  if (leaves) commitGhost = false;
}

bool engine::overScrollbar(uint64_t id) {
  const state* s = stateOf(id);
  if (!s || !(s->flags & (flagScrollX | flagScrollY)) || s->hideScrollbars) return false;
  auto [inv, ok] = s->world.Inverse();
  if (!ok) return false;
  Point p = inv.Map(pointerX, pointerY);
  scrollGeometry g = scrollBars(Rect{s->x, s->y, s->w, s->h}, s->barInset, s->contentW, s->contentH, s->scrollX,
                                s->scrollY, s->flags, s->barWidth, s->rtl);
  return (g.vertical && g.vTrack.Contains(p.X, p.Y)) || (g.horizontal && g.hTrack.Contains(p.X, p.Y));
}

void engine::updateCursor() {
  if (scrollDrag.st && scrollDrag.st->hideScrollbars) scrollDrag = ui::scrollDrag{};
  if (!pressed && !scrollDrag.st && !hover.empty()) {
    // The page inside a web view sets its own cursors; the next one sent after it always goes.
    const state* inner = stateOf(hover.front());
    if (inner && inner->webView) {
      cursor = noCursor;
      return;
    }
  }
  Cursor want = 0;
  if (!scrollDrag.st) {
    if (pressed && pressed->cursor != 0) {
      want = static_cast<Cursor>(pressed->cursor - 1);
    } else if (std::none_of(hover.begin(), hover.end(), [this](uint64_t id) { return overScrollbar(id); })) {
      for (uint64_t id : hover) {
        const state* s = stateOf(id);
        if (!s) continue;
        if (s->cursor != 0) {
          want = static_cast<Cursor>(s->cursor - 1);
          break;
        }
        if (s->flags & flagClickable) break;
      }
    }
  }
  if (want == cursor) return;
  cursor = want;
  if (host) host->setCursor(want);
}

}  // namespace vexa::ui

/*
 * Decides at each paint whether an element's content changed and draws the blend of old and new.
 * The three drawing functions call contentStep, which compares the content with the record kept in
 * the element's motion state and advances a progress value k from 0 to 1. They return false when
 * nothing is in transition, leaving the drawing to the caller; otherwise they draw both contents
 * with opacities scaled by 1 - k and k. Because the record is tied to the paint count, an element
 * that skipped a paint starts afresh.
 */
#include "vexa/ui/content.h"

#include <algorithm>
#include <chrono>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

constexpr float farOut = 100000;  // clip strips are open this far beyond the text
constexpr float travel = 0.6f;    // line heights the changed middle of a roll travels

// In UTF-8 every byte after the first of a character has the form 10xxxxxx.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

int runes(std::string_view s) {
  int n = 0;
  for (char c : s) n += continuation(c) ? 0 : 1;
  return n;
}

// The x of the caret before a rune on the first line of a layout.
float caretX(engine& rt, const laidText& tl, int rune) {
  const textLine& line = tl.Lines.front();
  if (rune <= line.Start) return line.X;
  // A scratch vector shared through the runtime's motion state, hence the clear before use.
  std::vector<Rect>& rects = motionOf(rt).rects;
  rects.clear();
  rt.text->selection(tl, line.Start, std::min(rune, line.End), rects);
  float x = line.X;
  for (const Rect& r : rects) x = std::max(x, r.X + r.W);
  return x;
}

const Animation& animationOf(const node* e) {
  // Settings count only while their epoch equals the node's; otherwise they are left over and the
  // default applies.
  if (e->anim && e->anim->contentEpoch == e->epoch && e->anim->content.Animation) return *e->anim->content.Animation;
  return defaultContentAnimation;
}

// Writes down only when the settings are current, so the caller must initialise it.
bool numeric(const node* e, bool& down) {
  if (!e->anim || e->anim->contentEpoch != e->epoch) return false;
  down = e->anim->content.Down;
  return e->anim->content.Numeric;
}

// Restores the painter's opacity and transform however a drawing ends.
struct kept {
  contentCanvas& p;
  float opacity;
  Affine transform;
  explicit kept(contentCanvas& c) : p(c), opacity(c.opacity()), transform(c.transform()) {}
  ~kept() {
    p.setOpacity(opacity);
    p.setTransform(transform);
  }
};

}  // namespace

const Animation defaultContentAnimation{base::Duration{0}, Easing(),
                                        SpringOptions{std::chrono::milliseconds(350), 0, 0, 0, 0, 0, 0},
                                        base::Duration{0}};

void setContentTransition(node* n, const ContentTransition& t) {
  nodeMotion& m = motionOf(n);
  m.content = t;
  // Without this stamp animationOf and numeric would ignore the settings just stored.
  m.contentEpoch = n->epoch;
  n->contentSet = true;
}

// Compares bytes, then backs off to character boundaries of b. For é to è the shared first byte
// gives pre 1, but b[1] is a continuation byte, so pre falls back to 0.
std::pair<size_t, size_t> commonEnds(std::string_view a, std::string_view b) {
  size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) pre++;
  while (pre > 0 && pre < b.size() && continuation(b[pre])) pre--;
  // Limited to what the prefix left over, so the two ends never overlap: "same" against itself
  // gives 4 and 0.
  size_t suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) suf++;
  while (suf > 0 && continuation(b[b.size() - suf])) suf--;
  return {pre, suf};
}

contentStepResult contentStep(contentCanvas& p, node* e, float x, float y, Color color) {
  motionTarget t = targetOf(e);
  if (!t) return {};
  engine& rt = *t.rt;
  uint64_t paints = p.paints();
  stateMotion& sm = motionOf(t.st);
  // Stepped at paint 4, an element is compared again at paint 5; if it next appears at paint 6,
  // the record is rewritten and the content shows at once.
  if (!sm.crec || paints > sm.crec->frame + 1) {
    if (!sm.crec) sm.crec = std::make_unique<contentRec>();
    contentRec& r = *sm.crec;
    r.frame = paints;
    r.text.assign(e->ls.text);
    r.tl = e->tl;
    r.svg = p.svgOf(e);
    r.image = p.imageOf(e);
    r.oldTL.reset();
    r.oldSVG.reset();
    r.oldImg.reset();
    r.k.restAt(1, t.now);
    return {&r, 1, false};
  }
  contentRec& r = *sm.crec;
  // A second call within one paint skips the comparison and returns the same progress.
  if (r.frame != paints) {
    r.frame = paints;
    contentMedia svg = p.svgOf(e), image = p.imageOf(e);
    bool changed = false;
    if (e->ls.kind == kindText) changed = e->ls.text != r.text;
    else if (e->ls.kind == kindImage || e->ls.kind == kindIcon) changed = svg != r.svg || image != r.image;
    if (changed) {
      if (instantFrame(rt)) {
        r.k.restAt(1, t.now);
      } else {
        // A change in mid-transition starts over from the content last headed for; what was still
        // fading out is dropped.
        std::swap(r.oldText, r.text);
        r.oldTL = r.tl;
        r.oldSVG = r.svg;
        r.oldImg = r.image;
        r.oldX = x;
        r.oldY = y;
        r.oldColor = color;
        // Fixed when the change begins, so a running transition does not switch its style halfway.
        r.still = rt.reduceMotion();
        r.k.restAt(0, t.now);
        r.k.headFor(1, animationOf(e), t.now);
      }
    }
    r.text.assign(e->ls.text);
    r.tl = e->tl;
    r.svg = std::move(svg);
    r.image = std::move(image);
    r.k.advance(t.now);
  }
  if (r.k.busy()) {
    p.animationFrame();
    // Clamped because a spring can overshoot, while k is used as an opacity.
    return {&r, static_cast<float>(std::clamp(r.k.value, 0.0, 1.0)), true};
  }
  // Lets go of the old layout and media as soon as the progress rests.
  r.oldTL.reset();
  r.oldSVG.reset();
  r.oldImg.reset();
  return {&r, 1, false};
}

bool contentText(contentCanvas& p, node* e, float ox, float oy, const textStyle& ts, bool spans) {
  // Returning before contentStep leaves the record behind, so a later plain paint starts without a
  // transition.
  if (e->first || spans) return false;
  contentStepResult s = contentStep(p, e, ox, oy, ts.color);
  // The order matters: r may be null when changing is false.
  if (!s.changing || !s.r->oldTL || !e->tl) return false;
  contentRec& r = *s.r;
  const laidText& cur = *e->tl;
  const laidText& old = *r.oldTL;
  float k = s.k;
  kept saved(p);
  float s0 = saved.opacity;
  bool down = false;
  if (numeric(e, down) && !r.still && cur.Lines.size() == 1 && old.Lines.size() == 1) {
    engine& rt = *e->c->rt;
    std::string_view a = r.oldText, b = r.text;
    auto [pre, suf] = commonEnds(a, b);
    float oldPre = caretX(rt, old, runes(a.substr(0, pre)));
    float oldSuf = caretX(rt, old, runes(a.substr(0, a.size() - suf)));
    float curPre = caretX(rt, cur, runes(b.substr(0, pre)));
    float curSuf = caretX(rt, cur, runes(b.substr(0, b.size() - suf)));
    float h = cur.Lines.front().Height;
    float dir = down ? -1.0f : 1.0f;
    // Shifts the unchanged end from its old place to its new one. For "9" to "10" at 7 points a
    // character it is -7 at k = 0 and 0 at k = 1.
    float dx = (oldSuf - curSuf) * (1 - k);
    // Draws the whole layout through a clip instead of laying out pieces, so characters keep their
    // exact positions. An empty range, such as the old middle when characters were only inserted,
    // draws nothing.
    auto strip = [&](float x0, float x1, const laidText& tl, float x, float y, Color c) {
      if (x1 <= x0) return;
      p.pushClip(Rect{x0, oy - farOut, x1 - x0, 2 * farOut});
      p.text(tl, x, y, c, ts);
      p.popClip();
    };
    p.setOpacity(s0);
    if (pre > 0) strip(ox - farOut, ox + curPre, cur, ox, oy, ts.color);
    if (suf > 0) strip(ox + curSuf + dx, ox + farOut, cur, ox + dx, oy, ts.color);
    p.setOpacity(s0 * (1 - k));
    strip(ox + oldPre, ox + oldSuf, old, ox, oy - k * travel * dir * h, r.oldColor);
    p.setOpacity(s0 * k);
    strip(ox + curPre, ox + curSuf + dx, cur, ox, oy + (1 - k) * travel * dir * h, ts.color);
    return true;
  }
  p.setOpacity(s0 * (1 - k));
  p.text(old, r.oldX, r.oldY, r.oldColor, ts);
  p.setOpacity(s0 * k);
  p.text(cur, ox, oy, ts.color, ts);
  return true;
}

bool contentIcon(contentCanvas& p, node* e, Rect box, Color c) {
  contentStepResult s = contentStep(p, e, box.X, box.Y, c);
  if (!s.changing) return false;
  contentRec& r = *s.r;
  float k = s.k;
  kept saved(p);
  float cx = box.X + box.W / 2, cy = box.Y + box.H / 2;
  auto scaled = [&](float f) {
    Affine m = saved.transform;
    if (!r.still && f != 1) {
      // Scales about the centre of the box, which itself stays fixed. At k = 0.4 the old icon is
      // at 0.8 of its size and the new one at 0.7.
      Affine about = translation(cx, cy).Mul(projective(f, 0, 0, f, 0, 0, 0, 0)).Mul(translation(-cx, -cy));
      m = m.Set ? m.Mul(about) : about;
    }
    // Set even without scaling, so the second icon does not inherit the first one's transform.
    p.setTransform(m);
  };
  if (r.oldSVG) {
    p.setOpacity(saved.opacity * (1 - k));
    scaled(1 - 0.5f * k);
    p.icon(r.oldSVG, box, e->rare().rotate, r.oldColor);
  }
  p.setOpacity(saved.opacity * k);
  scaled(0.5f + 0.5f * k);
  p.icon(p.svgOf(e), box, e->rare().rotate, c);
  return true;
}

bool contentImage(contentCanvas& p, node* e) {
  Rect box = p.contentBox(e);
  contentStepResult s = contentStep(p, e, box.X, box.Y, resolvedText(e).color);
  if (!s.changing) return false;
  contentRec& r = *s.r;
  kept saved(p);
  p.setOpacity(saved.opacity * (1 - s.k));
  // If the old content was neither a picture nor a bitmap with pixels, the new one simply fades
  // in.
  if (r.oldSVG) p.picture(e, r.oldSVG, box, r.oldColor);
  else if (r.oldImg && p.hasPixels(r.oldImg)) p.bitmap(e, r.oldImg, box);
  p.setOpacity(saved.opacity * s.k);
  p.image(e);
  return true;
}

}  // namespace vexa::ui

// Partial repaint: the draw callbacks of a full paint that asked for frames are remembered
// with the painter state they ran under and the range of ops they made; a repaint frame runs
// only them again and splices their new ops into the kept scene, so paint order and the clips
// around them stay as they were. Anything that could make the kept scene wrong (a frame asked
// for from outside a callback, a changed glyph atlas, transient glyph images, the inspector, a
// value drag, side lists grown too far) makes the frame paint everything instead.
//
// An element asked to repaint from outside a frame (a terminal's output) is watched: from the
// next full paint on its callbacks are remembered too, and a repaint frame runs them when
// asked. The first request paints everything, since nothing of the element was kept yet.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

size_t sideEntries(const scene::Scene& s) {
  return s.Glyphs.size() + s.Stops.size() + s.Effects.size() + s.Wide.size() + s.Words.size();
}

uint64_t generation(const scene::Atlas* a) { return a ? a->Generation() : 0; }

void run(Painter& p, paintPart& part) {
  const auto& fn = part.after ? part.e->more().paintAfterFn : part.e->more().paintFn;
  p.drawing = true;
  p.asked = false;
  if (fn) fn(p, part.box);
  p.drawing = false;
  // A part asked to repaint that now asks for frames runs in every repaint frame after.
  part.asked = part.asked || p.asked;
}

}  // namespace

void Painter::draw(node* e, Rect box, bool after) {
  const auto& fn = after ? e->more().paintAfterFn : e->more().paintFn;
  if (!fn) return;
  paintRecord& rec = paintOf(*rt);
  if (drawing || s != rec.frame) {
    fn(*this, box);
    return;
  }
  textRaster& tr = text();
  auto start = static_cast<int>(s->Ops.size());
  uint64_t u0 = tr.TransientUses();
  Painter& saved = rec.saved;  // reused: steady frames allocate nothing here
  saved = *this;
  drawing = true;
  asked = false;
  fn(*this, box);
  drawing = false;
  const std::vector<uint64_t>& watched = rec.parts.watched;
  if (!asked && std::find(watched.begin(), watched.end(), e->id) == watched.end()) return;
  rec.parts.partTransient += tr.TransientUses() - u0;
  paintPart part;
  part.e = e;
  part.after = after;
  part.asked = asked;
  part.box = box;
  part.start = start;
  part.end = static_cast<int>(s->Ops.size());
  part.painter = saved;
  rec.parts.drawn.push_back(std::move(part));
}

// After every full paint: what a later partial repaint is checked against.
void recordBaselines(engine& rt, const scene::Scene& s, uint64_t transientUses) {
  partialRecord& parts = paintOf(rt).parts;
  parts.partsBase = sideEntries(s);
  parts.atlases[0] = generation(s.MaskAtlas);
  parts.atlases[1] = generation(s.ColorAtlas);
  parts.transient = parts.partTransient < transientUses;
  parts.untracked = rt.untracked;
}

bool repaintParts(engine& rt) {
  paintRecord& rec = paintOf(rt);
  partialRecord& parts = rec.parts;
  scene::Scene* s = rec.frame;
  bool untracked = parts.untracked || rt.untracked;
  parts.untracked = false;
  parts.ran = 0;
  // A newly asked element is watched from the next full paint, which this frame then is.
  bool unkept = false;
  for (uint64_t id : rt.partsNow) {
    bool drawn = std::any_of(parts.drawn.begin(), parts.drawn.end(), [id](const paintPart& p) { return p.e->id == id; });
    if (drawn || std::find(parts.watched.begin(), parts.watched.end(), id) != parts.watched.end()) continue;
    // Ids of elements gone long ago do not pile up.
    if (parts.watched.size() >= 256) parts.watched.clear();
    parts.watched.push_back(id);
    unkept = true;
  }
  if (untracked || unkept || !s || rt.insp.open || rt.drag) return false;
  if (parts.drawn.empty() && rt.partsNow.empty()) return false;
  if (sideEntries(*s) > 2 * parts.partsBase + 4096) return false;
  if (generation(s->MaskAtlas) != parts.atlases[0] || generation(s->ColorAtlas) != parts.atlases[1]) return false;
  if (parts.transient) return false;

  std::vector<paintPart*>& runs = parts.runs;
  runs.clear();
  for (paintPart& part : parts.drawn) {
    if (part.asked || std::find(rt.partsNow.begin(), rt.partsNow.end(), part.e->id) != rt.partsNow.end()) {
      runs.push_back(&part);
    }
  }
  // Watched elements that the last full paint did not draw (hidden, out of view) have nothing
  // to repaint.
  parts.ran = static_cast<int>(runs.size());
  if (runs.empty()) {
    parts.untracked = rt.untracked;
    return true;
  }

  parts.partPaints++;
  auto k = static_cast<int>(s->Ops.size());
  const size_t kept0 = s->Groups.size();
  s->Canvases.clear();
  Painter& p = rec.painter;
  for (paintPart* part : runs) {
    p = part->painter;
    part->from = static_cast<int>(s->Ops.size());
    run(p, *part);
    part->to = static_cast<int>(s->Ops.size());
  }
  std::vector<scene::Op>& out = parts.partOps;
  out.clear();
  // Groups go with their ops (a stamped group must name the ops it stamped): a part that ran
  // brings those it made again, the kept ones move by what their ops moved; one that crosses
  // a part's edge is dropped.
  std::vector<scene::Group>& groups = parts.partGroups;
  groups.clear();
  size_t old = 0, made = kept0;
  auto moveGroups = [&](int from, int to, int by) {
    for (; old < kept0 && s->Groups[old].Start < to; old++) {
      scene::Group g = s->Groups[old];
      if (g.Start < from || g.End > to) continue;
      g.Start += by, g.End += by;
      groups.push_back(g);
    }
  };
  int kept = 0;
  for (paintPart& part : parts.drawn) {
    // A part that did not run keeps its ops where the parts before it leave them.
    int start = part.start, end = part.end;
    bool ran = std::find(runs.begin(), runs.end(), &part) != runs.end();
    moveGroups(kept, start, static_cast<int>(out.size()) - kept);
    out.insert(out.end(), s->Ops.begin() + kept, s->Ops.begin() + start);
    kept = end;
    part.start = static_cast<int>(out.size());
    if (ran) {
      while (old < kept0 && s->Groups[old].Start < end) old++;
      for (; made < s->Groups.size() && s->Groups[made].Start < part.to; made++) {
        scene::Group g = s->Groups[made];
        if (g.Start < part.from || g.End > part.to) continue;
        g.Start += part.start - part.from, g.End += part.start - part.from;
        groups.push_back(g);
      }
      out.insert(out.end(), s->Ops.begin() + part.from, s->Ops.begin() + part.to);
    } else {
      moveGroups(start, end, part.start - start);
      out.insert(out.end(), s->Ops.begin() + start, s->Ops.begin() + end);
    }
    part.end = static_cast<int>(out.size());
  }
  moveGroups(kept, k, static_cast<int>(out.size()) - kept);
  out.insert(out.end(), s->Ops.begin() + kept, s->Ops.begin() + k);
  std::swap(s->Ops, out);
  std::swap(s->Groups, groups);
  out.clear();
  p.under.clear();
  p.holes.clear();
  parts.untracked = rt.untracked;
  return true;
}

}  // namespace vexa::ui

#include "vexa/internal/scene/differ.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "vexa/internal/scene/fold.h"

namespace vexa::scene {
namespace {

constexpr int mergeSlack = 8;
constexpr size_t maxDamage = 8;

IntRect grownBounds(const Affine& t, const Rect& r, float e) {
  Rect b = t.Bounds(r);
  return Outward(Rect{b.X - e, b.Y - e, b.W + 2 * e, b.H + 2 * e});
}

// Every field but Start, End, Stops and Wide (indices may shift while the content stays).
bool sameFields(const Op& a, const Op& b) {
  return a.Kind == b.Kind && a.Rect == b.Rect && a.Transform == b.Transform && a.Radii == b.Radii &&
         a.Continuous == b.Continuous && a.Color == b.Color && a.Paint == b.Paint &&
         a.Color2 == b.Color2 && a.Gradient == b.Gradient && a.Border == b.Border &&
         a.BorderColor == b.BorderColor && a.Dashed == b.Dashed && a.BorderPaint == b.BorderPaint &&
         a.Inset == b.Inset && a.Blur == b.Blur && a.Cast == b.Cast && a.CastRadii == b.CastRadii &&
         a.Image == b.Image && a.Src == b.Src && a.Grayscale == b.Grayscale &&
         a.Pixelated == b.Pixelated && a.Opacity == b.Opacity;
}

// Equal bytes outside the indices mean equal fields (a float equal in its bits draws the same
// even where == says otherwise); padding that differs only sends the ops to sameFields. The
// ops are compared a word at a time under a mask of the bytes that count.
constexpr size_t wideAt = offsetof(Op, Wide), wideEnd = wideAt + sizeof(Op::Wide);
constexpr size_t indicesAt = offsetof(Op, Start), indicesEnd = offsetof(Op, Stops) + sizeof(Range);
static_assert(wideEnd <= indicesAt && offsetof(Op, End) > indicesAt && offsetof(Op, End) < indicesEnd);
static_assert(sizeof(Op) % sizeof(uint64_t) == 0);
constexpr size_t opWords = sizeof(Op) / sizeof(uint64_t);

constexpr auto opMask = [] {
  std::array<unsigned char, sizeof(Op)> bytes{};
  for (size_t k = 0; k < bytes.size(); k++) {
    bool index = (k >= wideAt && k < wideEnd) || (k >= indicesAt && k < indicesEnd);
    bytes[k] = index ? 0 : 0xff;
  }
  return std::bit_cast<std::array<uint64_t, opWords>>(bytes);
}();

bool sameBytes(const Op& a, const Op& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  uint64_t diff = 0;
  for (size_t k = 0; k < opWords; k++) {
    uint64_t u, v;
    std::memcpy(&u, x + k * sizeof u, sizeof u);
    std::memcpy(&v, y + k * sizeof v, sizeof v);
    diff |= (u ^ v) & opMask[k];
  }
  return diff == 0;
}

bool sameStops(std::span<const Stop> a, Range ra, std::span<const Stop> b, Range rb) {
  if (ra[1] - ra[0] != rb[1] - rb[0]) return false;
  if (ra[1] - ra[0] == 0) return true;
  auto sa = Slice(a, ra), sb = Slice(b, rb);
  if (sa.empty() || sb.empty()) return false;
  return std::equal(sa.begin(), sa.end(), sb.begin());
}

bool validEffect(const Op& op, size_t n) { return op.Start >= 0 && size_t(op.Start) < n; }

// How far ahead the alignment looks for an op seen again, and how many ops after it must
// match too before the ops in between are taken as added or removed.
constexpr int maxSkip = 1024;
constexpr int confirm = 2;

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }
uint64_t mix(uint64_t h, float v) { return mix(h, uint64_t(std::bit_cast<uint32_t>(v))); }
uint64_t mix(uint64_t h, Color c) {
  return mix(h, uint64_t(c.R) | uint64_t(c.G) << 8 | uint64_t(c.B) << 16 | uint64_t(c.A) << 24);
}

// A key that ops the differ takes as the same always share: some fields, and of a glyph run
// its length and its first and last glyphs (cheap, and enough to tell the runs of a frame
// apart; the match itself compares everything).
uint64_t opKey(const Op& op, std::span<const Glyph> glyphs) {
  uint64_t h = mix(0xcbf29ce484222325ull, uint64_t(op.Kind));
  h = mix(mix(mix(mix(h, op.Rect.X), op.Rect.Y), op.Rect.W), op.Rect.H);
  h = mix(mix(mix(h, op.Color), op.Opacity), op.Blur);
  h = mix(h, uint64_t(reinterpret_cast<uintptr_t>(op.Image)));
  if (op.Kind == OpGlyphs) {
    auto g = Slice<Glyph>(glyphs, {op.Start, op.End});
    h = mix(h, uint64_t(g.size()));
    if (!g.empty()) {
      for (const Glyph* x : {&g.front(), &g.back()}) {
        h = mix(mix(mix(mix(h, x->X), x->Y), uint64_t(x->U) << 16 | x->V), x->Color);
      }
    }
  }
  return h;
}

size_t slotOf(uint64_t k, size_t mask) { return size_t((k ^ (k >> 29)) * 0x9e3779b97f4a7c15ull >> 20) & mask; }

}  // namespace

void AddDamage(std::vector<IntRect>& damage, const IntRect& r) {
  if (r.Empty()) return;
  for (auto& d : damage) {
    if (d.Grow(mergeSlack).Overlaps(r)) {
      d = d.Union(r);
      return;
    }
  }
  damage.push_back(r);
  if (damage.size() > maxDamage) {
    IntRect u;
    for (const auto& d : damage) u = u.Union(d);
    damage.assign(1, u);
  }
}

bool Differ::atlasMark::changes(const Atlas* a, std::vector<IntRect>& out) const {
  out.clear();
  if (a == nullptr || atlas == nullptr) return a == nullptr && atlas == nullptr;
  if (a != atlas) return false;
  auto d = a->Changes(gen, version, out);
  return !d.Full;
}

void Differ::atlasMark::set(const Atlas* a) {
  atlas = a;
  if (a != nullptr) gen = a->Generation(), version = a->Version();
}

// The scene's groups that keep the rules: in range, ascending, not overlapping.
void Differ::groupsOf(const Scene& s) {
  groups2_.clear();
  int after = 0;
  for (const Group& g : s.Groups) {
    if (g.Start < after || g.End <= g.Start || size_t(g.End) > s.Ops.size()) continue;
    groups2_.push_back({.key = g.Key, .stamp = g.Stamp, .start = g.Start, .end = g.End, .clip = {},
                        .balanced = false, .moved = false});
    after = g.End;
  }
}

// Remembered group o and group g of the next scene have equal stamps, and nothing the stamp
// leaves out changed: no glyph's atlas cell was written since, no image's version moved, no
// effect (its uniforms and backdrop are not the painter's to stamp) and no wide colour.
bool Differ::stampHolds(const Scene& s, const groupInfo& o, const groupInfo& g) const {
  if (g.stamp == 0 || o.stamp != g.stamp || Wide) return false;
  bool cells = !maskChanged_.rects.empty() || !colorChanged_.rects.empty();
  for (int k = 0; k < g.end - g.start; k++) {
    const Op& p = s.Ops[size_t(g.start + k)];
    if (p.Kind == OpEffect) return false;
    if (p.Kind == OpImage && p.Image != nullptr) {
      const imageMark& v = versions_[size_t(slots_[size_t(o.start + k)])];
      if (v.id != p.Image->ID() || v.version != p.Image->Version()) return false;
    }
    if (cells && p.Kind == OpGlyphs) {
      for (const Glyph& x : Slice<Glyph>(s.Glyphs, {p.Start, p.End})) {
        if (cellChanged(x)) return false;
      }
    }
  }
  return true;
}

// Group g of the next scene takes the bounds and flags of a remembered group of its key that
// is balanced, starts under the same clip and has equal ops (or an equal stamp that holds).
// Its first op's clip is set.
bool Differ::carry(const Scene& s, groupInfo& g) {
  int* head = groupTable_.find(g.key);
  if (head == nullptr) return false;
  int len = g.end - g.start;
  for (int at = *head; at >= 0; at = groupTable_.next[size_t(at)]) {
    const groupInfo& o = groups_[size_t(at)];
    if (!o.balanced || o.end - o.start != len || !(o.clip == g.clip)) continue;
    bool equal = stampHolds(s, o, g);
    if (equal) {
      counts_.Stamped++;
    } else {
      equal = true;
      for (int k = 0; k < len && equal; k++) equal = same(s, o.start + k, g.start + k, false);
      if (!equal) continue;
      counts_.Compared++;
    }
    int outer = pushes_.empty() ? -1 : pushes_.back();
    auto from = ptrdiff_t(o.start), to = ptrdiff_t(g.start);
    std::copy_n(bounds_.begin() + from, len, next_.begin() + to);
    std::copy_n(encloses_.begin() + from, len, encloses2_.begin() + to);
    for (int k = 0; k < len; k++) {
      int p = parents_[size_t(o.start + k)];
      parents2_[size_t(g.start + k)] = p >= o.start ? p - o.start + g.start : outer;
      known_[size_t(g.start + k)] = o.start + k;
    }
    g.balanced = true;
    g.moved = o.moved;
    if (o.moved) {
      for (int k = int(pushes_.size()) - 1; k >= 0 && !encloses2_[size_t(pushes_[size_t(k)])]; k--) {
        encloses2_[size_t(pushes_[size_t(k)])] = 1;
      }
    }
    return true;
  }
  return false;
}

void Differ::opBounds(const Scene& s, bool carrying) {
  size_t n = s.Ops.size();
  next_.assign(n, IntRect{});
  encloses2_.assign(n, 0);
  clips_.clear();
  pushes_.clear();
  parents2_.assign(n, -1);
  IntRect clip{{0, 0}, {s.Width, s.Height}};
  bool folding = Folding();
  reach2_ = Reach, folding2_ = folding;
  groupsOf(s);
  carrying = carrying && !groups2_.empty() && !groups_.empty();
  known_.assign(carrying ? n : 0, -1);
  if (carrying) {
    groupKeys_.resize(groups_.size());
    for (size_t k = 0; k < groups_.size(); k++) groupKeys_[k] = groups_[k].key;
    groupTable_.build(groupKeys_, 0);
  }
  size_t g = 0;
  size_t depth = 0;  // the clip depth at the start of the group being worked out
  for (size_t i = 0; i < n; i++) {
    groupInfo* in = g < groups2_.size() && size_t(groups2_[g].start) <= i ? &groups2_[g] : nullptr;
    if (in != nullptr && size_t(in->start) == i) {
      in->clip = clip;
      if (carrying && carry(s, *in)) {
        i = size_t(in->end) - 1;
        g++;
        continue;
      }
      in->balanced = true;
      depth = pushes_.size();
    }
    const Op& op = s.Ops[i];
    if (!pushes_.empty()) parents2_[i] = pushes_.back();
    float e = Reach + (op.Transform.Set ? 3 : 0);
    IntRect r;
    bool glyphMoved = false;
    switch (op.Kind) {
      case OpFill:
      case OpImage:
      case OpEffect:
      case OpHole:
        r = grownBounds(op.Transform, op.Rect, e);
        break;
      case OpShadow:
        if (op.Inset) {
          r = grownBounds(op.Transform, op.Cast, e);
        } else {
          float g = 1.5f * op.Blur + 1;
          r = grownBounds(op.Transform, {op.Rect.X - g, op.Rect.Y - g, op.Rect.W + 2 * g, op.Rect.H + 2 * g}, e);
        }
        break;
      case OpGlyphs: {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (const Glyph& g : Slice<Glyph>(s.Glyphs, {op.Start, op.End})) {
          float gw = std::max(g.W, float(g.UW)), gh = std::max(g.H, float(g.VH));
          if (g.Transform.Set) {
            r = r.Union(grownBounds(op.Transform.Mul(g.Transform), {g.X, g.Y, gw, gh}, Reach + 3));
            glyphMoved = true;
            continue;
          }
          if (!any) {
            x0 = g.X, y0 = g.Y, x1 = g.X + gw, y1 = g.Y + gh, any = true;
          } else {
            x0 = std::min(x0, g.X), y0 = std::min(y0, g.Y);
            x1 = std::max(x1, g.X + gw), y1 = std::max(y1, g.Y + gh);
          }
        }
        if (any) r = r.Union(grownBounds(op.Transform, {x0, y0, x1 - x0, y1 - y0}, e));
        break;
      }
      case OpPushClip:
        r = grownBounds(op.Transform, op.Rect, e);
        clips_.push_back(clip);
        pushes_.push_back(int(i));
        clip = clip.Intersect(r);
        break;
      case OpPopClip:
        // A pop of a clip pushed before the group: the group is not balanced.
        if (in != nullptr && pushes_.size() <= depth) in->balanced = false;
        if (!clips_.empty()) {
          clip = clips_.back();
          clips_.pop_back();
          pushes_.pop_back();
        }
        break;
      default:
        break;
    }
    // Moved: drawn under a transform the folding does not take away.
    bool isMoved = glyphMoved || (op.Transform.Set && (!folding || !Folds(s, op)));
    if (op.Kind != OpPopClip && isMoved) {
      if (in != nullptr) in->moved = true;
      int k = int(pushes_.size()) - 1;
      if (op.Kind == OpPushClip) k--;
      for (; k >= 0 && !encloses2_[size_t(pushes_[size_t(k)])]; k--) {
        encloses2_[size_t(pushes_[size_t(k)])] = 1;
      }
    }
    next_[i] = r.Intersect(clip);
    if (in != nullptr && size_t(in->end) == i + 1) {
      if (pushes_.size() != depth) in->balanced = false;
      g++;
    }
  }
}

bool Differ::sameWide(const Scene& s, uint16_t a, uint16_t b) const {
  if (!Wide) return true;
  if (a == 0 && b == 0) return true;
  if (a == 0 || b == 0 || a > wide_.size() || b > s.Wide.size()) return false;
  return wide_[a - 1u] == s.Wide[b - 1u];
}

constexpr int tileShift = 4;

void Differ::changedCells::mapTiles() {
  int w = 0, h = 0;
  for (const auto& r : rects) w = std::max(w, r.Max.X), h = std::max(h, r.Max.Y);
  tileCols = (w >> tileShift) + 1, tileRows = (h >> tileShift) + 1;
  tiles.assign((size_t(tileCols) * size_t(tileRows) + 63) / 64, 0);
  for (const auto& r : rects) {
    if (r.Empty()) continue;
    for (int ty = std::max(r.Min.Y, 0) >> tileShift; ty <= (r.Max.Y - 1) >> tileShift; ty++) {
      for (int tx = std::max(r.Min.X, 0) >> tileShift; tx <= (r.Max.X - 1) >> tileShift; tx++) {
        size_t bit = size_t(ty) * size_t(tileCols) + size_t(tx);
        tiles[bit / 64] |= uint64_t(1) << (bit % 64);
      }
    }
  }
}

bool Differ::changedCells::hit(const IntRect& cell) const {
  if (rects.empty() || cell.Empty()) return false;
  bool any = false;
  for (int ty = cell.Min.Y >> tileShift; !any && ty <= (cell.Max.Y - 1) >> tileShift && ty < tileRows; ty++) {
    for (int tx = cell.Min.X >> tileShift; tx <= (cell.Max.X - 1) >> tileShift && tx < tileCols; tx++) {
      size_t bit = size_t(ty) * size_t(tileCols) + size_t(tx);
      if (tiles[bit / 64] >> (bit % 64) & 1) {
        any = true;
        break;
      }
    }
  }
  if (!any) return false;
  for (const auto& r : rects) {
    if (r.Overlaps(cell)) return true;
  }
  return false;
}

bool Differ::cellChanged(const Glyph& g) const {
  IntRect cell = IntRect::XYWH(g.U, g.V, g.UW, g.VH);
  // Subpixel cells live in the colour atlas, but either atlas may be named for them: check both.
  if (g.Colored) return colorChanged_.hit(cell);
  if (g.Subpixel) return colorChanged_.hit(cell) || maskChanged_.hit(cell);
  return maskChanged_.hit(cell);
}

// Glyphs compared as bytes: the transform up to its flag, then the fields after its padding up
// to the glyph's own. Equal bytes draw equal pixels; a field equal under == but not in its bits
// (-0 and 0) only costs damage.
namespace {
constexpr size_t glyphHead = offsetof(Affine, Set) + sizeof(bool);
constexpr size_t glyphTail = offsetof(Glyph, X), glyphTailEnd = offsetof(Glyph, Thin) + sizeof(bool);
static_assert(offsetof(Glyph, Transform) == 0 && sizeof(Affine) <= glyphTail);
static_assert(offsetof(Glyph, Y) > glyphTail && offsetof(Glyph, Color) > glyphTail && offsetof(Glyph, Wide) > glyphTail &&
              offsetof(Glyph, Colored) > glyphTail && offsetof(Glyph, Subpixel) > glyphTail &&
              offsetof(Glyph, U) > glyphTail && offsetof(Glyph, VH) > glyphTail && offsetof(Glyph, W) > glyphTail);

bool sameBytes(const Glyph& o, const Glyph& g) {
  const auto* a = reinterpret_cast<const unsigned char*>(&o);
  const auto* b = reinterpret_cast<const unsigned char*>(&g);
  return std::memcmp(a + glyphTail, b + glyphTail, glyphTailEnd - glyphTail) == 0 &&
         std::memcmp(a, b, glyphHead) == 0;
}
}  // namespace

bool Differ::sameGlyphs(const Scene& s, std::span<const Glyph> a, std::span<const Glyph> b) const {
  if (a.size() != b.size()) return false;
  bool anyCellChanged = !maskChanged_.rects.empty() || !colorChanged_.rects.empty();
  if (!Wide) {
    // Whole runs equal in every byte are the common case; padding that differs costs the loop.
    if (!a.empty() && std::memcmp(a.data(), b.data(), a.size_bytes()) != 0) {
      for (size_t k = 0; k < a.size(); k++) {
        if (!sameBytes(a[k], b[k])) return false;
      }
    }
    if (anyCellChanged) {
      for (const Glyph& g : b) {
        if (cellChanged(g)) return false;
      }
    }
    return true;
  }
  for (size_t k = 0; k < a.size(); k++) {
    const Glyph& o = a[k];
    const Glyph& g = b[k];
    // The fields that differ most often first.
    if (!(o.X == g.X && o.Y == g.Y && o.U == g.U && o.V == g.V && o.UW == g.UW && o.VH == g.VH &&
          o.Color == g.Color && o.W == g.W && o.H == g.H && o.Colored == g.Colored &&
          o.Subpixel == g.Subpixel && o.Thin == g.Thin && o.Transform == g.Transform)) {
      return false;
    }
    if ((Wide && !sameWide(s, o.Wide, g.Wide)) || (anyCellChanged && cellChanged(g))) return false;
  }
  return true;
}

bool Differ::same(const Scene& s, int i, int j, bool flags) const {
  if (found(i, j)) return true;
  const Op& o = ops_[size_t(slots_[size_t(i)])];
  const Op& p = s.Ops[size_t(j)];
  if (!sameBytes(o, p) && !sameFields(o, p)) return false;
  if (flags && o.Kind == OpPushClip && encloses_[size_t(i)] != encloses2_[size_t(j)]) return false;
  if (!sameStops(stops_, o.Stops, s.Stops, p.Stops)) return false;
  if (!sameWide(s, o.Wide, p.Wide)) return false;
  if (o.Kind == OpGlyphs) {
    if (!sameGlyphs(s, Slice<Glyph>(glyphs_, {o.Start, o.End}), Slice<Glyph>(s.Glyphs, {p.Start, p.End}))) {
      return false;
    }
  }
  if (o.Kind == OpImage && p.Image != nullptr) {
    const imageMark& v = versions_[size_t(slots_[size_t(i)])];
    if (v.id != p.Image->ID() || v.version != p.Image->Version()) return false;
  }
  if (o.Kind == OpEffect) {
    if (!validEffect(o, effects_.size()) || !validEffect(p, s.Effects.size())) return false;
    const EffectOp& oe = effects_[size_t(o.Start)];
    const EffectOp& pe = s.Effects[size_t(p.Start)];
    if (!sameGlyphs(s, Slice<Glyph>(glyphs_, oe.Glyphs), Slice<Glyph>(s.Glyphs, pe.Glyphs))) return false;
    if (!oe.Same(words_, pe, s.Words)) return false;
  }
  return true;
}

Differ::Result Differ::Diff(const Scene& s) {
  remembered_ = false;
  counts_ = {};
  pre_ = suf_ = n_ = 0;
  align_.clear();
  equal_.clear();
  m_ = int(s.Ops.size());
  bool known = valid_ && Wide == wideKept_ && s.Width == w_ && s.Height == h_ && s.Clear == clear_ && s.Text == text_ &&
               mask_.changes(s.MaskAtlas, maskChanged_.rects) && color_.changes(s.ColorAtlas, colorChanged_.rects);
  if (known) {
    maskChanged_.mapTiles();
    colorChanged_.mapTiles();
  }
  // Groups compare their ops while the bounds are worked out, so the atlas changes come first.
  opBounds(s, known && reach_ == Reach && folding_ == Folding());
  diffed_ = known;
  if (!known) return {};
  int n = int(slots_.size()), m = m_;
  int pre = 0;
  while (pre < n && pre < m && (found(pre, pre) || same(s, pre, pre))) pre++;
  int suf = 0;
  while (suf < n - pre && suf < m - pre) {
    int i = n - 1 - suf, j = m - 1 - suf;
    if (!found(i, j) && !same(s, i, j)) break;
    suf++;
  }
  pre_ = pre, suf_ = suf, n_ = n;
  damage_.clear();
  if (pre < n - suf || pre < m - suf) align(s, pre, n - suf, pre, m - suf);
  return {damage_, true};
}

void Differ::keyTable::build(std::span<const uint64_t> opKeys, int from) {
  size_t size = 16;
  while (size < 2 * opKeys.size()) size *= 2;
  keys.assign(size, 0);
  heads.assign(size, -1);
  next.assign(opKeys.size(), -1);
  base = from;
  for (size_t k = opKeys.size(); k-- > 0;) {
    size_t at = slotOf(opKeys[k], size - 1);
    while (heads[at] >= 0 && keys[at] != opKeys[k]) at = (at + 1) & (size - 1);
    next[k] = heads[at];
    keys[at] = opKeys[k];
    heads[at] = from + int(k);
  }
}

int* Differ::keyTable::find(uint64_t k) {
  size_t mask = keys.size() - 1;
  for (size_t at = slotOf(k, mask);; at = (at + 1) & mask) {
    if (heads[at] < 0) return nullptr;
    if (keys[at] == k) return &heads[at];
  }
}

int Differ::oldFor(int j) const {
  if (j < 0) return -1;
  if (j < pre_) return j;
  size_t k = size_t(j - pre_);
  return k < align_.size() ? align_[k] : -2;
}

// Old op i and next op j may stand for each other: equal, inside clips that stand for each
// other (so that every pixel sees the same ops in the same order).
bool Differ::pairs(const Scene& s, int i, int j) const {
  int pi = parents_[size_t(i)], pj = parents2_[size_t(j)];
  if (pi != (pj < 0 ? -1 : oldFor(pj))) return false;
  return found(i, j) || same(s, i, j);
}

// The middle ops: where groups found their ops again, the runs of pairs from there on are
// walked as they are, and only the ops between them go through the keyed match, so that the
// ops of rows that moved in the list are not keyed at all.
void Differ::align(const Scene& s, int a0, int a1, int b0, int b1) {
  align_.assign(size_t(b1 - b0), -2);
  equal_.assign(size_t(b1 - b0), 0);
  const IntRect frame{{0, 0}, {s.Width, s.Height}};
  int i = a0, j = b0;
  for (int at = j; !known_.empty() && at < b1;) {
    int ii = known_[size_t(at)];
    if (ii < i || ii >= a1) {
      at++;
      continue;
    }
    keyed(s, i, ii, j, at);
    if (damage_.size() == 1 && frame.In(damage_[0])) return;
    i = ii, j = at;
    while (i < a1 && j < b1 && pairs(s, i, j)) {
      equal_[size_t(j - b0)] = 1;
      align_[size_t(j - b0)] = i++;
      j++;
    }
    // An anchor that does not pair (its clip stands for another) is left to the keyed match.
    at = j == at ? j + 1 : j;
  }
  keyed(s, i, a1, j, b1);
}

void Differ::keyed(const Scene& s, int a0, int a1, int b0, int b1) {
  if (a0 >= a1 && b0 >= b1) return;
  oldKeys_.resize(size_t(std::max(a1 - a0, 0)));
  newKeys_.resize(size_t(std::max(b1 - b0, 0)));
  for (int i = a0; i < a1; i++) oldKeys_[size_t(i - a0)] = opKey(ops_[size_t(slots_[size_t(i)])], glyphs_);
  for (int j = b0; j < b1; j++) newKeys_[size_t(j - b0)] = opKey(s.Ops[size_t(j)], s.Glyphs);
  oldTable_.build(oldKeys_, a0);
  newTable_.build(newKeys_, b0);
  const int base = pre_;
  // The nearest op at or after from in t with key k that pairs with op `with` of the other
  // side and is followed by `confirm` more pairs; -1 = none within maxSkip.
  auto seek = [&](keyTable& t, uint64_t k, int from, auto&& ok) {
    int* head = t.find(k);
    if (head == nullptr) return -1;
    while (*head >= 0 && *head < from) *head = t.next[size_t(*head - t.base)];
    for (int at = *head, tries = 0; at >= 0 && at - from <= maxSkip && tries < 4;
         at = t.next[size_t(at - t.base)], tries++) {
      if (ok(at)) return at;
    }
    return -1;
  };
  int i = a0, j = b0;
  auto dropOld = [&](int k) { AddDamage(damage_, bounds_[size_t(k)]); };
  auto dropNew = [&](int k) { AddDamage(damage_, next_[size_t(k)]); };
  const IntRect frame{{0, 0}, {s.Width, s.Height}};
  while (i < a1 && j < b1) {
    // Once the damage is the whole frame nothing more can be saved.
    if (damage_.size() == 1 && frame.In(damage_[0])) return;
    if (pairs(s, i, j)) {
      equal_[size_t(j - base)] = 1;
      align_[size_t(j - base)] = i++;
      j++;
      continue;
    }
    // A candidate further on counts when the ops after it match too: one equal op far away
    // must not take a long run of ops with it.
    auto oldAt = [&](int at) {
      if (!pairs(s, at, j)) return false;
      for (int c = 1; c <= confirm && at + c < a1 && j + c < b1; c++) {
        if (!same(s, at + c, j + c)) return false;
      }
      return true;
    };
    auto newAt = [&](int at) {
      if (!pairs(s, i, at)) return false;
      for (int c = 1; c <= confirm && i + c < a1 && at + c < b1; c++) {
        if (!same(s, i + c, at + c)) return false;
      }
      return true;
    };
    int ii = seek(oldTable_, newKeys_[size_t(j - b0)], i + 1, oldAt);
    int jj = seek(newTable_, oldKeys_[size_t(i - a0)], j + 1, newAt);
    if (ii < 0 && jj < 0) {
      // Changed in place: both bounds are damaged; a clip changed so still encloses the ops
      // that follow it, whose pixels lie inside its damaged bounds.
      dropOld(i);
      dropNew(j);
      align_[size_t(j++ - base)] = i++;
    } else if (jj < 0 || (ii >= 0 && ii - i <= jj - j)) {
      while (i < ii) dropOld(i++);
    } else {
      while (j < jj) dropNew(j++);
    }
  }
  while (i < a1) dropOld(i++);
  while (j < b1) dropNew(j++);
}

void Differ::AddBackdrops(const Scene& s, std::vector<IntRect>& damage) const {
  if (s.Effects.empty() || damage.empty()) return;
  std::span<const IntRect> bounds = Bounds();
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < s.Ops.size() && i < bounds.size(); i++) {
      const Op& op = s.Ops[i];
      if (op.Kind != OpEffect || !validEffect(op, s.Effects.size()) || bounds[i].Empty()) continue;
      const EffectOp& e = s.Effects[size_t(op.Start)];
      if (e.Effect == nullptr || !e.Effect->Backdrop) continue;
      IntRect area = s.BackdropOf(op.Transform.Bounds(op.Rect), e.Blur, s.Width, s.Height).Area.Union(bounds[i]);
      for (const auto& d : damage) {
        if (d.Overlaps(area) && !area.In(d)) {
          AddDamage(damage, area);
          changed = true;
          break;
        }
      }
    }
    for (size_t i = 0; i < damage.size(); i++) {
      for (size_t j = i + 1; j < damage.size();) {
        if (damage[i].Overlaps(damage[j])) {
          damage[i] = damage[i].Union(damage[j]);
          damage.erase(damage.begin() + std::ptrdiff_t(j));
          changed = true;
          j = i + 1;
        } else {
          j++;
        }
      }
    }
  }
}

// The remembered ops live in slots, with their glyph runs, stops and images' versions in
// storage that frames append to: an op equal to its remembered counterpart keeps that one's
// slot wherever it moved in the list, untouched, and only the others are copied, so a frame
// with one changed row copies one row whatever moved. slots_ names each remembered op's slot.
// Storage grown to twice what the scene holds is laid out afresh. (Effect ops keep indices of
// their own, and so do wide colours: always copied.)
void Differ::rememberOps(const Scene& s) {
  const size_t m = s.Ops.size();
  const bool keep = !remembered_ && diffed_ && !Wide;
  if (!keep) ops_.clear(), glyphs_.clear(), stops_.clear(), versions_.clear();
  auto append = [](auto& to, auto from, int32_t& a, int32_t& b) {
    a = int32_t(to.size());
    to.insert(to.end(), from.begin(), from.end());
    b = int32_t(to.size());
  };
  // A copy of op in a new slot, its glyphs and stops taken from glyphs and stops.
  auto add = [&](const Op& op, std::span<const Glyph> glyphs, std::span<const Stop> stops, imageMark v,
                 std::vector<Op>& to, std::vector<Glyph>& toGlyphs, std::vector<Stop>& toStops,
                 std::vector<imageMark>& toVersions) {
    auto slot = int(to.size());
    to.push_back(op);
    Op& o = to.back();
    if (op.Kind == OpGlyphs) append(toGlyphs, Slice<Glyph>(glyphs, {op.Start, op.End}), o.Start, o.End);
    if (op.Stops[1] > op.Stops[0]) append(toStops, Slice<Stop>(stops, op.Stops), o.Stops[0], o.Stops[1]);
    toVersions.push_back(v);
    return slot;
  };
  slots2_.resize(m);
  const auto n = int(slots_.size());
  // Effect ops only match when the scene has effects: without, the ops need not be read.
  const bool effects = !s.Effects.empty();
  auto keepOrAdd = [&](size_t j, int i) {
    if (keep && i >= 0 && i < n && (!effects || s.Ops[j].Kind != OpEffect)) {
      slots2_[j] = slots_[size_t(i)];
      return;
    }
    const Op& op = s.Ops[j];
    const Image* img = op.Image;
    imageMark v = img != nullptr ? imageMark{img->ID(), img->Version()} : imageMark{};
    slots2_[j] = add(op, s.Glyphs, s.Stops, v, ops_, glyphs_, stops_, versions_);
  };
  const size_t pre = std::min(size_t(pre_), m), mid = std::max(pre, m - std::min(size_t(suf_), m));
  for (size_t j = 0; j < pre; j++) keepOrAdd(j, int(j));
  for (size_t j = pre; j < mid; j++) {
    size_t k = j - pre;
    keepOrAdd(j, k < equal_.size() && equal_[k] != 0 ? align_[k] : -1);
  }
  for (size_t j = mid; j < m; j++) keepOrAdd(j, int(j) + n_ - m_);
  std::swap(slots_, slots2_);
  if (ops_.size() > 2 * m + 256 || glyphs_.size() > 2 * s.Glyphs.size() + 4096 ||
      stops_.size() > 2 * s.Stops.size() + 256) {
    spareOps_.clear(), spareGlyphs_.clear(), spareStops_.clear(), spareVersions_.clear();
    for (size_t j = 0; j < m; j++) {
      auto slot = size_t(slots_[j]);
      slots_[j] = add(ops_[slot], glyphs_, stops_, versions_[slot], spareOps_, spareGlyphs_, spareStops_,
                      spareVersions_);
    }
    std::swap(ops_, spareOps_);
    std::swap(glyphs_, spareGlyphs_);
    std::swap(stops_, spareStops_);
    std::swap(versions_, spareVersions_);
  }
  effects_.assign(s.Effects.begin(), s.Effects.end());
  for (EffectOp& e : effects_) append(glyphs_, Slice<Glyph>(s.Glyphs, e.Glyphs), e.Glyphs[0], e.Glyphs[1]);
}

void Differ::Remember(const Scene& s) {
  valid_ = true;
  w_ = s.Width, h_ = s.Height, clear_ = s.Clear, text_ = s.Text;
  wideKept_ = Wide;
  rememberOps(s);
  if (Wide) {
    wide_.assign(s.Wide.begin(), s.Wide.end());
  } else {
    wide_.clear();
  }
  words_.assign(s.Words.begin(), s.Words.end());
  if (!remembered_) {
    std::swap(bounds_, next_);
    std::swap(encloses_, encloses2_);
    std::swap(parents_, parents2_);
    std::swap(groups_, groups2_);
    reach_ = reach2_, folding_ = folding2_;
    // The next Diff fills the swapped-out lists: give them room now, so that only the first
    // frame allocates.
    next_.reserve(bounds_.size());
    encloses2_.reserve(encloses_.size());
    parents2_.reserve(parents_.size());
    remembered_ = true;
  }
  mask_.set(s.MaskAtlas);
  color_.set(s.ColorAtlas);
}

Differ::Matched Differ::Match(int j) const {
  if (j < 0) return {};
  if (j < pre_) return {j, true};
  if (m_ - suf_ <= j && j < m_) return {j + n_ - m_, true};
  int i = oldFor(j);
  if (i >= 0) return {i, true};
  return {};
}

void Differ::Release() {
  float reach = Reach;
  bool wide = Wide;
  *this = Differ{};
  Reach = reach, Wide = wide;
}

}  // namespace vexa::scene

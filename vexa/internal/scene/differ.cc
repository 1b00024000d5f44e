#include "vexa/internal/scene/differ.h"

#include <algorithm>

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

bool sameStops(std::span<const Stop> a, Range ra, std::span<const Stop> b, Range rb) {
  if (ra[1] - ra[0] != rb[1] - rb[0]) return false;
  if (ra[1] - ra[0] == 0) return true;
  auto sa = Slice(a, ra), sb = Slice(b, rb);
  if (sa.empty() || sb.empty()) return false;
  return std::equal(sa.begin(), sa.end(), sb.begin());
}

bool validEffect(const Op& op, size_t n) { return op.Start >= 0 && size_t(op.Start) < n; }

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

bool Differ::moved(const Scene& s, const Op& op) const {
  if (op.Kind == OpGlyphs) {
    for (const Glyph& g : Slice<Glyph>(s.Glyphs, {op.Start, op.End})) {
      if (g.Transform.Set) return true;
    }
  }
  if (op.Transform.Set) return !Folding() || !Folds(s, op);
  return false;
}

void Differ::opBounds(const Scene& s) {
  size_t n = s.Ops.size();
  next_.assign(n, IntRect{});
  encloses2_.assign(n, 0);
  clips_.clear();
  pushes_.clear();
  IntRect clip{{0, 0}, {s.Width, s.Height}};
  for (size_t i = 0; i < n; i++) {
    const Op& op = s.Ops[i];
    float e = Reach + (op.Transform.Set ? 3 : 0);
    IntRect r;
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
        if (!clips_.empty()) {
          clip = clips_.back();
          clips_.pop_back();
          pushes_.pop_back();
        }
        break;
      default:
        break;
    }
    if (op.Kind != OpPopClip && moved(s, op)) {
      int k = int(pushes_.size()) - 1;
      if (op.Kind == OpPushClip) k--;
      for (; k >= 0 && !encloses2_[size_t(pushes_[size_t(k)])]; k--) {
        encloses2_[size_t(pushes_[size_t(k)])] = 1;
      }
    }
    next_[i] = r.Intersect(clip);
  }
}

bool Differ::sameWide(const Scene& s, uint16_t a, uint16_t b) const {
  if (!Wide) return true;
  if (a == 0 && b == 0) return true;
  if (a == 0 || b == 0 || a > wide_.size() || b > s.Wide.size()) return false;
  return wide_[a - 1u] == s.Wide[b - 1u];
}

bool Differ::cellChanged(const Glyph& g) const {
  IntRect cell = IntRect::XYWH(g.U, g.V, g.UW, g.VH);
  auto hit = [&](const std::vector<IntRect>& rs) {
    for (const auto& r : rs) {
      if (r.Overlaps(cell)) return true;
    }
    return false;
  };
  // Subpixel cells live in the colour atlas, but either atlas may be named for them: check both.
  if (g.Colored) return hit(colorChanged_);
  if (g.Subpixel) return hit(colorChanged_) || hit(maskChanged_);
  return hit(maskChanged_);
}

bool Differ::sameGlyphs(const Scene& s, std::span<const Glyph> a, std::span<const Glyph> b) const {
  if (a.size() != b.size()) return false;
  bool anyCellChanged = !maskChanged_.empty() || !colorChanged_.empty();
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

bool Differ::same(const Scene& s, int i, int j) const {
  const Op& o = ops_[size_t(i)];
  const Op& p = s.Ops[size_t(j)];
  if (!sameFields(o, p)) return false;
  if (o.Kind == OpPushClip && encloses_[size_t(i)] != encloses2_[size_t(j)]) return false;
  if (!sameStops(stops_, o.Stops, s.Stops, p.Stops)) return false;
  if (!sameWide(s, o.Wide, p.Wide)) return false;
  if (o.Kind == OpGlyphs) {
    if (!sameGlyphs(s, Slice<Glyph>(glyphs_, {o.Start, o.End}), Slice<Glyph>(s.Glyphs, {p.Start, p.End}))) {
      return false;
    }
  }
  if (o.Kind == OpImage && p.Image != nullptr) {
    const imageMark& v = versions_[size_t(i)];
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
  opBounds(s);
  pre_ = suf_ = n_ = 0;
  m_ = int(s.Ops.size());
  if (!valid_ || s.Width != w_ || s.Height != h_ || !(s.Clear == clear_) || !(s.Text == text_)) return {};
  if (!mask_.changes(s.MaskAtlas, maskChanged_) || !color_.changes(s.ColorAtlas, colorChanged_)) return {};
  int n = int(ops_.size()), m = m_;
  int pre = 0;
  while (pre < n && pre < m && same(s, pre, pre)) pre++;
  int suf = 0;
  while (suf < n - pre && suf < m - pre && same(s, n - 1 - suf, m - 1 - suf)) suf++;
  pre_ = pre, suf_ = suf, n_ = n;
  damage_.clear();
  if (n == m) {
    for (int k = pre; k < n - suf; k++) {
      if (same(s, k, k)) continue;
      AddDamage(damage_, bounds_[size_t(k)]);
      AddDamage(damage_, next_[size_t(k)]);
    }
  } else {
    for (int k = pre; k < n - suf; k++) AddDamage(damage_, bounds_[size_t(k)]);
    for (int k = pre; k < m - suf; k++) AddDamage(damage_, next_[size_t(k)]);
  }
  return {damage_, true};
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

void Differ::Remember(const Scene& s) {
  valid_ = true;
  w_ = s.Width, h_ = s.Height, clear_ = s.Clear, text_ = s.Text;
  ops_.assign(s.Ops.begin(), s.Ops.end());
  glyphs_.assign(s.Glyphs.begin(), s.Glyphs.end());
  stops_.assign(s.Stops.begin(), s.Stops.end());
  if (Wide) {
    wide_.assign(s.Wide.begin(), s.Wide.end());
  } else {
    wide_.clear();
  }
  effects_.assign(s.Effects.begin(), s.Effects.end());
  words_.assign(s.Words.begin(), s.Words.end());
  if (!remembered_) {
    std::swap(bounds_, next_);
    std::swap(encloses_, encloses2_);
    // The next Diff fills the swapped-out lists: give them room now, so that only the first
    // frame allocates.
    next_.reserve(bounds_.size());
    encloses2_.reserve(encloses_.size());
    remembered_ = true;
  }
  versions_.resize(s.Ops.size());
  for (size_t i = 0; i < s.Ops.size(); i++) {
    const Image* img = s.Ops[i].Image;
    versions_[i] = img != nullptr ? imageMark{img->ID(), img->Version()} : imageMark{};
  }
  mask_.set(s.MaskAtlas);
  color_.set(s.ColorAtlas);
}

Differ::Matched Differ::Match(int j) const {
  if (j < 0) return {};
  if (j < pre_) return {j, true};
  if (m_ - suf_ <= j && j < m_) return {j + n_ - m_, true};
  if (m_ == n_ && j < m_) return {j, true};
  return {};
}

void Differ::Release() {
  float reach = Reach;
  bool wide = Wide;
  *this = Differ{};
  Reach = reach, Wide = wide;
}

}  // namespace vexa::scene

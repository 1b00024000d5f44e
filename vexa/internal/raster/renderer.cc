// The renderer's frame: damage-limited redraws, the pixel memory, canvases, the op list cut
// into segments at effects, bands drawn by the helper pool, and the per-band dispatch of ops.

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/drawer.h"

namespace vexa::raster {

using scene::IntRect;

// The memory behind a Renderer's image: an anonymous private mapping, returned to the system
// at once when freed, or heap storage when mapping fails.
struct pixels {
  uint8_t* b = nullptr;
  size_t n = 0;
  bool mapped = false;
  std::vector<uint8_t> heap;

  explicit pixels(size_t size) : n(size) {
    void* p = size > 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    if (p != MAP_FAILED) {
      b = static_cast<uint8_t*>(p);
      mapped = true;
    } else {
      heap.assign(size, 0);
      b = heap.data();
    }
  }
  ~pixels() { free(); }
  pixels(const pixels&) = delete;
  pixels& operator=(const pixels&) = delete;

  void free() {
    if (mapped) munmap(b, n);
    mapped = false;
    heap = {};
    b = nullptr;
    n = 0;
  }
};

// What a renderer keeps of a canvas it drew: the scene drawn and the version its pixels hold.
struct canvasMemo {
  uint64_t id = 0, version = 0;
  bool seen = false;
  scene::Differ diff;
};

Image& Image::operator=(Image&& o) noexcept {
  W = o.W, H = o.H, Stride = o.Stride, cap_ = o.cap_;
  bool owned = !o.own_.empty() && o.Pix.data() == o.own_.data();
  own_ = std::move(o.own_);
  Pix = owned ? std::span<uint8_t>(own_.data(), o.Pix.size()) : o.Pix;
  o.W = o.H = o.Stride = 0, o.Pix = {}, o.cap_ = 0, o.own_.clear();
  return *this;
}

Image Image::Wrap(std::span<uint8_t> pix, int w, int h, int stride) {
  Image img;
  img.W = w, img.H = h, img.Stride = stride;
  img.Pix = pix;
  img.cap_ = pix.size();
  return img;
}

void Image::Resize(int w, int h) {
  w = std::max(w, 0), h = std::max(h, 0);
  size_t n = size_t(4) * w * h;
  W = w, H = h, Stride = 4 * w;
  if (cap_ >= n && (Pix.data() != nullptr || n == 0)) {
    Pix = {Pix.data(), n};
    return;
  }
  own_.assign(n, 0);
  Pix = own_;
  cap_ = n;
}

std::vector<uint8_t> Image::RGBA() const {
  std::vector<uint8_t> out(size_t(4) * W * H);
  for (int y = 0; y < H; y++) {
    const uint8_t* p = Row(y);
    uint8_t* o = &out[size_t(4) * W * y];
    for (int x = 0; x < W; x++) {
      o[4 * x] = p[4 * x + 2], o[4 * x + 1] = p[4 * x + 1], o[4 * x + 2] = p[4 * x], o[4 * x + 3] = p[4 * x + 3];
    }
  }
  return out;
}

std::unique_ptr<Image> NewImage(int w, int h) {
  auto img = std::make_unique<Image>();
  img->Resize(w, h);
  return img;
}

Renderer::Renderer() { diff_.Reach = 1; }
Renderer::~Renderer() = default;

namespace {

// Swaps red and blue of the pixels of r: the canvas's RGBA and the renderer's BGRA both ways.
void swapRedBlue(std::vector<uint8_t>& pix, int w, const IntRect& r) {
  for (int y = r.Min.Y; y < r.Max.Y; y++) {
    uint8_t* p = &pix[(size_t(y) * size_t(w) + size_t(r.Min.X)) * 4];
    for (int x = r.Min.X; x < r.Max.X; x++, p += 4) std::swap(p[0], p[2]);
  }
}

// Renders every canvas the frame needs that is out of date, inner canvases first. With memos,
// a canvas whose pixels hold the rendering of the scene remembered there is redrawn only
// inside the damage between the two; memos of canvases the frame no longer shows are dropped.
void drawCanvases(const scene::Scene& s, std::vector<std::unique_ptr<canvasMemo>>* memos) {
  if (memos != nullptr) {
    for (auto& m : *memos) m->seen = false;
  }
  std::vector<IntRect> damage;
  s.EachCanvas([&](scene::Image* c) {
    canvasMemo* memo = nullptr;
    if (memos != nullptr) {
      for (auto& m : *memos) {
        if (m->id == c->ID()) memo = m.get();
      }
      if (memo == nullptr) {
        memos->push_back(std::make_unique<canvasMemo>());
        memo = memos->back().get();
        memo->id = c->ID();
        memo->diff.Reach = 1;
      }
      memo->seen = true;
    }
    size_t n = size_t(4) * std::max(c->W, 0) * std::max(c->H, 0);
    if (c->PixVersion == c->Version() && c->Pix.size() == n) return;
    c->Scene->Width = c->W, c->Scene->Height = c->H;
    scene::Differ local;
    local.Reach = 1;
    scene::Differ& d = memo != nullptr ? memo->diff : local;
    auto r = d.Diff(*c->Scene);
    drawer dr;
    if (memo != nullptr && r.Known && memo->version == c->PixVersion && c->Pix.size() == n) {
      damage.assign(r.Damage.begin(), r.Damage.end());
      d.AddBackdrops(*c->Scene, damage);
      Image img = Image::Wrap(c->Pix, c->W, c->H, 4 * c->W);
      IntRect all{{0, 0}, {c->W, c->H}};
      for (IntRect& x : damage) {
        x = x.Intersect(all);
        if (x.Empty()) continue;
        swapRedBlue(c->Pix, c->W, x);
        dr.draw(img, *c->Scene, x, d.Bounds());
        swapRedBlue(c->Pix, c->W, x);
      }
    } else {
      auto img = NewImage(c->W, c->H);
      dr.draw(*img, *c->Scene, IntRect{{0, 0}, {img->W, img->H}}, d.Bounds());
      if (c->Pix.size() != n) c->Pix.assign(n, 0);
      std::vector<uint8_t> rgba = img->RGBA();
      std::memcpy(c->Pix.data(), rgba.data(), n);
    }
    if (memo != nullptr) {
      d.Remember(*c->Scene);
      memo->version = c->Version();
    }
    c->PixVersion = c->Version();
  });
  if (memos != nullptr) std::erase_if(*memos, [](const auto& m) { return !m->seen; });
}

}  // namespace

std::span<const IntRect> Renderer::Render(scene::Scene& s) {
  if (lent_) {
    Image = raster::Image{};
    lent_ = false;
  }
  return draw(s, false);
}

std::span<const IntRect> Renderer::Render(scene::Scene& s, raster::Image into, bool kept) {
  if (into.W != s.Width || into.H != s.Height || into.Stride < 4 * into.W ||
      into.Pix.size() < size_t(std::max(into.Stride, 0)) * size_t(std::max(into.H, 0))) {
    return Render(s);
  }
  bool same = lent_ && kept && into.Pix.data() == Image.Pix.data() && into.W == Image.W && into.H == Image.H &&
              into.Stride == Image.Stride;
  if (mem_) mem_->free();
  mem_.reset();
  Image = std::move(into);
  lent_ = true;
  return draw(s, !same);
}

std::span<const IntRect> Renderer::draw(scene::Scene& s, bool fresh) {
  drawCanvases(s, &canvases_);
  if (!d_) d_ = std::make_unique<drawer>();
  bool full = whole(s) || fresh || Image.W != s.Width || Image.H != s.Height;
  if (full) {
    if (!lent_) resize(s.Width, s.Height);
    damage_.assign(1, IntRect{{0, 0}, {std::max(s.Width, 0), std::max(s.Height, 0)}});
  }
  // Pieces of damage side by side on the same rows are drawn as one area when that costs
  // few more pixels: every draw walks the whole op list. The pixels in between come out as
  // they were, so the damage reported stays the pieces.
  areas_.assign(damage_.begin(), damage_.end());
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < areas_.size() && !merged; i++) {
      for (size_t j = i + 1; j < areas_.size(); j++) {
        const IntRect &a = areas_[i], &b = areas_[j];
        IntRect u = a.Union(b);
        bool rows = a.Min.Y < b.Max.Y && b.Min.Y < a.Max.Y;
        if (rows && u.Area() <= 2 * (a.Area() + b.Area())) {
          areas_[i] = u;
          areas_.erase(areas_.begin() + std::ptrdiff_t(j));
          merged = true;
          break;
        }
      }
    }
  }
  for (const IntRect& r : areas_) d_->draw(Image, s, r, diff_.Bounds());
  diff_.Remember(s);
  return damage_;
}

bool Renderer::whole(const scene::Scene& s) {
  diff_.Reach = 1;
  auto r = diff_.Diff(s);
  if (!r.Known) return true;
  damage_.assign(r.Damage.begin(), r.Damage.end());
  diff_.AddBackdrops(s, damage_);
  int64_t sum = 0;
  for (const IntRect& d : damage_) sum += d.Area();
  return 2 * sum >= int64_t(s.Width) * s.Height;
}

void Renderer::resize(int w, int h) {
  w = std::max(w, 0), h = std::max(h, 0);
  size_t n = size_t(4) * w * h;
  if (!mem_ || mem_->n < n) {
    mem_.reset();
    mem_ = std::make_unique<pixels>(n);
  }
  Image = raster::Image::Wrap({mem_->b, n}, w, h, 4 * w);
}

void Renderer::Invalidate() {
  diff_.Invalidate();
  for (auto& m : canvases_) m->diff.Invalidate();
}

void Renderer::Release() {
  Image = raster::Image{};
  lent_ = false;
  if (mem_) mem_->free();
  mem_.reset();
  d_.reset();
  diff_.Release();
  diff_.Reach = 1;
  damage_ = {};
  canvases_.clear();
  canvases_.shrink_to_fit();
}

void Render(Image& dst, scene::Scene& s) {
  drawCanvases(s, nullptr);
  scene::Differ d;
  d.Reach = 1;
  d.Diff(s);
  drawer dr;
  dr.draw(dst, s, IntRect{{0, 0}, {dst.W, dst.H}}, d.Bounds());
}

void drawer::draw(Image& dst, const scene::Scene& sc, IntRect area, std::span<const IntRect> bounds) {
  view_ = fold_.Fold(sc);
  const scene::View& s = view_;
  area = area.Intersect(IntRect{{0, 0}, {dst.W, dst.H}});
  // The ops the area needs, found once: a small damage area of a long list would otherwise
  // have every band member read every op. A clip that misses the area is passed over up to
  // its pop: the bounds of the ops it holds lie inside its own.
  visit_.clear();
  const size_t n = s.Ops.size(), nb = std::min(n, bounds.size());
  // Rows first and the area's edges held in locals: the test runs for every op of the list,
  // most of which lie above or below a small area.
  const int ax0 = area.Min.X, ay0 = area.Min.Y, ax1 = area.Max.X, ay1 = area.Max.Y;
  const bool some = !area.Empty();
  auto meets = [&](const IntRect& r) {
    return r.Min.Y < ay1 && ay0 < r.Max.Y && r.Min.X < ax1 && ax0 < r.Max.X && r.Min.X < r.Max.X &&
           r.Min.Y < r.Max.Y && some;
  };
  for (size_t i = 0; i < n; i++) {
    // Past the ops above or below the area that are no clip's push or pop, in a loop of its
    // own: they are most of a long list.
    if (i < nb) {
      const IntRect* r = &bounds[i];
      const scene::Op* o = &s.Ops[i];
      for (const IntRect* end = bounds.data() + nb; r < end; r++, o++) {
        if ((r->Min.Y < ay1 && ay0 < r->Max.Y) || uint8_t(o->Kind - scene::OpPushClip) < 2) break;
      }
      i = size_t(r - bounds.data());
    }
    if (i == n) break;
    const scene::Op& op = s.Ops[i];
    const bool in = i < nb && meets(bounds[i]);
    if (!in) {
      if (op.Kind == scene::OpPushClip && i < nb) {
        size_t j = i + 1;
        for (int depth = 1; j < n; j++) {
          const scene::Kind k = s.Ops[j].Kind;
          if (k == scene::OpPushClip) depth++;
          if (k == scene::OpPopClip && --depth == 0) break;
        }
        if (j < n) {
          i = j;
          continue;
        }
      }
      if (op.Kind != scene::OpPushClip && op.Kind != scene::OpPopClip) continue;
    }
    visit_.push_back(int(i));
    if (in && op.Kind == scene::OpImage && op.Image != nullptr && op.Image->Pix.empty() && op.Image->Restore) {
      op.Image->Pix = op.Image->Restore();
    }
  }
  // Each push's pop, so that a band clear of a clip passes over all it holds at once.
  ends_.assign(visit_.size(), -1);
  open_.clear();
  for (size_t k = 0; k < visit_.size(); k++) {
    scene::Kind kind = s.Ops[size_t(visit_[k])].Kind;
    if (kind == scene::OpPushClip) {
      open_.push_back(int(k));
    } else if (kind == scene::OpPopClip && !open_.empty()) {
      ends_[size_t(open_.back())] = int(k);
      open_.pop_back();
    }
  }
  blurImages(s, bounds);
  job_ = {.dst = &dst, .s = &s, .area = area, .bounds = bounds, .visit = visit_, .ends = ends_};
  int from = 0;
  const scene::EffectPixels* px = nullptr;
  const scene::BackdropImage* b = nullptr;
  for (int k : visit_) {
    size_t i = size_t(k);
    const scene::Op& op = s.Ops[i];
    if (op.Kind != scene::OpEffect || op.Start < 0 || size_t(op.Start) >= s->Effects.size()) continue;
    if (i >= bounds.size() || bounds[i].Empty() || !bounds[i].Overlaps(area)) continue;
    const scene::EffectOp& e = s->Effects[size_t(op.Start)];
    scene::EffectPixels* impl = pixels(e.Effect);
    if (impl == nullptr) continue;
    drawOps(from, int(i), px, b);
    b = nullptr;
    if (e.Effect->Backdrop) {
      scene::Backdrop bk = s->BackdropOf(op.Transform.Bounds(op.Rect), e.Blur, dst.W, dst.H);
      bd_.read(dst, bk);
      bd_.img.Transform = op.Transform;
      b = &bd_.img;
    }
    scene::Rect origin = op.Rect;
    if (e.Masked()) origin.X = e.Origin[0], origin.Y = e.Origin[1];
    impl->Begin(e, origin, scene::FitRadii(op.Rect, op.Radii));
    from = int(i);
    px = impl;
  }
  drawOps(from, int(s.Ops.size()), px, b);
  job_ = {};
  blurred_.clear();
}

void drawer::drawOps(int from, int to, const scene::EffectPixels* px, const scene::BackdropImage* b) {
  if (from >= to && from > 0) return;
  int rows = px != nullptr ? effectRows : bandRows;
  int64_t h = job_.area.Dy(), w = job_.area.Dx();
  int bands = h > 0 ? int((h + rows - 1) / rows) : 0;
  int64_t members = w * h / workArea;
  members = std::min<int64_t>(members, processors());
  members = std::min<int64_t>(members, bands);
  int cols = 1, colWidth = int(w);
  int64_t strips = w * h < splitArea ? 0 : std::min<int64_t>(w * h / stripArea, std::min(processors(), maxWorkers));
  if (strips > members && bands < strips) {
    cols = int(std::min<int64_t>((strips + bands - 1) / bands, w / stripWidth));
    if (cols > 1) {
      colWidth = int((w + cols - 1) / cols + 15) & ~15;  // 16 pixels: 64-byte lines
      cols = int((w + colWidth - 1) / colWidth);
      members = std::min<int64_t>(strips, int64_t(bands) * cols);
    } else {
      cols = 1;
    }
  }
  if (members >= 9) members = 8;
  // Parts go to whichever member is free, so the frame takes as many rounds as the most
  // parts any member draws: bands of equal rows that fill every round whole end them
  // together instead of leaving the last round to a few members.
  if (cols == 1 && members > 1 && bands % members != 0) {
    int64_t parts = (bands + members - 1) / members * members;
    rows = int((h + parts - 1) / parts);
    bands = int((h + rows - 1) / rows);
  }
  int parts = bands * cols;
  // Blurred shadows cost many times their pixels: bands of equal rows would leave the one
  // holding them to finish long after the others, so they are cut by work instead.
  job_.edges = {}, job_.order = {};
  int64_t extra = cols == 1 && members > 1 ? shadowRows(from, to) : 0;
  if (extra > 0) {
    cutByWork(parts, extra);
    job_.edges = edges_, job_.order = order_;
  }
  int n = int(std::max<int64_t>(members, 1));
  while (int(rs_.size()) < n) rs_.push_back(std::make_unique<bandRenderer>());
  for (int i = 0; i < n; i++) rs_[size_t(i)]->blurred = blurred_;
  job_.from = from, job_.to = to, job_.rows = rows, job_.px = px, job_.b = b;
  job_.cols = cols, job_.colWidth = colWidth;
  last = {int(members), parts, job_.edges};
  if (members <= 1) {
    rs_[0]->render(job_.dst, job_.s, job_.area, job_.bounds, from, to, px, b, &job_.visit, job_.ends);
    return;
  }
  bands_.run(n, parts, &drawer::band, this);
  // Parts go to whichever member is free, so a member may meet a larger need than it ever
  // had in any frame: give every member the room the busiest one needed, so that steady
  // frames allocate nothing.
  size_t clipCap = 0, spanCap = 0, profileCap = 0, rowCap = 0, coverCap = 0, pieceCap = 0, opCap = 0;
  for (int i = 0; i < n; i++) {
    const bandRenderer& r = *rs_[size_t(i)];
    clipCap = std::max(clipCap, r.clips.capacity()), spanCap = std::max(spanCap, r.spanBuf.capacity());
    profileCap = std::max(profileCap, r.profile.capacity());
    rowCap = std::max({rowCap, r.rowSpans.capacity(), r.fillRows.capacity()});
    opCap = std::max(opCap, r.mine.capacity());
    coverCap = std::max(coverCap, r.covers.capacity());
    pieceCap = std::max({pieceCap, r.pieces.capacity(), r.cut.capacity()});
  }
  for (int i = 0; i < n; i++) {
    bandRenderer& r = *rs_[size_t(i)];
    r.clips.reserve(clipCap), r.pendingClips.reserve(clipCap), r.spanBuf.reserve(spanCap);
    r.profile.reserve(profileCap);
    r.rowSpans.reserve(rowCap), r.rowStamps.reserve(rowCap), r.fillRows.reserve(rowCap);
    r.covers.reserve(coverCap), r.pieces.reserve(pieceCap), r.cut.reserve(pieceCap);
    r.tints.reserve(bandRenderer::mostTints), r.mine.reserve(opCap);
  }
  shareMaskRoom(std::span(rs_).first(size_t(n)));
}

void drawer::band(void* ctx, int member, int part) {
  auto* d = static_cast<drawer*>(ctx);
  const bandJob& j = d->job_;
  if (!j.order.empty()) part = j.order[size_t(part)];
  int row = part / j.cols, col = part % j.cols;
  int x = j.area.Min.X + col * j.colWidth;
  IntRect a{{x, j.area.Min.Y + row * j.rows},
            {col == j.cols - 1 ? j.area.Max.X : x + j.colWidth, std::min(j.area.Max.Y, j.area.Min.Y + (row + 1) * j.rows)}};
  if (!j.edges.empty()) a.Min.Y = j.edges[size_t(row)], a.Max.Y = j.edges[size_t(row) + 1];
  d->rs_[size_t(member)]->render(j.dst, j.s, a, j.bounds, j.from, j.to, j.px, j.b, &j.visit, j.ends);
}

int64_t drawer::shadowRows(int from, int to) {
  const IntRect& a = job_.area;
  int64_t extra = 0;
  for (int k : job_.visit) {
    if (k >= to) break;
    const scene::Op& op = job_.s->Ops[size_t(k)];
    // Sharp ones are drawn as rings of straight runs, no dearer than fills.
    if (k < from || op.Kind != scene::OpShadow || op.Blur < 1 || size_t(k) >= job_.bounds.size()) continue;
    IntRect r = job_.bounds[size_t(k)].Intersect(a);
    if (r.Empty()) continue;
    if (extra == 0) rowWork_.assign(size_t(a.Dy()), 0);
    for (int y = r.Min.Y; y < r.Max.Y; y++) rowWork_[size_t(y - a.Min.Y)] += shadowWork * r.Dx();
    extra += shadowWork * r.Area();
  }
  return extra;
}

void drawer::cutByWork(int parts, int64_t extra) {
  const IntRect& a = job_.area;
  const int h = a.Dy();
  const int64_t w = a.Dx(), total = w * h + extra;
  edges_.assign(size_t(parts) + 1, a.Max.Y);
  edges_[0] = a.Min.Y;
  int64_t done = 0;
  int y = 0;
  for (int p = 1; p < parts; p++) {
    // Rows up to the one whose middle passes p parts' share, at least one a part.
    const int64_t goal = total * p / parts;
    const int least = edges_[size_t(p) - 1] - a.Min.Y + 1, most = h - (parts - p);
    while (y < most && (y < least || done + (w + rowWork_[size_t(y)]) / 2 < goal)) done += w + rowWork_[size_t(y++)];
    edges_[size_t(p)] = a.Min.Y + y;
  }
  // Work the rows hold beyond the estimate (text, images) then lies in the first parts
  // handed out, and the last ones are the shortest.
  order_.resize(size_t(parts));
  for (int p = 0; p < parts; p++) order_[size_t(p)] = p;
  auto rows = [&](int p) { return edges_[size_t(p) + 1] - edges_[size_t(p)]; };
  std::sort(order_.begin(), order_.end(), [&](int a, int b) { return rows(a) != rows(b) ? rows(a) > rows(b) : a < b; });
}

namespace {

std::atomic<bool> folding{true};
// Flat rectangles smaller than this are not worth keeping.
constexpr int64_t flatArea = 256;

}  // namespace

void setFlatFolding(bool on) { folding.store(on, std::memory_order_relaxed); }

void bandRenderer::clear(scene::Color c) {
  float a = float(c.A) / 255;
  const uint8_t px[4] = {to8(float(c.B) / 255 * a), to8(float(c.G) / 255 * a), to8(float(c.R) / 255 * a), to8(a)};
  if (area.Empty()) return;
  uint8_t* first = pixel(area.Min.X, area.Min.Y);
  for (int x = 0; x < area.Dx(); x++) std::memcpy(first + 4 * x, px, 4);
  for (int y = area.Min.Y + 1; y < area.Max.Y; y++) std::memcpy(pixel(area.Min.X, y), first, size_t(area.Dx()) * 4);
  if (!folding.load(std::memory_order_relaxed)) return;
  uint32_t v;
  std::memcpy(&v, px, 4);
  nflats = 0;
  keepFlat(area, v);
}

void bandRenderer::render(Image* target, const scene::View* view, IntRect band, std::span<const IntRect> bounds,
                          int from, int to, const scene::EffectPixels* px, const scene::BackdropImage* b,
                          const std::span<const int>* visit, std::span<const int> ends) {
  dst = target, s = view;
  clips.clear();
  spanBuf.clear();
  area = band.Intersect(IntRect{{0, 0}, {target->W, target->H}});
  if (area.Empty()) return;
  rowSpans.resize(size_t(area.Dy()));
  rowStamps.assign(size_t(area.Dy()), 0);
  stackStamp = 1;
  solidStamp = 0;
  nflats = 0;
  flatSpans = 0;
  lastFill.op = nullptr;
  holeOp = nullptr;
  updateBounds();
  const auto& ops = view->Ops;
  // The band's own ops, every clip push and pop and the ops drawn here, found once: the list
  // is the whole area's, and the passes below would each read all of it.
  mine.clear();
  size_t all = visit != nullptr ? visit->size() : ops.size();
  mine.reserve(all);
  // Overlaps with the area, which is not empty: rows first, as most ops of a long list lie
  // above or below a band.
  auto meets = [&](const IntRect& r) {
    return r.Min.Y < area.Max.Y && area.Min.Y < r.Max.Y && r.Min.X < area.Max.X && area.Min.X < r.Max.X &&
           r.Min.X < r.Max.X && r.Min.Y < r.Max.Y;
  };
  for (size_t k = 0; k < all; k++) {
    int i = visit != nullptr ? (*visit)[k] : int(k);
    if (i >= to || size_t(i) >= ops.size()) break;
    scene::Kind kind = ops[size_t(i)].Kind;
    // The ops a clip holds lie inside its bounds: one clear of the band draws nothing here.
    if (kind == scene::OpPushClip && k < ends.size() && ends[k] > int(k) && size_t(i) < bounds.size() &&
        !meets(bounds[size_t(i)])) {
      k = size_t(ends[k]);
      continue;
    }
    if (kind != scene::OpPushClip && kind != scene::OpPopClip &&
        (i < from || size_t(i) >= bounds.size() || !meets(bounds[size_t(i)]))) {
      continue;
    }
    // A clip holding nothing drawn here is left out: its push and pop only cost.
    if (kind == scene::OpPopClip && !mine.empty() && ops[size_t(mine.back())].Kind == scene::OpPushClip) {
      mine.pop_back();
      continue;
    }
    mine.push_back(i);
  }
  const std::span<const int> list(mine);
  findCovers(bounds, from, to, &list);
  // Under a cover of the whole band the clear would only be stored over.
  if (from == 0 && !coveredWhole(to, visit)) clear(view->Scene->Clear);
  size_t next = 0;
  cutOps = 0;
  for (int i : mine) {
    const scene::Op& op = ops[size_t(i)];
    if (op.Kind == scene::OpPushClip) {
      push(op);
      continue;
    }
    if (op.Kind == scene::OpPopClip) {
      pop();
      continue;
    }
    IntRect box = bounds[size_t(i)].Intersect(IntRect{{x0, y0}, {x1, y1}});
    if (covers.empty() || op.Kind == scene::OpEffect) {
      draw(op, i, from, px, b);
      settle(op, box, true);
      continue;
    }
    if (box.Empty()) continue;
    if (!visible(op, i, box, next)) {
      draw(op, i, from, px, b);
      settle(op, box, true);
      continue;
    }
    cutOps++;
    // Drawn piece by piece: every routine keeps to the bounds, and a pixel's value does not
    // depend on them.
    const int kx0 = x0, ky0 = y0, kx1 = x1, ky1 = y1;
    for (const IntRect& p : pieces) {
      x0 = p.Min.X, y0 = p.Min.Y, x1 = p.Max.X, y1 = p.Max.Y;
      newStamp();
      draw(op, i, from, px, b);
    }
    x0 = kx0, y0 = ky0, x1 = kx1, y1 = ky1;
    newStamp();
    settle(op, box, false);
  }
}

// In line: settling an op keeps a handful of pieces, each a few instructions.
[[gnu::always_inline]] inline void bandRenderer::keepFlat(const IntRect& r, uint32_t px) {
  int64_t a = r.Area();
  if (a < flatArea) return;
  if (nflats < mostFlats) {
    flats[size_t(nflats++)] = {r, px, a};
    leastFlat = -1;
    return;
  }
  // Full: the smallest makes room for a larger one.
  if (leastFlat < 0) {
    size_t least = 0;
    for (size_t k = 1; k < flats.size(); k++) {
      if (flats[k].area < flats[least].area) least = k;
    }
    leastFlat = int(least);
  }
  flatRect& l = flats[size_t(leastFlat)];
  if (l.area < a) l = {r, px, a}, leastFlat = -1;
}

void bandRenderer::settle(const scene::Op& op, const IntRect& box, bool whole) {
  bool opaqueFill = op.Kind == scene::OpFill && op.Color.A == 255;
  if (nflats == 0 && !opaqueFill) return;
  if (!folding.load(std::memory_order_relaxed)) return;
  // An op clipped away leaves every flat and adds none.
  if (box.Empty()) {
    lastFill.op = nullptr;
    holeOp = nullptr;
    return;
  }
  // Where a fill drawn in full mixed one colour alone, the result is flat again.
  spanSource px{};
  IntRect in;
  if (whole && op.Kind == scene::OpFill) {
    in = (lastFill.op == &op ? drawnInterior(px) : interiorRect(op, px)).Intersect(box);
  }
  lastFill.op = nullptr;
  // A sharp inset shadow leaves its hole as it was (the mix with a transparent pixel).
  if (whole && sharpRing(op)) {
    in = holeOp == &op ? untouchedRect(lastHole) : untouchedRect(opShape(op.Rect, op.Radii, op.Continuous));
    in = in.Intersect(box);
  }
  holeOp = nullptr;
  // Flats are never empty, nor is box here: the overlap test needs no emptiness checks.
  auto meets = [&](const flatRect& f) {
    return f.r.Min.X < box.Max.X && box.Min.X < f.r.Max.X && f.r.Min.Y < box.Max.Y && box.Min.Y < f.r.Max.Y;
  };
  int met = 0;
  while (met < nflats && !meets(flats[size_t(met)])) met++;
  if (met < nflats) {
    // The flats before the first one met would be kept again just where they are, and those
    // after the last one met after the pieces, in order: moved at once while there is room.
    int last = nflats - 1;
    while (!meets(flats[size_t(last)])) last--;
    const int n = nflats - met, cut = last + 1 - met, rest = n - cut;
    std::copy_n(flats.begin() + met, n, oldFlats.begin());
    nflats = met;
    leastFlat = -1;
    cutFlats(std::span(oldFlats).first(size_t(cut)), box, in, px);
    if (nflats + rest <= mostFlats) {
      std::copy_n(oldFlats.begin() + cut, rest, flats.begin() + nflats);
      nflats += rest;
      if (rest > 0) leastFlat = -1;
    } else {
      for (const flatRect& f : std::span(oldFlats).subspan(size_t(cut), size_t(rest))) keepFlat(f.r, f.px);
    }
  }
  if (px.a == 255) keepFlat(in, overValue(0, px));
  // An opaque backdrop drawn around the cards over it is flat in every piece it stored. As a
  // cover its interior was worked out under the same clips.
  if (!whole && opaqueFill) {
    const int i = int(&op - s->Ops.data());
    const auto c = std::ranges::lower_bound(covers, i, {}, &cover::op);
    IntRect all;
    uint32_t v;
    if (c != covers.end() && c->op == i) {
      all = c->r.Intersect(box), v = c->px;
    } else {
      all = interiorRect(op, px).Intersect(box);
      if (px.a != 255) return;
      v = overValue(0, px);
    }
    for (const IntRect& p : pieces) keepFlat(all.Intersect(p), v);
  }
}

void bandRenderer::cutFlats(std::span<const flatRect> was, const IntRect& box, const IntRect& in, spanSource px) {
  for (const flatRect& f : was) {
    // Neither is empty: their spans cross or not.
    if (!(f.r.Min.Y < box.Max.Y && box.Min.Y < f.r.Max.Y && f.r.Min.X < box.Max.X && box.Min.X < f.r.Max.X)) {
      // Kept as it was: with room, keepFlat would store just this.
      if (nflats < mostFlats) {
        flats[size_t(nflats++)] = f;
        leastFlat = -1;
      } else {
        keepFlat(f.r, f.px);
      }
      continue;
    }
    const IntRect o = f.r.Intersect(box);
    const IntRect& p = f.r;
    if (p.Min.Y < o.Min.Y) keepFlat({p.Min, {p.Max.X, o.Min.Y}}, f.px);
    if (o.Max.Y < p.Max.Y) keepFlat({{p.Min.X, o.Max.Y}, p.Max}, f.px);
    if (p.Min.X < o.Min.X) keepFlat({{p.Min.X, o.Min.Y}, {o.Min.X, o.Max.Y}}, f.px);
    if (o.Max.X < p.Max.X) keepFlat({{o.Max.X, o.Min.Y}, {p.Max.X, o.Max.Y}}, f.px);
    // The mix is worked out only for a piece worth keeping: an op's box of no interior (text,
    // a ring) leaves none.
    if (px.a == 255) continue;
    const IntRect mixed = f.r.Intersect(in);
    if (mixed.Area() >= flatArea) keepFlat(mixed, overValue(f.px, px));
  }
}

namespace {

std::atomic<bool> occluding{true};
// Covers smaller than this are not worth their checks.
constexpr int64_t coverArea = 2048;
constexpr size_t mostCovers = 64, mostPieces = 12;

}  // namespace

void setOcclusion(bool on) { occluding.store(on, std::memory_order_relaxed); }

void bandRenderer::findCovers(std::span<const IntRect> bounds, int from, int to, const std::span<const int>* visit) {
  covers.clear();
  tints.clear();
  if (!occluding.load(std::memory_order_relaxed)) return;
  const auto& ops = s->Ops;
  size_t n = visit != nullptr ? visit->size() : ops.size();
  auto candidate = [&](int i) {
    const scene::Op& op = ops[size_t(i)];
    if (op.Kind != scene::OpFill || op.Transform.Set || i < from || size_t(i) >= bounds.size()) return false;
    if (op.Color.A != 255 || opacityOf(op) < 1) return false;
    return bounds[size_t(i)].Intersect(area).Area() >= coverArea;
  };
  auto tinted = [&](int i) {
    const scene::Op& op = ops[size_t(i)];
    if (op.Kind != scene::OpFill || op.Transform.Set || i < from || size_t(i) >= bounds.size()) return false;
    if (op.Color.A == 0 || (op.Color.A == 255 && opacityOf(op) >= 1) || op.Paint != scene::PaintSolid) return false;
    return bounds[size_t(i)].Intersect(area).Area() >= coverArea;
  };
  bool any = false;
  for (size_t k = 0; k < n && !any; k++) {
    int i = visit != nullptr ? (*visit)[k] : int(k);
    if (i >= to || size_t(i) >= ops.size()) break;
    any = candidate(i);
  }
  if (!any) return;
  // The clip stack as the drawing pass will have it. Clips are pushed only once an interior
  // is worked out inside them: most hold no cover (terminal cells are small), and a push
  // makes the clip's shape.
  pendingClips.clear();
  auto pushPending = [&] {
    for (int j : pendingClips) push(ops[size_t(j)]);
    pendingClips.clear();
  };
  for (size_t k = 0; k < n && covers.size() < mostCovers; k++) {
    int i = visit != nullptr ? (*visit)[k] : int(k);
    if (i >= to || size_t(i) >= ops.size()) break;
    const scene::Op& op = ops[size_t(i)];
    if (op.Kind == scene::OpPushClip) {
      pendingClips.push_back(i);
    } else if (op.Kind == scene::OpPopClip) {
      if (pendingClips.empty()) {
        pop();
      } else {
        pendingClips.pop_back();
      }
    } else if (candidate(i)) {
      pushPending();
      spanSource px;
      IntRect r = interiorRect(op, px);
      if (px.a == 255 && r.Area() >= coverArea) covers.push_back({i, r, overValue(0, px)});
    } else if (tinted(i)) {
      // The last op drawn over the fill before it must be a cover storing all of its interior;
      // found from its bounds, which hold the interior, before the interior is worked out. A
      // sharp inset ring between them (a card's edge) leaves its hole as it was: the tint then
      // takes the part of the interior inside the hole.
      IntRect box = bounds[size_t(i)].Intersect(area);
      int last = -1;
      for (size_t q = k; q-- > 0 && last < 0;) {
        int j = visit != nullptr ? (*visit)[q] : int(q);
        if (j < from) break;
        if (size_t(j) >= bounds.size() || !bounds[size_t(j)].Overlaps(box)) continue;
        const scene::Op& o = ops[size_t(j)];
        if (o.Kind == scene::OpPushClip || o.Kind == scene::OpPopClip) continue;
        if (sharpRing(o)) {
          const IntRect hole = untouchedRect(opShape(o.Rect, o.Radii, o.Continuous)).Intersect(box);
          if (hole.Area() >= coverArea) {
            box = hole;
            continue;
          }
        }
        last = j;
      }
      const auto c = std::ranges::find_if(covers, [&](const cover& e) { return e.op == last; });
      if (last < 0 || c == covers.end()) continue;
      pushPending();
      spanSource px;
      IntRect r = interiorRect(op, px).Intersect(box);
      if (px.a == 0 || px.a == 255 || r.Area() < coverArea || !r.In(c->r)) continue;
      if (tints.size() < bandRenderer::mostTints) tints.push_back({i, last, r, overValue(c->px, px)});
    }
  }
  clips.clear();
  spanBuf.clear();
  updateBounds();
  newStamp();
}

bool bandRenderer::coveredWhole(int to, const std::span<const int>* visit) const {
  const auto whole = std::ranges::find_if(covers, [&](const cover& c) { return area.In(c.r); });
  if (whole == covers.end()) return false;
  const auto& ops = s->Ops;
  size_t n = visit != nullptr ? visit->size() : ops.size();
  for (size_t k = 0; k < n; k++) {
    int i = visit != nullptr ? (*visit)[k] : int(k);
    if (i >= whole->op || i >= to || size_t(i) >= ops.size()) break;
    if (ops[size_t(i)].Kind == scene::OpEffect) return false;
  }
  return true;
}

bool bandRenderer::spares(const scene::Op& op, const IntRect& r, std::optional<shape>& caster) {
  if (op.Kind != scene::OpShadow || op.Inset || op.Transform.Set || !(op.Cast.W > 0 && op.Cast.H > 0)) return false;
  const scene::Rect& k = op.Cast;
  if (!(float(r.Min.X) >= k.X && float(r.Max.X) <= k.X + k.W && float(r.Min.Y) >= k.Y && float(r.Max.Y) <= k.Y + k.H)) {
    return false;
  }
  // Rows past the corners' reach take the rectangle's whole pixel columns: no shape needed.
  const scene::Radii& q = op.CastRadii;
  const float reach = (op.Continuous ? contExtent : 1.0f) *
                      std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2]), std::fabs(q[3])});
  if (float(r.Min.Y) >= k.Y + reach && float(r.Max.Y) <= k.Y + k.H - reach && float(r.Min.X) >= std::ceil(k.X) &&
      float(r.Max.X) <= std::floor(k.X + k.W)) {
    return true;
  }
  if (!caster) caster = opShape(k, op.CastRadii, op.Continuous);
  // The rows between the corners hold the rectangle's columns.
  const span rows{caster->mid0, caster->mid1}, cols = caster->columns;
  auto holds = [&](span s) { return s.lo <= r.Min.X && r.Max.X <= s.hi; };
  if (rows.lo < r.Max.Y && r.Min.Y < rows.hi && !holds(cols)) return false;
  for (int y = r.Min.Y; y < r.Max.Y; y++) {
    if (rows.lo <= y && y < rows.hi) {
      y = rows.hi - 1;
      continue;
    }
    if (!holds(pixelSpan(*caster, y))) return false;
  }
  return true;
}

bool bandRenderer::visible(const scene::Op& op, int i, const IntRect& box, size_t& next) {
  while (next < covers.size() && covers[next].op <= i) next++;
  bool cutAny = false;
  // A cover inside a shadow's caster takes nothing from it: cutting around it would only
  // draw the shadow in more pieces.
  std::optional<shape> caster;
  for (size_t c = next; c < covers.size(); c++) {
    const IntRect& r = covers[c].r;
    // Neither is empty (a cover holds coverArea pixels): their spans cross or not.
    if (!(r.Min.Y < box.Max.Y && box.Min.Y < r.Max.Y && r.Min.X < box.Max.X && box.Min.X < r.Max.X)) continue;
    if (spares(op, r, caster)) continue;
    if (!cutAny) pieces.assign(1, box), cutAny = true;
    cut.clear();
    for (const IntRect& p : pieces) {
      IntRect o = p.Intersect(r);
      if (o.Empty()) {
        cut.push_back(p);
        continue;
      }
      if (p.Min.Y < o.Min.Y) cut.push_back({p.Min, {p.Max.X, o.Min.Y}});
      if (o.Max.Y < p.Max.Y) cut.push_back({{p.Min.X, o.Max.Y}, p.Max});
      if (p.Min.X < o.Min.X) cut.push_back({{p.Min.X, o.Min.Y}, {o.Min.X, o.Max.Y}});
      if (o.Max.X < p.Max.X) cut.push_back({{o.Max.X, o.Min.Y}, {p.Max.X, o.Max.Y}});
    }
    if (cut.size() > mostPieces) break;  // what is cut so far stands
    pieces.swap(cut);
    if (pieces.empty()) break;
  }
  return cutAny;
}

void bandRenderer::draw(const scene::Op& op, int i, int from, const scene::EffectPixels* px,
                        const scene::BackdropImage* b) {
  const scene::View* view = s;
  switch (op.Kind) {
    case scene::OpFill:
      op.Transform.Set ? transformed(op, nullptr, nullptr) : fill(op);
      break;
    case scene::OpShadow:
      if (op.Transform.Set) {
        transformed(op, nullptr, nullptr);
      } else if (op.Inset) {
        insetShadow(op);
      } else {
        shadow(op);
      }
      break;
    case scene::OpGlyphs: {
      bool any = op.Transform.Set;
      for (const scene::Glyph& g : scene::Slice<scene::Glyph>(view->Glyphs, {op.Start, op.End})) {
        if (any) break;
        any = g.Transform.Set;
      }
      any ? transformedGlyphs(op) : glyphs(op);
      break;
    }
    case scene::OpImage: {
      const scene::Op* draw = &op;
      scene::Op copy;
      if (size_t(i) < blurred.size() && blurred[size_t(i)]) {
        copy = op;
        copy.Image = blurred[size_t(i)]->img.get();
        copy.Src = blurred[size_t(i)]->src;
        copy.Blur = 0;
        draw = &copy;
      }
      draw->Transform.Set ? transformed(*draw, nullptr, nullptr) : image(*draw);
      break;
    }
    case scene::OpEffect:
      if (i == from && px != nullptr) {
        const scene::EffectOp& e = view->Scene->Effects[size_t(op.Start)];
        if (e.Masked()) {
          maskedEffect(op, e, px);
        } else if (op.Transform.Set) {
          transformed(op, px, b);
        } else {
          effect(op, px, b);
        }
      }
      break;
    case scene::OpHole:
      op.Transform.Set ? transformed(op, nullptr, nullptr) : hole(op);
      break;
    default:
      break;
  }
}

}  // namespace vexa::raster

#include "vexa/internal/raster/shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace vexa::raster {
namespace {

float cutBack(float side, float sum) {
  if (!(sum > 0)) return 0;
  return std::clamp((contExtent - side / sum) / contSmooth, 0.0f, 1.0f);
}

}  // namespace

contCorner newContCorner(float r, float rh, float rv, float w, float h) {
  contCorner c;
  c.r = r;
  c.cx = cutBack(w, r + rh);
  c.cy = cutBack(h, r + rv);
  c.e = contExtent * r;
  c.eff = c.e - contSmooth * r * std::max(c.cx, c.cy);
  return c;
}

float contCorner::dist(float u, float v) const {
  float p = std::max(0.0f, 1 - u / e), q = std::max(0.0f, 1 - v / e);
  float rho = std::sqrt(p * p + q * q);
  float mx = std::max(p, q);
  float t = mx > 0 ? std::min(std::min(p, q) / mx, 1.0f) : 0.0f;
  float P = 0.268531f + t * (1.26803f + t * (-3.64122f + t * (3.15601f - 0.926054f * t)));
  float K = 1 + rho - 1 / (1 - t * t * std::min(rho, 1.0f) * P);
  float ap = std::max(0.0f, contExtent * p - contSmooth), aq = std::max(0.0f, contExtent * q - contSmooth);
  float C = std::sqrt(ap * ap + aq * aq);
  float L = 0.345834f + 0.654166f * C;
  float M = p < q ? 1.0f : -1.0f;
  float N = std::clamp(t * M + 0.5f - M, 0.0f, 1.0f);
  float D = K + (L - K) * (cx + N * (cy - cx));
  return e * (D - 1) + std::min(0.0f, std::max(eff - u, eff - v));
}

std::pair<float, float> contCorner::inset(float v) const {
  if (v >= e || r <= 0) return {0, 0};
  float lo = v < r ? r - std::sqrt((2 * r - v) * v) : 0.0f;
  float hi = e - std::sqrt((2 * e - v) * v);
  float dlo = dist(lo, v), dhi = dist(hi, v);
  if (dlo <= 0) return {lo, lo};
  if (dhi >= 0) return {hi, hi};
  int side = 0;
  for (int i = 0; i < 5; i++) {
    float x = (lo * dhi - hi * dlo) / (dhi - dlo);
    float dx = dist(x, v);
    if (dx > 0) {
      lo = x, dlo = dx;
      if (side == 1) dhi /= 2;
      side = 1;
    } else {
      hi = x, dhi = dx;
      if (side == -1) dlo /= 2;
      side = -1;
    }
  }
  return {(lo * dhi - hi * dlo) / (dhi - dlo), hi};
}

namespace {

// Corner i is on the right (1, 2) or at the bottom (2, 3).
bool rightCorner(int i) { return i == 1 || i == 2; }
bool bottomCorner(int i) { return i >= 2; }

// What a corner's table depends on: the corner, its curve and where its edges fall inside
// their pixels.
struct tableKey {
  int i = 0;
  float r = 0, e = 0, eff = 0, cx = 0, cy = 0, phaseU = 0, phaseV = 0;
  bool operator==(const tableKey&) const = default;
};

struct tableHash {
  size_t operator()(const tableKey& k) const {
    uint64_t h = uint64_t(k.i) + 0x9e3779b97f4a7c15ull;
    for (float f : {k.r, k.e, k.eff, k.cx, k.cy, k.phaseU, k.phaseV}) {
      h ^= std::bit_cast<uint32_t>(f) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    return size_t(h);
  }
};

// The drawing threads share the tables: which thread draws which band changes from frame
// to frame. A moving card makes new ones every frame, so the cache starts over when full.
constexpr size_t maxTables = 512;
// A card's four corners, its ring's and its shadow caster's.
constexpr size_t recentTables = 16;

struct tableCache {
  std::shared_mutex mu;
  std::unordered_map<tableKey, std::shared_ptr<const cornerTable>, tableHash> tables;
};

tableCache& cornerTables() {
  static tableCache* c = new tableCache;  // drawing threads may outlive static destruction
  return *c;
}

}  // namespace

const cornerTable& shape::table(int i) const {
  if (tables[i]) return *tables[i];
  tableCache& cache = cornerTables();
  const contCorner& c = corners[i];
  tableKey k{i, c.r, c.e, c.eff, c.cx, c.cy, 0, 0};
  k.phaseU = rightCorner(i) ? float(px1) - (r.X + r.W) : r.X - float(px0);
  k.phaseV = bottomCorner(i) ? float(py1) - (r.Y + r.H) : r.Y - float(py0);
  // Each frame's shapes are new and ask again for the corners of the frame before: the
  // thread's last few answers are looked at before the shared map and its lock.
  thread_local std::array<std::pair<tableKey, std::shared_ptr<const cornerTable>>, recentTables> recent;
  thread_local size_t nextRecent = 0;
  auto remember = [&](const std::shared_ptr<const cornerTable>& t) -> const cornerTable& {
    recent[nextRecent] = {k, t};
    nextRecent = (nextRecent + 1) % recentTables;
    return *(tables[i] = t);
  };
  for (const auto& [key, t] : recent) {
    if (t && key == k) return *(tables[i] = t);
  }
  {
    std::shared_lock lock(cache.mu);
    if (auto it = cache.tables.find(k); it != cache.tables.end()) return remember(it->second);
  }
  auto t = std::make_shared<cornerTable>();
  const int n = tn[i], m = cornerTable::margin, side = n + m;
  t->n = n;
  t->cov.resize(size_t(side) * size_t(side));
  t->inset.resize(size_t(n));
  for (int iy = -m; iy < n; iy++) {
    int y = bottomCorner(i) ? py1 - 1 - iy : py0 + iy;
    if (iy >= 0) {
      float v = bottomCorner(i) ? r.Y + r.H - float(y + 1) : float(y) - r.Y;
      t->inset[size_t(iy)] = c.inset(v).second;
    }
    for (int ix = -m; ix < n; ix++) {
      int x = rightCorner(i) ? px1 - 1 - ix : px0 + ix;
      t->cov[size_t(iy + m) * size_t(side) + size_t(ix + m)] = contCoverage(*this, float(x) + 0.5f, float(y) + 0.5f);
    }
  }
  std::unique_lock lock(cache.mu);
  if (cache.tables.size() >= maxTables) cache.tables.clear();
  return remember(cache.tables.emplace(k, std::move(t)).first->second);
}

namespace {

// What a small table depends on: the rectangle and the radii, bit for bit, so that its values
// are what the curve gives there.
struct smallKey {
  float x = 0, y = 0, w = 0, h = 0, radii[4] = {};
  bool operator==(const smallKey&) const = default;
};

struct smallHash {
  size_t operator()(const smallKey& k) const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (float f : {k.x, k.y, k.w, k.h, k.radii[0], k.radii[1], k.radii[2], k.radii[3]}) {
      h ^= std::bit_cast<uint32_t>(f) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    return size_t(h);
  }
};

constexpr size_t maxSmallTables = 512;
// And at most this many coverage values in all (4 MiB), since a round shape's table holds
// most of its pixels.
constexpr size_t maxSmallValues = size_t(1) << 20;
// Shapes up to this many pixel rows and columns, and pixels in all, get small tables: a tall
// narrow card holds few values a row, a large round one most of its pixels.
constexpr int smallMaxRows = 2048, smallMaxColumns = 2048;
constexpr int64_t smallMaxPixels = int64_t(256) * 2048;

struct smallCache {
  std::shared_mutex mu;
  std::unordered_map<smallKey, std::shared_ptr<const smallTable>, smallHash> tables;
  size_t values = 0;  // coverage values held by tables
};

smallCache& smallTables() {
  static smallCache* c = new smallCache;  // drawing threads may outlive static destruction
  return *c;
}

}  // namespace

const smallTable& shape::rowsTable() const {
  if (smallRows) return *smallRows;
  smallCache& cache = smallTables();
  const smallKey k{r.X, r.Y, r.W, r.H, {radii[0], radii[1], radii[2], radii[3]}};
  {
    std::shared_lock lock(cache.mu);
    if (auto it = cache.tables.find(k); it != cache.tables.end()) return *(smallRows = it->second);
  }
  auto t = std::make_shared<smallTable>();
  constexpr int m = smallTable::margin;
  t->rows.resize(size_t(py1 - py0 + 2 * m));
  for (int y = py0 - m; y < py1 + m; y++) {
    smallTable::row& row = t->rows[size_t(y - py0 + m)];
    if (y >= py0 && y < py1) row.solid = solidSpan(*this, float(y), float(y + 1));
    row.a = row.b = px1 + m;
    if (row.solid.lo < row.solid.hi) {
      row.a = std::clamp(row.solid.lo, px0, px1);
      row.b = std::clamp(row.solid.hi, row.a, px1);
    }
    row.at = t->cov.size();
    for (int x = px0 - m; x < px1 + m; x++) {
      if (x < row.a || x >= row.b) t->cov.push_back(contCoverage(*this, float(x) + 0.5f, float(y) + 0.5f));
    }
  }
  std::unique_lock lock(cache.mu);
  if (cache.tables.size() >= maxSmallTables || cache.values + t->cov.size() > maxSmallValues) {
    cache.tables.clear();
    cache.values = 0;
  }
  auto [it, added] = cache.tables.emplace(k, std::move(t));
  if (added) cache.values += it->second->cov.size();
  smallRows = it->second;
  return *smallRows;
}

const float* shape::smallAt(int x, int y) const {
  constexpr int m = smallTable::margin;
  if (x < px0 - m || x >= px1 + m || y < py0 - m || y >= py1 + m) return nullptr;
  const smallTable& t = rowsTable();
  const smallTable::row& row = t.rows[size_t(y - py0 + m)];
  if (x < row.a) return &t.cov[row.at + size_t(x - px0 + m)];
  if (x >= row.b) return &t.cov[row.at + size_t(row.a - px0 + m) + size_t(x - row.b)];
  return nullptr;
}

shape::smallRowRef shape::smallRow(int y) const {
  constexpr int m = smallTable::margin;
  if (!small || y < py0 - m || y >= py1 + m) return {};
  const smallTable& t = rowsTable();
  const smallTable::row& row = t.rows[size_t(y - py0 + m)];
  const float* left = t.cov.data() + row.at;
  return {px0 - m, row.a, row.b, px1 + m, left, left + (row.a - px0 + m)};
}

shape newShape(const scene::Rect& rc, const scene::Radii& radii) {
  shape s;
  s.r = rc;
  bool continuous = false;
  for (float v : radii) continuous = continuous || v < 0;
  if (!continuous) {
    s.radii = radii;
    s.square = radii[0] <= 0 && radii[1] <= 0 && radii[2] <= 0 && radii[3] <= 0;
    if (s.square) {
      s.columns = {ceilI(rc.X), floorI(rc.X + rc.W)};
      return s;
    }
    s.box0 = s.box1 = 0;
    // The rows no radius reaches, where solidSpan insets nothing: the rectangle's columns,
    // by its own tests.
    const float top = std::max(s.radii[0], s.radii[1]), bottom = std::max(s.radii[2], s.radii[3]);
    if (!(std::fabs(rc.X) < 1e6f && std::fabs(rc.Y) < 1e6f && rc.W < 1e6f && rc.H < 1e6f && top < 1e6f && bottom < 1e6f)) {
      return s;
    }
    auto clear = [&](int i, float v) { return s.radii[i] <= 0 || v >= s.radii[i]; };
    auto topFree = [&](int y) {
      float y0 = float(y);
      return y0 >= rc.Y && clear(0, y0 - rc.Y) && clear(1, y0 - rc.Y);
    };
    auto bottomFree = [&](int y) {
      float y1 = float(y + 1);
      return rc.Y + rc.H >= y1 && clear(2, rc.Y + rc.H - y1) && clear(3, rc.Y + rc.H - y1);
    };
    int a = ceilI(rc.Y + top);
    while (topFree(a - 1)) a--;
    while (!topFree(a)) a++;
    int b = floorI(rc.Y + rc.H - bottom);
    while (bottomFree(b)) b++;
    while (!bottomFree(b - 1)) b--;
    if (a < b) {
      s.mid0 = a, s.mid1 = b;
      s.columns = {ceilI(rc.X), floorI(rc.X + rc.W)};
    }
    return s;
  }
  s.continuous = true;
  s.box0 = s.box1 = 0;
  for (int i = 0; i < 4; i++) s.radii[i] = std::fabs(radii[i]);
  static constexpr int hn[4] = {1, 0, 3, 2}, vn[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; i++) {
    s.corners[i] = newContCorner(s.radii[i], s.radii[hn[i]], s.radii[vn[i]], rc.W, rc.H);
  }
  // Tables only where no pixel of one corner's table, nor the points its coverage samples,
  // reaches another corner or the far edges; and only for sizes a pixel grid can hold.
  if (!(std::fabs(rc.X) < 1e6f && std::fabs(rc.Y) < 1e6f && rc.W < 1e6f && rc.H < 1e6f)) return s;
  int most = 0;
  for (int i = 0; i < 4; i++) {
    s.tn[i] = s.corners[i].r > 0 ? int(std::ceil(s.corners[i].e)) + 2 : 0;
    most = std::max(most, s.tn[i]);
  }
  s.px0 = floorI(rc.X), s.px1 = ceilI(rc.X + rc.W);
  s.py0 = floorI(rc.Y), s.py1 = ceilI(rc.Y + rc.H);
  s.tabled = most > 0 && rc.W >= float(2 * most + 4) && rc.H >= float(2 * most + 4);
  if (s.tabled) {
    s.columns = {ceilI(rc.X), floorI(rc.X + rc.W)};
    // At least a row in, where the rectangle covers the whole row.
    s.mid0 = s.py0 + std::max({s.tn[0], s.tn[1], 1}), s.mid1 = s.py1 - std::max({s.tn[2], s.tn[3], 1});
    // Rows this far in read no table, and no corner reaches them.
    s.box0 = s.mid0, s.box1 = s.mid1;
  } else {
    // The rows past the reach of the top corners and before that of the bottom ones, by the
    // test of contDist.
    auto reaches = [&](int i, float v) { return s.corners[i].r > 0 && v < s.corners[i].e; };
    auto topFree = [&](int y) {
      float top = float(y) + 0.5f - rc.Y;
      return !reaches(0, top) && !reaches(1, top);
    };
    auto bottomFree = [&](int y) {
      float bottom = rc.Y + rc.H - (float(y) + 0.5f);
      return !reaches(2, bottom) && !reaches(3, bottom);
    };
    s.box0 = INT32_MIN, s.box1 = INT32_MAX;
    if (s.corners[0].r > 0 || s.corners[1].r > 0) {
      int y = int(std::ceil(rc.Y + std::max(s.corners[0].e, s.corners[1].e)));
      while (topFree(y - 1)) y--;
      while (!topFree(y)) y++;
      s.box0 = y;
    }
    if (s.corners[2].r > 0 || s.corners[3].r > 0) {
      int y = int(std::floor(rc.Y + rc.H - std::max(s.corners[2].e, s.corners[3].e)));
      while (bottomFree(y)) y++;
      while (!bottomFree(y - 1)) y--;
      s.box1 = y;
    }
    s.box1 = std::max(s.box0, s.box1);
  }
  const int cols = s.px1 - s.px0, rows = s.py1 - s.py0;
  s.small = !s.tabled && most > 0 && cols <= smallMaxColumns && rows <= smallMaxRows &&
            int64_t(cols) * rows <= smallMaxPixels;
  return s;
}

span pixelSpanCurved(const shape& s, int y) {
  if (s.small && y >= s.py0 && y < s.py1) return s.rowsTable().rows[size_t(y - s.py0 + smallTable::margin)].solid;
  if (!s.tabled) return solidSpan(s, float(y), float(y + 1));
  const scene::Rect& r = s.r;
  float y0 = float(y), y1 = float(y + 1);
  if (y0 < r.Y || r.Y + r.H < y1) return {};
  // A corner's table holds more rows than the corner reaches (ceil(e) + 2, and a row iy in
  // lies more than iy - 1 from the edge): past it the corner insets nothing.
  auto at = [&](int i, int iy) {
    if (iy >= s.tn[i]) return 0.0f;
    return (s.tables[i] ? *s.tables[i] : s.table(i)).inset[size_t(iy)];
  };
  const int top = y - s.py0, bottom = s.py1 - 1 - y;
  float left = r.X + std::max(at(0, top), at(3, bottom));
  float right = r.X + r.W - std::max(at(1, top), at(2, bottom));
  return {ceilI(left), floorI(right)};
}

namespace {

// The columns of row y where contCoverage takes the rectangle's coverage: every corner whose
// rows reach y lies farther along the row than the pixel centre (the test of contDist).
span uncurvedSpan(const shape& s, int y) {
  const scene::Rect& r = s.r;
  if (!(std::fabs(r.X) < 1e6f && std::fabs(r.Y) < 1e6f && r.W < 1e6f && r.H < 1e6f)) return {};
  float py = float(y) + 0.5f;
  const float vs[4] = {py - r.Y, py - r.Y, r.Y + r.H - py, r.Y + r.H - py};
  auto reaches = [&](int i) { return s.corners[i].r > 0 && vs[i] < s.corners[i].e; };
  auto fromLeft = [&](int x) {
    float px = float(x) + 0.5f;
    return !(reaches(0) && px - r.X < s.corners[0].e) && !(reaches(3) && px - r.X < s.corners[3].e);
  };
  auto fromRight = [&](int x) {
    float px = float(x) + 0.5f;
    return !(reaches(1) && r.X + r.W - px < s.corners[1].e) && !(reaches(2) && r.X + r.W - px < s.corners[2].e);
  };
  span out{INT32_MIN, INT32_MAX};
  if (!reaches(0) && !reaches(1) && !reaches(2) && !reaches(3)) return out;
  if (reaches(0) || reaches(3)) {
    int x = int(std::ceil(r.X + std::max(s.corners[0].e, s.corners[3].e)));
    while (fromLeft(x - 1)) x--;
    while (!fromLeft(x)) x++;
    out.lo = x;
  }
  if (reaches(1) || reaches(2)) {
    int x = int(std::floor(r.X + r.W - std::max(s.corners[1].e, s.corners[2].e)));
    while (fromRight(x + 1)) x++;
    while (!fromRight(x)) x--;
    out.hi = x + 1;
  }
  return out;
}

}  // namespace

span boxSpanCurved(const shape& s, int y) {
  if (!s.continuous) return s.square ? span{INT32_MIN, INT32_MAX} : span{};
  // The small table holds contCoverage of this very rectangle, so its pixels follow the curve.
  if (!s.tabled || y < s.py0 || y >= s.py1) return uncurvedSpan(s, y);
  // Within the rectangle's pixels a tabled shape reads its tables, else the box; outside them
  // it follows the curve.
  bool bottom = y - s.py0 >= s.py1 - 1 - y;
  int iy = bottom ? s.py1 - 1 - y : y - s.py0;
  int l = bottom ? 3 : 0, rt = bottom ? 2 : 1;
  span t{iy < s.tn[l] ? s.px0 + s.tn[l] : s.px0, iy < s.tn[rt] ? s.px1 - s.tn[rt] : s.px1};
  if (t.lo == s.px0 || t.hi == s.px1) {
    span g = uncurvedSpan(s, y);
    if (t.lo == s.px0 && g.lo <= s.px0) t.lo = g.lo;
    if (t.hi == s.px1 && g.hi >= s.px1) t.hi = g.hi;
  }
  return t;
}

std::pair<float, bool> shape::contDist(float px, float py) const {
  float X = r.X, Y = r.Y, W = r.W, H = r.H;
  float d = std::max(std::max(X - px, px - (X + W)), std::max(Y - py, py - (Y + H)));
  bool curved = false;
  const float us[4] = {px - X, X + W - px, X + W - px, px - X};
  const float vs[4] = {py - Y, py - Y, Y + H - py, Y + H - py};
  for (int i = 0; i < 4; i++) {
    const contCorner& c = corners[i];
    if (c.r > 0 && us[i] < c.e && vs[i] < c.e) {
      d = std::max(d, c.dist(us[i], vs[i]));
      curved = true;
    }
  }
  return {d, curved};
}

float contCoverage(const shape& s, float px, float py) {
  auto [d, curved] = s.contDist(px, py);
  if (!curved) return boxCoverage(s.r, px, py);
  if (std::fabs(d) > 2) return d < 0 ? 1.0f : 0.0f;
  float dx = s.contDist(px + 0.0625f, py).first - d;
  float dy = s.contDist(px, py + 0.0625f).first - d;
  float g = std::max(std::fabs(dx) + std::fabs(dy), 0.000001f);
  return std::clamp(0.5f - 0.0625f * d / g, 0.0f, 1.0f);
}

float coverage(const shape& s, float px, float py) {
  if (s.continuous) return contCoverage(s, px, py);
  const scene::Rect& r = s.r;
  float dx = px - r.X - r.W / 2, dy = py - r.Y - r.H / 2;
  float rad = dy < 0 ? (dx < 0 ? s.radii[0] : s.radii[1]) : (dx < 0 ? s.radii[3] : s.radii[2]);
  if (rad <= 0) return boxCoverage(r, px, py);
  float qx = std::fabs(dx) - r.W / 2 + rad, qy = std::fabs(dy) - r.H / 2 + rad;
  float d = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) - rad : std::max(qx, qy) - rad;
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

float inset(const shape& s, int i, float v) {
  if (s.continuous) return s.corners[i].inset(v).second;
  float r = s.radii[i];
  if (r <= 0 || v >= r) return 0;
  if (v <= 0) return r;
  return r - std::sqrt(r * r - (r - v) * (r - v));
}

span solidSpan(const shape& s, float y0, float y1) {
  const scene::Rect& r = s.r;
  if (y0 < r.Y || r.Y + r.H < y1) return {};
  // Square corners inset nothing: the rectangle's own columns.
  if (!s.continuous && s.radii[0] <= 0 && s.radii[1] <= 0 && s.radii[2] <= 0 && s.radii[3] <= 0) {
    return {ceilI(r.X), floorI(r.X + r.W)};
  }
  float top = y0 - r.Y, bottom = r.Y + r.H - y1;
  float left = r.X + std::max(inset(s, 0, top), inset(s, 3, bottom));
  float right = r.X + r.W - std::max(inset(s, 1, top), inset(s, 2, bottom));
  return {ceilI(left), floorI(right)};
}

}  // namespace vexa::raster

/*
 * Divides a screen area into integer tile rectangles for n windows, as a master group beside a
 * stack, a stack on both sides of the masters, or a grid. CalculateMasterLayout first settles the
 * shape, then cuts the area across into master and stack bands and cuts each band along its length
 * into cells. The cutting helpers work in 64 bits on lengths and offsets, and rectangles are
 * assembled only at the end. Stored split weights steer the cuts when their count matches the
 * items; otherwise the cut is even. Tiles come out in window order, masters first.
 */
#include "internal/layout/master.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/layout/rect.h"

namespace kelvo::layout {

namespace {

// A list left over from a different window count fails the size test, so callers fall back to even
// cells. One item needs no weights, hence false for n of 1.
bool usableWeights(const std::vector<double>& weights, int n) {
  if (n <= 1 || weights.size() != static_cast<size_t>(n)) return false;
  return std::ranges::all_of(weights, [](double w) { return std::isfinite(w) && w > 0; });
}

// The gap between n items of a length, shrunk so that every item keeps at least one cell.
int64_t shrunkGap(int64_t total, int64_t n, int64_t gap) {
  const int64_t k = n - 1;
  // With total 10, n 4 and gap 3, only 1 cell would remain for 4 items, so the gap drops to (10 -
  // 4) / 3 = 2, leaving exactly 4.
  if (k > 0 && total - k * gap < n) gap = std::max<int64_t>(0, (total - n) / k);
  return gap;
}

int roundToInt(double v) {
  return truncToInt(std::round(v));  // halves away from zero
}

}  // namespace

bool MasterSplits::IsZero() const {
  return Masters.empty() && Stack.empty() && Rows.empty() && Cells.empty();
}

// Weights are compared exactly, so {1, 1} and {2, 2} differ even though they produce the same
// layout.
bool MasterSplits::Equal(const MasterSplits& o) const {
  return Masters == o.Masters && Stack == o.Stack && Rows == o.Rows && Cells == o.Cells;
}

// The first items absorb the remainder, one cell each, so the spans fill total exactly: total 100,
// n 3, gap 1 leaves 98, giving sizes 33, 33, 32 at offsets 0, 34, 68. When total is below n, each
// item still gets one cell and the spans run past total.
std::vector<span> spans(int origin, int total, int n, int gap) {
  std::vector<span> out;
  if (n <= 0) return out;
  if (n == 1) {
    out.push_back({origin, total > 0 ? total : 1});
    return out;
  }
  const int64_t k = n - 1;
  const int64_t g = shrunkGap(total, n, gap);
  const int64_t avail = total - k * g;
  int64_t size = 1;
  int64_t extra = 0;
  if (avail >= n) {
    size = avail / n;
    extra = avail % n;
  }
  out.reserve(static_cast<size_t>(n));
  int64_t pos = origin;
  for (int i = 0; i < n; ++i) {
    const int64_t s = size + (i < extra ? 1 : 0);
    out.push_back({clampToInt(pos), clampToInt(s)});
    pos += s + g;
  }
  return out;
}

// Rounds the running sum of weights rather than each size, so rounding errors don't pile up and
// the last edge lands on avail. Weights {1, 2} over total 10 with gap 1 share 9 cells: the edges
// are 3 and 9, so the sizes are 3 and 6.
std::vector<span> weightedSpans(int origin, int total, int n, const std::vector<double>& weights,
                                int gap) {
  if (!usableWeights(weights, n)) return spans(origin, total, n, gap);
  double sum = 0;
  for (double w : weights) sum += w;
  // Finite weights can still add up to infinity, which would spoil the division below.
  if (!std::isfinite(sum)) return spans(origin, total, n, gap);
  const int64_t g = shrunkGap(total, n, gap);
  const int64_t avail = total - (n - 1) * g;
  if (avail < n) return spans(origin, total, n, static_cast<int>(g));
  std::vector<span> out;
  out.reserve(static_cast<size_t>(n));
  double acc = 0;
  int64_t prev = 0;
  int64_t pos = origin;
  for (int i = 0; i < n; ++i) {
    acc += weights[static_cast<size_t>(i)];
    int64_t edge = i == n - 1 ? avail : roundToInt(static_cast<double>(avail) * acc / sum);
    // These two limits give this item at least one cell and leave one for each item after it,
    // however lopsided the weights. They can't conflict because avail is at least n here.
    edge = std::max(edge, prev + 1);
    edge = std::min(edge, avail - (n - 1 - i));
    const int64_t size = edge - prev;
    out.push_back({clampToInt(pos), clampToInt(size)});
    pos += size + g;
    prev = edge;
  }
  return out;
}

bool IsMasterPosition(std::string_view pos) {
  return std::ranges::find(MasterPositions, pos) != MasterPositions.end();
}

std::string ValidMasterPosition(std::string_view pos) {
  return IsMasterPosition(pos) ? std::string(pos) : std::string("left");
}

bool alongX(std::string_view position) { return position == "top" || position == "bottom"; }

double clampSplitRatio(double ratio) {
  // NaN must be caught first, since std::clamp would hand it back unchanged.
  if (std::isnan(ratio)) return 0.5;
  return std::clamp(ratio, MinSplitRatio, MaxSplitRatio);
}

// Returns the space left after the gap and the near side's share; the caller derives the far side
// by subtraction. Flooring avail at 2 keeps both sides at one cell or more, even if total is
// smaller than the gap.
ratioSplit splitByRatio(int /*origin*/, int total, double ratio, int gap) {
  const int64_t avail = std::max<int64_t>(2, int64_t{total} - gap);
  int64_t near = truncToInt(ratio * static_cast<double>(avail));
  near = std::min(std::max<int64_t>(near, 1), avail - 1);
  return {clampToInt(avail), clampToInt(near)};
}

// The ratio sizes the middle, and the right side takes the odd cell. Total 100, ratio 0.5 and gap
// 1 leave 98: middle 49, left 24, right 25, at offsets 25, 0 and 75.
threeSpans splitThree(int origin, int total, double ratio, int gap) {
  int64_t g = gap;
  if (int64_t{total} - 2 * g < 3) g = std::max<int64_t>(0, (int64_t{total} - 3) / 2);
  const int64_t avail = std::max<int64_t>(3, int64_t{total} - 2 * g);
  int64_t mid = truncToInt(static_cast<double>(avail) * ratio);
  if (mid <= 0) mid = 1;
  if (mid > avail - 2) mid = avail - 2;
  const int64_t l = (avail - mid) / 2;
  const int64_t rest = avail - mid - l;
  const int64_t o = origin;
  return {span{clampToInt(o), clampToInt(l)}, span{clampToInt(o + l + g), clampToInt(mid)},
          span{clampToInt(o + l + g + mid + g), clampToInt(rest)}};
}

masterShape resolveMasterShape(int n, int w, int h, const MasterParams& p) {
  masterShape s;
  s.position = ValidMasterPosition(p.Position);
  s.masters = std::min(std::max(n, 1), std::max(p.Count, 1));
  s.stack = std::max(0, n - s.masters);
  if (p.Grid && s.position == "left" && s.masters == 1 && n >= 4) {
    s.grid = true;
    return s;
  }
  // Centering needs a window for each side. This fallback comes before the orientation test so
  // that a centered pair can also turn into top.
  if (s.position == "center" && s.stack < 2) s.position = "left";
  if (n == 2 && s.masters == 1 && !MasterStackSideBySide(w, h)) {
    if (s.position == "left")
      s.position = "top";
    else if (s.position == "right")
      s.position = "bottom";
  }
  return s;
}

std::vector<TileLayout> gridLayout(int n, int w, int h, int top, int gap,
                                   const MasterSplits& splits) {
  std::vector<TileLayout> out;
  if (n < 1) return out;
  const int cols = gridColumns(n);
  // Rounds up, so the last row may hold fewer windows; its cells then widen to fill the full
  // width.
  const int rows = (n + cols - 1) / cols;
  const std::vector<span> row_spans = weightedSpans(top, h, rows, splits.Rows, gap);
  const bool use_cells = splits.Cells.size() == static_cast<size_t>(n);
  out.reserve(static_cast<size_t>(n));
  for (int r = 0; r < rows; ++r) {
    const int count = std::min(cols, n - r * cols);
    std::vector<double> weights;
    if (use_cells) {
      // Cells holds one weight per window in row order, and each row takes its own slice. Without
      // a match, weights stays empty and the row is split evenly.
      auto first = splits.Cells.begin() + static_cast<ptrdiff_t>(r) * cols;
      weights.assign(first, first + count);
    }
    const span row = row_spans[static_cast<size_t>(r)];
    for (const span& cell : weightedSpans(0, w, count, weights, gap)) {
      out.push_back({cell.Pos, row.Pos, cell.Size, row.Size});
    }
  }
  return out;
}

std::vector<TileLayout> CalculateMasterLayout(int n, int w, int h, int top, const MasterParams& p) {
  std::vector<TileLayout> out;
  if (n < 1) return out;
  if (n == 1) {
    out.push_back({0, top, w, h});
    return out;
  }
  double ratio = p.Ratio;
  // Zero or negative means the default half here; clamping alone would turn it into the smallest
  // ratio.
  if (std::isnan(ratio) || ratio <= 0) ratio = 0.5;
  const masterShape shape = resolveMasterShape(n, w, h, p);
  if (shape.grid) return gridLayout(n, w, h, top, p.Gap, p.Splits);
  const double r = clampSplitRatio(ratio);
  const bool horizontal_along = alongX(shape.position);
  const int across_origin = horizontal_along ? top : 0;
  const int across_len = horizontal_along ? h : w;
  const int along_origin = horizontal_along ? 0 : top;
  const int along_len = horizontal_along ? w : h;
  const int gap = p.Gap;
  // Takes the span along the band first and the span across it second, and swaps them into x and
  // y, so the code below needs no separate case per orientation.
  auto tile = [&](span a, span c) {
    return horizontal_along ? TileLayout{a.Pos, c.Pos, a.Size, c.Size}
                            : TileLayout{c.Pos, a.Pos, c.Size, a.Size};
  };
  out.reserve(static_cast<size_t>(n));

  // With no stack, the masters take the whole area and the ratio has no effect.
  if (shape.stack == 0) {
    const span across{across_origin, across_len};
    for (const span& a : weightedSpans(along_origin, along_len, n, p.Splits.Masters, gap)) {
      out.push_back(tile(a, across));
    }
    return out;
  }

  const std::vector<span> master_cells =
      weightedSpans(along_origin, along_len, shape.masters, p.Splits.Masters, gap);

  if (shape.position == "center") {
    const threeSpans three = splitThree(across_origin, across_len, r, gap);
    for (const span& a : master_cells) out.push_back(tile(a, three.middle));
    // Stack windows alternate sides starting on the right, so five give three right and two left.
    // The weights are dealt out the same way, which keeps each one with its window.
    const int right_count = (shape.stack + 1) / 2;
    const int left_count = shape.stack / 2;
    std::vector<double> right_w, left_w;
    if (p.Splits.Stack.size() == static_cast<size_t>(shape.stack)) {
      for (int i = 0; i < shape.stack; ++i) {
        (i % 2 == 0 ? right_w : left_w).push_back(p.Splits.Stack[static_cast<size_t>(i)]);
      }
    }
    const std::vector<span> right =
        weightedSpans(along_origin, along_len, right_count, right_w, gap);
    const std::vector<span> left = weightedSpans(along_origin, along_len, left_count, left_w, gap);
    for (int i = 0; i < shape.stack; ++i) {
      const size_t at = static_cast<size_t>(i / 2);
      if (i % 2 == 0)
        out.push_back(tile(right[at], three.right));
      else
        out.push_back(tile(left[at], three.left));
    }
    return out;
  }

  const ratioSplit across = splitByRatio(across_origin, across_len, r, gap);
  const int m = across.near;
  const int s = across.avail - across.near;
  span master_span, stack_span;
  // Only the placement is swapped here; masters are still emitted first, so tile order doesn't
  // depend on position.
  if (shape.position == "right" || shape.position == "bottom") {
    stack_span = {across_origin, s};
    master_span = {clampToInt(int64_t{across_origin} + s + gap), m};
  } else {
    master_span = {across_origin, m};
    stack_span = {clampToInt(int64_t{across_origin} + m + gap), s};
  }
  std::vector<span> stack_cells;
  // StackRatio applies only to a stack of two without a stored pair of weights. A NaN fails the
  // comparison and leads to the even split.
  if (shape.stack == 2 && p.Splits.Stack.size() != 2 && p.StackRatio > 0) {
    const ratioSplit sr =
        splitByRatio(along_origin, along_len, clampSplitRatio(p.StackRatio), gap);
    stack_cells.push_back({along_origin, sr.near});
    stack_cells.push_back({clampToInt(int64_t{along_origin} + sr.near + gap), sr.avail - sr.near});
  } else {
    stack_cells = weightedSpans(along_origin, along_len, shape.stack, p.Splits.Stack, gap);
  }
  for (const span& a : master_cells) out.push_back(tile(a, master_span));
  for (const span& a : stack_cells) out.push_back(tile(a, stack_span));
  return out;
}

}  // namespace kelvo::layout

// Kitty graphics in the view: the placements of a frame sorted into three layers, bitmaps
// made once per image generation, and images shown through placeholder cells.

#include <algorithm>
#include <cmath>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

// An image or placement id as a cell colour says it.
uint32_t colorID(const vt::Color& c) {
  if (c.Kind == 1) return c.Index;
  // A colour carries 24 bits at most, {1, 2, 3} giving 0x010203; the top byte of a larger image id
  // comes from the third mark in readHolder.
  if (c.Kind == 2) return uint32_t{c.RGB.R} << 16 | uint32_t{c.RGB.G} << 8 | c.RGB.B;
  return 0;
}

}  // namespace

// The lower bound itself belongs to layer 1; only values below it go to layer 0.
int imageLayer(int32_t z) {
  if (z < -1073741824) return 0;
  if (z < 0) return 1;
  return 2;
}

// The marks give row, column and high byte in that order. A value of -1 means not given, which
// addHolder fills in from the run so far.
holderCell readHolder(const vt::Style& style, std::span<const char32_t> marks) {
  holderCell c;
  c.image = colorID(style.FG);
  c.placement = colorID(style.UnderlineColor);
  if (marks.size() > 0) c.row = diacriticValue(marks[0]);
  if (marks.size() > 1) c.col = diacriticValue(marks[1]);
  if (marks.size() > 2) {
    c.high = diacriticValue(marks[2]);
    // The value becomes the top byte of a 32-bit id, so a mark such as 296 cannot be used.
    if (c.high >= 256) c.high = -1;
  }
  return c;
}

// Cells have to arrive from left to right, since only the last run can grow. A cell without marks
// continues its neighbour: after a run at x 0 with w 3 and col 0, it is taken as column 3.
void addHolder(std::vector<holderRun>& runs, int x, const holderCell& cell) {
  if (!runs.empty()) {
    holderRun& r = runs.back();
    // Only the low 24 bits are compared because the run's id may already include a high byte,
    // while the cell's colour cannot.
    if (x == r.x + r.w && (cell.image & 0xFFFFFF) == (r.image & 0xFFFFFF) && cell.placement == r.placement &&
        (cell.row == -1 || cell.row == r.row) && (cell.col == -1 || cell.col == r.col + r.w) &&
        (cell.high == -1 || cell.high == r.high)) {
      ++r.w;
      return;
    }
  }
  holderRun r;
  r.x = x;
  r.w = 1;
  r.image = cell.image;
  // With image 8 and high 3 the id becomes 0x03000008, the full id under which drawHolders looks
  // it up.
  if (cell.high >= 0) r.image = (cell.image & 0xFFFFFF) | static_cast<uint32_t>(cell.high) << 24;
  r.placement = cell.placement;
  r.row = cell.row < 0 ? 0 : cell.row;
  r.col = cell.col < 0 ? 0 : cell.col;
  r.high = cell.high;
  runs.push_back(r);
}

// Scales the image to fit its box of cells, keeping its aspect and centring it, then cuts out what
// falls on the run's single row. An image of 100 x 50 in 4 x 4 cells of 10 x 20 has a box of 40 x
// 80 and k = 0.4, so it covers 40 x 20 from y = 30. Row 1 spans 20 to 40 and shows the upper half:
// src height 10 / 0.4 = 25.
holderPart holderRegion(const holderRun& run, const virtualImage& vi, float cw, float ch) {
  holderPart out;
  float imgW = static_cast<float>(vi.imgW), imgH = static_cast<float>(vi.imgH);
  float rows = static_cast<float>(vi.rows), cols = static_cast<float>(vi.cols);
  // A missing row or column count comes from the image's own size, rounded up: 50 pixels at 20 a
  // cell make 3 rows.
  if (rows < 1) rows = std::ceil(imgH / ch);
  if (cols < 1) cols = std::ceil(imgW / cw);
  if (cols < 1 || rows < 1 || imgW < 1 || imgH < 1) return out;
  float boxW = cols * cw, boxH = rows * ch;
  float k = std::min(boxW / imgW, boxH / imgH);
  float mx = (boxW - imgW * k) / 2, my = (boxH - imgH * k) / 2;
  float m = static_cast<float>(run.col) * cw, o = static_cast<float>(run.row) * ch;
  float left = std::max(mx, m), right = std::min(mx + imgW * k, m + static_cast<float>(run.w) * cw);
  float top = std::max(my, o), bottom = std::min(my + imgH * k, o + ch);
  // The run lies wholly in the margin around the image, so ok stays false.
  if (right <= left || bottom <= top) return out;
  // src is in image pixels, hence the division by k; dst is relative to the run's first cell, and
  // drawHolders adds that cell's position.
  out.src = {(left - mx) / k, (top - my) / k, (right - left) / k, (bottom - top) / k};
  out.dst = {left - m, top - o, right - left, bottom - top};
  out.ok = true;
  return out;
}

// The result has four bytes for each pixel of Width x Height whatever the length of Pixels:
// missing or incomplete pixels and unknown formats stay zero, and surplus bytes are ignored. A
// negative side counts as 0.
std::vector<uint8_t> decoded(const vt::Image& img) {
  size_t w = static_cast<size_t>(std::max(img.Width, 0)), h = static_cast<size_t>(std::max(img.Height, 0));
  size_t n = w * h;
  std::vector<uint8_t> out(n * 4, 0);
  const std::vector<uint8_t>& p = img.Pixels;
  switch (img.Format) {
    case vt::FormatRGB:
      for (size_t i = 0; i < n && 3 * i + 3 <= p.size(); ++i) {
        out[4 * i] = p[3 * i];
        out[4 * i + 1] = p[3 * i + 1];
        out[4 * i + 2] = p[3 * i + 2];
        out[4 * i + 3] = 255;
      }
      break;
    case vt::FormatRGBA:
      std::copy_n(p.begin(), std::min(p.size(), out.size()), out.begin());
      break;
    case vt::FormatGrayAlpha:
      for (size_t i = 0; i < n && 2 * i + 2 <= p.size(); ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = p[2 * i];
        out[4 * i + 3] = p[2 * i + 1];
      }
      break;
    case vt::FormatGray:
      for (size_t i = 0; i < n && i < p.size(); ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = p[i];
        out[4 * i + 3] = 255;
      }
      break;
    default:
      break;
  }
  return out;
}

void view::readImages(vt::Terminal& term) {
  images.clear();
  virtuals.clear();
  // Every cached bitmap starts as unseen; bitmap() marks those this frame asks for, and the rest
  // are erased after the placements have been read.
  for (auto& [id, c] : bitmaps) c.seen = false;
  term.Placements([&](const vt::Placement& pl) {
    int layer = imageLayer(pl.Z);
    if (pl.Virtual) {
      Bitmap b = bitmap(term, pl.ImageID);
      if (b) virtuals[pl.ImageID].push_back({pl.ID, b, b.W, b.H, pl.ParamCols, pl.ParamRows, layer});
      return;
    }
    // This check comes before bitmap(), so an image with no placement in view is not marked and
    // its bitmap is released.
    if (!pl.Visible || pl.Width <= 0 || pl.Height <= 0 || pl.SrcW <= 0 || pl.SrcH <= 0) return;
    Bitmap b = bitmap(term, pl.ImageID);
    if (!b) return;
    shownImage s;
    s.bmp = b;
    s.src = {static_cast<float>(pl.SrcX), static_cast<float>(pl.SrcY), static_cast<float>(pl.SrcW),
             static_cast<float>(pl.SrcH)};
    // Positions stay in device pixels here; drawImages divides them by the scale.
    s.x = static_cast<float>(pl.XOffset + pl.Col * cellW);
    s.y = static_cast<float>(pl.YOffset + pl.Row * cellH);
    s.w = static_cast<float>(pl.Width);
    s.h = static_cast<float>(pl.Height);
    s.z = pl.Z;
    s.layer = layer;
    images.push_back(std::move(s));
  });
  std::erase_if(bitmaps, [](const auto& e) { return !e.second.seen; });
  // A stable sort keeps placements of equal z in the order they were reported.
  std::stable_sort(images.begin(), images.end(), [](const shownImage& a, const shownImage& b) { return a.z < b.z; });
}

Bitmap view::bitmap(vt::Terminal& term, uint32_t id) {
  uint64_t g = term.ImageGeneration(id);
  if (g == 0) return {};
  auto it = bitmaps.find(id);
  // A changed generation means new pixels under the same id, so the entry is made again; otherwise
  // the same bitmap serves frame after frame.
  if (it == bitmaps.end() || it->second.gen != g) {
    std::optional<vt::Image> img = term.Image(id);
    if (!img) return {};
    cachedImage& c = bitmaps[id];
    c.bmp = NewBitmap(decoded(*img), img->Width, img->Height);
    c.gen = g;
    it = bitmaps.find(id);
  }
  it->second.seen = true;
  return it->second.bmp;
}

void view::drawImages(Canvas& p, int layer, float gx, float gy) {
  const float s = scale;
  ui::Rect grid{gx, gy, static_cast<float>(cols * cellW) / s, static_cast<float>(rows * cellH) / s};
  for (const shownImage& im : images) {
    if (im.layer != layer) continue;
    p.Clip(grid, [&] { p.ImageRegion(im.bmp, im.src, {im.x / s + gx, im.y / s + gy, im.w / s, im.h / s}); });
  }
  // Placeholder images come after the layer's ordinary ones, whatever their z within it.
  drawHolders(p, layer, gx, gy, grid);
}

void view::drawHolders(Canvas& p, int layer, float gx, float gy, ui::Rect grid) {
  if (virtuals.empty()) return;
  const float s = scale;
  for (size_t y = 0; y < lines.size(); ++y) {
    for (const holderRun& run : lines[y].holders) {
      auto it = virtuals.find(run.image);
      if (it == virtuals.end() || it->second.empty()) continue;
      const virtualImage* vi = nullptr;
      for (const virtualImage& v : it->second) {
        // A named placement has to match exactly; 0 names none and takes the one with the lowest
        // id.
        if (run.placement != 0) {
          if (v.id == run.placement) {
            vi = &v;
            break;
          }
        } else if (!vi || v.id < vi->id) {
          vi = &v;
        }
      }
      // The placement is chosen before its layer is looked at, so a run belongs to one layer and
      // is skipped in the others.
      if (!vi || vi->layer != layer) continue;
      holderPart part = holderRegion(run, *vi, static_cast<float>(cellW), static_cast<float>(cellH));
      if (!part.ok) continue;
      ui::Rect dst{gx + (part.dst.X + static_cast<float>(run.x * cellW)) / s,
                   gy + (part.dst.Y + static_cast<float>(static_cast<int>(y) * cellH)) / s, part.dst.W / s,
                   part.dst.H / s};
      p.Clip(grid, [&] { p.ImageRegion(vi->bmp, part.src, dst); });
    }
  }
}

}  // namespace vexa::terminal

/*
 * Reads pixels of several storage formats through one 16-bit premultiplied view and scales them
 * bilinearly into 8-bit RGBA rasters. ScaleBilinear clips the target rectangle, finds two source
 * neighbours and their weights per axis with sample, fetches four pixels through RGBA64At and
 * blends them. Coordinates are absolute: each access subtracts the image's MinX and MinY before
 * indexing pix, so bounds need not start at zero. stride, pix and bounds must agree, as Image::New
 * leaves them, because the accessors check coordinates against bounds and not against the size of
 * pix.
 */
#include "clix/clix.h"

#include <algorithm>
#include <cstring>

namespace kelvo::clix {

const std::array<RGBA, 16> xtermBasic = {{
    {0x00, 0x00, 0x00, 0xff}, {0xcd, 0x00, 0x00, 0xff}, {0x00, 0xcd, 0x00, 0xff},
    {0xcd, 0xcd, 0x00, 0xff}, {0x00, 0x00, 0xee, 0xff}, {0xcd, 0x00, 0xcd, 0xff},
    {0x00, 0xcd, 0xcd, 0xff}, {0xe5, 0xe5, 0xe5, 0xff}, {0x7f, 0x7f, 0x7f, 0xff},
    {0xff, 0x00, 0x00, 0xff}, {0x00, 0xff, 0x00, 0xff}, {0xff, 0xff, 0x00, 0xff},
    {0x5c, 0x5c, 0xff, 0xff}, {0xff, 0x00, 0xff, 0xff}, {0x00, 0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff, 0xff},
}};

Rect Rect::Intersect(const Rect& o) const {
  Rect r{std::max(MinX, o.MinX), std::max(MinY, o.MinY), std::min(MaxX, o.MaxX),
         std::min(MaxY, o.MaxY)};
  // Disjoint inputs give crossed edges, such as MinX 5 with MaxX 2; they collapse to the zero
  // Rect, so that empty results compare equal.
  if (r.Empty()) return Rect{};
  return r;
}

int Image::BytesPerPixel() const {
  switch (model) {
    case Model::kRGBA:
    case Model::kNRGBA:
      return 4;
    case Model::kRGBA64:
    case Model::kNRGBA64:
      return 8;
    case Model::kGray:
    case Model::kPaletted:
      return 1;
    case Model::kRGB:
      return 3;
  }
  return 4;
}

Image Image::New(Model m, Rect r) {
  Image img;
  img.model = m;
  img.bounds = r;
  // An inverted rectangle counts as zero wide or high, so neither stride nor the buffer size goes
  // negative.
  int w = std::max(0, r.Dx()), h = std::max(0, r.Dy());
  img.stride = w * img.BytesPerPixel();
  img.pix.assign(static_cast<size_t>(img.stride) * static_cast<size_t>(h), 0);
  return img;
}

std::array<uint32_t, 4> Image::RGBA64At(int x, int y) const {
  if (x < bounds.MinX || y < bounds.MinY || x >= bounds.MaxX || y >= bounds.MaxY) return {0, 0, 0, 0};
  size_t off = static_cast<size_t>(y - bounds.MinY) * static_cast<size_t>(stride) +
               static_cast<size_t>(x - bounds.MinX) * static_cast<size_t>(BytesPerPixel());
  const uint8_t* p = pix.data() + off;
  switch (model) {
    case Model::kRGBA:
      // Multiplying by 0x101 repeats the byte in both halves, so 0xff becomes 0xffff and 0x80
      // becomes 0x8080.
      return {p[0] * 0x101u, p[1] * 0x101u, p[2] * 0x101u, p[3] * 0x101u};
    case Model::kNRGBA: {
      uint32_t a = p[3] * 0x101u;
      // The product fits in 32 bits: at most 65535 * 65535 = 4294836225. Red 255 with alpha 128
      // becomes 65535 * 32896 / 65535 = 32896.
      return {p[0] * 0x101u * a / 0xffff, p[1] * 0x101u * a / 0xffff, p[2] * 0x101u * a / 0xffff, a};
    }
    case Model::kRGBA64: {
      uint16_t v[4];
      std::memcpy(v, p, 8);
      return {v[0], v[1], v[2], v[3]};
    }
    case Model::kNRGBA64: {
      uint16_t v[4];
      std::memcpy(v, p, 8);
      uint32_t a = v[3];
      return {v[0] * a / 0xffff, v[1] * a / 0xffff, v[2] * a / 0xffff, a};
    }
    case Model::kGray:
      return {p[0] * 0x101u, p[0] * 0x101u, p[0] * 0x101u, 0xffff};
    case Model::kRGB:
      return {p[0] * 0x101u, p[1] * 0x101u, p[2] * 0x101u, 0xffff};
    case Model::kPaletted: {
      if (p[0] >= palette.size()) return {0, 0, 0, 0};
      const RGBA& c = palette[p[0]];
      return {c.R * 0x101u, c.G * 0x101u, c.B * 0x101u, c.A * 0x101u};
    }
  }
  return {0, 0, 0, 0};
}

RGBA Image::At(int x, int y) const {
  if (x < bounds.MinX || y < bounds.MinY || x >= bounds.MaxX || y >= bounds.MaxY) return {};
  const uint8_t* p = pix.data() + static_cast<size_t>(y - bounds.MinY) * static_cast<size_t>(stride) +
                     static_cast<size_t>(x - bounds.MinX) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, RGBA c) {
  if (x < bounds.MinX || y < bounds.MinY || x >= bounds.MaxX || y >= bounds.MaxY) return;
  uint8_t* p = pix.data() + static_cast<size_t>(y - bounds.MinY) * static_cast<size_t>(stride) +
               static_cast<size_t>(x - bounds.MinX) * 4;
  p[0] = c.R;
  p[1] = c.G;
  p[2] = c.B;
  p[3] = c.A;
}

namespace {

struct Axis {
  int i0, i1;
  double near, far;
};

Axis sample(double ratio, int d, int n) {
  // Maps the centre of target pixel d into source index space. Doubling 4 pixels to 8 gives ratio
  // 0.5, so d = 3 lands at 1.25: neighbours 1 and 2 with weights 0.75 and 0.25.
  double s = ratio * (d + 0.5) - 0.5;
  if (s < 0) return {0, 0, 1, 0};
  int i0 = static_cast<int>(s);
  int i1 = i0 + 1;
  // Past the last centre both indexes become n - 1, so the edge pixel repeats and no neighbour
  // outside the source rectangle is read.
  if (i1 > n - 1) return {n - 1, n - 1, 1, 0};
  double far = s - i0;
  return {i0, i1, 1 - far, far};
}

}  // namespace

void ScaleBilinear(Image& dst, Rect dr, const Image& src, Rect sr, bool over) {
  if (dr.Empty() || sr.Empty()) return;
  Rect draw = dr.Intersect(dst.bounds);
  if (draw.Empty()) return;
  int sw = sr.Dx(), sh = sr.Dy(), dw = dr.Dx(), dh = dr.Dy();
  // The ratios come from the whole dr, not the clipped draw, so clipping hides pixels without
  // shifting the samples of those left.
  double xr = static_cast<double>(sw) / dw, yr = static_cast<double>(sh) / dh;
  std::vector<Axis> cols(static_cast<size_t>(draw.Dx()));
  for (int dx = draw.MinX; dx < draw.MaxX; ++dx) {
    cols[static_cast<size_t>(dx - draw.MinX)] = sample(xr, dx - dr.MinX, sw);
  }
  for (int dy = draw.MinY; dy < draw.MaxY; ++dy) {
    Axis ya = sample(yr, dy - dr.MinY, sh);
    uint8_t* row = dst.pix.data() + static_cast<size_t>(dy - dst.bounds.MinY) * static_cast<size_t>(dst.stride);
    for (int dx = draw.MinX; dx < draw.MaxX; ++dx) {
      const Axis& xa = cols[static_cast<size_t>(dx - draw.MinX)];
      auto p00 = src.RGBA64At(sr.MinX + xa.i0, sr.MinY + ya.i0);
      auto p10 = src.RGBA64At(sr.MinX + xa.i1, sr.MinY + ya.i0);
      auto p01 = src.RGBA64At(sr.MinX + xa.i0, sr.MinY + ya.i1);
      auto p11 = src.RGBA64At(sr.MinX + xa.i1, sr.MinY + ya.i1);
      double v[4];
      for (int c = 0; c < 4; ++c) {
        v[c] = (xa.near * p00[c] + xa.far * p10[c]) * ya.near +
               (xa.near * p01[c] + xa.far * p11[c]) * ya.far;
      }
      uint8_t* d = row + static_cast<size_t>(dx - dst.bounds.MinX) * 4;
      if (!over) {
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(static_cast<uint32_t>(v[c]) >> 8);
      } else {
        uint32_t a = static_cast<uint32_t>(v[3]);
        // Both terms are premultiplied, so the target is weighted by the remaining alpha alone.
        // With no source channel above a, the sum stays within 65535 and the shift yields a byte
        // without wrapping.
        for (int c = 0; c < 4; ++c) {
          uint32_t dv = d[c];
          d[c] = static_cast<uint8_t>((static_cast<uint32_t>(v[c]) + dv * 257u * (65535u - a) / 65535u) >> 8);
        }
      }
    }
  }
}

}  // namespace kelvo::clix

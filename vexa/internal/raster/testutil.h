#pragma once

// Helpers of the renderer's tests: scenes drawn into fresh images, pixel access, and the
// comparison with cairo drawing the same thing on an ARGB32 surface (whose bytes are in this
// renderer's order: blue, green, red, alpha, premultiplied). A failed comparison writes the
// expected, actual and difference images as PNG files.

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "vexa/internal/raster/raster.h"
#include "vexa/internal/scene/testing.h"

namespace vexa::raster::testing {

using Pixel = std::array<int, 4>;  // blue, green, red, alpha

inline Pixel at(const Image& img, int x, int y) {
  const uint8_t* p = img.Row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

inline std::unique_ptr<Image> draw(scene::Scene& s) {
  auto img = NewImage(s.Width, s.Height);
  Render(*img, s);
  return img;
}

inline scene::Op fillOp(scene::Rect r, scene::Color c, scene::Radii radii = {}) {
  return {.Kind = scene::OpFill, .Rect = r, .Radii = radii, .Color = c};
}

// A cairo surface of the same size, cleared to transparent.
class Cairo {
 public:
  Cairo(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface_)) {}
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface_);
  }
  Cairo(const Cairo&) = delete;
  Cairo& operator=(const Cairo&) = delete;

  cairo_surface_t* surface() {
    cairo_surface_flush(surface_);
    return surface_;
  }
  Pixel at(int x, int y) {
    const uint8_t* p = cairo_image_surface_get_data(surface()) + y * cairo_image_surface_get_stride(surface_) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
  }
  void rgba(scene::Color c) { cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0); }
  // A rounded rectangle path with circular corners (top-left, top-right, bottom-right,
  // bottom-left).
  void rounded(scene::Rect r, scene::Radii radii) {
    double x = r.X, y = r.Y, w = r.W, h = r.H;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radii[1], y + radii[1], radii[1], -M_PI / 2, 0);
    cairo_arc(cr, x + w - radii[2], y + h - radii[2], radii[2], 0, M_PI / 2);
    cairo_arc(cr, x + radii[3], y + h - radii[3], radii[3], M_PI / 2, M_PI);
    cairo_arc(cr, x + radii[0], y + radii[0], radii[0], M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  }

 private:
  cairo_surface_t* surface_;

 public:
  cairo_t* cr;
};

struct Tolerance {
  int interior = 1;  // pixels whose 3 × 3 neighbourhood in the reference is uniform
  int edge = 1;      // every other pixel
};

inline void writePNG(const std::string& path, const uint8_t* bgra, int w, int h, int stride) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(s);
  uint8_t* d = cairo_image_surface_get_data(s);
  int ds = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++) std::memcpy(d + y * ds, bgra + y * stride, size_t(w) * 4);
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Compares every pixel of ours with the reference; on failure writes PNGs into the test
// output folder and reports the worst pixels.
inline void expectMatches(const std::string& name, const Image& ours, Cairo& ref, Tolerance tol) {
  cairo_surface_t* rs = ref.surface();
  int w = ours.W, h = ours.H;
  const uint8_t* rp = cairo_image_surface_get_data(rs);
  int rstride = cairo_image_surface_get_stride(rs);
  auto refPx = [&](int x, int y, int c) { return int(rp[y * rstride + 4 * x + c]); };
  int worstInterior = 0, worstEdge = 0, bad = 0;
  std::string where;
  std::vector<uint8_t> diff(size_t(4) * w * h, 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; dy++) {
        for (int dx = -1; dx <= 1 && uniform; dx++) {
          int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
          for (int c = 0; c < 4; c++) uniform = uniform && refPx(nx, ny, c) == refPx(x, y, c);
        }
      }
      int d = 0;
      for (int c = 0; c < 4; c++) d = std::max(d, std::abs(int(ours.Row(y)[4 * x + c]) - refPx(x, y, c)));
      int limit = uniform ? tol.interior : tol.edge;
      (uniform ? worstInterior : worstEdge) = std::max(uniform ? worstInterior : worstEdge, d);
      uint8_t v = uint8_t(std::min(255, d * 8));
      diff[size_t(4) * (w * y + x) + 2] = v;
      diff[size_t(4) * (w * y + x) + 3] = 255;
      if (d > limit) {
        if (bad++ < 5) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(d);
      }
    }
  }
  ::testing::Test::RecordProperty(name + "-worst-interior", worstInterior);
  ::testing::Test::RecordProperty(name + "-worst-edge", worstEdge);
  if (bad > 0) {
    const char* dir = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
    std::filesystem::path out = dir ? dir : std::filesystem::temp_directory_path() / "raster-tests";
    std::filesystem::create_directories(out);
    writePNG((out / (name + "-expected.png")).string(), rp, w, h, rstride);
    writePNG((out / (name + "-actual.png")).string(), ours.Pix.data(), w, h, ours.Stride);
    writePNG((out / (name + "-difference.png")).string(), diff.data(), w, h, 4 * w);
    ADD_FAILURE() << name << ": " << bad << " pixels off (worst interior " << worstInterior << ", edge "
                  << worstEdge << "):" << where << "; images in " << out;
  }
}

}  // namespace vexa::raster::testing

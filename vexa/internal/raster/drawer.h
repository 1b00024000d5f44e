#pragma once

// The drawing machinery behind a Renderer: the op list cut into segments at effects, each
// segment split into horizontal bands (and short ones into column strips) drawn by the helper
// pool, the backdrop read for each
// effect segment, and the blurred copies of blurred images.

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/pool.h"

namespace vexa::raster {

inline constexpr int bandRows = 64;
inline constexpr int effectRows = 16;
inline constexpr int64_t workArea = 131072;
// An area of at least splitArea pixels with fewer bands than members is cut into column
// strips as well (a terminal row is a single band), one member per stripArea pixels and strips
// at least stripWidth wide. Below that, waking the helpers costs more than it saves.
inline constexpr int64_t splitArea = 65536;
inline constexpr int64_t stripArea = 8192;
inline constexpr int stripWidth = 128;
inline constexpr int64_t texelWork = 65536;
// What a pixel of a blurred shadow costs against one stored: the band cut and the members
// count a shadow's pixels this many times over.
inline constexpr int64_t shadowWork = 4;

// The blurred backdrop an effect reads, and the passes that make it.
class backdrop {
 public:
  scene::BackdropImage img;

  // Reads b.Area of dst: averaged over Down × Down squares, then blurred along rows and columns.
  void read(const Image& dst, const scene::Backdrop& b);
  // The most members a pass of the last read was split over (for tests).
  int lastWorkers = 0;

 private:
  enum passKind { averagePass = 0, rowsPass = 1, columnsPass = 2 };
  void run(passKind pass, int lines, int64_t work);
  void line(int index);
  void average(int row);
  void blur(float* out, const float* src, int step, int next, int n, int line);
  static void part(void* ctx, int member, int index);

  std::vector<float> tmp_;
  std::vector<float> weights_;
  team lines_;
  const Image* dst_ = nullptr;
  passKind pass_ = averagePass;
};

// The arguments of the segment being drawn in bands.
struct bandJob {
  Image* dst = nullptr;
  const scene::View* s = nullptr;
  scene::IntRect area;
  std::span<const scene::IntRect> bounds;
  std::span<const int> visit;
  // For each clip push of visit, the index in visit of its pop (−1 when none).
  std::span<const int> ends;
  int from = 0, to = 0;
  int rows = 0;
  int cols = 1, colWidth = 0;  // every band cut into cols strips colWidth wide (the last narrower)
  // The bands' first rows and the area's end when they are cut by work (else rows apart),
  // and the order they are handed out in.
  std::span<const int> edges{}, order{};
  const scene::EffectPixels* px = nullptr;
  const scene::BackdropImage* b = nullptr;
};

class drawer {
 public:
  // Draws s into dst inside area; bounds are the device bounds of every op.
  void draw(Image& dst, const scene::Scene& s, scene::IntRect area, std::span<const scene::IntRect> bounds);

  // The band split of the last drawOps, for tests.
  struct split {
    int members = 0, parts = 0;
    std::span<const int> edges;  // the bands' rows when cut by work, until the next draw
  };
  split last;

 private:
  void drawOps(int from, int to, const scene::EffectPixels* px, const scene::BackdropImage* b);
  static void band(void* ctx, int member, int part);
  // The extra work of the blurred shadows of ops [from, to) in the area, row by row into
  // rowWork_ (shadowWork per pixel beyond its store); 0 when there is none.
  int64_t shadowRows(int from, int to);
  // Cuts the area's rows into parts of like work (its pixels and rowWork_) into edges_, and
  // puts the parts of most rows first in order_.
  void cutByWork(int parts, int64_t extra);
  scene::EffectPixels* pixels(const scene::Effect* e);
  void blurImages(const scene::View& s, std::span<const scene::IntRect> bounds);

  std::vector<std::unique_ptr<bandRenderer>> rs_;
  std::vector<int> visit_, ends_, open_, edges_, order_;
  std::vector<int64_t> rowWork_;
  team bands_;
  bandJob job_;
  backdrop bd_;
  std::unordered_map<const scene::Effect*, std::unique_ptr<scene::EffectPixels>> fx_;
  std::vector<std::unique_ptr<blurredImage>> blurred_;
  scene::TranslationFolder fold_;
  scene::View view_;
};

// A blurred, downsampled copy of src of img for an image op drawn with blur (transparent
// beyond the image); an empty image when there is nothing to blur.
blurredImage blurImage(scene::Image& img, const scene::Rect& src, float blur);

}  // namespace vexa::raster

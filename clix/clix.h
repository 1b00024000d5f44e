#pragma once

// Pictures for the terminal side: an 8-bit RGBA raster, bilinear scaling, and the xterm
// colour constants.

#include <array>
#include <cstdint>
#include <vector>

namespace kelvo::clix {

struct RGBA {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const RGBA&) const = default;
};

struct Rect {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  int Dx() const { return MaxX - MinX; }
  int Dy() const { return MaxY - MinY; }
  bool Empty() const { return MinX >= MaxX || MinY >= MaxY; }
  Rect Intersect(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

// How an Image stores its pixels.
enum class Model {
  kRGBA,     // 8-bit, alpha-premultiplied
  kNRGBA,    // 8-bit, not premultiplied
  kRGBA64,   // 16-bit, alpha-premultiplied, host order
  kNRGBA64,  // 16-bit, not premultiplied, host order
  kGray,     // 8-bit grey, opaque
  kRGB,      // 8-bit, opaque, three bytes a pixel
  kPaletted, // one byte a pixel indexing palette; indexes past it are transparent
};

struct Image {
  Model model = Model::kRGBA;
  Rect bounds;
  int stride = 0;  // bytes per row
  std::vector<uint8_t> pix;
  std::vector<RGBA> palette;  // kPaletted only; alpha-premultiplied

  static Image New(Model m, Rect r);
  int BytesPerPixel() const;
  // The pixel as 16-bit premultiplied channels; zero outside the bounds.
  std::array<uint32_t, 4> RGBA64At(int x, int y) const;
  // 8-bit premultiplied pixel of a kRGBA image.
  RGBA At(int x, int y) const;
  void Set(int x, int y, RGBA c);  // kRGBA only
};

// Draws src's rectangle sr scaled into dst's rectangle dr (dst must be kRGBA). Without over
// the destination pixels are replaced; with over the source is composed over them.
void ScaleBilinear(Image& dst, Rect dr, const Image& src, Rect sr, bool over);

inline constexpr RGBA XTermFg{0xe5, 0xe5, 0xe5, 0xff};
inline constexpr RGBA XTermBg{0x00, 0x00, 0x00, 0xff};
extern const std::array<RGBA, 16> xtermBasic;

}  // namespace kelvo::clix

#pragma once

// Font files for the font screen: names and counts, and a drawn specimen of sample lines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace dravo::preview {

struct FontInfo {
  std::string Family, Style, Full, Version, Designer, License;
  int64_t Glyphs = 0;
  int64_t Faces = 0;
};

// An image of 8-bit premultiplied RGBA pixels, rows top to bottom.
struct RGBAImage {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
};

// A straight (not premultiplied) colour.
struct Colour {
  uint8_t R = 0, G = 0, B = 0, A = 255;
};

struct specimenLine {
  double size;
  const char* text;
};
extern const specimenLine specimenLines[9];

class FontFile {
 public:
  FontFile(FontInfo info, std::string data, int64_t face) : Info(std::move(info)), data_(std::move(data)), face_(face) {}
  FontInfo Info;

  // The sample lines at size × scale pixels each, in fg, widthPx wide. Each call makes its own
  // faces, so calls may overlap.
  base::Result<RGBAImage> Specimen(int widthPx, double scale, Colour fg) const;

 private:
  std::string data_;  // the whole file, which the faces read from
  int64_t face_;
};

base::Result<std::shared_ptr<const FontFile>> OpenFont(const std::string& path);
// The same over a file's bytes.
base::Result<std::shared_ptr<const FontFile>> parseFont(std::string data);

}  // namespace dravo::preview

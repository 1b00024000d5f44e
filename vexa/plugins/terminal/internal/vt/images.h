#pragma once

// Kitty graphics as the binding reports them: the placements the library holds with where
// each lands in the viewport, and copies of image pixels with their generation.

#include <cstdint>
#include <vector>

#include "standin/vt/ghostty_vt.h"

namespace vexa::terminal::vt {

struct Placement {
  uint32_t ImageID = 0;
  uint32_t ID = 0;
  bool Virtual = false;
  int Col = 0, Row = 0;  // Row is negative when the picture starts above the viewport
  bool Visible = false;
  int XOffset = 0, YOffset = 0;
  int Width = 0, Height = 0;
  int Cols = 0, Rows = 0;
  int SrcX = 0, SrcY = 0, SrcW = 0, SrcH = 0;
  int32_t Z = 0;
  int ParamCols = 0, ParamRows = 0, ParamSrcX = 0, ParamSrcY = 0, ParamSrcW = 0, ParamSrcH = 0;
};

enum ImageFormat : int32_t { FormatRGB = 0, FormatRGBA = 1, FormatGrayAlpha = 3, FormatGray = 4 };

struct Image {
  uint32_t ID = 0;
  int Width = 0, Height = 0;
  int32_t Format = FormatRGBA;
  std::vector<uint8_t> Pixels;
  uint64_t Generation = 0;
};

// The PNG decoder the library calls, registered when the library is loaded: non-premultiplied
// RGBA in memory of the library's allocator; false for damaged pictures and for pictures
// wider or taller than 10000 pixels.
bool decodePNG(const GhosttyAllocator* alloc, const uint8_t* data, size_t len, GhosttySysImage* out);
void registerPNGDecoder();

}  // namespace vexa::terminal::vt

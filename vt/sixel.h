#pragma once

// DEC sixel graphics: the device control string's parameters, the image size, decoding
// into colour registers and RGBA bytes; and the in-band marker by which the daemon stands
// for one cell of an image in a pane's text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::vt {

inline constexpr int kSixelMaxSide = 8192;
inline constexpr int64_t kSixelMaxPixels = 16777216;
inline constexpr int kSixelRegisters = 1024;

struct SixelCommand {
  int AspectRatio = 2;     // recorded, not applied
  int BackgroundMode = 0;  // 1: pixels the data never sets stay transparent
  int HorizontalGrid = 0;  // recorded, not applied
  int Width = 0;
  int Height = 0;
  std::string Data;         // the bytes after "q"
  std::string RawSequence;  // the whole input
  int CellWidth = 0;
  int CellHeight = 0;
};

struct RGBAColor {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const RGBAColor&) const = default;
};

struct Rect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

struct SixelImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint16_t> Pix;  // row-major; 0 never set, else register + 1
  std::array<RGBAColor, kSixelRegisters> Palette{};
  bool Exact = false;  // the image holds exactly what the data described

  // Four bytes per pixel of the rectangle's intersection with the image, row by row;
  // unset pixels are transparent.
  std::string RGBA(Rect r) const;
};

// Absent when the body is empty or has no "q".
std::optional<SixelCommand> ParseSixelCommand(std::string_view body);

struct SixelSize {
  int width = 0;
  int height = 0;
};
SixelSize calculateSixelDimensions(std::string_view data);

// Absent when the size is not positive, a side is above 8192 or the area above 16 Mi pixels.
std::optional<SixelImage> DecodeSixel(const std::optional<SixelCommand>& command);

// The colour of a "#" definition: space 1 is HLS, any other RGB, values in percent.
RGBAColor sixelColor(int space, int a, int b, int c);

// The marker: U+10EEED followed by four placeholder diacritics (row, column, id high, id low).
inline constexpr std::string_view kSixelMarkerBytes = "\xF4\x8E\xBB\xAD";

struct SixelMarker {
  int id = 0;
  int row = 0;
  int col = 0;
  bool ok = false;
};
SixelMarker ParseSixelMarker(std::string_view cell);

// Each marker with the diacritics right after it becomes one space.
std::string StripSixelMarkers(std::string_view text);

}  // namespace kelvo::vt

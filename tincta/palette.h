#pragma once

// A colour theme delivered by an outside desktop theme source, and the interface of such a
// source.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tincta {

struct RGBA {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const RGBA&) const = default;
};

// A colour that may be absent.
using Color = std::optional<RGBA>;

struct Palette {
  std::string ID, Name, Source;
  bool Light = false;
  Color Background, Foreground, Cursor, SelectionBackground, SelectionForeground, Surface, Muted,
      Accent, Border, Success, Warning, Error, Info;
  std::array<Color, 16> ANSI{};
  std::map<std::string, Color, std::less<>> Raw;

  bool IsDark() const { return !Light; }
  bool Equal(const Palette& other) const;
};

// "#" then 3 or 6 hex digits; alpha 255.
std::optional<RGBA> ParseHex(std::string_view s);
// "#rrggbb" in lower case; empty for an absent colour.
std::string Hex(const Color& c);

// "tincta: theme source not found"; test with Is through any wrapping.
const base::Error& ErrNotFound();

class Source {
 public:
  virtual ~Source() = default;
  virtual base::Result<Palette> Load() const = 0;
  virtual std::string Name() const = 0;
  // Whether a change of the path can change the palette.
  virtual bool Relevant(const std::string& path) const = 0;
  // The folders whose contents the palette comes from.
  virtual std::vector<std::string> WatchPaths() const = 0;
};

}  // namespace tincta

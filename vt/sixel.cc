/*
 * Turns a sixel control string into an image of palette registers, and reads or strips the markers
 * that stand for image cells in text. ParseSixelCommand splits off the parameters and has
 * calculateSixelDimensions scan the data for a size. DecodeSixel takes that size as given, checks
 * it against the limits and walks the data a second time, painting with a current register and a
 * pen position. The pixels hold registers rather than colours, so RGBA looks them up in the
 * palette as it stands after the whole walk.
 */
#include "vt/sixel.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/textutil.h"
#include "base/utf8.h"
#include "vt/tables.h"

namespace kelvo::vt {
namespace {

constexpr int64_t kNumberCap = 16777216;

// Each entry is 0xRRGGBB. DecodeSixel repeats the sixteen over the whole register range.
constexpr std::array<uint32_t, 16> kVT340 = {
    0x000000, 0x3333cc, 0xcc2424, 0x33cc33, 0xcc33cc, 0x33cccc, 0xcccc33, 0x787878,
    0x454545, 0x575799, 0x994545, 0x579957, 0x995799, 0x579999, 0x999957, 0xcccccc,
};

bool isSixelChar(char c) { return c >= '?' && c <= '~'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// from_chars takes a minus sign but no plus, so a leading plus is removed first. The whole text
// must be consumed: an empty string, "12x" or a number beyond 64 bits gives no value.
std::optional<int64_t> parseInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Digits read one by one; the value stops growing once it reaches the cap.
int64_t readNumber(std::string_view d, size_t& i) {
  int64_t v = 0;
  while (i < d.size() && isDigit(d[i])) {
    // The test comes before the multiplication, so the largest result is 16777215 * 10 + 9 =
    // 167772159, which still fits in 32 bits. The remaining digits are consumed all the same.
    if (v < kNumberCap) v = v * 10 + (d[i] - '0');
    ++i;
  }
  return v;
}

// Rounds to the nearest byte and expects v between 0 and 1: 0.5 gives 127.5 + 0.5 = 128.
uint8_t channel(double v) { return static_cast<uint8_t>(static_cast<int>(255 * v + 0.5)); }

}  // namespace

std::optional<SixelCommand> ParseSixelCommand(std::string_view body) {
  if (body.empty()) return std::nullopt;
  // The first "q" ends the parameters. Later ones belong to the data, where "q" is itself a sixel
  // character.
  size_t q = body.find('q');
  if (q == std::string_view::npos) return std::nullopt;
  SixelCommand cmd;
  std::string_view params = body.substr(0, q);
  int index = 0;
  while (true) {
    size_t semi = params.find(';');
    std::string_view part = params.substr(0, semi);
    // A part that is not a number keeps the default but still uses up its position: ";1" leaves
    // AspectRatio at 2 and sets BackgroundMode to 1.
    if (auto v = parseInt(base::text::TrimSpace(part)); v && *v >= INT32_MIN && *v <= INT32_MAX) {
      int n = static_cast<int>(*v);
      if (index == 0) cmd.AspectRatio = n;
      if (index == 1) cmd.BackgroundMode = n;
      if (index == 2) cmd.HorizontalGrid = n;
    }
    ++index;
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  cmd.Data = std::string(body.substr(q + 1));
  cmd.RawSequence = std::string(body);
  // DecodeSixel allocates from these two fields and does not measure the data again.
  SixelSize size = calculateSixelDimensions(cmd.Data);
  cmd.Width = size.width;
  cmd.Height = size.height;
  return cmd;
}

// A raster attribute with four numbers, the last two positive, decides the size at once. Otherwise
// the size is the furthest pen position of any line by six rows per band: "~-~" gives 1 x 12.
SixelSize calculateSixelDimensions(std::string_view d) {
  if (d.empty()) return {};
  int64_t x = 0, widest = 0, bands = 1;
  size_t i = 0;
  const size_t n = d.size();
  while (i < n) {
    char c = d[i];
    if (c == '!') {
      ++i;
      size_t start = i;
      while (i < n && isDigit(d[i])) ++i;
      // Repeat counts come from the program; saturate rather than overflow.
      int64_t count = std::clamp<int64_t>(parseInt(d.substr(start, i - start)).value_or(1), 0,
                                          INT32_MAX);
      if (i < n && isSixelChar(d[i])) {
        // Both terms are at most INT32_MAX, so the 64-bit sum cannot overflow before it is cut
        // down.
        x = std::min<int64_t>(x + count, INT32_MAX);
        ++i;
      }
    } else if (c == '"') {
      ++i;
      std::vector<int64_t> p;
      // An empty number adds nothing to p but still uses one of the four turns. ";1;10;12"
      // therefore yields three numbers, no declared size, and the scan goes on behind them.
      for (int k = 0; k < 4; ++k) {
        size_t start = i;
        while (i < n && isDigit(d[i])) ++i;
        if (auto v = parseInt(d.substr(start, i - start))) p.push_back(*v);
        if (i < n && d[i] == ';') {
          ++i;
          continue;
        }
        break;
      }
      if (p.size() == 4 && p[2] > 0 && p[3] > 0) {
        return {static_cast<int>(std::min<int64_t>(p[2], INT32_MAX)),
                static_cast<int>(std::min<int64_t>(p[3], INT32_MAX))};
      }
    } else if (c == '#') {
      ++i;
      while (i < n && (isDigit(d[i]) || d[i] == ';')) ++i;
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++bands;
      ++i;
    } else if (isSixelChar(c)) {
      ++x;
      ++i;
    } else {
      ++i;
    }
    // Runs after each token, so the width a line reached is recorded before a later "$" or "-"
    // sets x back to 0.
    widest = std::max(widest, x);
  }
  return {static_cast<int>(std::min<int64_t>(widest, INT32_MAX)),
          static_cast<int>(std::min<int64_t>(bands * 6, INT32_MAX))};
}

RGBAColor sixelColor(int space, int a, int b, int c) {
  b = std::clamp(b, 0, 100);
  c = std::clamp(c, 0, 100);
  // In this space a is the hue in degrees, b the lightness and c the saturation.
  if (space == 1) {
    if (c == 0) {
      uint8_t v = channel(b / 100.0);
      return {v, v, v, 255};
    }
    double L = b / 100.0, S = c / 100.0;
    double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
    double p = 2 * L - q;
    // Sixel hues start at blue while the formula below starts at red, hence the shift: 120 becomes
    // 360 % 360 = 0, red, and 0 becomes 240, blue. The 64-bit sum keeps a hue near INT32_MAX from
    // overflowing.
    int r = static_cast<int>((static_cast<int64_t>(a) + 240) % 360);
    double h = r / 360.0;
    // Gives one channel's level from its place on the hue circle: rising from p to q, level at q,
    // falling back, then level at p. The three channels use the same curve a third of a turn
    // apart.
    auto f = [&](double t) {
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1.0 / 6) return p + (q - p) * 6 * t;
      if (t < 0.5) return q;
      if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
      return p;
    };
    return {channel(f(h + 1.0 / 3)), channel(f(h)), channel(f(h - 1.0 / 3)), 255};
  }
  a = std::clamp(a, 0, 100);
  auto pct = [](int v) { return static_cast<uint8_t>((v * 255 + 50) / 100); };
  return {pct(a), pct(b), pct(c), 255};
}

std::optional<SixelImage> DecodeSixel(const std::optional<SixelCommand>& command) {
  if (!command) return std::nullopt;
  const int w = command->Width, h = command->Height;
  // Checked before the allocation below, with the area computed in 64 bits. The limits are
  // inclusive: 4096 x 4096 is exactly 16777216 and passes.
  if (w <= 0 || h <= 0 || w > kSixelMaxSide || h > kSixelMaxSide ||
      static_cast<int64_t>(w) * h > kSixelMaxPixels) {
    return std::nullopt;
  }
  SixelImage img;
  img.Width = w;
  img.Height = h;
  img.Pix.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int r = 0; r < kSixelRegisters; ++r) {
    uint32_t rgb = kVT340[static_cast<size_t>(r % 16)];
    img.Palette[static_cast<size_t>(r)] = {static_cast<uint8_t>(rgb >> 16),
                                          static_cast<uint8_t>(rgb >> 8),
                                          static_cast<uint8_t>(rgb), 255};
  }
  // From here on Exact can only be cleared: by clipped pixels, by selecting a register of 256 or
  // more, or by the background fill.
  img.Exact = true;
  int reg = 0;
  int64_t x = 0, y = 0;

  // Paints columns x0 up to but not including x1 in the six rows from y down. Bit k of the
  // character less 63 stands for row y + k: "@" is 1, the top row only, and "~" is 63, all six.
  // "?" has no bits, so it moves the pen past the edge without clearing Exact.
  auto paint = [&](char c, int64_t x0, int64_t x1) {
    if (c == '?') return;
    int bits = c - 63;
    bool outside = x1 > w;
    for (int k = 0; k < 6; ++k) {
      if ((bits >> k & 1) && y + k >= h) outside = true;
    }
    if (outside) img.Exact = false;
    if (y < 0 || y >= h) return;
    int64_t end = std::min<int64_t>(x1, w);
    for (int k = 0; k < 6; ++k) {
      if (!(bits >> k & 1) || y + k >= h) continue;
      uint16_t* row = img.Pix.data() + static_cast<size_t>(y + k) * static_cast<size_t>(w);
      // The added 1 keeps 0 free for pixels never set. A later paint over the same pixel replaces
      // the register.
      for (int64_t col = x0; col < end; ++col) row[col] = static_cast<uint16_t>(reg + 1);
    }
  };

  std::string_view d = command->Data;
  size_t i = 0;
  const size_t n = d.size();
  while (i < n) {
    char c = d[i];
    if (c == '!') {
      ++i;
      int64_t count = readNumber(d, i);
      if (i >= n) break;
      // Does not step over the character, so the next turn handles it as a token of its own: in
      // "!7#1~" the repeat is dropped and "#1" still selects register 1.
      if (!isSixelChar(d[i])) continue;
      // A count of w + 1 already reaches past the right edge from any column, so a larger one
      // would change neither the pixels nor Exact. With w = 4, 99 becomes 5. A missing count reads
      // as 0 and becomes 1.
      count = std::clamp<int64_t>(count, 1, static_cast<int64_t>(w) + 1);
      paint(d[i], x, x + count);
      x += count;
      ++i;
    } else if (c == '"') {
      // The size was settled when the command was parsed, so the numbers are only stepped over
      // here.
      ++i;
      while (i < n && (isDigit(d[i]) || d[i] == ';')) ++i;
    } else if (c == '#') {
      ++i;
      int64_t nums[5] = {0, 0, 0, 0, 0};
      int given = 0;
      // Reads up to five numbers, an empty one as 0. All five are needed to redefine a colour:
      // "#5;2;100" has three and only selects register 5.
      while (given < 5) {
        nums[given++] = readNumber(d, i);
        if (given < 5 && i < n && d[i] == ';') {
          ++i;
          continue;
        }
        break;
      }
      // Wraps large register numbers into the palette: 1500 % 1024 = 476.
      reg = static_cast<int>(nums[0] % kSixelRegisters);
      if (reg >= 256) img.Exact = false;
      if (given == 5) {
        auto clampInt = [](int64_t v) { return static_cast<int>(std::min<int64_t>(v, INT32_MAX)); };
        img.Palette[static_cast<size_t>(reg)] =
            sixelColor(clampInt(nums[1]), clampInt(nums[2]), clampInt(nums[3]), clampInt(nums[4]));
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      y += 6;
      ++i;
    } else if (isSixelChar(c)) {
      paint(c, x, x + 1);
      ++x;
      ++i;
    } else {
      ++i;
    }
  }
  // Has to wait until all data is painted, because 0 is the only sign of an untouched pixel. The
  // value 1 means register 0.
  if (command->BackgroundMode != 1) {
    bool filled = false;
    for (uint16_t& p : img.Pix) {
      if (p == 0) {
        p = 1;
        filled = true;
      }
    }
    if (filled) img.Exact = false;
  }
  return img;
}

std::string SixelImage::RGBA(Rect r) const {
  int x0 = std::max(r.X0, 0), y0 = std::max(r.Y0, 0);
  int x1 = std::min(r.X1, Width), y1 = std::min(r.Y1, Height);
  std::string out;
  // Also keeps the subtractions below positive; a negative side would turn into a huge size_t in
  // the reserve.
  if (x1 <= x0 || y1 <= y0) return out;
  out.reserve(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0) * 4);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint16_t p = Pix[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
      if (p == 0) {
        out.append(4, '\0');
        continue;
      }
      const RGBAColor& c = Palette[p - 1];
      out.push_back(static_cast<char>(c.R));
      out.push_back(static_cast<char>(c.G));
      out.push_back(static_cast<char>(c.B));
      out.push_back(static_cast<char>(255));
    }
  }
  return out;
}

// Accepts a cell only if it is the marker followed by exactly four diacritics and nothing else.
// The id is a two-digit number in base 297: digits 296 and 296 give 296 * 297 + 296 = 88208.
SixelMarker ParseSixelMarker(std::string_view cell) {
  if (!cell.starts_with(kSixelMarkerBytes)) return {};
  cell.remove_prefix(kSixelMarkerBytes.size());
  int digits[4];
  int count = 0;
  while (!cell.empty()) {
    base::utf8::Decoded r = base::utf8::Decode(cell);
    int idx = r.valid ? diacriticIndex(r.rune) : -1;
    // The count is tested before the store, so a fifth diacritic makes the marker invalid instead
    // of writing past digits.
    if (idx < 0 || count == 4) return {};
    digits[count++] = idx;
    cell.remove_prefix(r.size);
  }
  if (count != 4) return {};
  return SixelMarker{digits[2] * 297 + digits[3], digits[0], digits[1], true};
}

// More lenient than ParseSixelMarker: a marker with no diacritics, or with any number of them,
// becomes one space. Diacritics that do not follow a marker are kept.
std::string StripSixelMarkers(std::string_view text) {
  if (text.find(kSixelMarkerBytes) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t at = text.find(kSixelMarkerBytes);
    if (at == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, at));
    out.push_back(' ');
    text.remove_prefix(at + kSixelMarkerBytes.size());
    while (!text.empty()) {
      base::utf8::Decoded r = base::utf8::Decode(text);
      if (!r.valid || diacriticIndex(r.rune) < 0) break;
      text.remove_prefix(r.size);
    }
  }
  return out;
}

}  // namespace kelvo::vt

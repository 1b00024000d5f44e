/*
 * Turns an optional theme into CSS custom properties. Vars collects name and value pairs for the
 * parts that are set, with hexColor writing the colours and SafeFamilies filtering the font lists,
 * and Style joins the pairs into one declaration string.
 */
#include "quilan/internal/types/types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quilan::types {

namespace {

#define QUILAN_FAMILY_WS "[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*"
#define QUILAN_FAMILY_NAME                                                       \
  "(?:\"[^\"'\\\\\\n<>{}();:@]*\"|'[^\"'\\\\\\n<>{}();:@]*'|[\\p{L}\\p{N}_-][\\p{L}\\p{N}_ .-]*)"
#define QUILAN_FAMILY QUILAN_FAMILY_WS QUILAN_FAMILY_NAME QUILAN_FAMILY_WS

// The anchors make the whole list match, name by name: "Arial, sans-serif" passes, while "Arial,"
// and "Arial;x" fail. Semicolons, braces and backslashes are excluded even inside quotes, so a
// value can't end its declaration.
const lazyre::Regexp reFamilies("^" QUILAN_FAMILY "(?:," QUILAN_FAMILY ")*$");

}  // namespace

bool RenderOptions::HasMonospace(std::string_view part) const {
  return std::find(Monospace.begin(), Monospace.end(), part) != Monospace.end();
}

bool SafeFamilies(std::string_view families) { return reFamilies.MatchString(families); }

std::string hexColor(const Color& c) {
  if (c.A == 0) return "transparent";
  // Undoes the premultiplication and keeps the high byte. Alpha 0 has returned already, so the
  // division is defined, and capping at alpha holds the result to two hex digits. With ch 16384
  // and alpha 32768 it gives 32767, then 7f.
  auto un = [&](uint32_t ch) { return ((std::min(ch, c.A) * 65535u) / c.A) >> 8; };
  char buf[48];  // room for what the compiler cannot rule out; the channels are 8-bit
  if (c.A == 65535) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", un(c.R), un(c.G), un(c.B));
  } else {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", un(c.R), un(c.G), un(c.B), c.A >> 8);
  }
  return buf;
}

std::vector<std::pair<std::string, std::string>> Vars(const std::optional<Theme>& theme) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!theme) return out;
  const Theme& t = *theme;
  const std::pair<const char*, const std::optional<Color>*> colours[] = {
      {"--orvy-bg", &t.Bg},           {"--orvy-fg", &t.Fg},           {"--orvy-fg-on-light", &t.FgOnLight},
      {"--orvy-fg-on-dark", &t.FgOnDark}, {"--orvy-muted", &t.Muted}, {"--orvy-line", &t.Line},
      {"--orvy-surface", &t.Surface}, {"--orvy-surface-alt", &t.SurfaceAlt}, {"--orvy-border", &t.Border},
      {"--orvy-accent", &t.Accent},   {"--orvy-critical", &t.Critical},
  };
  for (auto [name, c] : colours) {
    if (*c) out.emplace_back(name, hexColor(**c));
  }
  for (size_t i = 0; i < t.Series.size(); ++i) {
    // Numbers follow the array position: if only Series[2] is set, the one name is
    // --orvy-series-3.
    if (t.Series[i]) out.emplace_back("--orvy-series-" + std::to_string(i + 1), hexColor(*t.Series[i]));
  }
  // A list that fails the pattern is dropped silently.
  if (!t.Font.empty() && SafeFamilies(t.Font)) out.emplace_back("--orvy-font", t.Font);
  if (!t.FontMono.empty() && SafeFamilies(t.FontMono)) out.emplace_back("--orvy-font-mono", t.FontMono);
  if (t.Radius > 0 && std::isfinite(t.Radius)) {
    // The shortest digits that read back, in plain notation.
    char buf[400];
    // Fixed notation needs at most about 330 characters for a finite double, so the buffer
    // suffices and the error code goes unread.
    auto r = std::to_chars(buf, buf + sizeof buf, t.Radius, std::chars_format::fixed);
    out.emplace_back("--orvy-radius", std::string(buf, r.ptr) + "px");
  }
  return out;
}

std::string Style(const std::optional<Theme>& theme) {
  std::string out;
  for (const auto& [name, value] : Vars(theme)) out += name + ":" + value + ";";
  return out;
}

}  // namespace quilan::types

#include "lumorance/visual.h"

#include <functional>

namespace lumorance {

void writeSGRColor(std::string& out, const char* prefix, Color c) {
  out += "\x1b[";
  out += prefix;
  out += ";2;";
  out += std::to_string(c.R);
  out += ';';
  out += std::to_string(c.G);
  out += ';';
  out += std::to_string(c.B);
  out += 'm';
}

CharacterVisual::CharacterVisual(std::string symbol, const VisualParams& params)
    : Symbol(std::move(symbol)),
      Bold(params.Bold),
      Italic(params.Italic),
      Underline(params.Underline),
      Colors(params.Colors) {
  sgr_ = styleSGR();
  formatted_ = sgr_ + Symbol;
  if (!sgr_.empty()) formatted_ += "\x1b[0m";
}

std::string CharacterVisual::styleSGR() const {
  std::string s;
  if (Bold) s += "\x1b[1m";
  if (Italic) s += "\x1b[3m";
  if (Underline) s += "\x1b[4m";
  if (Colors.HasFg) writeSGRColor(s, "38", Colors.Fg);
  if (Colors.HasBg) writeSGRColor(s, "48", Colors.Bg);
  return s;
}

std::unique_ptr<CharacterVisual> NewCharacterVisual(std::string symbol, const VisualParams& params) {
  return std::make_unique<CharacterVisual>(std::move(symbol), params);
}

size_t visualKeyHash::operator()(const visualKey& k) const {
  const VisualParams& p = k.params;
  const ColorPair& c = p.Colors;
  uint64_t bits = uint64_t(c.Fg.R) | uint64_t(c.Fg.G) << 8 | uint64_t(c.Fg.B) << 16 |
                  uint64_t(c.Bg.R) << 24 | uint64_t(c.Bg.G) << 32 | uint64_t(c.Bg.B) << 40 |
                  uint64_t(c.HasFg) << 48 | uint64_t(c.HasBg) << 49 | uint64_t(p.Bold) << 50 |
                  uint64_t(p.Italic) << 51 | uint64_t(p.Underline) << 52;
  return std::hash<std::string>()(k.symbol) ^ (std::hash<uint64_t>()(bits) * 0x9e3779b97f4a7c15ULL);
}

const CharacterVisual* VisualCache::get(const std::string& symbol, const VisualParams& params) {
  visualKey key{symbol, params};
  auto it = m.find(key);
  if (it != m.end()) return it->second.get();
  auto v = NewCharacterVisual(symbol, params);
  const CharacterVisual* out = v.get();
  m.emplace(std::move(key), std::move(v));
  return out;
}

}  // namespace lumorance

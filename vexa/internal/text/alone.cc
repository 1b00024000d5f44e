// The lone-glyph fast path: short texts in one style laid out glyph by glyph from per-style
// tables, each rune examined once against a real one-rune layout. Only engines that can
// name a rune's glyph without shaping take part.

#include <unicode/uchar.h>

#include "base/utf8.h"
#include "vexa/internal/text/layout.h"

namespace vexa::text {
namespace {

constexpr size_t kMaxTables = 64;

bool aloneRune(char32_t r) {
  if (r >= 0x20 && r <= 0x7E) return true;
  if (r < 0xA0 || r >= 0x250 || r == 0xAD) return false;
  int8_t t = u_charType(static_cast<UChar32>(r));
  bool mark = t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
  return !mark && t != U_FORMAT_CHAR;
}

}  // namespace

bool System::Alone(std::u32string_view text, const Style& style,
                   const std::function<void(const text::Glyph&)>& glyph) {
  if (text.empty()) return true;
  if (style.LetterSpacing != 0) return false;
  std::lock_guard lock(mu_);
  if (!dynamic_cast<aloneEngine*>(&eng())) return false;
  aloneTable& t = aloneTableFor(style);
  auto entry = [&](char32_t r) -> aloneGlyph& {
    if (r < 128) {
      aloneGlyph& e = t.ascii[r];
      if (!e.known) e = aloneGlyphOf(style, r);
      return e;
    }
    if (!t.other) t.other = std::make_unique<std::unordered_map<char32_t, aloneGlyph>>();
    auto it = t.other->find(r);
    if (it == t.other->end()) it = t.other->emplace(r, aloneGlyphOf(style, r)).first;
    return it->second;
  };
  // Either every rune comes from the tables or none is drawn.
  for (char32_t r : text) {
    if (!entry(r).ok) return false;
  }
  float pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    text::Glyph g = entry(text[i]).g;
    g.Cluster = static_cast<int>(i);
    g.X = pen + g.X;
    pen += g.Advance;
    glyph(g);
  }
  return true;
}

System::aloneTable& System::aloneTableFor(const Style& style) {
  if (aloneGen_ != gen_ || !alone_) {
    alone_ = std::make_unique<std::unordered_map<Style, std::unique_ptr<aloneTable>, StyleHash>>();
    aloneLast_ = nullptr;
    aloneGen_ = gen_;
  }
  Style key;
  key.Family = style.Family;
  key.Size = style.FontSize();
  key.Weight = style.Weight <= 0 ? 400 : std::min(style.Weight, 999);
  key.Italic = style.Italic;
  key.Features = style.Features;
  key.Lang = style.Lang;
  if (aloneLast_ && aloneLast_->key == key) return *aloneLast_;
  auto it = alone_->find(key);
  if (it == alone_->end()) {
    if (alone_->size() >= kMaxTables) alone_->clear();
    auto t = std::make_unique<aloneTable>();
    t->key = key;
    it = alone_->emplace(key, std::move(t)).first;
  }
  aloneLast_ = it->second.get();
  return *aloneLast_;
}

System::aloneGlyph System::aloneGlyphOf(const Style& style, char32_t r) {
  aloneGlyph no{true, false, {}};
  if (!aloneRune(r)) return no;
  FontRef f = font(style);
  if (!f) return no;
  auto* ae = dynamic_cast<aloneEngine*>(&eng());
  std::optional<uint32_t> id = ae->alone(*f, style.Features, r);
  if (!id) return no;
  Params p;
  p.Text.clear();
  base::utf8::Append(p.Text, r);
  p.Style = style;
  p.NoWrap = true;
  p.KeepSpaces = true;
  LayoutRef l;
  if (auto it = layouts_.find(p); it != layouts_.end()) {
    touch(it->second.get());
    l = it->second->layout;
  } else {
    l = layout(p);
    cacheLayout(p, l);
  }
  if (l->Lines.size() != 1 || l->Lines[0].Glyphs.size() != 1) return no;
  const text::Glyph& g = l->Lines[0].Glyphs[0];
  if (g.Font != f.get() || g.ID != *id || g.Cluster != 0 || g.Runes != 1 || g.RTL || g.Object) {
    return no;
  }
  // In line terms, as shaping gives glyphs: x from the line's start, y from its baseline.
  aloneGlyph e{true, true, g};
  e.g.X += l->Lines[0].X;
  e.g.Y -= l->Lines[0].Baseline;
  return e;
}

}  // namespace vexa::text

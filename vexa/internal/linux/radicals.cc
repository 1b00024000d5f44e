/*
 * Pairs radicals with ideographs by comparing glyph numbers inside one font. A name goes through
 * fontconfig to a file and face index, FreeType opens that face, and the walk asks its Unicode
 * character map for glyphs through a callback, so the walk itself depends on neither library.
 */
#include "vexa/internal/linux/radicals.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <utility>

namespace vexa::gtkb {

namespace {

constexpr std::pair<char32_t, char32_t> ideographBlocks[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}};

// The file and face index of the font with exactly this PostScript name.
std::optional<std::pair<std::string, int>> findFont(const std::string& name) {
  // Threads arriving together wait for one FcInit; later calls reuse the stored result, failure
  // included.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = FcInit() == FcTrue; });
  if (!ok || name.empty()) return std::nullopt;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  std::optional<std::pair<std::string, int>> out;
  for (int i = 0; fs != nullptr && i < fs->nfont && !out; i++) {
    FcChar8* file = nullptr;
    FcChar8* ps = nullptr;
    int index = 0;
    if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetString(fs->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch) continue;
    FcPatternGetInteger(fs->fonts[i], FC_INDEX, 0, &index);
    // The comparison is byte for byte, so a difference in case alone is no match. Both strings
    // belong to the font set, so the path is copied before the set is destroyed.
    if (name == reinterpret_cast<const char*>(ps)) out = {{reinterpret_cast<const char*>(file), index}};
  }
  if (fs != nullptr) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return out;
}

}  // namespace

std::optional<radicalMap> radicalWalk(const std::vector<char32_t>& radicals,
                                      const std::function<unsigned(char32_t)>& glyphOf) {
  std::vector<char32_t> kept;
  for (char32_t r : radicals) {
    if (r >= 1 && r <= 0xFFFF) kept.push_back(r);
  }
  if (kept.empty()) return std::nullopt;
  std::map<unsigned, std::vector<char32_t>> byGlyph;
  for (char32_t r : kept) {
    // Several radicals can share a glyph, hence a list. Glyph 0 means unmapped and must not become
    // a key, or the first unmapped ideograph would match.
    if (unsigned g = glyphOf(r); g != 0) byGlyph[g].push_back(r);
  }
  radicalMap out;
  for (auto [lo, hi] : ideographBlocks) {
    for (char32_t c = lo; c <= hi && !byGlyph.empty(); c++) {
      auto it = byGlyph.find(glyphOf(c));
      if (it == byGlyph.end()) continue;
      for (char32_t r : it->second) out[r] = c;
      // Erasing the glyph makes the first ideograph win, and an empty map ends both loops early.
      byGlyph.erase(it);
    }
  }
  return out;
}

std::optional<radicalMap> radicalIdeographs(const std::string& name, const std::vector<char32_t>& radicals) {
  auto font = findFont(name);
  if (!font) return std::nullopt;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<radicalMap> out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font->first.c_str(), font->second, &face) == 0) {
    const char* ps = FT_Get_Postscript_Name(face);
    // fontconfig may know the name while the file says otherwise: the file decides.
    if (ps != nullptr && name == ps && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      out = radicalWalk(radicals, [face](char32_t c) { return FT_Get_Char_Index(face, c); });
    }
    // The face goes before the library that owns it.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace vexa::gtkb

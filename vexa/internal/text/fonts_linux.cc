// Fonts of the Linux engine: the cache of resolved requests, generic families through
// fontconfig, registered font files that win over installed families of their names, the
// weight-cost choice among registered faces, the cascade of later families and fontconfig's
// sorted fallbacks, and one Font record per face, size and oblique.

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include "base/textutil.h"
#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {
namespace {

// Resolved requests kept before the cache is emptied whole.
constexpr size_t kMaxPrimary = 256;

// The weight scale of font choice: CSS weights 100 to 900 onto -0.8 .. 0.62.
constexpr double kWeights[9] = {-0.8, -0.6, -0.4, 0, 0.23, 0.3, 0.4, 0.56, 0.62};

std::string lower(std::string_view s) { return base::text::ToLowerASCII(s); }

// Runes a font need not map: controls, joiners, variation selectors and other ignorables.
bool needsGlyph(char32_t r) {
  return u_charType(static_cast<UChar32>(r)) != U_CONTROL_CHAR &&
         !u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// True when the cluster asks for a colour picture. U+2764 alone does not, as its default is text
// style, but followed by U+FE0F it does.
bool emojiPresentation(std::u32string_view cluster) {
  if (cluster.empty()) return false;
  if (cluster.find(U'\uFE0F') != std::u32string_view::npos) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(cluster[0]), UCHAR_EMOJI_PRESENTATION);
}

}  // namespace

// Interpolates linearly between the table's hundreds. Weight 450 gives f = 3.5 and i = 3, so the
// result is 0 + 0.5 * 0.23 = 0.115. Capping i at 7 keeps i + 1 inside the table: 900 gives f = 8,
// and 0.56 + 1 * 0.06 = 0.62.
double weightScale(int weight) {
  double w = std::clamp(weight, 100, 900);
  double f = (w - 100) / 100;
  int i = std::min(static_cast<int>(f), 7);
  return kWeights[i] + (f - i) * (kWeights[i + 1] - kWeights[i]);
}

// The handles go in the destructor's body, before the members are destroyed, so the lib and data
// references still hold the FreeType library and the font bytes while the faces are released.
faceEntry::~faceEntry() {
  if (substituted) hb_set_destroy(substituted);
  if (hb) hb_face_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

linuxFont::~linuxFont() {
  if (hb) hb_font_destroy(hb);
}

size_t linuxEngine::styleKeyHash::operator()(const styleKey& k) const {
  size_t h = std::hash<std::string>{}(k.family);
  h ^= std::hash<float>{}(k.size) * 31 + static_cast<size_t>(k.weight) * 131 + k.italic;
  h ^= std::hash<std::string>{}(k.lang) << 1;
  return h;
}

namespace {

// Fills what the face's tables say about it.
void describe(faceEntry& f) {
  f.color = FT_HAS_COLOR(f.ft);
  f.italic = (f.ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  f.mono = FT_IS_FIXED_WIDTH(f.ft);
  // FreeType reports 0 for bitmap-only faces; the head table has the units all the same.
  f.upem = f.hb ? static_cast<int>(hb_face_get_upem(f.hb)) : f.ft->units_per_EM;
  // fontOf divides by upem, so it must never be zero.
  if (f.upem <= 0) f.upem = 1000;
  f.family = f.ft->family_name ? f.ft->family_name : "";
  // FreeType marks a missing OS/2 table with version 0xFFFF; the weight then comes from the bold
  // flag alone, as 700 or 400.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    f.weight = os2->usWeightClass;
  } else {
    f.weight = (f.ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  }
}

}  // namespace

// Opens each path and index once and shares the face afterwards. FreeType and HarfBuzz each open
// the file for themselves, and both must succeed. A failure returns null and is not cached, so the
// next request tries the file again.
FaceRef linuxEngine::open(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  auto f = std::make_shared<faceEntry>();
  f->lib = lib_;
  f->path = path;
  f->index = index;
  if (FT_New_Face(lib_.get(), path.c_str(), index, &f->ft) != 0) {
    f->ft = nullptr;
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return nullptr;
  f->hb = hb_face_create(blob, static_cast<unsigned>(index));
  // The HarfBuzz face holds its own reference to the blob, so the local one is dropped here.
  hb_blob_destroy(blob);
  describe(*f);
  faces_.emplace(key, f);
  return f;
}

// Builds a request with the configuration's substitutions and defaults applied, which fontconfig
// requires before matching. The caller owns the pattern and must destroy it.
FcPattern* linuxEngine::pattern(const std::string& family, int weight, bool italic,
                                const std::string& lang) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(p, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (!lang.empty()) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  FcConfigSubstitute(config_, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return p;
}

FaceRef linuxEngine::named(const std::string& family, int weight, bool italic, bool exact) {
  FcPattern* p = pattern(family, weight, italic, "");
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(config_, p, &res);
  FcPatternDestroy(p);
  if (!m) return nullptr;
  FaceRef face;
  bool ok = !exact;
  FcChar8* name = nullptr;
  // A font can carry several family names, for example in different languages, so each is
  // compared, without regard to ASCII case.
  for (int i = 0; !ok && FcPatternGetString(m, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    ok = lower(reinterpret_cast<const char*>(name)) == lower(family);
  }
  FcChar8* file = nullptr;
  int index = 0;
  // Only the named family matches; fontconfig's substitute for a missing one does not.
  if (ok && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    face = open(reinterpret_cast<const char*>(file), index);
  }
  // The file string belongs to the match, so the match is released only after open has used it.
  FcPatternDestroy(m);
  return face;
}

// Picks the face with the lowest cost. Weights lie at most 1.42 apart on the scale, so the 4 for a
// slant mismatch outweighs any weight difference. For weight 500 (0.23), a 600 face costs 0.07 and
// a 400 face 0.23, so 600 wins. On a tie the face registered first stays; an empty list gives
// null.
FaceRef linuxEngine::registeredFace(const std::vector<FaceRef>& faces, int weight, bool italic) {
  double want = weightScale(weight);
  FaceRef best;
  double cost = 0;
  for (const FaceRef& f : faces) {
    double c = std::fabs(weightScale(f->weight) - want) + (f->italic != italic ? 4 : 0);
    if (!best || c < cost) best = f, cost = c;
  }
  return best;
}

FontRef linuxEngine::fontOf(const FaceRef& face, float size, bool oblique) {
  // The raw face address can serve as a key because the cached font holds a reference to its face,
  // so the address cannot be reused while the entry exists.
  auto key = std::make_tuple(face.get(), size, oblique);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  auto f = std::make_shared<linuxFont>();
  f->face = face;
  f->oblique = oblique;
  f->hb = hb_font_create(face->hb);
  // HarfBuzz works here in 1/64 units: size 14 becomes scale 896, and the extents below are
  // divided by 64 again.
  int scale = static_cast<int>(std::lround(size * 64));
  hb_font_set_scale(f->hb, scale, scale);
  f->Size = size;
  hb_font_extents_t ext{};
  if (hb_font_get_h_extents(f->hb, &ext) && ext.ascender != 0) {
    f->Ascent = static_cast<float>(ext.ascender) / 64;
    // The font's descender is negative below the baseline, while Font keeps Descent positive.
    f->Descent = static_cast<float>(-ext.descender) / 64;
    f->LineGap = static_cast<float>(ext.line_gap) / 64;
  } else {
    // Without usable extents from HarfBuzz, FreeType's design-unit metrics are scaled by size over
    // units per em. LineGap stays 0.
    double k = size / static_cast<double>(face->upem);
    f->Ascent = static_cast<float>(face->ft->ascender * k);
    f->Descent = static_cast<float>(-face->ft->descender * k);
  }
  f->native = reinterpret_cast<uintptr_t>(f.get());
  // Fixed when the record is made and not part of the key, so a changed antialias_ shows only in
  // fonts made after fonts_ is emptied.
  f->shaded = antialias_ && !face->color;
  f->thickens = !face->color;
  fonts_.emplace(key, f);
  return f;
}

// Resolves a style to its main font plus the later families that may fill gaps. The reference
// stays good while the cache grows, since the entry is held by pointer, but forgetPrimary ends it,
// and a later call here can trigger that. The font is null when not even the interface family
// resolves, and that result is cached too.
linuxEngine::primary& linuxEngine::primaryFor(const Style& style) {
  // Filled in over the last request, so that the family keeps its buffer.
  lookup_.family = style.Family;
  lookup_.size = style.FontSize();
  lookup_.weight = style.Weight <= 0 ? 400 : std::min(style.Weight, 999);
  lookup_.italic = style.Italic;
  // The language plays no part in choosing the main font, so requests that differ only in Lang
  // share one entry. Their fallback lists are kept apart inside it, in sorted.
  lookup_.lang.clear();
  if (auto it = primary_.find(lookup_); it != primary_.end()) return *it->second;
  const styleKey key = lookup_;
  if (primary_.size() >= kMaxPrimary) forgetPrimary();
  auto p = std::make_unique<primary>();
  std::vector<std::string> fams = familyList(style.Family);
  FaceRef face;
  // Starts past the end, so that when no listed family resolves the cascade loop below has nothing
  // to visit.
  size_t chosen = fams.size();
  auto resolve = [&](const std::string& fam) -> FaceRef {
    std::string g = generic(fam);
    if (g == "system-ui") return named(uiFamily(), key.weight, key.italic, false);
    if (!g.empty()) return named(g, key.weight, key.italic, false);
    // Registered fonts win over installed families of the same name.
    if (auto it = registered_.find(lower(fam)); it != registered_.end()) {
      return registeredFace(it->second, key.weight, key.italic);
    }
    return named(fam, key.weight, key.italic, true);
  };
  for (size_t i = 0; i < fams.size() && !face; ++i) {
    face = resolve(fams[i]);
    if (face) chosen = i;
  }
  if (!face) face = named(uiFamily(), key.weight, key.italic, false);
  for (size_t i = chosen + 1; i < fams.size(); ++i) {
    // Generic names are left out of the cascade; fallback passes them to fontconfig, whose sorted
    // list covers them.
    if (!generic(fams[i]).empty()) continue;
    if (FaceRef f = resolve(fams[i])) p->cascade.push_back(f);
  }
  if (face) p->font = fontOf(face, key.size, false);
  return *primary_.emplace(key, std::move(p)).first->second;
}

// The font and character sets are raw fontconfig objects owned by the entries, so they are
// destroyed by hand before the map is cleared. The fallback choices were derived from these
// entries and go with them.
void linuxEngine::forgetPrimary() {
  for (auto& [k, p] : primary_) {
    for (auto& [lang, set] : p->sorted) {
      if (set.first) FcFontSetDestroy(set.first);
      if (set.second) FcCharSetDestroy(set.second);
    }
  }
  primary_.clear();
  fallbacks_.clear();
}

void linuxEngine::forgetFonts() {
  forgetShaped();
  forgetPrimary();
  fonts_.clear();
}

FontRef linuxEngine::font(const Style& style) { return primaryFor(style).font; }

// True when the face maps each rune that needs a glyph. A joiner or variation selector is passed
// over, so an emoji sequence is not refused for the lack of one; an empty cluster is covered.
bool linuxEngine::covers(const FaceRef& face, std::u32string_view cluster) {
  for (char32_t r : cluster) {
    if (needsGlyph(r) && FT_Get_Char_Index(face->ft, r) == 0) return false;
  }
  return true;
}

// Records 1 when the face can show the rune or the rune needs no glyph, and 2 when the glyph is
// missing. The rune indexes the table directly, so it must lie within it.
void linuxEngine::learnASCII(faceEntry& face, char32_t r) {
  face.ascii[r] = !needsGlyph(r) || FT_Get_Char_Index(face.ft, r) != 0 ? 1 : 2;
}

// Finds a face for a whole cluster, so that a base and its marks are not split between fonts. The
// order is the primary font, the cascade, then fontconfig's sorted list. Null comes back only when
// the style has no primary font.
FaceRef linuxEngine::fallback(primary& p, const Style& style, std::u32string_view cluster) {
  const linuxFont* base = static_cast<const linuxFont*>(p.font.get());
  if (!base) return nullptr;
  bool emoji = emojiPresentation(cluster);
  // Emoji skip this shortcut, because a primary font may map them with a plain glyph while a later
  // font has the colour one.
  if (!emoji && covers(base->face, cluster)) return base->face;
  // Unlike the key in primaryFor, this one includes the language, since the sorted list and so the
  // chosen face can depend on it.
  styleKey key{style.Family, style.FontSize(), style.Weight <= 0 ? 400 : std::min(style.Weight, 999),
               style.Italic, style.Lang};
  auto& cache = fallbacks_[key];
  std::u32string k(cluster);
  if (auto it = cache.find(k); it != cache.end()) return it->second;

  auto sortedIt = p.sorted.find(style.Lang);
  if (sortedIt == p.sorted.end()) {
    // fontconfig's own order for the request's families and language.
    FcPattern* pat = FcPatternCreate();
    for (const std::string& fam : familyList(style.Family)) {
      std::string g = generic(fam);
      std::string name = g == "system-ui" ? uiFamily() : g.empty() ? fam : g;
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    if (familyList(style.Family).empty()) {
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(uiFamily().c_str()));
    }
    FcPatternAddDouble(pat, FC_WEIGHT, FcWeightFromOpenTypeDouble(key.weight));
    FcPatternAddInteger(pat, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!style.Lang.empty()) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(style.Lang.c_str()));
    FcConfigSubstitute(config_, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcCharSet* coverage = nullptr;
    // FcTrue trims fonts that add no characters beyond the earlier ones, which shortens the
    // search. A null set is stored as well, and the search then skips that stage.
    FcFontSet* set = FcFontSort(config_, pat, FcTrue, &coverage, &res);
    FcPatternDestroy(pat);
    sortedIt = p.sorted.emplace(style.Lang, std::pair{set, coverage}).first;
  }
  FcFontSet* sorted = sortedIt->second.first;
  auto search = [&](bool wantColor) -> FaceRef {
    if ((!wantColor || base->face->color) && covers(base->face, cluster)) return base->face;
    for (const FaceRef& f : p.cascade) {
      if ((!wantColor || f->color) && covers(f, cluster)) return f;
    }
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
      FcPattern* m = sorted->fonts[i];
      FcBool color = FcFalse;
      FcPatternGetBool(m, FC_COLOR, 0, &color);
      if (wantColor && !color) continue;
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) != FcResultMatch) continue;
      bool all = true;
      // The pattern's character set rules out most candidates without opening their files. The
      // covers call after open confirms the choice against the face itself.
      for (char32_t r : cluster) all = all && (!needsGlyph(r) || FcCharSetHasChar(cs, r));
      if (!all) continue;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      if (FaceRef f = open(reinterpret_cast<const char*>(file), index); f && covers(f, cluster)) return f;
    }
    return nullptr;
  };
  // A colour face is sought through all stages first. Only if none covers the cluster does a
  // second pass accept any face.
  FaceRef f = emoji ? search(true) : nullptr;
  if (!f) f = search(false);
  if (!f) f = base->face;  // nothing has it: the primary draws its missing-glyph box
  cache.emplace(std::move(k), f);
  return f;
}

// Adds each readable face in the data, so a collection with three fonts yields up to three faces.
// Nothing is registered unless at least one opens.
base::Status linuxEngine::registerFont(std::span<const uint8_t> data, std::string_view family) {
  if (data.empty()) return base::Err("vexa: no font data");
  // FreeType and the read-only HarfBuzz blob both use memory without copying it, so the bytes are
  // copied once here and each face shares ownership of them.
  auto bytes = std::make_shared<std::vector<uint8_t>>(data.begin(), data.end());
  FT_Face probe = nullptr;
  // Face index -1 only asks whether the format is readable and how many faces it holds.
  if (FT_New_Memory_Face(lib_.get(), bytes->data(), static_cast<FT_Long>(bytes->size()), -1, &probe) != 0) {
    return base::Err("vexa: cannot add font: not a font FreeType reads");
  }
  FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  std::vector<FaceRef> faces;
  for (FT_Long i = 0; i < count; ++i) {
    auto f = std::make_shared<faceEntry>();
    f->lib = lib_;
    f->data = bytes;
    f->index = static_cast<int>(i);
    if (FT_New_Memory_Face(lib_.get(), bytes->data(), static_cast<FT_Long>(bytes->size()), i, &f->ft) != 0) {
      // The destructor releases a non-null ft, so it is cleared when opening failed.
      f->ft = nullptr;
      continue;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    f->hb = hb_face_create(blob, static_cast<unsigned>(i));
    hb_blob_destroy(blob);
    describe(*f);
    faces.push_back(f);
  }
  if (faces.empty()) return base::Err("vexa: cannot add font: not a font FreeType reads");
  for (const FaceRef& f : faces) {
    if (!f->family.empty()) registered_[lower(f->family)].push_back(f);
    // The caller's name is an additional key beside the font's own. When the two differ only in
    // ASCII case they are one key, and the face must not be listed twice under it.
    if (!family.empty() && lower(family) != lower(f->family)) registered_[lower(family)].push_back(f);
    names_.push_back(family.empty() ? f->family : std::string(family));
  }
  // Styles resolved earlier may have settled on an installed family or a substitute that the new
  // faces now replace, so they must be looked up afresh.
  forgetPrimary();
  return base::Ok();
}

std::vector<FontFamily> linuxEngine::appFamilies() {
  std::vector<FontFamily> out;
  for (const std::string& n : names_) {
    bool mono = false;
    if (auto it = registered_.find(lower(n)); it != registered_.end()) {
      // One fixed-width face under the name marks the family as monospaced.
      for (const FaceRef& f : it->second) mono = mono || f->mono;
    }
    out.push_back(FontFamily{n, mono, false});
  }
  return out;
}

std::function<std::vector<FontFamily>()> linuxEngine::systemFamilies() {
  // The listing runs without the System's lock, on its own reference to the configuration.
  FcConfig* cfg = FcConfigReference(config_);
  // The closure shares this reference, so the configuration outlives the engine if the listing is
  // still to run.
  std::shared_ptr<FcConfig> ref(cfg, [](FcConfig* c) { FcConfigDestroy(c); });
  return [ref] {
    std::vector<FontFamily> out;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(ref.get(), all, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
    if (!set) return out;
    std::map<std::string, size_t> seen;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
      std::string n = reinterpret_cast<const char*>(name);
      if (n.empty() || n[0] == '.') continue;
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
      bool mono = spacing == FC_MONO || spacing == FC_CHARCELL;
      // fontconfig can report a family several times, for instance with different spacing. The map
      // keeps the family's position in out, so a repeat can only turn Monospaced on, not add an
      // entry.
      auto [it, fresh] = seen.emplace(n, out.size());
      if (fresh) {
        out.push_back(FontFamily{n, mono, false});
      } else {
        out[it->second].Monospaced = out[it->second].Monospaced || mono;
      }
    }
    FcFontSetDestroy(set);
    return out;
  };
}

}  // namespace vexa::text

#pragma once

// The text engine of this machine: fontconfig finds fonts and fallbacks, HarfBuzz shapes runs
// cut at every change of bidi level (ICU), script, span and font, FreeType draws glyph images
// and reads the font tables that place decorations. Every operation runs under the System's
// lock; the family listing runs on its own fontconfig reference.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/internal/text/bidi.h"
#include "vexa/internal/text/edit.h"
#include "vexa/internal/text/engine.h"

namespace vexa::text {

// One face of a font file (or of registered bytes), shared by every size made from it.
struct faceEntry {
  std::shared_ptr<FT_LibraryRec_> lib;  // ends after the face
  std::string path;
  int index = 0;
  std::shared_ptr<std::vector<uint8_t>> data;  // registered bytes, kept alive
  FT_Face ft = nullptr;
  hb_face_t* hb = nullptr;
  bool color = false;
  bool italic = false;
  bool mono = false;
  int weight = 400;  // OS/2 weight class
  int upem = 1000;
  std::string family;
  // Per ASCII rune, once looked up in the character map: 1 mapped, 2 not (0 not looked up).
  uint8_t ascii[128] = {};
  // Glyphs that the default substitutions touch (made on first use of the lone-glyph path).
  hb_set_t* substituted = nullptr;

  faceEntry() = default;
  faceEntry(const faceEntry&) = delete;
  faceEntry& operator=(const faceEntry&) = delete;
  ~faceEntry();
};
using FaceRef = std::shared_ptr<faceEntry>;

// A Font of this engine: one per (face, size, oblique).
struct linuxFont : Font {
  FaceRef face;
  hb_font_t* hb = nullptr;
  bool oblique = false;
  ~linuxFont();
};

// Underline and strikethrough measures of a font, in points at its size (y up, like the font).
struct decoMetrics {
  double underlinePos = 0;    // the post table's position (negative below the baseline)
  double underlineThick = 0;  // the post table's thickness
  double ascent = 0, descent = 0;
  double xHeight = 0;
  bool os2 = false;           // the OS/2 strikeout fields are present
  double strikeSize = 0, strikePos = 0;  // font units
  double size = 0;
  double upem = 0;
};
// (centre below the baseline, thickness) and (centre above the baseline, thickness).
std::pair<double, double> underlineOf(const decoMetrics& m);
std::pair<double, double> strikethroughOf(const decoMetrics& m);

// The weight scale of font choice for a CSS weight (100 to 900 onto -0.8 .. 0.62).
double weightScale(int weight);

// How the engine starts; tests inject failures.
struct linuxInit {
  std::function<FT_Error(FT_Library*)> freetype = FT_Init_FreeType;
  // A fontconfig configuration (owned by the caller of this function's result), or null.
  std::function<FcConfig*()> fontconfig = [] { return FcInitLoadConfigAndFonts(); };
};

// The engine from make, or the stub engine after report(error) when it cannot start.
std::unique_ptr<engine> engineOrStub(const std::function<base::Result<std::unique_ptr<engine>>()>& make,
                                     const std::function<void(const base::Error&)>& report);
// Logs "vexa: <error>: text will not show".
void reportNoText(const base::Error& err);

class linuxEngine final : public engine,
                          public aloneEngine,
                          public fontRenderer,
                          public uiFamilySetter,
                          public fontForgetter {
 public:
  static base::Result<std::unique_ptr<linuxEngine>> New(const linuxInit& init = {});
  ~linuxEngine() override;

  std::vector<FontFamily> appFamilies() override;
  float baseline(float y) override;
  std::vector<Stroke> decorate(const decoRange& r) override;
  FontRef font(const Style& style) override;
  bitmap glyph(const Font& f, uint32_t id, float scale, float dx, Shade shade, bool subpixel) override;
  bool join() override { return false; }
  std::pair<int, bool> positions(const Font& f, float scale, bool subpixel) override;
  base::Status registerFont(std::span<const uint8_t> data, std::string_view family) override;
  void resetScratch() override { scratch_.resetScratch(); }
  std::vector<shapedLine> shape(std::u32string_view text, const Style& style,
                                std::span<const Span> spans, float width, bool rtl,
                                bool wholeWords) override;
  std::function<std::vector<FontFamily>()> systemFamilies() override;
  std::pair<TextParams, bool> textParams() override { return {TextParams{}, false}; }

  std::optional<uint32_t> alone(const Font& f, std::string_view features, char32_t r) override;
  void setFontRendering(std::string_view antialias, std::string_view hinting,
                        std::string_view subpixels) override;
  void setUIFamily(std::string_view family) override;
  int fontCount() override { return static_cast<int>(fonts_.size()); }
  void forgetFonts() override;

  // The decoration measures of a font (from its post and OS/2 tables).
  decoMetrics decoMetricsOf(const linuxFont& f);
  // A glyph's outline at the font's size in points, y up, curves as 16 straight pieces.
  std::vector<std::array<double, 4>> outline(const linuxFont& f, uint32_t glyph);
  bool smoothing() const { return antialias_; }

 private:
  linuxEngine() = default;

  enum class hinting { none, light, full };
  struct primary {
    FontRef font;                // the upright font of the request
    std::vector<FaceRef> cascade;  // later families of the list
    // fontconfig's fallback order per language, made on first need.
    std::map<std::string, std::pair<FcFontSet*, FcCharSet*>> sorted;
  };
  struct styleKey {
    std::string family;
    float size = 0;
    int weight = 400;
    bool italic = false;
    std::string lang;  // only for fallbacks: the language changes fontconfig's order
    bool operator==(const styleKey&) const = default;
  };
  struct styleKeyHash {
    size_t operator()(const styleKey& k) const;
  };

  // Fonts (fonts_linux.cc).
  primary& primaryFor(const Style& style);
  void forgetPrimary();
  FaceRef open(const std::string& path, int index);
  FaceRef named(const std::string& family, int weight, bool italic, bool exact);
  FaceRef registeredFace(const std::vector<FaceRef>& faces, int weight, bool italic);
  FontRef fontOf(const FaceRef& face, float size, bool oblique);
  FcPattern* pattern(const std::string& family, int weight, bool italic, const std::string& lang);
  // The face that draws a cluster for a request: the primary, the cascade, then fontconfig's
  // sorted fallbacks, a colour face first for emoji presentation.
  FaceRef fallback(primary& p, const Style& style, std::u32string_view cluster);
  bool covers(const FaceRef& face, std::u32string_view cluster);
  // Whether the face maps an ASCII rune (cached per face).
  bool asciiCovered(const FaceRef& face, char32_t r) {
    if (!face->ascii[r]) learnASCII(*face, r);
    return face->ascii[r] == 1;
  }
  void learnASCII(faceEntry& face, char32_t r);
  std::string uiFamily() const;

  // Shaping (shape_linux.cc).
  struct item;
  void itemize(std::u32string_view text, int a, int b, const std::vector<uint8_t>& levels,
               std::vector<item>& out);
  // pen: the items are a line's only run, placed along the pen here.
  void shapeItems(std::u32string_view text, const std::vector<item>& items,
                  std::vector<shapedRun>& runs, bool pen = false);

  // Reshaping after an edit (reshape_linux.cc). A kept shape: the HarfBuzz output of run
  // [start, start + runes) of a paragraph, with the context around it and what it was shaped
  // with (font, segment properties, and a key of the features).
  struct keptShape {
    FontRef font;
    std::string key;
    hb_segment_properties_t props{};
    int start = 0;
    bool concat = false;  // the glyph flags say where cuts are safe to concatenate
    std::u32string runes, before, after;
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
  };
  // Shapes run [start, end) of text from a kept shape of a slightly different text into
  // spliced_ and splicedPos_; false when none fits or the cuts are not safe (touched: the
  // buffer no longer holds the run).
  bool reshape(std::u32string_view text, int start, int end, const FontRef& font,
               const hb_segment_properties_t& props, const std::vector<hb_feature_t>& feats,
               const std::string& key, bool& touched);
  // Whether a kept shape fitted one of the last runs. Only then are runs shaped with the flags
  // that say where they may be cut, which cost HarfBuzz time on every run.
  bool keepsFit() const;
  void keepShaped(std::u32string_view text, int start, int end, const FontRef& font,
                  const hb_segment_properties_t& props, const std::string& key, bool concat,
                  const hb_glyph_info_t* info, const hb_glyph_position_t* pos, unsigned count);
  void forgetShaped();

  std::shared_ptr<FT_LibraryRec_> lib_;
  FcConfig* config_ = nullptr;
  bool antialias_ = true;
  hinting hinting_ = hinting::light;
  bool subpixel_ = false;
  std::string uiFamily_;

  std::map<std::pair<std::string, int>, FaceRef> faces_;
  std::unordered_map<styleKey, std::unique_ptr<primary>, styleKeyHash> primary_;
  styleKey lookup_;  // the key primary_ is searched with
  std::map<std::tuple<const faceEntry*, float, bool>, std::shared_ptr<linuxFont>> fonts_;
  std::map<std::string, std::vector<FaceRef>> registered_;  // by lower-case family
  std::vector<std::string> names_;
  // Fallback faces per (request, first rune of the cluster).
  std::unordered_map<styleKey, std::unordered_map<std::u32string, FaceRef>, styleKeyHash> fallbacks_;
  // Ink extents of glyphs in a band: (face, size, oblique, glyph, lo, hi) to (a, b); (1, 0)
  // for no ink.
  std::map<std::tuple<const faceEntry*, float, bool, uint32_t, float, float>, std::pair<float, float>> bands_;

  // Per-paragraph scratch.
  shapeScratch scratch_;
  hb_buffer_t* buf_ = nullptr;
  segmenter graphemes_{segmenter::kind::grapheme};
  segmenter lines_{segmenter::kind::line};
  std::vector<bool> breaks_;
  bidi bidi_;
  std::vector<uint8_t> levels_;
  std::vector<int> order_;
  std::vector<Style> spanStyles_;  // per span, then the base style
  std::vector<primary*> spanPrimary_;  // per span style, looked up on first use
  std::vector<shapedRun> runs_;
  std::vector<std::pair<int, int>> ranges_;  // lines
  std::vector<size_t> runeSpan_;
  std::vector<float> runeObject_;
  std::vector<const Font*> runeFont_;
  std::vector<FontRef> fontsInUse_;  // the distinct fonts of runeFont_
  std::vector<UScriptCode> runeScript_;
  bool uniform_ = false;  // the paragraph is one item but for line ends and levels
  std::vector<uint8_t> unsafe_;  // per rune: shaping changes when a line starts here
  std::vector<uint8_t> runLevels_;
  std::vector<keptShape> shaped_;  // oldest first
  std::vector<hb_glyph_info_t> spliced_;
  std::vector<hb_glyph_position_t> splicedPos_;
  uint64_t reshaped_ = 0;  // runs shaped from a kept shape
  size_t sinceFit_ = SIZE_MAX;  // runs shaped since a kept shape fitted one

  friend class linuxEngineTest;
};

}  // namespace vexa::text

#pragma once

// The toolkit over the real text system: one object that lays text out for layout, brackets
// frames and answers the generation for the frame loop, and places glyph images for the
// painter, so the layout cache and the frame loop read the same generation. Windows of the
// process use the one over the shared System once installSystemText has run.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "vexa/internal/text/layout.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/textraster.h"
#include "vexa/ui/textsys.h"

namespace vexa::ui {

// What a laid-out text keeps of the System's own layout: its fonts stay alive with it, and
// selections and decorations are answered from it.
struct textSource {
  text::LayoutRef layout;
};

// Requests in the text system's terms.
text::Style toStyle(const textStyleRequest& s);
text::Params toParams(const textRequest& r);
// A layout as the element engine and the painter see it; it keeps the System's layout.
laidTextRef mirror(const text::LayoutRef& l, const textRequest& r);
// The System's layout behind a laid-out text; null for the fixed-advance measurer's.
const text::Layout* nativeOf(const laidText& t);

class systemText final : public textMeasurer, public textSystem, public textRaster {
 public:
  explicit systemText(text::System& sys) : sys_(sys) {}

  text::System& system() { return sys_; }

  // Layout.
  laidTextRef layout(const textRequest& r) override;
  uint64_t generation() override { return sys_.Generation(); }
  void selection(const laidText& t, int start, int end, std::vector<Rect>& out) override;

  // Frames, settings and fonts.
  uint64_t Generation() override { return sys_.Generation(); }
  uint64_t LayoutsMade() override { return sys_.LayoutsMade(); }
  void BeginFrame() override;
  void EndFrame() override { sys_.EndFrame(); }
  bool Full() override { return sys_.Full(); }
  void MakeRoom() override { sys_.MakeRoom(); }
  void Preload() override { sys_.Preload(); }
  void SetUIFamily(std::string_view family) override { sys_.SetUIFamily(family); }
  void SetFontRendering(const platform::FontRendering& r) override {
    sys_.SetFontRendering(r.Antialias, r.Hinting, r.Subpixels);
  }
  void SetLanguage(std::string_view tag) override { sys_.SetLanguage(tag); }
  base::Status RegisterFont(std::string data, std::string family) override;
  std::vector<FontFamily> FontFamilies() override;

  // Painting.
  glyphImage Glyph(const textFont* f, uint32_t id, float scale, float x, Shade shade, bool opaque) override;
  glyphImage GlyphRun(const textFont* f, std::span<const uint32_t> ids, std::span<const float> xs, float scale,
                      Shade shade, bool opaque) override;
  bool Shares(const glyphImage& a, float ax, float ay, const glyphImage& b, float bx, float by) override;
  bool JoinsGlyphs() override { return sys_.JoinsGlyphs(); }
  glyphImage Mask(uint64_t key, const std::function<maskView()>& draw) override;
  float Baseline(float y) override { return sys_.Baseline(y); }
  scene::TextParams TextParams() override { return sys_.TextParams(); }
  uint64_t TransientUses() override { return sys_.TransientUses(); }
  std::vector<textStroke> Decorate(const laidText& l, int li, int i, int j, float x, float y, float scale, int kind,
                                   float thick) override;
  scene::Atlas* MaskAtlas() override;
  scene::Atlas* ColorAtlas() override;
  fontMetrics Metrics(const textStyleRequest& style) override;
  float FontSize(const textFont* f) override;
  bool Alone(std::u32string_view runes, const textStyleRequest& style,
             const std::function<void(const textGlyph&)>& glyph) override;
  std::vector<textSpan> DecodeSpans(std::string_view encoded) override;

 private:
  struct requestHash {
    size_t operator()(const textRequest& r) const;
  };

  text::System& sys_;
  // The copies of layouts still in use, so a layout the System answers from its cache is
  // copied once.
  std::mutex mu_;
  std::unordered_map<const text::Layout*, std::weak_ptr<const laidText>> copies_;
  size_t sweepAt_ = 64;
  // Recent requests by their hash in a fixed direct-mapped table (nothing allocated per
  // request), so that asking again finds the copy without converting the request (the copy
  // holds the request it answers). A copy is kept from a request's second time on, so a text
  // asked for once is not held; copies idle for a while, and all when the System's generation
  // moves on, are dropped.
  struct keptCopy {
    size_t key = 0;
    laidTextRef text;
    uint64_t used = 0;
  };
  std::vector<keptCopy> byRequest_;
  uint64_t gen_ = 0, frame_ = 0;
};

// The adapter over the process's shared System.
systemText& sharedSystemText();

// Makes the shared System the text system of every window made from now on: layout,
// frames and painting. Once per process; later calls do nothing.
void installSystemText();

}  // namespace vexa::ui

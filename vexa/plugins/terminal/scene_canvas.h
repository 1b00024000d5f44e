#pragma once

// A Canvas that appends scene ops directly: fills and outlines as fill ops, paths as coverage
// masks in the text system's mask atlas, glyphs through the text system's atlases, pictures
// as image ops, clips as clip ops. Points become device pixels by the scale; an origin in
// pixels is added to everything. The scene's atlases must be the text system's.

#include <chrono>
#include <optional>

#include "vexa/internal/scene/scene.h"
#include "vexa/internal/svg/geom.h"
#include "vexa/internal/svg/stroke.h"
#include "vexa/internal/text/layout.h"
#include "vexa/internal/vec/vec.h"
#include "vexa/plugins/terminal/canvas.h"
#include "vexa/ui/theme.h"

namespace vexa::terminal {

class sceneCanvas final : public Canvas {
 public:
  sceneCanvas(scene::Scene& s, text::System& sys, float scale, base::MonoTime now);

  float Scale() const override { return scale_; }
  base::MonoTime Now() const override { return now_; }
  void Fill(ui::Rect r, ui::Color c) override;
  void Stroke(ui::Rect r, float width, ui::Color c) override;
  void FillPath(const Path& p, ui::Color c) override;
  void StrokePath(const Path& p, float width, ui::Color c) override;
  void Clip(ui::Rect r, const std::function<void()>& fn) override;
  void Glyphs(std::span<const text::Glyph> glyphs, float x, float y, ui::Color c, bool thicken) override;
  void ImageRegion(const Bitmap& b, ui::Rect src, ui::Rect dst) override;
  void Scrollbar(const ui::Scrollbar& s, const ui::ScrollbarState& st) override;
  void After(std::chrono::nanoseconds d) override;
  // The ops fn adds become one of the scene's groups; a stamp takes the atlas places of its
  // glyphs and masks and the versions of its images in too.
  void Group(uint64_t key, uint64_t stamp, const std::function<void()>& fn) override;

  // The theme the scrollbar is drawn with; none: the built-in dark theme.
  void useTheme(const ui::Theme* t) { theme_ = t; }

  // The earliest frame asked for, if any.
  std::optional<std::chrono::nanoseconds> next() const { return next_; }

 private:
  scene::Rect px(ui::Rect r) const { return {r.X * scale_, r.Y * scale_, r.W * scale_, r.H * scale_}; }
  void flatten(const Path& p);
  void mask(const svg::polys& outline, ui::Color c);

  scene::Scene& s_;
  text::System& sys_;
  float scale_;
  base::MonoTime now_;
  std::optional<std::chrono::nanoseconds> next_;
  const ui::Theme* theme_ = nullptr;
  bool grouping_ = false;
  uint64_t stamp_ = 0;  // of the group being drawn, 0 = none
  svg::polys flat_, outline_;
  svg::stroker stroker_;
  vec::Rasterizer rast_;
};

// Points the scene at the text system's atlases, so glyphs and masks drawn through it show.
void useAtlases(scene::Scene& s, text::System& sys);

}  // namespace vexa::terminal

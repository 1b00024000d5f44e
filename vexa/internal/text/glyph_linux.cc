// Glyph images of the Linux engine from FreeType: coverage masks (smooth, monochrome for the
// flat shade, emboldened for the thick one, per-channel for subpixel), colour glyphs as
// premultiplied RGBA (bitmap strikes resampled to the size asked for, colour layers blended
// from their outlines), and the lone-glyph answer from the character map.

#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include <hb-ot.h>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {
namespace {

// The largest image either side.
constexpr int kMaxImage = 2048;

// Bilinear sample of a premultiplied BGRA image at (x, y), transparent outside.
void sample(const FT_Bitmap& b, double x, double y, uint8_t out[4]) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  double acc[4] = {0, 0, 0, 0};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      int sx = x0 + dx, sy = y0 + dy;
      if (sx < 0 || sy < 0 || sx >= static_cast<int>(b.width) || sy >= static_cast<int>(b.rows)) continue;
      double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
      const uint8_t* p = b.buffer + sy * b.pitch + sx * 4;
      for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
    }
  }
  // BGRA in, RGBA out.
  out[0] = static_cast<uint8_t>(std::lround(acc[2]));
  out[1] = static_cast<uint8_t>(std::lround(acc[1]));
  out[2] = static_cast<uint8_t>(std::lround(acc[0]));
  out[3] = static_cast<uint8_t>(std::lround(acc[3]));
}

}  // namespace

bitmap linuxEngine::glyph(const Font& f, uint32_t id, float scale, float dx, Shade shade,
                          bool subpixel) {
  const auto& lf = static_cast<const linuxFont&>(f);
  FT_Face ft = lf.face->ft;
  const bool smooth = (f.shaded && shade != Flat) || shade == Thick;
  const int pad = smooth ? 2 : 1;
  const double ppem = static_cast<double>(f.Size) * scale;
  if (ppem <= 0) return {};
  bitmap out;

  if (lf.face->color && !FT_IS_SCALABLE(ft)) {
    // A bitmap strike: the smallest at least as large as asked, else the largest, resampled.
    if (ft->num_fixed_sizes <= 0) return {};
    auto strike = [&](int i) { return ft->available_sizes[i].y_ppem / 64.0; };
    int best = -1, largest = 0;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
      if (strike(i) > strike(largest)) largest = i;
      if (strike(i) >= ppem && (best < 0 || strike(i) < strike(best))) best = i;
    }
    if (best < 0) best = largest;
    if (FT_Select_Size(ft, best) != 0 || FT_Load_Glyph(ft, id, FT_LOAD_COLOR) != 0) return {};
    const FT_Bitmap& b = ft->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_BGRA || b.width == 0 || b.rows == 0) return {};
    double k = ppem / (ft->available_sizes[best].y_ppem / 64.0);
    int left = static_cast<int>(std::floor(ft->glyph->bitmap_left * k));
    int top = static_cast<int>(std::lround(ft->glyph->bitmap_top * k));
    int w = static_cast<int>(std::ceil(b.width * k + dx)), h = static_cast<int>(std::ceil(b.rows * k));
    out.w = w + 2 * pad;
    out.h = h + 2 * pad;
    if (w <= 0 || h <= 0 || out.w > kMaxImage || out.h > kMaxImage) return {};
    out.pix.assign(static_cast<size_t>(out.w) * out.h * 4, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The pen's fraction moves the image right inside its box.
        sample(b, (x + 0.5 - dx) / k - 0.5, (y + 0.5) / k - 0.5,
               &out.pix[(static_cast<size_t>(y + pad) * out.w + x + pad) * 4]);
      }
    }
    out.left = left - pad;
    out.top = -top - pad;
    out.color = true;
    return out;
  }

  if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72) != 0) return {};
  FT_Matrix shear{0x10000, 0, 0, 0x10000};
  if (lf.oblique) shear.xy = static_cast<FT_Fixed>(std::lround(obliqueSkew * 0x10000));
  FT_Vector delta{static_cast<FT_Pos>(std::lround(dx * 64)), 0};
  FT_Set_Transform(ft, &shear, &delta);
  const bool colour = lf.face->color;
  // A colour font takes no shades of its own and is drawn smooth whatever the preference:
  // its colour layers blend only in the smooth mode.
  const bool smoothRender = smooth || colour;
  FT_Int32 hint = FT_LOAD_DEFAULT;
  switch (hinting_) {
    case hinting::none: hint = FT_LOAD_NO_HINTING; break;
    case hinting::light: hint = FT_LOAD_TARGET_LIGHT; break;
    case hinting::full: hint = smoothRender ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO; break;
  }
  FT_Error err = FT_Load_Glyph(ft, id, hint | (colour ? FT_LOAD_COLOR : 0));
  FT_GlyphSlot slot = ft->glyph;
  if (err == 0 && shade == Thick && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  FT_Render_Mode mode = subpixel && !colour ? FT_RENDER_MODE_LCD
                        : smoothRender      ? FT_RENDER_MODE_NORMAL
                                            : FT_RENDER_MODE_MONO;
  // Rendering loads a colour glyph's layers and blends them: the slant and the pen's
  // fraction still apply to those.
  if (err == 0 && slot->format != FT_GLYPH_FORMAT_BITMAP) err = FT_Render_Glyph(slot, mode);
  FT_Set_Transform(ft, nullptr, nullptr);
  if (err != 0) return {};
  const FT_Bitmap& b = slot->bitmap;
  int bw = static_cast<int>(b.pixel_mode == FT_PIXEL_MODE_LCD ? b.width / 3 : b.width);
  int bh = static_cast<int>(b.rows);
  if (bw <= 0 || bh <= 0) return {};  // no ink
  out.w = bw + 2 * pad;
  out.h = bh + 2 * pad;
  if (out.w > kMaxImage || out.h > kMaxImage) return {};
  out.left = slot->bitmap_left - pad;
  out.top = -slot->bitmap_top - pad;
  const bool four = b.pixel_mode == FT_PIXEL_MODE_LCD || b.pixel_mode == FT_PIXEL_MODE_BGRA;
  out.pix.assign(static_cast<size_t>(out.w) * out.h * (four ? 4 : 1), 0);
  for (int y = 0; y < bh; ++y) {
    const uint8_t* row = b.buffer + y * b.pitch;
    for (int x = 0; x < bw; ++x) {
      size_t at = static_cast<size_t>(y + pad) * out.w + x + pad;
      switch (b.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          out.pix[at] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          break;
        case FT_PIXEL_MODE_LCD: {
          uint8_t* p = &out.pix[at * 4];
          p[0] = row[x * 3];
          p[1] = row[x * 3 + 1];
          p[2] = row[x * 3 + 2];
          p[3] = std::max({p[0], p[1], p[2]});
          break;
        }
        case FT_PIXEL_MODE_BGRA: {
          uint8_t* p = &out.pix[at * 4];
          p[0] = row[x * 4 + 2];
          p[1] = row[x * 4 + 1];
          p[2] = row[x * 4];
          p[3] = row[x * 4 + 3];
          break;
        }
        default:
          out.pix[at] = row[x];
      }
    }
  }
  out.color = b.pixel_mode == FT_PIXEL_MODE_BGRA;
  out.subpixel = b.pixel_mode == FT_PIXEL_MODE_LCD;
  return out;
}

std::optional<uint32_t> linuxEngine::alone(const Font& f, std::string_view features, char32_t r) {
  if (!features.empty()) return std::nullopt;
  const auto& lf = static_cast<const linuxFont&>(f);
  hb_codepoint_t gid = 0;
  if (!hb_font_get_nominal_glyph(lf.hb, r, &gid) || gid == 0) return std::nullopt;
  faceEntry& face = *lf.face;
  if (!face.substituted) {
    // Every glyph that a default substitution reads or writes: such a glyph may change with
    // its neighbours, so it never takes the unshaped path.
    face.substituted = hb_set_create();
    static const hb_tag_t defaults[] = {HB_TAG('c', 'c', 'm', 'p'), HB_TAG('l', 'o', 'c', 'l'),
                                        HB_TAG('r', 'l', 'i', 'g'), HB_TAG('l', 'i', 'g', 'a'),
                                        HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'),
                                        HB_TAG('r', 'c', 'l', 't'), HB_TAG_NONE};
    hb_set_t* lookups = hb_set_create();
    hb_ot_layout_collect_lookups(face.hb, HB_OT_TAG_GSUB, nullptr, nullptr, defaults, lookups);
    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);) {
      hb_ot_layout_lookup_collect_glyphs(face.hb, HB_OT_TAG_GSUB, l, face.substituted,
                                         face.substituted, face.substituted, face.substituted);
    }
    hb_set_destroy(lookups);
  }
  if (hb_set_has(face.substituted, gid)) return std::nullopt;
  return gid;
}

}  // namespace vexa::text

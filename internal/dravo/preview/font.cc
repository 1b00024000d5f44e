/*
 * Reads a font's names and counts with FreeType and draws its sample lines into a pixel buffer.
 * parseFont opens face 0 to fill the info, then moves the bytes into a FontFile; OpenFont does the
 * same from a path. Specimen opens fresh faces over those kept bytes, first measuring the lines to
 * size the image, then drawing them top to bottom. No FreeType object outlives the call that made
 * it.
 */
#include "internal/dravo/preview/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <unicode/ucnv.h>

#include <cmath>
#include <mutex>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

// Sizes are pixels before scaling, and the lines are drawn in this order. Specimen looks up glyphs
// byte by byte, so the texts must stay ASCII.
const specimenLine specimenLines[9] = {
    {64, "Aa Gg Rr"},
    {30, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {30, "abcdefghijklmnopqrstuvwxyz"},
    {30, "0123456789 !?&@#$%*(){}[]"},
    {12, "The quick brown fox jumps over the lazy dog. 0O 1lI"},
    {16, "The quick brown fox jumps over the lazy dog. 0O 1lI"},
    {22, "The quick brown fox jumps over the lazy dog."},
    {32, "The quick brown fox jumps over"},
    {48, "Sphinx of black quartz"},
};

namespace {

// A FreeType library of its own per use: a library is not safe across threads.
struct library {
  FT_Library lib = nullptr;
  library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~library() {
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
  library(const library&) = delete;
  library& operator=(const library&) = delete;
};

// FreeType reads from the caller's bytes without copying them, so data must outlive the face. The
// library must outlive it too, since FT_Done_FreeType frees the faces still open; callers
// therefore declare the library first.
struct face {
  FT_Face f = nullptr;
  face(FT_Library lib, const std::string& data, int64_t index) {
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()), static_cast<FT_Long>(data.size()),
                           static_cast<FT_Long>(index), &f) != 0) {
      f = nullptr;
    }
  }
  ~face() {
    if (f != nullptr) FT_Done_Face(f);
  }
  face(const face&) = delete;
  face& operator=(const face&) = delete;
};

std::string convert(const char* from, const FT_Byte* p, FT_UInt n) {
  UErrorCode err = U_ZERO_ERROR;
  // Three output bytes per input byte is enough for both encodings used here: a Macintosh byte or
  // a two-byte UTF-16 unit becomes at most three bytes of UTF-8.
  std::string out(static_cast<size_t>(n) * 3 + 4, '\0');
  int32_t len = ucnv_convert("UTF-8", from, out.data(), static_cast<int32_t>(out.size()),
                             reinterpret_cast<const char*>(p), static_cast<int32_t>(n), &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(len));
  return out;
}

// Name id from the name table: Windows English first, then any Windows or Unicode entry, then
// Macintosh Roman.
std::string nameOf(FT_Face f, FT_UShort id) {
  FT_UInt count = FT_Get_Sfnt_Name_Count(f);
  int best = -1, bestRank = 0;
  FT_SfntName best_name{};
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(f, i, &n) != 0 || n.name_id != id) continue;
    int rank = 0;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4)) {
      // Ranks run from 4 for Windows US English through 3 for Unicode and 2 for other Windows
      // languages to 1 for Macintosh Roman. Anything else stays at 0 and cannot be picked.
      rank = n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 2;
    } else if (n.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      rank = 3;
    } else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN && n.language_id == 0) {
      rank = 1;
    }
    // Strictly greater, so among equal ranks the first entry in the table wins.
    if (rank > bestRank) {
      bestRank = rank;
      best = static_cast<int>(i);
      best_name = n;
    }
  }
  if (best < 0) return {};
  // Windows and Unicode entries both hold big-endian UTF-16.
  std::string s = convert(best_name.platform_id == TT_PLATFORM_MACINTOSH ? "macintosh" : "UTF-16BE",
                          best_name.string, best_name.string_len);
  return std::string(base::text::TrimSpace(s));
}

}  // namespace

base::Result<std::shared_ptr<const FontFile>> parseFont(std::string data) {
  library lib;
  if (lib.lib == nullptr) return base::Err(ErrUnreadable());
  face f(lib.lib, data, 0);
  // The names come from the name table, which is an SFNT structure, so other font formats are
  // turned away even if FreeType can open them.
  if (f.f == nullptr || !FT_IS_SFNT(f.f)) return base::Err(ErrUnreadable());
  FontInfo info;
  bool collection = data.starts_with("ttcf");
  info.Faces = collection ? f.f->num_faces : 1;
  // The typographic names come first because the older family name may be split so that each
  // family has at most four styles.
  info.Family = nameOf(f.f, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
  if (info.Family.empty()) info.Family = nameOf(f.f, TT_NAME_ID_FONT_FAMILY);
  info.Style = nameOf(f.f, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
  if (info.Style.empty()) info.Style = nameOf(f.f, TT_NAME_ID_FONT_SUBFAMILY);
  info.Full = nameOf(f.f, TT_NAME_ID_FULL_NAME);
  info.Version = nameOf(f.f, TT_NAME_ID_VERSION_STRING);
  // "Version 2.37" is kept as "2.37".
  if (info.Version.starts_with("Version ")) info.Version.erase(0, 8);
  info.Designer = nameOf(f.f, TT_NAME_ID_DESIGNER);
  info.License = nameOf(f.f, TT_NAME_ID_LICENSE);
  if (info.License.size() > 300) {
    // Cut where a character starts, so the licence stays readable text.
    info.License = std::string(base::utf8::TruncateBytes(info.License, 300)) + "\xe2\x80\xa6";
  }
  info.Glyphs = f.f->num_glyphs;
  return std::make_shared<const FontFile>(std::move(info), std::move(data), 0);
}

base::Result<std::shared_ptr<const FontFile>> OpenFont(const std::string& path) {
  auto data = TRY(readRegular(path, readMax));
  return parseFont(std::move(data));
}

base::Result<RGBAImage> FontFile::Specimen(int widthPx, double scale, Colour fg) const {
  if (widthPx <= 0) return base::Err(base::Error("no width"));
  library lib;
  if (lib.lib == nullptr) return base::Err(ErrUnreadable());
  struct line {
    std::unique_ptr<face> f;
    const char* text;
    int ascent, height;
  };
  std::vector<line> lines;
  int64_t total = 0;
  for (const specimenLine& sl : specimenLines) {
    double px = sl.size * scale;
    // Each line has its own face because the pixel size is set on the face and must still hold in
    // the drawing pass.
    auto f = std::make_unique<face>(lib.lib, data_, face_);
    if (f->f == nullptr) return base::Err(ErrUnreadable());
    // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 30 px is passed as 1920.
    // The zero width means the same as the height.
    if (FT_Set_Char_Size(f->f, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72) != 0) {
      return base::Err(ErrUnreadable());
    }
    double upem = f->f->units_per_EM > 0 ? f->f->units_per_EM : 1000;
    // Font units are scaled to pixels. The descender is normally negative, so it is negated to
    // give a depth. Both must be read before f is moved into the line.
    double asc = f->f->ascender * px / upem, desc = -f->f->descender * px / upem;
    line l{std::move(f), sl.text, static_cast<int>(std::ceil(asc)), 0};
    // Adds a gap of 0.55 of the size to the rounded-up glyph height: 35 px for the 64 px line at
    // scale 1.
    l.height = static_cast<int>(px * 0.55) + static_cast<int>(std::ceil(asc + desc));
    total += l.height;
    lines.push_back(std::move(l));
  }
  // Sizes past this would take more memory than any screen shows.
  if (total <= 0 || total * static_cast<int64_t>(widthPx) > (int64_t{1} << 26)) return base::Err(ErrTooLarge());
  RGBAImage img;
  img.W = widthPx;
  // The check above holds total to 2^26 at a width of at least 1, so it fits an int.
  img.H = static_cast<int>(total);
  img.Pix.assign(static_cast<size_t>(img.W) * static_cast<size_t>(img.H) * 4, 0);
  int top = 0;
  for (line& l : lines) {
    FT_Face f = l.f->f;
    double x = 0;
    FT_UInt prev = 0;
    int baseline = top + l.ascent;
    for (const char* p = l.text; *p != 0; ++p) {
      FT_UInt gi = FT_Get_Char_Index(f, static_cast<unsigned char>(*p));
      // Glyph 0 stands for a missing character, so no pair with it is kerned. Unfitted kerning is
      // in 64ths of a pixel.
      if (prev != 0 && gi != 0 && FT_HAS_KERNING(f)) {
        FT_Vector k;
        if (FT_Get_Kerning(f, prev, gi, FT_KERNING_UNFITTED, &k) == 0) x += k.x / 64.0;
      }
      prev = gi;
      // A glyph that fails to load is skipped without moving the pen.
      if (FT_Load_Glyph(f, gi, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
      FT_GlyphSlot g = f->glyph;
      const FT_Bitmap& bm = g->bitmap;
      // Rounded for placing the bitmap only; x keeps its fraction, so rounding errors do not add
      // up along the line.
      int gx = static_cast<int>(std::lround(x)) + g->bitmap_left;
      int gy = baseline - g->bitmap_top;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (unsigned r = 0; r < bm.rows; ++r) {
          int y = gy + static_cast<int>(r);
          if (y < 0 || y >= img.H) continue;
          for (unsigned c = 0; c < bm.width; ++c) {
            int xx = gx + static_cast<int>(c);
            // Text wider than the image is cut off at the edge, not wrapped.
            if (xx < 0 || xx >= img.W) continue;
            // Glyph coverage times the colour's alpha: full coverage at alpha 128 gives 128.
            unsigned cov = bm.buffer[static_cast<ptrdiff_t>(r) * bm.pitch + c] * fg.A / 255;
            if (cov == 0) continue;
            uint8_t* d = &img.Pix[(static_cast<size_t>(y) * static_cast<size_t>(img.W) + static_cast<size_t>(xx)) * 4];
            // Source over, premultiplied.
            unsigned inv = 255 - cov;
            // Adding 127 rounds to the nearest value: red 200 at coverage 128 on a clear pixel
            // gives 25727 / 255 = 100, with alpha 128. Colour values stop at 255, so no channel
            // exceeds its alpha.
            d[0] = static_cast<uint8_t>((fg.R * cov + d[0] * inv + 127) / 255);
            d[1] = static_cast<uint8_t>((fg.G * cov + d[1] * inv + 127) / 255);
            d[2] = static_cast<uint8_t>((fg.B * cov + d[2] * inv + 127) / 255);
            d[3] = static_cast<uint8_t>((255 * cov + d[3] * inv + 127) / 255);
          }
        }
      }
      // The unhinted advance, in 65536ths of a pixel, matches the unhinted outlines.
      x += g->linearHoriAdvance / 65536.0;
    }
    top += l.height;
    l.f.reset();  // released once its line is drawn
  }
  return img;
}

}  // namespace dravo::preview

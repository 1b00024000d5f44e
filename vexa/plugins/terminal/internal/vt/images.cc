// Kitty graphics through the library: placements with their render info, image pixels, and
// the PNG decoder the library calls when a program sends a PNG.

#include <png.h>

#include <cstring>

#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/images.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {
namespace {

// Limits the decoded size: 10000 x 10000 pixels at 4 bytes each is 400,000,000 bytes.
constexpr uint32_t kMaxSide = 10000;

GhosttyKittyGraphics storage(Terminal& t) {
  GhosttyKittyGraphics k = nullptr;
  if (!t.get(kDataKittyGraphics, &k)) return nullptr;
  return k;
}

// Null when the terminal has no graphics storage, so callers need one null test for both steps.
GhosttyKittyGraphicsImage imageOf(Terminal& t, uint32_t id) {
  GhosttyKittyGraphics k = storage(t);
  return k == nullptr ? nullptr : lib.kitty_graphics_image(k, id);
}

// T must be the exact type the library writes for data, since it is filled through an untyped
// pointer. A failed call yields zero, even if v was touched.
template <class T>
T placementValue(GhosttyKittyGraphicsPlacementIterator it, int32_t data) {
  T v{};
  if (lib.kitty_graphics_placement_get(it, data, &v) != 0) return T{};
  return v;
}

// Saturates: 3000000000 becomes 2147483647 instead of a negative number.
int toInt(uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

bool sideOK(uint32_t v) { return v >= 1 && v <= kMaxSide; }

}  // namespace

// Called by the library to turn a PNG into RGBA pixels. On true the buffer in out belongs to the
// library, which is why it comes from the allocator passed in; on false out is untouched and
// nothing stays allocated.
bool decodePNG(const GhosttyAllocator* alloc, const uint8_t* data, size_t len, GhosttySysImage* out) {
  if (data == nullptr || len == 0 || out == nullptr) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, len)) return false;
  // Only the header has been read so far, so an oversized image is refused before any pixel memory
  // is requested.
  if (!sideOK(img.width) || !sideOK(img.height)) {
    png_image_free(&img);
    return false;
  }
  // Setting the format between the two libpng calls makes it convert every kind of PNG to 8-bit
  // RGBA. A 640 x 480 image then needs 640 * 480 * 4 = 1,228,800 bytes, with 2560 per row.
  img.format = PNG_FORMAT_RGBA;
  size_t n = size_t{img.width} * img.height * 4;
  auto* pix = static_cast<uint8_t*>(lib.alloc(alloc, n));
  if (pix == nullptr) {
    png_image_free(&img);
    return false;
  }
  if (!png_image_finish_read(&img, nullptr, pix, static_cast<png_int_32>(img.width * 4), nullptr)) {
    lib.free(alloc, pix, n);
    png_image_free(&img);
    return false;
  }
  // No png_image_free is needed here: a completed png_image_finish_read has already released
  // libpng's state.
  out->width = img.width;
  out->height = img.height;
  out->data = pix;
  out->data_len = n;
  return true;
}

// The option is set on the library and not on one terminal. Nothing happens when the library
// offers no sys_set.
void registerPNGDecoder() {
  if (lib.sys_set != nullptr) lib.sys_set(GHOSTTY_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(&decodePNG));
}

// NewTerminal sets the limit to 0, so a program's images are kept only after a call with a larger
// value.
void Terminal::SetImageLimit(uint64_t bytes) { (void)set(kOptImageLimit, &bytes); }

// Calls fn once for each placement, on this thread and before returning. The Placement is a local
// of the loop, so fn must copy what it wants to keep. Without graphics storage or an iterator fn
// is not called.
void Terminal::Placements(const std::function<void(const Placement&)>& fn) {
  GhosttyKittyGraphics k = storage(*this);
  if (k == nullptr) return;
  GhosttyKittyGraphicsPlacementIterator it = nullptr;
  if (lib.kitty_graphics_placement_iterator_new(nullptr, &it) != 0 || it == nullptr) return;
  if (lib.kitty_graphics_get(k, GHOSTTY_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, it) == 0) {
    while (lib.kitty_graphics_placement_next(it)) {
      Placement p;
      p.ImageID = placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_IMAGE_ID);
      p.ID = placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_PLACEMENT_ID);
      p.Virtual = placementValue<bool>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_VIRTUAL);
      p.Z = placementValue<int32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Z);
      p.XOffset = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_X_OFFSET));
      p.YOffset = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Y_OFFSET));
      // The Param fields hold the values recorded with the placement itself; the size and source
      // rectangle worked out for drawing come from the render info below.
      p.ParamCols = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_COLUMNS));
      p.ParamRows = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_ROWS));
      p.ParamSrcX = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_X));
      p.ParamSrcY = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_Y));
      p.ParamSrcW = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_WIDTH));
      p.ParamSrcH = toInt(placementValue<uint32_t>(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_HEIGHT));
      // A placement whose image or render info is unavailable is still reported, with the fields
      // set in this block left as Placement initialises them.
      if (GhosttyKittyGraphicsImage img = lib.kitty_graphics_image(k, p.ImageID); img != nullptr) {
        GhosttyKittyGraphicsPlacementRenderInfo info{};
        info.size = sizeof info;
        if (lib.kitty_graphics_placement_render_info(it, img, h_, &info) == 0) {
          p.Width = toInt(info.pixel_width);
          p.Height = toInt(info.pixel_height);
          p.Cols = toInt(info.grid_cols);
          p.Rows = toInt(info.grid_rows);
          p.Col = info.viewport_col;
          p.Row = info.viewport_row;
          p.Visible = info.viewport_visible;
          p.SrcX = toInt(info.source_x);
          p.SrcY = toInt(info.source_y);
          p.SrcW = toInt(info.source_width);
          p.SrcH = toInt(info.source_height);
        }
      }
      fn(p);
    }
  }
  // Reached also when filling the iterator failed, so it is released on both paths.
  lib.kitty_graphics_placement_iterator_free(it);
}

// Lets a caller detect a changed image without copying its pixels. 0 stands for no usable image:
// unknown id, no pixel data or a failed query.
uint64_t Terminal::ImageGeneration(uint32_t id) {
  GhosttyKittyGraphicsImage img = imageOf(*this, id);
  if (img == nullptr) return 0;
  const uint8_t* data = nullptr;
  if (lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_PTR, &data) != 0 || data == nullptr) {
    return 0;
  }
  uint64_t gen = 0;
  if (lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_GENERATION, &gen) != 0) return 0;
  return gen;
}

// Returns a complete image or nullopt; one failed query discards the rest.
std::optional<vt::Image> Terminal::Image(uint32_t id) {
  GhosttyKittyGraphicsImage img = imageOf(*this, id);
  if (img == nullptr) return std::nullopt;
  vt::Image out;
  out.ID = id;
  uint32_t w = 0, h = 0;
  int32_t format = 0;
  if (lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_WIDTH, &w) != 0 ||
      lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_HEIGHT, &h) != 0 ||
      lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_FORMAT, &format) != 0 ||
      lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_GENERATION, &out.Generation) != 0) {
    return std::nullopt;
  }
  out.Width = toInt(w);
  out.Height = toInt(h);
  out.Format = format;
  const uint8_t* data = nullptr;
  // ImageGeneration makes the same test, so an image without pixel data gives 0 there and nullopt
  // here.
  if (lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_PTR, &data) != 0 || data == nullptr) {
    return std::nullopt;
  }
  size_t len = 0;
  if (lib.kitty_graphics_image_get(img, GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_LEN, &len) != 0) return std::nullopt;
  // The pixels are copied, so the result stays valid after the library drops or replaces the
  // image.
  out.Pixels.assign(data, data + len);
  return out;
}

}  // namespace vexa::terminal::vt

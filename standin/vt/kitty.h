#pragma once

// Kitty graphics: images sent by programs over APC G, their placements, and the byte limit
// of the storage.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "standin/vt/ghostty_vt.h"

namespace standin::vt {

class Terminal;
struct Row;

struct KittyImage {
  uint32_t id = 0;
  uint32_t number = 0;
  uint32_t width = 0, height = 0;
  int32_t format = GHOSTTY_KITTY_IMAGE_FORMAT_RGBA;  // after decoding: RGB, RGBA, grey or grey-alpha
  std::string pixels;
  uint64_t generation = 0;
  uint64_t used = 0;  // last use, for eviction
};

struct KittyPlacement {
  uint32_t image_id = 0;
  uint32_t id = 0;
  bool is_virtual = false;
  // Anchor: the row (by pin) and column of the top-left cell.
  Row* row = nullptr;
  uint32_t row_gen = 0;
  uint16_t col = 0;
  uint32_t x_offset = 0, y_offset = 0;
  uint32_t src_x = 0, src_y = 0, src_w = 0, src_h = 0;
  uint32_t cols = 0, rows = 0;
  int32_t z = 0;
};

class KittyImages {
 public:
  explicit KittyImages(Terminal& t) : t_(t) {}
  void command(std::string_view body, bool bel);
  void clear();
  void setLimit(uint64_t bytes);
  uint64_t limit() const { return limit_; }
  uint64_t bytes() const { return bytes_; }

  const KittyImage* image(uint32_t id) const;
  const std::vector<KittyPlacement>& placements() const { return placements_; }
  // Where a placement lands: columns, rows and pixel size on the grid.
  bool renderInfo(const KittyPlacement& p, const KittyImage& img, GhosttyKittyGraphicsPlacementRenderInfo& out) const;
  // Drops placements whose anchor row is gone.
  void prune();

  struct Pending;

 private:
  void transmit(Pending& p);
  void finish(Pending& p, std::string data);
  void place(const Pending& p, uint32_t image_id);
  void remove(const Pending& p);
  void evict(uint64_t need);
  void answer(const Pending& p, std::string_view msg);
  KittyImage* find(uint32_t id);

  Terminal& t_;
  std::map<uint32_t, KittyImage> images_;
  std::vector<KittyPlacement> placements_;
  uint64_t limit_ = 0;
  uint64_t bytes_ = 0;
  uint64_t clock_ = 0;
  uint64_t generations_ = 0;
  uint32_t next_id_ = 0x7F000000;
  // A chunked transmission in progress.
  struct Chunked {
    bool active = false;
    std::string control;  // the first chunk's keys
    std::string data;     // base64 text so far
  } chunked_;
};

// The PNG decoder the widget installs.
GhosttyDecodePngFn pngDecoder();
void setPngDecoder(GhosttyDecodePngFn fn);

}  // namespace standin::vt

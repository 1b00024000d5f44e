#pragma once

// SVG documents drawn by the toolkit, parsed once and drawn two ways. As an icon a document
// becomes a coverage mask rasterised at the exact device-pixel size (and rotation), cached in
// the text system's mask atlas and drawn as one tinted glyph: the document's colours are
// ignored, so one mask serves every colour. As a picture it becomes a full-colour image of the
// exact device size, cached per window by document, size, current colour and stretch, and
// drawn as an image op; pictures unused for more than 30 frames are dropped.
//
// Parsing may happen on any thread; drawing belongs to the window's UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/internal/scene/image.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/color.h"

namespace vexa::svg {
class Doc;
}

namespace vexa::ui {

class SVG final : public ImageSource {
 public:
  SVG() = default;  // none
  explicit operator bool() const { return doc_ != nullptr; }
  bool operator==(const SVG& o) const { return doc_ == o.doc_; }

  std::pair<float, float> Size() const { return {w_, h_}; }
  std::pair<float, float> imageSize() const override { return doc_ ? Size() : std::pair<float, float>{0, 0}; }
  uint64_t id() const { return id_; }
  const svg::Doc* doc() const { return doc_.get(); }
  const std::shared_ptr<const svg::Doc>& docRef() const { return doc_; }

 private:
  friend base::Result<SVG> ParseSVG(std::string_view data);
  std::shared_ptr<const svg::Doc> doc_;
  uint64_t id_ = 0;
  float w_ = 0, h_ = 0;
};

// The parser's error unchanged on failure; a new id on success.
base::Result<SVG> ParseSVG(std::string_view data);
// For built-in icons: a parse error stops the program.
SVG MustParseSVG(std::string_view data);

// The icon being rasterised: filled just before the atlas lookup.
struct iconJob {
  const SVG* s = nullptr;
  int w = 0, h = 0;    // icon box, device pixels
  int cw = 0, ch = 0;  // canvas
  float rotate = 0;    // degrees, quantised
};

struct pictureKey {
  uint64_t s = 0;  // the SVG's id
  int w = 0, h = 0;
  Color color;  // the current colour (no extended part); zero when the document has none
  bool stretch = false;
  bool operator==(const pictureKey&) const = default;
};

struct pictureKeyHash {
  size_t operator()(const pictureKey& k) const;
};

struct cachedPicture {
  std::shared_ptr<scene::Image> img;
  uint64_t used = 0;  // engine frame of the last use
  std::shared_ptr<const svg::Doc> doc;  // keeps the document while cached
};

// The icon and picture caches of one window.
struct svgRecord {
  iconJob job;
  std::vector<uint8_t> canvas;  // RGBA, reused
  int canvasW = 0, canvasH = 0;
  std::vector<uint8_t> mask;  // reused
  std::unordered_map<pictureKey, cachedPicture, pictureKeyHash> pictures;
  int rasterized = 0;  // icon masks drawn, for tests

  // The icon canvas of w × h, cleared.
  void canvasFor(int w, int h);
  // Draws the pending job and copies its coverage into mask.
  std::pair<int, int> rasterizeIcon();
  // The cached image of a key, drawn (or redrawn over a stale one of another colour) on a miss.
  scene::Image* picture(const pictureKey& k, const SVG& s, uint64_t frame);
  // Drops pictures unused for more than 30 frames.
  void agePictures(uint64_t frame);
};

// The 64-bit key of an icon mask: "s", the SVG id, the pixel size and the quantised rotation,
// hashed with a random per-process seed.
uint64_t iconKey(uint64_t id, int w, int h, float rotate);
// A rotation in degrees quantised to 1/16 degree in [0, 360).
float quantiseRotation(float degrees);
// The canvas that holds a w × h icon turned by a (quantised) degrees, with a pixel of margin.
std::pair<int, int> iconCanvas(int w, int h, float a);

}  // namespace vexa::ui

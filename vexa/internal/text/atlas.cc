/*
 * Adapts the scene's texture atlas to the interface through which the text system allocates glyph
 * cells. Calls go to one owned scene atlas, with cells and rectangles converted between the two
 * sides' types. The maker returns such adapters as the abstract type; a checked downcast later
 * recovers the scene atlas behind one.
 */
#include "vexa/internal/text/atlas.h"

namespace vexa::text {

namespace {

// The text system's view of the scene's atlas.
class sceneAtlas final : public glyphAtlas {
 public:
  sceneAtlas(int bpp, int w, int h) : a_(bpp, w, h) {}

  int bpp() const override { return a_.BPP; }
  int w() const override { return a_.W; }
  int h() const override { return a_.H; }
  const uint8_t* pix() const override { return a_.Pix.data(); }
  uint64_t version() const override { return a_.Version(); }
  atlasCell alloc(int w, int h) override { return cell(a_.Alloc(w, h)); }
  atlasCell allocTransient(int w, int h) override { return cell(a_.AllocTransient(w, h)); }
  void resetTransient() override { a_.ResetTransient(); }
  void put(int x, int y, int w, int h, std::span<const uint8_t> pix, int stride) override {
    a_.Put(x, y, w, h, pix, stride);
  }
  bool grow() override { return a_.Grow(); }
  bool repack(std::span<const atlasRect> rects, std::vector<atlasCell>& at) override {
    std::vector<scene::IntRect> in;
    in.reserve(rects.size());
    for (const auto& r : rects) in.push_back({{r.X0, r.Y0}, {r.X1, r.Y1}});
    scene::Atlas::Placed placed = a_.Repack(in);
    // Returns before at is touched, so the caller's earlier corners survive a failed packing.
    if (!placed.Ok) return false;
    at.clear();
    for (const auto& p : placed.At) at.push_back({p.X, p.Y, true});
    return true;
  }
  void reset() override { a_.Reset(); }
  const scene::Atlas& atlas() const { return a_; }

 private:
  static atlasCell cell(scene::Atlas::Cell c) { return {c.X, c.Y, c.Ok}; }
  scene::Atlas a_;
};

}  // namespace

atlasMaker defaultAtlasMaker() {
  return [](int bpp, int w, int h) -> std::unique_ptr<glyphAtlas> { return std::make_unique<sceneAtlas>(bpp, w, h); };
}

const scene::Atlas* sceneAtlasOf(const glyphAtlas* a) {
  // A null argument also casts to null. The pointer handed out is borrowed and lives only as long
  // as the adapter.
  auto* s = dynamic_cast<const sceneAtlas*>(a);
  return s ? &s->atlas() : nullptr;
}

}  // namespace vexa::text

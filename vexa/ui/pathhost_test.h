#pragma once

// A painter stand-in for the path painter's tests: a mask cache that remembers every mask it
// drew by key (the bytes kept for inspection), and a list of the ops added.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "vexa/ui/pathpaint.h"

namespace vexa::ui::testing {

struct drawnMask {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
};

class fakePathHost : public pathHost {
 public:
  float scale_ = 1, opacity_ = 1;
  Rect visible_{-1e9f, -1e9f, 2e9f, 2e9f};
  bool accelerated_ = false;
  bool draws = true;  // false: masks are placed without drawing their bytes
  scene::Scene s;
  std::vector<scene::Op> ops;
  std::map<uint64_t, drawnMask> masks;
  std::vector<uint64_t> asked;  // every key asked for, in order
  int drawn = 0;                // masks rasterised (keys seen the first time)
  int gradients = 0, conics = 0;

  float scale() const override { return scale_; }
  float opacity() const override { return opacity_; }
  void setOpacity(float o) override { opacity_ = o; }
  Rect visible() const override { return visible_; }
  bool accelerated() const override { return accelerated_; }
  scene::Scene& scene() override { return s; }
  pathCell mask(uint64_t key, const std::function<pathPixels()>& draw) override {
    asked.push_back(key);
    auto it = masks.find(key);
    if (it == masks.end()) {
      drawnMask m;
      if (draws) {
        pathPixels p = draw();
        m.w = p.w, m.h = p.h;
        m.pix.assign(p.pix.begin(), p.pix.end());
      }
      drawn++;
      it = masks.emplace(key, std::move(m)).first;
    }
    return {true, 0, 0};
  }
  uint16_t glyphWide(const Color&) override { return 0; }
  uint16_t opWide(const Color*, const Color*) override { return 0; }
  void gradient(scene::Op& op, const LinearGradient&) override {
    gradients++;
    op.Paint = scene::PaintLinear;
  }
  void conic(scene::Op& op, const ConicGradient&) override {
    conics++;
    op.Paint = scene::PaintConic;
  }
  void add(const scene::Op& op) override { ops.push_back(op); }

  // Forgets what was drawn, keeping the cache.
  void newFrame() {
    s.Glyphs.clear();
    ops.clear();
    asked.clear();
  }
};

}  // namespace vexa::ui::testing

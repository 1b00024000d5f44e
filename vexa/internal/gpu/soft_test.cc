// The built batches drawn by the software rasteriser: every switch that turns a split, a cull
// or a join off leaves the pixels unchanged, and the pixels agree with the CPU renderer's.

#include <gtest/gtest.h>

#include <map>

#include "vexa/internal/gpu/soft.h"
#include "vexa/internal/raster/raster.h"

namespace vexa::gpu {
namespace {

using scene::Color;
using scene::Op;

Op fill(scene::Rect r, Color c, scene::Radii radii = {}) {
  return {.Kind = scene::OpFill, .Rect = r, .Radii = radii, .Color = c};
}

// Scenes touching every path the builder splits, culls or joins.
struct Scenes {
  scene::Atlas mask{1, 32, 32};
  scene::Atlas colour{4, 16, 16};
  scene::Image picture{6, 4};
  std::vector<std::pair<std::string, scene::Scene>> list;

  Scenes() {
    std::vector<uint8_t> cell(7 * 9);
    for (size_t i = 0; i < cell.size(); i++) cell[i] = uint8_t(i * 41 % 256);
    mask.Put(0, 0, 7, 9, cell, 7);
    std::vector<uint8_t> rgba(16 * 4, 0);
    for (int i = 0; i < 16; i++) rgba[size_t(4 * i)] = 200, rgba[size_t(4 * i + 1)] = 40, rgba[size_t(4 * i + 3)] = 220;
    colour.Put(0, 0, 4, 4, rgba, 16);
    for (size_t i = 0; i < picture.Pix.size(); i++) picture.Pix[i] = uint8_t(i * 53 % 200 + 40);
    for (size_t i = 3; i < picture.Pix.size(); i += 4) picture.Pix[i] = 255;

    auto base = [&](int w, int h) {
      scene::Scene s;
      s.Reset(w, h, {240, 242, 245, 255});
      s.MaskAtlas = &mask, s.ColorAtlas = &colour;
      s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 200, 80, 255}, 0.5f}, {{30, 30, 255, 200}, 1}};
      return s;
    };
    {
      scene::Scene s = base(320, 240);
      // An opaque panel hiding a card, a continuous card with border, a ring, a shadow.
      s.Ops.push_back(fill({20, 20, 60, 40}, {10, 100, 200, 255}));
      s.Ops.push_back(fill({10, 10, 150, 120}, {255, 255, 255, 255}));
      s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {180, 30, 120, 80}, .Radii = {10, 10, 10, 10},
                       .Color = {0, 0, 0, 90}, .Blur = 16, .Cast = {180, 24, 120, 80}, .CastRadii = {10, 10, 10, 10}});
      Op card = fill({180, 24, 120, 80}, {250, 250, 250, 255}, {10, 10, 10, 10});
      card.Border = {1, 1, 1, 1}, card.BorderColor = {180, 180, 190, 255};
      s.Ops.push_back(card);
      Op ring = fill({20, 140, 280, 90}, {});
      ring.Border = {2, 2, 2, 2}, ring.BorderColor = {200, 40, 40, 255};
      s.Ops.push_back(ring);
      Op cont = fill({30, 150, 260, 70}, {90, 200, 120, 255}, {14, 14, 14, 14});
      cont.Continuous = true;
      s.Ops.push_back(cont);
      list.push_back({"panels", s});
    }
    {
      scene::Scene s = base(300, 220);
      // Clips (rounded, translated, rotated content), gradients, glyphs and an image.
      s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {10, 10, 280, 200}, .Radii = {16, 16, 16, 16}});
      Op grad = fill({10, 10, 280, 60}, {});
      grad.Paint = scene::PaintLinearStops, grad.Stops = {0, 3}, grad.Gradient = {10, 0, 290, 0};
      s.Ops.push_back(grad);
      Op turned = fill({-20, -12, 40, 24}, {30, 60, 200, 230}, {5, 5, 5, 5});
      turned.Transform = scene::Matrix(1, 0, 0, 1, 80, 120).Mul(scene::Rotation(25));
      s.Ops.push_back(turned);
      s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {0, 0, 100, 60}, .Transform = scene::Matrix(1, 0, 0, 1, 150, 100)});
      for (int k = 0; k < 10; k++) {
        s.Glyphs.push_back({.X = 152 + float(k) * 8, .Y = 110, .W = 7, .H = 9, .UW = 7, .VH = 9, .Color = {20, 20, 30, 255}});
      }
      s.Glyphs.push_back({.X = 152, .Y = 130, .UW = 4, .VH = 4, .Color = {0, 0, 0, 255}, .Colored = true});
      s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = 0, .End = 11});
      s.Ops.push_back({.Kind = scene::OpPopClip});
      s.Ops.push_back({.Kind = scene::OpImage, .Rect = {30, 150, 48, 32}, .Radii = {6, 6, 6, 6}, .Image = &picture,
                       .Src = {0, 0, 6, 4}});
      s.Ops.push_back({.Kind = scene::OpHole, .Rect = {200, 160, 40, 30}, .Radii = {4, 4, 4, 4}});
      s.Ops.push_back({.Kind = scene::OpPopClip});
      list.push_back({"clips", s});
    }
  }
};

struct Drawn {
  std::unique_ptr<raster::Image> img;
  int batches = 0, instances = 0;
};

Drawn drawWith(const scene::Scene& s, const std::function<void(Builder&)>& settings) {
  Builder b;
  b.Classes = true, b.Opaque = true, b.ClipSkip = true;
  b.SplitCorners();
  settings(b);
  std::map<Texture, scene::Image*> textures;
  scene::View v = b.Build(s, [&](scene::Image* img) {
    textures[img->ID()] = img;
    return Texture(img->ID());
  });
  Drawn d{raster::NewImage(s.Width, s.Height), int(b.Batches.size()), int(b.Instances.size())};
  Rasterise(*d.img, v, b, [&](Texture t) -> const scene::Image* {
    auto it = textures.find(t);
    return it == textures.end() ? nullptr : it->second;
  });
  return d;
}

TEST(SoftRaster, SwitchesLeaveThePixelsUnchanged) {
  Scenes scenes;
  struct Switch {
    const char* name;
    std::function<void(Builder&)> set;
  };
  const Switch switches[] = {
      {"NoCull", [](Builder& b) { b.NoCull = true; }},
      {"NoShadowSplit", [](Builder& b) { b.NoShadowSplit = true; }},
      {"NoRingSplit", [](Builder& b) { b.NoRingSplit = true; }},
      {"NoCornerSplit", [](Builder& b) { b.NoCornerSplit = true; }},
      {"NoJoin", [](Builder& b) { b.NoJoin = true; }},
      {"NoClasses", [](Builder& b) { b.NoClasses = true; }},
      {"NoClipSkip", [](Builder& b) { b.NoClipSkip = true; }},
      {"Opaque off", [](Builder& b) { b.Opaque = false; }},
      {"all off", [](Builder& b) {
         b.NoCull = b.NoShadowSplit = b.NoRingSplit = b.NoCornerSplit = b.NoJoin = b.NoClasses = b.NoClipSkip = true;
         b.Opaque = false;
       }},
  };
  for (auto& [name, s] : scenes.list) {
    Drawn all = drawWith(s, [](Builder&) {});
    for (const Switch& sw : switches) {
      Drawn d = drawWith(s, sw.set);
      bool same = std::equal(all.img->Pix.begin(), all.img->Pix.end(), d.img->Pix.begin());
      EXPECT_TRUE(same) << name << " with " << sw.name;
    }
    Drawn off = drawWith(s, switches[8].set);
    EXPECT_NE(all.batches, off.batches) << name << ": the switches did change the batches";
  }
}

TEST(SoftRaster, AgreesWithTheCpuRenderer) {
  Scenes scenes;
  for (auto& [name, s] : scenes.list) {
    Drawn gpu = drawWith(s, [](Builder&) {});
    auto cpu = raster::NewImage(s.Width, s.Height);
    raster::Render(*cpu, s);
    int worst = 0;
    for (size_t i = 0; i < cpu->Pix.size(); i++) worst = std::max(worst, std::abs(int(cpu->Pix[i]) - int(gpu.img->Pix[i])));
    // The two share their coverage, paint, shadow and text maths; what remains is the order
    // of float operations (a blend of a whole paint against two blends of fill and border,
    // the shadow's rows sampled per pixel against per row), one level of rounding. (Content
    // of a clip nested in a rounded clip would differ at the outer clip's corners: the GPU
    // clips it by the scissor alone unless the chain is masked; these scenes avoid that.)
    EXPECT_LE(worst, 2) << name;
  }
}

}  // namespace
}  // namespace vexa::gpu

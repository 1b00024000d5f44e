// Cached shadow masks, ops left out under later opaque fills and fills mixed once over a flat
// colour give the very bytes of a frame drawn without them: a table of frames, each drawn at
// scale 1 and 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/drawer.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Op;
using scene::Rect;

// An effect showing the backdrop it reads: what was drawn before it must all be there.
class Mirror : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp&, const scene::Rect&, const scene::Radii&) override {}
  scene::Vec4 Color(float x, float y, const scene::BackdropImage* b) const override {
    if (b == nullptr) return {1, 0, 1, 1};
    auto c = b->Sample(x, y);
    return {c[0], c[1], c[2], 1};
  }
};

struct Frame {
  scene::Scene s;
  scene::Effect mirror;
  std::unique_ptr<scene::Image> picture;
  float k = 1;  // device pixels per point

  Frame() {
    mirror.Name = "mirror";
    mirror.Backdrop = true;
    mirror.Pixels = [] { return std::make_unique<Mirror>(); };
    picture = std::make_unique<scene::Image>(8, 8);
    for (int i = 0; i < 64; i++) {
      uint8_t v = uint8_t(i * 4);
      picture->Pix[size_t(4 * i)] = v, picture->Pix[size_t(4 * i + 1)] = uint8_t(255 - v);
      picture->Pix[size_t(4 * i + 2)] = 90, picture->Pix[size_t(4 * i + 3)] = 255;
    }
  }
  Rect r(float x, float y, float w, float h) const { return {x * k, y * k, w * k, h * k}; }
  scene::Radii radii(float a, float b, float c, float d) const { return {a * k, b * k, c * k, d * k}; }
  void fill(Rect rc, scene::Color c, scene::Radii rd = {}, bool continuous = false) {
    s.Ops.push_back({.Kind = scene::OpFill, .Rect = rc, .Radii = rd, .Continuous = continuous, .Color = c});
  }
  // A drop shadow of a card: the shadow box is the card moved by dy and grown by spread.
  void shadow(Rect card, scene::Radii rd, float blur, float spread, float dy, bool continuous = false,
              scene::Color c = {0, 0, 0, 90}) {
    Rect box{card.X - spread * k, card.Y + dy * k - spread * k, card.W + 2 * spread * k, card.H + 2 * spread * k};
    s.Ops.push_back({.Kind = scene::OpShadow, .Rect = box, .Radii = rd, .Continuous = continuous, .Color = c,
                     .Blur = blur * k, .Cast = card, .CastRadii = rd});
  }
  void image(Rect rc) { s.Ops.push_back({.Kind = scene::OpImage, .Rect = rc, .Image = picture.get(), .Src = {0, 0, 8, 8}}); }
  void clip(Rect rc, scene::Radii rd = {}, bool continuous = false) {
    s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = rc, .Radii = rd, .Continuous = continuous});
  }
  void pop() { s.Ops.push_back({.Kind = scene::OpPopClip}); }
};

struct Case {
  std::string name;
  std::function<void(Frame&)> build;
  bool cuts;  // some op is drawn in pieces or left out
  bool hits;  // a blurred shadow shows, so that the second frame takes its mask
  bool folds = false;  // some translucent fill is mixed once over a flat colour
  bool tints = false;  // some translucent fill over a cover is stored by itself alone
};

const scene::Color white{250, 250, 252, 255}, backdrop{30, 34, 40, 255};

const Case cases[] = {
    {"shadows of several shapes",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.shadow(f.r(20.25f, 30.5f, 120, 60), {}, 8, 0, 2);
       f.shadow(f.r(170.6f, 20.1f, 100, 80), f.radii(12, 12, 12, 12), 16, 4, 6);
       f.shadow(f.r(40, 120, 200, 70), f.radii(10, 10, 10, 10), 24, 0, 6, true);
       f.shadow(f.r(250.5f, 150.75f, 50, 40), f.radii(4, 20, 0, 8), 6, 2, 0);
       // The first again elsewhere at the same sub-pixel place and at others, and a sharp ring.
       f.shadow(f.r(120.25f, 130.5f, 120, 60), {}, 8, 0, 2);
       f.shadow(f.r(180.75f, 60.5f, 120, 60), {}, 8, 0, 2);
       f.shadow(f.r(20.25f, 150, 120, 60), {}, 8, 0, 2);
       f.shadow(f.r(10.5f, 200.5f, 60, 12), f.radii(6, 6, 6, 6), 0, 0.5f, 0);
     },
     false, true},
    {"shadows too large to keep, or far away",
     [](Frame& f) {
       f.shadow(f.r(60.5f, 40.25f, 150, 100), f.radii(20, 20, 20, 20), 300, 0, 0);
       f.shadow({-2e7f, 150 * f.k, 4e7f, 30 * f.k}, {}, 10 * f.k, 0, 0, false, {0, 0, 90, 120});
     },
     false, false},
    {"shadows under their cards",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.shadow(f.r(20.25f, 30.5f, 120, 60), f.radii(8, 8, 8, 8), 12, 0, 4);
       f.fill(f.r(20.25f, 30.5f, 120, 60), white, f.radii(8, 8, 8, 8));
       f.shadow(f.r(170, 20, 110, 150), f.radii(14, 14, 14, 14), 30, 2, 8, true);
       f.shadow(f.r(170, 20, 110, 150), f.radii(14, 14, 14, 14), 4, 0, 1, true, {0, 0, 0, 40});
       f.fill(f.r(170, 20, 110, 150), white, f.radii(14, 14, 14, 14), true);
     },
     true, true},
    {"shadows around cards and under covers of other shapes",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       // A card's ring and shadows, then the card and a smaller opaque panel inside it.
       const scene::Radii round = f.radii(10, 10, 10, 10);
       f.s.Ops.push_back({.Kind = scene::OpShadow, .Rect = f.r(14.5f, 14.5f, 121, 81), .Radii = f.radii(10.5f, 10.5f, 10.5f, 10.5f),
                          .Continuous = true, .Color = {0, 0, 0, 60}, .Cast = f.r(15, 15, 120, 80), .CastRadii = round});
       f.shadow(f.r(15, 15, 120, 80), round, 2, 0, 1, true, {0, 0, 0, 40});
       f.shadow(f.r(15, 15, 120, 80), round, 10, 2, 4, true);
       f.fill(f.r(15, 15, 120, 80), white, round, true);
       f.fill(f.r(25, 25, 90, 55), {200, 210, 220, 255});
       // A shadow whose later cover spills past its caster, and one whose cover crosses the
       // caster's round corner.
       f.shadow(f.r(160.25f, 20.5f, 60, 50), f.radii(6, 6, 6, 6), 8, 0, 3);
       f.fill(f.r(150, 10, 90, 90), {90, 40, 40, 255});
       f.shadow(f.r(180, 120, 120, 80), f.radii(30, 30, 30, 30), 12, 0, 4);
       f.fill(f.r(182, 122, 100, 70), {40, 90, 40, 255});
       // Under a clip cutting through the shadow, a card over its shadow.
       f.clip(f.r(10, 110, 150, 70));
       f.shadow(f.r(20.5f, 120.25f, 110, 90), f.radii(8, 8, 8, 8), 6, 0, 2);
       f.fill(f.r(20.5f, 120.25f, 110, 90), white, f.radii(8, 8, 8, 8));
       f.pop();
     },
     true, true},
    {"a backdrop partly covered by cards",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(5, 5, 310, 210), .Color = {200, 0, 0, 255},
                          .Paint = scene::PaintLinear, .Color2 = {0, 0, 200, 120},
                          .Gradient = {0, 0, 310 * f.k, 210 * f.k}});
       f.image(f.r(30, 30, 64.5f, 64.5f));
       f.s.Groups.push_back({7, 0, int32_t(f.s.Ops.size())});
       for (int i = 0; i < 4; i++) {
         Op card{.Kind = scene::OpFill, .Rect = f.r(10.5f + 76 * float(i), 12, 70, 190), .Radii = f.radii(6, 6, 6, 6),
                 .Color = white, .Border = f.radii(1, 1, 1, 1), .BorderColor = {0, 0, 0, 60}};
         f.s.Ops.push_back(card);
       }
       f.fill(f.r(20, 40, 200, 20), {10, 10, 10, 200});  // text-like strokes over the cards
     },
     true, false, true},
    {"ops fully covered",
     [](Frame& f) {
       f.fill(f.r(10, 10, 100, 80), {255, 0, 0, 128}, f.radii(9, 9, 9, 9));
       f.shadow(f.r(30, 20, 50, 40), f.radii(5, 5, 5, 5), 10, 0, 3);
       f.image(f.r(40.5f, 30.25f, 30, 20));
       f.s.Ops.push_back({.Kind = scene::OpHole, .Rect = f.r(60, 60, 30, 20)});
       f.fill(f.r(0, 0, 150, 120), white);
       f.fill(f.r(200, 100, 60, 60), {0, 90, 0, 255});
     },
     true, false},
    {"translucent and painted fills cover nothing",
     [](Frame& f) {
       f.fill(f.r(20, 20, 100, 100), {255, 255, 0, 255});
       f.fill(f.r(10, 10, 150, 150), {0, 0, 255, 254});
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(150, 10, 160, 200), .Color = {0, 255, 0, 255},
                          .Opacity = 0.98f});
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(0, 120, 320, 90), .Color = {9, 9, 9, 255},
                          .Paint = scene::PaintStripes, .Color2 = {200, 200, 200, 255},
                          .Gradient = {1, 0, 3 * f.k, 8 * f.k}});
       Op turned{.Kind = scene::OpFill, .Rect = f.r(40, 40, 120, 60), .Color = white};
       turned.Transform = scene::Matrix(1, 0, 0, 1, 60 * f.k, 30 * f.k).Mul(scene::Rotation(17));
       f.s.Ops.push_back(turned);
     },
     false, false, true},
    {"covers inside clips",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.shadow(f.r(40, 40, 140, 100), f.radii(10, 10, 10, 10), 20, 0, 0);
       f.image(f.r(100, 100, 100, 80));
       f.clip(f.r(30.5f, 30.25f, 170.5f, 120.75f), f.radii(16, 16, 16, 16), true);
       f.fill(f.r(0, 0, 320, 220), white);
       f.pop();
       f.clip(f.r(210.3f, 10.6f, 90.2f, 190.1f));
       f.clip(f.r(200, 50, 120, 100), f.radii(20, 20, 20, 20));
       f.fill(f.r(0, 0, 320, 220), {60, 120, 60, 255});
       f.pop();
       f.pop();
       f.shadow(f.r(150, 150, 100, 50), f.radii(4, 4, 4, 4), 14, 0, 2);
     },
     true, true},
    {"a backdrop effect sees what a later cover hides",
     [](Frame& f) {
       f.s.Effects = {{.Effect = &f.mirror, .Blur = 8 * f.k}};
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.fill(f.r(10, 10, 120, 80), {230, 40, 40, 255});
       f.s.Ops.push_back({.Kind = scene::OpEffect, .Rect = f.r(60, 20, 120, 60), .Start = 0});
       f.fill(f.r(0, 0, 90, 120), white);
       f.fill(f.r(0, 100, 320, 120), {40, 40, 230, 255});
     },
     true, false},
    {"a cover of the whole frame over a clear colour",
     [](Frame& f) {
       f.s.Clear = {200, 30, 30, 255};
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.fill(f.r(20.5f, 20.25f, 200, 120), {255, 255, 255, 40}, f.radii(8, 8, 8, 8));
     },
     false, false, true},
    {"a backdrop drawn around opaque cards, and a translucent card over the backdrop alone",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       f.fill(f.r(20, 20, 120, 80), white, f.radii(12, 12, 12, 12), true);
       f.fill(f.r(180.5f, 20, 120, 80), white);
       f.fill(f.r(20, 130.5f, 280, 70), {255, 255, 255, 148}, f.radii(12, 12, 12, 12), true);
     },
     true, false, true},
    {"translucent cards over flat colours",
     [](Frame& f) {
       f.s.Clear = {20, 24, 30, 200};
       f.fill(f.r(0, 0, 320, 110), backdrop);
       // Pane cards: translucent, rounded, bordered, with a translucent terminal inside and
       // cells over that; one card lies half on the clear colour.
       for (int i = 0; i < 3; i++) {
         Rect card = f.r(8.5f + 104 * float(i), 10.25f + 60 * float(i), 96, 90.5f);
         f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = card, .Radii = f.radii(8, 8, 8, 8), .Color = {40, 44, 52, 148},
                            .Border = f.radii(1, 1, 1, 1), .BorderColor = {255, 255, 255, 30}});
         // A sharp inner ring: an inset shadow whose hole is the card less 1.5 points.
         Rect hole = f.r(10 + 104 * float(i), 11.75f + 60 * float(i), 93, 87.5f);
         f.s.Ops.push_back({.Kind = scene::OpShadow, .Rect = hole, .Radii = f.radii(6.5f, 6.5f, 6.5f, 6.5f),
                            .Color = {0, 0, 0, 40}, .Inset = true, .Cast = card, .CastRadii = f.radii(8, 8, 8, 8)});
         f.fill(f.r(12 + 104 * float(i), 28 + 60 * float(i), 88, 70), {12, 12, 16, 71});
         f.fill(f.r(12 + 104 * float(i), 40 + 60 * float(i), 40.5f, 8), {200, 30, 30, 255});
         f.fill(f.r(30 + 104 * float(i), 48 + 60 * float(i), 50, 8), {30, 200, 30, 120});
       }
       // The same colour again (the mix leaves it as it is), a border alone, a fill at an
       // opacity, and a translucent fill over a picture, text-like strokes and the cells.
       f.fill(f.r(0, 0, 320, 6), {0, 0, 0, 0});
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(4, 150, 120, 60), .Border = f.radii(2, 2, 2, 2),
                          .BorderColor = {250, 200, 0, 255}});
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(2, 140, 140, 75), .Color = {90, 0, 200, 255},
                          .Opacity = 0.5f});
       f.image(f.r(40.5f, 60.25f, 30, 30));
       f.fill(f.r(20, 110, 40, 1.5f), {250, 250, 250, 220});
       f.fill(f.r(5, 20, 310, 180), {255, 128, 0, 60});
       f.fill(f.r(0, 0, 320, 220), {0, 0, 40, 90});
     },
     false, false, true},
    {"translucent fills over a backdrop left out beneath them",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), backdrop);
       // Left out beneath: a rounded card, a fill of the backdrop's colour inside a rounded
       // clip, an opaque colour at an opacity.
       f.fill(f.r(10.5f, 10.25f, 140, 90), {255, 255, 255, 148}, f.radii(12, 12, 12, 12), true);
       f.clip(f.r(170, 10, 140, 90), f.radii(16, 16, 16, 16), true);
       f.fill(f.r(160, 0, 160, 110), {30, 34, 40, 90});
       f.pop();
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(10, 120, 90, 90), .Color = {200, 30, 30, 255},
                          .Opacity = 0.5f});
       // Not left out: a stroke lies between the backdrop and the fill.
       f.fill(f.r(120, 150, 100, 3), {250, 250, 250, 255});
       f.fill(f.r(110, 120, 100, 90), {0, 120, 255, 100});
       // Left out, then partly covered: drawn in pieces.
       f.fill(f.r(230, 120, 80, 90), {255, 255, 0, 60});
       f.fill(f.r(250, 140, 55, 55), white);
     },
     true, false, true},
    {"flat colours inside clips and in many pieces",
     [](Frame& f) {
       f.s.Effects = {{.Effect = &f.mirror, .Blur = 4 * f.k}};
       f.fill(f.r(0, 0, 320, 220), {60, 70, 80, 255});
       f.clip(f.r(10.5f, 10.25f, 150, 100), f.radii(20, 20, 20, 20), true);
       f.fill(f.r(0, 0, 320, 220), {200, 100, 50, 100});
       f.s.Ops.push_back({.Kind = scene::OpFill, .Rect = f.r(20, 20, 120, 80), .Color = {0, 0, 0, 255},
                          .Paint = scene::PaintLinear, .Color2 = {255, 255, 255, 100},
                          .Gradient = {20 * f.k, 0, 140 * f.k, 0}});
       f.fill(f.r(0, 0, 320, 220), {10, 100, 200, 77});
       f.pop();
       Op turned{.Kind = scene::OpFill, .Rect = f.r(200, 20, 60, 40), .Color = {0, 200, 0, 100}};
       turned.Transform = scene::Matrix(1, 0, 0, 1, 30 * f.k, 10 * f.k).Mul(scene::Rotation(11));
       f.s.Ops.push_back(turned);
       // More opaque pieces than flat rectangles are kept, then one mix over them all.
       for (int i = 0; i < 40; i++) {
         f.fill(f.r(170 + 18 * float(i % 8), 100 + 18 * float(i / 8), 17, 17),
                {uint8_t(40 * (i % 6)), uint8_t(7 * i), 90, 255});
       }
       f.fill(f.r(160, 90, 160, 130), {255, 255, 255, 50});
     },
     false, false, true},
    {"flat colours cut in the middle of the kept ones, with room and without",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), {60, 70, 80, 255});
       // Rows of opaque squares, each row crossed by a stroke meeting a few squares but not
       // the first nor the last kept, then a translucent mix over them all.
       for (int i = 0; i < 30; i++) {
         f.fill(f.r(10 + 30 * float(i % 10), 10 + 40 * float(i / 10), 24, 24), {uint8_t(8 * i), 90, uint8_t(200 - 5 * i), 255});
         if (i % 10 == 9) f.fill(f.r(75, 18 + 40 * float(i / 10), 100, 3), {250, 250, 250, 200});
       }
       f.fill(f.r(140, 20, 20, 150), {255, 0, 0, 255});
       f.fill(f.r(0, 0, 320, 220), {0, 0, 40, 90});
     },
     true, false, true},
    {"flat colours under ops their clip leaves out",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), {60, 70, 80, 255});
       f.fill(f.r(20, 20, 120, 80), {255, 255, 255, 120});
       // Inside a rounded clip, a card, a stroke and text-like bars wholly outside it.
       f.clip(f.r(10.5f, 120.25f, 100, 80), f.radii(12, 12, 12, 12), true);
       f.fill(f.r(180, 20, 120, 90), {200, 30, 30, 255}, f.radii(8, 8, 8, 8), true);
       f.fill(f.r(150, 130, 140, 2), {250, 250, 250, 200});
       f.s.Ops.push_back({.Kind = scene::OpShadow, .Rect = f.r(190, 150, 90, 40), .Radii = f.radii(6, 6, 6, 6),
                          .Color = {0, 0, 0, 40}, .Inset = true, .Cast = f.r(189, 149, 92, 42),
                          .CastRadii = f.radii(7, 7, 7, 7)});
       f.fill(f.r(30, 140, 60, 40), {0, 120, 255, 100});
       f.pop();
       f.fill(f.r(0, 0, 320, 220), {0, 0, 40, 90});
     },
     false, false, true},
    {"see-through cards with cells and a veil inside rounded clips",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), {246, 244, 251, 255});
       for (int i = 0; i < 2; i++) {
         const float x = 8 + 152.5f * float(i), y = 8 + 0.25f * float(i);
         f.fill(f.r(x, y, 145, 200), {255, 255, 255, 148}, f.radii(12, 12, 12, 12), true);
         f.clip(f.r(x + 1, y + 1, 143, 198), f.radii(11.5f, 11.5f, 11.5f, 11.5f), true);
         // Cells and text-like bars, the last rows in the clip's corners, and a clip that
         // holds nothing.
         for (int row = 0; row < 10; row++) {
           f.fill(f.r(x + 2 + 9 * float(row % 3), y + 38 + 16 * float(row), 10 + 2 * float(row), 16),
                  {uint8_t(20 * row), 90, 160, 255});
           f.fill(f.r(x + 70, y + 44 + 16 * float(row), 40, 2), {20, 20, 30, 230});
         }
         f.clip(f.r(x + 1, y + 32, 143, 167));
         f.pop();
         f.fill(f.r(x + 1, y + 32, 143, 167), {255, 255, 255, 71});
         // A second veil over the flat colours the first one left.
         f.fill(f.r(x + 1, y + 100, 143, 99), {0, 0, 0, 40}, f.radii(0, 0, 11.5f, 11.5f), true);
         f.pop();
       }
     },
     false, false, true},
    {"a group's tint over a card past the card's sharp inset ring",
     [](Frame& f) {
       f.fill(f.r(0, 0, 320, 220), {236, 236, 240, 255});
       // A card square at its foot, so that its interior reaches the rows of its edge there.
       f.fill(f.r(12, 8, 296, 204), {255, 255, 255, 255}, f.radii(12, 12, 0, 0), true);
       // The ring on the card's edge, its hole half a pixel in; then the card's clip and a
       // tint inside it reaching below the card, over rows the ring draws on.
       f.s.Ops.push_back({.Kind = scene::OpShadow, .Rect = f.r(12.5f, 8.5f, 295, 203),
                          .Radii = f.radii(11.5f, 11.5f, 0, 0), .Continuous = true, .Color = {0, 0, 0, 16},
                          .Inset = true, .Cast = f.r(12, 8, 296, 204), .CastRadii = f.radii(12, 12, 0, 0)});
       f.clip(f.r(12.5f, 8.5f, 295, 203), f.radii(11.5f, 11.5f, 0, 0), true);
       f.fill(f.r(36, 90, 248, 180), {0, 0, 0, 11}, f.radii(14, 14, 14, 14), true);
       f.pop();
     },
     true, false, true, true},
    {"flat colours after an effect",
     [](Frame& f) {
       f.s.Effects = {{.Effect = &f.mirror, .Blur = 4 * f.k}};
       f.fill(f.r(0, 0, 320, 220), {60, 70, 80, 255});
       f.fill(f.r(40, 40, 200, 100), {255, 255, 255, 50});
       f.s.Ops.push_back({.Kind = scene::OpEffect, .Rect = f.r(100, 120, 60, 60), .Start = 0});
       f.fill(f.r(90, 110, 100, 100), {255, 0, 0, 100});
       f.fill(f.r(70, 130, 100, 100), {0, 0, 0, 255});
       f.fill(f.r(60, 100, 100, 100), {0, 255, 0, 100});
     },
     true, false, true},
};

std::vector<uint8_t> bytes(const Image& img) { return {img.Pix.begin(), img.Pix.end()}; }

// Both switched back on whatever a test does.
struct Switches {
  explicit Switches(bool on) { set(on); }
  ~Switches() { set(true); }
  static void set(bool on) {
    setShadowCaching(on);
    setOcclusion(on);
    setFlatFolding(on);
  }
};

TEST(Reuse, FramesAreTheBytesOfFramesDrawnWithoutCachingOcclusionOrFolding) {
  for (const Case& c : cases) {
    for (float k : {1.0f, 2.0f}) {
      SCOPED_TRACE(c.name + " at scale " + std::to_string(int(k)));
      Frame f;
      f.k = k;
      f.s.Reset(int(320 * k), int(220 * k), {});
      c.build(f);
      std::vector<uint8_t> want;
      {
        Switches off(false);
        want = bytes(*testing::draw(f.s));
      }
      clearShadowCache();
      // Twice: the first frame makes the masks, the second blends them; in bands on the
      // helpers and through a renderer.
      EXPECT_EQ(bytes(*testing::draw(f.s)), want) << "first frame";
      EXPECT_EQ(bytes(*testing::draw(f.s)), want) << "second frame";
      Renderer r;
      r.Render(f.s);
      EXPECT_EQ(bytes(r.Image), want) << "renderer";
      if (c.hits) {
        EXPECT_GT(shadowCache().hits, 0u);
      }

      // The whole frame as one band, and whether anything was cut.
      if (!f.s.Effects.empty()) continue;
      scene::Differ d;
      d.Reach = 1;
      d.Diff(f.s);
      auto img = NewImage(f.s.Width, f.s.Height);
      scene::View view(f.s);
      bandRenderer br;
      br.render(img.get(), &view, {{0, 0}, {f.s.Width, f.s.Height}}, d.Bounds(), 0, int(f.s.Ops.size()), nullptr,
                nullptr);
      EXPECT_EQ(bytes(*img), want) << "one band";
      // Over the stale pixels of another frame: whatever the clear leaves out is stored over.
      std::fill(img->Pix.begin(), img->Pix.end(), uint8_t(0x5a));
      br.render(img.get(), &view, {{0, 0}, {f.s.Width, f.s.Height}}, d.Bounds(), 0, int(f.s.Ops.size()), nullptr,
                nullptr);
      EXPECT_EQ(bytes(*img), want) << "one band over stale pixels";
      EXPECT_EQ(br.cutOps > 0, c.cuts) << br.cutOps << " ops cut";
      EXPECT_EQ(br.flatSpans > 0, c.folds) << br.flatSpans << " spans of flat colour";
      if (c.tints) {
        EXPECT_FALSE(br.tints.empty()) << "no tint stored alone";
      }
    }
  }
}

TEST(Reuse, ShadowMasksStayWithinTheirBudgetAndAreMadeAgainAfterward) {
  clearShadowCache();
  auto frame = [](Frame& f, float w) {
    f.s.Reset(700, 520, {});
    f.shadow({60.5f, 40, w, 400}, {12, 12, 12, 12}, 60, 0, 0);
  };
  std::vector<uint8_t> first;
  {
    Frame f;
    frame(f, 300);
    first = bytes(*testing::draw(f.s));
  }
  size_t most = 0;
  for (int i = 1; i <= 80; i++) {
    Frame f;
    frame(f, 300 + float(i));
    testing::draw(f.s);
    most = std::max(most, shadowCache().bytes);
  }
  shadowCacheStats st = shadowCache();
  EXPECT_LE(most, size_t(16) << 20);
  EXPECT_LT(st.entries, 81u) << "old masks were dropped";
  EXPECT_GT(st.entries, 0u);
  EXPECT_EQ(st.misses, 81u);
  // The first mask is long gone: made again, the same bytes.
  Frame f;
  frame(f, 300);
  EXPECT_EQ(bytes(*testing::draw(f.s)), first);
  EXPECT_EQ(shadowCache().misses, 82u);
}

TEST(Reuse, ThreadsDrawingTheSameShadowsAtOnceGetTheSameBytes) {
  auto build = [](Frame& f) {
    f.s.Reset(640, 480, {});
    for (int i = 0; i < 6; i++) {
      f.shadow({20.5f + 100 * float(i), 30.25f, 90, 400}, {10, 10, 10, 10}, 24, 2, 4, i % 2 == 0);
    }
  };
  std::vector<uint8_t> want;
  {
    Switches off(false);
    Frame f;
    build(f);
    want = bytes(*testing::draw(f.s));
  }
  clearShadowCache();
  std::vector<std::vector<uint8_t>> got(3);
  std::vector<std::thread> ts;
  for (auto& g : got) {
    ts.emplace_back([&] {
      for (int n = 0; n < 4; n++) {
        Frame f;
        build(f);
        g = bytes(*testing::draw(f.s));
        if (g != want) return;
      }
    });
  }
  for (auto& t : ts) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

}  // namespace
}  // namespace vexa::raster

/*
 * Exercises content transitions without a real painter: a recording canvas notes each drawing call
 * together with the opacity and transform in force. contentWindow runs a frame on a clock advanced
 * by hand and then offers the element to contentText or contentIcon, as a painter would. A
 * transition therefore takes at least three paints to observe: one to record the first content,
 * one that notices the change at progress 0, and a later one with the blend under way. Expected
 * positions and opacities are computed from the progress read out of the element's record.
 */
#include "vexa/ui/content.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "vexa/ui/anim_test.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;

TEST(UIContentRoll, CommonEndsNeverSplitACharacter) {
  // The lengths are in bytes: "a€" is 1 + 3 = 4. For two equal strings the prefix takes everything
  // and the suffix must stay 0, or the same characters would be counted twice.
  struct row {
    const char *a, *b;
    size_t pre, suf;
  } rows[] = {
      {"$1,234", "$1,235", 5, 0},
      {"12 items", "13 items", 1, 6},
      {"9", "10", 0, 0},
      {"\xc3\xa9", "\xc3\xa8", 0, 0},  // é to è share their first byte
      {"a\xe2\x82\xac" "1", "a\xe2\x82\xac" "2", 4, 0},
      {"x\xc3\xa9", "y\xc3\xa9", 0, 2},
      {"same", "same", 4, 0},
  };
  for (const auto& r : rows) {
    auto [pre, suf] = commonEnds(r.a, r.b);
    EXPECT_EQ(pre, r.pre) << r.a << " -> " << r.b;
    EXPECT_EQ(suf, r.suf) << r.a << " -> " << r.b;
  }
}

// The painter as content transitions use it, recording what they draw.
struct recorder final : contentCanvas {
  struct op {
    std::string kind{};
    Rect r{};
    float x = 0, y = 0, opacity = 0;
    Color c{};
    // The address of the layout or media drawn, by which tests tell old content from new.
    const void* what = nullptr;
    Affine m{};
  };
  std::vector<op> ops;
  // Stands for the painter's count of full paints; contentStep relies on it rising by one between
  // consecutive paints.
  uint64_t paintCount = 1;
  float alpha = 1;
  Affine m;
  contentMedia svg, img;
  int frames = 0;

  uint64_t paints() override { return paintCount; }
  float opacity() override { return alpha; }
  void setOpacity(float o) override { alpha = o; }
  Affine transform() override { return m; }
  void setTransform(const Affine& t) override { m = t; }
  void pushClip(Rect r) override { ops.push_back({"clip", r}); }
  void popClip() override { ops.push_back({"pop"}); }
  void text(const laidText& tl, float x, float y, Color c, const textStyle&) override {
    ops.push_back({"text", {}, x, y, alpha, c, &tl, m});
  }
  void icon(const contentMedia& s, Rect box, float, Color c) override {
    ops.push_back({"icon", box, 0, 0, alpha, c, s.get(), m});
  }
  void picture(const node*, const contentMedia& s, Rect box, Color c) override {
    ops.push_back({"picture", box, 0, 0, alpha, c, s.get(), m});
  }
  void bitmap(const node*, const contentMedia& s, Rect box) override {
    ops.push_back({"bitmap", box, 0, 0, alpha, {}, s.get(), m});
  }
  // Any media counts as having pixels, since the test media are not real bitmaps.
  bool hasPixels(const contentMedia& s) override { return s != nullptr; }
  void image(const node*) override { ops.push_back({"image", {}, 0, 0, alpha, {}, img.get(), m}); }
  contentMedia svgOf(const node*) override { return svg; }
  contentMedia imageOf(const node*) override { return img; }
  Rect contentBox(const node* e) override { return Rect{e->x, e->y, e->w, e->h}; }
  void animationFrame() override { frames++; }
};

const Color ink{10, 20, 30, 255};

// A text (or icon) element with a content transition, painted after every frame.
struct contentWindow {
  std::string text = "12 items";
  ContentTransition ct{.Numeric = true};
  uint8_t kind = kindText;
  recorder p;
  bool painted = false;
  // The view captures this and reads the members at each frame, so tests change text or ct between
  // paints, and the object must stay where it was constructed.
  testing::window win{[this](Context& ctx) {
    node* n = ctx.runtime()->c.newElement(kind);
    n->ls.text = text;
    n->FontSize(14);
    setContentTransition(n, ct);
  }};

  // A frame after `after` and its paint: whether the transition drew the element.
  bool paint(base::Duration after, bool skipPaint = false) {
    win.clock.Advance(after);
    win.frame();
    p.ops.clear();
    // The frame ran but the element is not offered for drawing. Counting the paint anyway leaves a
    // gap of two before the next step.
    if (skipPaint) {
      p.paintCount++;
      return false;
    }
    // Looked up again after each frame rather than kept from an earlier one.
    node* e = win.rt.c.root->first;
    textStyle ts;
    ts.color = ink;
    // The icon box has its centre at (10, 10), the point the scaling must leave in place.
    painted = kind == kindText ? contentText(p, e, 10, 20, ts, false) : contentIcon(p, e, Rect{0, 0, 20, 20}, ink);
    p.paintCount++;
    return painted;
  }
  // Needs at least one earlier paint, which creates the record.
  float k() { return static_cast<float>(win.rt.c.root->first->st->motion->crec->k.value); }
};

// The clipped strips of a roll: left and right edge of each clip, the text's origin and opacity.
struct strip {
  float x0, x1, x, y, opacity;
  bool old;
};
std::vector<strip> strips(const recorder& p, const laidText* cur) {
  std::vector<strip> out;
  // Reads the operations in threes, as a roll emits them: clip, text, pop.
  for (size_t i = 0; i + 2 < p.ops.size(); i++) {
    if (p.ops[i].kind != "clip") continue;
    const auto& t = p.ops[i + 1];
    EXPECT_EQ(t.kind, "text");
    EXPECT_EQ(p.ops[i + 2].kind, "pop");
    // A layout other than the element's current one must be the outgoing text.
    out.push_back({p.ops[i].r.X, p.ops[i].r.X + p.ops[i].r.W, t.x, t.y, t.opacity, t.what != cur});
  }
  return out;
}

TEST(UIContentRoll, RollsOnlyTheChangedCharacters) {
  // At size 14 every character is 7 points wide and a line 17.5 tall (the fixed-advance
  // measurer).
  const float h = 17.5f, far = 100000;
  struct row {
    const char *from, *to;
    // In drawing order: the unchanged beginning if there is one, then the unchanged end.
    std::vector<std::array<float, 2>> newStrips;  // besides the rolling one
    std::array<float, 2> old, rolling;
    float slide;  // how far the unchanged end moves: the rolling strip's end trails by it
  } rows[] = {
      {"$1,234", "$1,235", {{10 - far, 45}}, {45, 52}, {45, 52}, 0},
      {"12 items", "13 items", {{10 - far, 17}, {24, 10 + far}}, {17, 24}, {17, 24}, 0},
      {"9", "10", {}, {10, 17}, {10, 24}, -7},
      {"\xc3\xa9", "\xc3\xa8", {}, {10, 17}, {10, 17}, 0},
  };
  for (const auto& r : rows) {
    contentWindow w;
    w.text = r.from;
    EXPECT_FALSE(w.paint(0ms)) << "the first paint never transitions";
    w.text = r.to;
    // This paint notices the change and starts the progress at 0, so the next one, 60 ms later,
    // catches it between the ends.
    w.paint(16ms);
    ASSERT_TRUE(w.paint(60ms)) << r.to;
    float k = w.k();
    ASSERT_GT(k, 0.05f);
    ASSERT_LT(k, 0.95f);
    // Fetched after the last paint, because strips tells old from new by comparing with the
    // current layout.
    const laidText* cur = w.win.rt.c.root->first->tl.get();
    std::vector<strip> s = strips(w.p, cur);
    // Two more than the unchanged ends: the outgoing middle and the incoming one.
    ASSERT_EQ(s.size(), r.newStrips.size() + 2) << r.to;
    size_t i = 0;
    for (; i < r.newStrips.size(); i++) {
      EXPECT_FLOAT_EQ(s[i].x0, r.newStrips[i][0]);
      EXPECT_FLOAT_EQ(s[i].x1, r.newStrips[i][1]);
      EXPECT_EQ(s[i].y, 20) << "unchanged ends stay put";
      EXPECT_EQ(s[i].opacity, 1);
      EXPECT_FALSE(s[i].old);
    }
    EXPECT_TRUE(s[i].old);
    EXPECT_FLOAT_EQ(s[i].x0, r.old[0]);
    EXPECT_FLOAT_EQ(s[i].x1, r.old[1]);
    // A full roll travels 0.6 of a line, 10.5 points here, so at k = 0.5 the old characters stand
    // 5.25 above the baseline position and the new ones 5.25 below it.
    EXPECT_FLOAT_EQ(s[i].y, 20 - k * 0.6f * h) << "the old characters leave upwards";
    EXPECT_FLOAT_EQ(s[i].opacity, 1 - k);
    i++;
    EXPECT_FALSE(s[i].old);
    EXPECT_FLOAT_EQ(s[i].x0, r.rolling[0]);
    // For "9" to "10" the right edge opens from 17 to 24: at k = 0.5 it is 24 - 3.5 = 20.5.
    EXPECT_FLOAT_EQ(s[i].x1, r.rolling[1] + r.slide * (1 - k));
    EXPECT_FLOAT_EQ(s[i].y, 20 + (1 - k) * 0.6f * h) << "the new ones rise from below";
    EXPECT_FLOAT_EQ(s[i].opacity, k);
    EXPECT_EQ(w.p.alpha, 1) << "the opacity is restored";
  }
}

TEST(UIContentRoll, ReducedMotionAndTwoLinesCrossFade) {
  // Each round has just one reason not to roll: reduced motion with a single line, or two lines
  // with motion allowed.
  for (bool twoLines : {false, true}) {
    contentWindow w;
    w.text = twoLines ? "12\nitems" : "12 items";
    testing::setReduceMotion(w.win, !twoLines);
    w.paint(0ms);
    w.text = twoLines ? "13\nitems" : "13 items";
    w.paint(16ms);
    ASSERT_TRUE(w.paint(50ms));
    float k = w.k();
    // A roll would record clips as well; a cross-fade is exactly the old text and the new.
    ASSERT_EQ(w.p.ops.size(), 2u) << "no strips";
    EXPECT_EQ(w.p.ops[0].kind, "text");
    EXPECT_FLOAT_EQ(w.p.ops[0].opacity, 1 - k);
    EXPECT_EQ(w.p.ops[0].x, 10) << "the old text where it was drawn";
    EXPECT_FLOAT_EQ(w.p.ops[1].opacity, k);
  }
}

TEST(UIContentTransition, SettlesWithTheDefaultSpring) {
  contentWindow w;
  w.ct.Numeric = false;
  w.paint(0ms);
  w.text = "changed";
  w.paint(16ms);
  int frames = 0;
  while (w.paint(16ms)) frames++;
  // The paint that ends the loop also advanced the clock by 16 ms but is not in frames, hence the
  // + 1.
  double seconds = (frames + 1) * 0.016;
  EXPECT_GT(seconds, 0.3);
  EXPECT_LT(seconds, 0.6) << "a 0.35 s spring resting on a thousandth";
  // Here the + 1 is a different paint: the one that noticed the change, before the loop began.
  EXPECT_EQ(w.p.frames, frames + 1) << "every changing paint asks for a frame";
  EXPECT_FALSE(w.win.rt.c.root->first->st->motion->crec->oldTL) << "the old layout is let go";
}

TEST(UIContentTransition, WhatCountsAsAChange) {
  contentWindow w;
  w.ct.Numeric = false;
  w.paint(0ms);
  EXPECT_FALSE(w.paint(16ms)) << "the same text again";
  w.text = "other";
  // The new text goes through a frame but not a paint, so the record misses it.
  w.paint(16ms, true);
  EXPECT_FALSE(w.paint(16ms)) << "a change while unpainted shows at once when painted again";
  w.text = "third";
  // Replaces the view with one that also disables animations, which makes contentStep put the
  // progress straight to 1.
  w.win.view = [&](Context& ctx) {
    ctx.DisableAnimations();
    node* n = ctx.runtime()->c.newElement(kindText);
    n->ls.text = w.text;
    n->FontSize(14);
    setContentTransition(n, w.ct);
  };
  EXPECT_FALSE(w.paint(16ms)) << "the instant frame shows the new text at once";

  contentWindow icons;
  icons.kind = kindIcon;
  // Equal values in separate objects, to show that identity decides and not content.
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(1);
  icons.p.svg = a;
  icons.paint(0ms);
  EXPECT_FALSE(icons.paint(16ms)) << "the same picture object";
  icons.p.svg = b;
  icons.paint(16ms);
  EXPECT_TRUE(icons.paint(16ms)) << "another object with the same content";
}

TEST(UIContentTransition, IconsShrinkOutAndGrowIn) {
  contentWindow w;
  w.kind = kindIcon;
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
  w.p.svg = a;
  w.paint(0ms);
  w.p.svg = b;
  w.paint(16ms);
  ASSERT_TRUE(w.paint(60ms));
  float k = w.k();
  ASSERT_EQ(w.p.ops.size(), 2u);
  // A transform that is not set leaves sizes alone, so it counts as scale 1.
  auto scaleOf = [](const Affine& m) { return m.Set ? m.A : 1.0f; };
  auto mapped = [](const Affine& m, float x, float y) { return m.Map(x, y); };
  EXPECT_EQ(w.p.ops[0].what, a.get());
  EXPECT_FLOAT_EQ(w.p.ops[0].opacity, 1 - k);
  EXPECT_FLOAT_EQ(scaleOf(w.p.ops[0].m), 1 - 0.5f * k);
  EXPECT_EQ(w.p.ops[1].what, b.get());
  EXPECT_FLOAT_EQ(scaleOf(w.p.ops[1].m), 0.5f + 0.5f * k);
  // Scaling about any other point would move the centre of the box, so mapping it to itself checks
  // the translations on both sides of the scale.
  Point c = mapped(w.p.ops[1].m, 10, 10);
  EXPECT_FLOAT_EQ(c.X, 10) << "about the centre of the box";
  EXPECT_FLOAT_EQ(c.Y, 10);
  EXPECT_FALSE(w.p.m.Set) << "the transform is restored";
}

}  // namespace
}  // namespace vexa::ui

/*
 * Plays the registered effects listed in finals() on engines without a display and checks what
 * they draw. Small tests first pin a shared background helper and the edge cases of two effects.
 * The large parameterised test then takes each name from finals(), generates a text with sample(),
 * plays it twice through play() and compares the runs. The engine that play() hands back is still
 * in its last state, so the test can hold the last frame's rows against the gradient that finals()
 * gives for that effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "lumorance/binarypath.h"
#include "lumorance/blackhole.h"
#include "lumorance/bouncyballs.h"
#include "lumorance/bubbles.h"
#include "lumorance/burn.h"
#include "lumorance/crumble.h"
#include "lumorance/decrypt.h"
#include "lumorance/emulator_test.h"
#include "lumorance/errorcorrect.h"
#include "lumorance/expand.h"
#include "lumorance/fireworks.h"
#include "lumorance/helpers.h"
#include "lumorance/highlight.h"
#include "lumorance/host.h"
#include "lumorance/laseretch.h"
#include "lumorance/matrix.h"
#include "lumorance/middleout.h"
#include "lumorance/orbittingvolley.h"
#include "lumorance/overflow.h"
#include "lumorance/pour.h"
#include "lumorance/print.h"
#include "lumorance/rain.h"
#include "lumorance/randomsequence.h"
#include "lumorance/registry.h"
#include "lumorance/rings.h"
#include "lumorance/scattered.h"
#include "lumorance/slice.h"
#include "lumorance/slide.h"
#include "lumorance/smoke.h"
#include "lumorance/spotlights.h"
#include "lumorance/spray.h"
#include "lumorance/swarm.h"
#include "lumorance/sweep.h"
#include "lumorance/synthgrid.h"
#include "lumorance/thunderstorm.h"
#include "lumorance/unstable.h"
#include "lumorance/tuffbaby.h"
#include "lumorance/vhstape.h"
#include "lumorance/waves.h"
#include "lumorance/wipe.h"

namespace lumorance {
namespace {

// Only the A has a background, so each handling mode is tried with a coloured particle over A, a
// coloured one over B and an uncoloured one over A. Only the first may take on the grey, and only
// in dynamic mode; an uncoloured particle has to keep empty colours.
TEST(EffectHelpersTest, CarryOverBackgrounds) {
  for (auto mode : {IgnoreExistingColors, AlwaysExistingColors, DynamicExistingColors}) {
    auto e = NewHostEngine("\x1b[48;2;32;32;32mA\x1b[0mB", {.Width = 5, .Height = 2, .existingColorHandling = mode},
                           1, 0.05);
    Terminal& t = e->terminal;
    Character* a = t.InputCharacters[0];
    Character* b = t.InputCharacters[1];
    t.SetCharacterVisibility(*a, true);
    t.SetCharacterVisibility(*b, true);
    ColorPair red = Fg({200, 0, 0});
    auto particle = [&](Coord at, bool coloured) {
      Character* p = t.AddCharacter("*", at);
      t.SetCharacterVisibility(*p, true);
      // Placed by hand, as no path moves the particle: it has to stand on the input character's
      // cell to count as being over it.
      p->motion.CurrentCoord = at;
      if (coloured) p->animation.SetAppearance("*", red, false);
      return p;
    };
    Character* overA = particle(a->InputCoord, true);
    Character* overB = particle(b->InputCoord, true);
    Character* plain = particle(a->InputCoord, false);
    carryAddedCharactersOverBackgrounds(*e);
    ColorPair onGrey = red;
    onGrey.Bg = {32, 32, 32};
    onGrey.HasBg = true;
    EXPECT_EQ(overA->animation.currentVisual->Colors, mode == DynamicExistingColors ? onGrey : red);
    EXPECT_EQ(overB->animation.currentVisual->Colors, red);
    EXPECT_EQ(plain->animation.currentVisual->Colors, ColorPair{});
    if (mode == DynamicExistingColors) {
      t.SetCharacterVisibility(*a, false);  // a hidden input character lends nothing
      carryAddedCharactersOverBackgrounds(*e);
      // The second call has to take back the grey lent by the first, not merely stop lending it.
      EXPECT_EQ(overA->animation.currentVisual->Colors, red);
    }
  }
}

TEST(EffectTest, EmptyTextAndVolleySizes) {
  auto e = NewHostEngine("", {.Width = 20, .Height = 6}, 1, 0.05);
  auto mid = NewMiddleout(DefaultMiddleoutConfig());
  ASSERT_TRUE(mid->Build(*e));
  EXPECT_FALSE(mid->Advance(*e));

  auto e2 = NewHostEngine("", {.Width = 20, .Height = 6}, 1, 0.05);
  auto vol = NewOrbittingVolley(DefaultOrbittingVolleyConfig());
  ASSERT_TRUE(vol->Build(*e2));
  EXPECT_TRUE(vol->Advance(*e2));  // the launchers still move
  EXPECT_TRUE(vol->Advance(*e2));  // hides them
  EXPECT_TRUE(e2->terminal.visible.empty());
  EXPECT_FALSE(vol->Advance(*e2));

  // The size never falls below 1 and saturates at INT_MAX where the product would not fit an int;
  // a NaN share counts as the smallest volley. Without these limits, converting such a double to
  // int would be undefined.
  EXPECT_EQ(OrbittingVolley::VolleySize(100, 0.03), 1);
  EXPECT_EQ(OrbittingVolley::VolleySize(1000, 0.03), 7);
  EXPECT_EQ(OrbittingVolley::VolleySize(1000, 1e300), INT_MAX);
  EXPECT_EQ(OrbittingVolley::VolleySize(1000, 1e10), INT_MAX);
  EXPECT_EQ(OrbittingVolley::VolleySize(1000, std::nan("")), 1);

  // A bad configuration fails Build with the gradient's error.
  auto cfg = DefaultMiddleoutConfig();
  cfg.FinalGradientSteps = {0};
  auto e3 = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(NewMiddleout(cfg)->Build(*e3).error().Message(), "gradient steps must be at least 1, got 0");
}

TEST(EffectTest, HorizontalMiddleoutLinesUpOnTheMiddleColumn) {
  auto cfg = DefaultMiddleoutConfig();
  cfg.expandDirection = ExpandHorizontal;
  auto e = NewHostEngine("ab\ncd", {.Width = 20, .Height = 6}, 1, 0.05);
  auto fx = NewMiddleout(cfg);
  ASSERT_TRUE(fx->Build(*e));
  while (e->ActiveCount() > 0) ASSERT_TRUE(fx->Advance(*e));
  // The loop stops as soon as nothing is active, before a further Advance could start the next
  // movement, so the characters are seen gathered on the middle column, each still in its own row.
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, (Coord{e->terminal.canvas.CenterColumn, c->InputCoord.Row}));
  }
}

// Builds a text that mixes bold coloured, background-coloured and plain cells by a fixed pattern,
// so equal sizes give equal texts. For one row of five columns only column 3 meets the first test:
// it becomes a bold d with red 30, between plain a, b, c and e. The product r * c is 0 throughout
// row 0, so backgrounds start in row 1, with an F at column 5.
std::string sample(int rows, int cols) {
  std::string s;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      if ((r + c) % 7 == 3) {
        s += "\x1b[1;38;2;" + std::to_string(10 * c % 256) + ";90;200m" + char('a' + (r + c) % 26) + "\x1b[0m";
      } else if ((r * c) % 11 == 5) {
        s += "\x1b[48;2;40;40;40m" + std::string(1, char('A' + c % 26)) + "\x1b[49m";
      } else {
        s += char('a' + (r * 3 + c) % 26);
      }
    }
    s += '\n';
  }
  return s;
}

// Plays an effect to its end; the frames and how many there were.
struct Played {
  std::vector<std::string> frames;
  bool ended = false;
  // Kept with the frames so that the characters and the last frame's rows can still be looked at
  // after the run.
  std::unique_ptr<Engine> engine;
};

// With inEmulator, every frame is also checked in our emulator against the rows it came from.
Played play(const std::string& name, const std::string& text, int w, int h, ExistingColorHandling mode,
         uint64_t seed, int bound, bool inEmulator = false) {
  Played run;
  auto d = Lookup(name);
  // Fill characters are asked for only when the registry entry says the effect needs them.
  run.engine = NewHostEngine(
      text, {.Width = w, .Height = h, .existingColorHandling = mode, .MakeFillCharacters = d->NeedsFillCharacters},
      seed, 1.0 / 60);
  auto fx = d->New();
  EXPECT_TRUE(fx->Build(*run.engine));
  // The bound keeps an effect that never finishes from hanging the test: ended then stays false
  // and the caller reports it. The call that returns false adds no frame, so the last one stored
  // is from the last successful step.
  for (int i = 0; i < bound; i++) {
    if (!fx->Advance(*run.engine)) {
      run.ended = true;
      break;
    }
    run.frames.push_back(run.engine->Frame());
    if (inEmulator) {
      // The rows belong to the frame just written, so they have to be compared before the next
      // Advance.
      expectFrameInEmulator(run.frames.back(), run.engine->FrameRows(), w, h);
      // HasFailure looks at the whole test so far, so after a failure at one size the later
      // emulated runs check just their first frame.
      if (::testing::Test::HasFailure()) inEmulator = false;  // one broken frame is enough to show
    }
  }
  return run;
}

// The final gradient each effect ends on, computed here from its defaults.
struct Final {
  std::vector<Color> stops;
  std::vector<int> steps;
  GradientDirection direction;
};

// Also the list of effects under test: effectNames() takes its names from here, so an effect
// without an entry is not run. The map is built on the first call and shared afterwards.
const std::map<std::string, Final>& finals() {
  // Works for each config whose three gradient fields have these names; synthgrid names them
  // differently and is spelled out below.
  auto finalOf = [](const auto& cfg) {
    return Final{cfg.FinalGradientStops, cfg.FinalGradientSteps, cfg.FinalGradientDirection};
  };
  static const std::map<std::string, Final> all = {
      {"binarypath", finalOf(DefaultBinaryPathConfig())},
      {"crumble", finalOf(DefaultCrumbleConfig())},
      {"fireworks", finalOf(DefaultFireworksConfig())},
      {"bubbles", finalOf(DefaultBubblesConfig())},
      {"bouncyballs", finalOf(DefaultBouncyBallsConfig())},
      {"middleout", finalOf(DefaultMiddleoutConfig())},
      {"orbittingvolley", finalOf(DefaultOrbittingVolleyConfig())},
      {"decrypt", finalOf(DefaultDecryptConfig())},
      {"errorcorrect", finalOf(DefaultErrorCorrectConfig())},
      {"expand", finalOf(DefaultExpandConfig())},
      {"highlight", finalOf(DefaultHighlightConfig())},
      {"blackhole", finalOf(DefaultBlackholeConfig())},
      {"burn", finalOf(DefaultBurnConfig())},
      {"laseretch", finalOf(DefaultLaserEtchConfig())},
      {"matrix", finalOf(DefaultMatrixConfig())},
      {"rain", finalOf(DefaultRainConfig())},
      {"randomsequence", finalOf(DefaultRandomSequenceConfig())},
      {"scattered", finalOf(DefaultScatteredConfig())},
      {"slice", finalOf(DefaultSliceConfig())},
      {"overflow", finalOf(DefaultOverflowConfig())},
      {"pour", finalOf(DefaultPourConfig())},
      {"print", finalOf(DefaultPrintConfig())},
      {"rings", finalOf(DefaultRingsConfig())},
      {"slide", finalOf(DefaultSlideConfig())},
      {"smoke", finalOf(DefaultSmokeConfig())},
      {"spotlights", finalOf(DefaultSpotlightsConfig())},
      {"spray", finalOf(DefaultSprayConfig())},
      {"swarm", finalOf(DefaultSwarmConfig())},
      {"sweep", finalOf(DefaultSweepConfig())},
      {"synthgrid", Final{DefaultSynthGridConfig().TextGradientStops, DefaultSynthGridConfig().TextGradientSteps,
                          DefaultSynthGridConfig().TextGradientDirection}},
      {"thunderstorm", finalOf(DefaultThunderstormConfig())},
      {"unstable", finalOf(DefaultUnstableConfig())},
      {"tuffbaby", finalOf(DefaultTuffBabyConfig())},
      {"vhstape", finalOf(DefaultVhsTapeConfig())},
      {"waves", finalOf(DefaultWavesConfig())},
      {"wipe", finalOf(DefaultWipeConfig())},
  };
  return all;
}

// One run per effect, so the effects play side by side.
class EffectRun : public testing::TestWithParam<std::string> {};

TEST_P(EffectRun, ReplaysEndsAndSettlesInFinalColours) {
  const std::string name = GetParam();
  const Final& fin = finals().at(name);
  struct Size {
    int textRows, textCols, w, h;
  } sizes[] = {{1, 5, 20, 6}, {6, 30, 80, 24}, {20, 100, 120, 30}};
  for (const Size& sz : sizes) {
    for (auto mode : {IgnoreExistingColors, DynamicExistingColors, AlwaysExistingColors}) {
      SCOPED_TRACE(testing::Message() << name << " " << sz.textCols << "x" << sz.textRows << " mode " << int(mode));
      std::string text = sample(sz.textRows, sz.textCols);
      // Every frame of the small size, and of the middle size in colour, also goes through the
      // emulator.
      const bool emulate = sz.w == 20 || (sz.w == 80 && mode == DynamicExistingColors);
      Played a = play(name, text, sz.w, sz.h, mode, 77, 5000, emulate);
      // Same text, mode and seed, so the frames must match byte for byte; a draw from outside the
      // engine's seeded generator would tend to show up here.
      Played b = play(name, text, sz.w, sz.h, mode, 77, 5000);
      EXPECT_TRUE(a.ended);
      EXPECT_EQ(a.frames, b.frames);
      // Error correct shows nothing on a text too short for a pair.
      if (name != "errorcorrect" || sz.textRows * sz.textCols >= 10) {
        ASSERT_FALSE(a.frames.empty());
      }

      // The last frame shows every input symbol at its place in its final colours.
      Engine& en = *a.engine;
      auto fg = buildFinalGradient(en, fin.stops, fin.steps, fin.direction);
      ASSERT_TRUE(fg);
      const auto& rows = en.FrameRows();
      for (Character* c : en.terminal.InputCharacters) {
        // Rows are stored from the top down while Row counts upwards, and columns start at 1. With
        // Top 6, a character at Column 3, Row 4 is found at rows[2][2].
        const CharacterVisual* v = rows[size_t(en.terminal.canvas.Top - c->InputCoord.Row)][size_t(c->InputCoord.Column - 1)];
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Symbol, c->InputSymbol);
        // Always mode ends on the text's own colours, whatever the gradient; the other two modes
        // leave the choice to finalColors.
        ColorPair want = mode == AlwaysExistingColors ? c->animation.InputColors : finalColors(en, *c, *fg);
        if (name == "spotlights" && mode == IgnoreExistingColors) {
          // The last beam, centred with the widest radius, leaves its edge faded.
          const Canvas& cv = en.terminal.canvas;
          // Repeats the beam's falloff: full brightness up to 0.7 of the radius, then a linear
          // fade held at 0.2 or above. If the larger of Top and Right is 20, the radius is 13 and
          // the fade starts at 9.1; a character at distance 11.05 is half as bright, since 1.95 /
          // 3.9 is 0.5.
          const double radius = std::floor(std::max(cv.Top, cv.Right) / 1.5);
          const double d = FindLengthOfLine(cv.Center, c->InputCoord, true);
          if (d > 0.7 * radius) want.Fg = AdjustColorBrightness(want.Fg, std::max(0.2, 1 - (d - 0.7 * radius) / (0.3 * radius)));
        }
        EXPECT_EQ(v->Colors, want) << c->InputSymbol << " at " << c->InputCoord.Column << "," << c->InputCoord.Row;
      }
      // Added characters are gone at the end, but for error correct's background ghosts
      // under the text and overflow's copies, which scrolled on past the top.
      for (Character* c : en.terminal.AddedCharacters) {
        if (name == "errorcorrect") {
          EXPECT_EQ(c->Layer, -1);
        } else if (name == "overflow") {
          // Such copies may still be marked visible; what counts is that they lie above the
          // canvas, where no row is drawn.
          EXPECT_GT(c->motion.CurrentCoord.Row, en.terminal.canvas.Top);
        } else {
          EXPECT_FALSE(c->IsVisible);
        }
      }
    }
  }
}

std::vector<std::string> effectNames() {
  std::vector<std::string> names;
  for (const auto& [name, fin] : finals()) names.push_back(name);
  return names;
}

// The effect's name becomes the end of the test's name, so one effect can be picked with a filter.
// GoogleTest accepts only letters, digits and underscores there, which limits the keys of
// finals().
INSTANTIATE_TEST_SUITE_P(Effects, EffectRun, testing::ValuesIn(effectNames()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace lumorance

// Tuffbaby: the built-in clip, sampling it onto a canvas, the choice of characters, the
// clip's timing and tones, and the errors.

#include "lumorance/tuffbaby.h"

#include <gtest/gtest.h>

#include <set>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(TuffBabyTest, TheClipIsFiftyFiveFramesOfToneLevels) {
  const auto& frames = tuffFrames();
  ASSERT_EQ(frames.size(), 55u);
  std::set<std::string> distinct;
  for (const tuffFrame& f : frames) {
    std::string all;
    for (std::string_view line : f) {
      ASSERT_EQ(line.size(), 72u);
      for (char c : line) ASSERT_TRUE(c == '.' || (c >= '1' && c <= '5')) << int(c);
      all += line;
    }
    distinct.insert(all);
  }
  // Identical frames collapse in the set, so the count is of different pictures rather than of
  // frames.
  EXPECT_GT(distinct.size(), 20u);  // it moves
  EXPECT_EQ(&tuffFrames(), &frames);  // decoded once
}

// The frame returned is made of views into the static store, so it is good only until the next
// call. Lines are padded with ground or cut to 72 characters and the grid to 36 lines, which lets
// a case spell out just its top left corner.
tuffFrame gridOf(const std::vector<std::string>& lines) {
  static std::vector<std::string> keep;
  keep = lines;
  keep.resize(36, std::string(72, '.'));
  for (auto& l : keep) l.resize(72, '.');
  tuffFrame f;
  for (size_t i = 0; i < 36; i++) f[i] = keep[i];
  return f;
}

// A cell counts as inked from half coverage up, and its level is then the mean of the inked bytes
// alone. With "5." over "1." two of four are inked, so the level is (5 + 1) / 2 = 3 and not 6 / 4.
TEST(TuffBabyTest, SamplingCoverageAndMeanTone) {
  // Drawn 36 x 18, each output cell reads a 2 x 2 block.
  struct Case {
    std::vector<std::string> lines;
    int level;
  } cases[] = {
      {{"55", "55"}, 5},
      {{"5.", ".."}, 0},    // a quarter inked
      {{"5.", "1."}, 3},    // exactly half: the mean of 5 and 1
      {{"12", ".."}, 2},    // 1.5 rounds half up
      {{"11", "12"}, 1},    // 1.25
      {{"..", ".."}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tuffSample(gridOf(c.lines), 0, 0, 36, 18), c.level) << c.lines[0] << "/" << c.lines[1];
  // At full size a cell reads its own byte; past the right edge the block is clipped.
  tuffFrame g = gridOf({std::string(71, '.') + "4"});
  // At 72 x 36 each block is a single byte, so column 71 finds the 4 and its neighbour finds
  // ground.
  EXPECT_EQ(tuffSample(g, 71, 0, 72, 36), 4);
  EXPECT_EQ(tuffSample(g, 70, 0, 72, 36), 0);
  // One cell here stands for the whole grid of 2592 bytes, and one inked byte is far short of
  // half.
  EXPECT_EQ(tuffSample(g, 0, 0, 1, 1), 0);
}

// Coordinates start at 1 and rows count upwards, so Top equals the height. The text bounds are
// left at their defaults.
Canvas canvas(int width, int height) {
  Canvas cv;
  cv.Top = height, cv.Right = width, cv.Bottom = 1, cv.Left = 1, cv.Width = width, cv.Height = height;
  return cv;
}

TEST(TuffBabyTest, LayoutScalesAndCentresThePicture) {
  const auto& frames = tuffFrames();
  {
    Canvas cv = canvas(72, 36);
    auto cells = TuffBaby::layout(cv);
    ASSERT_FALSE(cells.empty());
    for (const tuffCell& c : cells) {
      for (size_t f = 0; f < 55; f++) {
        char b = frames[f][size_t(36 - c.coord.Row)][size_t(c.coord.Column - 1)];
        ASSERT_EQ(c.tones[f], b == '.' ? 0 : b - '0');
      }
    }
  }
  Canvas cv = canvas(80, 24);
  auto cells = TuffBaby::layout(cv);
  ASSERT_FALSE(cells.empty());
  // These starting values make the order check pass for the first cell, whatever its place.
  int prevRow = 1000, prevCol = 0;
  for (const tuffCell& c : cells) {
    // Height is the limit here: 24 rows allow 72 * 24 / 36 = 48 columns. Centring them in 80
    // leaves 16 on each side, hence columns 17 to 64.
    EXPECT_GE(c.coord.Column, 17);
    EXPECT_LE(c.coord.Column, 64);
    EXPECT_GE(c.coord.Row, 1);
    EXPECT_LE(c.coord.Row, 24);
    EXPECT_TRUE(c.coord.Row < prevRow || (c.coord.Row == prevRow && c.coord.Column > prevCol));  // top first
    prevRow = c.coord.Row, prevCol = c.coord.Column;
    bool covered = false;
    for (uint8_t t : c.tones) covered = covered || t != 0;
    EXPECT_TRUE(covered);
    // Frame 7 is a spot check that layout and tuffSample agree once the margin of 16 columns is
    // taken off and the rows are turned over.
    EXPECT_EQ(c.tones[7], tuffSample(frames[7], c.coord.Column - 17, 24 - c.coord.Row, 48, 24));
  }
}

// An exit lies one cell beyond the canvas: column 0 or 41, row 0 or 11 for this 40 x 10 one. The
// other coordinate stays as it was.
TEST(TuffBabyTest, NearestExitCountsRowsDouble) {
  Canvas cv = canvas(40, 10);
  struct Case {
    Coord at, exit;
  } cases[] = {
      {{3, 5}, {0, 5}},    // left is nearest
      {{38, 5}, {41, 5}},  // right
      {{20, 2}, {20, 0}},  // down: 2 rows count 2
      {{20, 9}, {20, 11}}, // up
      {{3, 2}, {0, 2}},    // left and down tie at 2: left wins
  };
  for (const Case& c : cases) EXPECT_EQ(TuffBaby::tuffNearestExit(cv, c.at), c.exit) << c.at.Column << "," << c.at.Row;
}

// No newline follows the last row, so lines(2, 3, 'x') gives "xxx\nxxx" and the text has exactly
// the rows asked for.
std::string lines(int rows, int cols, char ch) {
  std::string s;
  for (int r = 0; r < rows; r++) s += std::string(size_t(cols), ch) + (r + 1 < rows ? "\n" : "");
  return s;
}

// The 1200 characters match the 60 x 20 canvas cell for cell, so there are enough for any picture
// that fits and no filler is needed.
TEST(TuffBabyTest, ManyCharactersFillEveryCellAndTheRestLeave) {
  auto e = NewHostEngine(lines(20, 60, 'x'), {.Width = 60, .Height = 20}, 3, 1.0 / 60);
  TuffBaby fx(DefaultTuffBabyConfig());
  ASSERT_TRUE(fx.Build(*e));
  EXPECT_TRUE(fx.added().empty());
  ASSERT_FALSE(fx.placed().empty());
  // Each input character ends up either placed or parked; none is dropped or counted twice.
  EXPECT_EQ(fx.placed().size() + fx.parked().size(), e->terminal.InputCharacters.size());
  // The chosen characters keep their reading order across the cells.
  for (size_t i = 1; i < fx.placed().size(); i++) {
    Coord a = fx.placed()[i - 1].ch->InputCoord, b = fx.placed()[i].ch->InputCoord;
    EXPECT_TRUE(a.Row > b.Row || (a.Row == b.Row && a.Column < b.Column));
  }
}

TEST(TuffBabyTest, FewCharactersGetFillersThatGoAwayAtTheEnd) {
  for (const char* text : {"Hi there", "   "}) {
    SCOPED_TRACE(text);
    auto e = NewHostEngine(text, {.Width = 40, .Height = 12}, 5, 1.0 / 60);
    TuffBaby fx(DefaultTuffBabyConfig());
    ASSERT_TRUE(fx.Build(*e));
    ASSERT_FALSE(fx.added().empty());
    EXPECT_EQ(fx.placed().size(), fx.added().size() + e->terminal.InputCharacters.size() - fx.parked().size());
    std::vector<std::string> symbols;
    for (Character* c : fx.added()) {
      // A filler's input cell is off the canvas, as it has no place in the text to return to.
      EXPECT_FALSE(e->terminal.canvas.CoordIsInCanvas(c->InputCoord));
      if (symbols.size() < 5) symbols.push_back(c->InputSymbol);
    }
    // Fillers repeat the text's own symbols with the blank skipped. A text of blanks has none to
    // offer, so the letters of "tuff" are used, starting again after the fourth.
    if (std::string(text) == "   ") {
      EXPECT_EQ(symbols, (std::vector<std::string>{"t", "u", "f", "f", "t"}));
    } else {
      EXPECT_EQ(symbols, (std::vector<std::string>{"H", "i", "t", "h", "e"}));
    }
    // The cap turns an effect that never finishes into a failure instead of a hang.
    int frames = 0;
    while (fx.Advance(*e)) ASSERT_LT(++frames, 20000);
    for (Character* c : fx.added()) EXPECT_FALSE(c->IsVisible);
  }
}

// The engine runs at 60 frames a second and the clip at 10, so each picture stays for 60 / 10 = 6
// advances.
TEST(TuffBabyTest, EachClipFrameLastsSixFramesAndBrightTonesAreBold) {
  auto e = NewHostEngine(lines(12, 40, 'o'), {.Width = 40, .Height = 12}, 2, 1.0 / 60);
  TuffBaby fx(DefaultTuffBabyConfig());
  ASSERT_TRUE(fx.Build(*e));
  int calls = 0;
  while (fx.phase() != TuffBaby::tuffPlaying) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 20000);
  }
  std::vector<int> changes;  // advances between clip frames
  int last = fx.frame(), since = 0, played = 0;
  bool checkedTones = false;
  while (fx.phase() == TuffBaby::tuffPlaying) {
    ASSERT_TRUE(fx.Advance(*e));
    played++;
    since++;
    if (fx.frame() != last) {
      changes.push_back(since);
      since = 0;
      last = fx.frame();
    }
    // One look at frame 10 is enough, since the tones of a placement are fixed per clip frame.
    if (!checkedTones && fx.frame() == 10) {
      for (const auto& p : fx.placed()) {
        int level = p.tones[10];
        // Level 0 hides the character. The others start from 1, so level 5 is read from Tones[4].
        EXPECT_EQ(p.ch->IsVisible, level > 0);
        if (level == 0) continue;
        const CharacterVisual* v = p.ch->animation.currentVisual;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Bold, level >= 4);
        EXPECT_EQ(v->Colors.Fg, DefaultTuffBabyConfig().Tones[size_t(level - 1)]);
      }
      checkedTones = true;
    }
  }
  EXPECT_TRUE(checkedTones);
  // One run through 55 frames has 54 changes. The lower bound keeps the loop below from passing on
  // an almost empty list.
  ASSERT_GE(changes.size(), 50u);
  // The first entry is skipped because it is counted from where the loop began to watch, not from
  // a change of frame.
  for (size_t i = 1; i < changes.size(); i++) EXPECT_EQ(changes[i], 6) << i;
  // 55 frames at 10 a second last 5.5 seconds, or 330 advances; the tolerance allows about 6
  // either way.
  EXPECT_NEAR(played / 60.0, 5.5, 0.1);
}

TEST(TuffBabyTest, NoLoopsGoesHomeAfterThePose) {
  auto cfg = DefaultTuffBabyConfig();
  cfg.Loops = 0;
  cfg.PoseFrames = 3;
  auto e = NewHostEngine(lines(6, 30, 'z'), {.Width = 40, .Height = 12}, 2, 1.0 / 60);
  TuffBaby fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  while (fx.phase() == TuffBaby::tuffGathering) ASSERT_TRUE(fx.Advance(*e));
  int posing = 0;
  while (fx.phase() == TuffBaby::tuffPosing) {
    ASSERT_TRUE(fx.Advance(*e));
    posing++;
  }
  // The count includes the advance that leaves the phase: three stay in the pose and the fourth
  // moves on.
  EXPECT_EQ(posing, 4);
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(fx.phase(), TuffBaby::tuffGoingHome);
  // With no loops the clip never steps off its first frame.
  EXPECT_EQ(fx.frame(), 0);
}

TEST(TuffBabyTest, Errors) {
  auto cfg = DefaultTuffBabyConfig();
  // toneColor indexes Tones by level - 1 with no check of its own, so a list of the wrong length
  // has to be refused in Build.
  cfg.Tones.pop_back();
  auto e = NewHostEngine("abc", {.Width = 40, .Height = 12}, 1, 1.0 / 60);
  auto st = TuffBaby(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "lumorance: tuffbaby needs exactly 5 tones, got 4");
  auto tiny = NewHostEngine("a", {.Width = 1, .Height = 1}, 1, 1.0 / 60);
  auto small = TuffBaby(DefaultTuffBabyConfig()).Build(*tiny);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().Message(), "lumorance: the canvas is too small to hold the picture");
}

}  // namespace
}  // namespace lumorance

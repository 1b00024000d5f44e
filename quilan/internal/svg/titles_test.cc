/*
 * Checks title placement and the fitting rules with a measurer of fixed width and with fake
 * drawings that return nothing but a width. The tests record how often and with what arguments the
 * callbacks run, since needless drawing would not show in the result.
 */
#include "quilan/internal/svg/titles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quilan::svg {
namespace {

// Every character is 10 wide.
class Fixed : public text::TextMeasurer {
 public:
  // Size and style are ignored, so a bold title of 30 characters measures 300 whatever the font
  // size.
  double Width(std::string_view text, double, int) const override { return 10.0 * double(text.size()); }
};

// A rendering with a width alone, which is all the fitting functions look at.
types::Rendered wide(double w) {
  types::Rendered r;
  r.Width = w;
  return r;
}

TEST(TitlesTest, WithTitle) {
  auto m = std::make_shared<Fixed>();
  Titled same = WithTitle("", m, 16, 8, 200, 100, {"<g/>"});
  EXPECT_EQ(same.Width, 200);
  EXPECT_EQ(same.Height, 100);
  EXPECT_EQ(same.Content, std::vector<std::string>{"<g/>"});

  std::string title(30, 'x');  // 300 wide
  Titled t = WithTitle(title, m, 16, 8, 200, 100, {"<g/>"});
  // The same label is laid out again because its height comes from the layout; the expected total
  // is built from it.
  text::Label l = TitleLabel(title, m, 16, 4000);
  EXPECT_EQ(l.Width, 300);
  EXPECT_EQ(t.Width, 316);
  EXPECT_EQ(t.Height, std::ceil(100 + l.Height + 12));
  ASSERT_EQ(t.Content.size(), 3u);
  EXPECT_NE(t.Content[0].find(" class=\"orvy-title\" font-weight=\"var(--_tw)\""), std::string::npos) << t.Content[0];
  // The shift to the right is (316 - 200) / 2; the downward one is left open as it depends on the
  // label height.
  EXPECT_NE(t.Content[0].find("<g transform=\"translate(58,"), std::string::npos) << t.Content[0];
  EXPECT_EQ(t.Content[1], "<g/>");
  EXPECT_EQ(t.Content[2], "</g>");
}

TEST(TitlesTest, Room) {
  types::RenderOptions o;
  EXPECT_EQ(TitleRoom(o), 4000);
  EXPECT_EQ(CapWidth(o, 500, 200, 50), 500);
  o.MaxWidth = 150;
  o.Padding = 40;
  // 150 - 2 * 40 leaves 70, which is raised to the floor of 80.
  EXPECT_EQ(TitleRoom(o), 80);
  o.MaxWidth = 300;
  EXPECT_EQ(CapWidth(o, 500, 200, 50), 250);
  // The floor of 200 is lowered to the natural 150.
  EXPECT_EQ(CapWidth(o, 150, 200, 50), 150);
  o.MaxWidth = 0;
  EXPECT_EQ(TitleRoom(o), 4000);
}

TEST(TitlesTest, FitWidth) {
  types::RenderOptions o;
  int calls = 0;
  auto tooWide = [&](double, bool) {
    ++calls;
    return wide(1000);
  };
  // With no limit set, a wide result is taken as it is.
  FitWidth(o, 800, 100, tooWide);
  EXPECT_EQ(calls, 1);

  o.MaxWidth = 500;
  calls = 0;
  std::vector<std::pair<double, bool>> seen;
  types::Rendered r = FitWidth(o, 2000, 100, [&](double natural, bool tight) {
    ++calls;
    seen.push_back({natural, tight});
    return wide(1000);
  });
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(r.Width, 1000);
  // Two draws at the full width, loose and tight, then three reductions by the excess of 500.
  EXPECT_EQ(seen, (std::vector<std::pair<double, bool>>{{2000, false}, {2000, true}, {1500, true}, {1000, true}, {500, true}}));

  // The first reduction reaches the least width: three calls.
  calls = 0;
  FitWidth(o, 800, 400, [&](double, bool) {
    ++calls;
    return wide(1000);
  });
  // 800 - 500 = 300 is raised to the least width of 400, after which nothing is left to reduce.
  EXPECT_EQ(calls, 3);

  // A drawing that fits stops at once.
  calls = 0;
  FitWidth(o, 800, 100, [&](double natural, bool) {
    ++calls;
    return wide(natural);
  });
  // 800 is drawn loose and tight; taking off the excess of 300 gives 500, which fits.
  EXPECT_EQ(calls, 3);
}

TEST(TitlesTest, TurnAndTighten) {
  types::RenderOptions o;
  std::vector<bool> turns;
  // Builds a callback that notes each flag it is given, so the order of calls can be compared.
  auto draw = [&](double straight, double turned) {
    return [&turns, straight, turned](bool t) {
      turns.push_back(t);
      return wide(t ? turned : straight);
    };
  };
  o.MaxWidth = 700;
  // 700 is too narrow for 900 but not below the default breakpoint of 640, so no turned drawing is
  // tried.
  EXPECT_EQ(TurnToFit(o, draw(900, 300)).Width, 900);
  EXPECT_EQ(turns, std::vector<bool>{false});
  turns.clear();
  o.MaxWidth = 500;
  EXPECT_EQ(TurnToFit(o, draw(900, 300)).Width, 300);
  // Equal widths: the turned drawing is made but not chosen.
  EXPECT_EQ(TurnToFit(o, draw(900, 900)).Width, 900);
  EXPECT_EQ(turns, (std::vector<bool>{false, true, false, true}));
  turns.clear();
  o.AutoDirection = false;
  TurnToFit(o, draw(900, 300));
  EXPECT_EQ(turns, std::vector<bool>{false});
  turns.clear();
  o.AutoDirection.reset();
  o.DirectionBreakpoint = 400;
  // The limit of 500 is above the breakpoint of 400 set here.
  EXPECT_EQ(TurnToFit(o, draw(900, 300)).Width, 900);

  turns.clear();
  EXPECT_EQ(Tighten(o, draw(900, 600)).Width, 600);
  EXPECT_EQ(Tighten(o, draw(400, 300)).Width, 400);
  // The second drawing fits at once, so it adds a single false.
  EXPECT_EQ(turns, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace quilan::svg

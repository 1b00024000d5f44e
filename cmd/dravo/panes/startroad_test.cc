// The empty state's start cards as a person sees them on an X server of the test's own, with
// openbox and the stand-in daemon, at the window's usual widths: in the pixels of each card
// the label stands whole (it does not end in an ellipsis) and apart from its key caps, and
// the cards keep to the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// A stretch of columns of a card that hold ink.
struct run {
  int from = 0, to = 0;  // inclusive
};

bool differs(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
}

// The card's content right of its icon tile, as stretches of inked columns; gaps narrower
// than 8 pixels (between letters and words) join them. Its fill is read inside its padding.
std::vector<run> inkRuns(const shot& s, const RectF& card) {
  const int x0 = static_cast<int>(card.X) + 16 + 28 + 6, x1 = static_cast<int>(card.X + card.W) - 4;
  const int y0 = static_cast<int>(card.Y) + 8, y1 = static_cast<int>(card.Y + card.H) - 8;
  const auto fill = s.at(static_cast<int>(card.X) + 8, static_cast<int>(card.Y + card.H / 2));
  std::vector<run> out;
  int gap = 1000;
  for (int x = x0; x <= x1 && x < s.w; ++x) {
    bool ink = false;
    for (int y = y0; y <= y1 && y < s.h; ++y) ink = ink || differs(s.at(x, y), fill);
    if (!ink) {
      gap++;
      continue;
    }
    if (gap < 8 && !out.empty()) {
      out.back().to = x;
    } else {
      out.push_back({x, x});
    }
    gap = 0;
  }
  return out;
}

// The rows holding ink in the columns from..to of the card.
std::pair<int, int> inkRows(const shot& s, const RectF& card, int from, int to) {
  const auto fill = s.at(static_cast<int>(card.X) + 8, static_cast<int>(card.Y + card.H / 2));
  int top = 1 << 20, bottom = -1;
  for (int x = from; x <= to; ++x) {
    for (int y = static_cast<int>(card.Y) + 8; y <= static_cast<int>(card.Y + card.H) - 8; ++y) {
      if (differs(s.at(x, y), fill)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return {top, bottom};
}

// The start card with that label: the sidebar has a button of the same name.
RectF cardLabelled(const std::string& label) {
  for (const RectF& b : allBounds(label)) {
    if (b.H > 60 && b.H < 68) return b;
  }
  return {};
}

TEST(StartRoad, TheStartCardsStandWholeAtTheUsualWidths) { vexa::gtkb::testing::runOnDisplay("StartRoadCards", true); }
TEST(DesktopScenario, DISABLED_StartRoadCards) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::vector<std::string> labels = ask<std::vector<std::string>>([] {
      return std::vector<std::string>{loc::EmptyCardAgent(), loc::EmptyCardFolder(), loc::EmptyCardMachine(),
                                      loc::EmptyCardResume()};
    });
    for (int width : {1280, 1180, 1024, 900}) {
      SCOPED_TRACE("a window " + std::to_string(width) + " wide");
      const std::string window = r.sized(a, width, 800);
      ASSERT_TRUE(waitFor([&] { return shows(loc::EmptyTitle()); }));
      std::vector<RectF> cards;
      ASSERT_TRUE(waitFor([&] {
        cards.clear();
        for (const std::string& l : labels) cards.push_back(cardLabelled(l));
        for (const RectF& c : cards) {
          if (c.W <= 0 || c.X + c.W > width) return false;
        }
        // Laid out for this width: the cards stand inside the window.
        return true;
      }));
      // The frame drawn at this width is on the screen.
      shot s;
      ASSERT_TRUE(waitFor([&] {
        s = capture(window, width, 800);
        return s.w == width;
      }));
      for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        const RectF& card = cards[i];
        for (size_t j = 0; j < i; ++j) {
          const RectF& o = cards[j];
          const bool apart = card.X >= o.X + o.W || o.X >= card.X + card.W || card.Y >= o.Y + o.H || o.Y >= card.Y + card.H;
          EXPECT_TRUE(apart) << "over " << labels[j];
        }
        const std::vector<run> runs = inkRuns(s, card);
        ASSERT_EQ(runs.size(), 2u) << "the label, then its key caps, apart";
        const run label = runs[0], caps = runs[1];
        EXPECT_GE(caps.from - label.to, 12) << "room between the label and its key caps";
        EXPECT_LE(caps.to, static_cast<int>(card.X + card.W) - 12) << "the key caps inside the card";
        // An ellipsis is dots on the baseline: the label's last letters reach up the x-height.
        const auto [lt, lb] = inkRows(s, card, label.from, label.to);
        const auto [et, eb] = inkRows(s, card, label.to - 3, label.to);
        EXPECT_GT(eb - et, (lb - lt) / 3) << "the label ends in a letter, not in an ellipsis";
      }
    }
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app

/*
 * Checks the dialog rules with literal inputs, without opening a display. The filter cases run the
 * patterns through fnmatch, so they test which names match and not just the pattern text. The key
 * cases come from a table, and the last test records the answers that a completion hands out.
 */
#include "vexa/internal/linux/dialogrules.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

// One matching pattern is enough. With flags 0 fnmatch compares case exactly, so a match in
// another case must come from the pattern itself.
bool lets(const chooserFilter& f, const char* name) {
  for (const auto& p : f.patterns) {
    if (fnmatch(p.c_str(), name, 0) == 0) return true;
  }
  return false;
}

TEST(DialogRules, Filters) {
  EXPECT_EQ(caselessPattern(".png"), "*.[pP][nN][gG]");
  EXPECT_EQ(caselessPattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");

  auto two = chooserFilters({{"Images", {"png", ".jpg"}}});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].name, "Images");
  for (const char* ok : {"a.png", "B.PNG", "c.jpg"}) EXPECT_TRUE(lets(two[0], ok)) << ok;
  // "png" has no dot and "a.png.txt" ends otherwise: a pattern must cover the whole name.
  for (const char* no : {"a.gif", "png", "a.png.txt", "a.jpeg"}) EXPECT_FALSE(lets(two[0], no)) << no;

  // Several filters: the first lets all of them through.
  auto many = chooserFilters({{"Images", {"png"}}, {"", {"txt", "md"}}});
  // Two given filters and the combined one in front make three, so the unnamed filter sits at
  // index 2.
  ASSERT_EQ(many.size(), 3u);
  EXPECT_EQ(many[0].name, "Images, txt, md");
  EXPECT_TRUE(lets(many[0], "x.md"));
  EXPECT_TRUE(lets(many[0], "x.png"));
  EXPECT_EQ(many[2].name, "txt, md");
  EXPECT_FALSE(lets(many[2], "x.png"));

  // "*" anywhere means every file; no extension at all too.
  EXPECT_TRUE(chooserFilters({{"Images", {"png"}}, {"All", {"*"}}}).empty());
  EXPECT_TRUE(chooserFilters({{"Nothing", {}}}).empty());
  EXPECT_TRUE(chooserFilters({}).empty());
}

TEST(DialogRules, StartPlace) {
  EXPECT_EQ(startPlaceOf("/home/a/docs", true), (startPlace{"/home/a/docs", ""}));
  EXPECT_EQ(startPlaceOf("/home/a/out.txt", false), (startPlace{"/home/a", "out.txt"}));
  // The only slash is at 0, where cutting before it would leave an empty folder; the root is
  // expected instead.
  EXPECT_EQ(startPlaceOf("/out.txt", false), (startPlace{"/", "out.txt"}));
  EXPECT_EQ(startPlaceOf("out.txt", false), (startPlace{"", "out.txt"}));
  EXPECT_EQ(startPlaceOf("", false), startPlace{});
}

TEST(DialogRules, AlertPlan) {
  platform::MessageBoxOptions o;
  o.Type = "warning";
  o.Title = "Delete the session?";
  o.Buttons = {"Delete", "Cancel"};
  o.DefaultID = 0;
  o.CancelID = 1;
  o.DestructiveIDs = {0, 5};
  auto p = planAlert(o);
  EXPECT_EQ(p.style, alertStyle::warning);
  EXPECT_EQ(p.message, "Delete the session?");  // the title stands in for the empty message
  EXPECT_EQ(p.destructive, (std::vector<bool>{true, false}));
  EXPECT_EQ(p.defaultIndex, 0);
  EXPECT_EQ(p.cancelIndex, 1);
  EXPECT_FALSE(p.checkbox);

  o.Message = "It is still running.";
  // A type that is neither warning nor error becomes info. CancelID 2 is one past the last of two
  // buttons, so it ends as -1, like the default set to -1 here.
  o.Type = "question";
  o.DefaultID = -1;
  o.CancelID = 2;
  o.CheckboxLabel = "Do not ask again";
  p = planAlert(o);
  EXPECT_EQ(p.style, alertStyle::info);
  EXPECT_EQ(p.message, "It is still running.");
  EXPECT_EQ(p.defaultIndex, -1);
  EXPECT_EQ(p.cancelIndex, -1);
  EXPECT_TRUE(p.checkbox);
}

TEST(DialogRules, AlertKeys) {
  alertPlan both;
  both.buttons = {"Delete", "Cancel"};
  both.defaultIndex = 0;
  both.cancelIndex = 1;
  // Both indexes stay at -1 although the buttons exist: the keys follow the indexes, not the
  // labels.
  alertPlan none;
  none.buttons = both.buttons;
  constexpr unsigned ret = 0xff0d, esc = 0xff1b;
  constexpr platform::Modifiers W = platform::kModSuper, S = platform::kModShift, A = platform::kModAlt;
  struct Case {
    const char* name;
    unsigned key;
    platform::Modifiers mods;
    bool composing;
    const alertPlan& plan;
    alertKeyAction want;
  } cases[] = {
      {"Return presses the default", ret, 0, false, both, alertKeyAction::pressDefault},
      {"Return without a default presses nothing", ret, 0, false, none, alertKeyAction::swallow},
      {"Escape presses cancel", esc, 0, false, both, alertKeyAction::pressCancel},
      {"Escape without a cancel button does nothing", esc, 0, false, none, alertKeyAction::swallow},
      {"Option-Escape does nothing", esc, A, false, both, alertKeyAction::swallow},
      {"Command-period", '.', W, false, both, alertKeyAction::pressCancel},
      {"Command-Shift-period", '.', W | S, false, both, alertKeyAction::pressCancel},
      {"Option-Command-period is no cancel", '.', W | A, false, both, alertKeyAction::pass},
      {"the input method keeps Escape", esc, 0, true, both, alertKeyAction::pass},
      {"letters pass", 'a', 0, false, both, alertKeyAction::pass},
  };
  for (const auto& c : cases) EXPECT_EQ(alertKey(c.key, c.mods, c.composing, c.plan), c.want) << c.name;
}

TEST(DialogRules, ExactlyOnce) {
  std::vector<int> got;
  {
    // The first call empties fn_ and sets done_, so the second call, abandon and the destructor
    // add nothing.
    exactlyOnce<int> once([&](int r) { got.push_back(r); }, kAbortedResponse);
    once(1);
    once(2);
    once.abandon();
  }
  EXPECT_EQ(got, std::vector<int>{1});
  {
    // Never called, so leaving the scope runs it with the fallback.
    exactlyOnce<int> dropped([&](int r) { got.push_back(r); }, kAbortedResponse);
  }
  EXPECT_EQ(got, (std::vector<int>{1, kAbortedResponse}));
  // Starts non-empty, so that an empty list afterwards shows that the fallback arrived.
  std::vector<std::string> paths{"x"};
  exactlyOnce<std::vector<std::string>> open([&](std::vector<std::string> p) { paths = std::move(p); },
                                             std::vector<std::string>{});
  open.abandon();
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(open.done());
}

}  // namespace
}  // namespace vexa::gtkb

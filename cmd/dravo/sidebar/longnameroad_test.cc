// A session renamed by another client to a name of 50,000 characters, on an X server of the
// test's own with openbox and the stand-in daemon: the sidebar shows the name cut to its row,
// whole clusters at the cut, and the window goes on answering keys: the palette opens.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

// The first node of the main window's automation tree whose label holds the text, or "".
std::string labelHolding(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::string>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos && n.Label.size() < 1000) return n.Label;
    }
    return std::string();
  });
}

TEST(LongNameRoad, AFiftyThousandCharacterNameKeepsTheWindowAnswering) {
  vexa::gtkb::testing::runOnDisplay("LongNameRoad", true);
}
TEST(DesktopScenario, DISABLED_LongNameRoad) {
  roadRun r;
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  std::string name = "head ";
  while (name.size() < 50000) name += family + " words of a long name ";
  name += "tail";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string was = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    ASSERT_FALSE(was.empty());
    const json renamed = cl.Call("rename-session", {{"session", was}, {"name", name}});
    ASSERT_TRUE(renamed.contains("result")) << renamed.dump().substr(0, 300);

    // The deadline is measured around each wait: a window that stalls holds the questions
    // asked of it too.
    const auto started = std::chrono::steady_clock::now();
    auto within = [&] { return std::chrono::steady_clock::now() - started < 10s; };
    std::string row;
    ASSERT_TRUE(waitFor([&] { return !(row = labelHolding("head " + family)).empty(); }))
        << "the sidebar shows the renamed session";
    EXPECT_TRUE(within()) << "the new name took the window more than ten seconds";
    // Cut in its middle, on the edges of whole clusters: no part of the family is left alone.
    EXPECT_NE(row.find("…"), std::string::npos) << row;
    EXPECT_TRUE(row.ends_with("tail")) << row;
    const size_t cut = row.find("…");
    const std::string head = row.substr(0, cut), tail = row.substr(cut + std::string("…").size());
    EXPECT_TRUE(name.starts_with(head) && name.ends_with(tail)) << row;
    for (const std::string& part : {head, tail}) {
      size_t n = 0;
      for (size_t at = part.find("\u200D"); at != std::string::npos; at = part.find("\u200D", at + 1)) n++;
      size_t whole = 0;
      for (size_t at = part.find(family); at != std::string::npos; at = part.find(family, at + 1)) whole++;
      EXPECT_EQ(n, 2 * whole) << "a family cut apart: " << row;
    }

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(press(window, "super+p"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.pal.open; }); })) << "the palette opens";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << "the palette took more than ten seconds";
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.pal.open; }); }));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app

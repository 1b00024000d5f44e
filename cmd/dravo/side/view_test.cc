// The right sidebar's toggles and the crowded case, the card's width rule, and the files tab
// built in the framed window: rows of the session's folder, a file opened by keys.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cmd/dravo/panes/panes.h"
#include "cmd/dravo/side/sidetest_test.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;

TEST(RightSide, TogglesAndTheCrowdedCase) {
  testing::scene s;
  App& a = *s.a;
  proto::Session se;
  se.ID = "s1";
  a.st.Sessions = {se};
  a.selected = "s1";

  a.toggleSide("changes");
  EXPECT_EQ(a.pr.Side, "changes");
  EXPECT_TRUE(a.rightShown());
  EXPECT_EQ(a.side.views["s1"].kind, "changes");
  EXPECT_TRUE(a.side.focusNext) << "the card takes the keyboard";
  a.toggleSide("changes");
  EXPECT_EQ(a.pr.Side, "");
  EXPECT_EQ(a.pr.SideTab, "changes");
  EXPECT_EQ(a.side.views["s1"].kind, "") << "hiding closes the view of that tab";

  // Crowded out: the same tab brings the sidebar back instead of hiding it.
  a.toggleSide("files");
  a.side.crowded = true;
  EXPECT_FALSE(a.rightShown());
  a.toggleSide("files");
  EXPECT_TRUE(a.side.forced);
  EXPECT_TRUE(a.rightShown());
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "");
  EXPECT_EQ(a.pr.SideTab, "files");
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "files") << "the last tab comes back";
  a.pr.SideTab = "other";
  a.pr.Side.clear();
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "changes") << "any other tab reads as changes";
}

TEST(RightSide, CardWidthRule) {
  EXPECT_EQ(drawerWidth(0, 500), 396);
  EXPECT_EQ(drawerWidth(250, 500), 300) << "the floor of 300";
  EXPECT_EQ(drawerWidth(0, 0), 420);
}

APP_TEST(RightSide, FilesTabInTheWindowOpensAFileByKeys) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("alpha.txt", "hello\n");
  f.write("beta.txt", "b\n");
  a.pr.Side = "files";
  ui::testing::window win([&](ui::Context& c) { a.view(c); }, 1400, 800);
  auto frame = [&] {
    win.clock.Advance(16ms);
    f.s.clock.Advance(16ms);
    win.frame();
  };
  ASSERT_TRUE(f.s.until([&] {
    frame();
    auto it = a.side.files.dirs.find(dirKey("", f.root));
    return it != a.side.files.dirs.end() && it->second->entries && !it->second->busy;
  }));
  EXPECT_TRUE(a.side.files.showed);
  a.focusFiles();
  frame();
  frame();
  win.key(ui::KeyDown);
  frame();
  EXPECT_EQ(a.side.files.cursor, f.root + "/alpha.txt");
  win.key(ui::KeyEnter);
  frame();
  const sideView& v = a.side.views["s1"];
  EXPECT_EQ(v.kind, "files");
  ASSERT_NE(v.file, nullptr);
  EXPECT_EQ(v.file->path, f.root + "/alpha.txt");
  ASSERT_TRUE(f.s.until([&] {
    frame();
    return v.file->st != nullptr;
  }));
  EXPECT_EQ(v.file->st->Buffer->String(), "hello\n");
}

}  // namespace
}  // namespace dravo::app

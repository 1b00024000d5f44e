// The find bar's keys through a real frame loop, in a panel that closes on Escape: Escape in
// the query closes the bar, also right after Return searched, and never the panel.

#include <gtest/gtest.h>

#include <string>

#include "vexa/ui/components.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/fieldwin_test.h"

namespace vexa::editor {
namespace {

TEST(EditorFindKeys, EscapeAfterReturnClosesTheBarNotThePanel) {
  State st;
  st.Font.Size = 20;
  st.LineHeight = 1.5f;
  st.Buffer = NewBuffer("one two one\n");
  int panelClosed = 0;
  ui::testing::fieldWindow w{[&](ui::Context& c) {
                               ui::Element panel = ui::Column(c).Size(600, 400).Focusable();
                               panel.Children([&] { View(c, st).Size(600, 400); });
                               if (panel.Shortcut(0, ui::KeyEscape)) panelClosed++;
                             },
                             600, 400};
  w.frame();
  st.ed.openFind(true);
  w.frame();
  w.frame();
  w.type("one");
  w.frame();
  ASSERT_EQ(st.ed.find.query, "one");
  // Return steps to the next match; Escape follows before anything else asks for a frame.
  w.press(ui::KeyEnter);
  w.press(ui::KeyEscape);
  w.frame();
  EXPECT_FALSE(st.ed.find.open) << "the bar closed";
  EXPECT_EQ(panelClosed, 0) << "the panel around the editor stays";
}

}  // namespace
}  // namespace vexa::editor

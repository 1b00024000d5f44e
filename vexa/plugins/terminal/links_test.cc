/*
 * Checks how links are found in terminal text and what a Super press on one does. The pattern
 * tests run matchAt() and pathAt() on plain strings, while the view tests feed a terminal and
 * drive its view through sync() for hovering and input() for presses. Opened addresses go to the
 * owner's OpenLink or, without one, to the view's io.open, and are recorded for comparison.
 */
#include <gtest/gtest.h>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

// Gives each character its own column, so columns and text indexes are the same here. pathAt()
// runs only when no URL matched and paths is set.
std::optional<foundLink> find(std::u32string_view text, int col, bool paths) {
  std::vector<int> cols(text.size());
  for (size_t i = 0; i < cols.size(); ++i) cols[i] = static_cast<int>(i);
  auto f = matchAt(text, cols, col);
  if (!f && paths) f = pathAt(text, cols, col);
  return f;
}

TEST(LinkPatterns, TargetsAndTheirEnds) {
  struct Case {
    std::u32string text;
    int col;
    bool paths;
    std::string target;  // empty: no link
    // The span is half open: in the first case the address starts at column 4 and has 21
    // characters, so x1 is 25 and the full stop stays out.
    int x0, x1;
  };
  const Case cases[] = {
      {U"see https://example.com/a.", 6, false, "https://example.com/a", 4, 25},
      {U"https://en.wikipedia.org/wiki/X_(y) ok", 3, false, "https://en.wikipedia.org/wiki/X_(y)", 0, 35},
      {U"(https://example.com/x)", 3, false, "https://example.com/x", 1, 22},
      {U"mail mailto:me@x.org<b>", 8, false, "mailto:me@x.org", 5, 20},
      {U"mailto:me@x.org \"q", 3, false, "mailto:me@x.org", 0, 15},
      {U"at src/main.cc:12:4 now", 5, false, "", 0, 0},
      {U"at src/main.cc:12:4 now", 5, true, "src/main.cc:12:4", 3, 19},
      {U"tag v1.2 out", 5, true, "v1.2", 4, 8},
      {U"tag 1.2 out", 5, true, "", 0, 0},
      {U"open ~/notes/today.md, then", 8, true, "~/notes/today.md", 5, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto f = find(c.text, c.col, c.paths);
    if (c.target.empty()) {
      EXPECT_FALSE(f.has_value());
      continue;
    }
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->target, c.target);
    EXPECT_EQ(f->span.x0, c.x0);
    EXPECT_EQ(f->span.x1, c.x1);
  }
  // A closing bracket is cut only when it has no partner: a(b)) loses its last one, while {x}
  // keeps both.
  EXPECT_EQ(trimURL("a(b))"), "a(b)");
  EXPECT_EQ(trimURL("a]!?."), "a");
  EXPECT_EQ(trimURL("{x}"), "{x}");
}

using Links = ViewTest;

TEST_F(Links, AHyperlinkSpanStopsAtOtherText) {
  Options o;
  std::vector<std::string> opened;
  o.OpenLink = [&](const std::string& u) {
    opened.push_back(u);
    return true;
  };
  open(o);
  ui::Rect r = fit(30, 3);
  // The words link and more carry the same address, in columns 0 to 3 and 11 to 14; the hover must
  // cover the first run alone.
  t->Feed("\x1b]8;;https://a.example\x1b\\link\x1b]8;;\x1b\\ plain \x1b]8;;https://a.example\x1b\\more\x1b]8;;\x1b\\");
  paint(r);
  v->inView = true;
  view::frameInput in;
  in.now = clock.Now();
  in.mods = ui::ModSuper;
  ui::InputEvent over = cellEvent(ui::InputPointerMove, 2, 0, ui::ModSuper);
  v->pointer = {over.X, over.Y};
  v->sync(in);
  EXPECT_EQ(v->hoverLink, "https://a.example");
  EXPECT_EQ(v->hover.x0, 0);
  EXPECT_EQ(v->hover.x1, 4);
  auto h = v->hovered();
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->rect.W, 4 * v->cellW / v->scale);
  // Releasing Super alone removes the hover on the next frame.
  in.mods = 0;
  v->sync(in);
  EXPECT_TRUE(v->hover.empty());
  EXPECT_FALSE(v->hovered().has_value());
}

TEST_F(Links, APressOnALinkIsSwallowedToTheReleaseAndOpensIt) {
  Options o;
  std::vector<std::string> opened;
  o.OpenLink = [&](const std::string& u) {
    opened.push_back(u);
    return true;
  };
  open(o);
  fit(40, 3);
  // These modes turn on mouse reports in SGR form, so an event that the link did not swallow would
  // show up in flush().
  t->Feed("go https://example.com/x now\x1b[?1000h\x1b[?1006h");
  EXPECT_TRUE(v->input(cellEvent(ui::InputPointerDown, 5, 0, ui::ModSuper)));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/x"}));
  EXPECT_TRUE(v->input(cellEvent(ui::InputPointerMove, 9, 0, ui::ModSuper)));
  EXPECT_TRUE(v->input(cellEvent(ui::InputPointerUp, 9, 0, ui::ModSuper)));
  EXPECT_FALSE(v->selecting);
  EXPECT_EQ(flush(), "");  // the tracking program saw nothing
  // The next press reaches the program again.
  v->input(cellEvent(ui::InputPointerDown, 1, 0));
  // Column 1 and row 0 are reported counting from 1, hence 2;1, and M marks a press.
  EXPECT_EQ(flush(), "\x1b[<0;2;1M");
}

TEST_F(Links, OnlyWebAddressesOpenWithoutTheOwner) {
  open();
  fit(60, 3);
  std::vector<std::string> opened;
  v->io.open = [&](const std::string& u) { opened.push_back(u); };
  // The addresses fill columns 0 to 20, 22 to 39 and 41 onwards, so the presses at 2, 25 and 45
  // hit one each. The file address is the one not handed to io.open.
  t->Feed("ftp://files.example/a file:///etc/passwd https://ok.example");
  v->input(cellEvent(ui::InputPointerDown, 2, 0, ui::ModSuper));
  v->input(cellEvent(ui::InputPointerUp, 2, 0, ui::ModSuper));
  v->input(cellEvent(ui::InputPointerDown, 25, 0, ui::ModSuper));
  v->input(cellEvent(ui::InputPointerUp, 25, 0, ui::ModSuper));
  v->input(cellEvent(ui::InputPointerDown, 45, 0, ui::ModSuper));
  v->input(cellEvent(ui::InputPointerUp, 45, 0, ui::ModSuper));
  EXPECT_EQ(opened, (std::vector<std::string>{"ftp://files.example/a", "https://ok.example"}));
}

}  // namespace
}  // namespace vexa::terminal

// The code editor in a real window: the desktop backend on an X server of the test's own shows
// an editor over one of this package's source files. The X server's pixels have the keyword
// colour where the editor's layout puts the file's first keyword and the line-number colour in
// the gutter at line 1, and soft wrap follows the window when it is made narrower.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/file.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/textlink.h"
#include "vexa/ui/window_host.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexa::editor {
namespace {

using gtkb::testing::desk;

// The first keyword of a text: its byte range.
Range firstKeyword(const Language& lang, const std::string& text) {
  uint64_t state = 0;
  int64_t start = 0;
  while (start < static_cast<int64_t>(text.size())) {
    size_t nl = text.find('\n', static_cast<size_t>(start));
    if (nl == std::string::npos) nl = text.size();
    const std::string_view line(text.data() + start, nl - static_cast<size_t>(start));
    Tokens toks;
    state = lang.Tokenizer->Tokenize(line, state, toks);
    int from = 0;
    for (const Token& t : toks) {
      if (t.Kind == TokenKeyword && t.End > from) return {start + from, start + t.End};
      from = t.End;
    }
    start = static_cast<int64_t>(nl) + 1;
  }
  return {-1, -1};
}

struct pixels {
  std::vector<uint8_t> bgra;
  int w = 0, h = 0;
  // Whether some pixel of the box is within 24 per channel of the colour.
  bool has(float x, float y, float bw, float bh, ui::Color c) const {
    for (int py = std::max(0, int(y)); py < std::min(h, int(y + bh)); ++py) {
      for (int px = std::max(0, int(x)); px < std::min(w, int(x + bw)); ++px) {
        const uint8_t* p = &bgra[(size_t(py) * size_t(w) + size_t(px)) * 4];
        if (std::abs(p[2] - c.R) <= 24 && std::abs(p[1] - c.G) <= 24 && std::abs(p[0] - c.B) <= 24) return true;
      }
    }
    return false;
  }
};

TEST(EditorDesktop, AWindowShowsASourceFile) { gtkb::testing::runOnDisplay("EditorWindow"); }
TEST(DesktopScenario, DISABLED_EditorWindow) {
  const std::string path = std::string(VEXA_UI_TESTDATA) + "/../selection.cc";
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text) << path;
  const Language* lang = LanguageFor(path);
  ASSERT_NE(lang, nullptr);
  const Range kw = firstKeyword(*lang, *text);
  ASSERT_GE(kw.Start, 0) << "the file has a keyword";

  desk d;
  ui::testing::hostedSurface hs = ui::testing::openHosted(d, "editor", 20, 20, 900, 600);
  ASSERT_TRUE(hs.w);
  auto w = hs.w;
  auto h = hs.h;
  platform::Surface* s = w->Surface();
  State st;
  st.Buffer = NewBuffer(*text);
  st.Buffer->SetLanguage(lang);
  st.Font.Family = "DejaVu Sans Mono";
  st.Font.Size = 16;
  st.SoftWrap = true;
  uint64_t edID = 0;
  // As a window's content does: the process's text system shapes and draws.
  ui::installSystemText();
  auto host = ui::windowHost::attach([&](ui::Context& c) { edID = View(c, st).Fill().ID(); }, h->conn);
  w->Show();
  s->RequestFrame();
  // Shown, laid out, and coloured as far as the window reaches.
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && st.ed.r.W > 0 && st.ed.view.heights.n > 0; }))
      << "the editor did not paint";
  ui::engine& rt = host->runtime();
  auto grab = [&] {
    pixels px;
    px.bgra = gtkb::testing::xGrab(w->widget(), px.w, px.h);
    return px;
  };
  const ui::Color keyword = st.ed.theme.TokenColor(TokenKeyword);
  // The caret sits on line 1, so its number has the active colour.
  const ui::Color number = st.ed.theme.ActiveLineNumber;
  ASSERT_NE(keyword, st.ed.theme.Text);
  // (Plain variables: clang 14 does not let lambdas capture structured bindings.)
  const auto startRect = st.ed.caretRect(kw.Start), endRect = st.ed.caretRect(kw.End);
  ASSERT_TRUE(startRect.second && endRect.second);
  const ui::Rect kr = startRect.first, ke = endRect.first;
  ASSERT_EQ(kr.Y, ke.Y) << "the keyword is on one row";
  auto shown = [&] {
    const ui::state* ed = rt.stateOf(edID);
    if (!ed) return false;
    const pixels px = grab();
    const float x = ed->x + st.ed.textX + kr.X - st.ed.scrollX;
    const float y = ed->y + static_cast<float>(kr.Y - st.ed.scrollY);
    const bool kwOK = px.has(x, y, ke.X - kr.X, kr.H, keyword);
    const bool numOK = px.has(ed->x, ed->y, st.ed.gutterW, st.ed.view.lineHeight, number);
    return kwOK && numOK;
  };
  EXPECT_TRUE(d.settle(shown)) << "keyword colour at the first keyword and the number colour at line 1";

  // Narrower: the long lines take more rows, and the rows follow the width.
  const float wide = st.ed.view.wrapWidth;
  const double tall = st.ed.view.heights.top(st.ed.view.heights.n);
  w->SetBounds(20, 20, 300, 600);
  s->RequestFrame();
  EXPECT_TRUE(d.settle([&] { return st.ed.view.wrapWidth < wide && st.ed.r.W <= 300; }))
      << "wrap width " << st.ed.view.wrapWidth << " of " << wide;
  EXPECT_TRUE(d.settle([&] {
    s->RequestFrame();
    return st.ed.view.heights.top(st.ed.view.heights.n) > tall;
  })) << "the document did not grow taller";
  EXPECT_NEAR(st.ed.view.wrapWidth, st.ed.r.W - st.ed.textX - scrollbarWidth - 4, 1);
  if (h->conn->Detach) h->conn->Detach();
}

}  // namespace
}  // namespace vexa::editor

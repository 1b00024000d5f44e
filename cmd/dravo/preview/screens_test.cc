// The large text, PDF, film and sound screens on a headless window, driven by the preview's
// keys on a focused card: what they show, where the keys move them and what they read.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/file.h"
#include "base/testutil/need.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/testing/pdf_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/pack.h"
#include "internal/dravo/preview/tool.h"
#include "vexa/test_app_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

// A window with one focused card that holds the preview and takes its keys.
struct keyWin {
  explicit keyWin(float w = 500, float h = 600) : win([this](ui::Context& c) { build(c); }, w, h) {}

  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = lookFor(c)->pal;
    c.Key("card");
    ui::Element card =
        ui::Column(c).Fill().AlignItems(ui::Align::Stretch).Focusable().Bind(&a.ref("side-card"));
    // As the viewer card does when a bar gives the keyboard back.
    if (focusCard || a.side.focusNext) {
      focusCard = false;
      a.side.focusNext = false;
      card.Focus();
    }
    card.Children([&] {
      if (look) lookCard(a, c, pal, look, c.Size().first);
    });
    if (look) lookKeys(a, card, [this] { full = !full; }, look);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(16ms);
    win.frame();
  }
  std::string file(const std::string& name, std::string_view data) {
    const std::string p = s.tmp.path() + "/" + name;
    EXPECT_TRUE(base::WriteFile(p, data).has_value());
    return p;
  }
  void open(const std::string& path) {
    look = openLook(*s.a, path);
    ASSERT_TRUE(s.until([&] { return !look->busy; }));
    frame();
    frame();
  }
  // Frames and posted work until ok holds, for at most a minute.
  bool framesUntil(const std::function<bool()>& ok) {
    const bool held = vexa::testing::pumpUntil(vexa::testing::testBackend(), [&] {
      frame();
      vexa::testing::testBackend().Settle();
      return ok();
    });
    if (held) frame();
    return held;
  }
  void press(ui::Key k, ui::Modifiers m = 0) {
    win.key(k, m);
    frame();
    frame();
  }
  int shows(const std::string& text, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt->c.root;
    int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
    for (ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }

  scene s;
  fileLookPtr look;
  bool focusCard = true;
  bool full = false;
  ui::testing::fieldWindow win;
};

// --- Large text ----------------------------------------------------------------------------

// A log over the editor's limit; lines 1000, 2000... say Error, ERROR or error in turn.
std::string bigLog(int64_t& lines) {
  std::string out;
  out.reserve(size_t{18} << 20);
  lines = 0;
  while (out.size() <= static_cast<size_t>(pv::editorMax)) {
    lines++;
    if (lines % 1000 == 0) {
      static const char* words[] = {"Error", "ERROR", "error"};
      out += fmt::format("{:08} {} in step {}\n", lines, words[(lines / 1000) % 3], lines);
    } else {
      out += fmt::format("{:08} all is well on this line\n", lines);
    }
  }
  return out;
}

APP_TEST(BigScreen, FindsGoesToLinesAndWrapsFromTheKeys) {
  keyWin w;
  int64_t lines = 0;
  const std::string path = w.file("server.log", bigLog(lines));
  w.open(path);
  fileLook& l = *w.look;
  ASSERT_EQ(l.kind, pv::Kind::Text);
  ASSERT_EQ(l.current(), pv::LookView::Source);
  ASSERT_TRUE(w.framesUntil([&] { return l.big && l.big->tf && l.big->tf->Count().done; }));
  EXPECT_EQ(l.big->tf->Count().lines, lines);
  ASSERT_TRUE(w.framesUntil([&] { return l.big->shown.second > 5 && l.big->tf->Line(0).second; }));
  EXPECT_EQ(w.shows("1"), 1) << "the first line's number";
  EXPECT_EQ(w.shows(loc::LookCountingSoFar(pv::groupDigits(lines))), 0) << "no status row once counted";

  // The next key without a search does nothing; "/" opens the find bar, Return searches
  // from the first line on screen.
  w.press(ui::KeyLetter('n'));
  EXPECT_FALSE(l.big->searching);
  w.press(ui::KeySlash);
  ASSERT_EQ(l.big->prompt, 1);
  EXPECT_EQ(w.shows(loc::LookFind()), 1);
  w.frame();
  w.win.type("error");
  w.frame();
  EXPECT_EQ(l.big->query, "error");
  w.press(ui::KeyEnter);
  EXPECT_EQ(l.big->prompt, 0) << "Return closes the bar";
  ASSERT_TRUE(w.framesUntil([&] { return !l.big->searching; }));
  EXPECT_EQ(l.big->hit, 999) << "line 1000 holds the first Error, found ignoring case";
  EXPECT_TRUE(l.big->note.empty());
  w.frame();
  w.frame();
  // Focus is back on the card: n goes on to the next match.
  w.press(ui::KeyLetter('n'));
  ASSERT_TRUE(w.framesUntil([&] { return !l.big->searching; }));
  EXPECT_EQ(l.big->hit, 1999);
  w.press(ui::KeyLetter('n'), ui::ModShift);
  ASSERT_TRUE(w.framesUntil([&] { return !l.big->searching; }));
  EXPECT_EQ(l.big->hit, 999) << "Shift+n goes back";
  w.press(ui::KeyLetter('n'), ui::ModShift);
  ASSERT_TRUE(w.framesUntil([&] { return !l.big->searching; }));
  EXPECT_EQ(l.big->note, loc::Shown().LookNoMoreMatches("error"));
  w.frame();
  EXPECT_EQ(w.shows(loc::Shown().LookNoMoreMatches("error")), 1);

  // ":" opens the go-to-line bar empty; 120 centres line 120, letters and 0 go nowhere.
  for (auto [typed, want] : {std::pair{"120", int64_t{119}}, std::pair{"0", int64_t{119}}, std::pair{"ten", int64_t{119}}}) {
    w.press(ui::KeySemicolon, ui::ModShift);
    ASSERT_EQ(l.big->prompt, 2) << typed;
    EXPECT_TRUE(l.big->query.empty());
    w.frame();
    w.win.type(typed);
    w.frame();
    w.press(ui::KeyEnter);
    EXPECT_EQ(l.big->prompt, 0);
    EXPECT_EQ(l.big->hit, want) << typed;
    w.frame();
    w.frame();
  }
  ASSERT_TRUE(w.framesUntil([&] { return l.big->shown.first <= 119 && l.big->shown.second >= 119 && l.big->shown.first > 60; }));

  // Line steps, half screens and the edges move the list; w toggles wrapping.
  const int first = l.big->shown.first;
  w.press(ui::KeyLetter('j'));
  EXPECT_TRUE(w.framesUntil([&] { return l.big->shown.first == first + 1; })) << first << " " << l.big->shown.first;
  w.press(ui::KeyLetter('j'));
  EXPECT_TRUE(w.framesUntil([&] { return l.big->shown.first == first + 2; })) << first << " " << l.big->shown.first;
  w.press(ui::KeyLetter('g'));
  EXPECT_TRUE(w.framesUntil([&] { return l.big->shown.first == 0; }));
  w.press(ui::KeyLetter('g'), ui::ModShift);
  EXPECT_TRUE(w.framesUntil([&] { return l.big->shown.second >= static_cast<int>(lines) - 3; }))
      << l.big->shown.first << " " << l.big->shown.second << " of " << lines;
  EXPECT_FALSE(l.big->wrap);
  w.press(ui::KeyLetter('w'));
  EXPECT_TRUE(l.big->wrap);
  w.press(ui::KeyLetter('f'));
  EXPECT_TRUE(w.full) << "f asks the viewer to fill the window";
}

APP_TEST(BigScreen, SpansHighlightMatchesByTheCaseRule) {
  keyWin w;
  const palette pal = ownLook(false)->pal;
  struct row {
    std::string line, find;
    std::vector<std::string> lit;
  };
  for (const row& r : std::vector<row>{
           {"Error, ERROR and error", "error", {"Error", "ERROR", "error"}},
           {"Error, ERROR and error", "Error", {"Error"}},
           {"nothing here", "error", {}},
           {"ÉCOLE école", "école", {"ÉCOLE", "école"}},
       }) {
    std::vector<std::string> lit;
    std::string whole;
    for (const ui::Span& s : bigSpans(r.line, r.find, pv::bigFold(r.find), pal, "monospace")) {
      whole += s.Text;
      EXPECT_EQ(s.Size, 12.5f);
      if (s.Background.A != 0) {
        lit.push_back(s.Text);
        EXPECT_EQ(s.Radius, 2);
      }
    }
    EXPECT_EQ(whole, r.line) << "the spans cover the line";
    EXPECT_EQ(lit, r.lit) << r.line << " / " << r.find;
  }
}

// --- Markdown ------------------------------------------------------------------------------

APP_TEST(MarkdownKeys, LinesHalfScreensAndEdgesScrollTheDocument) {
  keyWin w;
  std::string doc = "# Notes\n\n";
  for (int i = 0; i < 120; i++) doc += fmt::format("Paragraph {} of a long document that scrolls.\n\n", i);
  w.open(w.file("notes.md", doc));
  fileLook& l = *w.look;
  ASSERT_EQ(l.current(), pv::LookView::Preview);
  ASSERT_TRUE(w.framesUntil([&] { return l.md && l.md->read && l.md->viewH > 0 && l.md->scroll.MaxY > 0; }));
  const ui::ScrollState& sc = l.md->scroll;
  const float half = l.md->viewH / 2;
  // The end is measured again as the blocks near it are laid out: the aim is read each frame.
  auto settlesAt = [&](const std::function<float()>& y) {
    return w.framesUntil([&] { return !sc.Scrolling() && l.md->endAim < 0 && std::abs(sc.Y - y()) < 0.5f; });
  };
  struct step {
    const char* name;
    ui::Key key;
    ui::Modifiers mods;
    std::function<float()> to;
  };
  for (const step& st : std::vector<step>{
           {"k at the top stays", ui::KeyLetter('k'), 0, [] { return 0.0f; }},
           {"j: 60 points", ui::KeyLetter('j'), 0, [] { return 60.0f; }},
           {"Down: 60 more", ui::KeyDown, 0, [] { return 120.0f; }},
           {"Shift+j: half a screen", ui::KeyLetter('j'), ui::ModShift, [&] { return 120 + half; }},
           {"d: half a screen", ui::KeyLetter('d'), 0, [&] { return 120 + 2 * half; }},
           {"Ctrl+u: back half", ui::KeyLetter('u'), ui::ModCtrl, [&] { return 120 + half; }},
           {"PageUp: back half", ui::KeyPageUp, 0, [] { return 120.0f; }},
           {"k: 60 back", ui::KeyLetter('k'), 0, [] { return 60.0f; }},
           {"G: the end", ui::KeyLetter('g'), ui::ModShift, [&] { return sc.MaxY; }},
           {"j at the end stays", ui::KeyLetter('j'), 0, [&] { return sc.MaxY; }},
           {"g: the top", ui::KeyLetter('g'), 0, [] { return 0.0f; }},
           {"End: the end", ui::KeyEnd, 0, [&] { return sc.MaxY; }},
           {"Home: the top", ui::KeyHome, 0, [] { return 0.0f; }},
           {"zoom keys do nothing here", ui::KeyEqual, 0, [] { return 0.0f; }},
       }) {
    w.press(st.key, st.mods);
    EXPECT_TRUE(settlesAt(st.to)) << st.name << ": at " << sc.Y << ", wanted " << st.to();
  }

  // In the source view the editor has the keys of a file this small: j leaves the document.
  w.press(ui::KeyLetter('v'));
  ASSERT_EQ(l.current(), pv::LookView::Source);
  w.press(ui::KeyLetter('j'));
  w.press(ui::KeyLetter('j'), ui::ModShift);
  EXPECT_TRUE(settlesAt([] { return 0.0f; }));
  EXPECT_EQ(l.md->scroll.Y, 0);
}

// --- PDF -----------------------------------------------------------------------------------

// Pages with a small blue square low on the left and a word of text.
std::string makePDF(int pages) {
  return road::letterPDF(pages, "0 0 1 rg 10 10 50 50 re f BT /F1 24 Tf 72 300 Td (Hello) Tj ET");
}

APP_TEST(PDFScreenApp, PagesZoomFitAndThePageFieldFromTheKeys) {
  NEED_PACKAGES(base::testutil::Missing({{"pdfinfo", "poppler-utils"}, {"pdftoppm", "poppler-utils"}}));
  keyWin w(644, 700);
  w.open(w.file("ten.pdf", makePDF(10)));
  fileLook& l = *w.look;
  ASSERT_EQ(l.kind, pv::Kind::PDF);
  ASSERT_TRUE(w.framesUntil([&] { return l.pdf && (l.pdf->doc || !l.pdf->err.empty()); }));
  ASSERT_TRUE(l.pdf->err.empty()) << l.pdf->err;
  lookPDF& p = *l.pdf;
  EXPECT_EQ(p.pages, 10);
  ASSERT_TRUE(w.framesUntil([&] { return p.viewW > 0; }));
  EXPECT_EQ(p.viewW, 644);
  w.frame();
  EXPECT_EQ(w.shows("100%"), 1) << "a letter page fits 644 points at scale 1";
  EXPECT_EQ(w.shows(loc::LookPageOf("1", "10")), 1);
  ASSERT_TRUE(w.framesUntil([&] { return p.pics.contains(0); })) << "the first page is drawn";
  EXPECT_EQ(p.pics[0].px, 640) << "at the display's width, rounded up to 128";

  // J goes to the next page; G to the last, g to the first.
  w.press(ui::KeyLetter('j'), ui::ModShift);
  EXPECT_TRUE(w.framesUntil([&] { return p.page == 1 && !p.scroll.Scrolling(); }));
  EXPECT_NEAR(p.scroll.Y, p.lay.pageTop(1, 1) - 8, 1);
  w.press(ui::KeyLetter('g'), ui::ModShift);
  EXPECT_TRUE(w.framesUntil([&] { return p.page == 9 && !p.scroll.Scrolling(); }));
  w.press(ui::KeyLetter('g'));
  EXPECT_TRUE(w.framesUntil([&] { return p.page == 0 && !p.scroll.Scrolling(); }));

  // Zoom steps, their reset and the fit switch.
  w.press(ui::KeyEqual);
  EXPECT_TRUE(w.framesUntil([&] { return w.shows("125%") == 1; }));
  w.press(ui::KeyEqual, ui::ModShift);
  EXPECT_TRUE(w.framesUntil([&] { return w.shows("156%") == 1; }));
  w.press(ui::KeyDigit(0));
  EXPECT_TRUE(w.framesUntil([&] { return w.shows("100%") == 1; }));
  for (int i = 0; i < 11; i++) w.press(ui::KeyMinus);
  EXPECT_TRUE(w.framesUntil([&] { return w.shows("25%") == 1; }));
  w.press(ui::KeyLetter('z'));
  EXPECT_TRUE(p.fitPage);
  EXPECT_EQ(p.zoomK, 1);
  EXPECT_EQ(w.shows(loc::LookFitWidth()), 0);  // labels are not texts; the flag says it
  w.press(ui::KeyLetter('z'));
  EXPECT_FALSE(p.fitPage);

  // ":" opens the page field; Return goes there and gives the keys back to the card.
  for (const auto& step : {std::pair{"7", 6}, std::pair{"99999", 9}, std::pair{"0", 0}, std::pair{"x", 0}}) {
    const char* typed = step.first;
    const int want = step.second;
    w.press(ui::KeySemicolon, ui::ModShift);
    ASSERT_TRUE(p.goTo) << typed;
    w.frame();
    w.win.type(typed);
    w.frame();
    w.press(ui::KeyEnter);
    EXPECT_FALSE(p.goTo);
    EXPECT_TRUE(p.goToText.empty());
    EXPECT_TRUE(w.framesUntil([&] { return p.page == want && !p.scroll.Scrolling(); })) << typed << " " << p.page;
    w.frame();
  }
}

APP_TEST(PDFScreenApp, ARewrittenPDFOpensAgainOnItsPageAndZoom) {
  NEED_PACKAGES(base::testutil::Missing({{"pdfinfo", "poppler-utils"}, {"pdftoppm", "poppler-utils"}}));
  keyWin w(644, 700);
  const std::string path = w.file("ten.pdf", makePDF(10));
  w.open(path);
  ASSERT_TRUE(w.framesUntil([&] { return w.look->pdf && w.look->pdf->doc && w.look->pdf->viewW > 0; }));
  pdfZoom(*w.s.a, w.look, 1.25f, -1, -1);
  pdfGo(*w.s.a, w.look, 4);
  ASSERT_TRUE(w.framesUntil([&] { return w.look->pdf->page == 4 && !w.look->pdf->scroll.Scrolling(); }))
      << w.look->pdf->page << " " << w.look->pdf->scroll.Y;
  ASSERT_EQ(w.look->pdf->zoomK, 1.25f);

  auto holder = std::make_shared<lookHolder>();
  holder->look = w.look;
  const fileLookPtr first = w.look;
  ASSERT_TRUE(base::WriteFile(path, makePDF(12)).has_value());
  checkLook(*w.s.a, holder);
  ASSERT_TRUE(w.s.until([&] { return holder->look != first && holder->look->detected; }));
  EXPECT_TRUE(first->closed);
  w.look = holder->look;
  ASSERT_TRUE(w.framesUntil([&] { return w.look->pdf && w.look->pdf->doc && w.look->pdf->viewW > 0; }));
  ASSERT_TRUE(w.framesUntil([&] { return !w.look->pdf->scroll.Scrolling(); }));
  for (int i = 0; i < 3; i++) w.frame();
  EXPECT_EQ(w.look->pdf->page, 4) << w.look->pdf->scroll.Y;
  EXPECT_EQ(w.look->pdf->zoomK, 1.25f);
  EXPECT_EQ(w.shows(loc::LookPageOf("5", "12")), 1);
  EXPECT_EQ(w.shows("125%"), 1);
  // Its page drawings hold the app: the scene ends once they are back.
  EXPECT_TRUE(w.framesUntil([&] { return w.look->pdf->asks.empty() && w.look->pdf->pics.contains(4); }));
}

APP_TEST(PDFScreenApp, ALockedOrMissingPopplerIsSaidPlainly) {
  keyWin w;
  w.open(w.file("broken.pdf", "%PDF-1.4\nnot really\n"));
  fileLook& l = *w.look;
  ASSERT_EQ(l.kind, pv::Kind::PDF);
  ASSERT_TRUE(w.framesUntil([&] { return l.pdf && !l.pdf->err.empty(); }));
  w.frame();
  EXPECT_EQ(w.shows(l.pdf->err), 1);
  EXPECT_EQ(pdfMessage(pv::ErrNoTool("pdftoppm")), loc::Shown().LookNoPoppler("pdftoppm"));
  EXPECT_EQ(pdfMessage(pv::ErrLocked()), lookErrText(pv::ErrLocked()));
}

// --- Film and sound ------------------------------------------------------------------------

// A media engine of the test's own: facts as given, frames that wait for a go-ahead.
struct mediaStub {
  mediaStub() {
    pv::nativeFacts = [this](const pv::Context&, const std::string&) -> base::Result<pv::Facts> { return facts; };
    pv::nativeFrame = [this](const pv::Context& ctx, const std::string&, int64_t at,
                             int64_t px) -> base::Result<std::shared_ptr<pv::Image>> {
      std::unique_lock lock(mu);
      reads.push_back({at, px});
      cv.notify_all();
      cv.wait(lock, [&] { return open || ctx.Done(); });
      if (ctx.Done()) return base::Err(pv::ErrNoFrame());
      return std::make_shared<pv::Image>(static_cast<int>(std::min<int64_t>(px, 64)), 36);
    };
  }
  ~mediaStub() {
    release();
    pv::nativeFacts = nullptr;
    pv::nativeFrame = nullptr;
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  void hold() {
    std::lock_guard lock(mu);
    open = false;
  }
  std::vector<std::pair<int64_t, int64_t>> seen() {
    std::lock_guard lock(mu);
    return reads;
  }

  pv::Facts facts;
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::vector<std::pair<int64_t, int64_t>> reads;
};

APP_TEST(FilmScreen, OpensAt5PercentAndQuickStepsEndOnTheLastWish) {
  mediaStub m;
  m.facts.DurationMs = 100000;
  m.facts.W = 1920;
  m.facts.H = 1080;
  m.facts.FPS = 30000.0 / 1001;
  m.facts.VideoCodec = "h264";
  m.facts.Engine = "stub";
  keyWin w;
  w.open(w.file("clip.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) + std::string(64, '\0')));
  fileLook& l = *w.look;
  ASSERT_EQ(l.kind, pv::Kind::Video);
  ASSERT_TRUE(w.framesUntil([&] { return l.film && l.film->facts && l.film->rd.reading(); }));
  EXPECT_EQ(l.film->rd.want(), 5000);
  w.frame();
  EXPECT_EQ(w.shows("1920 × 1080 · H.264 · 29.97 fps · " + loc::Shown().LookNoSound()), 1);
  m.release();
  ASSERT_TRUE(w.framesUntil([&] { return l.film->frame.image() != nullptr && !l.film->rd.reading(); }));
  EXPECT_EQ(l.film->rd.at(), 5000);
  ASSERT_EQ(m.seen().size(), 1u);
  EXPECT_EQ(m.seen()[0], (std::pair<int64_t, int64_t>{5000, 1600}));

  // Eleven quick presses of J while reads are slow: one read runs meanwhile, then one more
  // at the last wish.
  m.hold();
  for (int i = 0; i < 11; i++) w.press(ui::KeyLetter('j'), ui::ModShift);
  EXPECT_EQ(l.film->rd.want(), 60000);
  m.release();
  ASSERT_TRUE(w.framesUntil([&] { return l.film->rd.at() == 60000 && !l.film->rd.reading(); }));
  const auto reads = m.seen();
  EXPECT_LE(reads.size(), 3u);
  EXPECT_EQ(reads.back().first, 60000);

  // One second on with l, the end with G (the last millisecond), back to the start with g.
  w.press(ui::KeyLetter('l'));
  EXPECT_EQ(l.film->rd.want(), 61000);
  w.press(ui::KeyLetter('g'), ui::ModShift);
  EXPECT_EQ(l.film->rd.want(), 99999);
  w.press(ui::KeyLetter('g'));
  EXPECT_EQ(l.film->rd.want(), 0);
  ASSERT_TRUE(w.framesUntil([&] { return l.film->rd.at() == 0 && !l.film->rd.reading(); }));

  // t shows the strip and reads its seven pictures once, at the middle of each seventh.
  const size_t before = m.seen().size();
  w.press(ui::KeyLetter('t'));
  EXPECT_TRUE(l.film->strip);
  ASSERT_TRUE(w.framesUntil([&] { return l.film->stripRead; }));
  const auto all = m.seen();
  ASSERT_EQ(all.size(), before + 7);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(all[before + static_cast<size_t>(i)], (std::pair<int64_t, int64_t>{pv::stripAt(100000, i), 320}));
    EXPECT_TRUE(l.film->stripPics[static_cast<size_t>(i)].image() != nullptr);
  }
  w.press(ui::KeyLetter('t'));
  w.press(ui::KeyLetter('t'));
  EXPECT_EQ(m.seen().size(), before + 7) << "the strip is read once";
}

// --- Pictures ------------------------------------------------------------------------------

APP_TEST(FilmScreen, FactsThatCannotBeReadFillTheScreen) {
  keyWin w;
  pv::nativeFacts = [](const pv::Context&, const std::string&) -> base::Result<pv::Facts> {
    return base::Err(pv::ErrUnreadable());
  };
  w.open(w.file("clip.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) + std::string(64, '\0')));
  fileLook& l = *w.look;
  ASSERT_TRUE(w.framesUntil([&] { return l.film && !l.film->err.empty(); }));
  pv::nativeFacts = nullptr;
  w.frame();
  // The platform's failure falls through to ffprobe, which finds no film in these bytes.
  EXPECT_EQ(w.shows(l.film->err), 1);
  EXPECT_EQ(w.shows(loc::Shown().LookOn5()), 0) << "no seek bar";
  EXPECT_EQ(mediaMessage(pv::ErrNoTool("ffprobe")), loc::Shown().LookNoFfmpeg("ffprobe"));
  EXPECT_EQ(mediaMessage(pv::ErrUnreadable()), lookErrText(pv::ErrUnreadable()));
}

APP_TEST(AudioScreen, ShowsItsCoverTitleAndFacts) {
  mediaStub m;
  m.release();
  m.facts.DurationMs = 62500;
  m.facts.AudioCodec = "mp3";
  m.facts.SampleRate = 44100;
  m.facts.Channels = 2;
  m.facts.BitRate = 128000;
  m.facts.Cover = true;
  m.facts.Tags = {{"title", "  Blue Hour "}, {"artist", "Ada"}, {"album", "Nights"}, {"genre", "Jazz"}};
  keyWin w;
  w.open(w.file("tune.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(64, '\0')));
  fileLook& l = *w.look;
  ASSERT_EQ(l.kind, pv::Kind::Audio);
  ASSERT_TRUE(w.framesUntil([&] { return l.audio && l.audio->cover.image() != nullptr; }));
  w.frame();
  EXPECT_EQ(w.shows("Blue Hour"), 1);
  EXPECT_EQ(w.shows("Ada · Nights"), 1);
  EXPECT_EQ(w.shows("44.1 kHz"), 1);
  EXPECT_EQ(w.shows(loc::Shown().LookStereo()), 1);
  EXPECT_EQ(w.shows("128 kb/s"), 1);
  EXPECT_EQ(w.shows("Jazz"), 1);
  ASSERT_FALSE(m.seen().empty());
  EXPECT_EQ(m.seen().back(), (std::pair<int64_t, int64_t>{0, 800})) << "the cover is read at 800 pixels";
}

}  // namespace
}  // namespace dravo::app::testing

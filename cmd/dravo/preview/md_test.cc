// The markdown and HTML screen on a headless window, in a temporary git repository: the app's
// theme, alerts, tabs in fences, where each kind of link leads, which pictures load, HTML
// pages and HTML blocks, and empty and oversized files.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/png/png.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace mdv = vexa::ui::markdown;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

// A repository with docs/ inside and a folder beside it outside.
struct mdWin {
  // An empty .git folder is enough to make repo the root that pictures may load from. The outside
  // folder lies in the same temporary directory but beyond that root.
  mdWin() : win([this](ui::Context& c) { build(c); }, 700, 900) {
    repo = s.tmp.path() + "/repo";
    EXPECT_TRUE(base::MkdirAll(repo + "/.git", 0755));
    EXPECT_TRUE(base::MkdirAll(repo + "/docs", 0755));
    EXPECT_TRUE(base::MkdirAll(s.tmp.path() + "/outside", 0755));
  }
  // Stands in for the app's own window: it draws the card if a look is open, then runs the work
  // the app put off during the build.
  void build(ui::Context& c) {
    App& a = *s.a;
    pal = lookFor(c)->pal;
    ui::Column(c).Fill().AlignItems(ui::Align::Stretch).Children([&] {
      if (fv->look) lookCard(a, c, pal, fv->look, c.Size().first);
    });
    // The list is taken out and emptied before anything runs, so a callback that defers more work
    // adds it to the next frame and doesn't disturb this loop.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    // The clock moves by hand, one 16 ms step per frame, so animations depend on the number of
    // frames drawn and not on the machine's speed.
    win.clock.Advance(16ms);
    win.frame();
  }
  // The path is relative to the temporary directory, not to repo, and its folder must exist
  // already.
  std::string file(const std::string& rel, std::string_view data) {
    const std::string p = s.tmp.path() + "/" + rel;
    EXPECT_TRUE(base::WriteFile(p, data).has_value());
    return p;
  }
  void open(const std::string& path) {
    fv->look = openLook(*s.a, path);
    // A failed assertion leaves this helper and not the test that called it, so tests go on to
    // assert read() themselves.
    ASSERT_TRUE(s.until([&] { return !fv->look->busy; }));
  }
  // Frames and background work take turns, since some loads begin when a frame is drawn and their
  // results show in a later one. Gives up after 100 rounds.
  bool framesUntil(const std::function<bool()>& ok) {
    for (int i = 0; i < 100; i++) {
      frame();
      if (ok()) return true;
      s.until([&] { return ok(); });
      if (ok()) {
        // The condition came true between frames; one more makes the screen show it.
        frame();
        return true;
      }
    }
    return false;
  }
  // True after a failed read as well, which is what lets the oversized file be tested with it.
  bool read() {
    return framesUntil([&] { return fv->look->md && fv->look->md->read; });
  }
  // Counts text nodes that equal the text exactly, in the whole tree when no node is given. Part
  // of a longer text doesn't count.
  int shows(const std::string& text, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt->c.root;
    int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
    for (ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }

  scene s;
  std::string repo;
  palette pal;
  std::shared_ptr<lookHolder> fv = std::make_shared<lookHolder>();
  // Declared last so that the scene, palette and holder its build callback uses exist before it
  // and outlive it.
  ui::testing::fieldWindow win;
};

std::string pngOf(int w, int h) {
  // Every byte is 255: opaque white, which is the same premultiplied or not. A failed encoding
  // gives an empty string.
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
  return png ? *png : std::string();
}

APP_TEST(MarkdownScreen, TheAppsThemeOverTheDefault) {
  mdWin w;
  w.frame();
  mdv::Theme t;
  // mdTheme needs a live context, so it runs inside a build callback. The theme is copied out for
  // the checks that need no palette.
  ui::testing::fieldWindow probe(
      [&](ui::Context& c) {
        const palette pal = lookFor(c)->pal;
        t = mdTheme(*w.s.a, c, pal);
        EXPECT_EQ(t.Text, pal.text);
        EXPECT_EQ(t.Muted, pal.textMuted);
        EXPECT_EQ(t.Link, pal.accent);
        EXPECT_EQ(t.CodeBlockBackground, ckCodeBg(pal));
        EXPECT_EQ(t.Headings[5].Color, pal.textMuted);
        EXPECT_NE(t.Headings[0].Color, pal.textMuted);
        const ui::Color q = t.QuoteBar;
        // QuoteBar is an even mix, so each channel sits midway: 100 and 201 give 151. The
        // tolerance of 1 allows for rounding.
        EXPECT_LE(std::abs(int(q.R) - (int(pal.divider.R) + int(pal.textFaint.R) + 1) / 2), 1);
      },
      300, 300);
  probe.frame();
  EXPECT_EQ(t.FontSize, 14);
  EXPECT_FLOAT_EQ(t.LineHeight, 1.6f);
  EXPECT_FLOAT_EQ(t.CodeSize, 0.86f);
  EXPECT_FLOAT_EQ(t.BlockSpacing, 0.9f);
  EXPECT_EQ(t.CodeBlockRadius, 8);
  EXPECT_EQ(t.CodeBlockBorder.A, 0) << "transparent, yet not unset";
  EXPECT_FALSE(mdv::unset(t.CodeBlockBorder));
  const float sizes[6] = {2, 1.5f, 1.25f, 1.05f, 0.95f, 0.9f};
  for (int i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(t.Headings[i].Size, sizes[i]) << i;
    EXPECT_EQ(t.Headings[i].Weight, 600);
    EXPECT_EQ(t.Headings[i].Rule, i < 2) << i;
  }
  ASSERT_NE(t.CodeColors, nullptr);
}

APP_TEST(MarkdownScreen, AlertsTabsAndTheReadingColumn) {
  mdWin w;
  w.open(w.file("repo/docs/README.md",
                "# Usage\n\n> [!TIP]\n> Build it first.\n\n> [!tip]\n> stays a quote\n\n> [!NOTE] more\n\n"
                "```\n\tindented\n```\n"));
  ASSERT_TRUE(w.read());
  w.frame();
  // The source holds both [!TIP] and [!tip]; a count of one shows that the lower-case mark was not
  // taken for an alert.
  EXPECT_EQ(w.shows(loc::LookAlertTip()), 1);
  EXPECT_EQ(w.shows(loc::LookAlertNote()), 0) << "a mark with more text on its line is an ordinary quote";
  EXPECT_NE(w.fv->look->md->src.find("    indented"), std::string::npos) << "tabs in fences become spaces";
  EXPECT_EQ(alertTitle("SOMETHING"), loc::LookAlertNote());
  EXPECT_EQ(alertColor(w.pal, "NOTE"), w.pal.accent);
  EXPECT_EQ(alertColor(w.pal, "CAUTION"), w.pal.danger);
  EXPECT_EQ(alertColor(w.pal, "WARNING"), w.pal.attention);
  EXPECT_GT(w.fv->look->md->viewH, 0);
  // The bounds are those mdView clamps to. They hold once a frame has known the width of the
  // scroll area.
  EXPECT_GE(w.fv->look->md->theme.TableMaxColumn, 8);
  EXPECT_LE(w.fv->look->md->theme.TableMaxColumn, 24);
}

// The shell calls the backend saw.
std::vector<std::string> opened(vexa::headless::Backend& hb) {
  std::vector<std::string> out;
  for (const auto& c : hb.Log().Calls()) {
    if (c.starts_with("OpenPath ") || c.starts_with("OpenExternal ")) out.push_back(c);
  }
  return out;
}

APP_TEST(MarkdownScreen, EachKindOfLink) {
  mdWin w;
  w.file("repo/README.md", "top\n");
  w.file("outside/secret.md", "no\n");
  // A link inside docs to a file outside the repository. Following it is allowed, while the
  // picture test below refuses the same arrangement.
  ASSERT_EQ(::symlink((w.s.tmp.path() + "/outside/secret.md").c_str(), (w.repo + "/docs/leak.md").c_str()), 0);
  w.open(w.file("repo/docs/guide.md", "# Usage\n\ntext\n"));
  ASSERT_TRUE(w.read());
  w.frame();
  struct tc {
    std::string url;
    std::string call;  // what reaches the shell; empty for nothing
  };
  const tc cases[] = {
      {"https://example.com/a", "OpenExternal https://example.com/a"},
      {"mailto:ada@example.com", "OpenExternal mailto:ada@example.com"},
      {"ftp://example.com/", ""},
      {"../README.md", "OpenPath " + w.repo + "/README.md"},
      {"../README.md?x=1#top", "OpenPath " + w.repo + "/README.md"},
      {"missing.md", ""},
      // Folders and files outside the repository open too; a query alone opens the folder.
      {"leak.md", "OpenPath " + w.repo + "/docs/leak.md"},
      {"../../outside/secret.md", "OpenPath " + w.s.tmp.path() + "/outside/secret.md"},
      {"..", "OpenPath " + w.repo},
      {"?plain=1", "OpenPath " + w.repo + "/docs"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so a call left from the case before can't satisfy this one.
    hb.Log().Clear();
    mdLink(*w.s.a, w.fv->look, c.url);
    const auto got = opened(hb);
    if (c.call.empty()) {
      EXPECT_TRUE(got.empty()) << c.url;
    } else {
      ASSERT_EQ(got.size(), 1U) << c.url;
      // Compares the beginning alone, so anything the log adds after the path is ignored.
      EXPECT_TRUE(got[0].starts_with(c.call)) << c.url << ": " << got[0];
    }
  }
  mdLink(*w.s.a, w.fv->look, "#usage");
  EXPECT_EQ(w.fv->look->md->opts.Anchor, "#usage");
  // A version of 1 also shows that none of the cases above was taken for an anchor.
  EXPECT_EQ(w.fv->look->md->opts.AnchorVersion, 1U);
}

APP_TEST(MarkdownScreen, WhichPicturesLoad) {
  mdWin w;
  w.file("repo/logo.png", pngOf(12, 8));
  w.file("repo/docs/pic.png", pngOf(6, 4));
  w.file("repo/docs/icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'/>");
  w.file("outside/far.png", pngOf(6, 4));
  ASSERT_EQ(::symlink((w.s.tmp.path() + "/outside/far.png").c_str(), (w.repo + "/docs/far.png").c_str()), 0);
  // The loader is called directly and returns its result at once; no window or frame takes part.
  auto load = docImages(w.repo + "/docs");
  struct tc {
    std::string src;
    std::string err;  // empty: loads
    // The expected width tells the files apart: 6 for pic.png, 12 for logo.png and 10 for the SVG.
    float w = 0;
  };
  const tc cases[] = {
      {"pic.png", "", 6},
      {"../logo.png", "", 12},
      {"file:../logo.png?v=2", "", 12},
      {"icon.svg", "", 10},
      {"../../outside/far.png", "the image is outside the document's folder"},
      {"far.png", "the image is outside the document's folder"},
      {"https://example.com/a.png", "web images do not load"},
      {"data:image/png;base64,AAAA", "web images do not load"},
      {"//example.com/a.png", "web images do not load"},
      {"file:///etc/a.png", "web images do not load"},
  };
  for (const auto& c : cases) {
    auto got = load(c.src);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.src << ": " << got.error().Message();
      EXPECT_EQ((*got)->imageSize().first, c.w) << c.src;
    } else {
      ASSERT_FALSE(got) << c.src;
      EXPECT_EQ(got.error().Message(), c.err) << c.src;
    }
  }
  // Without a repository the document's own folder is the root.
  w.file("outside/doc.md", "x");
  // The folder has no .git above it, so the root is the folder itself: far.png, refused through
  // the link in docs, loads here, and a path up into repo does not.
  auto alone = docImages(w.s.tmp.path() + "/outside");
  EXPECT_TRUE(alone("far.png"));
  EXPECT_FALSE(alone("../repo/logo.png"));
}

APP_TEST(MarkdownScreen, HTMLPagesAndBlocks) {
  mdWin w;
  w.file("repo/docs/pic.png", pngOf(30, 10));
  w.open(w.file("repo/docs/page.html",
                "<html><body><h1>Page title</h1><p>Some <b>bold</b> words.</p></body></html>"));
  ASSERT_EQ(w.fv->look->kind, pv::Kind::HTML);
  ASSERT_TRUE(w.read());
  w.frame();
  EXPECT_NE(w.fv->look->md->src.find("# Page title"), std::string::npos) << w.fv->look->md->src;

  w.open(w.file("repo/docs/block.md",
                "<p align=\"center\"><img src=\"pic.png\" alt=\"logo\" width=\"20\"><img src=\"gone.png\"></p>\n\n"
                "<div align=\"center\">Centred words <!-- hidden --></div>\n"));
  ASSERT_TRUE(w.read());
  // While loading, and after failing, a picture shows its label.
  w.frame();
  // Drawing a frame is what starts the loads, so the wait has to draw too. The missing file has no
  // alt text and keeps its file name as label; the other label goes once its picture is in.
  ASSERT_TRUE(w.s.until([&] {
    w.frame();
    return w.shows("[gone.png]") == 1 && w.shows("[logo]") == 0;
  }));
  EXPECT_EQ(w.shows("Centred words"), 1);
  // The comment inside the div must not reach the text.
  EXPECT_EQ(w.shows("hidden"), 0);
}

APP_TEST(MarkdownScreen, EmptyAndOversizedFiles) {
  mdWin w;
  w.open(w.file("repo/empty.md", ""));
  ASSERT_TRUE(w.read());
  w.frame();
  EXPECT_EQ(w.shows(loc::LookEmpty()), 1);
  // 5 << 20 is 5,242,880 bytes, above the 4,194,304 that startMD reads.
  w.open(w.file("repo/big.md", std::string(5 << 20, 'a')));
  ASSERT_TRUE(w.read());
  w.frame();
  EXPECT_EQ(w.shows(loc::LookTooLarge()), 1);
}

}  // namespace
}  // namespace dravo::app::testing

// Transcript pictures on a headless window: the thumbnail opens the picture large over its
// container, sized to leave a margin; a click on it or Escape on the cockpit's list closes it,
// and other keys do nothing meanwhile. And the thread list's copy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/png/png.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using transcript::Entry;

// Runs the thread view in a headless window and checks thumbnail and lightbox layout, the keys
// while a picture is open, and the text a copy gives. boxWin puts one thread straight into
// ck.threads, and the picture tests fill t->images before the first frame, so threadImage finds
// the picture there and no daemon is needed. Events go in through the window, and frames follow so
// that the view can react before anything is checked. This helper makes an opaque white picture by
// encoding a PNG and decoding it again, which gives a real Bitmap of the wanted size.
std::shared_ptr<ckThreadImage> picture(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
  EXPECT_TRUE(png.has_value());
  auto bm = ui::DecodeBitmap(std::vector<uint8_t>(png->begin(), png->end()));
  EXPECT_TRUE(bm.has_value());
  auto im = std::make_shared<ckThreadImage>();
  im->bm = std::make_shared<const ui::Bitmap>(std::move(*bm));
  im->w = w;
  im->h = h;
  return im;
}

// No time is set, which leaves the time in a reply's header empty; the copy tests count on that.
Entry say(std::string id, std::string role, std::string text) {
  Entry e;
  e.ID = std::move(id);
  e.Kind = "text";
  e.Role = std::move(role);
  e.Text = std::move(text);
  return e;
}

// The cockpit's focusable list column beside the thread, and the lightbox over both, in a
// container of the window's size.
struct boxWin {
  boxWin(float w, float h, std::vector<Entry> entries)
      : win([this](ui::Context& c) { build(c); }, w, h) {
    App& a = *s.a;
    a.ck.open = true;
    a.ck.focusW = w - 200;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Harness = "claude-code";
    t = std::make_shared<ckThread>();
    t->agent = ag;
    t->entries = std::move(entries);
    // The entries were set by hand, so the rows have to be derived here, as a fetched page would
    // do it.
    ckRebuild(*t);
    // The key must be built from the same session and window as ag, because the thread is looked
    // up by those two.
    a.ck.threads[threadKey("s1", "p1")] = t;
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Row(c).Fill().AlignItems(ui::Stretch).Children([&] {
      c.Key("fleet");
      ui::Element col = ui::Column(c).Width(200).Shrink(0).Focusable().Bind(&a.ck.fleetFocus);
      a.cockpitKeys(c, col);
      // Taken during the build, where the context is at hand, and kept for the tests to read after
      // the frames.
      listFocused = a.ck.fleetFocus.Focused(c);
      ui::Column(c).Grow(1).MinWidth(0).AlignItems(ui::Stretch).Children([&] { a.threadView(c, pal, ag); });
      // Comes after both columns and is placed absolutely, so it lies over them and takes no width
      // from the row.
      lightbox(a, c, pal);
    });
  }
  // Runs several frames by default because some results need more than one: the lightbox, for
  // example, takes its area from its own bounds, which are known only after a first layout.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  // Matches text keys only and gives null when no node has the key, which the tests use to show
  // that something is not drawn.
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  void clickOn(ui::node* n) {
    // On a null node the ASSERT leaves only this helper; the test itself goes on with a failure
    // recorded.
    ASSERT_NE(n, nullptr);
    const ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frames();
  }

  testing::scene s;
  client::Agent ag;
  std::shared_ptr<ckThread> t;
  bool listFocused = false;
  // Must stay the last member: build reads the scene, the agent and listFocused, so they have to
  // exist before the window that calls it and outlive it.
  ui::testing::fieldWindow win;
};

TEST(ThreadImages, LightboxSizes) {
  struct row {
    int w, h;
    float areaW, areaH;
    float wantW, wantH;
  };
  // In the first row the scale is min(936/1200, 636/400, 1) = 0.78, which gives 936 by 312. In the
  // last one the height binds: 636/2000 = 0.318, so the width of 300 becomes 95.4.
  for (const row& r : std::vector<row>{
           {1200, 400, 1000, 700, 936, 312},  // the width binds, 32 on each side
           {1200, 400, 60, 60, 1200, 400},    // too small an area: its own size
           {1200, 400, 64, 700, 1200, 400},   // one side at 64 is not more than 64
           {100, 50, 1000, 700, 100, 50},     // never enlarged
           {300, 2000, 1000, 700, 95.4f, 636},
       }) {
    const auto [w, h] = ckLightboxSize(r.w, r.h, r.areaW, r.areaH);
    EXPECT_FLOAT_EQ(w, r.wantW) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
    EXPECT_FLOAT_EQ(h, r.wantH) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
  }
}

APP_TEST(ThreadImages, AThumbnailOpensTheLightboxAndAClickClosesIt) {
  Entry pic = say("i1", "user", "screenshot.png");
  pic.Image = transcript::Image{"image/png"};
  boxWin f(1200, 700, {say("a1", "assistant", "Here it is"), pic});
  f.t->images["i1"] = picture(1200, 400);
  f.frames();
  ui::node* thumb = f.find("img");
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->label, loc::CockpitImage());
  // 1200 by 400 scales by 0.2 to fit the thumbnail's 240 by 160.
  EXPECT_FLOAT_EQ(thumb->Bounds().W, 240);
  EXPECT_FLOAT_EQ(thumb->Bounds().H, 80);
  EXPECT_EQ(f.find("lightbox"), nullptr) << "nothing drawn while closed";

  f.clickOn(thumb);
  // Compares pointers: the lightbox shares the thread's image object and has no copy of its own.
  EXPECT_EQ(ckLightbox(*f.s.a), f.t->images["i1"]);
  EXPECT_TRUE(f.listFocused) << "the cockpit's keys reach the lightbox";
  ui::node* box = f.find("lightbox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->label, loc::CockpitImage());
  EXPECT_EQ(box->Bounds(), (ui::Rect{0, 0, 1200, 700})) << "over the whole container";
  ui::node* big = f.find("pic");
  ASSERT_NE(big, nullptr);
  EXPECT_FLOAT_EQ(big->Bounds().W, 1136) << "(700 - 64) / 400 would allow more: the width binds";
  // 400 * 1136 / 1200 is 1136 / 3, about 378.7. The picture starts at 32, half of the 64 taken off
  // the width.
  EXPECT_FLOAT_EQ(big->Bounds().H, 1136.0f / 3);
  EXPECT_FLOAT_EQ(big->Bounds().X, 32);

  // The open picture stays when its thread goes, until a click anywhere on the lightbox.
  f.s.a->ck.threads.clear();
  // The fixture holds the thread as well as the map, so both must let go before the lightbox is
  // the only owner of the picture.
  f.t.reset();
  f.frames();
  ASSERT_NE(f.find("lightbox"), nullptr);
  // The click goes to the middle of the picture, not to the margin, to show that the picture does
  // not keep it from the overlay.
  f.clickOn(f.find("pic"));
  EXPECT_EQ(ckLightbox(*f.s.a), nullptr);
  EXPECT_EQ(f.find("lightbox"), nullptr);
}

APP_TEST(ThreadImages, WhileOpenOnlyEscapeCountsOnTheList) {
  Entry pic = say("i1", "assistant", "chart");
  pic.Image = transcript::Image{"image/png"};
  boxWin f(1000, 700, {pic});
  f.t->images["i1"] = picture(1200, 400);
  f.frames();
  f.clickOn(f.find("img"));
  ASSERT_NE(ckLightbox(*f.s.a), nullptr);
  ui::node* big = f.find("pic");
  ASSERT_NE(big, nullptr);
  // The window is 1000 wide here, so (1000 - 64) / 1200 = 0.78 gives 936 by 312.
  EXPECT_FLOAT_EQ(big->Bounds().W, 936);
  EXPECT_FLOAT_EQ(big->Bounds().H, 312);

  // A key that would type a reply or move the list does nothing.
  f.win.type("x");
  f.frames();
  // The click on the thumbnail moved the focus to the list column, so this key arrives at
  // cockpitKeys.
  f.win.press(ui::KeyDown);
  f.frames();
  EXPECT_NE(ckLightbox(*f.s.a), nullptr);
  EXPECT_TRUE(f.s.a->pendingToast.empty()) << "no reply was started";
  EXPECT_TRUE(f.s.a->ck.open);
  f.win.press(ui::KeyEscape);
  f.frames();
  EXPECT_EQ(ckLightbox(*f.s.a), nullptr);
  EXPECT_TRUE(f.s.a->ck.open) << "Escape closed the picture, not the cockpit";
  EXPECT_EQ(f.find("lightbox"), nullptr);
}

APP_TEST(ThreadImages, TheAgentsPictureSitsAtTheLeadingEdgeThePersonsUnderYou) {
  Entry mine = say("i1", "user", "mine.png");
  mine.Image = transcript::Image{"image/png"};
  mine.At = 0;
  Entry theirs = say("i2", "assistant", "chart");
  theirs.Image = transcript::Image{"image/png"};
  boxWin f(1200, 700, {mine, say("a1", "assistant", "ok"), theirs});
  f.t->images["i1"] = picture(100, 50);
  f.t->images["i2"] = picture(10, 2000);
  f.frames();
  ui::node* row1 = f.find("i1");
  ui::node* row2 = f.find("i2");
  ASSERT_NE(row1, nullptr);
  ASSERT_NE(row2, nullptr);
  // Searches inside one row, because each thumbnail has the same key and a search from the root
  // would stop at the first. The rows themselves are found by their entry ids.
  auto thumbOf = [&](ui::node* row) {
    return ui::testing::findNode(row, [](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == "img";
    });
  };
  ui::node* t1 = thumbOf(row1);
  ui::node* t2 = thumbOf(row2);
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t1->Bounds().W, 100);
  EXPECT_EQ(t1->Bounds().H, 50);
  // 10 by 2000 scales by 0.08 to a width of 0.8, which is raised to the floor of 24.
  EXPECT_EQ(t2->Bounds().W, 24);
  EXPECT_EQ(t2->Bounds().H, 160);
  // Compared with the row's own edges and not with fixed numbers, so the padding around the list
  // does not matter.
  EXPECT_FLOAT_EQ(t1->Bounds().X + t1->Bounds().W, row1->Bounds().X + row1->Bounds().W) << "the person's at the end";
  EXPECT_FLOAT_EQ(t2->Bounds().X, row2->Bounds().X) << "the agent's at the start";
  std::vector<std::string> texts;
  // The callback returns false for each node, so findNode never stops early and the walk collects
  // the texts of the whole row.
  ui::testing::findNode(row1, [&](ui::node* n) {
    if (n->ls.kind == ui::kindText) texts.push_back(n->ls.text);
    return false;
  });
  EXPECT_NE(std::ranges::find(texts, loc::CockpitYou()), texts.end());
  // Without this the first row's texts would still be listed, and the check that the agent's row
  // lacks the name would fail.
  texts.clear();
  ui::testing::findNode(row2, [&](ui::node* n) {
    if (n->ls.kind == ui::kindText) texts.push_back(n->ls.text);
    return false;
  });
  EXPECT_EQ(std::ranges::find(texts, loc::CockpitYou()), texts.end());
}

TEST(ThreadCopy, PartsJoinedClampedAndWithoutSpacers) {
  struct row {
    std::vector<ui::SelectedText> parts;
    std::string want;
  };
  const std::string spaced = "Use \u200Bmake test\u200B now";
  const std::string joined = "call\u2060f()\u2060now";
  // The offsets do not count bytes: in spaced the zero-width space is at 4, so 5 to 9 is "make",
  // and 0 to 3 of the second part is "é s" although é takes two bytes. Offsets outside the text
  // are clamped, as with -4 and 99. A reversed range gives no text but its line feed stays, hence
  // "\ne".
  for (const row& r : std::vector<row>{
           {{{1, spaced, 0, 22}}, "Use make test now"},
           {{{1, joined, 0, 12}}, "callf()now"},
           {{{1, spaced, 5, 9}, {2, "é second", 0, 3}}, "make\né s"},
           {{{1, "abc", -4, 99}}, "abc"},
           {{{1, "abc", 3, 1}, {2, "def", 1, 2}}, "\ne"},
           {{}, ""},
       }) {
    auto got = copyThread(r.parts).Read(vexa::transfer::kText);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, r.want);
  }
}

APP_TEST(ThreadCopy, TheThreadListCopiesThroughIt) {
  boxWin f(1200, 700, {say("u1", "user", "first\u200B message"), say("a1", "assistant", "the reply")});
  f.frames();
  // The drawn text still contains the zero-width space, so the search must include it; only the
  // copy leaves it out.
  ui::node* a = ui::testing::findNode(f.win.rt->c.root, [](ui::node* n) {
    return n->ls.kind == ui::kindText && n->ls.text == "first\u200B message";
  });
  ui::node* b = ui::testing::findNode(f.win.rt->c.root, [](ui::node* n) {
    return n->ls.kind == ui::kindText && n->ls.text.find("the reply") != std::string::npos;
  });
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const ui::Rect ra = a->Bounds(), rb = b->Bounds();
  // Starts 1 inside the left edge, so that the selection begins before the first letter.
  f.win.pointer(ui::surface::PointerMove, ra.X + 1, ra.Y + ra.H / 2);
  f.win.pointer(ui::surface::PointerDown, ra.X + 1, ra.Y + ra.H / 2);
  f.frames(1);
  // Ends 40 past the right edge of the reply's text, so the drag runs over that line to its end.
  f.win.pointer(ui::surface::PointerMove, rb.X + rb.W + 40, rb.Y + rb.H / 2);
  f.frames(1);
  f.win.pointer(ui::surface::PointerUp, rb.X + rb.W + 40, rb.Y + rb.H / 2);
  f.frames(1);
  // Compared after the command to show that exactly one write came from it, which makes back() the
  // data to read.
  const size_t before = f.win.h.clipData.size();
  f.win.command("copy");
  ASSERT_EQ(f.win.h.clipData.size(), before + 1) << "the list's copy callback wrote the data";
  auto got = f.win.h.clipData.back().Read(vexa::transfer::kText);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->find("\u200B"), std::string::npos);
  EXPECT_NE(got->find("first message"), std::string::npos) << *got;
}

// A drag between two texts of the thread, from the start of one to the end of the other (a
// point inside it: beyond it, the nearest line may be another text's), and the copy the
// thread list makes of it.
APP_TEST(ThreadCopy, DragsAcrossPeopleAndReplies) {
  // The bold and code marks are missing from the wanted copies below, because the copy takes the
  // text as drawn and not the Markdown source.
  const std::string reply = "Looking at **main.go** first.\n\nUse `make test` now.";
  // The reply's header between: the harness's name and its time, empty for an entry without one.
  // Each paragraph of a reply is a text of its own: the copy joins them with one line feed.
  const std::string head = "claude\n\n";
  struct row {
    std::string from, to;  // texts the drag starts in and ends beside
    std::string want;
  };
  // The rows cover a drag from the person into a reply, one inside a reply, one within a single
  // text and one across two replies. In the last row no second header appears before "All done.",
  // since that reply directly follows another from the agent.
  for (const row& r : std::vector<row>{
           {"first\u200B message", "Use make test now.", "first message\n" + head + "Looking at main.go first.\nUse make test now."},
           {"first\u200B message", "Looking at main.go first.", "first message\n" + head + "Looking at main.go first."},
           {"Looking at main.go first.", "Use make test now.", "Looking at main.go first.\nUse make test now."},
           {"Use make test now.", "Use make test now.", "Use make test now."},
           {"first\u200B message", "All done\u2060.", "first message\n" + head + "Looking at main.go first.\nUse make test now.\nAll done."},
       }) {
    // A new window for each row, so no selection or clipboard data is left over from the row
    // before.
    boxWin f(1200, 700, {say("u1", "user", "first\u200B message"), say("a1", "assistant", reply),
                         say("a2", "assistant", "All done\u2060.")});
    f.frames();
    // A text node whose text is the one given, invisible spacers aside.
    auto textNode = [&](const std::string& want) {
      auto plain = [](std::string_view t) {
        std::string out;
        // Spacers are removed from both sides of the comparison, so a row can name a text with or
        // without them. U+FFFC, the object replacement character, is left out as well.
        for (char32_t ch : base::utf8::ToRunes(t)) {
          if (ch != U'\u200B' && ch != U'\u2060' && ch != U'\uFFFC') base::utf8::Append(out, ch);
        }
        return out;
      };
      return ui::testing::findNode(f.win.rt->c.root, [&](ui::node* n) {
        return n->ls.kind == ui::kindText && plain(n->ls.text) == plain(want);
      });
    };
    // Both ends may be the same node, as in the row that selects one text from its start to its
    // end.
    ui::node* a = textNode(r.from);
    ui::node* b = textNode(r.to);
    ASSERT_NE(a, nullptr) << r.from;
    ASSERT_NE(b, nullptr) << r.to;
    const ui::Rect ra = a->Bounds(), rb = b->Bounds();
    f.win.pointer(ui::surface::PointerMove, ra.X + 1, ra.Y + ra.H / 2);
    f.win.pointer(ui::surface::PointerDown, ra.X + 1, ra.Y + ra.H / 2);
    // A frame after each step lets the press, the drag and the release take effect one after the
    // other.
    f.frames(1);
    f.win.pointer(ui::surface::PointerMove, rb.X + rb.W - 1, rb.Y + rb.H / 2);
    f.frames(1);
    f.win.pointer(ui::surface::PointerUp, rb.X + rb.W - 1, rb.Y + rb.H / 2);
    f.frames(1);
    const size_t before = f.win.h.clipData.size();
    f.win.command("copy");
    ASSERT_EQ(f.win.h.clipData.size(), before + 1) << r.from << " to " << r.to;
    auto got = f.win.h.clipData.back().Read(vexa::transfer::kText);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, r.want) << r.from << " to " << r.to;
  }
}

}  // namespace
}  // namespace dravo::app

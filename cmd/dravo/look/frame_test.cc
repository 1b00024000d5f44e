// The main window's frame on a headless window with a fake clock: the sidebar and the right
// panel giving way to a narrow window, the slide and its resize hold, reduced motion, the
// resize handle, the held Command key, the deferred actions after the overlays, the theme
// switch without a fade, and the own window buttons with the room headers keep for them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/compare.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;

// The frame's later parts as notes, with contents of the test's choice in the sidebar's
// list, where the ended conversations go.
struct frameRec : testing::recorder {
  std::function<void(App&, ui::Context&)> centre;
  std::vector<bool> instant;  // whether each frame's column was built without animation
};

// An App and a headless window whose view is the frame, on the window's fake clock.
struct framed {
  explicit framed(float w = 1280, float h = 800)
      : s({}, std::make_unique<frameRec>()),
        rec(static_cast<frameRec*>(s.rec)),
        win([this](ui::Context& c) { s.a->view(c); }, w, h) {
    s.a->set.SessionHistory = true;
    s.a->endedForTests = [this](ui::Context& c, const palette&) {
      rec->instant.push_back(c.Instant());
      if (rec->centre) rec->centre(*s.a, c);
    };
  }
  void frame(base::Duration after = 0ms) {
    win.clock.Advance(after);
    win.frame();
  }
  std::string prefsFile() { return base::ReadFile(s.tmp.path() + "/data/app.json").value_or(""); }
  // Whether the last frame built an element keyed key.
  bool built(std::string_view key) {
    return ui::testing::findNode(win.rt.c.root, [&](ui::node* n) {
             const ui::ElementKey k = n->key.view();
             return k.kind() == ui::ElementKey::kText && k.text() == key;
           }) != nullptr;
  }
  // A loaded daemon state with the session selected: the work session.
  void work(const std::string& id) {
    proto::Session w;
    w.ID = id;
    s.a->st.Sessions = {w};
    s.a->selected = id;
    s.a->loaded = true;
  }

  testing::scene s;
  frameRec* rec = nullptr;
  ui::testing::window win;
};

TEST(Frame, TheSidebarGivesWayToANarrowWindow) {
  framed f(1280);
  f.frame();
  EXPECT_EQ(f.s.a->chrome.sideW, 268) << "shown at once on the first frame, without a slide";
  EXPECT_EQ(f.s.a->chrome.mainPad, 0);
  EXPECT_EQ(f.s.a->chrome.headerPad, 16);
  EXPECT_EQ(f.s.a->winGrew, (std::pair<float, float>{0, 0}));

  f.win.w = 899;
  f.frame(16ms);
  EXPECT_TRUE(f.s.a->leftCrowded);
  EXPECT_FALSE(f.s.a->sidebarShown());
  EXPECT_EQ(f.s.a->winGrew, (std::pair<float, float>{-381, 0}));
  f.frame(300ms);
  EXPECT_EQ(f.s.a->chrome.sideW, 0);
  EXPECT_EQ(f.s.a->chrome.mainPad, 8);

  // The toggle forces it open while crowded and saves nothing.
  const std::string before = f.prefsFile();
  f.s.a->toggleSidebar();
  EXPECT_TRUE(f.s.a->leftForced);
  EXPECT_TRUE(f.s.a->sidebarShown());
  EXPECT_EQ(f.prefsFile(), before);
  f.frame(16ms);
  EXPECT_TRUE(f.s.a->leftForced) << "kept while the window stays crowded";

  // At 900 it is not crowded: the force is forgotten and the sidebar shows by preference.
  f.win.w = 900;
  f.frame(16ms);
  EXPECT_FALSE(f.s.a->leftCrowded);
  EXPECT_FALSE(f.s.a->leftForced);
  EXPECT_TRUE(f.s.a->sidebarShown());
  f.win.w = 899;
  f.frame(16ms);
  EXPECT_FALSE(f.s.a->sidebarShown()) << "the next crowding hides it again";

  // Panes crowded in the last frame crowd the window too.
  f.win.w = 1280;
  f.frame(16ms);
  f.s.a->panesCrowded = true;
  f.frame(16ms);
  EXPECT_TRUE(f.s.a->leftCrowded);
  EXPECT_TRUE(f.s.a->crowdedLast);
  EXPECT_FALSE(f.s.a->panesCrowded);

  // Hiding by preference saves it.
  f.frame(16ms);
  f.s.a->toggleSidebar();
  EXPECT_TRUE(f.s.a->pr.SidebarHidden);
  EXPECT_NE(f.prefsFile().find("\"sidebarHidden\": true"), std::string::npos) << f.prefsFile();
}

TEST(Frame, TheRightPanelGivesWayAt1135) {
  struct row {
    const char* name;
    float width;
    bool withWork, cockpit, forced;
    float want;
  } rows[] = {
      {"wide", 1400, true, false, false, 268},
      {"1136 leaves 600", 1136, true, false, false, 268},
      {"1135 leaves 599", 1135, true, false, false, 0},
      {"forced", 1135, true, false, true, 268},
      {"the cockpit hides it", 1400, true, true, false, 0},
      {"no work session", 1400, false, false, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    framed f(r.width);
    f.s.a->pr.Side = "changes";
    if (r.withWork) f.work("s1");
    f.s.a->ck.open = r.cockpit;
    f.frame();
    f.s.a->side.forced = r.forced;
    for (int i = 0; i < 30; i++) f.frame(16ms);
    EXPECT_EQ(f.s.a->side.barW, r.want);
    EXPECT_EQ(f.s.a->side.edge, r.want > 0 ? 0 : 8);
    EXPECT_EQ(f.built("right-bar"), r.want > 0) << "the panel's column is drawn";
    EXPECT_EQ(f.s.a->side.rowW, r.width - 268 - r.want - 0 - f.s.a->side.edge);
  }
}

TEST(Frame, TheSidebarSlidesAndHoldsResizes) {
  framed f;
  // The hold runs on the app's clock; every frame moves it with the window's.
  auto frame = [&](base::Duration after) {
    f.s.clock.Advance(after);
    f.frame(after);
  };
  auto heldFor = [&] { return f.s.a->leases().until() - f.s.clock.Now(); };
  f.frame();
  EXPECT_EQ(f.s.a->leases().until(), base::MonoTime{}) << "the first frame does not slide";
  f.s.a->toggleSidebar();
  frame(16ms);
  // The slide started 8 ms before this frame, so it already moved.
  EXPECT_LT(f.s.a->chrome.sideW, 268);
  EXPECT_GT(f.s.a->chrome.sideW, 0);
  EXPECT_EQ(heldFor(), 80ms);
  EXPECT_TRUE(f.s.a->side.sliding);
  float last = f.s.a->chrome.sideW;
  frame(90ms);
  EXPECT_LT(f.s.a->chrome.sideW, last);
  EXPECT_EQ(heldFor(), 80ms) << "renewed on every frame of the slide";
  frame(120ms);
  EXPECT_EQ(f.s.a->chrome.sideW, 0);
  EXPECT_EQ(heldFor(), 40ms) << "released with a short tail";
  EXPECT_FALSE(f.s.a->side.sliding);
  frame(16ms);
  EXPECT_EQ(heldFor(), 24ms) << "released once";

  // With reduced motion the sidebar jumps.
  ui::testing::setReduceMotion(f.win, true);
  f.s.a->toggleSidebar();
  f.frame(16ms);
  EXPECT_EQ(f.s.a->chrome.sideW, 268);
  EXPECT_EQ(f.s.a->chrome.headerPad, 16);
}

TEST(Frame, TheHandleClampsSavesOnReleaseAndResets) {
  framed f;
  f.frame();
  // The handle straddles the sidebar's edge.
  f.win.press(268, 400);
  f.frame(16ms);
  f.win.move(800, 400);
  f.frame(16ms);
  EXPECT_EQ(f.s.a->pr.SidebarWidth, 440);
  EXPECT_EQ(f.prefsFile().find("440"), std::string::npos) << "not saved while dragging";
  f.win.move(100, 400);
  f.frame(16ms);
  EXPECT_EQ(f.s.a->pr.SidebarWidth, 200);
  f.win.move(300, 400);
  f.frame(16ms);
  EXPECT_EQ(f.s.a->pr.SidebarWidth, 300);
  f.win.release(300, 400);
  f.frame(16ms);
  f.frame(16ms);
  EXPECT_EQ(f.s.a->sideDrag, 0);
  EXPECT_NE(f.prefsFile().find("\"sidebarWidth\": 300"), std::string::npos) << f.prefsFile();

  f.win.click(300, 400, 1);
  f.win.click(300, 400, 2);
  f.frame(16ms);
  EXPECT_EQ(f.s.a->pr.SidebarWidth, 268);
  EXPECT_NE(f.prefsFile().find("\"sidebarWidth\": 268"), std::string::npos) << f.prefsFile();
}

TEST(Frame, CommandHeldAloneFor350ms) {
  framed f;
  std::vector<bool> held;
  f.rec->centre = [&](App& a, ui::Context& c) { held.push_back(a.cmdHeld(c)); };
  f.frame();
  EXPECT_FALSE(held.back());
  f.win.move(600, 400, ui::ModCmd);
  f.frame(16ms);
  EXPECT_FALSE(held.back());
  f.frame(349ms);
  EXPECT_FALSE(held.back());
  f.frame(1ms);
  EXPECT_TRUE(held.back());
  // Shift as well: not alone; the wait starts again.
  f.win.move(601, 400, ui::ModCmd | ui::ModShift);
  f.frame(16ms);
  EXPECT_FALSE(held.back());
  EXPECT_EQ(f.s.a->cmdAt, base::MonoTime{});
  f.win.move(602, 400, ui::ModCmd);
  f.frame(16ms);
  EXPECT_FALSE(held.back());
  f.frame(349ms);
  EXPECT_FALSE(held.back());
  f.frame(1ms);
  EXPECT_TRUE(held.back());
}

TEST(Frame, DeferredWorkRunsOnceAfterTheOverlays) {
  framed f;
  // A comparison closed before the frame: the compare overlay drops it as it is drawn.
  f.s.a->ck.open = true;
  f.s.a->centreForTests = [](ui::Context&, const palette&) {};
  f.s.a->ck.cmp = std::make_shared<ckCompare>();
  bool queued = false;
  f.rec->centre = [&](App& a, ui::Context&) {
    if (queued) return;
    queued = true;
    a.later.push_back([r = f.rec, &a] {
      if (a.ck.cmp == nullptr) r->note("compareView");
      r->note("later");
      // Queued by a deferred action: the next frame's.
      a.later.push_back([r] { r->note("later again"); });
    });
  };
  f.frame();
  auto calls = f.rec->calls();
  auto at = [&](const std::string& what) { return std::find(calls.begin(), calls.end(), what) - calls.begin(); };
  EXPECT_LT(at("compareView"), at("later"));
  EXPECT_EQ(f.rec->count("later again"), 0);
  EXPECT_TRUE(f.s.a->later.size() == 1);
  f.frame(16ms);
  f.frame(16ms);
  EXPECT_EQ(f.rec->count("later"), 2) << "each ran once";
  EXPECT_EQ(f.rec->count("later again"), 1);
}

TEST(Frame, AThemeSwitchRecoloursWithoutAFade) {
  framed f;
  f.frame();
  f.frame(16ms);
  ASSERT_FALSE(f.s.a->lastPal->dark);
  // The system turns dark, as after its appearance notice.
  f.win.fake.dark = true;
  f.win.rt.darkKnown = false;
  f.frame(16ms);
  f.frame(16ms);
  ASSERT_TRUE(f.s.a->lastPal->dark);
  // Frames without a change animate; the frame of the switch does not.
  ASSERT_GE(f.rec->instant.size(), 4u);
  EXPECT_FALSE(f.rec->instant[1]);
  int instantFrames = 0;
  for (bool i : f.rec->instant) instantFrames += i ? 1 : 0;
  EXPECT_EQ(instantFrames, 1);
  // Calm mode keeps every frame still.
  f.s.a->calm = true;
  f.frame(16ms);
  EXPECT_TRUE(f.rec->instant.back());
}

// Notices said between two frames each become a toast, drawn in the next frame; past the
// two that show at once, the older ones give way.
TEST(Frame, EveryNoticeBeforeAFrameShows) {
  framed f;
  f.frame();
  auto kept = [&] {
    std::vector<std::string> out;
    for (const auto& q : ui::toastsOf(f.win.rt).toasts) out.push_back(q.t.Title);
    return out;
  };
  auto drawn = [&](const std::string& text) {
    return ui::testing::findNode(f.win.rt.c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  };
  f.s.a->toast("saving failed: disk full");
  f.s.a->toast("Copied");
  f.frame(16ms);
  EXPECT_EQ(kept(), (std::vector<std::string>{"saving failed: disk full", "Copied"}));
  EXPECT_TRUE(drawn("saving failed: disk full"));
  EXPECT_TRUE(drawn("Copied"));
  EXPECT_TRUE(f.s.a->pendingToast.empty());

  // Said again before it showed, a notice is still one toast, and the newer for it. Notices
  // wait while both slots hold toasts still being read.
  f.s.a->toast("one");
  f.s.a->toast("two");
  f.s.a->toast("one");
  f.frame(16ms);
  EXPECT_EQ(kept(), (std::vector<std::string>{"saving failed: disk full", "Copied"}));
  f.frame(1s);
  EXPECT_EQ(kept(), (std::vector<std::string>{"two", "one"}));
  EXPECT_TRUE(f.s.a->pendingToast.empty());

  // Three in one frame: none is closed unread, each shows in its turn.
  f.s.a->toast("three");
  f.s.a->toast("four");
  f.s.a->toast("five");
  f.frame(1s);
  EXPECT_EQ(kept(), (std::vector<std::string>{"three", "four"}));
  EXPECT_TRUE(drawn("three"));
  f.frame(1s);
  EXPECT_EQ(kept(), (std::vector<std::string>{"four", "five"}));
  EXPECT_TRUE(drawn("five"));
  EXPECT_TRUE(f.s.a->pendingToast.empty());
}

TEST(Frame, APointerTooltipStaysWhereItFirstShowed) {
  framed f;
  ui::Rect box;
  f.rec->centre = [&](App&, ui::Context& c) {
    c.Key("tipped");
    ui::Element e = ui::Box(c).Size(200, 60);
    box = e.Bounds();
    pointerTooltip(c, e, "tip", "the whole text");
  };
  auto rest = [&] {
    for (int i = 0; i < 5; i++) f.frame(200ms);
  };
  f.frame();
  f.frame(16ms);
  ASSERT_GT(box.W, 0);
  f.win.move(box.X + 20, box.Y + 10);
  rest();
  ASSERT_TRUE(tipsAt().contains("tip"));
  EXPECT_EQ(tipsAt()["tip"], (ui::Point{box.X + 20, box.Y + 10 + 18}));
  // Moving over the element keeps the tip where it is.
  f.win.move(box.X + 120, box.Y + 30);
  f.frame(16ms);
  EXPECT_EQ(tipsAt()["tip"], (ui::Point{box.X + 20, box.Y + 10 + 18}));
  // Away, the point is forgotten; back, the tip shows at the new place.
  f.win.move(box.X + 500, box.Y + 300);
  rest();
  EXPECT_FALSE(tipsAt().contains("tip"));
  f.win.move(box.X + 150, box.Y + 40);
  rest();
  EXPECT_EQ(tipsAt()["tip"], (ui::Point{box.X + 150, box.Y + 40 + 18}));
}

TEST(Frame, TheIconButtonAndTheMessageRunTheirActions) {
  framed f;
  int icon = 0, msg = 0;
  ui::Rect ib, mb;
  f.rec->centre = [&](App& a, ui::Context& c) {
    ib = iconButton(c, "plus", plusIcon(), "New session", *a.lastPal, [&] { icon++; }).Bounds();
    a.message(c, *a.lastPal, "Cannot attach", "the pane is gone", "Retry", [&] { msg++; });
  };
  f.frame();
  f.frame(16ms);
  ASSERT_EQ(ib.W, 28);
  ASSERT_EQ(ib.H, 26);
  f.win.click(ib.X + 14, ib.Y + 13);
  f.frame(16ms);
  EXPECT_EQ(icon, 1);
  ui::node* found = nullptr;
  std::function<void(ui::node*)> walk = [&](ui::node* n) {
    if (n->label == "Retry" && !found) found = n;
    for (ui::node* ch = n->first; ch; ch = ch->next) walk(ch);
  };
  walk(f.win.rt.c.root);
  ASSERT_NE(found, nullptr) << "the message's button";
  mb = found->Bounds();
  f.win.click(mb.X + mb.W / 2, mb.Y + mb.H / 2);
  f.frame(16ms);
  EXPECT_EQ(msg, 1);
}

// The icon button draws its icon as a centred icon element of its size would: the same glyph
// in the same place and ink, resting and hovered.
TEST(Frame, TheIconButtonDrawsItsIconAsAnIconElementInItWould) {
  auto glyphOf = [](bool element, bool hovered) {
    ui::testing::window win(
        [&](ui::Context& c) {
          const palette pal = lookFor(c)->pal;
          ui::Row(c).Padding(7.5f, 0, 0, 11).Children([&] {
            if (!element) {
              iconButton(c, "b", gearIcon(), "Settings", pal, nullptr);
              return;
            }
            c.Key("b");
            ui::Element b = ui::ButtonBase(c).Size(28, 26).Radius(6).Center().TextColor(pal.textMuted).Label("Settings");
            if (b.Hovered()) b.Background(pal.rowHover).TextColor(pal.text);
            b.Children([&] { ui::Icon(c, gearIcon()).Size(16, 16); });
          });
        },
        100, 60);
    ui::installPainter(win.rt);
    ui::testing::fakeText glyphs;
    ui::paintOf(win.rt).text = &glyphs;
    vexa::scene::Scene sc;
    win.paint = [&] { ui::paintFrame(win.rt, sc, win.rt.c.root, win.w, win.h, 1); };
    win.frame();
    if (hovered) win.move(25, 20);
    win.frame();
    std::vector<vexa::scene::Glyph> out;
    for (const vexa::scene::Op& op : sc.Ops) {
      if (op.Kind == vexa::scene::OpGlyphs) out.insert(out.end(), sc.Glyphs.begin() + op.Start, sc.Glyphs.begin() + op.End);
    }
    return out;
  };
  for (const bool hovered : {false, true}) {
    SCOPED_TRACE(hovered ? "hovered" : "resting");
    const std::vector<vexa::scene::Glyph> drawn = glyphOf(false, hovered);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn, glyphOf(true, hovered));
  }
  EXPECT_NE(glyphOf(false, false)[0].Color, glyphOf(false, true)[0].Color) << "the hovered ink";
}

// The labels of the frame's elements.
void labels(ui::node* n, std::vector<std::string>& out) {
  if (!n->label.empty()) out.push_back(n->label);
  for (ui::node* c = n->first; c; c = c->next) labels(c, out);
}

APP_TEST(Controls, TheWindowButtonsAndTheirRoom) {
  framed f;
  vexa::WindowOptions o;
  o.Title = "dravo";
  f.s.a->win = vexa::NewWindow(o);
  float gap = 8, roomW = -1;
  ui::Rect cardBox;
  bool under = false;
  // Room for the 300-wide card in the sidebar's column.
  f.s.a->pr.SidebarWidth = 400;
  // The row's width as the last frame laid it out, and a 300-wide card under the pointer.
  f.rec->centre = [&](App& a, ui::Context& c) {
    c.Key("titlebar");
    ui::Element r = ui::Row(c).Gap(gap).AlignSelf(ui::Start).Children([&] {
      ui::Box(c).Width(40);
      a.controlsRoom(c, gap);
    });
    roomW = r.Bounds().W;
    c.Key("card");
    ui::Element card = ui::Box(c).Size(300, 200).AlignSelf(ui::End);
    cardBox = card.Bounds();
    under = underControls(card, 300);
  };
  struct row {
    bool own;
    std::string side;
    bool withWork;
    float wantRoom;
    bool buttons;
  } rows[] = {
      {true, "", false, 124 + 8 + 40, true},
      {false, "", false, 40, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.own);
    ownControls = r.own;
    f.frame(16ms);
    f.frame(16ms);
    std::vector<std::string> seen;
    labels(f.win.rt.c.root, seen);
    auto has = [&](const std::string& l) { return std::find(seen.begin(), seen.end(), l) != seen.end(); };
    EXPECT_EQ(has(dravo::locales::WindowMinimize()), r.buttons);
    EXPECT_EQ(has(dravo::locales::WindowMaximize()), r.buttons);
    EXPECT_EQ(has(dravo::locales::CommonClose()), r.buttons);
    EXPECT_EQ(has(dravo::locales::WindowMenu()), r.buttons);
    EXPECT_EQ(roomW, r.wantRoom);
    // Over the card's top-right corner, where the buttons would be, and beside it.
    struct spot {
      float x, y;
      bool want;
    } spots[] = {{175, 10, true}, {299, 43, true}, {201, 44, false}, {170, 10, false}};
    for (const auto& p : spots) {
      f.win.move(cardBox.X + p.x, cardBox.Y + p.y);
      f.frame(16ms);
      EXPECT_EQ(under, p.want && r.own) << p.x << "," << p.y;
    }
  }
  ownControls = true;

  // The right panel open and at least 132 wide takes the buttons' room.
  f.work("s1");
  f.s.a->pr.Side = "changes";
  for (int i = 0; i < 30; i++) f.frame(16ms);
  ASSERT_EQ(f.s.a->side.barW, 268);
  EXPECT_EQ(roomW, 40);
  f.s.a->win->Close();
}

}  // namespace
}  // namespace dravo::app

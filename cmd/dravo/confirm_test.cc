// The pending confirmation on a headless window: the action runs only when chosen, the other
// action runs its own work, cancel and Escape run nothing, and each closes the dialog and gives
// the keyboard back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cmd/dravo/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/scene_test.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

struct asked {
  asked() : s({}, std::make_unique<testing::recorder>()), win([this](ui::Context& c) { build(c); }, 1000, 700) {}
  void build(ui::Context& c) {
    App& a = *s.a;
    a.seam().confirmView(a, c, lookFor(c)->pal);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(16ms);
    win.frame();
  }
  // The first element labelled, or text showing, that.
  ui::node* labelled(const std::string& label, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    if (n->label == label || (n->ls.kind == ui::kindText && n->ls.text == label)) return n;
    for (ui::node* k = n->first; k; k = k->next) {
      if (ui::node* got = labelled(label, k)) return got;
    }
    return nullptr;
  }
  testing::scene s;
  ui::testing::window win;
};

TEST(Confirm, OnlyTheChosenActionRunsAndTheKeyboardGoesBack) {
  struct row {
    const char* what;
    std::string press;  // a button's label, or empty for Escape
    std::string ran;
  };
  for (const row& r : std::vector<row>{{"the action", "Close pane", "close"},
                                       {"the other action", "Keep it", "keep"},
                                       {"cancel", loc::CommonCancel(), ""},
                                       {"escape", "", ""}}) {
    asked f;
    std::string ran;
    confirmation& q = f.s.a->confirm;
    q = {.open = true, .title = "Close this pane?", .detail = "sleep is still running in it.", .action = "Close pane",
         .destroy = true, .run = [&] { ran = "close"; }, .alt = "Keep it", .altRun = [&] { ran = "keep"; }};
    f.frame();
    f.frame();
    ASSERT_NE(f.labelled("Close this pane?"), nullptr) << r.what;
    if (r.press.empty()) {
      f.win.key(ui::KeyEscape);
    } else {
      ui::node* b = f.labelled(r.press);
      ASSERT_NE(b, nullptr) << r.what;
      const ui::Rect box{b->st->x, b->st->y, b->st->w, b->st->h};
      f.win.click(box.X + box.W / 2, box.Y + box.H / 2);
    }
    f.frame();
    EXPECT_EQ(ran, r.ran) << r.what;
    EXPECT_FALSE(f.s.a->confirm.open) << r.what;
    EXPECT_EQ(f.s.rec->count("hold focus"), 1) << r.what;
    f.frame();
    EXPECT_EQ(f.labelled("Close this pane?"), nullptr) << r.what;
  }
}

}  // namespace
}  // namespace dravo::app

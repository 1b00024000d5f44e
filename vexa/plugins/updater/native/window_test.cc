/*
 * Runs the prompt's frames in the toolkit's test harness against a fake session. A test sets a
 * view, lets the window settle, then sends keys or looks up laid-out text nodes, and reads what
 * the session recorded. The fake raises the question number on an answer without firing the change
 * signal, which is the case the one-answer rule has to survive. Sizes arrive from a detached
 * thread, so the recorded list is read under the session's lock.
 */
#include "vexa/plugins/updater/native/window.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/testutil/testutil.h"
#include "vexa/plugins/updater/native/native.h"
#include "vexa/plugins/updater/native/window_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"

namespace vexa::updater::native {
namespace {

using frontend::Button;
using frontend::View;

using testing::available;
using testing::fakeSession;
using testing::installing;

struct prompt {
  explicit prompt(bool rtl = false) {
    // Set before newWindow, which copies the texts once; a later change would not reach the
    // window.
    s->texts.RTL = rtl;
    w = newWindow(s);
  }
  std::shared_ptr<fakeSession> s = std::make_shared<fakeSession>();
  std::shared_ptr<window> w;
  // Built before the constructor body assigns w, so the callback goes through this and looks w up
  // when a frame runs.
  ui::testing::window win{[this](ui::Context& ctx) { w->view(ctx); }, 480, 148};

  ui::state* textNode(const std::string& text) {
    // Matches the whole text exactly and gives null when no node has it, so callers assert the
    // result before using it.
    ui::node* n = ui::testing::findNode(win.rt.c.root, [&](ui::node* x) { return x->ls.text == text; });
    return n ? win.st(n->id) : nullptr;
  }
};

TEST(NativeWindowTest, KeysAnswerOncePerQuestion) {
  prompt p;
  p.s->set(available(false));
  p.win.settle();
  p.win.key(ui::KeyEscape);
  p.win.settle();
  // The view marks "later" as the Cancel button, which is what Escape picks.
  EXPECT_EQ(p.s->takeAnswers(), (std::vector<std::string>{"later"}));
  // The session moved the number on without a new view: the question stays answered.
  p.win.key(ui::KeyEnter);
  p.win.settle();
  EXPECT_TRUE(p.s->takeAnswers().empty()) << "one answer per question";

  p.s->set(available(true));
  p.win.settle();
  p.win.key(ui::KeyEnter);
  p.win.settle();
  // The fake adds "+" when downloads are on, so this also shows that the second question took its
  // tick from the new view.
  EXPECT_EQ(p.s->takeAnswers(), (std::vector<std::string>{"install+"})) << "the checkbox starts from the view";

  // A disabled Cancel is not chosen by Escape.
  p.s->set(installing());
  p.win.settle();
  p.win.key(ui::KeyEscape);
  p.win.settle();
  EXPECT_TRUE(p.s->takeAnswers().empty());
}

TEST(NativeWindowTest, SkipStandsApartOnTheLeadingSide) {
  // The same three buttons in both directions: the order on screen flips, while skip stays at the
  // leading edge.
  for (bool rtl : {false, true}) {
    prompt p(rtl);
    p.s->set(available(false));
    p.win.settle();
    auto* skip = p.textNode("Skip This Version");
    auto* later = p.textNode("Remind Me Later");
    auto* install = p.textNode("Install Update");
    ASSERT_TRUE(skip && later && install);
    if (!rtl) {
      EXPECT_LT(skip->x, later->x);
      EXPECT_LT(later->x, install->x);
      // The spacer between the groups takes the free width; the buttons of one group stand just 10
      // apart.
      EXPECT_GT(later->x - (skip->x + skip->w), 60) << "skip stands alone";
    } else {
      EXPECT_GT(skip->x, later->x) << "mirrored";
      EXPECT_GT(later->x, install->x);
    }
    auto* title = p.textNode("A new version of Nuvi is available!");
    ASSERT_TRUE(title);
    if (!rtl) {
      EXPECT_EQ(title->x, 20) << "no icon: the body starts at the padding";
    }
  }
}

TEST(NativeWindowTest, FitSettlesAndAsksOnce) {
  prompt p;
  p.s->set(available(false));
  for (int i = 0; i < 10; i++) p.win.frame();
  // The first frames store the layout and measure it, but the size is reported from another
  // thread, so the test waits for it.
  ASSERT_TRUE(base::testutil::Eventually([&] {
    std::lock_guard lock(p.s->mu);
    return !p.s->fits.empty();
  }, std::chrono::seconds(60)));
  // More frames with unchanged inputs: a second request would show up as another entry in the
  // list.
  for (int i = 0; i < 10; i++) p.win.frame();
  std::lock_guard lock(p.s->mu);
  EXPECT_EQ(p.s->fits.size(), 1u) << "the same size is not asked for again";
  EXPECT_GT(p.s->fits[0].first, 300);
  EXPECT_GT(p.s->fits[0].second, 80);
}

TEST(NativeWindowTest, ThemeColours) {
  for (bool dark : {false, true}) {
    prompt p;
    // Set before the first frame, since the window derives its theme anew from the context's in
    // each frame.
    p.win.fake.dark = dark;
    p.s->set(available(false));
    p.win.settle();
    EXPECT_EQ(p.w->th.Background, ui::Hex(dark ? "#1e1e1e" : "#ececec")) << dark;
    EXPECT_EQ(panel(p.w->th), ui::Hex(dark ? "#141414" : "#ffffff"));
  }
}

TEST(NativeWindowTest, NotesMirrorForRightToLeft) {
  // The interface itself is left to right here, so the mirroring can come only from the notes'
  // first letter.
  prompt p;
  View v = available(false);
  v.Release = true;
  v.Notes = markdown::Parse("- עדכון ראשון\n- שני");
  p.s->set(v);
  p.win.settle();
  auto* marker = p.textNode("•");
  auto* item = p.textNode("עדכון ראשון");
  ASSERT_TRUE(marker && item);
  // Compares left edges: in a reversed row the marker's column starts to the right of the item's
  // text.
  EXPECT_GT(marker->x, item->x) << "the marker stands on the right";
}

}  // namespace
}  // namespace vexa::updater::native

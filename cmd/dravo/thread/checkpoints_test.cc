// The checkpoints tab against a scripted daemon on a headless window: newest first with the
// newest chosen, the two clicks of a restore and what disarms it, no restore where the diff
// shows nothing or the chosen checkpoint left the list, the turn as a title, and a diff reply
// landing in the record of its own choice.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/review.h"
#include "cmd/dravo/thread/tabwin_test.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;
using testing::file;
using testing::tabWin;

json checkpoint(int n, const std::string& label, int turn) {
  return json{{"n", n}, {"label", label}, {"state", "kept"}, {"at", 0}, {"turn", turn}};
}

json oneFile(const std::string& path) { return json{{"base", "cp"}, {"files", json::array({file(path, 1, 0, json::array())})}}; }

struct cpWin : tabWin {
  cpWin() : tabWin("checkpoints") {}
  // Draws the tab, which fetches the list, and waits until the newest's diff is in.
  void load(json list, json diff) {
    d.replyVerb("list-checkpoints", std::move(list));
    d.replyVerb("checkpoint-diff", std::move(diff));
    frame();
    ASSERT_TRUE(s.until([&] { return cps() && !cps()->loading && (!cps()->diff || !cps()->diff->loading); }));
    frames();
  }
  ui::node* restore() { return text(loc::CockpitRestore()); }
  ui::node* armed() { return text(loc::CockpitRestoreConfirm()); }
  // Clicks the row of that label.
  void choose(const std::string& label) {
    const int asked = d.count("checkpoint-diff");
    clickOn(text(label));
    ASSERT_TRUE(s.until([&] { return d.count("checkpoint-diff") > asked && !cps()->diff->loading; }));
    frames();
  }
};

APP_TEST(CheckpointsTab, NewestFirstWithTheNewestChosen) {
  cpWin f;
  f.load(json{{"checkpoints", json::array({checkpoint(1, "first", 1), checkpoint(2, "", 4), checkpoint(3, "third", 6)})}},
         oneFile("a.go"));
  std::shared_ptr<ckCheckpoints> cp = f.cps();
  ASSERT_EQ(cp->list.size(), 3u);
  EXPECT_EQ(cp->list[0].N, 3);
  EXPECT_EQ(cp->list[1].N, 2);
  EXPECT_EQ(cp->list[2].N, 1);
  EXPECT_EQ(cp->chosen, 3);
  EXPECT_EQ(f.d.sent("checkpoint-diff").back(), (json{{"session", "s1"}, {"window", "p1"}, {"n", 3}}));
  EXPECT_EQ(f.d.sent("list-checkpoints").back(), (json{{"session", "s1"}, {"window", "p1"}}));
  EXPECT_TRUE(f.shows(loc::CockpitTurn(4))) << "a checkpoint without a label";
  EXPECT_TRUE(f.shows("third"));
  EXPECT_TRUE(f.shows("#3 · "));
  EXPECT_TRUE(f.shows("a.go"));
  // The dot of the first row is in the accent colour, the others faint.
  const palette pal = ownLook(false)->pal;
  int accent = 0, faint = 0;
  ui::testing::findNode(f.keyed(nullptr, "cps"), [&](ui::node* n) {
    if (n->ls.kind == ui::kindText || n->Bounds().W != 8 || n->Bounds().H != 8) return false;
    accent += n->bg == pal.accent ? 1 : 0;
    faint += n->bg == pal.textFaint ? 1 : 0;
    return false;
  });
  EXPECT_EQ(accent, 1);
  EXPECT_EQ(faint, 2);
}

APP_TEST(CheckpointsTab, ArmRestoreAndDisarm) {
  cpWin f;
  f.load(json{{"checkpoints", json::array({checkpoint(1, "one", 1), checkpoint(2, "two", 2)})}}, oneFile("a.go"));
  ASSERT_NE(f.restore(), nullptr);
  f.clickOn(f.restore());
  EXPECT_EQ(f.cps()->confirm, 2);
  EXPECT_NE(f.armed(), nullptr) << "the first click only arms";
  EXPECT_EQ(f.d.count("restore-checkpoint"), 0);

  // Choosing another checkpoint disarms.
  f.choose("one");
  EXPECT_EQ(f.cps()->chosen, 1);
  EXPECT_EQ(f.cps()->confirm, 0);
  EXPECT_EQ(f.armed(), nullptr);
  EXPECT_NE(f.restore(), nullptr);

  f.clickOn(f.restore());
  const int listed = f.d.count("list-checkpoints");
  f.clickOn(f.armed());
  ASSERT_TRUE(f.s.until([&] { return f.d.count("restore-checkpoint") == 1 && f.d.count("list-checkpoints") > listed; }));
  EXPECT_EQ(f.d.sent("restore-checkpoint").back(), (json{{"session", "s1"}, {"window", "p1"}, {"n", 1}}))
      << "no nonce: the two clicks are the guard";
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CockpitRestored(1));
  EXPECT_EQ(f.cps()->confirm, 0);
  f.frames();
  EXPECT_EQ(f.armed(), nullptr);

  // A refused restore is toasted and changes nothing else.
  f.d.failVerb("restore-checkpoint", "internal");
  f.clickOn(f.restore());
  f.clickOn(f.armed());
  ASSERT_TRUE(f.s.until([&] { return f.s.a->pendingToast.last().find("restore-checkpoint failed") != std::string::npos; }));
  EXPECT_EQ(f.cps()->list.size(), 2u);
}

APP_TEST(CheckpointsTab, NoRestoreOnEmptyLoadingOrFailedDiffs) {
  cpWin f;
  f.d.holdVerb("checkpoint-diff");
  f.load(json{{"checkpoints", json::array({checkpoint(1, "one", 1)})}}, json{{"base", ""}, {"files", json::array()}});
  EXPECT_EQ(f.restore(), nullptr) << "no files";
  EXPECT_TRUE(f.shows(loc::CockpitNoChanges()));

  f.d.hold(true);
  f.s.a->chooseCheckpoint(f.ag, *f.cps(), 1);
  f.frames();
  EXPECT_TRUE(f.cps()->diff->loading);
  EXPECT_EQ(f.restore(), nullptr) << "loading";
  f.d.hold(false);
  ASSERT_TRUE(f.s.until([&] { return !f.cps()->diff->loading; }));

  f.d.failVerb("checkpoint-diff", "internal");
  const int asked = f.d.count("checkpoint-diff");
  f.s.a->chooseCheckpoint(f.ag, *f.cps(), 1);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("checkpoint-diff") > asked && !f.cps()->diff->loading; }));
  f.frames();
  EXPECT_FALSE(f.cps()->diff->err.empty());
  EXPECT_TRUE(f.shows(f.cps()->diff->err));
  EXPECT_EQ(f.restore(), nullptr) << "failed";
}

APP_TEST(CheckpointsTab, RestoreStaysOffForACheckpointNoLongerListed) {
  cpWin f;
  f.load(json{{"checkpoints", json::array({checkpoint(4, "four", 4)})}}, oneFile("a.go"));
  f.clickOn(f.restore());
  ASSERT_EQ(f.cps()->confirm, 4);
  // The daemon forgot checkpoint 4: the choice stays, the button goes.
  f.d.replyVerb("list-checkpoints", json{{"checkpoints", json::array({checkpoint(5, "five", 5)})}});
  const int listed = f.d.count("list-checkpoints");
  f.s.a->fetchCheckpoints(f.ag);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-checkpoints") > listed && !f.cps()->loading; }));
  f.frames();
  EXPECT_EQ(f.cps()->chosen, 4) << "a later fetch keeps the choice";
  EXPECT_EQ(f.restore(), nullptr);
  EXPECT_EQ(f.armed(), nullptr);
  f.s.a->restoreCheckpoint(f.ag, *f.cps());
  // A list fetch after it goes on the same connection: a restore would have come first.
  const int again = f.d.count("list-checkpoints");
  f.s.a->fetchCheckpoints(f.ag);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-checkpoints") > again && !f.cps()->loading; }));
  EXPECT_EQ(f.d.count("restore-checkpoint"), 0);
}

APP_TEST(CheckpointsTab, AnOlderChoicesReplyLandsInItsOwnRecord) {
  cpWin f;
  f.load(json{{"checkpoints", json::array({checkpoint(1, "one", 1), checkpoint(2, "two", 2)})}}, oneFile("new.go"));
  f.d.holdVerb("checkpoint-diff");
  f.d.replyInTurn("checkpoint-diff", {oneFile("for-one.go"), oneFile("for-two.go")});
  f.d.hold(true);
  const int asked = f.d.count("checkpoint-diff");
  f.s.a->chooseCheckpoint(f.ag, *f.cps(), 1);
  std::shared_ptr<ckDiff> first = f.cps()->diff;
  ASSERT_TRUE(f.s.until([&] { return f.d.count("checkpoint-diff") == asked + 1; }));
  // The second request waits behind the first on the client's connection.
  f.s.a->chooseCheckpoint(f.ag, *f.cps(), 2);
  std::shared_ptr<ckDiff> second = f.cps()->diff;
  ASSERT_NE(first, second);
  f.d.hold(false);
  ASSERT_TRUE(f.s.until([&] { return !first->loading && !second->loading; }));
  ASSERT_EQ(second->files.size(), 1u);
  ASSERT_EQ(first->files.size(), 1u);
  // Each reply went to the record of the choice that asked.
  const std::string a = first->files[0].Path, b = second->files[0].Path;
  EXPECT_EQ(a, "for-one.go");
  EXPECT_EQ(b, "for-two.go");
  EXPECT_EQ(f.cps()->diff, second);
  f.frames();
  EXPECT_TRUE(f.shows(b));
  EXPECT_FALSE(f.shows(a));
}

APP_TEST(CheckpointsTab, NoCheckpointsSaysWhy) {
  cpWin f;
  f.load(json{{"checkpoints", json::array()}}, json::object());
  EXPECT_TRUE(f.shows(loc::CockpitNoCheckpoints()));
  EXPECT_TRUE(f.shows(loc::CockpitNoCheckpointsDetail()));
  EXPECT_EQ(f.d.count("checkpoint-diff"), 0);
}

}  // namespace
}  // namespace dravo::app

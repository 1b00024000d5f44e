// The git texts: summaries and short forms over a table of states, the git state that
// stands for a session, and the pane header's chip.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/header.h"
#include "cmd/dravo/testing/header_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

// Pins the git texts to exact strings, then the choice of a session's git state, then the drawn
// chip. The first test runs both text functions over one table, so each row shows where the long
// and short forms agree or part. The second builds one session up step by step, each check relying
// on the state left by the one before. The last draws real frames and reads the resulting nodes,
// comparing the chip's label with gitSummaryOf so that the two can't drift apart.
TEST(GitTexts, SummaryAndShortForm) {
  struct row {
    std::string branch, head, state;
    int ahead, behind, files, added, removed;
    std::string summary, brief;
  } rows[] = {
      {"main", "", "merge", 2, 0, 3, 10, 4, "main \u21912 \u00b7 " + loc::GitMerging() + " \u00b7 " + loc::ChangesFiles(3) + " +10 \u22124",
       "main \u21912  +10 \u22124"},
      {"", std::string(40, 'a'), "", 0, 0, 0, 0, 0, "aaaaaaa", "aaaaaaa"},
      {"", "abc", "", 0, 0, 0, 0, 0, "abc", "abc"},
      {"main", "", "", 0, 3, 0, 0, 0, "main \u21933", "main \u21933"},
      {"main", "", "bisect", 0, 0, 0, 0, 0, "main", "main"},
      {"main", "", "", 0, 0, 0, 5, 0, "main", "main  +5 \u22120"},
  };
  for (const auto& r : rows) {
    proto::GitInfo g;
    g.Branch = r.branch;
    g.Head = r.head;
    g.State = r.state;
    g.Ahead = r.ahead;
    g.Behind = r.behind;
    g.Files = r.files;
    g.Added = r.added;
    g.Removed = r.removed;
    EXPECT_EQ(gitSummaryOf(g), r.summary) << r.summary;
    EXPECT_EQ(gitShortOf(g), r.brief) << r.brief;
  }
}

TEST(GitTexts, TheSessionsGitState) {
  proto::GitInfo a, b;
  a.Branch = "a";
  b.Branch = "b";
  proto::Session s;
  // No pane has this ID, so the first checks exercise the fallback through the panes and not the
  // focus.
  s.Focus = "gone";
  s.Panes.resize(2);
  s.Panes[0].ID = "p1";
  s.Panes[1].ID = "p2";
  EXPECT_FALSE(sessionGitOf(s));
  s.Panes[1].Git = b;
  EXPECT_EQ(sessionGitOf(s)->Branch, "b") << "the first pane with any";
  s.Panes[0].Git = a;
  EXPECT_EQ(sessionGitOf(s)->Branch, "a") << "the first pane stands for a focus naming none";
  // Both panes have a state by now, so "b" can only come from the focus taking precedence over
  // pane order.
  s.Focus = "p2";
  EXPECT_EQ(sessionGitOf(s)->Branch, "b");
}

// The chip drawn alone in the frame's centre: compact with changed files it keeps the icon and
// the counts, without files it names the branch; it stays lit while the changes panel shows.
TEST(GitChip, CompactCountsAndLitWhileTheChangesShow) {
  struct row {
    const char* what;
    int files;
    bool compact;
    bool branch;  // whether the branch name shows
  } rows[] = {
      {"full", 3, false, true},
      {"compact with files: counts only", 3, true, false},
      {"compact without files: the branch too", 0, true, true},
  };
  for (const row& r : rows) {
    testing::headerWin f;
    App& a = *f.s.a;
    proto::Pane p = testing::headerPane("p", "t");
    proto::GitInfo g;
    g.Branch = "main";
    g.State = "merge";
    g.Files = r.files;
    g.Added = 5;
    g.Removed = 2;
    // Git has to be set before the session is built below, since the session gets its own copy of
    // the pane and the chip is drawn from that copy.
    p.Git = g;
    const proto::Session s = testing::headerSession("s", {p});
    headerPlan plan;
    plan.git = true;
    plan.gitCompact = r.compact;
    // The palette is at hand only inside the draw callback, so its hover colour is kept here for
    // the comparison after the frame.
    ui::Color hover{};
    f.rec->centre = [&](App& app, ui::Context& c, const palette& pal) {
      hover = pal.rowHover;
      app.gitChip(c, pal, s, s.Panes[0], plan);
    };
    f.frame();
    f.frame();
    ui::node* chip = f.find("git");
    ASSERT_NE(chip, nullptr) << r.what;
    // Finding the text must match the row's flag in both directions: with compact and 3 files,
    // "main" has to be absent, not merely optional.
    EXPECT_EQ(f.text("main", chip) != nullptr, r.branch) << r.what;
    EXPECT_EQ(f.text(loc::GitMerging(), chip) != nullptr, r.branch) << r.what << ": the state word goes with it";
    EXPECT_NE(f.text("+5", chip), nullptr) << r.what;
    EXPECT_NE(f.text("\u22122", chip), nullptr) << r.what;
    EXPECT_EQ(chip->label, gitSummaryOf(g)) << r.what;
    // Neither condition for the background holds yet, so it is still the default colour.
    EXPECT_EQ(chip->bg, ui::Color{}) << r.what << ": not lit under no pointer";

    // Setting the side directly lights the chip with no pointer over it, which separates this case
    // from hovering.
    a.pr.Side = "changes";
    f.frame();
    // The chip is looked up again so that the check reads the node of the newest frame.
    chip = f.find("git");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->bg, hover) << r.what << ": lit while the changes panel shows";
  }
}

}  // namespace
}  // namespace dravo::app

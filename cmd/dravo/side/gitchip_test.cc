// The git texts: summaries and short forms over a table of states, and the git state that
// stands for a session.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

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
  s.Focus = "gone";
  s.Panes.resize(2);
  s.Panes[0].ID = "p1";
  s.Panes[1].ID = "p2";
  EXPECT_FALSE(sessionGitOf(s));
  s.Panes[1].Git = b;
  EXPECT_EQ(sessionGitOf(s)->Branch, "b") << "the first pane with any";
  s.Panes[0].Git = a;
  EXPECT_EQ(sessionGitOf(s)->Branch, "a") << "the first pane stands for a focus naming none";
  s.Focus = "p2";
  EXPECT_EQ(sessionGitOf(s)->Branch, "b");
}

}  // namespace
}  // namespace dravo::app

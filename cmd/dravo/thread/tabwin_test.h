/*
 * Builds review replies as JSON and drives one tab through fetching, drawing and input. The
 * helpers nest: lines go into a hunk, hunks into a file, and the test wraps files into the reply
 * it hands to load. tabWin connects the scene's app to the scripted daemon and lets its window
 * call build on each frame. Call load first, since refetch and waitSent read changes() without a
 * null check. Tests then look up nodes in the drawn tree, click them and type.
 */
#pragma once

// The changes and checkpoints tabs drawn on a headless window of their own, against the
// scripted daemon.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/review.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app::testing {

namespace ui = vexa::ui;
using json = nlohmann::json;

inline json lines(int n, const std::string& op) {
  json out = json::array();
  for (int i = 0; i < n; i++) out.push_back(json{{"op", op}, {"old", i + 1}, {"new", i + 1}, {"text", "line " + std::to_string(i)}});
  return out;
}

// The counts are taken as given, not worked out from the hunks, so a test must keep them in step
// itself.
inline json file(const std::string& path, int added, int removed, json hunks) {
  return json{{"path", path}, {"status", "modified"}, {"added", added}, {"removed", removed}, {"hunks", std::move(hunks)}};
}

inline json hunk(const std::string& header, json ls) {
  return json{{"header", header}, {"old_start", 1}, {"new_start", 1}, {"lines", std::move(ls)}};
}

// The tab drawn on its own window, its daemon scripted.
struct tabWin {
  // The window's callback captures this, so a tabWin must not be copied or moved.
  explicit tabWin(std::string t, float h = 900) : tab(std::move(t)), win([this](ui::Context& c) { build(c); }, 1000, h) {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Name = "claude";
    ag.Harness = "claude-code";
    ag.State = "idle";
  }
  void build(ui::Context& c) {
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] {
      if (tab == "changes") s.a->changesView(c, pal, ag);
      else s.a->checkpointsView(c, pal, ag);
    });
  }
  // The clock moves before the drawing, so time-based changes advance; the default three frames
  // make 48 ms.
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) frame();
  }
  // Null until the app has tab state and an entry for this agent.
  std::shared_ptr<ckDiff> changes() {
    if (!s.a->ck.tabs) return nullptr;
    auto f = s.a->ck.tabs->changes.find(ag.Key());
    return f == s.a->ck.tabs->changes.end() ? nullptr : f->second;
  }
  std::shared_ptr<ckCheckpoints> cps() {
    if (!s.a->ck.tabs) return nullptr;
    auto f = s.a->ck.tabs->cps.find(ag.Key());
    return f == s.a->ck.tabs->cps.end() ? nullptr : f->second;
  }
  // Draws the tab, which fetches, and waits for the reply.
  void load(json reply) {
    d.replyVerb("review-diff", std::move(reply));
    // Counted before the frame that starts the fetch, so the wait cannot be met by an earlier
    // request. A failed ASSERT leaves only this helper, and the test goes on.
    const int n = d.count("review-diff");
    frame();
    ASSERT_TRUE(s.until([&] { return d.count("review-diff") > n && changes() && !changes()->loading; }));
    frames();
  }
  // Fetches again with that reply and waits for it.
  void refetch(json reply) {
    d.replyVerb("review-diff", std::move(reply));
    const int n = d.count("review-diff");
    s.a->fetchAgentChanges(ag);
    ASSERT_TRUE(s.until([&] { return d.count("review-diff") > n && !changes()->loading; }));
    frames();
  }
  // Waits until n requests of the verb came and the changes were fetched after them (fetched
  // counts the fetches before).
  void waitSent(const std::string& verb, int n, int fetched) {
    // n is a total since the start, while fetched is a count to exceed: with fetched at 2, the
    // wait needs a third review-diff.
    ASSERT_TRUE(s.until([&] { return d.count(verb) >= n && d.count("review-diff") > fetched && !changes()->loading; }))
        << verb;
    frames();
  }
  ui::node* keyed(ui::node* under, std::string_view key) {
    return ui::testing::findNode(under != nullptr ? under : win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  ui::node* text(const std::string& t, ui::node* under = nullptr) {
    return ui::testing::findNode(under != nullptr ? under : win.rt->c.root,
                                 [&](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == t; });
  }
  bool shows(const std::string& t) { return text(t) != nullptr; }
  int count(const std::function<bool(ui::node*)>& pred) {
    int n = 0;
    ui::testing::findNode(win.rt->c.root, [&](ui::node* x) {
      n += pred(x) ? 1 : 0;
      // Returning false keeps the search from stopping at a match, so every node is tested.
      return false;
    });
    return n;
  }
  void clickOn(ui::node* n) {
    ASSERT_NE(n, nullptr);
    const ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frames(2);
  }
  // Types into whatever has the focus, so click the field first. The frame in between rebuilds the
  // tab with the text before Enter arrives.
  void typeNote(const std::string& t) {
    win.type(t);
    frame();
    win.press(ui::KeyEnter);
    frame();
  }

  std::string tab;
  agentDaemon d;
  scene s;
  client::Agent ag;
  // Declared last, so it is created after the members build uses and destroyed before them.
  ui::testing::fieldWindow win;
};

}  // namespace dravo::app::testing

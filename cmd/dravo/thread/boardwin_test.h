#pragma once

// The task board drawn alone on a headless window with text fields, against the scripted local
// daemon, its deferred work run after each frame as the main window's frame runs it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/board.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app::testing {

inline nlohmann::json taskJSON(const std::string& id, const std::string& stage, const std::string& session = "s1") {
  return {{"id", id}, {"session", session}, {"title", "Task " + id}, {"stage", stage}, {"stage_at", 0}};
}

struct boardWin {
  using json = nlohmann::json;

  explicit boardWin(float w = 1400, float h = 700) : win([this](vexa::ui::Context& c) { build(c); }, w, h) {
    App& a = *s.a;
    a.local()->cl = d.client();
    a.local()->conn = connReady;
    a.ck.open = true;
    a.ck.view = 1;
    a.ck.focusView = true;
  }
  void build(vexa::ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    vexa::ui::Column(c).Fill().AlignItems(vexa::ui::Stretch).Children([&] {
      vexa::ui::Row(c).Grow(1).MinHeight(0).AlignItems(vexa::ui::Stretch).Children([&] { a.boardView(c, pal, ""); });
      if (hints) a.cockpitHints(c, pal);
    });
    boardFocused = a.ck.board && a.ck.board->focus.FocusWithin(c);
    fieldFocused = a.ck.board && a.ck.board->field.FocusWithin(c);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame();
  }
  // The daemon lists these tasks; the board shows them once its fetch is in.
  void tasks(json list) {
    d.replyVerb("list-tasks", json{{"tasks", std::move(list)}});
    const int n = d.count("list-tasks");
    s.a->fetchBoard();
    EXPECT_TRUE(s.until([&] { return d.count("list-tasks") > n && board() != nullptr && !board()->loading; }));
    frames(3);
  }
  ckBoard* board() { return s.a->ck.board.get(); }
  vexa::ui::node* find(std::string_view key, vexa::ui::node* from = nullptr) {
    return vexa::ui::testing::findNode(from ? from : win.rt->c.root, [&](vexa::ui::node* n) {
      const vexa::ui::ElementKey k = n->key.view();
      return k.kind() == vexa::ui::ElementKey::kText && k.text() == key;
    });
  }
  int shows(const std::string& text, vexa::ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt->c.root;
    int k = n->ls.kind == vexa::ui::kindText && n->ls.text == text ? 1 : 0;
    for (vexa::ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }
  void clickOn(vexa::ui::node* n, int clicks = 1) {
    const vexa::ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2, clicks);
    frame();
  }

  // The cockpit's hint line under the board.
  bool hints = false;
  // Where the keyboard was in the last frame.
  bool boardFocused = false, fieldFocused = false;
  agentDaemon d;
  scene s;
  vexa::ui::testing::fieldWindow win;
};

}  // namespace dravo::app::testing

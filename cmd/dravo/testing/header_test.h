#pragma once

// The pane header and its chips on a headless window with fake clocks: the frame's centre is
// drawn by the test, the git chip and the cockpit's approval parser are the recorder's.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/proto/layout_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"

namespace dravo::app::testing {

struct headerRec : recorder {
  std::function<void(App&, vexa::ui::Context&, const palette&)> centre;

  // The centre is the card stack's agents layer, which the cockpit fills.
  headerRec() { cockpit = true; }
};

inline proto::Pane headerPane(const std::string& id, const std::string& title = "") {
  proto::Pane p;
  p.ID = id;
  p.Title = title.empty() ? id : title;
  p.Status = "idle";
  p.Progress = -1;
  return p;
}

inline proto::Session headerSession(const std::string& id, std::vector<proto::Pane> panes) {
  proto::Session s;
  s.ID = id;
  s.Panes = std::move(panes);
  if (!s.Panes.empty()) s.Focus = s.Panes[0].ID;
  if (s.Panes.size() == 2) {
    s.Layout = proto::testing::split(true, 0.5, proto::testing::leaf(s.Panes[0].ID),
                                     proto::testing::leaf(s.Panes[1].ID));
  }
  return s;
}

// The app's frame on a headless window; both clocks move together.
struct headerWin {
  explicit headerWin(appDeps d = {})
      : s(std::move(d), std::make_unique<headerRec>()),
        rec(static_cast<headerRec*>(s.rec)),
        win([this](vexa::ui::Context& c) { s.a->view(c); }, 1280, 800) {
    s.a->loaded = true;
    s.a->calm = true;  // the cockpit layer stands at once
    s.a->centreForTests = [this](vexa::ui::Context& c, const palette& pal) {
      if (rec->centre) rec->centre(*s.a, c, pal);
    };
  }

  void frame(base::Duration after = std::chrono::milliseconds(16)) {
    win.clock.Advance(after);
    s.clock.Advance(after);
    win.frame();
  }
  vexa::ui::node* find(std::string_view key, vexa::ui::node* from = nullptr) {
    return vexa::ui::testing::findNode(from ? from : win.rt.c.root, [&](vexa::ui::node* n) {
      const vexa::ui::ElementKey k = n->key.view();
      return k.kind() == vexa::ui::ElementKey::kText && k.text() == key;
    });
  }
  vexa::ui::node* labelled(std::string_view label) {
    return vexa::ui::testing::findNode(win.rt.c.root, [&](vexa::ui::node* n) { return n->label == label; });
  }
  vexa::ui::node* text(std::string_view t, vexa::ui::node* from = nullptr) {
    return vexa::ui::testing::findNode(from ? from : win.rt.c.root,
                                       [&](vexa::ui::node* n) { return n->ls.text == t; });
  }
  static vexa::ui::Rect boxOf(const vexa::ui::node* n) {
    if (!n || !n->st) return {};
    return vexa::ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
  }
  vexa::ui::Rect box(std::string_view key) { return boxOf(find(key)); }
  // The pointer over the grip of a card cards() placed, until its controls have come in.
  void hover(std::string_view slot) {
    const vexa::ui::Rect g = boxOf(find("grip", find(slot)));
    win.move(g.X + g.W / 2, g.Y + g.H / 2);
    frame();
    frame(std::chrono::milliseconds(200));
  }
  // Cards for every pane of the session side by side in a row w wide, all touching the top.
  void cards(const std::string& sid, bool multi, float w = 800) {
    rec->centre = [sid, multi, w](App& a, vexa::ui::Context& c, const palette& pal) {
      const proto::Session* ses = a.sessionByID(sid);
      if (!ses) return;
      c.Key("test-row");
      vexa::ui::Row(c).Size(w, 400).Shrink(0).Gap(8).AlignItems(vexa::ui::Stretch).Children([&] {
        bool first = true;
        for (const auto& p : ses->Panes) {
          c.Key("slot-" + p.ID);
          vexa::ui::Column(c).Grow(1).Basis(0).AlignItems(vexa::ui::Stretch).Children([&] {
            a.paneCard(c, pal, *ses, p, true, first, false, multi, {}, 1);
          });
          first = false;
        }
      });
    };
  }

  scene s;
  headerRec* rec = nullptr;
  vexa::ui::testing::window win;
};

}  // namespace dravo::app::testing

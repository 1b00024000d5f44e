#pragma once

// The key owner in a test: an App on a fake clock whose sheets, drop-down and cockpit are the
// test's own, and a headless window whose frame is the key owner's step, what the
// test builds, and the key sink.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/owner.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/reply.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app::testing {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

// The sheets, the drop-down and the cockpit of the test.
struct keyRec : recorder {
};

// A key event as the engine gives it; seq 0 for none.
inline ui::InputEvent press(ui::Key k, ui::Modifiers m = 0, uint64_t seq = 0) {
  ui::InputEvent ev;
  ev.Kind = ui::InputKeyDown;
  ev.Key = k;
  ev.Mods = m;
  ev.Seq = seq;
  return ev;
}

struct keyScene {
  keyScene()
      : s({}, std::make_unique<keyRec>()),
        rec(static_cast<keyRec&>(*s.rec)),
        a(*s.a),
        win([this](ui::Context& c) { build(c); }, 800, 600) {
    proto::Session ses;
    ses.ID = "s1";
    proto::Pane p;
    p.ID = "p";
    ses.Panes = {p};
    a.st.Sessions = {ses};
    a.selected = "s1";
  }
  void build(ui::Context& c) {
    a.keyOwnerView(c);
    ui::Column(c).Children([&] {
      // The pane's terminal stands in as a focusable box on the pane's handle.
      if (paneShown) {
        c.Key("term");
        ui::Box(c).Width(100).Height(100).Focusable().Bind(&a.ref("p"));
      }
      if (body) body(c);
    });
    a.keySink(c);
  }
  // One frame after d on the app's clock.
  void frame(base::Duration d = 16ms) {
    s.clock.Advance(d);
    win.clock.Advance(d);
    win.frame();
  }
  // Types keys as the sink would keep them: named keys and US characters.
  void type(const std::vector<ui::InputEvent>& keys) {
    for (const auto& k : keys) a.takeKey("", k);
  }
  std::vector<std::string> queued() {
    std::lock_guard lock(a.ko.mu);
    std::vector<std::string> out;
    for (const auto& k : a.ko.queue) out.push_back(k.slot ? "slot" : !k.text.empty() ? k.text : keyString(k.mods, k.key).value_or("?"));
    return out;
  }
  // The reply box as drawn last: a draft of the agent's, shown on screen or not, being sent
  // or not.
  ckDraft& replyDraft(const std::string& text, const client::Agent& ag = {}, bool shown = false, bool sending = false) {
    ckReply& r = a.replyState();
    r.boxAgent = ag;
    r.boxDraft = std::make_shared<ckDraft>();
    r.boxDraft->text = text;
    r.boxDraft->sending = sending;
    r.shownPass = shown ? std::numeric_limits<int64_t>::max() / 2 : -10;
    return *r.boxDraft;
  }
  bool holding(const std::string& why) {
    return std::any_of(a.ko.holds.begin(), a.ko.holds.end(), [&](const keyHold& h) { return h.why == why; });
  }

  scene s;
  keyRec& rec;
  App& a;
  bool paneShown = false;
  std::function<void(ui::Context&)> body;
  ui::testing::window win;
};

}  // namespace dravo::app::testing

#pragma once

// The sidebar on a headless window with text fields: an App whose window builds the sidebar alone and then
// runs the deferred work as the frame does, with a recorder that plays the cockpit, and menus
// collected and chosen the way the toolkit runs their builders.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/menus.h"

namespace dravo::app::testing {

// The sidebar's recorder; the cockpit's data the test sets in the app's record.
struct sideRec : recorder {};

struct sidebarWin {
  explicit sidebarWin(float w = 300, float h = 1200)
      : s({}, std::make_unique<sideRec>()),
        rec(static_cast<sideRec*>(s.rec)),
        win([this](vexa::ui::Context& c) { build(c); }, w, h) {}

  void build(vexa::ui::Context& c) {
    App& a = *s.a;
    const palette pal = lookFor(c)->pal;
    a.sessionLabels();
    vexa::ui::Column(c).Fill().AlignItems(vexa::ui::Stretch).Children([&] { a.sidebar(c, pal, c.TitleBar()); });
    if (during) during(c);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame(base::Duration after = std::chrono::milliseconds(16)) {
    win.clock.Advance(after);
    win.frame();
  }
  // A loaded local daemon that is up.
  void up() {
    s.a->local()->conn = connReady;
    s.a->local()->loaded = true;
    s.a->loaded = true;
  }
  hostPtr remote(const std::string& name, connState conn) { return addRemote(*s.a, name, conn); }
  vexa::ui::node* labelled(const std::string& label) {
    return vexa::ui::testing::findNode(win.rt->c.root, [&](vexa::ui::node* n) { return n->label == label; });
  }
  // How many text elements show the text.
  int shows(const std::string& text, vexa::ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt->c.root;
    int k = n->ls.kind == vexa::ui::kindText && n->ls.text == text ? 1 : 0;
    for (vexa::ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }

  // The texts under n, top to bottom.
  std::vector<std::string> texts(vexa::ui::node* n) {
    std::vector<std::pair<float, std::string>> at;
    std::function<void(vexa::ui::node*)> walk = [&](vexa::ui::node* e) {
      if (e->ls.kind == vexa::ui::kindText) at.emplace_back(e->Bounds().Y, e->ls.text);
      for (vexa::ui::node* c = e->first; c; c = c->next) walk(c);
    };
    walk(n);
    std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [_, t] : at) out.push_back(t);
    return out;
  }

  scene s;
  sideRec* rec = nullptr;
  std::function<void(vexa::ui::Context&)> during;
  vexa::ui::testing::fieldWindow win;
};

// A menu's entries as its builder adds them while collecting.
struct menuEntry {
  std::string label;  // empty for a separator
  bool enabled = true;
  bool checked = false;
  int parent = -1;  // the index of the submenu entry it hangs under
  int id = 0;
  int type = vexa::platform::kNormal;
};
inline std::vector<menuEntry> collectMenu(const std::function<void(vexa::ui::Menu&)>& build) {
  vexa::ui::menuRun run;
  run.collect = true;
  vexa::ui::Menu m(&run, -1, nullptr, nullptr);
  build(m);
  std::vector<menuEntry> out;
  for (const auto& b : run.items) {
    out.push_back({b.item.Label, b.item.Enabled, b.item.Checked, b.parent, static_cast<int>(b.item.ID), b.item.Type});
  }
  return out;
}
inline const menuEntry* entryOf(const std::vector<menuEntry>& es, const std::string& label) {
  for (const auto& e : es) {
    if (e.label == label) return &e;
  }
  return nullptr;
}
// Runs the builder again with the entry of that label chosen; false when there is none.
inline bool chooseMenu(const std::function<void(vexa::ui::Menu&)>& build, const std::string& label) {
  const auto es = collectMenu(build);
  const menuEntry* e = entryOf(es, label);
  if (e == nullptr) return false;
  vexa::ui::menuRun run;
  run.choice = e->id;
  run.label = label;
  vexa::ui::Menu m(&run, -1, nullptr, nullptr);
  build(m);
  return run.chosen;
}

inline proto::Session sideSession(const std::string& id, const std::string& project) {
  proto::Session s;
  s.ID = id;
  s.Name = id;
  s.Project = project;
  s.Dir = "/w/" + id;
  s.Status = std::string(proto::kIdle);
  s.Progress = -1;
  proto::Pane p;
  p.ID = id + "-p";
  p.Dir = s.Dir;
  p.Status = std::string(proto::kIdle);
  s.Panes = {p};
  return s;
}

inline proto::Project sideProject(const std::string& id) {
  proto::Project p;
  p.ID = id;
  p.Name = id;
  p.Dir = "/w/" + id;
  return p;
}

}  // namespace dravo::app::testing

// The inline prompts: what each opens with, what saving sends (an empty text too), and the
// dialog saving on Enter, closing on Escape and selecting its text only once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/quietdaemon_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using nlohmann::json;

// The current workspace, 2, has no name while workspace 1 does, so a prompt that read the wrong
// one would open with "one" instead of an empty value. The scratch pane x1 is kept apart from
// Panes, where renaming looks for its pane.
proto::Session promptSession() {
  proto::Session s;
  s.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  p.Dir = "/w/app";
  s.Panes = {p};
  proto::Pane scratch;
  scratch.ID = "x1";
  s.Scratch = {scratch};
  s.Focus = "p1";
  s.Workspace = 2;
  proto::Workspace one, two;
  one.N = 1;
  one.Name = "one";
  two.N = 2;
  s.Workspaces = {one, two};
  return s;
}

// Rows name only the members they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(Prompts, WhatEachOpensWithAndSends) {
  // The daemon and the log are declared before the scenes, so they outlive each scene that uses
  // them.
  testing::quietDaemon daemon;
  testing::methodLog log;
  const proto::Pane p1 = promptSession().Panes[0];
  struct row {
    std::string name;
    std::function<void(App&)> open;
    std::string focus;
    bool opens;
    std::string title, value, placeholder, detail;
    std::string saved;  // the text saved
    json sent;
  } rows[] = {
      {"the pane's name", [](App& a) { a.renamePane(); }, "p1", true, loc::PromptRenamePane(), p1.PaneName(),
       p1.PaneName(), loc::PromptRenamePaneDetail(), "web", json{"pane.rename", {{"id", "p1"}, {"name", "web"}}}},
      {"an empty name is sent", [](App& a) { a.renamePane(); }, "p1", true, loc::PromptRenamePane(), p1.PaneName(),
       p1.PaneName(), loc::PromptRenamePaneDetail(), "", json{"pane.rename", {{"id", "p1"}, {"name", ""}}}},
      {"only a scratch pane: nothing to rename here", [](App& a) { a.renamePane(); }, "x1", false},
      {"a workspace without a name", [](App& a) { a.renameWorkspace(); }, "p1", true,
       loc::PromptRenameWorkspace("2"), "", "2", loc::PromptRenameWorkspaceDetail(), "build",
       json{"workspace.rename", {{"session", "s1"}, {"workspace", 2}, {"name", "build"}}}},
      {"the note", [](App& a) { a.setNote(); }, "p1", true, loc::PromptNote(), "", loc::PromptNotePlaceholder(),
       loc::PromptNoteDetail(), "", json{"note", {{"session", "s1"}, {"note", ""}}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Empties the log so that the wait below cannot be satisfied by the previous row's request.
    log.clear();
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d));
    s.a->local()->cl = daemon.client();
    s.a->st.Sessions = {promptSession()};
    if (r.focus == "x1") {
      // Without tiled panes the focus can only be the scratch pane, and PaneByID finds nothing to
      // rename.
      s.a->st.Sessions[0].Panes.clear();
      s.a->st.Sessions[0].Focus = "x1";
    }
    s.a->selected = "s1";
    // The state, the selection and the focus must be in place before the prompt opens, as the
    // prompt reads its target and initial text at that moment.
    s.a->focus["s1"] = r.focus;
    r.open(*s.a);
    ASSERT_EQ(s.a->prompt.has_value(), r.opens);
    if (!r.opens) continue;
    const promptState& q = *s.a->prompt;
    EXPECT_TRUE(q.open);
    EXPECT_EQ(q.title, r.title);
    EXPECT_EQ(q.detail, r.detail);
    EXPECT_EQ(q.value, r.value);
    EXPECT_EQ(q.placeholder, r.placeholder);
    // No frame has been drawn, so the field has not had the focus yet and nothing is preselected.
    EXPECT_FALSE(q.selected);
    // Runs the action directly, without the dialog, to test the request alone. The empty text must
    // go out like any other.
    q.run(r.saved);
    // The request may arrive later than the call returns, so the test waits for the log before
    // comparing.
    ASSERT_TRUE(s.until([&] { return !log.sent().empty(); }));
    EXPECT_EQ(testing::sentRequests(log.sent()), testing::sortedRequests({r.sent}));
  }
  // Without a session nothing opens.
  testing::scene s;
  s.a->renamePane();
  s.a->renameWorkspace();
  s.a->setNote();
  EXPECT_FALSE(s.a->prompt);
}

#pragma GCC diagnostic pop

APP_TEST(Prompts, TheDialogSavesOnceOrCloses) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "Enter saves" : "Escape closes");
    testing::keyScene f;
    App& a = f.a;
    const palette pal = ownLook(false)->pal;
    std::vector<std::string> saved;
    f.body = [&](ui::Context& c) { a.promptView(c, pal); };
    a.prompt = promptState{.open = true,
                           .title = "T",
                           .detail = "D",
                           .value = "old",
                           .placeholder = "P",
                           .run = [&](const std::string& t) { saved.push_back(t); }};
    // The field needs a frame to take the focus before promptView can select its text, so several
    // are drawn.
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_TRUE(a.prompt);
    EXPECT_TRUE(a.prompt->selected) << "the text is selected once the field has the focus";
    // A later loss and return of the focus leaves the mark alone.
    a.prompt->value = "new";
    f.frame();
    EXPECT_TRUE(a.prompt->selected);
    f.win.key(save ? ui::KeyEnter : ui::KeyEscape);
    // The extra frames would show a second save or a second deferred action if the closed prompt
    // were handled again.
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_FALSE(a.prompt);
    EXPECT_EQ(saved, save ? std::vector<std::string>{"new"} : std::vector<std::string>{});
    // This scene's frames leave the deferred list alone, so it can be counted: saving and
    // cancelling each queue the return to the terminal exactly once.
    EXPECT_EQ(a.later.size(), 1u) << "the keyboard goes back to the terminal after the frame";
  }
}

}  // namespace
}  // namespace dravo::app

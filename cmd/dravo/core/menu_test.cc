// The menu bar: its shape, the accelerators from the table and the user's overrides, none
// while a shortcut is recorded, titles, shortcut texts read as toolkit keys, and what a
// click runs when.

#include <gtest/gtest.h>

#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/actions/actions.h"
#include "internal/dravo/settings/settings.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/app.h"
#include "vexa/i18n/catalog.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

// Every item of a menu tree, depth first.
void walk(const std::vector<vexa::MenuItemPtr>& items, const std::function<void(vexa::MenuItem&)>& fn) {
  for (const auto& it : items) {
    fn(*it);
    if (it->Submenu) walk(*it->Submenu, fn);
  }
}

vexa::MenuItemPtr labelled(const vexa::MenuPtr& m, const std::string& label) {
  vexa::MenuItemPtr found;
  walk(m->Items(), [&](vexa::MenuItem& it) {
    if (!found && it.Label == label) found = std::make_shared<vexa::MenuItem>(it);
  });
  return found;
}

APP_TEST(Menus, TheBarsShape) {
  testing::scene s;
  auto m = s.a->menu();
  auto top = m->Items();
  ASSERT_EQ(top.size(), 8u);
  EXPECT_EQ(top[0]->Role, "appMenu");
  EXPECT_EQ(top[1]->Label, loc::MenuSession());
  EXPECT_EQ(top[2]->Role, "editMenu");
  EXPECT_EQ(top[3]->Label, loc::MenuPane());
  EXPECT_EQ(top[4]->Label, loc::MenuLayout());
  EXPECT_EQ(top[5]->Label, loc::MenuWorkspace());
  EXPECT_EQ(top[6]->Label, loc::MenuView());
  EXPECT_EQ(top[7]->Role, "windowMenu");
  ASSERT_TRUE(top[7]->Submenu);
  EXPECT_TRUE(top[7]->Submenu->empty()) << "only what the framework adds";

  // The application menu, with "Check for Updates…" once the app's start put the updater in use.
  bool updater = vexa::updater::active.load() != nullptr;
  std::vector<std::string> app;
  for (const auto& it : *top[0]->Submenu) app.push_back(it->Type == "separator" ? "-" : it->Role.empty() ? it->Label : it->Role);
  std::vector<std::string> want{"about", "-", loc::ActionSettings(), loc::ActionInstallCli(), "-", "hide",
                                "hideOthers", "unhide", "-", loc::MenuQuitApp(vexa::App().Name()), loc::ActionQuitAll()};
  if (updater) want.insert(want.begin() + 1, "Check for Updates…");
  EXPECT_EQ(app, want);
  const auto& quit = (*top[0]->Submenu)[updater ? 10 : 9];
  EXPECT_EQ(quit->Accelerator, "CmdOrCtrl+Q");
  EXPECT_EQ(quit->ToolTip, loc::MenuQuitTip());

  // Groups are parted by single separators; the View menu ends with full screen.
  const auto& pane = *top[3]->Submenu;
  ASSERT_EQ(pane.size(), 15u);
  EXPECT_EQ(pane[0]->Label, "New pane") << "the one action without a catalog title";
  EXPECT_EQ(pane[3]->Type, "separator");
  EXPECT_EQ(top[6]->Submenu->back()->Role, "togglefullscreen");
  // The layout and workspace menus end in their submenus.
  EXPECT_EQ(top[4]->Submenu->back()->Label, loc::MenuLayoutFloating());
  EXPECT_EQ(top[5]->Submenu->back()->Label, loc::MenuMovePaneToWorkspace());
  EXPECT_EQ(top[5]->Submenu->back()->Submenu->size(), 9u);

  // Only what the daemon cannot do is greyed, and says why.
  std::vector<std::string> greyed;
  walk(top, [&](vexa::MenuItem& it) {
    if (it.Disabled) greyed.push_back(it.Label + ": " + it.ToolTip);
  });
  EXPECT_EQ(greyed, std::vector<std::string>{actionTitle("pane.restart") +
                                             ": restarting a pane is not available with the kelvo daemon yet"});
}

APP_TEST(Menus, AcceleratorsAndOverrides) {
  testing::scene s;
  auto& a_ = s.a;
  a_->set.Shortcuts["pane.close"] = "";
  a_->set.Shortcuts["session.new"] = "Ctrl+Alt+N";
  auto m = a_->menu();
  EXPECT_EQ(labelled(m, loc::ActionClose())->Accelerator, "") << "an empty override unbinds";
  EXPECT_EQ(labelled(m, loc::ActionNewSession())->Accelerator, "Ctrl+Alt+N");
  EXPECT_EQ(labelled(m, loc::ActionSplitDown())->Accelerator, "CmdOrCtrl+Shift+D");
  EXPECT_EQ(labelled(m, loc::ActionGoToWorkspace("3"))->Accelerator, "Ctrl+3");
  EXPECT_EQ(labelled(m, loc::ActionQuickTerminal())->Accelerator, "") << "a global shortcut is not on the menu";
  EXPECT_EQ(a_->keys("pane.close"), "");
  EXPECT_EQ(a_->keys("pane.split.down"), actions::Label("CmdOrCtrl+Shift+D"));
#ifndef __APPLE__
  EXPECT_EQ(a_->keys("pane.split.down"), "Shift+Super+D") << "named as this keyboard has them";
#endif
  EXPECT_EQ(a_->keys("no.such"), "");
  // The caps follow an override made after they were shown, and its removal.
  a_->set.Shortcuts["pane.split.down"] = "Ctrl+Alt+Down";
  EXPECT_EQ(a_->keys("pane.split.down"), actions::Label("Ctrl+Alt+Down"));
#ifndef __APPLE__
  EXPECT_EQ(a_->keys("pane.split.down"), "Ctrl+Alt+↓");
#endif
  a_->set.Shortcuts.erase("pane.split.down");
  EXPECT_EQ(a_->keys("pane.split.down"), actions::Label("CmdOrCtrl+Shift+D"));

  // While the settings window records a shortcut, no action item carries one (the
  // framework's role items keep theirs).
  a_->recording = "pane.zoom";
  std::vector<std::string> with;
  walk(a_->menu()->Items(), [&](vexa::MenuItem& it) {
    if (!it.Accelerator.empty() && it.Role.empty() && it.Label != loc::MenuQuitApp(vexa::App().Name())) {
      with.push_back(it.Label);
    }
  });
  EXPECT_TRUE(with.empty()) << ::testing::PrintToString(with);
  EXPECT_EQ(labelled(a_->menu(), loc::MenuQuitApp(vexa::App().Name()))->Accelerator, "CmdOrCtrl+Q");
}

TEST(ActionTitles, EveryAction) {
  EXPECT_EQ(actionTitles().size(), 87u);
  EXPECT_EQ(actionTitle("pane.new"), loc::ActionNewPane());
  EXPECT_EQ(actionTitle("pane.workspace.7"), loc::ActionMovePaneToWorkspace("7"));
  EXPECT_EQ(actionTitle("settings.open"), loc::ActionSettings());
  EXPECT_EQ(actionTitle("no.such"), "");
  for (const auto& a : actions::All) {
    EXPECT_FALSE(actionTitle(a.ID).empty()) << a.ID;
    EXPECT_TRUE(actionTitles().contains(a.ID)) << a.ID << " has only its English title";
  }
}

// Every action's title is in every language: one left to the English fallback shows in
// English in the Pane menu and on the Keyboard page.
TEST(ActionTitles, InEveryLanguage) {
  for (std::string_view lang : settings::Languages) {
    if (lang == "en") continue;
    vexa::i18n::SetLocaleFunc([lang] { return std::string(lang); });
    for (const auto& a : actions::All) {
      EXPECT_NE(actionTitle(a.ID), a.Title) << lang << ": " << a.ID;
    }
  }
  vexa::i18n::SetLocaleFunc(nullptr);
}

TEST(Shortcuts, ReadAsToolkitKeys) {
  struct row {
    std::string accel;
    std::optional<std::pair<ui::Modifiers, ui::Key>> want;
  } rows[] = {
      {"CmdOrCtrl+Shift+T", std::pair{ui::Modifiers(ui::ModCmd | ui::ModShift), ui::KeyLetter('t')}},
      {"ctrl+ALT+enter", std::pair{ui::Modifiers(ui::ModCtrl | ui::ModAlt), ui::KeyEnter}},
      {"win+x", std::pair{ui::ModSuper, ui::KeyLetter('x')}},
      {"Command+Option+Left", std::pair{ui::Modifiers(ui::ModSuper | ui::ModAlt), ui::KeyLeft}},
      {"Hyper+F5", std::pair{ui::Modifiers(0), ui::KeyF(5)}},
      {"Shift+,", std::pair{ui::ModShift, ui::KeyComma}},
      {"CmdOrCtrl+Return", std::nullopt},
      {"CmdOrCtrl+Esc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = parseShortcut(r.accel);
    ASSERT_EQ(got.has_value(), r.want.has_value()) << r.accel;
    if (!got) continue;
    EXPECT_EQ(got->mods, r.want->first) << r.accel;
    EXPECT_EQ(got->key, r.want->second) << r.accel;
  }
}

// A recorder of what the clicked actions reach.
struct clicked : testing::recorder {};

APP_TEST(MenuClicks, FastActionsRunAtOncePostedOnesLater) {
  testing::scene s({}, std::make_unique<clicked>());
  proto::Session one;
  one.ID = "s1";
  proto::Pane p1;
  p1.ID = "p1";
  one.Panes = {p1};
  s.a->st.Sessions = {one};
  s.a->selected = "s1";
  s.a->openWindow();
  auto click = [&](const std::string& label) {
    auto it = labelled(s.a->menu(), label);
    ASSERT_TRUE(it) << label;
    it->Click(*it, nullptr);
  };
  click(loc::ActionGoToWorkspace("2"));
  EXPECT_EQ(s.rec->count("hold switch"), 1) << "at once";
  click(loc::ActionAgents());
  EXPECT_FALSE(s.a->ck.open) << "posted";
  ASSERT_TRUE(s.until([&] { return s.a->ck.open; }));
  click(loc::ActionClose());
  // Its only pane closes the session.
  ASSERT_TRUE(s.until([&] { return s.a->sessionByID("s1") == nullptr; })) << "the main window has the focus";

  // With the settings window in front, Close closes it.
  s.a->openSettings("");
  ASSERT_NE(s.a->setWin, nullptr);
  s.a->setWin->Focus();
  ASSERT_TRUE(s.until([&] { return s.a->settingsFocused(); }));
  auto it = labelled(s.a->menu(), loc::ActionClose());
  it->Click(*it, nullptr);
  EXPECT_TRUE(s.until([&] { return s.a->setWin == nullptr; })) << "Command-W closes the settings window";
  s.a->win->Close();
}

}  // namespace
}  // namespace dravo::app

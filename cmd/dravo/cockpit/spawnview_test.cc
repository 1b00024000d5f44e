// The sheet drawn on a headless window: the machines under the choices when narrow, Enter
// and Esc in the task field, the agent chips, the machine keys and the load bars; and the
// view's rules on their own.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// A host of "" stands for this computer and is named "here". loadOK follows cores, so a machine
// made with zero cores counts as having no usable load.
spawnMachine mach(const std::string& host, bool up, int64_t cores, double load) {
  spawnMachine m;
  m.host = host;
  m.name = host.empty() ? "here" : host;
  m.up = up;
  m.cores = cores;
  m.load = load;
  m.loadOK = cores > 0;
  return m;
}

TEST(SpawnView, Rules) {
  // The share is load over cores, capped at one: 6 / 4 is 1.5 and shows as 100%, while 1 / 8 is
  // 12.5% and rounds up to 13%.
  EXPECT_EQ(spawnPercent(spawnShare(mach("", true, 4, 6))), "100%");
  EXPECT_EQ(spawnPercent(spawnShare(mach("", true, 8, 1))), "13%");
  // 1e300 / 4 is still finite but far too big for any integer type, and infinity stays infinite,
  // so the cap has to come before any conversion to a whole percent.
  for (double load : {1e300, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(spawnPercent(spawnShare(mach("", true, 4, load))), "100%") << load;
  }
  // NaN compares false with everything, so a plain upper and lower bound can let it through; it
  // has to come out as 0%.
  EXPECT_EQ(spawnPercent(spawnShare(mach("", true, 4, std::numeric_limits<double>::quiet_NaN()))), "0%");
  // At most four chips show. A chosen agent beyond the fourth takes the last place, so index 4
  // pushes out index 3.
  EXPECT_EQ(spawnChips(5, 4), (std::vector<size_t>{0, 1, 2, 4}));
  EXPECT_EQ(spawnChips(5, 1), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(spawnChips(2, 0), (std::vector<size_t>{0, 1}));
  const std::vector<std::string> branches = {"main", "feature/map", "fix"};
  // The typed text is trimmed and matched anywhere in the name without regard to case: " MA" finds
  // "main" and the "ma" in "feature/map", but not "fix".
  EXPECT_EQ(spawnComboRows(" MA", branches), (std::vector<std::string>{"main", "feature/map"}));
  EXPECT_EQ(spawnComboRows("main", branches), branches) << "an exact value lists all again";
  EXPECT_EQ(spawnComboRows("zz", branches), std::vector<std::string>{});

  spawnSheet s;
  s.agents = {{"a", "a", 0, true}, {"b", "b", 0, true}, {"x", "x", 0, false}, {"c", "c", 1, false}};
  s.agent = 1;
  s.attempts = 3;
  spawnVary(s);
  // The round starts at the chosen agent 1, skips "x" at 2, takes 3 and wraps to 0. "c" also ends
  // in false, yet its 1 keeps it in.
  EXPECT_EQ(s.vary, (std::vector<int64_t>{1, 3, 0}));
  s.attempts = 5;
  spawnVary(s);
  EXPECT_EQ(s.vary, (std::vector<int64_t>{1, 3, 0, 1, 3}));
  // The argument is an index to go to, not a step: from agent 1 a step of -1 would give 0, but
  // index -1 wraps to 3. The first attempt follows the choice.
  spawnChoose(s, -1);
  EXPECT_EQ(s.agent, 3) << "left on the first wraps to the last";
  EXPECT_EQ(s.vary[0], 3);
}

// Holds an app with an open, already filled sheet and the headless window that draws it. Tests act
// on the window, run frames, then look at the node tree or the sheet.
struct spawnWin {
  explicit spawnWin(float w) : win([this](ui::Context& c) { build(c); }, w, 900) {
    App& a = *s.a;
    a.ck.open = true;
    auto sh = std::make_unique<spawnSheet>();
    sh->open = true;
    sh->read = true;
    sh->folder = "/src/app";
    sh->agents = {{"claude-code", "claude", 0, true}, {"codex", "codex", 0, true}, {"gemini", "gemini", 0, true},
                  {"opencode", "opencode", 0, true}, {"amp", "amp", 0, true}};
    // The fifth agent is chosen so that the chip row has to drop one of the first four.
    sh->agent = 4;
    sh->vary = {4};
    sh->machines = {mach("", true, 4, 6), mach("far", false, 8, 1), mach("near", true, 8, 1)};
    sh->focusAgain = true;
    sh->gen = ++a.ck.spawnGen;
    a.ck.spawn = std::move(sh);
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.spawnView(c, pal); });
    // The queue is moved out before it runs, so a callback that adds to a.later fills the emptied
    // queue and waits for the next frame instead of upsetting this loop. Effects may thus need a
    // second frame to show.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  // Returns null when no node has the key. The kind is checked first because only text keys can be
  // compared as text.
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  // Borrowed from the app and null once the sheet has closed, so fetch it again after a frame that
  // may close it.
  spawnSheet* sheet() { return s.a->ck.spawn.get(); }

  // Must stay declared before win: members are built in order and destroyed in reverse, so the app
  // that build() uses outlives the window.
  testing::scene s;
  ui::testing::fieldWindow win;
};

APP_TEST(SpawnView, StacksTheMachinesWhenNarrow) {
  for (float w : {1000.0f, 600.0f}) {
    spawnWin f(w);
    for (int i = 0; i < 3; i++) f.frame();
    ui::node* agents = f.find("agents");
    ui::node* machines = f.find("machines");
    ASSERT_NE(agents, nullptr);
    ASSERT_NE(machines, nullptr);
    // The 700 only separates the two widths tried here; it does not pin down the exact width where
    // the layout changes.
    const bool below = machines->Bounds().Y >= agents->Bounds().Y + agents->Bounds().H;
    EXPECT_EQ(below, w < 700) << w;
  }
}

APP_TEST(SpawnView, ChipsBarsAndMachineKeys) {
  spawnWin f(1000);
  for (int i = 0; i < 3; i++) f.frame();
  std::vector<std::string> chips;
  for (const char* id : {"claude-code", "codex", "gemini", "opencode", "amp"}) {
    if (f.find(std::string("ag-") + id) != nullptr) chips.push_back(id);
  }
  EXPECT_EQ(chips, (std::vector<std::string>{"claude-code", "codex", "gemini", "amp"}));
  EXPECT_TRUE(f.shows("100%"));
  EXPECT_TRUE(f.shows("13%"));
  f.s.a->ck.spawnUI.machine.Focus();
  f.frame();
  // Down from machine 0 meets "far", which is down. The choice stays at 0 and does not jump over
  // it to "near".
  f.win.press(ui::KeyDown);
  f.frame();
  EXPECT_EQ(f.sheet()->machine, 0) << "a machine that is down stops the move";
}

APP_TEST(SpawnView, EnterStartsWithTheTextEscKeepsIt) {
  spawnWin f(1000);
  for (int i = 0; i < 6; i++) f.frame();
  // Nothing here focuses the task field first, so this also relies on the opened sheet taking the
  // focus by itself.
  f.win.type("Fix the login page");
  f.frame();
  f.win.press(ui::KeyEnter);
  f.frame();
  f.frame();
  ASSERT_NE(f.sheet(), nullptr);
  EXPECT_EQ(f.sheet()->task.text, "Fix the login page");
  // The branch is derived from the task: lower case, words joined by hyphens, "the" left out, and
  // "agent/" in front.
  EXPECT_EQ(f.sheet()->branch, "agent/fix-login-page");
  // No daemon here: the start ran its checks with the text and stopped at the machine.
  EXPECT_EQ(f.sheet()->notice, loc::HostNotConnected(loc::HostThisComputer()));
  f.s.a->ck.spawnUI.task.Focus();
  f.frame();
  f.win.press(ui::KeyEscape);
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->ck.spawn, nullptr);
  // Esc closes the sheet but leaves its text in the draft.
  ASSERT_NE(f.s.a->ck.spawnDraft, nullptr);
  EXPECT_EQ(f.s.a->ck.spawnDraft->task.text, "Fix the login page");
}

// The preset key takes Ctrl as well as Super, as a Linux keyboard is used to.
APP_TEST(SpawnView, CtrlOrSuperSSavesTheFoldersPreset) {
  for (const ui::Modifiers m : {ui::ModCtrl, ui::ModCmd}) {
    spawnWin f(1000);
    for (int i = 0; i < 6; i++) f.frame();
    // Presets and toasts are emptied so that only this key press can satisfy the checks below.
    f.s.a->pr.Spawn.clear();
    f.s.a->pendingToast.clear();
    f.win.press(ui::KeyLetter('s'), m);
    f.frame();
    EXPECT_EQ(f.s.a->pendingToast.last(), loc::SpawnSavedPreset()) << int(m);
    EXPECT_TRUE(f.s.a->pr.Spawn.contains("/src/app")) << int(m);
    ASSERT_NE(f.sheet(), nullptr);
    EXPECT_TRUE(f.sheet()->task.text.empty()) << "the key typed nothing";
  }
}

// Files dropped on the task box become image chips that their remove button takes off again;
// a file that is no picture is refused. (Pasting a picture is driven on an X server by the
// spawn road.)
APP_TEST(SpawnView, ImagesDroppedAndPastedIntoTheTask) {
  spawnWin f(1000);
  for (int i = 0; i < 6; i++) f.frame();
  const std::string dir = f.s.tmp.path();
  // The content is not a real PNG, so taking the file must not depend on decoding it.
  ASSERT_TRUE(base::WriteFile(dir + "/shot.png", "png bytes"));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "text"));
  ui::node* box = f.find("task-box");
  ASSERT_NE(box, nullptr);
  const ui::Rect r = box->Bounds();
  vexa::platform::SurfaceEvent drop;
  drop.Kind = ui::surface::FileDrop;
  drop.X = r.X + r.W / 2;
  drop.Y = r.Y + r.H / 2;
  // One drop carries both files, so refusing the text file must not lose the picture.
  drop.Files = {dir + "/shot.png", dir + "/notes.txt"};
  EXPECT_TRUE(f.win.send(drop));
  f.frame();
  f.frame();
  ASSERT_EQ(f.sheet()->task.images.size(), 1u);
  EXPECT_EQ(f.sheet()->task.images[0].name, "shot.png");
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CockpitNotImage("notes.txt"));
  // The chip's key uses the image's own number n, not its place in the list.
  EXPECT_NE(f.find("img" + std::to_string(f.sheet()->task.images[0].n)), nullptr) << "its chip shows in the box";
  EXPECT_TRUE(f.shows(loc::CockpitHintImage()));

  // The chip's remove button takes the picture off the task.
  ui::node* x = ui::testing::findNode(f.find("img" + std::to_string(f.sheet()->task.images[0].n)), [](ui::node* n) {
    // The search starts at the chip, not the root, so an "x" key elsewhere in the window cannot
    // match.
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "x";
  });
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->label, loc::CockpitRemoveImage());
  const ui::Rect xr = x->Bounds();
  f.win.click(xr.X + xr.W / 2, xr.Y + xr.H / 2);
  f.frame();
  EXPECT_TRUE(f.sheet()->task.images.empty());
}

// The header names the session by its display name and closes from its close button.
APP_TEST(SpawnView, HeaderSessionAndCloseButton) {
  spawnWin f(1000);
  proto::Session ss;
  ss.ID = "$3";
  ss.Name = "work";
  f.s.a->st.Sessions = {ss};
  // No session gives an empty label, a listed one its display name under the current setting, and
  // an unlisted name comes back unchanged.
  EXPECT_EQ(f.s.a->spawnSessionLabel(""), "");
  EXPECT_EQ(f.s.a->spawnSessionLabel("work"), ss.DisplayName(f.s.a->set.SessionName));
  EXPECT_EQ(f.s.a->spawnSessionLabel("gone"), "gone");
  f.sheet()->session = "work";
  for (int i = 0; i < 3; i++) f.frame();
  ui::node* close = f.find("spawn-close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->label, loc::SpawnClose());
  const ui::Rect r = close->Bounds();
  f.win.click(r.X + r.W / 2, r.Y + r.H / 2);
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->ck.spawn, nullptr);
  // The close button leaves a draft behind, just as Esc does.
  EXPECT_NE(f.s.a->ck.spawnDraft, nullptr);
}

}  // namespace
}  // namespace dravo::app

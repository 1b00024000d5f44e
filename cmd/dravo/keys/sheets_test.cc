// Kept keys landing in a sheet opened by the action they followed: written into its text with
// the caret after them, Enter submitting (but not in help), a confirmation answered by the
// first Enter while the second waits for the pane; and the workspace switch's hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
using testing::press;

TEST(Sheets, KeysTypedBeforeASheetHadFocusLandInIt) {
  struct row {
    std::string sheet;
    std::string initial;
    std::vector<ui::InputEvent> keys;
    std::string value;
    bool submitted;
  } rows[] = {
      {"palette", "", {press(ui::KeyLetter('s')), press(ui::KeyLetter('p')), press(ui::KeyLetter('l'))}, "spl", false},
      {"prompt", "old name", {press(ui::KeyLetter('x')), press(ui::KeyLetter('y')), press(ui::KeyEnter)}, "xy", true},
      {"help", "", {press(ui::KeyLetter('g')), press(ui::KeyEnter)}, "g", false},
      {"branch", "", {press(ui::KeyLetter('f')), press(ui::KeyLetter('i')), press(ui::KeyLetter('x')), press(ui::KeyEnter)},
       "fix", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sheet);
    testing::keyScene f;
    App& a = f.a;
    // The prompt's record is made when it opens.
    if (r.sheet == "prompt") a.prompt.emplace();
    if (r.sheet == "branch") a.wtAsk.emplace();
    bool* own = r.sheet == "palette" ? &a.pal.open
                : r.sheet == "help"  ? &a.help.open
                : r.sheet == "branch" ? &a.wtAsk->open
                                      : &a.prompt->open;
    std::string* value = r.sheet == "palette" ? &a.pal.query
                         : r.sheet == "help"  ? &a.help.query
                         : r.sheet == "branch" ? &a.wtAsk->branch
                                               : &a.prompt->value;
    int submits = 0;
    std::pair<int, int> caret{-1, -1};
    f.body = [&](ui::Context& c) {
      if (!*own) return;
      c.Key("field");
      ui::Element field = c.TextInput(value);
      if (a.sheetInput(r.sheet, field)) submits++;
      caret = field.TextSelection();
    };
    a.pal.index = 2;
    // The leader action that opens the sheet, with the keys typed right after it.
    a.actStart("open");
    f.type(r.keys);
    *value = r.initial;
    *own = true;
    a.actDone("open");
    for (int i = 0; i < 4; ++i) f.frame();
    EXPECT_EQ(*value, r.value);
    EXPECT_EQ(submits, r.submitted ? 1 : 0);
    const int end = static_cast<int>(base::utf8::RuneCount(r.value));
    EXPECT_EQ(caret, std::make_pair(end, end)) << "the caret after the replayed text";
    EXPECT_EQ(a.ko.phase, koPhase::idle);
    if (r.sheet == "palette") {
      EXPECT_EQ(a.pal.index, 0) << "a new query selects the first entry";
    }
  }
}

TEST(Sheets, KeysKeptBeforeTheSheetOpenedGoToThePane) {
  testing::keyScene f;
  App& a = f.a;
  f.body = [&](ui::Context& c) {
    if (!a.pal.open) return;
    c.Key("field");
    a.sheetInput("palette", c.TextInput(&a.pal.query));
  };
  a.holdKeys("switch", 2800ms, [] { return false; });
  f.type({press(ui::KeyLetter('a'))});
  f.s.clock.Advance(1ms);
  a.actStart("palette");
  f.type({press(ui::KeyLetter('b'))});
  a.pal.open = true;
  a.actDone("palette");
  for (int i = 0; i < 4; ++i) f.frame();
  EXPECT_EQ(a.early["p"], "a");
  EXPECT_EQ(a.pal.query, "b");
}

TEST(Sheets, TheFirstEnterAnswersAConfirmationAndTheSecondGoesToThePane) {
  testing::keyScene f;
  App& a = f.a;
  f.paneShown = true;
  std::vector<ui::Key> answers;
  ui::Handle cancel;
  f.body = [&](ui::Context& c) {
    if (!a.confirm.open) return;
    c.Key("cancel");
    ui::Element b = ui::Box(c).Width(80).Height(24).Focusable();
    if (ui::Key k = a.confirmKeys(b); k != ui::KeyUnknown) {
      answers.push_back(k);
      a.confirm.open = false;
    }
  };
  a.actStart("close");
  f.type({press(ui::KeyEnter), press(ui::KeyEnter)});
  a.confirm.open = true;
  a.actDone("close");
  for (int i = 0; i < 6; ++i) f.frame();
  EXPECT_EQ(answers, std::vector<ui::Key>{ui::KeyEnter});
  EXPECT_EQ(a.early["p"], "\r") << "the second Enter landed after the dialog closed";
  EXPECT_TRUE(f.queued().empty());
}

// Letters kept for the pane's rename prompt, then Return, kept or typed: every letter is in
// the name saved, wherever the replay falls against the prompt's builds, and the preselected
// name goes at the first letter only.
APP_TEST(Sheets, LettersReplayedIntoAPromptAreSavedWithTheReturnAfterThem) {
  enum class at {
    firstBuild,     // kept while the leader's action opens the prompt
    afterBuild,     // kept while an action runs over the open prompt, landed at a frame
    betweenBuilds,  // landed between two frames, as a key kept at once lands
  };
  struct row {
    std::string name;
    at when;
    std::string typedFirst;  // typed into the field before the keys are kept
    std::string kept;
    bool keptReturn;
    std::string typedAfter;  // typed into the field after the replay, before a live Return
    std::string saved;
  };
  const row rows[] = {
      {"before its first build", at::firstBuild, "", "looks good", true, "", "looks good"},
      {"before its first build, Return live", at::firstBuild, "", "looks good", false, "", "looks good"},
      {"after its first build, preselected", at::afterBuild, "", "looks good", true, "", "looks good"},
      {"after its first build, Return live", at::afterBuild, "", "looks good", false, "", "looks good"},
      {"between builds, Return live at once", at::betweenBuilds, "", "looks good", false, "", "looks good"},
      {"between builds, letters and Return live", at::betweenBuilds, "", "looks go", false, "od", "looks good"},
      {"after letters the person typed", at::afterBuild, "my", " pane", false, "", "my pane"},
      {"a kept Return alone keeps the name", at::afterBuild, "", "", true, "", "sh"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::keyScene f;
    App& a = f.a;
    const palette pal = ownLook(false)->pal;
    std::vector<std::string> saved;
    f.body = [&](ui::Context& c) { a.promptView(c, pal); };
    auto open = [&] {
      a.prompt = promptState{.open = true,
                             .title = "Rename",
                             .detail = "",
                             .value = "sh",
                             .placeholder = "sh",
                             .run = [&](const std::string& t) { saved.push_back(t); }};
    };
    auto keep = [&] {
      std::vector<ui::InputEvent> keys;
      for (char ch : r.kept) keys.push_back(ch == ' ' ? press(ui::KeySpace) : press(ui::KeyLetter(ch)));
      if (r.keptReturn) keys.push_back(press(ui::KeyEnter));
      f.type(keys);
    };
    if (r.when == at::firstBuild) {
      a.actStart("prefix_rename_window");
      keep();
      open();
      a.actDone("prefix_rename_window");
      f.frame();
    } else {
      open();
      for (int i = 0; i < 3; ++i) f.frame();
      ASSERT_TRUE(a.prompt && a.prompt->selected) << "the name is preselected";
      if (!r.typedFirst.empty()) {
        f.win.text(ui::surface::TextInserted, r.typedFirst);
        f.frame();
      }
      if (r.when == at::afterBuild) {
        a.actStart("act");
        keep();
        a.actDone("act");
        f.frame();
      } else {
        std::vector<heldKey> keys;
        for (char ch : r.kept) keys.push_back(keptKey(0, ui::KeyUnknown, std::string(1, ch), 0));
        a.replaySheet("prompt", std::move(keys));
      }
    }
    if (!r.keptReturn) {
      // Live keys reach the field once it has the keyboard back; between builds it has kept it.
      for (int i = 0; i < 3 && a.ko.phase != koPhase::idle; ++i) f.frame();
      if (!r.typedAfter.empty()) f.win.text(ui::surface::TextInserted, r.typedAfter);
      f.win.key(ui::KeyEnter);
    }
    for (int i = 0; i < 4; ++i) f.frame();
    EXPECT_EQ(saved, std::vector<std::string>{r.saved});
    EXPECT_FALSE(a.prompt);
    EXPECT_TRUE(f.queued().empty());
  }
}

TEST(Sheets, TheSwitchHoldEndsBy2800ms) {
  struct row {
    const char* what;
    bool held, quick, landed;
    base::Duration ends;
  } rows[] = {
      {"the window still shows the old workspace", true, false, false, 2800ms},
      {"no word from the daemon", false, false, false, 2s},
      {"the new workspace shows", false, false, true, 0ms},
      {"the drop-down is shown", true, true, false, 0ms},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    testing::keyScene f;
    // The window still shows the old view of s1 while it holds one.
    if (r.held) f.a.holds["s1"] = wsHold{};
    f.a.quick.drop = r.quick;
    f.a.switchStarted("s1");
    f.a.sw.landed = r.landed;
    EXPECT_EQ(f.a.switching(), r.ends > 0ms);
    if (r.ends > 0ms) {
      f.frame(r.ends - 1ms);
      EXPECT_TRUE(f.holding("switch"));
      EXPECT_TRUE(f.a.keysPending("p"));
      f.frame(1ms);
    } else {
      f.frame(0ms);
    }
    EXPECT_FALSE(f.holding("switch"));
  }
}

}  // namespace
}  // namespace dravo::app

// The window's own shortcuts: kelvo's palette bindings as chords, the leader labels of
// actions, and on a headless window the keys that open the palette, pick one of the first
// nine sessions or the next and previous one, what turns them off, and the waiting copy that
// is carried out whatever is open.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

// Every row compares the whole list, so the order and the dropped keys count too. The gui flag
// only matters when Ctrl and Shift are both held: ctrl+alt+shift+k loses those two, gains Cmd and
// keeps Alt, while ctrl+p and shift+tab come through unchanged.
TEST(PaletteChords, FromKeyTexts) {
  const ui::Modifiers ctrl = ui::ModCtrl, shift = ui::ModShift, alt = ui::ModAlt, cmd = ui::ModCmd;
  struct row {
    std::vector<std::string> keys;
    bool gui;
    std::vector<keyChord> want;
  };
  const row rows[] = {
      {{"ctrl+shift+p"}, false, {{ui::Modifiers(ctrl | shift), ui::KeyLetter('p')}}},
      {{"Ctrl+Shift+P"}, true, {{cmd, ui::KeyLetter('p')}}},
      {{"ctrl+alt+shift+k"}, true, {{ui::Modifiers(cmd | alt), ui::KeyLetter('k')}}},
      {{"ctrl+p"}, true, {{ctrl, ui::KeyLetter('p')}}},
      {{"shift+tab"}, true, {{shift, ui::KeyTab}}},
      // A key without a modifier would take it from every pane; texts that are no chord go.
      {{"f1", "p", "ctrl+nonsense", "", "alt+x"}, false, {{alt, ui::KeyLetter('x')}}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(paletteChords(r.keys, r.gui), r.want) << ::testing::PrintToString(r.keys) << (r.gui ? " gui" : "");
  }
}

TEST(PaletteChords, LeaderLabels) {
  testing::scene s;
  App& a = *s.a;
  // No registry is loaded yet, and prefixKeys answers that with an empty label.
  EXPECT_EQ(a.prefixKeys("prefix_new_window"), "") << "nothing loaded";
  EXPECT_EQ(pressLabel("ctrl+b", "c"), chordLabel("ctrl+b") + " c");
  // The two spaces in the text are deliberate: the rest is split into fields, so a run of spaces
  // still gives a single space in the label.
  EXPECT_EQ(pressLabel("ctrl+b", "ctrl+w  x"), chordLabel("ctrl+b") + " " + chordLabel("ctrl+w") + " x");
  struct row {
    std::string toml, action, want;
    bool kelvoKeys = true;
  };
  const row rows[] = {
      {"", "prefix_new_window", "Ctrl+B c"},
      {"", "prefix_new_window", "", false},
      {"", "prefix_select_0", "Ctrl+B 0"},
      {"", "no_such_action", ""},
      {"[keybindings]\nleader_key = \"ctrl+a\"\n", "prefix_new_window", "Ctrl+A c"},
      // Bound to the leader alone: no leader sequence.
      {"[keybindings]\nleader_key = \"ctrl+a\"\n[keybindings.global]\ncommand_palette = [\"ctrl+a\"]\n",
       "command_palette", ""},
  };
  // Each written config gets a modification time of its own, one second after the last, so two
  // files written in quick succession cannot carry the same time.
  int at = 1000;
  for (const row& r : rows) {
    const std::string file = s.tmp.path() + "/cfg/kelvo/config.toml";
    std::filesystem::create_directories(s.tmp.path() + "/cfg/kelvo");
    // A row without a config takes the file away, so it runs on the default bindings.
    if (r.toml.empty()) std::filesystem::remove(file);
    else ASSERT_TRUE(base::WriteFile(file, r.toml));
    if (!r.toml.empty()) {
      std::filesystem::last_write_time(file, std::filesystem::file_time_type(std::chrono::seconds(at++)));
    }
    // The setting is written after the load. The second row therefore loads with kelvo's keys
    // still on, and its empty label comes from the check in prefixKeys itself.
    a.loadKeys();
    a.set.KelvoKeys = r.kelvoKeys;
    // One App serves all rows, so the table prefixKeys keeps from an earlier row has to give way
    // once tk.reg is a different registry.
    EXPECT_EQ(a.prefixKeys(r.action), r.want) << r.toml << r.action;
  }
}

// Adds nothing to the recorder; it only gives the setups below a type of their own to take.
struct keysRec : testing::recorder {};

// An App with three sessions whose window checks the shortcuts on every frame.
struct shortcutWin {
  // The scene receives the recorder through a unique_ptr and rec is a plain pointer to it. The
  // member s has to stay declared before rec, whose initialiser reads s.rec.
  shortcutWin() : s({}, std::make_unique<keysRec>()), rec(static_cast<keysRec*>(s.rec)) {
    App& a = *s.a;
    for (const char* id : {"s1", "s2", "s3"}) {
      proto::Session ses;
      ses.ID = id;
      ses.Name = id;
      a.st.Sessions.push_back(ses);
    }
    // The middle session starts selected, so the next and the previous one are different sessions
    // and neither step has to wrap around.
    a.selected = "s2";
  }
  // App::shortcuts runs only from the window's frame callback, so a key or a waiting copy has no
  // effect until a frame is drawn.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      win.advance(16ms);
      win.frame();
    }
  }
  testing::scene s;
  keysRec* rec;
  // Declared last because its callback reaches s through this: the window is then destroyed before
  // the scene it draws from.
  ui::testing::fieldWindow win{[this](ui::Context& c) {
                                 ui::Column(c).Fill();
                                 s.a->shortcuts(c);
                               },
                               800, 600};
};

// The field opens says whether the key itself opened the palette, and selected starts as s2, so s2
// in a row means that the key changed no session.
TEST(Shortcuts, PaletteSessionsAndWhatTurnsThemOff) {
  const ui::Modifiers ctrl = ui::ModCtrl, shift = ui::ModShift, cmd = ui::ModCmd;
  const ui::Key p = ui::KeyLetter('p');
  struct row {
    std::string what;
    ui::Modifiers mods;
    ui::Key key;
    std::function<void(App&, keysRec&)> setup;
    bool opens;
    std::string selected;  // after the key
  };
  auto chords = [](std::vector<std::string> keys, bool gui) {
    // The chords go straight into tk.palette without a config file. They are captured by value
    // because the setup runs long after this call has returned.
    return [keys, gui](App& a, keysRec&) { a.tk.palette = paletteChords(keys, gui); };
  };
  const row rows[] = {
      {"Cmd+Shift+P", ui::Modifiers(cmd | shift), p, nullptr, true, "s2"},
      {"a global binding", ui::Modifiers(ctrl | shift), p, chords({"ctrl+shift+p"}, false), true, "s2"},
      {"the gui binding's ctrl+shift as Cmd", cmd, p, chords({"ctrl+shift+p"}, true), true, "s2"},
      {"not the gui binding as written", ui::Modifiers(ctrl | shift), p, chords({"ctrl+shift+p"}, true), false, "s2"},
      {"kelvo keys off", cmd, p,
       [](App& a, keysRec&) {
         // The chord is in place and would open the palette, so the setting alone accounts for the
         // row's result.
         a.tk.palette = paletteChords({"ctrl+shift+p"}, true);
         a.set.KelvoKeys = false;
       },
       false, "s2"},
      {"kelvo keys off, Cmd+Shift+P still", ui::Modifiers(cmd | shift), p,
       [](App& a, keysRec&) { a.set.KelvoKeys = false; }, true, "s2"},
      {"the leader armed", cmd, p,
       [](App& a, keysRec&) {
         // This is the chord that opens the palette in the gui row above; only the armed leader
         // differs.
         a.tk.palette = paletteChords({"ctrl+shift+p"}, true);
         a.tk.armed = true;
       },
       false, "s2"},
      {"nested", cmd, p,
       [](App& a, keysRec&) {
         // Again a chord that works elsewhere, so the result rests on nest alone.
         a.tk.palette = paletteChords({"ctrl+shift+p"}, true);
         a.nest = true;
       },
       false, "s2"},
      {"Cmd+1", cmd, ui::KeyDigit(1), nullptr, false, "s1"},
      {"Cmd+3", cmd, ui::KeyDigit(3), nullptr, false, "s3"},
      {"Cmd+5 with three sessions", cmd, ui::KeyDigit(5), nullptr, false, "s2"},
      {"Ctrl+Tab", ctrl, ui::KeyTab, nullptr, false, "s3"},
      {"Ctrl+Shift+Tab", ui::Modifiers(ctrl | shift), ui::KeyTab, nullptr, false, "s1"},
      {"Cmd+1 with the palette open", cmd, ui::KeyDigit(1), [](App& a, keysRec&) { a.pal.open = true; }, false,
       "s2"},
      {"Cmd+1 with a confirmation", cmd, ui::KeyDigit(1), [](App& a, keysRec&) { a.confirm.open = true; }, false,
       "s2"},
      {"Ctrl+Tab with a confirmation", ctrl, ui::KeyTab, [](App& a, keysRec&) { a.confirm.open = true; }, false,
       "s2"},
      {"Cmd+Shift+P with the worktree dialog", ui::Modifiers(cmd | shift), p,
       [](App& a, keysRec&) {
         // Emplaced first, so that there is a value whose open flag can be set.
         a.wtAsk.emplace();
         a.wtAsk->open = true;
       }, false, "s2"},
      {"Cmd+1 with the folder picker", cmd, ui::KeyDigit(1), [](App& a, keysRec&) { a.picker.open = true; }, false, "s2"},
  };
  for (const row& r : rows) {
    // A new window for each row keeps an open palette or a moved selection from reaching the next
    // one.
    shortcutWin w;
    App& a = *w.s.a;
    // Rows with nullptr hold an empty function, and calling one would throw.
    if (r.setup) r.setup(a, *w.rec);
    const bool wasOpen = a.pal.open;
    w.frames();
    w.win.key(r.key, r.mods);
    w.frames();
    // The count also covers the row whose setup opens the palette by hand: there pal.open is true
    // from the start and could not show whether the key opened it again.
    EXPECT_EQ(a.pal.gen, r.opens ? 1 : 0) << r.what;
    if (!wasOpen) {
      EXPECT_EQ(a.pal.open, r.opens) << r.what;
    }
    EXPECT_EQ(a.selected, r.selected) << r.what;
  }
}

TEST(Shortcuts, AWaitingCopyIsCarriedOutWhateverIsOpen) {
  for (bool dialog : {false, true}) {
    shortcutWin w;
    App& a = *w.s.a;
    // With the confirmation open, shortcuts returns before it looks at any key. The copy is
    // handled ahead of that return, so both passes expect the same result.
    a.confirm.open = dialog;
    w.frames(1);
    a.copyText = "some text";
    w.frames(2);
    // The text must be gone after the copy, or every later frame would write the clipboard and
    // show the toast again.
    EXPECT_EQ(a.copyText, "") << dialog;
    EXPECT_EQ(w.win.h.clip, "some text") << dialog;
    // The toast is found by its text in the node tree, which shows that it was really drawn.
    EXPECT_NE(ui::testing::findNode(w.win.rt->c.root,
                                    [](ui::node* n) { return n->ls.text == loc::ToastCopied(); }),
              nullptr)
        << dialog;
  }
}

}  // namespace
}  // namespace dravo::app

/*
 * Checks the menu rules with plain records and no display. Most cases build items with the item
 * helper, pass them through one rule and compare the outcome, while the last test follows a whole
 * application menu through set, update and match. The expected symbols are X key symbols written
 * as characters or hexadecimal numbers, and key positions are offsets from the A key. Registry
 * items are addresses of local integers, since the registry only hands them to its release
 * function.
 */
#include "vexa/internal/linux/menurules.h"

#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

using platform::Menu;
using platform::MenuItem;
namespace keys = platform::keys;
// Short names keep the tables below readable; W is the Super bit, which stands for Command.
constexpr platform::Modifiers S = platform::kModShift, C = platform::kModCtrl, A = platform::kModAlt,
                              W = platform::kModSuper;

// The label follows from the ID, so item(4) is called "item 4", which the window menu cases rely
// on.
MenuItem item(int64_t id, std::string role = "", std::string accel = "", bool enabled = true) {
  MenuItem it;
  it.ID = id;
  it.Label = "item " + std::to_string(id);
  it.Role = std::move(role);
  it.Accelerator = std::move(accel);
  it.Enabled = enabled;
  return it;
}

// The expected symbol of F5 is four past F1: 0xffbe + 4 = 0xffc2. K is expected in lower case
// although the text writes a capital.
TEST(MenuRules, AcceleratorCombos) {
  struct Case {
    const char* accel;
    keyCombo want;
  } cases[] = {
      {"CmdOrCtrl+Shift+K", {'k', static_cast<platform::Modifiers>(W | S)}},
      {"Alt+F5", {0xffc2, A}},
      {"Ctrl+Space", {' ', C}},
      {"CmdOrCtrl+Plus", {'+', W}},
      {"CmdOrCtrl+=", {'=', W}},
      {"Super+Enter", {0xff0d, W}},
      {"Cmd+PageDown", {0xff56, W}},
      {"CmdOrCtrl+Num5", {}},  // keypad keys have no shortcut
      {"MediaPlayPause", {}},
      {"CmdOrCtrl+é", {}},  // more than one byte
      {"Cmd+Bogus+K", {}},  // does not parse
      {"", {}},
  };
  // Compares modifiers as well as symbols, so a rejected text such as CmdOrCtrl+Num5 must also
  // come back without its Super bit.
  for (const auto& c : cases) EXPECT_EQ(comboOf(c.accel), c.want) << c.accel;
}

// Each press lists the typed symbol, the symbol without modifiers, the US position and the
// modifiers. The rows reach each way to match: by typed symbol, with Shift forgiven, by the
// unmodified symbol and by position.
TEST(MenuRules, KeyPressesMatchingCombos) {
  struct Case {
    const char* name;
    const char* accel;
    keyPress press;
    bool want;
  } cases[] = {
      {"plain", "CmdOrCtrl+C", {'c', 'c', keys::A + 2, W}, true},
      {"Control is not Command", "CmdOrCtrl+C", {'c', 'c', keys::A + 2, C}, false},
      {"a modifier too many", "CmdOrCtrl+C", {'c', 'c', keys::A + 2, W | A}, false},
      {"Shift typed the capital", "CmdOrCtrl+Shift+K", {'K', 'k', keys::A + 10, W | S}, true},
      {"Shift missing", "CmdOrCtrl+Shift+K", {'k', 'k', keys::A + 10, W}, false},
      {"Shift is not a letter shortcut's", "CmdOrCtrl+K", {'K', 'k', keys::A + 10, W | S}, false},
      {"Shift typed the plus", "CmdOrCtrl+Plus", {'+', '=', keys::Equal, W | S}, true},
      {"Shift-Command-= by the key's own symbol", "CmdOrCtrl+Shift+=", {'+', '=', keys::Equal, W | S}, true},
      {"a Russian layout's С is at C", "CmdOrCtrl+C", {0x6c3, 0x6c3, keys::A + 2, W}, true},
      {"a Russian layout without modifiers types", "C", {0x6c3, 0x6c3, keys::A + 2, 0}, false},
      {"function key", "Alt+F5", {0xffc2, 0xffc2, 0, A}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(comboMatches(comboOf(c.accel), c.press), c.want) << c.name;
}

TEST(MenuRules, AutoEnabling) {
  Menu custom{{item(1, "quit"), item(2, "", "", false)}};
  // The copy item makes this menu auto-enabling; the disabled paste and the item without a role
  // show that neither ends up asking the content.
  Menu edit{{item(3, "copy"), item(4, "", "", false), item(5, "paste", "", false)}};
  EXPECT_FALSE(autoEnables(custom));
  EXPECT_TRUE(autoEnables(edit));
  EXPECT_TRUE(autoEnables(Menu{{item(6, "startSpeaking")}}));

  // Records each question, so the test can tell an item refused by the content from one that was
  // never asked about.
  std::vector<std::string> asked;
  auto validates = [&](std::string_view role) {
    asked.emplace_back(role);
    return role == "copy";
  };
  // Without auto-enabling Enabled alone decides, role or not.
  EXPECT_TRUE(itemSensitive(custom.Items[0], false, validates));
  EXPECT_FALSE(itemSensitive(custom.Items[1], false, validates));
  // With it, an enabled role item follows the content, a disabled one stays disabled.
  EXPECT_TRUE(itemSensitive(edit.Items[0], true, validates));
  EXPECT_FALSE(itemSensitive(edit.Items[2], true, validates));
  EXPECT_FALSE(itemSensitive(edit.Items[1], true, validates));
  // Cut is enabled but the callback accepts only copy, so the refusal comes from the content.
  EXPECT_FALSE(itemSensitive(item(7, "cut"), true, validates));
  EXPECT_TRUE(itemSensitive(item(8), true, validates));
  // Paste is missing because its disabled state settles the answer first, and items without a role
  // are decided without a question. The quit item was tried without auto-enabling, so it was not
  // asked about either.
  EXPECT_EQ(asked, (std::vector<std::string>{"copy", "cut"}));
}

TEST(MenuRules, RolesNothingPerformsHereAreNeverChosen) {
  // Accepts everything, so a refusal below can come only from the role itself.
  auto validates = [](std::string_view) { return true; };
  for (const char* role : {"hideOthers", "startSpeaking", "stopSpeaking"}) {
    EXPECT_TRUE(inertRole(role)) << role;
    EXPECT_FALSE(itemSensitive(item(1, role), false, validates)) << role;
    EXPECT_FALSE(itemSensitive(item(1, role), true, validates)) << role;
  }
  for (const char* role : {"hide", "unhide", "about", "copy", ""}) {
    EXPECT_FALSE(inertRole(role)) << role;
    EXPECT_TRUE(itemSensitive(item(1, role), false, validates)) << role;
  }
  // Its shortcut reaches the content.
  MenuItem app = item(1);
  app.Type = platform::kSubmenu;
  // Neither role is an edit or speech role, so this submenu does not auto-enable and the hit for
  // hide is expected with validate false.
  app.Submenu = Menu{{item(2, "hideOthers", "Alt+Cmd+H"), item(3, "hide", "Cmd+H")}};
  keyEquivalents ke;
  ke.set(Menu{{app}});
  // The inert item has no entry, and the press doesn't fall through to Cmd+H because the extra Alt
  // makes the modifiers differ.
  EXPECT_FALSE(ke.match({'h', 'h', keys::A + 7, W | A}));
  EXPECT_EQ(ke.match({'h', 'h', keys::A + 7, W}), (keyEquivalents::hit{3, "hide", false}));
}

TEST(MenuRules, AWindowMenuGetsTheWindowItemsItLacks) {
  platform::Texts t;
  t.Minimize = "Min";
  t.Zoom = "Zm";
  t.BringAllToFront = "Front";
  // Writes each item as label, role after a colon and ID after a hash. Added items have ID 0 and
  // so show no hash, which tells them from the menu's own.
  auto shown = [&](const Menu& own) {
    std::vector<std::string> out;
    for (const auto& it : windowMenu(own, t).Items) {
      if (it.Type == platform::kSeparator) out.push_back("---");
      else out.push_back(it.Label + (it.Role.empty() ? "" : ":" + it.Role) + (it.ID != 0 ? "#" + std::to_string(it.ID) : ""));
    }
    return out;
  };
  // A separator of the menu's own, for the case where nothing is missing and so no further
  // separator may appear.
  MenuItem sep = item(9);
  sep.Type = platform::kSeparator;
  struct {
    Menu own;
    std::vector<std::string> want;
  } cases[] = {
      {Menu{}, {"Min:minimize", "Zm:zoom", "---", "Front:front"}},
      {Menu{{item(4)}}, {"Min:minimize", "Zm:zoom", "---", "item 4#4", "---", "Front:front"}},
      {Menu{{item(5, "zoom")}}, {"Min:minimize", "---", "item 5:zoom#5", "---", "Front:front"}},
      {Menu{{item(5, "minimize"), item(6, "zoom"), sep, item(7, "front")}},
       {"item 5:minimize#5", "item 6:zoom#6", "---", "item 7:front#7"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.own), c.want);
  EXPECT_TRUE(isWindowMenu("windowMenu"));
  EXPECT_TRUE(isWindowMenu("window"));
  EXPECT_FALSE(isWindowMenu("editMenu"));
}

TEST(MenuRules, Roles) {
  EXPECT_EQ(nativeRole("copy"), roleAction::edit);
  EXPECT_EQ(nativeRole("pasteAndMatchStyle"), roleAction::edit);
  EXPECT_EQ(nativeRole("togglefullscreen"), roleAction::fullScreen);
  EXPECT_EQ(nativeRole("quit"), roleAction::quit);
  EXPECT_EQ(nativeRole("reload"), roleAction::none);  // the framework's own role: a click
  EXPECT_EQ(nativeRole(""), roleAction::none);
}

TEST(MenuRules, RegistryOwners) {
  // Declared outside the block below because the registry's destructor still calls the release
  // function, which writes here.
  std::vector<void*> released;
  int a = 0, b = 0, c = 0, d = 0;
  {
    menuRegistry reg([&](void* n) { released.push_back(n); });
    int64_t tray = reg.newOwner(), popup = reg.newOwner();
    EXPECT_EQ(tray, 1);
    EXPECT_EQ(popup, 2);
    reg.track(0, 10, &a);
    reg.track(popup, 10, &b);
    // A twin shares both ID and owner with its item, so dropping the owner must release the two
    // together.
    reg.track(0, 10, &c, true);
    reg.track(tray, 11, &d);
    ASSERT_EQ(reg.copies(10).size(), 3u);
    reg.dropOwner(popup);
    // Only the pop-up's copy goes, although two copies of another owner share its ID.
    EXPECT_EQ(released, std::vector<void*>{&b});
    auto left = reg.copies(10);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].native, &a);  // the others keep their order
    EXPECT_TRUE(left[1].twin);
    reg.dropOwner(0);
    EXPECT_TRUE(reg.copies(10).empty());
    // Of the four tracked items just the tray's remains: one went with the pop-up and two with
    // owner 0.
    EXPECT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg.newOwner(), 3);  // owners are never reused
  }
  EXPECT_EQ(released.back(), &d);  // the rest goes with the registry
}

TEST(MenuRules, ZoomTwin) {
  MenuItem z = item(20, "zoomIn", "CmdOrCtrl+Plus");
  // Set so that the checks below can show the twin starting from defaults for these fields.
  z.ToolTip = "bigger";
  z.Checked = true;
  ASSERT_TRUE(needsZoomTwin(z));
  MenuItem t = zoomTwin(z);
  EXPECT_EQ(t.ID, 20);
  EXPECT_EQ(t.Role, "zoomIn");
  EXPECT_EQ(t.Accelerator, "CmdOrCtrl+=");
  EXPECT_FALSE(t.Visible);
  EXPECT_TRUE(t.ToolTip.empty());
  EXPECT_FALSE(t.Checked);
  EXPECT_TRUE(twinTakesOnlyEnabled(z, true));
  EXPECT_FALSE(twinTakesOnlyEnabled(z, false));
  // An update whose role is no longer zoomIn is applied to the twin in full.
  EXPECT_FALSE(twinTakesOnlyEnabled(item(20), true));
  EXPECT_FALSE(needsZoomTwin(item(21, "zoomOut")));
}

TEST(MenuRules, KeyEquivalentsOfTheApplicationMenu) {
  MenuItem edit = item(1, "", "");
  edit.Type = platform::kSubmenu;
  edit.Submenu = Menu{{item(2, "copy", "CmdOrCtrl+C"), item(3, "", "CmdOrCtrl+D", false), item(4, "", "CmdOrCtrl+E")}};
  // Hidden after construction, because the helper has no parameter for visibility.
  edit.Submenu->Items[2].Visible = false;
  MenuItem view = item(5);
  view.Type = platform::kSubmenu;
  view.Submenu = Menu{{item(6, "zoomIn", "CmdOrCtrl+Plus"), item(7, "", "CmdOrCtrl+K")}};
  keyEquivalents ke;
  // set receives copies of both submenus, so later changes to the local records count only once
  // update passes them on.
  ke.set(Menu{{edit, view}});

  auto press = [&](unsigned kv, unsigned base, platform::Key pos, platform::Modifiers m) {
    return ke.match({kv, base, pos, m});
  };
  // The edit submenu holds a copy role and thus auto-enables, so validate is true and the caller
  // must still ask the content.
  EXPECT_EQ(press('c', 'c', keys::A + 2, W), (keyEquivalents::hit{2, "copy", true}));
  EXPECT_FALSE(press('d', 'd', keys::A + 3, W));  // disabled
  EXPECT_FALSE(press('e', 'e', keys::A + 4, W));  // hidden
  // Matches the item's own shortcut: '+' was typed with an extra Shift, which is forgiven for a
  // symbol that is no letter.
  EXPECT_EQ(press('+', '=', keys::Equal, W | S), (keyEquivalents::hit{6, "zoomIn", false}));
  // The item's own '+' matches neither the typed nor the unmodified symbol here, so the second
  // entry, '=' with Super, answers with the same ID.
  EXPECT_EQ(press('=', '=', keys::Equal, W), (keyEquivalents::hit{6, "zoomIn", false}));  // the twin
  EXPECT_EQ(press('k', 'k', keys::A + 10, W), (keyEquivalents::hit{7, "", false}));

  // An update reaches the item wherever it is; disabling zoom-in disables the twin too.
  MenuItem z = view.Submenu->Items[0];
  z.Enabled = false;
  ke.update(z);
  EXPECT_FALSE(press('=', '=', keys::Equal, W));
  EXPECT_FALSE(press('+', '=', keys::Equal, W | S));
  MenuItem k = view.Submenu->Items[1];
  k.Accelerator = "CmdOrCtrl+L";
  ke.update(k);
  // The old shortcut must be gone and not merely joined by the new one.
  EXPECT_FALSE(press('k', 'k', keys::A + 10, W));
  EXPECT_EQ(press('l', 'l', keys::A + 11, W), (keyEquivalents::hit{7, "", false}));
  // Without a menu the list of shortcuts is emptied as well, so the press that matched a moment
  // ago finds nothing.
  ke.set(std::nullopt);
  EXPECT_FALSE(press('l', 'l', keys::A + 11, W));
}

}  // namespace
}  // namespace vexa::gtkb

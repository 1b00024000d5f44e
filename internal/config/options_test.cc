/*
 * Checks the option registry in two ways. The first tests walk the whole registry and compare it
 * with the members of a UserConfig, with the built-in configuration and with the settings-page
 * groups, so a new option is covered as soon as it is registered. The later ones set chosen
 * options through SetOptionValue, read them back with GetOptionValue and pin the exact error
 * texts. Tests that write use a fresh record, so no test depends on another having run first.
 */
#include "internal/config/options.h"

#include <gtest/gtest.h>

#include <set>

#include "base/testutil/testutil.h"
#include "internal/config/defaults.h"
#include "internal/config/values.h"

namespace kelvo::config {
namespace {

// Ties each registry row to the record: a path that is misspelt, or whose member has another
// storage type, fails here and not when someone first sets it.
TEST(OptionRegistryTest, EveryPathResolvesToAMemberOfItsKind) {
  const auto& specs = optionSpecs();
  // The total and the per-type counts at the end pin the registry size, 111 + 52 + 137 = 300.
  // Adding or removing an option means updating both places.
  ASSERT_EQ(specs.size(), 300u);
  std::map<std::string, int> types;
  std::set<std::string> seen;
  // Left as constructed, without the built-in values, so that optional members are still unset
  // when they are read below.
  UserConfig cfg;
  for (const Option& o : specs) {
    EXPECT_TRUE(seen.insert(o.Path).second) << "twice: " << o.Path;
    types[o.Type]++;
    auto [m, ok] = resolveOptionField(&cfg, o.Path);
    // Stops the whole test, because the member m means nothing when the path did not resolve.
    ASSERT_TRUE(ok) << o.Path;
    optionValueKind want = o.Type == "bool"  ? optionValueKind::kBool
                           : o.Type == "int" ? optionValueKind::kInt
                                             : optionValueKind::kString;
    // An option that also takes the word auto, such as appearance.max_fps, cannot live in a plain
    // integer member, so its storage kind differs from its registry type.
    if (o.Auto) want = optionValueKind::kString;  // stored as text
    EXPECT_EQ(optionKind(m), want) << o.Path << " is " << optionKindName(m);
    EXPECT_FALSE(o.Description.empty()) << o.Path;
    EXPECT_FALSE(o.Section.empty()) << o.Path;
    // Max above 0 switches the range check on, and a range makes sense for whole numbers only.
    if (o.Max > 0) {
      EXPECT_EQ(o.Type, "int") << o.Path;
    }
    // The default text itself passes the checks (the dynamic theme and glyph lists aside).
    if (!o.Theme && !o.GlyphSet && !o.Default.empty()) {
      EXPECT_TRUE(o.checkValue(o.Default)) << o.Path << " default " << o.Default;
    }
    auto [got, gok] = GetOptionValue(cfg, o.Path);
    EXPECT_TRUE(gok) << o.Path;
    // An unset optional member falls back to the registry default, so the two texts must match. A
    // plain member has no unset state and reports what the bare record holds, which may differ
    // from the default, so for it only the success flag is checked.
    if (optionIsOptional(m)) {
      EXPECT_EQ(got, o.Default) << o.Path;
    }
  }
  // Comparing the whole map also catches a type outside the three known words, since that would
  // add a fourth key.
  EXPECT_EQ(types, (std::map<std::string, int>{{"bool", 111}, {"int", 52}, {"string", 137}}));
}

// The registry's default texts are what the built-in configuration reads as.
TEST(OptionRegistryTest, DefaultsAgreeWithTheBuiltInConfiguration) {
  // Unlike the bare record above, this one has its defaults filled in, so the comparison can cover
  // plain members as well as optional ones.
  const UserConfig d = DefaultConfig();
  for (const Option& o : optionSpecs()) {
    auto [got, ok] = GetOptionValue(d, o.Path);
    EXPECT_TRUE(ok) << o.Path;
    EXPECT_EQ(got, o.Default) << o.Path;
  }
}

// The check runs one way: a section missing from this list fails, but a group that no option uses
// goes unnoticed.
TEST(OptionRegistryTest, SectionsAreSettingsPageGroups) {
  const std::set<std::string> groups = {
      "appearance", "motion",     "sidebar",     "dock",      "selection", "scrollbar",
      "notifications", "daemon",  "startup",     "agents",    "tape",      "debug",
      "screenshot", "screensaver", "spotlight",  "pip",       "mermaid",   "hints",
      "panes",      "scratch",    "launcher",    "workspaces", "worktree", "review",
      "files"};
  for (const Option& o : optionSpecs()) {
    EXPECT_TRUE(groups.contains(o.Section)) << o.Path << " in " << o.Section;
  }
}

TEST(OptionRegistryTest, RecordsAndSections) {
  struct Case {
    std::string path, section;
  };
  // The section is not simply the first part of the path. For example, tasks.auto_stage belongs to
  // agents, and appearance.git_dirty to sidebar while appearance.show_ram goes to dock.
  for (const Case& c : std::vector<Case>{{"appearance.git_dirty", "sidebar"},
                                         {"appearance.show_ram", "dock"},
                                         {"appearance.scrollbar.tint", "scrollbar"},
                                         {"appearance.sidebar.editor", "sidebar"},
                                         {"tasks.auto_stage", "agents"},
                                         {"path_picker.show_hidden", "panes"},
                                         {"shell.integration", "appearance"},
                                         {"paste_buffers.max_kb", "selection"},
                                         {"notifications.agent.states.done", "notifications"},
                                         {"dock.clock.format", "dock"}}) {
    auto [o, ok] = LookupOption(c.path);
    ASSERT_TRUE(ok) << c.path;
    EXPECT_EQ(o.Section, c.section) << c.path;
  }
  // Lookup does not fold case, so a capital letter is enough to miss the option.
  EXPECT_FALSE(LookupOption("Appearance.gap").second);

  auto [fps, ok] = LookupOption("appearance.max_fps");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(fps.Auto);
  EXPECT_EQ(fps.Max, 240);
  // The description explains 0 as a special value, which is why the accepted range starts at 0
  // although the text names 10 to 240.
  EXPECT_NE(fps.Description.find("0 uses 60."), std::string::npos);
  EXPECT_NE(fps.Description.find("The range is 10 to 240."), std::string::npos);
  EXPECT_EQ(LookupOption("appearance.drop_preview_delay").first.Default, "120ms");
  EXPECT_EQ(LookupOption("mermaid.background").first.Accepted,
            (std::vector<std::string>{"theme", "none"}));
  // Compared with the value functions themselves, not with a copied list, so a new position or
  // effect needs no edit here.
  EXPECT_EQ(LookupOption("appearance.master_position").first.Accepted, MasterPositions());
  EXPECT_EQ(LookupOption("screensaver.effect").first.Accepted, ScreensaverEffects());
  // Follows holds the full path of another option, not a value.
  EXPECT_EQ(LookupOption("notifications.mail.dock").first.Follows, "notifications.agent.dock");
  auto [view, vok] = LookupOption("agents.view_list");
  ASSERT_TRUE(vok);
  EXPECT_EQ(view.Default, "column");
  EXPECT_EQ(view.Accepted, (std::vector<std::string>{"column", "strip", "auto"}));
  EXPECT_EQ(LookupOption("appearance.hide_clock").first.Deprecated,
            "superseded by appearance.show_clock, which says the same thing the right way round");
}

// A command the program runs is still the person's to set through the configuration, and its
// record has the fields of every other option, no more.
TEST(OptionRegistryTest, CommandOptionsAreSettable) {
  UserConfig cfg;
  ASSERT_TRUE(SetOptionValue(cfg, "appearance.link_opener", "xdg-open"));
  EXPECT_EQ(cfg.Appearance.LinkOpener, "xdg-open");
  auto [o, ok] = LookupOption("appearance.link_opener");
  ASSERT_TRUE(ok);
  // Goes through JSON because the set of keys shows which fields are non-empty: the optional ones
  // are left out when they hold their zero value.
  auto v = base::json::ToValue(o);
  ASSERT_TRUE(v && v->IsObject());
  std::set<std::string> keys;
  for (const auto& [k, _] : v->object()) keys.insert(k);
  // These five keys are written even when their text is empty. An extra flag on a command option
  // would show up as a sixth key.
  EXPECT_EQ(keys, (std::set<std::string>{"path", "type", "section", "description", "default"}));
}

TEST(OptionRegistryTest, JSONFormLeavesOutEmptyFields) {
  auto [o, ok] = LookupOption("appearance.gap");
  ASSERT_TRUE(ok);
  auto r = base::json::ToValue(o);
  ASSERT_TRUE(r);
  const base::json::Value& v = *r;
  ASSERT_TRUE(v.IsObject());
  // The gap runs from 0 to 8, so max is written while a min of 0 is dropped. A reader of the JSON
  // has to take a missing min as 0.
  EXPECT_NE(v.Find("max"), nullptr);
  EXPECT_EQ(v.Find("min"), nullptr);  // 0
  EXPECT_EQ(v.Find("accepted"), nullptr);
  EXPECT_EQ(v.Find("color"), nullptr);
  EXPECT_NE(v.Find("default"), nullptr);
}

TEST(OptionRegistryTest, SetAndGetTable) {
  base::testutil::TempDir tmp;
  base::testutil::ScopedEnv env;
  // Theme and glyph set names are looked up among files as well. Pointing both variables into a
  // temporary directory keeps the files of whoever runs the tests from changing the results.
  env.Set("HOME", tmp.path());
  env.Set("XDG_CONFIG_HOME", tmp.path() + "/config");

  // The accepted values in registry order, as the error message joins them. Reordering the list
  // changes the message.
  const std::string styles =
      "rounded, normal, thick, double, block, outer-half-block, inner-half-block, ascii, "
      "hidden, glyphs";
  struct Case {
    std::string path, value;
    std::string err;   // empty: must succeed
    std::string want;  // GetOptionValue afterwards, when it succeeds
  };
  // Numbers and booleans are trimmed, so " 7 " reads back as 7 and " Yes " as true, while icons
  // and commands keep their spaces. Accepted words match by exact case, so "Rounded" fails, yet
  // "AUTO" is taken and stored as auto. One leading plus is allowed: "+3" gives 3 but "+-3" is
  // refused. An empty text unsets notifications.mail.sound but is an error for
  // notifications.agent.sound.
  const std::vector<Case> cases = {
      {"appearance.border_style", "Rounded",
       "appearance.border_style: \"Rounded\" is not one of " + styles, ""},
      {"appearance.border_style", "double", "", "double"},
      {"appearance.gap", " 7 ", "", "7"},
      {"appearance.gap", "9", "appearance.gap: 9 is outside 0..8", ""},
      {"appearance.gap", "seven", "appearance.gap: \"seven\" is not a whole number", ""},
      {"appearance.gap", "+3", "", "3"},
      {"appearance.gap", "+-3", "appearance.gap: \"+-3\" is not a whole number", ""},
      {"agents.view_list", "strip", "", "strip"},
      {"agents.view_list", "grid",
       "agents.view_list: \"grid\" is not one of column, strip, auto", ""},
      {"appearance.zoom_max_width", "123456", "", "123456"},
      {"appearance.max_fps", "AUTO", "", "auto"},
      {"appearance.max_fps", "0", "", "0"},
      {"appearance.max_fps", "120", "", "120"},
      {"appearance.max_fps", "x", "appearance.max_fps: \"x\" is not a whole number or auto", ""},
      {"appearance.max_fps", "241", "appearance.max_fps: 241 is outside 0..240", ""},
      {"notifications.mail.sound", "", "", ""},
      {"notifications.agent.sound", "",
       "notifications.agent.sound: \"\" is not a true or false value", ""},
      {"notifications.agent.sound", " Yes ", "", "true"},
      {"appearance.copy_on_select", "off", "", "false"},
      {"appearance.dock_mode_icon_tiling", "default", "", "default"},
      {"appearance.dock_mode_icon_tiling", "a\tb",
       "appearance.dock_mode_icon_tiling: \"a\\tb\" is not a usable icon; use at most 8 cells "
       "and no control characters",
       ""},
      {"appearance.dock_mode_icon_tiling", " T ", "", " T "},
      {"appearance.selection.bg", "", "", ""},
      {"appearance.selection.bg", "#112233", "", "#112233"},
      {"appearance.selection.bg", "blurple",
       "appearance.selection.bg: \"blurple\" is not a colour. Use #rrggbb, a number from 0 to "
       "255, a colour name such as bright_magenta, or a theme role such as accent. Use an empty "
       "value to unset it",
       ""},
      {"appearance.background", "theme", "", "theme"},
      {"appearance.scrollbar.tint", "loud",
       "appearance.scrollbar.tint: \"loud\" is not a colour. Use #rrggbb, a number from 0 to "
       "255, a colour name such as bright_magenta, or a theme role such as accent. You can "
       "also use one of: quiet, border, muted. Use an empty value to unset it",
       ""},
      {"appearance.theme", "no-such-theme-anywhere",
       "appearance.theme: no theme named \"no-such-theme-anywhere\"; call list-themes for the "
       "ones there are, or write no-such-theme-anywhere.json in the themes directory first",
       ""},
      {"appearance.glyphs", "nope",
       "appearance.glyphs: no glyph set named \"nope\"; call list-glyphs for the ones there "
       "are, or write nope.json in the glyphs directory first",
       ""},
      {"appearance.glyphs", "ascii", "", "ascii"},
      {"scratch.width", "60%", "", "60%"},
      {"scratch.width", "", "", ""},
      {"appearance.link_opener", " open -a x ", "", " open -a x "},
      {"scratch.session", "x",
       "scratch.session: This key is no longer used. The scratch key shows one shell in a "
       "popup. Remove the key.",
       ""},
      {"appearance.sidebar.left.width", "3",
       "unknown config option \"appearance.sidebar.left.width\"", ""},
      {"appearance.nope", "3", "unknown config option \"appearance.nope\"", ""},
      {"files.open_copy_keep_days", "-1", "", "-1"},
      {"files.open_copy_keep_days", "-2", "files.open_copy_keep_days: -2 is outside -1..3650", ""},
  };
  for (const Case& c : cases) {
    // A new record per case, so a value stored by one row cannot hide a failure in the next.
    UserConfig cfg;
    auto st = SetOptionValue(cfg, c.path, c.value);
    if (!c.err.empty()) {
      ASSERT_FALSE(st) << c.path << "=" << c.value;
      EXPECT_EQ(st.error().Message(), c.err);
      // Comparing the serialized records covers every written member, so a failed set that touched
      // some other option would be caught too.
      EXPECT_EQ(MarshalUserConfig(cfg).value(), MarshalUserConfig(UserConfig{}).value())
          << "record changed on error: " << c.path;
      continue;
    }
    ASSERT_TRUE(st) << c.path << "=" << c.value << ": " << st.error().Message();
    // The text read back is the normalised one, which can differ from the input: "off" comes back
    // as false.
    EXPECT_EQ(GetOptionValue(cfg, c.path), std::make_pair(c.want, true)) << c.path;
  }
}

TEST(OptionRegistryTest, StorageDetails) {
  UserConfig cfg;
  ASSERT_TRUE(SetOptionValue(cfg, "appearance.max_fps", "0"));
  // A rate of 0 is stored as an empty text, although GetOptionValue still reports it as 0.
  EXPECT_EQ(cfg.Appearance.MaxFPS.Text(), "");
  // Set first, so that the blank text afterwards has something to clear. Two spaces count as empty
  // here.
  ASSERT_TRUE(SetOptionValue(cfg, "notifications.mail.sound", "true"));
  ASSERT_TRUE(cfg.Notifications.Mail.Sound.has_value());
  ASSERT_TRUE(SetOptionValue(cfg, "notifications.mail.sound", "  "));
  EXPECT_FALSE(cfg.Notifications.Mail.Sound.has_value());
  ASSERT_TRUE(SetOptionValue(cfg, "appearance.dock_mode_icon_window", "X"));
  // For an icon the word default is not stored. It unsets the member, and the getter then reports
  // the registry default, which is the same word.
  ASSERT_TRUE(SetOptionValue(cfg, "appearance.dock_mode_icon_window", "default"));
  EXPECT_FALSE(cfg.Appearance.DockModeIconWindow.has_value());
  // Unset optional reports the default; an empty text stays empty.
  EXPECT_EQ(GetOptionValue(cfg, "appearance.copy_on_select").first, "true");
  EXPECT_EQ(GetOptionValue(cfg, "appearance.link_opener"), std::make_pair(std::string(), true));
  // A path has to end at a single value. A whole section such as appearance.sidebar is not
  // reachable, nor is an entry under hosts.
  EXPECT_FALSE(GetOptionValue(cfg, "appearance.sidebar").second);
  // A null record and an empty path are answered with false, not with a crash.
  EXPECT_FALSE(resolveOptionField(nullptr, "appearance.gap").second);
  EXPECT_FALSE(resolveOptionField(&cfg, "").second);
  EXPECT_FALSE(resolveOptionField(&cfg, "hosts.x.allow").second);
}

// Each word is matched after trimming and without regard to case, as " ON " and "NO" show.
TEST(OptionRegistryTest, ParseOptionBool) {
  for (const char* t : {"true", " ON ", "1", "Yes", "enabled"}) {
    EXPECT_EQ(parseOptionBool(t).first, true) << t;
    // The value alone cannot tell a parsed false from a failure, so the status is checked next to
    // it.
    EXPECT_TRUE(parseOptionBool(t).second) << t;
  }
  for (const char* f : {"false", "off", "0", "NO", "disabled"}) {
    EXPECT_EQ(parseOptionBool(f).first, false) << f;
    EXPECT_TRUE(parseOptionBool(f).second) << f;
  }
  auto [v, st] = parseOptionBool(" maybe");
  ASSERT_FALSE(st);
  // The message quotes the text as it was given, leading space included, not the trimmed form.
  EXPECT_EQ(st.error().Message(), "\" maybe\" is not a true or false value");
}

}  // namespace
}  // namespace kelvo::config

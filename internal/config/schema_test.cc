/*
 * Checks the TOML and JSON forms of the config records, mostly by decoding small documents,
 * encoding them again and searching the text. The Decode and Encode helpers turn a failed load or
 * write into a test failure and hand back an empty value, so the test body can go on. Several
 * tests encode a decoded result a second time and expect the same text, which shows that the
 * written form is stable. Others pin the wording of warnings, the contents of fixed lists and the
 * ways a Secret may be printed. Each test builds its own records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/format.h"
#include "base/json.h"
#include "internal/config/userconfig.h"
#include "internal/config/values.h"

namespace kelvo::config {
namespace {

// A failed decode is recorded with its message but does not stop the test, and the caller gets a
// default UserConfig. Tests must therefore assert that an optional is set before they dereference
// it. cfg.error() is read on the failing branch alone, because a result that holds a value has no
// error to give.
UserConfig Decode(std::string_view text) {
  auto cfg = DecodeUserConfig(text);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  return cfg ? *cfg : UserConfig{};
}

// On failure this returns an empty string, in which a search for absent text would succeed. The
// EXPECT_TRUE is what makes such a test fail anyway.
std::string Encode(const UserConfig& cfg) {
  auto out = MarshalUserConfig(cfg);
  EXPECT_TRUE(out.has_value());
  return out ? *out : "";
}

TEST(SchemaTest, DecodeKeepsUnsetApartFromZero) {
  UserConfig cfg = Decode(R"(
[appearance]
copy_on_select = false
modal_dim = 0
word_characters = ""
gap = 0
[dock]
left = []
)");
  ASSERT_TRUE(cfg.Appearance.CopyOnSelect.has_value());
  EXPECT_FALSE(*cfg.Appearance.CopyOnSelect);
  ASSERT_TRUE(cfg.Appearance.ModalDim.has_value());
  EXPECT_EQ(*cfg.Appearance.ModalDim, 0);
  ASSERT_TRUE(cfg.Appearance.WordCharacters.has_value());
  EXPECT_EQ(*cfg.Appearance.WordCharacters, "");
  EXPECT_FALSE(cfg.Appearance.FocusFollowsMouse.has_value());
  EXPECT_FALSE(cfg.Appearance.PopupDim.has_value());
  // The optional tells whether the key was written, and the vector inside it what was written:
  // Left is set and empty, Center is not set at all.
  ASSERT_TRUE(cfg.Dock.Left.has_value());
  EXPECT_TRUE(cfg.Dock.Left->empty());
  EXPECT_FALSE(cfg.Dock.Center.has_value());
  EXPECT_FALSE(cfg.Appearance.Sidebar.Left.has_value());

  std::string out = Encode(cfg);
  EXPECT_NE(out.find("copy_on_select = false"), std::string::npos);
  EXPECT_NE(out.find("modal_dim = 0"), std::string::npos);
  EXPECT_NE(out.find("word_characters = \"\""), std::string::npos);
  EXPECT_EQ(out.find("focus_follows_mouse ="), std::string::npos);
  EXPECT_EQ(out.find("popup_dim"), std::string::npos);
  // An empty left list is "draw nothing there"; it must survive a round trip.
  EXPECT_NE(out.find("left = []"), std::string::npos);
  EXPECT_EQ(Decode(out).Dock.Left, cfg.Dock.Left);
}

TEST(SchemaTest, EncodeOmitsUnsetAndOmitEmptyMembers) {
  UserConfig cfg;
  std::string out = Encode(cfg);
  // Needles such as [hosts have no closing bracket, so they match the table and its sub-tables
  // alike. Those that start with a newline and two spaces match a whole key at that depth, not the
  // tail of a longer key name.
  for (const char* absent : {"animations_enabled", "sidebar_enabled", "sidebar_width",
                             "scroll_column_presets", "flash_ms", "copy_command", "[hosts",
                             "[tailscale", "[agents", "[tasks", "[notify", "[plugins",
                             "kelvo_prefix", "[keybindings.menus", "\n  preset =", "\n  lock =",
                             "[[keybindings.command", "[appearance.sidebar.left",
                             "copy_on_select", "[dock.tabs"}) {
    EXPECT_EQ(out.find(absent), std::string::npos) << absent;
  }
  // Members that are always written.
  for (const char* present : {"[appearance]\n  border_style = \"\"\n", "  gap = 0\n",
                              "  frame_panels = false\n", "  max_fps = 0\n", "[dock]\n",
                              "  [keybindings.navigation]\n", "  leader_key = \"\"\n",
                              "  tiled = false\n"}) {
    EXPECT_NE(out.find(present), std::string::npos) << present;
  }

  cfg.Hosts["work"].Addr = "10.0.0.2";
  cfg.Tasks.AutoStage = false;
  cfg.Appearance.Sidebar.Left = SidebarEdgeConfig{};
  cfg.Appearance.Sidebar.Left->Enabled = false;
  out = Encode(cfg);
  // Indentation follows nesting: two spaces per level, with keys one level deeper than their
  // header. hosts.work is one level down, so its header has two spaces and addr has four.
  EXPECT_NE(out.find("\n  [hosts.work]\n    addr = \"10.0.0.2\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[tasks]\n  auto_stage = false\n"), std::string::npos);
  EXPECT_NE(out.find("    [appearance.sidebar.left]\n      enabled = false\n"), std::string::npos);
  UserConfig back = Decode(out);
  ASSERT_TRUE(back.Appearance.Sidebar.Left.has_value());
  EXPECT_EQ(back.Appearance.Sidebar.Left->Enabled, std::optional<bool>(false));
  EXPECT_FALSE(back.Appearance.Sidebar.Right.has_value());
}

TEST(SchemaTest, MemberOrderAndIndentation) {
  UserConfig cfg;
  cfg.Appearance.BorderStyle = "rounded";
  cfg.Appearance.Scrollbar.Style = "track";
  cfg.Keybindings.LeaderKey = "ctrl+b";
  // The split action goes in first, yet the text below expects detach first: keys of this table
  // come out sorted by name, not in the order they were added.
  cfg.Keybindings.PrefixMode = {{"prefix_split_vertical", {"|", "\\"}}, {"prefix_detach", {"d"}}};
  CommandBinding cmd;
  cmd.Key = "prefix+g";
  cmd.Command = "lazygit";
  cfg.Keybindings.Command = {cmd};
  std::string out = Encode(cfg);

  // Tables in record order, plain keys before sub-tables.
  std::vector<std::string> order = {"[appearance]", "  border_style", "  dock_background",
                                    "  [appearance.scrollbar]", "  [appearance.selection]",
                                    "  [appearance.sidebar]", "    [appearance.sidebar.custom]",
                                    "[motion]", "[notifications]", "  [notifications.agent]",
                                    "[keybindings]", "  leader_key", "  [keybindings.window_management]",
                                    "  [keybindings.prefix_mode]", "  [[keybindings.command]]",
                                    "  [keybindings.gui]", "[daemon]", "[startup]", "[hooks]",
                                    "[shell]", "[dock]"};
  // Holds the offset of the last match, where the next search starts, so an entry that comes too
  // early in the text is not found and stops the test. Needles get a leading newline to match at a
  // line start. The first table has no newline before it, so the starts_with check sets pos to 0
  // for it.
  size_t at = 0;
  for (const auto& needle : order) {
    size_t pos = out.find("\n" + needle, at == 0 ? 0 : at);
    if (at == 0 && out.starts_with(needle)) pos = 0;
    ASSERT_NE(pos, std::string::npos) << needle;
    EXPECT_GE(pos, at) << needle;
    at = pos;
  }
  // TOML escapes the backslash but not the bar. Four backslashes in this literal are two in the
  // text, which decode to the single one put into PrefixMode.
  EXPECT_NE(out.find("  [keybindings.prefix_mode]\n    prefix_detach = [\"d\"]\n"
                     "    prefix_split_vertical = [\"|\", \"\\\\\"]\n"),
            std::string::npos);
  EXPECT_NE(out.find("  [[keybindings.command]]\n    key = \"prefix+g\"\n    command = \"lazygit\"\n\n"),
            std::string::npos);
  EXPECT_NE(out.find("  [appearance.scrollbar]\n    style = \"track\"\n    thumb = \"\"\n"),
            std::string::npos);

  UserConfig back = Decode(out);
  EXPECT_EQ(back.Keybindings.PrefixMode, cfg.Keybindings.PrefixMode);
  ASSERT_EQ(back.Keybindings.Command.size(), 1u);
  EXPECT_EQ(back.Keybindings.Command[0], cfg.Keybindings.Command[0]);
  EXPECT_EQ(Encode(back), out);
}

TEST(SchemaTest, RichDocumentRoundTrip) {
  UserConfig cfg = Decode(R"(
[appearance]
theme = "nord"
scroll_column_presets = [33, 50, 66]
[appearance.sidebar]
sections = "sessions,agents"
[appearance.sidebar.agent_row]
tokens = ["mark", "name"]
[appearance.sidebar.right]
width = 30
[appearance.sidebar.right.custom]
command = "date"
[keybindings]
preset = "tmux"
repeat = ["next_window"]
[keybindings.menus.git]
title = "Git"
sticky = true
[keybindings.menus.git.keys]
lazygit = ["g"]
[[keybindings.copy_pipe]]
key = "Y"
command = "pbcopy"
cancel = true
[[links.rules]]
regex = "JIRA-\\d+"
url = "https://jira/$0"
[[files.open]]
match = "*.pdf"
command = ["zathura"]
[dock]
right = ["clock", "custom/wx"]
[dock.custom.wx]
command = "curl wttr.in"
on-click = "open https://wttr.in"
max-width = 12
[hosts."build box"]
addr = "10.0.0.9"
ssh_options = ["-A"]
files_max_entries = 0
[tailscale]
users = { alice = "a@x", bob = "b@x" }
[agents.approvals]
enabled = ["bash"]
[[agents.approvals.risk.rule]]
name = "rm"
pattern = "rm -rf"
[notify]
enabled = true
[notify.triggers]
mail = false
[notify.pushover]
user = "u1"
token = "t1"
[plugins]
dirs = ["~/.kelvo/plugins"]
)");
  EXPECT_EQ(cfg.Appearance.ScrollColumnPresets, (std::vector<int64_t>{33, 50, 66}));
  EXPECT_EQ(cfg.Keybindings.Menus.at("git").Keys.at("lazygit"), std::vector<std::string>{"g"});
  EXPECT_TRUE(cfg.Keybindings.CopyPipe.at(0).Cancel);
  // The raw text passes both backslashes to TOML, which reads them as one. The C++ literal here
  // also stands for one, so the two sides agree.
  EXPECT_EQ(cfg.Links.Rules.at(0).Regex, "JIRA-\\d+");
  EXPECT_EQ(cfg.Dock.Custom.at("wx").MaxWidth, 12);
  EXPECT_EQ(cfg.Hosts.at("build box").FilesMaxEntries, std::optional<int64_t>(0));
  EXPECT_TRUE(HasLinkPolicy(cfg.Hosts.at("build box")));
  EXPECT_EQ(cfg.Tailscale.Users.at("bob"), "b@x");
  EXPECT_EQ(cfg.Agents.Approvals.Risk.Rule.at(0).Pattern, "rm -rf");
  EXPECT_EQ(cfg.Notify.Triggers.Mail, std::optional<bool>(false));
  EXPECT_FALSE(cfg.Notify.Triggers.Plan.has_value());

  std::string out = Encode(cfg);
  // A bare TOML key cannot hold a space, so the encoder has to quote this host name or its own
  // output would not load.
  EXPECT_NE(out.find("  [hosts.\"build box\"]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    on-click = \"open https://wttr.in\"\n"), std::string::npos);
  EXPECT_NE(out.find("  [[agents.approvals.risk.rule]]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("[notify.ntfy]"), std::string::npos);
  // The first encode may lay out the input differently, so one encode is compared with the next
  // and not with the source document.
  EXPECT_EQ(Encode(Decode(out)), out);
}

TEST(SchemaTest, InMemoryMembersNeverEncoded) {
  UserConfig cfg;
  cfg.LoadWarnings = {"LOADWARN"};
  cfg.DroppedKeys.resize(1);
  cfg.DroppedKeys[0].File = "DROPFILE";
  cfg.YieldedDefaults.resize(1);
  cfg.YieldedDefaults[0].Section = "YIELDSEC";
  cfg.RetiredKeybinds.resize(1);
  cfg.RetiredKeybinds[0].Section = "RETIREDSEC";
  cfg.baseline = "BASELINE";
  std::string out = Encode(cfg);
  for (const char* s : {"LOADWARN", "DROPFILE", "YIELDSEC", "RETIREDSEC", "BASELINE", "Warnings",
                        "dropped", "yielded", "retired"}) {
    EXPECT_EQ(out.find(s), std::string::npos) << s;
  }
}

TEST(SchemaTest, FPSLimitForms) {
  struct Case {
    std::string in, canonical, toml;
  };
  // Each row gives the input, its canonical text and its TOML form. Integers lose spaces and
  // leading zeros and are written bare, so " 060 " becomes 60. Zero and the empty string share the
  // empty canonical text and are written as 0. Other text, such as auto or 1.5, is written as a
  // quoted string, with auto folded to lower case.
  for (const auto& c : std::vector<Case>{{" 060 ", "60", "60"},
                                         {"0", "", "0"},
                                         {"", "", "0"},
                                         {"AuTo", "auto", "\"auto\""},
                                         {"-5", "-5", "-5"},
                                         {"fast", "fast", "\"fast\""},
                                         {"1.5", "1.5", "\"1.5\""}}) {
    FPSLimit raw(c.in);
    EXPECT_EQ(raw.canonical().Text(), c.canonical) << c.in;
    FPSLimit read;
    read.UnmarshalText(c.in);
    EXPECT_EQ(read.Text(), c.canonical) << c.in;
    EXPECT_EQ(read.MarshalTOML(), c.toml) << c.in;
  }
  // MarshalTOML normalises as it writes, so a value built in code with spaces or capitals gets the
  // same form as one read from a file.
  EXPECT_EQ(FPSLimit(" AUTO ").MarshalTOML(), "\"auto\"");
  EXPECT_TRUE(FPSLimit(" +7 ").Valid());
  EXPECT_FALSE(FPSLimit("7x").Valid());
  // Empty text counts as the number 0, so the true in this pair does not mean that a limit was
  // set.
  EXPECT_EQ(FPSLimit("").Number(), (std::pair<int64_t, bool>{0, true}));

  EXPECT_EQ(Decode("[appearance]\nmax_fps = 120\n").Appearance.MaxFPS.Text(), "120");
  EXPECT_EQ(Decode("[appearance]\nmax_fps = \" Auto \"\n").Appearance.MaxFPS.Text(), "auto");
  UserConfig cfg;
  cfg.Appearance.MaxFPS = FPSLimit("auto");
  EXPECT_NE(Encode(cfg).find("  max_fps = \"auto\"\n"), std::string::npos);
}

TEST(SchemaTest, AutoEnterTerminalPolicyDecoding) {
  struct Case {
    std::string toml, want;
  };
  // The toml column is TOML source, so quoted rows are strings and bare ones booleans. Both
  // spellings of true become all, and both of false become off. The match is exact: TRUE passes
  // through unchanged, unlike auto in FPSLimit.
  for (const auto& c : std::vector<Case>{{"\"true\"", "all"},
                                         {"\"false\"", "off"},
                                         {"true", "all"},
                                         {"false", "off"},
                                         {"\"TRUE\"", "TRUE"},
                                         {"\"targeted\"", "targeted"}}) {
    UserConfig cfg = Decode("[appearance]\nauto_enter_terminal_on_focus = " + c.toml + "\n");
    EXPECT_EQ(cfg.Appearance.AutoEnterTerminalOnFocus.Value, c.want) << c.toml;
  }
}

TEST(SchemaTest, SecretNeverPrints) {
  UserConfig cfg = Decode(R"(
[notify.ntfy]
url = "https://ntfy.sh/x"
token = "tk_live_123"
[notify.pushover]
user = "u-999"
)");
  ASSERT_TRUE(cfg.Notify.Ntfy.has_value());
  const Secret& token = cfg.Notify.Ntfy->Token;
  EXPECT_EQ(token.Reveal(), "tk_live_123");

  std::ostringstream os;
  os << token;
  // Printing goes through several paths (streams, fmt, Sprintf, the gtest printer and JSON), and a
  // new one needs its own entry here. A JSON failure becomes the word error, which lacks the
  // marker and so fails the loop below.
  std::vector<std::string> forms = {
      os.str(),
      fmt::format("{}", token),
      base::Sprintf("%v", token),
      base::Sprintf("%s", token),
      testing::PrintToString(token),
      base::json::Marshal(token).value_or("error"),
      base::json::Marshal(cfg.Notify.Pushover->User).value_or("error"),
  };
  // Both stored values are searched for in each form, whichever secret it came from. The marker is
  // required too, since an empty string would pass the first two checks.
  for (const auto& f : forms) {
    EXPECT_EQ(f.find("tk_live_123"), std::string::npos) << f;
    EXPECT_EQ(f.find("u-999"), std::string::npos) << f;
    EXPECT_NE(f.find("[redacted]"), std::string::npos) << f;
  }
  EXPECT_EQ(Secret().String(), "");
  EXPECT_EQ(fmt::format("{}", Secret()), "");

  // The file itself keeps the value, so the round trip loses nothing.
  std::string out = Encode(cfg);
  EXPECT_NE(out.find("token = \"tk_live_123\""), std::string::npos);
  EXPECT_TRUE(HasProvider(cfg.Notify));
  EXPECT_EQ(Decode(out).Notify.Ntfy->Token, token);
}

TEST(SchemaTest, HooksFreeTableRoundTrip) {
  UserConfig cfg = Decode(R"(
[hooks]
on_start = "echo hi"
retries = 3
ratio = 0.5
enabled = true
when = 1979-05-27T07:32:00Z
list = [1, "two", [3]]
inline = { a = 1, "b c" = "x" }
[hooks.nested]
deep = "yes"
[[hooks.steps]]
run = "a"
[[hooks.steps]]
run = "b"
)");
  // Two empty tables would compare equal, so without this the comparison below could pass with
  // everything lost.
  ASSERT_FALSE(cfg.Hooks.empty());
  std::string out = Encode(cfg);
  UserConfig back = Decode(out);
  EXPECT_EQ(back.Hooks, cfg.Hooks) << out;
  EXPECT_NE(out.find("\n  [[hooks.steps]]\n    run = \"a\"\n"), std::string::npos) << out;
}

TEST(SchemaTest, DecodeErrors) {
  struct Case {
    std::string text, want;
  };
  // Type errors name the dotted path of the key: a string given for a number, a string given for a
  // list, a number given for a table. A syntax error has no such path, so it names the line.
  for (const auto& c : std::vector<Case>{
           {"[appearance]\ngap = \"wide\"\n", "appearance.gap"},
           {"[keybindings.prefix_mode]\nprefix_detach = \"d\"\n", "keybindings.prefix_mode.prefix_detach"},
           {"[appearance\n", "line 1"},
           {"appearance = 3\n", "appearance"}}) {
    // Calls DecodeUserConfig directly, since the Decode helper would count the wanted error as a
    // test failure.
    auto cfg = DecodeUserConfig(c.text);
    ASSERT_FALSE(cfg.has_value()) << c.text;
    EXPECT_NE(cfg.error().Message().find(c.want), std::string::npos) << cfg.error().Message();
  }
  // Unknown keys are kept out of the record without failing the load.
  EXPECT_TRUE(DecodeUserConfig("[appearance]\nno_such_key = 1\n[nope]\nx = 1\n").has_value());
}

TEST(SchemaTest, AccessorsAndLists) {
  NotificationsConfig n;
  EXPECT_TRUE(MachineOfferOn(n));
  n.MachineOffer = false;
  EXPECT_FALSE(MachineOfferOn(n));
  TapeConfig t;
  EXPECT_TRUE(TapeStatusShown(t));
  t.ShowStatus = false;
  EXPECT_FALSE(TapeStatusShown(t));

  HostConfig h;
  h.Addr = "x";
  EXPECT_FALSE(HasLinkPolicy(h));
  // An explicit false still counts: what makes a policy is that HoldMail is set, not its value.
  h.HoldMail = false;
  EXPECT_TRUE(HasLinkPolicy(h));

  EXPECT_EQ(MasterPositions(), (std::vector<std::string>{"left", "right", "top", "bottom", "center"}));
  // "random" first, then the effects library's names.
  const std::vector<std::string>& effects = ScreensaverEffects();
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.front(), "random");
  EXPECT_NE(std::find(effects.begin(), effects.end(), "middleout"), effects.end());
  EXPECT_EQ(knownHostTitlePlaceholders(),
            (std::vector<std::string>{"{title}", "{index}", "{cwd}", "{session}", "{workspace}"}));
  EXPECT_EQ(std::size(BorderStyles), 10u);
  EXPECT_EQ(std::size(DefaultRecapTestPatterns), 12u);
}

TEST(SchemaTest, ReportRecordsAsJSON) {
  YieldedDefault y;
  y.Section = "prefix_mode";
  y.Action = "prefix_detach";
  y.Key = "d";
  y.TakenBy = "nest";
  EXPECT_EQ(base::json::Marshal(y).value_or(""),
            R"({"section":"prefix_mode","action":"prefix_detach","key":"d","taken_by":"nest"})");
  RetiredKeybind r;
  r.Section = "global";
  r.Action = "old";
  r.Keys = {"x"};
  r.Note = "gone";
  EXPECT_EQ(base::json::Marshal(r).value_or(""),
            R"({"section":"global","action":"old","keys":["x"],"note":"gone"})");
  DroppedKey d;
  d.File = "config.toml";
  d.Section = "keybindings";
  d.Action = "leader_key";
  d.Key = "ctrl+";
  d.Problem = "key combination incomplete (ends with +)";
  d.KeptOthers = true;
  // Fallback and TakenBy are empty here and do not appear in the JSON. The problem text has a
  // closing parenthesis right before a quote, which would end a plain raw string, hence the j
  // delimiter.
  EXPECT_EQ(base::json::Marshal(d).value_or(""),
            R"j({"file":"config.toml","section":"keybindings","action":"leader_key","key":"ctrl+",)j"
            R"j("problem":"key combination incomplete (ends with +)","kept_others":true})j");
}

TEST(SchemaTest, DroppedKeyWarning) {
  auto make = [](std::string section, std::string action, std::string key,
                 std::vector<std::string> fallback, std::string taken, bool kept) {
    DroppedKey d;
    d.File = "~/.config/kelvo/config.toml";
    d.Section = std::move(section);
    d.Action = std::move(action);
    d.Key = std::move(key);
    d.Problem = "invalid modifier: meta";
    d.Fallback = std::move(fallback);
    d.TakenBy = std::move(taken);
    d.KeptOthers = kept;
    return d;
  };
  struct Case {
    DroppedKey d;
    std::string want;
  };
  const std::string head = "~/.config/kelvo/config.toml: ";
  // Each row reaches a different ending: the leader's fallback, another named key's default, a
  // default key taken by another action, other keys kept, and no key left. In [keybindings] the
  // label is the action and the key, as in leader_key = meta+b. In the other sections it is the
  // key alone, and the last sentence names the action.
  for (const auto& c : std::vector<Case>{
           {make("keybindings", "leader_key", "meta+b", {"ctrl+b"}, "", false),
            head + "[keybindings] leader_key = meta+b: invalid modifier: meta. kelvo ignores this "
                   "key. The leader is ctrl+b until you correct it."},
           {make("keybindings", "nest_exit_key", "meta+q", {"f12"}, "", false),
            head + "[keybindings] nest_exit_key = meta+q: invalid modifier: meta. kelvo ignores "
                   "this key. nest_exit_key uses its default key, f12."},
           {make("global", "launcher", "meta+l", {}, "command_palette", false),
            head + "[global] meta+l: invalid modifier: meta. kelvo ignores this key. launcher has "
                   "no key, because its default key runs command_palette."},
           {make("layout", "swap_left", "meta+h", {}, "", true),
            head + "[layout] meta+h: invalid modifier: meta. kelvo ignores this key. swap_left "
                   "keeps its other keys."},
           {make("layout", "swap_left", "meta+h", {}, "", false),
            head + "[layout] meta+h: invalid modifier: meta. kelvo ignores this key. swap_left has "
                   "no key."}}) {
    EXPECT_EQ(c.d.Warning(), c.want);
  }
  // Only the leader itself is the leader: the other named key has the same label shape.
  EXPECT_TRUE(make("keybindings", "leader_key", "meta+b", {"ctrl+b"}, "", false).IsLeader());
  EXPECT_FALSE(make("keybindings", "nest_exit_key", "meta+q", {"f12"}, "", false).IsLeader());
}

TEST(SchemaTest, PopupDimIsABareNumber) {
  // The struct travels as its percentage alone, with no object around it, so PopupDim{40} becomes
  // 40. Reading is as strict: a quoted 25 is refused, not converted.
  EXPECT_EQ(base::json::Marshal(PopupDim{40}).value_or(""), "40");
  PopupDim d;
  ASSERT_TRUE(base::json::Unmarshal("25", d).has_value());
  EXPECT_EQ(d.Percent, 25);
  EXPECT_FALSE(base::json::Unmarshal("\"25\"", d).has_value());
}

TEST(SchemaTest, ColourProblem) {
  // With no extra names the message stops after the general advice. With some, as in the second
  // call, a further sentence lists them in the order given.
  EXPECT_EQ(ColourProblem("pink-ish", {}),
            "\"pink-ish\" is not a colour. Use #rrggbb, a number from 0 to 255, a colour name "
            "such as bright_magenta, or a theme role such as accent");
  EXPECT_EQ(ColourProblem("x", {"quiet", "border"}),
            "\"x\" is not a colour. Use #rrggbb, a number from 0 to 255, a colour name such as "
            "bright_magenta, or a theme role such as accent. You can also use one of: quiet, "
            "border");
}

}  // namespace
}  // namespace kelvo::config

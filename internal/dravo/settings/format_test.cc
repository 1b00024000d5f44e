/*
 * Pins down how settings text is read and written back: short texts go through parse, and the
 * tests compare the resulting record, the list of problems and the text format makes from it.
 * format takes the record and the old text together, so some tests start from an empty text, which
 * gets the header, and others from a user's text, whose other lines must survive. Tests share no
 * state; they work on Default() or on a fresh read. The last test checks the key table itself, so
 * adding a key means updating its counts.
 */
#include <gtest/gtest.h>

#include <set>

#include "internal/dravo/settings/settings.h"
#include "internal/dravo/settings/testing_test.h"

namespace dravo::settings {
namespace {

// Parses text and hands back the record alone. The problem list of this call replaces what
// problems held, so one vector can serve several reads without being cleared.
Settings read(const std::string& text, std::vector<std::string>* problems = nullptr) {
  auto [s, p] = parse(text);
  if (problems) *problems = p;
  return s;
}

TEST(Format, NewFile) {
  EXPECT_EQ(format(Default(), ""), kHeader);
  Settings s = Default();
  s.Cursor = "bar";
  s.FontSize = 14;
  s.Env = {"A=1", "B=2"};
  // Lines come out in the order of the key table, not of the assignments above: cursor-style was
  // set first and still follows font-size. A list key takes one line per value.
  EXPECT_EQ(format(s, ""), kHeader + "font-size = 14\ncursor-style = bar\nenv = A=1\nenv = B=2\n");
  // A file of only empty lines has no lines either.
  EXPECT_EQ(format(Default(), "\n\n"), kHeader);
}

TEST(Format, KeepsTheUsersText) {
  // The text mixes what a save has to tell apart: a comment, a repeated key, an unknown key, and
  // remote-control, which has no entry in the key table but is neither reported nor dropped.
  const std::string text =
      "\n\n# mine\nfont-size = 14\n\nbogus = 1\nremote-control = true\nconfirm-close = true\nfont-size = 20\n";
  std::vector<std::string> problems;
  Settings s = read(text, &problems);
  EXPECT_EQ(s.FontSize, 20);
  // Blank lines before the key count, dropped or not.
  EXPECT_EQ(problems, (std::vector<std::string>{R"(line 6: no setting "bogus")"}));

  s.Cursor = "underline";
  // The value goes where the key first stands, the repeat goes, a key set to its default
  // stays, new keys go to the end; leading empty lines are dropped.
  EXPECT_EQ(format(s, text),
            "# mine\nfont-size = 20\n\nbogus = 1\nremote-control = true\nconfirm-close = true\n"
            "cursor-style = underline\n");
}

// A line the reader rejects is reported, and a save of other settings keeps it as written:
// the person fixes the typo instead of losing the line (and a host's address with it).
TEST(Format, KeepsRejectedLines) {
  // RED fails because colors are matched exactly, 14px because a number must fill the whole value,
  // NOVALUE because it has no equals sign, and pane.splt because no action has that ID.
  const std::string text =
      "host = box=me@box color=RED\nhost = mac=me@mac\nfont-size = 14px\nenv = NOVALUE\nenv = A=1\n"
      "keybind = cmd+d=pane.splt\ncursor-style = bar\n";
  std::vector<std::string> problems;
  Settings s = read(text, &problems);
  ASSERT_EQ(problems.size(), 4u);
  ASSERT_EQ(s.Hosts.size(), 1u);
  EXPECT_EQ(s.FontSize, 13);

  // Another setting changes: every rejected line stays where it stood.
  s.Cursor = "underline";
  // s.Env is empty at this point, since the env setter stops at NOVALUE, yet the line env = A=1
  // has to stay too: a value lost to a rejected neighbor must not vanish from the file.
  const std::string kept =
      "host = box=me@box color=RED\nhost = mac=me@mac\nfont-size = 14px\nenv = NOVALUE\nenv = A=1\n"
      "keybind = cmd+d=pane.splt\ncursor-style = underline\n";
  EXPECT_EQ(format(s, text), kept);
  std::vector<std::string> again;
  EXPECT_EQ(read(kept, &again).Cursor, "underline");
  EXPECT_EQ(again, problems);

  // A list the person changes gets its new values; the entries that fail by themselves
  // follow them, so that they hold back none of the new ones.
  Settings recolored = read(text);
  recolored.Hosts[0].Color = "teal";
  // This replaces the whole env list, so A=1 goes from the text. B=2 has to stand before NOVALUE:
  // the env setter stops at the first entry without an equals sign, and in the other order a later
  // read would give an empty list.
  recolored.Env = {"B=2"};
  EXPECT_EQ(format(recolored, text),
            "host = mac=me@mac color=teal\nhost = box=me@box color=RED\nfont-size = 14px\nenv = B=2\n"
            "env = NOVALUE\nkeybind = cmd+d=pane.splt\ncursor-style = bar\n");
  // A value the person sets replaces the rejected one.
  Settings sized = read(text);
  sized.FontSize = 15;
  EXPECT_NE(format(sized, text).find("\nfont-size = 15\n"), std::string::npos);
  EXPECT_EQ(format(sized, text).find("14px"), std::string::npos);
}

TEST(Parse, EmptyValues) {
  EXPECT_EQ(read("font-size =\n").FontSize, 13);
  EXPECT_EQ(read("font-size\n").FontSize, 13);
  // The empty last line takes back the 20 before it, so the size is the default again.
  EXPECT_EQ(read("font-size = 20\nfont-size =\n").FontSize, 13);
  EXPECT_EQ(read("font-family = Iosevka\nfont-family =\n").FontFamily, "");
  EXPECT_EQ(read("font-family = Iosevka\n").FontFamily, "Iosevka");
  // A line without a key name changes nothing, nor does an indented comment that contains an
  // equals sign.
  EXPECT_EQ(read("= 3\n  # note = 1\n").FontSize, 13);
}

TEST(Parse, ValuesWithHashAndQuotes) {
  Settings s = read("font-family = Iosevka # mine\n");
  EXPECT_EQ(s.FontFamily, "Iosevka # mine");
  std::string text = format(s, "font-family = Iosevka # mine\n");
  // The writer quotes a value that has a hash in it, so the line changes its form here although
  // the font name is the same.
  EXPECT_EQ(text, "font-family = \"Iosevka # mine\"\n");
  EXPECT_EQ(read(text).FontFamily, "Iosevka # mine");
  // Backslashes the user wrote inside quotes that are no escapes stay as written.
  EXPECT_EQ(read(R"(worktree-dir = "C:\work\trees # x")").WorktreeDir, R"(C:\work\trees # x)");
}

// Every value the writer writes reads back as it was.
TEST(Format, RoundTripsEveryValue) {
  // Values that a plain unquoted line could damage: blanks at the ends, quotes, hashes,
  // backslashes, control characters, an empty text and a byte that is not valid UTF-8. In the raw
  // strings a backslash is a real character; in the others the compiler has already made a tab or
  // a newline of it. The value that begins with nul ends in the byte 1, not in a zero.
  const std::string values[] = {
      "plain",        R"(back\slash # c)", " lead",       "trail\t",          R"("quoted")",
      R"(say "hi" # x)", "tab\there",       "line\nbreak", "nul\x01", "é # ü",
      R"(C:\path)",   "\"",             "",           "a=b # c",          "\xff bad utf-8",
  };
  for (const auto& v : values) {
    Settings s = Default();
    s.FontFamily = v;
    s.WorktreeDir = v;
    s.Env = {"X=" + v, "Y=" + v};
    s.ListenAllow = {"me", "you"};
    std::string text = format(s, "");
    Settings back = read(text);
    EXPECT_EQ(back.FontFamily, v) << text;
    EXPECT_EQ(back.WorktreeDir, v) << text;
    EXPECT_EQ(back.Env, s.Env) << text;
    // Writing over its own output must change nothing, otherwise each save would alter the file
    // again.
    EXPECT_EQ(format(back, text), text);
  }
}

TEST(Format, Numbers) {
  Settings s = Default();
  // 1.2f has no exact binary form. The writer uses the shortest digits that name the same float,
  // so the text says 1.2 and not 1.2000000476837158, and the record read back can be compared
  // exactly.
  s.LineHeight = 1.2f;
  s.FontSize = 13.5f;
  s.MinContrast = 4.5f;
  s.ScrollPrecision = 0.1f;
  s.FontWeight = 500;
  EXPECT_EQ(format(s, ""), kHeader +
                               "font-size = 13.5\nfont-weight = 500\nline-height = 1.2\nminimum-contrast = 4.5\n"
                               "mouse-scroll-multiplier = precision:0.1,discrete:3\n");
  Settings back = read(format(s, ""));
  EXPECT_EQ(back, s);

  std::vector<std::string> problems;
  // The lines are treated differently: 50 is clamped to 21, 450.7 is cut to 450, +.9e0 is a valid
  // number, and 1e3 is valid but out of range. For font-size the last value alone is looked at, so
  // NaN is reported and abc is not.
  Settings n = read(
      "minimum-contrast = 50\nfont-weight = 450.7\nline-height = +.9e0\nscrollback-limit = 1e3\n"
      "font-size = abc\nfont-size = NaN\n",
      &problems);
  EXPECT_EQ(n.MinContrast, 21);
  EXPECT_EQ(n.FontWeight, 450);
  EXPECT_FLOAT_EQ(n.LineHeight, 0.9f);
  EXPECT_EQ(n.Scrollback, 4);  // 1000 is out of range
  EXPECT_EQ(n.FontSize, 13);
  EXPECT_EQ(problems, (std::vector<std::string>{R"(font-size: "NaN" is not a number)"}));
  // A weight out of range gives the default, not the nearest bound: 50 becomes 400, not 100.
  // minimum-contrast is clamped instead, so its 0 becomes 1.
  EXPECT_EQ(read("font-weight = 50\n").FontWeight, 400);
  EXPECT_EQ(read("minimum-contrast = 0\n").MinContrast, 1);
  EXPECT_EQ(read("font-weight = 1e300\n").FontWeight, 400);
  // An infinity, hex, an exponent without digits, a lone point, a decimal comma and a blank after
  // the sign. read replaces the list each time, so a size of 1 means that this value alone was
  // reported.
  for (const char* bad : {"inf", "0x10", "1e", ".", "1,5", "- 1"}) {
    read(std::string("font-size = ") + bad + "\n", &problems);
    EXPECT_EQ(problems.size(), 1u) << bad;
  }
}

TEST(Keys, Themes) {
  struct Case {
    const char* text;
    const char* light;
    const char* dark;
    const char* written;  // the first line as rewritten
  };
  // background names a theme too, but theme wins when both are there. A theme of nuvi gives way to
  // background: with background = mist it reads as mist, and in the light and dark form just the
  // side that says nuvi does. Without a background it reads as kelvo.
  const Case cases[] = {
      {"background = rex\n", "petal", "petal", "theme = petal"},
      {"background = petal\n", "petal", "petal", "theme = petal"},
      {"theme = dusk\nbackground = rex\n", "dusk", "dusk", "theme = dusk"},
      {"theme = light:paper,dark:dusk\n", "paper", "dusk", "theme = light:paper,dark:dusk"},
      {"theme = dark: dusk , light:paper\n", "paper", "dusk", "theme = light:paper,dark:dusk"},
      {"theme = paper\n", "paper", "paper", "theme = paper"},
      {"theme = nuvi\n", "kelvo", "kelvo", "theme = kelvo"},
      {"background = mist\ntheme = nuvi\n", "mist", "mist", "theme = mist"},
      {"background = mist\ntheme = light:paper,dark:nuvi\n", "paper", "mist", "theme = light:paper,dark:mist"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    Settings s = read(c.text, &problems);
    EXPECT_EQ(s.LightTheme, c.light) << c.text;
    EXPECT_EQ(s.DarkTheme, c.dark) << c.text;
    EXPECT_TRUE(problems.empty()) << c.text;
    // The whole text is compared, so this also checks that the background line is gone after a
    // save and that the light side is written before the dark one.
    EXPECT_EQ(format(s, c.text), std::string(c.written) + "\n") << c.text;
  }

  std::vector<std::string> problems;
  Settings s = read("theme = light:paper,dusk\n", &problems);
  EXPECT_EQ(s.LightTheme, "paper");
  // The good first part is already stored when dusk, which has no colon, fails; the dark side
  // keeps its default.
  EXPECT_EQ(s.DarkTheme, "kelvo");
  EXPECT_EQ(problems, (std::vector<std::string>{R"(theme: "light:paper,dusk": write light:<theme>,dark:<theme>)"}));
}

TEST(Keys, ScrollMultiplier) {
  Settings two = read("mouse-scroll-multiplier = 2\n");
  EXPECT_EQ(two.ScrollPrecision, 2);
  EXPECT_EQ(two.ScrollDiscrete, 2);
  EXPECT_EQ(format(two, "mouse-scroll-multiplier = 2\n"), "mouse-scroll-multiplier = precision:2,discrete:2\n");
  Settings zero = read("mouse-scroll-multiplier = 0\n");
  EXPECT_EQ(zero.ScrollPrecision, 0.01f);
  EXPECT_EQ(zero.ScrollDiscrete, 0.01f);
  // The parts may come in either order, with a blank after the colon. 1e9 is lowered to the upper
  // bound, as the 0 above is raised to 0.01.
  Settings both = read("mouse-scroll-multiplier = discrete: 5, precision:1e9\n");
  EXPECT_EQ(both.ScrollDiscrete, 5);
  EXPECT_EQ(both.ScrollPrecision, 10000);

  std::vector<std::string> problems;
  read("mouse-scroll-multiplier = precision:x\n", &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{R"(mouse-scroll-multiplier: "x" is not a number)"}));
  Settings part = read("mouse-scroll-multiplier = precision:4,fast:2\n", &problems);
  EXPECT_EQ(part.ScrollPrecision, 4);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(mouse-scroll-multiplier: "precision:4,fast:2": write precision:<n>,discrete:<n>)"}));
}

TEST(Keys, Choices) {
  struct Case {
    const char* text;
    std::string Settings::*field;
    const char* want;
    const char* problem;  // empty when none
  };
  // Choices are matched exactly, so Block is refused, and the block expected there is the default
  // left in place. menu is refused too: it is the stored form of context-menu, not a word of the
  // file.
  const Case cases[] = {
      {"cursor-style = Block\n", &Settings::Cursor, "block",
       R"(cursor-style: "Block" is none of block, bar, underline)"},
      {"cursor-style = bar\n", &Settings::Cursor, "bar", ""},
      {"right-click-action = copy-or-paste\n", &Settings::RightClick, "copyOrPaste", ""},
      {"right-click-action = menu\n", &Settings::RightClick, "menu",
       R"(right-click-action: "menu" is none of context-menu, paste, copy-or-paste)"},
      {"language = zh-Hans\n", &Settings::Language, "zh-Hans", ""},
      {"language = de\n", &Settings::Language, "system", R"(language: "de" is none of system, en, ja, zh-Hans)"},
      {"macos-show-app-icon = menubar\n", &Settings::AppIcon, "menubar", ""},
      {"new-session-directory = home\n", &Settings::NewSessionDir, "home", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    Settings s = read(c.text, &problems);
    EXPECT_EQ(s.*c.field, c.want) << c.text;
    EXPECT_EQ(problems, std::string(c.problem).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.problem})
        << c.text;
  }
  Settings s = Default();
  s.RightClick = "copyOrPaste";
  EXPECT_EQ(format(s, ""), kHeader + "right-click-action = copy-or-paste\n");
}

TEST(Keys, Bools) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(read(std::string("notify-sound = ") + yes + "\n").NotifySound) << yes;
  }
  // dock-badge is on by default, as the rejected value below shows, so these words really switch
  // it off.
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_FALSE(read(std::string("dock-badge = ") + no + "\n").DockBadge) << no;
  }
  std::vector<std::string> problems;
  EXPECT_TRUE(read("dock-badge = yes\n", &problems).DockBadge);
  EXPECT_EQ(problems, (std::vector<std::string>{R"(dock-badge: "yes" is not true or false)"}));
}

TEST(Keys, Lists) {
  std::vector<std::string> problems;
  Settings s = read(
      "env = A=1\nenv = B\nenv = C=3\n"
      "listen = tailnet://:8080\nlisten = unix:///x\nlisten =  tailnet-serve:///run/n.sock \n"
      "listen-allow = me@example.com\nlisten-allow =\nlisten-allow = tag:ci \n",
      &problems);
  EXPECT_EQ(s.Env, (std::vector<std::string>{"A=1"}));
  EXPECT_EQ(s.Listen, (std::vector<std::string>{"tailnet://:8080", "tailnet-serve:///run/n.sock"}));
  EXPECT_EQ(s.ListenAllow, (std::vector<std::string>{"me@example.com", "tag:ci"}));
  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(env: "B" is not NAME=value)",
                          R"(listen: "unix:///x": nuvid listens on tailnet://:port or tailnet-serve:///socket)"}));
}

TEST(Keys, FilterLists) {
  std::vector<std::string> problems;
  Settings none = read("browser-filter-list =\n", &problems);
  EXPECT_TRUE(none.AdLists.empty());
  EXPECT_TRUE(problems.empty());
  // An empty value is valid for this key and means no lists. It has to be written out, because a
  // file without the key would give the default lists again.
  EXPECT_EQ(format(none, ""), kHeader + "browser-filter-list = \"\"\n");
  EXPECT_TRUE(read(format(none, "")).AdLists.empty());

  Settings some = read(
      "browser-filter-list = easylist\nbrowser-filter-list =\nbrowser-filter-list = vandrel\n"
      "browser-filter-list = https://lists.example.org/a.txt\nbrowser-filter-list = vandrel\n"
      "browser-filter-list = mine\nbrowser-filter-list = ftp://x/y\n",
      &problems);
  // The empty value clears the easylist before it, and the second vandrel is a duplicate, so two
  // entries remain. The two bad ones share one problem.
  EXPECT_EQ(some.AdLists, (std::vector<std::string>{"vandrel", "https://lists.example.org/a.txt"}));
  EXPECT_EQ(problems, (std::vector<std::string>{R"(browser-filter-list: "mine" is no list; "ftp://x/y" is no list)"}));
  EXPECT_EQ(format(Default(), "browser-filter-list = easylist\n"),
            "browser-filter-list = easylist\nbrowser-filter-list = easyprivacy\n");
}

TEST(Keys, Hosts) {
  std::vector<std::string> problems;
  Settings s = read(
      "host = Mac=me@mac\nhost = mac=other\nhost = box = ssh://devbox:22 color=teal remote-control\n"
      "host = wsl=wsl://Ubuntu\n",
      &problems);
  ASSERT_EQ(s.Hosts.size(), 3u);
  EXPECT_EQ(s.Hosts[0], (Host{"Mac", "me@mac", ""}));
  EXPECT_EQ(s.Hosts[1], (Host{"box", "devbox:22", "teal"}));
  EXPECT_EQ(s.Hosts[2], (Host{"wsl", "wsl://Ubuntu", ""}));
  EXPECT_EQ(problems, (std::vector<std::string>{R"(host: "mac" is named twice)"}));
  EXPECT_EQ(format(s, ""), kHeader + "host = Mac=me@mac\nhost = box=devbox:22 color=teal\nhost = wsl=wsl://Ubuntu\n");

  struct Case {
    const char* value;
    const char* error;
  };
  // The checks run in the order shape, name, address, options, and the first failure is reported.
  // box=dev box therefore complains about an option, since dev alone is already a full address.
  const Case bad[] = {
      {"box", R"("box" is not name=address)"},
      {" box = ", R"("box =" is not name=address)"},
      {"local=devbox", R"("local" can't name a host: use letters, digits, dots and dashes (and not local))"},
      {"box=dev box", R"(box: no option "box" (color=…))"},
      {"box=ftp://devbox", R"("ftp://devbox": Nuvi reaches hosts over ssh://, wsl://, http:// or https://)"},
      {"box=devbox color=navy", R"(box: no color "navy" (red, orange, amber, green, teal, blue, purple, pink))"},
      {"box=devbox fast", R"(box: no option "fast" (color=…))"},
  };
  for (const auto& c : bad) {
    auto h = ParseHost(c.value);
    ASSERT_FALSE(h.has_value()) << c.value;
    EXPECT_EQ(h.error().Message(), c.error) << c.value;
  }
  Settings two = read("host = a\nhost = ok=devbox\nhost = b=x color=c\n", &problems);
  EXPECT_EQ(two.Hosts.size(), 1u);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(host: "a" is not name=address; b: no color "c" (red, orange, amber, green, teal, blue, purple, pink))"}));
}

TEST(Keys, Keybind) {
  std::vector<std::string> problems;
  Settings s = read("keybind = cmd+shift+d=pane.split.down\n", &problems);
  EXPECT_EQ(s.Shortcuts, (std::map<std::string, std::string>{{"pane.split.down", "CmdOrCtrl+Shift+D"}}));
  EXPECT_EQ(format(s, ""), kHeader + "keybind = cmd+shift+d=pane.split.down\n");

  Settings unbound = read("keybind = cmd+shift+d=unbind\n");
  // An empty text marks the action as having no keys. The keys named are its default ones, so no
  // earlier line is needed to find it.
  EXPECT_EQ(unbound.Shortcuts, (std::map<std::string, std::string>{{"pane.split.down", ""}}));
  EXPECT_EQ(format(unbound, ""), kHeader + "keybind = cmd+shift+d=unbind\n");

  // Unbinding frees the keys from every action bound to them so far.
  Settings both = read("keybind = cmd+k=pane.new\nkeybind = cmd+k=session.new\nkeybind = global:CMD+K=unbind\n");
  EXPECT_EQ(both.Shortcuts, (std::map<std::string, std::string>{{"pane.new", ""}, {"session.new", ""}}));
  // What is written back are the default keys of the two actions, not cmd+k: without the two
  // rebinding lines, unbinding the defaults is what gives the same record again.
  EXPECT_EQ(format(both, ""), kHeader + "keybind = cmd+t=unbind\nkeybind = cmd+n=unbind\n");

  Settings global = read("keybind = global:ctrl+`=quickTerminal.toggle\nkeybind = cmd++=text.bigger\n");
  EXPECT_EQ(global.Shortcuts, (std::map<std::string, std::string>{{"quickTerminal.toggle", "Ctrl+`"},
                                                                  {"text.bigger", "CmdOrCtrl+Plus"}}));
  // Lines follow the order of the action list, so text.bigger comes first though it was read
  // second. The global: prefix is not kept.
  EXPECT_EQ(format(global, ""), kHeader + "keybind = cmd+plus=text.bigger\nkeybind = ctrl+`=quickTerminal.toggle\n");

  // An override of an action without default keys unbound leaves nothing to write.
  Settings quiet = Default();
  quiet.Shortcuts = {{"layout.bsp", ""}};
  EXPECT_EQ(format(quiet, ""), kHeader);

  Settings failed = read("keybind = nokeys\nkeybind = =pane.new\nkeybind = cmd+x=nope\n", &problems);
  EXPECT_TRUE(failed.Shortcuts.empty());
  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(keybind: "nokeys" is not <keys>=<action>; "=pane.new" is not <keys>=<action>; no action "nope")"}));
}

TEST(Keys, AcceleratorForms) {
  struct Case {
    const char* file;
    const char* stored;
    const char* back;
  };
  // back is the one spelling the writer uses, which need not be the one read: super, command and
  // cmd all end as cmd.
  const Case cases[] = {
      {"cmd+shift+d", "CmdOrCtrl+Shift+D", "cmd+shift+d"},
      {" Super + Option + f5 ", "CmdOrCtrl+Alt+F5", "cmd+alt+f5"},
      {"command+opt+return", "CmdOrCtrl+Alt+Enter", "cmd+alt+enter"},
      {"control+esc", "Ctrl+Escape", "ctrl+escape"},
      {"ctrl++", "Ctrl+Plus", "ctrl+plus"},
      {"cmd+pageup", "CmdOrCtrl+PageUp", "cmd+pageup"},
      {"alt+[", "Alt+[", "alt+["},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accelerator(c.file), c.stored) << c.file;
    EXPECT_EQ(configKeys(c.stored), c.back) << c.stored;
  }
  EXPECT_EQ(configKeys("CommandOrControl+Option+Left"), "cmd+alt+left");
  EXPECT_EQ(configKeys("Control+Command+X"), "ctrl+cmd+x");
  EXPECT_EQ(configKeys("CmdOrCtrl++"), "cmd+plus");
}

TEST(Parse, ProblemOrder) {
  std::vector<std::string> problems;
  // An unknown key is reported first, then background, then the other keys in table order,
  // whatever their order in the text. font-size = x is not mentioned because the last value
  // counts.
  read("font-size = x\ncursor-style = Block\nbackground = navy\nbogus = 1\nfont-size = y\n", &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(line 4: no setting "bogus")",
                          R"(background: "navy" is none of petal, mist, meadow, dusk, tide, apricot, aurora, dune, paper, plain)",
                          R"(font-size: "y" is not a number)",
                          R"(cursor-style: "Block" is none of block, bar, underline)",
                      }));
}

TEST(Keys, Table) {
  const auto& table = keys();
  ASSERT_EQ(table.size(), 46u);
  std::set<std::string> names;
  int documented = 0;
  for (const auto& k : table) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    if (!k.doc.empty()) ++documented;
    EXPECT_TRUE(k.get && k.set) << k.name;
  }
  EXPECT_EQ(documented, 44);
  EXPECT_EQ(table.front().name, "new-session-directory");
  EXPECT_EQ(table.front().doc, "where a new session starts (current, project, home)");
  EXPECT_EQ(table[44].name, "browser-filter-list");
  // The IDs in this description come from the filter list catalog, so a change there has to be
  // repeated here.
  EXPECT_EQ(table[44].doc,
            "a filter list browser-block-ads blocks with: easylist, easyprivacy, vandrel, easylist-china, "
            "quenby-cookie, quenby-social, quenby-annoyance, or a list's https URL; repeat it, and leave it empty for "
            "none");
  EXPECT_EQ(table.back().name, "keybind");
  // Every key of a default record reads back as the default.
  Settings d = Default();
  // What a getter returns must be accepted by the setter of the same key. Each key starts from a
  // fresh default, so that none can affect the next.
  for (const auto& k : table) {
    Settings s = Default();
    EXPECT_TRUE(k.set(s, k.get(d)).has_value()) << k.name;
    EXPECT_EQ(k.get(s), k.get(d)) << k.name;
  }
}

}  // namespace
}  // namespace dravo::settings

/*
 * Exercises the registry through its public calls, from the built-in table and the coded themes to
 * user theme files, their errors and the folder they live in. Each test runs in a temporary
 * configuration folder with a reset registry and collects log lines for checking. Tests write
 * theme files before the first call that builds the registry, or ask for a reload afterwards.
 * Registry() itself builds nothing, so a call such as EnsureRegistry, Colors or ReloadCustomThemes
 * has to come before it.
 */
#include "internal/theme/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/format.h"
#include "base/log.h"
#include "base/testutil/testutil.h"
#include "internal/theme/userthemes.h"

namespace kelvo::theme {
namespace {

// Needs a well-formed literal, since the parse result is dereferenced unchecked.
Color hex(const char* s) { return Color::FromRGBA(*overlay::ParseHex(s)); }

// A private configuration folder and a fresh registry for each test.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    env_.Unset("TINCTA_OMARCHY_DIR");
    env_.Unset("OMARCHY_PATH");
    // The same folder GetThemesDir arrives at from XDG_CONFIG_HOME, so files written here are
    // loaded by the build.
    themes_ = tmp_.path() + "/config/kelvo/themes";
    ASSERT_TRUE(base::MkdirAll(themes_, 0700));
    testing_only::ResetRegistry();
    // Installed after the reset, so log_ holds just what the test itself causes.
    base::SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures this, so it has to go before the fixture is destroyed.
    base::SetLogSink({});
    testing_only::ResetRegistry();
  }
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(base::WriteFile(themes_ + "/" + name, text));
  }
  // Counts lines containing the text, not occurrences, so a test can require that a warning was
  // logged exactly once.
  int logged(std::string_view needle) const {
    return int(std::count_if(log_.begin(), log_.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::string themes_;
  std::vector<std::string> log_;
};

// Finds the list next to this source file through __FILE__, so the source tree must be there when
// the test runs. A missing file gives an empty list, which the size check in the caller catches.
std::vector<std::string> listedIds() {
  std::string here = __FILE__;
  std::string path = here.substr(0, here.rfind('/')) + "/gen/ids.list";
  std::ifstream in(path);
  std::vector<std::string> ids;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) ids.push_back(line);
  }
  return ids;
}

TEST_F(ThemeTest, BuiltinTableHoldsEveryListedId) {
  auto ids = listedIds();
  ASSERT_EQ(ids.size(), 334u);
  const auto& rows = builtinTints();
  // Eight more rows than the list has ids, so the list is checked as a subset of the table and not
  // as its equal.
  ASSERT_EQ(rows.size(), 342u);
  std::set<std::string> have;
  for (const TerminalTheme& t : rows) {
    have.insert(t.id);
    EXPECT_FALSE(t.display_name.empty()) << t.id;
    EXPECT_FALSE(t.credit_sources.empty()) << t.id;
    EXPECT_TRUE(t.fg.present() && t.bg.present()) << t.id;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(t.Slot(i).present()) << t.id << " slot " << i;
    // Dark schemes have a ground darker than their text.
    EXPECT_EQ(t.dark, overlay::relativeLuminance(t.bg) < overlay::relativeLuminance(t.fg)) << t.id;
  }
  // As many distinct ids as rows, so no id repeats; a repeat would silently replace a theme when
  // registered.
  EXPECT_EQ(have.size(), 342u);
  for (const std::string& id : ids) EXPECT_TRUE(have.contains(id)) << id;
}

TEST_F(ThemeTest, FixedRowsCarryTheirColours) {
  // This first call also builds the registry, which the direct Registry() calls below depend on.
  ThemeColors d = Colors("dracula_plus");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.fg, hex("#F8F8F2"));
  EXPECT_EQ(d.bg, hex("#202020"));
  EXPECT_EQ(d.cursor, hex("#ECEFF3"));
  const char* want[16] = {"#20222C", "#FF5555", "#50FA7B", "#FFCB6B", "#82AAFF", "#C792EA",
                          "#8BE9FD", "#F8F8F2", "#545454", "#FF6E6E", "#69FF93", "#FFCB6B",
                          "#D6ACFF", "#FF92DF", "#A3FFFF", "#F8F8F2"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.palette[size_t(i)], hex(want[i])) << i;
  auto latte = Registry().Get("catppuccin_latte");
  ASSERT_TRUE(latte);
  EXPECT_FALSE(latte->dark);
  EXPECT_EQ(latte->selection_bg, hex("#ACB0BE"));
  EXPECT_EQ(latte->bright_white, hex("#BCC0CC"));
  EXPECT_EQ(DisplayName("dracula_plus"), "Dracula+");
  EXPECT_EQ(DisplayName("no-such"), "no-such");
  EXPECT_EQ(ThemeIsDark("dracula_plus"), std::make_pair(true, true));
  // The second value tells an unknown theme from a light one.
  EXPECT_EQ(ThemeIsDark("no-such"), std::make_pair(false, false));
}

TEST_F(ThemeTest, AvailableThemesWithoutUserFiles) {
  auto ids = AvailableThemes();
  // 342 table rows, two CharmTone themes and Zivo.
  ASSERT_EQ(ids.size(), 345u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Digits sort before letters.
  EXPECT_EQ(ids.front(), "3024_day");
  auto ct = std::find(ids.begin(), ids.end(), "charmtone");
  ASSERT_NE(ct, ids.end());
  // The longer id sorts directly behind the id it starts with.
  EXPECT_EQ(*(ct + 1), "charmtone-light");
  EXPECT_NE(std::find(ids.begin(), ids.end(), "zivo"), ids.end());
  EXPECT_EQ(Registry().Current()->id, "dracula_plus");
}

TEST_F(ThemeTest, Initialize) {
  // Theming starts switched off, so there is no current theme although a default exists.
  EXPECT_EQ(CurrentThemeID(), "");
  ASSERT_TRUE(Initialize("no-such-theme"));
  EXPECT_EQ(logged("Warning: theme \"no-such-theme\" not found; using default theme colors"), 1);
  // The one line is the warning itself, so building the registry logged nothing.
  EXPECT_EQ(log_.size(), 1u);
  // The unknown name left the default selected and theming on.
  EXPECT_EQ(CurrentThemeID(), "dracula_plus");
  ASSERT_TRUE(Initialize("zivo"));
  EXPECT_EQ(CurrentThemeID(), "zivo");
  ASSERT_TRUE(Initialize("none"));
  EXPECT_EQ(CurrentThemeID(), "");
  // Looking up a theme's colours does not depend on theming being on.
  EXPECT_TRUE(Colors("dracula_plus").ok);

  auto o = Initialize("omarchy");
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().Message(), "omarchy is not installed on this machine");
  EXPECT_EQ(CurrentThemeID(), "");
  // The same missing Omarchy is no error when the name is empty.
  EXPECT_TRUE(Initialize(""));
  EXPECT_EQ(CurrentThemeID(), "");
}

TEST_F(ThemeTest, ColorsAndStrings) {
  EXPECT_FALSE(Colors("").ok);
  // "none" passes Exists but has no registry entry, so it fails at the later lookup; "no-such"
  // already fails at Exists.
  EXPECT_FALSE(Colors("none").ok);
  EXPECT_FALSE(Colors("no-such").ok);
  EXPECT_EQ(ColorToString(Color{}), "#000000");
  EXPECT_EQ(ColorToString(Color::RGB(255, 0, 0)), "#ff0000");
  EXPECT_EQ(ColorToString(hex("#AbCdEf")), "#abcdef");
  // Picks a built-in without a cursor to show that an absent colour is passed on as absent instead
  // of being filled in.
  auto it = std::find_if(builtinTints().begin(), builtinTints().end(),
                         [](const TerminalTheme& t) { return !t.cursor.present(); });
  ASSERT_NE(it, builtinTints().end());
  ThemeColors c = Colors(it->id);
  ASSERT_TRUE(c.ok);
  EXPECT_FALSE(c.cursor.present());
}

TEST_F(ThemeTest, CharmToneAndZivoChrome) {
  EnsureRegistry();
  auto ct = chromeOf("charmtone");
  ASSERT_TRUE(ct);
  EXPECT_EQ(ct->Accent, hex("#6B50FF"));
  EXPECT_EQ(ct->Error, hex("#EB4268"));
  // CharmTone sets no surface and derives no ramp, so these stay absent.
  EXPECT_FALSE(ct->Surface.present());
  EXPECT_FALSE(ct->fg.present());
  auto light = Registry().Get("charmtone-light");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->bg, hex("#F7F6FB"));
  EXPECT_EQ(light->bright_cyan, hex("#2B55B3"));
  auto z = chromeOf("zivo");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->Canvas, hex("#050607"));
  // Canvas is given explicitly for Zivo, while entry 10, the card, is worked out from the surface.
  EXPECT_FALSE(z->derived[8]);
  EXPECT_TRUE(z->derived[10]);
  EXPECT_TRUE(z->Card.present() && z->fg.present());
  EXPECT_FALSE(chromeOf("dracula_plus"));
}

TEST_F(ThemeTest, BorderOverrides) {
  // Covers a role name, a hex colour, an empty value and an unknown word; the last two both end up
  // as kNone.
  SetBorderOverrides({"accent", "#ff0000", "", "bogus"});
  BorderSpecs s = CurrentBorderOverrides();
  EXPECT_EQ(s.Focused.kind, colorKind::kRole);
  EXPECT_EQ(s.FocusedWindow.rgb, hex("#ff0000"));
  EXPECT_EQ(s.FocusedTerminal.kind, colorKind::kNone);
  EXPECT_EQ(s.Unfocused.kind, colorKind::kNone);
}

// --- user theme files ---

TEST_F(ThemeTest, UserFileIdsAndDuplicates) {
  // Has no id, so the lower-cased file name without its extension becomes the id. The extension is
  // matched in either case.
  write("Solar.JSON", R"({"bg": "#101010"})");
  write("Été Nuit.json", R"({"bg": "#202020"})");
  write("a.json", R"({"id": "twin", "fg": "#111111"})");
  // Same id as a.json. The later file name wins, and the duplicate causes no warning.
  write("b.json", R"({"id": "twin", "fg": "#222222"})");
  write("ignored.txt", R"({"id": "nope"})");
  // The comma operator makes the build finish before Registry() is used.
  auto solar = (EnsureRegistry(), Registry().Get("solar"));
  ASSERT_TRUE(solar);
  EXPECT_EQ(solar->display_name, "solar");
  EXPECT_EQ(solar->bg, hex("#101010"));
  EXPECT_EQ(solar->fg, hex("#e5e5e5"));      // xterm defaults
  EXPECT_EQ(solar->cursor, solar->fg);
  // Takes the default plain red, as neither red was given.
  EXPECT_EQ(solar->bright_red, hex("#cd0000"));
  EXPECT_FALSE(solar->selection_bg.present());
  EXPECT_EQ(Registry().Get("twin")->fg, hex("#222222"));
  EXPECT_FALSE(Registry().Get("nope"));
  // The name is lower-cased letter by letter, beyond ASCII too.
  auto night = Registry().Get("été nuit");
  ASSERT_TRUE(night);
  EXPECT_EQ(night->display_name, "été nuit");
  EXPECT_FALSE(Registry().Get("Été Nuit"));
  EXPECT_EQ(logged("Warning:"), 0);
}

TEST_F(ThemeTest, UserFileBases) {
  // The spaces around the base name are trimmed before the lookup.
  write("over.json", R"({"id": "over", "base": " dracula_plus ", "bg": "#010101"})");
  // A file may reuse a built-in id and name that same id as its base. The base is then the
  // built-in and not the file itself, so this is no loop.
  write("zivo.json", R"({"id": "zivo", "base": "zivo", "chrome": {"accent": "#00ff00"}})");
  EnsureRegistry();
  auto over = Registry().Get("over");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->bg, hex("#010101"));
  EXPECT_EQ(over->fg, hex("#F8F8F2"));
  EXPECT_EQ(over->cursor, hex("#ECEFF3"));
  EXPECT_TRUE(over->dark);
  // dracula_plus has no chrome to inherit and the file adds none.
  EXPECT_FALSE(chromeOf("over"));

  auto z = Registry().Get("zivo");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->bg, hex("#0D0F12"));
  auto zc = chromeOf("zivo");
  ASSERT_TRUE(zc);
  EXPECT_EQ(zc->Accent, hex("#00ff00"));
  // Chrome merges key by key: the file changed the accent alone, and the surface and canvas come
  // from the base.
  EXPECT_EQ(zc->Surface, hex("#181B20"));
  EXPECT_EQ(zc->Canvas, hex("#050607"));
  EXPECT_TRUE(zc->derived[10]);  // card derived again from the surface
}

TEST_F(ThemeTest, ConcurrentReloadsKeepTheirOwnBases) {
  // A chain of user bases, so every file needs one resolved earlier in the same load.
  write("c0.json", R"({"id": "c0", "fg": "#111111"})");
  // Twelve files, c0 to c11. Only c0 sets a colour, so c11 gets its foreground through eleven
  // bases.
  for (int i = 1; i < 12; ++i) {
    write(base::Sprintf("c%d.json", i), base::Sprintf(R"({"id": "c%d", "base": "c%d"})", i, i - 1));
  }
  EnsureRegistry();
  // One list per thread, so the threads need no lock, and declared outside the block so the lists
  // outlive the threads.
  std::vector<std::vector<std::string>> problems(4);
  {
    // The jthreads join when this block ends, so the lists are complete before they are checked.
    std::vector<std::jthread> loads;
    for (auto& p : problems) {
      loads.emplace_back([&p] {
        // Four threads with 15 rounds give 60 overlapping reloads. If loads shared their
        // half-resolved bases, one could find a base missing and report it.
        for (int round = 0; round < 15; ++round) {
          auto [ids, found] = ReloadCustomThemes();
          p.insert(p.end(), found.begin(), found.end());
        }
      });
    }
  }
  for (const auto& p : problems) EXPECT_EQ(p, std::vector<std::string>{});
  EXPECT_EQ(Registry().Get("c11")->fg, hex("#111111"));
}

TEST_F(ThemeTest, LoadCustomThemesBeforeTheRegistryExists) {
  write("early.json", R"({"id": "early", "base": "zivo"})");
  // Called with nothing built: the load brings up the registry too, as the zivo base and
  // dracula_plus below show.
  auto ids = LoadCustomThemes(themes_);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, std::vector<std::string>{"early"});
  EXPECT_EQ(Registry().Get("early")->bg, hex("#0D0F12"));
  EXPECT_TRUE(Registry().Get("dracula_plus"));
}

TEST_F(ThemeTest, UserFileFailures) {
  // a and b name each other, so neither can be resolved and both are reported.
  write("a.json", R"({"id": "a", "base": "b"})");
  write("b.json", R"({"id": "b", "base": "a"})");
  write("c.json", R"({"id": "c", "base": "d"})");
  // d fails to parse, so to c its base is not a theme at all.
  write("d.json", R"({"id": "d", "fg": 5})");
  write("e.json", R"({"id": "e", "base": "f"})");
  // f parses but its chrome keys form a loop, so e is told the reason its base fails.
  write("f.json", R"({"id": "f", "chrome": {"accent": "border.copy", "border": {"copy": "accent"}}})");
  write("g.json", R"({"id": "g", "fg": "#12345"})");
  // The one good file among thirteen. Its fractional 1.9 is cut down to 1 and not rounded to 2.
  write("h.json", R"({"id": "h", "fg": {"r": 255, "g": 0, "b": 0, "a": 255}, "bg": {"r": 1.9, "g": 2, "b": 3, "a": 255}})");
  write("i.json", R"({"id": "i", "fg": {"r": 1e300, "g": 0, "b": 0, "a": 255}})");
  // The alpha value is missing, which is an error and not taken as opaque.
  write("j.json", R"({"id": "j", "fg": {"r": 1, "g": 0, "b": 0}})");
  write("k.json", "{not json");
  write("l.json", R"({"id": "l", "base": "nowhere"})");
  // Nothing precedes the extension and there is no id inside, so no id can be formed.
  write(".json", R"({"fg": "#000"})");
  auto reloaded = ReloadCustomThemes();
  const auto& ids = reloaded.first;
  const auto& problems = reloaded.second;
  EXPECT_EQ(ids, (std::vector<std::string>{"h"}));
  std::vector<std::string> want = {
      "skipping custom theme .json: theme has no ID",
      "skipping custom theme a.json: base \"b\" does not load: a base is missing or the bases name each other in a loop",
      "skipping custom theme b.json: base \"a\" does not load: a base is missing or the bases name each other in a loop",
      "skipping custom theme c.json: base \"d\" is not a theme. Run kelvo list-themes for the names",
      "skipping custom theme e.json: base \"f\" does not load: chrome.accent and chrome.border.copy name each other in a loop. Set one of them to a colour",
      "skipping custom theme f.json: chrome.accent and chrome.border.copy name each other in a loop. Set one of them to a colour",
      "skipping custom theme g.json: failed to parse theme JSON: invalid hex color \"#12345\" (expected #RRGGBB or #RGB format)",
      "skipping custom theme l.json: base \"nowhere\" is not a theme. Run kelvo list-themes for the names",
  };
  for (const std::string& w : want) {
    EXPECT_NE(std::find(problems.begin(), problems.end(), w), problems.end()) << w;
  }
  EXPECT_TRUE(std::is_sorted(problems.begin(), problems.end()));
  auto has = [&](std::string_view prefix, std::string_view part) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.starts_with(prefix) && p.find(part) != std::string::npos;
    });
  };
  // Here the start of the message and sometimes a fragment are matched, leaving the JSON parser's
  // own wording open.
  EXPECT_TRUE(has("skipping custom theme d.json: failed to parse theme JSON: failed to unmarshal tint color (not RGBA object or hex string): ", ""));
  EXPECT_TRUE(has("skipping custom theme i.json: failed to parse theme JSON: invalid color values: ", "1e"));
  EXPECT_TRUE(has("skipping custom theme j.json: failed to parse theme JSON: invalid color values: ", "\"r\""));
  EXPECT_TRUE(has("skipping custom theme k.json: failed to parse theme JSON: ", ""));
  // One problem for each of the twelve bad files; h.json adds none.
  EXPECT_EQ(problems.size(), 12u);
  auto h = Registry().Get("h");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->fg, hex("#FF0000"));
  EXPECT_EQ(h->bg, Color::RGB(1, 2, 3));
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "i", "j", "l"}) EXPECT_FALSE(Registry().Get(id)) << id;
}

TEST_F(ThemeTest, UserFileChromeKeys) {
  // A dotted key is not read as a path and a number is not a colour, so this file ends up without
  // chrome.
  write("flat.json", R"({"id": "flat", "chrome": {"border.copy": "#ff0000", "accent": 7}})");
  write("nested.json", R"({"id": "nested", "chrome": {"border": {"copy": "#ff0000"}, "dots": {"zoom": "success"}, "success": "bright_green"}})");
  EnsureRegistry();
  EXPECT_FALSE(chromeOf("flat"));
  auto n = chromeOf("nested");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->furniture[12], hex("#ff0000"));
  // dots.zoom names success, and success names bright_green, so the value is reached in two steps
  // and ends at the theme's own colour.
  EXPECT_EQ(n->furniture[19], Registry().Get("nested")->bright_green);
}

TEST_F(ThemeTest, ExistsRereadsFilesOnAMiss) {
  EXPECT_TRUE(Exists(""));
  EXPECT_TRUE(Exists("none"));
  EXPECT_TRUE(Exists("omarchy"));
  EXPECT_TRUE(Exists("dracula_plus"));
  EXPECT_FALSE(Exists("late"));
  write("late.json", R"({"id": "late", "dark": true})");
  // The miss on "late" makes Exists read the folder again, so a new file is found without an
  // explicit reload.
  EXPECT_TRUE(Exists("late"));
  EXPECT_TRUE(Colors("late").ok);
  EXPECT_TRUE(Registry().Get("late")->dark);
  // Removed files stay registered.
  ASSERT_EQ(::unlink((themes_ + "/late.json").c_str()), 0);
  EXPECT_TRUE(Exists("late"));
}

TEST_F(ThemeTest, SpecialAndHugeFilesAreSkipped) {
  // Opening a pipe for reading normally blocks until a writer appears, so a loader that did not
  // check the file type could hang here.
  ASSERT_EQ(::mkfifo((themes_ + "/pipe.json").c_str(), 0600), 0);
  write("ok.json", R"({"id": "ok"})");
  // The name alone is as long as the limit, so the JSON around it pushes the file over.
  write("vast.json", R"({"id": "vast", "name": ")" + std::string(kThemeFileLimit, 'x') + R"("})");
  auto [ids, problems] = ReloadCustomThemes();
  EXPECT_EQ(ids, (std::vector<std::string>{"ok"}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "skipping custom theme pipe.json: " + themes_ + "/pipe.json is not a regular file");
  EXPECT_EQ(problems[1], "skipping custom theme vast.json: " + themes_ + "/vast.json is larger than " +
                             std::to_string(kThemeFileLimit) + " bytes");
}

TEST_F(ThemeTest, LoadWarnings) {
  write("bad.json", "[");
  EnsureRegistry();
  // A file that fails during the first build is reported through the log, once.
  EXPECT_EQ(logged("Warning: skipping custom theme bad.json: failed to parse theme JSON: "), 1);
}

TEST_F(ThemeTest, ThemesDirFallsBackAndFails) {
  // No folder can be created under /proc, not even by root, so the first choice fails and the
  // entries of XDG_CONFIG_DIRS are tried in turn.
  env_.Set("XDG_CONFIG_HOME", "/proc/no-such/place");
  env_.Set("XDG_CONFIG_DIRS", "/proc/also-not:" + tmp_.path() + "/second");
  auto dir = GetThemesDir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, tmp_.path() + "/second/kelvo/themes");
  struct stat st;
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  // The folder did not exist before, so this is the mode GetThemesDir gave it: access for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  env_.Set("XDG_CONFIG_DIRS", "/proc/also-not");
  auto bad = GetThemesDir();
  ASSERT_FALSE(bad);
  // With every candidate failing, the message lists the paths in the order they were tried.
  EXPECT_EQ(bad.error().Message(),
            "failed to get themes directory: could not create any of the following paths: "
            "[/proc/no-such/place/kelvo/themes/.keep /proc/also-not/kelvo/themes/.keep]");
}

// Without XDG variables the themes folder is the Linux one, and no macOS folder appears.
TEST_F(ThemeTest, ThemesDirDefaultsToDotConfig) {
  env_.Unset("XDG_CONFIG_HOME");
  env_.Unset("XDG_CONFIG_DIRS");
  auto dir = GetThemesDir();
  ASSERT_TRUE(dir) << dir.error().Message();
  EXPECT_EQ(*dir, tmp_.path() + "/.config/kelvo/themes");
  EXPECT_TRUE(base::IsDir(*dir));
  EXPECT_FALSE(base::FileExists(tmp_.path() + "/Library"));
}

}  // namespace
}  // namespace kelvo::theme

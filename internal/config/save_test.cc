/*
 * Each test puts small TOML files into a temporary config tree, loads them into a record, changes
 * the record and compares the files on disk afterwards with exact expected text. Most go through
 * the fixture, whose main_ path tells both loading and saving which configuration to use. Save
 * diffs the rendering taken at load against the one after the change, so a test states only its
 * files, its change and the result. Tests with a call of their own reach what that path can't
 * show: generations, held and forced keys, whole-file rewriting, and undoing a failed save.
 */
#include "internal/config/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/config/holds.h"
#include "internal/config/loader.h"

namespace kelvo::config {
namespace {

// Fixture that keeps every lookup inside a temporary directory. Load and Save read main_ at the
// time of the call, so a test that wants another main file must set it first.
class SaveTest : public ::testing::Test {
 protected:
  // The environment has to point into the temporary tree before anything is loaded, or a test
  // could pick up the real configuration of whoever runs it.
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path() + "/home");
    env_.Set("XDG_CONFIG_DIRS", dir_.path() + "/etc");
    env_.Set("HOME", dir_.path());
    main_ = dir_.path() + "/home/kelvo/config.toml";
  }

  // Relative to the home folder's kelvo directory, whatever main_ is set to.
  std::string P(const std::string& rel) { return dir_.path() + "/home/kelvo/" + rel; }
  // The mode is opened up before writing so that a file left read-only by an earlier call can be
  // replaced, and the wanted mode is set last. The first chmod may fail because the file need not
  // exist yet. An ASSERT in here ends only this helper, not the calling test.
  void Put(const std::string& rel, const std::string& text, mode_t mode = 0644) {
    std::string p = P(rel);
    ASSERT_TRUE(base::MkdirAll(std::filesystem::path(p).parent_path().string(), 0755));
    ::chmod(p.c_str(), 0644);
    ASSERT_TRUE(base::WriteFile(p, text, 0644));
    ::chmod(p.c_str(), mode);
  }
  // The marker keeps a file that is absent apart from one that is empty, and it shows up readably
  // in a failed comparison.
  std::string Get(const std::string& rel) { return base::ReadFile(P(rel)).value_or("<missing>"); }

  // Uses EXPECT because gtest's ASSERT macros return without a value and so don't compile in a
  // function that returns one. A record that fails to parse is reported and replaced by an empty
  // one.
  UserConfig Load() {
    auto lc = loadLayered(main_, true);
    EXPECT_TRUE(lc.has_value()) << lc.error().Message();
    auto cfg = parseLayered(*lc);
    EXPECT_TRUE(cfg.has_value()) << cfg.error().Message();
    return cfg ? std::move(*cfg) : UserConfig{};
  }

  // Loads, changes the record, and saves the difference with the given generation.
  base::Status Save(const std::function<void(UserConfig&)>& change, WriteNote& note,
                    uint64_t gen = 1, saveKeys keys = {}) {
    UserConfig cfg = Load();
    // Copied before the change runs: base is the text as loaded, next the text after the change,
    // and the save works from the difference between the two.
    std::string base = cfg.baseline;
    change(cfg);
    std::string next = MarshalUserConfig(cfg).value_or("");
    return saveConfigData(main_, base, next, gen, keys, note);
  }

  // Declared before env_ and therefore destroyed after it, so the directory outlives the
  // environment values that point into it.
  base::testutil::TempDir dir_{"config-save"};
  base::testutil::ScopedEnv env_;
  std::string main_;
};

void SetTheme(UserConfig& c) { c.Appearance.Theme = "light"; }

// Equal renderings yield no changes, yet the note still names the main file.
TEST_F(SaveTest, NoChangeWritesNothing) {
  Put("config.toml", "[appearance]\ntheme = \"dark\"\n");
  WriteNote note;
  ASSERT_TRUE(Save([](UserConfig&) {}, note));
  EXPECT_EQ(note.Main, main_);
  EXPECT_TRUE(note.Redirected.empty() && note.Kept.empty() && note.Moved.empty());
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"dark\"\n");
}

// One row of the routing table. The trailing fields have defaults, so a row can stop after its
// last interesting value; whatever it leaves out is still compared, as an empty list.
struct RouteCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // rel path, text
  // Set to mode 0444 once all files of the row are written.
  std::vector<std::string> readOnly;
  std::function<void(UserConfig&)> change;
  // Files that are not listed here are not checked.
  std::vector<std::pair<std::string, std::string>> want;  // rel path, whole text afterwards
  std::vector<Redirect> redirected = {};  // rel paths
  std::vector<std::string> kept = {};
  std::vector<Redirect> moved = {};
  std::string error = {};  // part of the error text; empty for success
};

// The rows show which file a change lands in. The main file overrides its includes and config.d,
// so a change to a read-only include can go there. If the main file is read-only too, a lower
// layer doesn't help: in the row with z.toml, inc.toml is writable, but config.d/z.toml comes
// after it and would still win, so the save reports an error.
TEST_F(SaveTest, Routing) {
  const std::string inc = "include = [\"inc.toml\"]\n";
  const std::vector<RouteCase> cases = {
      {"a key only the main file sets is edited in place",
       {{"config.toml", "[appearance]\n# mine\ntheme = \"dark\"  # keep\n"}},
       {},
       SetTheme,
       {{"config.toml", "[appearance]\n# mine\ntheme = \"light\" # keep\n"}}},
      {"a key an include sets is edited there",
       {{"config.toml", inc}, {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {},
       SetTheme,
       {{"config.toml", inc}, {"inc.toml", "[appearance]\ntheme = \"light\"\n"}}},
      {"the last holder receives the change",
       {{"config.toml", inc + "\n[appearance]\ntheme = \"x\"\n"},
        {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {},
       SetTheme,
       {{"config.toml", inc + "\n[appearance]\ntheme = \"light\"\n"},
        {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}}},
      {"a read-only include is redirected to the main file",
       {{"config.toml", inc}, {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {"inc.toml"},
       SetTheme,
       {{"config.toml", inc + "\n[appearance]\ntheme = \"light\"\n"}},
       {{"inc.toml", "config.toml"}}},
      {"a read-only file after every writable one cannot be saved",
       {{"config.toml", inc}, {"inc.toml", "[appearance]\ntheme_light = \"a\"\n"},
        {"config.d/z.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {"config.toml", "config.d/z.toml"},
       SetTheme,
       {{"inc.toml", "[appearance]\ntheme_light = \"a\"\n"}},
       {},
       {},
       {},
       "kelvo cannot save appearance.theme. config.d/z.toml sets it, and kelvo cannot write that "
       "file. Change it there"},
      {"no writable file at all",
       {{"config.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {"config.toml"},
       SetTheme,
       {},
       {},
       {},
       {},
       "kelvo cannot write config.toml or any file it includes"},
      {"look.toml keys are overridden from the main file",
       {{"config.toml", "[startup]\ntiled = true\n"},
        {"config.d/look.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {},
       SetTheme,
       {{"config.toml", "[startup]\ntiled = true\n\n[appearance]\ntheme = \"light\"\n"},
        {"config.d/look.toml", "[appearance]\ntheme = \"dark\"\n"}}},
      {"a new plain key goes to the main file although an include holds the section",
       {{"config.toml", inc}, {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}},
       {},
       [](UserConfig& c) { c.Appearance.ThemeLight = "day"; },
       {{"config.toml", inc + "\n[appearance]\ntheme_light = \"day\"\n"},
        {"inc.toml", "[appearance]\ntheme = \"dark\"\n"}}},
      {"a new host goes where the hosts live",
       {{"config.toml", inc}, {"inc.toml", "[hosts.a]\naddr = \"a.example\"\n"}},
       {},
       [](UserConfig& c) { c.Hosts["b"].Addr = "b.example"; },
       {{"config.toml", inc},
        {"inc.toml", "[hosts.a]\naddr = \"a.example\"\n\n[hosts.b]\naddr = \"b.example\"\n"}}},
      {"deleting an entry of a read-only include writes a tombstone",
       {{"config.toml", inc},
        {"inc.toml", "[[keybindings.command]]\nname = \"up\"\nkey = \"ctrl+u\"\ncommand = \"x\"\n"}},
       {"inc.toml"},
       [](UserConfig& c) { c.Keybindings.Command.clear(); },
       {{"config.toml",
         inc + "\n[[keybindings.command]]\nname = \"up\"\nkey = \"ctrl+u\"\ndisabled = true\n"}}},
      {"deleting a key that a read-only include also sets keeps it there",
       {{"config.toml", inc + "\n[hosts.a]\naddr = \"m\"\n"},
        {"inc.toml", "[hosts.a]\naddr = \"i\"\n"}},
       {"inc.toml"},
       [](UserConfig& c) { c.Hosts.erase("a"); },
       {{"config.toml", inc + "\n"}, {"inc.toml", "[hosts.a]\naddr = \"i\"\n"}},
       {},
       {"inc.toml"}},
      {"an entry that an earlier layer gives more fields is shadowed",
       {{"config.toml", inc},
        {"inc.toml",
         "[[keybindings.command]]\nname = \"up\"\nkey = \"ctrl+u\"\ncommand = \"x\"\n"
         "description = \"old\"\n"}},
       {"inc.toml"},
       [](UserConfig& c) {
         // Leaving the description out of an override would not clear it, since "old" would still
         // come through from the read-only include. The expected text therefore disables the
         // inherited entry first and then gives the whole entry anew.
         c.Keybindings.Command.at(0).Description.clear();
         c.Keybindings.Command.at(0).Command = "y";
       },
       {{"config.toml", inc +
                            "\n[[keybindings.command]]\nname = \"up\"\nkey = \"ctrl+u\"\n"
                            "disabled = true\n\n[[keybindings.command]]\nname = \"up\"\n"
                            "key = \"ctrl+u\"\ncommand = \"y\"\n"}},
       {{"inc.toml", "config.toml"}}},
      {"a drop-in whose lines cannot be edited moves its change to the main file",
       {{"config.toml", "[startup]\ntiled = true\n"},
        {"config.d/a.toml", "appearance = { theme = \"dark\" }\n"}},
       {},
       [](UserConfig& c) { c.Appearance.ThemeLight = "day"; c.Appearance.Theme = "light"; },
       {{"config.toml",
         "[startup]\ntiled = true\n\n[appearance]\ntheme_light = \"day\"\ntheme = \"light\"\n"},
        {"config.d/a.toml", "appearance = { theme = \"dark\" }\n"}},
       {},
       {},
       {{"config.d/a.toml", "config.toml"}}},
      {"a deletion in a drop-in that cannot be edited must be made by hand",
       {{"config.toml", "[startup]\ntiled = true\n"},
        {"config.d/a.toml", "hosts = { a = { addr = \"x\" }, b = { addr = \"y\" } }\n"}},
       {},
       [](UserConfig& c) { c.Hosts.erase("a"); },
       {{"config.d/a.toml", "hosts = { a = { addr = \"x\" }, b = { addr = \"y\" } }\n"},
        {"config.toml", "[startup]\ntiled = true\n"}},
       {},
       {},
       {},
       "kelvo cannot remove hosts.a from config.d/a.toml without writing the whole file again, "
       "and it does not rewrite a file you wrote. Remove it there by hand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears files and modes of the previous row; a leftover drop-in would become a layer of the
    // next one.
    std::filesystem::remove_all(dir_.path() + "/home");
    for (const auto& [rel, text] : c.files) Put(rel, text);
    for (const auto& rel : c.readOnly) ::chmod(P(rel).c_str(), 0444);
    main_ = P("config.toml");
    WriteNote note;
    auto st = Save(c.change, note);
    if (c.error.empty()) {
      ASSERT_TRUE(st) << st.error().Message();
    } else {
      // The checks below run for failed rows as well, so a failed save must leave the listed files
      // as they were and record no redirect, kept file or move.
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().Message().find(c.error), std::string::npos) << st.error().Message();
    }
    for (const auto& [rel, text] : c.want) EXPECT_EQ(Get(rel), text) << rel;
    // Takes the list by value and turns its relative paths into the absolute ones the note holds.
    // The comparisons below are sensitive to order.
    auto abs = [&](std::vector<Redirect> rs) {
      for (auto& r : rs) r = {P(r.From), P(r.To)};
      return rs;
    };
    EXPECT_EQ(note.Redirected, abs(c.redirected));
    std::vector<std::string> kept;
    for (const auto& k : c.kept) kept.push_back(P(k));
    EXPECT_EQ(note.Kept, kept);
    EXPECT_EQ(note.Moved, abs(c.moved));
  }
}

// Both renderings start from the same base. Generation 6 writes only theme. Generation 5 comes
// later with theme and theme_light: its theme is dropped because 6 wrote that key, while
// theme_light is still saved because 6 never touched it.
TEST_F(SaveTest, OlderRenderingNeverUndoesANewerKey) {
  Put("config.toml", "[appearance]\ntheme = \"dark\"\ntheme_light = \"a\"\n");
  UserConfig cfg = Load();
  std::string base = cfg.baseline;
  UserConfig older = cfg, newer = cfg;
  older.Appearance.Theme = "old";
  older.Appearance.ThemeLight = "b";
  newer.Appearance.Theme = "new";
  WriteNote note;
  ASSERT_TRUE(saveConfigData(main_, base, *MarshalUserConfig(newer), 6, {}, note));
  ASSERT_TRUE(saveConfigData(main_, base, *MarshalUserConfig(older), 5, {}, note));
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"new\"\ntheme_light = \"b\"\n");
}

TEST_F(SaveTest, ChangesTheFilesCarryAreDropped) {
  Put("config.toml", "[appearance]\ntheme = \"dark\"\n");
  UserConfig cfg = Load();
  std::string base = cfg.baseline;
  // Changes the file behind the loaded record to the very value the record is about to save. The
  // odd spacing is the probe: had the line been edited again, it would not survive.
  Put("config.toml", "# by hand\n[appearance]\ntheme    =   \"light\"\n");
  cfg.Appearance.Theme = "light";
  WriteNote note;
  ASSERT_TRUE(saveConfigData(main_, base, *MarshalUserConfig(cfg), 1, {}, note));
  EXPECT_EQ(Get("config.toml"), "# by hand\n[appearance]\ntheme    =   \"light\"\n");
}

// With no main file, the save creates one from the head and the changed key alone. What the
// drop-in sets is not copied into it.
TEST_F(SaveTest, MissingMainFileGetsTheHeadAndTheChange) {
  Put("config.d/x.toml", "[startup]\ndaemon = false\n");
  WriteNote note;
  ASSERT_TRUE(Save(SetTheme, note));
  std::string text = Get("config.toml");
  EXPECT_TRUE(text.starts_with("# KELVO Configuration File\n")) << text;
  EXPECT_TRUE(text.ends_with("\n[appearance]\ntheme = \"light\"\n")) << text;
  // No startup part is added either, although tiled is set nowhere.
  EXPECT_EQ(text.find("[startup]"), std::string::npos);
}

// The first-run text sets only those startup keys that no other file sets. The drop-ins add up
// from step to step: none gives both keys, a.toml takes away tiled, and b.toml then takes away
// daemon, which leaves the bare head.
TEST_F(SaveTest, FirstRunStartupPart) {
  EXPECT_TRUE(FirstRunConfig(main_, "").ends_with("[startup]\ntiled = true\ndaemon = true\n"));
  Put("config.d/a.toml", "[startup]\ntiled = false\n");
  EXPECT_TRUE(FirstRunConfig(main_, "").ends_with("[startup]\ndaemon = true\n"));
  Put("config.d/b.toml", "[startup]\ndaemon = false\n");
  EXPECT_EQ(FirstRunConfig(main_, ""), firstRunHead(main_));
}

TEST_F(SaveTest, HeldAndForcedKeys) {
  Put("config.toml", "[appearance]\ntheme = \"dark\"\ntheme_light = \"a\"\n");
  WriteNote note;
  // The first list is held, the second forced. The theme differs in the rendering but is held, so
  // only theme_light reaches the file.
  saveKeys keys{{{"appearance", "theme"}}, {}};
  ASSERT_TRUE(Save([](UserConfig& c) { c.Appearance.Theme = "held"; c.Appearance.ThemeLight = "b"; },
                   note, 1, keys));
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"dark\"\ntheme_light = \"b\"\n");

  // A released key is written although the rendering does not show it changed.
  UserConfig cfg = Load();
  std::string base = cfg.baseline;
  cfg.Appearance.Theme = "held";
  std::string next = *MarshalUserConfig(cfg);
  // The same text is passed as base and next, so the diff is empty and the write comes from the
  // forced list alone, with the value taken from next.
  ASSERT_TRUE(saveConfigData(main_, next, next, 2, {{}, {{"appearance", "theme"}}}, note));
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"held\"\ntheme_light = \"b\"\n");
}

// Covers both list filters without files. A change carries its value in a table under the single
// key v, so the first change sets x to a table with a and b.
TEST(SaveHeldTest, SkipHeldTrimsWholeTables) {
  auto t = parseLayer("v = { a = 1, b = { c = 2 } }\n");
  ASSERT_TRUE(t.has_value());
  std::vector<configChange> changes = {{{"x"}, *t, false, false},
                                       {{"x", "a"}, std::nullopt, true, false},
                                       {{"y"}, std::nullopt, true, false}};
  auto out = skipHeld(changes, {{"x", "b", "c"}});
  // Holding x.b.c takes c out of the new value of x, and b goes too because nothing is left in it.
  // Deleting x.a is not under the held path, so it stays, as does y.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(writeTable(*out[0].value), "v = { a = 1 }");
  // A table left empty by the held keys is dropped, and so is a change under a held key.
  out = skipHeld({changes[0], changes[1], changes[2]}, {{"x", "a"}, {"x", "b"}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].path, KeyPath{"y"});

  auto want = parseLayer("[x]\na = 1\n");
  // A forced key becomes a write if the wanted table has it and a deletion if not: x.a is found
  // with the value 1, gone is not found. With the existing change of y that makes three.
  auto forced = addForced({changes[2]}, *want, {{"x", "a"}, {"y", "z"}, {"gone"}});
  ASSERT_EQ(forced.size(), 3u);  // y.z is covered by the change of y
  EXPECT_EQ(forced[1].path, (KeyPath{"x", "a"}));
  EXPECT_FALSE(forced[1].deleted);
  EXPECT_TRUE(forced[2].deleted);
}

TEST_F(SaveTest, FileWritable) {
  Put("rw.toml", "");
  Put("ro.toml", "", 0444);
  EXPECT_TRUE(fileWritable(P("rw.toml")));
  EXPECT_FALSE(fileWritable(P("ro.toml")));
  // A path whose folders don't exist yet counts as writable, which lets a save create the main
  // file.
  EXPECT_TRUE(fileWritable(dir_.path() + "/not/yet/there.toml"));
  // The mode decides, for root too.
  const std::pair<mode_t, bool> modes[] = {{0600, true}, {0200, true}, {0400, false}, {0500, false}};
  for (const auto& [mode, writable] : modes) {
    // The name uses the mode in decimal, so 0600 gives mode384.toml; it only has to differ between
    // rows. The failure message prints octal.
    const std::string name = "mode" + std::to_string(mode) + ".toml";
    Put(name, "", mode);
    EXPECT_EQ(fileWritable(P(name)), writable) << std::oct << mode;
  }
}

// The note of a save names the main file when its lines could not be edited and it was
// written whole again; an edit in place leaves the list empty.
TEST_F(SaveTest, NoteTellsAWholeFileWrite) {
  // The theme sits inside an inline table, which can't be edited line by line. A drop-in in this
  // state has its change moved to the main file; the main file itself is rewritten, which costs it
  // the comment.
  Put("config.toml", "# mine\nappearance = { theme = \"dark\" }\n");
  WriteNote note;
  ASSERT_TRUE(Save(SetTheme, note));
  EXPECT_EQ(note.Rewritten, (std::vector<std::string>{main_}));
  EXPECT_EQ(Get("config.toml").find("# mine"), std::string::npos);

  Put("config.toml", "# mine\n[appearance]\ntheme = \"dark\"\n");
  // A separate note, so that the entry from the first save can't be mistaken for one from this
  // save.
  WriteNote inPlace;
  ASSERT_TRUE(Save(SetTheme, inPlace));
  EXPECT_TRUE(inPlace.Rewritten.empty());
  EXPECT_EQ(Get("config.toml"), "# mine\n[appearance]\ntheme = \"light\"\n");
}

// In TOML a bare key after a table header belongs to that table. Were include written below
// [appearance], it would be read as appearance.include and the included file would be lost.
TEST_F(SaveTest, MainFileWrittenWholeKeepsIncludeFirst) {
  auto out = editMain("include = [\"a.toml\"]\nappearance = { theme = \"x\" }\n",
                      {{{"appearance", "theme_light"}, *parseLayer("v = \"d\""), false, false}},
                      main_);
  ASSERT_TRUE(out.has_value());
  std::string head = firstRunHead(main_);
  ASSERT_TRUE(out->starts_with(head));
  EXPECT_EQ(out->substr(head.size()),
            "include = [\"a.toml\"]\n\n[appearance]\ntheme = 'x'\ntheme_light = 'd'\n");
}

// Sets or clears the immutable attribute; false when the file system does not allow it.
bool SetImmutable(const std::string& path, bool on) {
  // Read-only is enough for the flag calls, and it is needed for clearing: an immutable file can't
  // be opened for writing.
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Changes one bit of the flags just read, so the file's other attributes are kept.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Needs a write that fails although the file's mode allows writing. A read-only mode wouldn't do,
// since such a file is ruled out before a write is tried; the immutable attribute makes the write
// itself fail. Where it can't be set, the test is skipped.
TEST_F(SaveTest, RenderAndRewind) {
  Put("config.toml", "[appearance]\ntheme = \"dark\"\n");
  UserConfig cfg = Load();
  std::string loaded = cfg.baseline;
  cfg.holds = std::make_shared<optionHolds>();
  // A forced key that no file sets. Rendering uses it up, so its return after the failure shows
  // the rewind, and its absence after the second save shows that it was consumed.
  cfg.holds->force["appearance.theme_light"] = {"appearance", "theme_light"};
  cfg.Appearance.Theme = "light";

  // A save whose write fails gives everything back, and the old file stays whole.
  if (!SetImmutable(P("config.toml"), true)) GTEST_SKIP() << "no immutable files here";
  WriteNote note;
  auto st = SaveUserConfig(cfg, &note);
  // Cleared before the first assertion, because an ASSERT that fails leaves the test at once and
  // an immutable file would block the removal of the temporary directory.
  SetImmutable(P("config.toml"), false);
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().As<SaveError>(), nullptr);
  // No RewindSave call comes before this: SaveUserConfig undoes its own render when the write
  // fails.
  EXPECT_EQ(cfg.baseline, loaded);
  EXPECT_EQ(cfg.holds->force.size(), 1u);
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"dark\"\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(P(""))) ++entries;
  // Only config.toml may be there; a second entry would be a leftover of the failed write.
  EXPECT_EQ(entries, 1u);

  // Rewinding with another record's error, no record or a plain error changes nothing.
  UserConfig other;
  other.baseline = "x";
  // The error remembers which record it was rendered from, so another record's baseline stays as
  // it is.
  RewindSave(&other, st);
  RewindSave(nullptr, st);
  RewindSave(&cfg, base::Status(base::Err("plain")));
  EXPECT_EQ(other.baseline, "x");

  // The second save writes the same changes.
  ASSERT_TRUE(SaveUserConfig(cfg, &note));
  EXPECT_EQ(Get("config.toml"), "[appearance]\ntheme = \"light\"\n");
  EXPECT_TRUE(cfg.holds->force.empty());
  // After a successful save the baseline stays moved, so the next save compares with what was just
  // written.
  EXPECT_NE(cfg.baseline, loaded);
}

// SaveUserConfig gets no path, so the target has to come from the loaded record. The change must
// go into the file under the etc folder, and no second main file may appear in the home folder,
// which the last check confirms.
TEST_F(SaveTest, SavesIntoTheLoadedFileOfALaterFolder) {
  std::string etc = dir_.path() + "/etc/kelvo/config.toml";
  ASSERT_TRUE(base::MkdirAll(dir_.path() + "/etc/kelvo", 0755));
  ASSERT_TRUE(base::WriteFile(etc, "[appearance]\ntheme = \"dark\"\n", 0644));
  main_ = etc;
  UserConfig cfg = Load();
  cfg.Appearance.Theme = "light";
  ASSERT_TRUE(SaveUserConfig(cfg));
  EXPECT_EQ(base::ReadFile(etc).value_or(""), "[appearance]\ntheme = \"light\"\n");
  EXPECT_FALSE(base::FileExists(P("config.toml")));
}

}  // namespace
}  // namespace kelvo::config

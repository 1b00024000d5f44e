#include "internal/config/holds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/config/loader.h"
#include "internal/config/options.h"
#include "internal/config/save.h"
#include "internal/config/watcher.h"
#include "internal/config/write.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

const KeyPath kTheme = {"appearance", "theme"};
const KeyPath kLeader = {"keybindings", "leader_key"};
const KeyPath kBorder = {"appearance", "border_style"};

base::Status Set(UserConfig& cfg, std::string_view path, std::string_view value) {
  return SetOptionValue(cfg, path, value);
}

std::function<base::Status()> Setting(UserConfig& cfg, std::string_view path,
                                      std::string_view value) {
  return [&cfg, path, value] { return Set(cfg, path, value); };
}

std::vector<KeyPath> Forced(const UserConfig& cfg) {
  std::vector<KeyPath> out;
  if (cfg.holds) {
    for (const auto& [dotted, path] : cfg.holds->force) out.push_back(path);
  }
  return out;
}

struct Held {
  KeyPath path;
  std::string value;
  bool known;
  bool operator==(const Held&) const = default;
};

std::vector<Held> Group(const UserConfig& cfg, const std::string& name) {
  std::vector<Held> out;
  if (!cfg.holds || !cfg.holds->groups.contains(name)) return out;
  for (const auto& k : cfg.holds->groups.at(name)) out.push_back({k.Path, k.Value, k.Known});
  return out;
}

TEST(HoldsTest, ForcedKeysMoveOutAndBack) {
  UserConfig cfg;
  EXPECT_TRUE(takeForced(cfg).empty());
  EXPECT_TRUE(heldKeyPaths(cfg).empty());
  restoreForced(cfg, {});
  EXPECT_FALSE(cfg.holds);  // nothing to give back makes no record

  KeyPath theme = {"appearance", "theme"}, glyphs = {"appearance", "glyphs"};
  restoreForced(cfg, {theme, glyphs});
  ASSERT_TRUE(cfg.holds);
  EXPECT_EQ(cfg.holds->force.at("appearance.theme"), theme);
  auto taken = takeForced(cfg);
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(cfg.holds->force.empty());

  // A key held again meanwhile is not forced when a failed save gives it back.
  cfg.holds->groups["appearance.theme"] = {{theme, "dark", true}};
  cfg.holds->groups["preset"] = {{theme, "dark", true}, {glyphs, "", false}};
  restoreForced(cfg, taken);
  EXPECT_TRUE(cfg.holds->force.empty());
  EXPECT_EQ(heldKeyPaths(cfg).size(), 2u);
  EXPECT_TRUE(keyHeld(*cfg.holds, glyphs));
  EXPECT_FALSE(keyHeld(*cfg.holds, {"appearance"}));
}

TEST(HoldsTest, AFailingChangeHoldsNothing) {
  UserConfig cfg;
  auto st = HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "no-such-theme"));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Message().find("no-such-theme"), std::string::npos) << st.error().Message();
  EXPECT_FALSE(cfg.holds);

  // With no configuration the change still runs and its result comes back.
  int runs = 0;
  EXPECT_TRUE(HoldOption(nullptr, "x", [&] { ++runs; return base::Ok(); }));
  EXPECT_FALSE(HoldOption(nullptr, "x", [&] { ++runs; return base::Status(base::Err("boom")); }));
  EXPECT_EQ(runs, 2);
}

TEST(HoldsTest, HoldKeepsEveryKeyTheChangeTouched) {
  UserConfig cfg;
  cfg.Keybindings.LeaderKey = "ctrl+a";
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", [&] {
    cfg.Keybindings.LeaderKey = "ctrl+q";
    return Set(cfg, "appearance.theme", "dracula_plus");
  }));
  // The named option comes first; a key outside the registry is held without a value.
  EXPECT_EQ(Group(cfg, "appearance.theme"),
            (std::vector<Held>{{kTheme, "dracula_plus", true}, {kLeader, "", false}}));
  EXPECT_EQ(cfg.Appearance.Theme, "dracula_plus");

  // A change that alters nothing still holds the named option at its value.
  ASSERT_TRUE(HoldOption(&cfg, "appearance.border_style", [] { return base::Ok(); }));
  auto [border, ok] = GetOptionValue(cfg, "appearance.border_style");
  ASSERT_TRUE(ok);
  EXPECT_EQ(Group(cfg, "appearance.border_style"), (std::vector<Held>{{kBorder, border, true}}));

  // The same name again replaces the first hold's keys.
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "none")));
  EXPECT_EQ(Group(cfg, "appearance.theme"), (std::vector<Held>{{kTheme, "none", true}}));
  EXPECT_FALSE(keyHeld(*cfg.holds, kLeader));
  EXPECT_EQ(cfg.holds->groups.size(), 2u);
  EXPECT_TRUE(Forced(cfg).empty());  // replacing a hold forces nothing
}

TEST(HoldsTest, ReleaseForcesOnlyKeysNoOtherHoldKeeps) {
  const KeyPath preset = {"keybindings", "preset"};
  UserConfig cfg;
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "dracula_plus")));
  ASSERT_TRUE(HoldOption(&cfg, "keybindings.preset", [&] {
    cfg.Keybindings.Preset = "tmux";
    cfg.Keybindings.LeaderKey = "ctrl+b";
    return Set(cfg, "appearance.theme", "none");
  }));
  EXPECT_EQ(Group(cfg, "keybindings.preset"),
            (std::vector<Held>{{preset, "", false}, {kTheme, "none", true}, {kLeader, "", false}}));

  // The theme is still held by the preset's hold, so releasing its own hold forces nothing.
  ReleaseOption(&cfg, "appearance.theme");
  EXPECT_FALSE(cfg.holds->groups.contains("appearance.theme"));
  EXPECT_TRUE(keyHeld(*cfg.holds, kTheme));
  EXPECT_TRUE(Forced(cfg).empty());

  ReleaseOption(&cfg, "keybindings.preset");
  EXPECT_TRUE(cfg.holds->groups.empty());
  EXPECT_EQ(Forced(cfg), (std::vector<KeyPath>{kTheme, kLeader, preset}));

  // Holding a forced key again takes it out of the forced keys.
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", [] { return base::Ok(); }));
  EXPECT_EQ(Forced(cfg), (std::vector<KeyPath>{kLeader, preset}));

  // Unknown names, no holds and no configuration change nothing.
  ReleaseOption(&cfg, "nothing");
  ReleaseOption(nullptr, "appearance.theme");
  UserConfig bare;
  ReleaseOption(&bare, "appearance.theme");
  EXPECT_FALSE(bare.holds);
  EXPECT_EQ(Forced(cfg).size(), 2u);
  EXPECT_TRUE(keyHeld(*cfg.holds, kTheme));
}

TEST(HoldsTest, KeepHoldsSharesTheRecordAndReappliesKnownValues) {
  UserConfig old;
  ASSERT_TRUE(HoldOption(&old, "appearance.theme", [&] {
    old.Keybindings.LeaderKey = "ctrl+q";
    return Set(old, "appearance.theme", "dracula_plus");
  }));

  UserConfig fresh;  // what the files give
  fresh.Appearance.Theme = "none";
  fresh.Keybindings.LeaderKey = "ctrl+b";
  KeepHolds(&fresh, &old);
  EXPECT_EQ(fresh.holds, old.holds);
  EXPECT_EQ(fresh.Appearance.Theme, "dracula_plus");
  EXPECT_EQ(fresh.Keybindings.LeaderKey, "ctrl+b");  // not an option: the files' value stays

  // Both see a change made through either.
  ReleaseOption(&fresh, "appearance.theme");
  EXPECT_TRUE(old.holds->groups.empty());
  EXPECT_EQ(Forced(old), (std::vector<KeyPath>{kTheme, kLeader}));

  // A held value the registry no longer accepts leaves the files' value.
  UserConfig bad;
  bad.holds = std::make_shared<optionHolds>();
  bad.holds->groups["x"] = {{kTheme, "no-such-theme", true}, {kBorder, "rounded", false}};
  UserConfig next;
  next.Appearance.BorderStyle = "double";
  KeepHolds(&next, &bad);
  EXPECT_EQ(next.holds, bad.holds);
  EXPECT_EQ(next.Appearance.Theme, "");
  EXPECT_EQ(next.Appearance.BorderStyle, "double");  // not known: not put back

  // Nothing happens without both records, without holds, or onto itself.
  UserConfig plain;
  plain.Appearance.Theme = "none";
  KeepHolds(&plain, nullptr);
  KeepHolds(nullptr, &old);
  UserConfig noHolds;
  KeepHolds(&plain, &noHolds);
  EXPECT_FALSE(plain.holds);
  EXPECT_EQ(plain.Appearance.Theme, "none");
  ASSERT_TRUE(HoldOption(&old, "appearance.theme", Setting(old, "appearance.theme", "omarchy")));
  old.Appearance.Theme = "none";
  KeepHolds(&old, &old);
  EXPECT_EQ(old.Appearance.Theme, "none");
}

// A configuration tree in a private XDG home: the main file includes "more.toml".
class HoldsSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path() + "/home");
    env_.Set("XDG_CONFIG_DIRS", dir_.path() + "/etc");
    env_.Set("HOME", dir_.path());
    main_ = P("config.toml");
    Put("config.toml", kMain);
    Put("more.toml", kMore);
  }

  static constexpr const char* kMain =
      "include = [\"more.toml\"]\n\n# mine\n[appearance]\nborder_style = \"rounded\"  # round\n";
  static constexpr const char* kMore =
      "# shared\n[appearance]\ntheme = \"none\"\n\n[tape]\nautorun = \"ask\"\n";

  std::string P(const std::string& rel) { return dir_.path() + "/home/kelvo/" + rel; }
  void Put(const std::string& rel, const std::string& text) {
    std::string p = P(rel);
    ASSERT_TRUE(base::MkdirAll(std::filesystem::path(p).parent_path().string(), 0755));
    ASSERT_TRUE(base::WriteFile(p, text, 0644));
  }
  std::string Get(const std::string& rel) { return base::ReadFile(P(rel)).value_or("<missing>"); }

  UserConfig Load() {
    auto lc = loadLayered(main_, false);
    EXPECT_TRUE(lc.has_value()) << lc.error().Message();
    if (!lc) return {};
    auto cfg = validateLayered(*lc);
    EXPECT_TRUE(cfg.has_value()) << cfg.error().Message();
    return cfg ? std::move(*cfg) : UserConfig{};
  }

  void Save(UserConfig& cfg) {
    auto st = SaveUserConfig(cfg);
    ASSERT_TRUE(st) << st.error().Message();
  }

  base::testutil::TempDir dir_{"config-holds"};
  base::testutil::ScopedEnv env_;
  std::string main_;
};

TEST_F(HoldsSaveTest, SetOptionValueSavesExactlyThatKeyWhereItLives) {
  struct Case {
    const char* path;
    const char* value;
    std::string main, more;  // both files afterwards
  };
  const std::string mainHead = "include = [\"more.toml\"]\n\n# mine\n[appearance]\n";
  const Case cases[] = {
      {"appearance.theme", "dracula_plus", kMain,
       "# shared\n[appearance]\ntheme = \"dracula_plus\"\n\n[tape]\nautorun = \"ask\"\n"},
      {"appearance.border_style", "double", mainHead + "border_style = \"double\" # round\n",
       kMore},
      {"tape.autorun", "auto", kMain,
       "# shared\n[appearance]\ntheme = \"none\"\n\n[tape]\nautorun = \"auto\"\n"},
      // A key no file sets goes to the main file, under the table it already has.
      {"appearance.theme_light", "dracula_plus",
       mainHead + "border_style = \"rounded\"  # round\ntheme_light = \"dracula_plus\"\n", kMore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Put("config.toml", kMain);
    Put("more.toml", kMore);
    UserConfig cfg = Load();
    ASSERT_TRUE(Set(cfg, c.path, c.value));
    Save(cfg);
    EXPECT_EQ(Get("config.toml"), c.main);
    EXPECT_EQ(Get("more.toml"), c.more);
    EXPECT_EQ(GetOptionValue(Load(), c.path).first, c.value);
  }
}

TEST_F(HoldsSaveTest, HeldKeysStayOutOfSavesUntilReleased) {
  UserConfig cfg = Load();
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "dracula_plus")));
  ASSERT_TRUE(Set(cfg, "appearance.border_style", "double"));
  Save(cfg);
  EXPECT_EQ(Get("more.toml"), kMore);  // the held theme is not written
  EXPECT_NE(Get("config.toml").find("border_style = \"double\""), std::string::npos);
  EXPECT_EQ(cfg.Appearance.Theme, "dracula_plus");

  // Released, the theme is written although the rendering no longer shows it changed.
  ReleaseOption(&cfg, "appearance.theme");
  std::string main = Get("config.toml");
  Save(cfg);
  EXPECT_EQ(Get("more.toml"),
            "# shared\n[appearance]\ntheme = \"dracula_plus\"\n\n[tape]\nautorun = \"ask\"\n");
  EXPECT_EQ(Get("config.toml"), main);
  EXPECT_TRUE(Forced(cfg).empty());
}

TEST_F(HoldsSaveTest, ReleasedKeysTheFilesAlreadyHaveWriteNothing) {
  UserConfig cfg = Load();
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "dracula_plus")));
  ASSERT_TRUE(Set(cfg, "appearance.theme", "none"));  // back to what the file says
  ReleaseOption(&cfg, "appearance.theme");
  ASSERT_EQ(Forced(cfg), std::vector<KeyPath>{kTheme});
  uint64_t writes = lastSelfWrite();
  Save(cfg);
  EXPECT_EQ(lastSelfWrite(), writes);
  EXPECT_EQ(Get("config.toml"), kMain);
  EXPECT_EQ(Get("more.toml"), kMore);
}

TEST_F(HoldsSaveTest, AWholeTableIsWrittenWithoutItsHeldKey) {
  UserConfig cfg = Load();
  cfg.Hosts["box"].ReposRoot = "/src";
  ASSERT_TRUE(HoldOption(&cfg, "hosts.box.addr", [&] {
    cfg.Hosts["box"].Addr = "box.example";
    return base::Ok();
  }));
  EXPECT_EQ(Group(cfg, "hosts.box.addr"), (std::vector<Held>{{{"hosts", "box", "addr"}, "", false}}));
  Save(cfg);
  EXPECT_EQ(Get("more.toml"), kMore);
  std::string main = Get("config.toml");
  EXPECT_TRUE(main.starts_with(kMain)) << main;
  auto written = parseLayer(main);
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  const auto* box = lookupPathOf(*written, {"hosts", "box"}, false);
  ASSERT_NE(box, nullptr) << main;
  EXPECT_EQ(writeTable(*box->as_table()), "repos_root = '/src'");
  EXPECT_EQ(cfg.Hosts["box"].Addr, "box.example");
}

TEST_F(HoldsSaveTest, AFailedSaveKeepsTheForcedKeys) {
  UserConfig cfg = Load();
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "dracula_plus")));
  ReleaseOption(&cfg, "appearance.theme");

  Put("more.toml", "[appearance\n");  // the files cannot be read, so nothing is saved
  auto st = SaveUserConfig(cfg);
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().As<SaveError>(), nullptr);
  EXPECT_EQ(Get("more.toml"), "[appearance\n");
  EXPECT_EQ(Forced(cfg), std::vector<KeyPath>{kTheme});

  // Held again before the next save, the key stays out of it.
  Put("more.toml", kMore);
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", [] { return base::Ok(); }));
  EXPECT_TRUE(Forced(cfg).empty());
  Save(cfg);
  EXPECT_EQ(Get("more.toml"), kMore);

  // Released, failed once more, then saved: the second save writes it.
  ReleaseOption(&cfg, "appearance.theme");
  Put("more.toml", "[appearance\n");
  ASSERT_FALSE(SaveUserConfig(cfg));
  Put("more.toml", kMore);
  Save(cfg);
  EXPECT_EQ(Get("more.toml"),
            "# shared\n[appearance]\ntheme = \"dracula_plus\"\n\n[tape]\nautorun = \"ask\"\n");
  EXPECT_EQ(Get("config.toml"), kMain);
}

// Collects the watcher's deliveries; Next waits, bounded, for one.
class Inbox {
 public:
  ConfigReloadCallback Callback() {
    return [this](base::Result<UserConfig> r) {
      std::lock_guard lock(mu_);
      got_.push_back(std::move(r));
      cv_.notify_all();
    };
  }
  std::optional<base::Result<UserConfig>> Next() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 20s, [&] { return !got_.empty(); })) return std::nullopt;
    auto r = std::move(got_.front());
    got_.pop_front();
    return r;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<base::Result<UserConfig>> got_;
};

TEST_F(HoldsSaveTest, AReloadThatKeepsHoldsKeepsTheHeldValue) {
  UserConfig cfg = Load();
  ASSERT_TRUE(HoldOption(&cfg, "appearance.theme", Setting(cfg, "appearance.theme", "dracula_plus")));
  Inbox inbox;
  auto w = NewWatcherWithOptions(main_, inbox.Callback());
  ASSERT_TRUE(w.has_value()) << w.error().Message();

  // A hand edit of the included file changes the held key and another one.
  Put("more.toml", "# shared\n[appearance]\ntheme = \"omarchy\"\n\n[tape]\nautorun = \"auto\"\n");
  auto got = inbox.Next();
  (*w)->Stop();
  ASSERT_TRUE(got.has_value()) << "no reload";
  ASSERT_TRUE(got->has_value()) << got->error().Message();
  UserConfig fresh = std::move(**got);
  EXPECT_EQ(fresh.Appearance.Theme, "omarchy");
  KeepHolds(&fresh, &cfg);
  EXPECT_EQ(fresh.Appearance.Theme, "dracula_plus");
  EXPECT_EQ(fresh.Tape.Autorun, "auto");

  // The reloaded record saves like the old one: the held key is left alone.
  ASSERT_TRUE(Set(fresh, "appearance.border_style", "double"));
  Save(fresh);
  EXPECT_EQ(Get("more.toml"),
            "# shared\n[appearance]\ntheme = \"omarchy\"\n\n[tape]\nautorun = \"auto\"\n");
}

}  // namespace
}  // namespace kelvo::config

// The lookup order, the packaged and no-address failures, and the download into the cache
// with its time limit, over temporary folders and a fetch of the test's own.

#include "vexa/plugins/terminal/internal/library/natives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/log.h"
#include "base/task.h"
#include "base/testutil/testutil.h"

namespace vexa::terminal::library {
namespace {

// The first library also has a linux-amd64 file, so a lookup that ignored the library name would
// pick other.so. The wanted library lists no windows build, which one of the failure cases relies
// on.
const char* const kManifest = R"({"libraries": [
  {"name": "other", "files": {"linux-amd64": {"name": "other.so", "url": "u", "sha256": "s"}}},
  {"name": "libghostty-vt", "source": "rev", "files": {
    "linux-amd64": {"name": "libghostty-vt.so", "url": "", "sha256": ""},
    "linux-arm64": {"name": "libghostty-vt.so", "url": "https://example.com/vt.so", "sha256": "aaaa"},
    "darwin-arm64": {"name": "libghostty-vt.dylib", "url": "https://example.com/vt.dylib", "sha256": "bbbb"}}}]})";

// The callbacks capture the fixture and read its fields when they are called, so a test can change
// packaged or fail after SetUp and the next Find sees it.
class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value set in the surrounding environment would otherwise win over every folder prepared
    // here.
    env.Unset(kPathVariable);
    for (const char* d : {"res", "bin", "cache"}) std::filesystem::create_directories(tmp / d);
    places.Resources = [this] { return base::Result<std::string>((tmp / "res").string()); };
    // The file app is never created: Find uses only the folder part of this path.
    places.Executable = [this] { return base::Result<std::string>((tmp / "bin" / "app").string()); };
    places.CacheHome = [this] { return (tmp / "cache").string(); };
    places.Packaged = [this] { return packaged; };
    places.Download = [this](std::stop_token, const std::string& url, const std::string& sha,
                             const std::string& path) -> base::Status {
      // Recorded before the failure check, so failed attempts count in fetched too.
      fetched.push_back(url + " " + sha + " " + path);
      if (fail) return base::Err(base::Error("boom"));
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // Leaves a real file at the cache path, which lets a second lookup succeed without a fetch.
      return base::WriteFile(path, "lib");
    };
    places.System = "linux";
    places.Arch = "amd64";
    base::SetLogSink([this](std::string_view line) { logged.emplace_back(line); });
  }
  // The sink captures this fixture, so it is replaced before the fixture is destroyed.
  void TearDown() override { base::SetLogSink({}); }

  void put(const std::string& rel) {
    std::filesystem::create_directories((tmp / rel).parent_path());
    ASSERT_TRUE(base::WriteFile((tmp / rel).string(), "x"));
  }
  std::string at(const std::string& rel) { return (tmp / rel).string(); }

  base::testutil::ScopedEnv env;
  base::testutil::TempDir tmp;
  Places places;
  bool packaged = false;
  bool fail = false;
  std::vector<std::string> fetched;
  std::vector<std::string> logged;
};

// The places are filled from the last searched to the first, so each new file has to win over the
// ones already there.
TEST_F(Lookup, TakesTheFirstPlaceThatHasTheFile) {
  put("cache/vexa/natives/libghostty-vt.so");
  EXPECT_EQ(Find(kManifest, places).value(), at("cache/vexa/natives/libghostty-vt.so"));
  put("bin/libghostty-vt.so");
  EXPECT_EQ(Find(kManifest, places).value(), at("bin/libghostty-vt.so"));
  put("res/libghostty-vt.so");
  EXPECT_EQ(Find(kManifest, places).value(), at("res/libghostty-vt.so"));
  // The variable wins over all of them and is not checked.
  env.Set(kPathVariable, "/nowhere/vt.so");
  EXPECT_EQ(Find(kManifest, places).value(), "/nowhere/vt.so");
  env.Set(kPathVariable, "");
  EXPECT_EQ(Find(kManifest, places).value(), at("res/libghostty-vt.so"));
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(logged.empty());
}

TEST_F(Lookup, PlacesThatCannotBeDeterminedAreSkipped) {
  put("cache/vexa/natives/libghostty-vt.so");
  places.Resources = [] { return base::Result<std::string>(base::Err(base::Error("cannot find executable path"))); };
  // Both places now give an error, which leaves the cache as the only folder searched.
  places.Executable = places.Resources;
  EXPECT_EQ(Find(kManifest, places).value(), at("cache/vexa/natives/libghostty-vt.so"));
}

TEST_F(Lookup, MissingWithoutADownloadFailsWithoutFetching) {
  struct Case {
    bool packaged;
    std::string system, arch, want;
  };
  // No file is put anywhere, so each case gets past the folder search or stops at the missing
  // build. The first two differ only in packaged, which shows that the packaged check comes before
  // the one for a download address.
  const Case cases[] = {
      {false, "linux", "amd64", "terminal: no download of libghostty-vt.so for linux/amd64"},
      {true, "linux", "amd64", "terminal: libghostty-vt.so is missing from the app: build it with vexa build"},
      // A packaged application never downloads, even with an address.
      {true, "darwin", "arm64", "terminal: libghostty-vt.dylib is missing from the app: build it with vexa build"},
      {false, "windows", "amd64", "terminal: libghostty-vt has no build for windows-amd64"},
  };
  for (const Case& c : cases) {
    packaged = c.packaged;
    places.System = c.system;
    places.Arch = c.arch;
    auto r = Find(kManifest, places);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(logged.empty());

  // Truncated JSON fails in the parse, before a platform or folder is looked at.
  auto bad = Find("{\"libraries\": [", places);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "unexpected end of JSON input");
  // The last case left windows here, which would stop at the missing build before the cache folder
  // matters. Its amd64 and its false packaged are still in force and suit this check.
  places.System = "linux";
  places.CacheHome = [] { return std::string(); };
  EXPECT_TRUE(Find(kManifest, places).error().Message().starts_with("terminal: the user's cache folder is unknown"));
}

TEST_F(Lookup, DownloadsIntoAFolderPerDigest) {
  places.Arch = "arm64";
  std::string want = at("cache/vexa/natives/aaaa/libghostty-vt.so");
  EXPECT_EQ(Find(kManifest, places).value(), want);
  // One entry holds the address, the digest and the target path, so this checks all three
  // arguments of the fetch.
  ASSERT_EQ(fetched, std::vector<std::string>{"https://example.com/vt.so aaaa " + want});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("terminal: downloading https://example.com/vt.so into " +
                           at("cache/vexa/natives/aaaa") + "\n"),
            std::string::npos)
      << logged[0];
  // Present now: used without another fetch.
  EXPECT_EQ(Find(kManifest, places).value(), want);
  EXPECT_EQ(fetched.size(), 1u);

  fail = true;
  std::string other = std::string(kManifest);
  // A new digest means a new folder, natives/cccc instead of natives/aaaa, so the file fetched
  // above is not found and a second fetch is tried.
  other.replace(other.find("aaaa"), 4, "cccc");
  auto r = Find(other, places);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "terminal: downloading libghostty-vt.so: boom");
  EXPECT_EQ(fetched.size(), 2u);
}

// Time moves only through Advance, so the 120-second limit is tested without waiting for it.
TEST_F(Lookup, TheDownloadEndsAtItsTimeLimit) {
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  places.clock = &clock;
  places.scheduler = &sched;
  places.Arch = "arm64";
  std::atomic<bool> waiting = false;
  // A body that keeps arriving until the token stops.
  places.Download = [&](std::stop_token st, const std::string&, const std::string&, const std::string&) -> base::Status {
    waiting = true;
    while (!st.stop_requested()) std::this_thread::yield();
    return base::Err(base::Error("context deadline exceeded"));
  };
  // Starts out holding a value, so an error seen later can only have come from the lookup thread.
  base::Result<std::string> r = std::string();
  std::thread finder([&] { r = Find(kManifest, places); });
  // The fetch runs only after download has set up its deadline, so once waiting is true, time
  // advanced below counts against the limit.
  ASSERT_TRUE(base::testutil::Eventually([&] { return waiting.load(); }));
  // 120 - 1 = 119 seconds: one short of the limit, so the token must not be stopped yet.
  sched.Advance(kDownloadLimit - std::chrono::seconds(1));
  EXPECT_TRUE(r.has_value()) << "still running before the limit";
  sched.Advance(std::chrono::seconds(1));
  // The join makes the thread's write to r visible before it is read below.
  finder.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "terminal: downloading libghostty-vt.so: context deadline exceeded");
}

}  // namespace
}  // namespace vexa::terminal::library

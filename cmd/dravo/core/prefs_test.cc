// The preference file "app.json": bounds on reading, what a save writes, and its modes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {
namespace {

// Both variables point into a temporary directory, so newApp() reads and savePrefs() writes
// app.json there. A test puts the file in place before it calls newApp(), since the values are
// checked straight after. env_ is declared after tmp_ and so is destroyed first, while the
// directory still exists.
class Prefs : public ::testing::Test {
 protected:
  Prefs() : env_({"DRAVO_HOME", "DRAVO_CONFIG"}) {
    env_.Set("DRAVO_HOME", tmp_.path() + "/data");
    env_.Set("DRAVO_CONFIG", tmp_.path() + "/config");
  }
  std::string path() const { return tmp_.path() + "/data/app.json"; }
  // A failed assertion here only returns from this helper; the test itself runs on.
  void write(const std::string& text) {
    std::filesystem::create_directories(tmp_.path() + "/data");
    ASSERT_TRUE(base::WriteFile(path(), text));
  }
  base::testutil::TempDir tmp_{"dravo-prefs"};
  base::testutil::ScopedEnv env_;
};

TEST_F(Prefs, ReadWithinBounds) {
  struct row {
    std::string file;
    // The expected values after reading: 50 is raised to 200 and 900 lowered to 440, while a right
    // width of 0 stays 0 though 100 becomes 200. Absent keys give 268, 0 and 13.
    float sidebar, right, font;
  } rows[] = {
      {R"({"sidebarWidth": 50})", 200, 0, 13},
      {R"({"sidebarWidth": 900, "rightWidth": 1000})", 440, 440, 13},
      {R"({"rightWidth": 0, "fontSize": 15})", 268, 0, 15},
      {R"({"SIDEBARWIDTH": 300, "rightwidth": 100, "unknown": [1, 2]})", 300, 200, 13},
      {"", 268, 0, 13},
  };
  for (const auto& r : rows) {
    // An empty text stands for no file at all, so the one left by the row before must go.
    if (r.file.empty()) {
      std::filesystem::remove(path());
    } else {
      write(r.file);
    }
    auto a = newApp();
    EXPECT_EQ(a->pr.SidebarWidth, r.sidebar) << r.file;
    EXPECT_EQ(a->pr.RightWidth, r.right) << r.file;
    EXPECT_EQ(a->pr.FontSize, r.font) << r.file;
  }
}

TEST_F(Prefs, ABrokenFileKeepsDefaults) {
  write(R"({"selected": "s1", "sidebarWidth": "wide"})");
  auto a = newApp();
  EXPECT_EQ(a->pr.SidebarWidth, 268);
  write("not json");
  a = newApp();
  EXPECT_EQ(a->pr.SidebarWidth, 268);
  EXPECT_EQ(a->selected, "");
}

TEST_F(Prefs, ASaveWritesWhatIsSet) {
  auto a = newApp();
  a->savePrefs();
  // With exceptions off, a missing or malformed file fails the comparison below instead of
  // throwing.
  auto first = nlohmann::json::parse(base::ReadFile(path()).value_or("null"), nullptr, false);
  EXPECT_EQ(first, (nlohmann::json{{"sidebarWidth", 268}, {"fontSize", 13}})) << "defaults, empty keys left out";

  a->selected = "s7";
  a->pr.Collapsed["p1"] = true;
  a->savePrefs();
  std::string text = base::ReadFile(path()).value_or("");
  // The newline and two spaces pin the indented layout, which parsing would not notice.
  EXPECT_NE(text.find("\n  \"selected\": \"s7\""), std::string::npos) << text;
  auto again = newApp();
  EXPECT_EQ(again->selected, "s7");
  EXPECT_EQ(again->pr.Collapsed, (std::map<std::string, bool>{{"p1", true}}));

  struct stat st;
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // This test never calls write(), so the app itself made the directory.
  ASSERT_EQ(::stat((tmp_.path() + "/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(path() + ".tmp"));
}

// A preference file kept elsewhere behind a link stays a link: the save replaces the file it
// leads to, private.
TEST_F(Prefs, ALinkedFileStaysALinkAfterASave) {
  std::filesystem::create_directories(tmp_.path() + "/data");
  std::filesystem::create_directories(tmp_.path() + "/dots");
  const std::string target = tmp_.path() + "/dots/app.json";
  ASSERT_TRUE(base::WriteFile(target, R"({"sidebarWidth": 300})"));
  // The relative target resolves from the link's own directory, data, and so reaches
  // dots/app.json.
  ASSERT_EQ(::symlink("../dots/app.json", path().c_str()), 0);
  auto a = newApp();
  EXPECT_EQ(a->pr.SidebarWidth, 300);
  a->selected = "s3";
  a->savePrefs();
  // Lstat looks at the link itself, where Stat below follows a path to its file.
  auto link = base::Lstat(path());
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->IsSymlink());
  auto saved = nlohmann::json::parse(base::ReadFile(target).value_or("null"), nullptr, false);
  EXPECT_EQ(saved.value("selected", ""), "s3");
  EXPECT_EQ(base::Stat(target)->Perm(), 0600u);
}

}  // namespace
}  // namespace dravo::app

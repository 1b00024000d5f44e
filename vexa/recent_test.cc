#include "vexa/recent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/app_file.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"

namespace vexa {
namespace {

using base::testutil::TempDir;

size_t filesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(VexaAppFile, WriteIsAllOrNothing) {
  TempDir dir;
  std::string path = dir.path() + "/state.json";
  auto write = [](std::string text) {
    return [text](int fd) -> base::Status {
      if (base::WriteAllFd(fd, text) != 0) return base::Err("write failed");
      return base::Ok();
    };
  };
  ASSERT_TRUE(writeAppFile(path, write("one")));
  EXPECT_EQ(base::Stat(path)->Perm(), 0600u) << "private, not 0666 less the mask";
  // A writer that fails leaves the target as it was and no temporary file behind.
  auto st = writeAppFile(path, [](int) -> base::Status { return base::Err("disk full"); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "disk full");
  EXPECT_EQ(*base::ReadFile(path), "one");
  EXPECT_EQ(filesIn(dir.path()), 1u);
  // A failure with no file there yet leaves no file at all.
  EXPECT_FALSE(writeAppFile(dir.path() + "/new.json", [](int) -> base::Status { return base::Err("no"); }));
  EXPECT_FALSE(base::FileExists(dir.path() + "/new.json"));
  EXPECT_EQ(filesIn(dir.path()), 1u);

  // Ten taken temporary names in a row: the sibling cannot be made.
  setSiblingRandom([] { return std::string("AAAAAAAAXYZ"); });
  std::ofstream(dir.path() + "/.state.json.AAAAAAAA.tmp") << "";
  auto taken = writeAppFile(path, write("two"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().Message(), "vexa: cannot create a temporary file next to " + path);
  setSiblingRandom(nullptr);
  EXPECT_TRUE(writeAppFile(path, write("two")));
  EXPECT_EQ(*base::ReadFile(path), "two");
}

TEST(VexaRecentChild, DISABLED_MenusAndClearing) {
  TempDir dir;
  App().SetPath("userData", dir.path());
  std::string kept = dir.path() + "/kept.txt", gone = dir.path() + "/gone.txt";
  std::ofstream(kept) << "x";
  testing::runApp([&](headless::Backend& hb) {
    // Nothing yet: only the disabled clear item, without a separator.
    auto items = recentMenuItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Label, "Clear Menu");
    EXPECT_TRUE(items[0]->Disabled);

    // A deleted document is not shown, but stays in the file.
    ASSERT_TRUE(setRecentDocumentsForTest({gone, kept}));
    EXPECT_EQ(App().RecentDocuments(), (std::vector<std::string>{kept}));
    items = recentMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->Label, "kept.txt");
    EXPECT_EQ(items[0]->ToolTip, kept);
    EXPECT_EQ(items[1]->Type, "separator");
    EXPECT_FALSE(items[2]->Disabled);
    EXPECT_EQ(*base::ReadFile(dir.path() + "/recent-documents.json"), "[\"" + gone + "\",\"" + kept + "\"]");

    // Choosing an entry opens it (no document system: the open-file event).
    std::vector<std::string> opened;
    App().OnOpenFile([&](const std::string& p) { opened.push_back(p); });
    items[0]->Click(*items[0], nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{kept}));

    // An "openRecent" item deep in a window menu is found and rebuilt after every save.
    MenuItem recentItem;
    recentItem.Role = "openRecent";
    MenuItem file;
    file.Label = "File";
    auto r = NewItem(std::move(recentItem));
    file.Submenu = std::vector<MenuItemPtr>{r};
    auto w = NewWindow({});
    w->SetMenu(NewMenu({NewItem(std::move(file))}));
    ASSERT_TRUE(r->subMenu());
    ASSERT_TRUE(App().ClearRecentDocuments());
    hb.Settle();
    auto sub = r->subMenu()->Items();
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_TRUE(sub[0]->Disabled);
    EXPECT_EQ(*base::ReadFile(dir.path() + "/recent-documents.json"), "[]");
    EXPECT_EQ(hb.Log().Count("ClearRecentDocuments"), 1u);
    EXPECT_EQ(base::Stat(dir.path() + "/recent-documents.json")->Perm(), 0600u);
  });
}
TEST(VexaRecent, MenusAndClearing) { testing::expectChild("VexaRecent", "MenusAndClearing"); }

}  // namespace
}  // namespace vexa

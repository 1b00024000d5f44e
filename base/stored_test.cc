#include "base/stored.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace base {
namespace {

class StoredTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeSetAside(); }
  void TearDown() override { TakeSetAside(); }
  std::string path(const std::string& name) const { return tmp_.path() + "/" + name; }
  testutil::TempDir tmp_{"stored_test"};
};

// A file goes aside under a free name each time; earlier copies keep their bytes.
TEST_F(StoredTest, KeepAsidePicksAFreeName) {
  const std::string p = path("app.json");
  for (const char* bytes : {"first", "second", "third"}) {
    ASSERT_TRUE(WriteFile(p, bytes));
    ASSERT_TRUE(KeepAside(p));
  }
  EXPECT_FALSE(FileExists(p));
  EXPECT_EQ(ReadFile(p + ".unreadable").value_or(""), "first");
  EXPECT_EQ(ReadFile(p + ".unreadable-2").value_or(""), "second");
  EXPECT_EQ(ReadFile(p + ".unreadable-3").value_or(""), "third");
}

// Through a link, the file it leads to is copied aside and both link and file stay, so that
// the next write goes through the link; a pipe is not moved.
TEST_F(StoredTest, KeepAsideCopiesThroughALinkAndLeavesAPipe) {
  ASSERT_TRUE(MkdirAll(path("elsewhere"), 0700));
  const std::string target = path("elsewhere/mine.json"), link = path("app.json");
  ASSERT_TRUE(WriteFile(target, "{broken"));
  ASSERT_EQ(::symlink("elsewhere/mine.json", link.c_str()), 0);
  auto kept = KeepAside(link);
  ASSERT_TRUE(kept) << kept.error().Message();
  EXPECT_EQ(*kept, link + ".unreadable");
  EXPECT_EQ(ReadFile(*kept).value_or(""), "{broken");
  EXPECT_TRUE(Lstat(link)->IsSymlink());
  EXPECT_EQ(ReadFile(target).value_or(""), "{broken");

  const std::string pipe = path("pipe.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto left = KeepAside(pipe);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().Message(), pipe + " is not a regular file");
  EXPECT_FALSE(FileExists(pipe + ".unreadable"));
}

// Bytes its reader cannot use go aside and are recorded for the app; a missing file is none;
// what cannot be moved is recorded once however often it is read.
TEST_F(StoredTest, StoredFileSetsAsideWhatItsReaderCannotUse) {
  const std::string p = path("state.json");
  StoredFile none(p, 1024);
  EXPECT_FALSE(none.Read());
  EXPECT_TRUE(none.MayReplace());
  EXPECT_TRUE(TakeSetAside().empty());

  ASSERT_TRUE(WriteFile(p, "garbage"));
  StoredFile f(p, 1024);
  ASSERT_EQ(f.Read().value_or(""), "garbage");
  f.Unreadable(Error("not json"));
  EXPECT_TRUE(f.MayReplace());
  auto said = TakeSetAside();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].path, p);
  EXPECT_EQ(said[0].kept, p + ".unreadable");
  EXPECT_EQ(said[0].why, "not json");
  EXPECT_EQ(ReadFile(p + ".unreadable").value_or(""), "garbage");
  EXPECT_FALSE(FileExists(p));

  // Larger than the reader takes: aside at once, unread.
  ASSERT_TRUE(WriteFile(p, std::string(2048, 'x')));
  EXPECT_FALSE(StoredFile(p, 1024).Read());
  said = TakeSetAside();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].kept, p + ".unreadable-2");

  const std::string dir = path("folder.json");
  ASSERT_TRUE(MkdirAll(dir, 0700));
  for (int i = 0; i < 3; i++) {
    StoredFile d(dir, 1024);
    EXPECT_FALSE(d.Read());
    EXPECT_FALSE(d.MayReplace());
  }
  said = TakeSetAside();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].kept.empty());
  EXPECT_TRUE(IsDir(dir));
}

// A file another writer put in the place after the read is not the one that was unreadable.
TEST_F(StoredTest, AFileWrittenSinceTheReadStays) {
  const std::string p = path("state.json");
  ASSERT_TRUE(WriteFile(p, "garbage"));
  StoredFile f(p, 1024);
  ASSERT_TRUE(f.Read());
  ASSERT_TRUE(WritePrivateFile(p, "{\"good\":true}"));
  f.Unreadable(Error("not json"));
  EXPECT_FALSE(f.MayReplace());
  EXPECT_TRUE(TakeSetAside().empty());
  EXPECT_EQ(ReadFile(p).value_or(""), "{\"good\":true}");
}

}  // namespace
}  // namespace base

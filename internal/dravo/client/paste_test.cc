// Pasted files: names, limits, the private folder and the clean-up.
#include "internal/dravo/client/paste.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/localfs.h"

namespace dravo::client {
namespace {

class Paste : public ::testing::Test {
 protected:
  // With the runtime variable unset and TMPDIR inside the test's own folder, pasteFolder always
  // lands under own_ unless a test sets the variable again.
  Paste() : env_({"TMPDIR", "XDG_RUNTIME_DIR"}) {
    env_.Set("TMPDIR", tmp_.path());
    env_.Unset("XDG_RUNTIME_DIR");
    // Has to match the name pasteFolder builds; the tests look for their files under this path.
    own_ = tmp_.path() + "/nuvi-" + std::to_string(::getuid());
  }
  base::Result<PasteFile> paste(std::string name, std::string data) {
    return pasteFile({.Name = std::move(name), .Data = {std::move(data)}});
  }
  // Sets the times back by whole days. A failed ASSERT here leaves only this helper, and the
  // calling test runs on.
  void age(const std::string& path, int days) {
    auto t = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    // The two entries are access and modification time; prune looks at the second.
    struct timespec ts[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
  }

  base::testutil::TempDir tmp_{"dravo-paste"};
  base::testutil::ScopedEnv env_;
  std::string own_;
};

// Backslashes count as separators, so a Windows path gives its last part. "///" cleans to "/",
// which leaves an empty name and so "pasted". In "a:b*?.png" three characters are replaced one for
// one, giving "a_b__.png".
TEST(PasteName, MadeSafe) {
  struct {
    const char* in;
    std::string want;
  } cases[] = {
      {"C:\\Users\\me\\photo.png", "photo.png"},
      {"a:b*?.png", "a_b__.png"},
      {"", "pasted"},
      {"..", "pasted"},
      {".", "pasted"},
      {"///", "pasted"},
      {"dir/../../etc/passwd", "passwd"},
      {"tab\there.png", "tab_here.png"},
      {"q\"<>|.txt", "q____.txt"},
      {"plain name.txt", "plain name.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(pasteName(c.in), c.want) << c.in;
}

// The first case holds only letters, digits and kept characters and comes back unchanged; each of
// the others has a character outside that set or is empty.
TEST(PasteName, ShellQuote) {
  struct {
    const char* in;
    std::string want;
  } cases[] = {
      {"/tmp/nuvi-0/paste/20260101-101010-42/photo.png",
       "/tmp/nuvi-0/paste/20260101-101010-42/photo.png"},
      {"/p/my photo.png", "'/p/my photo.png'"},
      {"/p/it's.png", "'/p/it'\\''s.png'"},
      {"/p/$(rm -rf ~);`x`&.png", "'/p/$(rm -rf ~);`x`&.png'"},
      {"", "''"},
      {"=ls", "'=ls'"},  // zsh would expand a leading "="
      {"/p/*.png", "'/p/*.png'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shellQuote(c.in), c.want) << c.in;
}

// What a shell makes of a quoted path is the path itself, whatever it holds.
TEST(PasteName, ShellQuoteSurvivesTheShell) {
  for (const char* p : {"/p/plain.png", "/p/my photo.png", "/p/it's.png", "/p/$(touch x);`y`&|<>.png",
                        "/p/*?[a].png", "~/home.png", "/p/\"q\"\\b.png", "/p/new\nline", "-n",
                        "/p/\xc3\xa9t\xc3\xa9.png", ""}) {
    base::ProcessSpec sh;
    // printf %s adds no newline, so the output can be compared with the path byte for byte. The
    // path stands after the format, so "-n" is printed and not read as an option.
    sh.argv = {"/bin/sh", "-c", "printf %s " + shellQuote(p)};
    auto r = base::RunProcess(sh);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->stdout_data, p) << shellQuote(p);
  }
}

TEST_F(Paste, StoresPrivatelyInStampedFolder) {
  auto r = paste("C:\\Users\\me\\photo.png", "\x89PNG data");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  std::string folder = base::filepath::Dir(r->Path);
  EXPECT_EQ(base::filepath::Dir(folder), own_ + "/paste");
  EXPECT_EQ(r->Path, folder + "/photo.png");
  // The part after the last slash is the stamp: eight digits of date, six of time and the random
  // number. regex_match needs the whole name to fit.
  std::string stamp = folder.substr(folder.rfind('/') + 1);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{8}-\d{6}-\d+)"))) << stamp;
  EXPECT_EQ(*base::ReadFile(r->Path), "\x89PNG data");
  EXPECT_EQ(base::Stat(r->Path)->Perm(), 0600u);
  EXPECT_EQ(base::Stat(folder)->Perm(), 0700u);
  EXPECT_EQ(base::Stat(own_)->Perm(), 0700u);
  EXPECT_EQ(base::Stat(own_ + "/paste")->Perm(), 0700u);
  // Two pastes of one name in the same second get folders of their own.
  auto again = paste("photo.png", "other");
  ASSERT_TRUE(again.has_value());
  // The stamps may be equal within one second, so the random number, or a retry when the folder
  // exists, keeps the paths apart.
  EXPECT_NE(again->Path, r->Path);
  EXPECT_EQ(*base::ReadFile(r->Path), "\x89PNG data");
}

TEST_F(Paste, FailedWriteLeavesNothing) {
  // The name is 304 bytes, over the 255 that common file systems allow, and pasteName does not
  // shorten it. The stamped folder is therefore made before open fails, which is the case where
  // pasteFile has to remove it again.
  auto r = paste(std::string(300, 'n') + ".png", "x");
  ASSERT_FALSE(r.has_value());
  // The paste folder itself stays after the failure, so it can be listed and must be empty.
  auto left = fsList({.Dir = own_ + "/paste", .Hidden = true});
  ASSERT_TRUE(left.has_value()) << left.error().Message();
  EXPECT_TRUE(left->Entries.empty());
}

TEST_F(Paste, SizeLimit) {
  // Exactly kPasteMax bytes are accepted, since pasteFile refuses only a larger size; the one byte
  // added below crosses the limit.
  std::string data(static_cast<size_t>(kPasteMax), 'a');
  auto ok = paste("big.bin", data);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(base::Stat(ok->Path)->size, kPasteMax);
  data.push_back('a');
  auto over = paste("bigger.bin", std::move(data));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Message(), "a pasted file is at most 32 MB");
}

TEST_F(Paste, RuntimeFolderWhenItExists) {
  std::string run = tmp_.path() + "/run";
  // The variable names a folder that does not exist yet, so the first paste falls back to TMPDIR.
  // Once the folder is made, the second paste uses it without any change to the environment,
  // because pasteFolder checks again on each call.
  env_.Set("XDG_RUNTIME_DIR", run);
  auto missing = paste("a.txt", "x");
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->Path.starts_with(own_ + "/paste/")) << missing->Path;
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  auto there = paste("a.txt", "x");
  ASSERT_TRUE(there.has_value());
  EXPECT_TRUE(there->Path.starts_with(run + "/nuvi/paste/")) << there->Path;
}

TEST_F(Paste, FolderMustBeYoursAlone) {
  // Too open: closed and used.
  ASSERT_EQ(::mkdir(own_.c_str(), 0755), 0);
  // The umask can take bits away from the mode given to mkdir, so chmod sets 0755 for certain.
  ASSERT_EQ(::chmod(own_.c_str(), 0755), 0);
  ASSERT_TRUE(paste("a", "x").has_value());
  EXPECT_EQ(base::Stat(own_)->Perm(), 0700u);
  // Clears the path so that a link of the same name can take its place.
  ASSERT_TRUE(removeTree(own_).has_value());

  // A link, even to a private folder of this user.
  std::string elsewhere = tmp_.path() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), own_.c_str()), 0);
  auto linked = paste("a", "x");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().Message(), "the directory for pasted files is not yours alone: " + own_);
  ASSERT_EQ(::unlink(own_.c_str()), 0);

  // Its "paste" folder as a link is refused as well, and nothing lands behind it.
  ASSERT_EQ(::mkdir(own_.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (own_ + "/paste").c_str()), 0);
  auto inner = paste("a", "x");
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().Message(),
            "the directory for pasted files is not yours alone: " + own_ + "/paste");
  // Looks behind the link: the refusal has to come before any stamped folder is made there.
  auto left = fsList({.Dir = elsewhere, .Hidden = true});
  ASSERT_TRUE(left.has_value());
  EXPECT_TRUE(left->Entries.empty());
  ASSERT_EQ(::unlink((own_ + "/paste").c_str()), 0);

  // Owned by someone else (the tests may run as root, which can hand it over).
  if (::getuid() == 0) {
    // Giving a folder to another user needs root, and the refusal follows because the owner no
    // longer equals getuid().
    ASSERT_EQ(::chown(own_.c_str(), 4242, 4242), 0);
    auto other = paste("a", "x");
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().Message(), "the directory for pasted files is not yours alone: " + own_);
  }
  struct stat st{};
  // A hand-filled stat lets the owner check be tested both ways without root.
  st.st_uid = ::getuid();
  EXPECT_TRUE(ownedByUser(st));
  st.st_uid = ::getuid() + 1;
  EXPECT_FALSE(ownedByUser(st));
}

TEST_F(Paste, OldPastesRemovedByTheNext) {
  auto first = paste("old.txt", "o");
  auto second = paste("recent.txt", "r");
  ASSERT_TRUE(first.has_value() && second.has_value());
  std::string oldFolder = base::filepath::Dir(first->Path);
  std::string recentFolder = base::filepath::Dir(second->Path);
  age(first->Path, 8);
  // prune judges the entry directly under "paste", so the folder's time decides and not that of
  // the file in it. With seven days kept, eight days is removed and six stays.
  age(oldFolder, 8);
  age(second->Path, 6);
  age(recentFolder, 6);
  // A plain file lying directly in the folder is cleared by age as well, not only stamped folders.
  std::string stray = own_ + "/paste/stray";
  ASSERT_TRUE(base::WriteFile(stray, "s").has_value());
  age(stray, 9);
  // The clean-up runs only as part of a paste, so a third one is needed to set it off.
  ASSERT_TRUE(paste("new.txt", "n").has_value());
  EXPECT_FALSE(base::FileExists(oldFolder));
  EXPECT_FALSE(base::FileExists(stray));
  EXPECT_TRUE(base::FileExists(second->Path));
}

}  // namespace
}  // namespace dravo::client

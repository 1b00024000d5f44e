/*
 * Runs Load and download against a loopback HTTP server and a temporary folder. The passing of
 * days is played by setting a cached file's time back, since that time decides whether the server
 * is asked at all. The tests then compare the returned text with the server's request log, which
 * tells an unused server from a conditional or a plain request.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/adblock/lists.h"

namespace dravo::adblock {
namespace {

using namespace std::chrono_literals;

// A loopback list server that logs what it was asked.
struct ListServer {
  base::http::testing::Server server{false};
  // Guards log, which the handler appends to on a server thread while the test reads it through
  // requests().
  std::mutex mu;
  std::vector<std::string> log;  // path, then " since" when it was a conditional request
  std::string body = "[Adblock Plus 2.0]\n||ads.example^\n";
  int status = 200;

  ListServer() {
    // The pattern takes any path, so a test may name its lists freely. The handler keeps a pointer
    // to this object, which must stay in place while the server runs.
    server.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      log.push_back(req.path + (req.has_header("If-Modified-Since") ? " since" : ""));
      res.status = status;
      if (status == 200) res.set_content(body, "text/plain");
    });
    server.start();
  }
  // Returns a copy made under the lock, so the result can be compared while the server goes on
  // running.
  std::vector<std::string> requests() {
    std::lock_guard lock(mu);
    return log;
  }
  Source source(const std::string& id, const std::string& path) { return {id, id, server.url(path)}; }
};

// Sets access and modification time alike to h before now. With kFresh at 7 days, 6 * 24h leaves a
// copy fresh and 8 * 24h makes it stale.
void age(const std::string& path, std::chrono::hours h) {
  auto t = std::chrono::system_clock::now() - h;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  struct timespec ts[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// The cast cuts to whole hours, so a file written 59 minutes ago has age 0h and passes a check for
// less than 1h.
std::chrono::hours ageOf(const std::string& path) {
  return std::chrono::duration_cast<std::chrono::hours>(std::chrono::system_clock::now() - base::Stat(path)->mtime);
}

TEST(File, Names) {
  EXPECT_EQ(file(*Find("easylist")), "easylist.txt");
  auto byURL = Find("https://lists.example.org/mine.txt");
  std::string name = file(*byURL);
  EXPECT_EQ(name.size(), 4 + 16 + 4u);
  EXPECT_TRUE(name.starts_with("url-") && name.ends_with(".txt")) << name;
  // The search starts behind "url-", so the first character that is no lower-case hex digit must
  // be the dot at 4 + 16 = 20.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 4), 20u) << name;
  // FNV-1a of "a" is af63dc4c8601ec8c.
  EXPECT_EQ(file({"a", "a", "a"}), "url-af63dc4c8601ec8c.txt");
}

TEST(Load, FreshStaleAndNotModified) {
  ListServer srv;
  base::testutil::TempDir dir;
  std::string folder = dir.path() + "/cache/adblock";
  Source a = srv.source("a", "/a.txt");

  auto got = Load({}, folder, {a});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, std::vector<std::string>{srv.body});
  EXPECT_EQ(srv.requests(), std::vector<std::string>{"/a.txt"});
  EXPECT_EQ(base::Stat(folder)->Perm(), 0700u);
  std::string path = folder + "/a.txt";

  // Six days is within kFresh: the changed body must stay unseen and the log must not grow.
  age(path, 6 * 24h);
  srv.body = "! changed\n";
  got = Load({}, folder, {a});
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], "[Adblock Plus 2.0]\n||ads.example^\n");
  EXPECT_EQ(srv.requests().size(), 1u);

  // Eight days is past kFresh, so a conditional request goes out. The 304 brings no body; the text
  // comes from the old copy, whose time is renewed.
  age(path, 8 * 24h);
  srv.status = 304;
  got = Load({}, folder, {a});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)[0], "[Adblock Plus 2.0]\n||ads.example^\n");
  EXPECT_EQ(srv.requests(), (std::vector<std::string>{"/a.txt", "/a.txt since"}));
  EXPECT_LT(ageOf(path), 1h);

  age(path, 8 * 24h);
  srv.status = 200;
  got = Load({}, folder, {a});
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], "! changed\n");
  EXPECT_LT(ageOf(path), 1h);
}

TEST(Load, RefusedBodiesKeepTheOldCopy) {
  ListServer srv;
  base::testutil::TempDir dir;
  Source a = srv.source("a", "/a.txt");
  ASSERT_TRUE(Load({}, dir.path(), {a}));
  age(dir.path() + "/a.txt", 8 * 24h);
  // Leading blanks and a lower-case doctype must not hide that this is an HTML page, even though
  // it arrives with status 200.
  srv.body = "  <!doctype html><html>blocked</html>";
  auto st = download({}, a.URL, dir.path() + "/a.txt", std::nullopt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), a.URL + " is no filter list");
  srv.status = 500;
  st = download({}, a.URL, dir.path() + "/a.txt", std::nullopt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), a.URL + ": 500 Internal Server Error");

  // The copy is still eight days old and the server still answers 500, so Load has to fall back on
  // the old text.
  auto got = Load({}, dir.path(), {a});
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], "[Adblock Plus 2.0]\n||ads.example^\n");
  // No temporary files are left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) entries++;
  EXPECT_EQ(entries, 1u);
}

TEST(Load, NoNetwork) {
  base::testutil::TempDir dir;
  // A loopback port nothing listens on.
  std::string down;
  {
    ListServer gone;
    // The address is taken while the server lives; it is destroyed at the end of the block, which
    // leaves the port closed.
    down = gone.server.url("");
  }
  std::vector<Source> lists = {{"easylist", "EasyList", down + "/easylist.txt"},
                               {"easyprivacy", "EasyPrivacy", down + "/easyprivacy.txt"}};
  auto got = Load({}, dir.path(), lists);
  ASSERT_FALSE(got);
  std::string msg = got.error().Message();
  // The message has one line per failed list, in the sources' order; the last check rules out a
  // third line.
  auto nl = msg.find('\n');
  ASSERT_NE(nl, std::string::npos) << msg;
  EXPECT_TRUE(msg.starts_with("easylist: ")) << msg;
  EXPECT_TRUE(msg.substr(nl + 1).starts_with("easyprivacy: ")) << msg;
  EXPECT_EQ(msg.find('\n', nl + 1), std::string::npos) << msg;

  // One cached list is enough.
  ASSERT_TRUE(base::WriteFile(dir.path() + "/easyprivacy.txt", "! old\n"));
  age(dir.path() + "/easyprivacy.txt", 30 * 24h);
  got = Load({}, dir.path(), lists);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, std::vector<std::string>{"! old\n"});

  // No sources means nothing could fail, so the result is an empty success.
  got = Load({}, dir.path(), {});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST(Load, LongListsAreCut) {
  ListServer srv;
  // The body is 6 bytes over the limit. A cut list counts as a success, not as a failed download.
  srv.body = "! big\n" + std::string(kMaxListBytes, 'x');
  base::testutil::TempDir dir;
  auto got = Load({}, dir.path(), {srv.source("big", "/big.txt")});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)[0].size(), kMaxListBytes);
}

TEST(Load, FolderThatCannotBeMade) {
  base::testutil::TempDir dir;
  ASSERT_TRUE(base::WriteFile(dir.path() + "/file", "x"));
  // A regular file stands where a parent folder is needed, so the error must name that and not a
  // failed download.
  auto got = Load({}, dir.path() + "/file/adblock", {{"a", "a", "http://127.0.0.1:1/a"}});
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().Message().find("not a directory"), std::string::npos) << got.error().Message();
}

}  // namespace
}  // namespace dravo::adblock

/*
 * Runs the download code against a local test server whose failures, body and timing each test
 * sets through Fixture. The fixture replaces the global sleepFor, so back-off waits are recorded
 * instead of slept, and its destructor puts the old function back. Tests that replace waiting or
 * renameFile restore them by hand. One test starts this same binary again as a second process to
 * contend for the lock.
 */
#include "vexa/internal/download/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "base/sha256.h"
#include "base/testutil/testutil.h"

namespace vexa::download {
namespace {

namespace fs = std::filesystem;
using base::testutil::TempDir;

const std::string payload = "the emulator library";

struct Fixture {
  Fixture() {
    // Requests are counted from 1, so failFirst = 3 fails requests 1 to 3 and answers the fourth
    // with body.
    s.routes().Get("/lib", [this](const httplib::Request&, httplib::Response& r) {
      int n = ++requests;
      if (n <= failFirst) {
        r.status = failCode;
        return;
      }
      // Held until the other party of a shared download has found the lock taken.
      if (!holdUntil.empty()) base::testutil::Eventually([&] { return fs::exists(holdUntil); });
      r.set_content(body, "application/octet-stream");
    });
    s.start();
    savedSleep = sleepFor;
    // Returns at once, following sleepFor's contract of false when stopped. onWait runs before the
    // token is read, so a stop requested inside it already ends this same wait.
    sleepFor = [this](std::chrono::milliseconds d, std::stop_token st) {
      waits.push_back(d);
      if (onWait) onWait();
      return !st.stop_requested();
    };
  }
  ~Fixture() { sleepFor = savedSleep; }
  File file() const {
    File f;
    f.URL = s.url("/lib");
    // The digest is that of payload, not of body, so a test that changes body must set SHA256
    // itself to match.
    f.SHA256 = base::Sha256Hex(payload);
    f.Client = s.client();
    return f;
  }
  base::http::testing::Server s;
  std::atomic<int> requests{0};
  int failFirst = 0;
  int failCode = 503;
  std::string body = payload;
  std::string holdUntil;
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> onWait;
  std::function<bool(std::chrono::milliseconds, std::stop_token)> savedSleep;
};

using namespace std::chrono_literals;

TEST(Download, RetriesTransientStatusesWithBackoff) {
  TempDir dir;
  {
    Fixture f;
    // Three failures use up all three waits, and the fourth and last attempt succeeds.
    f.failFirst = 3;
    auto r = Cached({}, f.file(), dir.path() + "/lib.so");
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(f.requests, 4);
    EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
    EXPECT_EQ(base::ReadFile(dir.path() + "/lib.so").value(), payload);
    struct stat st;
    ASSERT_EQ(::stat((dir.path() + "/lib.so").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
  {
    Fixture f;
    // One failure more than the waits can cover: the fourth attempt's error is returned and no
    // fifth request is made.
    f.failFirst = 4;
    auto r = Get({}, f.file(), dir.path() + "/x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "GET " + f.file().URL + ": 503 Service Unavailable");
    EXPECT_EQ(f.requests, 4);
  }
  {
    Fixture f;
    f.failFirst = 1;
    f.failCode = 404;
    auto r = Get({}, f.file(), dir.path() + "/x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(f.requests, 1) << "a 404 is not retried";
    EXPECT_TRUE(f.waits.empty());
  }
  {
    // Cancelled during a back-off: the previous attempt's error at once.
    Fixture f;
    f.failFirst = 10;
    std::stop_source stop;
    // The stop comes after the first 503, during the first wait, so the error must still be the
    // 503 and the server must see a single request.
    f.onWait = [&] { stop.request_stop(); };
    auto r = Get(stop.get_token(), f.file(), dir.path() + "/x");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().Message().find("503"), std::string::npos);
    EXPECT_EQ(f.requests, 1);
  }
}

// The last case has neither a code nor a known type, like the digest mismatch attempt reports, and
// must fall through to false.
TEST(Download, TransientClasses) {
  struct Case {
    base::Error err;
    bool want;
  };
  for (const auto& c : std::vector<Case>{
           {base::Error::Make<StatusError>("u", 500, "500"), true},
           {base::Error::Make<StatusError>("u", 408, "408"), true},
           {base::Error::Make<StatusError>("u", 429, "429"), true},
           {base::Error::Make<StatusError>("u", 403, "403"), false},
           {base::Error("x", std::string(base::http::kTimeout)), false},
           {base::Error("x", std::string(base::http::kNoSuchHost)), false},
           {base::Error("x", std::string(base::http::kNetwork)), true},
           {base::Error("x", std::string(base::http::kUnexpectedEOF)), true},
           {base::Error("context canceled", "canceled"), false},
           {base::Error("x has the SHA-256 a, not b"), false},
       }) {
    EXPECT_EQ(transient(c.err), c.want) << c.err.Message();
  }
}

TEST(Download, TheDigestDecides) {
  TempDir dir;
  Fixture f;
  std::string target = dir.path() + "/lib.so";
  ASSERT_TRUE(base::WriteFile(target, payload).has_value());
  // Already in place: no request and no temporary file.
  ASSERT_TRUE(Cached({}, f.file(), target).has_value());
  EXPECT_EQ(f.requests, 0);
  // The folder also holds the .lock file that Cached creates, so only names with the temporary
  // prefix are looked for.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".download-"));
  }
  // An upper-case digest never matches: a download that then fails its own check.
  File upper = f.file();
  for (char& c : upper.SHA256) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto r = Cached({}, upper, target);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("has the SHA-256 " + base::Sha256Hex(payload) + ", not " + upper.SHA256),
            std::string::npos);
  // The first Cached call made no request, so this one belongs to the upper-case digest alone.
  EXPECT_EQ(f.requests, 1) << "a digest mismatch is not retried";
}

TEST(Download, ABodyPastTheLimitIsCut) {
  TempDir dir;
  Fixture f;
  f.body = std::string(size_t(maxSize) + 1, 'a');
  File file = f.file();
  // The digest of the whole body, so the cut alone makes the comparison fail.
  file.SHA256 = base::Sha256Hex(f.body);
  int64_t told = 0, seen = 0;
  file.Progress = [&](int64_t length) -> Writer {
    told = length;
    return [&](std::string_view b) { seen += int64_t(b.size()); };
  };
  auto r = Get({}, file, dir.path() + "/big");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("has the SHA-256"), std::string::npos);
  // The writer factory is told the length the server announced, 67108865, while the writer
  // receives just the 67108864 bytes below the limit. A second attempt would have doubled seen, so
  // this also shows there was none.
  EXPECT_EQ(told, maxSize + 1);
  EXPECT_EQ(seen, maxSize);
}

// The body of the second process in the test below. GoogleTest skips DISABLED_ names in a normal
// run, and this one needs the DOWNLOAD_ variables its parent sets.
TEST(Download, DISABLED_SharedDownloadChild) {
  File f;
  f.URL = std::getenv("DOWNLOAD_URL");
  f.SHA256 = base::Sha256Hex(payload);
  base::http::Options o;
  o.caFile = std::getenv("DOWNLOAD_CA");
  f.Client = o;
  waiting = [](const std::string&) { (void)base::WriteFile(std::getenv("DOWNLOAD_MARK"), ""); };
  // The exit code is how the parent learns of a failure.
  if (!Cached({}, f, std::getenv("DOWNLOAD_TARGET"))) std::_Exit(1);
}

TEST(Download, TwoProcessesShareOneDownload) {
  TempDir dir;
  Fixture f;
  // Whichever process takes the lock first is answered only once the other has found it
  // taken, so the two really meet at the lock.
  std::string mark = dir.path() + "/waited";
  // Without the hold, one process could finish before the other reached the lock, and the mark
  // would never be written. Either may win: the loser's waiting writes the mark, and the server in
  // this process then answers the winner.
  f.holdUntil = mark;
  auto savedWaiting = waiting;
  waiting = [&](const std::string&) { (void)base::WriteFile(mark, ""); };
  std::string target = dir.path() + "/lib.so";
  int child = -1;
  // The child runs on its own thread because both sides must be inside Cached at the same time.
  std::thread other([&] {
    child = base::testutil::RunSelf("Download.DISABLED_SharedDownloadChild",
                                    {"DOWNLOAD_URL=" + f.file().URL, "DOWNLOAD_CA=" + f.s.caFile(), "DOWNLOAD_TARGET=" + target,
                                     "DOWNLOAD_MARK=" + mark});
  });
  auto r = Cached({}, f.file(), target);
  other.join();
  // Restored before the first ASSERT, which would leave the function early and keep a callback
  // that refers to locals.
  waiting = savedWaiting;
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(child, 0);
  EXPECT_TRUE(fs::exists(mark)) << "one of the two found the lock taken";
  EXPECT_EQ(f.requests, 1) << "the second waits on the lock and finds the file in place";
}

TEST(Download, ARenameFailureIsForgivenOnlyForTheRightContent) {
  TempDir dir;
  Fixture f;
  auto saved = renameFile;
  std::string target = dir.path() + "/lib.so";
  renameFile = [&](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  // Nothing is at the target yet, so the digest check after the failed rename finds no file and
  // the error stands.
  auto r = Cached({}, f.file(), target);
  EXPECT_FALSE(r.has_value());
  renameFile = [&](const char* from, const char*) {
    // Another writer put the right content in place meanwhile.
    base::WriteFile(target, payload);
    ::unlink(from);
    // Set last, since the calls above may change errno.
    errno = EXDEV;
    return -1;
  };
  EXPECT_TRUE(Cached({}, f.file(), target).has_value());
  // Reached even when a check fails, because the checks above are EXPECT and do not return.
  renameFile = saved;
}

}  // namespace
}  // namespace vexa::download

/*
 * Runs the update path against temporary folders, with packages signed by test keys and served
 * from memory. Install lays out an installed version 1.0 and offers a fetch that records each
 * address; tests alter its manifest or served bytes, then look at the error, the work folders and
 * the staged helper. Staging really starts a helper that waits for the test process, so Install
 * calls dropPending when it is destroyed. The swap itself is tried with a forked process in place
 * of the application, and httpGet with a local server.
 */
#include "vexa/update.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "base/log.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/update/testpack_test.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using base::testutil::TempDir;
using update::testing::KeyPair;
using update::testing::StringReader;
using update::testing::tarGz;

// An installed application folder and a place that serves packages.
struct Install {
  Install() {
    fs::create_directories(target);
    base::WriteFile(target + "/" + appVersionFile, "1.0\n");
    // The name is that of the running test program, because stageBundle looks for the running
    // executable's name in the new folder.
    base::WriteFile(target + "/" + executableName(), "old program");
  }
  // Runs before the members are destroyed, so the helper is dead before TempDir removes the folder
  // it works in. A helper left over would swap once the tests end.
  ~Install() { dropPending(); }
  // The lambda holds this, so the getter must not outlive the Install. An address is recorded
  // before the lookup, so failed fetches count too.
  update::Getter fetch() {
    return [this](std::stop_token, const std::string& url) -> base::Result<std::unique_ptr<update::Reader>> {
      fetched.push_back(url);
      auto it = served.find(url);
      if (it == served.end()) return base::Err(base::Error("GET " + url + ": 404 Not Found"));
      return std::unique_ptr<update::Reader>(std::make_unique<StringReader>(it->second));
    };
  }
  // A full package holding one application folder of `version`.
  std::string package(const std::string& version, bool extra = false) {
    std::vector<update::testing::TarEntry> e = {{"Nuvi/" + std::string(appVersionFile), '0', version + "\n"},
                                                {"Nuvi/" + executableName(), '0', "new program", 0755}};
    if (extra) e.push_back({"Other/x", '0', "x"});
    return tarGz(e);
  }
  // Size and signature fit pkg exactly and the package is served at once; tests then spoil one of
  // them. Deltas are left unset.
  update::Manifest manifest(const std::string& version, const std::string& pkg) {
    update::Manifest m;
    m.Version = version;
    m.URL = "https://u.example/full.tar.gz";
    m.Size = int64_t(pkg.size());
    m.Signature = keys.signPackage(pkg);
    served[m.URL] = pkg;
    return m;
  }
  base::Status install(const update::Manifest& m, std::stop_token st = {}) {
    return installUpdate(st, fetch(), m, keys.publicText(), "1.0", target, nullptr);
  }
  std::vector<std::string> workFolders() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with(".Nuvi.update-")) out.push_back(e.path().string());
    }
    return out;
  }
  // Declared before target, whose initialiser uses it; members are initialised in this order.
  TempDir dir;
  std::string target = dir.path() + "/Nuvi";
  KeyPair keys;
  std::map<std::string, std::string> served;
  std::vector<std::string> fetched;
};

// Gives the same manifest whatever the arguments. Open fails because a check has no need to fetch
// a package.
class fakeSource final : public UpdateSource {
 public:
  explicit fakeSource(std::string m) : m_(std::move(m)) {}
  base::Result<std::unique_ptr<update::Reader>> Manifest(std::stop_token, bool) override {
    return std::unique_ptr<update::Reader>(std::make_unique<StringReader>(m_));
  }
  base::Result<std::unique_ptr<update::Reader>> Open(std::stop_token, const std::string& url) override {
    return base::Err(base::Error("no " + url));
  }

 private:
  std::string m_;
};

TEST(Updater, CheckJudgesTheManifest) {
  struct Case {
    std::string manifest;
    std::string want;
  };
  // The last manifest is a few bytes over the limit, so checkUpdate cuts off its end and the error
  // is that of broken JSON, not of size.
  std::vector<Case> cases = {
      {R"({"version":"1.0","url":"u","signature":"s"})", "current"},
      {R"({"version":"0.9","url":"u","signature":"s"})", "current"},
      {R"({"version":"1.1","url":"u","signature":"s","date":"2026-05-01T10:00:00Z"})", "update 1.1"},
      {R"({"version":"1.1","signature":"s"})", "error: vexa: checking for updates: incomplete manifest"},
      {R"({"version":"1.1",)", "error: vexa: checking for updates: json: not a valid JSON value"},
      {"{\"notes\":\"" + std::string(update::MaxManifestSize, 'n') + "\"}",
       "error: vexa: checking for updates: json: not a valid JSON value"},
  };
  for (const auto& c : cases) {
    fakeSource src(c.manifest);
    auto r = checkUpdate({}, src, "key", "1.0", false);
    std::string got = !r ? "error: " + r.error().Message() : *r ? "update " + (*r)->Version : "current";
    EXPECT_EQ(got, c.want) << c.manifest.substr(0, 60);
    if (r && *r && !(*r)->manifest.Date.empty()) {
      // The date is 20574 days after the epoch; times 86400 seconds, plus 36000 for 10:00 UTC,
      // that gives this number.
      EXPECT_EQ(std::chrono::system_clock::to_time_t((*r)->Date), 1777629600);
    }
  }
}

TEST(Updater, InstallsTheFullPackage) {
  Install in;
  auto m = in.manifest("2.0", in.package("2.0"));
  auto r = in.install(m);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  auto work = in.workFolders();
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(base::ReadFile(work[0] + "/app/Nuvi/" + executableName()).value(), "new program");
  ASSERT_TRUE(pendingHelper().has_value());
  // Signal 0 is not delivered; it only tests that the process exists.
  EXPECT_EQ(::kill(*pendingHelper(), 0), 0) << "the helper waits for this process to end";
  EXPECT_EQ((fs::status(work[0]).permissions() & fs::perms::all), fs::perms::owner_all) << "a private work folder";

  // Staging again leaves one helper and one work folder.
  int first = *pendingHelper();
  // The installed folder still says 1.0, as nothing has been swapped, so 2.0 passes as newer
  // again.
  ASSERT_TRUE(in.install(m).has_value());
  EXPECT_EQ(in.workFolders().size(), 1u);
  EXPECT_NE(*pendingHelper(), first);
  // This needs the reaping in stageBundle, as a zombie would still answer kill.
  EXPECT_NE(::kill(first, 0), 0) << "the first helper is gone";

  // Only the marker is made; the helper is killed along with in before it could act on it.
  EXPECT_TRUE(relaunchUpdated());
  EXPECT_TRUE(fs::exists(in.workFolders()[0] + "/relaunch"));
}

TEST(Updater, RefusedPackagesLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<update::Manifest(Install&)> make;
    std::string want;
  };
  std::vector<Case> cases = {
      {"two top-level entries", [](Install& in) { return in.manifest("2.0", in.package("2.0", true)); },
       "the update holds no app bundle"},
      {"an older signed package under a newer manifest", [](Install& in) { return in.manifest("2.0", in.package("0.5")); },
       "the update holds version 0.5, not 2.0"},
      {"a body one byte longer", [](Install& in) {
         auto m = in.manifest("2.0", in.package("2.0"));
         in.served[m.URL] += "x";
         return m;
       },
       ""},
      {"a bad signature", [](Install& in) {
         auto m = in.manifest("2.0", in.package("2.0"));
         m.Signature = KeyPair().signPackage(in.served[m.URL]);
         return m;
       },
       "the update is not signed with the app's key"},
      {"size 0", [](Install& in) {
         auto m = in.manifest("2.0", in.package("2.0"));
         m.Size = 0;
         return m;
       },
       "invalid size 0"},
      {"size past 1 GiB", [](Install& in) {
         auto m = in.manifest("2.0", in.package("2.0"));
         m.Size = update::MaxArchiveSize + 1;
         return m;
       },
       "invalid size 1073741825"},
  };
  for (const auto& c : cases) {
    Install in;
    auto m = c.make(in);
    auto r = in.install(m);
    ASSERT_FALSE(r.has_value()) << c.name;
    // The package's compressed size is not written down here, so this text is built from it. Of a
    // longer body, exactly one byte too many is read.
    std::string want = c.want.empty() ? base::Sprintf("downloaded %d bytes, want %d", m.Size + 1, m.Size) : c.want;
    EXPECT_EQ(r.error().Message(), want) << c.name;
    EXPECT_TRUE(in.workFolders().empty()) << c.name;
    EXPECT_FALSE(pendingHelper().has_value()) << c.name;
    if (m.Size < 1 || m.Size > update::MaxArchiveSize) {
      EXPECT_TRUE(in.fetched.empty()) << c.name << ": refused before it is fetched";
    }
  }
}

TEST(Updater, AFailedDeltaFallsBackToTheFullPackage) {
  std::vector<std::string> logged;
  base::SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
  {
    Install in;
    auto m = in.manifest("2.0", in.package("2.0"));
    // Size and signature of the damaged delta are right, so it passes download and fails only when
    // applied. The entry for 0.9 has to be passed over.
    std::string damaged = "vexa delta 1\n garbage";
    m.Deltas = {{"1.0", "https://u.example/d", int64_t(damaged.size()), in.keys.signPackage(damaged)},
                {"0.9", "https://u.example/other", 1, "x"}};
    in.served["https://u.example/d"] = damaged;
    ASSERT_TRUE(in.install(m).has_value());
    EXPECT_EQ(in.fetched, (std::vector<std::string>{"https://u.example/d", m.URL}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("vexa: downloading the whole update, as its delta update failed: damaged delta update"),
              std::string::npos);

    // Cancelled: the delta's error, no fallback.
    std::stop_source stop;
    // The fake fetch ignores the token, so the delta is still fetched. installUpdate looks at the
    // token after the failure, and the single address shows that the full package was not tried.
    stop.request_stop();
    in.fetched.clear();
    auto r = in.install(m, stop.get_token());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "damaged delta update");
    EXPECT_EQ(in.fetched.size(), 1u);
  }
  {
    // A delta from another version goes straight to the full package.
    Install in;
    auto m = in.manifest("2.0", in.package("2.0"));
    m.Deltas = {{"0.9", "https://u.example/other", 1, "x"}};
    ASSERT_TRUE(in.install(m).has_value());
    EXPECT_EQ(in.fetched, (std::vector<std::string>{m.URL}));
  }
  // The sink refers to the local logged, so it must go before that does.
  base::SetLogSink(nullptr);
}

TEST(Updater, TheHelperSwapsOnceTheProcessHasEnded) {
  TempDir dir;
  std::string target = dir.path() + "/Nuvi", work = dir.path() + "/work", fresh = work + "/app/Nuvi";
  fs::create_directories(target);
  fs::create_directories(fresh);
  base::WriteFile(target + "/which", "old");
  base::WriteFile(fresh + "/which", "new");
  // The relaunched program writes its arguments where the test can see them.
  std::string marker = dir.path() + "/relaunched";
  base::WriteFile(fresh + "/run", "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
  fs::permissions(fresh + "/run", fs::perms::owner_all);
  // The same empty marker that relaunchUpdated leaves; without it the helper would swap but start
  // nothing.
  base::WriteFile(work + "/relaunch", "");

  // The stand-in for the running application lives until the test closes its pipe.
  int life[2];
  ASSERT_EQ(::pipe(life), 0);
  pid_t app = ::fork();
  if (app == 0) {
    ::close(life[1]);
    // read returns 0 once no process holds the write end, which is why both children close theirs.
    char c;
    while (::read(life[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(life[0]);
  std::string start;
  {
    auto stat = base::ReadFile("/proc/" + std::to_string(app) + "/stat").value();
    std::string rest = stat.substr(stat.rfind(") ") + 2);
    size_t at = 0;
    for (int i = 1; i < 20; i++) at = rest.find(' ', at) + 1;
    start = rest.substr(at, rest.find(' ', at) - at);
  }
  pid_t helper = ::fork();
  if (helper == 0) {
    ::close(life[1]);
    ::execl("/bin/sh", "/bin/sh", "-c", updateHelperScript(), "vexa-update", std::to_string(app).c_str(), start.c_str(),
            target.c_str(), fresh.c_str(), work.c_str(), "run", "--flag", "it's one argument", nullptr);
    ::_exit(127);
  }
  // Holds however far the helper has come, because the application is still alive.
  EXPECT_EQ(base::ReadFile(target + "/which").value(), "old") << "nothing moves while the application runs";
  ::close(life[1]);
  ::waitpid(app, nullptr, 0);
  // The wait above has reaped the application. As a zombie it would keep its /proc entry and start
  // time, and the helper would not end.
  int status = 0;
  ::waitpid(helper, &status, 0);
  // The helper has replaced itself by run, so this is the status of the relaunched program.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(base::ReadFile(target + "/which").value(), "new");
  EXPECT_FALSE(fs::exists(work));
  // The apostrophe shows that arguments are not parsed as shell text again.
  EXPECT_EQ(base::ReadFile(marker).value(), "--flag it's one argument\n");

  // A process id that now names another process (a different start time) is not waited on.
  helper = ::fork();
  // The parent, this test, is alive, but "1" is not its start time, so the helper must go on at
  // once; otherwise waitpid would hang. Without a marker it starts nothing.
  if (helper == 0) {
    fs::create_directories(fresh);
    ::execl("/bin/sh", "/bin/sh", "-c", updateHelperScript(), "vexa-update", std::to_string(::getppid()).c_str(), "1",
            target.c_str(), fresh.c_str(), work.c_str(), "run", nullptr);
    ::_exit(127);
  }
  ::waitpid(helper, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Updater, HTTPSOnlyButForThisMachine) {
  base::http::testing::Server s;
  s.routes().Get("/m", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("User-Agent"), "text/plain");
  });
  s.start();
  // Makes the client accept the server's own certificate. updateClient is shared by the process,
  // so the value is cleared at the end.
  updateClient().caFile = s.caFile();
  auto ok = httpGet({}, s.url("/m"));
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  char buf[64];
  size_t n = (*ok)->Read(buf, sizeof buf).value();
  EXPECT_EQ(std::string(buf, n), "vexa-updater");
  auto missing = httpGet({}, s.url("/nothing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "GET " + s.url("/nothing") + ": 404 Not Found");

  auto far = httpGet({}, "http://example.com/m.json");
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().Message(), "refusing to download http://example.com/m.json: updates need HTTPS");
  // Plain HTTP to this machine is tried (nothing listens on port 9 here).
  auto local = httpGet({}, "http://127.0.0.1:9/m.json");
  ASSERT_FALSE(local.has_value());
  EXPECT_EQ(local.error().Message().find("refusing"), std::string::npos);
  EXPECT_TRUE(isLoopback("localhost"));
  EXPECT_FALSE(isLoopback("app.localhost")) << "only the name localhost itself";
  updateClient().caFile.clear();
}

TEST(Updater, ProgressIsReportedAtTheFirstReadAndTheEnd) {
  Install in;
  auto m = in.manifest("2.0", in.package("2.0"));
  std::vector<std::pair<int64_t, int64_t>> seen;
  auto r = installUpdate({}, in.fetch(), m, in.keys.publicText(), "1.0", in.target,
                         [&](int64_t done, int64_t total) { seen.emplace_back(done, total); });
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // Even if one read brings the whole package, the next, which finds the end, is reported too.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().second, m.Size);
  EXPECT_EQ(seen.back(), std::make_pair(m.Size, m.Size));
}

}  // namespace
}  // namespace vexa

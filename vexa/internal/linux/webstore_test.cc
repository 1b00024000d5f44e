// Web sessions on a real X server: cookies set, listed, deleted and cleared against what a
// loopback server receives, a named session that outlives the process and an ephemeral one
// that does not, and content-rule lists compiled into a filter store and applied to a page.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/need.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webstore.h"
#include "vexa/internal/linux/webview.h"

namespace vexa::gtkb {
namespace {

using namespace std::chrono;
using testing::desk;
using testing::openPage;
using testing::runOnDisplay;
using testing::settleWeb;

// Waits for one completion of a web data operation.
template <typename T>
struct waited {
  std::optional<T> got;
  T take(desk& d) {
    EXPECT_TRUE(settleWeb(d, [&] { return got.has_value(); }));
    return got.value_or(T{});
  }
};

using errOpt = std::optional<base::Error>;
using cookieList = std::pair<std::vector<platform::Cookie>, errOpt>;

errOpt setNow(desk& d, platform::DataStore* s, const platform::Cookie& c) {
  waited<std::optional<errOpt>> w;
  d.b->App().SetCookie(s, c, [&](errOpt e) { w.got = e; });
  return w.take(d).value_or(base::Error("no answer"));
}

cookieList listNow(desk& d, platform::DataStore* s, const std::string& url) {
  waited<cookieList> w;
  d.b->App().ListCookies(s, url, [&](std::vector<platform::Cookie> c, errOpt e) { w.got = cookieList{std::move(c), e}; });
  return w.take(d);
}

errOpt deleteNow(desk& d, platform::DataStore* s, const platform::Cookie& key) {
  waited<std::optional<errOpt>> w;
  d.b->App().DeleteCookie(s, key, [&](errOpt e) { w.got = e; });
  return w.take(d).value_or(base::Error("no answer"));
}

platform::Cookie cookie(std::string name, std::string value, std::string domain, std::string sameSite = "lax") {
  platform::Cookie c;
  c.Name = std::move(name);
  c.Value = std::move(value);
  c.Domain = std::move(domain);
  c.Path = "/";
  c.SameSite = std::move(sameSite);
  return c;
}

std::vector<std::string> names(const std::vector<platform::Cookie>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.Name + "@" + c.Domain);
  std::ranges::sort(out);
  return out;
}

TEST(Desktop, WebCookies) {
  NEED_PACKAGES(base::testutil::MissingZone("Asia/Tokyo"));
  runOnDisplay("WebCookies");
}
TEST(DesktopScenario, DISABLED_WebCookies) {
  base::testutil::TempDir tmp("vexa-cookies");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  // Local times are not UTC here, so that an expiry shows it stays the same instant.
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  testing::httpServer srv;
  ASSERT_TRUE(srv.start(tmp.path()));
  desk d;
  auto store = d.b->App().NewDataStore({"cookies", true});
  ASSERT_TRUE(store);
  platform::DataStore* s = store->get();
  platform::WindowOptions o;
  o.DataStore = *store;
  auto p = openPage(d, o);
  p.w->Show();

  // A value with ";" and spaces reaches the server as it was set.
  platform::Cookie c = cookie("s", "a; b c", "127.0.0.1");
  ASSERT_EQ(setNow(d, s, c), std::nullopt);
  p.w->LoadURL(srv.url("/cookies"));
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->loads == 1; }));
  EXPECT_EQ(srv.logged("COOKIE "), std::vector<std::string>{"s=a; b c"});

  // A leading dot makes a domain cookie, none a host-only one; IPv6 hosts are bracketed.
  auto expires = system_clock::time_point(seconds(2000000000));
  platform::Cookie dom = cookie("d", "1", ".dravo.test", "strict");
  dom.Expires = expires;
  platform::Cookie host = cookie("h", "2", "dravo.test", "none");
  host.Secure = host.HTTPOnly = true;
  platform::Cookie six = cookie("v6", "3", "::1");
  for (const auto& x : {dom, host, six}) ASSERT_EQ(setNow(d, s, x), std::nullopt) << x.Name;
  auto all = listNow(d, s, "");
  ASSERT_FALSE(all.second);
  EXPECT_EQ(names(all.first), (std::vector<std::string>{"d@.dravo.test", "h@dravo.test", "s@127.0.0.1", "v6@::1"}));
  for (const auto& got : all.first) {
    if (got.Name == "d") {
      EXPECT_EQ(got.Expires, expires);
      EXPECT_EQ(got.SameSite, "strict");
    }
    if (got.Name == "h") {
      EXPECT_TRUE(got.Secure && got.HTTPOnly);
      EXPECT_EQ(got.Expires, system_clock::time_point{});
    }
  }
  EXPECT_EQ(names(listNow(d, s, "http://www.dravo.test/x").first), std::vector<std::string>{"d@.dravo.test"});
  EXPECT_EQ(names(listNow(d, s, "https://dravo.test/").first), (std::vector<std::string>{"d@.dravo.test", "h@dravo.test"}));
  EXPECT_EQ(names(listNow(d, s, srv.url("/")).first), std::vector<std::string>{"s@127.0.0.1"});
  EXPECT_EQ(names(listNow(d, s, "http://[::1]:8080/").first), std::vector<std::string>{"v6@::1"});
  EXPECT_TRUE(listNow(d, s, "http://[bad").second);

  // Capitals in the domain, or an unknown SameSite, make another cookie than asked for.
  platform::Cookie caps = host;
  caps.Domain = "Dravo.test";
  auto err = setNow(d, s, caps);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->Message().starts_with("vexa: cookies: Set made ")) << err->Message();
  platform::Cookie odd = host;
  odd.SameSite = "sometimes";
  EXPECT_TRUE(setNow(d, s, odd));

  // Deleting nothing succeeds; a key deletes its one cookie.
  EXPECT_EQ(deleteNow(d, s, cookie("none", "", "dravo.test")), std::nullopt);
  EXPECT_EQ(deleteNow(d, s, cookie("h", "", "dravo.test")), std::nullopt);
  EXPECT_EQ(names(listNow(d, s, "").first), (std::vector<std::string>{"d@.dravo.test", "s@127.0.0.1", "v6@::1"}));

  // Clearing removes every cookie; clearing everything succeeds.
  waited<std::optional<errOpt>> cleared;
  d.b->App().ClearCookies(s, [&](errOpt e) { cleared.got = e; });
  EXPECT_EQ(cleared.take(d).value_or(base::Error("no answer")), std::nullopt);
  EXPECT_TRUE(listNow(d, s, "").first.empty());
  waited<std::optional<errOpt>> wiped;
  d.b->App().ClearBrowsingData(s, platform::kSiteDataAll, [&](errOpt e) { wiped.got = e; });
  EXPECT_EQ(wiped.take(d).value_or(base::Error("no answer")), std::nullopt);

  // A closed store answers an error and nothing else.
  (*store)->Close();
  (*store)->Close();
  EXPECT_TRUE(listNow(d, s, "").second);
  p.w->Close();
}

// The named session's data outlives the process; the ephemeral one's does not.
TEST(Desktop, WebSessionsAcrossRestarts) {
  base::testutil::TempDir shared("vexa-sessions");
  runOnDisplay("WebSessionWrite", false, false, {"VEXA_TEST_SESSIONS=" + shared.path()});
  runOnDisplay("WebSessionRead", false, false, {"VEXA_TEST_SESSIONS=" + shared.path()});
}

void sessionHomes() {
  const char* dir = std::getenv("VEXA_TEST_SESSIONS");
  ASSERT_NE(dir, nullptr);
  ::setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (std::string(dir) + "/cache").c_str(), 1);
}

TEST(DesktopScenario, DISABLED_WebSessionWrite) {
  sessionHomes();
  desk d;
  auto kept = d.b->App().NewDataStore({"work", false});
  auto gone = d.b->App().NewDataStore({"", true});
  ASSERT_TRUE(kept && gone);
  platform::Cookie c = cookie("k", "1", "dravo.test");
  c.Expires = system_clock::now() + hours(24);
  EXPECT_EQ(setNow(d, kept->get(), c), std::nullopt);
  EXPECT_EQ(setNow(d, gone->get(), c), std::nullopt);
  EXPECT_EQ(listNow(d, gone->get(), "").first.size(), 1u);
  (*kept)->Close();
  (*gone)->Close();
  // The session's folders are named by the hash of its name, never by the name.
  EXPECT_FALSE(base::FileExists(std::string(std::getenv("XDG_DATA_HOME")) + "/test/web-sessions/work"));
}

TEST(DesktopScenario, DISABLED_WebSessionRead) {
  sessionHomes();
  desk d;
  auto kept = d.b->App().NewDataStore({"work", false});
  auto other = d.b->App().NewDataStore({"other", false});
  auto gone = d.b->App().NewDataStore({"", true});
  ASSERT_TRUE(kept && other && gone);
  EXPECT_EQ(names(listNow(d, kept->get(), "").first), std::vector<std::string>{"k@dravo.test"});
  EXPECT_TRUE(listNow(d, other->get(), "").first.empty());
  EXPECT_TRUE(listNow(d, gone->get(), "").first.empty());
}

// --- content rules ---------------------------------------------------------------------

using compiled = std::pair<std::shared_ptr<void>, errOpt>;

compiled compileNow(desk& d, const std::string& id, const std::string& identifier, const std::string& rules) {
  waited<compiled> w;
  d.b->App().CompileContentRules(id, identifier, rules, [&](std::shared_ptr<void> l, errOpt e) { w.got = compiled{l, e}; });
  return w.take(d);
}

compiled compileRules(desk& d, const std::string& id, const std::string& rules) {
  return compileNow(d, id, platform::ContentRulesIdentifier(id, rules), rules);
}

std::vector<std::string> storedLists(desk& d, const std::string& folder) {
  return testing::storedContentRules(folder, [&](const std::function<bool()>& ok) { return settleWeb(d, ok); });
}

// Modification times of the store's files, to tell a compile from a look-up.
std::map<std::string, int64_t> fileTimes(const std::string& folder) {
  std::map<std::string, int64_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    struct stat st{};
    if (::stat(e.path().c_str(), &st) == 0) out[e.path().filename()] = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return out;
}

constexpr const char* kBlock = R"([{"trigger":{"url-filter":"blocked[0-9]$"},"action":{"type":"block"}}])";
constexpr const char* kBlockOther = R"([{"trigger":{"url-filter":"other"},"action":{"type":"block"}}])";

TEST(Desktop, WebContentRules) { runOnDisplay("WebContentRules"); }
TEST(DesktopScenario, DISABLED_WebContentRules) {
  base::testutil::TempDir tmp("vexa-rules");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (tmp.path() + "/cache").c_str(), 1);
  std::string folder = tmp.path() + "/cache/test/content-rules";
  testing::httpServer srv;
  ASSERT_TRUE(srv.start(tmp.path()));
  desk d;

  // Off until the framework switches rules on.
  auto off = compileRules(d, "ads", kBlock);
  EXPECT_FALSE(off.first);
  ASSERT_TRUE(off.second);
  EXPECT_TRUE(off.second->Is(platform::ErrUnsupported()));
  platform::EnableContentRules();

  // The same rules twice: compiled once, then found.
  auto first = compileRules(d, "ads", kBlock);
  ASSERT_FALSE(first.second) << first.second->Message();
  ASSERT_TRUE(first.first);
  auto times = fileTimes(folder);
  ASSERT_FALSE(times.empty());
  auto again = compileRules(d, "ads", kBlock);
  ASSERT_TRUE(again.first);
  EXPECT_EQ(fileTimes(folder), times);

  // Changed rules remove the older version only.
  std::string oldID = platform::ContentRulesIdentifier("ads", kBlock);
  ASSERT_TRUE(compileRules(d, "other", kBlockOther).first);
  ASSERT_TRUE(compileNow(d, "ads", "ads-0123456789abcde", kBlockOther).first);
  std::string changed = std::string(kBlock).replace(std::string(kBlock).find("blocked"), 7, "blocked2");
  ASSERT_TRUE(compileRules(d, "ads", changed).first);
  std::vector<std::string> want = {platform::ContentRulesIdentifier("ads", changed), "ads-0123456789abcde",
                                   platform::ContentRulesIdentifier("other", kBlockOther)};
  std::ranges::sort(want);
  EXPECT_TRUE(settleWeb(d, [&] { return storedLists(d, folder) == want; }));
  EXPECT_EQ(storedLists(d, folder), want) << oldID;

  // Rules that do not parse give the parser's message.
  auto bad = compileRules(d, "bad", "[{");
  EXPECT_FALSE(bad.first);
  ASSERT_TRUE(bad.second);
  EXPECT_FALSE(bad.second->Message().empty());
  EXPECT_NE(bad.second->Message(), "WebKit made no list");

  // An applied list blocks the page's request; an empty set lifts it.
  auto p = openPage(d);
  p.w->Show();
  p.w->SetContentRules({first.first, std::make_shared<int>(7)});
  p.w->LoadURL(srv.url("/text?t=%3Cimg%20src%3D%2Fblocked1%3E%3Cimg%20src%3D%2Fseen1%3E"));
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->loads == 1; }));
  auto got = srv.logged("GET ");
  EXPECT_NE(std::ranges::find(got, "/seen1"), got.end());
  EXPECT_EQ(std::ranges::find(got, "/blocked1"), got.end());
  p.w->SetContentRules({});
  p.w->LoadURL(srv.url("/text?t=%3Cimg%20src%3D%2Fblocked2%3E"));
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->loads == 2; }));
  got = srv.logged("GET ");
  EXPECT_NE(std::ranges::find(got, "/blocked2"), got.end());
  p.w->Close();
}

}  // namespace
}  // namespace vexa::gtkb

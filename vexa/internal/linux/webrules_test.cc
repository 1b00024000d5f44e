/*
 * Checks the small rules and bookkeeping objects declared in webrules.h without opening a window
 * or an engine view. The plain functions are called with tables of inputs, so a new case is
 * usually one more row. The stateful objects are driven through short call sequences, where each
 * expectation depends on the calls above it, so their lines cannot be reordered freely. Every test
 * builds its own objects, and download times are passed in rather than read from the clock.
 */
#include "vexa/internal/linux/webrules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace vexa::gtkb {
namespace {

// What counts is the word before the first semicolon, with leading blanks and letter case ignored.
// That is why "inline; filename=attachment" is not an attachment although it contains the word.
TEST(WebRules, Dispositions) {
  struct {
    const char* v;
    bool attachment;
  } cases[] = {
      {"attachment", true},           {"  ATTACHMENT; filename=a.txt", true}, {"Attachment", true},
      {"inline", false},              {"", false},                             {"inline; filename=attachment", false},
      {"\tattachment;x=1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isAttachment(c.v), c.attachment) << c.v;
}

// A scheme without a name is one the handler is never asked about by name; Default shares "basic"
// with Basic, so the handler cannot tell those two apart.
TEST(WebRules, AuthSchemesReachingTheHandler) {
  struct {
    authScheme s;
    std::optional<std::string> name;
  } cases[] = {
      {authScheme::Default, "basic"},
      {authScheme::Basic, "basic"},
      {authScheme::Digest, "digest"},
      {authScheme::NTLM, "ntlm"},
      {authScheme::Negotiate, "negotiate"},
      {authScheme::Form, std::nullopt},
      {authScheme::ClientCertificate, std::nullopt},
      {authScheme::ClientCertificatePIN, std::nullopt},
      {authScheme::ServerTrust, std::nullopt},
      {authScheme::Unknown, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(authSchemeName(c.s), c.name) << static_cast<int>(c.s);
}

TEST(WebRules, Origins) {
  // Port 0 stands for no port given and leaves the address without one.
  EXPECT_EQ(securityOrigin("https", "example.com", 0), "https://example.com");
  EXPECT_EQ(securityOrigin("http", "127.0.0.1", 8080), "http://127.0.0.1:8080");
  struct {
    const char* host;
    int port;
    const char* url;
  } certs[] = {
      {"::1", 8443, "https://[::1]:8443"},
      {"example.com", 443, "https://example.com"},
      {"example.com", 0, "https://example.com"},
      {"127.0.0.1", 4433, "https://127.0.0.1:4433"},
      {"fe80::1", 443, "https://[fe80::1]"},
  };
  for (const auto& c : certs) EXPECT_EQ(certificateURL(c.host, c.port), c.url) << c.host;
}

TEST(WebRules, LoadFailuresLeftUnreported) {
  EXPECT_TRUE(ignoredLoadFailure(loadDomain::Network, 302));
  EXPECT_TRUE(ignoredLoadFailure(loadDomain::Policy, 102));
  // The same numbers mean other failures in other domains.
  EXPECT_FALSE(ignoredLoadFailure(loadDomain::Policy, 302));
  EXPECT_FALSE(ignoredLoadFailure(loadDomain::Network, 102));
  EXPECT_FALSE(ignoredLoadFailure(loadDomain::Other, 302));
  // The right domain is not enough; a code that is not listed for it is still reported.
  EXPECT_FALSE(ignoredLoadFailure(loadDomain::Network, 399));
}

// The failing address wins when there is one. Otherwise the flag chooses between the last two
// arguments: true takes the third, false the fourth.
TEST(WebRules, FailedLoadAddresses) {
  EXPECT_EQ(failedURL("http://h/failing", false, "http://h/now", "http://h/asked"), "http://h/failing");
  EXPECT_EQ(failedURL("", false, "http://h/now", "http://h/asked"), "http://h/asked");
  EXPECT_EQ(failedURL("", true, "http://h/now", "http://h/asked"), "http://h/now");
}

TEST(WebRules, MediaKinds) {
  EXPECT_EQ(mediaKinds(false, true), (std::vector<std::string>{"camera"}));
  EXPECT_EQ(mediaKinds(true, false), (std::vector<std::string>{"microphone"}));
  // The order is fixed, camera first, although the microphone flag is the first argument.
  EXPECT_EQ(mediaKinds(true, true), (std::vector<std::string>{"camera", "microphone"}));
  EXPECT_TRUE(mediaKinds(false, false).empty());
}

TEST(WebRules, PageSetups) {
  platform::PDFOptions letter;
  letter.PageWidth = 8.5;
  letter.PageHeight = 11;
  letter.Landscape = true;
  auto p = pageSetupFor(letter);
  ASSERT_TRUE(p);
  // At 72 points to the inch, 11 inches make 792 points and 8.5 make 612; landscape swaps which of
  // them is the page's width.
  EXPECT_EQ(p->pageWidthPoints(), 792);
  EXPECT_EQ(p->pageHeightPoints(), 612);
  EXPECT_EQ(p->paperWidth, 8.5);  // the paper stays portrait; the orientation turns it
  letter.Landscape = false;
  p = pageSetupFor(letter);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pageWidthPoints(), 612);
  EXPECT_EQ(p->pageHeightPoints(), 792);

  // A negative margin is raised to 0 and does not fail the setup, unlike a negative page size
  // below.
  platform::PDFOptions neg = letter;
  neg.MarginTop = -1;
  neg.MarginLeft = 0.5;
  p = pageSetupFor(neg);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->top, 0);
  EXPECT_EQ(p->left, 0.5);

  // Each row leaves no page or no room to print. In the third, margins of 4 and 4.5 use up the
  // whole 8.5 inches; in the last, the landscape page is 11 wide and 5.5 twice uses all of it.
  struct {
    double w, h, left, right;
    bool landscape;
  } bad[] = {{0, 11, 0, 0, false}, {8.5, -1, 0, 0, false}, {8.5, 11, 4, 4.5, false}, {8.5, 11, 5.5, 5.5, true}};
  for (const auto& b : bad) {
    platform::PDFOptions o;
    o.PageWidth = b.w;
    o.PageHeight = b.h;
    o.MarginLeft = b.left;
    o.MarginRight = b.right;
    o.Landscape = b.landscape;
    EXPECT_FALSE(pageSetupFor(o)) << b.w << "x" << b.h;
  }
  // Margins that fit a landscape page but not a portrait one.
  platform::PDFOptions wide = letter;
  wide.Landscape = true;
  // Together 9 inches: less than the 11 of the landscape width, more than the 8.5 of the portrait
  // one. The check must therefore use the turned page.
  wide.MarginLeft = wide.MarginRight = 4.5;
  EXPECT_TRUE(pageSetupFor(wide));
}

TEST(WebRules, PrintJobNumbersAndWindowsThatGo) {
  printJobs j;
  std::vector<std::string> got;
  auto cb = [&](const char* tag) {
    // The tag is captured by value because the returned callback outlives this call; an error's
    // message is appended after a colon.
    return [&got, tag](std::string, std::optional<base::Error> e) { got.push_back(std::string(tag) + (e ? ":" + e->Message() : "")); };
  };
  uint64_t a = j.add(7, cb("a")), b = j.add(7, cb("b")), c = j.add(8, cb("c"));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  // Numbers start from the table's size plus one and skip those in use.
  ASSERT_TRUE(j.finish(a));
  // With job 1 finished, two jobs remain, so counting starts at 3. That is job c's number, hence
  // 4.
  EXPECT_EQ(j.add(9, cb("d")), 4u);
  EXPECT_EQ(j.add(9, cb("e")), 5u);
  ASSERT_TRUE(j.finish(4));
  // Jobs 2, 3 and 5 are left, so counting starts at 4, which was just freed and is given out
  // again.
  EXPECT_EQ(j.add(9, cb("f")), 4u);

  // A window that goes hands over its callbacks once; its jobs end later without them.
  auto taken = j.takeWindow(7);
  // Job a was in window 7 too but has finished, so b's callback is the only one left to hand over.
  ASSERT_EQ(taken.size(), 1u);
  taken[0]({}, base::Error("vexa: window has been destroyed"));
  EXPECT_TRUE(j.takeWindow(7).empty());
  // The callback already left through takeWindow, so ending the job yields nothing to call, and a
  // second end yields nothing either.
  EXPECT_FALSE(j.finish(b));
  EXPECT_FALSE(j.finish(b));
  auto other = j.finish(c);
  ASSERT_TRUE(other);
  other("%PDF", std::nullopt);
  // Finishing a job only returns its callback. Those of a and d were returned but not called, so
  // they leave no trace here.
  EXPECT_EQ(got, (std::vector<std::string>{"b:vexa: window has been destroyed", "c"}));
}

TEST(WebRules, BridgeTokens) {
  bridgeToken t;
  // Before a token is set, every message is refused.
  EXPECT_FALSE(t.accept("hello"));
  t.next("AAA");
  t.committed();
  EXPECT_EQ(t.accept("AAAhello"), "hello");
  // The token alone is a valid, empty message, which differs from the refusal that an empty
  // optional stands for.
  EXPECT_EQ(t.accept("AAA"), "");
  EXPECT_FALSE(t.accept("hello"));
  EXPECT_FALSE(t.accept("AA"));
  // While the next document loads, the shown one still talks.
  t.next("BBB");
  EXPECT_EQ(t.accept("AAAold"), "old");
  EXPECT_EQ(t.accept("BBBnew"), "new");
  // Committing makes BBB the current token and drops AAA, so a late message from the replaced
  // document is refused.
  t.committed();
  EXPECT_FALSE(t.accept("AAAold"));
  EXPECT_EQ(t.accept("BBBnew"), "new");

  std::string a = randomToken(), b = randomToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(bridgeScript(a).find("\"" + a + "\""), std::string::npos);
}

TEST(WebRules, AFilePageKeepsToItsFolder) {
  // The order of the two rules matters: the first blocks every file address, and the second lifts
  // the rules before it for addresses under the folder.
  EXPECT_EQ(folderRules("file:///home/u/site/"),
            R"([{"trigger":{"url-filter":"^file:","url-filter-is-case-sensitive":true},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"^file:///home/u/site/","url-filter-is-case-sensitive":true},)"
            R"("action":{"type":"ignore-previous-rules"}}])");
  // The folder's name is matched as written, never as a pattern.
  auto odd = folderRules("file:///a.b/c+(d)/[e]$/");
  ASSERT_TRUE(odd);
  // Escaping happens twice: a dot becomes \. for the pattern, and the backslash is doubled again
  // for the JSON string around it.
  EXPECT_NE(odd->find(R"("^file:///a\\.b/c\\+\\(d\\)/\\[e\\]\\$/")"), std::string::npos) << *odd;
  // No rules are made for a folder without its closing slash, another scheme, a non-ASCII byte, a
  // space or an empty address.
  for (const char* none : {"file:///home/u/site", "http://x.test/", "file:///home/u/s\xc3\xa9/", "file:///a b/", ""}) {
    EXPECT_FALSE(folderRules(none)) << none;
  }
}

TEST(WebRules, KeysHandedToTheEngineAreTakenBackOnce) {
  handedKeys k;
  k.handed(8, 100, 38);
  k.handed(9, 100, 38);  // its release
  // Handing over the same press twice must leave one entry, since the second takeBack below has to
  // fail.
  k.handed(8, 100, 38);  // the same press again, as the engine hands it back in time
  EXPECT_FALSE(k.takeBack(8, 101, 38)) << "another press";
  EXPECT_FALSE(k.takeBack(8, 100, 39)) << "another key";
  EXPECT_TRUE(k.takeBack(8, 100, 38));
  EXPECT_FALSE(k.takeBack(8, 100, 38)) << "taken back once";
  EXPECT_TRUE(k.takeBack(9, 100, 38));
  // Only the latest few are kept.
  for (uint32_t t = 1; t <= 17; t++) k.handed(8, t, 10);
  EXPECT_FALSE(k.takeBack(8, 1, 10));
  EXPECT_TRUE(k.takeBack(8, 2, 10));
  EXPECT_TRUE(k.takeBack(8, 17, 10));
}

TEST(WebRules, DownloadLinksAreTakenOnceAndSoon) {
  downloadLinks d;
  // A fixed moment instead of the current time keeps the ages below exact: 500 milliseconds is
  // soon enough, 3 seconds is too late.
  auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  d.followed("http://h/a", t0);
  EXPECT_FALSE(d.take("http://h/b", t0));
  EXPECT_TRUE(d.take("http://h/a", t0 + std::chrono::milliseconds(500)));
  EXPECT_FALSE(d.take("http://h/a", t0 + std::chrono::milliseconds(600)));
  d.followed("http://h/late", t0);
  EXPECT_FALSE(d.take("http://h/late", t0 + std::chrono::seconds(3)));
  // Only the latest few are kept.
  for (int i = 0; i < 20; i++) d.followed("http://h/" + std::to_string(i), t0);
  EXPECT_FALSE(d.take("http://h/0", t0));
  EXPECT_TRUE(d.take("http://h/19", t0));
}

TEST(WebRules, UserAgents) {
  EXPECT_EQ(userAgentWith("Agent/1", "Nuvi/2"), "Agent/1 Nuvi/2");
  EXPECT_EQ(userAgentWith("Agent/1", ""), "Agent/1");
  // With no base agent the suffix is not used on its own; the result stays empty.
  EXPECT_EQ(userAgentWith("", "Nuvi/2"), "");
}

TEST(WebRules, PageDialogsOfferToStopFromTheSecond) {
  using v = pageDialogGate::verdict;
  pageDialogGate g;
  EXPECT_EQ(g.ask(), v::show);
  g.answered(false);
  EXPECT_EQ(g.ask(), v::showWithStop);
  g.answered(false);
  EXPECT_EQ(g.ask(), v::showWithStop);
  // Once the user chooses to stop, further dialogs are answered without being shown until a new
  // document comes.
  g.answered(true);
  for (int k = 0; k < 3; k++) EXPECT_EQ(g.ask(), v::answerNow);
  // A new document asks afresh.
  g.newDocument();
  EXPECT_EQ(g.ask(), v::show);
}

TEST(WebRules, DownloadDestinations) {
  base::testutil::TempDir dir("vexa-dl");
  std::string file = dir.path() + "/old.txt", link = dir.path() + "/link.txt";
  ASSERT_TRUE(base::WriteFile(file, "old"));
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_TRUE(checkDownloadPath(dir.path() + "/new.txt"));
  // An existing regular file is an accepted destination, yet the link to that same file is refused
  // below: the link itself is examined, not what it points to.
  EXPECT_TRUE(checkDownloadPath(file));
  EXPECT_FALSE(checkDownloadPath("relative/new.txt"));
  EXPECT_FALSE(checkDownloadPath(dir.path()));
  EXPECT_FALSE(checkDownloadPath(link));
}

}  // namespace
}  // namespace vexa::gtkb

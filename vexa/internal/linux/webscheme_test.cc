// Custom URL schemes in real views on an X server: a large posted body arrives whole, an
// attachment the scheme answers goes to the framework once, and a view that does not serve
// the scheme gets no answer from it.

#include <thread>

#include <gtest/gtest.h>

#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webview.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::runWebOnDisplay;
using testing::settleWeb;

constexpr const char* kIndex =
    "<html><head><title>index</title></head><body><script>"
    "function post(n) {"
    "  var body = new Uint8Array(n); for (var i = 0; i < n; i++) body[i] = 97 + i % 26;"
    "  fetch('vexa://app/echo', {method: 'POST', body: body, headers: {'X-Probe': 'one'}})"
    "    .then(function(r) { return r.text().then(function(t) { document.title = 'posted ' + r.status + ' ' + t; }); })"
    "    .catch(function(e) { document.title = 'failed ' + e; });"
    "}"
    "</script></body></html>";

// Serves the "vexa" scheme: the index, an echo of the body's size, and an attachment.
class schemeRecorder : public testing::webRecorder {
 public:
  std::vector<std::shared_ptr<platform::SchemeRequest>> requests;
  std::vector<std::string> downloads;
  std::vector<std::shared_ptr<platform::SchemeRequest>> held;
  std::vector<std::jthread> workers;
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> req) override {
    requests.push_back(req);
    auto& r = *req->Responder;
    if (req->URL == "vexa://app/index.html") {
      r.Respond(200, {{"Content-Type", {"text/html"}}});
      EXPECT_TRUE(r.Write(kIndex));
      r.Finish();
    } else if (req->URL == "vexa://app/echo") {
      r.Respond(200, {{"Content-Type", {"text/plain"}}, {"Access-Control-Allow-Origin", {"*"}}});
      EXPECT_TRUE(r.Write(req->Method + " " + std::to_string(req->Body.size())));
      r.Finish();
    } else if (req->URL == "vexa://app/thread") {
      // Answered from a thread of the framework's own.
      workers.emplace_back([req] {
        req->Responder->Respond(200, {{"Content-Type", {"text/html"}}});
        (void)req->Responder->Write("<html><head><title>threaded</title></head>");
        (void)req->Responder->Write("<body>from a thread</body></html>");
        req->Responder->Finish();
      });
    } else if (req->URL.starts_with("vexa://app/hold")) {
      held.push_back(req);  // answered late, or never
    } else if (req->URL == "vexa://app/file") {
      r.Respond(200, {{"Content-Type", {"text/plain"}}, {"Content-Disposition", {"attachment; filename=f.txt"}}});
      EXPECT_TRUE(r.Write("file"));
      r.Finish();
    } else {
      r.Fail(base::Error("no such page"));
    }
  }
  void SchemeDownload(const std::string& url) override { downloads.push_back(url); }
};

struct schemeWindow {
  std::shared_ptr<window> w;
  std::shared_ptr<schemeRecorder> h;
};

schemeWindow openSchemePage(desk& d, std::vector<std::string> schemes) {
  platform::WindowOptions o;
  o.Width = 320;
  o.Height = 240;
  o.UseContentSize = true;
  o.Schemes = std::move(schemes);
  auto h = std::make_shared<schemeRecorder>();
  auto got = d.b->NewWindow(o, h);
  EXPECT_TRUE(got.has_value());
  return {std::dynamic_pointer_cast<window>(*got), h};
}

TEST(Desktop, WebCustomSchemes) { runWebOnDisplay("WebSchemes"); }
TEST(DesktopScenario, DISABLED_WebSchemes) {
  base::testutil::TempDir tmp("vexa-webscheme");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  desk d;
  auto p = openSchemePage(d, {"Vexa"});
  p.w->Show();
  p.w->LoadURL("vexa://app/index.html");
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->loads == 1; }));
  ASSERT_EQ(p.h->requests.size(), 1u);
  EXPECT_EQ(p.h->requests[0]->Method, "GET");
  EXPECT_TRUE(p.h->requests[0]->Body.empty());

  // 200,000 bytes arrive as one body, with the page's header under its canonical name.
  std::optional<platform::EvalResult> ran;
  p.w->Eval("post(200000)", [&](platform::EvalResult r) { ran = r; });
  ASSERT_TRUE(settleWeb(d, [&] { return !p.h->titles.empty() && p.h->titles.back().starts_with("posted"); }))
      << (p.h->titles.empty() ? "" : p.h->titles.back());
  EXPECT_EQ(p.h->titles.back(), "posted 200 POST 200000");
  auto& post = p.h->requests.back();
  EXPECT_EQ(post->URL, "vexa://app/echo");
  EXPECT_EQ(post->Body.size(), 200000u);
  EXPECT_EQ(post->Body.substr(0, 3), "abc");
  ASSERT_TRUE(post->Header.contains("X-Probe"));
  EXPECT_EQ(post->Header["X-Probe"], std::vector<std::string>{"one"});
  EXPECT_FALSE(post->Context.stop_requested());

  // An attachment of the scheme goes to the framework once and is not shown.
  p.w->LoadURL("vexa://app/file");
  ASSERT_TRUE(settleWeb(d, [&] { return !p.h->downloads.empty(); }));
  EXPECT_EQ(p.h->downloads, std::vector<std::string>{"vexa://app/file"});
  EXPECT_TRUE(p.h->downloadsStarted.empty());

  p.w->LoadURL("vexa://app/thread");
  ASSERT_TRUE(settleWeb(d, [&] { return !p.h->titles.empty() && p.h->titles.back() == "threaded"; }));

  // A request still unanswered when the view goes to another page is cancelled, and its
  // late answer goes nowhere; so is one unanswered when the view closes.
  p.w->LoadURL("vexa://app/hold1");
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->held.size() == 1; }));
  EXPECT_FALSE(p.h->held[0]->Context.stop_requested());
  int loads = p.h->loads;
  p.w->LoadURL("vexa://app/index.html");
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->loads == loads + 1; }));
  EXPECT_TRUE(p.h->held[0]->Context.stop_requested());
  p.h->held[0]->Responder->Respond(200, {});
  EXPECT_TRUE(p.h->held[0]->Responder->Write("late"));
  p.h->held[0]->Responder->Finish();
  EXPECT_EQ(p.w->URL(), "vexa://app/index.html");

  // A second view on the same context that does not serve the scheme is refused.
  auto other = openSchemePage(d, {});
  other.w->Show();
  other.w->LoadURL("vexa://app/index.html");
  ASSERT_TRUE(settleWeb(d, [&] { return !other.h->failures.empty(); }));
  EXPECT_TRUE(other.h->requests.empty());
  EXPECT_NE(other.h->failures[0].find("does not serve"), std::string::npos) << other.h->failures[0];
  EXPECT_EQ(p.h->downloads.size(), 1u);
  other.w->Close();
  p.w->LoadURL("vexa://app/hold2");
  ASSERT_TRUE(settleWeb(d, [&] { return p.h->held.size() == 2; }));
  EXPECT_FALSE(p.h->held[1]->Context.stop_requested());
  p.w->Close();
  EXPECT_TRUE(p.h->held[1]->Context.stop_requested());
  p.h->held[1]->Responder->Finish();
}

}  // namespace
}  // namespace vexa::gtkb

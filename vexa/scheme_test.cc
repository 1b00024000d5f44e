/*
 * Drives the serving of vexa's custom scheme on a headless backend and pins down the statuses,
 * headers and bytes a page would receive. The helper request runs serveScheme on a thread of its
 * own while the calling thread pumps the backend, and a recorder keeps what came back for the
 * checks. The large child test is one long sequence that shares a window, process-wide hooks and
 * front-end settings, so its steps depend on their order: handlers and origins first, then
 * embedded files, downloads, a development folder and production mode. The last test checks the
 * address helpers without a window.
 */
#include "vexa/scheme.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

#include "base/testutil/testutil.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// What the web view was told, in order.
struct recorder final : platform::SchemeResponder {
  int status = 0;
  SchemeHeader header;
  std::vector<size_t> chunks;
  std::string body;
  bool finished = false;
  void Respond(int s, const SchemeHeader& h) override {
    status = s;
    header = h;
  }
  base::Status Write(std::string_view b) override {
    chunks.push_back(b.size());
    body += b;
    return base::Ok();
  }
  void Finish() override { finished = true; }
  void Fail(const base::Error&) override {}
};

std::shared_ptr<recorder> request(headless::Backend& hb, Window& w, const SchemeHandler& h, std::string method,
                                  std::string url, SchemeHeader header = {}) {
  auto rec = std::make_shared<recorder>();
  auto req = std::make_shared<platform::SchemeRequest>();
  req->Method = std::move(method);
  req->URL = std::move(url);
  req->Header = std::move(header);
  req->Responder = rec;
  // The handler and the request are copied into the detached thread, while the window is borrowed
  // by reference and so has to outlive the serving.
  std::thread([&w, h, req] { serveScheme(w, h, req); }).detach();
  EXPECT_TRUE(testing::pumpUntil(hb, [&] { return rec->finished; }));
  return rec;
}

// Googletest leaves out tests with the DISABLED_ prefix in a normal run; VexaScheme.Serving below
// is the entry point that goes through expectChild.
TEST(VexaSchemeChild, DISABLED_Serving) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({.Page = {.TrustedOrigins = {"https://app.example"}}});
    int called = 0;
    SchemeHandler big = [&](SchemeResponseWriter& out, const SchemeHTTPRequest& r) {
      called++;
      EXPECT_EQ(r.RemoteAddr, "vexa:" + std::to_string(w->ID()));
      EXPECT_EQ(r.RequestURI, "/big?x=1");
      (void)out.Write(std::string(600000, 'a'));
    };
    auto rec = request(hb, *w, big, "GET", "vexa://localhost/big?x=1");
    EXPECT_EQ(rec->status, 200);
    // One write of 600000 bytes arrives in pieces of at most 262144: 2 * 262144 = 524288, which
    // leaves 75712.
    EXPECT_EQ(rec->chunks, (std::vector<size_t>{262144, 262144, 75712}));
    EXPECT_EQ(headerValue(rec->header, "Content-Type"), "text/plain; charset=utf-8") << "sniffed";

    // A preflight from a trusted origin is answered here; "null" gets nothing.
    called = 0;
    rec = request(hb, *w, big, "OPTIONS", "vexa://localhost/big",
                  {{"Origin", {"https://app.example"}}, {"Access-Control-Request-Method", {"POST"}}});
    EXPECT_EQ(rec->status, 204);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(headerValue(rec->header, "Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(headerValue(rec->header, "Access-Control-Max-Age"), "600");
    EXPECT_EQ(headerValue(rec->header, "Access-Control-Allow-Origin"), "https://app.example");
    SchemeHandler small = [](SchemeResponseWriter& out, const SchemeHTTPRequest&) { (void)out.Write("<p>hi"); };
    // A plain GET from "null" still reaches the handler; what the answer lacks is the header that
    // would let that origin read it.
    rec = request(hb, *w, small, "GET", "vexa://localhost/", {{"Origin", {"null"}}});
    EXPECT_EQ(headerValue(rec->header, "Access-Control-Allow-Origin"), "");
    EXPECT_EQ(headerValue(rec->header, "Content-Type"), "text/html; charset=utf-8");
    rec = request(hb, *w, small, "OPTIONS", "vexa://localhost/",
                  {{"Origin", {"https://evil.example"}}, {"Access-Control-Request-Method", {"POST"}}});
    EXPECT_EQ(rec->status, 200) << "an untrusted origin's OPTIONS goes to the handler";
    EXPECT_EQ(headerValue(rec->header, "Access-Control-Allow-Origin"), "");

    // Failures: a handler that throws before writing, no handler, a bad address.
    SchemeHandler boom = [](SchemeResponseWriter&, const SchemeHTTPRequest&) { throw std::runtime_error("boom"); };
    rec = request(hb, *w, boom, "GET", "vexa://localhost/");
    EXPECT_EQ(rec->status, 500);
    EXPECT_TRUE(rec->body.empty());
    SchemeHandler odd = [](SchemeResponseWriter&, const SchemeHTTPRequest&) { throw 7; };
    EXPECT_EQ(request(hb, *w, odd, "GET", "vexa://localhost/")->status, 500) << "not only standard exceptions";
    EXPECT_EQ(request(hb, *w, nullptr, "GET", "vexa://localhost/")->status, 404);
    EXPECT_EQ(request(hb, *w, small, "GET", "vexa://%zz/")->status, 400);

    // The front end: files, client-side routes, and names with extensions.
    SetFrontend(std::make_shared<base::embed::FS>(base::embed::FS{
        {"index.html", "<!doctype html><title>app</title>"}, {"app.css", "p{}"}, {"img/a.txt", "0123456789"}}));
    // This one handler is reused to the end of the test, across changes of front end and
    // environment, so it has to look up its source at request time and not when it is made.
    auto front = frontendHandler();
    // No file is named settings and the name has no extension, so the index page answers and
    // client-side routing can take over. The missing app.js below has an extension and gives 404,
    // so a script request is not answered with HTML.
    rec = request(hb, *w, front, "GET", "vexa://localhost/settings");
    EXPECT_EQ(rec->status, 200);
    EXPECT_EQ(rec->body, "<!doctype html><title>app</title>");
    EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/app.js")->status, 404);
    rec = request(hb, *w, front, "GET", "vexa://localhost/app.css");
    EXPECT_EQ(rec->status, 200);
    EXPECT_EQ(headerValue(rec->header, "Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/")->body, "<!doctype html><title>app</title>");
    // Both ends of a range are inclusive: 2-4 of the ten bytes is 234. A start of 20 lies past the
    // end and gives 416.
    rec = request(hb, *w, front, "GET", "vexa://localhost/img/a.txt", {{"Range", {"bytes=2-4"}}});
    EXPECT_EQ(rec->status, 206);
    EXPECT_EQ(rec->body, "234");
    EXPECT_EQ(headerValue(rec->header, "Content-Range"), "bytes 2-4/10");
    EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/img/a.txt", {{"Range", {"bytes=20-"}}})->status, 416);
    // Conditional requests against the file's tag, and several ranges.
    std::string tag = headerValue(request(hb, *w, front, "GET", "vexa://localhost/img/a.txt")->header, "ETag");
    ASSERT_EQ(tag.size(), 18u);
    struct Case {
      SchemeHeader header;
      int status;
      std::string body;  // "*": the whole file
    };
    // If-None-Match compares weakly, so the tag matches inside a list and with W/ in front, while
    // If-Match needs a strong match and gives 412 for the same W/ tag. With both present, If-Match
    // is judged first. A stale If-Range drops the range and sends the whole file. Ranges adding up
    // to more than the file (10 + 10 of 10 bytes) and unknown units also fall back to 200, whereas
    // a malformed range in bytes gives 416, as do two ranges that both start past the end.
    const Case cases[] = {
        {{{"If-None-Match", {tag}}}, 304, ""},
        {{{"If-None-Match", {"\"x\", W/" + tag}}}, 304, ""},
        {{{"If-None-Match", {"*"}}}, 304, ""},
        {{{"If-None-Match", {"\"x\""}}}, 200, "*"},
        {{{"If-Match", {tag}}}, 200, "*"},
        {{{"If-Match", {"W/" + tag}}}, 412, "412 precondition failed\n"},
        {{{"If-Match", {"\"x\""}}, {"If-None-Match", {"\"x\""}}}, 412, "412 precondition failed\n"},
        {{{"Range", {"bytes=0-1"}}, {"If-Range", {tag}}}, 206, "01"},
        {{{"Range", {"bytes=0-1"}}, {"If-Range", {"\"x\""}}}, 200, "*"},
        {{{"Range", {"bytes=0-9, 0-9"}}}, 200, "*"},
        {{{"Range", {"items=0-1"}}}, 200, "*"},
        {{{"Range", {"bytes=-3"}}}, 206, "789"},
        {{{"Range", {"bytes=20-, 30-"}}}, 416, "416 requested range not satisfiable\n"},
        {{{"Range", {"bytes=1-x"}}}, 416, "416 requested range not satisfiable\n"},
    };
    for (const auto& c : cases) {
      rec = request(hb, *w, front, "GET", "vexa://localhost/img/a.txt", c.header);
      std::string what = c.header.begin()->first + ": " + c.header.begin()->second[0];
      EXPECT_EQ(rec->status, c.status) << what;
      EXPECT_EQ(rec->body, c.body == "*" ? "0123456789" : c.body) << what;
      EXPECT_EQ(headerValue(rec->header, "ETag"), tag) << what;
    }
    rec = request(hb, *w, front, "GET", "vexa://localhost/img/a.txt", {{"Range", {"bytes=0-1,-2"}}});
    EXPECT_EQ(rec->status, 206);
    std::string type = headerValue(rec->header, "Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
    // The boundary is taken from the answer, since the expected body has to repeat it before each
    // part and, with a trailing --, after the last.
    std::string b = type.substr(type.find('=') + 1);
    auto part = [&](const char* range, const char* bytes) {
      return "--" + b + "\r\nContent-Range: bytes " + range + "/10\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
             bytes + "\r\n";
    };
    EXPECT_EQ(rec->body, part("0-1", "01") + part("8-9", "89") + "--" + b + "--\r\n");
    rec = request(hb, *w, front, "GET", "vexa://localhost/../../img/a.txt");
    EXPECT_EQ(rec->body, "0123456789") << "dot segments stay inside";

    // Downloads: to the path the download handling chose; a 404 makes no file.
    base::testutil::TempDir downloads;
    std::vector<std::string> started, finished;
    pageHooks().downloadStarted = [&](Window&, const std::string& url, const std::string& name) {
      started.push_back(url + " " + name);
      return downloads.path() + "/" + name;
    };
    pageHooks().downloadFinished = [&](Window&, const std::string& url, const std::string& path,
                                       const std::optional<base::Error>& err) {
      finished.push_back(url + " " + path + " " + (err ? err->Message() : "ok"));
    };
    // One after the other (the main thread keeps running: the download asks it for a path).
    for (const char* url : {"vexa://localhost/app.css", "vexa://localhost/app.js", "other://x/y"}) {
      // Waiting for exactly one more entry finishes each download before the next starts, which
      // fixes the order of the list compared below.
      size_t before = finished.size();
      std::thread([&w, url] { downloadScheme(*w, url); }).detach();
      ASSERT_TRUE(testing::pumpUntil(hb, [&] { return finished.size() == before + 1; })) << url;
    }
    EXPECT_EQ(started, std::vector<std::string>{"vexa://localhost/app.css app.css"});
    EXPECT_EQ(finished, (std::vector<std::string>{
                            "vexa://localhost/app.css " + downloads.path() + "/app.css ok",
                            "vexa://localhost/app.js  vexa: downloading vexa://localhost/app.js: 404 Not Found",
                            "other://x/y  vexa: cannot download other://x/y"}));
    std::ifstream got(downloads.path() + "/app.css");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "p{}");
    EXPECT_FALSE(std::filesystem::exists(downloads.path() + "/app.js"));

    // A development folder serves only what really lies inside it.
    SetFrontend(nullptr);
    base::testutil::TempDir tmp;
    const std::string& dir = tmp.path();
    std::filesystem::create_directories(dir + "/dist");
    std::ofstream(dir + "/dist/index.html") << "<p>dev";
    std::ofstream(dir + "/secret.txt") << "secret";
    // The link's name lies inside dist but its target does not. The 404 expected below shows that
    // the resolved location counts, not the name.
    std::filesystem::create_symlink(dir + "/secret.txt", dir + "/dist/leak.txt");
    base::testutil::ScopedEnv env;
    env.Set("VEXA_FRONTEND_DIST", dir + "/dist");
    env.Unset("VEXA_ENV");
    EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/deep/route")->body, "<p>dev");
    EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/leak.txt")->status, 404);
    // A folder's files also answer by their modification time.
    const timeval at[2] = {{1700000000, 0}, {1700000000, 0}};
    // Pinning the file's time makes the date strings below predictable: 1700000000 seconds after
    // the epoch is 22:13:20 GMT on 14 November 2023.
    ASSERT_EQ(::utimes((dir + "/dist/index.html").c_str(), at), 0);
    const std::string mod = "Tue, 14 Nov 2023 22:13:20 GMT", before = "Tue, 14 Nov 2023 22:13:19 GMT";
    EXPECT_EQ(headerValue(request(hb, *w, front, "GET", "vexa://localhost/index.html")->header, "Last-Modified"), mod);
    // An equal time counts as unmodified, and one second earlier as modified. A date in the older
    // format with a full weekday name is ignored, giving 200. When If-None-Match is present it
    // decides alone, so the matching date does not produce 304. If-Range honours the range for the
    // file's own time and sends the whole file for the earlier one.
    const std::pair<SchemeHeader, int> dated[] = {
        {{{"If-Modified-Since", {mod}}}, 304},
        {{{"If-Modified-Since", {before}}}, 200},
        {{{"If-Modified-Since", {"Tuesday, 14-Nov-23 22:13:20 GMT"}}}, 200},
        {{{"If-Modified-Since", {mod}}, {"If-None-Match", {"\"x\""}}}, 200},
        {{{"If-Unmodified-Since", {before}}}, 412},
        {{{"If-Unmodified-Since", {mod}}}, 200},
        {{{"Range", {"bytes=0-1"}}, {"If-Range", {mod}}}, 206},
        {{{"Range", {"bytes=0-1"}}, {"If-Range", {before}}}, 200},
    };
    for (const auto& [header, status] : dated) {
      EXPECT_EQ(request(hb, *w, front, "GET", "vexa://localhost/index.html", header)->status, status)
          << header.begin()->first << ": " << header.begin()->second[0];
    }

    // Production runs never read the folder: every request gets the no-front-end page.
    env.Set("VEXA_ENV", "production");
    rec = request(hb, *w, front, "GET", "vexa://localhost/deep/route");
    // The same route returned the folder's index before; VEXA_FRONTEND_DIST is still set, and
    // VEXA_ENV alone makes the difference.
    EXPECT_EQ(rec->status, 404);
    EXPECT_NE(rec->body.find("<title>No frontend</title>"), std::string::npos);
    EXPECT_EQ(headerValue(rec->header, "Content-Type"), "text/html; charset=utf-8");
  });
}
TEST(VexaScheme, Serving) { expectChild("VexaScheme", "Serving"); }

TEST(VexaScheme, HostsAndAddresses) {
  auto has = [](const std::string& s) { return s == "vexa" || s == "app"; };
  EXPECT_EQ(AppOrigin("http://vexa.localhost", has), "vexa://localhost");
  EXPECT_EQ(AppOrigin("http://ui.app.localhost/", has), "app://ui");
  // From here to -bad the input comes back unchanged: a port, user info, https or an invalid host
  // label each rule out the mapping.
  EXPECT_EQ(AppOrigin("http://vexa.localhost:8080", has), "http://vexa.localhost:8080");
  EXPECT_EQ(AppOrigin("http://user@vexa.localhost", has), "http://user@vexa.localhost");
  EXPECT_EQ(AppOrigin("https://vexa.localhost", has), "https://vexa.localhost");
  EXPECT_EQ(AppOrigin("http://-bad.app.localhost", has), "http://-bad.app.localhost");
  EXPECT_TRUE(validHost("a-b.c1"));
  EXPECT_FALSE(validHost("A.b"));
  EXPECT_FALSE(validHost(std::string(64, 'a')));
  EXPECT_FALSE(validHost(""));
  base::testutil::ScopedEnv env;
  env.Unset("VEXA_DEV_URL");
  EXPECT_EQ(*resolveURL("index.html"), "vexa://localhost/index.html");
  EXPECT_EQ(*resolveURL("https://x.example/a"), "https://x.example/a");
}

}  // namespace
}  // namespace vexa

/*
 * Runs Get against a small loopback server and checks what comes back: status, length, body, final
 * address and error code. Each test adds its routes, starts the server and only then builds
 * addresses, since the port is known after the start. Where the options do not come from the
 * server, the point is a certificate that is not trusted or plain HTTP.
 */
#include "base/http/client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/http/testserver/testserver.h"

namespace base::http {
namespace {

// Joins the pieces until a read gives 0 or fails. An error ends the loop just like the end of the
// body, so it shows up in the caller's comparison as a shorter string.
std::string readAll(Body& b) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = b.Read(buf, sizeof buf);
    if (!n || *n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

TEST(HTTPClient, BodiesStatusesAndRedirects) {
  testing::Server s;
  // 3 << 20 is 3,145,728 bytes, so the 4096-byte buffer of readAll takes at least 768 reads.
  std::string big(3 << 20, 'x');
  s.routes().Get("/big", [&](const httplib::Request&, httplib::Response& r) { r.set_content(big, "application/octet-stream"); });
  s.routes().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
  s.routes().Get("/hop", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect("/big"); });
  s.routes().Get("/loop", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
  s.routes().Get("/plain", [&](const httplib::Request&, httplib::Response& r) {
    r.set_redirect("http://example.com/x");
  });
  s.routes().Get("/ua", [&](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("User-Agent"), "text/plain");
  });
  s.start();

  auto r = Get({}, s.url("/big"), {}, s.client());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->code, 200);
  EXPECT_EQ(r->contentLength, int64_t(big.size()));
  EXPECT_EQ(readAll(*r->body), big) << "a body larger than the read-ahead arrives whole";

  // A 404 is an answer, not an error: the result holds a value and the status tells the caller.
  auto missing = Get({}, s.url("/missing"), {}, s.client());
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, "404 Not Found");

  // The redirect target is the relative "/big", so the final url must be the full address resolved
  // against the one asked for.
  auto hop = Get({}, s.url("/hop"), {}, s.client());
  ASSERT_TRUE(hop.has_value());
  EXPECT_EQ(hop->url, s.url("/big"));
  EXPECT_EQ(readAll(*hop->body).size(), big.size());

  auto loop = Get({}, s.url("/loop"), {}, s.client());
  ASSERT_FALSE(loop.has_value());
  EXPECT_NE(loop.error().Message().find("stopped after 10 redirects"), std::string::npos);

  // A redirect to plain HTTP elsewhere is refused before any connection.
  auto plain = Get({}, s.url("/plain"), {}, s.client());
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().HasCode(kRefused)) << plain.error().Message();

  auto ua = Get({}, s.url("/ua"), {{"User-Agent", "vexa-test"}}, s.client());
  ASSERT_TRUE(ua.has_value());
  EXPECT_EQ(readAll(*ua->body), "vexa-test");

  // Without the test's certificate the server is not trusted.
  auto untrusted = Get({}, s.url("/big"), {}, Options{});
  EXPECT_FALSE(untrusted.has_value());
}

TEST(HTTPClient, PlainHTTPOnlyOnThisMachineAndOneProxyAskPerHop) {
  testing::Server s(false);
  s.routes().Get("/a", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/b"); });
  s.routes().Get("/b", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  s.start();
  std::vector<std::string> asked;
  Options o;
  o.proxy = [&](const URL& u) -> Result<std::optional<std::string>> {
    asked.push_back(u.String());
    return std::optional<std::string>{};
  };
  auto r = Get({}, s.url("/a"), {}, o);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(readAll(*r->body), "ok");
  EXPECT_EQ(asked, (std::vector<std::string>{s.url("/a"), s.url("/b")}));

  auto far = Get({}, "http://example.com/", {}, o);
  ASSERT_FALSE(far.has_value());
  EXPECT_TRUE(far.error().HasCode(kRefused));
  // The host is loopback, so the host rule alone would let this pass; the scheme has to be turned
  // down.
  auto ftp = Get({}, "ftp://127.0.0.1/x", {}, o);
  EXPECT_FALSE(ftp.has_value());
}

TEST(HTTPClient, StoppingEndsAReadInProgress) {
  // Declared before the server so that it outlives it: the provider reads the flag from a server
  // thread.
  std::atomic<bool> over{false};
  testing::Server s;
  s.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      // Offset 0 sends the five bytes of "first" at once; after that one dot goes out about every
      // 20 ms, and the body has no end of its own until over is set.
      if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !over && sink.write(offset == 0 ? "first" : ".", offset == 0 ? 5 : 1);
    });
  });
  s.start();
  std::stop_source stop;
  auto r = Get(stop.get_token(), s.url("/slow"), {}, s.client());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  char buf[5];
  auto first = r->body->Read(buf, sizeof buf);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string(buf, *first), "first");
  // A reader blocked waiting for more is released by the stop.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  Result<size_t> next = size_t(1);
  for (int i = 0; i < 100000 && next && *next > 0; i++) next = r->body->Read(buf, sizeof buf);
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a
  // joinable thread ends the program.
  later.join();
  over = true;
  ASSERT_FALSE(next.has_value());
  EXPECT_TRUE(next.error().HasCode("canceled"));
}

}  // namespace
}  // namespace base::http

/*
 * Checks address parsing, resolution, escaping and the IP tests with literal inputs beside their
 * expected results; the resolution cases come from a shared table. The loops put the input in
 * their failure text, as the line alone would not tell which case broke.
 */
#include "base/http/url.h"

#include <gtest/gtest.h>

#include "base/http/resolve_examples_test.h"

namespace base::http {
namespace {

TEST(URL, Parts) {
  auto u = ParseURL("HTTPS://user:pw@Example.COM:8443/a%20b/c?q=1#frag");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->userinfo, "user:pw");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->rawHost, "Example.COM");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->path, "/a%20b/c");
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->HostPort(), "example.com:8443");

  auto v6 = ParseURL("http://[::1]:80/");
  ASSERT_TRUE(v6.has_value());
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->HostPort(), "[::1]:80");

  // In order: a space, a bad escape, a port with a letter, a missing "]", and a colon in a first
  // segment that cannot be a scheme because it starts with a digit.
  for (const char* bad : {"http://a b/", "http://h/%zz", "http://h:99999x/", "http://[::1/", "1a:b"}) {
    EXPECT_FALSE(ParseURL(bad).has_value()) << bad;
  }
}

// RFC 3986, section 5.4: every example, normal and abnormal, against its base.
TEST(URL, ReferenceResolution) {
  auto base = ParseURL(testing::resolveExampleBase);
  ASSERT_TRUE(base.has_value());
  for (const auto& c : testing::resolveExamples) {
    auto ref = ParseURL(c.ref);
    ASSERT_TRUE(ref.has_value()) << c.ref;
    EXPECT_EQ(Resolve(*base, *ref).String(), c.want) << "ref " << c.ref;
  }
}

TEST(URL, EscapesAndLoopback) {
  EXPECT_EQ(PathEscape("v1.2 beta/x"), "v1.2%20beta%2Fx");
  EXPECT_EQ(PathUnescape("a%2Fb").value(), "a/b");
  EXPECT_FALSE(PathUnescape("a%2").has_value());
  for (const char* yes : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(IsLoopbackIP(yes)) << yes;
  for (const char* no : {"128.0.0.1", "localhost", "::2", "example.com"}) EXPECT_FALSE(IsLoopbackIP(no)) << no;
}

TEST(URL, QueryAndUserEscapes) {
  EXPECT_EQ(QueryEscape("/opt/a b:c+d~"), "%2Fopt%2Fa+b%3Ac%2Bd~");
  EXPECT_EQ(QueryUnescape("a+b%2Fc").value(), "a b/c");
  EXPECT_FALSE(QueryUnescape("%zz").has_value());
  // The last character is two bytes in UTF-8, C3 and A9, so it gives two escapes.
  EXPECT_EQ(UserEscape("me.x_y+z-$&,;=@:/é"), "me.x_y+z-$&,;=%40%3A%2F%C3%A9");

  EXPECT_EQ(QueryValue("a=1&nuvi=%2Fx&nuvi=/y", "nuvi"), "/x");
  EXPECT_EQ(QueryValue("flag&b=2", "flag"), "");
  EXPECT_EQ(QueryValue("x=%zz&x=ok", "x"), "ok");
  EXPECT_EQ(QueryValue("a=1", "b"), std::nullopt);
}

TEST(URL, IsIP) {
  for (const char* yes : {"10.0.0.1", "::1", "fe80::1", "::ffff:1.2.3.4"}) EXPECT_TRUE(IsIP(yes)) << yes;
  // Brackets and a zone are syntax around the literal, not part of it, and 256 does not fit an
  // octet.
  for (const char* no : {"", "devbox", "1.2.3", "[::1]", "fe80::1%eth0", "1.2.3.256"}) EXPECT_FALSE(IsIP(no)) << no;
}

}  // namespace
}  // namespace base::http

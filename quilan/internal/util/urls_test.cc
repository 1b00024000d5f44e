/*
 * Runs tables of URLs through the sanitiser and the percent decoder, then the link policy with one
 * option changed after another. The policy test reuses its option objects, so the order of its
 * steps matters: each expectation depends on what was set or reset above it. Its last part checks
 * the attributes and markup built for links.
 */
#include "quilan/internal/util/urls.h"

#include <gtest/gtest.h>

namespace quilan::util {
namespace {

// Most refused rows hide a script scheme behind case, references, percent escapes, control
// characters or escaped white space. The rows that pass show what is changed: scheme and host in
// lower case, a slash for a missing path and backslashes turned, with the path's own escapes left
// alone.
TEST(UrlsTest, Sanitize) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"javascript:alert(1)", "about:blank"},
      {" JAVAscript:x", "about:blank"},
      {"java&#115;cript:x", "about:blank"},
      {"jav%61script:x", "about:blank"},
      {"java\tscript:x", "about:blank"},
      {"java\\tscript:x", "about:blank"},
      {"java%5Cnscript:x", "about:blank"},
      {"&#0;javascript:x", "about:blank"},
      {"java&Tab;script:x", "about:blank"},
      {"data:text/html,x", "about:blank"},
      {"VBScript:x", "about:blank"},
      {"\xE2\x80\x8Bjavascript:x", "about:blank"},
      {"", "about:blank"},
      {"%E2%82", "%E2%82"},  // undecodable text stays as written
      {"HTTPS://Example.COM", "https://example.com/"},
      {"https://Example.com/a%20b?q=1#f", "https://example.com/a%20b?q=1#f"},
      {"HTTP://Example.com?q", "http://example.com/?q"},
      {"http://example.com:8080/X", "http://example.com:8080/X"},
      {"https:example.com", "about:blank"},
      {"https://exa mple.com", "about:blank"},
      {"https:\\\\example.com\\x", "https://example.com/x"},
      {"./page", "./page"},
      {"/docs", "/docs"},
      {"page.html", "page.html"},
      {"mailto:someone", "mailto:someone"},
      {"tel:123", "tel:123"},
      {"ftp:x", "ftp:x"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeUrl(c.in), c.out) << c.in;
  // Two layers: decoding "&amp;" leaves "&#115;", which the sanitiser then turns into an s.
  EXPECT_EQ(SafeUrl("java&amp;#115;cript:x"), "about:blank");
  EXPECT_EQ(SafeUrl("https://a.example/?x=1&amp;y=2"), "https://a.example/?x=1&y=2");
}

TEST(UrlsTest, Decode) {
  EXPECT_EQ(decodeURIComponent("%E2%82%AC"), std::make_pair(std::string("\xE2\x82\xAC"), true));
  EXPECT_EQ(decodeURIComponent("a b"), std::make_pair(std::string("a b"), true));
  // Among these are sequences cut short, an overlong form, a surrogate, a code above U+10FFFF and
  // a lone continuation byte. One bad escape fails the whole text.
  for (const char* bad : {"%E2%82", "%ZZ", "%EF%BF%BD", "%C0%80", "%ED%A0%80", "%F4%90%80%80", "%80", "%E2%82x", "%"}) {
    EXPECT_EQ(decodeURIComponent(bad), std::make_pair(std::string(), false)) << bad;
  }
}

TEST(UrlsTest, Policy) {
  types::RenderOptions o;
  EXPECT_EQ(LinkUrl("https://x.example", o), std::make_pair(std::string("https://x.example"), true));
  EXPECT_FALSE(LinkUrl("//evil", o).second);
  EXPECT_FALSE(LinkUrl("\\\\evil", o).second);
  EXPECT_FALSE(LinkUrl("%2F%2Fevil", o).second);
  EXPECT_FALSE(LinkUrl("ftp:x", o).second);
  EXPECT_TRUE(LinkUrl("tel:1", o).second);
  EXPECT_TRUE(LinkUrl("page.html", o).second);
  EXPECT_FALSE(ImageUrl("mailto:x", o).second);
  EXPECT_TRUE(ImageUrl("https://x.example/a.png", o).second);
  // A list that is set but empty replaces the defaults, so no scheme is left and only relative
  // URLs pass.
  o.LinkSchemes = std::vector<std::string>{};
  EXPECT_FALSE(LinkUrl("https://x.example", o).second);
  EXPECT_TRUE(LinkUrl("page.html", o).second);
  o.LinkSchemes = std::vector<std::string>{"ftp"};
  EXPECT_TRUE(LinkUrl("FTP:x", o).second);
  // The custom list is removed first, so that the next refusal can come only from Links.
  o.LinkSchemes.reset();
  o.Links = false;
  EXPECT_FALSE(LinkUrl("page.html", o).second);
  o.Images = false;
  EXPECT_FALSE(ImageUrl("https://x.example/a.png", o).second);

  types::RenderOptions d;
  EXPECT_EQ(RelAttr(d), " rel=\"noopener\"");
  d.LinkRel = "";
  EXPECT_EQ(RelAttr(d), "");
  d.LinkRel = "a\"b";
  EXPECT_EQ(RelAttr(d), " rel=\"a&quot;b\"");

  std::vector<types::LinkInfo> links;
  types::RenderOptions p;
  EXPECT_EQ(Linked("<g/>", "javascript:x", "n1", links, p, ""), "<g/>");
  // A refused URL leaves the body bare and records nothing.
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(Linked("<g/>", "https://a.example/?a=1&b=2", "n1", links, p, " target=\"_blank\""),
            "<a href=\"https://a.example/?a=1&amp;b=2\" target=\"_blank\" rel=\"noopener\"><g/></a>");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].ID, "n1");
  // The record keeps the plain ampersand that the markup shows as "&amp;".
  EXPECT_EQ(links[0].Href, "https://a.example/?a=1&b=2");
  EXPECT_FALSE(links[0].Internal);

  EXPECT_TRUE(InternalLink("Customer", p));
  EXPECT_FALSE(InternalLink("javascript:x", p));
  EXPECT_FALSE(InternalLink("//evil", p));
}

}  // namespace
}  // namespace quilan::util

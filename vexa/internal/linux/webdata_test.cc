// The web data rules without the engine: store folders, data kinds, the cookie text and its
// checks, declared schemes and the scheme handler's desktop entry.

#include "vexa/internal/linux/webdata.h"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include "base/sha256.h"

namespace vexa::gtkb {
namespace {

using namespace std::chrono;

TEST(WebStores, FoldersNeverUseRawNames) {
  // The upper-case UUID comes back in lower case, so both spellings of one UUID lead to the same
  // folder.
  EXPECT_EQ(storeKey("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
  // A name with a path separator is hashed whole; the key is hex digits alone and cannot climb out
  // of the web-sessions folder.
  EXPECT_EQ(storeKey("../work"), base::Sha256Hex("../work"));
  EXPECT_EQ(storeKey(""), base::Sha256Hex(""));
  auto f = storeFoldersOf("/d", "/c", "dravo", "work");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data, "/d/dravo/web-sessions/" + base::Sha256Hex("work"));
  EXPECT_EQ(f->cache, "/c/dravo/web-sessions/" + base::Sha256Hex("work"));
  // A row spoils one argument and keeps the other two valid, so a wrongly accepted row points at
  // the check that let it through.
  for (auto [data, cache, app] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"", "/c", "dravo"}, {"/d", "rel", "dravo"}, {"/d", "/c", "../up"}, {"/d", "/c", ""}, {"/d", "/c", "a/b"}}) {
    EXPECT_FALSE(storeFoldersOf(data, cache, app, "work")) << data << " " << cache << " " << app;
  }
  auto rules = contentRulesFolder("/c", "dravo");
  ASSERT_TRUE(rules);
  EXPECT_EQ(*rules, "/c/dravo/content-rules");
}

TEST(WebStores, SiteDataKinds) {
  EXPECT_EQ(siteDataTypes(platform::kSiteDataAll), static_cast<uint32_t>(WEBKIT_WEBSITE_DATA_ALL));
  EXPECT_EQ(siteDataTypes(1), static_cast<uint32_t>(WEBKIT_WEBSITE_DATA_COOKIES));
  EXPECT_EQ(siteDataTypes(2), static_cast<uint32_t>(WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE));
  uint32_t caches = siteDataTypes(8);
  EXPECT_NE(caches & WEBKIT_WEBSITE_DATA_DISK_CACHE, 0u);
  EXPECT_EQ(caches & WEBKIT_WEBSITE_DATA_COOKIES, 0u);
  EXPECT_EQ(siteDataTypes(0x1F), siteDataTypes(1) | siteDataTypes(2) | siteDataTypes(4) | caches | siteDataTypes(16));
  // The five kinds together are still not the engine's full set, so kSiteDataAll has to be mapped
  // on its own rather than as the union of the bits 1 to 16.
  EXPECT_NE(siteDataTypes(0x1F), static_cast<uint32_t>(WEBKIT_WEBSITE_DATA_ALL));
}

TEST(WebCookies, TheTextACookieIsMadeFrom) {
  platform::Cookie c{.Name = "a b;c", .Value = "x; y", .Domain = ".example.com", .Path = "/p", .SameSite = "lax"};
  // The ";" in the name and value would end the pair early in a real header, hence "n=v". The
  // leading dot is what brings out the Domain attribute.
  EXPECT_EQ(cookieHeader(c), "n=v; Path=/p; SameSite=lax; Domain=.example.com");
  c.Domain = "example.com";
  c.Secure = c.HTTPOnly = true;
  c.Expires = system_clock::time_point(seconds(784111777));
  // Without the leading dot no Domain attribute is written, which by cookie rules ties the cookie
  // to the exact host.
  EXPECT_EQ(cookieHeader(c), "n=v; Path=/p; SameSite=lax; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Secure; HttpOnly");
  EXPECT_EQ(cookieHost(".example.com"), "example.com");
  EXPECT_EQ(cookieHost("..x"), ".x");
  // The brackets keep the colons of the address from reading as a port separator in a URL.
  EXPECT_EQ(cookieHost("::1"), "[::1]");
  EXPECT_EQ(cookieHost("127.0.0.1"), "127.0.0.1");
}

TEST(WebCookies, ChecksAndMessagesKeepValuesOut) {
  platform::Cookie want{.Name = "n", .Value = "secret", .Domain = "Example.com", .Path = "/", .SameSite = "lax"};
  platform::Cookie made = want;
  made.Domain = "example.com";
  // Domains are compared here with their case, unlike the lookup by key below.
  EXPECT_FALSE(sameCookie(made, want));
  made.Domain = want.Domain;
  made.Expires = system_clock::now();
  EXPECT_TRUE(sameCookie(made, want));
  std::string text = errMadeOther(made, want).Message();
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // Just the start is compared, as the made cookie's expiry is the current time and differs on
  // each run.
  EXPECT_TRUE(text.starts_with("vexa: cookies: Set made {Name:n Value: Domain:Example.com Path:/ Expires:")) << text;
  EXPECT_NE(text.find(" of {Name:n Value: Domain:Example.com Path:/ Expires:0 Secure:false HTTPOnly:false SameSite:lax}"),
            std::string::npos)
      << text;
}

TEST(WebCookies, OneCookieOfAKey) {
  auto c = [](const char* name, const char* domain, const char* path) {
    platform::Cookie x;
    x.Name = name;
    x.Domain = domain;
    x.Path = path;
    return x;
  };
  // The first two differ in domain case alone and so share a key; the last two differ in path and
  // stay distinct.
  std::vector<platform::Cookie> all = {c("a", "x.test", "/"), c("a", "X.test", "/"), c("b", "y.test", "/"),
                                       c("b", "y.test", "/p")};
  auto one = cookieOfKey(all, c("b", "y.test", "/p"));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::optional<size_t>(3));
  // The stored domains are lower-cased but the key's is taken as given: "Y.test" misses the entry
  // at index 2, so callers must pass a lower-case domain.
  auto none = cookieOfKey(all, c("b", "Y.test", "/"));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  auto two = cookieOfKey(all, c("a", "x.test", "/"));
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().Message(), "vexa: cookies: ambiguous cookie key");
}

TEST(URLSchemes, DeclaredSchemesAndTheEntry) {
  EXPECT_TRUE(declaresScheme("nuvi, Dravo-Link", "dravo-link"));
  EXPECT_TRUE(declaresScheme("nuvi", "NUVI"));
  // A list element has to match whole; a prefix such as "nuv" does not count.
  EXPECT_FALSE(declaresScheme("nuvi,dravo", "nuv"));
  EXPECT_FALSE(declaresScheme("", "nuvi"));
  EXPECT_EQ(errUndeclaredScheme("x\"y").Message(),
            "vexa: the app does not declare the URL scheme \"x\\\"y\": list it in urlSchemes in vexa.config.ts");

  // The scheme with a space is skipped and the others are lower-cased. The path's "%" is doubled
  // because a single one starts a field code in Exec.
  auto e = schemeEntry("Nuvi", "/opt/my app/100%/dravo", {"Nuvi", "bad scheme", "dravo-link"});
  ASSERT_TRUE(e);
  EXPECT_EQ(*e,
            "[Desktop Entry]\nType=Application\nName=Nuvi\nExec=\"/opt/my app/100%%/dravo\" %u\n"
            "MimeType=x-scheme-handler/nuvi;x-scheme-handler/dravo-link;\nTerminal=false\nNoDisplay=true\n");
  EXPECT_FALSE(schemeEntry("Nuvi", "relative/dravo", {"nuvi"}));
  // A line break in the name would begin a new line, and so a new key, in the entry.
  EXPECT_FALSE(schemeEntry("Nu\nvi", "/bin/dravo", {"nuvi"}));
  // A scheme cannot start with a digit, and with no usable scheme left the entry is refused
  // instead of written without one.
  EXPECT_FALSE(schemeEntry("Nuvi", "/bin/dravo", {"9x"}));

  auto p = schemeEntryPath("/home/u/.local/share", "dev.nuvi");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "/home/u/.local/share/applications/dev.nuvi.desktop");
  EXPECT_FALSE(schemeEntryPath("/d", "../x"));
  EXPECT_FALSE(schemeEntryPath("/d", "a/b"));
  EXPECT_FALSE(schemeEntryPath("", "dev.nuvi"));
}

}  // namespace
}  // namespace vexa::gtkb

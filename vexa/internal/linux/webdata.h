#pragma once

// The rules of web data that need no engine: where a named store keeps its data, which
// engine data kinds a SiteData set means, the cookie text a cookie is made from and the
// checks on what came back, and the desktop entry that makes the application the handler
// of its URL schemes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// A store's folder name: a UUID in text form as its lower-case text, any other name as the
// SHA-256 hex of its bytes, so that no raw name reaches the file system.
std::string storeKey(std::string_view name);

struct storeFolders {
  std::string data, cache;
};
// The data and cache folders of a named store: "<home>/<app>/web-sessions/<key>" under the
// data and cache homes. Homes that are not absolute and application names that are not a
// plain file name are refused.
base::Result<storeFolders> storeFoldersOf(std::string_view dataHome, std::string_view cacheHome, std::string_view app,
                                          std::string_view name);
// The folder of the compiled content-rule lists, in the cache home.
base::Result<std::string> contentRulesFolder(std::string_view cacheHome, std::string_view app);

// The engine's data kinds (WebKitWebsiteDataTypes bits) of a SiteData set.
uint32_t siteDataTypes(platform::SiteData kinds);

// The host a cookie is made for: its domain without one leading "."; an IPv6 address in
// brackets.
std::string cookieHost(std::string_view domain);
// The response header a cookie is made from; its name and value are placeholders, put in
// afterwards, so that no character of theirs can change how the header reads.
std::string cookieHeader(const platform::Cookie& c);
// A time as an HTTP date in UTC: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::chrono::system_clock::time_point t);
// Whether the made cookie is the one asked for (the expiry is not compared).
bool sameCookie(const platform::Cookie& made, const platform::Cookie& wanted);
// A cookie as a record with field names and its value left out.
std::string cookieRecord(const platform::Cookie& c);

// The one cookie a key names (name, lower-cased domain and path equal): its index; none when
// no cookie has the key; the ambiguous-key error when two have.
base::Result<std::optional<size_t>> cookieOfKey(const std::vector<platform::Cookie>& all, const platform::Cookie& key);

// Messages.
const base::Error& errNoCookie();         // "vexa: cookies: Set could not construct the cookie"
base::Error errMadeOther(const platform::Cookie& made, const platform::Cookie& wanted);
const base::Error& errAmbiguousCookie();  // "vexa: cookies: ambiguous cookie key"
const base::Error& errNoList();           // "WebKit made no list"

// Whether the comma-separated list of the build's schemes has the scheme, case ignored.
bool declaresScheme(std::string_view declared, std::string_view scheme);
// "vexa: the app does not declare the URL scheme %q: list it in urlSchemes in vexa.config.ts"
base::Error errUndeclaredScheme(std::string_view scheme);
// The desktop entry that opens the application for its schemes: the executable quoted with
// "%u" after it; names with control characters are refused.
base::Result<std::string> schemeEntry(std::string_view name, std::string_view executable,
                                      const std::vector<std::string>& schemes);
// The entry's path: "<dataHome>/applications/<id>.desktop", for an ID that is a file name.
base::Result<std::string> schemeEntryPath(std::string_view dataHome, std::string_view id);

}  // namespace vexa::gtkb

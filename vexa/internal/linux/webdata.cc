/*
 * Turns session names, cookies, data kinds and URL schemes into the paths, flags and texts used
 * with WebKit and the desktop. The functions work on the values passed in, keep no changing state
 * between calls and open no files themselves. Those that build a path or a desktop entry check
 * their input first and return an error instead of a partial result. The cookie functions
 * complement each other: one writes a cookie's attributes as a header, others compare cookies,
 * find one by key or describe a mismatch.
 */
#include "vexa/internal/linux/webdata.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "base/format.h"
#include "base/textutil.h"
#include "base/sha256.h"
#include "vexa/internal/linux/shellrules.h"

namespace vexa::gtkb {

namespace {

// Checks the shape alone: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. Version and variant digits are not looked at.
bool isUUID(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); i++) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : std::isxdigit(static_cast<unsigned char>(s[i])) == 0) return false;
  }
  return true;
}

// Both folders must be absolute, and the application name must pass entryID because it becomes a
// path component.
base::Status homes(std::string_view dataHome, std::string_view cacheHome, std::string_view app) {
  if (dataHome.empty() || dataHome[0] != '/' || cacheHome.empty() || cacheHome[0] != '/') {
    return base::Err(base::Error("vexa: no data or cache folder"));
  }
  if (!entryID(app)) return base::Err(base::Errorf("vexa: application name %q cannot name a folder", app));
  return base::Ok();
}

}  // namespace

// Lowercasing gives both spellings of a UUID one folder. Any other name is hashed, so a name such
// as "a/b" never puts its slash into a path; hashing keeps case, so "Work" and "work" are separate
// stores.
std::string storeKey(std::string_view name) { return isUUID(name) ? base::text::ToLowerASCII(name) : base::Sha256Hex(name); }

base::Result<storeFolders> storeFoldersOf(std::string_view dataHome, std::string_view cacheHome, std::string_view app,
                                          std::string_view name) {
  if (auto st = homes(dataHome, cacheHome, app); !st) return base::Err(st.error());
  std::string tail = "/" + std::string(app) + "/web-sessions/" + storeKey(name);
  return storeFolders{std::string(dataHome) + tail, std::string(cacheHome) + tail};
}

base::Result<std::string> contentRulesFolder(std::string_view cacheHome, std::string_view app) {
  // Only the cache folder matters here, so it stands in for the data folder too.
  if (auto st = homes(cacheHome, cacheHome, app); !st) return base::Err(st.error());
  return std::string(cacheHome) + "/" + std::string(app) + "/content-rules";
}

// Each bit adds its own group: 9 is 1 + 8, cookies and the four caches, and 0 gives no types. The
// full set is handled first because WebKit's ALL also covers types that no single bit selects.
uint32_t siteDataTypes(platform::SiteData kinds) {
  if (platform::All(kinds)) return WEBKIT_WEBSITE_DATA_ALL;
  uint32_t t = 0;
  if ((kinds & 1) != 0) t |= WEBKIT_WEBSITE_DATA_COOKIES;
  if ((kinds & 2) != 0) t |= WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE;
  if ((kinds & 4) != 0) t |= WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES | WEBKIT_WEBSITE_DATA_WEBSQL_DATABASES;
  if ((kinds & 8) != 0) {
    t |= WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
         WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE;
  }
  if ((kinds & 16) != 0) t |= WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS;
  return t;
}

// An IPv6 address needs brackets as the host of a URL, and a colon is what tells it apart: "::1"
// becomes "[::1]", while ".example.com" becomes "example.com".
std::string cookieHost(std::string_view domain) {
  std::string_view h = domain.starts_with('.') ? domain.substr(1) : domain;
  if (h.find(':') != std::string_view::npos) return "[" + std::string(h) + "]";
  return std::string(h);
}

// The names come from fixed tables because HTTP dates are English whatever the locale. The epoch
// gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string httpDate(std::chrono::system_clock::time_point t) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Only the attributes come from the cookie: the pair is the fixed n=v, so the real name and value
// are not in the result.
std::string cookieHeader(const platform::Cookie& c) {
  std::string h = "n=v; Path=" + c.Path + "; SameSite=" + c.SameSite;
  // Without a Domain attribute a cookie belongs to its exact host, so it is written only for a
  // domain with a leading dot.
  if (c.Domain.starts_with('.')) h += "; Domain=" + c.Domain;
  if (c.Expires != std::chrono::system_clock::time_point{}) h += "; Expires=" + httpDate(c.Expires);
  if (c.Secure) h += "; Secure";
  if (c.HTTPOnly) h += "; HttpOnly";
  return h;
}

// Expires is left out of the comparison: cookies that differ only in expiry count as the same.
bool sameCookie(const platform::Cookie& a, const platform::Cookie& b) {
  return a.Name == b.Name && a.Domain == b.Domain && a.Path == b.Path && a.Value == b.Value && a.Secure == b.Secure &&
         a.HTTPOnly == b.HTTPOnly && a.SameSite == b.SameSite;
}

// The value is left blank, which keeps it out of the message errMadeOther builds. An expiry of 0
// marks a session cookie.
std::string cookieRecord(const platform::Cookie& c) {
  std::string expires = "0";
  if (c.Expires != std::chrono::system_clock::time_point{}) expires = httpDate(c.Expires);
  return "{Name:" + c.Name + " Value: Domain:" + c.Domain + " Path:" + c.Path + " Expires:" + expires +
         " Secure:" + (c.Secure ? "true" : "false") + " HTTPOnly:" + (c.HTTPOnly ? "true" : "false") +
         " SameSite:" + c.SameSite + "}";
}

// No match is a success holding nullopt. The scan goes on after a match, since a second one makes
// the key ambiguous. Only the listed domain is lowercased, so key.Domain must already be
// lowercase; a leading dot counts as a difference.
base::Result<std::optional<size_t>> cookieOfKey(const std::vector<platform::Cookie>& all, const platform::Cookie& key) {
  std::optional<size_t> found;
  for (size_t i = 0; i < all.size(); i++) {
    const auto& c = all[i];
    if (c.Name != key.Name || base::text::ToLowerASCII(c.Domain) != key.Domain || c.Path != key.Path) continue;
    if (found) return base::Err(errAmbiguousCookie());
    found = i;
  }
  return found;
}

const base::Error& errNoCookie() {
  static const base::Error e("vexa: cookies: Set could not construct the cookie");
  return e;
}

base::Error errMadeOther(const platform::Cookie& made, const platform::Cookie& wanted) {
  return base::Error("vexa: cookies: Set made " + cookieRecord(made) + " of " + cookieRecord(wanted));
}

const base::Error& errAmbiguousCookie() {
  static const base::Error e("vexa: cookies: ambiguous cookie key");
  return e;
}

const base::Error& errNoList() {
  static const base::Error e("WebKit made no list");
  return e;
}

// Entries are trimmed of spaces and compared without ASCII case: "Foo, bar" declares "foo". Empty
// entries are skipped, so an empty scheme never matches.
bool declaresScheme(std::string_view declared, std::string_view scheme) {
  std::string want = base::text::ToLowerASCII(scheme);
  while (!declared.empty()) {
    size_t comma = declared.find(',');
    std::string_view one = declared.substr(0, comma);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (!one.empty() && base::text::ToLowerASCII(one) == want) return true;
    // Needed to end the loop: npos + 1 wraps to 0, and removing nothing would read the last entry
    // forever.
    if (comma == std::string_view::npos) break;
    declared.remove_prefix(comma + 1);
  }
  return false;
}

base::Error errUndeclaredScheme(std::string_view scheme) {
  return base::Errorf("vexa: the app does not declare the URL scheme %q: list it in urlSchemes in vexa.config.ts", scheme);
}

base::Result<std::string> schemeEntry(std::string_view name, std::string_view exe, const std::vector<std::string>& schemes) {
  // A line break in either text would start a new line in the entry, so control characters are
  // refused.
  if (exe.empty() || exe[0] != '/' || hasControl(exe) || hasControl(name)) {
    return base::Err(base::Errorf("vexa: cannot handle URL schemes with %q", exe));
  }
  std::string shown;
  for (char c : name) {
    // A backslash begins an escape in a desktop entry, so a literal one is doubled.
    if (c == '\\') shown += '\\';
    shown += c;
  }
  std::string types;
  for (const auto& s : schemes) {
    // Only scheme characters reach the entry.
    bool ok = !s.empty() && std::isalpha(static_cast<unsigned char>(s[0])) != 0 &&
              std::ranges::all_of(s, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.'; });
    // Unfit schemes are dropped without an error: "Foo" and "1a" leave "x-scheme-handler/foo;".
    // The call fails only when none remain.
    if (ok) types += "x-scheme-handler/" + base::text::ToLowerASCII(s) + ";";
  }
  if (types.empty()) return base::Err(base::Error("vexa: no URL scheme to handle"));
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + (shown.empty() ? std::string("Application") : shown) + "\n";
  // The %u stays outside the quoted argument, so the launcher replaces it with the URL being
  // opened.
  text += "Exec=" + execArgument(exe) + " %u\n";
  text += "MimeType=" + types + "\n";
  text += "Terminal=false\nNoDisplay=true\n";
  return text;
}

// The ID is checked before it becomes a file name: data folder "/d" and ID "my.app" give
// "/d/applications/my.app.desktop".
base::Result<std::string> schemeEntryPath(std::string_view dataHome, std::string_view id) {
  if (!entryID(id)) return base::Err(base::Errorf("vexa: application ID %q cannot name a desktop entry", id));
  if (dataHome.empty() || dataHome[0] != '/') return base::Err(base::Error("vexa: no data folder"));
  return std::string(dataHome) + "/applications/" + std::string(id) + ".desktop";
}

}  // namespace vexa::gtkb

/*
 * Works out what the interface shows and opens for the model's records: names for panes and
 * sessions, the pane that most needs the user, a session's JSON form and the address behind typed
 * text. Session names come from DisplayName, which may ask PaneName, and both fall back to folder
 * names when nothing better is known. Typed text goes from BrowserURL to address, which uses
 * hasScheme and localHost to choose a scheme; what it declines becomes a search. No mutable state
 * is kept between calls.
 */
#include "internal/dravo/proto/proto.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/http/url.h"
#include "base/jsontext.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "base/xdg.h"
#include "vexa/buildsettings/buildsettings.h"

namespace dravo::proto {

namespace {

// An unset variable reads as empty, since a std::string must not be built from a null pointer.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// White space as Unicode defines it: titles and typed text may carry no-break spaces.
bool isSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // U+2000 to U+200A are the fixed-width spaces; the zero width space U+200B lies just outside
      // and is kept.
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Returns a view into the caller's text. Stops at an invalid byte, which is therefore kept.
std::string_view trimLeft(std::string_view s) {
  while (!s.empty()) {
    base::utf8::Decoded d = base::utf8::Decode(s);
    if (!d.valid || !isSpaceRune(d.rune)) break;
    s.remove_prefix(d.size);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty()) {
    base::utf8::Decoded d = base::utf8::DecodeLast(s);
    if (!d.valid || !isSpaceRune(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

// The search engine behind typed text that is no address.
constexpr std::string_view kSearchHost = "www.google.com";

}  // namespace

// Writes the lead pane's fields first, then lays the session's own over them. "id" and "workspace"
// are the only keys both field lists have.
base::Result<base::json::Value> ToJSON(const Session& s) {
  base::json::Value out = TRY(base::json::ToValue(static_cast<const Pane&>(s)));
  out.Erase("id");
  // Needed because the session leaves out a zero workspace: without the erase, the lead pane's
  // number would appear as the session's.
  out.Erase("workspace");
  std::string own;
  base::json::Encoder e(own);
  TRY(base::json::detail::WriteRecord(e, s));
  base::json::Value ov;
  TRY(base::json::Unmarshal(own, ov));
  for (const auto& [k, v] : ov.object()) out.Set(k, v);
  return out;
}

base::Status FromJSON(const base::json::Value& j, Session& s) {
  // Through this reference ID and Workspace mean the pane's members, which Session hides behind
  // its own of the same name.
  Pane& lead = s;
  // The session's "id" and "workspace" are its own, never the lead pane's.
  std::string id = lead.ID;
  int ws = lead.Workspace;
  TRY(base::json::FromValue(j, lead));
  lead.ID = std::move(id);
  lead.Workspace = ws;
  std::string text = TRY(base::json::Marshal(j));
  base::json::Decoder d(text);
  // Second pass over the same object, this time for the session's own fields, including its "id"
  // and "workspace".
  TRY(base::json::detail::ReadRecord(d, s));
  return d.Finish();
}

const std::map<std::string, std::string, std::less<>>& AgentNames() {
  // Allocated once and never destroyed, so the reference stays valid even while other statics are
  // torn down at exit.
  static const auto* names = new std::map<std::string, std::string, std::less<>>{
      {"claude", "Claude Code"}, {"codex", "Codex"}, {"pi", "Pi"}, {"opencode", "OpenCode"}};
  return *names;
}

namespace {

// Higher means more urgent. Unread output (2) outranks a pane that is merely working (1), and an
// exited pane counts only until it has been read, after which it drops to 0.
int rank(const Pane& p) {
  if (p.Status == kWaiting) return 5;
  if (p.Status == kError) return 4;
  if (p.Status == kExited && p.Unread) return 3;
  if (p.Unread) return 2;
  if (p.Status == kWorking) return 1;
  return 0;
}

}  // namespace

int Lead(const std::vector<Pane>& panes, std::string_view focus) {
  if (panes.empty()) return -1;
  int best = 0;
  int bestRank = rank(panes[0]);
  for (size_t i = 1; i < panes.size(); ++i) {
    int r = rank(panes[i]);
    // On a tie the focused pane wins, otherwise the earliest. With ranks 2, 5, 5 the answer is
    // index 1, or index 2 when that pane has the focus.
    if (r > bestRank || (r == bestRank && panes[i].ID == focus)) {
      best = static_cast<int>(i);
      bestRank = r;
    }
  }
  return best;
}

// The pointer leads into Panes and is valid only until that vector changes. Others and Scratch are
// not searched.
const Pane* Session::PaneByID(std::string_view id) const {
  for (const Pane& p : Panes) {
    if (p.ID == id) return &p;
  }
  return nullptr;
}

const Pane* Session::FocusPane() const {
  if (const Pane* p = PaneByID(Focus)) return p;
  return Panes.empty() ? nullptr : &Panes[0];
}

// Follows the focused pane, unlike Pane::WorkDir, and uses the embedded lead pane only when Panes
// is empty.
std::string Session::WorkDir() const {
  const Pane* p = FocusPane();
  if (!p) p = &LeadPane();
  return p->ProcessDir.empty() ? p->Dir : p->ProcessDir;
}

namespace {

std::string folderName(std::string_view dir) {
  if (dir.empty()) return "shell";
  std::string home = base::xdg::Home();
  if (!home.empty() && dir == home) return "~";
  return DirName(dir);
}

}  // namespace

// A name set on the session wins over every rule. Any rule other than "lead" and "folder" is
// treated as the focused one.
std::string Session::DisplayName(std::string_view rule) const {
  if (!Name.empty()) return Name;
  const Pane* p = nullptr;
  if (rule == "lead") {
    p = &LeadPane();
  } else if (rule == "folder") {
    p = Panes.empty() ? &LeadPane() : &Panes[0];
  } else {
    p = FocusPane();
    if (!p) p = &LeadPane();
  }
  if (p->Browser()) {
    bool terminal = false;
    // A browser pane names the session only if no terminal is among the panes; otherwise the
    // folder does.
    for (const Pane& q : Panes) terminal = terminal || !q.Browser();
    if (!terminal) return p->PaneName();
  }
  return folderName(p->Dir);
}

std::string Pane::PaneName() const {
  if (Browser()) {
    std::string_view t = trim(Title);
    if (!t.empty()) return std::string(t);
    if (URL == "about:blank") return "browser";
    return URLHost(URL);
  }
  if (!Process.empty()) {
    std::string t = CleanTitle(Title);
    // Compared in place: every header and sidebar row of a frame asks.
    constexpr std::string_view word = "Terminal ";
    // Recognises the title "Terminal " plus the first 8 characters of the pane's id, which says
    // less than the process name. For an id starting with 1a2b3c4d that is "Terminal 1a2b3c4d", 17
    // bytes. The size test on ID guarantees that there are 8 to compare.
    bool defaultTitle = ID.size() > 7 && t.size() == word.size() + 8 && t.starts_with(word) &&
                        std::string_view(t).substr(word.size()) == std::string_view(ID).substr(0, 8);
    if (t.empty() || looksLikePath(t) || defaultTitle) return Process;
    return t;
  }
  if (!Shell.empty()) return Shell;
  return folderName(Dir);
}

std::string Conversation::Label() const {
  if (!Name.empty()) return Name;
  if (!Title.empty()) return Title;
  if (!Dir.empty()) return DirName(Dir);
  return Agent;
}

// Only Files counts; Unpushed and Merged do not affect the text.
std::string WorktreeCheck::Losses() const {
  if (Files == 1) return "1 file changed";
  if (Files >= 2) return base::Sprintf("%d files changed", Files);
  return "";
}

bool isTitleGlyph(char32_t r) {
  if (r >= 0x25A0 && r <= 0x27BF) return true;
  // Braille patterns, which terminal programs use as spinner frames.
  if (r >= 0x2800 && r <= 0x28FF) return true;
  static const std::u32string glyphs = U"·•*✦✧⏺⏵>»";
  return glyphs.find(r) != std::u32string::npos;
}

std::string CleanTitle(std::string_view t) {
  std::string_view s = trim(t);
  // Glyphs and the spaces after them go in turns, so "* > build" becomes "build". A title of
  // glyphs alone ends up empty, and PaneName then shows the process.
  while (!s.empty()) {
    base::utf8::Decoded d = base::utf8::Decode(s);
    if (!isTitleGlyph(d.rune)) break;
    s.remove_prefix(d.size);
    s = trimLeft(s);
  }
  return std::string(s);
}

// Recognises Windows console titles that are just a program path. In "Administrator:
// C:\Windows\cmd.exe - ping" the first ":\" marks the drive, the text before it ends with a colon,
// and the path is cut at " - ", leaving one that ends in ".exe".
bool consoleTitle(std::string_view t) {
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == ':' && t[i + 1] == '\\') {
      colon = i;
      break;
    }
  }
  // A colon at 0 has no drive letter before it, and colon - 1 below would wrap around.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view prefix = trim(t.substr(0, colon - 1));
  if (!prefix.empty() && !prefix.ends_with(':')) return false;
  std::string_view path = t.substr(colon - 1);
  if (size_t dash = path.find(" - "); dash != std::string_view::npos) path = path.substr(0, dash);
  return base::text::ToLowerASCII(path).ends_with(".exe");
}

bool looksLikePath(std::string_view t) {
  if (t.starts_with('/') || t.starts_with('~')) return true;
  // Catches shell prompts such as "user@host: ~/src".
  if (t.find('@') != std::string_view::npos && t.find(':') != std::string_view::npos) return true;
  if (t.size() > 2 && t[1] == ':' && (t[2] == '\\' || t[2] == '/')) return true;
  return consoleTitle(t);
}

std::string DirName(std::string_view dir) {
  std::string_view s = dir;
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  size_t sep = s.find_last_of("/\\");
  if (sep != std::string_view::npos && !s.ends_with(':')) return std::string(s.substr(sep + 1));
  if (sep == std::string_view::npos && !s.empty() && !s.ends_with(':')) return std::string(s);
  // Reached for roots: "/" is empty once stripped and "C:\" becomes "C:", so both are returned as
  // given.
  return std::string(dir);
}

std::string ShortDir(std::string_view dir) {
  std::string h = base::xdg::Home();
  if (h.empty() || !dir.starts_with(h)) return std::string(dir);
  // The match must end at a folder boundary: with home /home/u, the path /home/u2 stays as it is.
  // The size test comes first because dir[h.size()] does not exist when the two are equal.
  if (dir.size() == h.size() || dir[h.size()] == '/' || h.ends_with('/')) {
    return "~" + std::string(dir.substr(h.size()));
  }
  return std::string(dir);
}

std::string Dir() {
  std::string home = env("DRAVO_HOME");
  if (!home.empty()) return home;
  std::string base;
  std::string xdg = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as is an empty one.
  if (!xdg.empty() && xdg[0] == '/') {
    base = xdg;
  } else {
    base = base::xdg::Home() + "/.config";
  }
  // Development builds get a folder of their own and so do not share data with a regular one.
  return base + "/" + (vexa::IsDev() ? "dravo-dev" : "dravo");
}

namespace {

bool schemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The URL's scheme, or empty when the text has none.
std::string_view schemeOf(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return text.substr(0, i);
    // A slash or any other foreign character before the first colon means there is no scheme.
    // "localhost:3000" does yield "localhost" here; hasScheme sorts that out.
    if (!schemeChar(c, i == 0)) return {};
  }
  return {};
}

// Control bytes and spaces never make a well-formed address.
bool hasBadBytes(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Schemes whose address runs a script instead of loading a page.
bool scriptScheme(std::string_view scheme) {
  // Schemes are case-insensitive, so "JavaScript" has to match as well.
  std::string l = base::text::ToLowerASCII(scheme);
  return l == "javascript" || l == "vbscript";
}

struct hostPort {
  std::string_view host;
  bool ok = false;
};

// The host of "host:port" or "[v6]:port"; not ok when the text does not split.
hostPort splitHostPort(std::string_view s) {
  if (s.starts_with('[')) {
    size_t end = s.find(']');
    // A bracketed host without a port is not split; address then passes it on whole, and localHost
    // removes the brackets.
    if (end == std::string_view::npos || end + 1 >= s.size() || s[end + 1] != ':') return {};
    return {s.substr(1, end - 1), true};
  }
  size_t c = s.rfind(':');
  // More than one colon without brackets is a bare IPv6 address, whose last colon starts no port.
  if (c == std::string_view::npos || s.find(':') != c) return {};
  return {s.substr(0, c), true};
}

// Scheme and host of an address with an authority ("scheme://host/..."); empty host when
// there is none.
struct parsedURL {
  bool ok = false;
  std::string_view scheme;
  std::string_view host;  // with its port
};

parsedURL parseURL(std::string_view raw) {
  parsedURL u;
  if (hasBadBytes(raw)) return u;
  u.scheme = schemeOf(raw);
  std::string_view rest = raw;
  if (!u.scheme.empty()) rest = raw.substr(u.scheme.size() + 1);
  if (rest.starts_with("//")) {
    std::string_view auth = rest.substr(2);
    auth = auth.substr(0, auth.find_first_of("/?#"));
    if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
    if (auth.find(' ') != std::string_view::npos) return u;
    // A colon with "]" after it lies inside an IPv6 address such as "[::1]" and is no port
    // separator.
    if (size_t c = auth.rfind(':'); c != std::string_view::npos &&
                                    auth.find(']', c) == std::string_view::npos) {
      std::string_view port = auth.substr(c + 1);
      for (char ch : port) {
        if (ch < '0' || ch > '9') return u;
      }
    }
    u.host = auth;
  }
  u.ok = true;
  return u;
}

struct addressResult {
  std::string url;
  bool ok = false;
};

addressResult address(std::string_view text) {
  if (hasScheme(text)) {
    if (scriptScheme(schemeOf(text))) return {};
    return {std::string(text), true};
  }
  if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return {};
  std::string_view host = text.substr(0, text.find_first_of("/?#"));
  if (hostPort hp = splitHostPort(host); hp.ok) host = hp.host;
  if (localHost(host)) return {"http://" + std::string(text), true};
  // A dot at either end does not count, so "what." is searched for.
  if (host.find('.') != std::string_view::npos && !host.starts_with('.') && !host.ends_with('.')) {
    return {"https://" + std::string(text), true};
  }
  return {};
}

}  // namespace

bool hasScheme(std::string_view text) {
  parsedURL u = parseURL(text);
  if (!u.ok || u.scheme.empty()) return false;
  if (text.substr(u.scheme.size() + 1).starts_with("//")) return true;
  // Schemes accepted without "//". A list is needed because "example.com:8080" also reads as
  // scheme and rest. "javascript" is on it so that address sees a scheme and declines it.
  static constexpr std::array<std::string_view, 6> kOpaque = {
      "blob", "data", "about", "mailto", "javascript", "view-source"};
  std::string l = base::text::ToLowerASCII(u.scheme);
  for (std::string_view s : kOpaque) {
    if (l == s) return true;
  }
  return false;
}

// Expects the port to be gone already: "localhost:80" is not recognised.
bool localHost(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  std::string h = base::text::ToLowerASCII(host);
  if (h == "localhost" || h.ends_with(".localhost") || h.ends_with(".test")) return true;
  unsigned char b[16];
  if (inet_pton(AF_INET, h.c_str(), b) == 1) {
    if (b[0] == 127 || b[0] == 10) return true;
    // 172.16 to 172.31: masking 31 with 0xf0 gives 16, while 32 stays 32.
    if (b[0] == 172 && (b[1] & 0xf0) == 16) return true;
    if (b[0] == 192 && b[1] == 168) return true;
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
  }
  if (inet_pton(AF_INET6, h.c_str(), b) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, kMapped, 12) == 0) {
      char v4[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, b + 12, v4, sizeof v4);
      return localHost(v4);
    }
    bool zero = true;
    for (int i = 0; i < 15; ++i) zero = zero && b[i] == 0;
    if (zero && (b[15] == 0 || b[15] == 1)) return true;  // unspecified, loopback
    // Unique local addresses, fc00::/7: the mask drops the lowest bit, so both 0xfc and 0xfd
    // match.
    return (b[0] & 0xfe) == 0xfc;
  }
  return false;
}

std::string BrowserURL(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return "about:blank";
  if (addressResult a = address(t); a.ok) return a.url;
  return "https://" + std::string(kSearchHost) + "/search?q=" + base::http::QueryEscape(t);
}

// Empty text is no address, although BrowserURL opens a blank page for it.
bool IsAddress(std::string_view text) { return address(trim(text)).ok; }

std::string URLHost(std::string_view raw) {
  parsedURL u = parseURL(raw);
  // Without a host, as in "mailto:x", the whole text is returned, so the caller still has
  // something to show.
  if (!u.ok || u.host.empty()) return std::string(raw);
  std::string_view h = u.host;
  if (h.starts_with("www.")) h.remove_prefix(4);
  return std::string(h);
}

void keepExact(GitChanges& c) {
  base::json::KeepExact(c.Root, c.RootData);
  for (GitFile& f : c.Files) {
    base::json::KeepExact(f.Path, f.PathData);
    base::json::KeepExact(f.OldPath, f.OldPathData);
  }
}

// Must cover the same fields as keepExact: a path handled in only one of them would not survive
// the trip exactly.
void takeExact(GitChanges& c) {
  base::json::TakeExact(c.Root, c.RootData);
  for (GitFile& f : c.Files) {
    base::json::TakeExact(f.Path, f.PathData);
    base::json::TakeExact(f.OldPath, f.OldPathData);
  }
}

}  // namespace dravo::proto

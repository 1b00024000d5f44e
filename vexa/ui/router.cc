// The router's history and locations: resolving targets, the moves through the history, the
// page ids entries share, and matching route patterns.

#include "vexa/ui/router.h"

#include <algorithm>

#include "vexa/ui/controls.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

// Push drops the oldest entries beyond this number and counts them in base_.
constexpr size_t maxHistory = 100;

// Joins the parts from index from on, without a leading "/". The result is empty when from is at
// or past the end.
std::string join(const std::vector<std::string>& parts, size_t from) {
  std::string s;
  for (size_t i = from; i < parts.size(); i++) {
    if (i > from) s += '/';
    s += parts[i];
  }
  return s;
}

// Lexical cleaning of an absolute path: one leading "/", no empty, "." or ".." segments, no
// trailing "/" (the root stays "/").
std::string cleanPath(std::string_view p) {
  // The segments are views into p, so p must stay alive until the result is put together.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      // A ".." at the root has nothing to remove and is ignored: "/../up" becomes "/up", and
      // "/a/../c" becomes "/c".
      if (!out.empty()) out.pop_back();
    } else if (!seg.empty() && seg != ".") {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string s;
  for (auto seg : out) {
    s += '/';
    s += seg;
  }
  return s.empty() ? "/" : s;
}

std::string escapePath(std::string_view clean) {
  // The root has no parts, so the loop below would return an empty string for it.
  if (clean == "/") return "/";
  std::string s;
  for (const auto& seg : pathParts(clean)) {
    s += '/';
    s += base::http::PathEscape(seg);
  }
  return s;
}

// The unescaped path of a location; the location itself when it does not parse.
std::string pathOf(std::string_view loc) {
  auto u = base::http::ParseURL(loc);
  if (!u) return std::string(loc);
  // A path with a broken escape is returned as it stands.
  auto p = base::http::PathUnescape(u->path);
  return p ? *p : u->path;
}

}  // namespace

bool isPath(std::string_view target) {
  auto u = base::http::ParseURL(target);
  if (!u) return false;
  // An opaque part is a scheme followed by something other than "/"; no scheme, no opaque part.
  return u->scheme.empty() && !u->hasAuthority && u->host.empty();
}

// Only the ends are trimmed. An empty part in the middle is kept, so "a//b" gives "a", "" and "b".
std::vector<std::string> pathParts(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::vector<std::string> parts;
  if (p.empty()) return parts;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) {
      parts.emplace_back(p.substr(i));
      break;
    }
    parts.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::vector<std::string> segmentsOf(std::string_view loc) {
  auto u = base::http::ParseURL(loc);
  if (!u) return {};
  // Splitting comes before unescaping so that an escaped slash stays inside its part: "/a%2Fb/c"
  // gives "a/b" and "c".
  auto parts = pathParts(u->path);
  for (auto& s : parts) {
    if (auto un = base::http::PathUnescape(s)) s = std::move(*un);
  }
  return parts;
}

std::string queryOf(std::string_view loc, std::string_view name) {
  auto u = base::http::ParseURL(loc);
  if (!u || !u->hasQuery) return "";
  return base::http::QueryValue(u->query, name).value_or("");
}

base::Result<base::http::URL> resolveReference(std::string_view location, std::string_view target) {
  base::http::URL ref = TRY(base::http::ParseURL(target));
  base::http::URL from = TRY(base::http::ParseURL(location.empty() ? "/" : location));
  return base::http::Resolve(from, ref);
}

base::Result<std::pair<std::string, std::string>> resolveLocation(std::string_view loc, std::string_view target) {
  base::http::URL t = TRY(resolveReference(loc, target));
  // Here the whole path is unescaped before it is cleaned, unlike in segmentsOf, so "/a%20b/c%2Fd"
  // cleans to "/a b/c/d" and is escaped again as "/a%20b/c/d". Scheme, host and fragment are
  // dropped, and the query is carried over raw unless it is empty.
  auto raw = base::http::PathUnescape(t.path);
  std::string clean = cleanPath(raw ? *raw : t.path);
  std::string out = escapePath(clean);
  if (t.hasQuery && !t.query.empty()) out += "?" + t.query;
  return std::pair<std::string, std::string>{std::move(out), std::move(clean)};
}

// Makes the root entry on first use. Indexing entries_ with at_ is valid only once the history is
// not empty.
void Router::ensure() {
  if (!entries_.empty()) return;
  auto e = std::make_shared<routeEntry>();
  e->loc = "/";
  entries_.push_back(std::move(e));
  at_ = 0;
}

std::shared_ptr<routeEntry> Router::current() {
  ensure();
  return entries_[static_cast<size_t>(at_)];
}

// Fills every level up to the one asked for. Ids start at 1 and the counter only grows, so a new
// page cannot take an earlier page's id.
uint64_t Router::pageAt(routeEntry& e, int level) {
  while (e.pages.size() <= static_cast<size_t>(level)) e.pages.push_back(++pages_);
  return e.pages[static_cast<size_t>(level)];
}

// Builds the entry for a target and decides which page ids it shares with the current entry; a
// shared id keeps that page. It must run while at_ still points at the entry being left.
std::shared_ptr<routeEntry> Router::make(const std::string& loc, const std::string& path) {
  auto e = std::make_shared<routeEntry>();
  e->loc = loc;
  if (entries_.empty()) return e;
  const routeEntry& cur = *entries_[static_cast<size_t>(at_)];
  std::string curPath = pathOf(cur.loc);
  // Only the query differs, so the pages of all levels are shared.
  if (curPath == path) {
    e->pages = cur.pages;
    e->layouts = cur.layouts;
    return e;
  }
  auto a = pathParts(curPath), b = pathParts(path);
  size_t n = 0;
  while (n < cur.pages.size() && n < cur.layouts.size()) {
    int64_t m = cur.layouts[n];
    // A level is shared when the m segments consumed before its nested view are equal in both
    // paths. From "/files/a" to "/files/b" with layouts {1}, "files" matches, so level 0 is shared
    // and level 1 gets a new id. The size checks keep std::equal within both lists.
    if (m < 0 || a.size() < static_cast<size_t>(m) || b.size() < static_cast<size_t>(m)) break;
    if (!std::equal(a.begin(), a.begin() + m, b.begin())) break;
    n++;
  }
  e->pages.assign(cur.pages.begin(), cur.pages.begin() + static_cast<std::ptrdiff_t>(n));
  e->layouts.assign(cur.layouts.begin(), cur.layouts.begin() + static_cast<std::ptrdiff_t>(n));
  return e;
}

engine* Router::runtime() const {
  auto ref = win_.lock();
  return ref && ref->rt && !ref->rt->closed ? ref->rt : nullptr;
}

// Without an open window there is nobody to tell, and the history has changed all the same. During
// a frame only a flag is set on the engine instead of calling changed().
void Router::changedHistory() {
  engine* rt = runtime();
  if (!rt) return;
  if (rt->inFrame) {
    rt->consumed = true;
    return;
  }
  rt->changed();
}

void Router::Push(std::string_view target) {
  ensure();
  auto r = resolveLocation(entries_[static_cast<size_t>(at_)]->loc, target);
  if (!r || r->first == entries_[static_cast<size_t>(at_)]->loc) return;
  auto e = make(r->first, r->second);
  // Everything after the current entry is dropped, so a push ends the way forward.
  entries_.resize(static_cast<size_t>(at_) + 1);
  entries_.push_back(std::move(e));
  at_ = static_cast<int>(entries_.size()) - 1;
  // With 101 entries one is dropped: at_ goes from 100 to 99 and base_ grows by one, so base_ +
  // at_ still names the same entry.
  if (entries_.size() > maxHistory) {
    size_t drop = entries_.size() - maxHistory;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += static_cast<int64_t>(drop);
    at_ -= static_cast<int>(drop);
  }
  changedHistory();
}

void Router::Replace(std::string_view target) {
  // Does not call ensure(): on an empty history the target becomes the only entry, with no root
  // below it.
  std::string from = entries_.empty() ? "/" : entries_[static_cast<size_t>(at_)]->loc;
  auto r = resolveLocation(from, target);
  if (!r) return;
  if (!entries_.empty() && r->first == from) return;
  auto e = make(r->first, r->second);
  if (entries_.empty()) {
    entries_.push_back(std::move(e));
    at_ = 0;
  } else {
    auto& old = entries_[static_cast<size_t>(at_)];
    // A change of the query alone keeps the title; another path starts without one.
    if (pathOf(old->loc) == r->second) e->title = old->title;
    old = std::move(e);
  }
  changedHistory();
}

void Router::Go(int n) {
  ensure();
  // In 64 bits: a delta near the int limits must clamp, not overflow.
  auto to = static_cast<int>(std::clamp<int64_t>(int64_t{at_} + n, 0, static_cast<int64_t>(entries_.size()) - 1));
  if (to == at_) return;
  at_ = to;
  changedHistory();
}

bool Router::CanGoBack() const { return at_ > 0; }
// The size is cast to int before subtracting, so an empty history gives -1 and the answer is
// false.
bool Router::CanGoForward() const { return at_ < static_cast<int>(entries_.size()) - 1; }
std::string Router::Path() { return pathOf(current()->loc); }
std::string Router::Location() { return current()->loc; }
std::string Router::Query(std::string_view name) { return queryOf(current()->loc, name); }
std::string Router::Title() { return current()->title; }

// Checks the whole pattern before comparing, so a misplaced "{name...}" fails for any location.
// Matches are collected in got, and a failed match leaves the earlier parameters in place.
bool Route::Match(std::string_view pattern) {
  auto parts = pathParts(pattern);
  auto paramName = [](const std::string& p, bool* rest) -> std::optional<std::string> {
    *rest = false;
    // No value means a literal part. "{}" is a parameter with an empty name, and "{...}" a rest
    // parameter with an empty name.
    if (p.size() < 2 || p.front() != '{' || p.back() != '}') return std::nullopt;
    std::string name = p.substr(1, p.size() - 2);
    if (name.size() > 2 && name.ends_with("...")) {
      *rest = true;
      name.resize(name.size() - 3);
    }
    return name;
  };
  for (size_t i = 0; i < parts.size(); i++) {
    bool rest = false;
    if (paramName(parts[i], &rest) && rest && i + 1 != parts.size()) {
      fail("ui: {" + parts[i].substr(1, parts[i].size() - 2) + "} does not end the pattern " + std::string(pattern));
    }
  }
  std::vector<std::pair<std::string, std::string>> got;
  size_t n = segments_.size();
  for (size_t i = 0; i < parts.size(); i++) {
    bool rest = false;
    auto name = paramName(parts[i], &rest);
    if (name && rest) {
      got.emplace_back(*name, join(segments_, std::min(i, n)));
      params_ = std::move(got);
      // The number of segments before the rest, where a nested view takes over; -1 after a match
      // without one.
      rest_ = static_cast<int>(std::min(i, n));
      return true;
    }
    if (i >= n) return false;
    if (name) got.emplace_back(*name, segments_[i]);
    else if (parts[i] != segments_[i]) return false;
  }
  if (parts.size() != n) return false;
  params_ = std::move(got);
  rest_ = -1;
  return true;
}

// Later values win, and the route's own parameters come before those in base_.
std::string Route::Param(std::string_view name) const {
  for (auto it = params_.rbegin(); it != params_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  for (auto it = base_.rbegin(); it != base_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return "";
}

std::string Route::Query(std::string_view name) const { return entry_ ? queryOf(entry_->loc, name) : ""; }

void Route::Title(std::string_view title) {
  if (entry_) entry_->title.assign(title);
}

std::string Route::Path() const { return "/" + join(segments_, 0); }

Element Route::Page() const {
  engine* rt = router_ ? router_->runtime() : nullptr;
  // The page can be had only during the frame that built it; at other times the result is an empty
  // Element.
  if (!rt || !rt->inFrame || pageEpoch_ != rt->epoch) return Element();
  return Element::of(page_);
}

}  // namespace vexa::ui

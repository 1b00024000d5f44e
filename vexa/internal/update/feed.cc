// Release feeds on GitHub resolved into manifest addresses.

#include <fmt/format.h>

#include "base/format.h"
#include "base/http/url.h"
#include "vexa/internal/update/strictjson.h"
#include "vexa/internal/update/update.h"

namespace vexa::update {

// Neither address ends in a slash, since the code below adds it. Both can be assigned, and
// GitHubWeb serves for recognising feeds as well as for building addresses, so the two uses change
// together.
std::string GitHubAPI = "https://api.github.com";
std::string GitHubWeb = "https://github.com";

namespace {

constexpr int64_t maxReleasesBody = 64 << 20;
constexpr std::string_view placeholder = "{version}";

struct release {
  std::string TagName;
  bool Draft = false;
  bool Prerelease = false;
};

// prefix is compared with tag names as they are, so it is kept decoded; it and asset must be
// escaped again before they go into an address.
struct githubFeed {
  std::string repo;    // owner/repository
  std::string prefix;  // decoded tag prefix
  std::string asset;   // decoded asset name
};

// Gives at most max pieces, the last keeping any slashes left: "a/b/c" with max 2 gives "a" and
// "b/c". The pieces are views into path and live only as long as its text.
std::vector<std::string_view> segments(std::string_view path, size_t max) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < max) {
    auto slash = path.find('/');
    if (slash == std::string_view::npos) break;
    out.push_back(path.substr(0, slash));
    path = path.substr(slash + 1);
  }
  out.push_back(path);
  return out;
}

// "owner/repo/releases/download/PREFIX{version}/ASSET" or "owner/repo/releases/latest/download/ASSET".
// Fails (with a cause) only when a segment does not decode.
base::Result<std::optional<githubFeed>> parseGitHubFeed(const std::string& feed, bool* tagged) {
  std::string head = GitHubWeb + "/";
  if (!feed.starts_with(head)) return std::optional<githubFeed>{};
  auto segs = segments(std::string_view(feed).substr(head.size()), 6);
  // Only the end of the tag segment has to be the placeholder; the prefix before it may be empty,
  // in which case every tag name matches it.
  if (segs.size() == 6 && segs[2] == "releases" && segs[3] == "download" && segs[4].ends_with(placeholder) &&
      !segs[0].empty() && !segs[1].empty() && !segs[5].empty()) {
    githubFeed f;
    f.repo = std::string(segs[0]) + "/" + std::string(segs[1]);
    f.prefix = TRY(base::http::PathUnescape(segs[4].substr(0, segs[4].size() - placeholder.size())));
    f.asset = TRY(base::http::PathUnescape(segs[5]));
    if (tagged) *tagged = true;
    return std::optional<githubFeed>(f);
  }
  if (segs.size() == 6 && segs[2] == "releases" && segs[3] == "latest" && segs[4] == "download" &&
      !segs[0].empty() && !segs[1].empty() && !segs[5].empty()) {
    githubFeed f;
    f.repo = std::string(segs[0]) + "/" + std::string(segs[1]);
    // This form names no tag, so "v" is assumed; highestTagged needs a prefix to tell version tags
    // from others.
    f.prefix = "v";
    f.asset = TRY(base::http::PathUnescape(segs[5]));
    if (tagged) *tagged = false;
    return std::optional<githubFeed>(f);
  }
  return std::optional<githubFeed>{};
}

// Reads to the end or to max bytes, whichever comes first. Stopping at max is not reported as an
// error, so the caller sees a cut text.
base::Result<std::string> readAll(Reader& r, int64_t max) {
  std::string out;
  std::vector<char> buf(64 * 1024);
  while (int64_t(out.size()) < max) {
    size_t want = size_t(std::min<int64_t>(int64_t(buf.size()), max - int64_t(out.size())));
    size_t n = TRY(r.Read(buf.data(), want));
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

// Fetches one page, counted from 1. A failed request is passed on as it is, while a body that
// cannot be read or understood gets an error naming the address. One bad release fails the whole
// page.
base::Result<std::vector<release>> getReleases(std::stop_token ctx, const Getter& get, const std::string& repo, int page) {
  std::string url = fmt::format("{}/repos/{}/releases?per_page={}&page={}", GitHubAPI, repo, releasesPerPage, page);
  auto body = TRY(get(ctx, url));
  auto text = readAll(*body, maxReleasesBody);
  auto fail = [&](const base::Error& e) { return base::Errorf("reading the releases of %s: %w", url, e); };
  if (!text) return base::Err(fail(text.error()));
  auto j = strictjson::parse(*text);
  if (!j) return base::Err(fail(j.error()));
  if (!j->is_array()) return base::Err(fail(strictjson::typeError("a list", "releases")));
  std::vector<release> out;
  for (const auto& e : *j) {
    if (!e.is_object()) return base::Err(fail(strictjson::typeError("an object", "release")));
    release r;
    if (auto st = strictjson::field(e, "tag_name", r.TagName); !st) return base::Err(fail(st.error()));
    if (auto st = strictjson::field(e, "draft", r.Draft); !st) return base::Err(fail(st.error()));
    if (auto st = strictjson::field(e, "prerelease", r.Prerelease); !st) return base::Err(fail(st.error()));
    out.push_back(std::move(r));
  }
  return out;
}

// Wraps ErrNotPublished with %w, so that callers can tell "nothing there" from a failed request.
base::Error notPublished(const githubFeed& f) {
  return base::Errorf("%w in %s tagged %s", ErrNotPublished(), f.repo, f.prefix);
}

// Takes the first full release with the prefix in the order the service lists them; versions are
// not compared.
base::Result<std::string> latestTagged(std::stop_token ctx, const Getter& get, const githubFeed& f) {
  for (int page = 1; page <= maxReleasePages; page++) {
    auto list = TRY(getReleases(ctx, get, f.repo, page));
    for (const auto& r : list) {
      if (!r.Draft && !r.Prerelease && r.TagName.starts_with(f.prefix)) return r.TagName;
    }
    // A page that is not full is the last one, which saves a request for an empty page.
    if (int(list.size()) < releasesPerPage) break;
  }
  return base::Err(notPublished(f));
}

// Unlike latestTagged, this accepts prereleases and picks by version order, not by place in the
// list.
base::Result<std::string> highestTagged(std::stop_token ctx, const Getter& get, const githubFeed& f) {
  std::optional<std::string> best;
  for (int page = 1; page <= maxReleasePages; page++) {
    auto list = TRY(getReleases(ctx, get, f.repo, page));
    bool stable = false;
    for (const auto& r : list) {
      if (r.Draft || !r.TagName.starts_with(f.prefix)) continue;
      std::string_view version = std::string_view(r.TagName).substr(f.prefix.size());
      // With prefix "v", v1.2.0 is a candidate and vnext is not.
      if (version.empty() || version[0] < '0' || version[0] > '9') continue;
      // The prefix is cut from both sides before comparing, but best keeps the whole tag because
      // the address needs it. Of two equal versions the one listed first stays.
      if (!best || Compare(version, std::string_view(*best).substr(f.prefix.size())) > 0) best = r.TagName;
      if (!r.Prerelease) stable = true;
    }
    // The page is finished before stopping, so a higher version further down the same page still
    // wins; once it held a full release, later pages are not asked for.
    if (stable || int(list.size()) < releasesPerPage) break;
  }
  if (!best) return base::Err(notPublished(f));
  return *best;
}

}  // namespace

// A feed without the placeholder is returned unchanged and without any request.
base::Result<std::string> ResolveFeed(std::stop_token ctx, const std::string& feed, const Getter& get) {
  if (feed.find(placeholder) == std::string::npos) return feed;
  bool tagged = false;
  auto parsed = parseGitHubFeed(feed, &tagged);
  if (!parsed) return base::Err(base::Errorf("%s is not a feed of GitHub releases: %w", feed, parsed.error()));
  // The "latest" form can get here with the placeholder in its asset name; tagged is false then,
  // and the feed is refused.
  if (!*parsed || !tagged) return base::Err(base::Errorf("%s is not a feed of GitHub releases", feed));
  std::string tag = TRY(latestTagged(ctx, get, **parsed));
  // The slashes tie the match to the tag segment: with tag v1.4.0, /v{version}/ becomes /v1.4.0/,
  // and a placeholder in the asset name is left alone.
  std::string from = "/" + base::http::PathEscape((*parsed)->prefix) + std::string(placeholder) + "/";
  std::string to = "/" + base::http::PathEscape(tag) + "/";
  std::string out = feed;
  if (auto at = out.find(from); at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// Takes both GitHub forms and builds the address anew from repo, tag and asset. Other feeds are
// returned as they are, unless they hold a placeholder that nothing here could fill.
base::Result<std::string> ResolvePrereleaseFeed(std::stop_token ctx, const std::string& feed, const Getter& get) {
  auto parsed = parseGitHubFeed(feed, nullptr);
  if (parsed && *parsed) {
    std::string tag = TRY(highestTagged(ctx, get, **parsed));
    return GitHubWeb + "/" + (*parsed)->repo + "/releases/download/" + base::http::PathEscape(tag) + "/" +
           base::http::PathEscape((*parsed)->asset);
  }
  if (feed.find(placeholder) == std::string::npos) return feed;
  return base::Err(base::Errorf("%s is not a feed of GitHub releases", feed));
}

}  // namespace vexa::update

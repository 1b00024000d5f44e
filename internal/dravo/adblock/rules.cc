/*
 * Parses filter lines into rules and writes the collected rules as JSON arrays. Converter::run
 * offers a line to cosmetic() first and to network() only if it is no cosmetic filter. Network
 * rules go straight into the Rules vectors, while hiding filters gather per selector until
 * finish(), because an exception may stand after the filter it lifts. Lists() then joins what the
 * Convert calls have added. Order carries meaning there: an ignoring rule cancels only rules
 * before it in the same array, so exceptions follow ordinary rules and important rules follow
 * exceptions.
 */
#include "internal/dravo/adblock/rules.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace dravo::adblock {
namespace {

// What a filter without type options blocks.
constexpr std::array<std::string_view, 8> kSubresources = {"image", "style-sheet", "script", "font",
                                                           "raw",   "svg-document", "media",  "ping"};

// Several options share one WebKit type, so a negated option can exclude more than it names:
// "~websocket" removes "raw", and with it xhr and other. An unknown option gives nothing, which
// makes network() skip the filter.
std::optional<std::string_view> typeName(std::string_view option) {
  static const std::unordered_map<std::string_view, std::string_view> names = {
      {"script", "script"},
      {"image", "image"},
      {"stylesheet", "style-sheet"},
      {"css", "style-sheet"},
      {"font", "font"},
      {"media", "media"},
      {"xmlhttprequest", "raw"},
      {"xhr", "raw"},
      {"websocket", "raw"},
      {"object", "raw"},
      {"object-subrequest", "raw"},
      {"other", "raw"},
      {"subdocument", "document"},
      {"frame", "document"},
      {"document", "document"},
      {"doc", "document"},
      {"ping", "ping"},
      {"popup", "popup"},
  };
  auto it = names.find(option);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// Only "##" and "#@#" are converted. The others are listed so that their lines are recognized and
// skipped instead of being read as URL patterns.
constexpr std::array<std::string_view, 10> kCosmeticMarkers = {"##",  "#@#",  "#?#", "#@?#", "#$#",
                                                               "#@$#", "#%#", "#@%#", "$$",  "$@$"};

// Searched for anywhere in a selector. Entries without "(" match as prefixes, so ":matches-css"
// also catches ":matches-css-before(". Plain ":has(" is not listed and passes.
constexpr std::array<std::string_view, 21> kProcedural = {
    ":-abp-",        ":has-text(",      ":contains(",     ":xpath(",         ":matches-css",  ":upward(",
    ":remove(",      ":style(",         ":min-text-length(", ":watch-attr(", ":matches-path(", ":matches-attr(",
    ":matches-prop(", ":others(",       ":if(",           ":if-not(",        ":nth-ancestor(", ":matches-media(",
    ":-ext-",        ":remove-attr(",   ":remove-class("};

// Knows more names than network() can convert. It only decides whether a "$" starts options: "csp"
// is recognized here, so the line is split there and then skipped, instead of "$csp=..." being
// matched as part of a URL.
bool isOptionName(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {
      "script",       "image",        "stylesheet",   "css",          "font",          "media",
      "xmlhttprequest", "xhr",        "subdocument",  "frame",        "websocket",     "ping",
      "popup",        "object",       "object-subrequest", "other",   "document",      "doc",
      "all",          "third-party",  "3p",           "first-party",  "1p",            "domain",
      "from",         "match-case",   "important",    "elemhide",     "ehide",         "generichide",
      "ghide",        "specifichide", "shide",        "genericblock", "redirect",      "redirect-rule",
      "csp",          "removeparam",  "removeheader", "replace",      "rewrite",       "header",
      "permissions",  "cookie",       "empty",        "mp4",          "badfilter",     "denyallow",
      "to",           "method",       "sitekey",      "webrtc",       "popunder",      "inline-script",
      "inline-font",  "strict1p",     "strict3p",     "urltransform", "uritransform",  "jsonprune",
      "hls",          "network",      "app",          "extension",    "content",       "stealth",
      "urlblock",     "jsinject",     "referrerpolicy", "ipaddress",  "reason"};
  return names.contains(name);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One byte outside 0x20 to 0x7F, such as any byte of a non-ASCII UTF-8 character, makes the caller
// skip the filter. Empty text passes.
bool printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b <= 0x7F;
  });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A domain lower-cased, or nothing when it is not a plain host name.
std::optional<std::string> cleanDomain(std::string_view d) {
  // An empty name or a dot at either end is refused here; a wildcard such as "shop.*" fails in the
  // loop below because of its "*".
  if (d.empty() || d.front() == '.' || d.back() == '.') return std::nullopt;
  std::string out;
  out.reserve(d.size());
  for (char c : d) {
    c = lower(c);
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) {
      return std::nullopt;
    }
    out.push_back(c);
  }
  return out;
}

// Entries carry a leading "*", with which WebKit matches the domain and its subdomains. valid is
// false when names were given but none could be used.
struct Domains {
  std::vector<std::string> positive, negated;
  bool valid = true;
};

// Splits at sep and sorts names by a leading "~". "a.com,~b.a.com,x.*" gives positive {"*a.com"}
// and negated {"*b.a.com"}; "x.*" is dropped, but the list stays valid. Empty text is valid and
// gives two empty lists.
Domains domainList(std::string_view text, char sep) {
  Domains d;
  if (text.empty()) return d;
  bool kept = false, dropped = false;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    bool neg = !piece.empty() && piece.front() == '~';
    if (neg) piece.remove_prefix(1);
    if (auto clean = cleanDomain(piece)) {
      (neg ? d.negated : d.positive).push_back("*" + *clean);
      kept = true;
    } else {
      dropped = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A list of nothing but unusable names must not pass as an empty one: "shop.*##.ad" would then
  // hide .ad on all sites.
  d.valid = kept || !dropped;
  return d;
}

// std::unique removes only neighbours, hence the sort. The fixed order also makes equal domain
// sets serialize alike, which finish() needs for its group keys.
void sortUnique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::string ruleJSON(const Rule& r) {
  auto text = base::json::Marshal(r);
  // Rules hold only text, flags and lists of text; the writer has nothing to refuse.
  return text ? std::move(*text) : std::string();
}

std::string triggerJSON(const Trigger& t) {
  auto text = base::json::Marshal(t);
  return text ? std::move(*text) : std::string();
}

// Refuses script and procedural filters, which plain CSS cannot express, and braces, which cannot
// stand in a plain selector. Accepted selectors may be joined with commas later, and one invalid
// member makes a whole CSS selector list invalid.
bool hidingSelector(std::string_view sel) {
  if (sel.empty() || sel.starts_with("+js(") || sel.front() == '^') return false;
  if (sel.find_first_of("{}") != std::string_view::npos) return false;
  if (!printable(sel)) return false;
  for (auto p : kProcedural) {
    if (sel.find(p) != std::string_view::npos) return false;
  }
  return true;
}

// Whether a ":" stands outside quotes and brackets: a pseudo-class.
bool pseudo(std::string_view sel) {
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < sel.size(); i++) {
    char c = sel[i];
    if (quote != 0) {
      if (c == '\\') {
        i++;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      depth++;
    } else if (c == ']') {
      if (depth > 0) depth--;
    } else if (c == ':' && depth == 0) {
      return true;
    }
  }
  return false;
}

// A pattern's regular expression over URLs, or nothing when WebKit cannot take it.
std::optional<std::string> urlFilter(std::string_view pattern) {
  // "||ads.example^" becomes ^[^:]+://+([^:/]+\.)?ads\.example[/:], which matches the host and its
  // subdomains but not ads.example.org. host stays true while the scan is still inside the host
  // name.
  std::string out;
  bool host = false;
  if (pattern.starts_with("||")) {
    out = "^[^:]+://+([^:/]+\\.)?";
    host = true;
    pattern.remove_prefix(2);
  } else if (pattern.starts_with("|")) {
    pattern.remove_prefix(1);
    out = "^";
  }
  bool endAnchor = false;
  if (pattern.ends_with("|")) {
    pattern.remove_suffix(1);
    endAnchor = true;
  }
  // After "||" there must be host text; without it the filter would match on practically any host.
  if (host && (pattern.empty() || pattern.front() == '*' || pattern.front() == '^')) return std::nullopt;
  if (!printable(pattern)) return std::nullopt;
  for (size_t i = 0; i < pattern.size(); i++) {
    char c = pattern[i];
    switch (c) {
      case '*':
        // Runs of stars collapse: "a**b" gives a.*b.
        if (!out.ends_with(".*")) out += ".*";
        break;
      case '^':
        // Inside the host name only "/" or ":" can end the host, so the separator is narrowed to
        // these two.
        if (host) {
          out += "[/:]";
          host = false;
        } else if (i + 1 == pattern.size() && !endAnchor) {
          // A closing "^" also matches the end of the URL: "/ad^" matches ".../ad" and
          // ".../ad?x=1" but not ".../ads". An explicit end anchor rules this form out.
          out += "([^a-zA-Z0-9_.%-].*)?$";
        } else {
          out += "[^a-zA-Z0-9_.%-]";
        }
        break;
      case '.':
      case '+':
      case '?':
      case '(':
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
      case '\\':
      case '$':
      case '|':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
    // The first of these characters ends the host, so a later "^" gets the general separator
    // class.
    if (c == '/' || c == ':' || c == '?' || c == '#') host = false;
  }
  if (endAnchor) out += "$";
  // An empty pattern, as in a filter made of options alone, stands for every URL.
  if (out.empty()) out = ".*";
  return out;
}

// What one list says about one selector. generic is set by filters without positive domains and
// unless holds their negated ones; on has one entry per filter with positive domains. excepted and
// exceptAll come from "#@#" lines, with and without domains.
struct Hiding {
  bool generic = false;
  std::vector<std::string> unless;
  std::vector<std::vector<std::string>> on;
  std::vector<std::string> excepted;
  bool exceptAll = false;
};

// Serves a single list and appends to the caller's Rules, which must outlive it.
class Converter {
 public:
  explicit Converter(Rules& rules) : rules_(rules) {}

  int run(std::string_view list) {
    int skipped = 0;
    size_t start = 0;
    // The bound includes list.size(), so a last line without a newline is still read; start then
    // moves past the end and the loop stops. Blank lines, comments and headers do not count as
    // skipped.
    while (start <= list.size()) {
      size_t end = list.find('\n', start);
      if (end == std::string_view::npos) end = list.size();
      std::string_view line = trim(list.substr(start, end - start));
      start = end + 1;
      if (line.empty() || line.front() == '!' || line.front() == '[') continue;
      auto c = cosmetic(line);
      // A false from cosmetic() is final. Only "no cosmetic filter" sends the line on to
      // network().
      bool taken = c ? *c : network(line);
      if (!taken) skipped++;
    }
    finish();
    return skipped;
  }

 private:
  // Nothing when the line is no cosmetic filter; else whether it was taken.
  std::optional<bool> cosmetic(std::string_view line) {
    size_t at = std::string_view::npos;
    std::string_view marker;
    for (auto m : kCosmeticMarkers) {
      size_t p = line.find(m);
      // The earliest marker wins: in "a.com#$#x##y" it is "#$#" at 5, so the line is skipped and
      // not cut at the "##" at 9.
      if (p < at || (p == at && p != std::string_view::npos && m.size() > marker.size())) {
        at = p;
        marker = m;
      }
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view prefix = line.substr(0, at);
    // A character that no domain list holds means the marker belongs to a URL: "||x.com/a##b" goes
    // on to network(). Bytes from 0x80 up are let through, so a non-ASCII domain still counts as
    // cosmetic and is dropped later by cleanDomain().
    for (char c : prefix) {
      auto b = static_cast<unsigned char>(c);
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == ',' || c == '-' || c == '~' || c == '*' || c == '_' || b >= 0x80;
      if (!ok) return std::nullopt;
    }
    std::string_view sel = trim(line.substr(at + marker.size()));
    bool hide = marker == "##";
    if ((!hide && marker != "#@#") || !hidingSelector(sel)) return false;
    Domains d = domainList(prefix, ',');
    if (!d.valid) return false;
    Hiding& h = record(sel);
    if (!hide) {
      if (prefix.empty()) {
        h.exceptAll = true;
      } else {
        h.excepted.insert(h.excepted.end(), d.positive.begin(), d.positive.end());
      }
      return true;
    }
    // A WebKit trigger takes if-domain or unless-domain, not both, so negated domains are used
    // only when there is no positive one.
    if (!d.positive.empty()) {
      h.on.push_back(std::move(d.positive));
    } else {
      h.unless.insert(h.unless.end(), d.negated.begin(), d.negated.end());
      h.generic = true;
    }
    return true;
  }

  // Creates the record on first use and adds to hides_ and selectors_ together, since finish()
  // looks up each selector in the map. Map references survive later insertions.
  Hiding& record(std::string_view sel) {
    auto it = hides_.find(sel);
    if (it != hides_.end()) return it->second;
    selectors_.emplace_back(sel);
    return hides_.emplace(std::string(sel), Hiding{}).first->second;
  }

  bool network(std::string_view line) {
    bool exception = line.starts_with("@@");
    if (exception) line.remove_prefix(2);
    std::string_view pattern = line, options;
    // The last "$" starts options only if a known option name follows: "/a$script,domain=a.com" is
    // split, while "/a$b" stays a whole pattern.
    if (size_t dollar = line.rfind('$'); dollar != std::string_view::npos) {
      std::string_view opts = line.substr(dollar + 1);
      std::string_view first = opts.substr(0, opts.find(','));
      first = first.substr(0, first.find('='));
      if (first.starts_with("~")) first.remove_prefix(1);
      if (isOptionName(first)) {
        pattern = line.substr(0, dollar);
        options = opts;
      }
    }
    // A pattern between slashes is a regular expression and is not converted. The length check
    // keeps a lone "/" from counting as both ends.
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') return false;
    auto filter = urlFilter(pattern);
    if (!filter) return false;

    Rule rule;
    Trigger& t = rule.trigger;
    t.URLFilter = std::move(*filter);
    bool important = false, pageException = false, hidingException = false;
    std::vector<std::string> wanted, unwanted;
    size_t start = 0;
    while (!options.empty() && start <= options.size()) {
      size_t end = options.find(',', start);
      if (end == std::string_view::npos) end = options.size();
      std::string_view opt = options.substr(start, end - start);
      start = end + 1;
      if (opt.empty()) continue;
      size_t eq = opt.find('=');
      std::string_view name = opt.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : opt.substr(eq + 1);
      bool neg = name.starts_with("~");
      if (neg) name.remove_prefix(1);
      if (name == "third-party" || name == "3p") {
        // A later party option replaces an earlier one, and negation swaps the party.
        t.LoadType = {neg ? "first-party" : "third-party"};
      } else if (name == "first-party" || name == "1p") {
        t.LoadType = {neg ? "third-party" : "first-party"};
      } else if (name == "domain" || name == "from") {
        Domains d = domainList(value, '|');
        if (!d.valid) return false;
        t.IfDomain = std::move(d.positive);
        t.UnlessDomain = t.IfDomain.empty() ? std::move(d.negated) : std::vector<std::string>{};
      } else if (name == "match-case") {
        t.CaseSensitive = true;
      } else if (name == "important") {
        important = true;
      } else if (name == "elemhide" || name == "ehide" || name == "generichide" || name == "ghide" ||
                 name == "specifichide" || name == "shide") {
        // Hiding options have a meaning only on exceptions; on a blocking filter they make it
        // skipped.
        if (!exception) return false;
        hidingException = true;
      } else if ((name == "document" || name == "doc") && !neg) {
        // On a blocking filter this means the page load itself; on an exception it switches
        // filtering off for the whole page.
        if (exception) {
          pageException = true;
        } else {
          wanted.emplace_back("document");
        }
      } else if (name == "all") {
        wanted.emplace_back("document");
        wanted.emplace_back("popup");
        wanted.insert(wanted.end(), kSubresources.begin(), kSubresources.end());
      } else if (auto type = typeName(name)) {
        (neg ? unwanted : wanted).emplace_back(*type);
        // WebKit's "document" covers top-level pages as well as frames, so a frame filter needs
        // this limit to leave top-level pages alone.
        if (name == "subdocument" || name == "frame") t.LoadContext = {"child-frame"};
      } else {
        return false;
      }
    }

    std::vector<std::string> types = std::move(wanted);
    if (!unwanted.empty()) {
      // Negated types subtract from the default set: "~script" leaves the other seven. If nothing
      // remains the filter is skipped, because an empty list would mean every type.
      if (types.empty()) types.assign(kSubresources.begin(), kSubresources.end());
      std::erase_if(types, [&](const std::string& ty) {
        return std::find(unwanted.begin(), unwanted.end(), ty) != unwanted.end();
      });
      if (types.empty()) return false;
    }
    if (!types.empty()) {
      sortUnique(types);
      // The frame limit holds for the whole trigger. Kept beside another type, as in
      // "script,subdocument", it would confine the scripts to frames too.
      if (types != std::vector<std::string>{"document"}) t.LoadContext.clear();
      t.ResourceType = std::move(types);
    } else {
      t.LoadContext.clear();
      // Without types, a "||" filter applies to every kind of load, the page included. Looser
      // patterns get subresources only, so that a chance match in an address does not block a
      // page.
      if (!pattern.starts_with("||") && !pageException && !hidingException) {
        t.ResourceType.assign(kSubresources.begin(), kSubresources.end());
      }
    }

    // These exceptions name the page, not the request, so the pattern moves into the page
    // condition. "@@||shop.example^$document" gives if-domain "*shop.example" with the URL filter
    // ".*"; a pattern with a path, such as "||shop.example/cart", is matched against the top URL
    // instead.
    if (pageException || hidingException) {
      if (!t.IfDomain.empty() || !t.UnlessDomain.empty()) return false;
      std::optional<std::string> domain;
      if (pattern.starts_with("||")) {
        std::string_view d = pattern.substr(2);
        if (d.ends_with("|")) d.remove_suffix(1);
        if (d.ends_with("^")) d.remove_suffix(1);
        domain = cleanDomain(d);
      }
      if (domain) {
        t.IfDomain = {"*" + *domain};
      } else {
        t.IfTopURL = {t.URLFilter};
      }
      t.URLFilter = ".*";
      t.ResourceType.clear();
      t.LoadType.clear();
      t.LoadContext.clear();
      // Limiting a hiding exception to the document load leaves other requests of the page
      // blocked; a page exception has no types and covers them all.
      if (!pageException) t.ResourceType = {"document"};
    }
    if (exception) {
      rule.action.Type = "ignore-previous-rules";
      rules_.Except.push_back(std::move(rule));
    } else {
      rule.action.Type = "block";
      (important ? rules_.Important : rules_.Block).push_back(std::move(rule));
    }
    return true;
  }

  void finish() {
    struct Group {
      Trigger trigger;
      // Views into selectors_, which must stay unchanged until the rules have been written.
      std::vector<std::string_view> selectors;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byKey;
    auto add = [&](Trigger trigger, std::string_view sel) {
      std::string key = triggerJSON(trigger);
      // A selector with a pseudo-class gets a key of its own. If the engine does not know that
      // pseudo-class, only this rule is lost and not the selectors it would be joined with.
      if (pseudo(sel)) {
        key.push_back('\0');
        key += sel;
      }
      auto it = byKey.find(key);
      if (it != byKey.end() && groups[it->second].selectors.size() >= kMaxSelectorsPerRule) {
        key.push_back('\0');
        key += sel;
        it = byKey.find(key);
      }
      if (it != byKey.end() && groups[it->second].selectors.size() < kMaxSelectorsPerRule) {
        groups[it->second].selectors.push_back(sel);
        return;
      }
      byKey[key] = groups.size();
      groups.push_back(Group{std::move(trigger), {sel}});
    };
    // Walks in order of first appearance, not in the map's order, so rules follow the list.
    for (const std::string& sel : selectors_) {
      const Hiding& h = hides_.at(sel);
      if (h.exceptAll) continue;
      if (h.generic) {
        Trigger t;
        t.URLFilter = ".*";
        // Sites with an exception join the excluded ones: "##.ad" and "a.com#@#.ad" give one rule
        // with unless-domain "*a.com".
        t.UnlessDomain = h.unless;
        t.UnlessDomain.insert(t.UnlessDomain.end(), h.excepted.begin(), h.excepted.end());
        sortUnique(t.UnlessDomain);
        add(std::move(t), sel);
      }
      for (const auto& on : h.on) {
        std::vector<std::string> domains;
        for (const auto& d : on) {
          if (std::find(h.excepted.begin(), h.excepted.end(), d) == h.excepted.end()) domains.push_back(d);
        }
        // An empty if-domain is left out of the JSON, and the rule would then hide the selector
        // everywhere.
        if (domains.empty()) continue;
        sortUnique(domains);
        Trigger t;
        t.URLFilter = ".*";
        t.IfDomain = std::move(domains);
        add(std::move(t), sel);
      }
    }
    for (Group& g : groups) {
      Rule r;
      r.trigger = std::move(g.trigger);
      r.action.Type = "css-display-none";
      for (size_t i = 0; i < g.selectors.size(); i++) {
        if (i > 0) r.action.Selector += ", ";
        r.action.Selector += g.selectors[i];
      }
      rules_.Hide.push_back(std::move(r));
    }
    hides_.clear();
    selectors_.clear();
  }

  Rules& rules_;
  std::map<std::string, Hiding, std::less<>> hides_;
  // Selectors in order of first appearance, without repeats.
  std::vector<std::string> selectors_;
};

}  // namespace

// A new Converter for each call keeps hiding exceptions within their own list, while the rules add
// up over calls.
int Rules::Convert(std::string_view list) { return Converter(*this).run(list); }

std::vector<std::string> Rules::Lists() const {
  // Shared by both passes, with the tail first: a blocking rule that is both ordinary and
  // important stays only in the tail.
  std::unordered_set<std::string> seen;
  auto dedupe = [&](std::initializer_list<const std::vector<Rule>*> parts) {
    std::vector<std::string> out;
    for (const auto* part : parts) {
      for (const Rule& r : *part) {
        std::string text = ruleJSON(r);
        if (seen.insert(text).second) out.push_back(std::move(text));
      }
    }
    return out;
  };
  std::vector<std::string> tail = dedupe({&Except, &Important});
  std::vector<std::string> head = dedupe({&Block, &Hide});
  std::string tailText;
  for (const auto& r : tail) {
    tailText += ',';
    tailText += r;
  }
  std::vector<std::string> lists;
  // With 200 tail rules each array has room for 49,800 others, so 120,000 make three arrays. The
  // comparison keeps the unsigned subtraction from wrapping; a tail at or over the limit still
  // leaves one place, so the loop advances.
  size_t per = tail.size() < kMaxRulesPerList ? kMaxRulesPerList - tail.size() : 1;
  size_t pos = 0;
  // The second condition yields one array when there are only exceptions or important rules.
  while (pos < head.size() || (lists.empty() && !tail.empty())) {
    size_t n = std::min(per, head.size() - pos);
    std::string out = "[";
    for (size_t i = 0; i < n; i++) {
      if (i > 0) out += ',';
      out += head[pos + i];
    }
    pos += n;
    if (n == 0) {
      // tailText starts with a comma, which separates it from the rules before it and must go when
      // there are none.
      out += std::string_view(tailText).substr(tailText.empty() ? 0 : 1);
    } else {
      out += tailText;
    }
    out += ']';
    lists.push_back(std::move(out));
  }
  return lists;
}

}  // namespace dravo::adblock

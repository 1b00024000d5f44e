/*
 * Turns configured link rules into compiled regexes with a first-byte table for each, and holds
 * the built-in patterns that find URLs, paths, ids, addresses and similar spans in a line of text.
 * CompileLinkRules checks each spec through CompileLinkRule, then asks firstBytes which bytes can
 * begin a match; that answer comes from a one-pass recursive reader whose methods share a single
 * cursor. The built-in table pairs loose regexes with small checks that look at the matched text
 * and its neighbours, because a regex alone would accept too much. Spans are half-open byte
 * offsets into the line.
 */
#include "internal/config/links.h"

#include <algorithm>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/format.h"
#include "base/log.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/config/keys.h"

namespace kelvo::config {
namespace {

// A small reader of the expression syntax that finds the first bytes of a match. Anything
// it does not know for certain (Unicode classes, negated classes, bytes above ASCII, optional
// starts) makes the whole answer "unknown", which only costs the prefilter.
class firstReader {
 public:
  // Stores only a view, so the expression text must outlive the reader. The cursor is never reset,
  // so one reader serves one Run.
  explicit firstReader(std::string_view s) : s_(s) {}

  // kZero: matches no text (an assertion); kOK: marks added; kFail: unknown.
  enum Res { kZero, kOK, kFail };

  std::optional<FirstByteTable> Run() {
    FirstByteTable t{};
    bool fold = false;
    Res r = alt(t, fold);
    // Input can be left over when a stray ')' ends the top-level alternation early; the marks then
    // cover only part of the expression and are dropped.
    if (r != kOK || i_ != s_.size()) return std::nullopt;
    return t;
  }

 private:
  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  // Under fold a letter marks both of its cases, so 'k' sets the entries for 'k' and 'K'.
  // Non-letters and bytes from 128 up set just their own entry.
  static void mark(FirstByteTable& t, unsigned char c, bool fold) {
    t[c] = true;
    if (fold && c < 128 && std::isalpha(c)) {
      t[static_cast<unsigned char>(std::islower(c) ? std::toupper(c) : std::tolower(c))] = true;
    }
  }

  // Reads the branches separated by '|' and unites their marks, since a match may begin with any
  // branch: "ab|cd" gives 'a' and 'c'. One unknown branch makes the union unknown for good, yet
  // the later branches are still read so that the cursor reaches the closing ')' or the end.
  Res alt(FirstByteTable& t, bool& fold) {
    bool any = false;
    Res total = kZero;
    while (true) {
      FirstByteTable part{};
      Res r = concat(part, fold);
      if (r != kOK) total = kFail;
      for (size_t k = 0; k < 256; ++k) t[k] = t[k] || part[k];
      if (total != kFail) total = kOK;
      any = true;
      if (!eof() && peek() == '|') {
        ++i_;
        continue;
      }
      break;
    }
    return any ? total : kFail;
  }

  // The first item that consumes text settles the result. In "^ab" the '^' yields kZero, 'a'
  // decides, and 'b' is read only to move the cursor. A branch that is empty or holds nothing but
  // assertions can match without a first byte, so it counts as unknown.
  Res concat(FirstByteTable& t, bool& fold) {
    Res decided = kZero;
    while (!eof() && peek() != '|' && peek() != ')') {
      FirstByteTable part{};
      Res r = quantified(part, fold);
      if (decided == kZero && r != kZero) {
        decided = r;
        if (r == kOK) t = part;
      }
    }
    return decided == kZero ? kFail : decided;
  }

  // Reads one atom and the quantifiers after it. If the atom may be skipped, a match could begin
  // with whatever follows, so the result drops to kFail: "a*b" may start with 'b'. Assertions stay
  // kZero under any quantifier that is understood. '+' needs at least one occurrence and leaves
  // the result alone.
  Res quantified(FirstByteTable& t, bool& fold) {
    Res r = atom(t, fold);
    while (!eof()) {
      char c = peek();
      if (c == '*' || c == '?') {
        ++i_;
        if (r != kZero) r = kFail;
      } else if (c == '+') {
        ++i_;
      } else if (c == '{') {
        size_t close = s_.find('}', i_);
        if (close == std::string_view::npos) return kFail;
        std::string_view body = s_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        // Only the lower bound matters: "{2,5}" gives min 2 and keeps the marks, while "{0,3}"
        // gives 0 and makes the atom skippable. With no leading digit, as in "{,3}", the answer is
        // unknown.
        int min = 0;
        size_t k = 0;
        for (; k < body.size() && std::isdigit(static_cast<unsigned char>(body[k])); ++k) {
          min = min * 10 + (body[k] - '0');
        }
        if (k == 0) return kFail;
        if (min <= 0 && r != kZero) r = kFail;
      } else {
        break;
      }
      if (!eof() && peek() == '?') ++i_;  // lazy form
    }
    return r;
  }

  // Returns kOK just for \d, \w and \s. Every other letter, including the negated \D, \W and \S,
  // leaves t untouched, so callers can go on to try escapedChar with the same letter.
  Res escapeClass(char e, FirstByteTable& t) {
    auto range = [&](char lo, char hi) {
      for (int c = lo; c <= hi; ++c) t[static_cast<unsigned char>(c)] = true;
    };
    switch (e) {
      case 'd': range('0', '9'); return kOK;
      case 'w': range('0', '9'); range('a', 'z'); range('A', 'Z'); t['_'] = true; return kOK;
      case 's': for (char c : {'\t', '\n', '\f', '\r', ' '}) t[static_cast<unsigned char>(c)] = true; return kOK;
      default: return kFail;
    }
  }

  // An escaped single character, or -1 when the escape is not a plain character.
  int escapedChar(char e) {
    switch (e) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      case 'x': {
        // The cursor already stands after the 'x'. "\x41" reads "41" and yields 65; the braced
        // form "\x{41}" fails the hex check at '{' and gives -1, leaving the cursor in place.
        if (i_ + 2 > s_.size()) return -1;
        std::string_view h = s_.substr(i_, 2);
        if (!std::all_of(h.begin(), h.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) return -1;
        i_ += 2;
        return std::stoi(std::string(h), nullptr, 16);
      }
      default:
        if (std::ispunct(static_cast<unsigned char>(e))) return static_cast<unsigned char>(e);
        return -1;
    }
  }

  // Consumes one atom, so the caller must make sure that input remains. Marks go to t; fold
  // changes only when a bare flag group such as "(?i)" is read.
  Res atom(FirstByteTable& t, bool& fold) {
    char c = s_[i_++];
    switch (c) {
      case '^':
      case '$':
        return kZero;
      case '.':
        return kFail;
      case '(': {
        // The group works on its own copy of the flag, so a change made inside it ends at its ')'.
        bool inner = fold;
        if (!eof() && peek() == '?') {
          ++i_;
          // A named group: the name is skipped up to '>', and the body is then read like that of a
          // plain group.
          if (!eof() && (peek() == 'P' || peek() == '<')) {
            size_t close = s_.find('>', i_);
            if (close == std::string_view::npos) return kFail;
            i_ = close + 1;
          } else {
            bool on = true;
            bool flagsOnly = false;
            // Flags after '-' are switched off, so "(?i:" sets inner to true and "(?-i:" sets it
            // to false. Other flag letters are passed over, as they do not alter the marks made
            // here.
            while (!eof() && peek() != ':' && peek() != ')') {
              char f = s_[i_++];
              if (f == '-') on = false;
              if (f == 'i') inner = on;
            }
            if (eof()) return kFail;
            flagsOnly = peek() == ')';
            ++i_;
            if (flagsOnly) {
              fold = inner;  // the flags hold for the rest of the enclosing group
              return kZero;
            }
          }
        }
        Res r = alt(t, inner);
        if (eof() || peek() != ')') return kFail;
        ++i_;
        return r;
      }
      case '[':
        return charClass(t, fold);
      case '\\': {
        if (eof()) return kFail;
        char e = s_[i_++];
        if (e == 'b' || e == 'B' || e == 'A' || e == 'z') return kZero;
        if (Res r = escapeClass(e, t); r == kOK) return kOK;
        int ch = escapedChar(e);
        // A code point from 128 up is encoded in UTF-8 as several bytes, and its first byte
        // differs from its value: \xE9 begins with 0xC3. Marking 0xE9 would make the table miss
        // real matches.
        if (ch < 0 || ch >= 128) return kFail;
        mark(t, static_cast<unsigned char>(ch), fold);
        return kOK;
      }
      default:
        if (static_cast<unsigned char>(c) >= 128) return kFail;
        mark(t, static_cast<unsigned char>(c), fold);
        return kOK;
    }
  }

  // Called with the cursor just after '['. Each member or range marks its bytes, and the cursor
  // ends after the closing ']'. One member that is not understood makes the whole class unknown.
  Res charClass(FirstByteTable& t, bool fold) {
    if (!eof() && peek() == '^') return kFail;
    bool any = false;
    bool first = true;
    // A ']' in first place is a literal, so "[]a]" marks ']' and 'a' and is closed by the second
    // ']'.
    while (!eof() && (first || peek() != ']')) {
      first = false;
      int lo;
      char c = s_[i_++];
      if (c == '[' && !eof() && peek() == ':') return kFail;
      if (c == '\\') {
        if (eof()) return kFail;
        char e = s_[i_++];
        if (escapeClass(e, t) == kOK) {
          any = true;
          continue;
        }
        lo = escapedChar(e);
        if (lo < 0) return kFail;
      } else {
        lo = static_cast<unsigned char>(c);
      }
      int hi = lo;
      // A '-' forms a range only if something other than ']' follows; in "[a-]" it is read as a
      // literal on the next turn.
      if (i_ + 1 < s_.size() && peek() == '-' && s_[i_ + 1] != ']') {
        ++i_;
        char h = s_[i_++];
        if (h == '\\') {
          if (eof()) return kFail;
          hi = escapedChar(s_[i_++]);
          if (hi < 0) return kFail;
        } else {
          hi = static_cast<unsigned char>(h);
        }
      }
      if (hi >= 128 || lo >= 128 || hi < lo) return kFail;
      for (int k = lo; k <= hi; ++k) mark(t, static_cast<unsigned char>(k), fold);
      any = true;
    }
    if (eof()) return kFail;
    ++i_;  // ']'
    return any ? kOK : kFail;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// Compared byte for byte, so upper-case schemes are not recognised. No entry is a prefix of
// another, so their order does not affect the result.
constexpr std::string_view urlSchemes[] = {"https://", "http://", "ftps://", "ftp://",
                                           "file://", "ssh://", "git://"};

bool asciiWordish(unsigned char c) { return std::isalnum(c) || c == '_'; }

}  // namespace

// Keeps the letters a to z in order of first appearance: "abca-d" becomes "abcd". Fewer than two
// distinct letters fall back to the home-row default, so the result always has at least two.
std::string NormalizeAlphabet(std::string_view alphabet) {
  std::string out;
  for (char c : lowerKey(alphabet)) {
    if (c >= 'a' && c <= 'z' && out.find(c) == std::string::npos) out += c;
  }
  return out.size() < 2 ? "asdfghjkl" : out;
}

// Blank fields are refused before compiling. A regex that matches empty text, such as "x*", is
// refused as well, since it could match without covering any characters.
base::Result<base::Regex> CompileLinkRule(const LinkRuleSpec& spec) {
  if (base::text::TrimSpace(spec.Regex).empty()) {
    return base::Err(base::Errorf("link rule has no regex"));
  }
  if (base::text::TrimSpace(spec.URL).empty()) {
    return base::Err(base::Errorf("link rule %q has no url", spec.Regex));
  }
  base::Regex re = TRY(base::Regex::Compile(spec.Regex));
  if (re.Match("")) return base::Err(base::Errorf("link rule %q matches empty text", spec.Regex));
  return re;
}

// A bad rule adds an error and is skipped, so the others still take effect. The errors are
// returned in both cases; nullopt for the rules means that none survived, so a returned LinkRules
// is never empty.
std::pair<std::optional<LinkRules>, std::vector<base::Error>> CompileLinkRules(
    const std::vector<LinkRuleSpec>& specs) {
  LinkRules rules;
  std::vector<base::Error> errs;
  for (const auto& s : specs) {
    auto re = CompileLinkRule(s);
    if (!re) {
      errs.push_back(re.error());
      continue;
    }
    rules.rules.push_back(
        {std::make_shared<const base::Regex>(std::move(*re)), s.URL, firstBytes(s.Regex)});
  }
  if (rules.rules.empty()) return {std::nullopt, errs};
  return {std::move(rules), errs};
}

bool Empty(const std::optional<LinkRules>& rules) { return !rules || rules->rules.empty(); }

// Compiles the expression first because the reader does not check syntax itself. nullopt means
// "unknown", not "matches nothing", so a caller must then try the regex without filtering.
std::optional<FirstByteTable> firstBytes(std::string_view expr) {
  if (!base::Regex::Compile(expr)) return std::nullopt;
  return firstReader(expr).Run();
}

size_t urlSchemeAt(std::string_view s, size_t i) {
  if (i > 0) {
    unsigned char b = static_cast<unsigned char>(s[i - 1]);
    if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '+' || b == '/') return 0;
  }
  for (auto scheme : urlSchemes) {
    if (s.substr(i).starts_with(scheme)) return scheme.size();
  }
  return 0;
}

// Returns the end offset of a URL that starts at i with a scheme of n bytes. A closing bracket
// belongs to it only if its opener was seen after the scheme: "/a_(b)" is kept whole, while the
// ')' of a surrounding "(...)" ends it. Trailing sentence punctuation is then cut, but never back
// into the scheme.
size_t urlEnd(std::string_view s, size_t i, size_t n) {
  size_t e = i + n;
  int paren = 0, bracket = 0;
  while (e < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[e]);
    if (b >= 128) {
      auto d = base::utf8::Decode(s.substr(e));
      char32_t r = d.rune;
      // CJK punctuation and full-width signs end the URL, as text in those scripts often follows
      // it without a space. Other non-ASCII characters are part of it.
      if ((r >= 0x3000 && r <= 0x303F) || (r >= 0xFF01 && r <= 0xFF0F) ||
          (r >= 0xFF1A && r <= 0xFF20)) {
        break;
      }
      // Advancing by at least one byte keeps the loop moving even if decoding reports size 0.
      e += d.size > 0 ? d.size : 1;
      continue;
    }
    if (b <= 32 || b == 127 || std::string_view("\"'<>\\^`{|}").find(char(b)) != std::string_view::npos) break;
    if (b == '(') {
      ++paren;
    } else if (b == '[') {
      ++bracket;
    } else if (b == ')') {
      if (paren == 0) break;
      --paren;
    } else if (b == ']') {
      if (bracket == 0) break;
      --bracket;
    }
    ++e;
  }
  while (e > i + n && std::string_view(".,;:!?").find(s[e - 1]) != std::string_view::npos) --e;
  return e;
}

std::vector<std::pair<size_t, size_t>> URLs(std::string_view line) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t i = 0;
  while (i < line.size()) {
    size_t n = urlSchemeAt(line, i);
    if (n > 0) {
      size_t e = urlEnd(line, i, n);
      // A bare scheme with nothing after it is no URL; the scan then moves on by one byte. After a
      // hit it resumes at the end, so spans never overlap and come out from left to right.
      if (e > i + n) {
        out.emplace_back(i, e);
        i = e;
        continue;
      }
    }
    ++i;
  }
  return out;
}

// True when neither neighbour of [start, end) is an ASCII letter, a digit, '_' or a character in
// extra. The line's edges count as isolated.
bool isolated(std::string_view line, size_t start, size_t end, std::string_view extra) {
  auto bad = [&](char c) {
    return asciiWordish(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  };
  if (start > 0 && bad(line[start - 1])) return false;
  if (end < line.size() && bad(line[end])) return false;
  return true;
}

// Drops punctuation that a sentence leaves after a path: "src/a.cc.," becomes "src/a.cc". Endings
// "/." and "/.." and a lone ".." are real path parts and stay, and at least one character always
// remains.
std::string trimPath(std::string_view s) {
  auto dotsTail = [](std::string_view v) {
    return v.ends_with("/.") || v.ends_with("/..");
  };
  while (s.size() > 1 && std::string_view(".,;:").find(s.back()) != std::string_view::npos &&
         !dotsTail(s) && s != "..") {
    s.remove_suffix(1);
  }
  return std::string(s);
}

bool OpenEnabled(const HintsConfig& h) { return h.Open.value_or(true); }
// Zero or less selects the default of 60; other values are held within 10 to 90, so 5 gives 10 and
// 95 gives 90.
int64_t DimPercent(const HintsConfig& h) {
  return h.Dim <= 0 ? 60 : std::clamp<int64_t>(h.Dim, 10, 90);
}
std::string LabelAlphabet(const HintsConfig& h) { return NormalizeAlphabet(h.Alphabet); }
std::vector<LinkRuleSpec> Specs(const LinksConfig& l) {
  std::vector<LinkRuleSpec> out;
  for (const auto& r : l.Rules) out.push_back({r.Regex, r.URL});
  return out;
}

}  // namespace kelvo::config

namespace kelvo::config {
namespace {

// For patterns fixed in the source, where a compile failure is a programming error: it logs and
// aborts instead of returning an error. Not for use with configured expressions.
std::shared_ptr<const base::Regex> mustCompile(std::string_view expr) {
  auto re = base::Regex::Compile(expr);
  if (!re) {
    base::Logf("config: built-in hint pattern does not compile: %v", re.error());
    std::abort();
  }
  return std::make_shared<const base::Regex>(std::move(*re));
}

bool hasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
// Accepts any hex digit, decimal ones included. The IPv6 entry uses it to refuse a bare "::",
// which inet_pton would accept.
bool hasHexLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Takes four decimal parts from 0 to 255. "0" is fine but "01" is not, and the three-digit limit
// keeps v at 999 or below before the range check.
bool parseIPv4(std::string_view s) {
  auto parts = base::text::Split(s, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    if (p.empty() || p.size() > 3 || (p.size() > 1 && p[0] == '0')) return false;
    int v = 0;
    for (char c : p) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
  }
  return true;
}

bool parseIPv6(std::string_view s) {
  // The zone suffix is cut off because inet_pton does not accept it: "fe80::1%eth0" is tested as
  // "fe80::1". The copy also supplies the terminating NUL that inet_pton needs.
  std::string addr(s.substr(0, s.find('%')));
  if (addr.find(':') == std::string::npos) return false;  // plain IPv4 is not an IPv6 hint
  in6_addr out{};
  return inet_pton(AF_INET6, addr.c_str(), &out) == 1;
}

// Built on the first call and shared from then on; initialisation of a local static is
// thread-safe, and the reference stays valid until program exit. Entries are filled by position,
// so a change to the field order of pattern must be matched in every row.
const std::vector<pattern>& builtinPatterns() {
  static const std::vector<pattern> table = [] {
    const char* pathChars = "[\\p{L}\\p{M}\\p{N}_.@+~%=-]";
    // Two forms: a rooted path with an optional "~", "." or ".." in front, or a relative one
    // holding at least one slash, so a lone "a.cc" does not match. A line and column may follow,
    // as in "src/a.cc:12:3".
    std::string path = std::string("(?:(?:~|\\.\\.?)?(?:/") + pathChars + "+)+|" + pathChars +
                       "+(?:/" + pathChars + "+)+)/?(?::\\d+(?::\\d+)?)?";
    std::vector<pattern> p;
    // The one entry without a regex: URLs does the search, because balancing brackets is beyond a
    // regular expression.
    p.push_back({"url", nullptr, URLs, 0, nullptr, nullptr, nullptr});
    p.push_back({"url", mustCompile("\\bgit@[\\w.-]+:[\\w./~-]+"), nullptr, 0, nullptr, nullptr, nullptr});
    // The second regex limits this to diff header lines. On "+++ b/src/x.cc" group 1 holds
    // "src/x.cc", without the "b/" prefix.
    p.push_back({"diff", mustCompile("(?:^|\\s)[ab]/(\\S+)"), nullptr, 1,
                 mustCompile("^(?:diff --git |--- |\\+\\+\\+ )"), nullptr, nullptr});
    // For status lines such as "modified: x.cc". In "renamed: a.cc -> b.cc" the optional part
    // consumes "a.cc -> ", so group 1 is the new name.
    p.push_back({"diff", mustCompile(":\\s+(?:\\S+ -> )?(\\S+)\\s*$"), nullptr, 1,
                 mustCompile("^\\s*(?:modified|deleted|new file|renamed|copied|typechange|both "
                             "modified|both added|both deleted|added by us|added by them|"
                             "deleted by us|deleted by them):\\s"),
                 nullptr, nullptr});
    p.push_back({"uuid",
                 mustCompile("\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                             "[0-9a-fA-F]{12}\\b"),
                 nullptr, 0, nullptr, nullptr, nullptr});
    p.push_back({"email",
                 mustCompile("[\\p{L}\\p{M}\\p{N}_.+-]+@[\\p{L}\\p{M}\\p{N}_-]+(?:\\.[\\p{L}"
                             "\\p{M}\\p{N}_-]+)+"),
                 nullptr, 0, nullptr, nullptr, nullptr});
    // A resource kind, an optional dotted suffix, a slash and a name, as in "deployment.apps/web".
    // The name must end in a letter or digit, which leaves out a full stop after it.
    p.push_back({"id",
                 mustCompile(
                     "\\b(?:pods?|po|deployments?|deploy|services?|svc|nodes?|no|jobs?|"
                     "cronjobs?|cj|statefulsets?|sts|daemonsets?|ds|replicasets?|rs|configmaps?|"
                     "cm|secrets?|ingress(?:es)?|ing|namespaces?|ns|persistentvolumeclaims?|pvc|"
                     "persistentvolumes?|pv|serviceaccounts?|sa|endpoints|ep|events?|ev|"
                     "horizontalpodautoscalers?|hpa|roles?|rolebindings?|clusterroles?|"
                     "clusterrolebindings?|networkpolicies|netpol)(?:\\.[a-z0-9.-]+)?/"
                     "[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?\\b"),
                 nullptr, 0, nullptr, nullptr, nullptr});
    // Fits generated names such as "web-7d4b9c6f5d-x2k9p". Ordinary words can have the same shape,
    // so the check wants a digit in the last two segments: "my-terrific-house" is refused.
    p.push_back({"id", mustCompile("\\b[a-z0-9]+(?:-[a-z0-9]+)*-[a-z0-9]{8,10}-[a-z0-9]{5}\\b"),
                 nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   std::string_view m = line.substr(s, e - s);
                   size_t last = m.rfind('-');
                   // Skipping the search when last is 0 or npos keeps last - 1 from wrapping
                   // around or searching from a meaningless position.
                   size_t second = last == 0 || last == std::string_view::npos
                                       ? std::string_view::npos
                                       : m.rfind('-', last - 1);
                   if (second == std::string_view::npos) return false;
                   return hasDigit(m.substr(second + 1));
                 },
                 nullptr});
    p.push_back({"id", mustCompile("\\bsha256:[0-9a-f]{12,64}\\b"), nullptr, 0, nullptr, nullptr, nullptr});
    // The regex is deliberately loose and also fits a time such as "12:30:45"; parseIPv6 then
    // refuses that, as three groups without "::" are no address.
    p.push_back({"ip", mustCompile("(?:[0-9a-fA-F]{0,4}:){2,7}[0-9a-fA-F]{0,4}(?:%[\\w.]+)?"),
                 nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   std::string_view m = line.substr(s, e - s);
                   return hasHexLetter(m) && isolated(line, s, e, ":.") && parseIPv6(m);
                 },
                 nullptr});
    p.push_back({"ip", mustCompile("\\b(?:\\d{1,3}\\.){3}\\d{1,3}(?:/\\d{1,2}|:\\d{1,5})?\\b"),
                 nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   std::string_view m = line.substr(s, e - s);
                   // A "/24" or ":8080" suffix stays in the match but is cut off before parsing.
                   // The '.' passed to isolated refuses four parts taken from a longer run such as
                   // "1.2.3.4.5".
                   return parseIPv4(m.substr(0, m.find_first_of("/:"))) &&
                          isolated(line, s, e, ".");
                 },
                 nullptr});
    p.push_back({"path", mustCompile(path), nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   std::string_view m = line.substr(s, e - s);
                   // Text made up only of slashes, dots and tildes, such as "../..", names nothing
                   // worth a hint.
                   if (m.find_first_not_of("/.~") == std::string_view::npos) return false;
                   if (m.starts_with("//")) return false;
                   if (m.starts_with("/") && s > 0) {
                     unsigned char b = static_cast<unsigned char>(line[s - 1]);
                     // The '<' test keeps the "/div" of a closing tag "</div>" from counting as a
                     // path.
                     if (std::isalnum(b) || b == '_' || b == '<') return false;
                   }
                   return true;
                 },
                 trimPath});
    p.push_back({"sha", mustCompile("\\b[0-9a-f]{7,64}\\b"), nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   std::string_view m = line.substr(s, e - s);
                   bool letter = std::any_of(m.begin(), m.end(), [](char c) { return c >= 'a' && c <= 'f'; });
                   // Requiring both a digit and a letter refuses plain numbers like "1234567" and
                   // words like "defaced". Lengths 41 to 63 are refused too.
                   return (m.size() <= 40 || m.size() == 64) && hasDigit(m) && letter;
                 },
                 nullptr});
    p.push_back({"color", mustCompile("#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"),
                 nullptr, 0, nullptr,
                 [](std::string_view line, size_t s, size_t e) {
                   // The regex has no boundary before '#', so the preceding byte is checked here:
                   // "a#fff" is refused.
                   if (s > 0) {
                     unsigned char b = static_cast<unsigned char>(line[s - 1]);
                     if (std::isalnum(b) || b == '_') return false;
                   }
                   std::string_view m = line.substr(s, e - s);
                   // Size 4 is '#' plus three digits. "#123" is more likely a reference number
                   // than a colour, so this short form needs a letter, as in "#1a2"; the longer
                   // forms do not.
                   if (m.size() == 4) {
                     return std::any_of(m.begin() + 1, m.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
                   }
                   return true;
                 },
                 nullptr});
    p.push_back({"hex", mustCompile("\\b0x[0-9a-fA-F]+\\b"), nullptr, 0, nullptr, nullptr, nullptr});
    p.push_back({"number", mustCompile("\\b\\d{4,}\\b"), nullptr, 0, nullptr, nullptr, nullptr});
    return p;
  }();
  return table;
}

}  // namespace kelvo::config

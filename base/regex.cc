/*
 * Runs RE2 and hands matches back as byte offsets and views into the caller's text. Compile builds
 * the expression and its table of group names; matchAt turns RE2's pointers into Group records,
 * and the find, split and replace methods are built on it. Their loops step over empty matches by
 * whole characters, so that the search moves on. Expand reads template references through
 * extractRef. LazyRegex puts off compiling until first use and publishes the result through an
 * atomic pointer.
 */
#include "base/regex.h"

#include <re2/re2.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>

#include "base/format.h"
#include "base/utf8.h"

namespace base {
namespace {

const char* errorText(RE2::ErrorCode code) {
  switch (code) {
    case RE2::NoError:
      return "no error";
    case RE2::ErrorInternal:
      return "unexpected error";
    case RE2::ErrorBadEscape:
      return "invalid escape sequence";
    case RE2::ErrorBadCharClass:
      return "invalid character class";
    case RE2::ErrorBadCharRange:
      return "invalid character class range";
    case RE2::ErrorMissingBracket:
      return "missing closing ]";
    case RE2::ErrorMissingParen:
      return "missing closing )";
    case RE2::ErrorUnexpectedParen:
      return "unexpected )";
    case RE2::ErrorTrailingBackslash:
      return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument:
      return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize:
      return "invalid repeat count";
    case RE2::ErrorRepeatOp:
      return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp:
      return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8:
      return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture:
      return "invalid named capture";
    case RE2::ErrorPatternTooLarge:
      return "expression too large";
  }
  return "unexpected error";
}

// RE2 reports an empty match at the start of an empty view with a null pointer, which
// would read as "group not matched"; a real empty text avoids that.
std::string_view anchored(std::string_view text) {
  // Static, so that views into it, such as Group::text, stay valid after the call returns.
  static constexpr char kEmpty[] = "";
  return text.data() == nullptr ? std::string_view(kEmpty, 0) : text;
}

// Letters and digits of any script count here, so "$été" is one name, while extractRef takes ASCII
// digits alone as a number.
bool nameChar(char32_t r) {
  return r == '_' || u_isalpha(static_cast<UChar32>(r)) || u_isdigit(static_cast<UChar32>(r));
}

// One "$name" or "${name}" at the start of tmpl: the name, its number (-1 when it is not
// a plain decimal without leading zeros) and the bytes it spans; nullopt when malformed.
struct TemplateRef {
  std::string_view name;
  int num;
  size_t size;
};

std::optional<TemplateRef> extractRef(std::string_view tmpl) {
  if (tmpl.size() < 2 || tmpl[0] != '$') return std::nullopt;
  bool brace = tmpl[1] == '{';
  size_t start = brace ? 2 : 1;
  size_t i = start;
  while (i < tmpl.size()) {
    utf8::Decoded d = utf8::Decode(tmpl.substr(i));
    if (!d.valid || !nameChar(d.rune)) break;
    i += d.size;
  }
  if (i == start) return std::nullopt;
  std::string_view name = tmpl.substr(start, i - start);
  if (brace) {
    if (i >= tmpl.size() || tmpl[i] != '}') return std::nullopt;
    ++i;
  }
  int num = 0;
  for (char c : name) {
    // The bound is tested before the multiplication: num is at most 99999999 there, so the result
    // stays below 1000000000 and fits an int. A longer number is treated as a name.
    if (c < '0' || c > '9' || num >= 100000000) {
      num = -1;
      break;
    }
    num = num * 10 + (c - '0');
  }
  // "$01" is looked up as a group named "01", while "$0" keeps the number 0, the whole match.
  if (name.size() > 1 && name[0] == '0') num = -1;
  return TemplateRef{name, num, i};
}

}  // namespace

Result<Regex> Regex::Compile(std::string_view pattern) {
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_encoding(RE2::Options::EncodingUTF8);
  opts.set_posix_syntax(false);
  opts.set_longest_match(false);
  auto re = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) {
    return Err(Sprintf("error parsing regexp: %s: `%s`", errorText(re->error_code()),
                       re->error_arg()));
  }
  Regex out;
  out.pattern_ = std::string(pattern);
  // Slot 0 stands for the whole match and stays empty, so names_ is one longer than the group
  // count; NumGroups relies on that.
  out.names_.assign(static_cast<size_t>(re->NumberOfCapturingGroups()) + 1, std::string());
  for (const auto& [name, index] : re->NamedCapturingGroups()) {
    out.names_[static_cast<size_t>(index)] = name;
  }
  out.re_ = std::move(re);
  return out;
}

int Regex::NumGroups() const { return static_cast<int>(names_.size()) - 1; }

int Regex::GroupIndex(std::string_view name) const {
  // Unnamed groups are stored as "", so an empty name would otherwise find the first of them.
  if (name.empty()) return -1;
  for (size_t i = 1; i < names_.size(); ++i) {
    if (names_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// ngroups counts the whole match, so it must be at least 1 for callers that read g[0]. When the
// result is false, groups is left untouched.
bool Regex::matchAt(std::string_view text, size_t pos, std::vector<Group>* groups,
                    int ngroups) const {
  text = anchored(text);
  std::vector<re2::StringPiece> sp(static_cast<size_t>(ngroups));
  re2::StringPiece whole(text.data(), text.size());
  // The whole text is passed with a start position, not just its tail, so \b and ^ still see what
  // precedes pos and offsets count from the start of the text.
  if (!re_->Match(whole, pos, text.size(), RE2::UNANCHORED, sp.data(), ngroups)) return false;
  // The loops reuse one vector over many matches; this reset keeps a group matched earlier from
  // showing up in the next result.
  groups->assign(static_cast<size_t>(ngroups), Group{});
  for (int i = 0; i < ngroups; ++i) {
    const re2::StringPiece& g = sp[static_cast<size_t>(i)];
    // A null pointer marks a group that took no part; one that matched the empty text has a real
    // pointer and is recorded.
    if (g.data() == nullptr) continue;
    Group& out = (*groups)[static_cast<size_t>(i)];
    out.matched = true;
    out.begin = static_cast<size_t>(g.data() - text.data());
    out.end = out.begin + g.size();
    out.text = text.substr(out.begin, g.size());
  }
  return true;
}

std::optional<size_t> Regex::MatchEndAt(std::string_view text, size_t pos) const {
  text = anchored(text);
  if (pos > text.size()) return std::nullopt;
  re2::StringPiece m;
  if (!re_->Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::ANCHOR_START, &m, 1)) {
    return std::nullopt;
  }
  return static_cast<size_t>(m.data() - text.data()) + m.size();
}

bool Regex::Match(std::string_view text) const {
  text = anchored(text);
  return re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                    nullptr, 0);
}

std::optional<Regex::Span> Regex::Find(std::string_view text) const {
  std::vector<Group> g;
  if (!matchAt(text, 0, &g, 1)) return std::nullopt;
  return Span{g[0].begin, g[0].end};
}

std::optional<std::vector<Regex::Group>> Regex::FindSubmatch(std::string_view text) const {
  std::vector<Group> g;
  if (!matchAt(text, 0, &g, NumGroups() + 1)) return std::nullopt;
  return g;
}

std::vector<std::vector<Regex::Group>> Regex::FindAllSubmatch(std::string_view text,
                                                              int limit) const {
  std::vector<std::vector<Group>> out;
  const int ngroups = NumGroups() + 1;
  size_t pos = 0;
  std::optional<size_t> prev_end;
  std::vector<Group> g;
  while ((limit < 0 || static_cast<int>(out.size()) < limit) && pos <= text.size()) {
    if (!matchAt(text, pos, &g, ngroups)) break;
    bool accept = true;
    // An empty match further on than pos takes the other branch and is then found a second time: $
    // on "ab" gives [2, 2) from pos 0 and again from pos 2, where it is dropped because it begins
    // at prev_end.
    if (g[0].end == pos) {
      // An empty match: never one right after the previous match; step one character on.
      if (prev_end && g[0].begin == *prev_end) accept = false;
      // At the end of the text a width of 1 pushes pos past the size, which ends the loop.
      size_t width = pos < text.size() ? utf8::Decode(text.substr(pos)).size : 1;
      pos += width;
    } else {
      pos = g[0].end;
    }
    prev_end = g[0].end;
    if (accept) out.push_back(g);
  }
  return out;
}

std::vector<Regex::Span> Regex::FindAll(std::string_view text, int limit) const {
  std::vector<Span> out;
  for (const auto& m : FindAllSubmatch(text, limit)) out.push_back(Span{m[0].begin, m[0].end});
  return out;
}

// Copies the gap before a match, then lets repl append to out. With a* on "baaac" and "-" as
// replacement, the matches [0, 0), [1, 4), [4, 4) and [5, 5) add "-", "b-", nothing and "c-",
// which makes "-b-c-".
template <class Repl>
std::string Regex::replace(std::string_view text, int ngroups, const Repl& repl) const {
  std::string out;
  size_t last_end = 0;
  size_t search = 0;
  std::vector<Group> g;
  while (search <= text.size()) {
    if (!matchAt(text, search, &g, ngroups)) break;
    out.append(text.substr(last_end, g[0].begin - last_end));
    // No replacement for an empty match right after another match, or patterns that
    // match both empty and non-empty text would replace twice.
    if (g[0].end > last_end || g[0].begin == 0) repl(out, g);
    last_end = g[0].end;
    size_t width = search < text.size() ? utf8::Decode(text.substr(search)).size : 0;
    if (search + width > g[0].end) {
      search += width;
    } else if (search + 1 > g[0].end) {
      // At the end of the text width is 0; without this step the search would stay on the same
      // empty match for ever.
      ++search;
    } else {
      search = g[0].end;
    }
  }
  out.append(text.substr(last_end));
  return out;
}

std::string Regex::Expand(std::string_view tmpl, const std::vector<Group>& groups) const {
  std::string out;
  while (!tmpl.empty()) {
    size_t dollar = tmpl.find('$');
    if (dollar == std::string_view::npos) {
      out.append(tmpl);
      break;
    }
    out.append(tmpl.substr(0, dollar));
    tmpl.remove_prefix(dollar);
    // Tested before extractRef, so "$$1" gives the text "$1" and not a dollar sign followed by
    // group 1.
    if (tmpl.size() > 1 && tmpl[1] == '$') {
      out.push_back('$');
      tmpl.remove_prefix(2);
      continue;
    }
    std::optional<TemplateRef> ref = extractRef(tmpl);
    if (!ref) {
      // Only the dollar sign is used up and the rest is read as plain text, so "${1" comes out
      // unchanged.
      out.push_back('$');
      tmpl.remove_prefix(1);
      continue;
    }
    tmpl.remove_prefix(ref->size);
    if (ref->num >= 0) {
      if (static_cast<size_t>(ref->num) < groups.size() && groups[ref->num].matched) {
        out.append(groups[ref->num].text);
      }
      continue;
    }
    for (size_t i = 1; i < names_.size() && i < groups.size(); ++i) {
      if (names_[i] == ref->name && groups[i].matched) {
        out.append(groups[i].text);
        break;
      }
    }
  }
  return out;
}

std::string Regex::ReplaceAll(std::string_view text, std::string_view tmpl) const {
  bool needs_groups = tmpl.find('$') != std::string_view::npos;
  return replace(text, needs_groups ? NumGroups() + 1 : 1,
                 [&](std::string& out, const std::vector<Group>& g) { out += Expand(tmpl, g); });
}

std::string Regex::ReplaceAllLiteral(std::string_view text, std::string_view replacement) const {
  return replace(text, 1, [&](std::string& out, const std::vector<Group>&) {
    out.append(replacement);
  });
}

std::string Regex::ReplaceAllFunc(std::string_view text,
                                  const std::function<std::string(std::string_view)>& fn) const {
  return replace(text, 1,
                 [&](std::string& out, const std::vector<Group>& g) { out += fn(g[0].text); });
}

std::string Regex::ReplaceAllSubmatchFunc(
    std::string_view text, const std::function<std::string(const std::vector<Group>&)>& fn) const {
  return replace(text, NumGroups() + 1,
                 [&](std::string& out, const std::vector<Group>& g) { out += fn(g); });
}

std::vector<std::string_view> Regex::Split(std::string_view text, int n) const {
  std::vector<std::string_view> out;
  if (n == 0) return out;
  // An empty text gives one empty piece here; with an empty pattern it goes on to the loop and
  // gives none.
  if (!pattern_.empty() && text.empty()) {
    out.push_back(text);
    return out;
  }
  size_t begin = 0;
  size_t end = 0;
  for (const Span& m : FindAll(text, n)) {
    if (n > 0 && static_cast<int>(out.size()) == n - 1) break;
    // The test after the loop compares end, where the last match began, with the text's size. For
    // "," on ",a," it is 2 of 3, so a final "" is added; an empty match at the very end adds no
    // piece.
    end = m.begin;
    // An empty match at the very start cuts nothing off, so it makes no piece.
    if (m.end != 0) out.push_back(text.substr(begin, end - begin));
    begin = m.end;
  }
  if (end != text.size()) out.push_back(text.substr(begin));
  return out;
}

std::string QuoteMeta(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The special characters are all ASCII, so the bytes of a multi-byte UTF-8 character pass
    // through unchanged.
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The slow path of Get, taken while re_ is still null. The function given to once_ either stores a
// compiled expression or aborts, so the pointer read at the end is set.
const Regex& LazyRegex::compile() const {
  once_.Do([this] {
    Result<Regex> re = Regex::Compile(pattern_);
    if (!re) {
      std::fprintf(stderr, "regexp: Compile(%s): %s\n", Quote(pattern_).c_str(),
                   re.error().Message().c_str());
      std::fflush(stderr);
      std::abort();
    }
    // Never freed: patterns are process-wide constants that tasks may use until exit.
    re_.store(new Regex(std::move(*re)), std::memory_order_release);
  });
  return *re_.load(std::memory_order_acquire);
}

}  // namespace base

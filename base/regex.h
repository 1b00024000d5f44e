#pragma once

// Regular expressions over UTF-8 text, in linear time: Perl syntax, leftmost-first
// matching, inline flags (?i) (?s) (?m) (?U), lazy quantifiers, ASCII \w \d \s \b and
// Unicode classes such as \pL \pM \pN. Results are byte offsets into the searched text.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/once.h"

namespace re2 {
class RE2;
}

namespace base {

class Regex {
 public:
  // A matched range [begin, end) of the searched text.
  struct Span {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const Span&) const = default;
  };
  // One capture group of a match; `matched` is false for a group that took no part.
  struct Group {
    bool matched = false;
    size_t begin = 0;
    size_t end = 0;
    std::string_view text;  // into the searched text; empty when not matched
  };

  // Fails with "error parsing regexp: missing closing ): `(a`" and the like.
  static Result<Regex> Compile(std::string_view pattern);

  // Whether the text holds a match anywhere.
  bool Match(std::string_view text) const;
  // The leftmost match.
  std::optional<Span> Find(std::string_view text) const;
  // The end of the match that starts exactly at pos (anchored there, with the text before
  // pos still seen by \b and lookbehind-free assertions); nullopt when none starts there.
  std::optional<size_t> MatchEndAt(std::string_view text, size_t pos) const;
  // The leftmost match and its groups: [0] is the whole match, [i] group i.
  std::optional<std::vector<Group>> FindSubmatch(std::string_view text) const;
  // Successive non-overlapping matches, at most `limit` of them (negative: all). An empty
  // match right after the previous match is not counted.
  std::vector<Span> FindAll(std::string_view text, int limit = -1) const;
  std::vector<std::vector<Group>> FindAllSubmatch(std::string_view text, int limit = -1) const;

  // Number of capture groups, the whole match not counted.
  int NumGroups() const;
  // Names by group index: [0] and unnamed groups are "".
  const std::vector<std::string>& GroupNames() const { return names_; }
  // The index of a named group, or -1.
  int GroupIndex(std::string_view name) const;

  // Every match replaced by the template: "$1" or "${1}" is group 1, "$name" or "${name}"
  // a named group (a name is the longest run of letters, digits and "_", so "$1x" means the
  // group "1x"), "$$" a dollar sign; unknown groups give nothing.
  std::string ReplaceAll(std::string_view text, std::string_view tmpl) const;
  // Every match replaced by the text as it is.
  std::string ReplaceAllLiteral(std::string_view text, std::string_view replacement) const;
  // Every match replaced by what fn returns for it.
  std::string ReplaceAllFunc(std::string_view text,
                             const std::function<std::string(std::string_view)>& fn) const;
  // Every match replaced by what fn returns for its groups.
  std::string ReplaceAllSubmatchFunc(
      std::string_view text,
      const std::function<std::string(const std::vector<Group>&)>& fn) const;
  // The template expanded for one match's groups, as ReplaceAll does.
  std::string Expand(std::string_view tmpl, const std::vector<Group>& groups) const;

  // The pieces between matches; at most n pieces when n > 0 (the last holds the rest), none
  // when n == 0, all when n < 0.
  std::vector<std::string_view> Split(std::string_view text, int n = -1) const;

  const std::string& Pattern() const { return pattern_; }
  std::string String() const { return pattern_; }

 private:
  Regex() = default;
  // Fills groups from position `pos` on; false when nothing matches.
  bool matchAt(std::string_view text, size_t pos, std::vector<Group>* groups, int ngroups) const;
  template <class Repl>
  std::string replace(std::string_view text, int ngroups, const Repl& repl) const;

  std::shared_ptr<const re2::RE2> re_;
  std::string pattern_;
  std::vector<std::string> names_;
};

// The text with every character that has a meaning in a pattern escaped by a backslash.
std::string QuoteMeta(std::string_view text);

// A pattern compiled on first use, for namespace-scope and static constants:
//   constinit base::LazyRegex kWord("^[a-z]+$");
// Nothing is compiled until Get (or * or ->) is first called; concurrent first calls compile
// once and all see the same expression. An invalid pattern stops the program with a message
// naming it. The compiled expression lives as long as the program.
class LazyRegex {
 public:
  constexpr explicit LazyRegex(const char* pattern) : pattern_(pattern) {}
  LazyRegex(const LazyRegex&) = delete;
  LazyRegex& operator=(const LazyRegex&) = delete;

  const Regex& Get() const {
    const Regex* re = re_.load(std::memory_order_acquire);
    return re ? *re : compile();
  }
  const Regex& operator*() const { return Get(); }
  const Regex* operator->() const { return &Get(); }
  std::string_view Pattern() const { return pattern_; }

 private:
  const Regex& compile() const;

  const char* pattern_;
  mutable Once once_;
  mutable std::atomic<const Regex*> re_{nullptr};
};

}  // namespace base

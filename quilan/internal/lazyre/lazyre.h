#pragma once

// The library declares its many patterns as namespace-scope constants; a Regexp holds only
// the pattern until its first match, so a program that never draws a diagram compiles none.
//   const quilan::lazyre::Regexp kBreak("(?i)<br\\s*/?>");

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"

namespace quilan::lazyre {

class Regexp {
 public:
  // Records the pattern (a constant that outlives the value) and adds the value to All.
  explicit Regexp(const char* pattern);
  Regexp(const Regexp&) = delete;
  Regexp& operator=(const Regexp&) = delete;

  // The compiled expression, compiled once on the first call; a bad pattern stops the program.
  const base::Regex& Re() const { return re_.Get(); }
  std::string String() const { return std::string(re_.Pattern()); }

  bool MatchString(std::string_view text) const { return Re().Match(text); }
  bool Match(std::string_view bytes) const { return Re().Match(bytes); }
  // The leftmost match's text; empty when none.
  std::string_view FindString(std::string_view text) const;
  std::optional<std::pair<int, int>> FindStringIndex(std::string_view text) const;
  // The end of a match that starts exactly at pos, or -1.
  int MatchEndAt(std::string_view text, size_t pos) const {
    auto e = Re().MatchEndAt(text, pos);
    return e ? static_cast<int>(*e) : -1;
  }
  // The match and each group's text ("" for a group that took no part).
  std::optional<std::vector<std::string_view>> FindStringSubmatch(std::string_view text) const;
  // Start and end of the match and of each group, -1 for a group that took no part.
  std::optional<std::vector<int>> FindStringSubmatchIndex(std::string_view text) const;
  // At most n matches when n >= 0; empty when none.
  std::vector<std::string_view> FindAllString(std::string_view text, int n) const;
  std::vector<std::vector<int>> FindAllStringSubmatchIndex(std::string_view text, int n) const;
  // "$1", "${1}", "$name", "${name}" stand for groups, "$$" for a dollar sign.
  std::string ReplaceAllString(std::string_view src, std::string_view repl) const {
    return Re().ReplaceAll(src, repl);
  }
  std::string ReplaceAllLiteralString(std::string_view src, std::string_view repl) const {
    return Re().ReplaceAllLiteral(src, repl);
  }
  std::string ReplaceAllStringFunc(std::string_view src,
                                   const std::function<std::string(std::string_view)>& fn) const {
    return Re().ReplaceAllFunc(src, fn);
  }
  // The texts between matches: none for n == 0, at most n for n > 0, all for n < 0.
  std::vector<std::string_view> Split(std::string_view text, int n) const { return Re().Split(text, n); }

 private:
  base::LazyRegex re_;
};

// Every Regexp made so far, in the order made.
std::vector<const Regexp*> All();

}  // namespace quilan::lazyre

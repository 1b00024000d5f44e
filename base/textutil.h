#pragma once

// Small text helpers over ASCII white space, shared by the readers of program output and
// of repository files.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::text {

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// s without leading and trailing ASCII white space.
inline std::string_view TrimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// s split at runs of white space, empty fields dropped.
inline std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsSpace(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// s split at every sep; n > 0 gives at most n parts, the last holding the rest.
inline std::vector<std::string_view> Split(std::string_view s, char sep, size_t n = 0) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    if (n > 0 && out.size() + 1 == n) break;
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) break;
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

// The parts (anything that reads as text) with sep between each two.
template <class Parts>
std::string Join(const Parts& parts, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += sep;
    out += std::string_view(p);
    first = false;
  }
  return out;
}

inline std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

inline std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// s without one leading prefix, when it has it.
inline std::string_view TrimPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

// Rewrites whole occurrences of fixed texts, left to right, without looking at a replacement
// again; at one position the first pair in order that matches wins.
class Replacer {
 public:
  explicit Replacer(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

  std::string Replace(std::string_view s) const {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      bool hit = false;
      for (const auto& [from, to] : pairs_) {
        if (!from.empty() && s.substr(i, from.size()) == from) {
          out += to;
          i += from.size();
          hit = true;
          break;
        }
      }
      if (!hit) out += s[i++];
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace base::text

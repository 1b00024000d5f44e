/*
 * Each Regexp enters a process-wide list when it is constructed, and its search methods go through
 * Re(), which compiles on first use, then turn the base::Regex results into string views or int
 * offsets.
 */
#include "quilan/internal/lazyre/lazyre.h"

#include <mutex>

namespace quilan::lazyre {

namespace {

// mu guards all. Entries are plain pointers that stay listed, so a Regexp must live as long as
// anyone may use the list.
struct Registry {
  std::mutex mu;
  std::vector<const Regexp*> all;
};

// Made on first use, so values in any file's start-up code can register.
Registry& registry() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static Registry* r = new Registry;
  return *r;
}

// Group i lands at 2i and 2i + 1.
std::vector<int> offsets(const std::vector<base::Regex::Group>& groups) {
  std::vector<int> out;
  out.reserve(groups.size() * 2);
  for (const auto& g : groups) {
    out.push_back(g.matched ? static_cast<int>(g.begin) : -1);
    out.push_back(g.matched ? static_cast<int>(g.end) : -1);
  }
  return out;
}

}  // namespace

Regexp::Regexp(const char* pattern) : re_(pattern) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.all.push_back(this);
}

// Returns a copy made under the lock, so callers can walk it without holding mu.
std::vector<const Regexp*> All() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.all;
}

// The result points into text. An empty match looks the same as no match here; FindStringIndex
// tells them apart.
std::string_view Regexp::FindString(std::string_view text) const {
  auto m = Re().Find(text);
  return m ? text.substr(m->begin, m->end - m->begin) : std::string_view();
}

std::optional<std::pair<int, int>> Regexp::FindStringIndex(std::string_view text) const {
  auto m = Re().Find(text);
  if (!m) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(m->begin), static_cast<int>(m->end));
}

std::optional<std::vector<std::string_view>> Regexp::FindStringSubmatch(std::string_view text) const {
  auto m = Re().FindSubmatch(text);
  if (!m) return std::nullopt;
  std::vector<std::string_view> out;
  for (const auto& g : *m) out.push_back(g.text);
  return out;
}

std::optional<std::vector<int>> Regexp::FindStringSubmatchIndex(std::string_view text) const {
  auto m = Re().FindSubmatch(text);
  if (!m) return std::nullopt;
  return offsets(*m);
}

std::vector<std::string_view> Regexp::FindAllString(std::string_view text, int n) const {
  std::vector<std::string_view> out;
  for (const auto& s : Re().FindAll(text, n)) out.push_back(text.substr(s.begin, s.end - s.begin));
  return out;
}

std::vector<std::vector<int>> Regexp::FindAllStringSubmatchIndex(std::string_view text, int n) const {
  std::vector<std::vector<int>> out;
  for (const auto& m : Re().FindAllSubmatch(text, n)) out.push_back(offsets(m));
  return out;
}

}  // namespace quilan::lazyre

// Task words and the names made of them: the branch of a worktree, the name of one agent
// and the stem of a fan-out's windows.

#include <algorithm>
#include <array>
#include <string>

#include "cmd/dravo/cockpit/spawn.h"

namespace dravo::app {

namespace {

// ASCII only: each byte of a multi-byte UTF-8 character acts as a separator, so "café2" yields the
// words "caf" and "2".
bool wordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Matches lower-case entries exactly, so the caller lowers the word first, as spawnTaskWords does.
bool spawnStopWord(std::string_view w) {
  static constexpr std::array<std::string_view, 24> stop = {
      "a",  "an", "the", "to", "of",   "and",    "or",  "for", "in",  "on", "at", "with",
      "is", "are", "be", "it", "this", "that", "make", "please", "can", "you", "we", "i"};
  return std::find(stop.begin(), stop.end(), w) != stop.end();
}

std::vector<std::string> spawnTaskWords(std::string_view task, size_t n) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < task.size() && out.size() < n) {
    if (!wordByte(task[i])) {
      i++;
      continue;
    }
    size_t j = i;
    std::string w;
    while (j < task.size() && wordByte(task[j])) {
      const char c = task[j];
      w += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      j++;
    }
    i = j;
    // A dropped word uses none of the n places: with n = 3, "Please fix the login page" gives fix,
    // login, page.
    if (w.size() > 20 || spawnStopWord(w)) continue;
    out.push_back(std::move(w));
  }
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) {
    if (!s.empty()) s += '-';
    s += w;
  }
  return s;
}

}  // namespace

std::string spawnBranchName(std::string_view task) {
  const std::vector<std::string> words = spawnTaskWords(task, 3);
  if (words.empty()) return {};
  return "agent/" + joined(words);
}

std::string spawnFreeName(std::string_view task, const std::function<bool(const std::string&)>& taken) {
  std::string last;
  for (size_t n = 3; n <= 6; n++) {
    const std::vector<std::string> words = spawnTaskWords(task, n);
    // With fewer than n words the longer name would equal the one just tried, so the search stops.
    // At n = 3 a short task still gets its name.
    if (words.size() < n && n > 3) break;
    last = joined(words);
    if (!last.empty() && !taken(last)) return last;
  }
  if (last.empty()) return {};
  // Numbers go on the longest name tried: with "fix-login" taken, "fix-login-2" is next. The loop
  // ends only when taken returns false.
  for (int k = 2;; k++) {
    std::string name = last + "-" + std::to_string(k);
    if (!taken(name)) return name;
  }
}

std::string spawnTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && space(s[b])) b++;
  while (e > b && space(s[e - 1])) e--;
  return std::string(s.substr(b, e - b));
}

std::string spawnFlat(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (space(c)) {
      gap = true;
      continue;
    }
    // The space is written only before a following character, so blanks at either end vanish and a
    // run becomes one space.
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

void spawnSheet::followTask() {
  const std::string b = spawnTrim(branch);
  // A branch edited by hand is kept. One that is blank or still equals the last generated name
  // follows the task, so emptying the field resumes following.
  if (!b.empty() && b != branchAuto) return;
  branchAuto = spawnBranchName(task.text);
  branch = branchAuto;
}

}  // namespace dravo::app

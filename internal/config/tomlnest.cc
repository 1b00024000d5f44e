#include "internal/config/layered.h"

#include <vector>

#include "base/format.h"

namespace kelvo::config {
namespace {

// One open array or inline table of a value: the depth it sits at and the depth of what it
// holds now.
struct openValue {
  char kind;
  int base;
  int cur;
};

class nestScan {
 public:
  nestScan(std::string_view text, int limit) : s_(text), limit_(limit) {}

  std::optional<base::Error> run() {
    while (i_ < s_.size()) {
      if (!statement()) return err_;
    }
    return std::nullopt;
  }

 private:
  bool at(std::string_view w) const { return s_.substr(i_, w.size()) == w; }

  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  void skipLine() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }
  void newline() {
    ++i_;
    ++line_;
  }

  // Past one string of any of the four kinds; i_ is on its first quote.
  void skipString() {
    const char q = s_[i_];
    if (at(q == '"' ? "\"\"\"" : "'''")) {
      i_ += 3;
      while (i_ < s_.size()) {
        if (q == '"' && s_[i_] == '\\') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++line_;
          i_ += 2;
          continue;
        }
        if (s_[i_] == '\n') ++line_;
        if (s_[i_] == q && at(q == '"' ? "\"\"\"" : "'''")) {
          i_ += 3;
          // Up to two quotes may end the content right before the closing three.
          for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] == q; ++k) ++i_;
          return;
        }
        ++i_;
      }
      return;
    }
    ++i_;
    while (i_ < s_.size() && s_[i_] != q && s_[i_] != '\n') {
      if (q == '"' && s_[i_] == '\\') ++i_;
      ++i_;
    }
    if (i_ < s_.size() && s_[i_] == q) ++i_;
  }

  bool check(int depth) {
    if (depth <= limit_) return true;
    err_ = base::Errorf("toml: line %d: keys and values nest more than %d levels deep", line_,
                        limit_);
    return false;
  }

  // The parts of a key up to its end (stop), strings passed over; stops on a line end.
  int keyParts(char stop) {
    int parts = 1;
    while (i_ < s_.size() && s_[i_] != stop && s_[i_] != '\n') {
      char c = s_[i_];
      if (c == '"' || c == '\'') {
        skipString();
        continue;
      }
      if (c == '.') ++parts;
      ++i_;
    }
    return parts;
  }

  bool statement() {
    skipBlanks();
    if (i_ >= s_.size()) return true;
    char c = s_[i_];
    if (c == '\n') {
      newline();
      return true;
    }
    if (c == '#') {
      skipLine();
      return true;
    }
    if (c == '[') {
      i_ += at("[[") ? 2 : 1;
      table_ = keyParts(']');
      if (!check(table_)) return false;
      skipLine();
      return true;
    }
    int parts = keyParts('=');
    if (i_ >= s_.size() || s_[i_] != '=') {
      skipLine();  // not a key; the parser says what is wrong
      return true;
    }
    ++i_;
    return value(table_ + parts);
  }

  // A value and everything it opens, to the end of its line or of its last bracket.
  bool value(int depth) {
    if (!check(depth)) return false;
    std::vector<openValue> open;
    auto cur = [&]() -> int& { return open.empty() ? depth : open.back().cur; };
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '"' || c == '\'') {
        skipString();
      } else if (c == '#') {
        skipLine();
      } else if (c == '\n') {
        if (open.empty()) return true;
        newline();
      } else if (c == '[' || c == '{') {
        int base = cur();
        open.push_back({c, base, base + 1});
        ++i_;
        if (!check(base + 1)) return false;
        if (c == '{' && !inlineKey(open.back())) return false;
      } else if (c == ']' || c == '}') {
        ++i_;
        if (!open.empty()) open.pop_back();
        if (open.empty()) {
          skipLine();
          return true;
        }
      } else if (c == ',' && !open.empty() && open.back().kind == '{') {
        ++i_;
        if (!inlineKey(open.back())) return false;
      } else {
        ++i_;
      }
    }
    return true;
  }

  bool inlineKey(openValue& t) {
    skipBlanks();
    if (i_ < s_.size() && s_[i_] == '}') return true;
    int parts = keyParts('=');
    if (i_ < s_.size() && s_[i_] == '=') ++i_;
    t.cur = t.base + parts;
    return check(t.cur);
  }

  std::string_view s_;
  int limit_;
  size_t i_ = 0;
  int line_ = 1;
  int table_ = 0;
  std::optional<base::Error> err_;
};

}  // namespace

std::optional<base::Error> checkNesting(std::string_view bytes, int limit) {
  return nestScan(bytes, limit).run();
}

}  // namespace kelvo::config

#include "base/jsonsalvage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace base::json {
namespace {

// Nesting past this is taken for the break: no file of ours nests so deep, and the scan
// must not run out of stack on "[[[[...".
constexpr int kMaxDepth = 256;

enum class got {
  whole,  // the value ended
  part,   // the value is under way at the break: what it holds so far is written
  none,   // nothing of it can be kept
};

class scanner {
 public:
  explicit scanner(std::string_view in) : in_(in) {}

  Salvaged run() {
    Salvaged s;
    skipSpace();
    std::string path;
    if (value(path, 0) == got::none) {
      out_.clear();
      broke_ = path;
    }
    s.text = std::move(out_);
    s.broke = std::move(broke_);
    s.cut = cut_;
    return s;
  }

 private:
  bool atEnd() const { return pos_ >= in_.size(); }
  char peek() const { return in_[pos_]; }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) pos_++;
  }

  got value(const std::string& path, int depth) {
    if (atEnd()) return got::none;
    char c = peek();
    if (c == '{' || c == '[') {
      if (depth >= kMaxDepth) return got::none;
      return c == '{' ? object(path, depth) : array(path, depth);
    }
    if (c == '"') {
      size_t start = pos_;
      size_t end = 0;
      if (string(end)) {
        out_.append(in_.substr(start, pos_ - start));
        return got::whole;
      }
      // Cut inside the string: kept up to the last whole character, and closed.
      out_.append(in_.substr(start, end - start));
      out_.push_back('"');
      broke_ = path;
      cut_ = true;
      return got::part;
    }
    return scalar();
  }

  // A string from its opening quote. True when it ended; else end is where the text up to
  // the last whole character ends.
  bool string(size_t& end) {
    pos_++;
    end = pos_;
    while (!atEnd()) {
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        pos_++;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (pos_ + 1 >= in_.size()) return false;
        char e = in_[pos_ + 1];
        if (e == 'u') {
          if (pos_ + 6 > in_.size()) return false;
          for (size_t i = pos_ + 2; i < pos_ + 6; i++) {
            char h = in_[i];
            bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
            if (!hex) return false;
          }
          pos_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          pos_ += 2;
        } else {
          return false;
        }
        end = pos_;
        continue;
      }
      // One UTF-8 sequence, whole or not at all.
      size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
      if (n == 0 || pos_ + n > in_.size()) return false;
      for (size_t i = 1; i < n; i++) {
        if ((static_cast<unsigned char>(in_[pos_ + i]) & 0xc0) != 0x80) return false;
      }
      pos_ += n;
      end = pos_;
    }
    return false;
  }

  // A number or a literal: kept only when something after it shows that it ended.
  got scalar() {
    size_t start = pos_;
    char c = peek();
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (in_.substr(pos_, word.size()) != word) return got::none;
      pos_ += word.size();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      while (!atEnd()) {
        char d = peek();
        if (!((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E')) break;
        pos_++;
      }
      // A number the text ends in may have lost digits.
      if (atEnd()) return got::none;
    } else {
      return got::none;
    }
    if (!atEnd()) {
      char d = peek();
      bool ends = d == ',' || d == ']' || d == '}' || d == ' ' || d == '\t' || d == '\n' || d == '\r';
      if (!ends) return got::none;
    }
    out_.append(in_.substr(start, pos_ - start));
    return got::whole;
  }

  got object(const std::string& path, int depth) {
    pos_++;
    out_.push_back('{');
    bool first = true;
    for (;;) {
      skipSpace();
      if (atEnd()) break;
      if (peek() == '}') {
        pos_++;
        out_.push_back('}');
        return got::whole;
      }
      if (!first) {
        if (peek() != ',') break;
        pos_++;
        skipSpace();
      }
      if (atEnd() || peek() != '"') break;
      size_t keyStart = pos_, keyEnd = 0;
      if (!string(keyEnd)) break;
      std::string_view key = in_.substr(keyStart, pos_ - keyStart);
      skipSpace();
      if (atEnd() || peek() != ':') break;
      pos_++;
      skipSpace();
      const size_t mark = out_.size();
      if (!first) out_.push_back(',');
      out_.append(key);
      out_.push_back(':');
      got g = value(path + "/" + PointerStep(key.substr(1, key.size() - 2)), depth + 1);
      if (g == got::none) {
        out_.resize(mark);
        break;
      }
      if (g == got::part) break;
      first = false;
    }
    out_.push_back('}');
    if (!broke_) broke_ = path;
    return got::part;
  }

  got array(const std::string& path, int depth) {
    pos_++;
    out_.push_back('[');
    size_t n = 0;
    for (;;) {
      skipSpace();
      if (atEnd()) break;
      if (peek() == ']') {
        pos_++;
        out_.push_back(']');
        return got::whole;
      }
      if (n > 0) {
        if (peek() != ',') break;
        pos_++;
        skipSpace();
      }
      const size_t mark = out_.size();
      if (n > 0) out_.push_back(',');
      got g = value(path + "/" + std::to_string(n), depth + 1);
      if (g == got::none) {
        out_.resize(mark);
        break;
      }
      if (g == got::part) break;
      n++;
    }
    out_.push_back(']');
    if (!broke_) broke_ = path;
    return got::part;
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
  std::optional<std::string> broke_;
  bool cut_ = false;
};

}  // namespace

std::string PointerStep(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Salvaged Salvage(std::string_view text) { return scanner(text).run(); }

}  // namespace base::json

/*
 * Reads JSON text into a flat list of nodes in document order, where a container is followed by
 * its descendants and its End is the index just past them. parseJSON pulls tokens one by one from
 * the tokenizer, which checks the grammar, and keeps a second stack of its own for keys, array
 * indexes and parents. Texts are copied into blocks owned by the tree through keep, so the nodes'
 * views outlive the input but not the tree. Once a node exists, bad or cut input gives a partial
 * tree marked Capped instead of an error.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

namespace {

// Begin and Close stand for both kinds of bracket. A key comes as a plain String, so the caller
// has to track which strings are keys.
enum class Tok { End, Error, Begin, Close, String, Number, True, False, Null };

// A streaming JSON tokenizer that checks the grammar between tokens (commas and colons are
// consumed, not yielded) and keeps numbers as their literal text. A sequence of top-level
// values is read one after another.
class tokenizer {
 public:
  // Only a view is held, so the text must outlive the tokenizer.
  explicit tokenizer(std::string_view s) : s_(s) {}

  // The next token; its text (a string's decoded value, a number's literal, the bracket) in
  // text.
  Tok Next(std::string& text) {
    skip();
    // Input that ends inside an open container is an error: "[1" gives Begin, Number, Error.
    if (pos_ >= s_.size()) return stack_.empty() ? Tok::End : Tok::Error;
    char c = s_[pos_];
    // Separators between tokens.
    if (!stack_.empty()) {
      State& st = stack_.back();
      if (c == ']' || c == '}') {
        bool obj = c == '}';
        // Right after the opening bracket or after a value; never after "," or ":".
        if (st.obj != obj || (st.want != Want::First && st.want != Want::Comma)) return Tok::Error;
        ++pos_;
        stack_.pop_back();
        // The closed container was itself a value, so its parent, now on top, expects a comma
        // next.
        afterValue();
        text.assign(1, c);
        return Tok::Close;
      }
      // The comma is consumed and the same call goes on to the token behind it. In "[1,]" the
      // bracket is then met where a value is due and fails below, as closing brackets are accepted
      // only above.
      if (st.want == Want::Comma) {
        if (c != ',') return Tok::Error;
        ++pos_;
        st.want = st.obj ? Want::Key : Want::Value;
        skip();
        if (pos_ >= s_.size()) return Tok::Error;
        c = s_[pos_];
      } else if (st.want == Want::Colon) {
        if (c != ':') return Tok::Error;
        ++pos_;
        st.want = Want::Value;
        skip();
        if (pos_ >= s_.size()) return Tok::Error;
        c = s_[pos_];
      }
      if (st.obj && (st.want == Want::Key || st.want == Want::First)) {
        if (c != '"') return Tok::Error;
        if (!readString(text)) return Tok::Error;
        st.want = Want::Colon;
        return Tok::String;
      }
    }
    if (c == '{' || c == '[') {
      ++pos_;
      stack_.push_back({c == '{', Want::First});
      text.assign(1, c);
      return Tok::Begin;
    }
    Tok t;
    if (c == '"') {
      if (!readString(text)) return Tok::Error;
      t = Tok::String;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!readNumber(text)) return Tok::Error;
      t = Tok::Number;
    } else if (literal("true")) {
      t = Tok::True;
    } else if (literal("false")) {
      t = Tok::False;
    } else if (literal("null")) {
      t = Tok::Null;
    } else {
      return Tok::Error;
    }
    // Only scalars get here; a container counts as its parent's value when it closes. At the top
    // level this does nothing, so the next value may follow without a separator.
    afterValue();
    return t;
  }

 private:
  // First is the state just after an opening bracket, kept apart from Key and Value because only
  // there may an empty container close.
  enum class Want { First, Key, Colon, Value, Comma };
  struct State {
    bool obj;
    Want want;
  };

  void afterValue() {
    if (!stack_.empty()) stack_.back().want = Want::Comma;
  }

  void skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    size_t end = pos_ + word.size();
    // "truex" is not true.
    if (end < s_.size() && std::isalnum(static_cast<unsigned char>(s_[end]))) return false;
    pos_ = end;
    return true;
  }

  bool readNumber(std::string& text) {
    // Works on a copy of the position, so pos_ moves only once the whole number is accepted.
    size_t i = pos_;
    auto digit = [&](size_t k) { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; };
    if (s_[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero stands alone: in "01" the scan stops at the 1, and the check for a trailing
    // letter or digit refuses it.
    if (s_[i] == '0') {
      ++i;
    } else {
      while (digit(i)) ++i;
    }
    if (i < s_.size() && s_[i] == '.') {
      ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      ++i;
      if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    if (i < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i])) || s_[i] == '.')) return false;
    text.assign(s_.substr(pos_, i - pos_));
    pos_ = i;
    return true;
  }

  static int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(size_t at, char32_t& out) const {
    if (at + 4 > s_.size()) return false;
    out = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = hexVal(s_[at + k]);
      if (v < 0) return false;
      // "00e9" runs 0, 0, 14, then 14 * 16 + 9 = 233, which is U+00E9.
      out = out * 16 + static_cast<char32_t>(v);
    }
    return true;
  }

  // A string from its opening quote; invalid UTF-8 and lone surrogates become U+FFFD.
  bool readString(std::string& text) {
    text.clear();
    size_t i = pos_ + 1;
    while (i < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i]);
      if (c == '"') {
        pos_ = i + 1;
        return true;
      }
      // JSON allows control characters only as escapes.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i + 1 >= s_.size()) return false;
        char e = s_[i + 1];
        i += 2;
        switch (e) {
          case '"': text.push_back('"'); break;
          case '\\': text.push_back('\\'); break;
          case '/': text.push_back('/'); break;
          case 'b': text.push_back('\b'); break;
          case 'f': text.push_back('\f'); break;
          case 'n': text.push_back('\n'); break;
          case 'r': text.push_back('\r'); break;
          case 't': text.push_back('\t'); break;
          case 'u': {
            char32_t r = 0;
            if (!hex4(i, r)) return false;
            i += 4;
            if (r >= 0xd800 && r < 0xdc00) {
              char32_t lo = 0;
              // The low half must follow at once as its own escape. For d83d and de00 the sum is
              // 0x10000 + 0xf400 + 0x200 = 0x1f600. Otherwise only the first escape is consumed,
              // and what follows is read on its own.
              if (i + 6 <= s_.size() && s_[i] == '\\' && s_[i + 1] == 'u' && hex4(i + 2, lo) && lo >= 0xdc00 &&
                  lo < 0xe000) {
                r = 0x10000 + ((r - 0xd800) << 10) + (lo - 0xdc00);
                i += 6;
              } else {
                r = 0xfffd;
              }
            } else if (r >= 0xdc00 && r < 0xe000) {
              r = 0xfffd;
            }
            base::utf8::Append(text, r);
            break;
          }
          default:
            return false;
        }
        continue;
      }
      if (c < 0x80) {
        text.push_back(static_cast<char>(c));
        ++i;
        continue;
      }
      base::utf8::Decoded d = base::utf8::Decode(s_.substr(i));
      if (d.valid) {
        text.append(s_.substr(i, d.size));
      } else {
        base::utf8::Append(text, 0xfffd);
      }
      // At least one byte is passed, so the loop advances even if the decoder reports a size of
      // zero.
      i += std::max<size_t>(1, d.size);
    }
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
  // One entry for each open container. Nesting grows this vector and not the call stack, so very
  // deep input is no danger to recursion.
  std::vector<State> stack_;
};

// An open container, named by index because Nodes may move as it grows. has tells a waiting key
// from none, which an empty key could not; idx numbers the next array element.
struct frame {
  int32_t node;
  bool obj;
  std::string key;
  bool has = false;
  int64_t idx = 0;
};

}  // namespace

base::Result<JSONTree> parseJSON(const Context& ctx, std::string_view data, size_t nodesMax) {
  JSONTree t;
  // A value and its comma take two bytes at the least: room for that many nodes is asked for
  // at once, so that the list is not copied as it grows. What is never written costs nothing,
  // and a document of few nodes gives the rest back below.
  t.Nodes.reserve(std::min(nodesMax, data.size() / 2 + 1));
  tokenizer tok(data);
  std::vector<frame> stack;
  std::string text;
  auto append = [&](JSONKind kind, std::string_view value) -> int32_t {
    JSONNode n;
    n.Kind = kind;
    n.Value = value;
    // Containers are appended before their own frame is pushed, so the stack size is the number of
    // ancestors. It is clamped so that the narrow type does not wrap.
    n.Depth = static_cast<int16_t>(std::min<size_t>(stack.size(), jsonDepthMax));
    if (!stack.empty()) {
      frame& f = stack.back();
      if (f.obj) {
        n.Key = t.keep(f.key);
        f.key.clear();
        f.has = false;
      } else {
        char key[24] = "[";
        char* end = std::to_chars(key + 1, key + sizeof key - 1, f.idx++).ptr;
        *end++ = ']';
        n.Key = t.keep(std::string_view(key, static_cast<size_t>(end - key)));
      }
      ++t.Nodes[static_cast<size_t>(f.node)].Count;
    }
    auto i = static_cast<int32_t>(t.Nodes.size());
    // Right for a scalar; a container's End is set again when it closes.
    n.End = i + 1;
    t.Nodes.push_back(std::move(n));
    return i;
  };
  for (;;) {
    // Zero passes this test too, so a canceled context stops the call before the first token.
    if (t.Nodes.size() % 8192 == 0) {
      if (auto e = ctx.Err()) return base::Err(*e);
    }
    // Tested before the next token, so a document of exactly nodesMax nodes is marked Capped as
    // well, even if only closing brackets are left.
    if (t.Nodes.size() >= nodesMax) {
      t.Capped = true;
      break;
    }
    Tok k = tok.Next(text);
    if (k == Tok::End) break;
    if (k == Tok::Error) {
      if (t.Nodes.empty()) return base::Err(ErrNotJSON());
      t.Capped = true;
      break;
    }
    // In an object without a waiting key, a string is the key; the next value's append takes it
    // up.
    if (!stack.empty() && stack.back().obj && !stack.back().has && k == Tok::String) {
      stack.back().key = std::move(text);
      stack.back().has = true;
      continue;
    }
    bool top = stack.empty();
    switch (k) {
      case Tok::Begin: {
        bool obj = text == "{";
        int32_t i = append(obj ? 'o' : 'a', "");
        stack.push_back({i, obj, "", false, 0});
        continue;
      }
      case Tok::Close:
        // In {"a":[1]} three nodes exist when the bracket closes, so the array at index 1 gets End
        // 3.
        t.Nodes[static_cast<size_t>(stack.back().node)].End = static_cast<int32_t>(t.Nodes.size());
        stack.pop_back();
        continue;
      case Tok::String: append('s', t.keep(cutCell(std::move(text)))); break;
      case Tok::Number: append('n', t.keep(text)); break;
      case Tok::True: append('b', "true"); break;
      case Tok::False: append('b', "false"); break;
      case Tok::Null: append('z', "null"); break;
      default: break;
    }
    // A document that is one scalar is one node.
    if (top) break;
  }
  // Containers left open by the cap or an error end at the last node, which keeps Children's walk
  // within the list.
  for (const frame& f : stack) t.Nodes[static_cast<size_t>(f.node)].End = static_cast<int32_t>(t.Nodes.size());
  if (t.Nodes.empty()) return base::Err(ErrEmpty());
  if (t.Nodes.capacity() > 2 * t.Nodes.size()) t.Nodes.shrink_to_fit();
  return t;
}

std::string_view JSONTree::keep(std::string_view s) {
  if (s.empty()) return {};
  // Small texts share blocks; a long one has a block of its own, and the shared block (found
  // by its place, which later blocks do not move) goes on.
  constexpr size_t block = size_t{64} << 10;
  char* at = nullptr;
  if (s.size() > block / 4) {
    // A text over 16 KiB gets an exact block. current_ is left alone, so the free room of the
    // shared block is not lost.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(s.size()));
    blockBytes_ += s.size();
    at = blocks_.back().get();
  } else {
    if (blocks_.empty() || room_ - used_ < s.size()) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
      blockBytes_ += block;
      current_ = blocks_.size() - 1;
      used_ = 0;
      room_ = block;
    }
    at = blocks_[current_].get() + used_;
    used_ += s.size();
  }
  std::memcpy(at, s.data(), s.size());
  return {at, s.size()};
}

std::vector<int32_t> JSONTree::Children(int32_t i) const {
  std::vector<int32_t> out;
  if (i < 0 || static_cast<size_t>(i) >= Nodes.size()) return out;
  const JSONNode& n = Nodes[static_cast<size_t>(i)];
  if ((n.Kind != 'o' && n.Kind != 'a') || n.Count <= 0) return out;
  out.reserve(static_cast<size_t>(n.Count));
  // Stepping by End skips each child's descendants. In {"a": [1, true, null], "b": {}} the walk
  // from the root goes 1, then 5, and stops at 6.
  for (int32_t k = i + 1; k < n.End && static_cast<size_t>(k) < Nodes.size();
       k = Nodes[static_cast<size_t>(k)].End) {
    out.push_back(k);
  }
  return out;
}

base::Result<JSONTree> ReadJSON(const Context& ctx, const std::string& path) {
  auto data = TRY(readRegular(path, readMax));
  // The tree keeps copies of the texts, so data may be freed on return.
  return parseJSON(ctx, data);
}

}  // namespace dravo::preview

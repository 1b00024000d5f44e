#pragma once

// Text: one version of a document held in a rope. Copying a Text copies a reference; every
// edit returns a new Text sharing the untouched subtrees. Offsets are bytes unless a name
// says otherwise; out-of-range offsets are clamped or answered with zero values.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "vexa/internal/rope/rope.h"

namespace vexa::rope {

class Text {
 public:
  Text() = default;
  explicit Text(NodeRef n) : n_(std::move(n)) {}

  const NodeRef& Root() const { return n_; }
  // Whether both share one root (identity, not content).
  bool Same(const Text& u) const { return n_ == u.n_; }
  int64_t Len() const { return n_ ? n_->sum().Bytes : 0; }
  // An empty text has one line.
  int64_t LineCount() const { return (n_ ? n_->sum().Lines : 0) + 1; }
  int64_t LineStart(int64_t line) const { return rope::LineStart(n_, line); }
  // The offset of the line feed ending the line, or Len() for the last line.
  int64_t LineEnd(int64_t line) const;
  // The line index of a byte offset: the line feeds before it.
  int64_t LineOf(int64_t off) const { return Prefix(n_, off).Lines; }
  std::string Slice(int64_t a, int64_t b) const;
  // Line i without its line feed.
  std::string Line(int64_t i) const { return Slice(LineStart(i), LineEnd(i)); }
  std::string String() const { return Slice(0, Len()); }
  uint8_t ByteAt(int64_t off) const;
  // The rune starting at off and its size; an invalid sequence gives U+FFFD of size 1.
  std::pair<char32_t, int> RuneAt(int64_t off) const;
  // The rune ending at off and its size.
  std::pair<char32_t, int> RuneBefore(int64_t off) const;
  int64_t UTF16(int64_t off) const { return Prefix(n_, off).Units; }
  int64_t FromUTF16(int64_t u) const { return ByteOfUnit(n_, u); }
  void Chunks(int64_t a, int64_t b, const std::function<bool(std::string_view)>& fn) const {
    rope::Chunks(n_, a, b, fn);
  }
  Text Replace(int64_t a, int64_t b, std::string_view s) const {
    return Text(ReplaceBytes(n_, a, b, s));
  }
  using LineFn = std::function<bool(int64_t index, int64_t start, std::string_view text)>;
  // Lines from <= i < to, in order, until fn returns false.
  void EachLine(int64_t from, int64_t to, const LineFn& fn) const;
  // Lines from down to `to` inclusive, until fn returns false.
  void EachLineBack(int64_t from, int64_t to, const LineFn& fn) const;

 private:
  NodeRef n_;
};

inline Text New(std::string_view s) { return Text(Build(s)); }

}  // namespace vexa::rope

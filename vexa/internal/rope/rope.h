#pragma once

// A persistent rope: an immutable, height-balanced binary tree of string leaves. Every node
// caches the counts of its text (bytes, runes, UTF-16 units, line feeds), so offset
// conversions and line lookups are one walk from the root. Edits make new nodes along one
// path and share every untouched subtree with the old tree, so old versions stay valid.
//
// Nodes are never changed once made: any number of threads may read a tree while another
// builds new versions from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vexa::rope {

// Leaves that Build makes hold at least this many bytes (the last one excepted) and end at a
// rune boundary, so a leaf may reach kLeafBytes + 3. Join merges two adjacent leaves when
// together they hold at most kLeafBytes.
inline constexpr int64_t kLeafBytes = 4096;

// Counts of a text or of a prefix of it.
struct Summary {
  int64_t Bytes = 0;
  int64_t Runes = 0;  // each byte of an invalid sequence counts as one
  int64_t Units = 0;  // UTF-16 code units
  int64_t Lines = 0;  // line feed bytes

  Summary& operator+=(const Summary& o) {
    Bytes += o.Bytes;
    Runes += o.Runes;
    Units += o.Units;
    Lines += o.Lines;
    return *this;
  }
  friend Summary operator+(Summary a, const Summary& b) { return a += b; }
  bool operator==(const Summary&) const = default;
};

class Node;
// A tree; null is the empty text.
using NodeRef = std::shared_ptr<const Node>;

class Node {
 public:
  // Use leaf and Join; public only for make_shared.
  struct Private {};
  Node(Private, std::string text, const Summary& sum);
  Node(Private, NodeRef left, NodeRef right);

  const NodeRef& left() const { return left_; }
  const NodeRef& right() const { return right_; }
  const std::string& text() const { return text_; }
  const Summary& sum() const { return sum_; }
  int height() const { return height_; }
  bool isLeaf() const { return left_ == nullptr; }

 private:
  NodeRef left_, right_;
  std::string text_;
  Summary sum_;
  int height_ = 1;
};

Summary Summarize(std::string_view s);
// Null for an empty string, else a leaf holding a copy of s.
NodeRef leaf(std::string_view s);
NodeRef Join(const NodeRef& a, const NodeRef& b);
NodeRef Build(std::string_view s);
// The text before and after byte `at`. Callers split at rune boundaries.
std::pair<NodeRef, NodeRef> Split(const NodeRef& n, int64_t at);
// Bytes [a, b) replaced by s; b below a removes nothing and inserts at a.
NodeRef ReplaceBytes(const NodeRef& n, int64_t a, int64_t b, std::string_view s);
// Runes [start, end) replaced by s; the ends are ordered and clamped.
NodeRef Replace(const NodeRef& n, int64_t start, int64_t end, std::string_view s);

int64_t ByteOfRune(const NodeRef& n, int64_t index);
// The rune index of a UTF-16 offset; an offset inside a surrogate pair gives that rune.
int64_t RuneOfUnit(const NodeRef& n, int64_t index);
// The byte offset of the rune holding unit `index`; past the end, the end of the text.
int64_t ByteOfUnit(const NodeRef& n, int64_t index);
Summary Prefix(const NodeRef& n, int64_t at);
int64_t LineStart(const NodeRef& n, int64_t line);
void Read(const NodeRef& n, int64_t start, int64_t end, std::string& out);
// Calls fn with the leaf pieces covering bytes [a, b), in order, until fn returns false.
void Chunks(const NodeRef& n, int64_t a, int64_t b,
            const std::function<bool(std::string_view)>& fn);

// A sink that takes bytes and answers how many it took, or fails.
using Writer = std::function<base::Result<int64_t>(std::string_view)>;
// Writes the text leaf by leaf; a failed or short write stops and is returned with the
// count of bytes written before it.
std::pair<int64_t, std::optional<base::Error>> WriteTo(const NodeRef& n, const Writer& w);

}  // namespace vexa::rope

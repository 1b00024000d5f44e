/*
 * Builds, joins, splits and searches immutable text trees whose nodes cache the counts of their
 * text. An edit runs through ReplaceBytes: Split cuts the old tree around the removed range, Build
 * turns the new text into leaves, and Join puts the parts back together in balance. Offset lookups
 * walk down from the root, use the cached counts to skip left subtrees, and scan at most one leaf
 * at the end. Chunks visits the leaves of a byte range in order, and Read and WriteTo are built on
 * it. Counts are added up rather than recounted, so cuts and joins must fall on rune boundaries.
 */
#include "vexa/internal/rope/rope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/utf8.h"

namespace vexa::rope {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether the 8 bytes at p are all ASCII.
bool ascii8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

// The rune at p and its size, as base::utf8::Decode reads it (each byte of an invalid
// sequence is a U+FFFD of its own), inlined for the leaf scans that run on every edit.
inline char32_t decode(const unsigned char* p, const unsigned char* end, int& size) {
  unsigned c0 = p[0];
  // Preset so that each early return below consumes one byte and leaves the bytes after it to be
  // decoded on their own.
  size = 1;
  if (c0 < 0x80) return c0;
  auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
  // Starting at 0xC2 shuts out 0xC0 and 0xC1, which could only begin overlong forms of ASCII.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return 0xFFFD;
    size = 2;
    return (c0 & 0x1F) << 6 | (p[1] & 0x3F);
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0xFFFD;
    // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
    // would encode a surrogate.
    if ((c0 == 0xE0 && p[1] < 0xA0) || (c0 == 0xED && p[1] > 0x9F)) return 0xFFFD;
    size = 3;
    // For e2 82 ac this gives 0x2000 | 0x80 | 0x2C = U+20AC.
    return (c0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0xFFFD;
    // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would pass
    // U+10FFFF.
    if ((c0 == 0xF0 && p[1] < 0x90) || (c0 == 0xF4 && p[1] > 0x8F)) return 0xFFFD;
    size = 4;
    return (c0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  }
  return 0xFFFD;
}

// Walks the runes of t from byte i, calling step(size, units) until it returns false; answers
// the byte offset where the walk stopped.
template <class F>
size_t walk(std::string_view t, size_t i, F&& step) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(t.data());
  const unsigned char* end = base + t.size();
  while (base + i < end) {
    int size;
    char32_t r = decode(base + i, end, size);
    // Breaking before i advances makes the answer the start of the rune that step refused, not its
    // end.
    if (!step(size, r > 0xFFFF ? 2 : 1)) break;
    i += static_cast<size_t>(size);
  }
  return i;
}

int height(const NodeRef& n) { return n ? n->height() : 0; }

// An inner node of x and y; a null side yields the other.
NodeRef node(NodeRef x, NodeRef y) {
  if (!x) return y;
  if (!y) return x;
  return std::make_shared<const Node>(Node::Private{}, std::move(x), std::move(y));
}

// Repairs a node whose sides differ by two levels, as Join can leave it after growing one side by
// a level. Balanced nodes and leaves come back unchanged; otherwise new nodes are made, since
// existing ones may be shared with other trees.
NodeRef rebalance(const NodeRef& n) {
  if (!n || n->isLeaf()) return n;
  NodeRef l = n->left(), r = n->right();
  int hl = height(l), hr = height(r);
  if (hl > hr + 1) {
    // When the inner grandchild is the taller one, a single rotation would only move the excess to
    // the other side, so l is rotated first. The strict comparison means l->right() has height 2
    // or more here and thus has children.
    if (height(l->right()) > height(l->left())) {
      const NodeRef& lr = l->right();
      l = node(node(l->left(), lr->left()), lr->right());
    }
    return node(l->left(), node(l->right(), r));
  }
  if (hr >= hl + 2) {
    if (height(r->left()) > height(r->right())) {
      const NodeRef& rl = r->left();
      r = node(rl->left(), node(rl->right(), r->right()));
    }
    return node(node(l, r->left()), r->right());
  }
  return n;
}

// The end of the leaf that starts at `start`: the first rune boundary at or after
// start + kLeafBytes. A byte that is not a continuation byte always starts a rune, so the
// decoding can begin at the last such byte before the target.
size_t leafEnd(std::string_view s, size_t start) {
  size_t target = start + static_cast<size_t>(kLeafBytes);
  if (target >= s.size()) return s.size();
  // A rune has at most three continuation bytes, so stepping back three is enough. With 4095 ASCII
  // bytes and then e2 82 ac, the target 4096 holds 0x82, p steps back to 4095, and decoding three
  // bytes ends the leaf at 4098.
  size_t p = target;
  while (p > start && p + 3 > target && isContinuation(static_cast<unsigned char>(s[p]))) --p;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(s.data());
  while (p < target) {
    int size;
    decode(base + p, base + s.size(), size);
    p += static_cast<size_t>(size);
  }
  return std::min(p, s.size());
}

// Halving the range keeps sibling heights within one level, so no rebalancing is needed: three
// leaves split into one and two, heights 1 and 2.
NodeRef buildRange(const std::vector<NodeRef>& leaves, size_t lo, size_t hi) {
  if (hi <= lo) return nullptr;
  if (hi - lo == 1) return leaves[lo];
  size_t mid = (lo + hi) / 2;
  return node(buildRange(leaves, lo, mid), buildRange(leaves, mid, hi));
}

}  // namespace

// Stores sum without recounting, so the caller must pass the counts of exactly this text.
Node::Node(Private, std::string text, const Summary& sum) : text_(std::move(text)), sum_(sum) {}

// Both sides must be non-null. The body reads the members, because the parameters have already
// been moved from.
Node::Node(Private, NodeRef left, NodeRef right)
    : left_(std::move(left)), right_(std::move(right)) {
  sum_ = left_->sum() + right_->sum();
  height_ = 1 + std::max(left_->height(), right_->height());
}

Summary Summarize(std::string_view s) {
  Summary sum;
  sum.Bytes = static_cast<int64_t>(s.size());
  // Line feeds counted and ASCII checked eight bytes at a time: a byte equal to '\n' is a
  // zero byte of w ^ 0x0a0a..., which the high bit of the expression below marks exactly.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kFeeds = 0x0A0A0A0A0A0A0A0Aull;
  // Collects the bits of every byte seen, so one test after the loops tells whether the text is
  // pure ASCII and the rune scan can be skipped.
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    high |= w;
    // The sum below cannot carry into the next byte, as 0x7F + 0x7F is 0xFE. A feed gives x = 0,
    // the sum 0x7F and, once inverted, the high bit. The byte 0x8A gives x = 0x80, whose low seven
    // bits are zero too; only the `| x` keeps it from counting as a feed.
    const uint64_t x = w ^ kFeeds;
    // One high bit per feed; the product adds them up in the top byte (no popcount
    // instruction is assumed).
    const uint64_t feeds = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
    sum.Lines += static_cast<int64_t>((feeds * 0x0101010101010101ull) >> 56);
  }
  for (; i < s.size(); ++i) {
    sum.Lines += s[i] == '\n';
    high |= static_cast<unsigned char>(s[i]);
  }
  if ((high & 0x8080808080808080ull) == 0) {
    sum.Runes = sum.Units = sum.Bytes;
    return sum;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    // p is at a rune start here and eight ASCII bytes are eight whole runes, so the jump lands on
    // a rune start again. Line feeds were counted above.
    if (p + 8 <= end && ascii8(reinterpret_cast<const char*>(p))) {
      sum.Runes += 8;
      sum.Units += 8;
      p += 8;
      continue;
    }
    int size;
    char32_t r = decode(p, end, size);
    ++sum.Runes;
    sum.Units += r > 0xFFFF ? 2 : 1;
    p += size;
  }
  return sum;
}

NodeRef leaf(std::string_view s) {
  if (s.empty()) return nullptr;
  return std::make_shared<const Node>(Node::Private{}, std::string(s), Summarize(s));
}

NodeRef Join(const NodeRef& a, const NodeRef& b) {
  if (!a) return b;
  if (!b) return a;
  // Adding the two summaries is right only if no rune spans the seam: "\xe2" joined to "\x82\xac"
  // would keep a count of three runes where a recount finds one.
  if (a->isLeaf() && b->isLeaf() && a->sum().Bytes + b->sum().Bytes <= kLeafBytes) {
    std::string t;
    t.reserve(static_cast<size_t>(a->sum().Bytes + b->sum().Bytes));
    t += a->text();
    t += b->text();
    return std::make_shared<const Node>(Node::Private{}, std::move(t), a->sum() + b->sum());
  }
  // Goes down the inner edge of the taller tree until the heights are within one, then rebalances
  // on the way up. Each level gains at most one in height, so one rebalance per level is enough. A
  // tree two levels taller than another is never a leaf, so its children exist.
  if (a->height() > b->height() + 1) return rebalance(node(a->left(), Join(a->right(), b)));
  if (b->height() > a->height() + 1) return rebalance(node(Join(a, b->left()), b->right()));
  return node(a, b);
}

NodeRef Build(std::string_view s) {
  std::vector<NodeRef> leaves;
  leaves.reserve(s.size() / static_cast<size_t>(kLeafBytes) + 1);
  for (size_t start = 0; start < s.size();) {
    size_t end = leafEnd(s, start);
    leaves.push_back(leaf(s.substr(start, end - start)));
    start = end;
  }
  return buildRange(leaves, 0, leaves.size());
}

// Cuts along one path from the root and joins the pieces left over on each side, so both results
// are balanced. A cut at or beyond either end hands back n itself without copying.
std::pair<NodeRef, NodeRef> Split(const NodeRef& n, int64_t at) {
  if (!n) return {nullptr, nullptr};
  if (at <= 0) return {nullptr, n};
  if (at >= n->sum().Bytes) return {n, nullptr};
  if (n->isLeaf()) {
    // At a rune boundary the two halves' counts add up to the leaf's.
    std::string_view t = n->text();
    // The checks above leave 0 < at < Bytes, so neither half is empty and no empty leaf can arise.
    size_t k = static_cast<size_t>(at);
    Summary first = Summarize(t.substr(0, k));
    Summary second = n->sum();
    second.Bytes -= first.Bytes;
    second.Runes -= first.Runes;
    second.Units -= first.Units;
    second.Lines -= first.Lines;
    return {std::make_shared<const Node>(Node::Private{}, std::string(t.substr(0, k)), first),
            std::make_shared<const Node>(Node::Private{}, std::string(t.substr(k)), second)};
  }
  // A cut exactly at lb goes right with offset 0; that Split gives a null first half, and Join
  // then returns the left subtree as it is.
  int64_t lb = n->left()->sum().Bytes;
  if (at < lb) {
    auto [l1, l2] = Split(n->left(), at);
    return {l1, Join(l2, n->right())};
  }
  auto [r1, r2] = Split(n->right(), at - lb);
  return {Join(n->left(), r1), r2};
}

NodeRef ReplaceBytes(const NodeRef& n, int64_t a, int64_t b, std::string_view s) {
  int64_t total = n ? n->sum().Bytes : 0;
  a = std::clamp<int64_t>(a, 0, total);
  auto [left, rest] = Split(n, a);
  b = std::min(b, total);
  // With b below a the offset is negative and Split returns all of rest, so nothing is removed:
  // for "0123456789" with a = 4 and b = 2, rest stays "456789". Testing b <= 0 first also keeps b
  // - a from overflowing for a hugely negative b.
  NodeRef right = b <= 0 ? rest : Split(rest, b - a).second;
  return Join(Join(left, Build(s)), right);
}

NodeRef Replace(const NodeRef& n, int64_t start, int64_t end, std::string_view s) {
  int64_t runes = n ? n->sum().Runes : 0;
  int64_t lo = std::clamp<int64_t>(std::min(start, end), 0, runes);
  int64_t hi = std::clamp<int64_t>(std::max(start, end), 0, runes);
  return ReplaceBytes(n, ByteOfRune(n, lo), ByteOfRune(n, hi), s);
}

int64_t ByteOfRune(const NodeRef& root, int64_t index) {
  if (!root) return 0;
  index = std::clamp<int64_t>(index, 0, root->sum().Runes);
  int64_t bytes = 0;
  const Node* n = root.get();
  while (!n->isLeaf()) {
    const Summary& l = n->left()->sum();
    // An index equal to l.Runes goes right, to the start of the next leaf, which is the same byte
    // offset as the end of this one. The other offset walks use the same strict test.
    if (index < l.Runes) {
      n = n->left().get();
    } else {
      index -= l.Runes;
      bytes += l.Bytes;
      n = n->right().get();
    }
  }
  // Equal counts mean every rune here is one byte long, invalid bytes included, so no scan is
  // needed.
  if (n->sum().Bytes == n->sum().Runes) return bytes + index;
  // Accepts exactly index runes and stops at the next: with index 1 on a four-byte rune followed
  // by x, the walk ends at byte 4.
  size_t i = walk(n->text(), 0, [&](int, int) { return index-- > 0; });
  return bytes + static_cast<int64_t>(i);
}

int64_t RuneOfUnit(const NodeRef& root, int64_t index) {
  if (!root) return 0;
  index = std::clamp<int64_t>(index, 0, root->sum().Units);
  int64_t runes = 0;
  const Node* n = root.get();
  while (!n->isLeaf()) {
    const Summary& l = n->left()->sum();
    if (index < l.Units) {
      n = n->left().get();
    } else {
      index -= l.Units;
      runes += l.Runes;
      n = n->right().get();
    }
  }
  // Units exceed runes only where there are surrogate pairs; without any, the two offsets are the
  // same.
  if (n->sum().Units == n->sum().Runes) return runes + std::min(index, n->sum().Runes);
  walk(n->text(), 0, [&](int, int u) {
    // A rune of two units is refused while only one unit is left, so an offset inside a pair stays
    // at the start of that rune.
    if (index < u) return false;
    index -= u;
    ++runes;
    return true;
  });
  return runes;
}

int64_t ByteOfUnit(const NodeRef& root, int64_t index) {
  if (!root) return 0;
  if (index >= root->sum().Units) return root->sum().Bytes;
  index = std::max<int64_t>(index, 0);
  int64_t bytes = 0;
  const Node* n = root.get();
  while (!n->isLeaf()) {
    const Summary& l = n->left()->sum();
    if (index < l.Units) {
      n = n->left().get();
    } else {
      index -= l.Units;
      bytes += l.Bytes;
      n = n->right().get();
    }
  }
  // Every multi-byte rune has more bytes than units, so equal totals prove that the leaf holds
  // one-byte runes only.
  if (n->sum().Units == n->sum().Bytes) return bytes + std::min(index, n->sum().Bytes);
  size_t i = walk(n->text(), 0, [&](int, int u) {
    if (index < u) return false;
    index -= u;
    return true;
  });
  return bytes + static_cast<int64_t>(i);
}

Summary Prefix(const NodeRef& root, int64_t at) {
  if (!root || at <= 0) return {};
  if (at >= root->sum().Bytes) return root->sum();
  Summary sum;
  const Node* n = root.get();
  while (!n->isLeaf()) {
    const Summary& l = n->left()->sum();
    if (at < l.Bytes) {
      n = n->left().get();
    } else {
      at -= l.Bytes;
      sum += l;
      n = n->right().get();
    }
  }
  // The subtrees passed on the way are already in sum, so only the part of this leaf before the
  // offset is scanned.
  return sum + Summarize(std::string_view(n->text()).substr(0, static_cast<size_t>(at)));
}

int64_t LineStart(const NodeRef& root, int64_t line) {
  if (!root || line <= 0) return 0;
  // A line equal to the feed count is still valid: it starts right after the last feed.
  if (line > root->sum().Lines) return root->sum().Bytes;
  int64_t bytes = 0;
  const Node* n = root.get();
  while (!n->isLeaf()) {
    const Summary& l = n->left()->sum();
    if (line <= l.Lines) {
      n = n->left().get();
    } else {
      line -= l.Lines;
      bytes += l.Bytes;
      n = n->right().get();
    }
  }
  std::string_view t = n->text();
  size_t i = 0;
  for (; i < t.size(); ++i) {
    if (t[i] == '\n' && --line == 0) break;
  }
  return bytes + static_cast<int64_t>(i) + 1;
}

namespace {

// base is the byte offset of n in the whole text. A subtree outside [a, b) answers true so that
// the walk goes on; false from fn passes up through every level and ends it.
bool chunks(const Node* n, int64_t base, int64_t a, int64_t b,
            const std::function<bool(std::string_view)>& fn) {
  int64_t end = base + n->sum().Bytes;
  if (end <= a || base >= b) return true;
  if (n->isLeaf()) {
    // Cuts the range down to this leaf and makes it relative to the leaf's start. The view passed
    // to fn points into the node's own string, so it is good only while the tree is alive.
    int64_t lo = std::max(a, base) - base, hi = std::min(b, end) - base;
    return fn(std::string_view(n->text()).substr(static_cast<size_t>(lo),
                                                 static_cast<size_t>(hi - lo)));
  }
  if (!chunks(n->left().get(), base, a, b, fn)) return false;
  return chunks(n->right().get(), base + n->left()->sum().Bytes, a, b, fn);
}

}  // namespace

void Chunks(const NodeRef& n, int64_t a, int64_t b,
            const std::function<bool(std::string_view)>& fn) {
  if (!n) return;
  a = std::max<int64_t>(a, 0);
  b = std::min(b, n->sum().Bytes);
  if (a >= b) return;
  chunks(n.get(), 0, a, b, fn);
}

// Appends to out without clearing it, so what is already there stays in front.
void Read(const NodeRef& n, int64_t start, int64_t end, std::string& out) {
  Chunks(n, start, end, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

std::pair<int64_t, std::optional<base::Error>> WriteTo(const NodeRef& n, const Writer& w) {
  int64_t written = 0;
  std::optional<base::Error> err;
  // Chunks returns nothing, so the outcome leaves through the captured written and err. A failed
  // write adds nothing to the count; a short one adds what it took before stopping the walk.
  Chunks(n, 0, n ? n->sum().Bytes : 0, [&](std::string_view piece) {
    base::Result<int64_t> r = w(piece);
    if (!r) {
      err = r.error();
      return false;
    }
    written += *r;
    if (*r < static_cast<int64_t>(piece.size())) {
      err = base::Error("short write");
      return false;
    }
    return true;
  });
  return {written, err};
}

}  // namespace vexa::rope

/*
 * Answers line, byte and rune queries on a rope, either by walking down the tree or by copying a
 * short range out of it. Slice clamps its range and does the copying for the rune and line
 * functions. The two iterators turn line numbers into offsets and walk batch by batch, passing the
 * callback views into a temporary copy.
 */
#include "vexa/internal/rope/text.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace vexa::rope {
namespace {

// Line iteration slices at most this many bytes and lines at a time, so a long document is
// never copied whole.
constexpr int64_t kBatchBytes = 65536;
constexpr int64_t kBatchLines = 256;

}  // namespace

int64_t Text::LineEnd(int64_t line) const {
  int64_t lines = n_ ? n_->sum().Lines : 0;
  line = std::max<int64_t>(line, 0);
  if (line >= lines) return Len();
  return LineStart(line + 1) - 1;
}

std::string Text::Slice(int64_t a, int64_t b) const {
  a = std::clamp<int64_t>(a, 0, Len());
  b = std::clamp<int64_t>(b, 0, Len());
  std::string out;
  if (a >= b) return out;
  out.reserve(static_cast<size_t>(b - a));
  Read(n_, a, b, out);
  return out;
}

uint8_t Text::ByteAt(int64_t off) const {
  if (off < 0 || off >= Len()) return 0;
  const Node* n = n_.get();
  while (!n->isLeaf()) {
    int64_t lb = n->left()->sum().Bytes;
    if (off < lb) {
      n = n->left().get();
    } else {
      off -= lb;
      n = n->right().get();
    }
  }
  return static_cast<uint8_t>(n->text()[static_cast<size_t>(off)]);
}

std::pair<char32_t, int> Text::RuneAt(int64_t off) const {
  if (off < 0 || off >= Len()) return {0, 0};
  uint8_t c = ByteAt(off);
  if (c < 0x80) return {c, 1};
  base::utf8::Decoded d = base::utf8::Decode(Slice(off, off + 4));
  return {d.rune, static_cast<int>(d.size)};
}

std::pair<char32_t, int> Text::RuneBefore(int64_t off) const {
  if (off <= 0 || off > Len()) return {0, 0};
  uint8_t c = ByteAt(off - 1);
  if (c < 0x80) return {c, 1};
  base::utf8::Decoded d = base::utf8::DecodeLast(Slice(std::max<int64_t>(off - 4, 0), off));
  return {d.rune, static_cast<int>(d.size)};
}

void Text::EachLine(int64_t from, int64_t to, const LineFn& fn) const {
  to = std::min(to, LineCount());
  for (int64_t i = std::max<int64_t>(from, 0); i < to;) {
    int64_t a = LineStart(i);
    // Stop before the line holding byte a + kBatchBytes, which may run past the batch, but take at
    // least line i, whole, however long it is.
    int64_t end = std::max(LineOf(std::min(a + kBatchBytes, Len())), i + 1);
    end = std::min({end, i + kBatchLines, to});
    std::string batch = Slice(a, LineEnd(end - 1));
    std::string_view rest = batch;
    int64_t start = a;
    for (; i < end; ++i) {
      size_t nl = rest.find('\n');
      // The batch leaves out its last line's feed, so there nl is npos and substr takes the rest.
      // The view points into batch, so fn must copy what it keeps.
      std::string_view line = rest.substr(0, nl);
      if (!fn(i, start, line)) return;
      if (nl == std::string_view::npos) {
        rest = {};
      } else {
        rest = rest.substr(nl + 1);
      }
      start += static_cast<int64_t>(line.size()) + 1;
    }
  }
}

void Text::EachLineBack(int64_t from, int64_t to, const LineFn& fn) const {
  int64_t lines = n_ ? n_->sum().Lines : 0;
  to = std::max<int64_t>(to, 0);
  std::vector<size_t> starts;
  for (int64_t i = std::min(from, lines); i >= to;) {
    int64_t e = LineEnd(i);
    int64_t first = std::max(i - (kBatchLines - 1), to);
    // The line after the one holding e - kBatchBytes is the earliest to start within the byte
    // limit.
    if (e > kBatchBytes) first = std::max(first, LineOf(e - kBatchBytes) + 1);
    first = std::min(first, i);
    int64_t a = LineStart(first);
    std::string batch = Slice(a, e);
    starts.assign(1, 0);
    for (size_t k = 0; k < batch.size(); ++k) {
      if (batch[k] == '\n') starts.push_back(k + 1);
    }
    for (int64_t line = i; line >= first; --line) {
      size_t s = starts[static_cast<size_t>(line - first)];
      // Line i runs to the end of the batch; the others stop one byte before the next start. For
      // "ab\ncd" starts is {0, 3}, so the earlier line spans 0 to 2.
      size_t end = line == i ? batch.size() : starts[static_cast<size_t>(line - first) + 1] - 1;
      if (!fn(line, a + static_cast<int64_t>(s), std::string_view(batch).substr(s, end - s))) {
        return;
      }
    }
    i = first - 1;
  }
}

}  // namespace vexa::rope

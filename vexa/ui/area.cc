// The text area's block layout, scrolling, caret geometry, hit tests and painting, and the
// pieces of paragraphs too long to lay out whole.

#include "vexa/ui/area.h"

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "vexa/internal/text/edit.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/fieldpaint.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/systext.h"

namespace vexa::ui {

namespace {

// Whole paragraphs keep their layouts until more than 512 beyond the visible span are held; then
// those over 128 blocks outside the view are dropped. The gap between the two numbers keeps
// eviction from running its paragraph loop on every frame.
constexpr int keepBeyond = 512, band = 128;
// A piece's layout costs many times its text: only those this near the view keep theirs.
constexpr int pieceBand = 2;
// Handed to paintCaret as its stopAt, next to the time passed since blinkStart.
constexpr auto blinkFor = std::chrono::seconds(30);
// Code points either side of a cut looked at to find a cluster's edge: no cluster is longer.
constexpr int clusterReach = 64;

// The code point after paragraph p's last, before its line feed.
int paraEnd(const buffer& b, int p) { return b.next(p).first - (p + 1 < b.paragraphs() ? 1 : 0); }

// The byte of t after its first n code points.
size_t byteAfter(std::string_view t, int n) {
  size_t at = 0;
  for (int k = 0; k < n && at < t.size(); k++) {
    const auto c = static_cast<unsigned char>(t[at]);
    if (c < 0x80) {
      at++;
      continue;
    }
    const auto d = base::utf8::Decode(t.substr(at));
    // A byte that does not decode counts as one code point, so the walk moves on even through
    // malformed text. The cutter's step() counts the same way, which keeps its code point and byte
    // offsets in agreement.
    at += d.size ? d.size : 1;
  }
  return at;
}

}  // namespace

// Declared between the two unnamed namespaces, since inside one it would name a different
// function, local to this source.
void paintCaret(fieldPainter& p, editor& ed, Rect r, base::Duration phase, base::Duration stopAt);

namespace {

// Cuts a paragraph's text greedily, each piece from the last one's end: after a space, else
// between two ASCII characters, else at the first cluster edge; at least pieceLeast code
// points from the piece's start, at most twice that, and the last piece at least half that.
class pieceCutter {
 public:
  // Keeps only a view, so the text must outlive the cutter; runes must be that text's code point
  // count.
  pieceCutter(std::string_view t, int runes) : t_(t), n_(runes) {}
  int runes() const { return n_; }

  // The start of the piece after the one at (rune, byte); false when that one is the last.
  bool next(int& rune, int& byte) const {
    if (n_ - rune <= piecedAbove) return false;
    // The cut is sought from lo to hi. The second bound on hi is what leaves the last piece at
    // least pieceLeast / 2 code points.
    const int lo = rune + pieceLeast, hi = std::min(rune + 2 * pieceLeast, n_ - pieceLeast / 2);
    size_t at = static_cast<size_t>(byte);
    int i = rune;
    char32_t prev = 0;
    while (i < lo) {
      prev = step(at);
      i++;
    }
    // The first cut between two ASCII characters is only remembered here, because a space anywhere
    // later in the window is still preferred to it.
    int asciiAt = -1;
    size_t asciiByte = 0;
    for (; i <= hi; i++) {
      size_t after = at;
      const char32_t cur = step(after);
      // In this loop prev is the code point just before i and cur the one at i, so cutting at i
      // leaves the space at the end of the earlier piece.
      if (prev == U' ') {
        rune = i;
        byte = static_cast<int>(at);
        return true;
      }
      // Two ASCII characters never share a cluster, except a carriage return with its line feed,
      // so this needs no segmentation.
      if (asciiAt < 0 && prev < 0x80 && cur < 0x80 && !(prev == U'\r' && cur == U'\n')) {
        asciiAt = i;
        asciiByte = at;
      }
      prev = cur;
      at = after;
    }
    if (asciiAt >= 0) {
      rune = asciiAt;
      byte = static_cast<int>(asciiByte);
      return true;
    }
    // The first cluster edge at or after lo, from the code points about it.
    size_t from = static_cast<size_t>(byte);
    // The search above has moved at beyond lo, so the byte offset of lo is found again from the
    // piece's start.
    for (int k = rune; k < lo; k++) step(from);
    const size_t cut = from;
    std::u32string near;
    size_t back = cut;
    for (int k = 0; k < clusterReach && back > 0; k++) {
      const auto d = base::utf8::DecodeLast(t_.substr(0, back));
      back -= d.size ? d.size : 1;
      near.insert(near.begin(), d.rune);
    }
    // The index in near of the code point at lo. Cluster edges come back as indexes into near, and
    // this turns them into offsets from lo.
    const int behind = static_cast<int>(near.size());
    size_t ahead = cut;
    std::vector<size_t> bytesAhead;
    for (int k = 0; k < clusterReach && ahead < t_.size(); k++) {
      bytesAhead.push_back(ahead);
      near.push_back(step(ahead));
    }
    // One segmenter is reused by every call and never destroyed; each Reset replaces the text it
    // held before.
    static auto* seg = new text::Boundaries;
    seg->Reset(near);
    // Edges before lo are passed over. With 64 code points behind, an edge at 66 cuts at lo + 2,
    // at the byte kept in bytesAhead[2].
    for (int g : seg->graphemes()) {
      if (g >= behind && g - behind < static_cast<int>(bytesAhead.size())) {
        rune = lo + (g - behind);
        byte = static_cast<int>(bytesAhead[static_cast<size_t>(g - behind)]);
        return true;
      }
    }
    // With no edge in reach the cut falls at lo itself, even inside a cluster, so that every
    // successful call moves forward.
    rune = lo;
    byte = static_cast<int>(cut);
    return true;
  }

 private:
  // Decodes the code point at a byte offset and moves the offset past it. At the end of the text
  // it returns 0 and leaves the offset alone.
  char32_t step(size_t& at) const {
    if (at >= t_.size()) return 0;
    const auto c = static_cast<unsigned char>(t_[at]);
    if (c < 0x80) {
      at++;
      return c;
    }
    const auto d = base::utf8::Decode(t_.substr(at));
    at += d.size ? d.size : 1;
    return d.rune;
  }

  std::string_view t_;
  int n_;
};

}  // namespace

// An empty result means the paragraph is laid out whole. Otherwise the first piece starts at 0,
// and each piece begins with height 0 and no layout.
std::vector<piece> cutPieces(std::string_view t) {
  std::vector<piece> out;
  const int n = static_cast<int>(base::utf8::RuneCount(t));
  if (n <= piecedAbove) return out;
  const pieceCutter cut(t, n);
  out.push_back(piece{});
  for (int rune = 0, byte = 0; cut.next(rune, byte);) out.push_back(piece{rune, byte, 0, {}});
  return out;
}

// The old cuts stand where the edit cannot have changed them, and once a new cut meets an old
// one, the rest are the old ones moved.
std::vector<piece> recutPieces(std::string_view t, const std::vector<piece>& old, int ea, int ez, int shift,
                               int byteShift) {
  // ea and ez bound the replaced text in the paragraph's old code points; shift and byteShift say
  // how far the text after it moved. The pieces returned carry no heights or layouts: edited()
  // moves those over where they still hold.
  const int n = static_cast<int>(base::utf8::RuneCount(t));
  std::vector<piece> out;
  if (n <= piecedAbove) return out;
  // A cut looks at most this far past its piece's start.
  constexpr int reach = 2 * pieceLeast + clusterReach + 1;
  // Counts the old cuts far enough before the edit that neither they nor the text read to choose
  // them were touched. The first piece, at 0, is kept in any case.
  size_t keep = 0;
  while (keep + 1 < old.size() && old[keep + 1].rune + reach < ea) keep++;
  for (size_t j = 0; j <= keep && j < old.size(); j++) out.push_back(piece{old[j].rune, old[j].byte, 0, {}});
  if (out.empty()) out.push_back(piece{});
  const pieceCutter cut(t, n);
  int rune = out.back().rune, byte = out.back().byte;
  while (cut.next(rune, byte)) {
    // rune - shift is where this cut stood in the old text. With three code points inserted at
    // 100, a new cut at 5003 is looked up as 5000. From a shared cut past the edit the remaining
    // text is the same, and a cut depends only on what follows its piece's start, so the later
    // cuts agree too.
    if (rune - shift >= ez) {
      auto it = std::lower_bound(old.begin(), old.end(), rune - shift, [](const piece& p, int v) { return p.rune < v; });
      if (it != old.end() && it->rune == rune - shift) {
        for (; it != old.end(); ++it) out.push_back(piece{it->rune + shift, it->byte + byteShift, 0, {}});
        return out;
      }
    }
    out.push_back(piece{rune, byte, 0, {}});
  }
  return out;
}

// --- Blocks ---------------------------------------------------------------------------------

int area::paraRunes(const buffer& b, int p) { return paraEnd(b, p) - b.start(p); }

// Without an index the view points straight into the buffer's string; otherwise the bytes are
// copied into scratch. The view lasts until the buffer changes or scratch is used again. The
// closing line feed is left out.
std::string_view area::paraBytes(const buffer& b, int p, std::string& scratch) {
  const int from = b.byteStart(p), to = b.next(p).second - (p + 1 < b.paragraphs() ? 1 : 0);
  if (!b.indexed) return std::string_view(b.s).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  scratch = b.bytes(from, to);
  return scratch;
}

// before_[e] is how many blocks the pieced paragraphs ahead of entry e add beyond one each, and
// extra_ is the sum for all. Entries of 3 and 4 pieces give before_ = {0, 2} and extra_ = 5. Must
// run after each change to pieced_, since blockOf and where rely on it.
void area::recount() {
  before_.resize(pieced_.size());
  extra_ = 0;
  for (size_t e = 0; e < pieced_.size(); e++) {
    before_[e] = extra_;
    extra_ += static_cast<int>(pieced_[e].pieces.size()) - 1;
  }
}

// Cuts the whole buffer anew. The piece layouts go with the old entries, so they are first taken
// off the count of held layouts.
void area::repiece(const buffer& b) {
  for (const pieced& e : pieced_) {
    for (const piece& x : e.pieces) laid -= x.laid != nullptr;
  }
  pieced_.clear();
  std::string scratch;
  for (int p = 0; p < b.paragraphs(); p++) {
    const int runes = paraRunes(b, p);
    if (runes <= piecedAbove) continue;
    const std::string_view t = paraBytes(b, p, scratch);
    pieced made{p, runes, static_cast<int>(t.size()), cutPieces(t)};
    // An entry always has two pieces or more; a paragraph that yields a single piece is treated as
    // an ordinary one.
    if (made.pieces.size() > 1) pieced_.push_back(std::move(made));
  }
  recount();
  piecesAt_ = b.version;
}

// The const lookups below cannot do this themselves: they trust that a caller has brought the
// pieces up to the buffer's version.
void area::fresh(const buffer& b) {
  if (piecesAt_ != b.version) repiece(b);
}

const area::pieced* area::piecesOf(int p) const {
  auto it = std::lower_bound(pieced_.begin(), pieced_.end(), p, [](const pieced& e, int v) { return e.para < v; });
  return it != pieced_.end() && it->para == p ? &*it : nullptr;
}

// The first block of paragraph p. If paragraph 2 is cut into 3 pieces, it starts at block 2 and
// paragraph 3 is block 5.
int area::blockOf(int p) const {
  if (pieced_.empty()) return p;
  auto it = std::lower_bound(pieced_.begin(), pieced_.end(), p, [](const pieced& e, int v) { return e.para < v; });
  const size_t e = static_cast<size_t>(it - pieced_.begin());
  return p + (e < pieced_.size() ? before_[e] : extra_);
}

// The inverse of blockOf: the paragraph holding block k, and its piece, or -1 for a paragraph laid
// out whole. With paragraph 2 in 3 pieces, block 4 gives {2, 2} and block 5 gives {3, -1}.
std::pair<int, int> area::where(int k) const {
  if (pieced_.empty()) return {k, -1};
  // The last pieced paragraph whose first block is at or before k.
  size_t lo = 0, hi = pieced_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (pieced_[mid].para + before_[mid] <= k) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return {k, -1};
  const size_t e = lo - 1;
  const int firstBlock = pieced_[e].para + before_[e];
  const int count = static_cast<int>(pieced_[e].pieces.size());
  if (k < firstBlock + count) return {pieced_[e].para, k - firstBlock};
  // Past the last piece, both the earlier extras and this paragraph's own are taken off: 5 - 0 -
  // (3 - 1) = 3.
  return {k - before_[e] - (count - 1), -1};
}

int area::blockAt(const buffer& b, int i, text::Affinity a) {
  fresh(b);
  const int p = b.para(std::clamp(i, 0, b.n));
  const pieced* e = piecesOf(p);
  if (!e) return blockOf(p);
  const int rel = i - b.start(p);
  auto it = std::upper_bound(e->pieces.begin(), e->pieces.end(), rel, [](int v, const piece& x) { return v < x.rune; });
  int j = std::max(static_cast<int>(it - e->pieces.begin()) - 1, 0);
  // A position on a cut belongs to two blocks. By default it is the start of the later piece;
  // upstream affinity makes it the end of the earlier one. With cuts at 0, 500 and 1000, position
  // 500 is in piece 1, or in piece 0 when upstream.
  if (a == text::Upstream && j > 0 && rel == e->pieces[static_cast<size_t>(j)].rune) j--;
  return blockOf(p) + j;
}

int area::blockStart(const buffer& b, int k) const {
  auto [p, j] = where(k);
  if (j <= 0) return b.start(p);
  return b.start(p) + piecesOf(p)->pieces[static_cast<size_t>(j)].rune;
}

// Inside a pieced paragraph a block ends exactly where the next begins, while a paragraph's end
// stops before its line feed, one short of the next block's start.
int area::blockEnd(const buffer& b, int k) const {
  auto [p, j] = where(k);
  if (j < 0) return paraEnd(b, p);
  const pieced& e = *piecesOf(p);
  if (j + 1 >= static_cast<int>(e.pieces.size())) return paraEnd(b, p);
  return b.start(p) + e.pieces[static_cast<size_t>(j) + 1].rune;
}

// Tells whether a line feed follows block k. A cut inside a paragraph has none, so a selection
// running across it must not be shown as covering one.
bool area::feedAfter(const buffer& b, int k) const {
  auto [p, j] = where(k);
  if (j >= 0 && j + 1 < static_cast<int>(piecesOf(p)->pieces.size())) return false;
  return p + 1 < b.paragraphs();
}

std::string area::blockText(const buffer& b, int k) const {
  auto [p, j] = where(k);
  if (j < 0) return b.text(p);
  const pieced& e = *piecesOf(p);
  const int base = b.byteStart(p);
  const int from = e.pieces[static_cast<size_t>(j)].byte;
  const int to = j + 1 < static_cast<int>(e.pieces.size()) ? e.pieces[static_cast<size_t>(j) + 1].byte : e.bytes;
  return b.bytes(base + from, base + to);
}

// The slot refers to the height and layout in place, so that callers can write through it. It is
// valid only while neither b.paras nor pieced_ is resized.
area::slot area::cache(buffer& b, int k) {
  auto [p, j] = where(k);
  if (j < 0) {
    paragraph& e = b.paras[static_cast<size_t>(p)];
    return {e.h, e.laid};
  }
  auto it = std::lower_bound(pieced_.begin(), pieced_.end(), p, [](const pieced& e, int v) { return e.para < v; });
  piece& x = it->pieces[static_cast<size_t>(j)];
  return {x.h, x.laid};
}

// Never lays anything out: the result is null for a block out of range or one without a kept
// layout.
const text::Layout* area::cached(buffer& b, int k) {
  fresh(b);
  if (k < 0 || k >= blocks(b)) return nullptr;
  const slot c = cache(b, k);
  return c.laid ? c.laid->layout.get() : nullptr;
}

text::Params area::blockParams(const text::Params& q, int k) const {
  text::Params out = q;
  // A piece after a paragraph's first goes on from its line: it starts unindented.
  if (where(k).second > 0) out.Indent = 0;
  return out;
}

// The block that shows the text being composed, or -1 when there is none. The caret's affinity
// decides between two pieces that meet at the caret.
int area::composeBlock(const editor& ed) {
  return ed.compose.empty() ? -1 : blockAt(ed.buf, ed.caret, ed.caretAffinity);
}

// --- Keeping up with the buffer ---------------------------------------------------------------

void area::sync(buffer& b, const text::Params& p) {
  fresh(b);
  if (!paramsSet || !(params == p)) {
    for (paragraph& e : b.paras) e.clearCache();
    for (pieced& e : pieced_) {
      for (piece& x : e.pieces) {
        x.laid.reset();
        x.h = 0;
      }
    }
    laid = 0;
    params = p;
    paramsSet = true;
    version = 0;
    // Laying out the bare parameters gives the height of an empty line, which stands in for blocks
    // until some have been measured.
    text::LayoutRef empty = fieldSystem().Layout(p);
    lineH = empty->Lines.empty() ? 0 : empty->Lines[0].Height;
  }
  const int B = blocks(b);
  bool rebuild = version != b.version || hs.size() != B;
  if (rebuild) {
    if (version != b.version) {
      laid = 0;
      for (const paragraph& e : b.paras) laid += e.laid != nullptr;
      for (const pieced& e : pieced_) {
        for (const piece& x : e.pieces) laid += x.laid != nullptr;
      }
    }
    // A stored height of 0 enters as unknown, and the estimate set below takes its place.
    hs.reset(static_cast<size_t>(B), [&](size_t k) { return cache(b, static_cast<int>(k)).h; });
    version = b.version;
    anchor = std::min(anchor, B - 1);
  }
  int measured = B - hs.unknownCount();
  // Unmeasured blocks are taken to be as tall as the average measured one: 10 blocks summing to
  // 300 give an estimate of 30.
  hs.est = measured > 0 ? hs.measuredSum() / measured : lineH;
}

// Called after the buffer has changed: old holds the paragraphs that were replaced, after is how
// many stand in their place, and a to z is the replaced range in the old text's positions. Updates
// pieces, heights and the scroll anchor in place, so that a small edit does not measure the whole
// text again.
void area::edited(buffer& b, int firstPara, const std::vector<paragraph>& old, int after, int a, int z,
                  std::string_view ins) {
  for (const paragraph& e : old) laid -= e.laid != nullptr;
  const int n = static_cast<int>(old.size());
  // The pieces can be patched only if they describe the text exactly one version ago; after a
  // missed version their indexes mean nothing here.
  const bool piecesKnown = piecesAt_ + 1 == b.version;
  // If only the heights are behind, version is left as it is, and the next sync rebuilds them.
  const bool heightsKnown = piecesKnown && version + 1 == b.version;
  if (!piecesKnown) {
    // Found again from the text when next asked for.
    piecesAt_ = ~uint64_t{0};
    if (anchor > firstPara) {
      anchor = firstPara;
      anchorOff = 0;
    }
    reveal = true;
    return;
  }

  // The old blocks of the replaced paragraphs: their heights, and the pieces that may serve.
  const int oldFirst = blockOf(firstPara);
  // One height for each old block in order, a pieced paragraph giving one for each piece, to be
  // compared with newH block by block.
  std::vector<float> oldH;
  std::vector<pieced> was;
  auto lo = std::lower_bound(pieced_.begin(), pieced_.end(), firstPara, [](const pieced& e, int v) { return e.para < v; });
  auto hi = std::lower_bound(lo, pieced_.end(), firstPara + n, [](const pieced& e, int v) { return e.para < v; });
  {
    auto it = lo;
    for (int k = 0; k < n; k++) {
      if (it != hi && it->para == firstPara + k) {
        for (const piece& x : it->pieces) oldH.push_back(x.h);
        ++it;
      } else {
        oldH.push_back(old[static_cast<size_t>(k)].h);
      }
    }
  }
  // The old entries are moved out rather than destroyed, so their layouts can still be claimed by
  // unchanged pieces.
  was.assign(std::make_move_iterator(lo), std::make_move_iterator(hi));
  const size_t at = static_cast<size_t>(lo - pieced_.begin());
  pieced_.erase(lo, hi);
  for (size_t e = at; e < pieced_.size(); e++) pieced_[e].para += after - n;

  // The new paragraphs: those long enough are cut again; a piece whose text the edit left as
  // it was keeps its layout.
  const int insRunes = static_cast<int>(base::utf8::RuneCount(ins));
  std::vector<pieced> made;
  std::vector<float> newH;
  std::string scratch;
  for (int q = firstPara; q < firstPara + after; q++) {
    const int runes = paraRunes(b, q);
    if (runes <= piecedAbove) {
      newH.push_back(0);
      continue;
    }
    const std::string_view t = paraBytes(b, q, scratch);
    // One paragraph edited within itself: its old pieces, before the edit and after it.
    const pieced* prior = n == 1 && after == 1 && was.size() == 1 ? &was[0] : nullptr;
    const int paraStart = b.start(q);
    // The paragraph starts before the edit, so its start is the same in the old text and the new.
    // Replacing 5 code points at 100 with 2 gives ea = 100, ez = 105 and shift = 2 - 5 = -3.
    const int ea = a - paraStart, ez = z - paraStart, shift = insRunes - (ez - ea);
    pieced e{q, runes, static_cast<int>(t.size()),
             prior ? recutPieces(t, prior->pieces, ea, ez, shift, static_cast<int>(t.size()) - prior->bytes) : cutPieces(t)};
    if (e.pieces.size() <= 1) {
      newH.push_back(0);
      continue;
    }
    for (size_t j = 0; j < e.pieces.size(); j++) {
      piece& x = e.pieces[j];
      const int end = j + 1 < e.pieces.size() ? e.pieces[j + 1].rune : e.runes;
      if (prior) {
        int os = -1, oe = -1;
        // A piece wholly before the edit kept its place, and one wholly after the inserted text
        // stood shift earlier. A piece that touches the edit leaves os at -1 and must be laid out
        // again.
        if (end <= ea) {
          os = x.rune;
          oe = end;
        } else if (x.rune >= ea + insRunes) {
          os = x.rune - shift;
          oe = end - shift;
        }
        auto it = std::lower_bound(prior->pieces.begin(), prior->pieces.end(), os,
                                   [](const piece& y, int v) { return y.rune < v; });
        if (os >= 0 && it != prior->pieces.end() && it->rune == os) {
          const size_t oj = static_cast<size_t>(it - prior->pieces.begin());
          const int priorEnd = oj + 1 < prior->pieces.size() ? prior->pieces[oj + 1].rune : prior->runes;
          // Starting at the same place is not enough: the old piece must also have ended at the
          // same place, or its layout covers different text.
          if (priorEnd == oe && (oe <= ea || os >= ez)) {
            piece& y = was[0].pieces[oj];
            x.h = y.h;
            x.laid = std::move(y.laid);
          }
        }
      }
      newH.push_back(x.h);
    }
    made.push_back(std::move(e));
  }
  // Claimed layouts were moved away and are null here, so only those about to be dropped leave the
  // count.
  for (const pieced& e : was) {
    for (const piece& x : e.pieces) laid -= x.laid != nullptr;
  }
  // Goes in where the old entries were taken out, which keeps pieced_ sorted by paragraph for the
  // binary searches.
  pieced_.insert(pieced_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
  recount();
  piecesAt_ = b.version;

  const int oldCount = static_cast<int>(oldH.size()), newCount = static_cast<int>(newH.size());
  if (heightsKnown) {
    version = b.version;
    if (oldCount == newCount) {
      for (int k = 0; k < newCount; k++) {
        const float o = oldH[static_cast<size_t>(k)], w = newH[static_cast<size_t>(k)];
        // The last argument is the change in the number of unmeasured blocks. A block going from
        // 40 to 0 adds -40 and one unknown.
        if (o != w) hs.add(oldFirst + k, w - o, (w > 0 ? 0 : 1) - (o > 0 ? 0 : 1));
      }
    } else {
      hs.reset(static_cast<size_t>(blocks(b)), [&](size_t k) { return cache(b, static_cast<int>(k)).h; });
    }
  }
  // An anchor past the edit follows its block: with 3 blocks from block 4 becoming 1, anchor 9
  // becomes 7. An anchor inside the replaced blocks falls back to the first of them, and one on
  // the first stays as it is.
  if (anchor >= oldFirst + oldCount) {
    anchor += newCount - oldCount;
  } else if (anchor > oldFirst) {
    anchor = oldFirst;
    anchorOff = 0;
  }
  // The next layout() scrolls the caret into view.
  reveal = true;
}

// --- Layouts ----------------------------------------------------------------------------------

const text::Layout& area::blockLayout(editor& ed, int k) {
  // The reference lasts only until the block is laid out afresh or its layout is evicted;
  // passingLayout hands out one that can be held.
  fresh(ed.buf);
  const slot e = cache(ed.buf, k);
  std::string_view comp = composeBlock(ed) == k ? std::string_view(ed.compose) : std::string_view();
  // Without style ranges the key is empty: a kept layout is found without locating the text.
  if (e.laid && e.laid->compose == comp && ed.ranges.empty() && e.laid->spans.empty()) return *e.laid->layout;
  return layOut(ed, k);
}

// Kept apart from the check above, which a frame makes for every visible block several times:
// its locals would make every such call set up a large frame.
const text::Layout& area::layOut(editor& ed, int k) {
  buffer& b = ed.buf;
  const slot e = cache(b, k);
  bool composing = composeBlock(ed) == k;
  std::string_view comp = composing ? std::string_view(ed.compose) : std::string_view();
  int start = blockStart(b, k);
  std::string key = ed.rangeKey(start, blockEnd(b, k));
  // With style ranges present, a kept layout still serves if the ranges over this block give the
  // same key.
  if (e.laid && e.laid->compose == comp && e.laid->spans == key) return *e.laid->layout;
  text::Params q = blockParams(params, k);
  q.Text = blockText(b, k);
  // The composed text is not in the buffer; it is spliced in at the caret for shaping only.
  // local() and global() convert between positions with and without it.
  if (composing) q.Text.insert(byteAfter(q.Text, ed.caret - start), ed.compose);
  q.Spans = key;
  text::LayoutRef l = fieldSystem().Shape(q);
  // A measured height is never 0, which means not measured.
  float h = l->Height > 0 ? l->Height : std::max(lineH, 1.0f);
  if (!e.laid) {
    laid++;
    e.laid = std::make_unique<laidPara>();
  }
  // Replacing a measured height changes the sum alone, while a first measurement also leaves one
  // fewer block unknown.
  if (e.h > 0) hs.add(k, h - e.h, 0);
  else hs.add(k, h, -1);
  laidPara& c = *e.laid;
  c.layout = std::move(l);
  // Both were made from the layout just replaced; paintable() and paint() make them again when
  // needed.
  c.shown.reset();
  c.painted.reset();
  c.compose.assign(comp);
  c.spans = std::move(key);
  e.h = h;
  return *c.layout;
}

// For passing over pieces without filling the cache: a piece with no layout is shaped and handed
// over, and neither its layout nor its height is stored. Whole paragraphs, and pieces already laid
// out, go through blockLayout.
text::LayoutRef area::passingLayout(editor& ed, int k) {
  fresh(ed.buf);
  const slot e = cache(ed.buf, k);
  if (e.laid || where(k).second < 0) {
    blockLayout(ed, k);
    return e.laid->layout;
  }
  text::Params q = blockParams(params, k);
  q.Text = blockText(ed.buf, k);
  const int start = blockStart(ed.buf, k);
  if (composeBlock(ed) == k) q.Text.insert(byteAfter(q.Text, ed.caret - start), ed.compose);
  q.Spans = ed.rangeKey(start, blockEnd(ed.buf, k));
  return fieldSystem().Shape(q);
}

const laidText* area::paintable(editor& ed, int k) {
  const slot e = cache(ed.buf, k);
  if (!e.laid) blockLayout(ed, k);
  if (!e.laid->shown) e.laid->shown = mirror(e.laid->layout, textRequest{});
  return e.laid->shown.get();
}

// Turns a buffer position into one in the block's laid-out text. With the block at 100, the caret
// at 105 and 3 code points composed, 105 gives 5 and 106 gives 6 + 3 = 9. The caret itself maps to
// the front of the composition.
int area::local(const editor& ed, int k, int i) {
  int l = i - blockStart(ed.buf, k);
  if (!ed.compose.empty() && composeBlock(ed) == k && ed.caret < i) l += ed.composeRunes();
  return l;
}

// The inverse of local(): in the same example 9 gives 109 - 3 = 106, while 6 to 8, inside or at
// the end of the composition, all give the caret's 105.
int area::global(const editor& ed, int k, int l) {
  const buffer& b = ed.buf;
  int start = blockStart(b, k);
  int r = start + l;
  if (!ed.compose.empty() && composeBlock(ed) == k) {
    int d = ed.caret - start, m = ed.composeRunes();
    if (l > d + m) r -= m;
    else if (l > d) r = start + d;
  }
  return std::min(r, blockEnd(b, k));
}

// extra moves the result into the composed text. The y returned is measured from the top of the
// content, not of the view.
area::caret area::caretAt(editor& ed, int i, int extra) {
  Affinity a = i == ed.caret ? ed.caretAffinity : TextDownstream;
  int k = blockAt(ed.buf, i, a);
  const text::Layout& l = blockLayout(ed, k);
  text::caretPos c = caretOf(l, {local(ed, k, i) + extra, a});
  return caret{c.x, top(k) + c.y, c.h};
}

std::pair<int, int> area::lineEdges(editor& ed, int i) {
  int k = blockAt(ed.buf, i);
  const text::Layout& l = blockLayout(ed, k);
  if (l.Lines.empty()) return {blockStart(ed.buf, k), blockEnd(ed.buf, k)};
  const text::Line& line = lineHolding(l, local(ed, k, i));
  return {global(ed, k, line.Start), global(ed, k, line.End)};
}

text::CaretPosition area::hitPosition(editor& ed, float x, double y, bool virt) {
  buffer& b = ed.buf;
  fresh(b);
  y = std::max(y, 0.0);
  int P = blocks(b);
  int p = std::min(hs.at(y), P - 1);
  // The first guess may rest on estimated heights, and laying a block out can move the tops after
  // it. So the search steps one block at a time until y falls within a measured one, for at most P
  // tries.
  for (int tries = 0; tries < P; tries++) {
    const text::Layout& l = blockLayout(ed, p);
    double t = top(p);
    if (y < t && p > 0) {
      p--;
    } else if (y >= t + cache(b, p).h && p < P - 1) {
      p++;
    } else {
      text::CaretPosition at = l.PositionAt(x, static_cast<float>(y - t));
      if (!virt) return {global(ed, p, at.Index), at.Affinity};
      int cp = composeBlock(ed);
      // A virtual index counts the composed text as if it were in the buffer. at.Index already
      // includes it in the composing block, so it is added only for later blocks.
      return {blockStart(b, p) + at.Index + (cp >= 0 && cp < p ? ed.composeRunes() : 0), at.Affinity};
    }
  }
  return {b.n, TextUpstream};
}

// Besides the offset, remembers which block is at the top of the view and how far into it, for
// place() to hold on to while heights change.
void area::setScroll(double y) {
  scroll = y;
  anchor = hs.at(y);
  anchorOff = y - top(anchor);
}

void area::place(editor& ed, float ch, float above, float below) {
  int P = blocks(ed.buf);
  anchor = std::clamp(anchor, 0, P - 1);
  blockLayout(ed, anchor);
  first = anchor;
  // Lays out upward until the blocks cover the space above the view, measuring them before the
  // scroll offset is worked out again.
  while (first >= 1 && top(anchor) + anchorOff - top(first) < above) {
    first--;
    blockLayout(ed, first);
  }
  // Measuring blocks above moves the anchor's top. If it goes from 200 to 210 with an offset of 5,
  // scroll goes from 205 to 215 and the same text stays at the top of the view.
  double keep = anchorOff;
  int at = anchor;
  setScroll(std::max(0.0, top(at) + keep));
  int t = first;
  for (; t < P; t++) {
    blockLayout(ed, t);
    if (top(t) + cache(ed.buf, t).h >= scroll + ch + below) break;
  }
  last = std::min(t, P - 1);
}

void area::evict(editor& ed) {
  buffer& b = ed.buf;
  // The caret's piece is asked for every frame, wherever the view is.
  const int caretBlock = pieced_.empty() ? -1 : blockAt(b, ed.caret, ed.caretAffinity);
  for (size_t e = 0; e < pieced_.size(); e++) {
    const int k0 = pieced_[e].para + before_[e];
    for (size_t j = 0; j < pieced_[e].pieces.size(); j++) {
      const int k = k0 + static_cast<int>(j);
      piece& x = pieced_[e].pieces[j];
      // Pieces are dropped by distance alone, however few are held. Their heights stay, so nothing
      // moves when a layout goes.
      if (!x.laid || k == caretBlock || (k >= first - pieceBand && k <= last + pieceBand)) continue;
      x.laid.reset();
      laid--;
    }
  }
  if (laid <= (last - first) + keepBeyond) return;
  int lo = first - band, hi = last + band;
  size_t e = 0;
  // Runs along with p so that p + extra is the paragraph's block index without a search for each
  // one. Pieced paragraphs were dealt with above and are skipped.
  int extra = 0;
  for (int p = 0; p < b.paragraphs(); p++) {
    if (e < pieced_.size() && pieced_[e].para == p) {
      extra += static_cast<int>(pieced_[e].pieces.size()) - 1;
      e++;
      continue;
    }
    if (p + extra >= lo && p + extra <= hi) continue;
    paragraph& x = b.paras[static_cast<size_t>(p)];
    if (!x.laid) continue;
    x.laid.reset();
    laid--;
  }
}

void area::layout(node* e, editor& ed, float cw, float ch) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, cw, req);
  req.Text.clear();
  req.Spans.clear();
  req.KeepSpaces = true;
  req.MaxLines = 0;
  sync(ed.buf, toParams(req));
  state* st = e->st;
  // A node offset unlike the one stored by the last layout was set from elsewhere, and it replaces
  // the anchor.
  if (st && st->scrollY != lastScroll) setScroll(st->scrollY);
  float above = e->ls.pad[sideTop], below = e->ls.pad[sideBottom];
  place(ed, ch, above, below);
  if (reveal) {
    reveal = false;
    caret c = caretAt(ed, ed.caret, ed.composeCaret);
    if (c.y < scroll) {
      setScroll(c.y);
    } else if (c.y + c.h > scroll + ch) {
      int cp = blockAt(ed.buf, ed.caret, ed.caretAffinity);
      double d = c.y + c.h - top(cp);
      // Measures the blocks above the caret until they would fill the view, so the new scroll
      // offset rests on real heights. The caret is then asked for again, as its block's top may
      // have moved.
      for (int p = cp - 1; p >= 0 && d < ch; p--) {
        blockLayout(ed, p);
        d += cache(ed.buf, p).h;
      }
      c = caretAt(ed, ed.caret, ed.composeCaret);
      setScroll(c.y + c.h - ch);
    }
    place(ed, ch, above, below);
  }
  double sum = total(ed.buf);
  // When the text is shorter than the view, sum - ch is negative and the offset becomes 0.
  double clamped = std::max(0.0, std::min(scroll, sum - ch));
  if (clamped != scroll) {
    setScroll(clamped);
    place(ed, ch, above, below);
    sum = total(ed.buf);
  }
  if (st) {
    st->scrollY = scroll;
    if (e->rare().track) {
      e->rare().track->X = static_cast<float>(st->scrollX);
      e->rare().track->Y = static_cast<float>(st->scrollY);
    }
  }
  lastScroll = scroll;
  e->contentW = e->w;
  e->contentH = sum + e->ls.pad[sideTop] + e->ls.pad[sideBottom] + e->ls.border[sideTop] + e->ls.border[sideBottom];
  // Comes last because it needs the final first and last.
  evict(ed);
}

void area::paint(node* e, editor& ed, fieldPainter& p, float ox, float oy) {
  engine& rt = *e->c->rt;
  const Theme& theme = p.theme();
  textStyle ts = resolvedText(e);
  bool focused = rt.focused == e->id;
  buffer& b = ed.buf;
  fresh(b);
  int P = blocks(b);
  int cp = composeBlock(ed);
  std::vector<runeRange> sel = focused ? ed.selectedRanges() : std::vector<runeRange>{};
  Color selColor = (ts.set & tsSelection) ? ts.selection : theme.Selection;
  std::vector<text::Rect> rects;
  for (int i = first; i <= last && i < P; i++) {
    const text::Layout& l = blockLayout(ed, i);
    const laidText& shown = *paintable(ed, i);
    float y = static_cast<float>(top(i) - scroll) + oy;
    // The block's place in the text matters only to style ranges and the selection.
    bool placed = !ed.ranges.empty() || !sel.empty();
    int ps = placed ? blockStart(b, i) : 0, pe = placed ? blockEnd(b, i) : 0;
    const stylePaint* sp = ed.opts.password || ed.ranges.empty() ? nullptr : ed.rangeSpans(ps, pe);
    p.textBackgrounds(shown, ox, y, ts, sp);
    for (const runeRange& r : sel) {
      if (r.Start == r.End || r.Start > pe || r.End < ps) continue;
      // A selection that ends exactly where this block starts covers nothing in it.
      if (r.End == ps && i > 0) continue;
      rects.clear();
      bool on = r.End > pe && feedAfter(b, i);
      l.AppendSelection(rects, local(ed, i, std::max(r.Start, ps)), local(ed, i, std::min(r.End, pe)), on);
      for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + y, q.W, q.H}, selColor);
    }
    laidPara& entry = *cache(b, i).laid;
    // The memo lives beside the layout it was made for, so later frames reuse it until layOut
    // clears it.
    if (!entry.painted) entry.painted = std::make_shared<glyphMemo>();
    p.textGlyphsKept(entry.shown, ox, y, ts.color, ts, sp, *entry.painted);
    if (i == cp) {
      rects.clear();
      // The composed text runs from the caret's local position for composeRunes() code points; a
      // line one unit thick is drawn near the bottom of each of its rectangles.
      int at = local(ed, i, ed.caret);
      l.AppendSelection(rects, at, at + ed.composeRunes(), false);
      for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + y + q.H - 1.55f, q.W, 1}, ts.color);
    }
  }
  if (focused && !ed.opts.readOnly) {
    caret c = caretAt(ed, ed.caret, ed.composeCaret);
    paintCaret(p, ed, Rect{c.x + ox, static_cast<float>(c.y - scroll) + oy, 0, c.h}, p.now() - rt.blinkStart,
               blinkFor);
  }
}

float area::wrappedHeight(node* e, editor& ed, float cw) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, std::max(cw, 1.0f), req);
  req.KeepSpaces = true;
  req.MaxLines = 0;
  // Block by block, only as far as the most lines shown: a long text is not laid out whole
  // to learn that it fills the box.
  req.Text.clear();
  req.Spans.clear();
  text::Params q = toParams(req);
  // The last result is reused while the parameters, the buffer version and the composed text are
  // all unchanged.
  if (wrappedSet && q == wrappedParams && wrappedVersion == ed.buf.version && wrappedCompose == ed.compose) return wrapped;
  float lh = 0;
  if (text::LayoutRef empty = fieldSystem().Layout(q); !empty->Lines.empty()) lh = empty->Lines[0].Height;
  double sum = 0, limit = static_cast<double>(ed.linesMax) * lh;
  buffer& b = ed.buf;
  fresh(b);
  int cp = composeBlock(ed);
  // Stops once the sum reaches linesMax lines, so the result can be less than the full height of a
  // long text, and can pass the limit by part of the last block added. These layouts are not put
  // in the blocks' cache.
  for (int k = 0; k < blocks(b) && sum < limit; k++) {
    text::Params one = blockParams(q, k);
    one.Text = blockText(b, k);
    const int start = blockStart(b, k);
    if (k == cp) one.Text.insert(byteAfter(one.Text, ed.caret - start), ed.compose);
    one.Spans = ed.rangeKey(start, blockEnd(b, k));
    sum += fieldSystem().Shape(one)->Height;
  }
  wrappedParams = std::move(q);
  wrappedSet = true;
  wrappedVersion = b.version;
  wrappedCompose = ed.compose;
  wrapped = static_cast<float>(sum);
  return wrapped;
}

}  // namespace vexa::ui

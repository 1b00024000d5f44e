#pragma once

// The layout of a text area: block by block, only near the view. A block is a paragraph, or a
// piece of a paragraph too long to lay out whole: such a paragraph is cut into pieces of a
// few thousand code points at breaks of its text, each laid out as a paragraph of its own
// (its lines start again at each piece), so that a paste of megabytes on one line costs its
// layout only where it is seen. Each block's shaped layout and measured height are cached (a
// paragraph's in the buffer's paragraph table, a piece's with its paragraph's pieces); the
// height index estimates the blocks never measured. Scrolling is anchored to the block at the
// top of the view and the offset into it, so the visible text stays put while estimates
// above it are refined. The composition shows inside the caret's block, so positions in a
// laid-out block differ from buffer positions there. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "vexa/ui/fieldbuf.h"

namespace vexa::ui {

class editor;
class fieldPainter;
struct node;

// A paragraph of more code points than this is laid out in pieces of at least half as many.
inline constexpr int piecedAbove = 8192;
inline constexpr int pieceLeast = piecedAbove / 2;

// A piece of a long paragraph: where it starts from the paragraph's start, and its caches.
struct piece {
  int rune = 0, byte = 0;
  float h = 0;  // the measured height (0: not measured)
  std::unique_ptr<laidPara> laid;
};

// Where a paragraph's text is cut into pieces (the first at 0); none when it is short enough
// to be laid out whole.
std::vector<piece> cutPieces(std::string_view text);
// The same for the text after an edit of its old code points [ea, ez) moved what follows by
// shift code points and byteShift bytes, from its old pieces: the cuts the edit cannot have
// moved are kept, and found again only until they meet the old ones.
std::vector<piece> recutPieces(std::string_view text, const std::vector<piece>& old, int ea, int ez, int shift,
                               int byteShift);

class area {
 public:
  heights hs;           // over blocks
  text::Params params;  // what the block layouts were made with (text and spans aside)
  bool paramsSet = false;
  uint64_t version = 0;  // the buffer version hs and the pieces match
  float lineH = 0;       // the template line's height: an empty layout's first line
  double scroll = 0;
  int anchor = 0;  // a block
  double anchorOff = 0;
  double lastScroll = 0;
  bool reveal = true;
  int first = 0, last = 0;  // blocks
  int laid = 0;             // blocks holding a cached layout
  float wrapped = 0;
  text::Params wrappedParams;
  bool wrappedSet = false;
  uint64_t wrappedVersion = 0;
  std::string wrappedCompose;

  struct caret {
    float x = 0;
    double y = 0;
    float h = 0;
  };

  void sync(buffer& b, const text::Params& p);
  // The buffer's edit of [a, z) into ins, which replaced paragraphs first.. (the old entries)
  // with after new ones.
  void edited(buffer& b, int first, const std::vector<paragraph>& old, int after, int a, int z, std::string_view ins);

  // Blocks.
  int blocks(const buffer& b) const { return b.paragraphs() + extra_; }
  // The first block of paragraph p, and the paragraph of block k.
  int blockOf(int p) const;
  int paraOf(int k) const { return where(k).first; }
  // The composition's block, or -1.
  int composeBlock(const editor& ed);
  // The block holding buffer offset i; at the edge between two pieces, the later one, or the
  // earlier one for an upstream position.
  int blockAt(const buffer& b, int i, text::Affinity a = text::Downstream);
  // Where block k starts in the buffer, and where its text ends (before a line feed).
  int blockStart(const buffer& b, int k) const;
  int blockEnd(const buffer& b, int k) const;
  // A line feed follows block k.
  bool feedAfter(const buffer& b, int k) const;

  const text::Layout& blockLayout(editor& ed, int k);
  // Block k's layout without keeping it when it is not kept already: for looking at every
  // block of a long paragraph once.
  text::LayoutRef passingLayout(editor& ed, int k);
  // A buffer offset in block k's laid-out text, and back.
  int local(const editor& ed, int k, int i);
  int global(const editor& ed, int k, int l);
  caret caretAt(editor& ed, int i, int extra);
  std::pair<int, int> lineEdges(editor& ed, int i);
  // virt: an offset of the text with the composition inside, as the input method sees it.
  text::CaretPosition hitPosition(editor& ed, float x, double y, bool virt);
  void setScroll(double y);
  double top(int k) const { return hs.top(k); }
  double total(const buffer& b) const { return hs.top(blocks(b)); }
  void layout(node* e, editor& ed, float cw, float ch);
  void place(editor& ed, float ch, float above, float below);
  void paint(node* e, editor& ed, fieldPainter& p, float ox, float oy);
  float wrappedHeight(node* e, editor& ed, float cw);
  // The painter's view of block k's layout, made once per layout.
  const laidText* paintable(editor& ed, int k);
  // Block k's cached layout, or null.
  const text::Layout* cached(buffer& b, int k);
  // The pieces made for the buffer as it is now.
  void fresh(const buffer& b);

 private:
  // A paragraph laid out in pieces.
  struct pieced {
    int para = 0;
    int runes = 0, bytes = 0;  // its length
    std::vector<piece> pieces;
  };
  struct slot {
    float& h;
    std::unique_ptr<laidPara>& laid;
  };
  // The paragraph of block k and its piece (-1 for a paragraph laid out whole).
  std::pair<int, int> where(int k) const;
  // The pieced entry of paragraph p, or null.
  const pieced* piecesOf(int p) const;
  slot cache(buffer& b, int k);
  std::string blockText(const buffer& b, int k) const;
  [[gnu::noinline]] const text::Layout& layOut(editor& ed, int k);
  void evict(editor& ed);
  // Pieces made anew for every long paragraph, and the count of blocks.
  void repiece(const buffer& b);
  void recount();
  // The length of paragraph p in code points, before its line feed, and its bytes (a view of
  // the buffer's text, or of scratch in rope mode).
  static int paraRunes(const buffer& b, int p);
  static std::string_view paraBytes(const buffer& b, int p, std::string& scratch);
  text::Params blockParams(const text::Params& q, int k) const;

  std::vector<pieced> pieced_;  // by paragraph
  std::vector<int> before_;     // extra blocks before each pieced entry
  int extra_ = 0;               // blocks beyond one per paragraph
  uint64_t piecesAt_ = ~uint64_t{0};  // the buffer version the pieces match
};

}  // namespace vexa::ui

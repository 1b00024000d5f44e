#pragma once

// The layout of a text area: paragraph by paragraph, only near the view. Each paragraph's
// shaped layout and measured height are cached in the buffer's paragraph table; the height
// index estimates the paragraphs never measured. Scrolling is anchored to the paragraph at the
// top of the view and the offset into it, so the visible text stays put while estimates
// above it are refined. The composition shows inside the caret's paragraph, so positions in a
// laid-out paragraph differ from buffer positions there. UI thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "vexa/ui/fieldbuf.h"

namespace vexa::ui {

class editor;
class fieldPainter;
struct node;

class area {
 public:
  heights hs;
  text::Params params;  // what the paragraph layouts were made with (text and spans aside)
  bool paramsSet = false;
  uint64_t version = 0;  // the buffer version hs matches
  float lineH = 0;       // the template line's height: an empty layout's first line
  double scroll = 0;
  int anchor = 0;
  double anchorOff = 0;
  double lastScroll = 0;
  bool reveal = true;
  int first = 0, last = 0;
  int laid = 0;  // paragraphs holding a cached layout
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
  void edited(buffer& b, int first, const std::vector<paragraph>& old, int after);
  const text::Layout& paraLayout(editor& ed, int p);
  // A buffer offset in paragraph p's laid-out text, and back.
  int local(const editor& ed, int p, int i) const;
  int global(const editor& ed, int p, int l) const;
  caret caretAt(editor& ed, int i, int extra);
  std::pair<int, int> lineEdges(editor& ed, int i);
  // virt: an offset of the text with the composition inside, as the input method sees it.
  text::CaretPosition hitPosition(editor& ed, float x, double y, bool virt);
  void setScroll(double y);
  double top(int p) const { return hs.top(p); }
  double total(const buffer& b) const { return hs.top(b.paragraphs()); }
  void layout(node* e, editor& ed, float cw, float ch);
  void place(editor& ed, float ch, float above, float below);
  void paint(node* e, editor& ed, fieldPainter& p, float ox, float oy);
  float wrappedHeight(node* e, editor& ed, float cw);
  // The painter's view of paragraph p's layout, made once per layout.
  const laidText* paintable(editor& ed, int p);

 private:
  // The composition's paragraph, or -1.
  int composePara(const editor& ed) const;
  [[gnu::noinline]] const text::Layout& layOut(editor& ed, int p);
  void evict(buffer& b);
};

}  // namespace vexa::ui

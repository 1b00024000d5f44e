// Text layout objects in UTF-16 offsets.

#include "vexa/ui/textlayout.h"

#include <algorithm>

#include "vexa/ui/painter.h"
#include "vexa/ui/richtext.h"
#include "vexa/ui/systext.h"

namespace vexa::ui {

namespace {

// Answers caret, selection and line queries by moving between the callers' UTF-16 offsets and the
// code point indices of the text engine. The constructor lays the text out once and builds two
// sorted tables, units_ and boundaries_. Offsets coming in pass through runeAt, and engine results
// go back out through unitsOf. Those two helpers take no lock, because their callers already hold
// mu_ and a std::mutex must not be locked twice by one thread. Painting draws the mirrored copy in
// shown_, while the queries read the engine's own layout in l_.
ui::Rect rectOf(const text::caretPos& c) { return ui::Rect{c.x, c.y, 1, c.h}; }

}  // namespace

TextLayout::TextLayout(std::vector<Span> spans, const textStyleRequest& base, float width) : spans_(std::move(spans)) {
  textRequest r;
  for (const Span& s : spans_) r.Text += s.Text;
  r.Style = base;
  r.Width = width;
  r.Spans = encodeSpans(spans_);
  l_ = fieldSystem().Layout(toParams(r));
  shown_ = mirror(l_, r);
  const std::u32string& runes = l_->Runes;
  units_.reserve(runes.size() + 1);
  // units_[i] is the UTF-16 offset of code point i, and one extra entry holds the total length, so
  // even empty text has an entry. "a😀b" gives 0, 1, 3, 4, since a code point above 0xFFFF takes
  // two units.
  units_.push_back(0);
  for (char32_t c : runes) units_.push_back(units_.back() + (c > 0xFFFF ? 2 : 1));
  boundaries_ = l_->boundaries();
  int n = static_cast<int>(runes.size());
  // runeAt needs both 0 and the text's end in this table: its search then finds an entry for each
  // index in range, and a step back cannot leave the front.
  if (boundaries_.empty() || boundaries_.front() != 0) boundaries_.insert(boundaries_.begin(), 0);
  if (boundaries_.back() != n) boundaries_.push_back(n);
}

// Works in two steps, offset to code point and then code point to grapheme boundary, rounding the
// same way in both. In "a😀b" offset 2 lies inside the emoji: the first search stops at code point
// 2 (offset 3), which stands when forward and becomes 1 otherwise.
int TextLayout::runeAt(int index, bool forward) const {
  index = std::clamp(index, 0, units_.back());
  auto u = std::lower_bound(units_.begin(), units_.end(), index);
  int i = static_cast<int>(u - units_.begin());
  if (*u != index && !forward) i--;
  auto b = std::lower_bound(boundaries_.begin(), boundaries_.end(), i);
  if (*b != i && !forward) --b;
  return *b;
}

int TextLayout::unitsOf(int rune) const {
  return units_[static_cast<size_t>(std::clamp(rune, 0, static_cast<int>(units_.size()) - 1))];
}

ui::Rect TextLayout::Caret(int index) const {
  std::lock_guard lock(mu_);
  // A bare offset carries no affinity, so downstream is used; CaretAt lets the caller choose the
  // side.
  return rectOf(l_->CaretAt({runeAt(index, false), text::Downstream}));
}

ui::Rect TextLayout::CaretAt(TextCaretPosition p) const {
  std::lock_guard lock(mu_);
  return rectOf(l_->CaretAt({runeAt(p.Index, false), p.Affinity}));
}

TextCaretPosition TextLayout::PositionAt(Point p) const {
  std::lock_guard lock(mu_);
  text::CaretPosition c = l_->PositionAt(p.X, p.Y);
  return {unitsOf(c.Index), c.Affinity};
}

int TextLayout::IndexAt(Point p) const { return PositionAt(p).Index; }

TextCaretPosition TextLayout::MoveCaret(TextCaretPosition p, int direction) const {
  std::lock_guard lock(mu_);
  text::CaretPosition c = l_->MoveCaret({runeAt(p.Index, false), p.Affinity}, direction);
  return {unitsOf(c.Index), c.Affinity};
}

int TextLayout::PreviousBoundary(int index) const {
  std::lock_guard lock(mu_);
  int b = runeAt(index, false);
  // runeAt returned an entry of the table, so the search finds it exactly and k - 1 is its
  // neighbour. At the first boundary the answer stays 0.
  size_t k = static_cast<size_t>(std::lower_bound(boundaries_.begin(), boundaries_.end(), b) - boundaries_.begin());
  return unitsOf(boundaries_[k > 0 ? k - 1 : 0]);
}

int TextLayout::NextBoundary(int index) const {
  std::lock_guard lock(mu_);
  int b = runeAt(index, false);
  size_t k = static_cast<size_t>(std::lower_bound(boundaries_.begin(), boundaries_.end(), b) - boundaries_.begin());
  // Past the last entry the index is held at the end. With boundaries 0, 2, 3 the answer is 2 from
  // 0, and 3 from both 2 and 3.
  return unitsOf(boundaries_[std::min(k + 1, boundaries_.size() - 1)]);
}

std::vector<platform::TextRange> TextLayout::SelectionRanges(TextCaretPosition anchor, TextCaretPosition caret) const {
  std::lock_guard lock(mu_);
  std::vector<platform::TextRange> out;
  for (const text::Range& r : l_->SelectionRanges({runeAt(anchor.Index, false), anchor.Affinity},
                                                  {runeAt(caret.Index, false), caret.Affinity})) {
    out.push_back({unitsOf(r.Start), unitsOf(r.End)});
  }
  return out;
}

std::vector<ui::Rect> TextLayout::SelectionRects(const std::vector<platform::TextRange>& ranges) const {
  std::lock_guard lock(mu_);
  std::vector<text::Rect> rects;
  for (const platform::TextRange& r : ranges) {
    // Ranges may run backwards, hence min and max. The start rounds down and the end rounds up, so
    // a partly covered cluster is selected whole: {2, 3} in "a😀b" becomes code points 1 to 2.
    int start = runeAt(std::min(r.Start, r.End), false), end = runeAt(std::max(r.Start, r.End), true);
    l_->AppendSelection(rects, start, end, false);
  }
  std::vector<ui::Rect> out;
  out.reserve(rects.size());
  for (const text::Rect& q : rects) out.push_back(toRect(q));
  return out;
}

std::vector<TextLine> TextLayout::Lines() const {
  std::lock_guard lock(mu_);
  std::vector<TextLine> out;
  for (const text::Line& line : l_->Lines) {
    out.push_back(TextLine{ui::Rect{line.X, line.Y, line.Width, line.Height}, line.Baseline, line.Ascent,
                           line.Descent, unitsOf(line.Start), unitsOf(line.End), line.RTL});
  }
  return out;
}

std::pair<float, float> TextLayout::Size() const {
  std::lock_guard lock(mu_);
  return {l_->Width, l_->Height};
}

std::vector<TextObject> TextLayout::Objects() const {
  std::lock_guard lock(mu_);
  std::vector<TextObject> out;
  std::vector<text::Span> styles = text::DecodeSpans(l_->Params.Spans);
  for (const text::Line& line : l_->Lines) {
    for (const text::Glyph& g : line.Glyphs) {
      if (!g.Object) continue;
      // Spans are found by their end: the first one ending past the glyph's cluster covers it,
      // which relies on the spans being in text order.
      auto s = std::find_if(styles.begin(), styles.end(), [&](const text::Span& sp) { return sp.End > g.Cluster; });
      ui::Rect r{g.X, line.Baseline, g.Advance, 0};
      if (s != styles.end()) {
        // Y grows downwards. With a baseline of 20, shift 2, height 10 and descent 4, the top is 8
        // and the height 14, so the bottom is at 22. Without a matching span the box stays flat on
        // the baseline.
        r.Y = line.Baseline - s->BaselineShift - s->ObjectHeight;
        r.H = s->ObjectHeight + s->ObjectDescent;
      }
      out.push_back(TextObject{unitsOf(g.Cluster), r});
    }
  }
  return out;
}

void TextLayout::paint(Painter& p, float x, float y, Color c) const {
  std::lock_guard lock(mu_);
  textStyle ts;
  ts.size = l_->Params.Style.Size > 0 ? l_->Params.Style.Size : 14;
  ts.color = c;
  spanPaint sp;
  // The painter gets span paint only when some span needs it, and null otherwise. sp is a local,
  // so the pointer is good only during this call.
  bool any = std::any_of(spans_.begin(), spans_.end(), [](const Span& s) { return paints(s); });
  if (any) fillSpanPaint(spans_, engineSpans(spans_), sp);
  p.textLayout(shown_.get(), x, y, c, ts, any ? &sp : nullptr);
}

void Painter::TextLayout(const ui::TextLayout* layout, float x, float y, Color c) {
  if (layout) layout->paint(*this, x, y, c);
}

}  // namespace vexa::ui

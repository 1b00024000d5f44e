#pragma once

// A laid-out segment of styled text for programs that draw and edit text themselves. Every
// index it takes or gives is a UTF-16 offset, as input methods count, and every index it
// takes is snapped to a grapheme boundary first. The layout never changes after it is made;
// each call holds the object's lock, so one layout may be asked from several threads.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vexa/internal/platform/types.h"
#include "vexa/internal/text/layout.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/span.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class Painter;

struct TextCaretPosition {
  int Index = 0;
  uint8_t Affinity = 0;  // 0 with the character at Index, 1 with the one before it
  bool operator==(const TextCaretPosition&) const = default;
};

struct TextLine {
  ui::Rect Rect;
  float Baseline = 0, Ascent = 0, Descent = 0;
  int Start = 0, End = 0;
  bool RTL = false;
  bool operator==(const TextLine&) const = default;
};

struct TextObject {
  int Index = 0;
  ui::Rect Rect;
  bool operator==(const TextObject&) const = default;
};

class TextLayout {
 public:
  // Lays the runs out in the base style at a wrap width (0: no wrapping) with the process's
  // text system (or the one installed for fields).
  TextLayout(std::vector<Span> spans, const textStyleRequest& base, float width);

  ui::Rect Caret(int index) const;
  ui::Rect CaretAt(TextCaretPosition p) const;
  TextCaretPosition PositionAt(Point p) const;
  int IndexAt(Point p) const;
  TextCaretPosition MoveCaret(TextCaretPosition p, int direction) const;
  int PreviousBoundary(int index) const;
  int NextBoundary(int index) const;
  std::vector<platform::TextRange> SelectionRanges(TextCaretPosition anchor, TextCaretPosition caret) const;
  std::vector<ui::Rect> SelectionRects(const std::vector<platform::TextRange>& ranges) const;
  std::vector<TextLine> Lines() const;
  std::pair<float, float> Size() const;
  std::vector<TextObject> Objects() const;

  // Draws the layout with its top-left at (x, y) (Painter's TextLayout).
  void paint(Painter& p, float x, float y, Color c) const;

 private:
  // The code point of a UTF-16 offset, then its grapheme boundary (down, or up when forward).
  int runeAt(int index, bool forward) const;
  int unitsOf(int rune) const;

  mutable std::mutex mu_;
  text::LayoutRef l_;
  laidTextRef shown_;
  std::vector<int> units_;
  std::vector<int> boundaries_;
  std::vector<Span> spans_;
};

}  // namespace vexa::ui

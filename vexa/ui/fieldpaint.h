#pragma once

// Painting a text field: placeholder, selection, the text with its style ranges, the
// composition's underline and the blinking caret. The field draws through `fieldPainter`,
// the part of the window's painter it needs; the painter hands its own implementation of it
// to `paintInput` when it reaches a field.

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/node.h"
#include "vexa/ui/theme.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

struct glyphMemo;
struct stylePaint;

class fieldPainter {
 public:
  virtual ~fieldPainter() = default;
  // Device pixels per point.
  virtual float scale() const = 0;
  // The painter's theme, else the window's.
  virtual const Theme& theme() const = 0;
  // The frame's time.
  virtual base::MonoTime now() const = 0;
  // Clips to a square-cornered rectangle until the matching pop.
  virtual void pushClip(Rect r) = 0;
  virtual void popClip() = 0;
  // A rectangle in points, at the painter's opacity.
  virtual void fill(Rect r, Color c) = 0;
  // A rectangle already in whole device pixels.
  virtual void fillPixels(Rect px, Color c) = 0;
  // The backgrounds of a laid-out text (the style's and the segments'), and its glyphs in the
  // colour, each segment in its own colour when it has one; (x, y) is the layout's origin.
  virtual void textBackgrounds(const laidText& l, float x, float y, const textStyle& ts, const stylePaint* sp) = 0;
  virtual void textGlyphs(const laidText& l, float x, float y, Color c, const textStyle& ts, const stylePaint* sp) = 0;
  // The glyphs through a memo of the last time l was painted.
  virtual void textGlyphsKept(const laidTextRef& l, float x, float y, Color c, const textStyle& ts,
                              const stylePaint* sp, glyphMemo&) {
    textGlyphs(*l, x, y, c, ts, sp);
  }
  // Another frame after d, to repaint.
  virtual void after(base::Duration d) = 0;
};

// Paints a field's content (the element's text, selection, composition and caret).
void paintInput(node* e, fieldPainter& p);

// The caret's blink: whether it shows at a phase since the blink start, and when to paint
// again (none once it has stopped blinking). timeout below zero blinks forever; stopAt
// (zero: never) ends the blinking however long the timeout.
struct blinkState {
  bool on = false;
  bool again = false;
  base::Duration in{};
};
blinkState blink(base::Duration phase, base::Duration timeout, base::Duration stopAt = base::Duration{});

}  // namespace vexa::ui

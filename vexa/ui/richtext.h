#pragma once

// Rich text: a text element of styled runs. The layout-relevant style of the runs travels to
// the text system as a compact key, re-encoded only when the runs change; colours,
// decorations and backgrounds stay with the painter. Inline runs are the child texts of a
// paragraph, joined into its text and runs and placed on its lines after layout.

#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/text/engine.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/span.h"

namespace vexa::ui {

class engine;
class Painter;
struct Theme;
struct node;
struct spanPaint;

// What a text element's retained state keeps of its runs.
struct spanCache {
  std::string text;  // the runs' texts joined
  std::vector<text::Span> styles;
  std::string key;
  bool paints = false;
  std::vector<Span> inlined;  // the runs gathered from inline children

  // The joined text: the same string object while the texts are unchanged.
  const std::string& join(const std::vector<Span>& spans);
  // Styles, key and the paint mark for the runs; the key is kept when nothing changed.
  void update(const std::vector<Span>& spans);
};

// The text system's spans of runs, and their key.
std::vector<text::Span> engineSpans(const std::vector<Span>& spans);
std::string encodeSpans(const std::vector<Span>& spans);
// Whether a run paints beyond the base style.
bool paints(const Span& s);
// s with its unset fields from base.
Span over(Span s, const Span& base);

// The paint of runs whose text-system spans are styles.
void fillSpanPaint(const std::vector<Span>& spans, const std::vector<text::Span>& styles, spanPaint& sp);

// The runs' cache of an element, made on first use.
spanCache& spanCacheOf(node* e);

// Joins a paragraph's own text and its inline children's after they were built.
void inlineText(node* e);
// The style an inline child gives its runs, and a paragraph's joined runs.
Span spanStyle(const node* child);
const std::vector<Span>& inlineSpans(node* e);
// The span key of a text element for this pass (empty for plain text).
void textSpans(node* e, std::string& key);
// The paint of a text element's runs into sp; null when no run paints.
const spanPaint* paintSpans(node* e, spanPaint& sp);
// Gives the inline children of element their fragments and boxes on the paragraph's lines.
void placeInline(engine& rt, node* paragraph, node* element, int offset);
void paintInline(Painter& p, node* e);

// The layout request of drawing code's runs at a wrap width, from the window's 8 slots.
textRequest richParams(engine& rt, const Theme& theme, const std::vector<Span>& spans, float width);
// Lays the runs out and paints them at (x, y) with the theme's size and text colour; the size.
std::pair<float, float> paintRichText(Painter& p, const std::vector<Span>& spans, float x, float y, float width);
std::pair<float, float> measureRichText(engine& rt, const Theme& theme, const std::vector<Span>& spans, float width);

// Installs rich and inline text in an engine and its painter.
void useRichText(engine& rt);

}  // namespace vexa::ui

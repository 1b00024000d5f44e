#pragma once

// Text fields shape their text with the process's text system directly: they need its caret
// tables, hit tests, visual caret movement and selections, and they shape outside its cache
// because their text changes with every key. A test installs a text system of its own.
//
// Also the measurer over a text system for the layout of ordinary text elements: its layouts
// carry the system's own layout, so selectable text can ask it for carets and hits.

#include <memory>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

// The text system of fields: the installed one, else the process's.
text::System& fieldSystem();
// Installs a text system for fields (it must outlive its use); null restores the process's.
void useFieldSystem(text::System* s);

text::Params toParams(const textRequest& r);
text::Style toStyle(const textStyleRequest& s);

// A layout as the element engine and the painter see it; it keeps the text system's layout.
laidTextRef mirror(const text::LayoutRef& l, const textRequest& r);
// The text system's layout behind a mirrored one; null for any other.
const text::Layout* nativeOf(const laidText& t);

inline Rect toRect(const text::Rect& r) { return Rect{r.X, r.Y, r.W, r.H}; }

class systemMeasurer final : public textMeasurer {
 public:
  explicit systemMeasurer(text::System& s) : sys_(s) {}
  laidTextRef layout(const textRequest& r) override;
  uint64_t generation() override { return sys_.Generation(); }
  void selection(const laidText& t, int start, int end, std::vector<Rect>& out) override;

 private:
  text::System& sys_;
};

}  // namespace vexa::ui

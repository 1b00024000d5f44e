#pragma once

// What the engine's layout calls of a text field (an element of the input kind with its
// editor): its content height, the layout of its text in the content box, its baseline; and
// the layout requests of its display text and placeholder.

#include <utility>

#include "vexa/internal/text/layout.h"

namespace vexa::ui {

class editor;
struct node;

text::Params inputParams(node* e, editor& ed, float width);
text::Params placeholderParams(node* e, editor& ed, float width);
// The height of an empty line of the element's text: a text area's line height.
float templateLine(node* e, float width);

// The caret of a position; for a one-line layout and a downstream position the logical caret,
// which is the same place without building the line's visual caret stops.
text::caretPos caretOf(const text::Layout& l, text::CaretPosition p);

// The line of a layout (with lines) that holds position i: the first whose End is beyond it,
// or which ends exactly at it unless the next line starts there (a wrap); the last line takes
// everything beyond.
const text::Line& lineHolding(const text::Layout& l, int i);

float inputHeight(node* e, float cw);
void layoutInput(node* e, float cw, float ch);
std::pair<float, bool> inputBaseline(const node* e);

}  // namespace vexa::ui

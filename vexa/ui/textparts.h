#pragma once

// What the text fields, selectable text and rich text keep per window, and the installation
// of their parts into the engine's seams and frame hooks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/span.h"
#include "vexa/ui/textapi.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class TextBuffer;
class context;
class engine;
class editor;
struct node;
struct state;

// A point of the cross-element selection: an element and a code-point offset in its text.
struct textPoint {
  uint64_t id = 0;
  int at = 0;
  bool operator==(const textPoint&) const = default;
};

// The window's one cross-element text selection; scope 0 is none.
struct textSelection {
  uint64_t scope = 0;
  textPoint anchor, caret;
  // The ends Select All gave; while the selection keeps them it stands for every text of the
  // scope, also texts a long view has not laid out.
  std::optional<std::pair<textPoint, textPoint>> all;
  textPoint start[2];
  int unit = 0;
  bool dragging = false;
  float desiredX = 0;
  bool hasDesired = false;
};

// A layout request of drawing code's rich text, for the same runs at the same width.
struct measuredRuns {
  bool used = false;
  std::vector<Span> spans;
  textRequest params;
};

struct textParts {
  textSelection selection;
  measuredRuns measured[8];
  int nextMeasured = 0;
  std::vector<Rect> rects;  // scratch of inline placement
  // Copy-data functions of selectable scopes: this pass's, and the last finished pass's.
  using copyFn = std::function<transfer::Data(const std::vector<SelectedText>&)>;
  std::unordered_map<uint64_t, copyFn> copyData, copyNext;
};

textParts& textPartsOf(engine& rt);

// Installs the text parts in an engine, and their painting in its painter.
void useTextFields(engine& rt);
void linkTextPainting(engine& rt);

// A change notice of a field's state: another build pass follows.
void raiseChange(engine& rt, state* st);

// The single edit turning before into after: bytes [start, end) of before replaced by ins.
struct strEditResult {
  size_t start = 0, end = 0;
  std::string ins;
};
strEditResult strEdit(std::string_view before, std::string_view after);
// Merges the program's edit (before → app) and the field's (before → native). ok is false
// when they overlap; caret lands after the field's insertion (code points).
struct mergeResult {
  std::string merged;
  int caret = 0;
  bool ok = false;
};
mergeResult mergeEdits(std::string_view before, std::string_view app, std::string_view native);

// The string value input of a text field: its edits under the options the previous build
// showed, written back to the bound string.
void stringInput(node* e);
// Takes a change the program made to a field's bound string since the field last wrote it,
// between builds, merged with what was typed meanwhile as the next build would merge it.
void takeBound(editor& ed);
// The unstyled single-line or multi-line field over a bound string or a document.
node* textInputBase(context& c, std::string* value, bool multiline);
node* textInputBase(context& c, TextBuffer* doc, bool multiline);
// Registers a field's value input for this pass, among the other controls' in build order.
void addValueInput(node* e);

}  // namespace vexa::ui

#pragma once

// Selection of static text across elements: inside a box marked selectable, the user drags
// over several texts, double-clicks a word, triple-clicks a line, extends with Shift and the
// keyboard, selects all and copies. The selection runs in document order within its scope;
// every selectable text gets a read-only editor that holds its text and shows its part.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vexa/ui/textapi.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
struct state;

void useTextSelection(engine& rt);

// After each build pass: scopes and read-only editors of the texts.
void prepareSelectable(engine& rt);
// After layout: this frame's selectable texts, and the selection mapped onto their editors.
void collectSelectable(engine& rt);
void syncTextSelection(engine& rt);
// At the start of each frame: scrolling while a drag nears an edge.
void scrollTextSelection(engine& rt);

bool pressTextSelection(engine& rt, state* st, float x, float y, Modifiers mods, int clicks);
void moveTextSelection(engine& rt, float x, float y);
bool textSelectionKey(engine& rt, state* st, Modifiers mods, Key key);
bool textSelectionCommand(engine& rt, state* st, std::string_view name);
bool textSelectionMenu(engine& rt, state* st, float x, float y);
// The selection scope a text belongs to, 0 for none.
uint64_t textScopeOf(const state* st);
// Whether an edit command applies to a text of a scope, by the scope's selection and texts;
// none for a text outside scopes.
std::optional<bool> textScopeCommandOn(engine& rt, const state* st, std::string_view name);

struct selectionBounds {
  textPoint first, last;
  bool some = false;
};
std::optional<selectionBounds> textSelectionBounds(engine& rt);
bool textSelectionIncludes(engine& rt, uint64_t id);
textPoint textSelectionAt(engine& rt, uint64_t scope, float x, float y);
std::vector<SelectedText> selectedTexts(engine& rt, uint64_t scope);
// Whether the scope's selection is still the one Select All made.
bool textSelectionIsAll(engine& rt, uint64_t scope);

// What painting shows of a selectable text: its scope and selected code points.
struct shownSelection {
  uint64_t scope = 0;
  int start = 0, end = 0;
};
std::optional<shownSelection> selectionOf(const state* st);

}  // namespace vexa::ui

#pragma once

// The editing engine behind every text field, text area and selectable text: the buffer, the
// selection (a caret and an anchor, or several ranges of a selection made in visual order
// across bidirectional text), the input method's composition shown at the caret, the queue of
// edits that reach the field between frames, the commands, and undo and redo that join
// typing. It lives in the element's state, so it survives while the tree is rebuilt.
//
// Positions are code-point indexes into the buffer; the composition is not part of the
// buffer: on screen it occupies caret .. caret + its code points and shifts what follows.
// UTF-16 units appear only at the input-method client. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "vexa/internal/platform/types.h"
#include "vexa/internal/text/layout.h"
#include "vexa/ui/fieldbuf.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/seams.h"
#include "vexa/ui/span.h"
#include "vexa/ui/textapi.h"
#include "vexa/ui/textbuffer.h"

namespace vexa::ui {

class engine;
class editor;
class area;
class widgetTextInput;
struct node;
struct state;

using Affinity = text::Affinity;
inline constexpr Affinity TextDownstream = text::Downstream, TextUpstream = text::Upstream;

struct runeRange {
  int Start = 0, End = 0;
  bool operator==(const runeRange&) const = default;
};

struct editorSelection {
  int caret = 0, anchor = 0;
  Affinity caretAffinity = TextDownstream, anchorAffinity = TextDownstream;
  bool visualSelection = false;
  std::vector<runeRange> selected;  // sorted and disjoint; the selection while visual
};

struct change {
  int at = 0;
  std::string removed, inserted;
  bool app = false;  // the application replaced the whole text
};

struct undoStep {
  std::vector<change> changes;
  int caret = 0, anchor = 0, caretAfter = 0, anchorAfter = 0;
  editorSelection selectionBefore, selectionAfter;
  // The text before the step, given the text after it.
  std::string before(const std::string& text) const;
};

struct editorOptions {
  bool readOnly = false, password = false;
  std::function<bool(std::string&)> onPaste;  // may cut the text it is given
  std::function<bool(const TextKey&)> onTextKey;
};

// The segments of style ranges after merging: sorted, disjoint, each with the colour and the
// weight of the last range that set them.
struct rangeMerge {
  std::vector<TextRange> given;
  std::vector<int> points, order, all, colored, weighted;
};

// Paint styles of a stretch of text: per segment its colour and weight, and where each segment
// ends in the stretch (code points).
struct stylePaint {
  std::vector<Color> colors;
  std::vector<int> weights;
  std::vector<int> ends;
  bool any() const { return !ends.empty(); }
};

class editor final : public fieldEditor, public editorSelection {
 public:
  editor(engine* rt, uint64_t id);
  ~editor() override;

  engine* rt = nullptr;
  uint64_t id = 0;  // the element's

  // Text.
  buffer buf;
  ui::graphemes graph;

  // Composition.
  std::string compose;
  int composeCaret = 0;  // code points from its start
  platform::TextRange composeSelected;  // UTF-16 units from its start
  bool compositionActive = false;

  // Binding.
  std::unique_ptr<widgetTextInput> client;
  std::string* value = nullptr;
  TextBuffer* document = nullptr;
  TextSnapshot published;  // the document state the buffer was loaded from or published as
  bool nativeDirty = false;
  // What the bound string held at the first change made outside a build pass; for a password
  // field only a digest of it, so no copy of the secret stays behind.
  std::string nativeValue;

  // Queue and options; `shown` holds the previous build's, under which queued edits run.
  std::vector<editEvent> events;
  bool multiline = false;
  editorOptions opts, shown;
  int linesMin = 0, linesMax = 0;
  std::string placeholder;
  Color placeholderColor;
  bool placeholderColorSet = false;
  float caretWidth = 1;
  std::vector<TextRange> ranges;
  bool apart = true;
  rangeMerge merge;

  // Selectable text: the text it was last loaded from, and the selectable box it belongs to.
  std::string source;
  bool loaded = false;
  uint64_t textScope = 0;

  // Key hook.
  bool keying = false;
  uint64_t keySeq = 0;

  // Layout (single-line fields and editors without an area).
  text::LayoutRef layout;
  laidTextRef shown_;  // the layout as the painter takes it, made on first use
  uint64_t layoutVersion = 0, layoutGeneration = 0;
  std::string layoutCompose;
  bool layoutPassword = false;
  std::unique_ptr<ui::area> area;
  float scrollX = 0, originX = 0, originY = 0, contentW = 0;
  // A long single-line text is laid out only around the caret (the start, or the end in a
  // right-to-left field, while unfocused): the single layout then holds the code points
  // [winStart, winEnd) with the composition. Short texts are laid out whole.
  bool windowed = false;
  int winStart = 0, winEnd = 0;
  runeRange laid() const { return windowed ? runeRange{winStart, winEnd} : runeRange{0, buf.n}; }
  bool windowRTL = false;  // the field's direction, as its last layout pass saw it
  int shapedStart = 0, shapedEnd = 0, shapedCaret = 0;  // what the single layout was made with
  stylePaint paintStyles;

  // Navigation.
  float desiredX = 0;
  bool hasDesired = false;
  bool dragging = false;
  int dragUnit = 0;
  int dragStart[2] = {0, 0};
  Modifiers pressMods = 0;

  // History.
  std::vector<undoStep> undo, redo;
  base::MonoTime lastEdit{};
  std::function<base::MonoTime()> now;
  bool coalesce = false;

  // --- fieldEditor: what routing asks.
  bool wants(Modifiers mods, Key key) const override;
  bool hasTextKey() const override { return static_cast<bool>(opts.onTextKey); }
  bool textKey(Modifiers mods, Key key) override;
  void queue(editEvent ev) override { events.push_back(std::move(ev)); }
  bool readOnly() const override { return opts.readOnly; }
  void press(Modifiers mods, int clicks, int button, float x, float y) override;
  void endDrag() override { dragging = false; }
  void menuPress(float x, float y) override;
  bool commandOn(std::string_view name) const override;
  void selectAll() override;
  accessView access() const override;

  // --- Core (editcore.cc).
  std::string String() const { return buf.string(); }
  void edit(int a, int z, std::string_view s);
  void replace(int start, int end, std::string s);
  void record(bool typing);
  void insert(std::string s);
  void deleteRange(int a, int z);
  void commitCompose();
  void dropCompose();
  void process(state* st);
  void command(state* st, std::string_view name);
  void takeBack(bool redo);
  void setText(std::string_view s);
  std::vector<runeRange> selectedRanges() const;
  std::string selectedText() const;
  // From the first selected position to the last (the caret alone when nothing is).
  runeRange span() const;
  bool keepsHistory() const { return !opts.password; }
  // Loads a document's snapshot: history, queue and composition dropped.
  void loadBuffer(const TextSnapshot& snap);
  // Loads the document again when another writer changed it.
  void syncBuffer();
  void reveal();
  // Swaps in the options the previous build showed, and back.
  void swapShown() { std::swap(opts, shown); }

  // --- Keys, navigation and mouse selection (editkeys.cc).
  void key(state* st, Modifiers mods, Key key);
  bool emacsKey(Key key, bool shift);
  void place(int p, bool extend);
  void drag(float x, float y);
  std::pair<int, int> lineEdges(int i);
  void vertical(int lines, bool extend);
  void movePosition(int p, Affinity a, bool extend);
  std::vector<runeRange> visualRanges();
  text::CaretPosition visualNext(int direction);
  int collapseVisual(int direction);
  bool caretParagraphRTL();
  text::CaretPosition hitPosition(float x, float y);
  float lineHeight();

  // --- Layout (fieldlayout.cc).
  int composeRunes() const;
  // Places the window of the single layout around position at; the whole text when short.
  void placeWindow(int at);
  // Where the window goes: the caret while focused, else where an unfocused field shows.
  int windowAt() const;
  // The text the single layout shows: the window's, with the composition, bulleted in a
  // password field.
  std::string displayText() const;
  text::LayoutRef shapeInput(const text::Params& p);
  // The single layout, shaped again with its request when the text, composition, password
  // flag or text system changed since; null without one.
  const text::Layout* current();
  // The painter's view of the single layout.
  const laidText* paintable();
  std::string rangeKey(int start, int end);
  const stylePaint* rangeSpans(int start, int end);
  std::pair<const TextRange*, const TextRange*> inReach(int start);
  void sortRanges();
  Rect caretRect(const state* st);
  // The composition- and window-aware position of a buffer offset in the single layout, and
  // back.
  int toDisplay(int i) const;
  int fromDisplay(int i) const;
};

// The editor of an element's state, when it has one of ours.
editor* editorOf(const state* st);

// Code points of a string; every invalid byte counts as one.
int runeCount(std::string_view s);

}  // namespace vexa::ui

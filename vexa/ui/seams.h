#pragma once

// What input routing, layout and the commit need of the toolkit parts built on top of them:
// the built-in text field engine, custom text-input clients, menus, tooltips, the
// cross-element text selection, value drags, the developer inspector, grids, virtual lists,
// forms, layout transitions, poses and web views. Each part installs its side here; until one
// is installed the engine treats it as absent (nothing taken, nothing open, nothing to lay out).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/types.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

struct state;
struct node;
struct laidText;
struct spanCache;

enum editKind : uint8_t { editKey = 0, editText = 1, editMarked = 2, editCommand = 3 };

// An edit queued on a built-in editor, applied by its field in the next build pass.
struct editEvent {
  editKind kind = editKey;
  Modifiers mods = 0;
  Key key = KeyUnknown;
  std::string text;
  int caret = 0;
  bool replace = false;
  int from = 0, to = 0;  // replacement range
  uint64_t seq = 0;
};

// The built-in text field engine of an element, as routing sees it.
class fieldEditor {
 public:
  virtual ~fieldEditor() = default;
  // Whether the editor handles the key itself.
  virtual bool wants(Modifiers mods, Key key) const = 0;
  // Whether the field has an OnTextKey hook, and calling it.
  virtual bool hasTextKey() const = 0;
  virtual bool textKey(Modifiers mods, Key key) = 0;
  virtual void queue(editEvent ev) = 0;
  virtual bool readOnly() const = 0;
  // A press on the field (modifiers stored first), and the end of its drag selection.
  virtual void press(Modifiers mods, int clicks, int button, float x, float y) = 0;
  // A secondary press that opens the field's menu: a selection it lies in stays, else the
  // caret moves there.
  virtual void menuPress(float /*x*/, float /*y*/) {}
  virtual void endDrag() = 0;
  // Whether the editor can run the edit command now.
  virtual bool commandOn(std::string_view name) const = 0;
  // Select the whole text: anchor at the start, caret at the end.
  virtual void selectAll() = 0;

  // What assistive technology reads of the field. Positions are rune indexes.
  struct accessView {
    bool multiLine = false, password = false;
    std::string placeholder, text;
    std::vector<platform::TextRange> ranges;  // selected ranges, when several
    int anchor = 0, caret = 0;
  };
  virtual accessView access() const { return {}; }
  // Selects from anchor to caret (already clamped to the text) and reveals the caret.
  virtual void setSelection(int /*anchor*/, int /*caret*/) {}
};

// How input methods read and edit the text of an element: the built-in fields, the code
// editor or a custom widget. Offsets are UTF-16 code units; coordinates are the element's.
class TextInputClient {
 public:
  TextInputClient() = default;
  // A copy is another client, with a lifetime of its own.
  TextInputClient(const TextInputClient&) {}
  TextInputClient& operator=(const TextInputClient&) { return *this; }
  virtual ~TextInputClient() = default;
  // Expires when the client is destroyed: what the engine keeps of a client between frames
  // checks it before every call, since the owner may drop the client at any time.
  std::weak_ptr<const void> Lifetime() const { return alive_; }
  // The rectangle of a range (typically its first line), the part of the range it covers, and
  // whether it is known.
  virtual std::tuple<Rect, platform::TextRange, bool> BoundsForRange(platform::TextRange r) = 0;
  virtual std::pair<int, bool> IndexForPoint(float x, float y) = 0;
  virtual std::pair<platform::TextRange, bool> MarkedRange() = 0;
  // Replaces the range, or without one the selection or the marked text, with committed text.
  virtual void ReplaceText(std::optional<platform::TextRange> range, std::string_view text) = 0;
  virtual platform::TextSelection Selection() = 0;
  virtual void SetMarkedText(std::optional<platform::TextRange> range, std::string_view text,
                             platform::TextRange selected) = 0;
  virtual std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange r) = 0;
  virtual void UnmarkText() = 0;

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>(0);
};

// What the platform's input method is told after every event: the element's client (through
// the adapter that checks it is still live), the caret in window coordinates.
struct TextInputState {
  bool Active = false;
  Rect Caret;
  TextInputClient* Client = nullptr;
  std::shared_ptr<platform::TextInputClient> Adapter;
  bool NoInputMethod = false;
  bool operator==(const TextInputState&) const = default;
};

// The engine-level parts above routing. Empty functions mean the part is not there.
struct engineSeams {
  // Cross-element text selection.
  std::function<bool(state* st, Modifiers mods, int clicks, float x, float y)> pressTextSelection;
  std::function<void(float x, float y)> moveTextSelection;
  std::function<bool()> selectingText;  // a selection drag is running
  std::function<void()> endTextSelection;
  std::function<bool(state* st, Modifiers mods, Key key)> textSelectionKey;
  std::function<bool(state* st, std::string_view name)> textSelectionCommand;

  // Menus.
  std::function<bool(const std::vector<uint64_t>& chain, float x, float y)> menuPress;
  std::function<bool()> menuRelease;
  std::function<bool()> menuKey;
  std::function<void(state* st, bool byKey)> openMenuButton;

  // Tooltips: typing hides the tip (Escape also dismisses it); a move lets tips show again.
  std::function<void(bool escape)> typingHidesTip;
  std::function<void()> pointerMovedTips;

  // Developer inspector.
  std::function<bool(float x, float y, const platform::SurfaceEvent& ev)> inspectorPointer;
  std::function<bool(Modifiers mods, Key key)> inspectKey;

  // Value-bound inputs: apply the pending edits (all, or only those of finished builds).
  std::function<void(bool all)> finalizeInputs;

  // Surface events handled elsewhere (the frame callback).
  std::function<bool(const platform::SurfaceEvent& ev)> surface;

  // Layout of the parts built elsewhere: text fields and virtual lists measure nothing until
  // theirs are installed.
  std::function<void(node* e, float iw, float ih)> layoutInput;
  std::function<float(node* e, float cw)> inputHeight;
  std::function<std::pair<float, bool>(const node* e)> inputBaseline;
  // The first line of a text field (its area's first paragraph, or its single line), with y
  // from the field's top; false when it has none.
  std::function<std::pair<textLine, bool>(const node* e)> inputFirstLine;
  std::function<void(node* e, float w, float h)> layoutList;
  std::function<float(node* e)> listHeight;  // below 0: the list has no rows
  // Revealing moves a virtual list: it lays itself out again with its row at offset y.
  std::function<void(node* e, node* row, double y)> relayoutList;
  // Forms align their labels and tables fit their columns before they are measured.
  std::function<void(node* e)> prepareMeasure;
  // A text element's span key (rich text), and the paragraph joining its inline runs once
  // its children are built.
  std::function<void(node* e, std::string& key)> textSpans;
  std::function<void(node* e)> inlineText;
  // A selectable text's editor gets the text's layout and content origin.
  std::function<void(node* e, const laidText& tl, float ox, float oy)> textLaidOut;
  // Layout transitions after layout, and shared-element matches after placement.
  std::function<void(node* root, float w, float h)> animateLayout;
  std::function<void()> animateMatches;
  // Commit: inline runs of a paragraph, poses, web-view places.
  std::function<void(node* e)> placeInline;
  std::function<void(node* e)> samplePose;
  std::function<void(node* e, bool invisible, Rect clip)> placeWebView;
};

}  // namespace vexa::ui

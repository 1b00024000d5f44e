#pragma once

// The record kept per element id across frames: pointer and focus tracking, scroll offsets,
// notices, and what the last commit recorded about the element. Found by id at every build;
// released at the end of the first frame whose last pass did not build the element, and then
// reused for another id.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/affine.h"
#include "vexa/ui/dragdrop.h"
#include "vexa/ui/key.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/node.h"
#include "vexa/ui/values.h"

namespace vexa::platform {
class TextInputClient;
}

namespace vexa::ui {

class engine;
class fieldEditor;
class TextInputClient;
struct ScrollState;
struct ListState;
struct stateMotion;
class Canvas;
struct spanCache;

// One pointer sample of a press, for the release velocity.
struct dragSample {
  base::MonoTime at{};
  float x = 0, y = 0, wx = 0, wy = 0;
};

// Pointer movement since a press: element-local and window-space totals, whether it went far
// enough to be a drag, and a ring of the last 8 samples.
struct dragTrack {
  float x = 0, y = 0;
  float ox = 0, oy = 0;
  float wx = 0, wy = 0;
  bool far = false;
  dragSample samples[8];
  int n = 0;
  int last = 0;

  void reset(base::MonoTime now, float pressX, float pressY);
  void move(base::MonoTime now, float dx, float dy, float wdx, float wdy);
  // Local x, local y, window x, window y velocities, in points per second.
  std::array<float, 4> velocities(base::MonoTime now) const;
};

// The smoothing of discrete wheel steps of one scroll container: channels of the accumulated
// wheel distance.
struct wheelGlide {
  channel x, y;
  double doneX = 0, doneY = 0;  // the part of the distance already applied
};

// The layout-relevant part of a text style: the set bits of family, size, weight, italic, line
// height, alignment, letter spacing, features and language, with their values.
struct textLayoutKey {
  uint32_t set = 0;
  std::string family, features, lang;
  float size = 0, lineHeight = 0, spacing = 0;
  int weight = 0;
  bool italic = false, fixedLine = false;
  Align align = Align::Start;
};

// What the layouts that hold a list's box read of the list: nothing, its content height, or
// more than one height or its rows' places.
inline constexpr uint8_t listUnread = 0, listHeightRead = 1, listUnsure = 2;

// What the layout cache keeps of an element between frames: the inputs its box depended on,
// and the box, content size, text layout and measurements it came to.
struct layoutRecord {
  // What the cache check compares on every element first: the scalars together, then the style.
  uint64_t layout = 0;  // the layout pass that last visited the state
  bool ok = false;      // the inputs are filled
  bool hidden = false;
  bool measuredOK = false;
  bool sized = false;  // a box is cached
  bool boxed = false;  // the parent's layout gave this element its box
  // Of a list: what the layouts its ancestors keep read of it (listUnread, listHeightRead with
  // the height in listHeight, or listUnsure), so that they need not be done again while the
  // list lays out its rows anew.
  uint8_t listRead = 0;
  uint32_t flags = 0;
  int32_t index = 0, nchild = 0;
  float media[2] = {0, 0};
  float listHeight = 0;
  uint64_t placeOn = 0, parent = 0;
  std::vector<Track> cols, rows;
  std::string spans;
  layoutStyle style;
  textLayoutKey ts;
  measuredCache measured;
  float w = 0, h = 0;
  laidTextRef tl;
  double contentW = 0, contentH = 0;
  Rect box;  // position and size inside the parent, as the parent's layout left them
};

// The text layouts and widths of one text element, made on first use.
struct heldText {
  uint64_t gen = 0;  // text-system generation
  textRequest leafKey;
  float leaf[2] = {0, 0};  // max-content, min-content
  bool leafSingle = false, leafOK = false;
  laidTextRef at[2];
  int next = 0;
  // The layout last handed out, and the element, layout pass and width it was for: in one
  // pass an element is measured and then laid out at one width, and nothing its request is
  // made of changes while layout runs.
  laidTextRef last;
  const node* lastBy = nullptr;
  uint64_t lastEpoch = 0, lastPass = 0;
  float lastW = 0;

  void clear() {
    leafOK = false;
    at[0].reset();
    at[1].reset();
    next = 0;
    last.reset();
    lastBy = nullptr;
  }
};

// What a drag source or drop target declared, and what was dropped on it.
struct dropRecord {
  // Typed drag values: what this drop target accepts, and the value dropped in this pass.
  std::function<bool(const std::any&)> accepts;
  std::any droppedValue;
  bool hasDropped = false;
  float dropX = 0, dropY = 0;

  // A value-drag source: its value (or a callback making it), and how many items it holds.
  std::any dragValue;
  std::function<std::any()> dragFn;
  std::function<int(const std::any&)> dragCount;
  // Platform data drags: the source's data, the formats taken as a target (declared anew by
  // every pass), and the data dropped in this pass.
  std::unique_ptr<ui::dataSource> dataSource;
  std::optional<transfer::DropOptions> dataTarget;
  std::optional<transfer::Drop> dataDropped;

  // Sources and targets are declared anew by every pass that wants them.
  void undeclare();
  // What was dropped is spent.
  void spend();
};

// A typed value an element keeps under a caller's key.
struct localEntry {
  storedKey key;
  std::any value;
};

struct state {
  engine* rt = nullptr;

  // Lookup bookkeeping.
  uint64_t id = 0;
  uint64_t seen = 0;  // engine frame of the last lookup
  int pass = 0;       // engine pass of the last lookup
  uint64_t born = 0;  // frame the record was made or last reused
  uint64_t lookedSeen = 0;
  int lookedPass = 0;

  // Notices of value inputs.
  bool pendingSubmit = false, pendingChange = false;
  bool noticeQueued = false;
  bool changed = false, submitted = false, changeDelivered = false, submitDelivered = false;
  Modifiers submitMods = 0;

  // What the last commit recorded.
  Affine world;
  bool clips = false, rtl = false;
  Rect clipRect;
  float clipRadii[4] = {0, 0, 0, 0};
  float x = 0, y = 0, w = 0, h = 0;      // box, window coordinates
  float vx = 0, vy = 0, vw = 0, vh = 0;  // visible part of the box
  float cx = 0, cy = 0, cw = 0, ch = 0;  // content box
  uint64_t parent = 0;
  uint32_t flags = 0;  // with the disabled bit inherited from the parent
  bool ignoreInput = false;
  uint8_t cursor = 0;
  bool tip = false;
  uint8_t role = 0;
  std::function<bool(const InputEvent&)> input;
  // The keys the handler takes before the shortcuts around the element, the window's and the
  // menu's.
  std::function<bool(Modifiers, Key)> keysFirst;
  bool placed = false;  // committed at least once since the record was made
  // The text client the element was last built with; null once that client is destroyed.
  TextInputClient* textClient() const { return textClient_ && !textAlive_.expired() ? textClient_ : nullptr; }
  void setTextClient(TextInputClient* c);
  std::shared_ptr<platform::TextInputClient> textAdapter;  // what the platform is handed
  Rect caret;
  bool takesText = false, noIME = false;
  uint64_t scope = 0, anchor = 0;  // focus scope (modal) and popover anchor
  uint64_t page = 0;               // router page the element was built in
  vexa::surface::WebView* webView = nullptr;  // the web view the element shows

  // Pointer. The counters of a pass are listed in the engine's touched states until a pass
  // that builds the element clears them.
  bool touched = false;
  int clicks = 0, rightClicks = 0, doubleClicks = 0;
  Modifiers pressMods = 0, clickMods = 0;
  float pressX = 0, pressY = 0;  // element-local
  float dragX = 0, dragY = 0;    // element-local movement since the last pass end
  bool pressed = false;
  bool pressPending = false;
  std::unique_ptr<dragTrack> pressTrack;  // made by the first press
  bool released = false;
  float releaseVX = 0, releaseVY = 0, releaseWX = 0, releaseWY = 0;
  uint64_t dragRecFrame = 0;  // frame the element's draggable record was last updated; 0 none

  // Type-ahead.
  std::string typed;
  base::MonoTime typedAt{};
  bool typing = false;

  // Scrolling.
  double scrollX = 0, scrollY = 0, contentW = 0, contentH = 0;
  float barInset[4] = {0, 0, 0, 0};
  float barWidth = 0;
  bool barsShown = false;
  bool hideScrollbars = false;
  ScrollState* track = nullptr;
  ListState* list = nullptr;  // the virtual list laid out in the element
  std::unique_ptr<wheelGlide> wheel;
  uint64_t moveFrame = 0;
  double startX = 0, startY = 0;

  // Files dropped in this pass.
  std::vector<std::string> dropped;

  // Drag sources and drop targets: made on first use, as few elements take part in drags.
  std::unique_ptr<dropRecord> drops;
  // A draggable element's offset and its animation.

  // Expand (+1) or collapse (-1) asked by assistive technology, for the widget's next pass.
  int8_t expandRequest = 0;

  // Layout cache and text measurements.
  layoutRecord lay;
  std::unique_ptr<heldText> text;

  // Element locals.
  std::vector<std::unique_ptr<localEntry>> locals;

  // The built-in text field engine, when the element is a field.
  std::unique_ptr<fieldEditor> editor;
  // Rich text: the joined text and key of the runs last seen.
  std::shared_ptr<spanCache> runs;

  // Animation records under the caller's keys, pose, content and transition records.
  std::shared_ptr<stateMotion> motion;

  // The offscreen layer of an element with an effect, a layer blur or a cache.
  std::shared_ptr<Canvas> effectLayer;

  state();
  ~state();
  state(const state&) = delete;
  state& operator=(const state&) = delete;
  state(state&&) noexcept;
  state& operator=(state&&) noexcept;

  // Back to a fresh record, for reuse under another id.
  void zero();

  bool disabled() const { return flags & flagDisabled; }
  // The drag and drop record; a blank one when the element never took part.
  const dropRecord& dropsOf() const;
  // The same to write, made on first use.
  dropRecord& takeDrops();
  // Pointer movement since the last press; all zero before the first.
  const dragTrack& drag() const;
  // The same to write, made on first use.
  dragTrack& trackPress();

 private:
  TextInputClient* textClient_ = nullptr;
  std::weak_ptr<const void> textAlive_;
};

}  // namespace vexa::ui

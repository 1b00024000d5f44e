#pragma once

// The per-window runtime of the toolkit: it owns the build context, the retained states by
// element id, and everything input routing keeps between frames (pointer, hover and press
// tracking, keys waiting for shortcut routing, focus, queued actions, scrolling). Events
// arrive between frames through `event`, change retained state and ask the host for a frame;
// the next build pass reads the changes through the element queries.
//
// Everything here runs on the window's UI thread.

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "vexa/internal/platform/types.h"
#include "vexa/ui/access.h"
#include "vexa/ui/api.h"
#include "vexa/ui/context.h"
#include "vexa/ui/flatmap.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/host.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/node.h"
#include "vexa/ui/scrollbar.h"
#include "vexa/ui/seams.h"
#include "vexa/ui/state.h"
#include "vexa/ui/theme.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/frame.h"
#include "vexa/ui/framestats.h"
#include "vexa/ui/textsys.h"

namespace vexa::ui {

struct focusField;
struct listsRecord;
struct motionEngine;
struct controlsRecord;
struct textParts;
struct refState;
struct paintRecord;

// A ScrollTo in progress: taken up and advanced when its element is placed.
struct scrollGlide {
  channel x, y;
  float to[2] = {0, 0};
  Animation a;
  bool moved = false;   // a new request waits to be started
  uint64_t frame = 0;   // the frame it was last advanced in
  bool placed = false;  // the channels were started
};

// The application's scroll position of a scroll container, mirrored from the engine. The
// handle is bound to the element that tracks it.
struct ScrollState : Handle {
  float X = 0, Y = 0;
  float MaxX = 0, MaxY = 0;  // the largest offsets, written at every placement
  std::shared_ptr<scrollGlide> glide;  // a running ScrollTo

  // An animated scroll to (x, y), taken up at the element's next placement; it asks for no
  // frame by itself.
  void ScrollTo(float x, float y, const Animation& a);
  bool Scrolling() const { return glide != nullptr; }
};

// One entry of the hit list; later entries are above earlier ones.
struct hit {
  state* st = nullptr;
  Rect r;
  uint32_t flags = 0;
  bool transformed = false;  // drawn through a transform: r alone does not say what it covers
};

// The scope of a focusable element: the modal it lies in, its popover anchor, its group.
struct focusScope {
  uint64_t modal = 0, anchor = 0, group = 0;
};

struct groupInfo {
  Orientation orient = 0;
  bool rtl = false;
  bool selects = false;  // selection follows focus
  uint64_t checked = 0;
};

// An element with a label, as the last commit saw it.
struct labelNode {
  uint64_t id = 0;
  std::string text;
  Rect r;
};

// A surface event held back behind a key that acts, with the focus it arrived under.
struct heldEvent {
  platform::SurfaceEvent ev;
  uint64_t focus = 0;
};

struct keyEvent {
  Modifiers mods = 0;
  Key key = KeyUnknown;
};

// A key waiting for shortcut routing.
struct pressedKey {
  keyEvent ev;
  uint64_t seq = 0;
  uint64_t focus = 0;  // focused element when it was pressed
  bool retried = false;
};

// A shortcut registration (id 0: the window), and a key delivered to one.
struct shortcutReg {
  uint64_t id = 0;
  Modifiers mods = 0;
  Key key = KeyUnknown;
  bool overlay = false;
  int32_t serial = 0;  // overlay stacking: higher is on top
  bool retried = false;
  uint64_t seq = 0;
  uint64_t focus = 0;
};

enum actionKind : uint8_t {
  actionClick = 0,
  actionChange = 1,
  actionSubmit = 2,
  actionShortcut = 3,
  actionWindowShortcut = 4,
};

// A callback declared in this pass, run after the view function returns.
struct action {
  Element element;
  std::shared_ptr<refState> handle;
  actionKind kind = actionClick;
  Modifiers mods = 0;
  Key key = KeyUnknown;
  std::function<void()> fn;
  bool ready = false;
};

// The one running scroll-bar thumb drag of a window.
struct scrollDrag {
  state* st = nullptr;  // null: none
  float start = 0;      // pointer along the bar at the press, container layout space
  double from = 0;      // offset at the press
  double contentW = 0, contentH = 0;
  bool horizontal = false;
};

// Which scroll bars show, with their thumbs and tracks, in the container's layout space.
struct scrollGeometry {
  bool vertical = false, horizontal = false;
  Rect v, h, vTrack, hTrack;
};

scrollGeometry scrollBars(Rect box, const float inset[4], double contentW, double contentH,
                          double scrollX, double scrollY, uint32_t flags, float width, bool rtl);

// Edit commands the platform sends by name, and the shortcut each stands for.
struct commandShortcutEntry {
  std::string_view name;
  keyEvent key;
};
const std::vector<commandShortcutEntry>& commandKeys();
// The editing keys a Linux person types in text, where Command is the Super key: a key of the
// table with Control in place of Command (Control-A, C, X, V, Z, Shift-Z) stands for the
// table's own key. Fields and editors take it so, unless a binding of theirs names it; a
// terminal never does (its keys go to its program). Every other program of this desktop edits
// with these keys, so without them a Control-V in a field would paste nothing; Control-A thus
// selects all here, and Home takes the caret to the line's start.
std::optional<keyEvent> linuxEditingKey(Modifiers mods, Key key);

// The developer inspector of the window (inspector.h): whether the tools are allowed and open,
// picking, the selection, the panel's layout, the snapshot of the tree and its change sum, and
// the frame timings.
struct inspector {
  bool enabled = false;  // the window allows developer tools
  bool open = false;
  bool picking = false;
  bool swallow = false;  // the release after a picking press is consumed
  uint64_t selected = 0, hovered = 0;
  bool reveal = false;  // the next tree build opens the way to the selection
  std::string source;   // where the selected element was built
  uint64_t panel = 0;   // the panel element, left out of the snapshot
  float width = 0;      // the panel's width; 0: not set yet
  float appW = 0;       // the width left to the content
  int tab = 0, side = 0;
  float split = 0;
  std::vector<inspNode> nodes;
  idMap<storedKey> keys;  // keys given after creation in this frame
  idMap<bool> seen;
  inspDetails sel;
  uint64_t sum = 0, shown = 0;
  bool changed = false;  // a warning was added
  idMap<bool> opened;
  int row = -1;
  bool finding = false;
  std::string query;
  int match = 0;
  std::vector<int32_t> matches;
  ScrollState crumbs, sideScroll, issuesScroll;
  node* selElem = nullptr;  // valid in the current pass only
  node* hoverElem = nullptr;
  // Build, layout and paint times of the current frame, and of the last 120 frames.
  std::array<base::Duration, 3> times{};
  base::MonoTime lapAt{};
  int elements = 0;
  std::array<std::array<base::Duration, 3>, 120> history{};
  uint64_t frames = 0;
  float hz = 0;
};

// The theme of the nearest element (e included) that has its own, else the pass theme.
const Theme& themeOf(const engine& rt, const node* e);

class engine {
 public:
  using View = std::function<void(Context&)>;

  engine(View view, ui::host* h);
  ~engine();
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  // --- Building: the context, identity and retained states.
  context c;
  uint64_t epoch = 0;
  elementOwner* arena = nullptr;
  bool handleChecks = true;
  std::shared_ptr<engineRef> self;
  Context publicCtx;
  idMap<state*> states;
  std::vector<state*> freeStates;  // at most 256
  // The first states are made in blocks, one allocation each, and kept for the engine's life:
  // a new window's first frame makes one per element.
  struct stateBlock {
    std::unique_ptr<state[]> at;
    size_t n = 0;
  };
  std::vector<stateBlock> stateBlocks;
  size_t blockUsed = 0;  // states handed out of the last block
  state* newState();
  // A state for an id that has none, in its new slot of states.
  [[gnu::cold]] state* makeState(state** slot, uint64_t id);
  bool blockOwns(const state* st) const;
  idMap<bool> kept;                // ids whose states survive pruning in this frame
  idMap<bool> dupKeys;             // ids reported as duplicate keys, for the engine's life
  std::vector<std::string> warnings;  // the last 50
  inspector insp;
  std::string lang;
  Theme passTheme;  // the theme handed to each pass; the frame loop keeps it current
  View view;
  ui::host* host = nullptr;
  engineSeams seams;

  // --- Frames (driven by the frame loop).
  uint64_t frame = 0;
  int pass = 0;
  bool inFrame = false, closed = false, closing = false;
  bool consumed = false;  // the pass used an event or ran an action: another pass follows
  bool zoomChanged = false;
  bool redraw = false;
  base::MonoTime repaintDue{};
  bool held = false;
  bool input = false;  // input arrived since the frame started
  base::MonoTime shown{};
  bool exitsBuilt = false;
  bool animating = false;  // another full frame follows right after this one

  // --- Frame loop (frame.cc, passes.cc): pacing, repaint frames, timers and the scene.
  frameHooks hooks;
  textSystem* textSys = &sharedText();
  scene::Scene scene;
  std::unique_ptr<frameStats> stats;
  uint64_t gen = 0;                // text generation at the last full frame
  std::array<float, 3> painted{};  // width, height and scale of the last full frame
  bool repainting = false;         // paint asked for a repaint frame next
  base::MonoTime repaintAt{};      // paint asked for a repaint frame at this time
  float repaintRate = 0;           // the highest rate paint asked for; 0: the display's
  bool repaintFull = false;
  bool untracked = false;  // a repaint asked for outside a tracked draw callback
  int paceEvery = 1;       // frames on every paceEvery-th refresh
  float paceRate = 0;      // the rate last sent to the host
  base::MonoTime pacedAt{}, pacedNext{};
  base::MonoTime frameAt{};  // a paced frame's time deferred by the host, used once
  std::mutex wakeMu;         // guards wakeAt and partsAsked, which any thread may set
  base::MonoTime wakeAt{};
  // Draw callbacks asked to repaint from outside a frame (by element id), each with whether it
  // still has something new to draw then; a frame with nothing else to do repaints only them.
  std::vector<std::pair<uint64_t, std::function<bool()>>> partsAsked;
  std::vector<uint64_t> partsNow;  // the ones the current repaint frame runs
  // A full frame was asked for since the last one began (any thread).
  std::atomic<bool> wholeAsked{true};
  Rect maxButton, maxSent;
  // The application menu's button of this frame (its element and box) and the box last sent.
  uint64_t appMenuID = 0;
  Rect appMenuBox, appMenuSent;
  idMap<node*> byID;
  idMap<uint64_t> openers;  // opened element -> the element that opened it
  std::vector<state*> texts;
  std::vector<std::any> parts;
  std::vector<std::function<void()>> inputs, afterInputs;
  std::function<void()> listDrag;  // runs at the start of every full frame
  // A context-menu press over a list row (the chain of ids under the point, innermost first).
  std::function<void(const std::vector<uint64_t>& chain, float x, float y)> listMenu;
  bool textInputClosed = false;
  uint64_t paints = 0;
  int passesRun = 0;  // build passes of the last full frame

  // --- Window services (theme.cc, services.cc).
  bool dark = false, darkKnown = false;
  Preferences prefs;
  bool prefsKnown = false;
  Theme theme;
  bool themeOK = false;
  std::function<base::MonoTime()> clock;
  float contentZoom = 0;  // 0 means 1
  uint8_t dirOverride = 0;
  std::vector<std::string> announcements;
  bool access = false;

  // --- Layout.
  textMeasurer* text = nullptr;
  uint64_t layouts = 0, laySeq = 0, layGen = 0;
  uint32_t computed = 0;  // boxes computed rather than restored in the last layout
  bool layGenOK = false;
  bool late = false;  // rows were built during layout
  flexScratch flex;
  gridScratch grid;
  bool noLayoutCache = false;  // the layout cache is switched off
  textRequest textScratch;
  textStyle styleScratch;

  // --- What the last commit recorded.
  std::vector<hit> hits;
  std::vector<uint64_t> focusOrder;
  std::vector<focusScope> focusScopes;
  uint64_t modal = 0, modalLayer = 0;
  focusScope commitScope;
  uint64_t commitPage = 0;
  bool commitHidden = false;
  bool commitGhost = false;  // inside an exit ghost: a copy carrying live elements' ids
  std::vector<labelNode> labels;
  size_t labelsUsed = 0;  // entries of labels written by the commit under way
  bool inkStale = false;
  Cursor cursor = 0;  // the cursor last sent to the host; noCursor while a web view owns it

  // --- Painting (painter.h): the painter, its caches and what it asks of the frame loop.
  std::shared_ptr<paintRecord> paintRec;

  // --- Pointer.
  float pointerX = 0, pointerY = 0;
  bool pointerIn = false;
  std::vector<uint64_t> hover;  // innermost first
  std::vector<uint64_t> chain;  // spare, swapped with hover
  state* pressed = nullptr;
  int pressButton = 0, pressClicks = 0;
  int downing = 0;
  std::vector<std::pair<int, int>> ups;  // releases during a press handler: button, clicks
  std::vector<uint64_t> downs;           // innermost ids pressed since the last pass end
  uint64_t pressDragger = 0;
  struct {
    uint64_t id = 0, prev = 0;
    int base = 0;
  } lastPress;
  Modifiers mods = 0;

  // --- Keys.
  std::vector<pressedKey> keys, retried;
  std::vector<shortcutReg> regs, nextRegs, delivered;
  std::vector<pressedKey> unrouted;
  uint64_t keySeq = 0, pressSeq = 0, shortcutSeq = 0;
  bool pressTexted = false;
  std::vector<std::pair<Key, uint64_t>> pressSeqs;  // held key -> sequence of its key down
  std::vector<Key> byPosition;                      // physical keys standing in at key down
  struct {
    TextInputState sent;
    int base = 0;
  } ime;
  bool replaying = false;
  bool replayUntexted = false;
  bool keyActs = false;  // a key that acts was pressed since the frame started
  uint64_t replayFocus = 0;
  std::vector<heldEvent> behind;
  std::vector<uint64_t> keyChain;  // scratch focus chain

  // --- Focus.
  uint64_t focused = 0;
  bool focusVisible = false;
  bool windowFocused = true;
  bool focusRead = false;
  // The program moved the focus this frame: once the frame is placed, a drawn element that
  // ends up with it takes the keyboard from a child web view.
  bool focusMoved = false;
  // The frame in which the program last gave an element the focus: until the next frame has
  // registered that element's shortcuts, it holds the keyboard.
  uint64_t focusGiven = 0;
  base::MonoTime blinkStart{};
  idMap<groupInfo> groups;
  idMap<uint64_t> memberOf;
  idMap<uint64_t> groupLast;
  std::vector<std::pair<const void*, std::unique_ptr<focusField>>> focusFields;
  std::vector<uint64_t> clickLater;

  // --- Actions, notices and handles.
  std::vector<action> actions;
  std::vector<state*> notices, typedInputs;
  std::vector<std::shared_ptr<refState>> refs;
  int32_t building = 0;                 // open public builder calls

  // --- Drags and drops (dragdrop.cc, draggable.cc, drop.cc, data_drag.cc).
  std::unique_ptr<valueDrag> drag;
  std::unique_ptr<platform::DataDragEvent> incoming;  // a platform drag over the window
  uint64_t dataOver = 0;                              // the data target under it
  uint64_t dropOver = 0;                              // the file target under a file drag
  std::vector<transfer::Format> dropFormats, dropScratch;
  windowAbilities abilities;
  size_t maxDrop = maxDroppedBytes;  // bytes a drop may hold

  // --- Accessibility (access.cc, automation.cc).
  size_t accessNodes = 0;

  // --- Scrolling.
  ui::scrollDrag scrollDrag;
  std::vector<uint64_t> wheeling;
  std::vector<uint64_t> revealIDs;

  // --- Animation records (made on first use).
  std::shared_ptr<motionEngine> motion;
  // Value inputs, menus, toasts and tooltips of the controls (made on first use).
  std::shared_ptr<controlsRecord> controls;

  // --- Text fields, selectable and rich text (made on first use).
  std::shared_ptr<textParts> fields;

  // Virtual lists, tables and outlines of the window (made on first use).
  std::shared_ptr<listsRecord> lists;

  // Scratch lists reused so that routing allocates nothing.
  std::vector<state*> touchedStates;
  std::vector<uint64_t> scratchIDs, hitScratch, otherChain, groupMembers, downChain;
  std::vector<pressedKey> routing;

  // engine.cc
  base::MonoTime now() const;
  // Ask for a frame unless one is running.
  void requestFrame();
  // Ask for a frame even inside one.
  void changed();
  state* stateOf(uint64_t id) { state** s = states.find(id); return s ? *s : nullptr; }
  // The state of an id for this pass, made when absent; the second answer tells whether this
  // pass already looked it up. Inline (below): every element of every pass asks.
  std::pair<state*, bool> lookState(uint64_t id);
  void releaseState(state* st);
  bool rightToLeft();
  const Theme& defaultTheme();
  void endPass();
  void prune();
  bool stateDisabled(const state* st) const { return st && (st->flags & flagDisabled); }
  void queueNotice(state* st);
  // Whatever sets a per-pass counter of a state (clicks, press, drag, release, drops) lists it
  // here, so the end of a pass clears only what changed.
  void touch(state* st) {
    if (st->touched) return;
    st->touched = true;
    touchedStates.push_back(st);
  }
  void restartBlink() { blinkStart = now(); }
  bool reduceMotion() { return preferences().ReduceMotion; }

  // diagnostics.cc
  void duplicateKey(uint64_t id, const ElementKey& key);
  std::string callSite() const;

  // input.cc: the entry of every surface event; true when it was taken at once.
  bool event(const platform::SurfaceEvent& ev);
  void modsChanged(Modifiers m);

  // pointer.cc
  void appendHitChain(std::vector<uint64_t>& out, float x, float y);
  bool setHover(std::vector<uint64_t>& chain);
  void rehover();
  void pointerMove(float x, float y);
  void pointerDown(float x, float y, int button, Modifiers m, int clicks);
  void pointerUp(int button, int clicks);
  void cancelPress();
  void webViewPress(int button, float x, float y);
  // After the frame is placed: a drawn element the program focused takes the keyboard from a
  // child web view.
  void handKeyboard();
  bool contains(const state* st, Rect r, float x, float y);
  Point local(const state* st, float x, float y) const;
  Point vector(const state* st, float x, float y, float dx, float dy) const;
  bool clicked(node* n);
  int clickCount(node* n);
  bool doubleClicked(node* n);
  bool rightClicked(node* n);
  bool hovered(node* n);
  bool pressedQuery(node* n);
  bool pressedOutside(node* n);
  std::pair<Point, bool> pointerPosition(node* n);
  std::pair<Point, bool> dragged(node* n);
  Point dragVelocity(node* n);
  std::pair<Point, bool> dragEnded(node* n);

  // handler.cc
  bool deliver(state* st, InputEvent& ev);
  state* handlerIn(const std::vector<uint64_t>& chain);

  // keys.cc
  bool keyDown(const platform::SurfaceEvent& ev);
  bool keyDownPhysical(Modifiers m, Key key, Key physical, bool repeat);
  void keyUp(const platform::SurfaceEvent& ev);
  bool claimedBy(keyEvent k, bool window);
  void focusChain(std::vector<uint64_t>& out, uint64_t from);
  void routeKeys();
  std::pair<uint64_t, bool> routeKey(const std::vector<shortcutReg>& regs, const std::vector<uint64_t>& chain,
                                     keyEvent k) const;
  void settleKeys();
  void queueKey(keyEvent k, uint64_t seq);
  bool shortcut(node* n, Modifiers m, Key key);
  bool overlayShortcut(node* n, Modifiers m, Key key);
  bool windowShortcut(Modifiers m, Key key);
  bool insideModal();

  // textinput.cc
  bool textEvent(const platform::SurfaceEvent& ev);
  bool editEventFor(editKind kind, const platform::SurfaceEvent& ev, uint64_t seq);
  bool commandKey(std::string_view name, uint64_t seq, fieldEditor* editor);
  bool commandEnabled(std::string_view name);
  bool commandShortcut(std::string_view name);
  void updateTextInput();
  // How typed text reaches the element: through its text client, as text events to its
  // handler, or not at all (then the text input is off).
  enum class textRoute { none, client, events };
  textRoute textRouteOf(state* f);

  // focus.cc
  node* focusTarget(node* n) const;
  bool focusedQuery(node* n);
  bool focusVisibleQuery(node* n);
  bool focusWithin(uint64_t id) const;
  // Context::KeysHeld; whether the element, as last placed, takes keys by itself.
  bool keysHeld();
  bool takesKeys(const state* st) const;
  // The focused element's handler is offered the key before the shortcuts that claim it.
  bool keyFirst(Modifiers m, Key key);
  void focusNode(node* n);
  void autoFocus(node* n);
  void setFocused(uint64_t id, bool visible);
  void moveFocus(bool backwards);
  bool tabStop(uint64_t id);
  void windowKey(bool key);
  void reveal(uint64_t id);

  // focusgroup.cc
  void noteGroups();
  bool groupKey(Modifiers m, Key key);

  // focus_binding.cc
  void applyFocusBindings();

  // actions.cc
  void queueAction(node* n, actionKind kind, Modifiers m, Key key, std::function<void()> fn);
  node* actionNode(const action& a);
  void runNoticeActions();
  void runActions();
  bool changedQuery(node* n);
  bool submittedQuery(node* n);

  // handle.cc
  void applyFocusRequests();
  // The element a handle's focus request would focus now: none once it is applied, or while
  // its element is not built in this pass or is disabled.
  node* requestedFocus(const refState& b) const;

  // layout.cc: the layout pass of a full frame, after its build passes.
  void layoutTree(node* root, float w, float h);

  // commit.cc: after layout, into the retained states; the cursor after every full frame.
  void commit(node* root, float width, float height);
  void commitElement(node* e, Rect clip, bool hidden);
  // The next entry of labels, its string storage reused.
  void addLabel(uint64_t id, std::string_view text, Rect r);
  bool overScrollbar(uint64_t id);
  void updateCursor();

  // scope.cc
  focusScope enterScope(node* e);
  void arrangeFocus();
  void placePopovers();

  // hold.cc: events held behind keys that act, replayed after the next frame.
  bool keysPending() const;
  bool holdBehind(const platform::SurfaceEvent& ev);
  void actedOn(Modifiers mods, Key key);
  bool holdTyped(std::string_view text);
  void replayBehind(bool all);
  bool keptWhereTyped(Modifiers mods, Key key);
  // The element still takes the keys typed at it: it exists and takes input (a closing layer
  // that gives the pointer back gives the keyboard back too).
  state* keyHolder(uint64_t id);
  bool pressKept = false;  // the last key down was kept for the element it was typed at

  // completion.cc
  void openURLThen(std::string_view url, std::function<void(std::optional<base::Error>)> done);

  // components.cc: the end of a public builder call.
  void endBuild();

  // access.cc, automation.cc: the accessibility tree and assistive technology's actions.
  platform::AccessTree accessTree();
  void accessElement(platform::AccessTree& t, node* e, int parent, bool inScroller, node*& focusedNode);
  void accessInline(platform::AccessTree& t, node* text, int parent);
  void accessDetails(node* e, platform::AccessNode& a);
  void sendAccessTree();
  void accessibilityOn();
  void accessAction(const platform::SurfaceEvent& ev);
  void focusOn(state* st);
  std::pair<platform::AccessTree, std::map<uint64_t, std::any>> automationTree();
  bool framePending();

  // dragdrop.cc: value drags, the hand-over of presses, auto-scroll and the preview.
  Point pressPoint(const state* st) const;
  bool pastThreshold(const state* st, float x, float y) const;
  uint64_t draggerFor(state* target);  // the ancestor that takes over a press, or 0
  bool handPress(float x, float y);
  void dragMove(float x, float y);
  uint64_t valueTarget(const std::any& v, float x, float y);
  bool dragEnd();
  bool dragCancel();
  void forgetDragElement();
  void dragScroll();
  uint64_t nativeDragSource() const;  // the source of a native drag under way, or 0
  bool dropDrags();                   // at closing; true when a native drag was under way
  bool dragging(node* n);
  void paintDrag(previewPainter& p, float width, float height);

  // drop.cc: platform data drags and file drags over the window.
  state* dataTargetAt(platform::DataDragEvent& ev, float x, float y);
  bool dataDragOver(platform::DataDragEvent& ev, float x, float y);
  bool dataTargetMoved();
  void clearDataOver();
  bool dataDrop(platform::DataDragEvent& ev, float x, float y);
  void syncDropFormats();
  state* dropTarget(float x, float y);
  bool fileDrag(float x, float y);
  bool fileDrop(const std::vector<std::string>& paths, float x, float y);

  // data_drag.cc: platform data drags started from elements.
  void startNativeDrag(state* src, float x, float y);
  std::pair<transfer::Image, transfer::Point> dataPreview(const state* st);

  // scroll.cc
  bool scrollBy(state* st, double dx, double dy);
  void scroll(Modifiers m, bool precise, bool momentum, float dx, float dy);
  void zoom(Modifiers m, float scale);
  bool scrollKey(Modifiers m, Key key);
  bool scrollbarPress(const std::vector<uint64_t>& chain, float x, float y);
  scrollGeometry bars(const ui::scrollDrag& d, float width);
  void thumbMove(float x, float y);
  bool wheelMoves(state* st, double dx, double dy);
  void wheelScroll(state* st, double dx, double dy);
  void glideWheels(base::MonoTime t);

  // frame.cc: deciding frames, pacing, the wake-up and repaint times, closing.
  void surfaceFrame();
  bool holdFrame();
  // Asks for a frame that repaints only the element's draw callbacks (any thread).
  void askPart(uint64_t id, std::function<bool()> pending);
  // Whether nothing but parts asked from outside wants the next frame.
  bool onlyParts();
  // Moves the parts asked into partsNow, without those that have nothing new; whether any.
  bool takeParts();
  bool paceSkips();
  void pace(float fps);
  void next();
  void repaintNow();
  void scheduleAt(base::MonoTime t);
  void armTimer();
  void close();
  void endFrame();
  base::MonoTime frameTime();

  // passes.cc: one full frame, one repaint frame.
  void runFrame();
  void repaintFrame(float width, float height, float scale);
  float contentWidth(float width);
  void paintTree(float width, float height, float scale);
  void inspectorLap(int phase);
  void toggleInspector();

  // theme.cc and services.cc
  const Preferences& preferences();
  void setZoom(float z);
  float zoom() const { return contentZoom == 0 ? 1 : contentZoom; }
  hostSize size();
  std::pair<int, int> pixels(float width, float height, float scale);
  ui::TitleBar titleBar();
  void windowWebViews(std::vector<placedWebView>& views);
};

// The engine of a window whose content is the view.
std::unique_ptr<engine> newRuntime(engine::View view, ui::host* h);

[[gnu::always_inline]] inline std::pair<state*, bool> engine::lookState(uint64_t id) {
  auto [slot, made] = states.insert(id);
  state* st = made ? makeState(slot, id) : *slot;
  bool built = !made && st->seen == frame && st->pass == pass;
  st->rt = this;
  if (st->drops) st->drops->undeclare();
  st->lookedSeen = st->seen;
  st->lookedPass = st->pass;
  st->seen = frame;
  st->pass = pass;
  return {st, built};
}

}  // namespace vexa::ui

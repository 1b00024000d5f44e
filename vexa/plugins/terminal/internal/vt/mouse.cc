// Mouse reports, selection gestures, search and paste encoding through the library.

#include "vexa/plugins/terminal/internal/vt/mouse.h"

#include <algorithm>

#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal::vt {

// Drives four services of the library: mouse reports, selection gestures, search and paste
// encoding. The New functions create the handles and pass a failure on as an error, and Free gives
// them back. A MouseEncoder needs Sync before Encode so that reports follow the terminal's current
// modes and sizes. A Gesture keeps one reusable event per kind, which its methods fill and send
// through run. A Search is given its text, moved on with Feed and Tick, and then asked for its
// matches.
base::Result<std::unique_ptr<MouseEncoder>> NewMouseEncoder() {
  std::unique_ptr<MouseEncoder> e(new MouseEncoder());
  if (int32_t rc = lib.mouse_encoder_new(nullptr, &e->h_); rc != 0) return base::Err(resultError(rc));
  if (int32_t rc = lib.mouse_event_new(nullptr, &e->ev_); rc != 0) return base::Err(resultError(rc));
  bool on = true;
  lib.mouse_encoder_setopt(e->h_, GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL, &on);
  return e;
}

void MouseEncoder::Free() {
  if (ev_ != nullptr) lib.mouse_event_free(ev_);
  if (h_ != nullptr) lib.mouse_encoder_free(h_);
  ev_ = nullptr;
  h_ = nullptr;
}

// Copies the terminal's modes first, then the view's measures and whether a button is held. Call
// it again when any of these change, as the encoder keeps the last values it was given.
void MouseEncoder::Sync(Terminal& t, int width, int height, int cellW, int cellH, int padLeft, int padTop,
                        bool pressed) {
  if (h_ == nullptr || t.handle() == nullptr) return;
  lib.mouse_encoder_setopt_from_terminal(h_, t.handle());
  // Without these floors a negative int would turn into a huge unsigned number: -1 becomes
  // 4294967295. Sizes end up at least 1 and paddings at least 0.
  auto atLeast1 = [](int v) { return static_cast<uint32_t>(std::max(v, 1)); };
  auto atLeast0 = [](int v) { return static_cast<uint32_t>(std::max(v, 0)); };
  GhosttyMouseEncoderSize s{};
  // The record carries its own size, which must be filled in before the library reads it.
  s.size = sizeof s;
  s.screen_width = atLeast1(width);
  s.screen_height = atLeast1(height);
  s.cell_width = atLeast1(cellW);
  s.cell_height = atLeast1(cellH);
  s.padding_top = atLeast0(padTop);
  s.padding_bottom = 0;
  s.padding_right = 0;
  s.padding_left = atLeast0(padLeft);
  lib.mouse_encoder_setopt(h_, GHOSTTY_MOUSE_ENCODER_OPT_SIZE, &s);
  lib.mouse_encoder_setopt(h_, GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED, &pressed);
}

// The returned view points into buf_, so the next Encode overwrites it. Empty stands for an error
// as well as for an event that gives no report.
std::string_view MouseEncoder::Encode(int32_t action, int button, uint16_t mods, float x, float y) {
  if (h_ == nullptr || ev_ == nullptr) return {};
  lib.mouse_event_set_action(ev_, action);
  // The event is reused, so without clearing it a report with no button would still carry the
  // previous one.
  if (button == 0) {
    lib.mouse_event_clear_button(ev_);
  } else {
    lib.mouse_event_set_button(ev_, button);
  }
  lib.mouse_event_set_mods(ev_, mods);
  lib.mouse_event_set_position(ev_, GhosttyMousePosition{x, y});
  size_t n = 0;
  if (lib.mouse_encoder_encode(h_, ev_, buf_, sizeof buf_, &n) != 0 || n == 0 || n > sizeof buf_) return {};
  return {reinterpret_cast<const char*>(buf_), n};
}

// If a later step fails, the destructor of g frees what was created so far; handles not reached
// yet are skipped.
base::Result<std::unique_ptr<Gesture>> NewGesture(uint64_t intervalNanos, double distance) {
  std::unique_ptr<Gesture> g(new Gesture());
  if (int32_t rc = lib.selection_gesture_new(nullptr, &g->h_); rc != 0) return base::Err(resultError(rc));
  // The order matters: the index is passed as the kind of event, so press is 0, release 1, drag 2
  // and tick 3.
  GhosttySelectionGestureEvent* evs[] = {&g->press_, &g->release_, &g->drag_, &g->tick_};
  for (int i = 0; i < 4; ++i) {
    if (int32_t rc = lib.selection_gesture_event_new(nullptr, i, evs[i]); rc != 0) return base::Err(resultError(rc));
  }
  // Set once, because Press fills in only the place and time and leaves these two on the event.
  lib.selection_gesture_event_set(g->press_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_DISTANCE, &distance);
  lib.selection_gesture_event_set(g->press_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_INTERVAL, &intervalNanos);
  return g;
}

Gesture::~Gesture() { Free(); }

// Frees the events before the gesture and nulls each handle, so the destructor can run after an
// explicit call.
void Gesture::Free() {
  for (GhosttySelectionGestureEvent* ev : {&press_, &release_, &drag_, &tick_}) {
    if (*ev != nullptr) lib.selection_gesture_event_free(*ev);
    *ev = nullptr;
  }
  if (h_ != nullptr) lib.selection_gesture_free(h_);
  h_ = nullptr;
}

namespace {
// Applies the same floors as the mouse encoder, since negative values would wrap in the unsigned
// fields: columns, cell width and height at least 1, padding at least 0.
GhosttySelectionGestureGeometry geometry(Geometry g) {
  return {static_cast<uint32_t>(std::max(g.Columns, 1)), static_cast<uint32_t>(std::max(g.CellWidth, 1)),
          static_cast<uint32_t>(std::max(g.PadLeft, 0)), static_cast<uint32_t>(std::max(g.Height, 1))};
}
}  // namespace

// Sends a filled event and reads back the selection. Any non-zero code gives nullopt, so callers
// cannot tell an error from a gesture that selects nothing.
std::optional<Selection> Gesture::run(Terminal& t, GhosttySelectionGestureEvent ev) {
  if (h_ == nullptr || ev == nullptr || t.handle() == nullptr) return std::nullopt;
  Selection sel{};
  sel.size = sizeof sel;
  if (lib.selection_gesture_event(h_, t.handle(), ev, &sel) != 0) return std::nullopt;
  return sel;
}

// The options must be on the event before run sends it; distance and interval are still those from
// NewGesture.
std::optional<Selection> Gesture::Press(Terminal& t, const GridRef& ref, uint64_t nanos, double x, double y) {
  GhosttySurfacePosition pos{x, y};
  lib.selection_gesture_event_set(press_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GRID_REF, &ref);
  lib.selection_gesture_event_set(press_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_TIME, &nanos);
  lib.selection_gesture_event_set(press_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POSITION, &pos);
  return run(t, press_);
}

// Unlike a press, a drag carries the geometry and the rectangle flag and no time.
std::optional<Selection> Gesture::Drag(Terminal& t, const GridRef& ref, Geometry g, bool rectangle, double x,
                                       double y) {
  GhosttySurfacePosition pos{x, y};
  GhosttySelectionGestureGeometry geo = geometry(g);
  lib.selection_gesture_event_set(drag_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GRID_REF, &ref);
  lib.selection_gesture_event_set(drag_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GEOMETRY, &geo);
  lib.selection_gesture_event_set(drag_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_RECTANGLE, &rectangle);
  lib.selection_gesture_event_set(drag_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POSITION, &pos);
  return run(t, drag_);
}

// Takes a column and row instead of the grid reference that Drag uses; the rest is filled in the
// same way.
std::optional<Selection> Gesture::Tick(Terminal& t, int col, int row, Geometry g, bool rectangle, double x,
                                       double y) {
  GhosttySurfacePosition pos{x, y};
  GhosttySelectionGestureGeometry geo = geometry(g);
  // The column must fit 16 bits: 70000 becomes 65535, where a plain cast would give 4464. Negative
  // values become 0.
  GhosttyPointCoordinate pt{static_cast<uint16_t>(std::clamp(col, 0, 65535)),
                            static_cast<uint32_t>(std::max(row, 0))};
  lib.selection_gesture_event_set(tick_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POINT, &pt);
  lib.selection_gesture_event_set(tick_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GEOMETRY, &geo);
  lib.selection_gesture_event_set(tick_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_RECTANGLE, &rectangle);
  lib.selection_gesture_event_set(tick_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POSITION, &pos);
  return run(t, tick_);
}

// A null ref is handed on as it is. The event is sent for its effect on the gesture, and the
// resulting selection is dropped.
void Gesture::Release(Terminal& t, const GridRef* ref) {
  lib.selection_gesture_event_set(release_, GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GRID_REF, ref);
  (void)run(t, release_);
}

// Maps the library's value to a direction: 1 gives -1, 2 gives 1, and anything else, including a
// failed read, gives 0.
int Gesture::Autoscroll() {
  int32_t v = 0;
  if (h_ == nullptr || lib.selection_gesture_get(h_, GHOSTTY_SELECTION_GESTURE_DATA_AUTOSCROLL, &v) != 0) return 0;
  return v == 1 ? -1 : v == 2 ? 1 : 0;
}

// A missing handle or a failed read counts as not dragged.
bool Gesture::Dragged() {
  bool v = false;
  return h_ != nullptr && lib.selection_gesture_get(h_, GHOSTTY_SELECTION_GESTURE_DATA_DRAGGED, &v) == 0 && v;
}

// Keeps the handles, so the gesture can be used again, unlike after Free.
void Gesture::Reset() {
  if (h_ != nullptr) lib.selection_gesture_reset(h_);
}

base::Result<std::unique_ptr<Search>> NewSearch(Terminal& t) {
  std::unique_ptr<Search> s(new Search());
  if (int32_t rc = lib.search_new(&s->h_, t.handle()); rc != 0) return base::Err(resultError(rc));
  // Options are passed by address, which is why this constant needs a variable.
  int32_t none = GHOSTTY_SEARCH_SCROLL_NONE;
  lib.search_set(s->h_, GHOSTTY_SEARCH_OPT_SCROLL, &none);
  return s;
}

void Search::Free() {
  if (h_ != nullptr) lib.search_free(h_);
  h_ = nullptr;
}

// Passes pointer and length, so the text needs no terminating zero.
void Search::SetText(std::string_view text) {
  GhosttyString s{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  lib.search_set(h_, GHOSTTY_SEARCH_OPT_TEXT, &s);
}

void Search::Feed() { lib.search_feed(h_); }

// When the tick itself fails, the answer is the status the search already has.
int32_t Search::Tick() {
  int32_t st = SearchWorking;
  if (lib.search_tick(h_, &st) != 0) return Status();
  return st;
}

int32_t Search::Status() {
  // This is the answer if the library writes nothing.
  int32_t st = SearchWorking;
  lib.search_get(h_, GHOSTTY_SEARCH_DATA_STATUS, &st);
  return st;
}

int Search::Total() {
  size_t n = 0;
  if (lib.search_get(h_, GHOSTTY_SEARCH_DATA_TOTAL, &n) != 0) return 0;
  // Capped before the cast, as a larger count could come out negative in an int.
  return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

// nullopt is kept apart from 0, which is a value the library can report.
std::optional<int> Search::Selected() {
  size_t n = 0;
  if (lib.search_get(h_, GHOSTTY_SEARCH_DATA_SELECTED, &n) != 0) return std::nullopt;
  return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

std::optional<Selection> Search::SelectedMatch() {
  Selection sel{};
  sel.size = sizeof sel;
  if (lib.search_get(h_, GHOSTTY_SEARCH_DATA_SELECTED_MATCH, &sel) != 0) return std::nullopt;
  return sel;
}

// True only when the library accepts the move; the option itself says the direction and takes no
// value.
bool Search::Select(bool back) {
  return lib.search_set(h_, back ? GHOSTTY_SEARCH_OPT_SELECT_PREV : GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr) == 0;
}

// On success buf holds exactly the matches found, and on failure it is empty. The size offered is
// buf.size(), not its capacity, so after a call that found 3 the next one starts with room for 3.
void Search::ViewportMatches(std::vector<Selection>& buf) {
  if (buf.empty()) buf.resize(16);
  GhosttySelectionBuffer b{buf.data(), buf.size(), 0};
  int32_t rc = lib.search_get(h_, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &b);
  // With room for 16 and 40 matches the first call reports 40, the buffer grows to that and the
  // second call fills it.
  if (rc == GHOSTTY_OUT_OF_SPACE && b.len > buf.size()) {
    buf.resize(b.len);
    b = {buf.data(), buf.size(), 0};
    rc = lib.search_get(h_, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &b);
  }
  if (rc != 0) {
    buf.clear();
    return;
  }
  buf.resize(std::min(b.len, buf.size()));
}

// Empty text gives nothing at all, not even a pair of brackets when bracketed is set.
std::string EncodePaste(std::string_view text, bool bracketed) {
  if (text.empty()) return {};
  // The bracketed paste marks take 6 bytes on each side, 12 together, so 16 extra bytes normally
  // spare the second call.
  std::string out(text.size() + 16, '\0');
  size_t n = 0;
  auto in = reinterpret_cast<const uint8_t*>(text.data());
  int32_t rc = lib.paste_encode(in, text.size(), bracketed, reinterpret_cast<uint8_t*>(out.data()), out.size(), &n);
  // n now holds the size needed, so one retry with exactly that much room follows.
  if (rc == GHOSTTY_OUT_OF_SPACE && n > 0) {
    out.assign(n, '\0');
    rc = lib.paste_encode(in, text.size(), bracketed, reinterpret_cast<uint8_t*>(out.data()), out.size(), &n);
  }
  // Checked before the resize, which would otherwise pad the result with zero bytes if n were
  // beyond the buffer.
  if (rc != 0 || n > out.size()) return {};
  out.resize(n);
  return out;
}

}  // namespace vexa::terminal::vt

// The C functions of the library over the emulator's classes.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "standin/vt/format.h"
#include "standin/vt/ghostty_vt.h"
#include "standin/vt/keys.h"
#include "standin/vt/kitty.h"
#include "standin/vt/mouse.h"
#include "standin/vt/render.h"
#include "standin/vt/select.h"
#include "standin/vt/terminal.h"

using namespace standin::vt;

// Turns the emulator's C++ classes into a flat C interface: most handles point to a small struct
// here that wraps one class, and the functions check their arguments, unwrap the handle and
// forward the call. Results come back as int32_t codes, values through out pointers, and an option
// or data number decides which type stands behind a void pointer. A render state is updated from a
// terminal and then read through row and cell cursors that have to be bound first. Positions cross
// the interface as grid references, which are resolved against the rows of live terminals, held in
// a mutex-guarded set.
struct GhosttyTerminalImpl {
  Terminal t;
  GhosttyTerminalImpl(uint16_t c, uint16_t r) : t(c, r) {}
};
struct GhosttyRenderStateImpl { RenderState rs; };
// Becomes usable once ghostty_render_state_get has bound it to a render state. It then holds a
// plain pointer to that state, so the state has to outlive it.
struct GhosttyRenderStateRowIteratorImpl { RowIterator it; };
// Bound to one row by ghostty_render_state_row_get and then moved to a column by
// ghostty_render_state_row_cells_select. It borrows the render state in the same way as the row
// iterator.
struct GhosttyRenderStateRowCellsImpl { RowCells c; };
struct GhosttyKeyEncoderImpl { KeyModes m; };
struct GhosttyKeyEventImpl { KeyEvent ev; };
struct GhosttyMouseEncoderImpl { MouseEncoder e; };
struct GhosttyMouseEventImpl { MouseEvent ev; };
struct GhosttySelectionGestureImpl { Gesture g; };
struct GhosttySelectionGestureEventImpl { GestureEvent ev; };
// A search belongs to one terminal from construction on and reads it again in ghostty_search_get,
// so it must be freed before that terminal is.
struct GhosttySearchImpl {
  Search s;
  explicit GhosttySearchImpl(Terminal& t) : s(t) {}
};
// Borrows the terminal and keeps the options. The selection is resolved to pins once, at creation,
// while the text is produced anew from the terminal at each format call.
struct GhosttyFormatterImpl {
  Terminal* t;
  FormatOptions o;
};
// Holds a list of its own, so stepping through it does not touch the image store. An index of -1
// stands before the first placement, which is why next has to be called before the first get.
struct GhosttyKittyGraphicsPlacementIteratorImpl {
  std::vector<KittyPlacement> list;
  int i = -1;
};

namespace {

// Shared body of most of the _new functions: allocates the wrapper and stores the handle only on
// success, so on an error the caller's variable keeps its old value.
template <class T, class... A>
int32_t make(T** out, A&&... args) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  // The braces let this fill plain aggregates as well: make(out, &t->t, o) sets the members of
  // GhosttyFormatterImpl in the order they are declared, so reordering them breaks that call. With
  // no arguments the default initialisers apply, such as i = -1 in the placement iterator.
  T* p = new (std::nothrow) T{std::forward<A>(args)...};
  if (!p) return GHOSTTY_OUT_OF_MEMORY;
  *out = p;
  return GHOSTTY_SUCCESS;
}

// Grid references name a row object and its generation (low 16 bits in y).
GhosttyGridRef refOf(const Pin& p) {
  GhosttyGridRef r{};
  r.size = sizeof(r);
  r.node = p.row;
  r.x = p.x;
  // Only 16 bits of the generation fit here, so a generation of 65541 (0x10005) is stored as 5.
  // pinOf compares the same 16 bits.
  r.y = uint16_t(p.gen & 0xFFFF);
  return r;
}

// The terminal that owns each row pool; a reference is resolved against its terminal.
std::optional<Pin> pinOf(const Terminal& t, const GhosttyGridRef* r) {
  // A reference that was never filled in has a null node and resolves to nothing, the same result
  // as for one that has gone stale.
  if (!r || !r->node) return std::nullopt;
  Row* row = static_cast<Row*>(r->node);
  // Ownership is settled before the row is read, because node comes from the caller and may point
  // to a row that no longer exists. The generation test below dereferences it and so must stay
  // second.
  if (!t.ownsRow(row)) return std::nullopt;
  // A row object can outlive the content a reference was made for. A reference that stored 5 no
  // longer resolves once the low bits of the row's generation are 6, nor does one to a row marked
  // free.
  if ((row->gen & 0xFFFF) != r->y || row->where == Where::kFree) return std::nullopt;
  // The pin takes the full generation from the row, not the 16 bits from the reference, so later
  // validity checks on the pin compare the whole number.
  Pin p{row, row->gen, r->x};
  // The column is checked against this row's own cells rather than the terminal's width. Functions
  // that get a pin from here rely on it and index cells[p->x] without another test.
  if (r->x >= row->cells.size()) return std::nullopt;
  return p;
}

GhosttySelection selOf(const SelectionPins& s) {
  GhosttySelection out{};
  out.size = sizeof(out);
  out.start = refOf(s.start);
  out.end = refOf(s.end);
  out.rectangle = s.rectangle;
  return out;
}

// Both ends must resolve or the whole selection is refused. A null pointer gives the same empty
// result, so callers for whom null has a meaning of its own, such as clearing the selection, must
// test for it before calling.
std::optional<SelectionPins> pinsOf(const Terminal& t, const GhosttySelection* s) {
  if (!s) return std::nullopt;
  auto a = pinOf(t, &s->start), b = pinOf(t, &s->end);
  if (!a || !b) return std::nullopt;
  return SelectionPins{*a, *b, s->rectangle};
}

// Every live terminal, so that a grid reference can be checked against the terminal that
// made it without trusting the pointer.
Terminal* ownerOf(const GhosttyGridRef* r);

// This handle is the KittyImages pointer itself, with no wrapper around it; ghostty_terminal_get
// does the opposite cast. It belongs to the terminal, so there is nothing for the caller to free.
KittyImages* images(GhosttyKittyGraphics k) { return reinterpret_cast<KittyImages*>(k); }

// Hands a string to the caller as a block of its own, to be released with ghostty_free and the
// same allocator.
int32_t copyOut(const std::string& s, const GhosttyAllocator* alloc, uint8_t** out, size_t* len) {
  if (!out || !len) return GHOSTTY_INVALID_VALUE;
  // The extra byte holds a terminating zero that the reported length leaves out: "abc" takes 4
  // bytes and reports 3. An empty string still asks for 1 byte, so success always comes with a
  // real pointer to free.
  auto* p = static_cast<uint8_t*>(ghostty_alloc(alloc, s.size() + 1));
  if (!p) return GHOSTTY_OUT_OF_MEMORY;
  memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  *out = p;
  *len = s.size();
  return GHOSTTY_SUCCESS;
}

}  // namespace

// A small registry of live terminals for reference checks.
#include <mutex>
#include <unordered_set>
namespace {
// Guards g_terms, which ghostty_terminal_new adds to, ghostty_terminal_free removes from and
// ownerOf walks.
std::mutex g_terms_mu;
std::unordered_set<Terminal*> g_terms;
// Finds the terminal for functions that receive a grid reference without a terminal handle. It
// asks each live terminal in turn, so the cost grows with their number, and returns null when none
// owns the row.
Terminal* ownerOf(const GhosttyGridRef* r) {
  if (!r || !r->node) return nullptr;
  std::lock_guard lk(g_terms_mu);
  for (Terminal* t : g_terms) {
    if (t->ownsRow(static_cast<Row*>(r->node))) return t;
  }
  return nullptr;
}
}  // namespace

// Lets C++ code that holds only the public handle reach the emulator object inside it. A null
// handle gives a null pointer.
Terminal* standin::vt::terminalOf(GhosttyTerminal h) { return h ? &h->t : nullptr; }

extern "C" {

// ---- allocation -------------------------------------------------------------------------------

GHOSTTY_API void* ghostty_alloc(const GhosttyAllocator* alloc, size_t len) {
  // The callback is tested as well as the struct, so an allocator without one falls back to
  // malloc. ghostty_free tests its own callback separately, so an allocator has to supply both or
  // neither; otherwise a block would be released by the wrong side.
  if (alloc && alloc->alloc) return alloc->alloc(alloc->ctx, len);
  // malloc(0) may return null, which callers such as copyOut would take for running out of memory,
  // so at least one byte is requested.
  return malloc(len ? len : 1);
}

GHOSTTY_API void ghostty_free(const GhosttyAllocator* alloc, void* ptr, size_t len) {
  if (!ptr) return;
  if (alloc && alloc->free) {
    alloc->free(alloc->ctx, ptr, len);
    return;
  }
  free(ptr);
}

// ---- terminal -----------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_terminal_new(const GhosttyAllocator*, GhosttyTerminal* out, uint16_t cols, uint16_t rows) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  // The size is tested as the caller gave it, before anything is allocated, and one that does not
  // fit is reported as a limit rather than as a bad argument.
  if (!Terminal::fits(cols, rows)) return GHOSTTY_LIMIT;
  // A zero dimension is raised to 1 so that the grid has at least one cell: 0 by 24 becomes 1 by
  // 24. ghostty_terminal_resize refuses zeros instead.
  auto* t = new (std::nothrow) GhosttyTerminalImpl(cols ? cols : 1, rows ? rows : 1);
  if (!t) return GHOSTTY_OUT_OF_MEMORY;
  // The address of the wrapper exists only after the allocation, so the terminal learns its own
  // public handle here and not in its constructor.
  t->t.handle = t;
  {
    // Registration comes before the handle is given out, so a reference made through the new
    // handle can be found by ownerOf from the start. The inner braces release the lock right after
    // the insert.
    std::lock_guard lk(g_terms_mu);
    g_terms.insert(&t->t);
  }
  *out = t;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API void ghostty_terminal_free(GhosttyTerminal t) {
  if (!t) return;
  {
    // The terminal leaves the set before it is deleted. ownerOf calls ownsRow on each registered
    // pointer, so in the other order it could call into a destroyed object.
    std::lock_guard lk(g_terms_mu);
    g_terms.erase(&t->t);
  }
  delete t;
}

GHOSTTY_API void ghostty_terminal_reset(GhosttyTerminal t) {
  if (t) t->t.fullReset();
}

GHOSTTY_API int32_t ghostty_terminal_resize(GhosttyTerminal t, uint16_t cols, uint16_t rows, uint32_t cw, uint32_t ch) {
  if (!t || cols == 0 || rows == 0) return GHOSTTY_INVALID_VALUE;
  // A refused size comes back as false from resize and is reported as a limit, in line with the
  // fits test in ghostty_terminal_new.
  return t->t.resize(cols, rows, cw, ch) ? GHOSTTY_SUCCESS : GHOSTTY_LIMIT;
}

// What v means depends on the option. For the user data and the callbacks it is the value itself,
// so null removes the callback; for the others it points to a value of the type in the cast.
// Nothing checks that type, so a caller passing another one would have the wrong bytes read.
GHOSTTY_API int32_t ghostty_terminal_set(GhosttyTerminal h, int32_t option, const void* v) {
  if (!h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  auto& cb = t.cb;
  switch (option) {
    case GHOSTTY_TERMINAL_OPT_USERDATA: cb.userdata = const_cast<void*>(v); return 0;
    case GHOSTTY_TERMINAL_OPT_WRITE_PTY: cb.write_pty = reinterpret_cast<GhosttyWritePtyFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_BELL: cb.bell = reinterpret_cast<GhosttyBellFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_TITLE_CHANGED: cb.title_changed = reinterpret_cast<GhosttyTitleChangedFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_PWD_CHANGED: cb.pwd_changed = reinterpret_cast<GhosttyPwdChangedFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_RENDER_HOLD: cb.render_hold = reinterpret_cast<GhosttyRenderHoldFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE: cb.clipboard_write = reinterpret_cast<GhosttyClipboardWriteFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_CLIPBOARD_READ: cb.clipboard_read = reinterpret_cast<GhosttyClipboardReadFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_SIZE_REPORT: cb.size_report = reinterpret_cast<GhosttySizeReportFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_COLOR_SCHEME: cb.color_scheme = reinterpret_cast<GhosttyColorSchemeFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES: cb.device_attributes = reinterpret_cast<GhosttyDeviceAttributesFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION: cb.notification = reinterpret_cast<GhosttyDesktopNotificationFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT: cb.progress = reinterpret_cast<GhosttyProgressReportFn>(const_cast<void*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.setDefaultFg(*static_cast<const GhosttyColorRgb*>(v));
      return 0;
    case GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.setDefaultBg(*static_cast<const GhosttyColorRgb*>(v));
      return 0;
    // The cursor colour and the palette pass a null pointer on to the terminal, while foreground
    // and background refuse it above.
    case GHOSTTY_TERMINAL_OPT_COLOR_CURSOR: t.setDefaultCursor(static_cast<const GhosttyColorRgb*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_COLOR_PALETTE: t.setDefaultPalette(static_cast<const GhosttyColorRgb*>(v)); return 0;
    case GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_LIMIT:
      if (!v) return GHOSTTY_INVALID_VALUE;
      // This limit is read as 64 bits, whereas the scrollback limit below is a size_t. The two
      // differ on 32-bit platforms, so callers must not swap the types.
      t.setImageLimit(*static_cast<const uint64_t*>(v));
      return 0;
    case GHOSTTY_TERMINAL_OPT_SELECTION: {
      // Null clears the selection. This has to be decided before pinsOf, which answers null and a
      // stale reference alike.
      if (!v) {
        t.setSelection(std::nullopt);
        return 0;
      }
      auto s = pinsOf(t, static_cast<const GhosttySelection*>(v));
      // A selection with an end that no longer resolves is refused before setSelection is reached,
      // so the one already set stays as it is.
      if (!s) return GHOSTTY_INVALID_VALUE;
      t.setSelection(s);
      return 0;
    }
    case GHOSTTY_TERMINAL_OPT_CURSOR_STYLE:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.setDefaultCursorStyle(*static_cast<const int32_t*>(v));
      return 0;
    case GHOSTTY_TERMINAL_OPT_CURSOR_BLINK:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.setDefaultCursorBlink(*static_cast<const bool*>(v));
      return 0;
    case GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.setScrollbackLimit(*static_cast<const size_t*>(v));
      return 0;
    case GHOSTTY_TERMINAL_OPT_MODE_DEFAULT:
    case GHOSTTY_TERMINAL_OPT_MODE: {
      if (!v) return GHOSTTY_INVALID_VALUE;
      auto m = *static_cast<const GhosttyTerminalModeConfig*>(v);
      // One integer carries both the mode number and a flag for ANSI modes, since the same number
      // can name an ANSI mode and a private one. The flag is split off here and masked out of the
      // number below.
      bool ansi = m.mode & GHOSTTY_MODE_ANSI_BIT;
      uint16_t n = uint16_t(m.mode & ~GHOSTTY_MODE_ANSI_BIT);
      // A state of 0 means the terminal does not know this mode. It is refused here, so neither
      // the default nor the current value is set for an unknown number.
      if (t.modeState(n, ansi) == 0) return GHOSTTY_INVALID_VALUE;
      if (option == GHOSTTY_TERMINAL_OPT_MODE_DEFAULT) t.setModeDefault(n, ansi, m.value);
      else t.setMode(n, ansi, m.value, false);
      return 0;
    }
    case GHOSTTY_TERMINAL_OPT_TERMINFO_NAME: {
      if (!v) return GHOSTTY_INVALID_VALUE;
      auto s = *static_cast<const GhosttyString*>(v);
      if (s.len > 256) return GHOSTTY_INVALID_VALUE;
      // A null pointer gives an empty name whatever length comes with it. The bytes are copied
      // into the terminal's string, so the caller's buffer is needed only during the call.
      t.terminfo_name.assign(reinterpret_cast<const char*>(s.ptr), s.ptr ? s.len : 0);
      return 0;
    }
    case GHOSTTY_TERMINAL_OPT_RESIZE_PULL_BACK:
      if (!v) return GHOSTTY_INVALID_VALUE;
      t.resize_pull_back = *static_cast<const bool*>(v);
      return 0;
    default:
      return GHOSTTY_INVALID_VALUE;
  }
}

// The caller must pass storage of exactly the type that the data number stands for. Most cases
// only write to out, but the mode query also reads its input from there.
GHOSTTY_API int32_t ghostty_terminal_get(GhosttyTerminal h, int32_t data, void* out) {
  if (!h || !out) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  auto rgb = [&](GhosttyColorRgb c) { *static_cast<GhosttyColorRgb*>(out) = c; return 0; };
  // Hands out a pointer and a length without copying. The bytes are not the caller's to free, and
  // they should be copied if they are needed after the terminal has changed.
  auto str = [&](const std::string& s) {
    *static_cast<GhosttyString*>(out) = {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    return 0;
  };
  const auto& cur = t.colors();
  const auto& def = t.defaultColors();
  switch (data) {
    case GHOSTTY_TERMINAL_DATA_COLS: *static_cast<uint16_t*>(out) = t.cols(); return 0;
    case GHOSTTY_TERMINAL_DATA_ROWS: *static_cast<uint16_t*>(out) = t.rows(); return 0;
    case GHOSTTY_TERMINAL_DATA_CURSOR_X: *static_cast<uint16_t*>(out) = t.screen().cursor.x; return 0;
    case GHOSTTY_TERMINAL_DATA_CURSOR_Y: *static_cast<uint16_t*>(out) = t.screen().cursor.y; return 0;
    case GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP: *static_cast<bool*>(out) = t.screen().cursor.pending_wrap; return 0;
    case GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN: *static_cast<int32_t*>(out) = t.altActive() ? 1 : 0; return 0;
    case GHOSTTY_TERMINAL_DATA_CURSOR_VISIBLE: *static_cast<bool*>(out) = t.cursorVisible(); return 0;
    case GHOSTTY_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS: *static_cast<uint8_t*>(out) = t.kittyFlags(); return 0;
    // Gives the three numbers a scrollbar needs, all in rows: the whole extent, the first visible
    // row and the height of the window.
    case GHOSTTY_TERMINAL_DATA_SCROLLBAR: {
      auto* sb = static_cast<GhosttyTerminalScrollbar*>(out);
      sb->total = t.totalRows();
      sb->offset = t.viewportTop();
      sb->len = t.rows();
      return 0;
    }
    case GHOSTTY_TERMINAL_DATA_CURSOR_STYLE: *static_cast<int32_t*>(out) = t.cursorStyle(); return 0;
    // These private modes are the ways a program can ask for mouse reports: presses only (9),
    // presses and releases (1000), motion with a button held (1002) and all motion (1003). One of
    // them is enough.
    case GHOSTTY_TERMINAL_DATA_MOUSE_TRACKING:
      *static_cast<bool*>(out) = t.mode(9) || t.mode(1000) || t.mode(1002) || t.mode(1003);
      return 0;
    case GHOSTTY_TERMINAL_DATA_TITLE: return str(t.title());
    case GHOSTTY_TERMINAL_DATA_PWD: return str(t.pwd());
    case GHOSTTY_TERMINAL_DATA_TOTAL_ROWS: *static_cast<size_t*>(out) = t.totalRows(); return 0;
    case GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS: *static_cast<size_t*>(out) = t.historyRows(); return 0;
    // Taken from the primary screen by name, whichever screen is active at the time.
    case GHOSTTY_TERMINAL_DATA_SCROLLBACK_BYTES: *static_cast<size_t*>(out) = t.primary().history_bytes; return 0;
    case GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND: return rgb(cur.fg);
    case GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND: return rgb(cur.bg);
    case GHOSTTY_TERMINAL_DATA_COLOR_CURSOR:
      // Without a cursor colour of its own there is nothing to report. out is left untouched, so
      // the caller has to look at the return code before using it.
      if (!cur.has_cursor) return GHOSTTY_NO_VALUE;
      return rgb(cur.cursor);
    // Copies 256 entries of 3 bytes each, so out must have room for 768 bytes.
    case GHOSTTY_TERMINAL_DATA_COLOR_PALETTE: memcpy(out, cur.palette.data(), 256 * 3); return 0;
    case GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT: return rgb(def.fg);
    case GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT: return rgb(def.bg);
    case GHOSTTY_TERMINAL_DATA_COLOR_CURSOR_DEFAULT:
      if (!def.has_cursor) return GHOSTTY_NO_VALUE;
      return rgb(def.cursor);
    case GHOSTTY_TERMINAL_DATA_COLOR_PALETTE_DEFAULT: memcpy(out, def.palette.data(), 256 * 3); return 0;
    case GHOSTTY_TERMINAL_DATA_KITTY_GRAPHICS: {
      KittyImages* k = t.images();
      // A limit of 0 counts as graphics being off. The call still succeeds, with a null handle, so
      // callers test the handle and not the return code.
      if (!k || k->limit() == 0) {
        *static_cast<GhosttyKittyGraphics*>(out) = nullptr;
        return 0;
      }
      *static_cast<GhosttyKittyGraphics*>(out) = reinterpret_cast<GhosttyKittyGraphics>(k);
      return 0;
    }
    case GHOSTTY_TERMINAL_DATA_SELECTION: {
      const auto& s = t.selection();
      // The pins may have gone stale since the selection was made. It is then reported as no
      // selection, so refOf is never given a pin that has already expired.
      if (!s || !s->start.valid() || !s->end.valid()) return GHOSTTY_NO_VALUE;
      auto* o = static_cast<GhosttySelection*>(out);
      *o = selOf(*s);
      return 0;
    }
    // The viewport is at the bottom when its first row is the first row after the history: with
    // 100 history rows a top of 100 counts, a top of 99 does not.
    case GHOSTTY_TERMINAL_DATA_VIEWPORT_AT_BOTTOM:
      *static_cast<bool*>(out) = t.viewportTop() >= t.historyRows();
      return 0;
    case GHOSTTY_TERMINAL_DATA_MODE: {
      // The struct is both input and output: the caller fills in mode, and only value is written
      // back.
      auto* m = static_cast<GhosttyTerminalModeConfig*>(out);
      bool ansi = m->mode & GHOSTTY_MODE_ANSI_BIT;
      uint16_t n = uint16_t(m->mode & ~GHOSTTY_MODE_ANSI_BIT);
      int st = t.modeState(n, ansi);
      if (st == 0) return GHOSTTY_INVALID_VALUE;
      // Only state 1 means set. Any other state of a known mode reads as false.
      m->value = st == 1;
      return 0;
    }
    case GHOSTTY_TERMINAL_DATA_MOUSE_SHAPE: *static_cast<int32_t*>(out) = t.mouseShape(); return 0;
    default:
      return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API void ghostty_terminal_vt_write(GhosttyTerminal t, const uint8_t* data, size_t len) {
  if (t && data) t->t.write(data, len);
}

GHOSTTY_API int32_t ghostty_terminal_compress(GhosttyTerminal t, int32_t, bool* out) {
  if (!t) return GHOSTTY_INVALID_VALUE;
  // Cells are packed already; what rows hold for styles and links no cell uses goes.
  t->t.compact();
  if (out) *out = true;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_compression_activity(GhosttyTerminal t, uint64_t* out) {
  if (!t || !out) return GHOSTTY_INVALID_VALUE;
  *out = 0;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_scroll_viewport(GhosttyTerminal h, GhosttyTerminalScrollViewport how) {
  if (!h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  switch (how.tag) {
    case GHOSTTY_SCROLL_VIEWPORT_TOP: t.scrollViewportTo(0); return 0;
    case GHOSTTY_SCROLL_VIEWPORT_BOTTOM: t.scrollViewportBottom(); return 0;
    case GHOSTTY_SCROLL_VIEWPORT_DELTA: t.scrollViewportBy(how.value.delta); return 0;
    case GHOSTTY_SCROLL_VIEWPORT_ROW:
      // The row arrives unsigned but the terminal takes a signed one. Without the clamp a value
      // above INT64_MAX would turn negative; with it, UINT64_MAX becomes INT64_MAX.
      t.scrollViewportTo(int64_t(std::min<uint64_t>(how.value.row, uint64_t(INT64_MAX))));
      return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

// Turns a point from one of four coordinate systems into a row index counted from the oldest
// history row, then into a reference that stays with the row object.
// ghostty_terminal_point_from_grid_ref goes the other way.
GHOSTTY_API int32_t ghostty_terminal_grid_ref(GhosttyTerminal h, GhosttyPoint point, GhosttyGridRef* out) {
  if (!h || !out) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  uint16_t x = point.value.coordinate.x;
  uint64_t y = point.value.coordinate.y;
  if (x >= t.cols()) return GHOSTTY_INVALID_VALUE;
  uint64_t idx;
  switch (point.tag) {
    // With 100 history rows and the viewport's top at row 90, y = 5 gives index 105 for the active
    // area, 95 for the viewport and 5 for the history.
    case GHOSTTY_POINT_ACTIVE: if (y >= t.rows()) return GHOSTTY_INVALID_VALUE; idx = t.historyRows() + y; break;
    case GHOSTTY_POINT_VIEWPORT: if (y >= t.rows()) return GHOSTTY_INVALID_VALUE; idx = t.viewportTop() + y; break;
    // The index is taken as it is, without a bound at this point. A row past the end is caught
    // below, when pinAt returns a pin without a row.
    case GHOSTTY_POINT_SCREEN: idx = y; break;
    case GHOSTTY_POINT_HISTORY: if (y >= t.historyRows()) return GHOSTTY_INVALID_VALUE; idx = y; break;
    default: return GHOSTTY_INVALID_VALUE;
  }
  Pin p = t.pinAt(idx, x);
  if (!p.row) return GHOSTTY_INVALID_VALUE;
  *out = refOf(p);
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_point_from_grid_ref(GhosttyTerminal h, const GhosttyGridRef* ref, int32_t tag,
                                                        uint16_t* x, uint32_t* y) {
  if (!h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  // Resolved against the terminal that was passed in, not through ownerOf, so a reference made by
  // another terminal is an invalid value here.
  auto p = pinOf(t, ref);
  if (!p) return GHOSTTY_INVALID_VALUE;
  int64_t idx = t.pinIndex(*p);
  // The reference resolved, but its row has no index among the terminal's rows. That is reported
  // as no value, apart from the invalid value for a bad reference.
  if (idx < 0) return GHOSTTY_NO_VALUE;
  int64_t v;
  switch (tag) {
    // The subtraction is done with signed numbers so that a row above the area gives a negative
    // result: row 95 with 100 history rows gives -5 and therefore no value, where unsigned
    // arithmetic would wrap to a huge number.
    case GHOSTTY_POINT_ACTIVE: v = idx - int64_t(t.historyRows()); if (v < 0 || v >= t.rows()) return GHOSTTY_NO_VALUE; break;
    case GHOSTTY_POINT_VIEWPORT: v = idx - int64_t(t.viewportTop()); if (v < 0 || v >= t.rows()) return GHOSTTY_NO_VALUE; break;
    case GHOSTTY_POINT_SCREEN: v = idx; break;
    case GHOSTTY_POINT_HISTORY: v = idx; if (v >= int64_t(t.historyRows())) return GHOSTTY_NO_VALUE; break;
    default: return GHOSTTY_INVALID_VALUE;
  }
  if (x) *x = p->x;
  // Indices are 64 bits wide but y has only 32, so a larger index is held at UINT32_MAX instead of
  // wrapping to a small, wrong row.
  if (y) *y = uint32_t(std::min<int64_t>(v, UINT32_MAX));
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_paste(GhosttyTerminal h, const GhosttyPaste* paste, bool* written) {
  if (!h || !paste) return GHOSTTY_INVALID_VALUE;
  bool ok = h->t.announcePaste(*paste);
  // Whether the paste was announced is told through written alone. A false there is not an error,
  // and the call still returns success.
  if (written) *written = ok;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_select_all(GhosttyTerminal h, GhosttySelection* out) {
  if (!h || !out) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  uint64_t total = t.totalRows();
  // Runs from the first cell of the oldest row to the last column of the newest, so the history is
  // included. The result is only returned; to make it the terminal's selection the caller passes
  // it to ghostty_terminal_set.
  Pin a = t.pinAt(0, 0), b = t.pinAt(total - 1, uint16_t(t.cols() - 1));
  if (!a.row || !b.row) return GHOSTTY_NO_VALUE;
  *out = selOf(SelectionPins{a, b, false});
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_terminal_selection_format_alloc(GhosttyTerminal h, const GhosttyAllocator* alloc,
                                                            GhosttyTerminalSelectionFormatOptions opts, uint8_t** out,
                                                            size_t* out_len) {
  if (!h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  FormatOptions o;
  o.vt = opts.emit == GHOSTTY_FORMATTER_VT;
  o.unwrap = opts.unwrap;
  o.trim = opts.trim;
  if (opts.selection) {
    // An explicit selection must resolve and is never replaced by the terminal's own, so a stale
    // one gives an error instead of unexpected text.
    o.selection = pinsOf(t, opts.selection);
    if (!o.selection) return GHOSTTY_INVALID_VALUE;
  } else {
    const auto& s = t.selection();
    // Having nothing selected is a success with an empty string. The caller gets an allocated
    // block in this case too and has to free it.
    if (!s || !s->start.valid() || !s->end.valid()) return copyOut("", alloc, out, out_len);
    o.selection = s;
  }
  return copyOut(formatTerminal(t, o), alloc, out, out_len);
}

// ---- render state ---------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_render_state_new(const GhosttyAllocator*, GhosttyRenderState* out) { return make(out); }
GHOSTTY_API void ghostty_render_state_free(GhosttyRenderState s) { delete s; }

// An update takes two calls: the terminal is passed to this one, and
// ghostty_render_state_end_update takes only the render state.
GHOSTTY_API int32_t ghostty_render_state_begin_update(GhosttyRenderState s, GhosttyTerminal t) {
  if (!s || !t) return GHOSTTY_INVALID_VALUE;
  s->rs.beginUpdate(t->t);
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_render_state_end_update(GhosttyRenderState s) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  s->rs.endUpdate();
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_render_state_clean(GhosttyRenderState s) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  s->rs.clean();
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_render_state_get(GhosttyRenderState s, int32_t data, void* out) {
  if (!s || !out) return GHOSTTY_INVALID_VALUE;
  RenderState& rs = s->rs;
  switch (data) {
    case GHOSTTY_RENDER_STATE_DATA_COLS: *static_cast<uint16_t*>(out) = rs.cols; return 0;
    case GHOSTTY_RENDER_STATE_DATA_ROWS: *static_cast<uint16_t*>(out) = rs.rows; return 0;
    case GHOSTTY_RENDER_STATE_DATA_DIRTY: *static_cast<int32_t*>(out) = rs.dirty; return 0;
    case GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR: {
      // Here out is the iterator handle itself, made earlier with its _new function, and not the
      // address of one. Binding it again restarts the walk.
      auto* it = static_cast<GhosttyRenderStateRowIterator>(out);
      it->it.rs = &rs;
      // Starts one before the first row, so the first call to next lands on row 0.
      it->it.y = -1;
      return 0;
    }
    case GHOSTTY_RENDER_STATE_DATA_CURSOR: {
      auto* c = static_cast<GhosttyRenderStateCursor*>(out);
      // The caller states the size of the struct it was built with. A smaller one receives only
      // its leading bytes, a larger one no more than this library knows, and 0 counts as the full
      // size. The size written back tells how many bytes were filled.
      size_t n = std::min(c->size ? c->size : sizeof(*c), sizeof(*c));
      GhosttyRenderStateCursor v = rs.cursor;
      v.size = n;
      memcpy(c, &v, n);
      return 0;
    }
    case GHOSTTY_RENDER_STATE_DATA_COLORS: {
      auto* c = static_cast<GhosttyRenderStateColors*>(out);
      size_t n = std::min(c->size ? c->size : sizeof(*c), sizeof(*c));
      GhosttyRenderStateColors v = rs.colors;
      v.size = n;
      memcpy(c, &v, n);
      return 0;
    }
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_render_state_row_iterator_new(const GhosttyAllocator*, GhosttyRenderStateRowIterator* out) {
  return make(out);
}
GHOSTTY_API void ghostty_render_state_row_iterator_free(GhosttyRenderStateRowIterator it) { delete it; }

GHOSTTY_API bool ghostty_render_state_row_iterator_next(GhosttyRenderStateRowIterator it) {
  if (!it || !it->it.rs) return false;
  if (it->it.y + 1 >= int(it->it.rs->row.size())) {
    // At the end the position is parked one past the last row, so ghostty_render_state_row_get
    // refuses it and further calls keep returning false.
    it->it.y = int(it->it.rs->row.size());
    return false;
  }
  ++it->it.y;
  return true;
}

GHOSTTY_API int32_t ghostty_render_state_row_get(GhosttyRenderStateRowIterator it, int32_t data, void* out) {
  if (!it || !it->it.rs || !out) return GHOSTTY_INVALID_VALUE;
  RenderState& rs = *it->it.rs;
  int y = it->it.y;
  // Rejects an iterator that has not been advanced yet (-1) and one that has run off the end, as
  // well as one whose state now has fewer rows.
  if (y < 0 || y >= int(rs.row.size())) return GHOSTTY_INVALID_VALUE;
  RsRow& r = rs.row[size_t(y)];
  switch (data) {
    // When the whole state is marked fully dirty the rows report dirty too, so a renderer can go
    // by this flag alone for each row.
    case GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY: *static_cast<bool*>(out) = r.dirty || rs.dirty == GHOSTTY_RENDER_STATE_DIRTY_FULL; return 0;
    case GHOSTTY_RENDER_STATE_ROW_DATA_RAW: {
      // Packs four facts about the row into one integer, which ghostty_row_get takes apart with
      // the same bit constants.
      GhosttyRow v = 0;
      if (r.wrap) v |= 1u << GHOSTTY_ROW_WRAP_BIT;
      if (r.wrap_cont) v |= 1u << GHOSTTY_ROW_WRAP_CONTINUATION_BIT;
      if (!r.graphemes.empty()) v |= 1u << GHOSTTY_ROW_GRAPHEME_BIT;
      // Links are recorded on the cells and not on the row, so the cells are scanned up to the
      // first linked one.
      for (Cell c : r.cells) {
        if (cellLinked(c)) {
          v |= 1u << GHOSTTY_ROW_HYPERLINK_BIT;
          break;
        }
      }
      *static_cast<GhosttyRow*>(out) = v;
      return 0;
    }
    case GHOSTTY_RENDER_STATE_ROW_DATA_CELLS: {
      auto* c = static_cast<GhosttyRenderStateRowCells>(out);
      c->c.rs = &rs;
      c->c.y = y;
      // Binding leaves no cell chosen. ghostty_render_state_row_cells_get refuses a negative
      // column, so a select has to come between the two.
      c->c.x = -1;
      return 0;
    }
    case GHOSTTY_RENDER_STATE_ROW_DATA_SELECTION: {
      // A negative start marks a row without selected cells.
      if (r.sel_start < 0) return GHOSTTY_NO_VALUE;
      auto* s = static_cast<GhosttyRenderStateRowSelection*>(out);
      s->size = sizeof(*s);
      s->start_x = uint16_t(r.sel_start);
      s->end_x = uint16_t(r.sel_end);
      return 0;
    }
    case GHOSTTY_RENDER_STATE_ROW_DATA_PACKED_CELLS: {
      auto* v = static_cast<GhosttyCellsView*>(out);
      // Points straight into the render state's row and copies nothing, so the view must not be
      // used after the state has been updated or freed.
      v->ptr = r.cells.data();
      v->len = r.cells.size();
      return 0;
    }
    case GHOSTTY_RENDER_STATE_ROW_DATA_ROW_ID: {
      auto* v = static_cast<GhosttyRenderStateRowId*>(out);
      v->bits[0] = r.id;
      v->bits[1] = 0;
      return 0;
    }
    default: return GHOSTTY_INVALID_VALUE;
  }
}

// Works on the integer alone, with no handle, so a row value can be kept and asked later.
GHOSTTY_API int32_t ghostty_row_get(GhosttyRow row, int32_t data, void* out) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  int bit;
  switch (data) {
    case GHOSTTY_ROW_DATA_WRAP: bit = GHOSTTY_ROW_WRAP_BIT; break;
    case GHOSTTY_ROW_DATA_WRAP_CONTINUATION: bit = GHOSTTY_ROW_WRAP_CONTINUATION_BIT; break;
    case GHOSTTY_ROW_DATA_GRAPHEME: bit = GHOSTTY_ROW_GRAPHEME_BIT; break;
    case GHOSTTY_ROW_DATA_HYPERLINK: bit = GHOSTTY_ROW_HYPERLINK_BIT; break;
    default: return GHOSTTY_INVALID_VALUE;
  }
  *static_cast<bool*>(out) = (row >> bit) & 1;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_render_state_row_cells_new(const GhosttyAllocator*, GhosttyRenderStateRowCells* out) {
  return make(out);
}
GHOSTTY_API void ghostty_render_state_row_cells_free(GhosttyRenderStateRowCells c) { delete c; }

GHOSTTY_API int32_t ghostty_render_state_row_cells_select(GhosttyRenderStateRowCells c, uint16_t x) {
  if (!c || !c->c.rs || c->c.y < 0 || c->c.y >= int(c->c.rs->row.size())) return GHOSTTY_INVALID_VALUE;
  // The column is checked against the row's own cells, and c->c.x changes only if it passes, so a
  // refused select leaves the earlier one in place.
  if (x >= c->c.rs->row[size_t(c->c.y)].cells.size()) return GHOSTTY_INVALID_VALUE;
  c->c.x = x;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_render_state_row_cells_get(GhosttyRenderStateRowCells c, int32_t data, void* out) {
  if (!c || !c->c.rs || !out || c->c.x < 0) return GHOSTTY_INVALID_VALUE;
  RenderState& rs = *c->c.rs;
  // Row and column are checked again at each read, because the render state may have been updated
  // to a smaller size since the cell was selected.
  if (c->c.y < 0 || c->c.y >= int(rs.row.size())) return GHOSTTY_INVALID_VALUE;
  const RsRow& r = rs.row[size_t(c->c.y)];
  if (size_t(c->c.x) >= r.cells.size()) return GHOSTTY_INVALID_VALUE;
  Cell cell = r.cells[size_t(c->c.x)];
  std::span<const uint32_t> extra;
  // Only cells tagged as graphemes have further codepoints stored with the row; for all others
  // extra stays empty, which the two grapheme cases below rely on.
  if (cellTag(cell) == GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME) extra = r.graphemes.cps(uint16_t(c->c.x));
  switch (data) {
    case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW: *static_cast<GhosttyCell*>(out) = cell; return 0;
    case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE: {
      auto* s = static_cast<GhosttyStyle*>(out);
      // Style ids count from 1, so id 3 reads styles[2] and 0 means the default style. Cells with
      // a tag of 2 or more are treated as having no style id, and an id beyond the table also
      // falls back to the default.
      uint16_t id = cellTag(cell) >= 2 ? 0 : cellStyle(cell);
      GhosttyStyle v = toC(id && id <= r.styles.size() ? r.styles[id - 1] : Style{});
      size_t n = std::min(s->size ? s->size : sizeof(v), sizeof(v));
      v.size = n;
      memcpy(s, &v, n);
      return 0;
    }
    // Counts the base codepoint only when others follow it: a plain letter gives 0, a letter with
    // one combining mark gives 2.
    case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN:
      *static_cast<uint32_t*>(out) = extra.empty() ? 0 : uint32_t(extra.size() + 1);
      return 0;
    case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF: {
      if (extra.empty()) return GHOSTTY_NO_VALUE;
      // No capacity is passed, so the caller has to ask for the length first and provide that many
      // entries. The base codepoint goes first, then the others in stored order.
      auto* buf = static_cast<uint32_t*>(out);
      buf[0] = cellCp(cell);
      std::copy(extra.begin(), extra.end(), buf + 1);
      return 0;
    }
    default: return GHOSTTY_INVALID_VALUE;
  }
}

// ---- keys -----------------------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_key_encoder_new(const GhosttyAllocator*, GhosttyKeyEncoder* out) { return make(out); }
GHOSTTY_API void ghostty_key_encoder_free(GhosttyKeyEncoder e) { delete e; }

GHOSTTY_API int32_t ghostty_key_encoder_setopt(GhosttyKeyEncoder e, int32_t option, const void* v) {
  if (!e || !v) return GHOSTTY_INVALID_VALUE;
  KeyModes& m = e->m;
  switch (option) {
    case GHOSTTY_KEY_ENCODER_OPT_CURSOR_KEY_APPLICATION: m.cursor_app = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_KEY_ENCODER_OPT_KEYPAD_APPLICATION: m.keypad_app = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_KEY_ENCODER_OPT_IGNORE_KEYPAD_WITH_NUMLOCK: m.ignore_keypad_numlock = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_KEY_ENCODER_OPT_ALT_ESC_PREFIX: m.alt_esc = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_KEY_ENCODER_OPT_MODIFY_OTHER_KEYS_2: m.modify_other_keys_2 = *static_cast<const bool*>(v); return 0;
    // The kitty keyboard protocol defines five flag bits, and the mask drops anything above them:
    // 255 becomes 31.
    case GHOSTTY_KEY_ENCODER_OPT_KITTY_FLAGS: m.kitty = uint8_t(*static_cast<const uint8_t*>(v) & 31); return 0;
    case GHOSTTY_KEY_ENCODER_OPT_MACOS_OPTION_AS_ALT: m.option_as_alt = *static_cast<const int32_t*>(v) != 0; return 0;
    case GHOSTTY_KEY_ENCODER_OPT_BACKARROW_SENDS_BS: m.backarrow_bs = *static_cast<const bool*>(v); return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

// Copies the keyboard modes as they are at this moment. Programs switch them in their output, so
// this is called again before encoding keys. option_as_alt is left alone, since it is a user's
// setting and not a terminal mode.
GHOSTTY_API int32_t ghostty_key_encoder_setopt_from_terminal(GhosttyKeyEncoder e, GhosttyTerminal h) {
  if (!e || !h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  KeyModes& m = e->m;
  m.cursor_app = t.mode(1);
  m.keypad_app = t.mode(66);
  m.ignore_keypad_numlock = t.mode(1035);
  // Modes 1036 and 1039 both ask for an ESC before a key pressed with Alt, so either one turns the
  // prefix on.
  m.alt_esc = t.mode(1036) || t.mode(1039);
  m.modify_other_keys_2 = t.modifyOtherKeys2();
  m.kitty = t.kittyFlags();
  m.backarrow_bs = t.mode(67);
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_key_encoder_encode(GhosttyKeyEncoder e, GhosttyKeyEvent ev, uint8_t* buf, size_t cap, size_t* out_len) {
  if (!e || !ev || !out_len) return GHOSTTY_INVALID_VALUE;
  std::string s = encodeKey(e->m, ev->ev);
  *out_len = s.size();
  if (s.size() > cap) return GHOSTTY_OUT_OF_SPACE;
  if (!s.empty()) memcpy(buf, s.data(), s.size());
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_key_event_new(const GhosttyAllocator*, GhosttyKeyEvent* out) { return make(out); }
GHOSTTY_API void ghostty_key_event_free(GhosttyKeyEvent ev) { delete ev; }
GHOSTTY_API void ghostty_key_event_set_action(GhosttyKeyEvent ev, int32_t a) { if (ev) ev->ev.action = a; }
GHOSTTY_API void ghostty_key_event_set_key(GhosttyKeyEvent ev, int32_t k) { if (ev) ev->ev.key = k; }
GHOSTTY_API void ghostty_key_event_set_mods(GhosttyKeyEvent ev, uint16_t m) { if (ev) ev->ev.mods = m; }
GHOSTTY_API void ghostty_key_event_set_consumed_mods(GhosttyKeyEvent ev, uint16_t m) { if (ev) ev->ev.consumed = m; }
GHOSTTY_API void ghostty_key_event_set_composing(GhosttyKeyEvent ev, bool c) { if (ev) ev->ev.composing = c; }
GHOSTTY_API void ghostty_key_event_set_utf8(GhosttyKeyEvent ev, const uint8_t* text, size_t len) {
  if (!ev) return;
  if (!text) len = 0;
  // Keeps at most 256 bytes of text, copied into the event. A null pointer has had its length set
  // to 0 above and clears the text.
  ev->ev.text.assign(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const uint8_t*>("")), std::min<size_t>(len, 256));
}
GHOSTTY_API void ghostty_key_event_set_unshifted_codepoint(GhosttyKeyEvent ev, uint32_t cp) { if (ev) ev->ev.unshifted = cp; }

// ---- mouse and focus --------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_mouse_encoder_new(const GhosttyAllocator*, GhosttyMouseEncoder* out) { return make(out); }
GHOSTTY_API void ghostty_mouse_encoder_free(GhosttyMouseEncoder e) { delete e; }

GHOSTTY_API int32_t ghostty_mouse_encoder_setopt(GhosttyMouseEncoder e, int32_t option, const void* v) {
  if (!e || !v) return GHOSTTY_INVALID_VALUE;
  MouseEncoder& m = e->e;
  switch (option) {
    case GHOSTTY_MOUSE_ENCODER_OPT_EVENTS: m.events = *static_cast<const int32_t*>(v); return 0;
    case GHOSTTY_MOUSE_ENCODER_OPT_FORMAT: m.format = *static_cast<const int32_t*>(v); return 0;
    case GHOSTTY_MOUSE_ENCODER_OPT_SIZE: {
      auto* s = static_cast<const GhosttyMouseEncoderSize*>(v);
      GhosttyMouseEncoderSize c{};
      // Copies only as many bytes as the caller's struct has, with 0 taken as the full size.
      // Fields that a shorter struct lacks stay zero from the initialiser above.
      memcpy(&c, s, std::min(s->size ? s->size : sizeof(c), sizeof(c)));
      c.size = sizeof(c);
      m.size = c;
      return 0;
    }
    case GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED: m.any_pressed = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL: m.track_last_cell = *static_cast<const bool*>(v); return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_mouse_encoder_setopt_from_terminal(GhosttyMouseEncoder e, GhosttyTerminal h) {
  if (!e || !h) return GHOSTTY_INVALID_VALUE;
  Terminal& t = h->t;
  MouseEncoder& m = e->e;
  // Several tracking modes can be on at once, so the widest is looked for first: with 1000 and
  // 1003 both set, all motion is reported. Reversing the order would lose events the program asked
  // for.
  m.events = t.mode(1003) ? GHOSTTY_MOUSE_EVENTS_ANY : t.mode(1002) ? GHOSTTY_MOUSE_EVENTS_BUTTON
             : t.mode(1000) ? GHOSTTY_MOUSE_EVENTS_NORMAL : t.mode(9) ? GHOSTTY_MOUSE_EVENTS_X10 : GHOSTTY_MOUSE_EVENTS_NONE;
  // The formats are ranked in the same way, pixel reports first. With none of these modes set, the
  // old X10 format remains.
  m.format = t.mode(1016) ? GHOSTTY_MOUSE_FORMAT_SGR_PIXELS : t.mode(1006) ? GHOSTTY_MOUSE_FORMAT_SGR
             : t.mode(1015) ? GHOSTTY_MOUSE_FORMAT_URXVT : t.mode(1005) ? GHOSTTY_MOUSE_FORMAT_UTF8 : GHOSTTY_MOUSE_FORMAT_X10;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API void ghostty_mouse_encoder_reset(GhosttyMouseEncoder e) { if (e) e->e.reset(); }

GHOSTTY_API int32_t ghostty_mouse_encoder_encode(GhosttyMouseEncoder e, GhosttyMouseEvent ev, uint8_t* buf, size_t cap, size_t* out_len) {
  if (!e || !ev || !out_len) return GHOSTTY_INVALID_VALUE;
  std::string s = e->e.encode(ev->ev);
  *out_len = s.size();
  if (s.size() > cap) return GHOSTTY_OUT_OF_SPACE;
  if (!s.empty()) memcpy(buf, s.data(), s.size());
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_mouse_event_new(const GhosttyAllocator*, GhosttyMouseEvent* out) { return make(out); }
GHOSTTY_API void ghostty_mouse_event_free(GhosttyMouseEvent ev) { delete ev; }
GHOSTTY_API void ghostty_mouse_event_set_action(GhosttyMouseEvent ev, int32_t a) { if (ev) ev->ev.action = a; }
GHOSTTY_API void ghostty_mouse_event_set_button(GhosttyMouseEvent ev, int32_t b) { if (ev) ev->ev.button = b; }
// Button 0 stands for no button, as in motion with nothing held down.
GHOSTTY_API void ghostty_mouse_event_clear_button(GhosttyMouseEvent ev) { if (ev) ev->ev.button = 0; }
GHOSTTY_API void ghostty_mouse_event_set_mods(GhosttyMouseEvent ev, uint16_t m) { if (ev) ev->ev.mods = m; }
GHOSTTY_API void ghostty_mouse_event_set_position(GhosttyMouseEvent ev, GhosttyMousePosition p) {
  if (ev) ev->ev.x = p.x, ev->ev.y = p.y;
}

GHOSTTY_API int32_t ghostty_focus_encode(int32_t event, uint8_t* buf, size_t cap, size_t* out_len) {
  // Other event numbers are refused, because the choice below would send them as a loss of focus.
  if (!out_len || (event != GHOSTTY_FOCUS_GAINED && event != GHOSTTY_FOCUS_LOST)) return GHOSTTY_INVALID_VALUE;
  *out_len = 3;
  if (cap < 3 || !buf) return GHOSTTY_OUT_OF_SPACE;
  memcpy(buf, event == GHOSTTY_FOCUS_GAINED ? "\x1b[I" : "\x1b[O", 3);
  return GHOSTTY_SUCCESS;
}

// ---- paste ----------------------------------------------------------------------------------------------

GHOSTTY_API bool ghostty_paste_is_safe(const uint8_t* text, size_t len) {
  if (!text) return true;
  std::string_view s(reinterpret_cast<const char*>(text), len);
  // A line break acts like Enter when it is typed into a shell, and ESC [201~ marks the end of a
  // bracketed paste, so text holding any of them answers false: "ls" gives true, "ls" with a
  // newline gives false.
  return s.find('\n') == std::string_view::npos && s.find('\r') == std::string_view::npos &&
         s.find("\x1b[201~") == std::string_view::npos;
}

GHOSTTY_API int32_t ghostty_paste_encode(const uint8_t* text, size_t len, bool bracketed, uint8_t* out, size_t cap, size_t* out_len) {
  // Null text is accepted with a length of 0, which encodes an empty paste.
  if (!out_len || (!text && len)) return GHOSTTY_INVALID_VALUE;
  std::string s;
  // The 12 covers the two bracketing markers of 6 bytes each: 3 bytes of text come to at most 15,
  // and nothing is added without brackets.
  s.reserve(len + 12);
  if (bracketed) s += "\x1b[200~";
  for (size_t i = 0; i < len; ++i) {
    uint8_t b = text[i];
    // Inside brackets an ESC could end the paste early; without them a newline is typed as
    // Enter would, so both stay plain.
    if (bracketed && b == 0x1B) continue;
    if (!bracketed && b == '\n') b = '\r';
    // With the ESC bytes dropped, an end marker inside the text arrives as the plain characters
    // [201~. Unbracketed, "a", newline, "b" goes out as "a", carriage return, "b".
    s += char(b);
  }
  if (bracketed) s += "\x1b[201~";
  *out_len = s.size();
  if (s.size() > cap) return GHOSTTY_OUT_OF_SPACE;
  if (!s.empty()) memcpy(out, s.data(), s.size());
  return GHOSTTY_SUCCESS;
}

// ---- selection gestures -----------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_selection_gesture_new(const GhosttyAllocator*, GhosttySelectionGesture* out) { return make(out); }
GHOSTTY_API void ghostty_selection_gesture_free(GhosttySelectionGesture g) { delete g; }
GHOSTTY_API void ghostty_selection_gesture_reset(GhosttySelectionGesture g) { if (g) g->g.reset(); }

GHOSTTY_API int32_t ghostty_selection_gesture_get(GhosttySelectionGesture g, int32_t data, void* out) {
  if (!g || !out) return GHOSTTY_INVALID_VALUE;
  switch (data) {
    case GHOSTTY_SELECTION_GESTURE_DATA_CLICKS: *static_cast<uint32_t*>(out) = g->g.clicks; return 0;
    case GHOSTTY_SELECTION_GESTURE_DATA_DRAGGED: *static_cast<bool*>(out) = g->g.dragged; return 0;
    case GHOSTTY_SELECTION_GESTURE_DATA_AUTOSCROLL: *static_cast<int32_t*>(out) = g->g.autoscroll; return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_selection_gesture_event_new(const GhosttyAllocator*, int32_t type, GhosttySelectionGestureEvent* out) {
  // The range test depends on PRESS being the lowest and TICK the highest of the type constants,
  // so a new type has to be numbered between them or the test widened.
  if (type < GHOSTTY_SELECTION_GESTURE_PRESS || type > GHOSTTY_SELECTION_GESTURE_TICK) return GHOSTTY_INVALID_VALUE;
  int32_t rc = make(out);
  // The type is fixed here, as ghostty_selection_gesture_event_set has no option for it. It is
  // written only after success, because otherwise *out holds no new object.
  if (rc == 0) (*out)->ev.type = type;
  return rc;
}
GHOSTTY_API void ghostty_selection_gesture_event_free(GhosttySelectionGestureEvent ev) { delete ev; }

GHOSTTY_API int32_t ghostty_selection_gesture_event_set(GhosttySelectionGestureEvent e, int32_t option, const void* v) {
  if (!e) return GHOSTTY_INVALID_VALUE;
  GestureEvent& ev = e->ev;
  switch (option) {
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GRID_REF:
      if (!v) {
        ev.ref.reset();
        return 0;
      } else {
        auto* r = static_cast<const GhosttyGridRef*>(v);
        // An event is not tied to a terminal until it is used, so the owner has to be looked up
        // from the reference itself.
        Terminal* t = ownerOf(r);
        auto p = t ? pinOf(*t, r) : std::nullopt;
        if (!p) {
          // A reference that fails to resolve also drops the one set before, so an event that is
          // reused cannot act on an old position after the error.
          ev.ref.reset();
          return GHOSTTY_INVALID_VALUE;
        }
        ev.ref = *p;
        return 0;
      }
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POSITION: {
      if (!v) return GHOSTTY_INVALID_VALUE;
      auto* p = static_cast<const GhosttySurfacePosition*>(v);
      ev.x = p->x, ev.y = p->y;
      return 0;
    }
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_DISTANCE: if (!v) return GHOSTTY_INVALID_VALUE; ev.distance = *static_cast<const double*>(v); return 0;
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_TIME: if (!v) return GHOSTTY_INVALID_VALUE; ev.time = *static_cast<const uint64_t*>(v); return 0;
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_INTERVAL: if (!v) return GHOSTTY_INVALID_VALUE; ev.interval = *static_cast<const uint64_t*>(v); return 0;
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_RECTANGLE: if (!v) return GHOSTTY_INVALID_VALUE; ev.rectangle = *static_cast<const bool*>(v); return 0;
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GEOMETRY: if (!v) return GHOSTTY_INVALID_VALUE; ev.geometry = *static_cast<const GhosttySelectionGestureGeometry*>(v); return 0;
    case GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POINT: {
      if (!v) {
        // Only the flag is cleared. px and py keep their last values and mean something only while
        // has_point is true.
        ev.has_point = false;
        return 0;
      }
      auto* p = static_cast<const GhosttyPointCoordinate*>(v);
      ev.has_point = true;
      ev.px = p->x, ev.py = p->y;
      return 0;
    }
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_selection_gesture_event(GhosttySelectionGesture g, GhosttyTerminal t, GhosttySelectionGestureEvent ev,
                                                   GhosttySelection* out) {
  if (!g || !t || !ev) return GHOSTTY_INVALID_VALUE;
  auto s = g->g.event(t->t, ev->ev);
  // Not every event yields a selection. That is told with its own code, and out is then left as it
  // was.
  if (!s) return GHOSTTY_NO_VALUE;
  if (out) *out = selOf(*s);
  return GHOSTTY_SUCCESS;
}

// ---- kitty graphics -------------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_kitty_graphics_get(GhosttyKittyGraphics k, int32_t data, void* out) {
  if (!k || !out) return GHOSTTY_INVALID_VALUE;
  switch (data) {
    case GHOSTTY_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR: {
      auto* it = static_cast<GhosttyKittyGraphicsPlacementIterator>(out);
      // Pruning comes before the list is taken, so that the iterator does not get entries that
      // prune removes. Placements that change afterwards show up only when the iterator is
      // requested again.
      images(k)->prune();
      it->list = images(k)->placements();
      it->i = -1;
      return 0;
    }
    case GHOSTTY_KITTY_GRAPHICS_DATA_BYTES: *static_cast<size_t*>(out) = images(k)->bytes(); return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API GhosttyKittyGraphicsImage ghostty_kitty_graphics_image(GhosttyKittyGraphics k, uint32_t id) {
  if (!k) return nullptr;
  // The handle is the stored image itself. const is cast away only to fit the handle type;
  // ghostty_kitty_graphics_image_get puts it back and only reads.
  return reinterpret_cast<GhosttyKittyGraphicsImage>(const_cast<KittyImage*>(images(k)->image(id)));
}

GHOSTTY_API int32_t ghostty_kitty_graphics_image_get(GhosttyKittyGraphicsImage h, int32_t data, void* out) {
  if (!h || !out) return GHOSTTY_INVALID_VALUE;
  auto* img = reinterpret_cast<const KittyImage*>(h);
  switch (data) {
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_ID: *static_cast<uint32_t*>(out) = img->id; return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_NUMBER: *static_cast<uint32_t*>(out) = img->number; return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_WIDTH: *static_cast<uint32_t*>(out) = img->width; return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_HEIGHT: *static_cast<uint32_t*>(out) = img->height; return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_FORMAT: *static_cast<int32_t*>(out) = img->format; return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_PTR:
      // An image without pixel data has no pointer to give, while its length is still answered,
      // with 0. The pointer returned otherwise is borrowed from the image.
      if (img->pixels.empty()) return GHOSTTY_NO_VALUE;
      *static_cast<const uint8_t**>(out) = reinterpret_cast<const uint8_t*>(img->pixels.data());
      return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_LEN: *static_cast<size_t*>(out) = img->pixels.size(); return 0;
    case GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_GENERATION: *static_cast<uint64_t*>(out) = img->generation; return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_kitty_graphics_placement_iterator_new(const GhosttyAllocator*, GhosttyKittyGraphicsPlacementIterator* out) {
  return make(out);
}
GHOSTTY_API void ghostty_kitty_graphics_placement_iterator_free(GhosttyKittyGraphicsPlacementIterator it) { delete it; }

GHOSTTY_API bool ghostty_kitty_graphics_placement_next(GhosttyKittyGraphicsPlacementIterator it) {
  // At the end the index stays on the last placement, unlike the row iterator, so the loop has to
  // stop on false: ghostty_kitty_graphics_placement_get would go on answering for that last one.
  if (!it || it->i + 1 >= int(it->list.size())) return false;
  ++it->i;
  return true;
}

GHOSTTY_API int32_t ghostty_kitty_graphics_placement_get(GhosttyKittyGraphicsPlacementIterator it, int32_t data, void* out) {
  if (!it || !out || it->i < 0 || it->i >= int(it->list.size())) return GHOSTTY_INVALID_VALUE;
  const KittyPlacement& p = it->list[size_t(it->i)];
  // Most fields are unsigned 32-bit numbers and go through here. The virtual flag is a bool and z
  // a signed number, so those two write their own types.
  auto u32 = [&](uint32_t v) { *static_cast<uint32_t*>(out) = v; return 0; };
  switch (data) {
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_IMAGE_ID: return u32(p.image_id);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_PLACEMENT_ID: return u32(p.id);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_VIRTUAL: *static_cast<bool*>(out) = p.is_virtual; return 0;
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_X_OFFSET: return u32(p.x_offset);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Y_OFFSET: return u32(p.y_offset);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_X: return u32(p.src_x);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_Y: return u32(p.src_y);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_WIDTH: return u32(p.src_w);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_HEIGHT: return u32(p.src_h);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_COLUMNS: return u32(p.cols);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_ROWS: return u32(p.rows);
    case GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Z: *static_cast<int32_t*>(out) = p.z; return 0;
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_kitty_graphics_placement_render_info(GhosttyKittyGraphicsPlacementIterator it, GhosttyKittyGraphicsImage img,
                                                                GhosttyTerminal t, GhosttyKittyGraphicsPlacementRenderInfo* out) {
  if (!it || !img || !t || !out || it->i < 0 || it->i >= int(it->list.size())) return GHOSTTY_INVALID_VALUE;
  KittyImages* k = t->t.images();
  GhosttyKittyGraphicsPlacementRenderInfo info{};
  // When there is nothing to compute for this placement, out keeps its contents. info is filled in
  // separately and then cut to the caller's struct size.
  if (!k->renderInfo(it->list[size_t(it->i)], *reinterpret_cast<const KittyImage*>(img), info)) return GHOSTTY_NO_VALUE;
  size_t n = std::min(out->size ? out->size : sizeof(info), sizeof(info));
  info.size = n;
  memcpy(out, &info, n);
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_sys_set(int32_t option, const void* value) {
  // The PNG decoder is the one setting that belongs to no terminal, so the call takes no handle.
  // value is the function pointer itself.
  if (option != GHOSTTY_SYS_OPT_DECODE_PNG) return GHOSTTY_INVALID_VALUE;
  setPngDecoder(reinterpret_cast<GhosttyDecodePngFn>(const_cast<void*>(value)));
  return GHOSTTY_SUCCESS;
}

// ---- grid references ------------------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_grid_ref_hyperlink_uri(const GhosttyGridRef* ref, uint8_t* buf, size_t cap, size_t* out_len) {
  Terminal* t = ownerOf(ref);
  auto p = t ? pinOf(*t, ref) : std::nullopt;
  if (!p || !out_len) return GHOSTTY_INVALID_VALUE;
  // The flag on the cell decides whether the row is asked for a link at all. A cell without one
  // reports length 0 and no value.
  const Hyperlink* h = cellLinked(p->row->cells[p->x]) ? p->row->link(p->x) : nullptr;
  if (!h) {
    *out_len = 0;
    return GHOSTTY_NO_VALUE;
  }
  *out_len = h->uri.size();
  // The required length is already stored at this point, so the caller can repeat the call with a
  // larger buffer. The URI is copied without a terminating zero.
  if (h->uri.size() > cap) return GHOSTTY_OUT_OF_SPACE;
  memcpy(buf, h->uri.data(), h->uri.size());
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_grid_ref_graphemes(const GhosttyGridRef* ref, uint32_t* buf, size_t cap, size_t* out_len) {
  Terminal* t = ownerOf(ref);
  auto p = t ? pinOf(*t, ref) : std::nullopt;
  if (!p || !out_len) return GHOSTTY_INVALID_VALUE;
  Cell c = p->row->cells[p->x];
  uint32_t cp = cellCp(c);
  // A codepoint of 0 is an empty cell, which is a success with length 0 rather than an error.
  if (cp == 0) {
    *out_len = 0;
    return GHOSTTY_SUCCESS;
  }
  std::span<const uint32_t> extra;
  if (cellTag(c) == GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME) extra = p->row->cps(p->x);
  // The base codepoint is always counted, so a plain letter gives 1 here, where the render state's
  // grapheme length gives 0 for it.
  size_t n = 1 + extra.size();
  *out_len = n;
  // A null buffer is answered like one that is too small, so it can be used to ask for the length.
  if (n > cap || !buf) return GHOSTTY_OUT_OF_SPACE;
  buf[0] = cp;
  std::copy(extra.begin(), extra.end(), buf + 1);
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_grid_ref_cell(const GhosttyGridRef* ref, GhosttyCell* out) {
  Terminal* t = ownerOf(ref);
  auto p = t ? pinOf(*t, ref) : std::nullopt;
  if (!p || !out) return GHOSTTY_INVALID_VALUE;
  *out = p->row->cells[p->x];
  return GHOSTTY_SUCCESS;
}

// ---- formatter -------------------------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_formatter_terminal_new(const GhosttyAllocator*, GhosttyFormatter* out, GhosttyTerminal t,
                                                  GhosttyFormatterTerminalOptions opts) {
  if (!out || !t) return GHOSTTY_INVALID_VALUE;
  FormatOptions o;
  o.vt = opts.emit == GHOSTTY_FORMATTER_VT;
  o.unwrap = opts.unwrap;
  o.trim = opts.trim;
  o.extra = opts.extra;
  // Without a selection the option stays unset. Unlike ghostty_terminal_selection_format_alloc,
  // this does not fall back to what is selected in the terminal.
  if (opts.selection) {
    o.selection = pinsOf(t->t, opts.selection);
    if (!o.selection) return GHOSTTY_INVALID_VALUE;
  }
  return make(out, &t->t, o);
}

GHOSTTY_API int32_t ghostty_formatter_format_alloc(GhosttyFormatter f, const GhosttyAllocator* alloc, uint8_t** out, size_t* out_len) {
  if (!f) return GHOSTTY_INVALID_VALUE;
  return copyOut(formatTerminal(*f->t, f->o), alloc, out, out_len);
}

GHOSTTY_API void ghostty_formatter_free(GhosttyFormatter f) { delete f; }

// ---- search ----------------------------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_search_new(GhosttySearch* out, GhosttyTerminal t) {
  if (!out || !t) return GHOSTTY_INVALID_VALUE;
  auto* s = new (std::nothrow) GhosttySearchImpl(t->t);
  if (!s) return GHOSTTY_OUT_OF_MEMORY;
  *out = s;
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API void ghostty_search_free(GhosttySearch s) { delete s; }

GHOSTTY_API int32_t ghostty_search_set(GhosttySearch s, int32_t option, const void* v) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  switch (option) {
    case GHOSTTY_SEARCH_OPT_TEXT: {
      if (!v) return GHOSTTY_INVALID_VALUE;
      auto str = *static_cast<const GhosttyString*>(v);
      // A search text of more than 4096 bytes is refused outright and not cut, so the search never
      // runs for a shortened text.
      if (str.len > 4096) return GHOSTTY_INVALID_VALUE;
      s->s.setText(std::string_view(reinterpret_cast<const char*>(str.ptr), str.ptr ? str.len : 0));
      return 0;
    }
    // Moving between matches needs no value, so v is ignored; the argument of select tells whether
    // to go backwards.
    case GHOSTTY_SEARCH_OPT_SELECT_NEXT: s->s.select(false); return 0;
    case GHOSTTY_SEARCH_OPT_SELECT_PREV: s->s.select(true); return 0;
    case GHOSTTY_SEARCH_OPT_SCROLL: return 0;  // the library never moves the viewport itself
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_search_get(GhosttySearch s, int32_t data, void* out) {
  if (!s || !out) return GHOSTTY_INVALID_VALUE;
  Search& se = s->s;
  Terminal& t = se.terminal();
  switch (data) {
    case GHOSTTY_SEARCH_DATA_STATUS: *static_cast<int32_t*>(out) = se.status(); return 0;
    case GHOSTTY_SEARCH_DATA_TEXT:
      *static_cast<GhosttyString*>(out) = {reinterpret_cast<const uint8_t*>(se.text().data()), se.text().size()};
      return 0;
    case GHOSTTY_SEARCH_DATA_TOTAL: *static_cast<size_t*>(out) = se.total(); return 0;
    case GHOSTTY_SEARCH_DATA_SELECTED:
      if (!se.selected()) return GHOSTTY_NO_VALUE;
      *static_cast<size_t*>(out) = *se.selected();
      return 0;
    case GHOSTTY_SEARCH_DATA_SELECTED_MATCH: {
      if (!se.selected()) return GHOSTTY_NO_VALUE;
      // The selected number is a position in the match list, so the two must be read together,
      // with no feed or tick in between.
      const Match& m = se.matches()[*se.selected()];
      // The rows under a match can change after it was found. A match with a stale end is withheld
      // instead of being returned as a reference that no longer resolves.
      if (!m.start.valid() || !m.end.valid()) return GHOSTTY_NO_VALUE;
      *static_cast<GhosttySelection*>(out) = selOf(SelectionPins{m.start, m.end, false});
      return 0;
    }
    case GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES: {
      auto* buf = static_cast<GhosttySelectionBuffer*>(out);
      // Both bounds are inclusive: a top of 90 with 24 rows gives a bottom of 113.
      int64_t top = int64_t(t.viewportTop()), bottom = top + t.rows() - 1;
      size_t n = 0;
      for (const Match& m : se.matches()) {
        int64_t a = t.pinIndex(m.start), b = t.pinIndex(m.end);
        // Keeps matches that touch the viewport even in part: for rows 90 to 113, a match on rows
        // 88 to 90 counts and one starting on row 114 does not. A negative index means that the
        // row has no place any more.
        if (a < 0 || b < 0 || b < top || a > bottom) continue;
        // Matches beyond the capacity are counted but not stored. len therefore ends up as the
        // number needed, and a first call with a capacity of 0 can be used to ask for it.
        if (n < buf->cap && buf->ptr) buf->ptr[n] = selOf(SelectionPins{m.start, m.end, false});
        ++n;
      }
      buf->len = n;
      // Even when the space runs out, the first cap entries have been filled and can be used,
      // provided that ptr was set.
      return n > buf->cap ? GHOSTTY_OUT_OF_SPACE : GHOSTTY_SUCCESS;
    }
    default: return GHOSTTY_INVALID_VALUE;
  }
}

GHOSTTY_API int32_t ghostty_search_feed(GhosttySearch s) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  s->s.feed();
  return GHOSTTY_SUCCESS;
}

GHOSTTY_API int32_t ghostty_search_tick(GhosttySearch s, int32_t* status) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  int st = s->s.tick();
  // The status is optional: the search advances by one tick whether or not the caller wants to
  // know the result.
  if (status) *status = st;
  return GHOSTTY_SUCCESS;
}

}  // extern "C"

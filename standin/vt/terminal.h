#pragma once

// The emulator: parser, screens, modes and the program-facing protocols.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/vt/cell.h"
#include "standin/vt/ghostty_vt.h"
#include "standin/vt/screen.h"

namespace standin::vt {

class KittyImages;

// Bounds on what one sequence can make the parser hold.
constexpr int kMaxParams = 32;
constexpr size_t kMaxOsc = 4u << 20;      // OSC strings (clipboard payloads are the big ones)
constexpr size_t kMaxDcs = 64u << 10;
constexpr size_t kMaxApc = 4u << 20;      // one kitty graphics chunk
constexpr size_t kMaxTitle = 4096;
constexpr size_t kTitleStack = 10;
constexpr uint32_t kMaxGrapheme = 32;     // codepoints in one cell

enum class PState : uint8_t {
  kGround, kEscape, kEscInter, kCsiEntry, kCsiParam, kCsiInter, kCsiIgnore,
  kDcsEntry, kDcsParam, kDcsInter, kDcsPass, kDcsIgnore, kOsc, kSosPmApc, kCount
};

// A point in a screen's storage: a row and a column; the row's generation tells whether the
// row is still the one the point was made for.
struct Pin {
  Row* row = nullptr;
  uint32_t gen = 0;
  uint16_t x = 0;
  bool valid() const { return row && row->gen == gen && row->where != Where::kFree; }
};

struct SelectionPins {
  Pin start, end;
  bool rectangle = false;
};

// Modes the emulator knows, by index into its mode table.
struct ModeInfo {
  uint16_t number;
  bool ansi;
  bool initial;
};

// The modes the emulator knows: number, ANSI or DEC, initial value.
inline constexpr ModeInfo kModes[] = {
    {4, true, false},    {20, true, false},   {1, false, false},    {3, false, false},
    {4, false, false},   {5, false, false},   {6, false, false},    {7, false, true},
    {8, false, true},    {9, false, false},   {12, false, false},   {25, false, true},
    {45, false, false},  {47, false, false},  {66, false, false},   {67, false, false},
    {69, false, false},  {1000, false, false}, {1002, false, false}, {1003, false, false},
    {1004, false, false}, {1005, false, false}, {1006, false, false}, {1007, false, false},
    {1015, false, false}, {1016, false, false}, {1035, false, false}, {1036, false, true},
    {1039, false, false}, {1047, false, false}, {1048, false, false}, {1049, false, false},
    {2004, false, false}, {2026, false, false}, {2027, false, false}, {2031, false, false},
    {2048, false, false}, {5522, false, false},
};
constexpr size_t kModeCount = std::size(kModes);

constexpr int modeIndex(uint16_t number, bool ansi) {
  for (size_t i = 0; i < kModeCount; ++i) {
    if (kModes[i].number == number && kModes[i].ansi == ansi) return int(i);
  }
  return -1;
}

class Terminal {
 public:
  // The most cells a screen may have: a 65535 x 65535 grid would ask for tens of GB, while
  // the largest real window holds a few hundred thousand cells.
  static constexpr size_t kMaxCells = size_t(1) << 21;
  static bool fits(uint16_t cols, uint16_t rows) {
    return size_t(std::max<uint16_t>(cols, 1)) * std::max<uint16_t>(rows, 1) <= kMaxCells;
  }

  Terminal(uint16_t cols, uint16_t rows);  // a size that does not fit is a caller's fault
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void write(const uint8_t* data, size_t len);
  // False (and nothing changes) when the size does not fit.
  bool resize(uint16_t cols, uint16_t rows, uint32_t cell_w, uint32_t cell_h);
  void fullReset();  // RIS

  // --- state readers ---
  uint16_t cols() const { return cols_; }
  uint16_t rows() const { return rows_; }
  uint32_t cellWidth() const { return cell_w_; }
  uint32_t cellHeight() const { return cell_h_; }
  Screen& screen() { return *cur_; }
  const Screen& screen() const { return *cur_; }
  Screen& primary() { return primary_; }
  Screen& alternate() { return alt_; }
  bool altActive() const { return cur_ == &alt_; }
  const std::string& title() const { return title_; }
  const std::string& pwd() const { return pwd_; }

  bool mode(uint16_t number, bool ansi = false) const {
    int i = modeIndex(number, ansi);
    return i >= 0 && modes_[size_t(i)];
  }
  // A mode known at compile time, for the hot paths.
  template <uint16_t N, bool Ansi = false>
  bool on() const {
    constexpr int i = modeIndex(N, Ansi);
    static_assert(i >= 0);
    return modes_[size_t(i)];
  }
  // 0 unknown, 1 set, 2 reset (DECRQM's values, less the permanent ones).
  int modeState(uint16_t number, bool ansi) const;
  void setMode(uint16_t number, bool ansi, bool on, bool from_stream);
  void setModeDefault(uint16_t number, bool ansi, bool on);

  // Scrollback and viewport.
  size_t historyRows() const { return cur_->history.size(); }
  uint64_t totalRows() const { return cur_->history.size() + rows_; }
  uint64_t viewportTop() const;  // index into history + active
  bool viewportAtBottom() const { return at_bottom_; }
  void scrollViewportTo(int64_t top);
  void scrollViewportBy(int64_t delta);
  void scrollViewportBottom();
  // Row by index into history + active of the current screen; null when out of range.
  Row* rowAt(uint64_t index) const {
    const Screen& s = *cur_;
    if (index < s.history.size()) return s.history[index];
    index -= s.history.size();
    return index < s.active.size() ? s.active[index] : nullptr;
  }
  Row* viewportRow(uint16_t y) const { return rowAt(viewportTop() + y); }
  // Index of a row of the current screen into history + active; -1 when not in it.
  int64_t indexOf(const Row* r) const;

  void setScrollbackLimit(size_t bytes);
  size_t scrollbackLimit() const { return scrollback_limit_; }

  // Colours.
  struct Colors {
    GhosttyColorRgb fg{0xff, 0xff, 0xff}, bg{0, 0, 0}, cursor{0xff, 0xff, 0xff};
    bool has_cursor = false;
    std::array<GhosttyColorRgb, 256> palette{};
  };
  const Colors& colors() const { return colors_; }
  const Colors& defaultColors() const { return defaults_; }
  void setDefaultFg(GhosttyColorRgb c);
  void setDefaultBg(GhosttyColorRgb c);
  void setDefaultCursor(const GhosttyColorRgb* c);
  void setDefaultPalette(const GhosttyColorRgb* p);
  uint64_t colorsVersion() const { return colors_version_; }

  // Cursor look.
  int cursorStyle() const { return cursor_style_; }
  bool cursorBlink() const { return cursor_blink_; }
  bool cursorVisible() const { return mode(25); }
  void setDefaultCursorStyle(int style) { default_cursor_style_ = style; if (!cursor_style_set_) cursor_style_ = style; }
  void setDefaultCursorBlink(bool b) { default_cursor_blink_ = b; if (!cursor_style_set_) cursor_blink_ = b; }
  bool cursorStyleSet() const { return cursor_style_set_; }
  int mouseShape() const { return mouse_shape_; }
  // The hyperlink text printed now gets, null when none.
  const Hyperlink* currentLink() const { return linking_ ? &link_ : nullptr; }
  bool modifyOtherKeys2() const { return modify_other_keys_ == 2; }
  int modifyOtherKeys() const { return modify_other_keys_; }

  // Margins and tabs.
  uint16_t scrollTop() const { return top_; }
  uint16_t scrollBottom() const { return bottom_; }
  uint16_t leftMargin() const { return left_; }
  uint16_t rightMargin() const { return right_; }
  const std::vector<bool>& tabstops() const { return tabs_; }

  // Selection, as pins into the current screen.
  const std::optional<SelectionPins>& selection() const { return selection_; }
  void setSelection(std::optional<SelectionPins> s);
  Pin pinAt(uint64_t index, uint16_t x) const;

  // Everything a render state copies is newer when this changes.
  uint64_t fullVersion() const { return full_version_; }
  uint64_t selectionVersion() const { return selection_version_; }
  uint64_t contentVersion() const { return version_counter_ + (full_version_ << 40) + cur_->pushed; }

  // --- effects ---
  struct Callbacks {
    void* userdata = nullptr;
    GhosttyWritePtyFn write_pty = nullptr;
    GhosttyBellFn bell = nullptr;
    GhosttyTitleChangedFn title_changed = nullptr;
    GhosttyPwdChangedFn pwd_changed = nullptr;
    GhosttyRenderHoldFn render_hold = nullptr;
    GhosttyClipboardWriteFn clipboard_write = nullptr;
    GhosttyClipboardReadFn clipboard_read = nullptr;
    GhosttySizeReportFn size_report = nullptr;
    GhosttyColorSchemeFn color_scheme = nullptr;
    GhosttyDeviceAttributesFn device_attributes = nullptr;
    GhosttyDesktopNotificationFn notification = nullptr;
    GhosttyProgressReportFn progress = nullptr;
  };
  Callbacks cb;
  GhosttyTerminal handle = nullptr;  // what callbacks receive
  std::string terminfo_name = "xterm-256color";
  bool resize_pull_back = true;

  // Bytes back to the program.
  void reply(std::string_view bytes);

  // Paste announcement for programs that read pastes themselves (mode 5522).
  bool announcePaste(const GhosttyPaste& p);

  KittyImages* images() { return images_.get(); }
  bool ownsRow(const Row* r) const { return pool_.owns(r); }
  size_t spareRowBytes() const { return pool_.spareBytes(); }
  void setImageLimit(uint64_t bytes);

  // Every row drops the styles and links its cells no longer use.
  void compact();

  // Position of a pin in the current screen (index into history + active), -1 when lost.
  int64_t pinIndex(const Pin& p) const { return p.valid() ? indexOf(p.row) : -1; }

  // Marks a row as changed.
  void touch(Row* r) {
    r->version = ++version_counter_;
    if (r->where == Where::kHistory) primary_.text.touched(r->seq);
  }

  // Used by the formatter to rebuild charsets and keyboard state.
  uint8_t kittyFlags() const { return cur_->kittyFlags(); }

  // The announced paste a granted read may take.
  std::vector<std::string> announced_mimes;

 private:
  friend class Parser;
  friend struct TerminalTestAccess;

  // Parser.
  void parse(const uint8_t* p, const uint8_t* end);
  void printAscii(const uint8_t* p, size_t n);
  void printCp(uint32_t cp);
  void decodeUtf8(uint8_t b);
  const uint8_t* printUtf8(const uint8_t* p, const uint8_t* end);
  bool wholeCsi(const uint8_t*& p, const uint8_t* end);
  void execute(uint8_t c);
  void escDispatch(uint8_t final);
  void csiDispatch(uint8_t final);
  void oscDispatch();
  void dcsDispatch();
  void apcDispatch();
  void c1(uint8_t c);
  void clearSeq();

  // Screen operations.
  Cell blank() const;     // an erased cell in the current background
  Row* newRow();
  void freeRow(Row* r);
  // Counts from the stream are full-width ints, clamped to the size they meet.
  void scrollUp(uint16_t top, uint16_t bottom, int n);  // inside the region
  void scrollDown(uint16_t top, uint16_t bottom, int n);
  void splitAtMargins(uint16_t top, uint16_t bottom);
  // Ends a row's soft wrap, and with it the spacer head at its end.
  static void unwrap(Row* r) {
    r->wrap = false;
    if (!r->cells.empty() && cellWide(r->cells.back()) == GHOSTTY_CELL_WIDE_SPACER_HEAD) r->cells.back() = 0;
  }
  void pushHistory(Screen& s, Row* r);
  void trimHistory(Screen& s);
  void index();
  void reverseIndex();
  void newline();
  void carriageReturn();
  void backspace();
  void tab(int n);
  void backTab(int n);
  void moveTo(int x, int y);  // honours origin mode
  void clampCursor();
  void eraseCells(Row* r, uint16_t from, uint16_t to, bool selective);
  void eraseDisplay(int mode, bool selective);
  void eraseLine(int mode, bool selective);
  void insertChars(int n);
  void deleteChars(int n);
  void eraseChars(int n);
  void insertLines(int n);
  void deleteLines(int n);
  void repeatLast(int n);
  // Breaks a wide pair that a write at x cuts.
  void fixWideAt(Row* r, uint16_t x) {
    if (x < r->cells.size() && cellWide(r->cells[x]) != GHOSTTY_CELL_WIDE_NARROW) breakWide(r, x);
  }
  void breakWide(Row* r, uint16_t x);
  void splitWide(Row* r, uint16_t x);  // erase the wide character whose tail is at x
  void wrapLine();                      // soft wrap: on to the next line's first column
  void saveCursor();
  void restoreCursor();
  void keepPendingOverText();
  void switchScreen(bool alt, bool save_cursor, bool clear);
  void decaln();
  void softReset();
  void resetTabs();
  void setStyle(const Style& s);
  void sgr();
  // False, changing nothing, for margins that enclose no more than one row or column.
  bool applyMargins(int top, int bottom);
  bool applyLeftRight(int left, int right);
  void reflow(uint16_t cols);
  void resizeRows(Screen& s, uint16_t rows, bool primary);
  void resizeCols(Screen& s, uint16_t cols);
  void fullDirty() { ++full_version_; }

  // Reports and protocols.
  void deviceAttributes(int kind);
  void deviceStatus(bool dec);
  void requestMode(bool dec);
  void windowOp();
  void kittyKeyboard(uint8_t prefix);
  void osc52(std::string_view rest);
  void osc5522(std::string_view rest);
  void oscColor(int which, std::string_view rest);
  void oscPalette(std::string_view rest, bool reset);
  void oscHyperlink(std::string_view rest);
  void oscNotify(std::string_view rest);
  void decrqss(std::string_view req);
  void xtgettcap(std::string_view req);
  void colorReply(int number, int index, GhosttyColorRgb c);
  void sizeReport(int kind);
  void renderHold(bool held);

  uint16_t cols_, rows_;
  uint32_t cell_w_ = 1, cell_h_ = 1;
  RowPool pool_;
  Screen primary_, alt_;
  Screen* cur_ = &primary_;
  // The hyperlink printed text gets, and the ids the cursor's style and link have in the row
  // written last (valid while the row's epoch and the values are unchanged).
  Hyperlink link_;
  bool linking_ = false;
  struct IdCache {
    const Row* row = nullptr;
    uint32_t epoch = 0;
    uint16_t id = 0;
    Style style;
    uint64_t seq = 0;
  };
  uint64_t link_seq_ = 0;  // changes with every hyperlink the program starts
  IdCache style_cache_, link_cache_;
  uint16_t styleIdIn(Row* r, uint16_t from, uint16_t to);
  uint16_t linkIdIn(Row* r, uint16_t from, uint16_t to);
  uint16_t internStyle(Row* r, const Style& s, uint16_t from, uint16_t to);
  uint16_t internLink(Row* r, const Hyperlink& l, uint16_t from, uint16_t to);
  // Copies a cell with its cluster, style and link from one row to another.
  void copyCell(Row* dst, uint16_t x, const Row* src, uint16_t sx);

  std::array<bool, kModeCount> modes_{}, mode_defaults_{};

  uint16_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  std::vector<bool> tabs_;

  std::string title_, pwd_;
  std::vector<std::string> title_stack_;
  Colors colors_, defaults_;
  // Colours the program set itself: a new default does not replace them until the program
  // resets them.
  struct ProgramColors {
    bool fg = false, bg = false, cursor = false;
    std::bitset<256> palette;
  } program_;
  uint64_t colors_version_ = 1;
  int cursor_style_ = GHOSTTY_CURSOR_STYLE_BLOCK, default_cursor_style_ = GHOSTTY_CURSOR_STYLE_BLOCK;
  bool cursor_blink_ = true, default_cursor_blink_ = true, cursor_style_set_ = false;
  int mouse_shape_ = 0;
  int modify_other_keys_ = 0;

  size_t scrollback_limit_ = 10u << 20;
  bool at_bottom_ = true;
  uint64_t view_seq_ = 0;  // scrollback push order of the viewport's top row when not at bottom

  std::optional<SelectionPins> selection_;
  uint64_t version_counter_ = 0, full_version_ = 1, selection_version_ = 1;

  std::unique_ptr<KittyImages> images_;

  // Printing state.
  uint32_t last_cp_ = 0;           // for REP
  Row* last_row_ = nullptr;        // the cell the next combining character joins
  uint16_t last_x_ = 0;
  uint16_t grapheme_state_ = 0;
  bool last_valid_ = false;

  // Parser state.
  PState state_ = PState::kGround;
  uint32_t utf8_cp_ = 0;
  uint8_t utf8_need_ = 0, utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
  int32_t params_[kMaxParams];
  bool sub_[kMaxParams];  // the parameter follows a colon
  int nparams_ = 0;
  bool param_started_ = false;
  bool params_overflow_ = false;
  uint8_t prefix_ = 0;  // private marker ? > < =
  uint8_t inter_[2];
  int ninter_ = 0;
  bool inter_overflow_ = false;
  std::string str_;     // OSC, DCS or APC payload
  bool str_overflow_ = false;
  bool str_esc_ = false;  // an ESC arrived inside a string: a backslash ends it
  uint8_t string_kind_ = 0;  // ']' OSC, 'P' DCS, '_' APC, 'X' or '^' ignored
  uint8_t dcs_final_ = 0;
  bool osc_bel_ = false;  // the string ended with BEL (replies end the same way)

  // A kitty clipboard write in progress: its parts by type.
  std::vector<std::pair<std::string, std::string>> pending_write_;
  size_t pending_write_bytes_ = 0;
  bool writing_ = false;
};

// The name OSC 22 gives a pointer shape, null for an unknown one.
const char* mouseShapeName(int shape);

// The emulator behind a handle of the C interface.
Terminal* terminalOf(GhosttyTerminal h);

}  // namespace standin::vt

// The render state: updates, row iteration and the decoding of packed cells and styles.

#include "vexa/plugins/terminal/internal/vt/render.h"

#include <fmt/format.h>

#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal::vt {
namespace {

// Reads the library's render state and turns its packed rows and styles into plain records. An
// update comes first, then Rows, NextRow for each row, and RowCells before CellStyle or
// CellGraphemes, because RowCells is what points cells_ at the current row. The iterator, the cell
// handle and the raw_ buffer are reused from row to row. A getter whose library call fails answers
// with a default value instead of an error.
RGB ours(GhosttyColorRgb c) { return {c.r, c.g, c.b}; }

// A tag that is neither palette nor RGB leaves Kind at 0, the default colour, which appendColor
// then writes as nothing.
Color colorOf(const GhosttyStyleColor& c) {
  Color out;
  if (c.tag == GHOSTTY_STYLE_COLOR_PALETTE) {
    out.Kind = 1;
    out.Index = c.value.palette;
  } else if (c.tag == GHOSTTY_STYLE_COLOR_RGB) {
    out.Kind = 2;
    out.RGB = ours(c.value.rgb);
  }
  return out;
}

// Uses the colon form of the colour parameters: palette 208 with prefix 38 becomes ;38:5:208, and
// RGB 30,30,46 with prefix 48 becomes ;48:2::30:30:46, where the empty slot is the colour space.
void appendColor(std::string& out, const char* prefix, const Color& c) {
  if (c.Kind == 1) {
    out += fmt::format(";{}:5:{}", prefix, c.Index);
  } else if (c.Kind == 2) {
    out += fmt::format(";{}:2::{}:{}:{}", prefix, c.RGB.R, c.RGB.G, c.RGB.B);
  }
}

}  // namespace

base::Result<std::unique_ptr<RenderState>> NewRenderState() {
  std::unique_ptr<RenderState> rs(new RenderState());
  // On an early error return the half-built object is destroyed, and its destructor's Free
  // releases the handles made so far and skips those still null.
  if (int32_t rc = lib.render_state_new(nullptr, &rs->state_); rc != 0) return base::Err(resultError(rc));
  if (int32_t rc = lib.render_state_row_iterator_new(nullptr, &rs->rows_); rc != 0) return base::Err(resultError(rc));
  if (int32_t rc = lib.render_state_row_cells_new(nullptr, &rs->cells_); rc != 0) return base::Err(resultError(rc));
  return rs;
}

void RenderState::Free() {
  if (cells_ != nullptr) lib.render_state_row_cells_free(cells_);
  if (rows_ != nullptr) lib.render_state_row_iterator_free(rows_);
  if (state_ != nullptr) lib.render_state_free(state_);
  // Nulling the handles lets Free run again, as it does when the destructor follows an explicit
  // call.
  cells_ = nullptr;
  rows_ = nullptr;
  state_ = nullptr;
  raw_ = {};
}

base::Status RenderState::BeginUpdate(Terminal& t) {
  return check(lib.render_state_begin_update(state_, t.handle()));
}

void RenderState::EndUpdate() { lib.render_state_end_update(state_); }

base::Status RenderState::Update(Terminal& t) {
  // TRY returns the error at once, so EndUpdate runs only after a begin step that succeeded.
  TRY(BeginUpdate(t));
  EndUpdate();
  return base::Ok();
}

void RenderState::Clean() { lib.render_state_clean(state_); }

vt::Dirty RenderState::Dirty() {
  int32_t d = 0;
  if (lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_DIRTY, &d) != 0) return 0;
  return d;
}

std::pair<int, int> RenderState::Size() {
  uint16_t c = 0, r = 0;
  if (lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_COLS, &c) != 0) c = 0;
  if (lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_ROWS, &r) != 0) r = 0;
  return {c, r};
}

vt::Colors RenderState::Colors() {
  GhosttyRenderStateColors c{};
  // The library reads the struct's size from this field, so it has to be set before the call; the
  // other sized structs here follow the same rule.
  c.size = sizeof c;
  vt::Colors out;
  if (lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_COLORS, &c) != 0) return out;
  out.Background = ours(c.background);
  out.Foreground = ours(c.foreground);
  out.Cursor = ours(c.cursor);
  out.HasCursor = c.cursor_has_value;
  for (int i = 0; i < 256; ++i) out.Palette[i] = ours(c.palette[i]);
  return out;
}

vt::Cursor RenderState::Cursor() {
  GhosttyRenderStateCursor c{};
  c.size = sizeof c;
  vt::Cursor out;
  // On failure InView stays false, which tells the caller to ignore X and Y.
  if (lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_CURSOR, &c) != 0) return out;
  out.InView = c.viewport_has_value;
  out.X = c.viewport_x;
  out.Y = c.viewport_y;
  out.WideTail = c.wide_tail;
  out.Visible = c.visible;
  out.Blinking = c.blinking;
  out.Password = c.password_input;
  out.Style = c.visual_style;
  return out;
}

// Passes the iterator handle itself, not its address: the library sets up the existing iterator on
// the current state. Call it again after an update or to walk the rows a second time.
void RenderState::Rows() { lib.render_state_get(state_, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, rows_); }

bool RenderState::NextRow() { return lib.render_state_row_iterator_next(rows_); }

bool RenderState::RowDirty() {
  bool d = false;
  if (lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY, &d) != 0) return false;
  return d;
}

bool RenderState::RowWrapped() {
  GhosttyRow raw = 0;
  // Two steps: the iterator yields the packed row value, and the wrap flag is then read out of
  // that value.
  if (lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_RAW, &raw) != 0) return false;
  bool wrap = false;
  if (lib.row_get(raw, GHOSTTY_ROW_DATA_WRAP, &wrap) != 0) return false;
  return wrap;
}

vt::RowID RenderState::RowID() {
  GhosttyRenderStateRowId id{};
  if (lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_ROW_ID, &id) != 0) return {};
  return {id.bits[0], id.bits[1]};
}

bool RenderState::RowSelection(int& start, int& end) {
  GhosttyRenderStateRowSelection s{};
  s.size = sizeof s;
  // Cleared before the read, so a row without a selection leaves 0 and 0 in the caller's
  // variables; only the return value tells that apart from a selection of column 0.
  start = end = 0;
  if (lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_SELECTION, &s) != 0) return false;
  start = s.start_x;
  end = s.end_x;
  return true;
}

const std::vector<Cell>& RenderState::RowCells() {
  raw_.clear();
  GhosttyCellsView v{};
  if (lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_PACKED_CELLS, &v) != 0 || v.ptr == nullptr) {
    return raw_;
  }
  decodeCells(v.ptr, v.len, raw_);
  // Points cells_ at this row for CellStyle and CellGraphemes. The early return above skips it, so
  // after an empty list cells_ has not moved here.
  lib.render_state_row_get(rows_, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, cells_);
  return raw_;
}

vt::Style RenderState::CellStyle(int x) {
  if (lib.render_state_row_cells_select(cells_, static_cast<uint16_t>(x)) != 0) return {};
  GhosttyStyle s{};
  s.size = sizeof s;
  if (lib.render_state_row_cells_get(cells_, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &s) != 0) return {};
  return styleOf(s);
}

// Appends to buf without clearing it, so a caller that reuses the buffer clears it between cells.
// A failure or a count of 0 leaves buf as it was.
void RenderState::CellGraphemes(int x, std::vector<char32_t>& buf) {
  if (lib.render_state_row_cells_select(cells_, static_cast<uint16_t>(x)) != 0) return;
  uint32_t n = 0;
  if (lib.render_state_row_cells_get(cells_, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n) != 0 || n == 0) {
    return;
  }
  // The read of the codepoints takes no length, so the buffer must already have the size reported
  // by the call before it.
  std::vector<uint32_t> cps(n);
  if (lib.render_state_row_cells_get(cells_, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, cps.data()) != 0) {
    return;
  }
  for (uint32_t c : cps) buf.push_back(static_cast<char32_t>(c));
}

// Appends to out, which is why RowCells empties raw_ first. The bit positions come from cellBits,
// so that table must be filled in before cells are decoded.
void decodeCells(const GhosttyCell* cells, size_t n, std::vector<Cell>& out) {
  const CellBits& b = cellBits;
  for (size_t i = 0; i < n; ++i) {
    uint64_t w = cells[i];
    Cell c;
    // The tag decides which content fields of the word have a meaning. Background-only cells
    // therefore keep Codepoint 0, and text cells keep HasBackground false even if their style has
    // a background.
    switch (field(w, b.tag)) {
      case GHOSTTY_CELL_CONTENT_CODEPOINT:
      case GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME:
        c.Codepoint = static_cast<int32_t>(field(w, b.codepoint));
        c.Grapheme = field(w, b.tag) == GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME;
        break;
      case GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE:
        // The index goes into R and is no real colour until looked up: palette entry 4 gives {4,
        // 0, 0} with Palette set.
        c.Background.R = static_cast<uint8_t>(field(w, b.paletteIndex));
        c.HasBackground = true;
        c.Palette = true;
        break;
      case GHOSTTY_CELL_CONTENT_BG_COLOR_RGB:
        c.Background = {static_cast<uint8_t>(field(w, b.r)), static_cast<uint8_t>(field(w, b.g)),
                        static_cast<uint8_t>(field(w, b.b))};
        c.HasBackground = true;
        break;
      default:
        break;
    }
    // Style, width and hyperlink are read for every kind of content.
    c.Style = static_cast<uint16_t>(field(w, b.style));
    c.Wide = static_cast<uint8_t>(field(w, b.wide));
    c.Hyperlink = field(w, b.hyperlink) != 0;
    out.push_back(c);
  }
}

vt::Style styleOf(const GhosttyStyle& s) {
  vt::Style out;
  out.FG = colorOf(s.fg_color);
  out.BG = colorOf(s.bg_color);
  out.UnderlineColor = colorOf(s.underline_color);
  out.Bold = s.bold;
  out.Italic = s.italic;
  out.Faint = s.faint;
  out.Blink = s.blink;
  out.Inverse = s.inverse;
  out.Invisible = s.invisible;
  out.Strikethrough = s.strikethrough;
  out.Overline = s.overline;
  out.Underline = s.underline;
  return out;
}

std::string Style::SGR() const {
  // The leading 0 resets everything, so attributes that are off need no code of their own and the
  // sequence works whatever style came before it.
  std::string p = "0";
  if (Bold) p += ";1";
  if (Faint) p += ";2";
  if (Italic) p += ";3";
  // A single underline uses the plain 4; other kinds need a subparameter, so curly (3) becomes
  // 4:3.
  if (Underline == 1) {
    p += ";4";
  } else if (Underline != 0) {
    p += fmt::format(";4:{}", Underline);
  }
  if (Blink) p += ";5";
  if (Inverse) p += ";7";
  if (Invisible) p += ";8";
  if (Strikethrough) p += ";9";
  if (Overline) p += ";53";
  appendColor(p, "38", FG);
  appendColor(p, "48", BG);
  appendColor(p, "58", UnderlineColor);
  return "\x1b[" + p + "m";
}

}  // namespace vexa::terminal::vt

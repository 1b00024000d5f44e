#pragma once

// The read side of the binding: the library's render state (its snapshot of the viewport),
// the packed cells of a row decoded into plain records, and cell styles with their SGR form.
// No locks here: the owner guards a render state, and an update's first step needs the
// emulator's lock while the second does not.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {

struct Cell {
  int32_t Codepoint = 0;  // 0 for an empty or background-only cell
  bool Grapheme = false;  // more codepoints belong to it (CellGraphemes)
  uint16_t Style = 0;     // style id; 0 is the default style
  uint8_t Wide = 0;       // 0 narrow, 1 wide, 2 spacer tail, 3 spacer head
  bool Hyperlink = false;
  RGB Background;         // with Palette, R holds the palette index
  bool HasBackground = false;
  bool Palette = false;
};

struct Color {
  uint8_t Kind = 0;  // 0 default, 1 palette, 2 direct
  uint8_t Index = 0;
  vt::RGB RGB;
  bool operator==(const Color&) const = default;
};

struct Style {
  Color FG, BG, UnderlineColor;
  bool Bold = false, Italic = false, Faint = false, Blink = false, Inverse = false, Invisible = false,
       Strikethrough = false, Overline = false;
  int Underline = 0;  // 0 none, 1 single, else the library's kind: 2 double, 3 curly, 4 dotted, 5 dashed
  bool operator==(const Style&) const = default;

  // The escape sequence that sets this style, starting from the default one.
  std::string SGR() const;
};

struct Colors {
  RGB Background, Foreground, Cursor;
  bool HasCursor = false;
  std::array<RGB, 256> Palette{};
};

// The cursor's shape in the render state: 0 bar, 1 block, 2 underline, 3 hollow block.
using CursorStyle = int;

struct Cursor {
  bool InView = false;  // without it X and Y mean nothing
  int X = 0, Y = 0;
  bool WideTail = false;
  bool Visible = false, Blinking = false, Password = false;
  CursorStyle Style = 0;
};

// Equal ids are the same row of the emulator's storage, also after it scrolled.
struct RowID {
  uint64_t a = 0, b = 0;
  bool operator==(const RowID&) const = default;
};

// How much changed since the last Clean: kDirtyFull means every row.
using Dirty = int32_t;
inline constexpr Dirty kDirtyFull = 2;

class RenderState {
 public:
  ~RenderState() { Free(); }
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

  void Free();
  // Copies what changed in the emulator; the caller holds the emulator's lock.
  base::Status BeginUpdate(Terminal& t);
  void EndUpdate();
  base::Status Update(Terminal& t);
  void Clean();

  vt::Dirty Dirty();
  std::pair<int, int> Size();
  vt::Colors Colors();
  vt::Cursor Cursor();

  // Row iteration, top to bottom: Rows, then NextRow before each row.
  void Rows();
  bool NextRow();
  bool RowDirty();
  bool RowWrapped();
  vt::RowID RowID();
  // The selected columns of the current row, both ends included.
  bool RowSelection(int& start, int& end);
  // The current row's cells; the list is this render state's own buffer, valid until the next
  // RowCells or Free.
  const std::vector<Cell>& RowCells();
  // Of the row last passed to RowCells.
  vt::Style CellStyle(int x);
  void CellGraphemes(int x, std::vector<char32_t>& buf);

 private:
  friend base::Result<std::unique_ptr<RenderState>> NewRenderState();
  RenderState() = default;

  GhosttyRenderState state_ = nullptr;
  GhosttyRenderStateRowIterator rows_ = nullptr;
  GhosttyRenderStateRowCells cells_ = nullptr;
  std::vector<Cell> raw_;
};

base::Result<std::unique_ptr<RenderState>> NewRenderState();

// Decodes packed cells with the loaded library's bit positions.
void decodeCells(const GhosttyCell* cells, size_t n, std::vector<Cell>& out);
// The library's style record as a Style.
vt::Style styleOf(const GhosttyStyle& s);

}  // namespace vexa::terminal::vt

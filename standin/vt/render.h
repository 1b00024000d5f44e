#pragma once

// The render state: a copy of the viewport taken under the terminal's lock, read afterwards
// without touching the terminal.

#include <cstdint>
#include <vector>

#include "standin/vt/cell.h"
#include "standin/vt/screen.h"

namespace standin::vt {

class Terminal;

struct RsRow {
  std::vector<Cell> cells;
  Clusters graphemes;
  std::vector<Style> styles;  // what the cells' style ids mean in this row
  uint64_t id = 0, version = 0;
  bool wrap = false, wrap_cont = false;
  bool dirty = true;
  int sel_start = -1, sel_end = -1;
};

class RenderState {
 public:
  void beginUpdate(const Terminal& t);
  void endUpdate() {}
  void clean();

  uint16_t cols = 0, rows = 0;
  std::vector<RsRow> row;
  int dirty = GHOSTTY_RENDER_STATE_DIRTY_FULL;
  GhosttyRenderStateColors colors{};
  GhosttyRenderStateCursor cursor{};

 private:
  const Terminal* term_ = nullptr;
  uint64_t full_version_ = 0, colors_version_ = 0;
  bool alt_ = false;
};

struct RowIterator {
  RenderState* rs = nullptr;
  int y = -1;
};

struct RowCells {
  RenderState* rs = nullptr;
  int y = -1;
  int x = -1;
};

GhosttyStyle toC(const Style& s);

}  // namespace standin::vt

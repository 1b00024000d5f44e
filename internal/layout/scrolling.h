#pragma once

// Scrolling columns: the windows of a workspace as columns on an endless horizontal strip,
// with a viewport that scrolls sideways to keep the focused column in view.

#include <map>
#include <vector>

#include "internal/layout/rect.h"

namespace kelvo::layout {

struct ScrollColumn {
  std::vector<int> window_ids;  // top to bottom
  double proportion = 0;        // share of the screen width; 0 or less: the strip's default
  int fixed_width = 0;          // cells; above 0 replaces the proportion
  int active = 0;               // index in window_ids

  void clampActive();
  bool operator==(const ScrollColumn&) const = default;
};

inline const std::vector<double> DefaultPresetWidths = {0.333, 0.5, 0.55, 0.667, 0.9, 1.0};

struct ScrollingLayout {
  std::vector<ScrollColumn> columns;
  int focused_col = 0;
  int viewport_x = 0;  // cells of the strip left of the screen
  double default_width = 0;
  std::vector<double> preset_widths;
  int gap = 0;
  double max_proportion = 0;  // used only in (0, 1], else 0.9
  int zoomed_col = -1;
  double zoom_proportion = 0;

  bool operator==(const ScrollingLayout&) const = default;

  double Ceiling() const;
  int MaxColumnWidth(int sw) const;
  int resolveWidthAt(int i, const ScrollColumn& col, int sw) const;
  int TotalStripWidth(int sw) const;
  int columnX(int i, int sw) const;
  void ClampViewport(int sw);
  void reveal(int sw, int margin);
  void EnsureFocusedVisible(int sw);
  void ScrollToFocusedColumn(int sw);
  std::map<int, Rect> ComputePositions(int sw, int usable_height, int top) const;

  bool HasWindow(int id) const;
  bool FocusColumnContaining(int id);
  void AddColumn(int id);
  void ConsumeWindow();
  void ExpelWindow();
  void CycleWidth();
  void MaximizeColumn();
  void FocusLeft();
  void FocusRight();
  void MoveColumnLeft();
  void MoveColumnRight();
  int GetFocusedWindowID();

 private:
  bool focusValid() const {
    return focused_col >= 0 && static_cast<size_t>(focused_col) < columns.size();
  }
};

ScrollingLayout NewScrollingLayout();

}  // namespace kelvo::layout

#pragma once

// Scrolling columns: the windows of a workspace as columns on an endless horizontal strip,
// with a viewport that scrolls sideways to keep the focused column in view.

#include <array>
#include <map>
#include <vector>

#include "internal/layout/rect.h"

namespace kelvo::layout {

struct ScrollColumn {
  std::vector<int> WindowIDs;  // top to bottom
  double Proportion = 0;       // share of the screen width; 0 or less: the strip's default
  int FixedWidth = 0;          // cells; above 0 replaces the proportion
  int Active = 0;              // index in WindowIDs

  void clampActive();
  bool operator==(const ScrollColumn&) const = default;
};

// Constant-initialised, so strips made during static initialisation see it filled.
inline constexpr std::array<double, 6> DefaultPresetWidths = {0.333, 0.5, 0.55, 0.667, 0.9, 1.0};

struct ScrollingLayout {
  std::vector<ScrollColumn> Columns;
  int FocusedCol = 0;
  int ViewportX = 0;  // cells of the strip left of the screen
  double DefaultWidth = 0;
  std::vector<double> PresetWidths;
  int Gap = 0;
  double MaxProportion = 0;  // used only in (0, 1], else 0.9
  int ZoomedCol = -1;
  double ZoomProportion = 0;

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
    return FocusedCol >= 0 && static_cast<size_t>(FocusedCol) < Columns.size();
  }
};

ScrollingLayout NewScrollingLayout();

}  // namespace kelvo::layout

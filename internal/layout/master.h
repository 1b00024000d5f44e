#pragma once

// Master-stack tiling: masters share one area, the stack another, divided by a ratio; plus
// the span dividers that share a length among several windows.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kelvo::layout {

struct span {
  int Pos = 0;
  int Size = 0;
  bool operator==(const span&) const = default;
};

struct TileLayout {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TileLayout&) const = default;
};

// Per-window weights; a list counts only when it has one finite weight above 0 per thing
// it weighs, else the things are shared evenly.
struct MasterSplits {
  std::vector<double> Masters;
  std::vector<double> Stack;
  std::vector<double> Rows;
  std::vector<double> Cells;

  bool IsZero() const;
  bool Equal(const MasterSplits& o) const;
  MasterSplits Clone() const { return *this; }
};
BASE_JSON_FIELDS(MasterSplits, (Masters, "masters", omitempty), (Stack, "stack", omitempty),
                 (Rows, "rows", omitempty), (Cells, "cells", omitempty))

struct MasterParams {
  std::string Position;
  int Count = 0;
  double Ratio = 0;
  double StackRatio = 0;
  bool Grid = false;
  int Gap = 0;
  MasterSplits Splits;
};

inline constexpr std::array<std::string_view, 5> MasterPositions = {"left", "right", "top",
                                                                    "bottom", "center"};
inline constexpr double MinSplitRatio = 0.1;
inline constexpr double MaxSplitRatio = 0.9;

struct masterShape {
  bool grid = false;
  std::string position;
  int masters = 0;
  int stack = 0;
  bool operator==(const masterShape&) const = default;
};

// Tiles in window order; X is relative to the area's left column, Y already includes top.
std::vector<TileLayout> CalculateMasterLayout(int n, int w, int h, int top, const MasterParams& p);
masterShape resolveMasterShape(int n, int w, int h, const MasterParams& p);

struct threeSpans {
  span left, middle, right;
};
threeSpans splitThree(int origin, int total, double ratio, int gap);
std::vector<TileLayout> gridLayout(int n, int w, int h, int top, int gap,
                                   const MasterSplits& splits);
std::vector<span> spans(int origin, int total, int n, int gap);
std::vector<span> weightedSpans(int origin, int total, int n, const std::vector<double>& weights,
                                int gap);

bool IsMasterPosition(std::string_view pos);
std::string ValidMasterPosition(std::string_view pos);
inline bool MasterStackSideBySide(int width, int height) {
  return static_cast<long long>(width) >= 2LL * height;
}
bool alongX(std::string_view position);
double clampSplitRatio(double ratio);

struct ratioSplit {
  int avail = 0;
  int near = 0;
};
ratioSplit splitByRatio(int origin, int total, double ratio, int gap);
inline int gridColumns(int n) { return n > 6 ? 3 : 2; }

}  // namespace kelvo::layout

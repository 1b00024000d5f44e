#pragma once

// The client's arrangement engine: the modes, the layout defaults of the configuration, the
// work-area grid, what is read of a workspace's layout state and tree, and the pane
// rectangles the window shows.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"
#include "internal/layout/bsp.h"
#include "internal/layout/master.h"
#include "internal/layout/rect.h"
#include "internal/layout/scrolling.h"
#include "internal/layout/snap.h"

namespace dravo::client {

namespace layout = kelvo::layout;
using layout::Rect;

// True for the tiled modes other than "bsp"; any other stored tiled mode counts as "bsp".
bool validMode(std::string_view m);

// The layout settings the engine reads, resolved from the "appearance" keys.
struct Settings {
  std::string TilingScheme;
  int64_t MasterRatioPercent = 0;
  std::string MasterPosition;
  int64_t MasterCount = 0;
  bool MasterNoGrid = false;
  int64_t ScrollColumnWidth = 0;
  int64_t ScrollColumnMax = 0;
  std::vector<double> ScrollColumnPresets;
};

struct layoutConf {
  Settings set;
  bool tiled = false;
  std::string layout;
  std::string path;
  std::chrono::system_clock::time_point modTime{};
};

// The layout defaults, reloaded when the configuration file's path or time changes.
layoutConf loadLayoutConf();
// Replaces the cached defaults (tests; the next file change reloads them).
void setLayoutConfForTest(const layoutConf& c);

struct boxRect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool operator==(const boxRect&) const = default;
};
BASE_JSON_FIELDS(boxRect, (X, "x"), (Y, "y"), (W, "w"), (H, "h"))

struct masterState {
  std::string Position;
  int Count = 0;
  bool NoGrid = false;
  double Ratio = 0;
  double StackRatio = 0;
  layout::MasterSplits Splits;
};
BASE_JSON_FIELDS(masterState, (Position, "position"), (Count, "count"), (NoGrid, "no_grid"),
                 (Ratio, "ratio"), (StackRatio, "stack_ratio"), (Splits, "splits"))

struct SerializedScrollColumn {
  std::vector<std::string> Windows;
  double Proportion = 0;
  int FixedWidth = 0;
  int Active = 0;
  bool operator==(const SerializedScrollColumn&) const = default;
};
BASE_JSON_FIELDS(SerializedScrollColumn, (Windows, "windows"),
                 (Proportion, "proportion", omitempty), (FixedWidth, "fixed_width", omitempty),
                 (Active, "active", omitempty))

struct scrollState {
  std::vector<SerializedScrollColumn> Columns;
  std::optional<int> ViewportX;
  int ColumnWidth = 0;
};
BASE_JSON_FIELDS(scrollState, (Columns, "columns"), (ViewportX, "viewport_x", omitempty),
                 (ColumnWidth, "column_width"))

struct layoutState {
  std::string Mode;
  bool Tiling = false;
  boxRect Box;
  int Gap = 0;
  masterState Master;
  scrollState Scroll;
  std::map<std::string, int> Z;
  std::vector<std::string> Unplaced;
};
BASE_JSON_FIELDS(layoutState, (Mode, "mode"), (Tiling, "tiling"), (Box, "box"), (Gap, "gap"),
                 (Master, "master"), (Scroll, "scroll"), (Z, "z"), (Unplaced, "unplaced"))

// The daemon's WindowRect.
struct WindowRect {
  std::string Window;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  std::optional<bool> Floating;
  bool operator==(const WindowRect&) const = default;
};
BASE_JSON_FIELDS(WindowRect, (Window, "window"), (X, "x"), (Y, "y"), (Width, "width"),
                 (Height, "height"), (Floating, "floating", omitempty))

// The daemon's tree record has the same keys as the tiling's stored form.
using sessionNode = layout::SerializedNode;
using sessionTreeRecord = layout::SerializedBSPTree;

struct treeInfo {
  int ws = 0;
  std::optional<sessionTreeRecord> tree;
  std::map<int, std::string> leaves;
  layoutState ls;
  Rect grid;
  bool useTree = false;
  bool tui = false;
  int numWS = 9;
  std::map<int, std::string> wsNames;
  std::vector<int> wsOrder;
  std::string zoomByTUI;

  std::string mode() const;
  std::string tiledMode() const;
  Rect bounds() const;
  struct bspResult {
    layout::BSPTree tree;
    std::map<int, std::string> leaves;
    std::map<std::string, int> nums;
  };
  bspResult bspTree() const;
  layout::MasterParams masterParams() const;
  struct stripResult {
    layout::ScrollingLayout sl;
    std::vector<std::string> ids;
    int screenWidth = 0;
  };
  stripResult strip(const std::vector<windowRow>& wins, std::string_view focus) const;
  proto::Arrange arrange(const std::vector<windowRow>& wins, std::string_view focus) const;
};

bool setGrid(int cols, int rows);
Rect currentGrid();

std::vector<windowRow> tiled(const std::vector<windowRow>& wins);
int number(std::map<int, std::string>& leaves, std::map<std::string, int>& nums,
           const std::string& id);
sessionNode toLayoutNode(const sessionNode& n);
sessionNode toSessionNode(const sessionNode& n);
std::optional<sessionTreeRecord> sessionTree(const layout::BSPTree* t);
std::vector<SerializedScrollColumn> columns(const layout::ScrollingLayout& sl,
                                            const std::vector<std::string>& ids);
std::optional<proto::MasterLine> masterLine(Rect m, Rect b, bool stack);

// The snap zones the "snap" operation accepts.
const std::map<std::string, layout::Snap, std::less<>>& snapNames();

// What settle would send for a session; absent when nothing needs writing back.
std::optional<base::json::Object> settleParams(const std::string& name, const treeInfo& ti,
                                               const std::vector<windowRow>& wins,
                                               std::string_view focus, const proto::Arrange& a);
// Makes the daemon's layout state catch up with what a rebuild computed, on a task of its
// own; the answer is dropped.
void settle(Client& c, const std::string& name, const treeInfo& ti,
            const std::vector<windowRow>& wins, std::string_view focus, const proto::Arrange& a);

}  // namespace dravo::client

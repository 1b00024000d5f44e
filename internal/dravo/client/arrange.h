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

#pragma once

// The mindmap: an indented outline under "mindmap" becomes one tree, drawn with its main
// branches to both sides of the root, or downwards as an indented list when that is narrower.

#include <any>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/diagrams/common/outline.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::mindmap {

// Children are held by id, the node's position in MindmapDb::nodes.
struct MindmapNode {
  int id = 0;
  std::string nodeId;
  int level = 0;
  std::string descr;
  int typ = 0;
  std::vector<int> children;
  bool isRoot = false;
  int section = 0;
  std::string class_;
  std::string icon;
};

class MindmapDb final : public common::OutlineDb {
 public:
  std::string title;
  std::vector<MindmapNode> nodes;
  int baseLevel = 0;
  std::vector<int> open;

  void AddNode(int level, const std::string& id, const std::string& descr, int type,
               const std::string* shapeData) override;
  void DecorateNode(const common::Decoration& decoration) override;
  int GetType(const std::string& start, const std::string& end) override;
};

inline const std::array<std::string_view, 7> SHAPES = {"", "rounded", "rect", "circle", "cloud", "bang", "hex"};

inline constexpr double GAP_X = 36;
inline constexpr double BRANCH_GAP_X = 52;
inline constexpr double GAP_Y = 8;
inline constexpr double GROUP_GAP = 18;
inline constexpr double BRANCH_GAP_Y = 28;
inline constexpr double INDENT = 28;
inline constexpr double ROW_GAP = 10;
inline constexpr double ICON_GAP = 6;
inline constexpr double TEXT_PAD = 6;
inline constexpr double PILL_PAD = 12;
inline constexpr double STEM = 12;
inline constexpr double BEND = 8;
inline constexpr int SECTIONS = 11;

// The boxes of one layout, per node id.
struct Layout {
  std::vector<int> parent, depth;
  std::vector<text::Label> label;
  std::vector<bool> iconShown;
  std::vector<std::string> shape;
  std::vector<double> w, h, dy, anchor, extent, rel, own, kids, x, y, band, side;
  double glyph = 0;
};

// How many main branches of these band heights go to the right: the first count with the
// least difference between the sides, each branch weighing BRANCH_GAP_Y more.
size_t splitBranches(const std::vector<double>& extents);
Layout layOut(const MindmapDb& db, const types::ConfigMap& config, const types::RenderOptions& o, bool down);
std::string leftLabel(const text::Label& label, double left, double cy, const text::IconResolver& icons);
types::Rendered draw(const MindmapDb& db, const types::ConfigMap& config, const types::RenderOptions& o, bool down);

std::any Parse(std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title, int,
               const types::ParseLimits& limits);
types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options);

// Fills the registry's "mindmap" record.
void Register();

}  // namespace quilan::diagrams::mindmap

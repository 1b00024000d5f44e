#pragma once

// Binary space partition tiling of one workspace: leaves are windows, inner nodes split
// their rectangle in two by a ratio. Pure data structure and arithmetic.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "internal/layout/rect.h"

namespace kelvo::layout {

// How a node divides its rectangle.
using SplitType = int;
// The rule that picks the split of an inserted window when none is given.
using AutoScheme = int;
// A direction chosen in advance for the next inserted window.
using PreselectionDir = int;

// SplitType of a node.
inline constexpr int kSplitNone = 0;        // a leaf
inline constexpr int kSplitVertical = 1;    // side by side: the width is divided
inline constexpr int kSplitHorizontal = 2;  // one above the other: the height is divided

// AutoScheme: how an inserted window's split is chosen when none is given.
inline constexpr int kSchemeLongestSide = 0;
inline constexpr int kSchemeAlternate = 1;
inline constexpr int kSchemeSpiral = 2;
inline constexpr int kSchemeSmartSplit = 3;

// PreselectionDir: a direction chosen in advance for the next inserted window.
inline constexpr int kPreselectNone = 0;
inline constexpr int kPreselectLeft = 1;
inline constexpr int kPreselectRight = 2;
inline constexpr int kPreselectUp = 3;
inline constexpr int kPreselectDown = 4;

// Stored trees of more nodes than this are refused (read as empty), the daemon's own bound on
// the trees it keeps. Depth is not bounded: nothing walks a tree by recursion, and a chain of
// panes made by repeated splits is as deep as it is long.
inline constexpr int kMaxTreeNodes = 16383;

struct PreselectionSplit {
  int dir = kSplitNone;
  bool first = false;  // the new window becomes the Left child
  bool operator==(const PreselectionSplit&) const = default;
};
PreselectionSplit split(PreselectionDir pre);

// "spiral" 2, "alternate" 1, "smart_split" 3, anything else 0.
AutoScheme ParseAutoScheme(std::string_view name);

struct TileNode {
  uint64_t ID = 0;
  TileNode* Parent = nullptr;
  std::unique_ptr<TileNode> Left;
  std::unique_ptr<TileNode> Right;
  int WindowID = -1;
  layout::SplitType SplitType = kSplitNone;
  double SplitRatio = 0.5;

  TileNode() = default;
  TileNode(const TileNode&) = delete;
  TileNode& operator=(const TileNode&) = delete;
  ~TileNode();  // iterative, whatever the depth

  bool IsLeaf() const { return SplitType == kSplitNone; }
  bool IsLeftChild() const { return Parent != nullptr && Parent->Left.get() == this; }
  TileNode* Sibling() const;
  int Depth() const;
};

// The process-wide node counter: the first node made in the process gets 1.
uint64_t newNodeID();
std::unique_ptr<TileNode> NewLeafNode(int window_id);
std::unique_ptr<TileNode> NewInternalNode(int split_type, double ratio,
                                          std::unique_ptr<TileNode> left,
                                          std::unique_ptr<TileNode> right);

// The stored form of one node. Copies are deep.
struct SerializedNode {
  int WindowID = 0;
  layout::SplitType SplitType = 0;
  double SplitRatio = 0;
  std::unique_ptr<SerializedNode> Left;
  std::unique_ptr<SerializedNode> Right;

  SerializedNode() = default;
  SerializedNode(const SerializedNode& o);
  SerializedNode& operator=(const SerializedNode& o);
  SerializedNode(SerializedNode&&) noexcept = default;
  SerializedNode& operator=(SerializedNode&&) noexcept = default;
  ~SerializedNode();
  bool operator==(const SerializedNode& o) const;
};
BASE_JSON_FIELDS(SerializedNode, (WindowID, "window_id"), (SplitType, "split_type"),
                 (SplitRatio, "split_ratio"), (Left, "left", omitempty),
                 (Right, "right", omitempty))
// Reading a node builds the whole subtree straight from the text without recursion: a stored
// tree may nest as deeply as the JSON reader allows, which the record decoder's recursion
// cannot take. The fields follow the record rules above; a node read replaces what was there.
base::Status ReadJSON(base::json::Decoder& d, SerializedNode& n);
// Writing is iterative as well, with the members in the order declared above.
base::Status WriteJSON(base::json::Encoder& e, const SerializedNode& n);

struct SerializedBSPTree {
  std::optional<SerializedNode> Root;
  layout::AutoScheme AutoScheme = 0;
  double DefaultRatio = 0;
  bool operator==(const SerializedBSPTree&) const = default;
};
BASE_JSON_FIELDS(SerializedBSPTree, (Root, "root", omitempty), (AutoScheme, "auto_scheme"),
                 (DefaultRatio, "default_ratio"))

class BSPTree {
 public:
  std::unique_ptr<TileNode> Root;
  std::map<int, TileNode*> WindowToNode;  // exactly the leaves, each window once
  layout::AutoScheme AutoScheme = kSchemeSpiral;
  double DefaultRatio = 0.5;

  BSPTree() = default;
  BSPTree(BSPTree&&) noexcept = default;
  BSPTree& operator=(BSPTree&&) noexcept = default;

  bool IsEmpty() const { return Root == nullptr; }
  bool HasWindow(int win) const { return WindowToNode.contains(win); }
  std::vector<int> GetAllWindowIDs() const;
  int lastLeaf() const;
  TileNode* findAnyLeaf() const;
  int countInternalNodes() const;
  double splitRatio() const;
  std::optional<Rect> nodeBounds(const TileNode* target, Rect area, int gap) const;
  layout::SplitType determineAutoSplit(const TileNode* target, Rect area, int gap) const;
  std::string NextSplitDirection(int focused, Rect area, int gap) const;

  void InsertWindow(int win, int focused, layout::SplitType dir, Rect area, int gap, double ratio);
  void InsertWindowWithPreselection(int win, int focused, PreselectionDir pre, Rect area,
                                    int gap);
  void AddWindow(int win, int target, PreselectionDir pre, Rect area, int gap);
  bool InsertMissing(const std::vector<int>& ids, Rect area, int gap);
  bool PruneTo(const std::vector<int>& ids);
  void RemoveWindow(int win);
  void SwapWindows(int a, int b);
  void RotateSplit(int win);
  void EqualizeRatios();

  std::map<int, Rect>& ApplyLayoutInto(Rect area, std::map<int, Rect>& result, int gap) const;
  std::map<int, Rect> ApplyLayout(Rect area, int gap) const;

  SerializedBSPTree Serialize() const;

 private:
  // The slot that owns n: the Root or its parent's Left or Right.
  std::unique_ptr<TileNode>& slotOf(TileNode* n);
  void splitLeaf(TileNode* target, std::unique_ptr<TileNode> leaf, int dir, bool first,
                 double ratio);
  // Steps 1 to 4 shared by the two inserts: the target leaf, or nullptr when done.
  TileNode* insertTarget(int win, int focused, std::unique_ptr<TileNode>& leaf);
};

BSPTree NewBSPTree();

// The stored form of a node and its subtrees; absent for an absent node.
std::optional<SerializedNode> serializeNode(const TileNode* n);

// Child rectangles of an inner node: Left first.
std::pair<Rect, Rect> childBounds(Rect r, int split_type, double ratio, int gap);

// Builds a tree from its stored form. The record is checked first: a leaf with children
// loses them, a leaf without a window or with a window already seen is dropped, an inner
// node with one child is replaced by it (none: dropped), an out-of-range ratio becomes 0.5,
// an unknown split type of an inner node becomes horizontal (its layout already was), and a
// tree of more than kMaxTreeNodes nodes is refused as a whole. Each repair is described in
// `repairs` when given.
BSPTree Deserialize(const SerializedBSPTree& s, std::vector<std::string>* repairs = nullptr);

}  // namespace kelvo::layout

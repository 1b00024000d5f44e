#pragma once

// Compound layout: nodes nested in clusters, each cluster laid out on its own in its own
// direction and then placed as one box in its parent's level; edges crossing cluster borders
// get a port per border and one joined route.
//
// Nesting depth is the caller's: every walk over parents is a loop bounded by the node count;
// raising an edge's ends costs one step per level.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quilan/internal/layout/layered.h"
#include "quilan/internal/layout/layout.h"

namespace quilan::layout {

struct CompoundResult {
  double Width = 0, Height = 0;
};

using Side = int;
inline constexpr Side SideTop = 0, SideRight = 1, SideBottom = 2, SideLeft = 3;
Side startSide(std::string_view dir);
inline Side opposite(Side s) { return (s + 2) % 4; }

using Style = int;
inline constexpr Style StyleCurved = 0, StyleStepped = 1, StyleLinear = 2;
Style StyleOf(const LayeredOptions& opt);

inline constexpr int MAX_PORTS = 40000, MAX_ORDERED_PORTS = 400, MAX_ORDERED_EDGES = 500;
inline constexpr double FLAT_SPARE = 4;

// The text when it is one of the four directions, else "TB".
Dir Direction(std::string_view text);
// A plain top-level node of the given size.
CNode Cnode(double w, double h);

// Lays out the graph; rootDir and every cluster's Dir must be one of the four directions (a
// cluster's may be empty). Writes boxes, cluster sizes, routes and labels in place.
CompoundResult CompoundLayout(std::span<CNode> nodes, std::span<CEdge> edges, const Dir& rootDir,
                              const LayeredOptions& opt);

// How often the routes cross, sampled as the style draws them. Counting stops once it reaches
// limit, so a result at or above limit says only that there are at least that many.
int RouteCrossings(std::span<const CNode> nodes, std::span<const CEdge> edges, Style style,
                   int limit = std::numeric_limits<int>::max());

// Clusters that hold one end of an edge but not the other follow their parent's direction.
// end(i) gives the node ids of edge i's ends, negative for none.
void InheritCrossedDirections(std::span<CNode> nodes, int n,
                              const std::function<std::pair<int, int>(int)>& end);

// Wraps the disconnected parts of a finished layout into rows no wider than width; true
// (with the new size) when the parts were moved.
std::pair<CompoundResult, bool> WrapComponents(std::span<CNode> nodes, std::span<CEdge> edges,
                                               double width, double gap);
void ShiftLayout(std::span<CNode> nodes, std::span<CEdge> edges, double ox, double oy);

// The working records of one CompoundLayout call; visible for the tests.
namespace compound {

inline int portKey(int e, bool out) { return 2 * e + (out ? 0 : 1); }

struct levelEdge {
  int e = 0, a = 0, b = 0;
};

struct portEdge {
  int e = 0, inner = 0;
  bool out = false;
  Side side = SideTop;
  double hint = 0;
  double px = 0, py = 0;
  std::vector<double> route;  // triples relative to the cluster's box
};

// Port indexes by portKey, in key order: the ports are made edge by edge, out before in, so
// a level's keys mostly arrive growing, and a flat list needs no node per port.
struct portIndex {
  std::vector<std::pair<int, int>> byKey;  // key, index into State::ports
  // A key given again takes the later port, as the map it replaces did.
  void add(int key, int port) {
    if (byKey.empty() || byKey.back().first < key) {
      byKey.push_back({key, port});
      return;
    }
    auto it = std::lower_bound(byKey.begin(), byKey.end(), key,
                               [](const std::pair<int, int>& a, int k) { return a.first < k; });
    if (it != byKey.end() && it->first == key) it->second = port;
    else byKey.insert(it, {key, port});
  }
  size_t count(int key) const { return find(key) != byKey.end() ? 1 : 0; }
  int at(int key) const {
    auto it = find(key);
    if (it == byKey.end()) throw std::out_of_range("no port for the key");
    return it->second;
  }

 private:
  std::vector<std::pair<int, int>>::const_iterator find(int key) const {
    auto it = std::lower_bound(byKey.begin(), byKey.end(), key,
                               [](const std::pair<int, int>& a, int k) { return a.first < k; });
    return it != byKey.end() && it->first == key ? it : byKey.end();
  }
};

struct level {
  int id = -1;
  Dir dir;
  std::vector<int> items;
  std::vector<levelEdge> edges;
  std::vector<int> ports;                // indexes into State::ports, in edge order
  portIndex portOf;                      // portKey -> index into State::ports
  std::vector<std::vector<double>> routes;  // per entry of edges, relative to the box
  double x = 0, y = 0;
};

// One laid-out level input, kept so that an identical input is not laid out again.
struct LevelInput {
  std::vector<LNode> nodes;
  std::vector<LEdge> edges;
  std::vector<LNode*> np;
  std::vector<LEdge*> ep;
  void Link();  // points np and ep at nodes and edges
};
struct layoutOf {
  // Left uninitialised when made: every entry is written before it is read.
  std::unique_ptr<double[]> given;
  size_t count = 0;
  std::shared_ptr<LevelInput> in;
  LayeredResult size;
};

struct snapshotOf {
  std::vector<double> nodes, labels, levels;
  std::vector<std::vector<double>> routes;
  CompoundResult total;
  size_t ports = 0;
};

// Saves what a pass writes. The route lists are taken over, not copied: the next pass
// writes new ones, and restore hands the saved ones back (once).
std::shared_ptr<snapshotOf> snapshot(std::span<CNode> nodes, std::span<CEdge> edges,
                                     std::span<level> levels, const std::vector<portEdge>& ports,
                                     CompoundResult total);
CompoundResult restore(snapshotOf& s, std::span<CNode> nodes, std::span<CEdge> edges,
                       std::span<level> levels, std::vector<portEdge>& ports);

// The number of pieces RouteCrossings samples from one route.
int pieceCount(const std::vector<double>& route, Style style);

class State {
 public:
  State(std::span<CNode> nodes, std::span<CEdge> edges, const Dir& rootDir,
        const LayeredOptions& opt);

  // Parents, levels, order, the border budget, edge sorting, modes and the flat pre-layout.
  void Prepare();
  // One full pass over the levels.
  void layoutLevels();
  // The runs, the hint pass, strays and loops; the drawing's size.
  CompoundResult Finish();

  std::span<CNode> nodes;
  std::span<CEdge> edges;
  Dir rootDir;
  LayeredOptions opt;

  std::vector<level> levels;  // level order; levels[0] is the top level
  std::vector<int> levelOf;   // per cluster id its level, -1 for plain nodes
  std::vector<portEdge> ports;
  std::vector<int> depth, strays, loops;
  int total = 0;  // border crossings
  bool ordered = false, flat = false, keyed = false;
  std::vector<double> key;
  double flatCrossings = 0;
  CompoundResult size;
  int layeredRuns = 0;

  // The flat pre-layout, for farHint.
  bool hasFar = false;
  std::vector<int> last, flatEdge;
  std::vector<LEdge> flatEdges;

  struct Built {
    std::shared_ptr<LevelInput> in;
    std::vector<int> dummies;
  };
  Built build(const level& lv, bool sized);
  LayeredResult layOut(const level& lv, std::shared_ptr<LevelInput>& in);
  double farHint(const level& lv, const portEdge& p) const;
  level& levelOfCluster(int c) { return levels[c < 0 ? 0 : levelOf[c]]; }
  int parent(int v) const { return nodes[v].Parent; }
  bool endBelow(int m, int e, bool out) const;

 private:
  std::unordered_map<int, std::vector<layoutOf>> laid;
  std::vector<int> local;
  std::vector<double> hintRoom;
  bool sided = false;  // the port sides are set
};

}  // namespace compound

}  // namespace quilan::layout

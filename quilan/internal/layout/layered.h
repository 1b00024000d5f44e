#pragma once

// Layered layout of a directed graph, top to bottom: ranks, dummies on long edges, ordered
// ranks, x coordinates, bands and edge polylines. Every call works on its own arrays.

#include <cstdint>
#include <span>
#include <vector>

namespace quilan::layout {

using Kind = uint8_t;
inline constexpr Kind KindNode = 0, KindDummy = 1, KindLabel = 2, KindStartPort = 3,
                      KindEndPort = 4;
inline constexpr uint8_t EndHeld = 0, EndLeaves = 1, EndArrives = 2;

inline constexpr int MAX_DUMMIES = 20000;

struct LNode {
  double W = 0, H = 0;
  layout::Kind Kind = KindNode;
  double Pin = 0, Hint = 0;
  double Key = __builtin_nan("");
  double Span = 0;
  double X = 0, Y = 0;
  int Rank = 0;
};

struct LEdge {
  int Tail = 0, Head = 0, Minlen = 1;
  double LabelW = 0, LabelH = 0;
  double TailDx = 0, HeadDx = 0;
  bool TailFixed = false, HeadFixed = false;
  bool Reversed = false;
  std::vector<double> Points;  // x, y pairs from the tail end to the head end
  double LabelX = 0, LabelY = 0;
};

struct Groups {
  std::vector<int> Of;      // per real node, its innermost group or -1
  std::vector<int> Parent;  // per group, the enclosing group or -1
};

struct LayeredOptions {
  double NodeSep = 0, EdgeSep = 0, RankSep = 0, PortSep = 0;
  bool Tracks = false, Straight = false, Apart = false;
  double HeadRoom = 0;
  const layout::Groups* Groups = nullptr;
  bool OrderOnly = false;
  // The nodes' Rank and the edges' Reversed are already what Orient and Rank would set.
  bool Ranked = false;
};

struct LayeredResult {
  double Width = 0, Height = 0;
  int Crossings = 0, Declared = 0;
};

LayeredResult Layered(std::span<LNode* const> nodes, std::span<LEdge* const> edges,
                      const LayeredOptions& opt);

// The working record that the passes share: flat arrays by node, segment and rank.
struct Graph {
  int n = 0, real = 0, maxRank = 0;
  std::vector<double> W;
  std::vector<Kind> KIND;
  std::vector<int> RANK;
  std::vector<int> EF, ET;
  std::vector<double> EFD, ETD;
  std::vector<int> succStart, succE, predStart, predE;
  std::vector<int> layerStart, order, pos;
  bool offsets = false;
  std::vector<uint8_t> fixed;
  std::vector<int> GRP, groupParent;

  int segments() const { return static_cast<int>(EF.size()); }
  int rankSize(int r) const { return layerStart[r + 1] - layerStart[r]; }
};

// The passes, in the order Layered runs them. They are visible for the tests.
void Orient(std::span<LNode* const> nodes, std::span<LEdge* const> edges);
void Rank(std::span<LNode* const> nodes, std::span<LEdge* const> edges, int step);
double sideEnds(const Graph& g, int v, int side, double span, const std::vector<uint8_t>& kinds,
                std::vector<int>& ids, std::vector<double>& room);
void spread(Graph& g, std::span<LNode* const> nodes, const std::vector<uint8_t>& EFK,
            const std::vector<uint8_t>& ETK);

struct CrossingCounts {
  int final = 0, declared = 0;
};
CrossingCounts reduceCrossings(Graph& g, std::span<LNode* const> nodes);
// The crossings of the current order, counted segment pair by segment pair.
int64_t countCrossings(const Graph& g);

std::vector<double> position(Graph& g, const LayeredOptions& opt);
double combineFour(const double v[4]);  // the mean of the two middle values

using Free = std::vector<int>[2];
void freeEnds(const Graph& g, const std::vector<uint8_t>& EFK, const std::vector<uint8_t>& ETK,
              Free& free);
std::vector<uint8_t> emptyRanks(const Graph& g);  // empty when no rank is empty
int follow(const Graph& g, const std::vector<uint8_t>& empty, int e, int side);
void alignLabels(const Graph& g, std::span<LNode* const> nodes, std::vector<double>& xs,
                 const Free& free, const LayeredOptions& opt, const std::vector<uint8_t>& empty);
void settle(Graph& g, std::span<LNode* const> nodes, const std::vector<double>& xs,
            const std::vector<uint8_t>& EFK, const std::vector<uint8_t>& ETK, const Free& free,
            const std::vector<uint8_t>& empty);
void snap(const Graph& g, std::vector<double>& xs, const std::vector<uint8_t>& empty,
          const LayeredOptions& opt);
void straighten(const Graph& g, std::vector<double>& xs, const std::vector<uint8_t>& empty,
                const std::vector<int>& firstDummy, const std::vector<int>& span, double sep,
                std::vector<uint8_t>& onLine);
void pastLabels(const Graph& g, std::vector<double>& xs, const std::vector<int>& firstDummy,
                const std::vector<int>& span, double clear, std::vector<uint8_t>& onLine);

// The pieces of edges between two ranks, and the tracks they get.
struct Pieces {
  std::vector<double> from, to;
  std::vector<int> rank, lower, track, levels, wide;
};
void assignTracks(Pieces& pieces, std::vector<int>& trackCount, bool curved,
                  const std::vector<double>& room, std::vector<double>& tall);

// The nearest group enclosing both groups a and b (-1: none); the tree must be acyclic.
int commonGroup(const Groups& G, int a, int b);

// Small shared helpers.
double Or(double a, double b);
bool isDummy(Kind k);
double halfRoom(const Graph& g, int v, const LayeredOptions& opt);
template <class Cmp>
void sortBy(std::vector<int>& list, Cmp cmp);

}  // namespace quilan::layout

#include "quilan/internal/layout/sortby.inc"

/*
 * Holds the data on both sides of flowchart layout. FlowDb gathers vertices, links, subgraphs and
 * class definitions through its methods, and buildFlowGraph turns a const FlowDb plus a default
 * curve into a FlowGraph of plain node and edge lists. Missing values are kept apart from empty
 * ones by null pointers and empty optionals, so readers must test for presence before use. Model
 * records sit behind shared pointers, while graph records are held by value and refer to each
 * other by ID.
 */
#pragma once

// The flowchart model the parser fills, and the flat graph the drawing lays out.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quilan/internal/js/number.h"
#include "quilan/internal/util/orderedmap.h"

namespace quilan::diagrams::flowchart {

using util::orderedMap;

struct FlowText {
  std::string Text;
  std::string Type = "text";
};

struct FlowNode {
  std::string ID;
  std::shared_ptr<const std::string> Text;  // null until given
  std::string LabelType = "text";
  std::string Type;
  std::vector<std::string> Styles;
  std::vector<std::string> Classes;
  std::string Dir;
  // An unset optional and an empty map are different states. The map iterates in key order, not in
  // the order the properties were written.
  std::optional<std::map<std::string, std::string>> Props;
  std::optional<std::string> Link, LinkTarget;
  std::string Icon, Form, Pos, Img, Constraint;
  std::optional<double> AssetWidth, AssetHeight;
};

// The type, stroke and length of a link.
struct linkParts {
  std::string typ;
  std::string stroke;
  std::optional<int> length;
};

struct FlowEdge {
  std::string Start, End;
  // Copying a FlowEdge copies the pointer, so both copies see a later change to these parts.
  std::shared_ptr<linkParts> parts;  // type, stroke and length, when a link was given
  std::string Text;
  std::string LabelType = "text";
  // Unset and an empty list are separate states here, unlike Classes, which can only be empty.
  std::optional<std::vector<std::string>> Style;
  std::vector<std::string> Classes;
  std::string ID;
  bool IsUserDefinedId = false;
  std::string Interpolate;
  // Has three states. Testing the optional itself asks whether a value was given, so an explicit
  // false must be read through the value.
  std::optional<bool> Animate;
  std::optional<std::string> Animation;

  // Points into parts, so the result is good only while parts lives and is not replaced. It is
  // null when there are no parts, which is also what arrows() can receive.
  const std::string* Type() const { return parts ? &parts->typ : nullptr; }
  const std::string* Stroke() const { return parts ? &parts->stroke : nullptr; }
  // An unset result has two causes: no parts at all, or parts without a length.
  std::optional<int> Length() const { return parts ? parts->length : std::nullopt; }
};

struct FlowSubgraph {
  std::string ID;
  std::vector<std::string> Nodes;
  std::string Title;
  std::vector<std::string> Classes;
  std::string Dir;
  std::string LabelType;
  std::shared_ptr<js::Value::Map> Metadata;  // null until given
};

struct FlowClassDef {
  std::string ID;
  std::vector<std::string> Styles;
  std::vector<std::string> TextStyles;
};

struct FlowDbOptions {
  int MaxEdges = 0;
  bool InheritDir = false;
  std::string Direction;
  // Starts empty, and calling an empty std::function throws std::bad_function_call.
  std::function<void(const std::string&)> Warn;
};

// A parsed link description.
struct LinkInfo {
  std::string Type;
  std::string Stroke;
  std::optional<int> Length;
  std::optional<FlowText> Text;
  std::optional<std::string> ID;
};

// One item of a subgraph's document.
struct DocItem {
  std::string Str;
  std::vector<std::string> List;
  bool IsList = false;
  bool IsDir = false;
  std::string Value;
};

// The lists are public, but the lookup tables behind them are private. Pushing straight into Edges
// or Subgraphs leaves edgeById and subgraphLookup unchanged, so additions should go through the
// methods.
class FlowDb {
 public:
  std::optional<std::string> Direction;
  orderedMap<std::shared_ptr<FlowNode>> Nodes;
  // Growing the vector moves pointers and not edges, so a reference to an edge outlives later
  // additions.
  std::vector<std::shared_ptr<FlowEdge>> Edges;
  std::vector<std::shared_ptr<FlowSubgraph>> Subgraphs;
  orderedMap<std::shared_ptr<FlowClassDef>> Classes;
  std::map<std::string, std::string> Tooltips;
  std::vector<std::string> DefaultEdgeStyle;
  bool HasDefaultEdgeStyle = false;
  std::string DefaultInterpolate;
  std::string Title, AccTitle, AccDescr;

  FlowDbOptions options;

  // style is a plain reference and cannot be absent, so hasStyle carries that fact separately from
  // an empty list.
  void AddVertex(const std::string& id, const std::optional<FlowText>& label, const std::optional<std::string>& type,
                 const std::vector<std::string>& style, bool hasStyle, const std::vector<std::string>& classes,
                 const std::optional<std::string>& dir,
                 const std::optional<std::map<std::string, std::string>>& props,
                 const std::optional<std::string>& metadata);
  void AddLink(const std::vector<std::string>& starts, const std::vector<std::string>& ends,
               const std::optional<LinkInfo>& link);
  void AddSingleLink(const std::string& start, const std::string& end, const std::optional<LinkInfo>& link,
                     const std::string& id);
  void UpdateLink(const std::vector<std::string>& positions, const std::vector<std::string>& style);
  void UpdateLinkInterpolate(const std::vector<std::string>& positions, const std::string& interpolate);
  // A reference cannot be null, so the result gives no way to test for a miss, unlike the pointer
  // from Subgraph().
  FlowEdge& edgeAt(const std::string& position);
  void AddClass(const std::string& ids, const std::vector<std::string>& styles);
  void SetClass(const std::string& ids, const std::string& className);
  void SetTooltip(const std::string& ids, const std::optional<std::string>& tooltip);
  void SetLink(const std::string& ids, const std::string& link, const std::optional<std::string>& target);
  void SetClickEvent(const std::string& ids);
  void SetDirection(std::string_view text);
  void SetAccTitle(std::string_view text);
  void SetAccDescription(std::string_view text);
  // idText and titleText are the same object when no separate title was written.
  std::string AddSubGraph(const std::shared_ptr<FlowText>& idText, const std::vector<DocItem>& list,
                          const std::shared_ptr<FlowText>& titleText);
  // The method is const, yet the returned pointer allows changes to the subgraph itself.
  std::shared_ptr<FlowSubgraph> Subgraph(const std::string& id) const;
  // The result owns its strings, so the views need only last for the call.
  linkParts DestructLink(std::string_view end, std::optional<std::string_view> start) const;

 private:
  // Iteration order of the unordered tables is unspecified; anything that affects output order
  // should walk the public lists.
  std::unordered_map<std::string, std::shared_ptr<FlowSubgraph>> subgraphLookup;
  std::set<std::string> members;
  std::unordered_map<std::string, std::shared_ptr<FlowEdge>> edgeById;
  std::unordered_map<std::string, int> pairCount;
  int subCount = 0;
};

linkParts destructStartLink(std::string_view text);
linkParts destructEndLink(std::string_view text);
double toNumber(const js::Value& v);

// The canonical shape for any shape name or alias, and the bracket-syntax names.
const std::unordered_map<std::string, std::string>& canonical();
const std::unordered_map<std::string, std::string>& SYNTAX();

struct GraphNode {
  std::string ID;
  std::shared_ptr<const std::string> Label;
  std::string LabelType;
  std::string Shape;
  bool IsGroup = false;
  // Nesting is expressed by ID and not by pointer, so the node list can be copied or reordered
  // without leaving dangling links.
  std::optional<std::string> ParentID;
  std::vector<std::string> CssStyles;
  std::vector<std::string> CssCompiledStyles;
  std::string CssClasses;
  std::string Dir;
  std::optional<std::string> Link, LinkTarget, Tooltip;
  std::string Icon, Pos, Img;
  std::optional<double> AssetWidth, AssetHeight;
  std::string Constraint;
  // Optional because 0 is a usable index and cannot also mean unset.
  std::optional<int> ColorIndex;
  std::shared_ptr<js::Value::Map> Metadata;
};

struct GraphEdge {
  std::string ID;
  bool IsUserDefinedId = false;
  std::string Start, End;
  std::string Type;
  std::string Label, LabelType;
  std::optional<std::string> Thickness, Pattern;
  std::optional<int> Minlen;
  std::string ArrowTypeStart, ArrowTypeEnd;
  std::vector<std::string> CssCompiledStyles;
  std::vector<std::string> Style;
  std::string Classes;
  std::optional<bool> Animate;
  std::optional<std::string> Animation;
  std::string Curve;
};

// Copying a graph copies its records, but Label and Metadata remain shared between the copies.
struct FlowGraph {
  std::vector<GraphNode> Nodes;
  std::vector<GraphEdge> Edges;
};

FlowGraph buildFlowGraph(const FlowDb& model, const std::string& defaultCurve);
std::pair<std::string, std::string> arrows(const std::string* type);
bool isCollapsedMeta(const js::Value::Map* metadata);
// The class definitions' styles and text styles for the names, in order, trimmed.
std::vector<std::string> compiledStyles(const FlowDb& model, const std::vector<std::string>& classNames);

}  // namespace quilan::diagrams::flowchart

/*
 * Plain records for two stages of an ER diagram. ErDb gathers entities, relationships, classes and
 * subgraphs through its member functions, and buildErGraph takes that model and returns an ErGraph
 * of flat nodes and edges. Records refer to each other by name rather than by pointer, apart from
 * the subgraphs, which a list and a lookup hold together.
 */
#pragma once

// The ER model the parser fills and the neutral graph the drawing lays out.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quilan/internal/util/orderedmap.h"

namespace quilan::diagrams::er {

using util::orderedMap;

struct ErAttribute {
  std::string typ;
  std::string name;
  std::vector<std::string> keys;
  std::string comment;
};

struct ErEntity {
  std::string id;
  std::string label;
  std::string alias;
  std::vector<ErAttribute> attributes;
  // One string rather than a list, unlike ErSubgraph::classes, and it starts as "default" instead
  // of empty.
  std::string cssClasses = "default";
  std::vector<std::string> cssStyles;
};

struct RelSpec {
  std::string cardA;
  std::string relType;
  std::string cardB;
};

struct ErRelationship {
  std::string entityA;
  std::string entityB;
  std::string roleA;
  RelSpec relSpec;
};

struct ErClassDef {
  std::string id;
  std::vector<std::string> styles;
  std::vector<std::string> textStyles;
};

// One entry of an open subgraph's body: a member name, or a direction when dir is set.
struct DocItem {
  bool dir = false;
  std::string value;
};

// Members are listed by name, so a subgraph does not own the entities it groups or keep them
// alive.
struct ErSubgraph {
  std::string id;
  std::vector<std::string> nodes;
  std::string title;
  std::vector<std::string> classes;
  std::vector<std::string> cssStyles;
  std::string dir;
  std::string labelType = "markdown";
};

struct ErDb {
  std::string direction = "TB";
  orderedMap<ErEntity> entities;
  std::vector<ErRelationship> relationships;
  orderedMap<ErClassDef> classes;
  // Shared so that the lookup and the list name the same records.
  std::vector<std::shared_ptr<ErSubgraph>> subgraphs;
  std::string title;
  std::string accTitle;
  std::string accDescr;
  // Has no defined order, so walk the subgraphs list wherever order matters.
  std::unordered_map<std::string, std::shared_ptr<ErSubgraph>> subgraphLookup;
  std::unordered_map<std::string, bool> claimed;

  ErEntity& addEntity(const std::string& name, const std::string& alias);
  void addAttributes(const std::string& name, const std::vector<ErAttribute>& attributes);
  void addRelationship(const std::string& entA, const std::string& roleA, const std::string& entB,
                       const RelSpec& spec);
  void addClass(const std::vector<std::string>& ids, const std::vector<std::string>& styles);
  void setClass(const std::vector<std::string>& ids, const std::vector<std::string>& classNames);
  void addCssStyles(const std::vector<std::string>& ids, const std::vector<std::string>& styles);
  std::string addSubGraph(std::string_view idText, const std::vector<DocItem>& list, std::string_view titleText);
  void setAccTitle(std::string_view text);
  void setAccDescription(std::string_view text);
  // Stores the text as given, without checking or normalising it; until the first call the
  // direction is "TB".
  void setDirection(const std::string& dir) { direction = dir; }
};

struct ErGraphNode {
  std::string id;
  std::string label;
  std::string alias;
  std::vector<ErAttribute> attributes;
  bool isGroup = false;
  std::string parentId;
  // A separate flag, so a missing parent need not be expressed by an empty parentId.
  bool hasParent = false;
  std::vector<std::string> cssStyles;
  std::vector<std::string> cssCompiledStyles;
  std::string cssClasses;
  std::string dir;
  std::string labelType;
};

struct ErGraphEdge {
  std::string id;
  std::string start;
  std::string end;
  std::string label;
  std::string arrowTypeStart;
  std::string arrowTypeEnd;
  std::string pattern;
};

struct ErGraph {
  std::vector<ErGraphNode> nodes;
  std::vector<ErGraphEdge> edges;
};

// The model is taken by const reference and the graph holds its own strings, so the result stays
// valid after the ErDb is gone.
ErGraph buildErGraph(const ErDb& model);

}  // namespace quilan::diagrams::er

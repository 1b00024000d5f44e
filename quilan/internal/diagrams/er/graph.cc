/*
 * Turns a parsed ER model into the nodes and edges of a drawable graph. buildErGraph first records
 * which subgraph holds which member, then adds groups, then entities, then edges. The edge step
 * relies on the map that the entity step fills, so those two cannot change places. Style names are
 * resolved through the model's class definitions on the way.
 */
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quilan/internal/diagrams/er/types.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::er {

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Names without a definition add nothing. A declaration present in both style lists of a class
// comes out twice.
std::vector<std::string> compiled(const ErDb& db, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) {
    const ErClassDef* c = db.classes.Get(n);
    if (!c) continue;
    for (const auto& s : c->styles) out.emplace_back(js::Trim(s));
    for (const auto& s : c->textStyles) out.emplace_back(js::Trim(s));
  }
  return out;
}

std::vector<std::string> splitSpaces(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    size_t j = s.find(' ', i);
    out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return out;
}

}  // namespace

ErGraph buildErGraph(const ErDb& model) {
  ErGraph g;
  std::unordered_map<std::string, std::string> parentOf;
  std::unordered_set<std::string> isSubgraph;
  // Inner subgraphs come first in the model, so walking backwards handles outer ones first. When a
  // member is listed under two subgraphs, the one earlier in the model writes last and becomes the
  // parent.
  for (auto it = model.subgraphs.rbegin(); it != model.subgraphs.rend(); ++it) {
    isSubgraph.insert((*it)->id);
    for (const auto& m : (*it)->nodes) parentOf[m] = (*it)->id;
  }
  auto parent = [&](ErGraphNode& n, const std::string& key) {
    if (auto p = parentOf.find(key); p != parentOf.end()) {
      n.parentId = p->second;
      n.hasParent = true;
    }
  };
  // Subgraphs sharing an id make one group, so every group id is drawn once.
  std::unordered_set<std::string> made;
  for (auto it = model.subgraphs.rbegin(); it != model.subgraphs.rend(); ++it) {
    const ErSubgraph& sg = **it;
    // The backward walk makes the last declared subgraph supply title, styles and direction for a
    // shared id.
    if (!made.insert(sg.id).second) continue;
    ErGraphNode n;
    n.id = sg.id;
    n.label = sg.title;
    n.isGroup = true;
    parent(n, sg.id);
    n.cssStyles = sg.cssStyles;
    n.cssCompiledStyles = compiled(model, sg.classes);
    for (size_t i = 0; i < sg.classes.size(); i++) n.cssClasses += (i ? " " : "") + sg.classes[i];
    n.dir = sg.dir;
    n.labelType = sg.labelType;
    g.nodes.push_back(std::move(n));
  }
  // Maps an entity's id to the group drawn in its place, for example "entity-inner-1" to "inner".
  // Without it, an edge would point at a node that is not in the graph.
  std::unordered_map<std::string, std::string> standsFor;
  for (const auto& name : model.entities.keys) {
    const ErEntity& e = *model.entities.Get(name);
    if (isSubgraph.count(name)) {
      standsFor[e.id] = name;
      continue;
    }
    ErGraphNode n;
    n.id = e.id;
    n.label = e.label;
    n.alias = e.alias;
    n.attributes = e.attributes;
    n.cssStyles = e.cssStyles;
    n.cssClasses = e.cssClasses;
    parent(n, name);
    n.cssCompiledStyles = compiled(model, splitSpaces(e.cssClasses));
    n.labelType = "markdown";
    g.nodes.push_back(std::move(n));
  }
  for (size_t k = 0; k < model.relationships.size(); k++) {
    const ErRelationship& r = model.relationships[k];
    auto end = [&](const std::string& id) {
      auto s = standsFor.find(id);
      return s == standsFor.end() ? id : s->second;
    };
    ErGraphEdge e;
    e.start = end(r.entityA);
    e.end = end(r.entityB);
    // The index keeps ids distinct when the same two entities are related more than once.
    e.id = "id_" + r.entityA + "_" + r.entityB + "_" + std::to_string(k);
    e.label = r.roleA;
    // The cardinalities cross over: cardB belongs to the entityA end.
    e.arrowTypeStart = lowerAscii(r.relSpec.cardB);
    e.arrowTypeEnd = lowerAscii(r.relSpec.cardA);
    e.pattern = r.relSpec.relType == "IDENTIFYING" ? "solid" : "dashed";
    g.edges.push_back(std::move(e));
  }
  return g;
}

}  // namespace quilan::diagrams::er

/*
 * Turns the finished class model into a flat list of nodes and edges for drawing. Nodes refer to
 * their group, and edges to their ends, by index into g.Nodes, with -1 for a name not found. Nodes
 * are therefore only appended, and namespaces come first, then classes, notes and interfaces, so
 * that the maps from name to index are filled before a later step reads them.
 */
#include <array>
#include <string>
#include <unordered_map>

#include "quilan/internal/diagrams/class/types.h"

namespace quilan::diagrams::classdia {

namespace {

constexpr std::array<std::string_view, 5> MARKERS = {"aggregation", "extension", "composition", "dependency",
                                                     "lollipop"};

// The range check guards the array access; a type outside 0 to 4 means no marker.
std::string marker(int type) { return type >= 0 && type <= 4 ? std::string(MARKERS[type]) : "none"; }

}  // namespace

// With hierarchical set, each namespace becomes a group nested in its parent. Otherwise only
// explicit ones do, unnested and labelled with their full dotted name.
ClassGraph buildClassGraph(const ClassDb& model, bool hierarchical) {
  ClassGraph g;
  std::unordered_map<std::string, int> groups, classes, interfaces;
  std::unordered_map<std::string, std::optional<std::string>> memo;

  for (const auto& key : model.Namespaces.keys) {
    const NamespaceNode& ns = **model.Namespaces.Get(key);
    if (!hierarchical && !ns.Explicit) continue;
    GraphNode n;
    n.ID = ns.ID;
    n.IsGroup = true;
    n.Shape = "rect";
    if (hierarchical) {
      n.Label = ns.Label;
      if (ns.Parent) n.ParentID = *ns.Parent;
    } else {
      n.Label = ns.ID;
    }
    groups[ns.ID] = static_cast<int>(g.Nodes.size());
    g.Nodes.push_back(std::move(n));
  }
  // A second pass, because a parent may stand later in the key order than its child.
  for (auto& n : g.Nodes) {
    if (!n.ParentID) continue;
    auto it = groups.find(*n.ParentID);
    n.Parent = it == groups.end() ? -1 : it->second;
  }

  // Flat mode: the nearest explicit namespace up the chain; each chain is walked once.
  auto resolve = [&](const std::shared_ptr<const std::string>& parent) -> std::optional<std::string> {
    // In flat mode a class in the implicit A.B under an explicit A resolves to A. If no explicit
    // namespace is met on the way up, the result is empty and the node stands outside all groups.
    if (!parent) return std::nullopt;
    if (hierarchical) return *parent;
    std::vector<std::string> seen;
    std::optional<std::string> result;
    std::string current = *parent;
    while (!current.empty()) {
      if (auto m = memo.find(current); m != memo.end()) {
        result = m->second;
        break;
      }
      const auto* ns = model.Namespaces.Get(current);
      if (!ns) break;
      if ((*ns)->Explicit) {
        result = current;
        break;
      }
      seen.push_back(current);
      if (!(*ns)->Parent) break;
      current = *(*ns)->Parent;
    }
    // Stores the result for every name passed on the way, an empty one included, so the next walk
    // stops at the first of them.
    for (const auto& s : seen) memo[s] = result;
    return result;
  };
  auto groupOf = [&](const std::optional<std::string>& p) {
    if (!p) return -1;
    auto it = groups.find(*p);
    return it == groups.end() ? -1 : it->second;
  };

  int m = 0;
  for (const auto& key : model.Classes.keys) {
    const auto& c = *model.Classes.Get(key);
    GraphNode n;
    n.ID = c->ID;
    n.Label = c->Label;
    n.Shape = "classBox";
    n.ParentID = resolve(c->Parent);
    n.Parent = groupOf(n.ParentID);
    n.ClassNode = c;
    // Counts classes alone, so namespaces do not shift the colours.
    n.ColorIndex = m++;
    classes[c->ID] = static_cast<int>(g.Nodes.size());
    g.Nodes.push_back(std::move(n));
  }

  for (const auto& key : model.Notes.keys) {
    const ClassNote& note = **model.Notes.Get(key);
    std::optional<std::string> parent = resolve(note.Parent);
    if (note.Class) {
      if (auto it = classes.find(*note.Class); it != classes.end()) {
        GraphEdge e;
        e.ID = "edgeNote" + std::to_string(note.Index);
        e.Start = note.ID;
        e.End = *note.Class;
        // The note's own node is pushed further down, and nothing is added to g.Nodes in between,
        // so the current size is the index it will get.
        e.Source = static_cast<int>(g.Nodes.size());
        e.Target = it->second;
        e.Pattern = "dotted";
        g.Edges.push_back(std::move(e));
      }
    }
    GraphNode n;
    n.ID = note.ID;
    n.Label = note.Text;
    n.Shape = "note";
    n.ParentID = parent;
    n.Parent = groupOf(parent);
    g.Nodes.push_back(std::move(n));
  }

  for (const ClassInterface& in : model.Interfaces) {
    GraphNode n;
    n.ID = in.ID;
    n.Label = in.Label;
    n.Shape = "interface";
    // An interface sits in the same group as its class.
    if (auto it = classes.find(in.ClassID); it != classes.end()) n.Parent = g.Nodes[it->second].Parent;
    interfaces[in.ID] = static_cast<int>(g.Nodes.size());
    g.Nodes.push_back(std::move(n));
  }

  int k = 0;
  for (const ClassRelation& r : model.Relations) {
    // Counts from 1 and includes relations with an unknown end, so ids follow the order in the
    // model: the second relation, from A to C, is "id_A_C_2".
    k++;
    // The same test as in addRelation, which put an interface id at that end; it must be looked up
    // among the interfaces.
    bool startIface = r.Relation.Type1 == kLollipop && r.Relation.Type2 == kNone;
    bool endIface = !startIface && r.Relation.Type2 == kLollipop && r.Relation.Type1 == kNone;
    auto find = [](const std::unordered_map<std::string, int>& in, const std::string& id) {
      auto it = in.find(id);
      return it == in.end() ? -1 : it->second;
    };
    GraphEdge e;
    e.Source = find(startIface ? interfaces : classes, r.ID1);
    e.Target = find(endIface ? interfaces : classes, r.ID2);
    e.ID = "id_" + r.ID1 + "_" + r.ID2 + "_" + std::to_string(k);
    e.Start = r.ID1;
    e.End = r.ID2;
    e.ArrowTypeStart = marker(r.Relation.Type1);
    e.ArrowTypeEnd = marker(r.Relation.Type2);
    // The title "none" counts as no text at either end.
    e.StartLabelRight = r.RelationTitle1 == "none" ? "" : r.RelationTitle1;
    e.EndLabelLeft = r.RelationTitle2 == "none" ? "" : r.RelationTitle2;
    if (r.Title) e.Label = *r.Title;
    e.Pattern = r.Relation.LineType == 1 ? "dashed" : "solid";
    g.Edges.push_back(std::move(e));
  }
  return g;
}

}  // namespace quilan::diagrams::classdia

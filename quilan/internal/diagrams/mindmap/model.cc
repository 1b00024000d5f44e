/*
 * Builds a mindmap's tree from an indented outline and enters the diagram type in the registry.
 * Parse fills a fresh MindmapDb through the shared outline parser. AddNode depends on nodes
 * arriving in source order, because it finds parents through open, the stack of node indices
 * leading from the root to the node added last.
 */
#include "quilan/internal/diagrams/mindmap/mindmap.h"
#include "quilan/internal/registry/common/registry.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::mindmap {

void MindmapDb::AddNode(int level, const std::string& id, const std::string& descr, int type, const std::string*) {
  if (nodes.empty()) baseLevel = level;
  int rel = level - baseLevel;
  int parent = -1;
  size_t keep = 0;
  // Climbs from the last node to the nearest one with a smaller level; keep then cuts off the
  // rest. With levels 0, 2, 4, 2 the fourth node passes 4 and 2 and lands under the root.
  for (size_t k = open.size(); k-- > 0;) {
    if (nodes[size_t(open[k])].level < rel) {
      parent = open[k];
      keep = k + 1;
      break;
    }
  }
  if (parent < 0 && !nodes.empty()) {
    types::ErrorInfo info;
    info.Type = "mindmap";
    types::Throw("There can be only one root. No parent could be found for (\"" + descr + "\")", "semantic", info);
  }
  MindmapNode n;
  n.id = int(nodes.size());
  n.nodeId = id;
  n.level = rel;
  n.descr = descr;
  n.typ = type;
  n.isRoot = nodes.empty();
  if (parent >= 0) {
    MindmapNode& p = nodes[size_t(parent)];
    // The root's children take sections in turn, wrapping after SECTIONS of them; deeper nodes
    // inherit, so a branch shares one section. The count is read before the push, so the first
    // child gets 0.
    n.section = p.isRoot ? int(p.children.size() % SECTIONS) : p.section;
    p.children.push_back(n.id);
  }
  open.resize(keep);
  open.push_back(n.id);
  nodes.push_back(std::move(n));
}

void MindmapDb::DecorateNode(const common::Decoration& d) {
  if (nodes.empty()) return;
  MindmapNode& last = nodes.back();
  // An empty field leaves the earlier value, so several decorations of one node add up.
  if (!d.Icon.empty()) last.icon = d.Icon;
  if (!d.Class.empty()) last.class_ = d.Class;
}

int MindmapDb::GetType(const std::string& start, const std::string& end) { return common::GetType(start, end); }

std::any Parse(std::string_view source, const types::ConfigMap&, const std::optional<std::string>& title, int,
               const types::ParseLimits&) {
  MindmapDb db;
  db.title = title.value_or("");
  common::ParseOutline(source, db, false);
  return db;
}

void Register() {
  types::Diagram& d = registry::Mindmap();
  d.Type = "mindmap";
  d.Section = "";
  d.KeepComments = false;
  d.Math = true;
  d.Parse = Parse;
  d.Render = Render;
}

}  // namespace quilan::diagrams::mindmap

/*
 * Turns the parsed model into a flat list of graph nodes and edges. buildFlowGraph first derives
 * lookup tables from the subgraphs alone (parents, group numbers, what a collapsed group hides),
 * then emits groups, then vertices, then edges. That order is needed: vertices look for an already
 * emitted group of the same id, and edges are redirected by the collapse table. Subgraphs are
 * stored in closing order, inner before outer, so the steps that need outer ones first walk the
 * list backwards.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "quilan/internal/diagrams/flowchart/types.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::flowchart {

namespace {

// Puts one space between items and none at the ends; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) out += (i ? " " : "") + v[i];
  return out;
}

constexpr std::string_view kEdgeClasses = "edge-thickness-normal edge-pattern-solid flowchart-link";

}  // namespace

// Keeps the order of classNames and, within a class, puts styles before text styles. Unknown names
// are skipped and repeats are kept: a class with color:red in both lists adds it twice.
std::vector<std::string> compiledStyles(const FlowDb& model, const std::vector<std::string>& classNames) {
  std::vector<std::string> out;
  for (const std::string& name : classNames) {
    const auto* def = model.Classes.Get(name);
    if (!def) continue;
    for (const std::string& s : (*def)->Styles) out.emplace_back(js::Trim(s));
    for (const std::string& s : (*def)->TextStyles) out.emplace_back(js::Trim(s));
  }
  return out;
}

// True only for a "view" entry that is a string equal to "collapsed"; null metadata, a missing key
// or a value of another type gives false.
bool isCollapsedMeta(const js::Value::Map* metadata) {
  if (!metadata) return false;
  auto it = metadata->find("view");
  if (it == metadata->end()) return false;
  const auto* s = std::get_if<std::string>(&it->second.v);
  return s && *s == "collapsed";
}

// Gives the heads for the start and the end of an edge. A null or unknown type falls back to a
// point at the end only.
std::pair<std::string, std::string> arrows(const std::string* type) {
  if (!type) return {"none", "arrow_point"};
  const std::string& t = *type;
  if (t == "arrow_point" || t == "arrow_cross" || t == "arrow_circle") return {"none", t};
  if (t == "double_arrow_point" || t == "double_arrow_cross" || t == "double_arrow_circle") {
    // Drops the seven characters of "double_": "double_arrow_cross" becomes "arrow_cross", used at
    // both ends.
    std::string single = t.substr(7);
    return {single, single};
  }
  return {"none", "arrow_point"};
}

FlowGraph buildFlowGraph(const FlowDb& model, const std::string& defaultCurve) {
  const auto& S = model.Subgraphs;
  // The pointers are borrowed from the model. emplace keeps the first subgraph if an id occurs
  // twice.
  std::unordered_map<std::string, const FlowSubgraph*> byId;
  for (const auto& sg : S) byId.emplace(sg->ID, sg.get());

  // 1, 2: parents and children of subgraphs, in closing order.
  std::unordered_map<std::string, std::string> parentOf;
  for (const auto& sg : S) {
    for (const std::string& m : sg->Nodes) {
      // Only members that are subgraphs themselves are recorded. If several list the same one, the
      // last to close wins.
      if (byId.contains(m)) parentOf[m] = sg->ID;
    }
  }
  std::unordered_map<std::string, std::vector<std::string>> kids;
  for (const auto& sg : S) {
    if (auto p = parentOf.find(sg->ID); p != parentOf.end()) kids[p->second].push_back(sg->ID);
  }

  // 3: group numbers, depth first from every top-level subgraph.
  std::unordered_map<std::string, int> number;
  int counter = 0;
  for (const auto& sg : S) {
    // Only subgraphs without a parent start a walk, so those whose parents form a cycle are not
    // reached and get no number.
    if (parentOf.contains(sg->ID)) continue;
    std::vector<std::string> stack{sg->ID};
    while (!stack.empty()) {
      std::string id = std::move(stack.back());
      stack.pop_back();
      if (number.contains(id)) continue;
      number[id] = counter++;
      if (auto k = kids.find(id); k != kids.end()) {
        // Pushed in reverse so that they are popped in closing order. With inner inside outer,
        // followed by second, the numbers are outer 0, inner 1, second 2.
        for (auto it = k->second.rbegin(); it != k->second.rend(); ++it) stack.push_back(*it);
      }
    }
  }

  // 4: collapsed groups hide their contents, which are redirected to them.
  std::unordered_set<std::string> hidden;
  std::unordered_map<std::string, std::string> redirect;
  bool anyCollapsed =
      std::any_of(S.begin(), S.end(), [](const auto& sg) { return isCollapsedMeta(sg->Metadata.get()); });
  if (anyCollapsed) {
    // Remembers for each subgraph the outermost collapsed group among itself and its ancestors, or
    // an empty string if there is none, so shared ancestors are walked once.
    std::unordered_map<std::string, std::string> answer;
    auto collapsed = [&](const std::string& id) {
      auto it = byId.find(id);
      return it != byId.end() && isCollapsedMeta(it->second->Metadata.get());
    };
    for (const auto& sg : S) {
      std::vector<std::string> chain;
      std::unordered_set<std::string> seen;
      std::string known;
      std::string at = sg->ID;
      for (;;) {
        if (auto a = answer.find(at); a != answer.end()) {
          known = a->second;
          break;
        }
        // An id met twice means the parents form a cycle; without this stop the climb would not
        // end.
        if (!seen.insert(at).second) break;
        chain.push_back(at);
        auto p = parentOf.find(at);
        if (p == parentOf.end()) break;
        at = p->second;
      }
      std::string result = known;
      // Goes from the outermost link of the chain inwards, and the first collapsed group found
      // stays the answer. With t inside s and both collapsed, the chain is t, s: s answers for
      // itself and then for t.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (result.empty() && collapsed(*it)) result = *it;
        answer[*it] = result;
      }
      if (result.empty()) continue;
      // The collapsed group itself stays visible; only other subgraphs below it are hidden.
      if (sg->ID != result) {
        hidden.insert(sg->ID);
        redirect[sg->ID] = result;
      }
      for (const std::string& m : sg->Nodes) {
        // With cyclic parents the collapsed group can be listed as a member of something inside
        // it. Without this test it would hide itself.
        if (m == result) continue;
        hidden.insert(m);
        redirect[m] = result;
      }
    }
  }

  // 5: parents of visible items, outer subgraphs first so inner ones win.
  std::unordered_map<std::string, std::string> parent;
  // Backwards through closing order, so an inner subgraph overwrites the parent that an outer one
  // set for the same member.
  for (auto it = S.rbegin(); it != S.rend(); ++it) {
    if (hidden.contains((*it)->ID)) continue;
    for (const std::string& m : (*it)->Nodes) parent[m] = (*it)->ID;
  }
  auto parentFor = [&](const std::string& id) -> std::optional<std::string> {
    auto p = parent.find(id);
    return p == parent.end() ? std::nullopt : std::optional<std::string>(p->second);
  };

  FlowGraph g;
  std::unordered_map<std::string, size_t> groupAt;
  for (auto it = S.rbegin(); it != S.rend(); ++it) {
    const FlowSubgraph& sg = **it;
    if (hidden.contains(sg.ID)) continue;
    // A collapsed group is emitted as an ordinary node with a shape of its own: not a group, and
    // without its metadata.
    bool folded = isCollapsedMeta(sg.Metadata.get());
    GraphNode n;
    n.ID = sg.ID;
    n.Label = std::make_shared<const std::string>(sg.Title);
    n.LabelType = sg.LabelType;
    n.ParentID = parentFor(sg.ID);
    n.CssCompiledStyles = compiledStyles(model, sg.Classes);
    n.CssClasses = joined(sg.Classes);
    n.Shape = folded ? "collapsedGroup" : "rect";
    n.Dir = sg.Dir;
    n.IsGroup = !folded;
    if (auto c = number.find(sg.ID); c != number.end()) n.ColorIndex = c->second;
    if (!folded) n.Metadata = sg.Metadata;
    // Keeps an index, not a pointer, since the vector may move its elements as it grows.
    groupAt[sg.ID] = g.Nodes.size();
    g.Nodes.push_back(std::move(n));
  }

  // Follows the key list, which fixes the output order independently of the map.
  for (const std::string& key : model.Nodes.keys) {
    const FlowNode& v = *model.Nodes.m.at(key);
    if (hidden.contains(v.ID)) continue;
    // A vertex can share its id with a subgraph, for example after "style s fill:#f00". Its styles
    // and classes then replace those on the group, and no second node is made.
    if (auto grp = groupAt.find(v.ID); grp != groupAt.end()) {
      GraphNode& group = g.Nodes[grp->second];
      group.CssStyles = v.Styles;
      group.CssCompiledStyles = compiledStyles(model, v.Classes);
      group.CssClasses = joined(v.Classes);
      continue;
    }
    GraphNode n;
    n.ID = v.ID;
    n.Label = v.Text;
    n.LabelType = v.LabelType;
    n.ParentID = parentFor(v.ID);
    n.CssStyles = v.Styles;
    // "default" and "node" come first, so the vertex's own classes follow them in the list. "node"
    // serves only this lookup and does not appear in CssClasses.
    std::vector<std::string> names{"default", "node"};
    names.insert(names.end(), v.Classes.begin(), v.Classes.end());
    n.CssCompiledStyles = compiledStyles(model, names);
    // The space after "default" stays even when the vertex has no classes.
    n.CssClasses = "default " + joined(v.Classes);
    n.Dir = v.Dir;
    n.Link = v.Link;
    n.LinkTarget = v.LinkTarget;
    if (auto t = model.Tooltips.find(v.ID); t != model.Tooltips.end()) n.Tooltip = t->second;
    n.Icon = v.Icon;
    n.Pos = v.Pos;
    n.Img = v.Img;
    n.AssetWidth = v.AssetWidth;
    n.AssetHeight = v.AssetHeight;
    n.Constraint = v.Constraint;
    // An image outranks an icon, and an icon outranks the written shape. Types not named below
    // pass through as they are, such as "diamond".
    if (!v.Img.empty()) {
      n.Shape = "imageSquare";
    } else if (!v.Icon.empty()) {
      n.Shape = v.Form == "circle"    ? "iconCircle"
                : v.Form == "square"  ? "iconSquare"
                : v.Form == "rounded" ? "iconRounded"
                                      : "icon";
    } else if (v.Type.empty() || v.Type == "square") {
      n.Shape = "squareRect";
    } else if (v.Type == "round") {
      n.Shape = "roundedRect";
    } else {
      n.Shape = v.Type;
    }
    g.Nodes.push_back(std::move(n));
  }

  // p counts the model's edges, including those dropped below, so generated ids do not shift: if
  // edge 0 is dropped, edge 1 from x to s is still "L_x_s_1".
  for (size_t p = 0; p < model.Edges.size(); p++) {
    const FlowEdge& e = *model.Edges[p];
    std::string start = e.Start, end = e.End;
    bool moved = false;
    if (auto r = redirect.find(start); r != redirect.end()) {
      start = r->second;
      moved = true;
    }
    if (auto r = redirect.find(end); r != redirect.end()) {
      end = r->second;
      moved = true;
    }
    // Drops an edge whose ends fell into the same collapsed group. A loop written from a node to
    // itself was not moved and stays.
    if (start == end && moved) continue;
    auto [head0, head1] = arrows(e.Type());
    GraphEdge ge;
    ge.ID = e.ID.empty() ? "L_" + start + "_" + end + "_" + std::to_string(p) : e.ID;
    ge.IsUserDefinedId = e.IsUserDefinedId;
    ge.Start = start;
    ge.End = end;
    ge.Type = e.Type() ? *e.Type() : "normal";
    ge.Label = e.Text;
    ge.LabelType = e.LabelType;
    if (e.Stroke()) {
      ge.Thickness = *e.Stroke();
      ge.Pattern = *e.Stroke();
    }
    ge.Minlen = e.Length();
    ge.Style = model.DefaultEdgeStyle;
    // The edge's own styles follow the defaults: "stroke:red" by default and "stroke:blue" on the
    // edge gives both, in that order.
    if (e.Style) ge.Style.insert(ge.Style.end(), e.Style->begin(), e.Style->end());
    ge.CssCompiledStyles = compiledStyles(model, e.Classes);
    bool invisible = e.Stroke() && *e.Stroke() == "invisible";
    // arrow_open has to be caught here, because arrows() would give it the fallback point.
    bool plain = invisible || (e.Type() && *e.Type() == "arrow_open");
    ge.ArrowTypeStart = plain ? "none" : head0;
    ge.ArrowTypeEnd = plain ? "none" : head1;
    ge.Classes = invisible ? "" : std::string(kEdgeClasses);
    ge.Animate = e.Animate;
    ge.Animation = e.Animation;
    // The edge's own curve wins, then the model's default, then the caller's.
    ge.Curve = !e.Interpolate.empty()          ? e.Interpolate
               : !model.DefaultInterpolate.empty() ? model.DefaultInterpolate
                                                   : defaultCurve;
    g.Edges.push_back(std::move(ge));
  }
  return g;
}

}  // namespace quilan::diagrams::flowchart

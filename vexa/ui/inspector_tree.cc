// The visible lines of the inspector's tree and the find bar's matches.

#include "vexa/ui/inspector_tree.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "vexa/ui/engine.h"
#include "vexa/ui/inspector.h"

namespace vexa::ui {

namespace {

// Derives the tree's lines and the find bar's hits from a flat snapshot in which a parent comes
// before its descendants and depth alone gives the nesting. The row builder only reads the engine.
// The key and find handlers change the selection through inspectSelect, and set reveal when they
// have moved it.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void treeRows(const engine& rt, std::vector<inspRow>& rows) {
  const std::vector<inspNode>& nodes = rt.insp.nodes;
  rows.clear();
  // Open elements whose closing line is still to come; eight fit without allocating.
  int32_t fixed[8];
  std::vector<int32_t> more;
  size_t depth = 0;
  // Valid only while depth is above 0. At depth 8 the innermost entry is fixed[7], at depth 9 it
  // is the first one in more.
  auto top = [&]() { return depth <= 8 ? fixed[depth - 1] : more.back(); };
  auto push = [&](int32_t i) {
    if (depth < 8) fixed[depth] = i;
    else more.push_back(i);
    depth++;
  };
  auto pop = [&]() {
    int32_t i = top();
    if (depth > 8) more.pop_back();
    depth--;
    return i;
  };
  // Depth of the collapsed element being skipped, or -1. A collapsed element at depth 1 hides
  // depths 2 and beyond until a node at depth 1 or less appears.
  int hide = -1;
  for (size_t k = 0; k < nodes.size(); k++) {
    // With depths 0, 1, 2, 1 all expanded, the last node first closes the open element at depth 1
    // and leaves the root open.
    const inspNode& n = nodes[k];
    while (depth > 0 && nodes[static_cast<size_t>(top())].depth >= n.depth) rows.push_back({pop(), true});
    if (hide != -1 && hide < n.depth) continue;  // inside a collapsed element
    auto i = static_cast<int32_t>(k);
    rows.push_back({i, false});
    hide = -1;
    if (n.kids) {
      if (inspExpanded(rt, n)) push(i);
      else hide = n.depth;
    }
  }
  while (depth > 0) rows.push_back({pop(), true});
}

void findMatches(engine& rt) {
  inspector& in = rt.insp;
  in.matches.clear();
  if (!in.finding || in.query.empty()) return;
  std::string q = lower(in.query);
  for (size_t i = 0; i < in.nodes.size(); i++) {
    const inspNode& n = in.nodes[i];
    // The break lists a node once even when several of its fields hold the query.
    for (const std::string* s : {&n.name, &n.text, &n.label, &n.keyText}) {
      if (lower(*s).find(q) != std::string::npos) {
        in.matches.push_back(static_cast<int32_t>(i));
        break;
      }
    }
  }
}

void treeStep(engine& rt, bool right) {
  inspector& in = rt.insp;
  auto it = std::find_if(in.nodes.begin(), in.nodes.end(), [&](const inspNode& n) { return n.id == in.selected; });
  if (it == in.nodes.end()) return;
  const inspNode& n = *it;
  bool open = n.kids && inspExpanded(rt, n);
  if (!right) {
    if (open) {
      *in.opened.insert(n.id).first = false;
    } else if (n.parent >= 0) {
      inspectSelect(rt, in.nodes[static_cast<size_t>(n.parent)].id);
      in.reveal = true;
    }
  } else if (n.kids && !open) {
    *in.opened.insert(n.id).first = true;
  } else if (open) {
    // An open element has kids, so the next snapshot entry is its first child.
    inspectSelect(rt, std::next(it)->id);
    in.reveal = true;
  }
}

bool findStep(engine& rt, const std::string& previous, bool stepped) {
  inspector& in = rt.insp;
  bool changed = in.query != previous;
  if (changed) {
    findMatches(rt);
    in.match = 0;
  }
  if ((!changed && !stepped) || in.matches.empty()) return changed;
  // A step may overshoot: match 5 of two becomes 1. The empty case has returned already, as clamp
  // needs an upper bound of at least 0.
  in.match = std::clamp(in.match, 0, static_cast<int>(in.matches.size()) - 1);
  inspectSelect(rt, in.nodes[static_cast<size_t>(in.matches[static_cast<size_t>(in.match)])].id);
  in.reveal = true;
  return changed;
}

}  // namespace vexa::ui

/*
 * Turns a state diagram's graph into an SVG document and, on request, a geometry record. draw
 * makes a view and a layout node at the same index for each graph node it keeps, sizes them,
 * appends hidden nodes, runs the compound layout and builds markup from the positions it gives.
 * Indices below n are graph nodes and those from n up are hidden anchors or wrappers. Positions in
 * cnodes and cedges leave out the page padding, which is added as markup is written. renderState
 * is the entry point and decides whether a turned drawing may be tried.
 */
#include "quilan/internal/diagrams/state/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/compound.h"
#include "quilan/internal/svg/clusters.h"
#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/fills.h"
#include "quilan/internal/svg/ink.h"
#include "quilan/internal/svg/shapes.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::state {

namespace {

// In appear it stands for "not used by a transition yet", which sorts such nodes last; in titleX
// it is the gap that no crossing has narrowed.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The values index CLASSES and geoShapes, and the drawing loop skips every kind above CompositeK.
// Region and Hidden must therefore stay last, and CLASSES has no entries for them.
enum K : int { Plain, Described, Start, End, Choice, Fork, Join, Note, CompositeK, Region, Hidden };

// Consulted only for nodes that are not groups; a shape missing here stays Plain. A group with the
// divider shape becomes a Region before this table is reached, so Hidden applies to a divider that
// is no group.
const std::unordered_map<std::string, int> KINDS = {
    {"rectWithTitle", Described}, {"stateStart", Start}, {"stateEnd", End}, {"choice", Choice},
    {"fork", Fork},               {"join", Join},        {"note", Note},    {"divider", Hidden},
};

constexpr std::string_view CLASSES[] = {
    "orvy-node orvy-state",        "orvy-node orvy-state",      "orvy-node orvy-state-start",
    "orvy-node orvy-state-end",    "orvy-node orvy-state-choice", "orvy-node orvy-state-fork",
    "orvy-node orvy-state-join",   "orvy-note",                 "orvy-cluster orvy-state-composite",
};

constexpr std::string_view geoShapes[] = {"state", "state", "state-start", "state-end", "choice", "fork",
                                          "fork",  "note",  "composite",   "region",    "hidden"};

// The endings that may follow "statediagram-". The match also demands a blank or the end after the
// name, so "cluster" does not match the start of "cluster-alt".
constexpr std::string_view mermaidClassNames[] = {"state", "cluster-alt", "cluster", "note"};

// What drawing needs besides the layout node of the same index. w and h are the size as drawn,
// which is smaller than the layout box when self-transitions took extra room. For composites and
// regions they stay 0 and the layout's size counts. A null node marks a hidden entry.
struct view {
  const StateNode* node = nullptr;
  int kind = Hidden;
  svg::ResolvedStyle style;
  bool styled = false;
  text::Label label;
  std::vector<text::Label> lines;
  double w = 0, h = 0, titleH = 0;
};

bool vertical(std::string_view dir) { return dir == "TB" || dir == "BT"; }

// rest is appended as it stands, so it must begin with a blank.
std::string rect(double x, double y, double w, double h, std::string_view rest) {
  return "<rect x=\"" + svg::Num(x) + "\" y=\"" + svg::Num(y) + "\" width=\"" + svg::Num(w) + "\" height=\"" +
         svg::Num(h) + "\"" + std::string(rest) + "/>";
}

// Removes all quotes at both ends, not just one pair; a text made of quotes alone becomes empty.
std::string stripQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

// Gives 1 for a zero or NaN length, so that callers can divide by the result.
double unitLength(double dx, double dy) {
  std::array<double, 2> v{dx, dy};
  double l = js::Hypot(v);
  return l == 0 || std::isnan(l) ? 1 : l;
}

}  // namespace

// Places a composite's title clear of transitions crossing its top border. It tries the centre,
// then the left and right ends 16 inside the border, and takes the first place with 6 free on
// either side, else the one with the widest gap. Example: a box from 0 to 200, a title 40 wide and
// a crossing at 100. The centre's gap is 0 - 20 = -20; the left place is 16 + 20 = 36 with a gap
// of 64 - 20 = 44, so 36 is returned.
double titleX(const layout::CNode& c, double width, const svg::Crossings& crossings) {
  // Crossings are keyed by the rounded height of inner route points, so one counts only where a
  // route has a point at the border's rounded height.
  auto it = crossings.find(js::Round(c.Y - c.H / 2));
  if (it == crossings.end() || width == 0) return c.X;
  double left = c.X - c.W / 2;
  double best = c.X, bestGap = -1;
  for (double x : {c.X, left + 16 + width / 2, left + c.W - 16 - width / 2}) {
    // With no crossing inside the box the gap stays infinite and the centre is taken at once.
    double gap = kInf;
    for (double e : it->second) {
      if (e > left && e < left + c.W) gap = std::min(gap, std::fabs(e - x) - width / 2);
    }
    if (gap >= 6) return x;
    // A later place must be better by more than 0.5, so near ties keep the earlier one.
    if (gap > bestGap + 0.5) {
      best = x;
      bestGap = gap;
    }
  }
  return best;
}

// Draws the lines between concurrent regions. It tries the x axis first, then y: an axis serves if
// the regions sorted along it overlap by at most 0.5, and the first that serves is used alone. If
// neither does, each region gets its own rectangle. The four borders passed in already include
// pad, while the positions in cnodes do not.
std::string regionMarkup(const std::vector<layout::CNode>& cnodes, const std::vector<int>& regions, double left,
                         double top, double right, double bottom, double pad) {
  std::string out;
  if (regions.size() < 2) return out;
  for (int axis = 0; axis < 2; axis++) {
    auto low = [&](int r) { return axis == 0 ? cnodes[r].X - cnodes[r].W / 2 : cnodes[r].Y - cnodes[r].H / 2; };
    auto high = [&](int r) { return axis == 0 ? cnodes[r].X + cnodes[r].W / 2 : cnodes[r].Y + cnodes[r].H / 2; };
    std::vector<int> sorted = regions;
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      if (low(a) != low(b)) return low(a) < low(b);
      return a < b;
    });
    bool apart = true;
    for (size_t k = 0; k + 1 < sorted.size(); k++) apart = apart && high(sorted[k]) <= low(sorted[k + 1]) + 0.5;
    if (!apart) continue;
    for (size_t k = 0; k + 1 < sorted.size(); k++) {
      // The line runs midway through the gap: a region ending at 100 and the next starting at 120
      // give 110, plus pad.
      double at = 0.5 * (high(sorted[k]) + low(sorted[k + 1])) + pad;
      if (axis == 0) {
        out += "<path class=\"orvy-divider\" d=\"M" + svg::Num(at) + "," + svg::Num(top) + "V" + svg::Num(bottom) + "\"/>";
      } else {
        out += "<path class=\"orvy-divider\" d=\"M" + svg::Num(left) + "," + svg::Num(at) + "H" + svg::Num(right) + "\"/>";
      }
    }
    return out;
  }
  for (int r : regions) {
    const layout::CNode& c = cnodes[r];
    out += rect(c.X - c.W / 2 + pad, c.Y - c.H / 2 + pad, c.W, c.H, " class=\"orvy-divider\" rx=\"10\"");
  }
  return out;
}

// Reads a number from the config's "state" section. A missing section or key, or a value that is
// not a positive number, gives the fallback; the negated comparison also catches NaN. Larger
// values are cut to 2000.
double numberOption(const types::ConfigMap& config, std::string_view key, double fallback) {
  auto sec = config.find("state");
  if (sec == config.end()) return fallback;
  const auto* m = std::get_if<js::Value::Map>(&sec->second.v);
  if (!m) return fallback;
  auto it = m->find(key);
  if (it == m->end()) return fallback;
  const auto* d = std::get_if<double>(&it->second.v);
  if (!d || !(*d > 0)) return fallback;
  return std::min(*d, 2000.0);
}

// Drops the builder's class names, each with the blank before it, and keeps the others with
// theirs: "a statediagram-note b" becomes "a b".
std::string stripMermaidClasses(std::string_view s) {
  // The length of a builder class standing at i and ending at a blank or the end, else 0.
  auto token = [&](size_t i) -> size_t {
    for (std::string_view suffix : mermaidClassNames) {
      std::string name = "statediagram-" + std::string(suffix);
      if (s.substr(i).starts_with(name) && (i + name.size() == s.size() || s[i + name.size()] == ' ')) {
        return name.size();
      }
    }
    return 0;
  };
  std::string out;
  size_t i = 0;
  // A name at the very start has no blank before it, so the loop below would not find it.
  if (size_t n = token(0)) i = n;
  while (i < s.size()) {
    if (s[i] == ' ') {
      if (size_t n = token(i + 1)) {
        i += 1 + n;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Builds one drawing; turned replaces the top-level direction by TB and leaves the groups their
// own. The order of the passes matters: parents are settled first because sizes depend on the flow
// of the enclosing group, then transitions are read, which counts the loops, then room is made for
// those loops, and only then is the layout run.
types::Rendered draw(const StateDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned) {
  const StateGraph& graph = db.Graph;
  double wrapWidth = numberOption(config, "wrappingWidth", 200);
  double nodeSep = numberOption(config, "nodeSpacing", 40);
  double rankSep = numberOption(config, "rankSpacing", 44);
  std::string curve;
  if (auto f = config.find("flowchart"); f != config.end()) {
    if (const auto* m = std::get_if<js::Value::Map>(&f->second.v)) {
      if (auto c = m->find("curve"); c != m->end()) {
        if (const auto* s = std::get_if<std::string>(&c->second.v)) curve = *s;
      }
    }
  }
  double size = common::FontSizeOf(options);
  // Description lines, notes and transition labels are measured and drawn at this size; a font of
  // 16 gives 14.
  double small = js::Round(size * 0.875);
  double pad = common::PaddingOf(options);
  std::shared_ptr<const text::TextMeasurer> measurer = common::HostedMeasurerOf(options);
  const text::TextMeasurer& ms = *measurer;
  const text::IconResolver& icons = options.Icons;
  layout::Dir rootDir = turned ? "TB" : layout::Direction(db.Direction());
  text::Label empty = text::LayoutLabel("", false, ms, size, 0, 0);

  // Views, one per graph node but note groups, then the hidden nodes added below.
  std::vector<view> views;
  std::vector<layout::CNode> cnodes;
  std::unordered_map<std::string, int> index;
  for (const auto& np : graph.Nodes) {
    const StateNode& node = *np;
    if (node.Shape == "noteGroup") continue;
    int kind = Plain;
    if (node.IsGroup) {
      kind = node.Shape == "divider" ? Region : CompositeK;
    } else if (auto k = KINDS.find(node.Shape); k != KINDS.end()) {
      kind = k->second;
    }
    view v;
    v.node = &node;
    v.kind = kind;
    v.label = empty;
    // If an id occurs twice, the later node takes it, and transitions and parents naming that id
    // lead there.
    index[node.ID] = static_cast<int>(views.size());
    views.push_back(std::move(v));
  }
  int n = static_cast<int>(views.size());
  cnodes.resize(n);

  // logical is the enclosing group before any wrapper comes between, and owners is the state a
  // note belongs to; -1 means none. Of these vectors only appear grows with the hidden nodes, so
  // the others must be indexed below n.
  std::vector<int> logical(n, -1), owners(n, -1), degree(n, 0), loopCount(n, 0);
  std::vector<bool> noted(n, false);
  std::vector<std::array<int, 2>> counts(n, {0, 0});
  std::vector<double> loopWidth(n, 0), loopHeight(n, 0), appear(n, kInf);
  for (int i = 0; i < n; i++) {
    const StateNode& node = *views[i].node;
    if (!node.ParentID) continue;
    auto p = index.find(*node.ParentID);
    // A parent that is unknown, is the node itself or is no group is ignored, which leaves the
    // node at the top level.
    if (p != index.end() && p->second != i && views[p->second].node->IsGroup) logical[i] = p->second;
  }
  // Parent cycles: what no chain connects to the top level is cut where its walk closes.
  {
    std::vector<std::vector<int>> children(n);
    for (int i = 0; i < n; i++) {
      if (logical[i] >= 0) children[logical[i]].push_back(i);
    }
    std::vector<bool> placed(n, false);
    auto place = [&](int root) {
      std::vector<int> queue{root};
      placed[root] = true;
      // The queue grows while it is read, hence the index in place of an iterator.
      for (size_t q = 0; q < queue.size(); q++) {
        for (int c : children[queue[q]]) {
          if (!placed[c]) {
            placed[c] = true;
            queue.push_back(c);
          }
        }
      }
    };
    for (int i = 0; i < n; i++) {
      if (logical[i] < 0 && !placed[i]) place(i);
    }
    std::vector<int> reachedFrom(n, -1);
    // A node still unplaced has a chain of parents that ends in a cycle, so the walk must come
    // back to a node stamped with s. With A in B and B in A, the walk from A goes to B and back to
    // A; A is cut loose and B stays inside it.
    for (int s = 0; s < n; s++) {
      if (placed[s]) continue;
      int v = s;
      while (reachedFrom[v] != s) {
        reachedFrom[v] = s;
        v = logical[v];
      }
      logical[v] = -1;
      place(v);
    }
  }
  // A note takes the group of its state, whatever parent it was given itself. This runs after the
  // cycles are cut, so the group copied is one that remains.
  for (int i = 0; i < n; i++) {
    const StateNode& node = *views[i].node;
    if (!node.NoteFor) continue;
    auto o = index.find(*node.NoteFor);
    if (o == index.end()) continue;
    owners[i] = o->second;
    logical[i] = logical[o->second];
  }
  int order = 0;
  for (const StateEdge& e : graph.Edges) {
    auto s = index.find(e.Start), t = index.find(e.End);
    if (s == index.end() || t == index.end()) continue;
    int src = s->second, dst = t->second;
    // A dashed edge joins a note to its state. It adds neither to the degree nor to the order of
    // first use; it marks the end that is not the note, which gets a wrapper below.
    if (e.Pattern == "dashed") {
      noted[views[src].kind == Note ? dst : src] = true;
      continue;
    }
    counts[src][0]++;
    counts[dst][1]++;
    // The busier of the two directions counts, since this sets how long a fork or join bar must
    // be.
    degree[src] = std::max(counts[src][0], counts[src][1]);
    degree[dst] = std::max(counts[dst][0], counts[dst][1]);
    if (appear[src] == kInf) appear[src] = order++;
    if (appear[dst] == kInf) appear[dst] = order++;
  }

  // Styles and sizes.
  auto flowOf = [&](int i) -> layout::Dir {
    return logical[i] >= 0 ? layout::Direction(views[logical[i]].node->Dir) : rootDir;
  };
  for (int i = 0; i < n; i++) {
    view& v = views[i];
    const StateNode& node = *v.node;
    std::vector<std::string> decls = node.CssCompiledStyles;
    decls.insert(decls.end(), node.CssStyles.begin(), node.CssStyles.end());
    v.style = svg::ResolveStyle(decls);
    v.styled = true;
    double fontSize = v.style.FontSize != 0 ? v.style.FontSize : size;
    int textStyle = (v.style.Bold ? 1 : 0) + (v.style.Italic ? 2 : 0);
    bool vert = vertical(flowOf(i));
    layout::CNode& c = cnodes[i];
    // Sets the drawn size in v and the layout node in c. Composites and regions get paddings but
    // no size; theirs is read back after the layout.
    switch (v.kind) {
      case Plain:
      case Described: {
        v.label = text::LayoutLabel(node.Label, true, ms, fontSize, wrapWidth, textStyle);
        double widest = v.label.Width, lines = 0;
        if (v.kind == Described) {
          for (const auto& d : node.Description) {
            v.lines.push_back(text::LayoutLabel(d.empty() ? " " : d, true, ms, small, wrapWidth, textStyle));
            widest = std::max(widest, v.lines.back().Width);
            lines += v.lines.back().Height;
          }
          // 10 above, 10 below and 14 for the rule between label and lines. The drawing code steps
          // down by the same numbers, so the two must change together.
          v.h = v.label.Height + 20 + 14 + lines;
        } else {
          v.h = v.label.Height + 20;
        }
        // 16 on either side of the widest line, but at least 56: a text 100 wide gives 132, one 10
        // wide gives 56.
        v.w = std::max(widest + 32, 56.0);
        c = layout::Cnode(v.w, v.h);
        // Transition ends may spread along the side across the flow, less 12 at each corner.
        c.Span = vert ? v.w - 24 : v.h - 24;
        break;
      }
      case Start: v.w = v.h = 14; c = layout::Cnode(14, 14); break;
      case End: v.w = v.h = 18; c = layout::Cnode(18, 18); break;
      case Choice: v.w = v.h = 30; c = layout::Cnode(30, 30); break;
      case Fork:
      case Join: {
        // 40 for each transition on the busier side plus 16, kept within 72 to 320: a degree of 1
        // gives 72, 3 gives 136, and 8 or more gives 320. The bar lies across the flow.
        double length = std::clamp(degree[i] * 40.0 + 16, 72.0, 320.0);
        v.w = vert ? length : 8;
        v.h = vert ? 8 : length;
        c = layout::Cnode(v.w, v.h);
        break;
      }
      case Note:
        // Notes wrap at 320 or wider, even when wrappingWidth is set lower.
        v.label = text::LayoutLabel(node.Label, true, ms, small, std::max(wrapWidth, 320.0), 0);
        v.w = v.label.Width + 24;
        v.h = v.label.Height + 16;
        c = layout::Cnode(v.w, v.h);
        break;
      case CompositeK:
        v.label = text::LayoutLabel(node.Label, true, ms, fontSize, 4000, textStyle);
        // A composite without a title text has no title bar, and the drawing then leaves out the
        // rule and the label.
        v.titleH = v.label.Height > 0 ? v.label.Height + 12 : 0;
        c = layout::CNode{};
        c.IsGroup = true;
        c.Dir = layout::Direction(node.Dir);
        c.PadX = 16;
        c.PadTop = 16 + v.titleH;
        c.PadBottom = 16;
        c.MinW = v.label.Width + 32;
        // Ends at a composite spread along its side less its padding, as at a plain state:
        // two opposite transitions between composites keep apart.
        c.Span = std::numeric_limits<double>::infinity();
        break;
      case Region:
        c = layout::CNode{};
        c.IsGroup = true;
        c.Dir = layout::Direction(node.Dir);
        c.PadX = c.PadTop = c.PadBottom = 10;
        break;
      default: c = layout::Cnode(0, 0); break;
    }
    // The real parent is set later, since the wrappers that may come between a node and its group
    // depend on loops not yet counted.
    c.Parent = -1;
  }

  // Extends views, cnodes and appear together, so one index holds in all three. The new view has
  // kind Hidden and no node. Growing the vectors can move their elements, so a reference taken
  // before a call must not be used after it.
  auto addHidden = [&](layout::CNode c, double appearAt) {
    view v;
    v.label = empty;
    views.push_back(std::move(v));
    cnodes.push_back(std::move(c));
    appear.push_back(appearAt);
    return static_cast<int>(cnodes.size()) - 1;
  };
  // Tells whether group encloses node at any depth. The step count ends the climb even if the
  // parents formed a loop.
  auto above = [&](int group, int node) {
    for (int p = logical[node], steps = 0; p >= 0 && steps <= n; p = logical[p], steps++) {
      if (p == group) return true;
    }
    return false;
  };

  std::vector<const StateEdge*> drawn;
  std::vector<text::Label> edgeLabels;
  std::vector<layout::CEdge> cedges;
  std::unordered_map<int, int> anchoredTo;
  std::vector<bool> fromAnchor;
  for (const StateEdge& e : graph.Edges) {
    auto s = index.find(e.Start), t = index.find(e.End);
    if (s == index.end() || t == index.end()) continue;
    int src = s->second, dst = t->second;
    text::Label label = text::LayoutLabel(e.Label, true, ms, small, wrapWidth, 0);
    layout::CEdge ce;
    ce.LabelW = label.Width > 0 ? label.Width + 12 : 0;
    ce.LabelH = label.Height > 0 ? label.Height + 4 : 0;
    // The transition's position in cedges, drawn, edgeLabels and fromAnchor, which grow together;
    // edges with an unknown end are skipped and have none.
    int k = static_cast<int>(cedges.size());
    bool anchorStart = false;
    if (src == dst) {
      loopCount[src]++;
      loopWidth[src] = std::max(loopWidth[src], ce.LabelW);
      loopHeight[src] += label.Height;
    } else if (cnodes[src].IsGroup && above(src, dst)) {
      // A transition from a group to something inside it starts at a hidden point within the
      // group, and the stretch to the group's border is added when it is drawn. Order -1 puts the
      // point ahead of its siblings other than starts; the opposite case below uses infinity to
      // put it among the last.
      layout::CNode a = layout::Cnode(0, 0);
      a.Parent = src;
      src = addHidden(a, -1);
      anchoredTo[k] = s->second;
      anchorStart = true;
    } else if (cnodes[dst].IsGroup && above(dst, src)) {
      layout::CNode a = layout::Cnode(0, 0);
      a.Parent = dst;
      dst = addHidden(a, kInf);
      anchoredTo[k] = t->second;
    }
    ce.Src = src;
    ce.Dst = dst;
    ce.Minlen = 1;
    drawn.push_back(&e);
    edgeLabels.push_back(std::move(label));
    cedges.push_back(std::move(ce));
    fromAnchor.push_back(anchorStart);
  }

  // Room for self-transitions, and wrappers that keep a state beside its loops or note.
  std::vector<double> room(n, 0);
  for (int i = 0; i < n; i++) {
    if (views[i].kind == Note && owners[i] >= 0) continue;
    bool vert = vertical(flowOf(i));
    double r = 0;
    if (loopCount[i] >= 1) {
      // The furthest reach of the loops: loop i, counted from 0, has far = 26 + 8i, so with two
      // loops the last has 34 = 2 * 8 + 18. Sideways flow needs 0.75 of it, as a curve with both
      // control points at that distance swells only that far.
      double reach = loopCount[i] * 8 + 18;
      r = vert ? loopWidth[i] + reach : 4 + 0.75 * reach + loopHeight[i];
      if (!cnodes[i].IsGroup) {
        if (vert) {
          // A plain node gets the room on both sides, which keeps it in the middle of its box; fit
          // later moves route ends back to the drawn shape. A group's size is the layout's to set,
          // so it gets the room as padding of a wrapper.
          cnodes[i].W += 2 * r;
          cnodes[i].H = std::max(cnodes[i].H, loopHeight[i]);
        } else {
          cnodes[i].H += 2 * r;
          cnodes[i].W = std::max(cnodes[i].W, loopWidth[i]);
        }
        r = 0;
      }
    }
    room[i] = r;
    if (noted[i] || r != 0) {
      // The wrapper runs across the flow around it, so a note lands beside its state and not in
      // the next rank.
      layout::CNode w{};
      w.IsGroup = true;
      w.Parent = logical[i];
      w.Dir = vert ? "LR" : "TB";
      w.PadX = vert ? r : 0;
      w.PadTop = w.PadBottom = vert ? 0 : r;
      double at = appear[i];
      int wrapper = addHidden(std::move(w), at);
      cnodes[i].Parent = wrapper;
    } else {
      cnodes[i].Parent = logical[i];
    }
  }
  // Needs a pass of its own: in the loop above, a note may come before its owner's wrapper exists.
  for (int i = 0; i < n; i++) {
    if (views[i].kind == Note && owners[i] >= 0) cnodes[i].Parent = cnodes[owners[i]].Parent;
  }

  // Sibling order: starts first, then first use in a transition, then position.
  int total = static_cast<int>(cnodes.size());
  {
    auto before = [&](int a, int b) {
      bool sa = a < n && views[a].kind == Start, sb = b < n && views[b].kind == Start;
      if (sa != sb) return sa;
      if (appear[a] != appear[b]) return appear[a] < appear[b];
      return a < b;
    };
    std::vector<std::vector<int>> members(total);
    std::vector<int> top;
    for (int i = 0; i < total; i++) {
      int p = cnodes[i].Parent;
      (p < 0 || p >= total ? top : members[p]).push_back(i);
    }
    std::stable_sort(top.begin(), top.end(), before);
    for (auto& m : members) std::stable_sort(m.begin(), m.end(), before);
    int seq = 0;
    // Numbers the tree so that a group comes before its members and those before its next sibling.
    // Pushing in reverse makes the first sibling the first one popped.
    std::vector<int> stack(top.rbegin(), top.rend());
    std::vector<bool> seen(total, false);
    while (!stack.empty()) {
      int v = stack.back();
      stack.pop_back();
      if (seen[v]) continue;
      seen[v] = true;
      cnodes[v].Seq = seq++;
      for (auto it = members[v].rbegin(); it != members[v].rend(); ++it) stack.push_back(*it);
    }
  }

  layout::LayeredOptions lo;
  lo.NodeSep = nodeSep;
  lo.EdgeSep = 16;
  lo.RankSep = rankSep;
  lo.PortSep = 20;
  lo.Tracks = curve == "step" || curve == "stepBefore" || curve == "stepAfter";
  lo.Straight = curve == "linear";
  lo.Apart = false;
  lo.HeadRoom = svg::MarkerTrim("arrow_point");
  // Fills in positions and sizes in cnodes and routes and label places in cedges; everything below
  // reads them from there.
  layout::CompoundResult res = layout::CompoundLayout(cnodes, cedges, rootDir, lo);
  double pageW = std::ceil(res.Width + 2 * pad), pageH = std::ceil(res.Height + 2 * pad);

  svg::Crossings crossings;
  for (const auto& e : cedges) {
    // A route is a run of triples, x first and y second. The bounds leave out the first and last
    // points: with three points, so 9 numbers, only k = 3 passes.
    for (size_t k = 3; k + 5 < e.Route.size(); k += 3) crossings[js::Round(e.Route[k + 1])].push_back(e.Route[k]);
  }

  std::vector<std::vector<int>> members(total);
  std::vector<int> top;
  for (int i = 0; i < total; i++) {
    int p = cnodes[i].Parent;
    (p < 0 || p >= total ? top : members[p]).push_back(i);
  }

  std::string clusters, dividers, nodes, notes;
  nodes.reserve(static_cast<size_t>(total) * 232);
  std::vector<svg::Fill> fills;
  types::Rendered out;

  auto regionStep = [&](const std::vector<int>& list, double left, double top, double right, double bottom) {
    std::vector<int> regions;
    for (int m : list) {
      if (m < n && views[m].kind == Region) regions.push_back(m);
    }
    dividers += regionMarkup(cnodes, regions, left, top, right, bottom, pad);
  };

  // Lines between top-level regions stop half a padding short of the page's edge.
  regionStep(top, pad / 2, pad / 2, pageW - pad / 2, pageH - pad / 2);
  std::vector<int> drawOrder = top;
  // Goes level by level, so an outer composite is written before those inside it and lies beneath
  // them.
  for (size_t q = 0; q < drawOrder.size(); q++) {
    for (int m : members[drawOrder[q]]) drawOrder.push_back(m);
  }
  std::string smallText = js::Num(small);
  for (int i : drawOrder) {
    // Regions and hidden nodes have no markup of their own, yet they stay in drawOrder so that
    // their members are reached.
    if (i >= n || views[i].kind > CompositeK) continue;
    const view& v = views[i];
    const StateNode& node = *v.node;
    const layout::CNode& c = cnodes[i];
    // The centre on the page. Shapes are drawn around the origin and moved there by a transform,
    // except composites, which are written in page coordinates.
    double x = c.X + pad, y = c.Y + pad, w = v.w, h = v.h;
    const svg::ResolvedStyle& st = v.style;
    std::string ink = svg::InkFill(st, "");
    std::string labelAttrs = " class=\"orvy-label\"" + ink + st.Text;
    std::string body;
    switch (v.kind) {
      case Start: body = "<circle r=\"7\" fill=\"var(--_l)\"" + st.Shape + "/>"; break;
      case End:
        body = "<circle r=\"8.5\" fill=\"var(--_bg)\" stroke=\"var(--_l)\"" + st.Line + "/><circle r=\"5\" fill=\"var(--_l)\"" +
               st.Shape + "/>";
        break;
      case Choice:
        body = "<polygon points=\"0," + svg::Num(-h / 2) + " " + svg::Num(w / 2) + ",0 0," + svg::Num(h / 2) + " " +
               svg::Num(-w / 2) + ",0\" fill=\"var(--_s)\" stroke=\"var(--_b)\"" + st.Shape + "/>";
        break;
      case Fork:
      case Join: body = rect(-w / 2, -h / 2, w, h, " rx=\"2\" fill=\"var(--_l)\"" + st.Shape); break;
      case Note:
        body = "<path d=\"M-" + svg::Num(w / 2) + ",-" + svg::Num(h / 2) + "H" + svg::Num(w / 2 - 8) + "L" +
               svg::Num(w / 2) + "," + svg::Num(-h / 2 + 8) + "V" + svg::Num(h / 2) + "H-" + svg::Num(w / 2) +
               "Z\" fill=\"var(--_bg)\" stroke=\"var(--_b)\"/><path d=\"M" + svg::Num(w / 2 - 8) + ",-" +
               svg::Num(h / 2) + "V" + svg::Num(-h / 2 + 8) + "H" + svg::Num(w / 2) +
               "\" fill=\"none\" stroke=\"var(--_b)\"/>" +
               svg::LabelSvg(v.label, 0, 0, " class=\"orvy-label\" font-size=\"" + smallText + "\" fill=\"var(--_m)\"",
                             icons);
        break;
      case Plain:
      case Described: {
        body = rect(-w / 2, -h / 2, w, h,
                    " rx=\"" + svg::Num(std::min(10.0, h / 2)) + "\" fill=\"var(--_s)\" stroke=\"var(--_b)\"" + st.Shape);
        if (v.kind == Plain) {
          body += svg::LabelSvg(v.label, 0, 0, labelAttrs, icons);
          break;
        }
        // The running height inside the box: 10 below the top plus the label. The rule lies 6
        // further down and the first line starts 14 further down.
        double at = -h / 2 + 10 + v.label.Height;
        body += "<path d=\"M" + svg::Num(-w / 2) + "," + svg::Num(at + 6) + "H" + svg::Num(w / 2) +
                "\" fill=\"none\" stroke=\"var(--_b)\"" + st.Line + "/>";
        body += svg::LabelSvg(v.label, 0, at - v.label.Height / 2, labelAttrs, icons);
        at += 14;
        std::string lineAttrs = " class=\"orvy-state-description\" font-size=\"" + smallText + "\"" + ink + st.Text;
        for (const auto& line : v.lines) {
          body += svg::LabelSvg(line, 0, at + line.Height / 2, lineAttrs, icons);
          at += line.Height;
        }
        break;
      }
      case CompositeK: {
        double left = x - c.W / 2, topY = y - c.H / 2;
        // Kept for OverFills below, which is given these boxes to choose a transition's ink.
        if (svg::Paints(st.Shape)) fills.push_back({{left, topY, left + c.W, topY + c.H}, st.Shape});
        // The default fill is drawn at half strength, a fill from the node's own style without
        // this reduction.
        std::string wash = svg::SetsFill(st.Shape) ? "" : " fill-opacity=\"0.5\"";
        body = rect(left, topY, c.W, c.H, " rx=\"10\" fill=\"var(--_a)\"" + wash + " stroke=\"var(--_b)\"" + st.Shape);
        if (v.titleH > 0) {
          body += "<path d=\"M" + svg::Num(left) + "," + svg::Num(topY + v.titleH) + "H" + svg::Num(left + c.W) +
                  "\" fill=\"none\" stroke=\"var(--_b)\"" + st.Line + "/>";
          // titleX answers in layout coordinates, so pad is added; the height is already on the
          // page.
          body += svg::LabelSvg(v.label, pad + titleX(c, v.label.Width, crossings), topY + v.titleH / 2,
                                " class=\"orvy-cluster-label\"" + ink + st.Text, icons);
        }
        regionStep(members[i], left, topY + v.titleH, left + c.W, topY + c.H);
        break;
      }
      default: break;
    }
    if (auto link = db.Links.find(node.ID); link != db.Links.end()) {
      // Entities are decoded before the text is escaped again, so one written in the source is not
      // escaped twice.
      std::string tip = stripQuotes(text::DecodeEntities(link->second.Tooltip));
      if (!tip.empty()) body = "<title>" + svg::Esc(tip) + "</title>" + body;
      body = util::Linked(body, util::SafeUrl(stripQuotes(link->second.URL)), node.ID, out.Links, options,
                          " target=\"_blank\"");
    }
    std::string open = "<g class=\"" + std::string(CLASSES[v.kind]) + svg::ClassNames(stripMermaidClasses(node.CssClasses)) +
                       "\" data-id=\"" + svg::EscText(node.ID) + "\"";
    std::string placed = open + " transform=\"translate(" + svg::Num(x) + "," + svg::Num(y) + ")\">" + body + "</g>";
    // Three strings, because composites must lie under the transitions and notes above the other
    // nodes.
    if (v.kind == Note) {
      notes += placed;
    } else if (v.kind == CompositeK) {
      clusters += open + ">" + body + "</g>";
    } else {
      nodes += placed;
    }
  }

  // Transitions.
  svg::SideReach reach;
  for (size_t k = 0; k < cedges.size(); k++) {
    const layout::CEdge& ce = cedges[k];
    if (ce.Src == ce.Dst || ce.Route.size() < 6 || drawn[k]->Pattern == "dashed") continue;
    reach.Add(ce.Dst, svg::EndSide(ce.Route, static_cast<int>(ce.Route.size()) - 3, cnodes[ce.Dst]), "arrow_point");
  }
  // Moves a route's end from the layout box to the drawn shape. If loops made the box 100 high
  // round a shape 40 high, an end on the top border moves down by 30. At a fork or join the end
  // also slides along the bar to face the neighbouring point, staying 6 inside the bar's ends, so
  // the stretch runs straight where it can.
  auto fit = [&](std::vector<double>& route, int at, int node) {
    const layout::CNode& c = cnodes[node];
    // A group is drawn at the size the layout gave it, so its ends need no move.
    if (c.IsGroup) return;
    const view& v = views[node];
    for (int axis = 0; axis < 2; axis++) {
      // axis 0: the end lies on the top or bottom border.
      double centre = pad + (axis == 0 ? c.Y : c.X), extent = axis == 0 ? c.H : c.W;
      double drawnExtent = axis == 0 ? v.h : v.w, breadth = axis == 0 ? v.w : v.h;
      double cross = pad + (axis == 0 ? c.X : c.Y);
      double& value = route[at + (axis == 0 ? 1 : 0)];
      // The end lies on this border if it is half the extent from the centre, to within 0.5;
      // otherwise the other axis is tried.
      if (!(std::fabs(std::fabs(value - centre) - extent / 2) < 0.5)) continue;
      value += (value < centre ? 1 : -1) * (extent - drawnExtent) / 2;
      if ((v.kind == Fork || v.kind == Join) && breadth > drawnExtent && route.size() >= 6) {
        int neighbour = at == 0 ? 3 : at - 3;
        double& other = route[at + (axis == 0 ? 0 : 1)];
        double lo = cross - breadth / 2 + 6, hi = cross + breadth / 2 - 6;
        other = std::clamp(route[neighbour + (axis == 0 ? 0 : 1)], std::min(lo, hi), std::max(lo, hi));
      }
      return;
    }
  };

  // For each state, the loops drawn so far and the height of the labels already stacked.
  std::vector<int> loopSeen(n, 0);
  std::vector<double> loopText(n, 0);
  std::string edges, labels, casings;
  edges.reserve(cedges.size() * 304);
  for (size_t k = 0; k < cedges.size(); k++) {
    layout::CEdge& ce = cedges[k];
    const StateEdge& ge = *drawn[k];
    const text::Label& label = edgeLabels[k];
    bool connector = ge.Pattern == "dashed";
    std::string endType = connector ? "none" : "arrow_point";
    svg::EdgePath path;
    if (ce.Src == ce.Dst) {
      int a = ce.Src;
      const view& v = views[a];
      const layout::CNode& c = cnodes[a];
      int i = loopSeen[a]++;
      bool vert = vertical(flowOf(a));
      double w = c.IsGroup ? c.W : v.w, h = c.IsGroup ? c.H : v.h;
      double spreadBase = vert ? h / 2 - 4 : w / 2 - 4, u = vert ? w / 2 : h / 2;
      // Each further loop opens 6 wider, but stays 4 short of the side's ends and never falls
      // below 2. On a side 40 long the third loop would have 20 and gets 16.
      double spread = std::max(std::min(spreadBase, 8.0 + 6 * i), 2.0);
      double far = 26.0 + 8 * i;
      double trim = svg::MarkerTrim(endType);
      // The share of the line from the loop's end to its last control point that the arrow head
      // covers. The curve stops that far back, while Ex and Ey keep the true tip on the border.
      double kk = trim / unitLength(far, spread);
      // px and py place a point given as distance away from the side, dx, and along it, dy. The
      // loop stands on the right in vertical flow and below the state in sideways flow.
      auto px = [&](double dx, double dy) { return vert ? pad + c.X + u + dx : pad + c.X - dy; };
      auto py = [&](double dx, double dy) { return vert ? pad + c.Y + dy : pad + c.Y + u + dx; };
      auto P = [&](double dx, double dy) { return svg::Num(px(dx, dy)) + "," + svg::Num(py(dx, dy)); };
      path.D = "M" + P(0, -spread) + "C" + P(far, -2 * spread) + " " + P(far, 2 * spread) + " " +
               P(far * kk, spread + spread * kk);
      path.Ex = px(0, spread);
      path.Ey = py(0, spread);
      double l = unitLength(far, spread);
      double dx = -far / l, dy = -spread / l;
      // The heading is turned just as px and py turn a point, so in sideways flow dx, dy becomes
      // -dy, dx.
      path.Edx = vert ? dx : -dy;
      path.Edy = vert ? dy : dx;
      double before = loopText[a];
      loopText[a] += label.Height;
      // Loop labels are stacked, each centred half its height below those before it. Two labels 20
      // high lie 10 and 30 into the stack, which is centred on the state in vertical flow.
      double mid = before + label.Height / 2;
      double furthest = loopCount[a] * 8 + 18;
      if (vert) {
        // Stored in ce without pad, like the layout's own label places, since the label markup and
        // the geometry record both read it there.
        ce.LabelX = c.X + u + furthest + 4 + ce.LabelW / 2;
        ce.LabelY = c.Y - loopHeight[a] / 2 + mid;
      } else {
        ce.LabelX = c.X;
        ce.LabelY = c.Y + u + 0.75 * furthest + 4 + mid;
      }
    } else {
      std::vector<double> route = ce.Route;
      // A route of a single point is doubled, so the code below finds a first and a last point.
      if (route.size() == 3) route.insert(route.end(), ce.Route.begin(), ce.Route.end());
      int last = static_cast<int>(route.size()) - 3;
      // EndSide compares with cnodes and so runs before pad is added to the route; fit compares
      // with page positions and so runs after.
      double leaves = reach.Of(ce.Src, svg::EndSide(route, 0, cnodes[ce.Src]));
      double arrives = reach.Of(ce.Dst, svg::EndSide(route, last, cnodes[ce.Dst]));
      for (size_t p = 0; p + 2 < route.size(); p += 3) {
        route[p] += pad;
        route[p + 1] += pad;
      }
      if (route.size() >= 6) {
        fit(route, 0, ce.Src);
        fit(route, last, ce.Dst);
      }
      if (auto an = anchoredTo.find(static_cast<int>(k)); an != anchoredTo.end() && route.size() >= 6) {
        const layout::CNode& g = cnodes[an->second];
        // Adds the missing end on the group's border. In a TB group a transition leaving the group
        // starts at the top, just under the title bar, and one arriving at it ends at the bottom;
        // BT swaps the two, and LR and RL use the left and right borders likewise.
        bool from = fromAnchor[k];
        int end = from ? 0 : last;
        std::array<double, 3> point{};
        if (g.Dir == "LR" || g.Dir == "RL") {
          double bx = from != (g.Dir == "LR") ? pad + g.X + g.W / 2 : pad + g.X - g.W / 2;
          point = {bx, route[end + 1], 1};
        } else {
          double by = from != (g.Dir == "TB") ? pad + g.Y + g.H / 2 : pad + g.Y - g.H / 2 + views[an->second].titleH;
          point = {route[end], by, 0};
        }
        route.insert(from ? route.begin() : route.end(), point.begin(), point.end());
      }
      if (route.size() >= 6) path = svg::RoutePath(route, curve, 0, svg::MarkerTrim(endType), leaves, arrives);
    }
    auto [ink, ok] = svg::OverFills(path.D, {path.Ex, path.Ey}, fills, "", path.Tokens);
    if (ok && ink.empty()) casings += svg::EdgeCasing(path, "none", endType, "", false);
    edges += "<g class=\"orvy-edge ";
    // Each branch leaves its last attribute open; the quote that closes it comes with data-id.
    if (connector) {
      edges += "orvy-note-edge\" stroke=\"" + (ink.empty() ? std::string("var(--_b)") : ink) + "\" stroke-dasharray=\"3 4";
    } else if (ink.empty()) {
      edges += "orvy-transition";
    } else {
      edges += "orvy-transition\" stroke=\"" + ink;
    }
    edges += "\" data-id=\"" + svg::EscText(ge.ID) + "\"><path d=\"" + path.D + "\"/>" +
             svg::Marker(endType, path.Ex, path.Ey, path.Edx, path.Edy, ink.empty() ? "var(--_l)" : ink) + "</g>";
    if (label.Width > 0) labels += svg::EdgeLabelSvg(ge.ID, label, pad + ce.LabelX, pad + ce.LabelY, "", icons);
  }

  // The order of the parts is the order of painting, so nodes cover the ends of transitions. Empty
  // groups are left out, except the nodes' own.
  std::vector<std::string> parts;
  if (!clusters.empty()) parts.push_back("<g class=\"orvy-clusters\">" + clusters + "</g>");
  if (!dividers.empty()) {
    parts.push_back("<g class=\"orvy-dividers\" stroke-dasharray=\"4 4\" fill=\"none\" stroke=\"var(--_b)\">" +
                    dividers + "</g>");
  }
  if (!casings.empty()) parts.push_back(svg::CasingsSvg(casings));
  if (!edges.empty()) {
    parts.push_back("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\" stroke-linecap=\"round\">" + edges +
                    "</g>");
  }
  if (!labels.empty()) parts.push_back("<g class=\"orvy-edge-labels\" font-size=\"" + smallText + "\">" + labels + "</g>");
  parts.push_back("<g class=\"orvy-nodes\">" + nodes + notes + "</g>");
  svg::Titled titled = svg::WithTitle(db.Title, measurer, size, pad, pageW, pageH, std::move(parts));
  out.SVG = svg::SvgDocument("state", titled.Width, titled.Height, size, options, {db.AccTitle, db.AccDescr},
                             titled.Content);
  out.Width = titled.Width;
  out.Height = titled.Height;
  // Positions here are the layout's, without the padding or the title. Hidden nodes are listed
  // too, because From, To and Parent are indices into this list.
  if (options.Geometry) {
    types::Geometry g;
    g.Width = res.Width;
    g.Height = res.Height;
    g.Title = svg::TitleLabel(db.Title, measurer, size, 4000).Plain();
    for (int i = 0; i < total; i++) {
      const layout::CNode& c = cnodes[i];
      const view& v = views[i];
      types::GeoNode gn;
      gn.ID = v.node ? v.node->ID : "";
      gn.Shape = geoShapes[v.kind];
      gn.X = c.X;
      gn.Y = c.Y;
      // The size as drawn, without the room added for loops. Routes, in contrast, are given as the
      // layout left them, since fit worked on a copy.
      gn.W = c.IsGroup ? c.W : v.w;
      gn.H = c.IsGroup ? c.H : v.h;
      gn.Label = v.label.Plain();
      gn.Group = c.IsGroup;
      gn.Parent = c.Parent;
      if (v.kind == Described) {
        types::Lines section;
        for (const auto& line : v.lines) {
          for (auto& p : line.Plain()) section.push_back(std::move(p));
        }
        gn.Sections.push_back(std::move(section));
      }
      g.Nodes.push_back(std::move(gn));
    }
    for (size_t k = 0; k < cedges.size(); k++) {
      types::GeoEdge ge;
      ge.From = cedges[k].Src;
      ge.To = cedges[k].Dst;
      ge.Route = cedges[k].Route;
      bool connector = drawn[k]->Pattern == "dashed";
      ge.Start = "none";
      ge.End = connector ? "none" : "arrow_point";
      ge.Stroke = connector ? "dotted" : "normal";
      ge.Label = edgeLabels[k].Plain();
      ge.LabelX = cedges[k].LabelX;
      ge.LabelY = cedges[k].LabelY;
      g.Edges.push_back(std::move(ge));
    }
    out.Geometry = std::move(g);
  }
  return out;
}

// A sideways diagram goes through TurnToFit, which may call draw with turned set; other directions
// are drawn once as declared.
types::Rendered renderState(const StateDb& db, const types::ConfigMap& config, const types::RenderOptions& options) {
  std::string dir = db.Direction();
  if (dir == "LR" || dir == "RL") {
    return svg::TurnToFit(options, [&](bool turned) { return draw(db, config, options, turned); });
  }
  return draw(db, config, options, false);
}

}  // namespace quilan::diagrams::state

/*
 * Turns an entity-relationship database into an SVG document and, on request, a plain geometry
 * record. `draw` builds a graph, measures labels to size the boxes, runs the compound layout,
 * shifts the result to make way for title and padding, and then writes the SVG as strings.
 * `views`, `cnodes` and `boxes` share the index of `graph.nodes`; `cedges`, `drawn`, `edgeLabels`
 * and `loopOf` share an edge index, so each group must stay in step. Clusters are written before
 * edges because the edge pass looks up the cluster fills it crosses. `renderEr` is the entry that
 * decides whether `draw` may be turned.
 */
#include "quilan/internal/diagrams/er/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/diagrams/er/markers.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/compound.h"
#include "quilan/internal/svg/clusters.h"
#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/fills.h"
#include "quilan/internal/svg/ink.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/util/charclass.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::er {

// A cell of one plain span becomes a bare text element. Anything else becomes one text element
// with tspans, and icons and math lines are collected in `extra` to follow it, since they cannot
// sit inside SVG text.
std::string textLeft(const text::Label& label, double x, double y, std::string_view attrs,
                     const text::IconResolver& icons, int mono) {
  if (label.Lines.empty()) return "";
  if (label.Lines.size() == 1 && label.Lines[0].size() == 1) {
    const text::Span& s = label.Lines[0][0];
    // The short form writes no xml:space, so a monospace cell with two adjacent spaces takes the
    // tspan path, where they are preserved.
    if (s.Icon.empty() && !s.Math && s.Style == mono &&
        (mono == 0 || s.Text.find("  ") == std::string::npos)) {
      return "<text" + svg::TextStyle(attrs, mono) + " x=\"" + svg::Num(x) + "\" y=\"" + svg::Num(y) + "\">" +
             svg::Esc(s.Text) + "</text>";
    }
  }
  auto [shared, anyText] = svg::SharedStyle(label);
  // The baseline sits 0.35 of the font size below a line's middle. With size 10, line height 15
  // and y 20, `top` is 20 - 3.5 - 7.5 = 9, so the first middle is 16.5 and its baseline is 20
  // again; the second baseline is 35.
  double shift = 0.35 * label.Size;
  double top = y - shift - 0.5 * label.LineHeight;
  std::string body, extra;
  double before = 0;
  for (size_t i = 0; i < label.Lines.size(); i++) {
    const auto& line = label.Lines[i];
    double hi = label.Heights ? (*label.Heights)[i] : label.LineHeight;
    // Lines with their own heights stack by the running sum in `before`, so a tall line pushes
    // down those after it. A first line that is not LineHeight tall also moves its own baseline
    // away from y.
    double middle = label.Heights ? top + before + hi / 2 : top + (static_cast<double>(i) + 0.5) * label.LineHeight;
    before += hi;
    double baseline = middle + shift;
    double width = i < label.Widths.size() ? label.Widths[i] : 0;
    bool hasMath = false, hasIcon = false;
    for (const auto& s : line) {
      hasMath = hasMath || s.Math;
      hasIcon = hasIcon || !s.Icon.empty();
    }
    // A line with math is handed over whole as a one-line label. LabelSvg works from the centre,
    // so half the width is added to keep the left edge at x.
    if (hasMath) {
      text::Label one;
      one.Lines = {line};
      one.Widths = {width};
      one.Width = width;
      one.Height = hi;
      one.Size = label.Size;
      one.LineHeight = label.LineHeight;
      if (hi != label.LineHeight) one.Heights = std::vector<double>{hi};
      extra += svg::LabelSvg(one, x + width / 2, middle, attrs, icons);
      continue;
    }
    bool placed = false;
    double cursor = x;
    for (const auto& s : line) {
      if (!s.Icon.empty()) {
        // The icon is a square of 1.1 font sizes centred on the line's middle: with size 10 and
        // baseline 20 it is 11 wide and starts at y 20 - 3.5 - 5.5 = 11.
        double h = 1.1 * label.Size;
        std::string inner = icons ? icons(s.Icon) : "";
        extra += "<svg class=\"orvy-icon\" data-icon=\"" + svg::EscText(s.Icon) + "\" x=\"" + svg::Num(cursor) +
                 "\" y=\"" + svg::Num(baseline - 0.35 * label.Size - h / 2) + "\" width=\"" + svg::Num(h) +
                 "\" height=\"" + svg::Num(h) +
                 "\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                 "stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
                 inner + "</svg>";
      } else if (!s.Text.empty()) {
        std::string position;
        // A line's first tspan is positioned and the rest flow after it. On a line with an icon
        // each tspan needs its own x, because the text flow knows nothing of the gap the icon
        // takes.
        if (hasIcon || !placed) position = " x=\"" + svg::Num(cursor) + "\" y=\"" + svg::Num(baseline) + "\"";
        // Bits in `shared` are already on the enclosing text element, so a tspan carries just what
        // differs.
        int flags = anyText ? s.Style & ~shared : s.Style;
        body += "<tspan" + position + svg::SpanStyle(flags) + ">" + svg::Esc(s.Text) + "</tspan>";
        placed = true;
      }
      cursor += s.Width;
    }
  }
  return "<text" + svg::TextStyle(attrs, anyText ? shared : 0) + " xml:space=\"preserve\">" + body + "</text>" +
         extra;
}


namespace {

// One attribute line of the table: type, name, keys and comment in that order. `h` includes the 9
// units of vertical padding.
struct Row {
  std::array<text::Label, 4> cells;
  double h = 0;
};

// A relationship from a node to itself. `band` is the length of box side kept for it, and `at` is
// the middle of that band measured from the box centre; both are final only after the bands are
// scaled in `draw`.
struct Loop {
  text::Label label;
  double band = 0;
  double at = 0;
};

// The measured form of a node. `w` and `h` are the drawn box without the room kept for loops,
// which is counted in the CNode alone; for a group they stay 0 until the layout size is copied in.
// `node` points into the graph, whose node vector must not change meanwhile.
struct NodeView {
  const ErGraphNode* node = nullptr;
  svg::ResolvedStyle style;
  text::Label label;
  double w = 0, h = 0, headH = 0;
  std::vector<Row> rows;
  // Column starts, measured from the box's left edge.
  std::array<double, 4> cols{};
  double rowSize = 0, keySize = 0;
  int mono = 0;
  // Loops hang from the bottom edge when true and from the right edge otherwise; groups keep
  // false.
  bool below = false;
};

std::string joinWith(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string plainJoined(const text::Label& l) { return joinWith(l.Plain(), " "); }

// The neutral geometry: boxes after the offsets, routes spread and offset but not trimmed.
types::Geometry erGeometry(const ErGraph& graph, const std::vector<NodeView>& views,
                           const std::vector<layout::CNode>& cnodes, const std::vector<layout::CEdge>& cedges,
                           const std::vector<const ErGraphEdge*>& drawn, const std::vector<text::Label>& edgeLabels,
                           const text::Label& title, double width, double height) {
  types::Geometry g;
  g.Width = width;
  g.Height = height;
  g.Title = title.Plain();
  for (size_t i = 0; i < graph.nodes.size(); i++) {
    const NodeView& v = views[i];
    const layout::CNode& c = cnodes[i];
    types::GeoNode n;
    n.ID = graph.nodes[i].id;
    n.Shape = c.IsGroup ? "subgraph" : "entity";
    n.X = c.X;
    n.Y = c.Y;
    // An entity's CNode is enlarged by its loop room, so the drawn size comes from the view. A
    // group has its size from the layout.
    n.W = c.IsGroup ? c.W : v.w;
    n.H = c.IsGroup ? c.H : v.h;
    n.Label = v.label.Plain();
    n.Group = c.IsGroup;
    n.Parent = c.Parent;
    for (const Row& r : v.rows) {
      n.Table.push_back({plainJoined(r.cells[0]), plainJoined(r.cells[1]), plainJoined(r.cells[2]),
                         plainJoined(r.cells[3])});
    }
    g.Nodes.push_back(std::move(n));
  }
  for (size_t k = 0; k < cedges.size(); k++) {
    types::GeoEdge e;
    e.From = cedges[k].Src;
    e.To = cedges[k].Dst;
    // For a loop this is the layout's route, not the curve drawn in the SVG, while the label
    // position is the one `draw` wrote back.
    e.Route = cedges[k].Route;
    e.Start = drawn[k]->arrowTypeStart;
    e.End = drawn[k]->arrowTypeEnd;
    e.Stroke = drawn[k]->pattern == "dashed" ? "dotted" : "normal";
    e.Label = edgeLabels[k].Plain();
    e.LabelX = cedges[k].LabelX;
    e.LabelY = cedges[k].LabelY;
    g.Edges.push_back(std::move(e));
  }
  return g;
}

}  // namespace

double numberOption(const types::ConfigMap& config, std::string_view key, double fallback) {
  auto er = config.find("er");
  if (er == config.end()) return fallback;
  const auto* m = std::get_if<js::Value::Map>(&er->second.v);
  if (!m) return fallback;
  auto it = m->find(key);
  if (it == m->end()) return fallback;
  // Only a floating-point value counts, as for the class drawing; an integer is another type.
  const auto* d = std::get_if<double>(&it->second.v);
  // Writing the test as !(d > 0) also rejects NaN, which a d <= 0 check would let through.
  // Infinity passes and is capped at 2000.
  if (!d || !(*d > 0)) return fallback;
  return std::min(*d, 2000.0);
}

// If ParseGenericTypes changes the text, each angle bracket in the result is turned into an
// entity, including those that were in `raw` already. Text it leaves alone is returned with its
// brackets as they are.
std::string cellText(std::string_view raw) {
  std::string g = util::ParseGenericTypes(raw);
  if (g == raw) return g;
  std::string out;
  for (char c : g) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

types::Rendered draw(const ErDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned) {
  // `views` and `drawn` keep pointers into this graph, so it must outlive them and not grow after
  // this point.
  ErGraph graph = buildErGraph(db);
  double size = common::FontSizeOf(options);
  double small = js::Round(0.875 * size);
  // A host's widths that are not finite and positive read as 0 (common::MeasurerOf).
  auto measurer = common::MeasurerOf(options);
  const text::TextMeasurer& ms = *measurer;
  double pad = common::PaddingOf(options);
  const text::IconResolver& icons = options.Icons;
  bool monoAttrs = options.HasMonospace("attributes");
  int n = static_cast<int>(graph.nodes.size());
  std::unordered_map<std::string, int> index;
  // With duplicate ids the first node keeps the entry, since emplace does not overwrite.
  for (int i = 0; i < n; i++) index.emplace(graph.nodes[i].id, i);

  std::vector<layout::CEdge> cedges;
  std::vector<const ErGraphEdge*> drawn;
  std::vector<text::Label> edgeLabels;
  std::vector<int> loopOf;  // index into loops, or -1
  std::vector<Loop> loops;
  std::unordered_map<int, std::vector<int>> loopsOfNode;
  // Nodes with loops in the order first met; later passes walk this list rather than the unordered
  // map.
  std::vector<int> loopNodes;
  cedges.reserve(graph.edges.size());
  for (const auto& e : graph.edges) {
    auto s = index.find(e.start), t = index.find(e.end);
    // Skipping happens before anything is pushed, so an edge with an unknown end leaves the
    // parallel vectors aligned.
    if (s == index.end() || t == index.end()) continue;
    text::Label label = text::LayoutLabel(e.label, true, ms, small, 200, 0);
    int loop = -1;
    if (s->second == t->second) {
      loop = static_cast<int>(loops.size());
      // The label is copied here because the original is moved into `edgeLabels` below.
      loops.push_back({label, 0, 0});
      auto& list = loopsOfNode[s->second];
      if (list.empty()) loopNodes.push_back(s->second);
      list.push_back(loop);
    }
    layout::CEdge ce;
    ce.Src = s->second;
    ce.Dst = t->second;
    ce.Minlen = 1;
    // A label claims 12 extra units of width and 4 of height in the layout; an empty one claims
    // nothing.
    ce.LabelW = label.Width > 0 ? label.Width + 12 : 0;
    ce.LabelH = label.Height > 0 ? label.Height + 4 : 0;
    cedges.push_back(std::move(ce));
    drawn.push_back(&e);
    edgeLabels.push_back(std::move(label));
    loopOf.push_back(loop);
  }

  std::vector<NodeView> views(n);
  std::vector<layout::CNode> cnodes(n);
  std::vector<double> loopReach(n, 0), loopTotal(n, 0);
  for (int i = 0; i < n; i++) {
    const ErGraphNode& node = graph.nodes[i];
    NodeView& v = views[i];
    v.node = &node;
    std::vector<std::string> decls = node.cssCompiledStyles;
    decls.insert(decls.end(), node.cssStyles.begin(), node.cssStyles.end());
    v.style = svg::ResolveStyle(decls);
    // A node that declares its own font-family is not forced to monospace.
    v.mono = monoAttrs && !svg::Declares(v.style.Text, "font-family") ? 4 : 0;
    v.keySize = js::Round(0.75 * size);
    double nameSize = v.style.FontSize;
    v.rowSize = small;
    // A resolved size of 0 means none was set. Then size 16 gives names 16, rows 14 and keys 12; a
    // set size applies to all three alike.
    if (v.style.FontSize != 0) {
      v.rowSize = v.keySize = v.style.FontSize;
    } else {
      nameSize = size;
    }
    // Style bits: 1 is bold, 2 italic and 4 monospace, so adding them is the same as combining
    // flags.
    int base = (v.style.Bold ? 1 : 0) + (v.style.Italic ? 2 : 0);
    if (node.isGroup) {
      v.label = text::LayoutLabel(node.label, true, ms, nameSize, 4000, base);
    } else {
      v.label = text::LayoutLabel(node.alias.empty() ? node.label : node.alias, true, ms, nameSize, 240, base);
    }
    auto lp = loopsOfNode.find(i);
    bool hasLoops = lp != loopsOfNode.end();
    // Loops go on the side that the flow leaves free: below when it runs horizontally, to the
    // right otherwise. The nearest ancestor group with a direction decides, and the diagram's
    // direction is used if none has one.
    if (hasLoops && !node.isGroup) {
      // The parent walk is bounded by the node count, so a cycle cannot hold it.
      std::string dir;
      const ErGraphNode* at = &node;
      for (int step = 0; step < n && at->hasParent; step++) {
        auto p = index.find(at->parentId);
        if (p == index.end()) break;
        at = &graph.nodes[p->second];
        if (at->isGroup && !at->dir.empty()) {
          dir = at->dir;
          break;
        }
      }
      if (dir.empty()) dir = db.direction;
      v.below = dir == "LR" || dir == "RL";
    }
    double total = 0, reach = 0;
    if (hasLoops) {
      for (int l : lp->second) {
        Loop& loop = loops[l];
        // Bands run along the box side, so label width counts when the loops are below and label
        // height when they are beside. A label 20 high needs 26 and gets the minimum 38; one 40
        // high gets 46.
        loop.band = v.below ? std::max(38.0, loop.label.Width + 12) : std::max(38.0, loop.label.Height + 6);
        // How far the widest or tallest label sticks out from the box, across the bands.
        reach = std::max(reach, v.below ? loop.label.Height : loop.label.Width);
        total += loop.band;
      }
    }
    loopReach[i] = reach;
    loopTotal[i] = total;
    // Bands below the box must fit along its bottom edge with 8 to spare, the same 8 that is
    // subtracted when they are scaled later.
    double minW = v.below ? std::max(96.0, total + 8) : 96;
    layout::CNode& c = cnodes[i];
    c.Seq = i;
    if (node.isGroup) {
      c.IsGroup = true;
      // A direction outside these three becomes TB, and an empty one leaves the CNode's default in
      // place.
      if (node.dir == "BT" || node.dir == "LR" || node.dir == "RL") {
        c.Dir = node.dir;
      } else if (!node.dir.empty()) {
        c.Dir = "TB";
      }
      c.PadX = 20;
      c.PadTop = v.label.Height > 0 ? 16 + v.label.Height : 20;
      c.PadBottom = 20;
      c.MinW = std::max(v.label.Width + 28, 96.0);
      // A group gets padding and a minimum width but no size of its own, which comes from the
      // layout.
      continue;
    }
    double band = std::max(v.label.Height, js::Round(1.5 * nameSize));
    if (!node.attributes.empty()) {
      double minRow = js::Round(1.5 * v.rowSize);
      std::array<double, 4> widths{};
      for (const auto& a : node.attributes) {
        Row row;
        row.cells[0] = text::LayoutLabel(cellText(a.typ), true, ms, v.rowSize, 1000000, v.mono + base);
        row.cells[1] = text::LayoutLabel(cellText(a.name), true, ms, v.rowSize, 1000000, v.mono + base);
        row.cells[2] = text::LayoutLabel(joinWith(a.keys, ", "), false, ms, v.keySize, 1000000, v.mono + base);
        row.cells[3] = text::LayoutLabel(cellText(a.comment), true, ms, v.rowSize, 260, base);
        double tallest = 0;
        for (int k = 0; k < 4; k++) {
          widths[k] = std::max(widths[k], row.cells[k].Width);
          tallest = std::max(tallest, row.cells[k].Height);
        }
        // The padding is 4.5 above and 4.5 below the text; the baseline computed when drawing
        // relies on that split.
        row.h = std::max(minRow, tallest) + 9;
        v.h += row.h;
        v.rows.push_back(std::move(row));
      }
      int columns = 0;
      double inner = 0;
      for (int k = 0; k < 4; k++) {
        // A column with no content takes neither width nor a gap of 16.
        if (widths[k] <= 0) continue;
        inner += widths[k] + (columns > 0 ? 16 : 0);
        columns++;
      }
      v.w = std::max({inner + 24, v.label.Width + 36, minW});
      // Width beyond the content is shared among the filled columns. Widths 40, 60, 0 and 50 give
      // inner 182; if the name forces w to 236, spare is (236 - 182 - 24) / 3 = 10 and the filled
      // columns start at 12, 78 and 164.
      double spare = columns > 0 ? (v.w - inner - 24) / columns : 0;
      double x = 12;
      for (int k = 0; k < 4; k++) {
        v.cols[k] = x;
        if (widths[k] > 0) x += widths[k] + spare + 16;
      }
      v.headH = band + 18;
      v.h += v.headH;
    } else {
      v.w = std::max(v.label.Width + 36, minW);
      // A box without a table grows in height to fit loops at its side. A table box is not
      // stretched; its bands are squeezed later instead.
      v.h = v.below ? band + 24 : std::max(band + 24, total + 8);
    }
    // The layout places boxes by their centre, so the room is reserved on both sides to keep the
    // visible box in the middle. A label starts 45 from the edge and 4 is left beyond it: reach 60
    // gives room 2 * 109 = 218.
    double room = hasLoops ? 2 * (49 + reach) : 0;
    c.W = v.below ? v.w : v.w + room;
    c.H = v.below ? v.h + room : v.h;
  }
  for (int i = 0; i < n; i++) {
    const ErGraphNode& node = graph.nodes[i];
    cnodes[i].Parent = -1;
    if (!node.hasParent) continue;
    // A parent id that matches no node leaves the node at top level with -1.
    if (auto p = index.find(node.parentId); p != index.end()) cnodes[i].Parent = p->second;
  }

  std::string rootDir = db.direction == "BT" || db.direction == "LR" || db.direction == "RL" ? db.direction : "TB";
  // Turning replaces the root direction alone; groups with a direction of their own keep it.
  if (turned) rootDir = "TB";
  layout::LayeredOptions lo;
  lo.NodeSep = numberOption(config, "nodeSpacing", 48);
  lo.EdgeSep = 20;
  lo.RankSep = numberOption(config, "rankSpacing", 64);
  lo.PortSep = 24;
  // Positions, group sizes, routes and label points come back in `cnodes` and `cedges`; `res`
  // supplies the overall size.
  layout::CompoundResult res = layout::CompoundLayout(cnodes, cedges, rootDir, lo);
  std::vector<View> boxes(n);
  // Edge ends must meet the visible border, so these sizes leave out the loop room. Groups are
  // still 0 by 0 here, with their real size in `cnodes`.
  for (int i = 0; i < n; i++) boxes[i] = {views[i].w, views[i].h};
  spreadEnds(cedges, cnodes, boxes);

  double layoutW = res.Width;
  for (int i : loopNodes) {
    if (!cnodes[i].IsGroup) continue;
    double widest = 0;
    for (int l : loopsOfNode[i]) widest = std::max(widest, loops[l].label.Width);
    // Loops on a group had no room reserved in the layout, so the canvas is widened for them. This
    // uses layout coordinates and must come before the shift below.
    layoutW = std::max(layoutW, cnodes[i].X + cnodes[i].W / 2 + 49 + widest);
  }
  text::Label title = svg::TitleLabel(db.title, measurer, size, 4000);
  double titleH = title.Height > 0 ? title.Height + 12 : 0;
  double contentW = std::max(layoutW, title.Width);
  // The narrower of title and drawing is centred against the other. A layout 300 wide under a
  // title 400 wide with padding 20 starts at x 20 + 50 = 70.
  double ox = pad + (contentW - layoutW) / 2, oy = titleH + pad;
  for (auto& c : cnodes) {
    c.X += ox;
    c.Y += oy;
  }
  for (auto& e : cedges) {
    // Routes are flat runs of three numbers per point; x and y are shifted and the third is left
    // alone.
    for (size_t k = 0; k + 2 < e.Route.size(); k += 3) {
      e.Route[k] += ox;
      e.Route[k + 1] += oy;
    }
    e.LabelX += ox;
    e.LabelY += oy;
  }
  svg::Crossings crossings;
  bool anyCluster = false;
  for (const auto& c : cnodes) anyCluster = anyCluster || c.IsGroup;
  if (anyCluster) {
    // Crossings feed the placing of cluster titles, so they are taken from routes already shifted
    // into the same coordinates as the clusters.
    for (const auto& e : cedges) svg::MarkCrossings(crossings, e.Route);
  }

  types::Rendered out;
  std::vector<svg::Fill> fills;
  std::string clusters, nodes;
  nodes.reserve(704 * n);
  for (int i = 0; i < n; i++) {
    NodeView& v = views[i];
    const layout::CNode& c = cnodes[i];
    const ErGraphNode& node = *v.node;
    std::string classes = svg::ClassNames(svg::StripDefault(node.cssClasses));
    if (node.isGroup) {
      // The loop passes below read the size from the view, so a group must receive its layout size
      // here first.
      v.w = c.W;
      v.h = c.H;
      double left = c.X - c.W / 2, top = c.Y - c.H / 2;
      // Painted cluster areas are remembered so that edges passing over them can adapt their
      // colour.
      if (svg::Paints(v.style.Shape)) fills.push_back({{left, top, left + c.W, top + c.H}, v.style.Shape});
      std::string attrs = " class=\"orvy-cluster-label\"" + svg::InkFill(v.style, "var(--_m)") + v.style.Text;
      std::string titleSvg = svg::LabelSvg(v.label, svg::ClusterTitleX(c, v.label.Width, crossings, 20),
                                           top + 8 + v.label.Height / 2, attrs, icons);
      clusters += "<g class=\"orvy-cluster" + classes + "\" data-id=\"" + svg::EscText(node.id) + "\"><rect x=\"" +
                  svg::Num(left) + "\" y=\"" + svg::Num(top) + "\" width=\"" + svg::Num(c.W) + "\" height=\"" +
                  svg::Num(c.H) + "\" fill=\"var(--_a)\"" +
                  (svg::Declares(v.style.Shape, "fill") ? "" : " fill-opacity=\"0.5\"") + " stroke=\"var(--_b)\"" +
                  svg::Rounded(v.style.Shape) + "/>" + titleSvg + "</g>";
      continue;
    }
    // Entity contents are written around the origin and moved by the group's translate, so a box
    // 200 wide starts at x -100.
    double w = v.w, h = v.h;
    std::string ink = svg::InkFill(v.style, "");
    std::string box = "x=\"" + svg::Num(-w / 2) + "\" y=\"" + svg::Num(-h / 2) + "\" width=\"" + svg::Num(w) +
                      "\" height=\"" + svg::Num(h) + "\"";
    double nameY = v.rows.empty() ? 0 : -h / 2 + v.headH / 2;
    std::string name = svg::LabelSvg(v.label, 0, nameY, " class=\"orvy-label\"" + ink + v.style.Text, icons);
    // The added space lets the class match as a whole word even when it is last in the list.
    if ((classes + " ").find(" internal-link ") != std::string::npos && !name.empty() &&
        types::Or(options.Links, true)) {
      std::string textOf = text::DecodeEntities(node.alias.empty() ? node.label : node.alias);
      // A refused target loses its href, but the anchor, its data-href and the entry in
      // `out.Links` remain.
      bool ok = util::InternalLink(textOf, options);
      std::string e = svg::Esc(textOf);
      std::string href = ok ? " href=\"" + e + "\"" + util::RelAttr(options) : "";
      name = "<a class=\"internal-link\"" + href + " data-href=\"" + e + "\">" + name + "</a>";
      out.Links.push_back({node.label, textOf, true});
    }
    std::string body;
    if (v.rows.empty()) {
      body = "<rect " + box + svg::Rounded(" fill=\"var(--_s)\" stroke=\"var(--_b)\"" + v.style.Shape) + "/>" + name;
    } else {
      double rowLine = js::Round(1.5 * v.rowSize);
      std::string lineColor = v.style.Stroke.empty() ? "var(--_b)" : svg::Esc(v.style.Stroke);
      // Type, keys and comment use the muted colour unless the node's style yields an ink, which
      // then applies to them as well.
      std::string muted = ink.empty() ? " fill=\"var(--_m)\"" : ink;
      std::array<std::string, 4> attrs = {
          " class=\"orvy-er-type\"" + muted + v.style.Text,
          " class=\"orvy-er-name\"" + ink + v.style.Text,
          " class=\"orvy-er-keys\" font-size=\"" + js::Num(v.keySize) + "\"" + muted + v.style.Text,
          " class=\"orvy-er-comment\"" + muted + v.style.Text,
      };
      std::string stripes, cells;
      double y = -h / 2 + v.headH;
      std::string xw = "x=\"" + svg::Num(-w / 2) + "\" width=\"" + svg::Num(w) + "\"";
      for (size_t k = 0; k < v.rows.size(); k++) {
        const Row& row = v.rows[k];
        if (k % 2 == 0) {
          // A striped last row must follow the box's rounded bottom. A rounded rectangle covers
          // the row, and a square one over its upper half hides the rounding at the top.
          if (k + 1 == v.rows.size()) {
            stripes += "<rect " + xw + " y=\"" + svg::Num(y) + "\" height=\"" + svg::Num(row.h) +
                       "\" style=\"rx:var(--_r)\"/><rect " + xw + " y=\"" + svg::Num(y) + "\" height=\"" +
                       svg::Num(row.h / 2) + "\"/>";
          } else {
            stripes += "<rect " + xw + " y=\"" + svg::Num(y) + "\" height=\"" + svg::Num(row.h) + "\"/>";
          }
        }
        // For rows of size 14 this is 4.5 + 10.5 + 4.9 = 19.9 below the row's top.
        double baseline = y + 4.5 + rowLine / 2 + 0.35 * v.rowSize;
        for (int col = 0; col < 4; col++) {
          // The comment column was measured without the monospace bit, so it passes 0 here.
          cells += textLeft(row.cells[col], v.cols[col] - w / 2, baseline, attrs[col], icons, col == 3 ? 0 : v.mono);
        }
        y += row.h;
      }
      // The stripe takes the opposite of the ink chosen for the node's fill, which keeps text in
      // that ink legible; with neither ink it falls back to the background variable.
      std::string ink2 = svg::Ink(v.style.Shape, "");
      std::string stripe = ink2 == "var(--orvy-fg-on-light,#1f1f1f)"  ? "var(--orvy-fg-on-dark,#fff)"
                           : ink2 == "var(--orvy-fg-on-dark,#fff)" ? "var(--orvy-fg-on-light,#1f1f1f)"
                                                                     : "var(--_bg)";
      std::string opacity = v.style.Shape.find("fill:") != std::string::npos ? " opacity=\"0.6\"" : "";
      // Order matters: fill, stripes and divider come first, then the outline is drawn again
      // without fill because the stripes cover its inner half, and the text goes on top.
      body = "<rect " + box + svg::Rounded(" fill=\"var(--_s)\" stroke=\"var(--_b)\"" + v.style.Shape) + "/>" +
             "<g class=\"orvy-er-stripes\" fill=\"" + stripe + "\"" + opacity + ">" + stripes + "</g>" +
             "<path class=\"orvy-er-divider\" d=\"M" + svg::Num(-w / 2) + "," + svg::Num(v.headH - h / 2) + "H" +
             svg::Num(w / 2) + "\" stroke=\"" + lineColor + "\"/>" + "<rect " + box +
             " fill=\"none\" stroke=\"var(--_b)\"" + svg::Rounded(v.style.Line) + "/>" + name +
             "<g class=\"orvy-er-attributes\" font-size=\"" + js::Num(v.rowSize) + "\">" + cells + "</g>";
    }
    nodes += "<g class=\"orvy-node orvy-entity" + classes + "\" data-id=\"" + svg::EscText(node.id) +
             "\" transform=\"translate(" + svg::Num(c.X) + "," + svg::Num(c.Y) + ")\">" + body + "</g>";
  }

  for (int i : loopNodes) {
    const NodeView& v = views[i];
    double avail = std::max((v.below ? v.w : v.h) - 8, 0.0);
    double total = loopTotal[i];
    // Bands that do not fit are shrunk evenly. Three bands of 38 beside a box 80 high total 114
    // for 72 available, so each becomes 24 and their middles fall at -24, 0 and 24.
    double scale = total > 0 ? std::min(1.0, avail / total) : 1;
    double at = -total * scale / 2;
    for (int l : loopsOfNode[i]) {
      double band = loops[l].band * scale;
      loops[l].band = band;
      loops[l].at = at + band / 2;
      at += band;
    }
  }

  std::string edges, labels, casings;
  edges.reserve(400 * cedges.size());
  for (size_t k = 0; k < cedges.size(); k++) {
    layout::CEdge& ce = cedges[k];
    const ErGraphEdge& ge = *drawn[k];
    std::string d, startM, endM;
    if (loopOf[k] >= 0) {
      const Loop& loop = loops[loopOf[k]];
      const NodeView& v = views[ce.Src];
      const layout::CNode& c = cnodes[ce.Src];
      // Half the distance between the loop's two legs, leaving 6 to each band edge: a band of 38
      // gives 13 and one of 24 gives 6. The floor of 1 keeps the legs apart in a very narrow band.
      double s = std::clamp(0.5 * loop.band - 6, 1.0, 13.0);
      if (v.below) {
        double x = c.X + loop.at, y = c.Y + v.h / 2;
        d = "M" + svg::Num(x - s) + "," + svg::Num(y) + "V" + svg::Num(y + 18) + "C" + svg::Num(x - s) + "," +
            svg::Num(y + 46) + " " + svg::Num(x + s) + "," + svg::Num(y + 46) + " " + svg::Num(x + s) + "," +
            svg::Num(y + 18) + "V" + svg::Num(y);
        // The last two arguments are the direction into the box: up for loops below, left for
        // loops at the side.
        startM = erMarker(ge.arrowTypeStart, x - s, y, 0, -1);
        endM = erMarker(ge.arrowTypeEnd, x + s, y, 0, -1);
        // Stored on the CEdge because both the label pass and the geometry read it there. The
        // curve bottoms out at y + 39, so a label starting at y + 45 clears it.
        ce.LabelX = x;
        ce.LabelY = y + 45 + loop.label.Height / 2;
      } else {
        double x = c.X + v.w / 2, y = c.Y + loop.at;
        d = "M" + svg::Num(x) + "," + svg::Num(y - s) + "H" + svg::Num(x + 18) + "C" + svg::Num(x + 46) + "," +
            svg::Num(y - s) + " " + svg::Num(x + 46) + "," + svg::Num(y + s) + " " + svg::Num(x + 18) + "," +
            svg::Num(y + s) + "H" + svg::Num(x);
        startM = erMarker(ge.arrowTypeStart, x, y - s, -1, 0);
        endM = erMarker(ge.arrowTypeEnd, x, y + s, -1, 0);
        ce.LabelX = x + 45 + loop.label.Width / 2;
        ce.LabelY = y;
      }
    } else {
      std::vector<double> route = straighten(ce.Route);
      // Fewer than two points cannot form a line, so neither the edge nor its label is written.
      if (route.size() < 6) continue;
      int last = static_cast<int>(route.size()) - 3;
      // Both ends are pulled to the box borders on this separate vector; `ce.Route` stays
      // untrimmed for the geometry.
      inset(route, 0, boxes[ce.Src], cnodes[ce.Src]);
      inset(route, last, boxes[ce.Dst], cnodes[ce.Dst]);
      double stub = endStub(route);
      double reach = stub > 0 ? stub + 6 : 0;
      svg::EdgePath p = svg::RoutePath(route, "", stub, stub, reach, reach);
      d = p.D;
      if (stub > 0) {
        // RoutePath leaves out a stub at each end, and straight segments put them back so that
        // markers sit on a straight line. Dropping the M of "M10,0L90,0" with ends at 0 and 100
        // gives "M0,0L10,0L90,0L100,0".
        d = "M" + svg::Num(p.Sx) + "," + svg::Num(p.Sy) + "L" + p.D.substr(1) + "L" + svg::Num(p.Ex) + "," +
            svg::Num(p.Ey);
      }
      startM = erMarker(ge.arrowTypeStart, p.Sx, p.Sy, p.Sdx, p.Sdy);
      endM = erMarker(ge.arrowTypeEnd, p.Ex, p.Ey, p.Edx, p.Edy);
    }
    auto [under, entered] = svg::FillUnder(d, {}, fills);
    std::string over = under ? svg::EdgeInk(*under, "") : "";
    // An edge entering a fill that offers no edge ink gets a casing drawn beneath it. If there is
    // an ink, the edge takes that colour and its markers are adapted to the fill instead.
    if (entered && over.empty()) casings += svg::Casing(d, startM + endM, "", false);
    if (under && !over.empty()) {
      startM = svg::HollowOn(startM, *under);
      endM = svg::HollowOn(endM, *under);
    }
    std::string stroke = over.empty() ? "" : " stroke=\"" + over + "\"";
    bool dashed = ge.pattern == "dashed";
    edges += "<g class=\"orvy-edge orvy-er-" + std::string(dashed ? "non-identifying" : "identifying") +
             "\" data-id=\"" + svg::EscText(ge.id) + "\"" + stroke + "><path d=\"" + d + "\"" +
             (dashed ? " stroke-dasharray=\"4 3\"" : "") + "/>" + startM + endM + "</g>";
    if (edgeLabels[k].Width > 0) labels += svg::EdgeLabelSvg(ge.id, edgeLabels[k], ce.LabelX, ce.LabelY, "", icons);
  }

  double width = std::ceil(2 * pad + contentW);
  double height = std::ceil(titleH + res.Height + 2 * pad);
  // Parts are painted in the order pushed, so nodes cover edge ends and labels, and casings lie
  // under the edges but over the clusters.
  std::vector<std::string> parts;
  parts.push_back(svg::LabelSvg(title, width / 2, pad + titleH / 2, " class=\"orvy-title\" font-weight=\"var(--_tw)\"",
                                nullptr));
  if (!clusters.empty()) parts.push_back("<g class=\"orvy-clusters\">" + clusters + "</g>");
  if (!casings.empty()) parts.push_back(svg::CasingsSvg(casings));
  if (!edges.empty()) {
    parts.push_back("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\" stroke-linecap=\"round\">" + edges +
                    "</g>");
  }
  if (!labels.empty()) parts.push_back("<g class=\"orvy-edge-labels\" font-size=\"" + js::Num(small) + "\">" + labels + "</g>");
  parts.push_back("<g class=\"orvy-nodes\">" + nodes + "</g>");
  out.SVG = svg::SvgDocument("er", width, height, size, options, {db.accTitle, db.accDescr}, parts);
  out.Width = width;
  out.Height = height;
  // Taken last, since it needs the shifted coordinates and the loop label positions set while
  // drawing edges.
  if (options.Geometry) out.Geometry = erGeometry(graph, views, cnodes, cedges, drawn, edgeLabels, title, width, height);
  return out;
}

// Horizontal diagrams alone go through TurnToFit, which tells `draw` whether to turn. Each call to
// `draw` rebuilds its graph and layout from const inputs, so repeated calls do not affect one
// another.
types::Rendered renderEr(const ErDb& db, const types::ConfigMap& config, const types::RenderOptions& options) {
  if (db.direction == "LR" || db.direction == "RL") {
    return svg::TurnToFit(options, [&](bool turned) { return draw(db, config, options, turned); });
  }
  return draw(db, config, options, false);
}

}  // namespace quilan::diagrams::er

/*
 * Draws a parsed flowchart as one SVG string, with its links and optional geometry.
 * RenderFlowchart hands draw to fitted, which passes it on to helpers that choose whether to turn
 * a sideways chart or tighten the spacing. Each run of draw starts afresh from the const FlowDb:
 * it measures labels, sizes nodes, has the layout place them, shifts the result for title and
 * padding, and writes groups, nodes, edges and labels into separate strings. Those are joined at
 * the end in painting order. Nodes and edges are addressed by index throughout, so parallel lists
 * must stay in step.
 */
#include "quilan/internal/diagrams/flowchart/render.h"

#include <algorithm>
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

namespace quilan::diagrams::flowchart {

namespace {

// What drawing needs for one node beside its layout box. node points into graph.Nodes, which must
// not grow or move while the views are in use. w and h are the drawn size; the layout box is
// larger when the node has loops.
struct nodeView {
  const GraphNode* node = nullptr;
  svg::ResolvedStyle style;
  text::Label label;
  std::string shape;
  double w = 0, h = 0, dy = 0;
  int loops = 0;
};

// Returns a reference into config, or to a static empty map when the section is absent or is not a
// map, so callers need no check.
const js::Value::Map& sectionOf(const types::ConfigMap& config) {
  static const js::Value::Map empty;
  auto it = config.find("flowchart");
  if (it == config.end()) return empty;
  const auto* m = std::get_if<js::Value::Map>(&it->second.v);
  return m ? *m : empty;
}

std::string curveOf(const js::Value::Map& section) {
  auto it = section.find("curve");
  if (it == section.end()) return "";
  const auto* s = std::get_if<std::string>(&it->second.v);
  return s ? *s : "";
}

// An out-of-range size is replaced, not clamped: with a fallback of 80, both 0 and 5000 give 80,
// while 4000 stays.
double assetSize(const std::optional<double>& v, double fallback) {
  return v && *v > 0 && *v <= 4000 ? *v : fallback;
}

// Tries SYNTAX before canonical, so a name present in both takes the SYNTAX result. An empty or
// unknown name ends as rect.
std::string resolveShape(const std::string& shape) {
  if (shape.empty()) return "rect";
  if (auto s = SYNTAX().find(shape); s != SYNTAX().end()) return s->second;
  if (auto c = canonical().find(shape); c != canonical().end()) return c->second;
  return "rect";
}

bool sidewaysDir(const std::string& d) { return d == "LR" || d == "RL"; }

}  // namespace

// Returns the option capped at 2000, so 5000 gives 2000. A missing key, another type, 0, a
// negative number or NaN gives the fallback; the negated test is what catches NaN.
double numberOption(const js::Value::Map& section, std::string_view key, double fallback) {
  auto it = section.find(key);
  if (it == section.end()) return fallback;
  double v = 0;
  if (const auto* d = std::get_if<double>(&it->second.v)) {
    v = *d;
  } else if (const auto* i = std::get_if<int64_t>(&it->second.v)) {
    v = static_cast<double>(*i);
  } else {
    return fallback;
  }
  if (!(v > 0)) return fallback;
  return std::min(v, 2000.0);
}

// Cuts the three names wherever they occur, even inside a longer word, and leaves the spaces
// around them: "flowchart-link hot" becomes " hot".
std::string withoutEdgeClasses(std::string_view s) {
  static constexpr std::string_view names[] = {"edge-thickness-normal", "edge-pattern-solid", "flowchart-link"};
  std::string out;
  for (size_t p = 0; p < s.size();) {
    bool cut = false;
    for (std::string_view n : names) {
      if (s.substr(p).starts_with(n)) {
        p += n.size();
        cut = true;
        break;
      }
    }
    if (!cut) out += s[p++];
  }
  return out;
}

// turned lays the chart out top-down whatever its own direction; tight shrinks group padding and
// spacing. The steps depend on each other: sizes, parents and directions must be final before the
// layout, and the shift must come before any coordinate is written.
types::Rendered draw(const FlowDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned, bool tight) {
  // Settings and sizes of this drawing.
  const double groupPad = tight ? 12 : 20;
  const js::Value::Map& section = sectionOf(config);
  const std::string curve = curveOf(section);
  const double fontSize = common::FontSizeOf(options);
  const double edgeSize = js::Round(fontSize * 0.875);
  const double wrap = numberOption(section, "wrappingWidth", 200);
  const double pad = common::PaddingOf(options);
  auto measurer = common::HostedMeasurerOf(options);
  const text::TextMeasurer& ms = *measurer;
  const text::IconResolver& icons = options.Icons;

  // views and drawn keep pointers into graph, so it has to stay unchanged to the end of the
  // function.
  FlowGraph graph = buildFlowGraph(db, curve);
  const int n = static_cast<int>(graph.Nodes.size());
  std::unordered_map<std::string, int> index;
  // emplace keeps the first entry, so a repeated id resolves to the earliest node.
  for (int i = 0; i < n; i++) index.emplace(graph.Nodes[i].ID, i);

  std::vector<nodeView> views(n);
  std::vector<layout::CNode> cnodes(n);
  for (int i = 0; i < n; i++) {
    const GraphNode& node = graph.Nodes[i];
    nodeView& v = views[i];
    v.node = &node;
    // Class styles go in first and the node's own after them, so that the own ones come later in
    // the list that ResolveStyle reads.
    std::vector<std::string> decls = node.CssCompiledStyles;
    decls.insert(decls.end(), node.CssStyles.begin(), node.CssStyles.end());
    v.style = svg::ResolveStyle(decls);
    bool markdown = node.LabelType == "markdown";
    double size = v.style.FontSize != 0 ? v.style.FontSize : fontSize;
    int style = (v.style.Bold ? 1 : 0) | (v.style.Italic ? 2 : 0);
    layout::CNode& c = cnodes[i];
    c.Parent = -1;
    if (node.IsGroup) {
      v.label = text::LayoutLabel(node.Label ? *node.Label : "", markdown, ms, size, 4000, style);
      v.shape = "group";
      c.IsGroup = true;
      // Dir stays empty when the group states none, which sideways() takes as a sign to look
      // further out. Any other word, such as TD, counts as TB.
      if (!node.Dir.empty()) c.Dir = node.Dir == "BT" || node.Dir == "LR" || node.Dir == "RL" ? node.Dir : "TB";
      c.PadX = groupPad;
      // A title 20 high gives 36: 8 above the text, as titleY places it, and 8 below.
      c.PadTop = v.label.Height > 0 ? v.label.Height + 16 : 20;
      c.PadBottom = groupPad;
      c.MinW = v.label.Width + 2 * groupPad - 12;
    } else {
      v.shape = resolveShape(node.Shape);
      bool asset = !node.Img.empty() || !node.Icon.empty();
      std::string labelText = asset || svg::ShapeHasLabel(v.shape) ? (node.Label ? *node.Label : "") : "";
      v.label = text::LayoutLabel(labelText, markdown, ms, size, wrap, style);
      if (asset) {
        double base = !node.Img.empty() ? 80 : 48;
        double aw = assetSize(node.AssetWidth, base), ah = assetSize(node.AssetHeight, base);
        v.w = std::max(aw, v.label.Width + 8);
        v.h = v.label.Height > 0 ? ah + v.label.Height + 6 : ah;
        // Picture and text share the height with 6 to spare: 80 and 20 give 106. A label at the
        // top is centred at -40 and spans -50 to -30, just above the picture, which starts at -27.
        v.dy = v.label.Height == 0 ? 0 : node.Pos == "t" ? -ah / 2 : ah / 2;
      } else {
        svg::ShapeSize s = svg::ShapeSizeOf(v.shape, v.label.Width, v.label.Height);
        v.w = s.W;
        v.h = s.H;
        v.dy = s.Dy;
      }
      c.W = v.w;
      c.H = v.h;
    }
    c.Seq = i;
  }
  for (int i = 0; i < n; i++) {
    const auto& pid = graph.Nodes[i].ParentID;
    if (!pid) continue;
    // A parent id that names no node leaves -1, so the node counts as top-level.
    if (auto p = index.find(*pid); p != index.end()) cnodes[i].Parent = p->second;
  }
  auto endsOf = [&](int e) {
    auto s = index.find(graph.Edges[e].Start), t = index.find(graph.Edges[e].End);
    return std::pair<int, int>{s == index.end() ? -1 : s->second, t == index.end() ? -1 : t->second};
  };
  layout::InheritCrossedDirections(cnodes, static_cast<int>(graph.Edges.size()), endsOf);
  std::string rootDir = "TB";
  if (!turned && db.Direction && (*db.Direction == "BT" || *db.Direction == "LR" || *db.Direction == "RL")) {
    rootDir = *db.Direction;
  }
  // The direction of the nearest enclosing cluster that has one; the walk is capped so that
  // a cycle of parents cannot hang it.
  auto sideways = [&](int i) {
    int at = cnodes[i].Parent;
    for (int steps = 0; at >= 0 && cnodes[at].Dir.empty() && steps < 10000; steps++) at = cnodes[at].Parent;
    return sidewaysDir(at >= 0 && !cnodes[at].Dir.empty() ? cnodes[at].Dir : rootDir);
  };
  for (int i = 0; i < n; i++) {
    if (cnodes[i].IsGroup) {
      cnodes[i].Span = std::numeric_limits<double>::infinity();
    } else if (graph.Nodes[i].Img.empty() && graph.Nodes[i].Icon.empty()) {
      cnodes[i].Span = svg::ShapeSpan(views[i].shape, views[i].w, views[i].h, sideways(i));
    }
  }

  // These three lists grow together and share one index. Edges with an unknown end are left out,
  // so that index can differ from the one in graph.Edges.
  std::vector<layout::CEdge> cedges;
  std::vector<const GraphEdge*> drawn;
  std::vector<text::Label> edgeLabels;
  cedges.reserve(graph.Edges.size());
  for (size_t k = 0; k < graph.Edges.size(); k++) {
    const GraphEdge& e = graph.Edges[k];
    auto [s, t] = endsOf(static_cast<int>(k));
    if (s < 0 || t < 0) continue;
    text::Label label = text::LayoutLabel(e.Label, e.LabelType == "markdown", ms, edgeSize, wrap, 0);
    // A loop needs room beside its node, in height when the flow is sideways and in width
    // otherwise. It is counted twice, once for each side: a label 40 wide adds 2 * (26 + 52) = 156
    // to the width. Several loops add up, while views keeps the bare size for drawing.
    if (s == t) {
      views[s].loops++;
      if (sideways(s)) {
        cnodes[s].H += 2 * (26 + (label.Height > 0 ? label.Height + 8 : 0));
      } else {
        cnodes[s].W += 2 * (26 + (label.Width > 0 ? label.Width + 12 : 0));
      }
    }
    layout::CEdge ce;
    ce.Src = s;
    ce.Dst = t;
    ce.Minlen = e.Minlen ? *e.Minlen : 1;
    ce.LabelW = label.Width > 0 ? label.Width + 12 : 0;
    ce.LabelH = label.Height > 0 ? label.Height + 4 : 0;
    cedges.push_back(std::move(ce));
    drawn.push_back(&e);
    edgeLabels.push_back(std::move(label));
  }

  double nodeSep = numberOption(section, "nodeSpacing", 40), rankSep = numberOption(section, "rankSpacing", 48);
  // The default spacings of 40 and 48 become 20 and 36.
  if (tight) {
    nodeSep *= 0.5;
    rankSep *= 0.75;
  }
  layout::LayeredOptions lo;
  lo.NodeSep = nodeSep;
  lo.EdgeSep = 16;
  lo.RankSep = rankSep;
  lo.PortSep = 20;
  lo.Tracks = curve.starts_with("step");
  lo.Straight = curve == "linear";
  lo.Apart = false;
  lo.HeadRoom = svg::MarkerTrim("arrow_point");
  lo.OrderOnly = false;
  // Fills in centres, group sizes, routes and label positions; what follows reads them from cnodes
  // and cedges.
  layout::CompoundResult res = layout::CompoundLayout(cnodes, cedges, rootDir, lo);

  text::Label title = svg::TitleLabel(db.Title, measurer, fontSize, tight ? svg::TitleRoom(options) : 4000);
  double titleH = title.Height > 0 ? title.Height + 12 : 0;
  // A title wider than the chart widens the drawing, and half the difference moves the chart over:
  // a title of 300 over a chart of 200 adds 50 to ox.
  double contentW = std::max(res.Width, title.Width);
  double ox = pad + (contentW - res.Width) / 2, oy = titleH + pad;
  for (auto& c : cnodes) {
    c.X += ox;
    c.Y += oy;
  }
  for (auto& e : cedges) {
    // A route is a flat list of triples with x and y first; the third value is left as it is.
    for (size_t k = 0; k + 2 < e.Route.size(); k += 3) {
      e.Route[k] += ox;
      e.Route[k + 1] += oy;
    }
    e.LabelX += ox;
    e.LabelY += oy;
  }
  const double width = std::ceil(contentW + 2 * pad);
  const double height = std::ceil(titleH + res.Height + 2 * pad);

  // The SVG.
  svg::Crossings crossings;
  // Crossings only matter for group titles, so charts without groups skip the work.
  if (std::any_of(cnodes.begin(), cnodes.end(), [](const layout::CNode& c) { return c.IsGroup; })) {
    for (const auto& e : cedges) svg::MarkCrossings(crossings, e.Route);
  }
  std::vector<int> parents(n);
  for (int i = 0; i < n; i++) parents[i] = cnodes[i].Parent;

  types::Rendered out;
  // Boxes of groups that paint their own background, gathered here because the edges drawn later
  // pass them to OverFills.
  std::vector<svg::Fill> fills;
  std::string clusters, struck, nodes;
  nodes.reserve(272 * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const nodeView& v = views[i];
    const GraphNode& node = *v.node;
    const layout::CNode& c = cnodes[i];
    std::string classes = svg::ClassNames(svg::StripDefault(node.CssClasses));
    std::string id = svg::EscText(node.ID);
    if (node.IsGroup) {
      double left = c.X - c.W / 2, top = c.Y - c.H / 2;
      if (svg::Paints(v.style.Shape)) fills.push_back({{left, top, left + c.W, top + c.H}, v.style.Shape});
      double titleX = svg::ClusterTitleX(c, v.label.Width, crossings, groupPad);
      bool crossed = svg::TitleCrossed(c, v.label.Width, titleX, crossings);
      double titleY = top + 8 + v.label.Height / 2;
      std::string attrs = " class=\"orvy-cluster-label\"" +
                          (crossed ? std::string(" fill=\"var(--_m)\"") : svg::InkFill(v.style, "var(--_m)")) +
                          v.style.Text;
      // A title crossed by an edge is written to struck, which is painted above the edges; any
      // other title stays inside its group's element.
      if (crossed) struck += svg::StruckTitle(v.label, titleX, titleY, attrs, id, parents, i, icons);
      clusters += "<g class=\"orvy-cluster" + classes + "\" data-id=\"" + id + "\"><rect x=\"" + svg::Num(left) +
                  "\" y=\"" + svg::Num(top) + "\" width=\"" + svg::Num(c.W) + "\" height=\"" + svg::Num(c.H) +
                  "\" fill=\"var(--_a)\"" + (svg::Declares(v.style.Shape, "fill") ? "" : " fill-opacity=\"0.5\"") +
                  " stroke=\"var(--_b)\"" + svg::Rounded(v.style.Shape) + "/>";
      if (!crossed) clusters += svg::LabelSvg(v.label, titleX, titleY, attrs, icons);
      clusters += "</g>";
      continue;
    }
    std::string inner, ink;
    if (!node.Img.empty()) {
      // The fallback of 80 has to equal the base used for sizing above, or the image would not fit
      // the space laid out for it.
      double aw = assetSize(node.AssetWidth, 80), ah = assetSize(node.AssetHeight, 80);
      double top = v.label.Height == 0 ? -ah / 2 : node.Pos == "t" ? v.h / 2 - ah : -v.h / 2;
      // A viewer fetches the image: only what the options allow is written.
      auto [href, ok] = util::ImageUrl(util::SafeUrl(node.Img), options);
      // A refused address leaves inner empty: the node keeps its space and its label, without a
      // picture.
      if (ok) {
        inner = "<image href=\"" + svg::Esc(href) + "\" x=\"" + svg::Num(-aw / 2) + "\" y=\"" + svg::Num(top) +
                "\" width=\"" + svg::Num(aw) + "\" height=\"" + svg::Num(ah) + "\" preserveAspectRatio=\"" +
                (node.Constraint == "on" ? "xMidYMid meet" : "none") + "\"/>";
      }
    } else if (!node.Icon.empty()) {
      // The square icon box takes its side from the height alone; the width only went into the
      // size of the node.
      double box = assetSize(node.AssetHeight, 48);
      double top = v.label.Height == 0 ? -box / 2 : node.Pos == "t" ? v.h / 2 - box : -v.h / 2;
      std::string paint = " fill=\"var(--_s)\" stroke=\"var(--_b)\"" + v.style.Shape + "/>";
      std::string frame;
      if (node.Shape == "iconCircle") {
        frame = "<circle cy=\"" + svg::Num(top + box / 2) + "\" r=\"" + svg::Num(box / 2) + "\"" + paint;
      } else if (node.Shape != "icon") {
        frame = "<rect x=\"" + svg::Num(-box / 2) + "\" y=\"" + svg::Num(top) + "\" width=\"" + svg::Num(box) +
                "\" height=\"" + svg::Num(box) + "\" rx=\"" + (node.Shape == "iconRounded" ? "8" : "0") + "\"" +
                paint;
      }
      // The glyph fills 0.6 of the box and is centred: a box of 48 gives 28.8 with 9.6 on each
      // side.
      double glyph = 0.6 * box;
      std::string markup = icons ? icons(node.Icon) : "";
      inner = frame + "<svg class=\"orvy-icon\" data-icon=\"" + svg::Esc(node.Icon) + "\" x=\"" +
              svg::Num(-glyph / 2) + "\" y=\"" + svg::Num(top + (box - glyph) / 2) + "\" width=\"" + svg::Num(glyph) +
              "\" height=\"" + svg::Num(glyph) +
              "\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
              "stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
              markup + "</svg>";
    } else {
      inner = svg::DrawShape(v.shape, v.w, v.h, " fill=\"var(--_s)\" stroke=\"var(--_b)\"" + v.style.Shape,
                             " stroke=\"var(--_b)\"" + v.style.Line);
      if (svg::ShapeFilled(v.shape)) ink = svg::InkFill(v.style, "");
    }
    std::string label = svg::LabelSvg(v.label, 0, v.dy, " class=\"orvy-label\"" + ink + v.style.Text, icons);
    std::string labelText = node.Label ? *node.Label : "";
    // The added space lets a whole-word search find the class in last place too, so a name that
    // merely contains internal-link does not match.
    if ((classes + " ").find(" internal-link ") != std::string::npos && !labelText.empty() &&
        types::Or(options.Links, true)) {
      // Entities are decoded for the recorded name, which is then escaped for the attributes. The
      // link is recorded even when no href is written.
      std::string name = text::DecodeEntities(labelText);
      std::string e = svg::Esc(name);
      std::string href = util::InternalLink(name, options) ? " href=\"" + e + "\"" + util::RelAttr(options) : "";
      label = "<a class=\"internal-link\"" + href + " data-href=\"" + e + "\">" + label + "</a>";
      out.Links.push_back({node.ID, name, true});
    }
    std::string tooltip = node.Tooltip ? *node.Tooltip : "";
    std::string link = node.Link ? *node.Link : "";
    std::string body = inner + label;
    if (!tooltip.empty() || !link.empty()) {
      // The title element goes in front of the shape and inside the link added next.
      if (!tooltip.empty()) body = "<title>" + svg::EscText(tooltip) + "</title>" + body;
      if (!link.empty()) {
        std::string target = node.LinkTarget && !node.LinkTarget->empty()
                                 ? " target=\"" + svg::Esc(*node.LinkTarget) + "\""
                                 : "";
        body = util::Linked(body, link, node.ID, out.Links, options, target);
      }
    }
    nodes += "<g class=\"orvy-node orvy-shape-" + v.shape + classes + "\" data-id=\"" + id +
             "\" transform=\"translate(" + svg::Num(c.X) + "," + svg::Num(c.Y) + ")\">" + body + "</g>";
  }

  // A full pass before any edge is drawn: reach collects the arrow ends on each side of a node,
  // and an edge drawn later needs what all edges there have added, not only those before it.
  svg::SideReach reach = svg::NewSideReach();
  for (size_t k = 0; k < cedges.size(); k++) {
    const layout::CEdge& ce = cedges[k];
    const GraphEdge& e = *drawn[k];
    // Fewer than six numbers means fewer than two points, so there are no two ends to look at.
    if (ce.Src == ce.Dst || (e.Thickness && *e.Thickness == "invisible") || ce.Route.size() < 6) continue;
    // Index of the last triple: 9 numbers give 6.
    int last = static_cast<int>(ce.Route.size()) - 3;
    int s0 = svg::EndSide(ce.Route, 0, cnodes[ce.Src]);
    int s1 = svg::EndSide(ce.Route, last, cnodes[ce.Dst]);
    if (s0 != svg::SideNone) reach.Add(ce.Src, s0, e.ArrowTypeStart);
    if (s1 != svg::SideNone) reach.Add(ce.Dst, s1, e.ArrowTypeEnd);
  }

  std::string edges, labels, casings;
  edges.reserve(208 * cedges.size());
  std::vector<int> loopsDrawn(n, 0);
  std::vector<std::vector<double>> placed(cedges.size());
  for (size_t k = 0; k < cedges.size(); k++) {
    layout::CEdge& ce = cedges[k];
    const GraphEdge& e = *drawn[k];
    placed[k] = ce.Route;
    bool hasStyle = !e.CssCompiledStyles.empty() || !e.Style.empty();
    svg::ResolvedStyle style;
    if (hasStyle) {
      std::vector<std::string> decls = e.CssCompiledStyles;
      decls.insert(decls.end(), e.Style.begin(), e.Style.end());
      style = svg::ResolveStyle(decls);
    }
    bool invisible = e.Thickness && *e.Thickness == "invisible";
    if (!invisible) {
      svg::EdgePath path;
      bool ok = true;
      if (ce.Src == ce.Dst) {
        const layout::CNode& c = cnodes[ce.Src];
        // LoopPath writes the label position into ll. It goes back into the edge, as the label and
        // the geometry both read it from there.
        svg::LoopLabel ll{ce.LabelW, ce.LabelH, 0, 0};
        // The bare size from views is used, not the widened box, and the running count tells loops
        // on one node apart.
        path = svg::LoopPath(c.X, c.Y, views[ce.Src].w, views[ce.Src].h, loopsDrawn[ce.Src]++, sideways(ce.Src), 26,
                             svg::MarkerTrim(e.ArrowTypeEnd), ll);
        ce.LabelX = ll.LabelX;
        ce.LabelY = ll.LabelY;
      } else if (ce.Route.size() >= 6) {
        // Insetting changes a route in place, so it works on a copy; ce.Route keeps the laid-out
        // points.
        std::vector<double> route = ce.Route;
        int last = static_cast<int>(route.size()) - 3;
        int s0 = svg::EndSide(route, 0, cnodes[ce.Src]), s1 = svg::EndSide(route, last, cnodes[ce.Dst]);
        double r0 = s0 == svg::SideNone ? 0 : reach.Of(ce.Src, s0);
        double r1 = s1 == svg::SideNone ? 0 : reach.Of(ce.Dst, s1);
        svg::InsetRoute(route, 0, {views[ce.Src].shape, views[ce.Src].w, views[ce.Src].h}, cnodes[ce.Src]);
        svg::InsetRoute(route, last, {views[ce.Dst].shape, views[ce.Dst].w, views[ce.Dst].h}, cnodes[ce.Dst]);
        path = svg::RoutePath(route, e.Curve, svg::MarkerTrim(e.ArrowTypeStart), svg::MarkerTrim(e.ArrowTypeEnd),
                              r0, r1);
      } else {
        ok = false;  // the layout gives every other edge a route; draw nothing rather than guess
      }
      if (ok) {
        std::string line = hasStyle ? style.Line : "";
        auto [ink, flag] = svg::OverFills(path.D, {path.Sx, path.Sy, path.Ex, path.Ey}, fills, line, path.Tokens);
        // An ink chosen by OverFills comes first, then a declared stroke, then the default line
        // colour. A casing is drawn only when the edge is flagged and got no ink.
        std::string markerColor = !ink.empty() ? ink : hasStyle && style.HasStroke ? style.Stroke : "var(--_l)";
        if (flag && ink.empty()) {
          casings += svg::EdgeCasing(path, e.ArrowTypeStart, e.ArrowTypeEnd, line, e.Thickness == "thick");
        }
        edges += "<g class=\"orvy-edge" + svg::ClassNames(withoutEdgeClasses(e.Classes)) + "\" data-id=\"" +
                 svg::EscText(e.ID) + "\"" + (ink.empty() ? "" : " stroke=\"" + ink + "\"") + line + "><path d=\"" +
                 path.D + "\"" +
                 (e.Thickness == "thick"    ? " stroke-width=\"2.5\""
                  : e.Thickness == "dotted" ? " stroke-dasharray=\"3 4\""
                                            : "") +
                 "/>";
        svg::WriteMarkerStroke(edges, e.ArrowTypeStart, path.Sx, path.Sy, path.Sdx, path.Sdy, markerColor, "none");
        svg::WriteMarkerStroke(edges, e.ArrowTypeEnd, path.Ex, path.Ey, path.Edx, path.Edy, markerColor, "none");
        edges += "</g>";
      }
    } else if (ce.Src == ce.Dst) {
      // An invisible self-loop still places its label beside the node.
      const layout::CNode& c = cnodes[ce.Src];
      svg::LoopLabel ll{ce.LabelW, ce.LabelH, 0, 0};
      svg::LoopPath(c.X, c.Y, views[ce.Src].w, views[ce.Src].h, loopsDrawn[ce.Src]++, sideways(ce.Src), 26,
                    svg::MarkerTrim(e.ArrowTypeEnd), ll);
      ce.LabelX = ll.LabelX;
      ce.LabelY = ll.LabelY;
    }
    // Stands outside the test for invisible edges, so an edge that is not drawn still shows its
    // label.
    if (edgeLabels[k].Width > 0) {
      labels += svg::EdgeLabelSvg(e.ID, edgeLabels[k], ce.LabelX, ce.LabelY, hasStyle ? style.Text : "", icons);
    }
  }

  std::vector<std::string> parts;
  // SVG paints in document order, so this sequence sets what covers what: after the title come
  // groups, casings, edges, struck titles, edge labels and, on top, the nodes.
  parts.push_back(svg::LabelSvg(title, width / 2, pad + title.Height / 2,
                                " class=\"orvy-title\" font-weight=\"var(--_tw)\"", nullptr));
  if (!clusters.empty()) parts.push_back("<g class=\"orvy-clusters\">" + clusters + "</g>");
  if (!casings.empty()) parts.push_back(svg::CasingsSvg(casings));
  if (!edges.empty()) {
    parts.push_back("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\" stroke-linecap=\"round\">" + edges +
                    "</g>");
  }
  if (!struck.empty()) parts.push_back("<g class=\"orvy-cluster-titles\">" + struck + "</g>");
  if (!labels.empty()) {
    parts.push_back("<g class=\"orvy-edge-labels\" font-size=\"" + js::Num(edgeSize) + "\">" + labels + "</g>");
  }
  parts.push_back("<g class=\"orvy-nodes\">" + nodes + "</g>");
  out.SVG = svg::SvgDocument("flowchart", width, height, fontSize, options, {db.AccTitle, db.AccDescr}, parts);
  out.Width = width;
  out.Height = height;
  if (options.Geometry) {
    types::Geometry g;
    g.Width = width;
    g.Height = height;
    for (int i = 0; i < n; i++) {
      types::GeoNode gn;
      gn.ID = graph.Nodes[i].ID;
      gn.Shape = views[i].shape;
      gn.X = cnodes[i].X;
      gn.Y = cnodes[i].Y;
      // Groups report the laid-out box, nodes the drawn size without the room added for loops.
      gn.W = cnodes[i].IsGroup ? cnodes[i].W : views[i].w;
      gn.H = cnodes[i].IsGroup ? cnodes[i].H : views[i].h;
      gn.Label = views[i].label.Plain();
      gn.Group = cnodes[i].IsGroup;
      gn.Parent = cnodes[i].Parent;
      g.Nodes.push_back(std::move(gn));
    }
    for (size_t k = 0; k < cedges.size(); k++) {
      types::GeoEdge ge;
      ge.From = cedges[k].Src;
      ge.To = cedges[k].Dst;
      ge.Route = placed[k];
      ge.Start = drawn[k]->ArrowTypeStart;
      ge.End = drawn[k]->ArrowTypeEnd;
      ge.Stroke = drawn[k]->Thickness ? *drawn[k]->Thickness : "normal";
      ge.Label = edgeLabels[k].Plain();
      ge.LabelX = cedges[k].LabelX;
      ge.LabelY = cedges[k].LabelY;
      g.Edges.push_back(std::move(ge));
    }
    out.Geometry = std::move(g);
  }
  return out;
}

// Tightening is tried inside each orientation. Only LR and RL charts may be turned; BT is already
// vertical and goes straight to step(false).
types::Rendered fitted(const FlowDb& db, const types::RenderOptions& options, const DrawFn& drawOne) {
  auto step = [&](bool turned) {
    return svg::Tighten(options, [&](bool tight) { return drawOne(turned, tight); });
  };
  if (db.Direction && (*db.Direction == "LR" || *db.Direction == "RL")) return svg::TurnToFit(options, step);
  return step(false);
}

types::Rendered RenderFlowchart(const FlowDb& db, const types::ConfigMap& config,
                                const types::RenderOptions& options) {
  return fitted(db, options,
                [&](bool turned, bool tight) { return draw(db, config, options, turned, tight); });
}

}  // namespace quilan::diagrams::flowchart

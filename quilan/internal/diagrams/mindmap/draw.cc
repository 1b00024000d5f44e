/*
 * Turns a parsed mindmap tree into SVG, with the main branches on both sides of the root or as an
 * indented list below it. Labels are measured first, then subtree heights are added up from the
 * leaves to the main branches, and positions are handed down from the root, all in arrays indexed
 * by node id. Drawing reads those arrays to write edges, outlines and labels, and gathers the
 * bounds that fix the picture's size. Plain loops over the ids stand in for recursion, which works
 * because a child's id is greater than its parent's.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/diagrams/mindmap/mindmap.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/literal.h"
#include "quilan/internal/svg/shapes.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::diagrams::mindmap {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Accepts maxNodeWidth as a double or an int64. A missing key, another type, zero, a negative
// number or NaN gives 200, and 5000 is cut to 2000.
double wrapWidth(const types::ConfigMap& config) {
  auto it = config.find("mindmap");
  if (it == config.end()) return 200;
  const auto* m = std::get_if<js::Value::Map>(&it->second.v);
  if (!m) return 200;
  auto v = m->find("maxNodeWidth");
  if (v == m->end()) return 200;
  double n = 0;
  if (const double* d = std::get_if<double>(&v->second.v)) {
    n = *d;
  } else if (const int64_t* i = std::get_if<int64_t>(&v->second.v)) {
    n = double(*i);
  } else {
    return 200;
  }
  return n > 0 ? std::min(n, 2000.0) : 200;
}

// Type 0 and numbers outside the table both give "", which the layout and drawing treat as
// unshaped.
std::string_view shapeOf(int typ) { return typ >= 0 && typ < int(SHAPES.size()) ? SHAPES[size_t(typ)] : ""; }

// The band values of one layout and the stacking of sibling bands.
struct bands {
  Layout& l;
  const MindmapDb& db;
  double stacked = 0;

  bool hasKids(int k) const { return !db.nodes[size_t(k)].children.empty(); }

  // Puts the bands of list[from, to) one below the other, starting at 0, and returns the middle
  // between the first and last node's centres. Needs from < to and the extents of these nodes
  // already set. Two leaves 24 high with gap 8 get rel 0 and 32, stacked 56, and the result (12 +
  // 44) / 2 = 28.
  double stack(const std::vector<int>& list, size_t from, size_t to, double gap) {
    double y = 0, last = 0;
    for (size_t i = from; i < to; ++i) {
      int k = list[i];
      l.rel[size_t(k)] = y;
      // The gap widens if the node on either side of it has children, so a leaf next to a subtree
      // is 18 away instead of 8. Main branches come with gap 28, which GROUP_GAP never raises.
      bool wide = hasKids(k) || (i + 1 < to && hasKids(list[i + 1]));
      last = wide ? std::max(gap, GROUP_GAP) : gap;
      y += l.extent[size_t(k)] + last;
    }
    // The loop adds a gap after the last band too; it is taken off here.
    stacked = y - last;
    // A node's centre within the stack is its band's top, plus its own offset in that band, plus
    // half its height.
    auto centre = [&](int k) { return l.rel[size_t(k)] + l.own[size_t(k)] + l.anchor[size_t(k)]; };
    return (centre(list[from]) + centre(list[to - 1])) / 2;
  }
};

}  // namespace

// Counts below 2 are returned as they are, so a single branch goes right. Otherwise m stops at
// count - 1 and both sides get at least one branch.
size_t splitBranches(const std::vector<double>& extents) {
  size_t count = extents.size(), split = count;
  if (count < 2) return split;
  double total = 0;
  for (double e : extents) total += e;
  double best = INF, right = 0;
  for (size_t m = 1; m < count; ++m) {
    right += extents[m - 1];
    // This is right side minus left side, gaps included. For {100, 10, 10}, m = 1 gives |200 - 120
    // - 28| = 52 and m = 2 gives |220 - 120 + 28| = 128, so one branch goes right.
    double imbalance = std::abs(2 * right - total + BRANCH_GAP_Y * (2 * double(m) - double(count)));
    // The strict comparison keeps the smaller count on a tie.
    if (imbalance < best) {
      best = imbalance;
      split = m;
    }
  }
  return split;
}

// In the result, x is a box's centre but y is its top. The down form leaves band and side at 0,
// since it places rows directly from the box heights.
Layout layOut(const MindmapDb& db, const types::ConfigMap& config, const types::RenderOptions& o, bool down) {
  size_t n = db.nodes.size();
  Layout l;
  for (auto* v : {&l.w, &l.h, &l.dy, &l.anchor, &l.extent, &l.rel, &l.own, &l.kids, &l.x, &l.y, &l.band, &l.side}) {
    v->assign(n, 0);
  }
  l.parent.assign(n, 0);
  l.depth.assign(n, 0);
  l.label.resize(n);
  l.iconShown.assign(n, false);
  l.shape.resize(n);
  double size = common::FontSizeOf(o);
  auto measurer = common::HostedMeasurerOf(o);
  double pad = common::PaddingOf(o);
  double wrap = wrapWidth(config);
  l.glyph = 1.25 * size;
  // Only the down form with a positive MaxWidth limits the labels; with infinite room the fit
  // below is just the wrap width.
  double room = down && o.MaxWidth && *o.MaxWidth > 0 ? *o.MaxWidth - 2 * pad : INF;

  // A node's depth must be final before its children read it, which holds as parents come first.
  for (size_t i = 0; i < n; ++i) {
    for (int c : db.nodes[i].children) {
      l.parent[size_t(c)] = int(i);
      l.depth[size_t(c)] = l.depth[i] + 1;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const MindmapNode& node = db.nodes[i];
    // An icon whose markup comes back empty is treated as absent, so it takes no width.
    l.iconShown[i] = !node.icon.empty() && !text::IconMarkup(*measurer, node.icon).empty();
    // Each level costs its indent of 28. With a MaxWidth of 400 and padding 8, a node at depth 2
    // has 400 - 16 - 56 - 12 = 316 left.
    double avail = room - 28 * l.depth[i] - 12;
    if (l.iconShown[i]) avail -= ICON_GAP + l.glyph;
    // Deep nodes keep at least 72 to wrap in, even when avail has gone negative, unless the
    // configured width is smaller still.
    double fit = std::min(wrap, std::max(72.0, avail));
    l.label[i] = text::LayoutLabel(node.descr, true, *measurer, size, fit, 0);
    double tw = l.label[i].Width;
    if (l.iconShown[i]) tw = l.label[i].Width + l.glyph + (l.label[i].Width > 0 ? ICON_GAP : 0);
    double th = std::max(l.label[i].Height, js::Round(1.5 * size));
    std::string shape(shapeOf(node.typ));
    // The root always ends up with a shape, and draw relies on that. The down form keeps only rect
    // and rounded roots, so a circle becomes a stadium there.
    if (i == 0 && (shape.empty() || (down && shape != "rect" && shape != "rounded"))) shape = "stadium";
    l.shape[i] = shape;
    if (!shape.empty()) {
      svg::ShapeSize s = svg::ShapeSizeOf(shape, tw, th);
      l.w[i] = s.W;
      l.h[i] = s.H;
      // An unshaped node with children is drawn as a pill and needs more padding than a bare text
      // leaf.
      l.dy[i] = s.Dy;
    } else if (!node.children.empty()) {
      l.w[i] = tw + 2 * PILL_PAD;
      l.h[i] = th + 6;
    } else {
      l.w[i] = tw + 2 * TEXT_PAD;
      l.h[i] = th;
    }
    l.anchor[i] = l.h[i] / 2;
  }

  bands b{l, db};
  // Goes backwards so that children's extents are ready when their parent stacks them. The root is
  // left out because its children are split over two sides below.
  for (size_t i = n; i-- > 1;) {
    const auto& kids = db.nodes[i].children;
    if (kids.empty()) {
      l.extent[i] = l.h[i];
      continue;
    }
    double mid = b.stack(kids, 0, kids.size(), GAP_Y);
    double top = mid - l.anchor[i];
    // The band has to hold both the node and its children, whichever is taller. A parent 30 high
    // over one leaf 24 high has mid 12 and top -3, so lo is -3 and hi is 27: extent 30, own 0,
    // kids 3.
    double lo = std::min(0.0, top), hi = std::max(b.stacked, top + l.h[i]);
    l.extent[i] = hi - lo;
    l.own[i] = top - lo;
    l.kids[i] = -lo;
  }
  if (n == 0) return l;

  if (down) {
    double row = 0;
    for (size_t j = 0; j < n; ++j) {
      // Each main branch gets a second ROW_GAP, making 20 above it against 10 between other rows.
      if (j > 0 && l.parent[j] == 0) row += ROW_GAP;
      // Adding half the width puts the left edge exactly at the indent, whatever the box's width.
      l.x[j] = INDENT * l.depth[j] + l.w[j] / 2;
      l.y[j] = row;
      row += l.h[j] + ROW_GAP;
    }
    return l;
  }

  const auto& branches = db.nodes[0].children;
  size_t count = branches.size();
  std::vector<double> extents;
  for (int k : branches) extents.push_back(l.extent[size_t(k)]);
  size_t split = splitBranches(extents);
  // A root alone has no branches to stack.
  if (split > 0) {
    // stack restarts at 0 for each side, so subtracting the middle centres each side on the line y
    // = 0, where the root's centre lies.
    double middle = b.stack(branches, 0, split, BRANCH_GAP_Y);
    for (size_t k = 0; k < split; ++k) {
      l.band[size_t(branches[k])] = l.rel[size_t(branches[k])] - middle;
      l.side[size_t(branches[k])] = 1;
    }
  }
  if (split < count) {
    double middle = b.stack(branches, split, count, BRANCH_GAP_Y);
    for (size_t k = split; k < count; ++k) {
      l.band[size_t(branches[k])] = l.rel[size_t(branches[k])] - middle;
      l.side[size_t(branches[k])] = -1;
    }
  }
  l.x[0] = 0;
  l.y[0] = -l.h[0] / 2;
  for (size_t j = 0; j < n; ++j) {
    if (j != 0) l.y[j] = l.band[j] + l.own[j];
    for (int c : db.nodes[j].children) {
      size_t ci = size_t(c);
      // Main branches already have their side and band; deeper nodes take the side of their parent
      // and add their place in its band.
      if (j != 0) {
        l.side[ci] = l.side[j];
        l.band[ci] = l.band[j] + l.kids[j] + l.rel[ci];
      }
      double gap = j == 0 ? BRANCH_GAP_X : GAP_X;
      // The gap lies between facing box edges, so siblings of different widths line up on the edge
      // nearest their parent.
      l.x[ci] = l.x[j] + l.side[ci] * (l.w[j] / 2 + gap + l.w[ci] / 2);
    }
  }
  return l;
}

// Writes several lines as separate one-line labels, because LabelSvg is given a centre: adding
// half of each line's own width makes them all start at left. A label with fewer than two lines
// needs no splitting.
std::string leftLabel(const text::Label& label, double left, double cy, const text::IconResolver& icons) {
  if (label.Lines.size() < 2) return svg::LabelSvg(label, left + label.Width / 2, cy, " class=\"orvy-label\"", icons);
  std::string out;
  double above = 0;
  for (size_t k = 0; k < label.Lines.size(); ++k) {
    double hk = label.Heights ? (*label.Heights)[k] : label.LineHeight;
    text::Label line;
    line.Lines = {label.Lines[k]};
    line.Widths = {label.Widths[k]};
    line.Width = label.Widths[k];
    line.Height = hk;
    line.Size = label.Size;
    line.LineHeight = label.LineHeight;
    // A line's own height is passed on only where it differs from the common line height.
    if (hk != label.LineHeight) line.Heights = std::vector<double>{hk};
    out += svg::LabelSvg(line, left + label.Widths[k] / 2, cy - label.Height / 2 + above + hk / 2,
                         " class=\"orvy-label\"", icons);
    above += hk;
  }
  return out;
}

namespace {

struct branch {
  std::string out, edges, body, color;

  // Closes the branch gathered so far, with edges before nodes so that nodes cover the line ends.
  // An empty body means no branch has begun. The colour stays until draw sets the next one.
  void flush(int section) {
    if (body.empty()) return;
    out += "<g class=\"orvy-branch orvy-section-" + std::to_string(section) +
           "\"><g class=\"orvy-edges\" fill=\"none\" stroke=\"" + color + "\" stroke-width=\"1.5\">" + edges + "</g>" +
           body + "</g>";
    edges.clear();
    body.clear();
  }
};

}  // namespace

// Relies on ids in outline order: a branch's nodes follow each other, so one colour and one open
// group serve the whole branch.
types::Rendered draw(const MindmapDb& db, const types::ConfigMap& config, const types::RenderOptions& o, bool down) {
  Layout l = layOut(db, config, o, down);
  size_t n = db.nodes.size();
  double size = common::FontSizeOf(o);
  double pad = common::PaddingOf(o);
  auto measurer = common::HostedMeasurerOf(o);
  using svg::Num;

  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  std::vector<double> trunkEnd(n, 0);
  branch br;
  int previous = 0;  // the node written before
  // The root is written last so that it lies over the edges that start at it. For n = 4 the order
  // is 1, 2, 3, 0.
  for (size_t step = 1; n > 0 && step <= n; ++step) {
    size_t p = step % n;  // 1, 2, ..., n - 1, then the root
    const MindmapNode& node = db.nodes[p];
    minX = std::min(minX, l.x[p] - l.w[p] / 2);
    maxX = std::max(maxX, l.x[p] + l.w[p] / 2);
    minY = std::min(minY, l.y[p]);
    maxY = std::max(maxY, l.y[p] + l.h[p]);
    bool main = p != 0 && l.parent[p] == 0;
    // By now node belongs to the next branch or is the root, so the section comes from the node
    // written before.
    if (p == 0 || main) br.flush(db.nodes[size_t(previous)].section);
    if (p != 0) {
      if (main) br.color = svg::SeriesColor(node.section);
      size_t q = size_t(l.parent[p]);
      if (!down) {
        double s = l.side[p];
        int qSide = s > 0 ? svg::SideRight : svg::SideLeft;
        int pSide = s > 0 ? svg::SideLeft : svg::SideRight;
        // The edge ends are moved in from the box edges by the shape's inset; unshaped nodes have
        // none.
        double qi = l.shape[q].empty() ? 0 : svg::ShapeInset(l.shape[q], l.w[q], l.h[q], qSide, 0);
        double pi = l.shape[p].empty() ? 0 : svg::ShapeInset(l.shape[p], l.w[p], l.h[p], pSide, 0);
        double sx = l.x[q] + s * (l.w[q] / 2 - qi), sy = l.y[q] + l.anchor[q];
        double ex = l.x[p] - s * l.w[p] / 2 + s * pi, ey = l.y[p] + l.anchor[p];
        // Both control points sit halfway across at the height of their own end, so the curve
        // leaves and arrives horizontally.
        double mx = (sx + ex) / 2;
        br.edges += "<path class=\"orvy-edge\" d=\"M" + Num(sx) + "," + Num(sy) + "C" + Num(mx) + "," + Num(sy) + " " +
                    Num(mx) + "," + Num(ey) + " " + Num(ex) + "," + Num(ey) + "\"/>";
      } else {
        double stem = q == 0 ? std::clamp(l.h[q] / 2, 12.0, 20.0) : STEM;
        stem = std::min(stem, l.w[q] / 2);
        double tx = l.x[q] - l.w[q] / 2 + stem;
        // The first child's line starts at the parent's bottom, later ones where the previous
        // child's line bent off, so the trunk is not drawn twice. 0 can mean "no child yet"
        // because every bend lies below the root's top at 0.
        double ty = trunkEnd[q] != 0 && std::isfinite(trunkEnd[q]) ? trunkEnd[q] : l.y[q] + l.h[q];
        double ex = l.x[p] - l.w[p] / 2;
        if (!l.shape[p].empty()) ex += svg::ShapeInset(l.shape[p], l.w[p], l.h[p], svg::SideLeft, 0);
        double ey = l.y[p] + l.anchor[p];
        // The bend shrinks when there is less than 8 to go across or down, and is never negative.
        // Below an ordinary parent, an unshaped child leaves 28 - 12 = 16 across, so the full 8
        // fits.
        double r = std::max(0.0, std::min({BEND, ex - tx, ey - ty}));
        trunkEnd[q] = ey - r;
        br.edges += "<path class=\"orvy-edge\" d=\"M" + Num(tx) + "," + Num(ty) + "V" + Num(ey - r) + "Q" + Num(tx) +
                    "," + Num(ey) + " " + Num(tx + r) + "," + Num(ey) + "H" + Num(ex) + "\"/>";
      }
    }

    std::string fill = " fill=\"" + br.color + "\" fill-opacity=\"" + js::Num(0.22) + "\" stroke=\"" + br.color + "\"";
    std::string outline, kind = l.shape[p];
    if (!l.shape[p].empty()) {
      // The root takes theme variables, not br.color, which still holds the last branch's colour.
      outline = p == 0 ? svg::DrawShape(l.shape[p], l.w[p], l.h[p], " fill=\"var(--_s)\" stroke=\"var(--_b)\"",
                                        " stroke=\"var(--_b)\"")
                       : svg::DrawShape(l.shape[p], l.w[p], l.h[p], fill, " stroke=\"" + br.color + "\"");
    } else if (!node.children.empty()) {
      kind = "branch";
      outline = "<rect x=\"" + Num(-l.w[p] / 2) + "\" y=\"" + Num(-l.h[p] / 2) + "\" width=\"" + Num(l.w[p]) +
                "\" height=\"" + Num(l.h[p]) + "\" rx=\"" + Num(l.h[p] / 2) + "\"" + fill + "/>";
    } else {
      kind = "text";
    }
    const text::Label& label = l.label[p];
    double shift = 0;
    std::string icon;
    if (l.iconShown[p]) {
      // Centres icon, gap and label as one row. With glyph 20, gap 6 and label 40 the shift is 13:
      // the icon spans -33 to -13 and the label -7 to 33.
      shift = (label.Width > 0 ? l.glyph + ICON_GAP : l.glyph) / 2;
      icon = svg::IconSvg(node.icon, -label.Width / 2 - shift, l.dy[p] - l.glyph / 2, l.glyph, o.Icons);
    }
    std::string text = down && l.shape[p].empty()
                           ? leftLabel(label, shift - label.Width / 2, l.dy[p], o.Icons)
                           : svg::LabelSvg(label, shift, l.dy[p], " class=\"orvy-label\"", o.Icons);
    // Outline, icon and text are drawn around the box's centre, hence the half height added to the
    // top.
    std::string group = "<g class=\"orvy-node orvy-shape-" + kind + (p == 0 ? " orvy-root" : "") +
                        svg::ClassNames(node.class_) + "\" data-id=\"" + svg::EscText(node.nodeId) +
                        "\" transform=\"translate(" + Num(l.x[p]) + "," + Num(l.y[p] + l.h[p] / 2) + ")\">" + outline +
                        icon + text + "</g>";
    (p == 0 ? br.out : br.body) += group;
    previous = int(p);
  }

  text::Label title = svg::TitleLabel(db.title, measurer, size, svg::TitleRoom(o));
  double titleHeight = title.Height > 0 ? title.Height + 16 : 0;
  // A title wider than the tree widens the picture, and the tree is then centred below it by half
  // the difference.
  double cw = std::max(maxX - minX, title.Width);
  double width = std::ceil(cw + 2 * pad);
  double height = std::ceil(titleHeight + (maxY - minY) + 2 * pad);
  std::string body;
  if (title.Height > 0) {
    body += svg::LabelSvg(title, width / 2, pad + title.Height / 2, " class=\"orvy-title\" font-weight=\"var(--_tw)\"",
                          nullptr);
  }
  body += "<g transform=\"translate(" + Num(pad - minX + (cw - (maxX - minX)) / 2) + "," +
          Num(titleHeight + pad - minY) + ")\">" + br.out + "</g>";

  types::Rendered r;
  r.SVG = svg::SvgDocument("mindmap", width, height, size, o, {}, {body});
  r.Width = width;
  r.Height = height;
  if (o.Geometry) {
    types::Geometry g;
    g.Width = width;
    g.Height = height;
    g.Title = title.Plain();
    for (size_t i = 0; i < n; ++i) {
      types::GeoMindNode m;
      // Laid out again at a width of 1e9 so that the reported text does not carry the breaks made
      // by the drawing's wrap width.
      m.Label = text::LayoutLabel(db.nodes[i].descr, true, *measurer, size, 1e9, 0).Plain();
      // Reports the shape from the node's type, so an unshaped root gives "" although it is drawn
      // as a stadium.
      m.Shape = std::string(shapeOf(db.nodes[i].typ));
      m.Parent = i == 0 ? -1 : l.parent[i];
      g.Mindmap.push_back(std::move(m));
    }
    r.Geometry = std::move(g);
  }
  return r;
}

// The model must hold a MindmapDb, or any_cast throws std::bad_any_cast. It is read by reference,
// without a copy.
types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
  const auto& db = std::any_cast<const MindmapDb&>(model);
  return svg::TurnToFit(options, [&](bool down) {
    types::RenderOptions copy = options;
    return draw(db, config, copy, down);
  });
}

}  // namespace quilan::diagrams::mindmap

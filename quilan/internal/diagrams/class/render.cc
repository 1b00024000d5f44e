/*
 * Turns a parsed class diagram into an SVG string, its size and, on request, a plain geometry
 * record. The entry point at the bottom calls draw once or more and keeps the result that fits the
 * width limit best. Inside draw, boxes are measured first, then laid out, then relation ends are
 * spread along box sides, cardinalities placed, and last the markup is written. Nodes are
 * addressed by their index in graph.Nodes and relations by their index among the drawn ones, so
 * the parallel vectors must stay in step. Routes are flat lists of three numbers per point, x and
 * y first, and stay in layout coordinates until the edge markup is written.
 */
#include "quilan/internal/diagrams/class/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/textutil.h"
#include "quilan/internal/diagrams/class/markers.h"
#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/compound.h"
#include "quilan/internal/svg/clusters.h"
#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/ink.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/util/charclass.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::classdia {

using svg::Num;

namespace {

// Returns a pointer into config, so it is valid only as long as config is. A missing "class" entry
// and one that isn't a map both give null, and callers then fall back to defaults.
const js::Value::Map* classConfig(const types::ConfigMap& config) {
  auto it = config.find("class");
  if (it == config.end()) return nullptr;
  return std::get_if<js::Value::Map>(&it->second.v);
}

const js::Value* option(const types::ConfigMap& config, std::string_view key) {
  const auto* m = classConfig(config);
  if (!m) return nullptr;
  auto it = m->find(key);
  return it == m->end() ? nullptr : &it->second;
}

// One attribute or method row. The text is already entity-decoded and trimmed, so it must be
// escaped when written. The classifier "*" is drawn italic and "$" underlined.
struct Line {
  std::string text;
  double width = 0;
  std::string classifier;
};

// The label is set only when the annotation holds math. Measuring and drawing both prefer it over
// the text, so the space reserved matches what is painted.
struct Annotation {
  std::string text;
  std::optional<text::Label> label;
};

// Measured content of one node. w and h are the size that is painted, which can be smaller than
// the layout node's W when self-loops reserve room beside the box. They stay 0 for a namespace
// with children, whose size comes from the layout.
struct View {
  const GraphNode* node = nullptr;
  svg::ResolvedStyle style;
  text::Label label;
  double w = 0, h = 0;
  std::vector<Annotation> annotations;
  std::vector<Line> attributes, methods;
  double titleH = 0, attributesH = 0;
  double fontSize = 0;
};

// A cardinality placed beside its end, in layout coordinates.
struct cardItem {
  std::string text;
  std::optional<text::Label> math;
  // The centre of the text, not its corner.
  double x = 0, y = 0, w = 0, h = 0;
  // Index of the box the cardinality belongs to, so that it can travel with that box when parts
  // are wrapped into rows.
  int parent = -1;
};

// One relation end on a side of its node's box.
struct End {
  // Index into the drawn relations, not into graph.Edges.
  int edge = 0;
  // Offset of the end's x value in the flat route: 0 for the start, size minus 3 for the finish.
  // It goes stale once a point is inserted into the route.
  int at = 0;
  // Where the next route point lies along the box side: its x on a top or bottom side, its y on a
  // left or right one. Ends are sorted by it.
  double toward = 0;
  int order = 0;
  // Width of the cardinality at this end, or 0 if it has none.
  double room = 0;
  // 0 is top, 1 right, 2 bottom and 3 left, as the outward moves in cardStub show.
  int side = 0;
  // Tells which side of the line the cardinality goes on: right of it or below it when true, left
  // or above when false.
  bool after = false;
  int node = 0;
};

// The declarations kept for one class style, by property in first-set order.
struct keptStyles {
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::string> vals;
  // Setting a property again replaces its declaration but keeps its first position, so the later
  // value wins without changing the order.
  void set(const std::string& prop, const std::string& decl) {
    if (!vals.count(prop)) keys.push_back(prop);
    vals[prop] = decl;
  }
  void clear() {
    keys.clear();
    vals.clear();
  }
};

// The match is exact and case-sensitive. The accepted value is put into an attribute without
// escaping, so this list must hold only plain words.
bool isTarget(std::string_view t) { return t == "_self" || t == "_blank" || t == "_parent" || t == "_top"; }

// Changes ASCII letters only and does not depend on the locale, so other bytes of UTF-8 text pass
// through untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The state of one drawing.
struct Drawing {
  // These three are references, so the arguments of draw must outlive this object.
  const ClassDb& db;
  const types::ConfigMap& config;
  const types::RenderOptions& options;
  std::shared_ptr<const text::TextMeasurer> measurer;
  double size = 16, small = 14, tiny = 13, tinyHeight = 18, margin = 8;

  // Caches the lower-cased property name for each declaration; an empty name marks one that has no
  // effect and is dropped.
  std::unordered_map<std::string, std::string> effect;
  // Caches the merged declarations for a whole CssClasses string, since many boxes tend to share
  // the same one.
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> fromDefs;
  // Scratch space shared by the calls to classStyle, which clears it first.
  keptStyles kept;

  Drawing(const ClassDb& d, const types::ConfigMap& c, const types::RenderOptions& o)
      : db(d), config(c), options(o), measurer(common::HostedMeasurerOf(o)) {
    // The other sizes derive from this one. At 16, small is 14, tiny is round(12.8) = 13 and
    // tinyHeight is round(18.2) = 18.
    size = common::FontSizeOf(o);
    small = js::Round(0.875 * size);
    tiny = js::Round(0.8 * size);
    tinyHeight = js::Round(1.4 * tiny);
    margin = common::PaddingOf(o);
  }
  const text::TextMeasurer& ms() const { return *measurer; }

  // Lays the text out only if it contains "$$", then keeps the label only if a span really came
  // out as math. Callers treat an empty result as plain text.
  std::optional<text::Label> mathText(std::string_view raw, double fontSize) const {
    if (raw.find("$$") == std::string_view::npos) return std::nullopt;
    text::Label l = text::LayoutLabel(raw, false, ms(), fontSize, 4000, 0);
    for (const auto& line : l.Lines) {
      for (const auto& s : line) {
        if (s.Math) return l;
      }
    }
    return std::nullopt;
  }
  double cardWidth(std::string_view raw) const {
    if (raw.empty()) return 0;
    if (auto m = mathText(raw, tiny)) return m->Width;
    return ms().Width(text::DecodeEntities(raw), tiny, 0);
  }
  // Math may be taller than a text row but never counts as shorter, so plain cardinalities all
  // share tinyHeight. placeCard applies the same rule.
  double cardHeight(std::string_view raw) const {
    if (raw.empty()) return 0;
    double h = tinyHeight;
    if (auto m = mathText(raw, tiny)) h = std::max(h, m->Height);
    return h;
  }
  // Consulted both when members are measured and when they are written. The two must agree, or
  // rows would be wider or narrower than the box allows for. A font family set by the style takes
  // precedence.
  bool mono(const svg::ResolvedStyle& style) const {
    return options.HasMonospace("members") && !svg::Declares(style.Text, "font-family");
  }

  // Resolves a declaration by itself to see whether it yields any style at all. The answer is
  // cached, so a declaration repeated over many classes is resolved once.
  void keep(const std::string& decl) {
    auto it = effect.find(decl);
    if (it == effect.end()) {
      svg::ResolvedStyle r = svg::ResolveStyle({decl});
      std::string prop;
      if (!r.Shape.empty() || !r.Text.empty()) {
        size_t colon = decl.find(':');
        std::string_view name = colon == std::string::npos ? std::string_view(decl).substr(0, decl.size() - 1)
                                                           : std::string_view(decl).substr(0, colon);
        prop = lower(js::Trim(name));
      }
      it = effect.emplace(decl, prop).first;
    }
    if (it->second.empty()) return;
    kept.set(it->second, decl);
  }

  // Merges the declarations of the named style classes, in the order the names are listed, with
  // the class's own styles. Later ones override: if a style class sets a fill and the class sets
  // another, the class's own is kept.
  svg::ResolvedStyle classStyle(const ClassNode& c) {
    kept.clear();
    if (auto it = fromDefs.find(c.CssClasses); it != fromDefs.end()) {
      for (const auto& [prop, decl] : it->second) kept.set(prop, decl);
    } else {
      for (std::string_view piece : base::text::Split(c.CssClasses, ' ')) {
        const auto* sc = db.StyleClasses.Get(std::string(piece));
        if (!sc) continue;
        for (const std::string& s : (*sc)->Styles) {
          for (std::string_view d : base::text::Split(s, ',')) keep(std::string(d));
        }
      }
      // The snapshot is taken before the class's own styles are added. Taken later, it would pass
      // one box's private styles on to the others with the same CssClasses.
      std::vector<std::pair<std::string, std::string>> pairs;
      for (const auto& k : kept.keys) pairs.emplace_back(k, kept.vals[k]);
      fromDefs.emplace(c.CssClasses, std::move(pairs));
    }
    for (const std::string& s : c.Styles) keep(s);
    std::vector<std::string> decls;
    for (const auto& k : kept.keys) decls.push_back(kept.vals[k]);
    return svg::ResolveStyle(decls);
  }

  Line memberLine(const ClassMember& m, double memberSize, bool monoOn) const {
    Line l;
    l.text = std::string(js::Trim(text::DecodeEntities(m.GetDisplayDetails().first)));
    // The 2 goes with the italic drawing of "*" rows and the 4 with the monospace font, so the
    // width is measured in the face that will be painted.
    int style = (m.Classifier == "*" ? 2 : 0) | (monoOn ? 4 : 0);
    l.width = ms().Width(l.text, memberSize, style);
    l.classifier = m.Classifier;
    return l;
  }

  // Fills in the text and the box size. The writing code in draw walks down the box with the same
  // paddings and row heights, so a change here needs its counterpart there. For example, at font
  // size 16 with a one-line title up to 24 high, no annotations, three attributes and no methods:
  // title 16 + 24 = 40, attributes 3 * 21 + 12 = 75, empty method section 10, so h is 125.
  void classView(View& v, const ClassNode& c, bool hideEmpty) {
    v.style = classStyle(c);
    // A zero, negative, infinite or NaN size from the style falls back to the drawing's size.
    double fs = v.style.FontSize > 0 && std::isfinite(v.style.FontSize) ? v.style.FontSize : size;
    v.fontSize = fs;
    double memberSize = js::Round(0.875 * fs), lineHeight = js::Round(1.5 * memberSize);
    std::string title = c.Label;
    if (!c.Type.empty()) {
      std::string t;
      // The angle brackets become entities because the title goes through LayoutLabel as label
      // source, where a bare bracket could be read as markup. A class List with type T has the
      // source List&lt;T&gt;.
      for (char ch : util::ParseGenericTypes(c.Type)) {
        if (ch == '<') {
          t += "&lt;";
        } else if (ch == '>') {
          t += "&gt;";
        } else {
          t += ch;
        }
      }
      title += "&lt;" + t + "&gt;";
    }
    v.label = text::LayoutLabel(title, false, ms(), fs, 4000, v.style.Italic ? 3 : 1);
    double inner = v.label.Width;
    double annotationsH = 0;
    for (const std::string& a : c.Annotations) {
      Annotation an;
      an.text = "\u00AB" + std::string(js::Trim(text::DecodeEntities(a))) + "\u00BB";
      // The math check gets the undecoded annotation, unlike the text above it, because the label
      // layout works from source text.
      an.label = mathText("\u00AB" + std::string(js::Trim(a)) + "\u00BB", tiny);
      inner = std::max(inner, an.label ? an.label->Width : ms().Width(an.text, tiny, 0));
      annotationsH += an.label ? std::max(tinyHeight, an.label->Height) : tinyHeight;
      v.annotations.push_back(std::move(an));
    }
    bool monoOn = mono(v.style);
    for (const auto& m : c.Members) v.attributes.push_back(memberLine(*m, memberSize, monoOn));
    for (const auto& m : c.Methods) v.methods.push_back(memberLine(*m, memberSize, monoOn));
    for (const auto* list : {&v.attributes, &v.methods}) {
      for (const Line& l : *list) inner = std::max(inner, l.width);
    }
    // With the option set and no members of either kind, both sections get height 0. Then h equals
    // titleH, which is how draw knows to leave out the dividers.
    bool hideAll = hideEmpty && c.Members.empty() && c.Methods.empty();
    // The 16 is 8 of padding above the annotations and 8 below the title.
    v.titleH = 16 + annotationsH + std::max(v.label.Height, js::Round(1.5 * fs));
    auto section = [&](const std::vector<Line>& lines) {
      if (hideAll) return 0.0;
      return lines.empty() ? 10.0 : static_cast<double>(lines.size()) * lineHeight + 12;
    };
    v.attributesH = section(v.attributes);
    // Leaves 12 on each side, the same inset at which member rows start, and never goes below 64
    // wide.
    v.w = std::max(inner + 24, 64.0);
    v.h = v.titleH + v.attributesH + section(v.methods);
  }
};

// Copies the finished layout into the public record. views and cnodes run parallel to graph.Nodes,
// and drawn and edgeLabels to cedges. It must run before draw shifts the routes by the margin, so
// that nodes and routes share one coordinate system.
types::Geometry classGeometry(const ClassDb& db, const ClassGraph& graph, const std::vector<View>& views,
                              const std::vector<layout::CNode>& cnodes, const std::vector<layout::CEdge>& cedges,
                              const std::vector<const GraphEdge*>& drawn, const std::vector<text::Label>& edgeLabels,
                              bool hideEmpty, const std::shared_ptr<const text::TextMeasurer>& measurer, double size,
                              double width, double height) {
  types::Geometry g;
  g.Title = svg::TitleLabel(db.Title, measurer, size, 4000).Plain();
  g.Width = width;
  g.Height = height;
  for (size_t i = 0; i < graph.Nodes.size(); i++) {
    const GraphNode& gn = graph.Nodes[i];
    const View& v = views[i];
    const layout::CNode& c = cnodes[i];
    types::GeoNode n;
    n.ID = gn.ID;
    n.Shape = gn.Shape;
    n.X = c.X;
    n.Y = c.Y;
    // The painted size is used here, not the layout size, which may include room for self-loops.
    // Namespaces with children override it below.
    n.W = v.w;
    n.H = v.h;
    n.Label = v.label.Plain();
    n.Group = c.IsGroup;
    n.Parent = c.Parent;
    if (c.IsGroup) {
      n.Shape = "namespace";
      n.W = c.W;
      n.H = c.H;
    } else if (gn.IsGroup) {
      // A namespace without children was laid out as an ordinary box, so it is reported as one.
      n.Shape = "rect";
    } else if (gn.ClassNode) {
      n.Shape = "class";
      types::Lines label;
      for (const auto& a : v.annotations) label.push_back(a.text);
      for (auto& l : n.Label) label.push_back(l);
      n.Label = std::move(label);
      bool empty = gn.ClassNode->Members.empty() && gn.ClassNode->Methods.empty();
      // Sections are left unset only when the empty compartments are hidden. Otherwise both are
      // present, even if they hold no rows.
      if (!(hideEmpty && empty)) {
        types::Lines attrs, methods;
        for (const Line& l : v.attributes) attrs.push_back(l.text);
        for (const Line& l : v.methods) methods.push_back(l.text);
        n.Sections = {attrs, methods};
      }
    } else if (gn.Shape == "interface") {
      n.Shape = "text";
    }
    g.Nodes.push_back(std::move(n));
  }
  for (size_t k = 0; k < cedges.size(); k++) {
    types::GeoEdge e;
    e.From = cedges[k].Src;
    e.To = cedges[k].Dst;
    e.Route = cedges[k].Route;
    e.Start = drawn[k]->ArrowTypeStart;
    e.End = drawn[k]->ArrowTypeEnd;
    e.Label = edgeLabels[k].Plain();
    e.LabelX = cedges[k].LabelX;
    e.LabelY = cedges[k].LabelY;
    e.StartText = text::DecodeEntities(drawn[k]->StartLabelRight);
    e.EndText = text::DecodeEntities(drawn[k]->EndLabelLeft);
    // Dashed and dotted lines are both reported as dotted; the SVG does tell them apart.
    if (drawn[k]->Pattern == "dashed" || drawn[k]->Pattern == "dotted") e.Stroke = "dotted";
    g.Edges.push_back(std::move(e));
  }
  return g;
}

}  // namespace

// Only a positive number is accepted. Writing the test as !(*d > 0) also turns away NaN. Values
// above 2000 are cut to 2000, while the fallback is returned as it is.
double numberOption(const types::ConfigMap& config, std::string_view key, double fallback) {
  const js::Value* v = option(config, key);
  if (!v) return fallback;
  const auto* d = std::get_if<double>(&v->v);
  if (!d || !(*d > 0)) return fallback;
  return std::min(*d, 2000.0);
}

// Does one complete drawing. turned forces a top-to-bottom layout whatever the diagram's
// direction; tight gives up the spare title width of crossed namespaces to get a narrower result.
types::Rendered draw(const ClassDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned, bool tight) {
  Drawing dr(db, config, options);
  const text::TextMeasurer& ms = dr.ms();
  const double size = dr.size, small = dr.small, tiny = dr.tiny, tinyHeight = dr.tinyHeight, margin = dr.margin;
  const text::IconResolver& icons = options.Icons;

  bool hierarchical = true;
  if (const js::Value* h = option(config, "hierarchicalNamespaces")) {
    if (const bool* b = std::get_if<bool>(&h->v)) hierarchical = *b;
  }
  bool hideEmpty = false;
  if (const js::Value* h = option(config, "hideEmptyMembersBox")) {
    if (const bool* b = std::get_if<bool>(&h->v)) hideEmpty = *b;
  }
  double nodeSep = numberOption(config, "nodeSpacing", 40);

  ClassGraph graph = buildClassGraph(db, hierarchical);
  int n = static_cast<int>(graph.Nodes.size());
  // Any direction other than these three, including an empty one, is drawn top to bottom.
  std::string rootDir = db.Direction == "BT" || db.Direction == "LR" || db.Direction == "RL" ? db.Direction : "TB";
  if (turned) rootDir = "TB";
  bool vertical = rootDir == "TB" || rootDir == "BT";

  // Namespaces that a relation leaves or enters.
  std::vector<bool> hasChild(n, false), crossed(n, false);
  for (const auto& node : graph.Nodes) {
    if (node.Parent >= 0 && node.Parent < n) hasChild[node.Parent] = true;
  }
  // Climbs from the parent of each end and marks the namespaces on the way. A marked namespace
  // stops the climb, because its ancestors were marked when it was. The step limit ends the walk
  // if parents form a cycle.
  for (const auto& e : graph.Edges) {
    if (e.Source < 0 || e.Target < 0) continue;
    int a = graph.Nodes[e.Source].Parent, b = graph.Nodes[e.Target].Parent;
    if (a == b) continue;
    for (int p : {a, b}) {
      for (int steps = 0; p >= 0 && p < n && !crossed[p] && steps <= n; steps++) {
        crossed[p] = true;
        p = graph.Nodes[p].Parent;
      }
    }
  }

  std::vector<View> views(n);
  std::vector<layout::CNode> cnodes(n);
  for (int i = 0; i < n; i++) {
    const GraphNode& node = graph.Nodes[i];
    View& v = views[i];
    v.node = &node;
    layout::CNode& c = cnodes[i];
    if (node.IsGroup) {
      v.label = text::LayoutLabel(node.Label, false, ms, size, 4000, 0);
      v.fontSize = size;
      // Only a namespace with children becomes a layout group, which gets its size from its
      // contents. An empty one is sized here like any box.
      if (hasChild[i]) {
        c.IsGroup = true;
        c.PadX = 20;
        c.PadTop = v.label.Height > 0 ? 16 + v.label.Height : 20;
        c.PadBottom = 20;
        c.MinW = v.label.Width + 28;
        // Spare width lets the title be shifted away from lines that run through the border. With
        // a label 100 wide, the minimum goes from 128 to 252. The extra is capped at 240.
        if (crossed[i] && !tight) c.MinW += std::min(v.label.Width + 24, 240.0);
      } else {
        v.w = std::max(v.label.Width + 40, 80.0);
        v.h = v.label.Height + 40;
      }
    } else if (node.ClassNode) {
      dr.classView(v, *node.ClassNode, hideEmpty);
    } else if (node.Shape == "note") {
      v.label = text::LayoutLabel(node.Label, true, ms, small, 260, 0);
      v.w = std::max(v.label.Width + 24, 40.0);
      v.h = v.label.Height + 16;
      v.fontSize = small;
    } else {
      v.label = text::LayoutLabel(node.Label, false, ms, small, 200, 0);
      v.w = 4 + std::max(v.label.Width, 12.0);
      v.h = std::max(v.label.Height, 12.0);
      v.fontSize = small;
    }
    // The layout uses the same indexes as graph.Nodes, so parent numbers carry over unchanged.
    c.Parent = node.Parent;
    c.Seq = i;
    if (!c.IsGroup) {
      c.W = v.w;
      c.H = v.h;
    }
  }

  // Relations with both ends known, as layout edges.
  std::vector<layout::CEdge> cedges;
  // Points into graph.Edges, which must not be changed after this. Relations with an unknown end
  // are skipped, so positions here differ from those in graph.Edges.
  std::vector<const GraphEdge*> drawn;
  std::vector<text::Label> edgeLabels;
  std::vector<double> startRoom, endRoom;
  // For each node: the number of relations leaving it, their widest start cardinality, the number
  // entering it, and their widest end cardinality. Self-loops are not counted.
  std::vector<std::array<double, 4>> crowd(n, {0, 0, 0, 0});
  std::vector<int> loopAt;
  std::vector<int> loopsSoFar(n, 0);
  for (const auto& e : graph.Edges) {
    if (e.Source < 0 || e.Target < 0) continue;
    text::Label label = text::LayoutLabel(e.Label, true, ms, small, 200, 0);
    double sr = dr.cardWidth(e.StartLabelRight), er = dr.cardWidth(e.EndLabelLeft);
    layout::CEdge ce;
    ce.Src = e.Source;
    ce.Dst = e.Target;
    ce.Minlen = 1;
    ce.LabelW = label.Width > 0 ? label.Width + 12 : 0;
    ce.LabelH = label.Height > 0 ? label.Height + 4 : 0;
    if (e.Source == e.Target) {
      // Widens the layout box on both sides so that its centre stays put while the loop and its
      // label fit on the right. A label 40 wide has LabelW 52 and adds 2 * 78 = 156. The painted
      // width in views is left alone.
      cnodes[e.Source].W += 2 * (ce.LabelW + 26);
      // Numbers the loops on one node from 0, so that each can be drawn further out than the one
      // before.
      loopAt.push_back(loopsSoFar[e.Source]++);
    } else {
      loopAt.push_back(0);
      crowd[e.Source][0]++;
      crowd[e.Source][1] = std::max(crowd[e.Source][1], sr);
      crowd[e.Target][2]++;
      crowd[e.Target][3] = std::max(crowd[e.Target][3], er);
    }
    cedges.push_back(std::move(ce));
    drawn.push_back(&e);
    edgeLabels.push_back(std::move(label));
    startRoom.push_back(sr);
    endRoom.push_back(er);
  }
  int m = static_cast<int>(cedges.size());

  // Room for many ends on one side of a box in a vertical drawing.
  if (vertical) {
    for (int i = 0; i < n; i++) {
      if (!graph.Nodes[i].ClassNode) continue;
      double need = 0;
      for (int slot : {0, 2}) {
        double count = crowd[i][slot], room = crowd[i][slot + 1];
        if (count <= 1) continue;
        // Four ends whose widest cardinality is 30 need 24 + 54 * 3 = 186; without cardinalities
        // they need 24 + 14 * 3 = 66.
        double g = room > 0 ? 24 + room : 14;
        need = std::max(need, 24 + g * (count - 1));
      }
      need = std::min(need, 480.0);
      if (need > views[i].w) {
        // Adds the difference instead of assigning, so room already reserved for self-loops is
        // kept.
        cnodes[i].W += need - views[i].w;
        views[i].w = need;
      }
    }
  }
  bool anyRoom = false;
  double tallCards = 0;
  for (int k = 0; k < m; k++) {
    anyRoom = anyRoom || startRoom[k] > 0 || endRoom[k] > 0;
    if (vertical) {
      // Plain cardinalities cancel out to 0 or less. Only tall math adds to the rank gap: heights
      // 30 and 18 give 48 - 36 = 12.
      double t = dr.cardHeight(drawn[k]->StartLabelRight) + dr.cardHeight(drawn[k]->EndLabelLeft) - 2 * tinyHeight;
      tallCards = std::max(tallCards, t);
    }
  }
  // A configured rankSpacing replaces either default, but the extra for tall math still comes on
  // top.
  double rankSep = numberOption(config, "rankSpacing", anyRoom ? 72 : 56);

  layout::LayeredOptions lo;
  lo.NodeSep = nodeSep;
  lo.EdgeSep = 16;
  lo.RankSep = tallCards + rankSep;
  lo.PortSep = 20;
  lo.Apart = true;
  layout::CompoundResult res = layout::CompoundLayout(cnodes, cedges, rootDir, lo);
  double minX = 0, minY = 0, maxX = res.Width, maxY = res.Height;

  // Ends on box sides, spread evenly.
  std::vector<End> all;
  // The key is side + 4 * node, so the right side of node 5 is 21, and 21 % 4 and 21 / 4 give both
  // parts back.
  std::map<int, std::vector<int>> sides;
  // Keeps the sides in the order they were first met, which is the order they are spread in.
  std::vector<int> sideKeys;
  std::vector<int> starts(m, -1), ends(m, -1);
  // Registers one route end and returns its index in all, or -1 when endSide finds no side for it.
  // Later steps must check for -1.
  auto addEnd = [&](int edge, int at, int node, double room) -> int {
    std::vector<double>& route = cedges[edge].Route;
    const layout::CNode& c = cnodes[node];
    int side = endSide(route, at, c);
    if (side < 0) return -1;
    // The layout ended the route at the widened box. On the left and right sides the end is pulled
    // in by half the loop room, so that it touches the painted box.
    double extra = c.W - views[node].w;
    if (side == 1) route[at] -= extra / 2;
    if (side == 3) route[at] += extra / 2;
    int nb = at == 0 ? 3 : at - 3;
    bool across = side == 1 || side == 3;
    End e;
    e.edge = edge;
    e.at = at;
    e.order = edge;
    e.room = room;
    e.side = side;
    e.node = node;
    e.toward = across ? route[nb + 1] : route[nb];
    double own = across ? route[at + 1] : route[at];
    // A line running straight out counts as after on top and bottom sides but not on left and
    // right ones. Its cardinality therefore goes to the right of a vertical line and above a
    // horizontal one.
    e.after = across ? e.toward > own : e.toward >= own;
    int key = side + 4 * node;
    if (!sides.count(key)) sideKeys.push_back(key);
    sides[key].push_back(static_cast<int>(all.size()));
    all.push_back(e);
    return static_cast<int>(all.size()) - 1;
  };
  for (int k = 0; k < m; k++) {
    const layout::CEdge& ce = cedges[k];
    // Self-loops are drawn without their route, and a route needs two points, six numbers, to have
    // a direction.
    if (ce.Src == ce.Dst || ce.Route.size() < 6) continue;
    starts[k] = addEnd(k, 0, ce.Src, startRoom[k]);
    ends[k] = addEnd(k, static_cast<int>(ce.Route.size()) - 3, ce.Dst, endRoom[k]);
  }
  // Tells whether a point lies, within half a unit, on the border of a namespace that encloses the
  // node, at any depth.
  auto onClusterBorder = [&](int node, double x, double y) {
    int p = cnodes[node].Parent;
    for (int steps = 0; p >= 0 && p < n && steps < 10000; steps++) {
      const layout::CNode& cl = cnodes[p];
      double dx = std::abs(x - cl.X), dy = std::abs(y - cl.Y);
      if ((std::abs(dy - cl.H / 2) < 0.5 && dx <= cl.W / 2 + 0.5) ||
          (std::abs(dx - cl.W / 2) < 0.5 && dy <= cl.H / 2 + 0.5))
        return true;
      p = cl.Parent;
    }
    return false;
  };
  for (int key : sideKeys) {
    std::vector<int>& list = sides[key];
    // A lone end stays where the layout put it.
    if (list.size() < 2) continue;
    // Ordering the ends by where their lines head keeps neighbouring lines from crossing right at
    // the box. Relation order settles ties.
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      if (all[a].toward != all[b].toward) return all[a].toward < all[b].toward;
      return all[a].order < all[b].order;
    });
    int side = key % 4, node = key / 4;
    bool across = side == 1 || side == 3;
    std::vector<double> gaps;
    double total = 0;
    for (size_t t = 0; t + 1 < list.size(); t++) {
      const End& a = all[list[t]];
      const End& b = all[list[t + 1]];
      double g = across ? 20 : 24;
      // A gap grows only for cardinalities that lie inside it: the left or upper end's if it sits
      // after its line, the other's if it sits before. On a bottom side, one of width 30 makes the
      // gap 24 + 30 = 54.
      if (a.room > 0 && a.after) g += across ? 6 + tinyHeight : a.room;
      if (b.room > 0 && !b.after) g += across ? 6 + tinyHeight : b.room;
      gaps.push_back(g);
      total += g;
    }
    double length = across ? views[node].h : views[node].w;
    // Shrinks the gaps to fit the side less 12 at each corner, and never stretches them. A box 100
    // wide with gaps totalling 108 gets 76 / 108, about 0.7. total can't be 0, as each gap is at
    // least 20.
    double scale = std::min(1.0, (length - 24) / total);
    // A side of 24 or less has no usable length, so its ends stay put.
    if (!(scale > 0)) continue;
    double p = (across ? cnodes[node].Y : cnodes[node].X) - total * scale / 2;
    int along = across ? 1 : 0;
    for (size_t t = 0; t < list.size(); t++) {
      const End& e = all[list[t]];
      std::vector<double>& route = cedges[e.edge].Route;
      int len = static_cast<int>(route.size());
      int step = e.at == 0 ? 3 : -3;
      int nb = e.at + step;
      int port = -1;
      // Follows the straight run that starts at the neighbouring point, looking for the place
      // where it passes an enclosing namespace's border.
      for (int q = nb; q >= 0 && q + 2 < len && std::abs(route[q + along] - route[nb + along]) < 0.5; q += step) {
        if (onClusterBorder(node, route[q], route[q + 1])) {
          port = q;
          break;
        }
      }
      // If the shift is small, the whole run up to the border moves with the end, so the line
      // stays straight there. Otherwise only the end moves and the line slants towards it. The
      // inner loop stops because port was reached from nb with the same step.
      if (port >= 0 && std::abs(route[nb + along] - p) <= 24) {
        for (int q = nb;; q += step) {
          route[q + along] = p;
          if (q == port) break;
        }
      }
      route[e.at + along] = p;
      if (t < gaps.size()) p += scale * gaps[t];
    }
  }

  // Stubs out of the box where a cardinality needs room.
  auto cardStub = [&](int k, int endIndex, bool first, double room) {
    if (endIndex < 0 || room <= 0) return;
    std::vector<double>& route = cedges[k].Route;
    int len = static_cast<int>(route.size());
    int i = first ? 0 : len - 3;
    int j = first ? 3 : i - 3;
    int side = all[endIndex].side;
    bool across = side == 1 || side == 3;
    double d = across ? route[i] - route[j] : route[i + 1] - route[j + 1];
    double cap = across ? 10 + room : 6 + tinyHeight;
    // Takes at most 35% of the distance to the next point. On a bottom side with tinyHeight 18 and
    // a distance of 60, it is min(24, 21) = 21. Stubs under 4 are not worth a bend and are left
    // out.
    double length = std::min(cap, 0.35 * std::abs(d));
    if (length < 4) return;
    // The point is copied out first, because inserting may reallocate the route it comes from.
    std::array<double, 3> pt = {route[i], route[i + 1], route[i + 2]};
    if (side == 0) pt[1] -= length;
    if (side == 2) pt[1] += length;
    if (side == 3) pt[0] -= length;
    if (side == 1) pt[0] += length;
    route.insert(route.begin() + (first ? 3 : len - 3), pt.begin(), pt.end());
  };
  for (int k = 0; k < m; k++) {
    cardStub(k, starts[k], true, startRoom[k]);
    cardStub(k, ends[k], false, endRoom[k]);
  }

  // Cardinalities beside their ends; self-loop labels right of the loop.
  std::vector<cardItem> cards;
  // Takes the point where the line meets the box and moves it to the text's centre, clear of both.
  // On a bottom side with after set, width 30 and height 18, the shift is 24 right and 12 down.
  // The drawing's bounds grow to include the text.
  auto placeCard = [&](int parent, const std::string& t, int side, bool after, double width, double x, double y) {
    if (t.empty()) return;
    double h = tinyHeight;
    std::optional<text::Label> math = dr.mathText(t, tiny);
    if (math) h = std::max(h, math->Height);
    if (side == 1 || side == 3) {
      x += (side == 3 ? -1 : 1) * (width / 2 + 5);
      y += (after ? 1 : -1) * (h / 2 + 7);
    } else {
      x += (after ? 1 : -1) * (width / 2 + 9);
      y += (side == 0 ? -1 : 1) * (h / 2 + 3);
    }
    cards.push_back({text::DecodeEntities(t), std::move(math), x, y, width, h, parent});
    minX = std::min(minX, x - width / 2);
    maxX = std::max(maxX, x + width / 2);
    minY = std::min(minY, y - h / 2);
    maxY = std::max(maxY, y + h / 2);
  };
  for (int k = 0; k < m; k++) {
    layout::CEdge& ce = cedges[k];
    const GraphEdge& ge = *drawn[k];
    if (ce.Src == ce.Dst) {
      int j = loopAt[k];
      const layout::CNode& c = cnodes[ce.Src];
      const View& v = views[ce.Src];
      // Successive loops start 8, 14, 20 and so on from the middle of the side, but stay 4 inside
      // the corners. The edge markup repeats this formula and the 26 + 8 * j reach, so they must
      // change together.
      double spread = std::min(v.h / 2 - 4, 8.0 + 6 * j);
      double x = c.X + v.w / 2;
      placeCard(ce.Src, ge.StartLabelRight, 1, false, startRoom[k], x, c.Y - spread);
      placeCard(ce.Src, ge.EndLabelLeft, 1, true, endRoom[k], x, c.Y + spread);
      ce.LabelX = x + 26 + 8 * j + 4 + ce.LabelW / 2;
      ce.LabelY = c.Y;
      continue;
    }
    if (ce.Route.size() < 6) continue;
    // An end without a recognised side is treated as leaving from the bottom or arriving at the
    // top, with its text on the right.
    int ss = starts[k] >= 0 ? all[starts[k]].side : 2, es = ends[k] >= 0 ? all[ends[k]].side : 0;
    bool sa = starts[k] >= 0 ? all[starts[k]].after : true, ea = ends[k] >= 0 ? all[ends[k]].after : true;
    size_t last = ce.Route.size() - 3;
    placeCard(ce.Src, ge.StartLabelRight, ss, sa, startRoom[k], ce.Route[0], ce.Route[1]);
    placeCard(ce.Dst, ge.EndLabelLeft, es, ea, endRoom[k], ce.Route[last], ce.Route[last + 1]);
  }

  // Too wide: disconnected parts go into rows.
  if (options.MaxWidth && *options.MaxWidth > 0 && *options.MaxWidth < maxX - minX + 2 * margin) {
    // Cardinalities join a copy of the nodes, behind the real ones, so that they move with their
    // boxes. Their new positions are read back from index n onwards. If nothing was wrapped, the
    // copy is dropped.
    std::vector<layout::CNode> withCards = cnodes;
    for (const cardItem& c : cards) {
      layout::CNode extra;
      extra.W = c.w;
      extra.H = c.h;
      extra.Parent = c.parent;
      extra.X = c.x;
      extra.Y = c.y;
      extra.Seq = static_cast<int>(withCards.size());
      withCards.push_back(extra);
    }
    auto [wrapped, changed] =
        layout::WrapComponents(withCards, cedges, std::max(1.0, *options.MaxWidth - 2 * margin), nodeSep);
    if (changed) {
      for (size_t i = 0; i < cards.size(); i++) {
        cards[i].x = withCards[n + i].X;
        cards[i].y = withCards[n + i].Y;
      }
      std::copy(withCards.begin(), withCards.begin() + n, cnodes.begin());
      // The bounds are replaced, not extended, because the old ones describe the unwrapped
      // arrangement.
      minX = minY = 0;
      maxX = wrapped.Width;
      maxY = wrapped.Height;
    }
  }

  svg::Crossings crossings;
  // Only node 0 is tested, which relies on namespaces coming first in graph.Nodes. The crossings
  // are gathered in layout coordinates, before the routes are shifted, and the title functions are
  // given unshifted boxes to match.
  if (n > 0 && graph.Nodes[0].IsGroup) {
    for (const auto& e : cedges) svg::MarkCrossings(crossings, e.Route);
  }
  // Moves the layout so that its smallest x and y land on the margin, even where a cardinality
  // reached past 0.
  double ox = margin - minX, oy = margin - minY;

  types::Rendered out;
  if (options.Geometry) {
    out.Geometry = classGeometry(db, graph, views, cnodes, cedges, drawn, edgeLabels, hideEmpty, dr.measurer, size,
                                 maxX - minX, maxY - minY);
  }

  std::vector<int> parents(n);
  for (int i = 0; i < n; i++) parents[i] = cnodes[i].Parent;
  std::string clusters, struckTitles, nodesOut, edgesOut, labelsOut, cardsOut;
  nodesOut.reserve(512 * static_cast<size_t>(n));
  edgesOut.reserve(400 * static_cast<size_t>(m));
  for (int i = 0; i < n; i++) {
    const GraphNode& node = graph.Nodes[i];
    const View& v = views[i];
    const layout::CNode& c = cnodes[i];
    std::string id = svg::EscText(node.ID);
    if (node.IsGroup) {
      double w = c.IsGroup ? c.W : v.w, h = c.IsGroup ? c.H : v.h;
      double top = c.Y + oy - h / 2;
      double x = c.IsGroup ? svg::ClusterTitleX(c, v.label.Width, crossings, 20) : c.X;
      double y = top + 8 + v.label.Height / 2;
      // A title still crossed by a line is collected separately and painted after the edges, so it
      // stays on top of them. Others are written inside their namespace's group.
      bool struck = c.IsGroup && svg::TitleCrossed(c, v.label.Width, x, crossings);
      const std::string attrs = " class=\"orvy-cluster-label\" fill=\"var(--_m)\"";
      if (struck) struckTitles += svg::StruckTitle(v.label, x + ox, y, attrs, id, parents, i, nullptr);
      clusters += "<g class=\"orvy-cluster orvy-namespace\" data-id=\"" + id + "\"><rect x=\"" +
                  Num(c.X + ox - w / 2) + "\" y=\"" + Num(top) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
                  "\" fill=\"var(--_a)\" fill-opacity=\"0.5\" stroke=\"var(--_b)\" style=\"rx:var(--_r)\"/>" +
                  (struck ? "" : svg::LabelSvg(v.label, x + ox, y, attrs, nullptr)) + "</g>";
      continue;
    }
    std::string at = " transform=\"translate(" + Num(c.X + ox) + "," + Num(c.Y + oy) + ")\"";
    double w = v.w, h = v.h;
    if (node.ClassNode) {
      const ClassNode& cls = *node.ClassNode;
      double memberSize = js::Round(0.875 * v.fontSize), lineHeight = js::Round(1.5 * memberSize);
      // Heights of the two dividers, measured from the box's centre, as the enclosing group is
      // translated there.
      double first = -h / 2 + v.titleH, second = first + v.attributesH;
      std::string ink = svg::InkFill(v.style, "");
      std::string body = "<rect x=\"" + Num(-w / 2) + "\" y=\"" + Num(-h / 2) + "\" width=\"" + Num(w) +
                         "\" height=\"" + Num(h) + "\" fill=\"var(--_s)\" stroke=\"var(--_b)\"" +
                         svg::Rounded(v.style.Shape) + "/>";
      if (h > v.titleH) {
        std::string stroke = v.style.Stroke.empty() ? "" : " style=\"stroke:" + svg::Esc(v.style.Stroke) + "\"";
        body += "<path class=\"orvy-divider\" d=\"M" + Num(-w / 2) + "," + Num(first) + "H" + Num(w / 2) + "M" +
                Num(-w / 2) + "," + Num(second) + "H" + Num(w / 2) + "\" fill=\"none\" stroke=\"var(--_b)\"" +
                stroke + "/>";
      }
      std::string muted = ink.empty() ? " fill=\"var(--_m)\"" : ink;
      // Retraces the annotation heights summed in classView, so y ends at the top of the title
      // area.
      double y = -h / 2 + 8;
      for (const Annotation& a : v.annotations) {
        if (a.label) {
          double hh = std::max(tinyHeight, a.label->Height);
          body += svg::LabelSvg(*a.label, 0, y + hh / 2,
                                " class=\"orvy-annotation\" font-size=\"" + js::Num(tiny) + "\"" + muted, icons);
          y += hh;
        } else {
          // SVG places text by its baseline; adding 0.35 of the font size makes the row look
          // vertically centred. Member rows and cardinalities do the same.
          body += "<text class=\"orvy-annotation\" x=\"0\" y=\"" + Num(y + tinyHeight / 2 + 0.35 * tiny) +
                  "\" text-anchor=\"middle\" font-size=\"" + js::Num(tiny) + "\"" + muted + ">" + svg::Esc(a.text) +
                  "</text>";
          y += tinyHeight;
        }
      }
      std::string fs = v.fontSize != size ? " font-size=\"" + Num(v.fontSize) + "\"" : "";
      body += svg::LabelSvg(v.label, 0, (y + first - 8) / 2,
                            " class=\"orvy-label\"" + fs + " font-weight=\"var(--_hw)\"" + ink + v.style.Text, icons);
      if (!cls.Members.empty() || !cls.Methods.empty()) {
        body += "<g class=\"orvy-members\" font-size=\"" + js::Num(memberSize) + "\"" + ink +
                (dr.mono(v.style) ? " font-family=\"var(--_fm)\"" : "") + ">";
        // Writes one compartment. At member size 14 with rows of 21, the first baseline is from +
        // 6 + 10.5 + 4.9 = from + 21.4.
        auto writeMembers = [&](const std::vector<Line>& lines, std::string_view kind, double from) {
          double baseline = from + 6 + lineHeight / 2 + 0.35 * memberSize;
          for (const Line& l : lines) {
            // mark also supplies the quote that closes the class attribute, so each branch must
            // contain it.
            std::string mark;
            if (l.classifier == "$") {
              // An element may carry only one style attribute, so the underline is merged into an
              // existing one: its last character, taken to be the closing quote, is cut off and
              // put back after the addition.
              mark = v.style.Text.empty()
                         ? " orvy-static\" style=\"text-decoration:underline\""
                         : " orvy-static\"" + v.style.Text.substr(0, v.style.Text.size() - 1) +
                               "text-decoration:underline\"";
            } else if (l.classifier == "*") {
              mark = " orvy-abstract\" font-style=\"italic\"" + v.style.Text;
            } else {
              mark = "\"" + v.style.Text;
            }
            body += "<text class=\"orvy-member orvy-" + std::string(kind) + mark + " x=\"" + Num(-w / 2 + 12) +
                    "\" y=\"" + Num(baseline) + "\">" + svg::Esc(l.text) + "</text>";
            baseline += lineHeight;
          }
        };
        writeMembers(v.attributes, "attribute", first);
        writeMembers(v.methods, "method", second);
        body += "</g>";
      }
      // Goes in front of the body before any link is wrapped round it, so that the tooltip belongs
      // to the linked content.
      if (!cls.Tooltip.empty()) body = "<title>" + svg::EscText(cls.Tooltip) + "</title>" + body;
      if (!cls.Link.empty()) {
        std::string target = isTarget(cls.LinkTarget) ? " target=\"" + cls.LinkTarget + "\"" : "";
        body = util::Linked(body, cls.Link, cls.ID, out.Links, options, target);
      }
      nodesOut += "<g class=\"orvy-node orvy-class" + svg::ClassNames(svg::StripDefault(cls.CssClasses)) +
                  "\" data-id=\"" + id + "\"" + at + ">" + body + "</g>";
    } else if (node.Shape == "note") {
      // The outline cuts the top right corner by 8, and the second path draws the fold.
      nodesOut += "<g class=\"orvy-node orvy-note\" data-id=\"" + id + "\"" + at + "><path d=\"M" + Num(-w / 2) +
                  "," + Num(-h / 2) + "H" + Num(w / 2 - 8) + "L" + Num(w / 2) + "," + Num(-h / 2 + 8) + "V" +
                  Num(h / 2) + "H" + Num(-w / 2) +
                  "Z\" fill=\"var(--_a)\" stroke=\"var(--_b)\" stroke-linejoin=\"round\"/><path d=\"M" +
                  Num(w / 2 - 8) + "," + Num(-h / 2) + "V" + Num(-h / 2 + 8) + "H" + Num(w / 2) +
                  "\" fill=\"none\" stroke=\"var(--_b)\" stroke-linejoin=\"round\"/>" +
                  svg::LabelSvg(v.label, 0, 0, " class=\"orvy-label\" font-size=\"" + js::Num(small) + "\"", icons) +
                  "</g>";
    } else {
      nodesOut += "<g class=\"orvy-node orvy-interface\" data-id=\"" + id + "\"" + at + ">" +
                  svg::LabelSvg(v.label, 0, 0, " class=\"orvy-label\" font-size=\"" + js::Num(small) + "\"", icons) +
                  "</g>";
    }
  }

  for (int k = 0; k < m; k++) {
    layout::CEdge& ce = cedges[k];
    const GraphEdge& ge = *drawn[k];
    double startTrim = classMarkerTrim(ge.ArrowTypeStart), endTrim = classMarkerTrim(ge.ArrowTypeEnd);
    std::string d, markers;
    if (ce.Src == ce.Dst) {
      int j = loopAt[k];
      const layout::CNode& c = cnodes[ce.Src];
      const View& v = views[ce.Src];
      double spread = std::min(v.h / 2 - 4, 8.0 + 6 * j);
      // A loop leaves the right side above the middle and comes back below it, with both control
      // points at r. The trims pull the line ends off the box to make room for the markers, which
      // point left into it.
      double x = c.X + ox + v.w / 2, y1 = c.Y + oy - spread, y2 = c.Y + oy + spread, r = x + 26 + 8 * j;
      d = "M" + Num(x + startTrim) + "," + Num(y1) + "C" + Num(r + startTrim) + "," + Num(y1) + " " +
          Num(r + endTrim) + "," + Num(y2) + " " + Num(x + endTrim) + "," + Num(y2);
      markers = classMarker(ge.ArrowTypeStart, x, y1, -1, 0, "var(--_l)") +
                classMarker(ge.ArrowTypeEnd, x, y2, -1, 0, "var(--_l)");
    } else {
      if (ce.Route.size() < 6) continue;
      // Shifts the route in place, so this may run only once per relation, and anything that needs
      // layout coordinates has to come earlier.
      for (size_t q = 0; q + 2 < ce.Route.size(); q += 3) {
        ce.Route[q] += ox;
        ce.Route[q + 1] += oy;
      }
      svg::EdgePath p = svg::RoutePath(ce.Route, "", startTrim, endTrim, startTrim > 0 ? startTrim + 6 : 0,
                                       endTrim > 0 ? endTrim + 6 : 0);
      d = p.D;
      markers = classMarker(ge.ArrowTypeStart, p.Sx, p.Sy, p.Sdx, p.Sdy, "var(--_l)") +
                classMarker(ge.ArrowTypeEnd, p.Ex, p.Ey, p.Edx, p.Edy, "var(--_l)");
    }
    std::string dash = ge.Pattern == "dashed"   ? " stroke-dasharray=\"6 4\""
                       : ge.Pattern == "dotted" ? " stroke-dasharray=\"2 4\""
                                                : "";
    std::string kind = ge.Pattern == "dotted" ? " orvy-note-edge" : " orvy-relation";
    edgesOut += "<g class=\"orvy-edge" + kind + "\" data-id=\"" + svg::EscText(ge.ID) + "\"><path d=\"" + d + "\"" +
                dash + "/>" + markers + "</g>";
    if (edgeLabels[k].Width > 0) {
      labelsOut += svg::EdgeLabelSvg(ge.ID, edgeLabels[k], ce.LabelX + ox, ce.LabelY + oy, "", icons);
    }
  }

  for (const cardItem& c : cards) {
    if (c.math) {
      cardsOut += svg::LabelSvg(*c.math, c.x + ox, c.y + oy, " class=\"orvy-cardinality\"", icons);
    } else {
      cardsOut += "<text class=\"orvy-cardinality\" x=\"" + Num(c.x + ox) + "\" y=\"" + Num(c.y + oy + 0.35 * tiny) +
                  "\" text-anchor=\"middle\">" + svg::Esc(c.text) + "</text>";
    }
  }

  // SVG paints in document order: namespaces lie at the back, lines and their texts above them,
  // and boxes last, covering whatever runs beneath. Empty layers are left out, except the node
  // layer.
  std::vector<std::string> content;
  if (!clusters.empty()) content.push_back("<g class=\"orvy-clusters\">" + clusters + "</g>");
  if (!edgesOut.empty()) {
    content.push_back("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\" stroke-linecap=\"round\">" +
                      edgesOut + "</g>");
  }
  if (!struckTitles.empty()) content.push_back("<g class=\"orvy-cluster-titles\">" + struckTitles + "</g>");
  if (!labelsOut.empty()) {
    content.push_back("<g class=\"orvy-edge-labels\" font-size=\"" + js::Num(small) + "\">" + labelsOut + "</g>");
  }
  if (!cardsOut.empty()) {
    content.push_back("<g class=\"orvy-cardinalities\" font-size=\"" + js::Num(tiny) + "\" fill=\"var(--_m)\">" +
                      cardsOut + "</g>");
  }
  content.push_back("<g class=\"orvy-nodes\">" + nodesOut + "</g>");
  svg::Titled titled = svg::WithTitle(db.Title, dr.measurer, size, margin, std::ceil(maxX - minX + 2 * margin),
                                      std::ceil(maxY - minY + 2 * margin), std::move(content));
  out.SVG = svg::SvgDocument("class", titled.Width, titled.Height, size, options, {db.AccTitle, db.AccDescr},
                             titled.Content);
  // The title can change the size, so the reported one comes from titled, not from the bounds.
  out.Width = titled.Width;
  out.Height = titled.Height;
  return out;
}

// For LR and RL diagrams, TurnToFit receives pick and can ask for the top-to-bottom version. Other
// directions are drawn as they are.
types::Rendered renderClass(const ClassDb& db, const types::ConfigMap& config, const types::RenderOptions& options) {
  auto pick = [&](bool turned) {
    types::Rendered first = draw(db, config, options, turned, false);
    // Without a positive limit, or when the first drawing fits, the work is done once. The tight
    // version replaces it only if it is strictly narrower, so on a tie the roomier titles are
    // kept.
    if (options.MaxWidth && *options.MaxWidth > 0 && first.Width > *options.MaxWidth) {
      types::Rendered second = draw(db, config, options, turned, true);
      if (second.Width < first.Width) return second;
    }
    return first;
  };
  if (db.Direction == "LR" || db.Direction == "RL") return svg::TurnToFit(options, pick);
  return pick(false);
}

}  // namespace quilan::diagrams::classdia

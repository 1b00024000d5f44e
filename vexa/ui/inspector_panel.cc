// The inspector's panel: colours, icons, the resize edge, the toolbar, and on the Elements
// tab the element tree with its find bar and breadcrumbs above the detail panes.

#include "vexa/ui/inspector_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vexa/ui/bind.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/list.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/node.h"
#include "vexa/ui/split.h"
#include "vexa/ui/state.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// Builds the developer tools panel to the right of the application area and handles its input in
// the same pass. buildInspector makes the panel element, sets its palette and theme, adds the
// resize edge and toolbar, and then fills in the tab that in.tab names. The Elements tab puts the
// find bar, tree and breadcrumbs in one half of a split and the sidebar in the other. New elements
// attach to c.parent, so builders that nest move it and put it back. State that outlasts a pass
// lives in rt.insp and in the inspPanel stored on the panel element, which panelOf finds again.
constexpr Cursor arrowCursor = 0, handCursor = 1, resizeLeftRight = 4;
constexpr uint8_t roleTab = 20;
constexpr float minPanel = 260;

// buildInspector stores the inspPanel under this key and panelOf looks it up by the same key, so
// both must use this constant.
const ElementKey panelLocal("vexa.inspector.panel");

// A few fixed-size run buffers: the first eight entries without allocating.
template <class T>
struct smallStack {
  T fixed[8];
  std::vector<T> more;
  size_t n = 0;
  void push(T v) {
    if (n < 8) fixed[n] = v;
    else more.push_back(v);
    n++;
  }
  // Indexes run in push order: 0 to 7 read fixed, and 10 reads more[2]. There is no range check,
  // so i must be below n.
  T operator[](size_t i) const { return i < 8 ? fixed[i] : more[i - 8]; }
};

// A one-line text that ends in "…" when cut and may shrink away.
node* clippedLine(node* n) {
  n->SingleLine();
  n->Ellipsis("…");
  n->ls.shrink = 1;
  n->MinWidth(0);
  return n;
}

// An index outside the node list is ignored. With reveal set, only the wish is recorded here;
// tree() opens the ancestors and scrolls when it next runs.
void selectNode(engine& rt, int index, bool reveal) {
  inspector& in = rt.insp;
  if (index < 0 || static_cast<size_t>(index) >= in.nodes.size()) return;
  inspectSelect(rt, in.nodes[static_cast<size_t>(index)].id);
  if (reveal) in.reveal = true;
}

// Gives -1 when no inspected node has the id, as when nothing is selected or the element has gone.
int nodeIndex(const engine& rt, uint64_t id) {
  const auto& nodes = rt.insp.nodes;
  for (size_t i = 0; i < nodes.size(); i++) {
    if (nodes[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void resizer(engine& rt, context& c) {
  inspector& in = rt.insp;
  node* n = c.newElement(kindBox);
  // The strip is 6 wide and straddles the panel's left edge, 3 on each side.
  n->Absolute().Left(-3).Top(0).Width(6).HeightPercent(100);
  n->SetCursor(resizeLeftRight);
  n->Label("Resize");
  auto [d, pressed] = rt.dragged(n);
  if (pressed && d.X != 0) {
    rt.consumed = true;
    // The panel lies on the right, so a drag to the left widens it: width 400 and d.X -10 give
    // 410. The width stops at minPanel.
    in.width = std::max(in.width - d.X, minPanel);
  }
}

void toolbar(engine& rt, context& c, const inspPanel& p) {
  inspector& in = rt.insp;
  const inspPalette& pal = p.pal;
  node* bar = &c.newElement(kindBox)->Row();
  bar->Height(30).Padding(0, 4, 0, 4);
  bar->ls.shrink = 0;
  bar->ls.align = Align::Center;
  bar->Background(pal.toolbar);
  bar->BorderWidth(0, 0, 1, 0);
  bar->BorderColor(pal.border);
  node* saved = c.parent;
  c.parent = bar;

  node* pick = iconButton(c, pal, inspIcons().pick, in.picking, "Select an element in the window to inspect it");
  if (rt.clicked(pick)) {
    in.picking = !in.picking;
    // Clears the old target when picking starts or stops, so its highlight does not linger. While
    // picking is on, tree() leaves this field alone.
    in.hovered = 0;
    in.tab = 0;
  }
  node* sep = c.newElement(kindBox);
  sep->Width(1).Height(16).Margin(0, 4, 0, 4);
  sep->Background(pal.border);

  size_t issues = rt.warnings.size();
  // The label array below holds views, so this string must be a named local that outlives the
  // loop.
  const std::string issuesLabel = issues ? "Issues " + std::to_string(issues) : std::string("Issues");
  const std::string_view labels[] = {"Elements", "Performance", issuesLabel};
  // The index is the tab number that buildInspector branches on, so labels and branches must keep
  // the same order.
  for (int i = 0; i < 3; i++) {
    if (rt.clicked(tab0(c, pal, labels[i], in.tab == i, 30))) in.tab = i;
  }
  coreSpacer(c);

  bool rtl = rt.rightToLeft();
  node* dir = tab0(c, pal, "RTL", rtl, 30);
  dir->role = widgetRole::toggle;
  Tooltip(Element::of(dir), "Lay the window out right to left");
  if (rt.clicked(dir)) {
    // The values are 1 for left to right and 2 for right to left, so a click picks the direction
    // opposite to the one in force.
    rt.dirOverride = rtl ? 1 : 2;
    rt.changed();
  }

  if (issues) {
    node* badge = &c.newElement(kindBox)->Row();
    badge->Padding(3, 6, 3, 6);
    badge->ls.align = Align::Center;
    badge->SetCursor(handCursor);
    badge->Label(std::to_string(issues) + " issues");
    c.parent = badge;
    node* icon = coreIcon(c, inspIcons().warn);
    icon->Height(13);
    icon->TextColor(pal.warn);
    node* count = coreText(c, std::to_string(issues));
    count->FontSize(11);
    count->TextColor(pal.muted);
    c.parent = bar;
    if (rt.clicked(badge)) in.tab = 2;
  }

  node* close = iconButton(c, pal, inspIcons().close, false, "Close");
  if (rt.clicked(close)) rt.toggleInspector();
  c.parent = saved;
}

// Gives every descendant with children of node i the expanded state open.
void openSubtree(engine& rt, int i, bool open) {
  inspector& in = rt.insp;
  int depth = in.nodes[static_cast<size_t>(i)].depth;
  // The nodes are listed parent first, so the descendants are the run after i that lies deeper.
  // From the first of depths 1, 2, 3, 2, 1 the loop visits three nodes and stops at the last.
  for (size_t k = static_cast<size_t>(i) + 1; k < in.nodes.size() && in.nodes[k].depth > depth; k++) {
    // The assignment goes through the inserted or already present entry, so an earlier choice for
    // that node is overwritten too.
    if (in.nodes[k].kids) *in.opened.insert(in.nodes[k].id).first = open;
  }
}

// Fills one row: an arrow or a gap, the tag text, then a badge for a node with a transition. A
// close row shows only the closing tag.
void treeRow(engine& rt, context& c, const inspPanel& p, const inspRow& row) {
  inspector& in = rt.insp;
  const inspPalette& pal = p.pal;
  const inspNode& n = in.nodes[static_cast<size_t>(row.node)];
  bool open = n.kids && inspExpanded(rt, n);
  if (!row.close && n.kids) {
    node* arrow = coreIcon(c, inspIcons().arrow);
    arrow->Height(10).Margin(0, 2, 0, 0);
    arrow->ls.shrink = 0;
    arrow->TextColor(pal.muted);
    arrow->SetCursor(arrowCursor);
    if (open) arrow->Rotate(90);
    if (rt.clicked(arrow)) {
      bool now = !open;
      *in.opened.insert(n.id).first = now;
      // With Alt held, the clicked node's new state also goes to everything below it.
      if (arrow->st->clickMods & ModAlt) openSubtree(rt, row.node, now);
    }
  } else {
    // As wide as the arrow with its margin, 10 + 2, so names at one depth line up with or without
    // an arrow.
    node* gap = c.newElement(kindBox);
    gap->Width(12);
    gap->ls.shrink = 0;
  }

  std::vector<Span> spans;
  if (row.close) {
    spans.push_back(inspRun("</" + n.name + ">", pal.tag));
  } else {
    spans.push_back(inspRun("<" + n.name, pal.tag));
    auto attr = [&](const char* name, const std::string& value) {
      spans.push_back(inspRun(name, pal.attr));
      spans.push_back(inspRun("=", pal.tag));
      spans.push_back(inspRun("\"" + clip(value, 40) + "\"", pal.value));
    };
    if (!n.keyText.empty()) attr(" key", n.keyText);
    // A label equal to the text is left out, since it would say the same thing twice.
    if (!n.label.empty() && n.label != n.text) attr(" label", n.label);
    // A node with children ends in ">" when open and in ">…</name>" when collapsed. A childless
    // node shows its text between the tags, or an empty pair of tags.
    if (n.kids && open) {
      spans.push_back(inspRun(">", pal.tag));
    } else if (n.kids) {
      spans.push_back(inspRun(">", pal.tag));
      spans.push_back(inspRun("…", pal.muted));
      spans.push_back(inspRun("</" + n.name + ">", pal.tag));
    } else if (!n.text.empty()) {
      spans.push_back(inspRun(">", pal.tag));
      spans.push_back(inspRun(clip(n.text, 80), pal.text));
      spans.push_back(inspRun("</" + n.name + ">", pal.tag));
    } else {
      spans.push_back(inspRun("></" + n.name + ">", pal.tag));
    }
  }
  clippedLine(inspMono(rt, std::move(spans), 11.5f));

  if (!row.close && n.hasTrans) {
    node* badge = coreText(c, "transition");
    badge->Font("monospace").FontSize(10).TextColor(pal.muted);
    badge->Padding(0, 4, 0, 4).Margin(0, 0, 0, 6).Radius(3).Border(1, pal.border);
    // The tag text may shrink and end in an ellipsis; the badge keeps its width.
    badge->ls.shrink = 0;
  }
}

// The order counts: rows first, then a pending reveal, which may rebuild them, then the selected
// row's index, and only then the list that reads both.
void tree(engine& rt, context& c, inspPanel& p) {
  inspector& in = rt.insp;
  treeRows(rt, p.rows);
  if (in.reveal && in.selected != 0) {
    in.reveal = false;
    // Opening ancestors changes the rows, so they are built again before the search; otherwise the
    // index given to ScrollIntoView would belong to the old list.
    if (expandTo(rt, in.selected)) treeRows(rt, p.rows);
    for (size_t i = 0; i < p.rows.size(); i++) {
      if (!p.rows[i].close && in.nodes[static_cast<size_t>(p.rows[i].node)].id == in.selected) {
        p.list.ScrollIntoView(static_cast<int>(i));
        break;
      }
    }
  }
  // Recomputed on each pass, because opening or closing a node shifts the rows. It stays -1 when
  // the selected node has no row, for instance under a collapsed ancestor.
  in.row = -1;
  for (size_t i = 0; i < p.rows.size(); i++) {
    if (!p.rows[i].close && in.nodes[static_cast<size_t>(p.rows[i].node)].id == in.selected) {
      in.row = static_cast<int>(i);
      break;
    }
  }
  p.list.Selected = &in.row;
  engine* e = &rt;
  inspPanel* pp = &p;
  p.list.Key = [e, pp](int i) -> RowKey {
    if (i < 0 || static_cast<size_t>(i) >= pp->rows.size()) return RowKey(i);
    const inspRow& r = pp->rows[static_cast<size_t>(i)];
    uint64_t k = e->insp.nodes[static_cast<size_t>(r.node)].key;
    // An open element has two rows for one node, and inverting the bits gives the closing row a
    // key of its own.
    return RowKey(r.close ? ~k : k);
  };
  p.list.Label = [e, pp](int i) -> std::string {
    if (i < 0 || static_cast<size_t>(i) >= pp->rows.size()) return {};
    const inspNode& n = e->insp.nodes[static_cast<size_t>(pp->rows[static_cast<size_t>(i)].node)];
    std::string s = n.name + " " + clip(n.text, 40);
    // Trims the ends, so a node without text reads "box" and not "box " with a trailing space.
    size_t a = s.find_first_not_of(" \t\n");
    size_t b = s.find_last_not_of(" \t\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };

  // Reset before the rows are built; a row under the pointer writes its id here, and 0 means that
  // none is.
  p.hoverRow = 0;
  Element list = List(rt.publicCtx, &p.list, static_cast<int>(p.rows.size()), [e, pp, &c](int i) {
    engine& rt = *e;
    const inspRow& r = pp->rows[static_cast<size_t>(i)];
    const inspNode& n = rt.insp.nodes[static_cast<size_t>(r.node)];
    node* row = &c.newElement(kindBox)->Row();
    // The indent is 4 plus 14 for each level, so depth 3 starts at 46.
    row->Height(20).Padding(0, 6, 0, 4 + 14 * static_cast<float>(n.depth));
    row->ls.align = Align::Center;
    if (rt.hovered(row)) pp->hoverRow = n.id;
    if (n.leaving) row->Opacity(0.5f);
    node* saved = c.parent;
    c.parent = row;
    treeRow(rt, c, *pp, r);
    c.parent = saved;
  });
  node* ln = list.resolve();
  if (!ln) return;
  ln->ls.grow = 1;
  // A zero basis with growth and no minimum height gives the list the space the find bar and
  // breadcrumbs leave, rather than the height of its rows.
  ln->ls.basis = length{0, unitPercent};
  ln->MinHeight(0).Padding(2, 0, 2, 0);
  ln->FocusRing(false);
  ln->Label("Elements");
  // Kept for the next passes: paintHighlight and the accent colour in buildInspector compare it
  // with the focus.
  p.listID = ln->id;
  afterInput(ln, [e, pp, ln] {
    inspector& in = e->insp;
    // The list changes in.row through the pointer it was given; this turns the new row back into a
    // selected element. The range test covers -1 and an index past the rows.
    if (e->changedQuery(ln) && in.row >= 0 && static_cast<size_t>(in.row) < pp->rows.size()) {
      selectNode(*e, pp->rows[static_cast<size_t>(in.row)].node, false);
    }
  });
  // A step shows in another pass.
  for (bool right : {false, true}) {
    if (rt.shortcut(ln, 0, right ? KeyRight : KeyLeft)) {
      treeStep(rt, right);
      rt.consumed = true;
    }
  }
  // While picking, the target is not taken from the tree, so the row under the pointer must not
  // replace it.
  if (!in.picking) in.hovered = p.hoverRow;
}

void find(engine& rt, context& c) {
  inspector& in = rt.insp;
  findMatches(rt);
  // A copy from before the find bar can edit the query, so findStep can tell the old text from the
  // new.
  std::string before = in.query;
  node* bar = coreFindBar(c, &in.finding, &in.query, static_cast<int>(in.matches.size()), &in.match);
  engine* e = &rt;
  afterInput(bar, [e, bar, before] {
    bool stepped = e->changedQuery(bar);
    if (findStep(*e, before, stepped)) e->consumed = true;
  });
}

void breadcrumbs(engine& rt, context& c, const inspPanel& p) {
  inspector& in = rt.insp;
  const inspPalette& pal = p.pal;
  int at = nodeIndex(rt, in.selected);
  if (at < 0) return;
  smallStack<int> path;
  // Climbs from the selected node to the root, so the path is stored backwards and the loop below
  // reads it from the end: {7, 3, 0} is drawn as 0, 3, 7.
  for (int i = at; i >= 0; i = in.nodes[static_cast<size_t>(i)].parent) path.push(i);

  node* bar = &c.newElement(kindBox)->Row();
  bar->Height(24);
  bar->ls.shrink = 0;
  bar->Background(pal.toolbar);
  bar->BorderWidth(1, 0, 0, 0);
  bar->BorderColor(pal.border);
  node* saved = c.parent;
  c.parent = bar;
  node* scroll = &c.newElement(kindBox)->Row();
  scroll->flags |= flagScrollX | flagHover;
  scroll->ls.grow = 1;
  scroll->ls.basis = length{0, unitPercent};
  scroll->MinWidth(0);
  Element::of(scroll).TrackScroll(&in.crumbs);
  c.parent = scroll;
  node* inner = &c.newElement(kindBox)->Row();
  inner->HeightPercent(100).Gap(1).Padding(0, 4, 0, 4);
  inner->ls.align = Align::Center;
  c.parent = inner;
  for (size_t k = path.n; k-- > 0;) {
    const inspNode& n = in.nodes[static_cast<size_t>(path[k])];
    // The key applies to the next element created, so it is set directly before newElement. It
    // ties a crumb to its inspected element and not to its position in the bar.
    c.nextKey.assign(ElementKey(n.key));
    c.keySet = true;
    node* crumb = c.newElement(kindBox);
    crumb->Padding(2, 6, 2, 6).Radius(3);
    crumb->Label(n.name);
    if (k == 0) {
      crumb->Background(pal.selected);
    } else if (rt.hovered(crumb)) {
      crumb->Background(pal.hover);
      // tree() has already written this field in the same pass, so the breadcrumbs must run after
      // it or their highlight would be lost.
      in.hovered = n.id;
    }
    c.parent = crumb;
    inspMono(rt, {inspRun(n.name, pal.tag)}, 11)->SingleLine();
    c.parent = inner;
    if (rt.clicked(crumb)) selectNode(rt, path[k], true);
  }
  c.parent = saved;
}

void treePane(engine& rt, context& c, inspPanel& p) {
  node* pane = c.newElement(kindBox);
  pane->WidthPercent(100).HeightPercent(100);
  node* saved = c.parent;
  c.parent = pane;
  find(rt, c);
  tree(rt, c, p);
  breadcrumbs(rt, c, p);
  c.parent = saved;
}

// Joins adjacent string literals, so body has to be a literal as well. The stroke is currentColor,
// which lets TextColor tint the icon.
#define VEXA_STROKED(body)                                                                        \
  R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )" \
  R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)" body "</svg>"

}  // namespace

const Color inspBuild = Hex("#f2b630"), inspLayout = Hex("#9a7fd1"), inspPaint = Hex("#71b362");

// The colours are matched to the fields by position. Both lists must keep one order, as a swapped
// pair would still compile.
inspPalette inspPaletteFor(bool dark) {
  if (dark) {
    return {Hex("#202124"), Hex("#292a2d"), Hex("#494c50"), Hex("#e8eaed"), Hex("#9aa0a6"), Hex("#8ab4f8"),
            Hex("#0f3a66"), Hex("#3c4043"), Hex("#2f3237"), Hex("#5db0d7"), Hex("#9bbbdc"), Hex("#f29766"),
            Hex("#5cd5fb"), Hex("#f28b54"), Hex("#9980ff"), Hex("#fdd663")};
  }
  return {Hex("#ffffff"), Hex("#f1f3f4"), Hex("#cbcdd1"), Hex("#202124"), Hex("#5f6368"), Hex("#1a73e8"),
          Hex("#cfe8fc"), Hex("#e3e3e3"), Hex("#ebf1fb"), Hex("#881280"), Hex("#994500"), Hex("#1a1aa6"),
          Hex("#c80000"), Hex("#c41a16"), Hex("#1a1aa6"), Hex("#e37400")};
}

const inspIconSet& inspIcons() {
  // Parsed once, on the first call, and shared by reference from then on. The entries go by
  // position too.
  static const inspIconSet icons{
      MustParseSVG(VEXA_STROKED(R"(<path d="M21 11V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h6"/>)"
                           R"(<path d="m12 12 4.2 10 1.6-4.4L22 16z"/>)")),
      MustParseSVG(VEXA_STROKED(R"(<path d="M18 6 6 18M6 6l12 12"/>)")),
      MustParseSVG(VEXA_STROKED(R"(<path d="m21.7 18-8-14a2 2 0 0 0-3.4 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.7-3z"/>)"
                           R"(<path d="M12 9v4M12 17h.01"/>)")),
      MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" fill="currentColor">)"
              R"(<path d="M3 1.5 7.5 5 3 8.5z"/></svg>)"),
  };
  return icons;
}

#undef VEXA_STROKED

// Font and size are left unset here; inspMono gives them to each span it receives.
Span inspRun(std::string text, Color c) {
  Span s;
  s.Text = std::move(text);
  s.Color = c;
  return s;
}

node* inspMono(engine& rt, std::vector<Span> spans, float size) {
  for (Span& s : spans) {
    s.Font = "monospace";
    s.Size = size;
  }
  node* n = rt.publicCtx.RichText(spans).resolve();
  n->Font("monospace");
  n->FontSize(size);
  return n;
}

// Gives null until the panel has state, or when no local has the key and type. The pointer form of
// any_cast returns null on another type instead of throwing. The caller borrows the result, which
// the stored shared_ptr owns.
inspPanel* panelOf(engine& rt) {
  state* st = rt.stateOf(rt.insp.panel);
  if (!st) return nullptr;
  for (auto& le : st->locals) {
    if (!sameKey(le->key.view(), panelLocal)) continue;
    if (auto* p = std::any_cast<std::shared_ptr<inspPanel>>(&le->value)) return p->get();
  }
  return nullptr;
}

// Returns the box, not the icon, so that callers test clicks on the whole 26 × 24 area. The on
// state takes precedence over hover.
node* iconButton(context& c, const inspPalette& pal, const SVG& icon, bool on, std::string_view label) {
  engine& rt = *c.rt;
  node* b = c.newElement(kindBox);
  b->Width(26).Height(24).Radius(4).Center();
  b->role = widgetRole::button;
  b->Label(label);
  Tooltip(Element::of(b), label);
  Color ink = pal.muted;
  if (on) {
    ink = pal.accent;
  } else if (rt.hovered(b)) {
    ink = pal.text;
    b->Background(pal.hover);
  }
  node* saved = c.parent;
  c.parent = b;
  node* i = coreIcon(c, icon);
  i->Height(16);
  i->TextColor(ink);
  c.parent = saved;
  return b;
}

node* tab0(context& c, const inspPalette& pal, std::string_view label, bool selected, float height) {
  engine& rt = *c.rt;
  node* t = c.newElement(kindBox);
  t->Height(height).Padding(0, 10, 0, 10).Center();
  t->role = roleTab;
  t->Label(label);
  // Here 2 means selected and 1 not selected. The RTL button reuses this with the toggle role.
  t->checked = selected ? 2 : 1;
  Color ink = pal.muted;
  if (selected) {
    ink = pal.text;
    t->BorderWidth(0, 0, 2, 0);
    t->BorderColor(pal.accent);
  } else if (rt.hovered(t)) {
    ink = pal.text;
    t->Background(pal.hover);
  }
  node* saved = c.parent;
  c.parent = t;
  coreText(c, label)->TextColor(ink).SingleLine();
  c.parent = saved;
  return t;
}

void buildInspector(engine& rt, context& c, float appW, float w, float h) {
  inspector& in = rt.insp;
  in.shown = in.sum;
  in.changed = false;
  in.hz = rt.host ? rt.host->refreshRate() : 0;
  // Without a host, or with a rate that is zero or negative, 60 is used.
  if (in.hz <= 0) in.hz = 60;

  const Theme* savedTheme = c.theme;
  node* savedParent = c.parent;
  c.parent = c.root;
  // A fixed key lets the panel keep its identity from pass to pass, and with it the state stored
  // on it.
  c.nextKey.assign(ElementKey("vexa.inspector"));
  c.keySet = true;
  node* panel = c.newElement(kindBox);
  in.panel = panel->id;
  inspPanel& p = coreLocal<inspPanel>(panel, panelLocal, [] { return inspPanel{}; });
  p.pal = inspPaletteFor(rt.dark);
  const inspPalette& pal = p.pal;
  // Starts again from the window's theme on every pass, so a switch between dark and light reaches
  // the panel at once.
  p.theme = c.window ? *c.window : rt.defaultTheme();
  p.theme.Background = pal.bg;
  p.theme.Surface = pal.toolbar;
  p.theme.SurfaceHover = pal.hover;
  p.theme.Border = pal.border;
  p.theme.Text = pal.text;
  p.theme.TextMuted = pal.muted;
  p.theme.FontSize = 12;
  p.theme.Radius = 0;
  p.theme.Accent = pal.unfocused;
  p.theme.AccentText = pal.text;
  // listID comes from an earlier pass, because tree() sets it further down. It is 0 before the
  // tree has been built, and the accent then stays unfocused.
  if (p.listID != 0 && rt.focused == p.listID) p.theme.Accent = pal.selected;
  // The context and the panel element both keep a pointer to this theme, so it lives in the stored
  // inspPanel and not on the stack.
  c.theme = &p.theme;
  panel->setRare().themed = &p.theme;

  // The panel stays left to right even when the window runs right to left, as its resize edge and
  // tree indent assume.
  panel->Direction(LeftToRight);
  panel->Absolute().Left(appW).Top(0).Width(w - appW).Height(h);
  panel->Background(pal.bg);
  panel->BorderWidth(0, 0, 0, 1);
  panel->BorderColor(pal.border);
  panel->FontSize(12).TextColor(pal.text);
  panel->Label("Developer tools");
  c.parent = panel;

  resizer(rt, c);
  toolbar(rt, c, p);
  if (in.tab == 1) {
    performance(rt, c, p);
  } else if (in.tab == 2) {
    issues(rt, c, p);
  } else {
    // Zero means that no split has been set yet. A height of 600 gives 330; a height of 200 would
    // give 110 and is raised to 120. Later passes keep the stored value.
    if (in.split == 0) in.split = std::max(0.55f * h, 120.0f);
    node* sp = split(
        c, &in.split, [&] { treePane(rt, c, p); }, [&] { sidebar(rt, c, p); }, true, false);
    sp->ls.grow = 1;
    sp->ls.basis = length{0, unitPercent};
    sp->MinHeight(0);
  }
  // Checked after this pass has built its tab, so the find bar appears in the next one.
  if (rt.shortcut(panel, ModCmd, KeyLetter('f'))) {
    in.finding = true;
    in.tab = 0;
    rt.consumed = true;
  }

  c.parent = savedParent;
  c.theme = savedTheme;
}

}  // namespace vexa::ui

// The inspector's detail panes under the tree (Styles, Computed with the box model,
// Properties) and its Performance and Issues tabs. They only show what the snapshot computed.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/media.h"
#include "vexa/ui/node.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// Builds the content of the panel's lower pane and of its Performance and Issues tabs, anew on
// each pass, from what the inspector holds. The elements are nested through the context's current
// parent, which one helper sets and puts back, so the order of the calls is the order on the
// screen. The sidebar picks one of three panes, and two of them write their lines with the same
// helper for a name and its value. The frame chart is different: its element only leaves a
// callback, which draws the bars from the ring of frame times when the window is painted.
constexpr Color ink = Color{0x20, 0x21, 0x24, 255};

// Multiplies the alpha only, on a copy: 200 at 0.6 becomes 120. The factor must lie between 0 and
// 1, or the result may not fit the byte.
Color scaled(Color c, float a) {
  c.A = static_cast<uint8_t>(std::lround(c.A * a));
  return c;
}

Span run(std::string text, Color c) { return inspRun(std::move(text), c); }
node* mono(engine& rt, std::vector<Span> spans) { return inspMono(rt, std::move(spans), 11.5f); }

// Returns the node so that the call can be wrapped round its construction.
node* selectable(node* n) {
  Element::of(n).Selectable();
  return n;
}

node* box(context& c) { return c.newElement(kindBox); }
node* row(context& c) {
  node* n = &c.newElement(kindBox)->Row();
  n->ls.align = Align::Center;
  return n;
}

// Builds fn's elements under n.
template <class F>
void under(context& c, node* n, F&& fn) {
  // The old parent is put back after fn, so calls can be nested to any depth. A return inside fn
  // ends only fn, and the parent is still restored.
  node* saved = c.parent;
  c.parent = n;
  fn();
  c.parent = saved;
}

node* text(context& c, std::string_view s, float size, Color color) {
  node* n = coreText(c, s);
  n->FontSize(size).TextColor(color);
  return n;
}

void fillRest(node* n) {
  // With a basis of zero the height comes from the free space and not from the content. The
  // minimum of 0 lets the box get smaller than its content, without which there would be nothing
  // to scroll.
  n->ls.grow = 1;
  n->ls.basis = length{0, unitPercent};
  n->MinHeight(0);
}

node* scroller(context& c, ScrollState* s) {
  node* n = box(c);
  n->flags |= flagScrollY | flagHover;
  fillRest(n);
  // With a state the offset is kept in the inspector, where other code can set it, as picking does
  // when it goes back to the top. Null leaves it untracked.
  if (s) Element::of(n).TrackScroll(s);
  return n;
}

// Without a colour sample the declaration is one line of text. With one it has to be a row of
// three parts, since the swatch stands between the name and the value.
void decl(engine& rt, context& c, const inspPalette& pal, const inspDecl& d, Color name) {
  if (!d.sample) {
    selectable(mono(rt, {run(d.name, name), run(": " + d.value + ";", pal.text)}));
    return;
  }
  node* r = row(c);
  under(c, r, [&] {
    // The name and the swatch keep their size, so a long value is what gives way in a narrow
    // panel.
    mono(rt, {run(d.name, name), run(":", pal.text)})->ls.shrink = 0;
    node* sample = box(c);
    sample->Width(10).Height(10).Margin(0, 4, 0, 6).Border(1, pal.border).Background(d.color);
    sample->ls.shrink = 0;
    node* v = selectable(mono(rt, {run(d.value + ";", pal.text)}));
    v->ls.shrink = 1;
    v->MinWidth(0);
  });
}

// Expects the rules in the snapshot's order, the element's own first. Each inherited rule gets a
// header naming where it comes from.
void stylesPane(engine& rt, context& c, const inspPalette& pal) {
  const inspDetails& sel = rt.insp.sel;
  for (size_t i = 0; i < sel.rules.size(); i++) {
    const inspRule& r = sel.rules[i];
    if (r.inherited) {
      node* head = box(c);
      head->Padding(4, 10, 4, 10).Background(pal.toolbar);
      under(c, head, [&] {
        Span from = run("Inherited from ", pal.muted);
        Span who = run(r.selector, pal.tag);
        who.Font = "monospace";
        rt.publicCtx.RichText({from, who}).FontSize(11);
      });
    }
    node* block = box(c);
    block->Padding(6, 10, 8, 10).Gap(1).BorderWidth(0, 0, 1, 0);
    block->BorderColor(pal.border);
    under(c, block, [&] {
      node* head = row(c);
      under(c, head, [&] {
        mono(rt, {run(r.selector, pal.text), run(" {", pal.text)});
        coreSpacer(c);
        // The source belongs to the selected element itself, so it stands only beside the first
        // rule.
        if (i == 0 && !sel.source.empty()) {
          // Shows the last part of the path, "ui/list.cc" as "list.cc", and a path without a slash
          // whole. The tooltip has the full path.
          size_t slash = sel.source.find_last_of('/');
          std::string file = slash == std::string::npos ? sel.source : sel.source.substr(slash + 1);
          node* src = text(c, file, 11, pal.muted);
          src->Underline().SingleLine().Ellipsis("…");
          // Both are needed for the ellipsis: the text must be allowed to shrink, and to less than
          // its own width.
          src->ls.shrink = 1;
          src->MinWidth(0);
          Tooltip(Element::of(src), sel.source);
        }
      });
      node* list = box(c);
      list->Padding(0, 0, 0, 16).Gap(1);
      under(c, list, [&] {
        for (const inspDecl& d : r.decls) decl(rt, c, pal, d, pal.prop);
      });
      mono(rt, {run("}", pal.text)});
    });
  }
}

// One layer of the box model; inner builds what sits inside it.
template <class F>
void layer(context& c, const char* name, bool dashed, Color bg, Color line, const float sides[4], F&& inner) {
  node* l = box(c);
  l->Background(bg).Border(1, line);
  if (dashed) l->SetBorderStyle(BorderDashed);
  l->ls.align = Align::Stretch;
  l->FontSize(11).TextColor(ink);
  under(c, l, [&] {
    // Placed absolutely, so the name takes no room and the top value stays centred.
    text(c, name, 10, scaled(ink, 0.7f))->Absolute().Left(4).Top(2);
    // The sides come as top, right, bottom, left, so the values are read in the order 0, 3, 1, 2
    // as the layer is built from top to bottom.
    text(c, sideText(sides[0]), 11, ink)->Margin(3, 0, 3, 0).AlignSelf(Align::Center);
    node* mid = row(c);
    under(c, mid, [&] {
      node* left = text(c, sideText(sides[3]), 11, ink);
      // Left and right have the same fixed width, which keeps the inner box in the middle whatever
      // the numbers are.
      left->Width(30).TextAlign(Align::Center);
      left->ls.shrink = 0;
      node* in = box(c);
      in->ls.grow = 1;
      in->ls.basis = length{0, unitPercent};
      // Runs inner at once, so what it captures by reference is still alive.
      under(c, in, inner);
      node* right = text(c, sideText(sides[1]), 11, ink);
      right->Width(30).TextAlign(Align::Center);
      right->ls.shrink = 0;
    });
    text(c, sideText(sides[2]), 11, ink)->Margin(3, 0, 3, 0).AlignSelf(Align::Center);
  });
}

// The layers are nested as in the box model, each one building the next in its middle. Their fills
// do not follow the theme, and so the text on them uses the fixed dark ink and not the palette.
void computedPane(engine& rt, context& c, const inspPalette& pal) {
  const inspDetails& sel = rt.insp.sel;
  node* model = box(c);
  model->Padding(12);
  under(c, model, [&] {
    layer(c, "margin", true, Hex("#f9cc9d"), Hex("#333333"), sel.margin, [&] {
      layer(c, "border", false, Hex("#fddd9b"), Hex("#000000"), sel.border, [&] {
        layer(c, "padding", true, Hex("#c3d08b"), Hex("#808080"), sel.padding, [&] {
          node* content = box(c);
          content->Background(Hex("#8cb6c0")).Border(1, Hex("#808080")).Padding(6, 4, 6, 4).Center();
          under(c, content, [&] { text(c, num(sel.w) + " × " + num(sel.h), 11, ink)->SingleLine(); });
        });
      });
    });
  });
  node* values = box(c);
  values->Padding(0, 10, 10, 10).Gap(1);
  under(c, values, [&] {
    for (const inspDecl& d : sel.computed) decl(rt, c, pal, d, pal.prop);
  });
}

void propertiesPane(engine& rt, context& c, const inspPalette& pal) {
  for (const inspSection& s : rt.insp.sel.props) {
    node* block = box(c);
    block->Padding(6, 10, 8, 10).Gap(2).BorderWidth(0, 0, 1, 0);
    block->BorderColor(pal.border);
    under(c, block, [&] {
      text(c, s.title, 11, pal.text)->FontWeight(700).Margin(0, 0, 2, 0);
      for (const inspDecl& d : s.rows) {
        node* r = box(c);
        r->Padding(0, 0, 0, 8);
        under(c, r, [&] {
          Color v = pal.text;
          // The kind is read from the text alone: a leading quote makes it a string and exactly
          // true or false a literal. Anything else, such as 12 or an empty value, keeps the text
          // colour.
          if (!d.value.empty() && d.value[0] == '"') v = pal.str;
          else if (d.value == "true" || d.value == "false") v = pal.lit;
          node* line = selectable(mono(rt, {run(d.name, pal.tag), run(": ", pal.text), run(d.value, v)}));
          line->ls.shrink = 1;
          line->MinWidth(0);
        });
      }
    });
  }
}

// Converts to a floating-point count, so fractions survive: 16667 microseconds give 16.667 and not
// 16.
double millis(base::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ms(base::Duration d) { return fmt::format("{:.1f} ms", millis(d)); }

// The three parts of a frame are build, layout and paint, in that order.
base::Duration frameTotal(const std::array<base::Duration, 3>& t) { return t[0] + t[1] + t[2]; }

}  // namespace

std::string sideText(float v) {
  // Only positive infinity means auto. The test for zero also catches -0, and the rest goes
  // through the number format, so 2.5 stays "2.5".
  if (std::isinf(v) && v > 0) return "auto";
  if (v == 0) return "-";
  return num(v);
}

void sidebar(engine& rt, context& c, const inspPanel& p) {
  inspector& in = rt.insp;
  const inspPalette& pal = p.pal;
  node* side = box(c);
  side->WidthPercent(100).HeightPercent(100);
  under(c, side, [&] {
    node* tabs = row(c);
    tabs->Height(26).Padding(0, 4, 0, 4).Background(pal.toolbar).BorderWidth(0, 0, 1, 0);
    tabs->BorderColor(pal.border);
    tabs->ls.shrink = 0;
    under(c, tabs, [&] {
      const char* names[] = {"Styles", "Computed", "Properties"};
      for (int i = 0; i < 3; i++) {
        // The click is taken while the tabs are built, before the area below reads the choice, so
        // the new pane appears in the same pass.
        if (rt.clicked(tab0(c, pal, names[i], in.side == i, 26))) in.side = i;
      }
    });
    node* area = scroller(c, &in.sideScroll);
    under(c, area, [&] {
      // An empty name stands for no selection, in which case the other details have nothing to
      // show.
      if (in.sel.name.empty()) {
        text(c, "Choose an element in the tree, or pick one in the window.", 12, pal.muted)->Padding(12);
      } else if (in.side == 1) {
        computedPane(rt, c, pal);
      } else if (in.side == 2) {
        propertiesPane(rt, c, pal);
      } else {
        stylesPane(rt, c, pal);
      }
    });
  });
}

void performance(engine& rt, context& c, const inspPanel& p) {
  inspector& in = rt.insp;
  const inspPalette& pal = p.pal;
  // Until the ring is full only its first slots hold frames: after 30 frames 30 count, after 130
  // all of them.
  size_t n = std::min<uint64_t>(in.frames, in.history.size());
  // The braces matter, as a duration is not set to zero by default.
  base::Duration total{}, slowest{};
  for (size_t k = 0; k < n; k++) {
    // Sum and maximum do not depend on the order, so the slots are read as they lie and not by
    // age.
    base::Duration t = frameTotal(in.history[k]);
    total += t;
    slowest = std::max(slowest, t);
  }
  // The time for one frame, 16.67 ms at 60 Hz. The rate must not be zero.
  auto budget = std::chrono::duration_cast<base::Duration>(std::chrono::duration<double>(1.0 / in.hz));

  node* tab = scroller(c, nullptr);
  tab->Padding(12).Gap(12);
  under(c, tab, [&] {
    node* stats = row(c);
    stats->Wrap().Gap(16);
    stats->ls.align = Align::Start;
    under(c, stats, [&] {
      auto block = [&](const char* label, const std::string& value) {
        node* b = box(c);
        b->Gap(2);
        under(c, b, [&] {
          text(c, label, 11, pal.muted);
          // Tabular figures are equally wide, so the numbers do not jump as they change.
          text(c, value, 18, pal.text)->FontWeight(600).FontFeatures("tnum");
        });
      };
      block("Last frame", ms(frameTotal(in.times)));
      // Before the first recorded frame there is nothing to divide by, and the average is shown as
      // zero.
      block("Average", ms(n ? total / static_cast<int64_t>(n) : base::Duration{}));
      block("Slowest", ms(slowest));
      block("Display", num(in.hz) + " Hz");
      block("Elements", std::to_string(in.elements));
    });

    node* chart = box(c);
    chart->Height(150).Radius(4).Border(1, pal.border);
    chart->ls.shrink = 0;
    const engine* e = &rt;
    inspPalette colours = pal;
    // The callback runs at paint time, after this function has returned. It therefore holds its
    // own copy of the palette and a pointer to the engine, and no reference to a local.
    chart->Draw([e, colours](Painter& painter, Rect r) { paintFrames(*e, colours, painter, r); });

    node* legend = row(c);
    legend->Wrap().Gap(14);
    under(c, legend, [&] {
      const char* names[] = {"Build", "Layout", "Paint"};
      const Color colors[] = {inspBuild, inspLayout, inspPaint};
      for (int i = 0; i < 3; i++) {
        node* item = row(c);
        item->Gap(6);
        under(c, item, [&] {
          box(c)->Width(10).Height(10).Radius(2).Background(colors[i]);
          text(c, std::string(names[i]) + " " + ms(in.times[static_cast<size_t>(i)]), 11, pal.text)->FontFeatures("tnum");
        });
      }
      text(c, fmt::format("— {:.1f} ms, a frame at {} Hz", millis(budget), num(in.hz)), 11, pal.muted);
    });
    text(c,
         "Frames happen only when something changes: input, an update, or motion. Set VEXA_FRAME_STATS to log "
         "slow frames.",
         11, pal.muted);
  });
}

void paintFrames(const engine& rt, const inspPalette& pal, Painter& painter, Rect r) {
  const inspector& in = rt.insp;
  constexpr size_t slots = 120;
  size_t n = std::min<uint64_t>(in.frames, slots);
  // One frame in nanoseconds, the unit the bar heights are computed in.
  double budget = 1e9 / in.hz;
  auto ns = [](base::Duration d) { return static_cast<double>(std::chrono::nanoseconds(d).count()); };
  // At least two budgets high, which puts the line at half height. A slower frame stretches the
  // scale: 50 ms at 60 Hz gives 55 ms, so that bar reaches 91 % and the line sinks to 30 %.
  double scale = 2 * budget;
  for (size_t k = 0; k < n; k++) scale = std::max(scale, 1.1 * ns(frameTotal(in.history[k])));
  // B is the base line the bars stand on. For a height of 150 the bars get 140, with 6 free above
  // and 4 below.
  float H = r.H - 10, B = r.Y + 6 + H, W = r.W - 8;
  float lineY = B - static_cast<float>(H * budget / scale);
  painter.Line(r.X + 4, lineY, r.X + 4 + W, lineY, 1, scaled(pal.muted, 0.6f));
  float s = W / slots, E = r.X + 4 + W;
  const Color colors[] = {inspBuild, inspLayout, inspPaint};
  for (size_t k = 0; k < n; k++) {
    // Turns k, counted from the oldest frame shown, into a slot. After 500 frames k = 0 gives 380
    // % 120 = 20 and k = 119 gives 499 % 120 = 19, the newest. As n is at most the frame count,
    // the subtraction cannot wrap.
    const auto& t = in.history[(k + in.frames - n) % slots];
    // Counted back from the right end, so the newest frame is at the edge and a short history
    // leaves the left side empty.
    float x = E - s * static_cast<float>(n - k) + 0.15f * s, y = B;
    for (size_t ph = 0; ph < 3; ph++) {
      float h = static_cast<float>(H * ns(t[ph]) / scale);
      if (h <= 0) continue;
      // Each phase starts where the last one ended, so build is at the bottom and paint on top.
      y -= h;
      painter.Fill(Rect{x, y, 0.7f * s, h}, colors[ph]);
    }
  }
}

void issues(engine& rt, context& c, const inspPanel& p) {
  const inspPalette& pal = p.pal;
  node* tab = scroller(c, &rt.insp.issuesScroll);
  under(c, tab, [&] {
    if (rt.warnings.empty()) {
      text(c, "No issues so far.", 12, pal.muted)->Padding(12);
      // Leaves only the lambda, so the parent is still restored.
      return;
    }
    // Newest first, as later warnings stand at the end. The index is tested before it is lowered,
    // so the loop also handles 0 without wrapping.
    for (size_t i = rt.warnings.size(); i-- > 0;) {
      node* r = &box(c)->Row();
      r->Padding(8, 10, 8, 10).Gap(8).BorderWidth(0, 0, 1, 0);
      r->BorderColor(pal.border);
      under(c, r, [&] {
        node* icon = coreIcon(c, inspIcons().warn);
        icon->Height(14).TextColor(pal.warn);
        icon->ls.shrink = 0;
        node* t = selectable(text(c, rt.warnings[i], 11.5f, pal.text));
        // The message takes the width left beside the icon and may wrap within it, whatever its
        // length.
        t->ls.grow = 1;
        t->ls.basis = length{0, unitPercent};
        t->MinWidth(0);
      });
    }
  });
}

}  // namespace vexa::ui

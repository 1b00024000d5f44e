/*
 * Turns a parsed pie model into SVG markup and, on request, a geometry record. Render lets
 * svg::FitWidth choose the diameter and passes it on to draw, which first reads the settings, then
 * measures legend and title, works out shares, fixes the overall size and centre, and at last
 * writes slices, labels and legend rows. The vectors for values, shares and percentages run
 * parallel to the model's labels, so one index means the same label in all of them.
 */
#include <cmath>
#include <memory>
#include <numbers>

#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/diagrams/pie/pie.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/text/label.h"

namespace quilan::diagrams::pie {

namespace {

constexpr double PI = std::numbers::pi;
constexpr int MAX_STEPS = 360;

const js::Value* option(const types::ConfigMap& config, std::string_view key) {
  auto pie = config.find("pie");
  if (pie == config.end()) return nullptr;
  const auto* m = std::get_if<js::Value::Map>(&pie->second.v);
  if (!m) return nullptr;
  auto it = m->find(key);
  return it == m->end() ? nullptr : &it->second;
}

std::optional<double> floatOption(const types::ConfigMap& config, std::string_view key) {
  const js::Value* v = option(config, key);
  if (!v) return std::nullopt;
  // Accepts a double alone: a setting held as an integer or a string counts as not given, and the
  // caller keeps its default.
  if (const double* d = std::get_if<double>(&v->v)) return *d;
  return std::nullopt;
}

struct outsideLabel {
  double x = 0, y = 0, width = 0;
};

}  // namespace

// Angle 0 points up and angles grow clockwise, hence the sine for x and the negated cosine for y,
// as SVG's y axis runs downwards. A quarter turn at radius 100 gives "100,0".
std::string point(double angle, double r) { return svg::Num(r * js::Sin(angle)) + "," + svg::Num(-(js::Cos(angle) * r)); }

// Draws a full circle as two half arcs, top to bottom and back, because SVG omits an arc whose two
// ends coincide.
std::string ring(double r, std::string_view sweep) {
  std::string rs = svg::Num(r), neg = svg::Num(-r), sw(sweep);
  return "M0," + neg + "A" + rs + "," + rs + " 0 1 " + sw + " 0," + rs + "A" + rs + "," + rs + " 0 1 " + sw + " 0," +
         neg + "Z";
}

std::string slice(double start, double end, double outer, double inner) {
  // The limit is a full turn less 1e-9, so a single slice whose end suffers from rounding still
  // becomes a ring.
  if (end - start >= 6.283185306179586) {
    std::string d = ring(outer, "1");
    // The inner ring runs the opposite way, so under SVG's default nonzero fill rule the hole
    // stays empty.
    if (inner > 0) d += ring(inner, "0");
    return d;
  }
  // SVG's large-arc flag: two points on a circle bound a short and a long arc, and a slice of more
  // than half a turn needs the long one.
  std::string large = end - start > PI ? "1" : "0";
  std::string o = svg::Num(outer);
  if (inner <= 0) {
    return "M0,0L" + point(start, outer) + "A" + o + "," + o + " 0 " + large + " 1 " + point(end, outer) + "Z";
  }
  std::string in = svg::Num(inner);
  // Goes out along the outer arc, crosses to the inner radius at the end angle and returns with
  // the sweep reversed.
  return "M" + point(start, outer) + "A" + o + "," + o + " 0 " + large + " 1 " + point(end, outer) + "L" +
         point(end, inner) + "A" + in + "," + in + " 0 " + large + " 0 " + point(start, inner) + "Z";
}

// The radius is that of the pie itself, without the margin for outside labels; tight asks for a
// layout that saves width.
types::Rendered draw(const PieModel& m, const types::ConfigMap& config, const types::RenderOptions& o, double radius,
                     bool tight) {
  double size = common::FontSizeOf(o);
  double labelSize = js::Round(0.875 * size);
  auto measurer = common::MeasurerOf(o);
  double pad = common::PaddingOf(o);
  double textPos = 0.75;
  if (auto v = floatOption(config, "textPosition"); v && *v >= 0 && *v <= 1) textPos = *v;
  double inner = 0;
  if (auto v = floatOption(config, "donutHole"); v && *v > 0 && *v <= 0.9) inner = *v * radius;
  std::string legend = "right";
  if (const js::Value* v = option(config, "legendPosition"); v && !std::holds_alternative<std::nullptr_t>(v->v)) {
    legend = js::String(*v);
  }
  // A position without a meaning would get no room yet be placed below the drawing.
  if (legend != "left" && legend != "right" && legend != "top" && legend != "bottom" && legend != "center") {
    legend = "right";
  }
  // A legend beside the pie costs width, so the tight layout moves it below.
  if (tight && (legend == "left" || legend == "right")) legend = "bottom";

  size_t n = m.labels.size();
  std::vector<double> values(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // The lookup goes unchecked because buildPie enters a label in the list and in the map
    // together.
    values[i] = m.values.find(m.labels[i])->second;
    sum += values[i];
  }
  // Values near the largest double overflow the sum; no NaN may reach the markup.
  if (!std::isfinite(sum)) sum = 0;

  std::vector<text::Label> legends;
  double legendWidth = 0;
  for (size_t i = 0; i < n; ++i) {
    std::string t = m.labels[i];
    if (m.showData) t += " [" + js::Num(values[i]) + "]";
    legends.push_back(text::LayoutLabel(t, false, *measurer, labelSize, 4000, 0));
    legendWidth = std::max(legendWidth, legends.back().Width);
  }
  // The 20 covers the colour box of 12 and the gap of 8 that the rows put before the text.
  if (n > 0) legendWidth += 20;

  text::Label title = svg::TitleLabel(m.title, measurer, size, svg::TitleRoom(o));
  double titleHeight = title.Height > 0 ? title.Height + 16 : 0;

  std::vector<double> shares(n), drawn(n);
  std::vector<std::string> percents(n);
  std::vector<bool> narrow(n, false);
  bool anyNarrow = false;
  for (size_t i = 0; i < n; ++i) {
    shares[i] = sum > 0 ? values[i] / sum : 0;
    // A share below 1% gets no slice but keeps its legend row. The others are not scaled up to
    // fill in, so the circle keeps a small gap at its end.
    drawn[i] = 100 * shares[i] >= 1 ? shares[i] : 0;
    percents[i] = js::ToFixed0(100 * shares[i]) + "%";
    if (drawn[i] > 0 && drawn[i] < 0.5) {
      // The slice's chord at the label's radius; half its angle is PI times the share. A 2% slice
      // at radius 120 has 2 * 90 * sin(0.0628), about 11.3 units. Shares from one half up are left
      // out, since their chord shrinks again as they grow.
      double chord = 2 * radius * textPos * js::Sin(PI * drawn[i]);
      narrow[i] = chord < measurer->Width(percents[i], labelSize, 0) + 6;
      anyNarrow = anyNarrow || narrow[i];
    }
  }
  // One outside label is enough to widen the drawing on all sides, which keeps the pie centred in
  // its square D.
  double margin = anyNarrow ? OUTSIDE : 0;

  double D = 2 * (radius + margin);
  double L = ROW * double(n);
  double width = D, height = D;
  // A centred legend matches neither branch: it lies over the pie and adds no room.
  if (legend == "left" || legend == "right") {
    height = std::max(D, L);
    width = legendWidth > 0 ? D + GAP + legendWidth : D;
  } else if (legend == "top" || legend == "bottom") {
    width = std::max(D, legendWidth);
    height = L > 0 ? D + 20 + L : D;
  }
  double W = std::max(width, title.Width);

  double F = titleHeight + pad;
  double cx = legend == "left" ? pad + legendWidth + 32 + D / 2 : legend == "right" ? pad + D / 2 : pad + W / 2;
  double cy = legend == "top" ? F + L + 20 + D / 2 : legend == "bottom" ? F + D / 2 : F + height / 2;

  std::string slices, insides, outsides;
  std::vector<outsideLabel> placed;
  double a = 0;
  bool any = false;
  double shift = 0.35 * labelSize;
  for (size_t i = 0; i < n; ++i) {
    // Skipping leaves the angle as it was, so the next slice starts where the last drawn one
    // ended.
    if (drawn[i] <= 0) continue;
    any = true;
    double end = a + 2 * PI * drawn[i];
    slices += "<path class=\"orvy-slice\" data-id=\"" + svg::EscText(m.labels[i]) + "\" d=\"" +
              slice(a, end, radius, inner) + "\" fill=\"" + svg::SeriesColor(int(i)) + "\"/>";
    double mid = (a + end) / 2;
    if (!narrow[i]) {
      insides += "<text x=\"" + svg::Num(textPos * radius * js::Sin(mid)) + "\" y=\"" +
                 svg::Num(shift - textPos * radius * js::Cos(mid)) + "\">" + percents[i] + "</text>";
    } else {
      double rim = radius + 14;
      double w = measurer->Width(percents[i], labelSize, 0);
      double x = 0, y = 0;
      // Moves the label clockwise until it clears those already placed. The step count bounds the
      // search; after MAX_STEPS the label stays where it is, even on top of another.
      for (int step = 0;; ++step) {
        x = rim * js::Sin(mid);
        y = -rim * js::Cos(mid);
        bool taken = false;
        for (const outsideLabel& p : placed) {
          if (std::abs(x - p.x) < (p.width + w) / 2 + 2 && std::abs(y - p.y) < labelSize + 2) {
            taken = true;
            break;
          }
        }
        if (!taken || step == MAX_STEPS) break;
        // An angle of 2 / rim is 2 units along the rim. Changing mid leaves the next slice alone,
        // as that starts from end.
        mid += 2 / rim;
      }
      placed.push_back({x, y, w});
      outsides += "<text x=\"" + svg::Num(x) + "\" y=\"" + svg::Num(y + shift) + "\">" + percents[i] + "</text>";
    }
    a = end;
  }
  // Without a single slice, as when the values are zero, an outline shows where the pie would be.
  if (!any) slices = "<circle class=\"orvy-slice\" r=\"" + js::Num(radius) + "\" fill=\"none\" stroke=\"var(--_b)\"/>";

  double G = F + (height - L) / 2;
  double lx = pad;
  if (legend == "right") {
    lx = cx + D / 2 + 32;
  } else if (legend == "center") {
    lx = cx - legendWidth / 2;
    G = cy - L / 2;
  } else if (legend == "top" || legend == "bottom") {
    lx = pad + (W - legendWidth) / 2;
    G = legend == "top" ? F : F + D + 20;
  }
  std::string rows;
  for (size_t i = 0; i < n; ++i) {
    // The row height here has to equal ROW, from which the legend's height L was computed; 13 is
    // half of it and gives the row's middle.
    double c = G + 26 * double(i) + 13;
    rows += "<g class=\"orvy-legend-item\" data-id=\"" + svg::EscText(m.labels[i]) + "\"><rect x=\"" + svg::Num(lx) +
            "\" y=\"" + svg::Num(c - 6) + "\" width=\"12\" height=\"12\" rx=\"2\" fill=\"" + svg::SeriesColor(int(i)) +
            "\"/>";
    rows += svg::LabelSvg(legends[i], lx + 12 + 8 + legends[i].Width / 2, c, "", nullptr);
    rows += "</g>";
  }

  // Rounding up to whole units keeps the content within the stated size.
  double Wt = std::ceil(W + 2 * pad);
  double Ht = std::ceil(titleHeight + height + 2 * pad);
  std::string place = "transform=\"translate(" + svg::Num(cx) + "," + svg::Num(cy) + ")\"";
  std::string body;
  if (title.Height > 0) {
    body += svg::LabelSvg(title, Wt / 2, pad + title.Height / 2, " class=\"orvy-title\" font-weight=\"var(--_tw)\"",
                          nullptr);
  }
  body += "<g class=\"orvy-slices\" " + place + " stroke=\"var(--_bg)\" stroke-width=\"1\" stroke-linejoin=\"round\">" +
          slices + "</g>";
  std::string fontSize = js::Num(labelSize);
  if (!insides.empty()) {
    body += "<g class=\"orvy-slice-labels\" " + place + " font-size=\"" + fontSize +
            "\" text-anchor=\"middle\" fill=\"var(--_bg)\">" + insides + "</g>";
  }
  if (!outsides.empty()) {
    body += "<g class=\"orvy-slice-labels\" " + place + " font-size=\"" + fontSize + "\" text-anchor=\"middle\">" +
            outsides + "</g>";
  }
  if (!rows.empty()) body += "<g class=\"orvy-legend\" font-size=\"" + fontSize + "\">" + rows + "</g>";

  types::Rendered r;
  r.SVG = svg::SvgDocument("pie", Wt, Ht, size, o, {m.accTitle, m.accDescr}, {body});
  r.Width = Wt;
  r.Height = Ht;
  if (o.Geometry) {
    types::Geometry g;
    g.Width = Wt;
    g.Height = Ht;
    types::GeoPie p;
    p.Title = title.Plain();
    p.ShowData = m.showData;
    for (size_t i = 0; i < n; ++i) {
      // Shares are the true ones, so a slice too small to be drawn still reports its part.
      p.Slices.push_back({text::DecodeEntities(m.labels[i]), js::Num(values[i]), percents[i], shares[i]});
    }
    g.Pie = std::move(p);
    r.Geometry = std::move(g);
  }
  return r;
}

types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
  const auto& m = std::any_cast<const PieModel&>(model);
  // The model must be the PieModel that Parse returned, or the cast above throws. FitWidth works
  // in diameters, draw in radii.
  return svg::FitWidth(options, 2 * RADIUS, 140, [&](double diameter, bool tight) {
    types::RenderOptions copy = options;
    return draw(m, config, copy, diameter / 2, tight);
  });
}

}  // namespace quilan::diagrams::pie

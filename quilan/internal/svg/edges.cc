/*
 * Turns a routed polyline into SVG path data and draws the markers, labels and self-loops that go
 * with it. RoutePath works in a fixed order: it adds the bends of stepped curves, measures the end
 * directions, pulls the ends back by the trims, puts in straight runs before markers, then writes
 * the path in one pass. It hands back the untrimmed tips and their directions, which are the
 * position and direction that WriteMarkerStroke takes, so a marker fills the length trimmed off.
 * MarkerTrim and SideReach supply trims and reaches in the same units.
 */
#include "quilan/internal/svg/edges.h"

#include <cmath>

#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/layout.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

// A route point. The axis belongs to the segment that arrives at the point: 0 means it flows along
// y, any other value along x.
struct Pt {
  double x, y, axis;
};

bool same(const Pt& a, const Pt& b) { return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.y - b.y) < 0.01; }
bool vertical(const Pt& a, const Pt& b) { return std::fabs(a.x - b.x) < 0.01; }
bool horizontal(const Pt& a, const Pt& b) { return std::fabs(a.y - b.y) < 0.01; }
bool aligned(const Pt& a, const Pt& b) { return vertical(a, b) || horizontal(a, b); }
double seglen(const Pt& a, const Pt& b) { return std::fabs(b.x - a.x) + std::fabs(b.y - a.y); }

// True where an upright and a level segment meet. A repeated point makes a zero-length segment
// that passes as both vertical and horizontal, so the length test must come before the last
// comparison or the repeat could count as a bend.
bool corner(const std::vector<Pt>& p, size_t k) {
  if (k == 0 || k + 1 >= p.size()) return false;
  const Pt &a = p[k - 1], &b = p[k], &c = p[k + 1];
  if (!aligned(a, b) || !aligned(b, c)) return false;
  if (seglen(a, b) < 0.01 || seglen(b, c) < 0.01) return false;
  return vertical(a, b) != vertical(b, c);
}

struct Dir {
  double x, y;
};

// Unit direction in which the drawn segment arrives at j, which must be at least 1. An oblique
// segment that is not linear is drawn as a curve leaving and arriving along its axis, so just the
// sign along that axis counts. Coinciding points give a zero vector, because the length is then
// taken as 1.
Dir dir(const std::vector<Pt>& p, size_t i, size_t j, double axis, bool linear) {
  double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
  if (linear || aligned(p[j - 1], p[j])) {
    double l = std::hypot(dx, dy);
    if (l == 0) l = 1;
    return {dx / l, dy / l};
  }
  if (axis == 0) return {0, dy < 0 ? -1.0 : 1.0};
  return {dx < 0 ? -1.0 : 1.0, 0};
}

// Length of the straight run between a bend and a marker. The part of the reach beyond trim + 6
// comes first, held to a quarter of the span s; the rest may take a quarter of what remains. Reach
// 20, trim 7 and s 100 give 7 + 6 = 13; reach 13, trim 7 and s 16 give 0 + 4.
double run(double reach, double trim, double s) {
  double a = std::min(std::max(reach - 6 - trim, 0.0), s / 4);
  return a + std::min(reach - trim - a, (s - a) / 4);
}

void point(std::string& b, double x, double y) {
  AppendNum(b, x);
  b += ',';
  AppendNum(b, y);
}

}  // namespace

// Distance from the node border at which the line stops. It matches the shapes in
// WriteMarkerStroke: the arrow is 8 long, so a trim of 7 lets the line overlap its base by 1,
// while 4 ends the line at the centre of the cross.
double MarkerTrim(std::string_view type) {
  if (type == "arrow_point") return 7;
  if (type == "arrow_circle") return 8;
  if (type == "arrow_cross") return 4;
  return 0;
}

double DefaultReach(double trim) { return trim <= 0 ? 0 : trim + 6; }

void SideReach::Add(int node, int side, std::string_view markerType) {
  double trim = MarkerTrim(markerType);
  if (side < 0 || trim <= 0) return;
  // The key packs both numbers, so side must stay within 0 to 3: node 2, side 1 is 9. A new entry
  // starts at 0, and the maximum makes the order of calls irrelevant.
  double& r = reach_[node * 4 + side];
  r = std::max(r, trim + 6);
}

double SideReach::Of(int node, int side) const {
  if (side < 0) return 0;
  auto it = reach_.find(node * 4 + side);
  return it == reach_.end() ? 0 : it->second;
}

EdgePath RoutePath(const std::vector<double>& route, std::string_view curve, double startTrim, double endTrim,
                   double startReach, double endReach) {
  EdgePath out;
  size_t n0 = route.size() / 3;
  if (n0 < 2) return out;
  bool linear = curve == "linear";
  bool stepped = curve == "step" || curve == "stepBefore" || curve == "stepAfter";
  std::vector<Pt> p;
  // Room for each point with up to two bends, plus the two runs inserted later.
  p.reserve(n0 * 3 + 2);
  for (size_t i = 0; i < n0; ++i) {
    Pt q{route[3 * i], route[3 * i + 1], route[3 * i + 2]};
    if (stepped && !p.empty()) {
      Pt prev = p.back();
      // Only an oblique step needs bends. By default they lie halfway: (0,0) to (100,50) with axis
      // 1 bends at (50,0) and (50,50). With stepBefore or stepAfter one of the two falls on an end
      // of the segment and the check in the loop below drops it, which leaves a single bend.
      if (std::fabs(q.x - prev.x) >= 0.01 && std::fabs(q.y - prev.y) >= 0.01) {
        double h = (prev.x + q.x) / 2, g = (prev.y + q.y) / 2;
        if (curve == "stepBefore") {
          h = prev.x;
          g = prev.y;
        } else if (curve == "stepAfter") {
          h = q.x;
          g = q.y;
        }
        Pt t1, t2;
        if (q.axis != 0) {
          t1 = {h, prev.y, q.axis};
          t2 = {h, q.y, q.axis};
        } else {
          t1 = {prev.x, g, q.axis};
          t2 = {q.x, g, q.axis};
        }
        for (const Pt& t : {t1, t2}) {
          if (!same(t, p.back()) && !same(t, q)) p.push_back(t);
        }
      }
    }
    p.push_back(q);
  }
  size_t n = p.size();
  // Directions are measured before the trims move the ends. On a segment shorter than its trim the
  // end would pass its neighbour, and a direction taken afterwards would point backwards.
  Dir ds = dir(p, 0, 1, p[1].axis, linear);
  Dir de = dir(p, n - 2, n - 1, p[n - 1].axis, linear);
  out.Sx = p[0].x;
  out.Sy = p[0].y;
  out.Ex = p[n - 1].x;
  out.Ey = p[n - 1].y;
  p[0].x += startTrim * ds.x;
  p[0].y += startTrim * ds.y;
  p[n - 1].x -= endTrim * de.x;
  p[n - 1].y -= endTrim * de.y;

  double arrival = 0, departure = 0;
  // A run is needed only where the last segment is a curve or comes out of a corner; otherwise the
  // line is already straight in front of the marker. The span s is measured along the arrival
  // direction, after trimming.
  if (endTrim < endReach && !linear &&
      (!aligned(p[n - 2], p[n - 1]) || (n >= 3 && corner(p, n - 2)))) {
    double s = std::fabs(p[n - 1].y - p[n - 2].y) * std::fabs(de.y) + std::fabs(p[n - 1].x - p[n - 2].x) * std::fabs(de.x);
    arrival = run(endReach, endTrim, s);
  }
  if (startTrim < startReach && !linear && (!aligned(p[0], p[1]) || (n >= 3 && corner(p, 1)))) {
    double s = std::fabs(p[1].y - p[0].y) * std::fabs(ds.y) + std::fabs(p[1].x - p[0].x) * std::fabs(ds.x);
    departure = run(startReach, startTrim, s);
  }
  // Runs shorter than 1 are left out. The new point takes the axis of the last point, so a curve
  // that now ends there keeps its flow. With the end trimmed to 93 and a run of 6, the curve stops
  // at 87 and a line covers the rest.
  if (arrival >= 1) {
    Pt last = p.back();
    p.insert(p.end() - 1, Pt{last.x - arrival * de.x, last.y - arrival * de.y, last.axis});
  }
  if (departure >= 1) {
    p.insert(p.begin() + 1, Pt{p[0].x + departure * ds.x, p[0].y + departure * ds.y, p[1].axis});
  }
  n = p.size();

  std::string& b = out.D;
  b.reserve(40 * n + 16);
  b += 'M';
  point(b, p[0].x, p[0].y);
  Pt pen = p[0];
  for (size_t k = 1; k < n; ++k) {
    const Pt& q = p[k];
    if (!linear && !aligned(p[k - 1], q)) {
      // Both control points are shifted along the flow only, so the curve starts and ends parallel
      // to the axis. From (0,0) to (10,100) with axis 0, along is 100 and the ease 0.5, which
      // gives controls (0,50) and (10,50).
      double along = q.axis == 0 ? q.y - pen.y : q.x - pen.x;
      double across = q.axis == 0 ? q.x - pen.x : q.y - pen.y;
      double e = std::fabs(along) * layout::Ease(across, along);
      double off = along == 0 ? 0 : (along < 0 ? -e : e);
      double ox = q.axis == 0 ? 0 : off, oy = q.axis == 0 ? off : 0;
      b += 'C';
      point(b, pen.x + ox, pen.y + oy);
      b += ' ';
      point(b, q.x - ox, q.y - oy);
      b += ' ';
      point(b, q.x, q.y);
      pen = q;
      continue;
    }
    if (!linear && k + 1 < n && corner(p, k)) {
      double before = seglen(p[k - 1], q), after = seglen(q, p[k + 1]);
      // Two corners in a row share the segment between them, half each, so their curves cannot
      // overlap. Stepped corners use one radius on both sides, at most 12.
      if (k >= 2 && corner(p, k - 1)) before /= 2;
      if (k + 2 < n && corner(p, k + 1)) after /= 2;
      if (stepped) before = after = std::min({12.0, before, after});
      Dir din = dir(p, k - 1, k, q.axis, linear);
      Dir dout = dir(p, k, k + 1, p[k + 1].axis, linear);
      Pt entry{q.x - before * din.x, q.y - before * din.y, q.axis};
      Pt exit{q.x + after * dout.x, q.y + after * dout.y, q.axis};
      // A rounded corner may use up the whole segment before it. Its curve then starts at the pen
      // and needs no line.
      if (!same(entry, pen)) {
        b += 'L';
        point(b, entry.x, entry.y);
      }
      if (stepped) {
        b += 'Q';
        point(b, q.x, q.y);
      } else {
        b += 'C';
        // The controls lie 0.38 of each length away from the corner: lengths 50 and 100 around
        // (0,50) give (0,31) and (38,50).
        point(b, q.x - 0.38 * before * din.x, q.y - 0.38 * before * din.y);
        b += ' ';
        point(b, q.x + 0.38 * after * dout.x, q.y + 0.38 * after * dout.y);
      }
      b += ' ';
      point(b, exit.x, exit.y);
      pen = exit;
      continue;
    }
    if (k + 1 < n && aligned(p[k - 1], q) && aligned(q, p[k + 1])) {
      // A positive product means that the path goes straight on, so the middle point adds nothing.
      // A reversal gives a negative product and is kept, since the path doubles back there.
      double dot = (q.x - p[k - 1].x) * (p[k + 1].x - q.x) + (q.y - p[k - 1].y) * (p[k + 1].y - q.y);
      if (dot > 0) continue;
    }
    if (same(q, pen)) continue;
    b += 'L';
    point(b, q.x, q.y);
    pen = q;
  }
  // The start direction is reversed, because a marker there points into the start node, against
  // the path.
  out.Sdx = -ds.x;
  out.Sdy = -ds.y;
  out.Edx = de.x;
  out.Edy = de.y;
  return out;
}

// Appends one marker with its tip at (x, y), pointing along the unit vector (dx, dy). A type that
// matches none of the three writes nothing. The cross carries no colours of its own and takes them
// from the surrounding element.
void WriteMarkerStroke(std::string& b, std::string_view type, double x, double y, double dx, double dy,
                       std::string_view fillIn, std::string_view strokeIn) {
  // Colours may come from user styles, which keep their quotes: escape them here.
  std::string fill = Esc(fillIn), stroke = Esc(strokeIn);
  double cx = x - 4 * dx, cy = y - 4 * dy;
  auto pt = [&](double px, double py) {
    WriteNum(b, px);
    b += ',';
    WriteNum(b, py);
  };
  if (type == "arrow_point") {
    double bx = x - 8 * dx, by = y - 8 * dy;
    b += "<path class=\"orvy-marker\" d=\"M";
    pt(x, y);
    b += 'L';
    // (-dy, dx) is the direction turned by a right angle, so the two base corners lie 3.36 to
    // either side.
    pt(bx + 3.36 * -dy, by + 3.36 * dx);
    b += 'L';
    pt(bx - 3.36 * -dy, by - 3.36 * dx);
    b += "Z\" fill=\"";
    b += fill;
    b += "\" stroke=\"";
    b += stroke;
    b += "\"/>";
  } else if (type == "arrow_circle") {
    b += "<circle class=\"orvy-marker\" cx=\"";
    WriteNum(b, cx);
    b += "\" cy=\"";
    WriteNum(b, cy);
    b += "\" r=\"3.5\" fill=\"";
    b += fill;
    b += "\" stroke=\"";
    b += stroke;
    b += "\"/>";
  } else if (type == "arrow_cross") {
    double ux = 3.5 * (dx - dy), uy = 3.5 * (dx + dy);
    double vx = 3.5 * (dx + dy), vy = 3.5 * (dy - dx);
    b += "<path class=\"orvy-marker\" d=\"M";
    pt(cx - ux, cy - uy);
    b += 'L';
    pt(cx + ux, cy + uy);
    b += 'M';
    pt(cx - vx, cy - vy);
    b += 'L';
    pt(cx + vx, cy + vy);
    b += "\"/>";
  }
}

void WriteMarker(std::string& b, std::string_view type, double x, double y, double dx, double dy,
                 std::string_view fill) {
  WriteMarkerStroke(b, type, x, y, dx, dy, fill, "none");
}

std::string Marker(std::string_view type, double x, double y, double dx, double dy, std::string_view fill) {
  std::string b;
  WriteMarker(b, type, x, y, dx, dy, fill);
  return b;
}

std::string MarkerStroke(std::string_view type, double x, double y, double dx, double dy, std::string_view fill,
                         std::string_view stroke) {
  std::string b;
  WriteMarkerStroke(b, type, x, y, dx, dy, fill, stroke);
  return b;
}

std::string EdgeLabelSvg(std::string_view id, const text::Label& label, double x, double y, std::string_view attrs,
                         const text::IconResolver& icons) {
  double w = label.Width, h = label.Height;
  // The backdrop is written before the text, so the text paints over it. It is 8 wider than the
  // label: width 24 at x 50 gives a rect from 34 to 66.
  return "<g class=\"orvy-edge-label\" data-id=\"" + EscText(id) + "\"><rect x=\"" + Num(x - (w + 8) / 2) +
         "\" y=\"" + Num(y - h / 2) + "\" width=\"" + Num(w + 8) + "\" height=\"" + Num(h) +
         "\" rx=\"3\" fill=\"var(--_bg)\"/>" + LabelSvg(label, x, y, attrs, icons) + "</g>";
}

// Draws a loop on the right side of a box, or below it when sideways. A higher k gives a loop that
// reaches 8 further out and is 6 wider on each half, until the spread meets half the side less 4.
// LabelW and LabelH must be set before the call, as the label position uses them.
EdgePath LoopPath(double cx, double cy, double w, double h, int k, bool sideways, double base, double trim,
                  LoopLabel& label) {
  double spread = std::min((sideways ? w / 2 : h / 2) - 4, 8.0 + 6 * k);
  base += 8 * k;
  double pair[2] = {base, spread};
  double length = js::Hypot(pair);
  if (length == 0 || std::isnan(length)) length = 1;
  // Maps a distance out of the side and an offset along it to coordinates, so one path serves both
  // orientations.
  auto at = [&](double out, double along, std::string& b) {
    double x = sideways ? cx + along : cx + w / 2 + out;
    double y = sideways ? cy + h / 2 + out : cy + along;
    b += Num(x);
    b += ',';
    b += Num(y);
  };
  if (sideways) {
    label.LabelX = cx;
    label.LabelY = cy + h / 2 + base + 4 + label.LabelH / 2;
  } else {
    label.LabelX = cx + w / 2 + base + 4 + label.LabelW / 2;
    label.LabelY = cy;
  }
  EdgePath out;
  std::string& b = out.D;
  b += 'M';
  at(0, -spread, b);
  b += 'C';
  at(base, -2 * spread, b);
  b += ' ';
  at(base, 2 * spread, b);
  b += ' ';
  // The last control point lies (base, spread) away from the tip, so moving the end along that
  // vector keeps the curve's final direction. Ex and Ey below stay on the border for the marker.
  at(base / length * trim, spread + spread / length * trim, b);
  if (sideways) {
    out.Sx = cx - spread;
    out.Sy = cy + h / 2;
    out.Sdx = 0;
    out.Sdy = -1;
    out.Ex = cx + spread;
    out.Ey = cy + h / 2;
    out.Edx = -spread / length;
    out.Edy = -base / length;
  } else {
    out.Sx = cx + w / 2;
    out.Sy = cy - spread;
    out.Sdx = -1;
    out.Sdy = 0;
    out.Ex = cx + w / 2;
    out.Ey = cy + spread;
    out.Edx = -base / length;
    out.Edy = -spread / length;
  }
  return out;
}

}  // namespace quilan::svg

/*
 * Holds the table of node shapes and answers questions about a shape by name: its size for a given
 * text, its markup, and where its outline runs within its box. Each row joins a size, a draw, an
 * inset and a span function, and the public functions look the row up and call one of them. Shapes
 * are drawn around the origin with y pointing down, so edges are at plus or minus half of w and h.
 * The size and draw functions of a row repeat the same proportions and must change together.
 * EndSide and InsetRoute use the insets to pull route ends onto the drawn outline.
 */
#include "quilan/internal/svg/shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

using sizer = std::function<ShapeSize(double tw, double th)>;
using drawer = std::function<std::string(double w, double h, std::string_view a, std::string_view line)>;
using insetFn = std::function<double(double w, double h, int side, double t)>;
using spanFn = std::function<double(double w, double h, bool sideways)>;

// One row of the table. size turns the text's width and height into width, height and the downward
// shift of the text's centre; draw returns markup, with a for the body and line for added strokes.
// inset tells how far the outline lies inside the box on a side, at distance t from that side's
// middle. span is a length along the width, or along the height when sideways. An empty inset or
// span counts as 0.
struct shapeDef {
  sizer size;
  drawer draw;
  insetFn inset;
  spanFn span;
  bool noLabel = false;
  // Set for shapes that paint no body, such as plain text and braces; ShapeFilled returns the
  // opposite.
  bool bare = false;
};

// A text of numbers and literals joined with nothing between them.
struct B {
  std::string s;
  // A single char would convert to double and print as its code, so one-character pieces are
  // passed as strings.
  B& operator<<(double v) {
    AppendNum(s, v);
    return *this;
  }
  B& operator<<(std::string_view v) {
    s += v;
    return *this;
  }
  B& operator<<(const char* v) {
    s += v;
    return *this;
  }
};

// x and y are the top left corner. corner and attrs are pasted in as they are, so a non-empty one
// must start with a blank.
std::string placed(double x, double y, double w, double h, std::string_view corner, std::string_view attrs) {
  return (B() << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\"" << corner
              << attrs << "/>")
      .s;
}

std::string rect(double w, double h, std::string_view corner, std::string_view attrs) {
  return placed(-w / 2, -h / 2, w, h, corner, attrs);
}

std::string rx(double r) { return (B() << " rx=\"" << r << "\"").s; }

std::string path(std::string_view d, std::string_view attrs, std::string_view more = {}) {
  std::string out;
  // The fixed pieces take 12 bytes, so this reserve covers the whole string.
  out.reserve(d.size() + attrs.size() + more.size() + 14);
  out += "<path d=\"";
  out += d;
  out += '"';
  out += attrs;
  out += more;
  out += "/>";
  return out;
}
// An open line would otherwise have the area between its ends filled.
std::string linePath(std::string_view d, std::string_view line) { return path(d, " fill=\"none\"", line); }
std::string circle(double r, std::string_view attrs) { return (B() << "<circle r=\"" << r << "\"" << attrs << "/>").s; }
// Paints nothing but keeps an element of the full box size in the markup.
std::string invisible(double w, double h) { return rect(w, h, "", " fill=\"none\" stroke=\"none\""); }

// A box whose lower edge is a wave around h/2 - 10. The control points lie 12 off that level, so
// the curve strays 6 from it: up in the right half, down to h/2 - 4 in the left.
std::string wave(double w, double h, std::string_view a) {
  return path((B() << "M" << -w / 2 << "," << -h / 2 << "H" << w / 2 << "V" << h / 2 - 10 << "q" << -w / 4 << ",-12 "
                   << -w / 2 << ",0t" << -w / 2 << ",0Z")
                  .s,
              a);
}

// Draws a curly brace over the full height with its ends at x and its tip at x + 12 * dir, level
// with the centre. The straight parts need h of at least 24, which Q gives even for empty text.
std::string brace(double x, double h, double dir, std::string_view line) {
  return linePath((B() << "M" << x << "," << -h / 2 << "q" << 6 * dir << ",0 " << 6 * dir << ",6V-6q0,6 " << 6 * dir
                       << ",6q" << -6 * dir << ",0 " << -6 * dir << ",6V" << h / 2 - 6 << "q0,6 " << -6 * dir << ",6")
                      .s,
                  line);
}

// Padding around the text: 18 on the left and right here, 12 above and below in Q.
double P(double tw) { return tw + 36; }
double Q(double th) { return th + 24; }

ShapeSize box(double tw, double th) { return {std::max(P(tw), 48.0), Q(th), 0}; }
// The slanted shapes lose a quarter of the height at both ends, so half the height is added to the
// width.
ShapeSize leanSize(double tw, double th) { return {P(tw) + Q(th) / 2, Q(th), 0}; }
// The text is ignored, as for symbols that carry no label.
sizer fixed(double fw, double fh) {
  return [fw, fh](double, double) { return ShapeSize{fw, fh, 0}; };
}
// Adds room for decorations to the padded text. dy moves the text's centre, usually by half of
// what is added on one side: 8 more at the top goes with dy 4.
sizer grow(double dw, double dh, double dy) {
  return [=](double tw, double th) { return ShapeSize{P(tw) + dw, Q(th) + dh, dy}; };
}
// Picks H so that the triangle is exactly tw + 8 wide at the text's upper edge, with 10 left
// between the text and the base. For tw 50 and th 20, W is 120, H is 30 / (1 - 58/120), about
// 58.1, and dy about 9. W stays above tw + 8, so the divisor is positive. The flipped form mirrors
// the shift.
ShapeSize triSize(double tw, double th, bool flip) {
  double W = std::max(40 + 1.6 * tw, 80.0);
  double H = (10 + th) / (1 - (8 + tw) / W);
  double dy = H / 2 - 10 - th / 2;
  return {W, H, flip ? -dy : dy};
}

// Keeps 12 clear at both ends of the side.
double flat(double w, double h, bool sideways) { return sideways ? h - 24 : w - 24; }
double roundSpan(double w, double h, bool sideways) { return sideways ? 0.6 * h : 0.6 * w; }
// For shapes with slanted or notched ends: sideways there is no span, and across it both cuts and
// the 24 of margin come off.
spanFn flatAcross(std::function<double(double)> cut) {
  return [cut](double w, double h, bool sideways) { return sideways ? 0 : w - 2 * cut(h) - 24; };
}
spanFn less(double d) {
  return [d](double w, double h, bool sideways) { return sideways ? h - d : w - d; };
}

// Depth of an elliptical edge at distance t from its middle: 0 at the middle and depth at the
// ends. With half 10, depth 10 and t 6 the result is 2. k is capped at 1, because a t beyond the
// end would put a negative number under the root. half must not be 0.
double bulge(double t, double half, double depth) {
  double k = std::min(1.0, std::fabs(t) / half);
  return depth * (1 - std::sqrt(1 - k * k));
}
bool across(int side) { return side == SideLeft || side == SideRight; }
double roundInset(double w, double h, int side, double t) {
  // On the left and right t runs vertically, so half the height is the reach and half the width
  // the depth; on the top and bottom they swap.
  return across(side) ? bulge(t, h / 2, w / 2) : bulge(t, w / 2, h / 2);
}
// Height of a cylinder's cap, a fourteenth of the width kept between 6 and 12: a width of 112
// gives 8.
double cylR(double w) { return std::min(12.0, std::max(6.0, w / 14)); }
double capInset(double w, double h, int side, double t) {
  (void)h;
  return across(side) ? 0 : bulge(t, w / 2, cylR(w));
}
double leanInset(double w, double h, int side, double t) {
  (void)w;
  (void)t;
  // The slant takes h/4 from corner to corner, so at the middle of the side the outline is h/8
  // inside the box. t is not used, which makes this exact only there.
  return across(side) ? h / 8 : 0;
}
insetFn sides(double lr, double tb) {
  return [=](double, double, int side, double) { return across(side) ? lr : tb; };
}
insetFn onSide(int which, double amount) {
  return [=](double, double, int side, double) { return side == which ? amount : 0; };
}

// The outline drawn with Rounded(a), then one line path.
drawer roundedWith(std::function<std::string(double w, double h)> d) {
  return [d](double w, double h, std::string_view a, std::string_view line) {
    return rect(w, h, "", Rounded(a)) + linePath(d(w, h), line);
  };
}

// The arcs start r below the top and end r above the bottom, so the caps touch the box edges
// exactly. Sweep 1 carries the upper arc over the top and the lower one under the bottom.
std::string cylOutline(double w, double h, double r, std::string_view a) {
  return path((B() << "M" << -w / 2 << "," << r - h / 2 << "A" << w / 2 << "," << r << " 0 0 1 " << w / 2 << ","
                   << r - h / 2 << "V" << h / 2 - r << "A" << w / 2 << "," << r << " 0 0 1 " << -w / 2 << ","
                   << h / 2 - r << "Z")
                  .s,
              a);
}
// The same ellipse with sweep 0, which bends down and so shows the front edge of the lid.
std::string rim(double w, double y, double r) {
  return (B() << "M" << -w / 2 << "," << y << "A" << w / 2 << "," << r << " 0 0 0 " << w / 2 << "," << y).s;
}

// Turns a function for corner points into a drawer. line is dropped, since the outline comes from
// the attributes in a.
drawer polygon(std::function<std::vector<std::pair<double, double>>(double w, double h)> pts) {
  return [pts](double w, double h, std::string_view a, std::string_view) {
    B b;
    b << "<polygon points=\"";
    bool first = true;
    for (auto [x, y] : pts(w, h)) {
      if (!first) b << " ";
      first = false;
      b << x << "," << y;
    }
    b << "\"" << a << "/>";
    return b.s;
  };
}

struct Entry {
  const char* name;
  shapeDef def;
};

// Builds the rows in the order that ShapeNames reports. A name must occur once: the lookup map
// would keep the first row, while the list of names would show both.
std::vector<Entry> table() {
  using V = std::vector<std::pair<double, double>>;
  std::vector<Entry> t;
  t.reserve(55);
  // To give a span without an inset, a row passes nullptr in the inset's place.
  auto add = [&](const char* name, sizer s, drawer d, insetFn in = nullptr, spanFn sp = nullptr, bool noLabel = false,
                 bool bare = false) { t.push_back({name, {std::move(s), std::move(d), std::move(in), std::move(sp), noLabel, bare}}); };

  // Rectangles.
  add("rect", box, [](double w, double h, std::string_view a, std::string_view) { return rect(w, h, "", Rounded(a)); },
      nullptr, flat);
  add("rounded", box,
      [](double w, double h, std::string_view a, std::string_view) { return rect(w, h, rx(std::min(12.0, h / 2)), a); },
      nullptr, flat);
  add("notch-rect", box, polygon([](double w, double h) {
        return V{{10 - w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}, {-w / 2, 10 - h / 2}};
      }),
      nullptr, flat);
  add("datastore", box,
      [](double w, double h, std::string_view a, std::string_view line) {
        std::string attrs(a);
        constexpr std::string_view from = "stroke=\"var(--_b)\"";
        // The box's own stroke is taken off so that just the top and bottom lines remain. This
        // depends on the exact text of the attribute; with another stroke the full outline stays.
        if (size_t p = attrs.find(from); p != std::string::npos) attrs.replace(p, from.size(), "stroke=\"none\"");
        return rect(w, h, "", attrs) +
               linePath((B() << "M" << -w / 2 << "," << -h / 2 << "H" << w / 2 << "M" << -w / 2 << "," << h / 2 << "H"
                             << w / 2)
                            .s,
                        line);
      },
      nullptr, flat);
  // A short diagonal cuts off the lower right corner 12 from its point.
  add("tag-rect", box,
      roundedWith([](double w, double h) { return (B() << "M" << w / 2 - 12 << "," << h / 2 << "L" << w / 2 << "," << h / 2 - 12).s; }),
      nullptr, flat);
  // The 16 added covers an 8 wide strip on both sides, so the text stays centred without a shift.
  add("fr-rect", grow(16, 0, 0), roundedWith([](double w, double h) {
        return (B() << "M" << 8 - w / 2 << "," << -h / 2 << "V" << h / 2 << "M" << w / 2 - 8 << "," << -h / 2 << "V" << h / 2).s;
      }),
      nullptr, flat);
  add("lin-rect", grow(8, 0, 0),
      roundedWith([](double w, double h) { return (B() << "M" << 8 - w / 2 << "," << -h / 2 << "V" << h / 2).s; }), nullptr,
      flat);
  // The strip at the top takes 8, and the text moves down by half of it to sit in the middle of
  // the rest.
  add("div-rect", grow(0, 8, 4),
      roundedWith([](double w, double h) { return (B() << "M" << -w / 2 << "," << 8 - h / 2 << "H" << w / 2).s; }), nullptr,
      flat);
  add("win-pane", grow(8, 8, 4), roundedWith([](double w, double h) {
        return (B() << "M" << 8 - w / 2 << "," << -h / 2 << "V" << h / 2 << "M" << -w / 2 << "," << 8 - h / 2 << "H" << w / 2).s;
      }),
      nullptr, flat);
  add("notch-pent", grow(0, 0, 0), polygon([](double w, double h) {
        return V{{10 - w / 2, -h / 2}, {w / 2 - 10, -h / 2}, {w / 2, 10 - h / 2},
                 {w / 2, h / 2},       {-w / 2, h / 2},      {-w / 2, 10 - h / 2}};
      }),
      nullptr, flat);
  // The top edge falls from the right corner to 10 lower on the left, so its middle lies 5 inside
  // the box. That is both the inset and the text's shift.
  add("sl-rect", grow(0, 10, 5), polygon([](double w, double h) {
        return V{{-w / 2, 10 - h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
      }),
      onSide(SideTop, 5));
  // The title strip is 12 high, hence the shift of 6. The least width of 72 leaves room for the
  // small signs in the strip.
  auto bar = [](double tw, double th) { return ShapeSize{std::max(P(tw), 72.0), Q(th) + 12, 6}; };
  add("console", bar, roundedWith([](double w, double h) {
        return (B() << "M" << -w / 2 << "," << 12 - h / 2 << "H" << w / 2 << "M" << 7 - w / 2 << "," << 4 - h / 2
                    << "l3,2.5l-3,2.5M" << 13 - w / 2 << "," << 9 - h / 2 << "h4")
            .s;
      }),
      nullptr, flat);
  add("browser", bar,
      [](double w, double h, std::string_view a, std::string_view line) {
        std::string out = rect(w, h, "", Rounded(a)) +
                          linePath((B() << "M" << -w / 2 << "," << 12 - h / 2 << "H" << w / 2).s, line);
        for (int i = 0; i < 3; ++i) {
          out += (B() << "<circle cx=\"" << 8 - w / 2 + 7 * i << "\" cy=\"" << 6 - h / 2 << "\" r=\"1.5\" fill=\"none\""
                      << line << "/>")
                     .s;
        }
        return out;
      },
      nullptr, flat);
  add("st-rect", grow(8, 8, 4),
      [](double w, double h, std::string_view a, std::string_view) {
        std::string out, r = Rounded(a);
        // Drawn from back to front: the first copy lies at the upper right and the last at the
        // lower left, covering the others. Reversing the loop would hide the front box.
        for (int i = 0; i < 3; ++i) out += placed(4 * (2 - i) - w / 2, 4 * i - h / 2, w - 8, h - 8, "", r);
        return out;
      },
      nullptr, less(32));
  add("collapsedGroup", grow(8, 8, -2), [](double w, double h, std::string_view a, std::string_view) {
    std::string r = Rounded(a);
    // The rear box must come first. It is 6 narrower on both sides and reaches 4 below the main
    // box, so just its lower edge shows.
    return placed(6 - w / 2, 8 - h / 2, w - 12, h - 8, "", r) + placed(-w / 2, -h / 2, w, h - 4, "", r);
  });
  add("fork", fixed(72, 8),
      [](double w, double h, std::string_view, std::string_view line) {
        // A solid bar painted in the line colour, so the fill passed in a is not used.
        return rect(w, h, " rx=\"2\"", " fill=\"var(--_l)\"" + std::string(line));
      },
      nullptr, less(8), true);
  add("text", [](double tw, double th) { return ShapeSize{tw + 8, th + 8, 0}; },
      [](double w, double h, std::string_view, std::string_view) { return invisible(w, h); }, nullptr, flat, false,
      true);

  // Curved ends.
  add("stadium", [](double tw, double th) { return ShapeSize{P(tw) - 8 + Q(th) / 2, Q(th), 0}; },
      [](double w, double h, std::string_view a, std::string_view) { return rect(w, h, rx(h / 2), a); },
      [](double, double h, int side, double t) { return across(side) ? bulge(t, h / 2, h / 2) : 0; },
      [](double w, double h, bool sideways) { return sideways ? 0.6 * h : w - h; });
  add("delay", [](double tw, double th) { return ShapeSize{P(tw) + Q(th) / 4, Q(th), 0}; },
      [](double w, double h, std::string_view a, std::string_view) {
        return path((B() << "M" << -w / 2 << "," << -h / 2 << "H" << w / 2 - h / 2 << "A" << h / 2 << "," << h / 2
                         << " 0 0 1 " << w / 2 - h / 2 << "," << h / 2 << "H" << -w / 2 << "Z")
                        .s,
                    a);
      });
  add("h-cyl",
      [](double tw, double th) {
        // The cap's half width. The drawer finds it again as h / 4, which agrees because this
        // shape's height is Q(th).
        double e = std::min(12.0, Q(th) / 4);
        return ShapeSize{P(tw) + 2 * e, Q(th), 0};
      },
      [](double w, double h, std::string_view a, std::string_view line) {
        double e = std::min(12.0, h / 4);
        return path((B() << "M" << e - w / 2 << "," << -h / 2 << "H" << w / 2 - e << "A" << e << "," << h / 2
                         << " 0 0 1 " << w / 2 - e << "," << h / 2 << "H" << e - w / 2 << "A" << e << "," << h / 2
                         << " 0 0 1 " << e - w / 2 << "," << -h / 2 << "Z")
                        .s,
                    a) +
               linePath((B() << "M" << w / 2 - e << "," << -h / 2 << "A" << e << "," << h / 2 << " 0 0 0 " << w / 2 - e
                             << "," << h / 2)
                            .s,
                        line);
      });
  add("curv-trap", [](double tw, double th) { return ShapeSize{P(tw) + 0.6 * Q(th), Q(th), 0}; },
      [](double w, double h, std::string_view a, std::string_view) {
        // The right end bows outward by c and the left end comes to a point over the same
        // distance, which is why the size adds 0.6 of the height.
        double c = 0.3 * h;
        return path((B() << "M" << c - w / 2 << "," << -h / 2 << "H" << w / 2 - c << "A" << c << "," << h / 2
                         << " 0 0 1 " << w / 2 - c << "," << h / 2 << "H" << c - w / 2 << "L" << -w / 2 << ",0Z")
                        .s,
                    a);
      });
  add("bow-rect", [](double tw, double th) { return ShapeSize{P(tw) + 0.4 * Q(th), Q(th), 0}; },
      [](double w, double h, std::string_view a, std::string_view) {
        // Both arcs are c deep. Sweep 0 bends the right end into the shape and sweep 1 bends the
        // left end outward, so the inset is given for the right side alone.
        double c = 0.2 * h;
        return path((B() << "M" << c - w / 2 << "," << -h / 2 << "H" << w / 2 << "A" << c << "," << h / 2 << " 0 0 0 "
                         << w / 2 << "," << h / 2 << "H" << c - w / 2 << "A" << c << "," << h / 2 << " 0 0 1 "
                         << c - w / 2 << "," << -h / 2 << "Z")
                        .s,
                    a);
      },
      [](double, double h, int side, double) { return side == SideRight ? 0.2 * h : 0; });

  // Cylinders.
  add("cyl",
      [](double tw, double th) {
        // Both caps add r to the height, and the lid pushes the text down by r / 2. The drawer
        // works r out again from w, so r must come from the final width W and not from the text's
        // width.
        double W = std::max(P(tw), 56.0), r = cylR(W);
        return ShapeSize{W, Q(th) + 2 * r, r / 2};
      },
      [](double w, double h, std::string_view a, std::string_view line) {
        double r = cylR(w);
        return cylOutline(w, h, r, a) + linePath(rim(w, r - h / 2, r), line);
      },
      capInset, [](double w, double h, bool sideways) { return sideways ? h - 36 : 0.6 * w; });
  add("lin-cyl",
      [](double tw, double th) {
        double W = std::max(P(tw), 56.0), r = cylR(W);
        // The second rim lies 8 below the first, so the height grows by 8, the shift by 4, and the
        // span on the sides shrinks by 8.
        return ShapeSize{W, Q(th) + 2 * r + 8, r / 2 + 4};
      },
      [](double w, double h, std::string_view a, std::string_view line) {
        double r = cylR(w);
        return cylOutline(w, h, r, a) + linePath(rim(w, r - h / 2, r) + rim(w, r - h / 2 + 8, r), line);
      },
      capInset, [](double w, double h, bool sideways) { return sideways ? h - 44 : 0.6 * w; });
  add("bucket", grow(20, 10, 3),
      [](double w, double h, std::string_view a, std::string_view line) {
        // The bottom is narrower by h/6 at both ends, so halfway down the sides lie h/12 inside
        // the box, which is the inset used.
        return path((B() << "M" << -w / 2 << "," << 5 - h / 2 << "A" << w / 2 << ",5 0 0 1 " << w / 2 << "," << 5 - h / 2
                         << "L" << w / 2 - h / 6 << "," << h / 2 - 5 << "A" << w / 2 - h / 6 << ",5 0 0 1 "
                         << h / 6 - w / 2 << "," << h / 2 - 5 << "Z")
                        .s,
                    a) +
               linePath((B() << "M" << -w / 2 << "," << 5 - h / 2 << "A" << w / 2 << ",5 0 0 0 " << w / 2 << ","
                             << 5 - h / 2)
                            .s,
                        line);
      },
      [](double, double h, int side, double) { return across(side) ? h / 12 : 0; });

  // Circles and ellipses.
  auto round = [&](const char* name, sizer s, drawer d, bool noLabel = false) {
    // Circles and ellipses share the elliptical inset and a span of 0.6 of the box.
    add(name, std::move(s), std::move(d), roundInset, roundSpan, noLabel);
  };
  round("circle",
        [](double tw, double th) {
          // The circle goes around the text's diagonal with 8 to spare on all sides: a text of 30
          // by 40 has a diagonal of 50 and gives 66.
          double d = std::max(16 + std::sqrt(tw * tw + th * th), 44.0);
          return ShapeSize{d, d, 0};
        },
        [](double w, double, std::string_view a, std::string_view) { return circle(w / 2, a); });
  round("dbl-circ",
        [](double tw, double th) {
          // Ten more than the plain circle, because the inner ring has a radius 5 smaller.
          double d = std::max(26 + std::sqrt(tw * tw + th * th), 54.0);
          return ShapeSize{d, d, 0};
        },
        [](double w, double, std::string_view a, std::string_view line) {
          return circle(w / 2, a) + circle(w / 2 - 5, " fill=\"none\"" + std::string(line));
        });
  round("ellipse", [](double tw, double th) { return ShapeSize{36 + 1.3 * tw, 24 + 1.2 * th, 0}; },
        [](double w, double h, std::string_view a, std::string_view) {
          return (B() << "<ellipse rx=\"" << w / 2 << "\" ry=\"" << h / 2 << "\"" << a << "/>").s;
        });
  round("sm-circ", fixed(14, 14), [](double w, double, std::string_view a, std::string_view) { return circle(w / 2, a); },
        true);
  round("f-circ", fixed(14, 14),
        [](double w, double, std::string_view, std::string_view line) {
          return circle(w / 2, " fill=\"var(--_l)\"" + std::string(line));
        },
        true);
  round("fr-circ", fixed(18, 18),
        [](double w, double, std::string_view a, std::string_view line) {
          return circle(w / 2, a) + circle(w / 2 - 4, " fill=\"var(--_l)\"" + std::string(line));
        },
        true);
  round("cross-circ", fixed(44, 44),
        [](double w, double, std::string_view a, std::string_view line) {
          // Half the square root of 2 times the radius, so the ends of the cross lie on the circle
          // at 45 degrees.
          double k = 0.7071067811865476 * w / 2;
          return circle(w / 2, a) +
                 linePath((B() << "M" << -k << "," << -k << "L" << k << "," << k << "M" << k << "," << -k << "L" << -k
                               << "," << k)
                              .s,
                          line);
        },
        true);

  // Angled shapes.
  add("diam", [](double tw, double th) { return ShapeSize{1.6 * (th + 8) + (tw + 16), (tw + 16) / 1.6 + (th + 8), 0}; },
      polygon([](double w, double h) { return V{{0, -h / 2}, {w / 2, 0}, {0, h / 2}, {-w / 2, 0}}; }),
      [](double w, double h, int side, double t) { return across(side) ? w * std::fabs(t) / h : h * std::fabs(t) / w; },
      roundSpan);
  // The ends are points at mid-height and the slants are h/4 deep. The inset |t|/2 follows them
  // exactly: 0 at the point and h/4 at the corner, where t is h/2.
  add("hex", leanSize, polygon([](double w, double h) {
        return V{{h / 4 - w / 2, -h / 2}, {w / 2 - h / 4, -h / 2}, {w / 2, 0},
                 {w / 2 - h / 4, h / 2},  {h / 4 - w / 2, h / 2},  {-w / 2, 0}};
      }),
      [](double, double, int side, double t) { return across(side) ? std::fabs(t) / 2 : 0; },
      [](double w, double h, bool sideways) { return sideways ? h / 2 : w - h / 2 - 12; });
  // The left side is notched h/4 deep at mid-height, and the inset uses that deepest value along
  // the whole side.
  add("odd", [](double tw, double th) { return ShapeSize{P(tw) + Q(th) / 4, Q(th), 0}; },
      polygon([](double w, double h) {
        return V{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}, {h / 4 - w / 2, 0}};
      }),
      [](double, double h, int side, double) { return side == SideLeft ? h / 4 : 0; },
      flatAcross([](double) { return 0.0; }));
  auto lean = [&](const char* name, std::function<V(double, double)> pts) {
    // The four shapes below differ just in their corners. Their cuts must stay at h/4, because the
    // size, inset and span here are built on it.
    add(name, leanSize, polygon(std::move(pts)), leanInset, flatAcross([](double h) { return h / 4; }));
  };
  lean("lean-r", [](double w, double h) {
    return V{{h / 4 - w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2 - h / 4, h / 2}, {-w / 2, h / 2}};
  });
  lean("lean-l", [](double w, double h) {
    return V{{-w / 2, -h / 2}, {w / 2 - h / 4, -h / 2}, {w / 2, h / 2}, {h / 4 - w / 2, h / 2}};
  });
  lean("trap-b", [](double w, double h) {
    return V{{h / 4 - w / 2, -h / 2}, {w / 2 - h / 4, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  });
  lean("trap-t", [](double w, double h) {
    return V{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2 - h / 4, h / 2}, {h / 4 - w / 2, h / 2}};
  });
  // At mid-height a triangle is half as wide as its base, so its sides lie w/4 inside the box.
  auto quarter = [](double w, double, int side, double) { return across(side) ? w / 4 : 0; };
  add("tri", [](double tw, double th) { return triSize(tw, th, false); },
      polygon([](double w, double h) { return V{{0, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}; }), quarter);
  add("flip-tri", [](double tw, double th) { return triSize(tw, th, true); },
      polygon([](double w, double h) { return V{{-w / 2, -h / 2}, {w / 2, -h / 2}, {0, h / 2}}; }), quarter);
  // The corners are listed so that two edges cross at the centre. There the outline is w/2 inside
  // the box, which is the inset on the left and right.
  add("hourglass", fixed(32, 40),
      polygon([](double w, double h) { return V{{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}}; }),
      [](double w, double, int side, double) { return across(side) ? w / 2 : 0; }, nullptr, true);
  add("bolt", fixed(36, 56), polygon([](double w, double h) {
        return V{{0.15 * w, -h / 2},     {-w / 2, 0.08 * h},     {-0.05 * w, 0.08 * h},
                 {-0.15 * w, h / 2},     {w / 2, -0.08 * h},     {0.05 * w, -0.08 * h}};
      }),
      quarter, nullptr, true);
  add("bang", grow(28, 24, 0), polygon([](double w, double h) {
        V pts;
        for (int i = 0; i < 28; ++i) {
          // Steps of a fourteenth of a half turn make 28 points, starting at the top. Even ones
          // reach the box and odd ones stop at 0.82 of it, which gives 14 spikes.
          double angle = i * 3.141592653589793 / 14 - 1.5707963267948966;
          double k = i % 2 == 0 ? 1 : 0.82;
          pts.push_back({k * (w / 2 * js::Cos(angle)), (h / 2 * js::Sin(angle)) * k});
        }
        return pts;
      }),
      sides(3, 3));

  // Documents and flags.
  auto bottom10 = onSide(SideBottom, 10);
  add("doc", grow(0, 10, -5), [](double w, double h, std::string_view a, std::string_view) { return wave(w, h, a); },
      bottom10);
  add("docs", grow(8, 18, -1),
      [](double w, double h, std::string_view a, std::string_view) {
        std::string out;
        for (int i = 0; i < 3; ++i) {
          // Three sheets from back to front, moved by (4,-4), (0,0) and (-4,4). They are 8 smaller
          // than the box, so the moved copies still end inside it.
          out += "<g transform=\"translate(" + std::to_string(4 * (1 - i)) + "," + std::to_string(4 * (i - 1)) + ")\">" +
                 wave(w - 8, h - 8, a) + "</g>";
        }
        return out;
      },
      bottom10);
  add("tag-doc", grow(0, 10, -5),
      [](double w, double h, std::string_view a, std::string_view line) {
        return wave(w, h, a) +
               linePath((B() << "M" << w / 2 - 12 << "," << h / 2 - 14 << "L" << w / 2 << "," << h / 2 - 26).s, line);
      },
      bottom10);
  add("lin-doc", grow(8, 10, -5),
      [](double w, double h, std::string_view a, std::string_view line) {
        return wave(w, h, a) + linePath((B() << "M" << 8 - w / 2 << "," << -h / 2 << "V" << h / 2 - 6).s, line);
      },
      bottom10);
  add("flag", grow(0, 16, 0),
      [](double w, double h, std::string_view a, std::string_view) {
        return path((B() << "M" << -w / 2 << "," << 8 - h / 2 << "q" << w / 4 << ",-10 " << w / 2 << ",0t" << w / 2
                         << ",0V" << h / 2 - 8 << "q" << -w / 4 << ",10 " << -w / 2 << ",0t" << -w / 2 << ",0Z")
                        .s,
                    a);
      },
      sides(0, 8));

  // Other figures.
  add("folder", [](double tw, double th) { return ShapeSize{std::max(P(tw), 64.0), Q(th) + 8, 4}; },
      [](double w, double h, std::string_view a, std::string_view) {
        // The tab takes 40 percent of the width but at most 48, then slopes down 8 to the folder's
        // top.
        double e = std::min(0.4 * w, 48.0);
        return path((B() << "M" << -w / 2 << "," << -h / 2 << "H" << e - w / 2 << "L" << e - w / 2 + 8 << ","
                         << 8 - h / 2 << "H" << w / 2 << "V" << h / 2 << "H" << -w / 2 << "Z")
                        .s,
                    a);
      });
  add("person", [](double tw, double th) { return ShapeSize{std::max(P(tw), 56.0), Q(th) + 26, 13}; },
      [](double w, double h, std::string_view a, std::string_view) {
        // The head's circle ends at 27 below the box top and the body starts at 26, so they
        // overlap by 1 and leave no gap. The text is moved down by 13, half the head's room, to
        // sit in the body.
        return placed(-w / 2, 26 - h / 2, w, h - 26, " rx=\"12\"", a) +
               (B() << "<circle cy=\"" << 14 - h / 2 << "\" r=\"13\"" << a << "/>").s;
      });
  add("cloud", grow(32, 24, 0),
      [](double w, double h, std::string_view a, std::string_view) {
        double b = 0.55 * h / 2;
        return path((B() << "M" << b - w / 2 << "," << h / 2 << "A" << b << "," << b << " 0 0 1 " << 0.6 * b - w / 2
                         << "," << -0.1 * h / 2 << "A" << 0.42 * w / 2 << "," << 0.7 * h / 2 << " 0 0 1 "
                         << -0.1 * w / 2 << "," << -0.72 * h / 2 << "A" << 0.4 * w / 2 << "," << 0.62 * h / 2
                         << " 0 0 1 " << 0.62 * w / 2 << "," << -0.42 * h / 2 << "A" << 1.05 * b << "," << 1.05 * b
                         << " 0 0 1 " << w / 2 - b << "," << h / 2 << "Z")
                        .s,
                    a);
      },
      sides(2, 1));
  add("brace", grow(12, 0, 0),
      [](double w, double h, std::string_view, std::string_view line) {
        // With dir -1 and its ends 12 inside the left edge, the brace's tip touches the box edge
        // exactly.
        return invisible(w, h) + brace(12 - w / 2, h, -1, line);
      },
      nullptr, nullptr, false, true);
  add("brace-r", grow(12, 0, 0),
      [](double w, double h, std::string_view, std::string_view line) {
        return invisible(w, h) + brace(w / 2 - 12, h, 1, line);
      },
      nullptr, nullptr, false, true);
  add("braces", grow(24, 0, 0),
      [](double w, double h, std::string_view, std::string_view line) {
        return invisible(w, h) + brace(12 - w / 2, h, -1, line) + brace(w / 2 - 12, h, 1, line);
      },
      nullptr, nullptr, false, true);
  return t;
}

// names keeps the table's order, while the map is sorted by name. std::less<> lets find look up a
// string_view without building a string.
struct Table {
  std::vector<std::string> names;
  std::map<std::string, shapeDef, std::less<>> shapes;
  Table() {
    for (auto& e : table()) {
      names.push_back(e.name);
      shapes.emplace(e.name, std::move(e.def));
    }
  }
};

// Built on the first call, which the language makes thread-safe, and constant afterwards, so
// references and pointers into it stay valid while the program runs.
const Table& tab() {
  static const Table t;
  return t;
}

const shapeDef* find(std::string_view name) {
  const auto& s = tab().shapes;
  auto it = s.find(name);
  return it == s.end() ? nullptr : &it->second;
}

// An unknown name is sized and drawn as a rectangle, so the "rect" row must exist. ShapeInset and
// ShapeSpan do not fall back this way: they return 0.
const shapeDef& orRect(std::string_view name) {
  const shapeDef* d = find(name);
  return d ? *d : *find("rect");
}

}  // namespace

const std::vector<std::string>& ShapeNames() { return tab().names; }

ShapeSize ShapeSizeOf(std::string_view shape, double tw, double th) { return orRect(shape).size(tw, th); }

std::string DrawShape(std::string_view shape, double w, double h, std::string_view a, std::string_view line) {
  return orRect(shape).draw(w, h, a, line);
}

double ShapeInset(std::string_view shape, double w, double h, int side, double t) {
  const shapeDef* d = find(shape);
  return d && d->inset ? d->inset(w, h, side, t) : 0;
}

// The row's formula can go below zero for a small box: flat gives -14 for a width of 10, which
// becomes 0 here.
double ShapeSpan(std::string_view shape, double w, double h, bool sideways) {
  const shapeDef* d = find(shape);
  return d && d->span ? std::max(0.0, d->span(w, h, sideways)) : 0;
}

bool ShapeHasLabel(std::string_view shape) {
  const shapeDef* d = find(shape);
  // An unknown name counts as having a label, in line with its being drawn as a rectangle.
  return !(d && d->noLabel);
}

bool ShapeFilled(std::string_view shape) {
  const shapeDef* d = find(shape);
  return !(d && d->bare);
}

// Finds the side of the node's box that a route point lies on. The route is a flat list of x,y
// pairs, at is the index of an x, and c.X and c.Y are the node's centre. The distance to a side
// may be off by up to 0.5. The top and bottom are tried first, so a corner counts as one of them.
int EndSide(const std::vector<double>& route, int at, const layout::CNode& c) {
  if (at < 0 || size_t(at) + 1 >= route.size()) return SideNone;
  double dy = route[size_t(at) + 1] - c.Y;
  if (std::fabs(std::fabs(dy) - c.H / 2) < 0.5) return dy < 0 ? SideTop : SideBottom;
  double dx = route[size_t(at)] - c.X;
  if (std::fabs(std::fabs(dx) - c.W / 2) < 0.5) return dx < 0 ? SideLeft : SideRight;
  return SideNone;
}

// Moves a route's end from the laid-out box to the outline that is really drawn. Groups are left
// alone, and so is an end that lies on no side.
void InsetRoute(std::vector<double>& route, int at, const ShapeView& view, const layout::CNode& c) {
  if (c.IsGroup) return;
  int side = EndSide(route, at, c);
  double& x = route[size_t(at)];
  double& y = route[size_t(at) + 1];
  if (side == SideTop || side == SideBottom) {
    // Half the difference between the laid-out and the drawn height, plus the shape's own inset at
    // this x. With heights 60 and 50 and an inset of 3 the end moves 8 towards the centre: down
    // from the top, up from the bottom.
    double amount = (c.H - view.H) / 2 + ShapeInset(view.Shape, view.W, view.H, side, x - c.X);
    y += side == SideTop ? amount : -amount;
  } else if (side == SideLeft || side == SideRight) {
    double amount = (c.W - view.W) / 2 + ShapeInset(view.Shape, view.W, view.H, side, y - c.Y);
    x += side == SideLeft ? amount : -amount;
  }
}

}  // namespace quilan::svg

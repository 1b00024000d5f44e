/*
 * Builds SVG markup by appending to strings: escaping, short number forms, labels with styled
 * runs, icons and formulas, and the document around them. Labels and styles refer to private
 * variables such as var(--_w), and SvgDocument, which comes last, defines the radius and weight
 * variables its parts turn out to use. A new reference of that kind therefore needs an entry in
 * usedVars and a definition in SvgDocument.
 */
#include "quilan/internal/svg/writer.h"

#include <cmath>
#include <cstdint>

#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/svg/literal.h"
#include "quilan/internal/svg/patterns.h"

namespace quilan::svg {

namespace {

// The UTF-8 forms of U+FFFE and U+FFFF.
bool nonCharAt(std::string_view s, size_t i) {
  // The length test comes first, so a sequence cut off at the end of the string is not read past.
  return i + 2 < s.size() && uint8_t(s[i]) == 0xEF && uint8_t(s[i + 1]) == 0xBF &&
         (uint8_t(s[i + 2]) == 0xBE || uint8_t(s[i + 2]) == 0xBF);
}

// Control characters other than tab, line feed and carriage return cannot stand in XML 1.0, not
// even as references, so they are removed instead of escaped. Byte 127 is removed with them.
bool dropped(uint8_t c) { return (c < 32 && c != 9 && c != 10 && c != 13) || c == 127; }

}  // namespace

// Has to name the same bytes that Esc changes: Esc and LabelSvg copy the text as it is when this
// says false.
bool needsEsc(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c == '&' || c == '<' || c == '>' || c == '"' || dropped(c) || nonCharAt(s, i)) return true;
  }
  return false;
}

// True for what Esc would delete, not for what it can escape, so a caller may refuse the text
// instead of having it altered.
bool InvalidXML(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (dropped(uint8_t(s[i])) || nonCharAt(s, i)) return true;
  }
  return false;
}

// The apostrophe is left alone, so an attribute holding the result must use double quotes.
std::string Esc(std::string_view s) {
  if (!needsEsc(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    // The continue statements here belong to the loop, so an escaped byte skips the checks below.
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    if (dropped(c)) continue;
    if (nonCharAt(s, i)) {
      // Together with the step of the loop this passes all three bytes.
      i += 2;
      continue;
    }
    out += char(c);
  }
  return out;
}

// Decoding comes first, or an entity in the source would have its ampersand escaped and show as
// written.
std::string EscText(std::string_view s) { return Esc(text::DecodeEntities(s)); }

// Takes a whole number of hundredths and writes the digits backwards from the end of tmp. 1250
// gives remainder 50, so "5" and the point, then "12": 12.5. 1205 gives 12.05. AppendNum keeps n
// within 1e11, which fits both the integer and the buffer.
void appendHundredths(std::string& buf, double n) {
  int64_t m = int64_t(n);
  char tmp[24];
  char* e = tmp + sizeof tmp;
  char* p = e;
  bool neg = m < 0;
  if (neg) m = -m;
  int r = int(m % 100);
  if (r != 0) {
    // A zero in the second place is left out, but one in the first place is written below.
    if (r % 10 != 0) *--p = char('0' + r % 10);
    *--p = char('0' + r / 10);
    *--p = '.';
  }
  int64_t q = m / 100;
  // Runs at least once, so 25 hundredths become 0.25 and not .25.
  do {
    *--p = char('0' + q % 10);
    q /= 10;
  } while (q > 0);
  if (neg) *--p = '-';
  buf.append(p, size_t(e - p));
}

void AppendNum(std::string& buf, double v) {
  double n = js::Round(v * 100);
  // Catches values that round to nothing, negative ones too, so that no "-0" is written.
  if (n == 0) {
    buf += '0';
    return;
  }
  // NaN fails both comparisons and infinities fail one, so neither reaches the integer cast; they
  // go to js::Num.
  if (n > -1e11 && n < 1e11) {
    appendHundredths(buf, n);
    return;
  }
  buf += js::Num(n / 100);
}

std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

void writeJSNum(std::string& b, double v) {
  // Whole numbers below 1e21 are printed in plain digits, which fit the buffer with sign and
  // terminator. Zero is kept out because "%.0f" would print a negative zero as "-0".
  if (v != 0 && std::trunc(v) == v && std::fabs(v) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    b += buf;
    return;
  }
  b += js::Num(v);
}

void WriteStrings(std::string& b, const std::vector<std::string>& parts) {
  for (const auto& p : parts) b += p;
}

std::string SpanStyle(int style) {
  std::string out;
  if (style & text::Bold) out += " font-weight=\"var(--_w)\"";
  if (style & text::Italic) out += " font-style=\"italic\"";
  if (style & text::Mono) out += " font-family=\"var(--_fm)\"";
  if (style & text::Underline) out += " text-decoration=\"underline\"";
  // Subscript and superscript set the same attributes, and an attribute may not occur twice in a
  // tag, so a run with both becomes a subscript.
  if (style & text::Sub) {
    out += " baseline-shift=\"sub\" font-size=\"smaller\"";
  } else if (style & text::Sup) {
    out += " baseline-shift=\"super\" font-size=\"smaller\"";
  }
  return out;
}

// Adds the shared styles unless attrs already sets the attribute: the caller's value wins, and a
// second attribute of the same name would make the document malformed. The leading space in the
// search keeps it from matching the tail of a longer name.
std::string TextStyle(std::string_view attrs, int shared) {
  std::string out(attrs);
  if ((shared & text::Bold) && attrs.find(" font-weight=\"") == std::string_view::npos) {
    out += " font-weight=\"var(--_w)\"";
  }
  if ((shared & text::Italic) && attrs.find(" font-style=\"") == std::string_view::npos) {
    out += " font-style=\"italic\"";
  }
  if ((shared & text::Mono) && attrs.find(" font-family=\"") == std::string_view::npos) {
    out += " font-family=\"var(--_fm)\"";
  }
  return out;
}

// Finds the styles that all text runs have in common by masking them together: a bold italic run
// and a bold one leave bold. Icons and empty runs have no say. Without a text run the mask would
// still hold all three bits, so the result is 0 then.
std::pair<int, bool> SharedStyle(const text::Label& label) {
  int shared = text::Bold | text::Italic | text::Mono;
  bool any = false;
  for (const auto& line : label.Lines) {
    for (const auto& run : line) {
      if (!run.Icon.empty() || run.Text.empty()) continue;
      shared &= run.Style;
      any = true;
    }
  }
  return {any ? shared : 0, any};
}

// Derives the look of a formula from the attributes of the text around it. A fill in the style
// goes before a fill attribute, as in CSS. The values found are put back into markup without Esc,
// so attrs must already be escaped.
mathLook lookOfMath(std::string_view attrs) {
  mathLook look;
  std::string style;
  if (auto m = reStyle.FindStringSubmatch(attrs)) style = std::string((*m)[1]);
  std::string fill;
  if (auto m = reStyleFill.FindStringSubmatch(style)) {
    fill = std::string((*m)[1]);
  } else if (auto f = reFill.FindStringSubmatch(attrs)) {
    fill = std::string((*f)[1]);
  }
  fill = std::string(js::Trim(fill));
  // Text without fill is an outline, and LabelSvg then draws a filled box in the stroke's colour
  // in place of the formula.
  if (fill == "none") {
    look.haloed = true;
    auto s = reStroke.FindStringSubmatch(attrs);
    look.halo = s ? std::string((*s)[1]) : "none";
    return look;
  }
  if (!fill.empty()) look.attrs = " color=\"" + fill + "\"";
  if (auto o = reStyleOpacity.FindStringSubmatch(style)) {
    std::string_view v = js::Trim((*o)[1]);
    if (!v.empty()) look.attrs += " opacity=\"" + std::string(v) + "\"";
  }
  return look;
}

// Wraps a formula in a foreignObject if its markup is HTML, else in a nested svg. box, attrs and
// Markup are copied as they are, so they must be well-formed already.
std::string mathSvg(const text::MathMarkup& m, std::string_view box, double size, std::string_view attrs) {
  std::string out;
  if (m.HTML) {
    out += "<foreignObject class=\"orvy-math\" ";
    out += box;
    out += " overflow=\"visible\"";
    out += attrs;
    // Without its own namespace the div would count as an unknown SVG element and its HTML would
    // not be laid out.
    out += "><div xmlns=\"http://www.w3.org/1999/xhtml\" style=\"display:flex;align-items:center;"
           "justify-content:center;width:100%;height:100%;font-size:";
    AppendNum(out, size);
    out += "px;line-height:normal;white-space:nowrap\">";
    out += m.Markup;
    out += "</div></foreignObject>";
  } else {
    out += "<svg class=\"orvy-math\" ";
    out += box;
    out += " overflow=\"visible\"";
    out += attrs;
    out += ">";
    out += m.Markup;
    out += "</svg>";
  }
  return out;
}

// Centres the label on cx, cy and returns one text element, followed by its icons and formulas. A
// label without lines gives nothing.
std::string LabelSvg(const text::Label& label, double cx, double cy, std::string_view attrs,
                     const text::IconResolver& icons) {
  if (label.Lines.empty()) return "";
  double top = cy - label.Height / 2;
  // y sets the baseline of SVG text, so it goes below the middle of the line: by 5.6 for size 16.
  double shift = 0.35 * label.Size;
  if (label.Lines.size() == 1 && label.Lines[0].size() == 1) {
    const text::Span& r = label.Lines[0][0];
    // A single plain run needs no tspan. The position is worked out as in the loop below, so a
    // change to one has to be made to the other.
    if (r.Icon.empty() && !r.Math && r.Style == 0) {
      std::string out;
      out.reserve(attrs.size() + r.Text.size() + 72);
      out += "<text";
      out += attrs;
      out += " x=\"";
      AppendNum(out, cx);
      out += "\" y=\"";
      double h = label.Heights && !label.Heights->empty() ? (*label.Heights)[0] : label.LineHeight;
      AppendNum(out, top + h / 2 + shift);
      out += "\" text-anchor=\"middle\">";
      if (needsEsc(r.Text)) {
        out += Esc(r.Text);
      } else {
        out += r.Text;
      }
      out += "</text>";
      return out;
    }
  }
  // Styles that all runs share go on the text element once; the tspans carry what is left.
  int shared = SharedStyle(label).first;
  // Icons and formulas cannot stand inside a text element, so they gather in extra and are written
  // after it.
  std::string body, extra;
  body.reserve(64 * label.Lines.size());
  bool haveLook = false;
  mathLook look;
  auto xy = [](std::string& b, double x, double y) {
    b += " x=\"";
    AppendNum(b, x);
    b += "\" y=\"";
    AppendNum(b, y);
    b += '"';
  };
  auto text = [](std::string& b, const std::string& t) {
    if (needsEsc(t)) {
      b += Esc(t);
    } else {
      b += t;
    }
  };
  for (size_t i = 0; i < label.Lines.size(); ++i) {
    const auto& line = label.Lines[i];
    double h = label.Heights && i < label.Heights->size() ? (*label.Heights)[i] : label.LineHeight;
    double mid = top + h / 2;
    double y = mid + shift;
    bool placed = false;
    // One icon or formula in a line means its runs must be placed one by one from their measured
    // widths; other lines are left to the renderer to centre.
    for (const auto& r : line) {
      if (!r.Icon.empty() || r.Math) placed = true;
    }
    if (placed) {
      double lw = i < label.Widths.size() ? label.Widths[i] : 0;
      double x = cx - lw / 2;
      for (const auto& r : line) {
        if (r.Math) {
          // Worked out at the first formula and kept, since attrs is the same for the whole label.
          if (!haveLook) {
            look = lookOfMath(attrs);
            haveLook = true;
          }
          std::string box = "x=\"" + Num(x) + "\" y=\"" + Num(mid - r.Math->Height / 2) + "\" width=\"" +
                            Num(r.Math->Width) + "\" height=\"" + Num(r.Math->Height) + "\"";
          if (look.haloed) {
            extra += "<rect " + box + " rx=\"2\" fill=\"" + look.halo + "\"/>";
          } else {
            extra += mathSvg(*r.Math, box, label.Size, look.attrs);
          }
        } else if (!r.Icon.empty()) {
          // The icon is a square of 1.1 times the font size, so starting 0.55 above mid centres it
          // on the line.
          extra += IconSvg(r.Icon, x, mid - 0.55 * label.Size, 1.1 * label.Size, icons);
        } else if (!r.Text.empty()) {
          body += "<tspan";
          xy(body, x, y);
          // x is the left edge of the run here, so the middle anchor of the text element has to be
          // overridden.
          body += " text-anchor=\"start\"";
          body += SpanStyle(r.Style & ~shared);
          body += '>';
          text(body, r.Text);
          body += "</tspan>";
        }
        // Empty runs advance x too, which keeps the later ones in step with the widths.
        x += r.Width;
      }
    } else if (line.empty()) {
      body += "<tspan";
      xy(body, cx, y);
      body += "> </tspan>";
    } else {
      bool first = true;
      for (const auto& r : line) {
        body += "<tspan";
        // Later runs carry no position and flow on from the first. With an x of its own a run
        // would start a new chunk and be centred by itself, on top of the others.
        if (first) xy(body, cx, y);
        first = false;
        if (int own = r.Style & ~shared) body += SpanStyle(own);
        body += '>';
        text(body, r.Text);
        body += "</tspan>";
      }
    }
    top += h;
  }
  std::string out;
  out.reserve(attrs.size() + body.size() + extra.size() + 96);
  out += "<text";
  out += TextStyle(attrs, shared);
  // Keeps the spaces at the edges of runs and the one that stands for an empty line.
  out += " text-anchor=\"middle\" xml:space=\"preserve\">";
  out += body;
  out += "</text>";
  out += extra;
  return out;
}

// Sets flags and clears none, so it can be called for one part after another. The order of names
// is the order SvgDocument expects: the radius, then the three weights.
void usedVars(std::string_view content, bool used[4]) {
  static constexpr std::string_view names[4] = {"r", "tw", "hw", "w"};
  size_t p = 0;
  while ((p = content.find("var(--_", p)) != std::string_view::npos) {
    p += 7;
    std::string_view rest = content.substr(p);
    for (int i = 0; i < 4; ++i) {
      // The closing parenthesis is required, so that a longer name starting with r or w does not
      // count. The length test keeps that byte in range.
      if (rest.size() > names[i].size() && rest.substr(0, names[i].size()) == names[i] &&
          rest[names[i].size()] == ')') {
        used[i] = true;
        break;
      }
    }
  }
}

namespace {

// A font list goes into the style only if SafeFamilies accepts it; an empty or refused one gives
// the fallback.
std::string families(const std::string& v, const char* fallback) {
  return !v.empty() && types::SafeFamilies(v) ? v : fallback;
}

}  // namespace

// Writes the root element with its sizes, variables and fonts, then the accessible title and
// description, then the parts in order. kind is written as it is into two attributes, so it must
// need no escaping.
std::string SvgDocument(std::string_view kind, double width, double height, double fontSize,
                        const types::RenderOptions& options, const Accessible& acc,
                        const std::vector<std::string>& parts) {
  // The prefix makes up the ids of title and desc, so drawings that share a page need different
  // ones to keep their labels apart.
  std::string prefix = Esc(types::Or(options.IDPrefix, "orvy"));
  std::string head, aria;
  if (!acc.AccTitle.empty()) {
    head += "<title id=\"" + prefix + "-title\">" + EscText(acc.AccTitle) + "</title>";
    aria += " aria-labelledby=\"" + prefix + "-title\"";
  }
  if (!acc.AccDescr.empty()) {
    head += "<desc id=\"" + prefix + "-desc\">" + EscText(acc.AccDescr) + "</desc>";
    aria += " aria-describedby=\"" + prefix + "-desc\"";
  }
  std::string fit = types::Or(options.Responsive, true) ? "max-width:100%;height:auto;" : "";
  bool used[4] = {false, false, false, false};
  bool split = false;
  size_t total = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    usedVars(parts[i], used);
    total += parts[i].size();
    // A reference may run across two parts, as in "var(--_" and "r)", and a scan by parts misses
    // it. Any break inside one leaves a byte of this set at the end of a part; if such a byte is
    // seen, the joined text is scanned too. A false alarm costs just that scan.
    if (i + 1 < parts.size() && !parts[i].empty() &&
        std::string_view("var(-_thw").find(parts[i].back()) != std::string_view::npos) {
      split = true;
    }
  }
  if (split) {
    std::string all;
    all.reserve(total);
    WriteStrings(all, parts);
    usedVars(all, used);
  }
  std::string b;
  b.reserve(head.size() + aria.size() + 1024 + total);
  b += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"orvy orvy-";
  b += kind;
  b += "\" viewBox=\"0 0 ";
  writeJSNum(b, width);
  b += ' ';
  writeJSNum(b, height);
  b += "\" width=\"";
  writeJSNum(b, width);
  b += "\" height=\"";
  writeJSNum(b, height);
  b += "\" style=\"";
  b += fit;
  // The next declaration follows directly, so a theme style that is not empty has to end in a
  // semicolon.
  b += Esc(types::Style(options.Theme));
  // Each private variable takes the page's --orvy- variable if that is set, else the colour given
  // here.
  b += "--_bg:var(--orvy-bg,#fff);--_fg:var(--orvy-fg,#1f1f1f);--_m:var(--orvy-muted,#6e6e6e);"
       "--_l:var(--orvy-line,#1f1f1f);--_s:var(--orvy-surface,#f3f3f3);--_a:var(--orvy-surface-alt,#e6e6e6);"
       "--_b:var(--orvy-border,#8a8a8a);--_c:var(--orvy-accent,#5b7bd5);color:var(--_fg)";
  if (used[0]) b += ";--_r:var(--orvy-radius,4px)";
  static constexpr std::pair<const char*, const char*> weights[3] = {{"tw", "title"}, {"hw", "heading"}, {"w", "bold"}};
  for (int i = 0; i < 3; ++i) {
    // Index 0 is the radius, so the weights start at 1.
    if (!used[i + 1]) continue;
    b += ";--_";
    b += weights[i].first;
    b += ":var(--orvy-";
    b += weights[i].second;
    b += "-weight,bold)";
  }
  b += ";--_fm:var(--orvy-font-mono,";
  b += Esc(families(options.FontFamilyMono, "monospace"));
  b += ");font:";
  writeJSNum(b, fontSize);
  // font-family has to come after the font shorthand, which sets the family as well and would undo
  // it.
  b += "px sans-serif;letter-spacing:normal;word-spacing:normal;text-transform:none;direction:ltr;"
       "font-family:var(--orvy-font,";
  b += Esc(families(options.FontFamily, "sans-serif"));
  b += ")\" fill=\"var(--_fg)\" role=\"graphics-document document\" aria-roledescription=\"";
  b += kind;
  b += "\"";
  b += aria;
  b += ">";
  b += head;
  WriteStrings(b, parts);
  b += "</svg>";
  return b;
}

}  // namespace quilan::svg

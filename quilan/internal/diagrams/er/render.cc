#include "quilan/internal/diagrams/er/render.h"

#include "quilan/internal/svg/writer.h"

namespace quilan::diagrams::er {

std::string textLeft(const text::Label& label, double x, double y, std::string_view attrs,
                     const text::IconResolver& icons, int mono) {
  if (label.Lines.empty()) return "";
  if (label.Lines.size() == 1 && label.Lines[0].size() == 1) {
    const text::Span& s = label.Lines[0][0];
    if (s.Icon.empty() && !s.Math && s.Style == mono &&
        (mono == 0 || s.Text.find("  ") == std::string::npos)) {
      return "<text" + svg::TextStyle(attrs, mono) + " x=\"" + svg::Num(x) + "\" y=\"" + svg::Num(y) + "\">" +
             svg::Esc(s.Text) + "</text>";
    }
  }
  auto [shared, anyText] = svg::SharedStyle(label);
  double shift = 0.35 * label.Size;
  double top = y - shift - 0.5 * label.LineHeight;
  std::string body, extra;
  double before = 0;
  for (size_t i = 0; i < label.Lines.size(); i++) {
    const auto& line = label.Lines[i];
    double hi = label.Heights ? (*label.Heights)[i] : label.LineHeight;
    double middle = label.Heights ? top + before + hi / 2 : top + (static_cast<double>(i) + 0.5) * label.LineHeight;
    before += hi;
    double baseline = middle + shift;
    double width = i < label.Widths.size() ? label.Widths[i] : 0;
    bool hasMath = false, hasIcon = false;
    for (const auto& s : line) {
      hasMath = hasMath || s.Math;
      hasIcon = hasIcon || !s.Icon.empty();
    }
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
        if (hasIcon || !placed) position = " x=\"" + svg::Num(cursor) + "\" y=\"" + svg::Num(baseline) + "\"";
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

}  // namespace quilan::diagrams::er

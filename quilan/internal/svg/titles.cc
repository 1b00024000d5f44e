/*
 * Puts a title over a finished drawing and works out widths when MaxWidth limits the picture.
 * FitWidth, TurnToFit and Tighten take the drawing as a callback, call it once in its natural
 * form, and call it again only if that result is too wide.
 */
#include "quilan/internal/svg/titles.h"

#include <algorithm>
#include <cmath>

#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

// An unset, zero or negative MaxWidth counts as no limit.
bool limited(const types::RenderOptions& o) { return o.MaxWidth && *o.MaxWidth > 0; }

}  // namespace

text::Label TitleLabel(std::string_view title, const std::shared_ptr<const text::TextMeasurer>& m, double size,
                       double maxWidth) {
  auto plain = text::WithoutMath(m ? m : text::MetricsMeasurer());
  return text::LayoutLabel(title, false, *plain, size, maxWidth, text::Bold);
}

Titled WithTitle(std::string_view title, const std::shared_ptr<const text::TextMeasurer>& m, double size, double pad,
                 double width, double height, std::vector<std::string> content) {
  text::Label label = TitleLabel(title, m, size, 4000);
  // A title that takes no height leaves size and content as they came.
  if (label.Height == 0) return {width, height, std::move(content)};
  // A title 300 wide with pad 8 needs 316, so a drawing 200 wide moves right by (316 - 200) / 2 =
  // 58.
  double full = std::max(width, std::ceil(label.Width + 2 * pad));
  std::string head = LabelSvg(label, full / 2, pad + label.Height / 2,
                              " class=\"orvy-title\" font-weight=\"var(--_tw)\"", nullptr);
  // The group opened here is closed by the last piece of Content, so the pieces must stay together
  // and in order.
  head += "<g transform=\"translate(" + Num((full - width) / 2) + "," + Num(label.Height + 12) + ")\">";
  Titled t;
  t.Width = full;
  t.Height = std::ceil(height + label.Height + 12);
  t.Content.reserve(content.size() + 2);
  t.Content.push_back(std::move(head));
  for (auto& c : content) t.Content.push_back(std::move(c));
  t.Content.push_back("</g>");
  return t;
}

double TitleRoom(const types::RenderOptions& o) {
  if (!limited(o)) return 4000;
  return std::max(80.0, *o.MaxWidth - 2 * types::Or(o.Padding, 8.0));
}

double CapWidth(const types::RenderOptions& o, double natural, double least, double around) {
  if (!limited(o)) return natural;
  // Keeps the floor from widening a drawing: natural 150 with least 200 stays 150.
  least = std::min(least, natural);
  return std::max(least, std::min(natural, *o.MaxWidth - around));
}

types::Rendered FitWidth(const types::RenderOptions& o, double natural, double least, const SizedFn& draw) {
  types::Rendered r = draw(natural, false);
  if (!limited(o) || r.Width <= *o.MaxWidth) return r;
  least = std::min(least, natural);
  r = draw(natural, true);
  for (int i = 0; i < 3 && r.Width > *o.MaxWidth && natural > least; ++i) {
    // Takes the excess off the natural width: a result of 1000 against a limit of 500 turns 2000
    // into 1500. After three such steps the last drawing is returned even if it is still too wide.
    natural = std::max(least, natural - (r.Width - *o.MaxWidth));
    r = draw(natural, true);
  }
  return r;
}

types::Rendered TurnToFit(const types::RenderOptions& o, const FlagFn& draw) {
  types::Rendered r = draw(false);
  if (!types::Or(o.AutoDirection, true) || !limited(o) || r.Width <= *o.MaxWidth) return r;
  double bp = o.DirectionBreakpoint && *o.DirectionBreakpoint > 0 ? *o.DirectionBreakpoint : 640;
  // Turning is for narrow limits alone; at or above the breakpoint the wide drawing stays.
  if (*o.MaxWidth >= bp) return r;
  types::Rendered t = draw(true);
  // On equal widths the unturned drawing wins.
  return t.Width < r.Width ? t : r;
}

types::Rendered Tighten(const types::RenderOptions& o, const FlagFn& draw) {
  types::Rendered r = draw(false);
  if (!limited(o) || r.Width <= *o.MaxWidth) return r;
  types::Rendered t = draw(true);
  return t.Width < r.Width ? t : r;
}

}  // namespace quilan::svg

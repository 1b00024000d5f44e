/*
 * Reads the font size, padding and text measurer out of the render options and replaces unusable
 * values, so that layout code can compute with them unchecked.
 */
#include "quilan/internal/diagrams/common/sizing.h"

#include <cmath>

namespace quilan::diagrams::common {

namespace {

// Shares ownership of the host's measurer, which therefore lives as long as the wrapper.
class saneMeasurer final : public text::TextMeasurer {
 public:
  explicit saneMeasurer(std::shared_ptr<const text::TextMeasurer> base) : base_(std::move(base)) {}
  double Width(std::string_view text, double size, int style) const override {
    double w = base_->Width(text, size, style);
    return std::isfinite(w) && w > 0 ? w : 0;
  }

 private:
  std::shared_ptr<const text::TextMeasurer> base_;
};

}  // namespace

double FontSizeOf(const types::RenderOptions& o) {
  return o.FontSize && std::isfinite(*o.FontSize) && *o.FontSize > 0 ? *o.FontSize : 16;
}

double PaddingOf(const types::RenderOptions& o) {
  // Zero is a valid padding, unlike a zero font size.
  return o.Padding && std::isfinite(*o.Padding) && *o.Padding >= 0 ? *o.Padding : 8;
}

std::shared_ptr<const text::TextMeasurer> MeasurerOf(const types::RenderOptions& o) {
  if (!o.Measurer) return text::MetricsMeasurer();
  return std::make_shared<saneMeasurer>(o.Measurer);
}

std::shared_ptr<const text::TextMeasurer> HostedMeasurerOf(const types::RenderOptions& o) {
  // The widths are cleaned first, beneath the layer that adds icons and math.
  return text::NewHostedMeasurer(MeasurerOf(o), o.Icons, o.Math);
}

}  // namespace quilan::diagrams::common

// Label markup from diagram source: any text typesets, with or without markdown and wrapping,
// into lines whose widths add up to what was measured.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quilan/internal/text/entities.h"
#include "quilan/internal/text/label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quilan::text;
  DecodeEntities(text);
  auto hosted = NewHostedMeasurer(
      MetricsMeasurer(), [](std::string_view name) { return name.size() % 2 ? std::string("<g/>") : ""; },
      [](std::string_view tex, double) -> std::optional<MathMarkup> {
        if (tex.size() % 3 == 0) return std::nullopt;
        return MathMarkup{"<svg/>", false, static_cast<double>(tex.size()), 12};
      });
  for (bool md : {false, true}) {
    for (double max : {1e300, 80.0}) {
      Label l = LayoutLabel(text, md, *hosted, 16, max, 0);
      if (l.Lines.size() != l.Widths.size()) std::abort();
      for (size_t i = 0; i < l.Lines.size(); ++i) {
        double sum = 0;
        for (const auto& s : l.Lines[i]) sum += s.Width;
        if (std::fabs(sum - l.Widths[i]) > 1e-6 * (1 + sum)) std::abort();
      }
      l.Plain();
    }
  }
  return 0;
}

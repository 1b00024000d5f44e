#pragma once

// The pie chart: "pie", an optional "showData", then titles and quoted labels with values;
// drawn as a pie or a donut with percentages, a legend and the title.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/diagrams/common/tokens.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::pie {

struct PieSection {
  std::string label;
  double value = 0;
};

struct PieAst {
  bool showData = false;
  std::string title;
  std::string accTitle;
  std::string accDescr;
  std::vector<PieSection> sections;
};

struct PieModel {
  std::string title;
  std::string accTitle;
  std::string accDescr;
  bool showData = false;
  std::vector<std::string> labels;  // distinct, in order of first appearance
  std::map<std::string, double, std::less<>> values;
};

inline constexpr double RADIUS = 120;
inline constexpr double ROW = 26;
inline constexpr double GAP = 32;
inline constexpr double OUTSIDE = 28;

enum { T_showData, T_pie, T_colon, T_number, T_accDescr, T_accTitle, T_title, T_string, T_newline };
extern const common::TokenList& PIE_TOKENS;

// The scanner of one tokenizing run; it remembers the digit run it scanned last.
struct numberScanner {
  int from = -1, end = -1, fraction = -1;
  int scan(std::string_view src, int p);
};
common::Scanner newNumberScanner();

PieAst parsePie(std::string_view src);
PieModel buildPie(const PieAst& ast, std::string_view title);
std::string joinLines(std::string_view text);

std::string point(double angle, double r);
std::string ring(double r, std::string_view sweep);
std::string slice(double start, double end, double outer, double inner);
types::Rendered draw(const PieModel& m, const types::ConfigMap& config, const types::RenderOptions& o, double radius,
                     bool tight);

std::any Parse(std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title, int,
               const types::ParseLimits& limits);
types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options);

// Fills the registry's "pie" record.
void Register();

}  // namespace quilan::diagrams::pie

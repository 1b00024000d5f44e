#pragma once

// Label typesetting: raw label text of a diagram (line breaks, a few inline HTML tags,
// markdown emphasis, character references, icon references and $$math$$) becomes lines of
// styled runs with their widths, wrapped to a width where the text allows a break.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilan::text {

// Style bits of a run.
inline constexpr int Bold = 1;
inline constexpr int Italic = 2;
inline constexpr int Mono = 4;
inline constexpr int Sub = 8;
inline constexpr int Sup = 16;
inline constexpr int Underline = 32;

// The private-use code points that stand for formulas while a label is parsed.
inline constexpr char32_t MARK = 0xE000;
inline constexpr int MAX_MARKS = 6400;

// Typeset math supplied by the host.
struct MathMarkup {
  std::string Markup;
  bool HTML = false;  // HTML rather than SVG
  double Width = 0;
  double Height = 0;
};

// One run of a line: text, an icon or a formula.
struct Span {
  std::string Text;
  int Style = 0;
  std::string Icon;
  std::shared_ptr<const MathMarkup> Math;
  double Width = 0;

  bool IsText() const { return Icon.empty() && !Math; }
};

struct Label {
  std::vector<std::vector<Span>> Lines;
  std::vector<double> Widths;
  double Width = 0;
  double Height = 0;
  double Size = 0;
  double LineHeight = 0;
  std::optional<std::vector<double>> Heights;  // set only when math makes a line taller

  // One plain text per line; subscripts and superscripts become their Unicode forms.
  std::vector<std::string> Plain() const;
};

inline const Label EMPTY{};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The advance width of the text at the font size in the style.
  virtual double Width(std::string_view text, double size, int style) const = 0;
};

using IconResolver = std::function<std::string(std::string_view name)>;
// A formula's markup, or nothing when the host cannot typeset it.
using MathResolver = std::function<std::optional<MathMarkup>(std::string_view tex, double size)>;

// The built-in measurer: Helvetica's metrics, the same on every machine.
const std::shared_ptr<const TextMeasurer>& MetricsMeasurer();

// A measurer that measures with base and adds the host's icons and math, with caches. One
// rendering on one thread uses it; either resolver may be empty.
std::shared_ptr<const TextMeasurer> NewHostedMeasurer(std::shared_ptr<const TextMeasurer> base,
                                                      IconResolver icons, MathResolver math);
// The measurer without its math, for titles (which never hold math).
std::shared_ptr<const TextMeasurer> WithoutMath(const std::shared_ptr<const TextMeasurer>& m);
// The icon's markup through a hosted measurer's resolver, cached; empty otherwise.
std::string IconMarkup(const TextMeasurer& m, std::string_view name);

// Typesets raw at size, wrapping lines wider than maxWidth (infinity for none); base styles
// the whole label; markdown switches on emphasis markers and CR line ends.
Label LayoutLabel(std::string_view raw, bool markdown, const TextMeasurer& measurer, double size,
                  double maxWidth, int base);
// The label with per-line heights recomputed from its formulas.
Label WithHeights(Label label);
Label LabelLine(const Label& label, size_t i);
double LineMiddle(const Label& label, size_t i);
bool HasMath(const std::vector<Span>& line);
// The end of the line-break piece of s that starts at p (the pieces wrapping breaks between).
size_t NextPiece(std::string_view s, size_t p);

}  // namespace quilan::text

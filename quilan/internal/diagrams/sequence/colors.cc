// A box heading's leading colour and its title. The colour test is self-contained so that
// the heading's split does not depend on what some renderer would accept.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/svg/patterns.h"

namespace quilan::diagrams::sequence {

namespace {

// The match runs through the opening parenthesis, so its length tells splitBox where the arguments
// start. The names match in lower case only, and space before the parenthesis is let through here
// although isFunction, which compares the exact name, then rejects it.
const lazyre::Regexp reBoxFunction("^(?:rgba?|hsla?)[" QUILAN_SVG_WS "]*\\(");
const lazyre::Regexp reLineTerminator("[\\r\\x{2028}\\x{2029}]");
const lazyre::Regexp reWord("^\\w*");
const lazyre::Regexp reTerm("(?i)^[+-]?(?:\\d+(?:\\.\\d+)?|\\.\\d+)(?:e[+-]?\\d+)?(%|deg|grad|rad|turn)?$");
const lazyre::Regexp reSpaces("[" QUILAN_SVG_WS "]+");

const std::unordered_set<std::string_view>& keywords() {
  static const std::unordered_set<std::string_view> set = {
#include "quilan/internal/diagrams/sequence/colors_data.inc"
      "transparent", "currentcolor", "inherit", "initial", "unset", "revert",
      // system colours
      "accentcolor", "accentcolortext", "activetext", "buttonborder", "buttonface", "buttontext", "canvas",
      "canvastext", "field", "fieldtext", "graytext", "highlight", "highlighttext", "linktext", "mark", "marktext",
      "selecteditem", "selecteditemtext", "visitedtext",
      // deprecated system colours
      "activeborder", "activecaption", "appworkspace", "background", "buttonhighlight", "buttonshadow",
      "captiontext", "inactiveborder", "inactivecaption", "inactivecaptiontext", "infobackground", "infotext",
      "menu", "menutext", "scrollbar", "threeddarkshadow", "threedface", "threedhighlight", "threedlightshadow",
      "threedshadow", "window", "windowframe", "windowtext"};
  return set;
}

enum Kind { kInvalid, kNumber, kPercent, kAngle, kNone };

// Sorts one argument by its unit: "50%" gives kPercent, "120deg" kAngle, "0.5" kNumber, and "12px"
// or an empty string kInvalid. Magnitude is not checked, so "999" is as good a number as "9".
Kind kind(std::string_view term) {
  std::string lower(term);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "none") return kNone;
  auto m = reTerm.FindStringSubmatch(term);
  if (!m) return kInvalid;
  std::string unit((*m)[1]);
  std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
  if (unit.empty()) return kNumber;
  return unit == "%" ? kPercent : kAngle;
}

// The loop runs one step past the end so that the last piece is pushed too. Empty pieces are kept:
// "1,,2" gives three, and the empty one later fails in kind.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool isFunction(std::string_view color) {
  bool hsl = color.starts_with("hsl");
  size_t open = color.find('(');
  std::string_view fn = color.substr(0, open);
  if (fn != "rgb" && fn != "rgba" && fn != "hsl" && fn != "hsla") return false;
  if (js::Len(color) > 120) return false;
  size_t close = color.find(')');
  // The first closing parenthesis must be the last character, which rules out trailing text as
  // well as nested calls such as "rgb(calc(1), 2, 3)".
  if (close != color.size() - 1) return false;
  std::string_view inner = js::Trim(color.substr(open + 1, close - open - 1));
  std::vector<std::string_view> parts;
  std::optional<std::string_view> alpha;
  // A single comma selects the comma form for the whole argument list; otherwise spaces separate
  // the channels and a slash sets off the alpha. Mixing them fails: "1, 2, 3 / 0.5" leaves "3 /
  // 0.5" as one term, which kind calls invalid.
  bool commas = inner.find(',') != std::string_view::npos;
  if (!commas) {
    auto pieces = splitOn(inner, '/');
    if (pieces.size() > 2) return false;
    for (std::string_view s : reSpaces.Split(js::Trim(pieces[0]), -1)) parts.push_back(s);
    if (pieces.size() == 2) alpha = js::Trim(pieces[1]);
  } else {
    for (std::string_view s : splitOn(inner, ',')) parts.push_back(js::Trim(s));
    if (parts.size() == 4) {
      alpha = parts[3];
      parts.pop_back();
    }
  }
  if (parts.size() != 3) return false;
  if (alpha) {
    Kind a = kind(*alpha);
    if (!(a == kNumber || a == kPercent || (!commas && a == kNone))) return false;
  }
  Kind k1 = kind(parts[0]), k2 = kind(parts[1]), k3 = kind(parts[2]);
  if (commas) {
    if (hsl) return (k1 == kNumber || k1 == kAngle) && k2 == kPercent && k3 == kPercent;
    // In the comma form the three channels must agree, so "10%, 20, 30" is refused, while the
    // space form below accepts "10% 20 none".
    return (k1 == kNumber && k2 == kNumber && k3 == kNumber) || (k1 == kPercent && k2 == kPercent && k3 == kPercent);
  }
  auto plain = [](Kind k) { return k == kNumber || k == kNone || k == kPercent; };
  bool first = hsl ? (k1 == kNumber || k1 == kNone || k1 == kAngle) : plain(k1);
  return first && plain(k2) && plain(k3);
}

struct Split {
  std::string_view color, title;
  bool ok = false;
};

// Cuts a heading into views of the caller's string, which must outlive the result. A line
// terminator in the tested text leaves ok false, and ParseBoxData then yields a transparent box
// without a title.
Split splitBox(std::string_view str) {
  std::string_view f = reBoxFunction.FindString(str);
  size_t a = f.size();
  if (a > 0) {
    size_t close = str.rfind(')');
    if (close != std::string_view::npos && close >= a) {
      if (reLineTerminator.MatchString(str.substr(a))) return {};
      return {str.substr(0, close + 1), str.substr(close + 1), true};
    }
  }
  if (reLineTerminator.MatchString(str)) return {};
  std::string_view w = reWord.FindString(str);
  return {w, str.substr(w.size()), true};
}

}  // namespace

bool isCssColor(std::string_view color) {
  if (color.find('(') != std::string_view::npos) return isFunction(color);
  std::string lower(color);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return keywords().contains(lower);
}

// Splits off a leading colour and checks it. "canvas Front end" gives colour "canvas" and title
// "Front end". When the candidate is no colour, the split is dropped and the whole trimmed heading
// becomes the title of a transparent box, so no word of it is lost.
SeqBoxData ParseBoxData(std::string_view str) {
  Split s = splitBox(str);
  std::string_view colorPart = s.ok ? js::Trim(s.color) : std::string_view{};
  std::string color = colorPart.empty() ? "transparent" : std::string(colorPart);
  std::optional<std::string> title;
  if (s.ok && !js::Trim(s.title).empty()) title = std::string(js::Trim(s.title));
  if (!isCssColor(color)) {
    title = std::string(js::Trim(str));
    color = "transparent";
  }
  SeqBoxData d;
  d.Color = color;
  if (title) {
    SeqText w = extractWrap(*title);
    d.Wrap = w.Wrap;
    if (!w.Text.empty()) d.Text = w.Text;
  }
  return d;
}

}  // namespace quilan::diagrams::sequence

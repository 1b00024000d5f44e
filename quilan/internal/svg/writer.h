#pragma once

// SVG as text: XML escaping, the one number format of coordinates, typeset labels and the
// root element of a drawing. The same input always gives the same bytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilan/internal/text/label.h"
#include "quilan/internal/types/types.h"

namespace quilan::svg {

struct Accessible {
  std::string AccTitle;
  std::string AccDescr;
};

// How a formula is drawn in a label with given attributes.
struct mathLook {
  std::string attrs;
  bool haloed = false;
  std::string halo;
};

// Safe for attribute values and character data: & < > " escaped, controls (but tab, LF,
// CR) and U+FFFE, U+FFFF dropped; everything else, invalid UTF-8 included, copied.
std::string Esc(std::string_view s);
// Esc of the text with its character references decoded.
std::string EscText(std::string_view s);
bool InvalidXML(std::string_view s);
bool needsEsc(std::string_view s);

// Rounded to hundredths, shortest form: 1.5, -2.25, 0.13.
std::string Num(double v);
void AppendNum(std::string& buf, double v);
inline void WriteNum(std::string& b, double v) { AppendNum(b, v); }
void appendHundredths(std::string& buf, double n);
void writeJSNum(std::string& b, double v);
void WriteStrings(std::string& b, const std::vector<std::string>& parts);

std::string LabelSvg(const text::Label& label, double cx, double cy, std::string_view attrs,
                     const text::IconResolver& icons);
std::string TextStyle(std::string_view attrs, int shared);
// The style bits every text run shares, and whether there is a text run.
std::pair<int, bool> SharedStyle(const text::Label& label);
std::string SpanStyle(int style);
mathLook lookOfMath(std::string_view attrs);
std::string mathSvg(const text::MathMarkup& m, std::string_view box, double size, std::string_view attrs);

std::string SvgDocument(std::string_view kind, double width, double height, double fontSize,
                        const types::RenderOptions& options, const Accessible& acc,
                        const std::vector<std::string>& parts);
// Marks "r", "tw", "hw", "w" as referenced through var(--_NAME).
void usedVars(std::string_view content, bool used[4]);

}  // namespace quilan::svg

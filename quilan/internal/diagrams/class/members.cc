/*
 * Splits the text of a class member into visibility, name, parameters, return type and classifier,
 * and builds its display text and CSS. NewClassMember tries the method form first when asked for a
 * method and falls back to the attribute form if that fails.
 */
#include <string>

#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::classdia {

namespace {

// The length of the line end at q (line feed, carriage return, U+2028, U+2029), or 0.
int lineEndAt(std::string_view s, size_t q) {
  if (q >= s.size()) return 0;
  if (s[q] == '\n' || s[q] == '\r') return 1;
  if (s[q] == '\xE2' && q + 2 < s.size() && s[q + 1] == '\x80' && (s[q + 2] == '\xA8' || s[q + 2] == '\xA9')) return 3;
  return 0;
}

size_t nextLineEnd(std::string_view s, size_t q) {
  while (q < s.size() && lineEndAt(s, q) == 0) q++;
  return q;
}

bool isVisibility(char c) { return c == '+' || c == '-' || c == '#' || c == '~'; }

}  // namespace

// Uses the first line that has a ")" with a "(" before it and at least one character before that.
// "+add(int a) bool$" gives visibility "+", ID "add", parameters "int a", return type "bool" and
// classifier "$". Without such a line it changes only MemberType and returns false.
bool ClassMember::parseMethod(std::string_view input) {
  size_t a = 0;
  while (true) {
    size_t e = nextLineEnd(input, a);
    std::string_view line = input.substr(a, e - a);
    size_t close = line.rfind(')');
    size_t open = close == std::string_view::npos || close == 0 ? std::string_view::npos : line.rfind('(', close - 1);
    if (close != std::string_view::npos && close > 0 && open != std::string_view::npos && open > 0) {
      // The offsets were relative to the line; from here on they index input.
      open += a;
      close += a;
      size_t nameStart = a;
      // The sign counts as visibility only if a name follows it; in "+()" it stays as the ID.
      if (isVisibility(input[a]) && open > a + 1) {
        Visibility = std::string(1, input[a]);
        nameStart = a + 1;
      }
      ID = std::string(input.substr(nameStart, open - nameStart));
      Parameters = std::string(js::Trim(input.substr(open + 1, close - open - 1)));
      size_t f = close + 1;
      std::string classifier;
      if (f < input.size()) {
        char ch = input[f];
        if (ch == '$' || ch == '*') {
          classifier = std::string(1, ch);
          f++;
        } else if (util::IsSpace(util::CodeAt(input, static_cast<int>(f)))) {
          f += util::SizeAt(input, static_cast<int>(f));
        }
      }
      f = std::min(f, input.size());
      ReturnType = std::string(js::Trim(input.substr(f, nextLineEnd(input, f) - f)));
      // A classifier directly after ")" wins; only without one is the end of the return type
      // checked.
      if (classifier.empty() && !ReturnType.empty() && (ReturnType.back() == '$' || ReturnType.back() == '*')) {
        classifier = std::string(1, ReturnType.back());
        ReturnType.pop_back();
      }
      Classifier = classifier;
      return true;
    }
    if (e >= input.size()) break;
    a = e + lineEndAt(input, e);
  }
  MemberType = "attribute";
  return false;
}

void ClassMember::parseAttribute(std::string_view input) {
  size_t from = 0, to = input.size();
  if (!input.empty() && (input[0] == '#' || input[0] == '+' || input[0] == '~' || input[0] == '-')) {
    Visibility = std::string(1, input[0]);
    from = 1;
  }
  if (!input.empty() && (input.back() == '$' || input.back() == '*')) {
    Classifier = std::string(1, input.back());
    to = input.size() - 1;
  }
  // Input of a single sign, such as "+" or "*", leaves nothing between the bounds and gives an
  // empty ID.
  ID = from < to ? std::string(input.substr(from, to - from)) : "";
}

std::shared_ptr<ClassMember> NewClassMember(std::string_view input, std::string_view memberType) {
  auto m = std::make_shared<ClassMember>();
  m->MemberType = std::string(memberType);
  // A failed parseMethod has not set any of the fields parseAttribute fills, so the fallback can
  // run on the same object.
  if (memberType != "method" || !m->parseMethod(input)) m->parseAttribute(input);
  // Leading spaces shrink to one instead of vanishing, so "+  int x" displays as "+ int x".
  if (!m->ID.empty() && m->ID[0] == ' ') {
    m->ID = " " + std::string(js::Trim(m->ID));
  } else {
    m->ID = std::string(js::Trim(m->ID));
  }
  return m;
}

// Returns the text and its CSS: "$" underlines, "*" sets italics. The final trim removes the kept
// leading space when no visibility sign precedes it.
std::pair<std::string, std::string> ClassMember::GetDisplayDetails() const {
  std::string text = Visibility + util::ParseGenericTypes(ID);
  if (MemberType == "method") {
    text += "(" + util::ParseGenericTypes(js::Trim(Parameters)) + ")";
    if (!ReturnType.empty()) text += " : " + util::ParseGenericTypes(ReturnType);
  }
  std::string css;
  if (Classifier == "$") {
    css = "text-decoration:underline;";
  } else if (Classifier == "*") {
    css = "font-style:italic;";
  }
  return {std::string(js::Trim(text)), css};
}

}  // namespace quilan::diagrams::classdia

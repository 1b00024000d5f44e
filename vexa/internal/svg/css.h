#pragma once

// Style sheets with simple selectors (tag, classes, identifier) and the cascade that gives
// every element its declarations: presentation attributes, matching rules by specificity
// and order, then the style attribute.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/internal/svg/dom.h"

namespace vexa::svg {

// Rules past this many are dropped.
inline constexpr size_t kMaxRules = 4096;
// Work of one cascade: selector tests, and declarations copied from rules to elements. Many
// rules that match many elements would otherwise multiply (4096 x 262,144); past either
// cap, rules stop applying while presentation and style attributes still do.
inline constexpr size_t kMaxMatchTests = size_t{1} << 24;
inline constexpr size_t kMaxRuleDecls = size_t{1} << 21;

struct selector {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  int spec = 0;
  bool operator==(const selector&) const = default;
};

struct rule {
  selector sel;
  std::shared_ptr<const std::vector<decl>> decls;  // shared by the members of a group
};

void cascade(elem* root);
// Stops once it holds limit rules, so a hostile sheet never holds more than the cascade uses.
std::vector<rule> parseCSS(std::string_view s, size_t limit = kMaxRules);
std::string stripComments(std::string_view s);
std::pair<selector, bool> parseSelector(std::string_view s);
std::vector<decl> parseDecls(std::string_view s);
bool match(const selector& sel, const elem& e);

}  // namespace vexa::svg

#pragma once

// Filter lists in the Adblock-Plus syntax turned into WebKit content-blocker rules. Only what
// WebKit can express is taken: URL blocking with domain, party, type and case options,
// exceptions, important filters and element hiding by plain CSS selectors. The rest is
// skipped and counted. Pure text to text: no I/O.

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace dravo::adblock {

struct Trigger {
  std::string URLFilter{};
  bool CaseSensitive = false;
  std::vector<std::string> IfDomain{};
  std::vector<std::string> UnlessDomain{};
  std::vector<std::string> IfTopURL{};
  std::vector<std::string> ResourceType{};
  std::vector<std::string> LoadType{};
  std::vector<std::string> LoadContext{};

  bool operator==(const Trigger&) const = default;
};

struct Action {
  std::string Type;      // "block", "css-display-none" or "ignore-previous-rules"
  std::string Selector;  // the selectors of "css-display-none"

  bool operator==(const Action&) const = default;
};

struct Rule {
  Trigger trigger;
  Action action;

  bool operator==(const Rule&) const = default;
};

BASE_JSON_FIELDS(Trigger, (URLFilter, "url-filter"), (CaseSensitive, "url-filter-is-case-sensitive", omitempty),
                 (IfDomain, "if-domain", omitempty), (UnlessDomain, "unless-domain", omitempty),
                 (IfTopURL, "if-top-url", omitempty), (ResourceType, "resource-type", omitempty),
                 (LoadType, "load-type", omitempty), (LoadContext, "load-context", omitempty))
BASE_JSON_FIELDS(Action, (Type, "type"), (Selector, "selector", omitempty))
BASE_JSON_FIELDS(Rule, (trigger, "trigger"), (action, "action"))

// WebKit refuses larger lists.
inline constexpr size_t kMaxRulesPerList = 50000;
// Selectors merged into one hiding rule.
inline constexpr size_t kMaxSelectorsPerRule = 100;

class Rules {
 public:
  std::vector<Rule> Block;      // blocking rules of ordinary filters
  std::vector<Rule> Hide;       // element hiding
  std::vector<Rule> Except;     // exceptions
  std::vector<Rule> Important;  // blocking rules of important filters

  // Converts one list's text and returns the number of filter lines skipped. Element hiding
  // is grouped within the one list.
  int Convert(std::string_view list);

  // The rules as JSON arrays, each at most kMaxRulesPerList long while the exceptions and
  // important rules are fewer; every array ends with all of those. None without rules.
  std::vector<std::string> Lists() const;
};

}  // namespace dravo::adblock

#pragma once

// Link rules (user expressions that turn terminal text into links), the URL scanner, and the
// accessors of [hints] and [links].

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/regex.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

struct LinkRuleSpec {
  std::string Regex;
  std::string URL;
  bool operator==(const LinkRuleSpec&) const = default;
};

using FirstByteTable = std::array<bool, 256>;

struct linkRule {
  std::shared_ptr<const base::Regex> re;
  std::string url;
  std::optional<FirstByteTable> first;
};

struct LinkRules {
  std::vector<linkRule> rules;
};

std::string NormalizeAlphabet(std::string_view alphabet);
base::Result<base::Regex> CompileLinkRule(const LinkRuleSpec& spec);
std::pair<std::optional<LinkRules>, std::vector<base::Error>> CompileLinkRules(
    const std::vector<LinkRuleSpec>& specs);
bool Empty(const std::optional<LinkRules>& rules);

// The bytes a match of the expression can start with, when that set is certain and ASCII.
std::optional<FirstByteTable> firstBytes(std::string_view expr);

// [start, end) byte ranges of the URLs of a line.
std::vector<std::pair<size_t, size_t>> URLs(std::string_view line);
size_t urlSchemeAt(std::string_view s, size_t i);
size_t urlEnd(std::string_view s, size_t i, size_t n);
bool isolated(std::string_view line, size_t start, size_t end, std::string_view extra);
std::string trimPath(std::string_view s);

bool OpenEnabled(const HintsConfig& h);
int64_t DimPercent(const HintsConfig& h);
std::string LabelAlphabet(const HintsConfig& h);
std::vector<LinkRuleSpec> Specs(const LinksConfig& l);

}  // namespace kelvo::config

namespace kelvo::config {

// One built-in hint pattern.
struct pattern {
  std::string kind;
  std::shared_ptr<const base::Regex> re;  // null when find is used
  std::function<std::vector<std::pair<size_t, size_t>>(std::string_view)> find;
  int group = 0;
  std::shared_ptr<const base::Regex> line;  // the whole line must match, when set
  std::function<bool(std::string_view line, size_t start, size_t end)> valid;
  std::function<std::string(std::string_view)> trim;
};

// The 16 built-in patterns, built once and shared read-only.
const std::vector<pattern>& builtinPatterns();

bool parseIPv4(std::string_view s);
bool parseIPv6(std::string_view s);

}  // namespace kelvo::config

#pragma once

// The agent row language of the rail: which pieces an agent's row draws, in what order, and
// how each piece is coloured, with rules that restyle a piece by its text or number.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/fields.h"

namespace kelvo::config {

extern const std::vector<std::string> SidebarAgentRowTokens;
extern const std::vector<std::string> SidebarAgentRowDefaultTokens;
extern const std::vector<std::string> sidebarTokenTests;

std::pair<std::string, bool> SidebarMetaTokenKey(std::string_view name);
bool sidebarKnownToken(std::string_view name);

struct SidebarTokenLook {
  std::string Fg;
  std::optional<bool> Bold, Dim;
  SidebarTokenLook Overlay(const SidebarTokenLook& over) const;
  bool Set() const { return !Fg.empty() || Bold || Dim; }
  bool operator==(const SidebarTokenLook&) const = default;
};

struct SidebarTokenRule {
  std::string Test;
  std::string Text;
  double Number = 0;
  bool IgnoreCase = false;
  SidebarTokenLook Look;
  bool Matches(std::string_view text, bool hasNumber, double number) const;
  bool operator==(const SidebarTokenRule&) const = default;
};

struct SidebarTokenStyle {
  SidebarTokenLook Base;
  std::vector<SidebarTokenRule> Rules;
  SidebarTokenLook Resolve(std::string_view text, bool hasNumber, double number) const;
  bool operator==(const SidebarTokenStyle&) const = default;
};

struct SidebarAgentRowSpec {
  std::vector<std::string> Tokens;
  std::optional<std::map<std::string, SidebarTokenStyle>> Styles;
  std::vector<std::string> Problems;
  std::string Fingerprint;

  bool Has(std::string_view token) const;
  SidebarTokenStyle Style(std::string_view token) const;
  int RuleCount() const;
  bool Custom() const;
};

SidebarAgentRowSpec DefaultSidebarAgentRow();
SidebarAgentRowSpec ParseSidebarAgentRow(const FreeTable& table);

}  // namespace kelvo::config

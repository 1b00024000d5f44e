/*
 * Turns the sidebar's text settings into plain structs of flags, numbers and durations. Each Parse
 * function returns its value and its complaints together, while the Check function for the same
 * option returns a Status instead.
 */
#pragma once

// Readers of [appearance.sidebar]: the two resolved rail edges, the subagent view and the
// checks the option registry runs on two subagent options. The section list reader lives in
// normalize.h.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "internal/config/normalize.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// Leaves out type, so a list that names no field, such as ",,", yields the other four.
inline constexpr std::string_view kDefaultSubagentFields = "mark,name,time,note";

struct SidebarEdgeResolved {
  bool Enabled = false;
  int64_t Width = 0;
  std::string Sections;
  SidebarCustomConfig Custom;
  bool operator==(const SidebarEdgeResolved&) const = default;
};
// (left, right)
std::pair<SidebarEdgeResolved, SidebarEdgeResolved> ResolveSidebarEdges(const SidebarConfig& s);

// Member order matters to positional initialisers: {false, false, true, false, false} selects Type
// alone.
struct SubagentFields {
  bool Mark = false, Name = false, Type = false, Time = false, Note = false;
  bool operator==(const SubagentFields&) const = default;
};
struct parsedSubagentFields {
  SubagentFields fields;
  std::vector<std::string> bad;
  bool none = false;
};
parsedSubagentFields ParseSubagentFields(std::string_view v);

// With hide false, ok tells two cases apart: off has ok true, unreadable text has ok false. A zero
// after with hide true is a real setting, written "0".
struct parsedSubagentHide {
  base::Duration after{};
  bool hide = false;
  bool ok = true;
};
parsedSubagentHide ParseSubagentHide(std::string_view v);

struct SidebarSubagentView {
  bool Rows = false, Tree = false;
  std::string Collapse;
  SubagentFields Fields;
  int64_t MaxRows = 0;
  bool Hide = false;
  base::Duration HideAfter{};
  // The match is exact and case counts, so an empty Collapse gives false.
  bool Collapsible() const { return Collapse == "expanded" || Collapse == "collapsed"; }
};
SidebarSubagentView ResolveSidebarSubagentView(const SidebarConfig& s, const SidebarEdgeConfig* edge);

base::Status CheckSubagentFields(std::string_view v);
base::Status CheckSubagentHide(std::string_view v);

std::string ResolvedTitle(const SidebarCustomConfig& c);
bool HasCommand(const SidebarCustomConfig& c);
std::string ResolvedTitle(const SidebarPaneConfig& p);
std::string CommandLine(const SidebarPaneConfig& p);

}  // namespace kelvo::config

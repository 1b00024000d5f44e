#pragma once

// The state keeper's helpers: names, saved layouts, pane records, the placement of new panes,
// the conversion between the daemon's split trees and layouts, the workspace list and the
// event subscription.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/dravo/client/arrange.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"
#include "internal/layout/bsp.h"
#include "internal/session/verb_client.h"

namespace dravo::client {

// The session name as the person sees it: empty for a generated name.
std::string userName(std::string_view name);
// "~" and "~/..." against the home folder; anything else unchanged.
std::string expandHome(std::string_view path, std::string_view home);
// The saved-layouts file.
std::string layoutsPath();

// Whether a terminal title has the form a shell prompt sets (user@machine:folder).
bool looksLikePrompt(std::string_view title);

// A pane at least this large is comfortable.
inline constexpr int kComfortCols = 46;
inline constexpr int kComfortRows = 12;

// Inserts leaf num, preferring a place next to leaf target.
void placeNew(layout::BSPTree& t, int num, int target, Rect bounds, int gap);
// A tree in which the run of dir splits around leaf num shares its space equally.
layout::BSPTree evenRun(const layout::BSPTree& t, int num, int dir);
// Where the pane sits in the tree, when it has a neighbour.
std::optional<floatSlot> slotOf(const sessionNode* root, const std::map<int, std::string>& leaves,
                                const std::string& pane);
// The pane ids under a node, sorted ascending.
std::vector<std::string> paneSet(const sessionNode* n, const std::map<int, std::string>& leaves);

// The daemon's tree as a layout of the shown panes.
proto::LayoutPtr fromTree(const sessionNode* n, const std::map<int, std::string>& leaves,
                          const std::set<std::string>& shown);
struct daemonTree {
  std::optional<sessionTreeRecord> tree;
  std::map<int, std::string> leaves;
};
daemonTree toTree(const proto::LayoutPtr& l, int scheme, double ratio);
// The "leaves" member of "set-layout-tree".
base::json::Object leafTable(const std::map<int, std::string>& leaves);

// One workspace of the rebuild's tally.
using workspaceTally = std::map<int, proto::Workspace>;
std::vector<proto::Workspace> workspaceList(workspaceTally tally, int shown, const treeInfo& ti);

// The theme options the app follows, in order.
const std::vector<std::string>& ThemeOptions();
// The event types of the state watch, in the order they are sent.
const std::vector<std::string>& watchTypes();
// Subscribes to the types, dropping those the daemon does not know.
base::Status subscribeKnown(VerbClient& vc, std::vector<std::string> types);
// The session-level value of an option.
std::optional<std::string> sessionOption(VerbClient& vc, const std::string& key);

}  // namespace dravo::client

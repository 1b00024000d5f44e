#pragma once

// The sidebar's groups and worktree order as places in the state's session list rather than
// copies, for the rows it keeps from frame to frame.

#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::app {

// The order of worktreeOrder as places in `in`, with nested[k] telling whether order[k] is a
// linked worktree placed under its main checkout.
struct worktreePlaces {
  std::vector<size_t> order;
  std::vector<bool> nested;
};
worktreePlaces worktreePlacesOf(const std::vector<const proto::Session*>& in,
                                const std::function<std::string(const proto::Session&)>& letter);

// A group of App::hostGroups with its sessions as places in a.st.Sessions.
struct groupPlaces {
  hostPtr host;
  proto::Project project;
  std::vector<size_t> at;
};
std::vector<groupPlaces> hostGroupPlaces(const App& a, const hostPtr& h);
std::string groupKey(const groupPlaces& g);

}  // namespace dravo::app

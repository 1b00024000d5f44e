#pragma once

// The changes panel's app methods "git.changes", "git.file" and "git.revert": files that
// differ from a base, one file's two versions, and putting a file back, in the worktree that
// holds a pane's folder on the app's own machine.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "internal/dravo/git/git.h"

namespace dravo::client {

// What the git methods need of the state keeper: nullopt when the id names no known pane
// or session, else the pane's folder in the last built state (empty when it has none).
using PaneFolderFn = std::function<std::optional<std::string>(std::string_view id)>;

// Refuses on a client of another machine (host not empty) before reading the parameters.
base::Result<base::json::Raw> gitDispatch(std::string_view host, const PaneFolderFn& folder,
                                          std::string_view method, const base::json::Value& params);
base::Result<base::json::Raw> gitCall(const PaneFolderFn& folder, std::string_view method,
                                      const base::json::Value& params);

struct repoAt {
  git::Repo repo;
  std::string rev;
  std::string name;
};
base::Result<repoAt> repoOf(const git::Context& limit, const PaneFolderFn& folder,
                            std::string_view pane, std::string_view base);

}  // namespace dravo::client

#pragma once

// Where a new git worktree for a branch goes (the "worktree.path" template), branch slugs,
// the main repository root and the origin address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"

namespace kelvo::worktree {

// The path for branch from the template, relative results joined to repoRoot.
base::Result<std::string> RenderPath(std::string_view tmpl, std::string_view repoRoot,
                                     std::string_view branch);
// The option check of "worktree.path": blank passes.
base::Status ValidatePathTemplate(std::string_view tmpl);
std::string Slug(std::string_view branch);
// The main repository root of the work tree containing dir.
base::Result<std::string> Root(const std::string& dir);
// The origin's address; empty without an origin.
base::Result<std::string> OriginURL(const std::string& dir);

// The package's git runner.
base::Result<std::string> run(const std::string& dir, std::vector<std::string> args);
base::Result<std::string> runEnv(const std::string& dir, const std::vector<std::string>& env,
                                 std::vector<std::string> args);
base::Result<std::string> runGit(const childproc::Context& ctx, const std::string& dir,
                                 const std::vector<std::string>& env,
                                 std::optional<std::string> stdin_data,
                                 std::vector<std::string> args);

}  // namespace kelvo::worktree

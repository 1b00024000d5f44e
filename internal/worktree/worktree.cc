/*
 * Computes where a branch's worktree goes and answers questions about a repository by running git.
 * RenderPath fills the template and makes the result absolute, with Slug turning branch names into
 * single path elements. The git calls go through runGit, which sets up the environment and turns a
 * failed run into an error text; Root and OriginURL interpret its output.
 */
#include "internal/worktree/worktree.h"

#include "base/filepath.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "internal/gitstate/gitstate.h"

namespace kelvo::worktree {

namespace fp = base::filepath;

namespace {

// Group 1 is the variable and group 2 the optional filter, which is unmatched in a plain {{ repo
// }}.
constinit base::LazyRegex kTag(
    R"(\{\{\s*([A-Za-z_]+)\s*(?:\|\s*([A-Za-z_]+)\s*)?\}\})");
constinit base::LazyRegex kSlug("[^A-Za-z0-9._]+");

std::string lastElement(std::string_view p) {
  std::string c = fp::Clean(p);
  size_t s = c.rfind('/');
  // A path without a slash is its own last element, and so is "/", where cutting after the slash
  // would leave nothing.
  if (s == std::string::npos || c.size() == 1) return c;
  return c.substr(s + 1);
}

}  // namespace

// Each run of other characters becomes one "-", then dashes and dots are cut from both ends.
// "feat/x" gives "feat-x"; "é/ü" becomes "-", then nothing, and so "branch".
std::string Slug(std::string_view branch) {
  std::string s = kSlug->ReplaceAllLiteral(branch, "-");
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == '-' || s[b] == '.')) ++b;
  while (e > b && (s[e - 1] == '-' || s[e - 1] == '.')) --e;
  s = s.substr(b, e - b);
  return s.empty() ? "branch" : s;
}

base::Result<std::string> RenderPath(std::string_view tmpl, std::string_view repoRoot,
                                     std::string_view branch) {
  // With the well-formed tags removed, any braces left over belong to a malformed one, as in "{{
  // branch }}/{{".
  std::string rest = kTag->ReplaceAllLiteral(tmpl, "");
  if (rest.find("{{") != std::string::npos || rest.find("}}") != std::string::npos) {
    return base::Err(base::Errorf(
        "%q has a {{ or }} that is not part of a {{ name }} or {{ name | slug }}", tmpl));
  }
  // Errors are collected, not returned at once, so one message lists every unknown variable and
  // filter in template order.
  std::vector<std::string> errs;
  bool usedBranch = false;
  std::string out = kTag->ReplaceAllSubmatchFunc(tmpl, [&](const std::vector<base::Regex::Group>& g) {
    std::string_view name = g[1].text;
    std::string value;
    if (name == "repo_path") {
      value = std::string(repoRoot);
    } else if (name == "repo") {
      value = lastElement(repoRoot);
    } else if (name == "branch") {
      value = std::string(branch);
      usedBranch = true;
    } else {
      errs.push_back(base::Sprintf("unknown variable %q: use repo_path, repo or branch", name));
    }
    bool known = name == "repo_path" || name == "repo" || name == "branch";
    if (g[2].matched) {
      if (g[2].text == "slug" || g[2].text == "sanitize") {
        value = Slug(value);
      } else {
        errs.push_back(
            base::Sprintf("unknown filter %q: use slug, or sanitize, its worktrunk name", g[2].text));
      }
    }
    return known ? value : std::string();
  });
  if (!errs.empty()) {
    std::string joined;
    for (size_t i = 0; i < errs.size(); ++i) {
      if (i > 0) joined += "\n";
      joined += errs[i];
    }
    return base::Err(base::Error(joined));
  }
  if (!usedBranch) {
    return base::Err(base::Errorf(
        "%q does not use {{ branch }}, so every branch would get the same directory", tmpl));
  }
  if (out.starts_with("~/")) {
    std::string home = base::xdg::Home();
    if (home.empty()) return base::Err(base::Error("the home folder is not known"));
    out = fp::Join({home, std::string_view(out).substr(2)});
  }
  // "../app-wt/feat-x" under "/src/app" becomes "/src/app/../app-wt/feat-x", which Clean shortens
  // to "/src/app-wt/feat-x".
  if (out.empty() || out[0] != '/') out = fp::Join({repoRoot, out});
  return fp::Clean(out);
}

base::Status ValidatePathTemplate(std::string_view tmpl) {
  if (base::text::TrimSpace(tmpl).empty()) return base::Ok();
  // Sample values suffice because the tag checks depend on the template alone. A "~/" template
  // also fails here when the home folder is unknown.
  auto r = RenderPath(tmpl, "/repo", "feat/x");
  if (!r) return base::Err(r.error());
  return base::Ok();
}

base::Result<std::string> runGit(const childproc::Context& ctx, const std::string& dir,
                                 const std::vector<std::string>& env,
                                 std::optional<std::string> stdin_data,
                                 std::vector<std::string> args) {
  // Kept for the error texts, since args is moved into the command.
  std::string first = args.empty() ? "" : args[0];
  auto cmd = childproc::Git(ctx, dir, std::move(args));
  // The pushes below need a list to add to, and starting from the process environment keeps
  // variables such as PATH for git.
  if (!cmd.env) cmd.env = childproc::Environ();
  for (auto& e : gitstate::Find(dir).GitEnv()) cmd.env->push_back(e);
  for (auto& e : env) cmd.env->push_back(e);
  cmd.stdin_data = std::move(stdin_data);
  auto r = cmd.Run();
  if (auto err = childproc::RunError(r)) {
    // A cancelled or expired context is reported first, as it is the cause and git's own output
    // would hide it.
    if (auto cerr = ctx.Err()) return base::Err(base::Errorf("git %s: %w", first, *cerr));
    // r may hold no result at all, in which case the run error's message is used.
    std::string_view se = r ? base::text::TrimSpace(r->stderr_data) : std::string_view{};
    if (!se.empty()) return base::Err(base::Errorf("git %s: %s", first, se));
    return base::Err(base::Errorf("git %s: %s", first, err->Message()));
  }
  return std::move(r->stdout_data);
}

base::Result<std::string> run(const std::string& dir, std::vector<std::string> args) {
  return runGit(childproc::Context{}, dir, {}, std::nullopt, std::move(args));
}

base::Result<std::string> runEnv(const std::string& dir, const std::vector<std::string>& env,
                                 std::vector<std::string> args) {
  return runGit(childproc::Context{}, dir, env, std::nullopt, std::move(args));
}

// The common git directory is shared by linked worktrees, so a call from one of them leads to the
// main repository.
base::Result<std::string> Root(const std::string& dir) {
  auto out = run(dir, {"rev-parse", "--git-common-dir"});
  if (!out) return base::Err(base::Errorf("%s is not inside a git repository: %w", dir, out.error()));
  std::string p(base::text::TrimSpace(*out));
  // git may answer relative to dir: ".git" at the root, or "../.git" from a subfolder.
  if (p.empty() || p[0] != '/') p = fp::Join({dir, p});
  p = fp::Clean(p);
  if (lastElement(p) == ".git") return fp::Dir(p);
  // A bare repository has no ".git" element, so its own folder is the root.
  return p;
}

base::Result<std::string> OriginURL(const std::string& dir) {
  auto out = run(dir, {"config", "--get", "remote.origin.url"});
  if (out) return std::string(base::text::TrimSpace(*out));
  // The config call fails both without an origin and outside a repository. Root tells them apart:
  // success means an empty address, failure is passed on.
  auto root = Root(dir);
  if (!root) return base::Err(root.error());
  return std::string();
}

}  // namespace kelvo::worktree

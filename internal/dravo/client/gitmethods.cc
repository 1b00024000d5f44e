/*
 * Answers three git requests about the worktree around a pane's folder. gitDispatch turns away
 * requests that can't be served here, and gitCall decodes the parameters, lets repoOf turn pane
 * and base into an opened repository with a resolved revision, and packs the result as raw JSON.
 * Nothing is kept between calls, so each request opens the repository anew. A failing step ends
 * the call through TRY, which is why a revert writes only after its path, base and change checks
 * have passed.
 */
#include "internal/dravo/client/gitmethods.h"

#include <chrono>

#include "base/format.h"
#include "base/jsontext.h"
#include "base/xdg.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::client {

base::Result<base::json::Raw> gitDispatch(std::string_view host, const PaneFolderFn& folder,
                                          std::string_view method,
                                          const base::json::Value& params) {
  // The name is checked before the host, so an unknown method gets the same error on every
  // machine. A method added to gitCall has to be listed here too, or it is refused.
  if (method != "git.file" && method != "git.changes" && method != "git.revert") {
    return base::Err(base::Errorf("unknown method %q", method));
  }
  if (!host.empty()) {
    return base::Err(base::Errorf("changes of a pane on %s are not available yet", host));
  }
  return gitCall(folder, method, params);
}

base::Result<repoAt> repoOf(const git::Context& limit, const PaneFolderFn& folder,
                            std::string_view pane, std::string_view base) {
  // Calling an empty std::function would throw, so a missing lookup counts as an unknown id.
  std::optional<std::string> dir = folder ? folder(pane) : std::nullopt;
  if (!dir) return base::Err(base::Errorf("no session or pane %q", pane));
  if (dir->empty()) *dir = base::xdg::Home();
  // Checked after the lookup, so an unknown pane with base "turn" gets the pane error.
  if (base == "turn") {
    return base::Err(base::Errorf("%s is not available with the kelvo daemon yet",
                                  "changes since the agent's last turn"));
  }
  repoAt out;
  out.repo = TRY(git::Open(limit, *dir));
  git::BaseResult b = TRY(out.repo.Base(limit, base, ""));
  out.rev = std::move(b.rev);
  out.name = std::move(b.name);
  return out;
}

namespace {

// A path git would only see up to a NUL byte names another file than the one asked for.
base::Status plainPath(std::string_view p) {
  if (p.find('\0') != std::string_view::npos) {
    return base::Err(base::Error("not a path in the worktree: " + std::string(p)));
  }
  return base::Ok();
}

}  // namespace

base::Result<base::json::Raw> gitCall(const PaneFolderFn& folder, std::string_view method,
                                      const base::json::Value& params) {
  // One limit for all git work of the call; the context ends with this frame.
  git::Context limit = kelvo::childproc::WithTimeout(git::Context{}, std::chrono::seconds(30));
  if (method == "git.revert") {
    auto p = TRY(decode<GitWriteParams>(params));
    TRY(plainPath(p.Path));
    repoAt r = TRY(repoOf(limit, folder, p.Pane, p.Base));
    // A file equal to the base is refused here, before the caller's text can reach it.
    bool changed = TRY(r.repo.Changed(limit, r.rev, p.Path));
    if (!changed) return base::Err(base::Errorf("%s has no changes to revert", p.Path));
    const std::string& text = base::json::TextOf(p.Text, p.Data);
    // p.Hash stands for the text the caller was shown; if the file holds anything else by now,
    // Write fails and the file stays as it is.
    TRY(r.repo.Write(p.Path, p.Hash, text));
    return rawResult(git::Hash(text));
  }
  if (method == "git.changes") {
    auto p = TRY(decode<GitParams>(params));
    repoAt r = TRY(repoOf(limit, folder, p.Pane, p.Base));
    std::vector<git::File> files = TRY(r.repo.Changes(limit, r.rev, ""));
    proto::GitChanges out{.Root = r.repo.Root, .BaseName = r.name, .Files = {}};
    out.Files.reserve(files.size());
    for (git::File& f : files) {
      out.Files.push_back(proto::GitFile{.Path = std::move(f.Path),
                                         .OldPath = std::move(f.OldPath),
                                         .Status = std::move(f.Status),
                                         .Added = f.Added,
                                         .Removed = f.Removed,
                                         .Binary = f.Binary});
    }
    return rawResult(out);
  }
  if (method == "git.file") {
    auto p = TRY(decode<GitParams>(params));
    TRY(plainPath(p.Path));
    TRY(plainPath(p.OldPath));
    repoAt r = TRY(repoOf(limit, folder, p.Pane, p.Base));
    git::Text t = TRY(r.repo.FileText(limit, r.rev, p.Path, p.OldPath));
    proto::GitText out;
    out.Hash = t.Hash;
    // An empty Known means the caller holds no text yet. The file has been read by this point, so
    // a match only keeps the texts and the patch out of the answer.
    if (!p.Known.empty() && p.Known == t.Hash) {
      out.Same = true;
      return rawResult(out);
    }
    base::json::PutText(std::move(t.Old), out.Old, out.OldData);
    base::json::PutText(std::move(t.New), out.New, out.NewData);
    out.Binary = t.Binary;
    out.Large = t.Large;
    out.Patch = std::move(t.Patch);
    out.Submodule = t.Submodule;
    out.OldCommit = std::move(t.OldCommit);
    out.NewCommit = std::move(t.NewCommit);
    return rawResult(out);
  }
  // Reached only when gitCall is called directly, as gitDispatch has already screened the name.
  return base::Err(base::Errorf("unknown method %q", method));
}

}  // namespace dravo::client

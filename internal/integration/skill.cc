/*
 * Builds, classifies, installs and removes a one-file skill stub in an agent's skill folder.
 * Ownership rests on the text alone: SkillStub embeds a version and a SHA-256 sum in a marker
 * line, and classifySkill recomputes that sum to tell an untouched stub from an edited or
 * unrelated file. Status, install and removal all read the file first and act on that class, so
 * the writer and the classifier must agree byte for byte on what the sum covers. Several agents
 * share one path, which is why removal asks about the other targets first.
 */
#include "internal/integration/skill.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/sha256.h"
#include "internal/integration/install.h"
#include "internal/skills/skills.h"

namespace kelvo::integration {
namespace {

// The match takes in the newline before the marker and the two after it, exactly what SkillStub
// inserts. Cutting the match out therefore leaves the front matter joined to the body, the same
// bytes that were hashed.
constinit base::LazyRegex skillMarkerRe(
    "\\n<!-- kelvo integration install wrote this file\\. KELVO_INTEGRATION_ID=skill "
    "KELVO_INTEGRATION_VERSION=(\\d+) KELVO_SKILL_SUM=([0-9a-f]{64}) -->\\n\\n");

constexpr std::string_view kStubBody =
    "Run `kelvo --skill` and follow what it prints. It is the skill for the kelvo you have "
    "installed.\nRun `kelvo --skill TOPIC` to print one of the topics it lists.\n";

// The skill folder of a target, or empty.
std::string skillDir(const Target& t, const Env& env) {
  if (t.ID == "claude-code") {
    auto dir = t.ConfigDir(env);
    return dir ? base::filepath::Join({*dir, "skills"}) : "";
  }
  // These three share one folder under the home folder, so a stub installed for codex also serves
  // opencode and pi.
  if (t.ID == "codex" || t.ID == "opencode" || t.ID == "pi") {
    return base::filepath::Join({env.Home, ".agents", "skills"});
  }
  return "";
}

struct readSkill {
  bool link = false;
  content text;
};

// The link check comes before the read because reading would follow the link and judge the file
// behind it. A failed Lstat falls through to readOptional, which settles whether the file is
// absent or unreadable.
base::Result<readSkill> read(const std::string& path) {
  auto info = base::Lstat(path);
  if (info && info->IsSymlink()) return readSkill{true, std::nullopt};
  return readSkill{false, TRY(readOptional(path))};
}

}  // namespace

const base::Error& ErrSkillNotOurs() {
  static const base::Error err(
      "the kelvo skill there is not the one kelvo wrote, so kelvo leaves it alone");
  return err;
}

bool SupportsSkill(const Target& t) {
  return t.ID == "claude-code" || t.ID == "codex" || t.ID == "opencode" || t.ID == "pi";
}

std::string SkillPath(const Target& t, const Env& env) {
  std::string dir = skillDir(t, env);
  return dir.empty() ? "" : base::filepath::Join({dir, "kelvo", "SKILL.md"});
}

std::string skillFrontmatter(std::string_view core) {
  if (core.starts_with("---\n")) {
    // The search starts at 4, just past the opening line, and end + 5 keeps the closing line. For
    // "---\nname: x\n---\nbody" end is 11 and the first 16 characters are returned.
    size_t end = core.find("\n---\n", 4);
    if (end != std::string_view::npos) return std::string(core.substr(0, end + 5));
  }
  return "---\nname: kelvo\n---\n";
}

std::string SkillStub() {
  std::string fm = skillFrontmatter(skills::Core());
  // Only the front matter and body are hashed, since the marker cannot contain a sum of itself.
  std::string sum = base::Sha256Hex(fm + std::string(kStubBody));
  return fm + "\n<!-- kelvo integration install wrote this file. KELVO_INTEGRATION_ID=skill "
              "KELVO_INTEGRATION_VERSION=" +
         std::to_string(kSkillVersion) + " KELVO_SKILL_SUM=" + sum + " -->\n\n" +
         std::string(kStubBody);
}

std::pair<skillOwnership, int> classifySkill(std::string_view text) {
  auto g = skillMarkerRe->FindSubmatch(text);
  if (!g) return {skillOwnership::kForeign, 0};
  int version = 0;
  std::string_view v = (*g)[1].text;
  // Digits too large for an int leave version at 0, because from_chars does not touch its output
  // on overflow.
  std::from_chars(v.data(), v.data() + v.size(), version);
  // The marker lies outside the sum, so a stub that differs only in its version number still
  // counts as ours.
  std::string rest = std::string(text.substr(0, (*g)[0].begin)) + std::string(text.substr((*g)[0].end));
  bool same = base::Sha256Hex(rest) == (*g)[2].text;
  return {same ? skillOwnership::kOurs : skillOwnership::kEdited, version};
}

SkillStatus SkillState(const Target& t, const Env& env) {
  SkillStatus s;
  if (!SupportsSkill(t)) return s;
  s.Path = SkillPath(t, env);
  auto r = read(s.Path);
  if (r && r->link) {
    s.Foreign = true;
    return s;
  }
  if (!r || !r->text) return s;
  auto [own, version] = classifySkill(*r->text);
  if (own == skillOwnership::kForeign) {
    s.Foreign = true;
  } else if (own == skillOwnership::kEdited) {
    // An edited stub is reported as foreign too, so a caller that looks at Foreign alone still
    // leaves it be.
    s.Foreign = s.Edited = true;
    s.Version = version;
  } else {
    s.Installed = true;
    s.Version = version;
    // A stub can be ours and yet not current, for example when the front matter of the core
    // document has changed since it was written.
    s.Current = *r->text == SkillStub();
    s.Newer = version > kSkillVersion;
  }
  return s;
}

outcome InstallSkill(const Target& t, const Env& env) {
  return retryChanged([&]() -> outcome {
    // The result is made inside the lambda, so a repeated attempt starts without notes or paths
    // from the one before.
    Result res;
    res.Harness = t.ID;
    res.Path = SkillPath(t, env);
    if (!SupportsSkill(t)) return {res, std::nullopt};
    // The agent's own folder must be there: kelvo never makes one.
    auto dir = t.ConfigDir(env);
    if (!dir) return {res, dir.error()};
    if (!base::IsDir(*dir)) {
      return {res, base::Errorf("%w: %s. Install %s and run it once, then try again",
                                ErrNoConfigDir(), *dir, t.Name)};
    }
    auto r = read(res.Path);
    if (!r) return {res, r.error()};
    if (r->link) return {res, base::Errorf("%s: %w", res.Path, ErrSkillNotOurs())};
    std::string stub = SkillStub();
    if (r->text) {
      auto [own, version] = classifySkill(*r->text);
      if (own != skillOwnership::kOurs) {
        return {res, base::Errorf("%s: %w", res.Path, ErrSkillNotOurs())};
      }
      // Version is checked before content: a stub from a newer kelvo differs from this one and
      // would otherwise be overwritten by an older text.
      if (version > kSkillVersion) {
        res.Notes.push_back("a newer kelvo wrote the skill in " + res.Path + ", so it stays");
        return {res, std::nullopt};
      }
      if (*r->text == stub) return {res, std::nullopt};
    }
    if (auto w = writeAtomic(res.Path, r->text, stub, rootsOf(env), 0644, false); !w) {
      res.notWritten.push_back(res.Path);
      return {res, w.error()};
    }
    res.Changed = true;
    res.Paths = {res.Path};
    return {res, std::nullopt};
  });
}

outcome UninstallSkill(const Target& t, const Env& env) {
  Result res;
  res.Harness = t.ID;
  res.Path = SkillPath(t, env);
  if (!SupportsSkill(t)) return {res, std::nullopt};
  auto r = read(res.Path);
  if (!r) return {res, r.error()};
  if (r->link || !r->text || classifySkill(*r->text).first != skillOwnership::kOurs) {
    return {res, std::nullopt};
  }
  // The file stays while another target with the same path has its hooks installed. Targets
  // without skill support have an empty path and so do not match.
  for (const Target& other : targets()) {
    if (other.ID == t.ID || SkillPath(other, env) != res.Path) continue;
    if (StatusOf(other, env, "").Installed) {
      res.Notes.push_back("the skill stays in " + res.Path + ": " + other.Name + " uses it too");
      return {res, std::nullopt};
    }
  }
  // A file that is already gone counts as removed. The rmdir that follows succeeds on an empty
  // folder alone, and its result is ignored, so other files kept beside the skill survive.
  if (::unlink(res.Path.c_str()) != 0 && errno != ENOENT) {
    return {res, base::Errorf("failed to remove %s: %w", res.Path,
                              base::PathErr("remove", res.Path, errno))};
  }
  ::rmdir(base::filepath::Dir(res.Path).c_str());
  res.Changed = true;
  res.Paths = {res.Path};
  return {res, std::nullopt};
}

}  // namespace kelvo::integration

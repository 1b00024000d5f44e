#pragma once

// The kelvo skill in an agent's skill folder: a small stub that sends the agent to
// `kelvo --skill`, marked with a version and a checksum so that an edited or foreign skill is
// never replaced.

#include <string>

#include "base/error.h"
#include "base/json.h"
#include "internal/integration/safewrite.h"
#include "internal/integration/targets.h"

namespace kelvo::integration {

inline constexpr int kSkillVersion = 1;

// "the kelvo skill there is not the one kelvo wrote, so kelvo leaves it alone".
const base::Error& ErrSkillNotOurs();

enum class skillOwnership { kForeign = 0, kEdited = 1, kOurs = 2 };

struct SkillStatus {
  std::string Path;
  bool Installed = false;
  bool Current = false;
  int Version = 0;
  bool Foreign = false;
  bool Edited = false;
  bool Newer = false;
};

BASE_JSON_FIELDS(SkillStatus, (Path, "path", omitempty), (Installed, "installed"),
                 (Current, "current"), (Version, "version", omitempty),
                 (Foreign, "foreign", omitempty), (Edited, "edited", omitempty),
                 (Newer, "newer", omitempty))

bool SupportsSkill(const Target& t);
std::string SkillPath(const Target& t, const Env& env);
std::string SkillStub();
// The front matter of a core document.
std::string skillFrontmatter(std::string_view core);
std::pair<skillOwnership, int> classifySkill(std::string_view text);

SkillStatus SkillState(const Target& t, const Env& env);
outcome InstallSkill(const Target& t, const Env& env);
outcome UninstallSkill(const Target& t, const Env& env);

}  // namespace kelvo::integration

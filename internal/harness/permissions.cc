// Permission levels an agent runs at, read from its command line by the daemon.

#include "internal/harness/manifest.h"

namespace kelvo::harness {
namespace {

PermissionLevel level(int v) { return PermissionLevel{v}; }

std::map<std::string, permissionHarness, std::less<>> buildTable() {
  std::map<std::string, permissionHarness, std::less<>> t;

  permissionHarness claude{level(1), {}, {}, nullptr, {}};
  for (auto [mode, v] : {std::pair{"plan", 0}, {"default", 1}, {"manual", 1}, {"dontAsk", 1},
                         {"acceptEdits", 2}, {"auto", 3}, {"bypassPermissions", 4}}) {
    claude.rows.push_back({std::string("--permission-mode=") + mode, "mode", level(v)});
  }
  claude.rows.push_back({"--dangerously-skip-permissions", "skip", level(4)});
  claude.rows.push_back({"--allow-dangerously-skip-permissions", "skip", level(4)});
  claude.steps.push_back({level(0), {"--permission-mode", "plan"}});
  t["claude-code"] = std::move(claude);

  permissionHarness codex{level(2), {}, {}, codexLevel, {}};
  const std::pair<const char*, int> sandbox[] = {{"read-only", 0}, {"workspace-write", 2}, {"danger-full-access", 4}};
  const std::pair<const char*, int> approval[] = {{"untrusted", 1}, {"on-request", 2}, {"on-failure", 2}, {"never", 3}};
  for (const char* flag : {"--sandbox", "-s"}) {
    for (auto [v, l] : sandbox) codex.rows.push_back({std::string(flag) + "=" + v, "sandbox", level(l)});
  }
  for (const char* flag : {"--ask-for-approval", "-a"}) {
    for (auto [v, l] : approval) codex.rows.push_back({std::string(flag) + "=" + v, "approval", level(l)});
  }
  for (const char* flag : {"--config", "-c"}) {
    for (auto [v, l] : sandbox) {
      codex.rows.push_back({std::string(flag) + "=sandbox_mode=" + v, "sandbox", level(l)});
    }
  }
  for (const char* flag : {"--config", "-c"}) {
    for (auto [v, l] : approval) {
      codex.rows.push_back({std::string(flag) + "=approval_policy=" + v, "approval", level(l)});
    }
  }
  codex.rows.push_back({"--full-auto", "approval", level(2)});
  codex.rows.push_back({"--dangerously-bypass-approvals-and-sandbox", "bypass", level(4)});
  codex.rows.push_back({"--yolo", "bypass", level(4)});
  codex.steps.push_back({level(0), {"--sandbox", "read-only"}});
  codex.steps.push_back({level(1), {"--ask-for-approval", "untrusted"}});
  t["codex"] = std::move(codex);

  permissionHarness copilot{level(1), {}, {}, nullptr, {}};
  for (auto [tok, axis, v] : {std::tuple{"--plan", "mode", 0}, {"--mode=plan", "mode", 0},
                              {"--mode=interactive", "mode", 1}, {"--mode=autopilot", "mode", 3},
                              {"--autopilot", "mode", 3}, {"--allow-all-tools", "tools", 3},
                              {"--allow-all-paths", "paths", 3}, {"--allow-all-urls", "urls", 3},
                              {"--allow-all", "all", 4}, {"--yolo", "all", 4}}) {
    copilot.rows.push_back({tok, axis, level(v)});
  }
  copilot.env.push_back({"COPILOT_ALLOW_ALL", "all", level(4)});
  copilot.steps.push_back({level(0), {"--mode", "plan"}});
  t["copilot"] = std::move(copilot);

  permissionHarness gemini{level(1), {}, {}, nullptr, {}};
  for (auto [tok, v] : {std::pair{"--approval-mode=default", 1}, {"--approval-mode=auto_edit", 2},
                        {"--approval-mode=yolo", 4}, {"--yolo", 4}, {"-y", 4}}) {
    gemini.rows.push_back({tok, "mode", level(v)});
  }
  t["gemini-cli"] = std::move(gemini);
  return t;
}

}  // namespace

std::string PermissionLevel::String() const {
  switch (value) {
    case 0: return "read only";
    case 1: return "asks first";
    case 2: return "edits without asking";
    case 3: return "runs tools without asking";
    default: return "no checks";
  }
}

PermissionLevel codexLevel(const levelsByAxis& levels) {
  if (levels.contains("bypass")) return level(4);
  if (auto s = levels.find("sandbox"); s != levels.end()) {
    if (s->second.value == 4) return level(4);
    if (s->second.value == 0) return level(0);
  }
  if (auto a = levels.find("approval"); a != levels.end()) return a->second;
  return level(2);
}

const std::map<std::string, permissionHarness, std::less<>>& permissionTable() {
  static const auto table = buildTable();
  return table;
}

}  // namespace kelvo::harness

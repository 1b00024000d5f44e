/*
 * Answers questions about session records without changing them, and checks names that come from
 * outside. The record helpers work on values already in memory: an agent state is reduced to
 * coarser words, and a tab key is turned back into a workspace by trying the forward lookup for
 * each number. The two free functions at the end keep no state and work on text alone.
 */
#include "internal/session/state.h"

#include "base/textutil.h"
#include "base/utf8.h"

namespace kelvo::session {

std::string AgentState::Name() const { return value.empty() ? "none" : value; }

bool AgentState::NeedsYou() const { return value == "needs_input" || value == "errored"; }

// "errored" counts as resting here although NeedsYou is also true for it, so the two answers
// overlap. Empty and unlisted values fall through to "none".
std::string AgentState::Activity() const {
  if (value == "done" || value == "idle" || value == "errored") return "resting";
  if (value == "unknown") return "unknown";
  if (value == "working") return "working";
  if (value == "needs_input") return "waiting";
  return "none";
}

base::json::Value ToJSON(const AgentState& s) { return base::json::Value(s.value); }

// Any string is accepted, even one outside the known states. On a type error s keeps its old
// value.
base::Status FromJSON(const base::json::Value& v, AgentState& s) {
  auto text = v.AsString();
  if (!text) return base::Err(text.error());
  s.value = *text;
  return base::Ok();
}

std::string WindowState::ScratchKey() const { return ScratchName.empty() ? "scratch" : ScratchName; }

session::AgentState WindowState::ShownAgentState() const {
  // Silence hides only "working"; a silent agent in "needs_input" still shows that it waits.
  if (AgentReason == "silent" && AgentState.value == "working") return "unknown";
  return AgentState;
}

std::pair<WindowMove, bool> SessionState::LastWindowMove(std::string_view window) const {
  for (auto it = WindowMoves.rbegin(); it != WindowMoves.rend(); ++it) {
    if (it->Window == window) return {*it, true};
  }
  return {WindowMove{}, false};
}

int64_t SessionState::WorkspaceTabKey(int64_t workspace) const {
  auto it = WorkspaceTabKeys.find(workspace);
  return it == WorkspaceTabKeys.end() ? workspace : it->second;
}

int64_t SessionState::WorkspaceForTabKey(int64_t key) const {
  int64_t n = NumWorkspaces > 0 ? NumWorkspaces : 9;
  // Ascending order lets the lowest workspace win when two share a key. With {2: 7}, key 7 gives
  // 2, not 7.
  for (int64_t ws = 1; ws <= n; ws++) {
    if (WorkspaceTabKey(ws) == key) return ws;
  }
  return 0;
}

std::string Endpoint::String() const { return Host.empty() ? Path : Host + ":" + Path; }

std::set<std::string> hostNameSet(std::string_view hostname, std::string_view computerName,
                                  bool shortName) {
  std::set<std::string> out{"localhost"};
  std::string host = base::text::ToLowerASCII(base::text::TrimSpace(hostname));
  std::string computer = base::text::ToLowerASCII(base::text::TrimSpace(computerName));
  if (!host.empty()) out.insert(host);
  if (!computer.empty()) out.insert(computer);
  if (shortName) {
    size_t dot = host.find('.');
    // The test for dot > 0 keeps ".hidden" from adding an empty name.
    if (dot != std::string::npos && dot > 0) out.insert(host.substr(0, dot));
  }
  return out;
}

bool FanNameRefOK(std::string_view name) {
  if (name.empty() || name == "@" || name == "HEAD") return false;
  if (name.front() == '-' || name.front() == '/' || name.back() == '/' || name.back() == '.') {
    return false;
  }
  for (std::string_view bad : {"..", "//", "@{"}) {
    if (name.find(bad) != std::string_view::npos) return false;
  }
  for (char32_t r : base::utf8::ToRunes(name)) {
    if (r < 32 || r == 127) return false;
    switch (r) {
      case ' ': case '~': case '^': case ':': case '?': case '*': case '[': case '\\':
        return false;
      default:
        break;
    }
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Checked per slash-separated part, so "x.lock/y" and "a/.b" fail too.
    if (part.starts_with(".") || part.ends_with(".lock")) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace kelvo::session

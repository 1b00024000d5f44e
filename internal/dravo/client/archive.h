#pragma once

// The archive of ended conversations: "archived.json" in the app's data folder, one object
// whose keys are agent "/" conversation id. One lock serves every client of the process.

#include <map>
#include <string>
#include <string_view>

namespace dravo::client {

// The daemon calls the Claude Code harness "claude-code"; the app calls the agent "claude".
std::string appAgent(std::string_view harness);
std::string daemonHarness(std::string_view agent);

std::string archivedPath();
// The archive; a missing or unreadable file is empty.
std::map<std::string, bool> archivedSet();
// Marks or clears one conversation; the file is only written when the mark changes.
void setArchived(std::string_view agent, std::string_view id, bool on);

}  // namespace dravo::client

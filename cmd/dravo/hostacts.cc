// What is done to other machines: reconnecting, kelvo's host command lines and the paths
// their panes print.

#include "cmd/dravo/hostacts.h"

namespace dravo::app {

std::string lastLines(std::string_view text, int) { return std::string(text); }
std::vector<std::string> editorCommand(const host&, const std::string&) { return {}; }

void App::reconnectHost(const hostPtr&) {}
confirmation App::removeHostConfirmation(const hostPtr&) { return {}; }
void App::removeHost(const std::string&) {}
void App::hostsCLI(const hostPtr&, std::function<void(base::Status)>, std::vector<std::string>) {}
void App::startHostDaemon(const hostPtr&) {}
void App::offerInstall(const hostPtr&) {}
void App::offerHostUpdate(const hostPtr&) {}
void App::openRemotePath(const hostPtr&, const std::string&, const std::string&) {}
void App::addHost() {}
void App::saveHost(const hostPtr&) {}

}  // namespace dravo::app

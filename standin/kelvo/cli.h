#pragma once
// The stand-in's command line: start-server, server, kill-server, restart-server,
// integration install, uninstall and status, hosts, version and help.

namespace standin::kelvo {

// Runs one command; the result is the process exit code (2 for what the stand-in lacks).
int Main(int argc, char** argv);

}  // namespace standin::kelvo

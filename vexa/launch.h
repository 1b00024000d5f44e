#pragma once

// Launch arguments: the login flag is taken out, and arguments that are URLs of the app's
// schemes or files of its document types become open events once the application is ready.

#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/buildsettings/buildsettings.h"

namespace vexa {

inline constexpr const char* kLoginFlag = "--vexa-opened-at-login";

struct loginArgResult {
  std::vector<std::string> args;
  bool found = false;
};
loginArgResult takeLoginArg(const std::vector<std::string>& args);

// The program's arguments (program name first) without the login flag.
std::vector<std::string> programArgs();
bool openedAtLogin();
// Whether the framework's development runner started this process.
bool devLaunched();
// The working folder at process start.
std::string launchStartDir();
// The running executable's absolute path (empty when the system does not report it).
std::string startExe();
// For the marker: reads VEXA_DEV and removes it from the environment.
bool devMarker();

bool handlesScheme(const std::string& scheme);
void registerScheme(const std::string& scheme);
void unregisterScheme(const std::string& scheme);
std::vector<std::string> urlArgs(const std::vector<std::string>& args);
std::vector<std::string> fileArgs(const std::vector<std::string>& args, const std::string& wd);
void deliverArgs(const std::vector<std::string>& args, const std::string& wd);
// The arguments deliverArgs leaves alone, in order.
std::vector<std::string> untakenArgs(const std::vector<std::string>& args, const std::string& wd);
// What a launch asks to open: deliverArgs, then the rest to the backend, which opens them where
// its desktop hands files and links to the command line; main thread.
void openArgs(const std::vector<std::string>& args, const std::string& wd);
// Opens with the program's arguments after the program name (openArgs); main thread.
void launchArgs();

std::string appID();
base::Status SetOpenAtLogin(bool open);
bool OpenAtLogin();

}  // namespace vexa

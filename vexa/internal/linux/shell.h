#pragma once

// Shell and desktop services on GIO and GTK: opening URLs and files with the default handler
// (the URI is the handler's one argument; no shell is involved), revealing a file in the file
// manager, the trash, icons from the icon theme, the installed applications, the accent
// colour, the monitors, and opening at login through an XDG autostart entry.
//
// Opening a program or a desktop entry that came from a download or lies in a repository
// first asks the person: some desktops run such files when they are opened. The question
// does not block the caller, who learns the person's choice later (Asked).

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

// The message of a GLib error, which it frees; fallback when there is none.
std::string errorText(GError* e, std::string_view fallback);

class shell final : public platform::Shell {
 public:
  // `confirm` shows the question before such a file is opened.
  shell(GdkDisplay* display, platform::Dialogs& confirm) : display_(display), confirm_(confirm) {}

  void Beep() override;
  base::Result<std::string> FileIcon(const std::string& path, int size) override;
  base::Status OpenApplication(const std::string& path, Asked asked = {}) override;
  base::Status OpenExternal(const std::string& url, Asked asked = {}) override;
  base::Status OpenPath(const std::string& path, Asked asked = {}) override;
  base::Status OpenTextFile(const std::string& path) override;
  std::string DefaultApplicationName(const std::string& contentType) override;
  void ShowItemInFolder(const std::string& path) override;
  base::Status TrashItem(const std::string& path) override;

  // How a URI reaches its default handler; false when none took it. Tests replace it.
  std::function<bool(const std::string& uri)> launch;
  // The file manager's "show these items" call; false when no file manager answers.
  std::function<bool(const std::string& uri)> showItems;
  // How a file reaches the plain-text application: its error text, empty on success. Tests
  // replace it.
  std::function<std::string(GAppInfo* app, const std::string& uri)> launchWith;

 private:
  bool launchURI(const std::string& uri);
  base::Status openFile(const std::string& path, Asked asked);

  GdkDisplay* display_;
  platform::Dialogs& confirm_;
};

// The applications the desktop lists, each once (by the desktop entry's resolved path).
std::vector<platform::Application> installedApplications();

// Opening at login: the autostart entry of the application ID runs this executable with the
// login argument.
base::Status setOpenAtLogin(bool on, const std::string& appID, const std::string& name, const std::string& loginArg);
bool openAtLogin(const std::string& appID);
// Makes the application the desktop's handler of a scheme the build declares (the
// comma-separated list): the entry "<id>.desktop" in the data home's applications folder
// opens the executable with the address, and becomes the scheme's default.
base::Status registerURLScheme(const std::string& scheme, const std::string& declared, const std::string& id,
                               const std::string& name, const std::string& executable);
// Whether the desktop's default for the scheme is the entry of the ID.
bool urlSchemeRegistered(const std::string& scheme, const std::string& id);
// The running program's path.
std::string executablePath();

// The theme's selection colour, the nearest thing to an accent colour; all zero without one.
platform::Color themeAccent();

// The monitors in the framework's order and coordinates.
std::vector<platform::Display> monitorDisplays(GdkDisplay* display);

}  // namespace vexa::gtkb

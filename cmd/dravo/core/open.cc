// Opening paths, URLs and text files through the framework's shell, never through a shell
// command line.

#include "cmd/dravo/core/open.h"

#include "base/filepath.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/locales/messages.h"
#include "vexa/internal/linux/shellrules.h"
#include "vexa/modules.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

void failed(App& a, const base::Status& st) {
  if (!st) a.toast(loc::ToastOpenFailed(st.error().Message()));
}

}  // namespace

void openPath(App& a, const std::string& path, openFrom from) {
  // The shell asks before it opens a program from a download or a repository; from a pane
  // such a file is never opened, wherever it lies.
  if (from == openFrom::pane && vexa::gtkb::isProgram(path)) {
    std::string name = base::filepath::Clean(path);
    a.toast(loc::ToastOpenRefused(name.substr(name.rfind('/') + 1)));
    return;
  }
  failed(a, vexa::Shell().OpenPath(path));
}

void openExternal(App& a, const std::string& url) { failed(a, vexa::Shell().OpenExternal(url)); }

void openTextFile(App& a, const std::string& path) { failed(a, vexa::Shell().OpenTextFile(path)); }

std::string fileManager() {
#if defined(__APPLE__)
  return loc::FileManagerFinder();
#else
  std::string name = vexa::Shell().DefaultApplicationName("inode/directory");
  return name.empty() ? loc::FileManagerName() : name;
#endif
}

}  // namespace dravo::app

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

// A wait for the person's answer is no failure, nor is their declining.
void failed(App& a, const base::Status& st) {
  if (!st && !st.error().Is(vexa::platform::ErrOpenAsked()) && !st.error().Is(vexa::platform::ErrOpenCancelled())) {
    a.toast(loc::ToastOpenFailed(st.error().Message()));
  }
}

// The outcome of an open that first asked the person, said when it comes.
vexa::platform::Shell::Asked laterFailed(App& a) {
  return [weak = a.weak_from_this()](base::Status st) {
    // update runs the work only while the App lives.
    if (auto self = weak.lock()) self->update([app = self.get(), st] { failed(*app, st); });
  };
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
  failed(a, vexa::Shell().OpenPath(path, laterFailed(a)));
}

void openExternal(App& a, const std::string& url) { failed(a, vexa::Shell().OpenExternal(url, laterFailed(a))); }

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

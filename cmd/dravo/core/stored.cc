// The app's stored files that could not be read, said where the person looks: a notice in the
// main window that stays until closed, naming the file, where it went and what came back.

#include <string>

#include "base/stored.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/config/loader.h"

namespace dravo::app {

namespace loc = dravo::locales;

void App::sayStoredFaults(vexa::ui::Context& c) {
  for (const base::SetAside& r : base::TakeSetAside()) {
    std::string more;
    if (!r.kept.empty()) {
      more = loc::StoredKept(r.kept.substr(r.kept.rfind('/') + 1));
      if (r.path == backupPath() && side.backup.salvaged) {
        more += " " + loc::StoredEditsBack(static_cast<int64_t>(side.backup.salvaged->texts));
        if (side.backup.salvaged->cut) more += " " + loc::StoredEditCut();
      }
    } else if (auto cfg = kelvo::config::GetConfigPath(); cfg && *cfg == r.path) {
      more = loc::StoredKelvoStays(r.why);
    } else {
      more = loc::StoredStays(r.why);
    }
    showNotice(c, loc::StoredUnreadable(r.path), std::move(more));
  }
}

void App::wakeForStoredFaults() {
  base::OnSetAside([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->update([] {});
  });
}

}  // namespace dravo::app

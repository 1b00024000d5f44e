// The app's stored files that could not be read, said where the person looks: a notice in the
// main window that stays until closed, naming the file, where it went and what came back.

#include <string>
#include <utility>
#include <vector>

#include "base/stored.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/config/loader.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// The files to open for the edits that came back: the first few whole, so that each can be
// found, then an ellipsis.
std::string salvagedFiles(const std::vector<std::string>& files) {
  constexpr size_t kNamed = 3;
  std::string out;
  for (size_t i = 0; i < files.size() && i < kNamed; i++) {
    if (i > 0) out += ", ";
    out += base::utf8::Sanitize(files[i]);
  }
  if (files.size() > kNamed) out += ", \u2026";
  return out;
}

}  // namespace

void App::sayStoredFaults(vexa::ui::Context& c) {
  for (const base::SetAside& r : base::TakeSetAside()) {
    std::string more;
    if (!r.kept.empty()) {
      more = loc::StoredKept(r.kept.substr(r.kept.rfind('/') + 1));
    } else if (auto cfg = kelvo::config::GetConfigPath(); cfg && *cfg == r.path) {
      more = loc::StoredKelvoStays(r.why);
    } else {
      more = loc::StoredStays(r.why);
    }
    if (r.path == backupPath() && side.backup.salvaged) {
      // Said once: a backup set aside later, at a write, gave nothing back to this start.
      const backupSalvage got = *std::exchange(side.backup.salvaged, std::nullopt);
      more += " " + loc::StoredEditsBack(static_cast<int64_t>(got.files.size()), salvagedFiles(got.files));
      if (got.cut) more += " " + loc::StoredEditCut();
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

// What a backup of unsaved edits that no longer reads as a whole still holds: a crash or a
// full disk cuts it off, and the texts before the break are the person's work.

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/jsonsalvage.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

namespace {

// Whether the value at pointer p is whole: the break fell neither in it nor inside it.
bool whole(const std::optional<std::string>& broke, const std::string& p) {
  return !broke || (*broke != p && !broke->starts_with(p + "/"));
}

}  // namespace

viewerBackup salvageBackup(std::string_view data, backupSalvage& s) {
  viewerBackup b;
  const base::json::Salvaged got = base::json::Salvage(data);
  base::json::Value v;
  if (got.text.empty() || !base::json::Unmarshal(got.text, v) || !v.IsObject()) return b;
  if (const base::json::Value* views = v.Find("views"); views != nullptr && views->IsObject()) {
    for (const auto& [id, view] : views->object()) {
      // A view the file breaks off in may hold half a path.
      if (!whole(got.broke, "/views/" + base::json::PointerStep(id))) continue;
      viewBackup vb;
      if (base::json::FromValue(view, vb)) b.views[id] = std::move(vb);
    }
  }
  const base::json::Value* unsaved = v.Find("unsaved");
  if (unsaved == nullptr || !unsaved->IsArray()) return b;
  for (size_t i = 0; i < unsaved->array().size(); i++) {
    const base::json::Value& e = unsaved->array()[i];
    const std::string at = "/unsaved/" + std::to_string(i);
    // The one text the file breaks off in comes back as far as it goes; every other field of
    // its entry came before it and is whole. A text that is not UTF-8 would have needed its
    // exact bytes after it, so it cannot come back.
    const bool cutText = got.cut && got.broke == at + "/text";
    if (!whole(got.broke, at) && !cutText) continue;
    if (!e.IsObject() || !e.Find("kind") || !e.Find("path") || !e.Find("hash") || !e.Find("text")) continue;
    unsavedText u;
    if (!base::json::FromValue(e, u)) continue;
    if (cutText && (u.text.find("\xEF\xBF\xBD") != std::string::npos || !u.data.data.empty())) continue;
    s.cut = s.cut || cutText;
    b.unsaved.push_back(std::move(u));
  }
  return b;
}

}  // namespace dravo::app

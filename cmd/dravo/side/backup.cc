// The unsaved-edits backup: the open side views and every unsaved text in "unsaved.json",
// written after a quiet second and on quit, read once at start. The file holds texts in the
// clear, so it is private to the user and its texts are never logged.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/jsontext.h"
#include "base/log.h"
#include "base/stored.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

using namespace std::chrono_literals;

namespace {

// Backups past this are not read.
constexpr size_t backupReadCap = 256u << 20;

// Replaces the buffer's whole text by one edit, so it counts as modified against what was read.
void replaceAll(vexa::editor::Buffer& b, const std::string& text) {
  b.Edit({{0, b.Len(), text}});
}

}  // namespace

std::string backupPath() { return base::filepath::Join({proto::Dir(), "unsaved.json"}); }

std::optional<viewerBackup> readBackup(const std::string& path, std::optional<backupSalvage>* salvaged) {
  base::StoredFile file(path, backupReadCap);
  auto data = file.Read();
  if (!data) return std::nullopt;
  viewerBackup b;
  std::optional<backupSalvage> got;
  if (auto st = base::json::Unmarshal(*data, b); !st) {
    file.Unreadable(st.error());
    got.emplace();
    b = salvageBackup(*data, *got);
  }
  for (auto& [id, v] : b.views) {
    base::json::TakeExact(v.path, v.pathData);
    base::json::TakeExact(v.rel, v.relData);
  }
  for (unsavedText& u : b.unsaved) base::json::TakeExact(u.path, u.pathData);
  if (got) {
    for (const unsavedText& u : b.unsaved) got->files.push_back(u.path);
    if (salvaged != nullptr && !got->files.empty()) *salvaged = std::move(got);
  }
  return b;
}

std::optional<viewerBackup> readBackup(const std::string& path) { return readBackup(path, nullptr); }

void writeBackup(const std::string& path, const viewerBackup& b) {
  // A link to a backup kept elsewhere stays: the empty backup is written through it.
  if (b.views.empty() && b.unsaved.empty() && !base::Lstat(path).value_or(base::FileInfo{}).IsSymlink()) {
    ::unlink(path.c_str());
    return;
  }
  viewerBackup kept = b;
  for (auto& [id, v] : kept.views) {
    base::json::KeepExact(v.path, v.pathData);
    base::json::KeepExact(v.rel, v.relData);
  }
  for (unsavedText& u : kept.unsaved) base::json::KeepExact(u.path, u.pathData);
  auto text = base::json::Marshal(kept);
  if (!text) return;
  if (auto st = base::WritePrivateFile(path, *text); !st) base::Logf("dravo: save %s: %v", path, st.error());
}

void App::readSideBackup() {
  auto b = readBackup(backupPath(), &side.backup.salvaged);
  if (!b) return;
  for (auto& u : b->unsaved) {
    std::string k = unsavedKey(u.kind, u.host, u.path);
    side.backup.unsaved[k] = std::move(u);
  }
  for (const auto& [id, vb] : b->views) {
    if (vb.kind != "changes" && vb.kind != "files") continue;
    if (vb.kind == "files" && vb.path.empty()) continue;
    sideView v;
    v.kind = vb.kind;
    if (!vb.path.empty()) {
      v.file = std::make_shared<fileView>();
      v.file->pane = vb.pane;
      v.file->path = vb.path;
      v.file->rel = vb.rel;
    }
    side.views[id] = std::move(v);
  }
}

void App::restoreEdit(const std::string& kind, const std::string& host, const std::string& path,
                      vexa::editor::Buffer& buf, std::string& hash) {
  auto it = side.backup.unsaved.find(unsavedKey(kind, host, path));
  if (it == side.backup.unsaved.end()) return;
  replaceAll(buf, base::json::TextOf(it->second.text, it->second.data));
  hash = it->second.hash;
  side.backup.unsaved.erase(it);
}

viewerBackup App::backupNow() {
  viewerBackup b;
  for (const auto& [id, v] : side.views) {
    if (v.kind.empty()) continue;
    viewBackup vb;
    vb.kind = v.kind;
    if (v.file) {
      vb.pane = v.file->pane;
      vb.path = v.file->path;
      vb.rel = v.file->rel;
    }
    b.views[id] = std::move(vb);
  }
  std::vector<std::pair<std::string, unsavedText>> all;
  for (const auto& t : allTargets()) {
    unsavedText u;
    u.kind = t.kind;
    u.host = hostOf(t.pane)->name;
    u.pane = t.pane;
    u.path = t.path;
    u.hash = *t.hash;
    base::json::PutText(bufferText(*t.buf), u.text, u.data);
    all.emplace_back(unsavedKey(u.kind, u.host, u.path), std::move(u));
  }
  for (const auto& [k, u] : side.backup.unsaved) all.emplace_back(k, u);
  std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [k, u] : all) b.unsaved.push_back(std::move(u));
  return b;
}

std::string App::backupSig() {
  std::string sig;
  for (const auto& [id, v] : side.views) {
    if (v.kind.empty()) continue;
    sig += id + "\x01" + v.kind;
    if (v.file) sig += "\x01" + v.file->path;
    sig.push_back('\0');
  }
  for (const auto& t : allTargets()) {
    sig += t.kind + "\x01" + t.path + "\x01" + std::to_string(t.buf->Version()) + "\x01" + *t.hash;
    sig.push_back('\0');
  }
  sig += std::to_string(side.backup.unsaved.size());
  return sig;
}

void App::backupTick(vexa::ui::Context& c) {
  backupState& b = side.backup;
  std::string sig = backupSig();
  const base::MonoTime now = clock().Now();
  if (sig != b.sig) {
    b.sig = std::move(sig);
    b.changed = now;
  }
  if (b.sig == b.written) return;
  const base::Duration wait = std::chrono::duration_cast<base::Duration>(1s - (now - b.changed));
  if (wait > base::Duration::zero()) {
    c.After(wait);
    return;
  }
  b.written = b.sig;
  writeBackup(backupPath(), backupNow());
}

void App::backupQuit() { writeBackup(backupPath(), backupNow()); }

void App::backupWrite() {
  backupState& b = side.backup;
  b.sig = backupSig();
  b.written = b.sig;
  writeBackup(backupPath(), backupNow());
}

}  // namespace dravo::app

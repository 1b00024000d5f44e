// The unsaved-edits backup: the open side views and every unsaved text in "unsaved.json",
// written after a quiet second and on quit, read once at start. The file holds texts in the
// clear, so it is private to the user and its texts are never logged.

#include <fcntl.h>
#include <sys/file.h>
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
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/git/git.h"

namespace dravo::app {

namespace loc = dravo::locales;

using namespace std::chrono_literals;

namespace {

// Backups past this are not read.
constexpr size_t backupReadCap = 256u << 20;

// Replaces the buffer's whole text by one edit, so it counts as modified against what was read.
void replaceAll(vexa::editor::Buffer& b, const std::string& text) {
  b.Edit({{0, b.Len(), text}});
}

// Two copies of the app on one HOME take turns at the file: each holds its folder locked while
// it reads, merges and writes. A folder that cannot be locked (a file system without locks) is
// written all the same, and so is one still held after a few seconds: a copy that stopped
// while holding it must not stop this one's frames for good.
class folderLock {
 public:
  explicit folderLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    for (int i = 0; i < 300 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; i++) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      ::usleep(10000);
    }
  }
  ~folderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  folderLock(const folderLock&) = delete;
  folderLock& operator=(const folderLock&) = delete;

 private:
  int fd_ = -1;
};

// What tells an entry as this copy wrote it from one another copy wrote since.
std::string stampOf(const unsavedText& u) {
  std::string all = u.kind + '\0' + u.host + '\0' + u.pane + '\0' + u.path + '\0' + u.hash + '\0';
  all += base::json::TextOf(u.text, u.data);
  return git::Hash(all);
}
std::string stampOf(const viewBackup& v) { return v.kind + '\0' + v.pane + '\0' + v.path + '\0' + v.rel; }

}  // namespace

std::string backupPath() { return base::filepath::Join({proto::Dir(), "unsaved.json"}); }

std::optional<viewerBackup> readBackup(const std::string& path, std::optional<backupSalvage>* salvaged, bool* mayWrite) {
  base::StoredFile file(path, backupReadCap);
  auto data = file.Read();
  if (mayWrite != nullptr) *mayWrite = file.MayReplace();
  if (!data) return std::nullopt;
  viewerBackup b;
  std::optional<backupSalvage> got;
  if (auto st = base::json::Unmarshal(*data, b); !st) {
    file.Unreadable(st.error());
    if (mayWrite != nullptr) *mayWrite = file.MayReplace();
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

base::Status writeBackup(const std::string& path, const viewerBackup& b) {
  // A link to a backup kept elsewhere stays: the empty backup is written through it.
  if (b.views.empty() && b.unsaved.empty() && !base::Lstat(path).value_or(base::FileInfo{}).IsSymlink()) {
    ::unlink(path.c_str());
    return base::Ok();
  }
  viewerBackup kept = b;
  for (auto& [id, v] : kept.views) {
    base::json::KeepExact(v.path, v.pathData);
    base::json::KeepExact(v.rel, v.relData);
  }
  for (unsavedText& u : kept.unsaved) base::json::KeepExact(u.path, u.pathData);
  auto text = base::json::Marshal(kept);
  if (!text) return base::Ok();
  return base::WritePrivateFile(path, *text);
}

void App::readSideBackup() {
  auto b = readBackup(backupPath(), &side.backup.salvaged);
  if (!b) return;
  // What this start read is its own to drop later, as the file was when it read it. What came
  // back from a file kept aside is in no file now: its entries are not gone from the file
  // because another copy took them back, and the next write keeps them.
  const bool salvaged = side.backup.salvaged.has_value();
  for (auto& u : b->unsaved) {
    std::string k = unsavedKey(u.kind, u.host, u.path);
    if (!salvaged) side.backup.mine[k] = stampOf(u);
    side.backup.unsaved[k] = std::move(u);
  }
  for (const auto& [id, vb] : b->views) {
    side.backup.myViews[id] = stampOf(vb);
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

viewerBackup App::backupNow(bool pending) {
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
  if (pending) {
    for (const auto& [k, u] : side.backup.unsaved) all.emplace_back(k, u);
  }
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
  storeBackup(true);
  // Written at the frame's end: a failure's notice shows in a frame of its own.
  if (!pendingToast.empty()) c.After(base::Duration::zero());
}

void App::backupQuit() { storeBackup(false); }

void App::backupWrite() {
  backupState& b = side.backup;
  b.sig = backupSig();
  b.written = b.sig;
  storeBackup(true);
}

viewerBackup App::mergeBackup(viewerBackup live, const viewerBackup& disk) {
  backupState& st = side.backup;
  std::map<std::string, unsavedText> out;
  std::map<std::string, std::string> mine, myViews;
  for (unsavedText& u : live.unsaved) {
    std::string k = unsavedKey(u.kind, u.host, u.path);
    mine[k] = stampOf(u);
    out[k] = std::move(u);
  }
  std::map<std::string, const unsavedText*> onDisk;
  for (const unsavedText& u : disk.unsaved) onDisk[unsavedKey(u.kind, u.host, u.path)] = &u;
  // A pending text was the file's when this copy started: the file's entry is as new or newer
  // (another copy may have it open), so it becomes the pending one that a view takes back;
  // one gone from the file since was taken back by another copy and saved or dropped there.
  for (auto it = st.unsaved.begin(); it != st.unsaved.end();) {
    const std::string& k = it->first;
    auto there = onDisk.find(k);
    if (out.contains(k)) {
      ++it;
    } else if (there != onDisk.end()) {
      it->second = *there->second;
      mine[k] = stampOf(it->second);
      out[k] = it->second;
      ++it;
    } else if (st.mine.contains(k)) {
      it = st.unsaved.erase(it);
    } else {
      mine[k] = stampOf(it->second);
      out[k] = it->second;
      ++it;
    }
  }
  // Another copy's entries stay; those this copy wrote, and has since saved or dropped, go.
  for (const auto& [k, u] : onDisk) {
    if (out.contains(k)) continue;
    auto m = st.mine.find(k);
    if (m != st.mine.end() && m->second == stampOf(*u)) continue;
    out[k] = *u;
  }
  viewerBackup b;
  for (const auto& [id, v] : live.views) myViews[id] = stampOf(v);
  b.views = std::move(live.views);
  for (const auto& [id, v] : disk.views) {
    if (b.views.contains(id)) continue;
    auto m = st.myViews.find(id);
    if (m != st.myViews.end() && m->second == stampOf(v)) continue;
    b.views[id] = v;
  }
  // Sorted by key, as the map holds them.
  for (auto& [k, u] : out) b.unsaved.push_back(std::move(u));
  st.nextMine = std::move(mine);
  st.nextViews = std::move(myViews);
  return b;
}

void App::storeBackup(bool tell) {
  const std::string path = backupPath();
  const std::string dir = base::filepath::Dir(path);
  base::Status done = base::IsDir(dir) ? base::Ok() : base::MkdirAllPrivate(dir);
  if (done) {
    folderLock held(dir);
    bool mayWrite = true;
    viewerBackup disk = readBackup(path, nullptr, &mayWrite).value_or(viewerBackup{});
    // A file there that could not be read and stays (not a regular file, or not moved aside)
    // is never written over.
    done = mayWrite ? writeBackup(path, mergeBackup(backupNow(false), disk))
                    : base::Err(base::Errorf("%s cannot be read and is not written over", path));
  }
  backupState& st = side.backup;
  if (done) {
    st.mine = std::move(st.nextMine);
    st.myViews = std::move(st.nextViews);
    st.failed.clear();
    return;
  }
  base::Logf("dravo: save %s: %v", path, done.error());
  // Said where the person looks when the writes begin to fail: edits that cannot be kept are
  // lost at a crash or a quit.
  if (tell && st.failed.empty()) toast(loc::ViewerBackupFailed(done.error().Message()));
  st.failed = done.error().Message();
}

}  // namespace dravo::app

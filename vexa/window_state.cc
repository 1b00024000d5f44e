/*
 * Remembers window rectangles between runs in one process-wide map from state key to geometry.
 * restoreWindowState turns an entry into creation options, initState records a new window's first
 * entry, and stateChanged delays a captureState until the geometry has been quiet for a while.
 * closeState captures one last time and writes the map through the store, but only if something
 * changed. The map has no lock, so it must be used on the main thread alone; the timer therefore
 * posts its capture there.
 */
#include "vexa/window_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/stored.h"
#include "vexa/app.h"
#include "vexa/app_file.h"
#include "vexa/backend.h"
#include "vexa/mainloop.h"
#include "vexa/paths.h"
#include "vexa/window.h"

namespace vexa {

// These names are the file format: changing one loses that value from files already saved.
BASE_JSON_FIELDS(WindowState, (X, "x"), (Y, "y"), (Width, "width"), (Height, "height"),
                 (Maximized, "maximized", omitempty), (FullScreen, "fullScreen", omitempty))

namespace {

// A state file is a few hundred bytes; anything far larger is not ours.
constexpr int64_t kMaxStateFile = 1 << 20;

struct windowStates {
  bool loaded = false;
  WindowStates byKey;
  bool dirty = false;
};
windowStates& states() {
  // Never deleted, so it stays valid for code that still runs while the process exits.
  static auto* s = new windowStates();
  return *s;
}

// Null stands for the system scheduler.
base::Scheduler*& scheduler() {
  static base::Scheduler* s = nullptr;
  return s;
}

// Length of the stretch two ranges share, zero or negative when they are apart: 940 to 1140 and 0
// to 1000 give 1000 - 940 = 60.
int64_t overlap(int64_t a, int64_t alen, int64_t b, int64_t blen) {
  return std::min(a + alen, b + blen) - std::max(a, b);
}

}  // namespace

void setWindowStateScheduler(base::Scheduler* s) { scheduler() = s; }

base::Status writePrivateState(const std::string& path, std::string_view data) {
  std::string dir = base::filepath::Dir(path);
  // Only a missing folder is created private; one that exists is left as it is.
  if (!base::IsDir(dir)) TRY(base::MkdirAllPrivate(dir));
  return writeAppFile(path, [&](int fd) -> base::Status {
    if (int e = base::WriteAllFd(fd, data); e != 0) return base::Err(base::ErrnoErr(e));
    return base::Ok();
  });
}

base::Result<std::string> stateFile::path() {
  auto dir = Path("userData");
  if (!dir) return base::Err(dir.error());
  return base::filepath::Join({*dir, "window-state.json"});
}

base::Result<std::optional<WindowStates>> stateFile::LoadWindowStates() {
  auto p = TRY(path());
  // A link is read through, as the save writes through it. A file that is there but cannot
  // be read goes aside, said, before the next save starts a new one.
  base::StoredFile file(p, kMaxStateFile);
  auto text = file.Read();
  // No text counts as nothing saved yet, not as an error.
  if (!text) return std::optional<WindowStates>{};
  WindowStates m;
  if (auto st = base::json::Unmarshal(*text, m); !st) {
    file.Unreadable(st.error());
    return base::Err(st.error());
  }
  return std::optional<WindowStates>(std::move(m));
}

base::Status stateFile::SaveWindowStates(const WindowStates& m) {
  auto p = TRY(path());
  // Encoded before the file is touched, so a failure here leaves the old one whole.
  auto text = TRY(base::json::MarshalIndent(m, "", "  "));
  // A link to a state file kept elsewhere stays a link.
  const std::string target = base::ThroughLink(p);
  // A pipe or a device in its place is none of ours to replace.
  if (auto st = base::Lstat(target); st && !st->IsRegular() && !st->IsDir()) {
    return base::Err(base::Errorf("%s is not a regular file", target));
  }
  return writePrivateState(target, text);
}

// Use the reference at once and do not keep it: the next call may let go of the store it refers
// to.
WindowStateStore& windowStateStore() {
  static stateFile file;
  static std::shared_ptr<WindowStateStore> held;
  // Kept alive while in use: the application may replace its store at any time.
  held = App().windowStateStore();
  return held ? *held : static_cast<WindowStateStore&>(file);
}

void loadWindowStates() {
  auto& s = states();
  if (s.loaded) return;
  // Set before the load, so a failed one is not tried again and the map simply starts empty.
  s.loaded = true;
  auto m = windowStateStore().LoadWindowStates();
  if (m && *m) s.byKey = std::move(**m);
}

void saveWindowStates() {
  auto& s = states();
  if (!s.dirty) return;
  WindowStates copy = s.byKey;
  // A failed save leaves the map dirty, so the next save tries again.
  if (windowStateStore().SaveWindowStates(copy)) s.dirty = false;
}

const WindowStates& windowStatesNow() {
  loadWindowStates();
  return states().byKey;
}

bool windowStatesDirty() { return states().dirty; }

void restoreWindowState(const std::string& key, platform::WindowOptions& o) {
  loadWindowStates();
  auto& s = states();
  auto it = s.byKey.find(key);
  // Without a usable entry the caller's options stay untouched.
  if (it == s.byKey.end() || it->second.Width <= 0 || it->second.Height <= 0) return;
  const WindowState& ws = it->second;
  // The saved size was read from Bounds, not from ContentBounds, so it must not be applied as a
  // content size.
  o.UseContentSize = false;
  o.Maximized = ws.Maximized;
  o.FullScreen = ws.FullScreen;
  auto displays = backend().Screen().Displays();
  for (const auto& d : displays) {
    const auto& wa = d.WorkArea;
    // At least 100 points across and 50 down must lie in one work area, or the whole window if it
    // is smaller. On a work area 1000 wide, a window at x 940 fits if it is 60 wide (60 of 60) but
    // not if it is 200 wide (60 of 100).
    bool fitsX = overlap(ws.X, ws.Width, wa.X, wa.Width) >= std::min<int64_t>(ws.Width, 100);
    bool fitsY = overlap(ws.Y, ws.Height, wa.Y, wa.Height) >= std::min<int64_t>(ws.Height, 50);
    if (fitsX && fitsY) {
      o.X = static_cast<int>(ws.X);
      o.Y = static_cast<int>(ws.Y);
      o.Width = static_cast<int>(ws.Width);
      o.Height = static_cast<int>(ws.Height);
      o.Center = false;
      return;
    }
  }
  // The display is gone, or the window would be off-screen: keep the size, within the
  // primary display, and centre it.
  platform::Rect primary;
  bool found = false;
  for (const auto& d : displays) {
    if (d.Primary) {
      primary = d.WorkArea;
      found = true;
    }
  }
  // With no display marked primary the first one serves; with none at all the saved size is used
  // uncut.
  if (!found && !displays.empty()) primary = displays.front().WorkArea;
  o.Width = static_cast<int>(ws.Width);
  o.Height = static_cast<int>(ws.Height);
  if (found || !displays.empty()) {
    o.Width = std::min(o.Width, primary.Width);
    o.Height = std::min(o.Height, primary.Height);
  }
  o.Center = true;
}

void initState(Window& w, const platform::WindowOptions& o) {
  loadWindowStates();
  auto& s = states();
  // captureState would record nothing for a new key that opens maximised or full-screen, as it
  // takes no bounds in those states. The rectangle asked for is stored instead, as the one to
  // return to.
  if (!s.byKey.contains(w.stateKey_) && (o.Maximized || o.FullScreen)) {
    WindowState ws;
    ws.Maximized = o.Maximized;
    ws.FullScreen = o.FullScreen;
    ws.Width = o.Width;
    ws.Height = o.Height;
    ws.X = o.X;
    ws.Y = o.Y;
    if (o.Center) {
      auto wa = platform::PrimaryWorkArea(backend().Screen().Displays());
      ws.X = wa.X + (wa.Width - o.Width) / 2;
      ws.Y = wa.Y + (wa.Height - o.Height) / 2;
    }
    s.byKey[w.stateKey_] = ws;
    s.dirty = true;
    return;
  }
  captureState(w);
}

void stateChanged(Window& w) {
  if (w.stateKey_.empty()) return;
  // Each further change restarts the full delay, so a run of resizes ends in one capture.
  if (w.stateTimer_) {
    w.stateTimer_.Reset(windowStateDelay);
    return;
  }
  // Held weakly, so a pending timer does not keep a closed window alive.
  std::weak_ptr<Window> weak = w.weak_from_this();
  auto fire = [weak] {
    postMain([weak] {
      if (auto p = weak.lock()) captureState(*p);
    });
  };
  base::Scheduler& sch = scheduler() ? *scheduler() : base::SystemScheduler();
  w.stateTimer_ = sch.After(windowStateDelay, fire);
}

void captureState(Window& w) {
  if (w.stateKey_.empty() || !w.native_) return;
  loadWindowStates();
  auto& s = states();
  WindowState ws;
  // Starts from the stored entry, so the last normal rectangle survives while the window is
  // maximised, full-screen or minimised.
  if (auto it = s.byKey.find(w.stateKey_); it != s.byKey.end()) ws = it->second;
  auto& n = *w.native_;
  ws.Maximized = n.IsMaximized();
  ws.FullScreen = n.IsFullScreen();
  if (!ws.Maximized && !ws.FullScreen && !n.IsMinimized()) {
    auto b = n.Bounds();
    if (b.Width > 0 && b.Height > 0) {
      ws.X = b.X;
      ws.Y = b.Y;
      ws.Width = b.Width;
      ws.Height = b.Height;
    }
  }
  // No normal rectangle is known yet, and an entry without a size would be ignored on restore
  // anyway.
  if (ws.Width <= 0 || ws.Height <= 0) return;
  auto it = s.byKey.find(w.stateKey_);
  // An equal entry does not mark the map dirty, which spares a write at close.
  if (it != s.byKey.end() && it->second == ws) return;
  s.byKey[w.stateKey_] = ws;
  s.dirty = true;
}

void closeState(Window& w) {
  if (w.stateKey_.empty()) return;
  // The timer goes first; the capture below picks up any change it was still waiting on.
  w.stateTimer_.Stop();
  w.stateTimer_ = base::Timer();
  captureState(w);
  saveWindowStates();
}

}  // namespace vexa

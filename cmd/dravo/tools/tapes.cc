// kelvo's tapes: listed from the tape folder in the palette, and played on the selected
// session, by kelvo itself for a session in its own interface on this machine, else stepped
// here command by command into the pane where playback began.

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "internal/dravo/cli/cli.h"
#include "internal/tape/parser.h"
#include "internal/tape/script.h"

namespace dravo::app {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// The keys a tape names and the bytes they type.
const std::map<std::string, std::string, std::less<>>& tapeKeys() {
  // Built on first use and only read afterwards, so tapes playing on several threads can share it.
  // The transparent comparator lets a lookup take a string view without building a string.
  static const std::map<std::string, std::string, std::less<>> m = {
      {"Enter", "\r"},       {"Space", " "},       {"Backspace", "\x7f"}, {"Delete", "\x1b[3~"},
      {"Tab", "\t"},         {"Escape", "\x1b"},   {"Up", "\x1b[A"},      {"Down", "\x1b[B"},
      {"Right", "\x1b[C"},   {"Left", "\x1b[D"},   {"Home", "\x1b[H"},    {"End", "\x1b[F"},
  };
  return m;
}

// How many times a key command repeats: its first argument, 1 when that is not a whole
// number above 0, at most 1000.
int64_t keyRepeat(const kelvo::tape::Command& c) {
  if (c.Args.empty()) return 1;
  auto n = kelvo::tape::parseWholeNumber(c.Args[0]);
  if (!n || *n <= 0) return 1;
  // "Enter 5000" gives 1000 and "Enter -2" gives 1. The cap bounds the text tapeStep builds: the
  // longest entry has four bytes, so one command types at most 4000.
  return std::min<int64_t>(*n, 1000);
}

}  // namespace

// Gives the tape folder, creating it when it is absent, so even listing tapes leaves the folder
// behind. An empty result means there is no data home, or the path cannot be made or is not a
// folder.
std::string tapeDir() {
  const std::string home = base::xdg::DataHome();
  if (home.empty()) return {};
  const std::string dir = home + "/kelvo";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) return {};
  return dir;
}

void App::openTapes() {
  const std::string dir = tapeDir();
  std::vector<std::string> names;
  std::error_code ec;
  if (!dir.empty()) {
    // The error-code forms keep a folder that cannot be read from throwing. An error ends the
    // walk, and the names found so far are still listed.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A code of its own, so that a failed check on one entry does not end the walk through ec.
      // Such an entry counts as a file and is listed.
      std::error_code dec;
      if (!name.ends_with(".tape") || it->is_directory(dec)) continue;
      names.push_back(name);
    }
  }
  // A directory walk has no set order, so sorting keeps the palette the same from one opening to
  // the next.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    toast(loc::KeysNoTapes(dir));
    return;
  }
  const base::WallTime now = clock().WallNow();
  std::vector<paletteItem> items;
  std::weak_ptr<App> weak = weak_from_this();
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    paletteItem it;
    // Drops the five characters of ".tape", which the filter above has made sure are there:
    // "demo.tape" shows as "demo".
    it.title = name.substr(0, name.size() - 5);
    if (auto info = base::Stat(path)) {
      it.detail = ago(std::chrono::duration_cast<std::chrono::milliseconds>(info->mtime.time_since_epoch()).count(), now);
    }
    it.words = "tape";
    // The app holds the palette items, so a strong pointer in one would keep the app alive through
    // its own list.
    it.run = [weak, path] {
      if (auto a = weak.lock()) a->playTape(path);
    };
    items.push_back(std::move(it));
  }
  openPalette();
  pal.custom = std::move(items);
  pal.customLabel = loc::KeysTapesLabel();
}

std::string App::sessionName(const std::string& sid) {
  hostPtr h = hostOf(sid);
  if (!h->cl) return sid;
  return h->cl->SessionName(sid);
}

void App::playTape(const std::string& path) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string name = std::filesystem::path(path).filename().string();
  std::weak_ptr<App> weak = weak_from_this();
  // Only a local session in kelvo's own interface goes to a child process. Its tape is not loaded
  // here, gets no entry in playing, and so stopTapes does not reach it.
  if (s->TUI && !hostOf(s->ID)->remote()) {
    base::ProcessSpec spec;
    spec.argv = {cli::Kelvo(), "tape", "exec", "--session", sessionName(s->ID), path};
    // Puts error output into the captured text, which becomes the toast when the command fails.
    spec.stderr_mode = base::ProcessOutput::kToStdout;
    // Waiting for the process would block the UI thread, so it runs on a task, and only the toast
    // comes back through update.
    go([weak, spec, name] {
      auto ran = base::RunProcess(spec);
      auto self = weak.lock();
      if (!self) return;
      std::string msg;
      if (!ran) {
        msg = ran.error().Message();
      } else if (ran->exit_code != 0) {
        msg = std::string(base::text::TrimSpace(ran->stdout_data));
        if (msg.empty()) msg = "kelvo tape exec: exit status " + std::to_string(ran->exit_code);
      }
      self->update([self, msg, name] { self->toast(msg.empty() ? loc::KeysTapePlayed(name) : msg); });
    });
    return;
  }
  auto script = kelvo::tape::LoadFile(path);
  if (!script) {
    toast(script.error().Message());
    return;
  }
  // One mistake anywhere refuses the whole tape, so no half of it gets typed. Only the first error
  // is shown.
  if (!script->Errors.empty()) {
    toast(script->Errors.front());
    return;
  }
  // The pin copies the IDs, since the session pointer cannot be relied on once the session list
  // changes. The stop flag is shared by the pin, the playing list and the work queued for the UI
  // thread.
  tapePin pin{s->ID, focusOf(*s), std::make_shared<std::atomic<bool>>(false)};
  playing.push_back(pin.stop);
  toast(loc::KeysTapePlaying(name));
  go([weak, cmds = script->Commands, pin, name]() mutable {
    int skipped = 0;
    for (const auto& c : cmds) {
      // The app is held for one step at a time and let go before the delay, so a waiting tape does
      // not keep a closed window alive.
      auto self = weak.lock();
      if (!self || pin.stop->load()) break;
      // The pin goes in by reference: a window command may move it to another pane, and the
      // commands after it type there.
      if (!self->tapeStep(c, pin)) skipped++;
      self.reset();
      if (pin.stop->load()) break;
      if (c.Delay > base::Duration{0}) std::this_thread::sleep_for(c.Delay);
    }
    auto self = weak.lock();
    if (!self) return;
    // Runs on the UI thread, like the other uses of playing. After stopTapes the entry is already
    // gone and the erase finds nothing; a stopped tape then leaves without an end toast.
    self->update([self, pin, name, skipped] {
      std::erase(self->playing, pin.stop);
      if (pin.stop->load()) return;
      self->toast(skipped == 0 ? loc::KeysTapePlayed(name) : loc::KeysTapeSkipped(name, std::to_string(skipped)));
    });
  });
}

// Only raises the flags; each player notices at its next check. The result tells the caller
// whether there was anything to stop, so a key press can be used up or passed on.
bool App::stopTapes() {
  if (playing.empty()) return false;
  for (const auto& s : playing) s->store(true);
  playing.clear();
  return true;
}

// Must run off the UI thread, since it blocks until that thread has done the work. False means the
// command was not carried out and is counted as skipped; true also covers commands ignored on
// purpose.
bool App::tapeStep(const kelvo::tape::Command& c, tapePin& pin) {
  // Runs fn on the UI thread and waits for it; a window that is gone ends the tape. fn owns
  // what it uses, since a wait that gives up leaves it to run later.
  auto onUI = [this, stop = pin.stop](std::function<void()> fn) {
    struct done {
      std::mutex mu;
      std::condition_variable cv;
      bool ran = false;
    };
    // Shared, because after a wait that gave up the queued work still locks and signals it.
    auto d = std::make_shared<done>();
    update([d, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(d->mu);
      d->ran = true;
      d->cv.notify_all();
    });
    std::unique_lock lock(d->mu);
    // The predicate also covers work that finished before the wait began. After ten seconds
    // without an answer the tape is stopped.
    if (!d->cv.wait_for(lock, 10s, [&] { return d->ran; })) stop->store(true);
  };
  // The session and pane where playback began must still be there.
  auto pinned = [this](const std::string& sid, const std::string& pane,
                       const std::shared_ptr<std::atomic<bool>>& stop) -> const proto::Session* {
    const proto::Session* s = sessionByID(sid);
    if (s == nullptr || s->PaneByID(pane) == nullptr) {
      stop->store(true);
      return nullptr;
    }
    return s;
  };
  auto type = [&](std::string bytes) {
    onUI([this, pinned, sid = pin.sid, pane = pin.pane, stop = pin.stop, bytes = std::move(bytes)] {
      // Checked again on the UI thread, since Escape may have come between queueing and running;
      // the bytes are then dropped.
      if (stop->load() || pinned(sid, pane, stop) == nullptr) return;
      if (auto t = termFor(pane)) t->Send(bytes);
    });
  };
  auto windowStep = [&](std::function<void(const proto::Session&)> op) {
    onUI([pinned, sid = pin.sid, pane = pin.pane, stop = pin.stop, op = std::move(op)] {
      if (stop->load()) return;
      if (const proto::Session* s = pinned(sid, pane, stop)) op(*s);
    });
    // The pause is on the player's thread and gives the change time to show in the session before
    // its focus is read.
    std::this_thread::sleep_for(300ms);
    // The tape's own step may move the focus: its typing follows it within the session.
    auto moved = std::make_shared<std::string>();
    onUI([this, moved, sid = pin.sid, stop = pin.stop] {
      if (const proto::Session* s = sessionByID(sid)) {
        *moved = focusOf(*s);
      } else {
        stop->store(true);
      }
    });
    // The flag is tested first: after a timed-out wait the UI thread may still be writing moved,
    // and the raised flag keeps it from being read here.
    if (!pin.stop->load() && !moved->empty()) pin.pane = *moved;
  };
  const std::string& t = c.Type;
  if (t == "Type") {
    type(base::text::Join(c.Args, " "));
    return true;
  }
  if (t == "Sleep") {
    if (!c.Args.empty()) {
      if (auto d = kelvo::tape::parseDurationText(c.Args[0])) std::this_thread::sleep_for(*d);
    }
    return true;
  }
  // These have no effect here but count as done, so they do not add to the skipped number in the
  // end toast.
  if (t == "Comment" || t == "TerminalMode" || t == "WindowManagementMode" || t == "EnableAnimations" ||
      t == "DisableAnimations" || t == "ToggleAnimations") {
    return true;
  }
  if (t == "KeyCombo") {
    if (c.Args.empty()) return false;
    auto combo = kelvo::tape::ParseKeyCombo(c.Args[0]);
    if (!combo) return false;
    std::string name = base::text::ToLowerASCII(combo->Key);
    // Alt goes on before ctrl, so both together always read "ctrl+alt+a", whichever way the tape
    // orders them. A name keyBytes has no bytes for makes the command skipped.
    if (combo->Alt) name = "alt+" + name;
    if (combo->Ctrl) name = "ctrl+" + name;
    auto bytes = keyBytes(name);
    if (!bytes) return false;
    type(*bytes);
    return true;
  }
  if (t == "Split" || t == "NewWindow") {
    windowStep([this](const proto::Session& s) { splitPane(s, "", "right"); });
    return true;
  }
  if (t == "NextWindow" || t == "PrevWindow") {
    const int d = t == "NextWindow" ? 1 : -1;
    windowStep([this, d](const proto::Session& s) {
      // cyclePane takes no session, so it runs only while the tape's session is the selected one.
      // Otherwise nothing moves, and the step still counts as done.
      if (s.ID == selected) cyclePane(d);
    });
    return true;
  }
  if (t == "ToggleZoom") {
    windowStep([this](const proto::Session& s) { zoomPane(s, ""); });
    return true;
  }
  if (t == "CloseWindow") {
    windowStep([this](const proto::Session& s) {
      // closeFocused takes no session either; without this check it could close a pane of
      // whichever session the user has since selected.
      if (s.ID == selected) closeFocused();
    });
    return true;
  }
  if (auto k = tapeKeys().find(t); k != tapeKeys().end()) {
    std::string bytes;
    // The repeats go out as one piece: "Backspace 2" sends two 0x7f bytes in a single Send.
    for (int64_t i = keyRepeat(c); i > 0; --i) bytes += k->second;
    type(std::move(bytes));
    return true;
  }
  return false;
}

}  // namespace dravo::app

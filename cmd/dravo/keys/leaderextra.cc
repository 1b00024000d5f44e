// The leader actions that take more than one step: daemon verbs run for a session, moving
// between agents and to the newest finished turn or message, pasting an image or one of
// kelvo's paste buffers, screenshots, typing a chosen path and opening a pane's text in the
// user's editor.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>

#include "base/file.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/paste.h"
#include "vexa/modules.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Runs the leader actions that act on the selected session or look through the panes of the
// visible ones. Daemon verbs go out through verbOn, whose answer comes back later through update,
// so callbacks take the App again from a weak pointer. Copies and pastes share lastCopy: addBuffer
// numbers each copy, and pasteBuffer may park a paste until the newest one is answered. Agent
// steps and jumps both rest on the pane order of everyPane.
std::string pathQuote(std::string_view p) { return client::quoteWord(p, "/._-+:@%~,"); }

// Without done, a success ends silently and a failure becomes a toast; with it, done gets either
// result. It is not called at all when the host has no client or the App is gone.
void App::verbOn(const std::string& sid, const std::string& verb, base::json::Object args,
                 std::function<void(base::Result<base::json::Raw>)> done) {
  hostPtr h = hostOf(sid);
  if (!h->cl) return;
  client::VerbParams p;
  p.Verb = verb;
  p.Session = sid;
  p.Args = std::move(args);
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), done = std::move(done)]() mutable {
    base::Result<base::json::Raw> got = fn(*cl, "verb", params);
    if (got && !done) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), done = std::move(done)] {
      if (done) {
        done(got);
      } else {
        self->toast(got.error().Message());
      }
    });
  });
}

// Lists a session's Panes before its Others, in the order of visibleOrder. The entries point into
// the session records, so use them before those change and do not keep them for a callback.
std::vector<panePlace> App::everyPane() {
  std::vector<panePlace> out;
  for (const std::string& id : visibleOrder()) {
    const proto::Session* s = sessionByID(id);
    if (s == nullptr) continue;
    for (const auto& p : s->Panes) out.push_back({s->ID, &p});
    for (const auto& p : s->Others) out.push_back({s->ID, &p});
  }
  return out;
}

void App::stepAgent(int d) {
  const proto::Session* sel = sessionByID(selected);
  const std::string focused = sel != nullptr ? focusOf(*sel) : std::string();
  std::vector<panePlace> agents;
  int cur = -1;
  for (const panePlace& pl : everyPane()) {
    if (pl.pane->Agent.empty()) continue;
    if (sel != nullptr && pl.sid == sel->ID && pl.pane->ID == focused) cur = static_cast<int>(agents.size());
    agents.push_back(pl);
  }
  if (agents.empty()) {
    toast(loc::KeysNoAgents());
    return;
  }
  const int n = static_cast<int>(agents.size());
  // % keeps the sign of a negative, hence the added n: with three agents, a step back from the
  // first gives -1, then 2. With no agent focused cur is -1, so a step forward gives 0, the first,
  // but a step back would give -2 and then 1; that case is set to the last agent directly.
  const int to = cur < 0 && d < 0 ? n - 1 : ((cur + d) % n + n) % n;
  const panePlace pl = agents[static_cast<size_t>(to)];
  jumpToPane(pl.sid, pl.pane->ID);
}

std::optional<panePlace> App::newestPane(const std::function<bool(const proto::Pane&)>& want) {
  std::optional<panePlace> best;
  for (const panePlace& pl : everyPane()) {
    if (!want(*pl.pane)) continue;
    // The strict comparison keeps the earlier pane in everyPane's order when two have the same
    // Since.
    if (!best || pl.pane->Since > best->pane->Since) best = pl;
  }
  return best;
}

void App::jumpNewestFinished() {
  auto pl = newestPane([](const proto::Pane& p) { return p.Unread && p.Status == proto::kIdle; });
  if (!pl) {
    toast(loc::KeysNothingFinished());
    return;
  }
  jumpToPane(pl->sid, pl->pane->ID);
}

// With showLast the focus stays where it is and the message is only shown, as in "two · p5: done
// with p5".
void App::jumpNewestMessage(bool showLast) {
  auto pl = newestPane([](const proto::Pane& p) { return !p.Message.empty(); });
  if (!pl) {
    toast(loc::KeysNoMessage());
    return;
  }
  if (!showLast) {
    jumpToPane(pl->sid, pl->pane->ID);
    return;
  }
  std::string text = pl->pane->PaneName() + ": " + pl->pane->Message;
  if (const proto::Session* s = sessionByID(pl->sid)) text = s->DisplayName(set.SessionName) + " · " + text;
  toast(std::move(text));
}

void App::pasteClipboardImage() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  auto data = vexa::Clipboard().Read({});
  if (data && pasteImage(focusOf(*s), *data)) return;
  toast(loc::KeysNoImage());
}

void App::pasteBuffer(const std::string& name) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  // Copied now because the paste may run later from lastCopy.waiting; it still goes to the pane
  // that had focus at the call.
  std::string sid = s->ID, pane = focusOf(*s);
  auto paste = [this, sid, pane, name] {
    base::json::Object args{{"window", pane}};
    if (!name.empty()) args["name"] = name;
    std::weak_ptr<App> weak = weak_from_this();
    verbOn(sid, "paste-buffer", std::move(args), [weak](const base::Result<base::json::Raw>& got) {
      auto self = weak.lock();
      if (self && !got) self->toast(loc::KeysNoBuffer());
    });
  };
  // Only an unnamed paste on the host of the last copy depends on how that copy was answered.
  if (!name.empty() || hostOf(sid)->name != lastCopy.host) {
    paste();
    return;
  }
  // Without a name kelvo pastes its newest buffer, which is an older one when it refused the
  // last copy: that copy is then said to be on the clipboard only.
  auto unlessRefused = [this, paste] {
    if (lastCopy.refused.empty()) paste();
    else toast(loc::KeysCopyNotBuffered());
  };
  // Until the copy is answered it is unknown whether the newest buffer holds it, so the paste is
  // parked and addBuffer's callback runs it.
  if (lastCopy.answered != lastCopy.asked) {
    lastCopy.waiting = unlessRefused;
    return;
  }
  unlessRefused();
}

namespace {

struct bufferRow {
  std::string Name;
  std::string Sample;
  int64_t Bytes = 0;
};
BASE_JSON_FIELDS(bufferRow, (Name, "name"), (Sample, "sample"), (Bytes, "bytes"))
struct bufferList {
  std::vector<bufferRow> Buffers;
};
BASE_JSON_FIELDS(bufferList, (Buffers, "buffers"))

}  // namespace

void App::chooseBuffer() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  std::weak_ptr<App> weak = weak_from_this();
  verbOn(s->ID, "list-buffers", {}, [weak](const base::Result<base::json::Raw>& got) {
    auto self = weak.lock();
    if (!self) return;
    bufferList list;
    if (!got || !base::json::Unmarshal(got->text, list) || list.Buffers.empty()) {
      self->toast(loc::KeysNoBuffer());
      return;
    }
    std::vector<paletteItem> items;
    for (const bufferRow& b : list.Buffers) {
      paletteItem it;
      const auto words = base::text::Fields(b.Sample);
      // White space shrinks to single spaces, and a sample with nothing else gives no words, so
      // the row shows the buffer's name.
      it.title = words.empty() ? b.Name : base::text::Join(words, " ");
      it.detail = b.Name + " · " + std::to_string(b.Bytes) + " B";
      // Runs when the row is chosen, so pasteBuffer uses the session and pane in focus then, not
      // those of the listing.
      it.run = [weak, name = b.Name] {
        if (auto a = weak.lock()) a->pasteBuffer(name);
      };
      items.push_back(std::move(it));
    }
    self->openPalette();
    self->pal.custom = std::move(items);
    self->pal.customLabel = loc::KeysBuffersLabel();
  });
}

void App::addBuffer(const std::string& text) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr || text.empty()) return;
  hostPtr h = hostOf(s->ID);
  // This must come before lastCopy changes: verbOn drops the verb without a client, so asked would
  // rise with no answer to follow and a parked paste would never run.
  if (!h->cl) return;
  lastCopy.host = h->name;
  lastCopy.refused.clear();
  // With copies 1 and 2 under way, the answer to 1 finds asked at 2 and is ignored; the answer to
  // 2 sets answered to 2 and releases a parked paste.
  const uint64_t n = ++lastCopy.asked;
  std::weak_ptr<App> weak = weak_from_this();
  verbOn(s->ID, "set-buffer", {{"data", text}}, [weak, n](const base::Result<base::json::Raw>& got) {
    auto self = weak.lock();
    if (!self) return;
    copyBuffer& b = self->lastCopy;
    // A later copy's answer decides.
    if (n != b.asked) return;
    b.answered = n;
    if (!got) {
      // The clipboard holds it all; kelvo's buffers do not (a copy too large, for one).
      b.refused = got.error().Message();
      self->toast(loc::ToastCopyNotBuffered(b.refused));
    }
    // Comes last because the parked paste reads refused. The slot is emptied before the call, so
    // the paste runs once.
    if (auto w = std::exchange(b.waiting, nullptr)) w();
  });
}

namespace {

struct shotReply {
  std::string Path;
};
BASE_JSON_FIELDS(shotReply, (Path, "path", omitempty))

}  // namespace

void App::screenshot() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  std::weak_ptr<App> weak = weak_from_this();
  verbOn(s->ID, "screenshot", {{"window", focusOf(*s)}}, [weak](const base::Result<base::json::Raw>& got) {
    auto self = weak.lock();
    if (!self) return;
    if (!got) {
      self->toast(got.error().Message());
      return;
    }
    shotReply r;
    (void)base::json::Unmarshal(got->text, r);
    self->toast(loc::KeysScreenshotSaved(r.Path));
  });
}

// The pane is noted before the dialog opens, so the path goes there even if the focus moves
// meanwhile. A failed or empty choice types nothing.
void App::pickPath() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  vexa::OpenDialogOptions o;
  o.Parent = win.get();
  o.Title = loc::KeysPickPathTitle();
  o.DefaultPath = s->WorkDir();
  o.ButtonLabel = loc::CommonOpen();
  std::weak_ptr<App> weak = weak_from_this();
  // The window stays alive while its dialog is open.
  go([weak, o, keep = win, pane = focusOf(*s)] {
    auto got = vexa::Dialog().Open(o);
    if (!got || got->empty()) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, pane, path = got->front()] { self->typePath(pane, path); });
  });
}

void App::typePath(const std::string& pane, const std::string& path) {
  // No Enter is sent, so the user can go on with the line.
  if (auto t = termFor(pane)) t->Send(pathQuote(path));
  focusTerminal();
}

void App::editScrollback() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  // The editor would run on the other machine, on a path that only exists here.
  if (hostOf(s->ID)->remote()) return;
  const std::string pane = focusOf(*s);
  auto t = termFor(pane);
  if (!t) return;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "dravo-scrollback-XXXXXX.txt").string();
  if (ec) {
    toast(ec.message());
    return;
  }
  // mkstemps replaces the X's in pattern itself, so from here on pattern is the real path. The 4
  // is the length of ".txt", the suffix kept after them.
  int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    toast(base::PathErr("create", pattern, errno).Message());
    return;
  }
  const std::string text = t->Text();
  for (size_t off = 0; off < text.size();) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::close(fd);
  std::string editor;
  for (const char* name : {"VISUAL", "EDITOR"}) {
    // An empty variable counts as unset, so the search goes on to EDITOR and then to vi.
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') {
      editor = v;
      break;
    }
  }
  if (editor.empty()) editor = "vi";
  client::CreateParams p;
  p.Split = pane;
  p.Direction = "right";
  // The editor's value stands unquoted so that one with arguments, such as "code -w", splits into
  // words, while the path arrives as $1 and stays one word. The second sh fills $0. The file is
  // removed once the editor command returns, whatever its status.
  p.Command = {"sh", "-c", editor + " \"$1\"; rm -f \"$1\"", "sh", std::filesystem::path(pattern).lexically_normal().string()};
  split(*s, std::move(p));
}

}  // namespace dravo::app

// Terminal entries: attaching a pane's stream and terminal on a task, the gate in front of
// the stream, dropping entries, the options every terminal is made with and the links
// clicked in a terminal.

#include "cmd/dravo/panes/terms.h"

#include <algorithm>
#include <set>

#include "base/file.h"
#include "base/filepath.h"
#include "base/http/url.h"
#include "base/xdg.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace vt = vexa::terminal;

// --- The gate ------------------------------------------------------------------------------

base::Result<size_t> gated::Read(char* dst, size_t n) {
  // The stream is copied out under the lock and read after the lock is released. A read that
  // blocks while holding mu_ would stall Write, Close and every other method that takes it.
  std::shared_ptr<client::Stream> s;
  {
    std::unique_lock lock(mu_);
    // Output waits until open() has been called, even when use() has already set the stream. That
    // gives the attaching task time to size the terminal and set the stream's callbacks before the
    // first byte is read.
    cv_.wait(lock, [&] { return ready_ || stopped_; });
    if (stopped_ && !ready_) return base::Err(base::Error("the pane's terminal was closed"));
    s = stream_;
  }
  auto got = s->Read(dst, n);
  // A read of zero bytes is turned into an error, so the reader gets a definite end and does not
  // go on asking an ended stream.
  if (got && *got == 0) return base::Err(base::Error("the pane ended"));
  return got;
}

base::Status gated::Write(std::string_view p) {
  // Unlike Read, this does not wait for open(): a write goes through as soon as use() has set a
  // stream, and fails before that.
  std::shared_ptr<client::Stream> s = stream();
  if (!s) return base::Err(base::Error("the pane is not attached"));
  // Bytes announced by sendPast go straight to the stream. Anything else is first offered to the
  // app's fillSlot; when that takes them, the write counts as done and nothing reaches the stream.
  if (!passed(p)) {
    if (auto a = app_.lock(); a && a->fillSlot(pane_, p)) return base::Ok();
  }
  return s->Write(p).err;
}

// Sets the stop flag before waking the readers, so one still waiting in Read returns with an
// error. If no stream is set yet there is nothing to close here, and the attaching task closes its
// own stream when it sees stopped().
base::Status gated::Close() {
  std::shared_ptr<client::Stream> s;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    s = stream_;
  }
  cv_.notify_all();
  return s ? s->Close() : base::Ok();
}

base::Status gated::ResizePixels(int cols, int rows, int cellW, int cellH) {
  // While panes move, only the last size goes out, once they are still.
  if (auto a = app_.lock(); a && a->leases().held(weak_from_this(), {cols, rows, cellW, cellH})) return base::Ok();
  // With no stream yet the size is dropped and Ok returned, so an early resize is no error for the
  // terminal.
  std::shared_ptr<client::Stream> s = stream();
  return s ? s->ResizePixels(cols, rows, cellW, cellH) : base::Ok();
}

base::Status gated::UseTheme(vt::ThemeRef theme) {
  std::shared_ptr<client::Stream> s = stream();
  if (!s) return base::Ok();
  // A null theme is passed on as null, not as a theme of zeroed colours.
  if (!theme) return s->UseTheme(nullptr);
  auto rgb = [](vexa::ui::Color c) { return client::TermColor{c.R, c.G, c.B, c.A}; };
  client::TermTheme t;
  t.Foreground = rgb(theme->Foreground);
  t.Background = rgb(theme->Background);
  for (size_t i = 0; i < t.Palette.size(); ++i) t.Palette[i] = rgb(theme->Palette[i]);
  return s->UseTheme(&t);
}

// Only stores the stream; readers stay blocked until open(). The two are separate because the
// attaching task has work to do between them.
void gated::use(std::shared_ptr<client::Stream> s) {
  std::lock_guard lock(mu_);
  stream_ = std::move(s);
}

// The flag is set under the lock and the waiters are woken after it is released, so they can take
// mu_ at once.
void gated::open() {
  {
    std::lock_guard lock(mu_);
    ready_ = true;
  }
  cv_.notify_all();
}

bool gated::stopped() const {
  std::lock_guard lock(mu_);
  return stopped_;
}

std::shared_ptr<client::Stream> gated::stream() const {
  std::lock_guard lock(mu_);
  return stream_;
}

// The bytes are queued before Send, because the Write that Send leads to looks for them in
// passed(). The lock is released first so that a Write on this same thread can take it.
void gated::sendPast(vt::Terminal& t, std::string_view p) {
  {
    std::lock_guard lock(mu_);
    past_.emplace_back(p);
  }
  t.Send(p);
}

// Compares a whole write with the oldest queued entry only, and uses that entry up on a match.
// With "ab" and "c" queued, a write of "c" does not match; "ab" does, and after it "c" does too.
bool gated::passed(std::string_view p) {
  std::lock_guard lock(mu_);
  if (past_.empty() || past_.front() != p) return false;
  past_.pop_front();
  return true;
}

// --- Attaching -----------------------------------------------------------------------------

namespace {

// The terminal as the history pager sees it.
class pagedTerm final : public client::historyTerminal {
 public:
  explicit pagedTerm(std::shared_ptr<vt::Terminal> t) : t_(std::move(t)) {}
  int64_t HistoryRows() const override { return t_->HistoryRows(); }
  base::Result<int64_t> PrependHistory(std::string_view rows) override {
    auto n = t_->PrependHistory(rows);
    if (!n) return base::Err(n.error());
    return static_cast<int64_t>(*n);
  }

 private:
  std::shared_ptr<vt::Terminal> t_;
};

// The panes the window shows now: the selected session's and the quick terminal's.
std::set<std::string> onScreen(App& a) {
  std::set<std::string> out;
  if (const proto::Session* s = a.sessionByID(a.selected)) {
    for (auto& id : a.shownPanes(*s)) out.insert(std::move(id));
  }
  if (!a.quick.pane.empty()) out.insert(a.quick.pane);
  return out;
}

// Drops the least recently used terminals beyond maxTerms, never one the window shows.
void trimTerms(App& a) {
  // The front of lru is the least recently used pane, the back the most recent.
  if (a.lru.size() <= maxTerms) return;
  const std::set<std::string> shown = onScreen(a);
  // The index moves only past panes that are shown, since dropTerm takes the entry out of lru and
  // the next one slides into its place. With a limit of 2 and a, b, c, d where a is shown, b and c
  // go, leaving a and d. If every pane left is shown, the list stays over the limit.
  for (size_t i = 0; a.lru.size() > maxTerms && i < a.lru.size();) {
    if (shown.contains(a.lru[i])) {
      ++i;
      continue;
    }
    a.dropTerm(a.lru[i]);
  }
}

}  // namespace

std::vector<std::string> App::termPanes() const {
  std::vector<std::string> out;
  out.reserve(terms.size());
  for (const auto& [id, e] : terms) out.push_back(id);
  return out;
}

void App::touch(const std::string& id) {
  // Erasing first keeps each id in the list once, now at its most recent end.
  std::erase(lru, id);
  lru.push_back(id);
  trimTerms(*this);
}

// Returns null for an entry whose terminal is still being made or whose attach failed, so callers
// must check. The quick terminal is looked up apart because its entry is held in quick, not in
// terms.
std::shared_ptr<vt::Terminal> App::termFor(const std::string& id) {
  if (auto it = terms.find(id); it != terms.end() && it->second->term) return it->second->term;
  if (quick.e && quick.pane == id) return quick.e->term;
  return nullptr;
}

void App::ensureTerm(const std::string& id) {
  // An entry whose attach failed counts as present too, so a new try needs dropTerm first.
  if (terms.contains(id)) return;
  hostPtr h = hostOf(id);
  // Nothing is stored when the host is not ready, so a later call can still attach the pane.
  if (h->conn != connReady || isBrowser(id)) return;
  auto e = std::make_shared<termEntry>();
  e->started = clock().Now();
  e->gate = std::make_shared<gated>(weak_from_this(), id);
  // Stored before the task starts, so a second call during the attach finds it and does not attach
  // twice.
  terms[id] = e;
  // Attached without a touch, the pane counts as less recently used than every touched one.
  if (std::find(lru.begin(), lru.end(), id) == lru.end()) lru.insert(lru.begin(), id);
  // This can drop the entry just added, which sits at the front when it was never touched. Its
  // gate is then closed, and the task below finds that out through stopped().
  trimTerms(*this);

  // Everything read of the app is read here, on the UI thread, before the task starts.
  vt::Options opts = termOptions(id, e->gate);
  opts.ResizeByConn = true;
  std::shared_ptr<client::Dialer> dialer = h->dialer();
  std::weak_ptr<App> weak = weak_from_this();
  auto fail = [weak, id, e](std::string why) {
    if (auto self = weak.lock()) {
      self->update([self, id, e, why = std::move(why)] {
        auto it = self->terms.find(id);
        // The pane may have been dropped and attached anew meanwhile. Comparing the entry, not
        // just the id, keeps an old attach's error off the new entry.
        if (it != self->terms.end() && it->second == e) e->err = why;
      });
    }
  };
  go([weak, id, e, dialer, opts = std::move(opts), fail, attach = attach_]() mutable {
    auto opened = attach(*dialer, id);
    if (!opened) return fail(opened.error().Message());
    std::shared_ptr<client::Stream> s = *opened;
    // The stream must be handed over before stopped() is asked. A Close that came earlier is seen
    // by the check below, and one that comes later finds the stream in the gate and closes it; in
    // the other order a stream could be left open.
    e->gate->use(s);
    // Dropped meanwhile: nothing is made for it.
    if (e->gate->stopped()) {
      (void)s->Close();
      return;
    }
    auto made = vt::Terminal::New(std::move(opts));
    if (!made) {
      (void)s->Close();
      return fail(made.error().Message());
    }
    std::shared_ptr<vt::Terminal> t = *made;
    // Done while the gate is still shut, so the first output is laid out at the size the stream
    // reported. A welcome without a size leaves the terminal as it was made.
    if (s->Welcome.Cols > 0 && s->Welcome.Rows > 0) t->Resize(s->Welcome.Cols, s->Welcome.Rows);
    // The callbacks are stored in the stream, so they hold weak pointers: a strong one to the
    // stream itself would be a cycle that never frees it.
    std::weak_ptr<vt::Terminal> wt = t;
    std::weak_ptr<client::Stream> ws = s;
    s->OnResized = [wt](int cols, int rows) {
      if (auto term = wt.lock()) term->Resize(cols, rows);
    };
    s->OnHistory = [wt, weak](bool older) {
      auto term = wt.lock();
      auto self = weak.lock();
      if (!term || !self) return;
      // A throwaway Settings, filled only to let PaneScrollback work out the limit. The app's own
      // settings belong to the UI thread; scrollbackMiB is the value read from here.
      settings::Settings held;
      held.Scrollback = self->scrollbackMiB.load();
      term->SetScrollback(held.PaneScrollback(older));
    };
    s->OnLink = [weak, ws, id](bool up) {
      auto self = weak.lock();
      if (!self) return;
      // Heard on the stream's reader: the retry timer is set from the main thread, as posted
      // work, which a stopped App drops (a test's scheduler may be gone by then).
      self->update([weak, ws, id, up] {
        auto self = weak.lock();
        if (!self) return;
        if (auto stream = ws.lock(); stream && !up) self->pokeWhileLost(id, stream);
      });
    };
    // From here on Read may return output, so size and callbacks have to be in place by now.
    e->gate->open();
    auto self = weak.lock();
    if (!self) {
      (void)t->Close();
      return;
    }
    self->update([self, id, e, t, s] {
      auto it = self->terms.find(id);
      // Between the task and this posted step the pane can be dropped or replaced. The terminal
      // and stream then belong to no entry, and are closed here.
      if (it == self->terms.end() || it->second != e || e->gate->stopped()) {
        (void)t->Close();
        (void)s->Close();
        return;
      }
      e->term = t;
      e->stream = s;
      self->flushTypeahead(id, *e);
      // The selected session's focused pane takes the keyboard once it can.
      const proto::Session* sel = self->sessionByID(self->selected);
      if (sel != nullptr && self->focusOf(*sel) == id) self->focusTerminal();
    });
  });
}

void App::dropTerm(const std::string& id) {
  if (auto it = terms.find(id); it != terms.end()) {
    // Holds the entry past the erase below, since the terminal, gate and stream are still to be
    // closed.
    std::shared_ptr<termEntry> e = it->second;
    paneGoes(id, false);
    terms.erase(it);
    if (e->term) {
      (void)e->term->Close();
      // A terminal that has the focus, or had it just before, is kept alive in parting after its
      // entry is gone.
      if (id == focusNow || id == focusPrev) parting.push_back(e->term);
    }
    // Closing the gate also wakes a reader of a terminal still being made, and tells a late
    // attach that its result is not wanted.
    (void)e->gate->Close();
    if (e->stream) (void)e->stream->Close();
  }
  // The rest runs even when the pane has no entry, so state kept under its id goes as well.
  early.erase(id);
  if (cm && cm->pane == id) cm.reset();
  if (find.pane == id) find.pane.clear();
  std::erase(lru, id);
}

// dropTerm also erases what early holds for the pane, so that is taken out first and put back
// afterwards. No new terminal is made here; that is left to ensureTerm.
void remakeTerm(App& a, const std::string& id) {
  std::string kept;
  if (auto it = a.early.find(id); it != a.early.end()) kept = std::move(it->second);
  a.dropTerm(id);
  if (!kept.empty()) a.early[id] = std::move(kept);
}

// --- Options -------------------------------------------------------------------------------

vt::Font App::termFont() const {
  vt::Font f;
  f.Family = usableFamily(set.FontFamily);
  // Falls back to the app's own font if the configured family is not usable, and to the system's
  // monospace if the app's fonts are not loaded.
  if (f.Family.empty()) f.Family = fontsLoaded() ? std::string(appFont) : "monospace";
  f.Size = set.FontSize;
  f.Weight = static_cast<int>(set.FontWeight);
  f.LineHeight = set.LineHeight;
  f.Thicken = set.Thicken;
  if (!set.Ligatures) f.Features = {"-calt", "-liga", "-dlig"};
  return f;
}

namespace {

vt::CursorStyle cursorOf(const std::string& v) {
  if (v == "bar") return vt::CursorBar;
  if (v == "underline") return vt::CursorUnderline;
  return vt::CursorBlock;
}

vt::RightClickAction rightClickOf(const std::string& v) {
  if (v == "paste") return vt::RightClickPaste;
  if (v == "copyOrPaste") return vt::RightClickCopyOrPaste;
  return vt::RightClickMenu;
}

// Any value other than "ask" or "allow", a misspelt one included, denies programs the clipboard.
vt::ClipboardAccess clipboardOf(const std::string& v) {
  if (v == "ask") return vt::ClipboardAsk;
  if (v == "allow") return vt::ClipboardAllow;
  return vt::ClipboardDeny;
}

// Whether neither the leader nor the key owner waits for the pane's keys: one passed on to its
// program then leaves them as they were.
bool keysQuiet(App& a, const std::string& pane) { return !a.nest && !a.tk.armed.load() && !a.keysPending(pane); }

}  // namespace

vt::Options App::termOptions(const std::string& id, const std::shared_ptr<gated>& conn) {
  vt::Options o;
  o.Conn = conn;
  o.Font = termFont();
  looksPtr lk = currentLooksOf(*this);
  o.Theme = lk->light->term;
  o.DarkTheme = lk->dark->term;
  o.Cursor = cursorOf(set.Cursor);
  // With blinking turned off in the settings the cursor never blinks; with it turned on, calm can
  // still stop it.
  o.NoBlink = set.CursorBlink ? calm : true;
  o.Scrollback = set.ScrollbackBytes();
  o.ScrollMultiplier = {set.ScrollPrecision, set.ScrollDiscrete};
  o.OptionAsAlt = set.OptionAsAlt;
  o.CopyOnSelect = set.CopyOnSelect ? vt::CopyOnSelectClipboard : vt::CopyOnSelectOff;
  o.RightClick = rightClickOf(set.RightClick);
  o.ClipboardRead = clipboardOf(set.Clipboard);
  o.Transparent = true;
  o.Padding = {termPadX, termPadY};
  o.PaddingColor = vt::PaddingColorFilled;
  o.MinimumContrast = set.MinContrast;

  // The callbacks live as long as the terminal does, so they hold the app and the gate weakly and
  // do nothing of substance once either is gone.
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<gated> gate = conn;
  o.OnZoom = [weak](vt::Zoom z) {
    if (auto self = weak.lock()) self->zoom(z.Steps, z.Reset);
    return true;
  };
  o.OnClear = [weak, gate](int) {
    auto self = weak.lock();
    auto g = gate.lock();
    if (!self || !g) return true;
    // The request runs on a task so that a slow stream does not hold up the UI thread; a failure
    // comes back through update to be shown as a toast.
    self->go([weak, g] {
      auto s = g->stream();
      if (!s) return;
      if (auto st = s->Clear("s"); !st) {
        if (auto me = weak.lock()) me->update([me, why = st.error().Message()] { me->toast(why); });
      }
    });
    return true;
  };
  o.OnKeyEvent = [weak, id](const vexa::ui::InputEvent& ev) {
    auto self = weak.lock();
    if (!self) return false;
    // A key passed on while the leader or the key owner waits may have moved them on, which
    // the terminal cannot see: a full frame shows it.
    const bool quiet = keysQuiet(*self, id);
    if (self->ownKey(id, ev) || self->keyDown(id, ev.Mods, ev.Key)) return true;
    if (!quiet && self->win) self->win->Invalidate();
    if ((ev.Mods & vexa::ui::ModSuper) == 0 || ev.Key == vexa::ui::KeyUnknown) return false;
    // An exact match: Super together with Shift or another modifier is not looked up in
    // commandKeys.
    if (ev.Mods == vexa::ui::ModSuper) {
      if (auto it = commandKeys().find(ev.Key); it != commandKeys().end()) {
        if (auto t = self->termFor(id)) t->Send(std::string(1, static_cast<char>(it->second)));
        return true;
      }
    }
    self->holdShortcut();
    return false;
  };
  o.OnText = [weak, id](const vexa::ui::InputEvent& ev) {
    auto self = weak.lock();
    if (!self) return false;
    const bool quiet = keysQuiet(*self, id);
    if (self->ownText(id, ev) || self->takeTyped(ev.Text)) return true;
    if (!quiet && self->win) self->win->Invalidate();
    return false;
  };
  o.OnNearTop = [weak, gate, id] {
    auto self = weak.lock();
    auto g = gate.lock();
    if (!self || !g) return;
    std::shared_ptr<vt::Terminal> t = self->termFor(id);
    std::shared_ptr<client::Stream> s = g->stream();
    if (!t || !s) return;
    // The task owns the terminal and the stream, so both outlive the fetch even if the pane is
    // dropped during it.
    self->go([t, s] {
      pagedTerm paged(t);
      s->FetchHistory(&paged);
    });
  };
  o.OpenLink = [weak, id](const std::string& link) {
    auto self = weak.lock();
    return self && self->openLink(id, link);
  };
  o.OnPaste = [weak, id](const vexa::transfer::Data& data) {
    auto self = weak.lock();
    if (!self) return false;
    // An image on this machine's clipboard means nothing to a program on another one, so a remote
    // pane has a paste path of its own.
    if (self->hostOf(id)->remote()) return self->remotePaste(id, data);
    return self->pasteImage(id, data);
  };
  o.OnCopy = [weak](const std::string&, vt::CopySource from) {
    if (from != vt::CopySelection) return;
    auto self = weak.lock();
    if (!self) return;
    self->toast(loc::ToastCopiedToClipboard());
    if (self->win) self->win->Invalidate();
  };
  return o;
}

void App::rethemeTerms(const vt::ThemeRef& light, const vt::ThemeRef& dark) {
  for (const auto& [id, e] : terms) {
    if (e->term) e->term->SetTheme(light, dark);
  }
  if (quick.e && quick.e->term) quick.e->term->SetTheme(light, dark);
}

// --- Links ---------------------------------------------------------------------------------

std::string_view withoutLine(std::string_view link) {
  // (:\d+){1,2}$
  std::string_view rest = link;
  // Strips at most two numbers from the end: "a.cc:12:5" becomes "a.cc:12", then "a.cc". "a:1:2:3"
  // keeps "a:1", and a link of digits alone stays whole because no colon stands before them.
  for (int i = 0; i < 2; ++i) {
    size_t end = rest.size();
    size_t start = end;
    while (start > 0 && rest[start - 1] >= '0' && rest[start - 1] <= '9') --start;
    if (start == end || start == 0 || rest[start - 1] != ':') break;
    rest = rest.substr(0, start - 1);
  }
  return rest;
}

std::string App::workDir(const std::string& id) const {
  for (const auto& s : st.Sessions) {
    // Scratch panes are searched as well as ordinary ones. An id that matches no pane is then
    // tried as a session's id, and an unknown one gives an empty string.
    for (const auto* list : {&s.Panes, &s.Scratch}) {
      for (const auto& p : *list) {
        if (p.ID == id) return p.WorkDir();
      }
    }
  }
  if (const proto::Session* s = sessionByID(id)) return s->WorkDir();
  return {};
}

std::string App::resolvePath(const std::string& id, const std::string& link) const {
  std::string p(withoutLine(link));
  if (p.empty()) return {};
  if (p.starts_with("~/")) p = base::filepath::Join({base::xdg::Home(), p.substr(2)});
  // With "/w" as the working directory, "src/a.cc:12" is looked up as "/w/src/a.cc". Without a
  // known directory the path stays relative.
  if (!p.starts_with('/')) {
    std::string dir = workDir(id);
    if (!dir.empty()) p = base::filepath::Join({dir, p});
  }
  // An empty result means that nothing exists there, which openLink takes as not its link.
  return base::FileExists(p) || base::IsDir(p) ? p : std::string();
}

// True means the link has been dealt with here; false leaves it to the terminal.
bool App::openLink(const std::string& id, const std::string& link) {
  hostPtr h = hostOf(id);
  const bool address = link.find("://") != std::string::npos;
  if (h->remote()) {
    std::optional<base::http::URL> u;
    if (address) {
      if (auto parsed = base::http::ParseURL(link)) u = std::move(*parsed);
    }
    // Text without a scheme, and an address that does not parse, are taken as a path on the pane's
    // own machine, not on this one.
    if (!u || u->scheme.empty()) {
      openRemotePath(h, id, link);
      return true;
    }
    if (u->scheme == "file") {
      auto path = base::http::PathUnescape(u->path);
      // A path that cannot be unescaped is used as written; otherwise "/my%20dir" opens as "/my
      // dir".
      openRemotePath(h, id, path ? *path : u->path);
      return true;
    }
    if (u->scheme == "http" || u->scheme == "https") return false;
    toast(loc::HostLinkRefused(h->name, u->scheme));
    // Returns true though nothing was opened, so that the terminal does not go on to open the
    // refused link itself.
    return true;
  }
  if (address) return false;
  std::string path = resolvePath(id, link);
  if (path.empty()) return false;
  app::openPath(*this, path, openFrom::pane);
  return true;
}

// --- Zoom ----------------------------------------------------------------------------------

void App::zoom(int steps, bool reset) {
  // A step is held to 8 to 36: from 35, three steps up give 36. One more then changes nothing, and
  // the next line returns before the settings are applied again. A reset ignores the steps.
  float size = reset ? settings::Default().FontSize : std::clamp(set.FontSize + static_cast<float>(steps), 8.0f, 36.0f);
  if (size == set.FontSize) return;
  settings::Settings s = set.Clone();
  s.FontSize = size;
  applySettings(std::move(s));
}

}  // namespace dravo::app

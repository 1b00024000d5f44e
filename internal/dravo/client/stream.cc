/*
 * Attaches to panes over pane-stream connections and turns the frames they carry into plain bytes
 * for one reader. AttachVia finds the host's current client, dials through openPane and puts the
 * Stream into that client's view, which decides the visibility value each stream reports. Read
 * pulls frames and, when the connection to another machine fails, runs reopen in the reader's own
 * thread. Write, ResizePixels, UseTheme and Close can run beside it, so the connection, the lease
 * and the client pointer each have their own lock. Streams that need their lease repeated also
 * join a process-wide list that renewTick serves on a timer.
 */
#include "internal/dravo/client/stream.h"

#include <algorithm>
#include <cstdio>

#include "base/chan.h"
#include "base/format.h"
#include "base/hex.h"
#include "internal/memtrim/memtrim.h"
#include "internal/session/host_conn.h"
#include "internal/session/wire_conn.h"
#include "vt/sixel.h"

namespace dravo::client {

namespace ks = kelvo::session;

// --- One-shot signals ----------------------------------------------------------------------

void oneShot::Fire() {
  // The callbacks are moved out under the lock and run after it is released, so a callback may use
  // this same signal without deadlocking on mu_.
  std::map<uint64_t, std::function<void()>> subs;
  {
    std::lock_guard lock(mu_);
    if (fired_) return;
    fired_ = true;
    subs.swap(subs_);
    cv_.notify_all();
  }
  for (auto& [id, f] : subs) f();
}

bool oneShot::Fired() const {
  std::lock_guard lock(mu_);
  return fired_;
}

void oneShot::Wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return fired_; });
}

// When the signal has already fired, f runs in the caller's thread and 0 is returned. Real ids
// start at 1, so passing that 0 to Unsubscribe removes nothing.
uint64_t oneShot::Subscribe(std::function<void()> f) {
  {
    std::lock_guard lock(mu_);
    if (!fired_) {
      uint64_t id = next_++;
      subs_.emplace(id, std::move(f));
      return id;
    }
  }
  f();
  return 0;
}

// Does not wait for a callback that Fire has already taken out: f may still run after this
// returns, so whatever it captures must stay alive by itself.
void oneShot::Unsubscribe(uint64_t id) {
  std::lock_guard lock(mu_);
  subs_.erase(id);
}

// --- Process-wide tables -------------------------------------------------------------------

namespace {

// Weak, so that a client nobody uses any more is freed rather than kept by the table.
std::mutex currentMu;
// Allocated once and never destroyed, so threads still running at process exit can use it.
std::map<std::string, std::weak_ptr<Client>>& clients() {
  static auto* m = new std::map<std::string, std::weak_ptr<Client>>();
  return *m;
}

std::mutex backMu;
std::map<std::string, std::shared_ptr<oneShot>>& backs() {
  static auto* m = new std::map<std::string, std::shared_ptr<oneShot>>();
  return *m;
}

std::mutex renewMu;
std::vector<std::shared_ptr<Stream>>& renewSet() {
  static auto* v = new std::vector<std::shared_ptr<Stream>>();
  return *v;
}
// Guarded by renewMu; true from the renewAdd that starts the timer chain until a tick finds the
// list empty.
bool renewOn = false;

std::atomic<uint64_t> outputSince{0};

void debugLine(const std::string& line) {
  if (!debugStreams()) return;
  std::fprintf(stderr, "dravo: %s\n", line.c_str());
}

}  // namespace

streamWorld& streamEnv() {
  static auto* w = new streamWorld();
  return *w;
}

void setCurrent(const std::shared_ptr<Client>& c) {
  std::lock_guard lock(currentMu);
  clients()[c->Host()] = c;
}

// Null both for a host never set and for one whose client has been freed.
std::shared_ptr<Client> currentOf(const std::string& host) {
  std::lock_guard lock(currentMu);
  auto it = clients().find(host);
  return it == clients().end() ? nullptr : it->second.lock();
}

std::shared_ptr<oneShot> linkBack(const std::string& host) {
  std::lock_guard lock(backMu);
  auto& slot = backs()[host];
  if (!slot) slot = std::make_shared<oneShot>();
  return slot;
}

// The signal leaves the table before it fires, so the next linkBack makes a new, unfired one. A
// fired signal left there would wake every later wait at once and turn reopen's backoff into a
// busy loop.
void LinkBack(const std::string& host) {
  std::shared_ptr<oneShot> sig;
  {
    std::lock_guard lock(backMu);
    auto it = backs().find(host);
    if (it == backs().end()) return;
    sig = std::move(it->second);
    backs().erase(it);
  }
  sig->Fire();
}

// --- The client's view ---------------------------------------------------------------------

// What a client knows of the window that shows its streams. Kept beside the client, keyed
// by it, so the client record need not know of streams.
struct clientView {
  // Also guards the shown field of the streams listed here.
  std::mutex viewMu;
  std::string viewing;
  // Session id to pane id. With no entry, or an empty one, every pane of the viewed session counts
  // as focused.
  std::map<std::string, std::string> focused;
  std::vector<std::shared_ptr<Stream>> streams;
};

namespace {

std::mutex viewsMu;
struct viewEntry {
  std::weak_ptr<Client> owner;
  std::shared_ptr<clientView> view;
};
std::map<const Client*, viewEntry>& views() {
  static auto* m = new std::map<const Client*, viewEntry>();
  return *m;
}

// Entries are keyed by address, and a new Client may get the address of a freed one; dropping
// expired owners first keeps it from inheriting the old view. The client must be owned by a
// shared_ptr, or its entry would count as expired on the next call.
std::shared_ptr<clientView> viewOf(Client& c) {
  std::lock_guard lock(viewsMu);
  auto& m = views();
  std::erase_if(m, [](const auto& kv) { return kv.second.owner.expired(); });
  auto it = m.find(&c);
  if (it != m.end()) return it->second.view;
  auto v = std::make_shared<clientView>();
  m[&c] = viewEntry{c.weak_from_this(), v};
  return v;
}

}  // namespace

// Works out the value for each stream and sends only changes. With viewing "s1" and focused["s1"]
// = "w2", pane w2 of s1 is focused, w1 of s1 is on screen and a pane of s2 is hidden. Sending
// under viewMu keeps two view changes from reporting in the wrong order.
void applyView(Client& c) {
  std::shared_ptr<clientView> v = viewOf(c);
  std::lock_guard lock(v->viewMu);
  for (const std::shared_ptr<Stream>& s : v->streams) {
    uint8_t want = ks::kShownHidden;
    if (!s->sid.empty() && s->sid == v->viewing) {
      want = ks::kShownOnScreen;
      auto f = v->focused.find(s->sid);
      if (f == v->focused.end() || f->second.empty() || f->second == s->window) {
        want = ks::kShownFocused;
      }
    }
    if (want == s->shown || s->renew) continue;
    s->shown = want;
    if (std::shared_ptr<PaneStream> ps = s->pane()) (void)ps->Shown(want);
  }
}

void setView(Client& c, std::string sid) {
  {
    std::shared_ptr<clientView> v = viewOf(c);
    std::lock_guard lock(v->viewMu);
    v->viewing = std::move(sid);
  }
  // Called after the block has released viewMu, because applyView locks it again and std::mutex is
  // not recursive.
  applyView(c);
}

void setFocus(Client& c, std::string sid, std::string pane) {
  {
    std::shared_ptr<clientView> v = viewOf(c);
    std::lock_guard lock(v->viewMu);
    v->focused[std::move(sid)] = std::move(pane);
  }
  applyView(c);
}

void addStream(Client& c, const std::shared_ptr<Stream>& s) {
  {
    std::shared_ptr<clientView> v = viewOf(c);
    std::lock_guard lock(v->viewMu);
    // A stream that reconnects to the same client is still listed, so adding it again must not
    // create a second entry; applyView below runs either way.
    if (std::find(v->streams.begin(), v->streams.end(), s) == v->streams.end()) {
      v->streams.push_back(s);
    }
  }
  applyView(c);
}

// The view holds its streams and each stream holds its client, so a stream left in the list keeps
// both alive.
void removeStream(Client& c, const Stream* s) {
  std::shared_ptr<clientView> v = viewOf(c);
  std::lock_guard lock(v->viewMu);
  std::erase_if(v->streams, [&](const std::shared_ptr<Stream>& x) { return x.get() == s; });
}

// --- Opening -------------------------------------------------------------------------------

namespace {

template <class T>
std::optional<base::Error> errOf(const base::Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

base::Result<std::unique_ptr<VerbClient>> dialFor(const std::string& host) {
  if (streamEnv().dial) return streamEnv().dial(host);
  if (host.empty()) return ks::DialVerbClientAs(client::Version());
  return ks::DialVerbClientThroughHost(host, client::Version());
}

}  // namespace

base::Result<openedPane> openPane(const std::string& host, base::json::Object& params) {
  std::unique_ptr<VerbClient> vc = TRY(dialFor(host));
  openedPane out;
  auto r = vc->OpenPaneStream(base::json::Value(params));
  // Two retries are enough, since there are two optional parameters and each refusal removes one.
  // A daemon that knows neither refuses repaint_on_resize, then yield, and the third call goes out
  // without both and with renew set. Any other error ends the loop.
  for (int tries = 0; !r && tries < 2; ++tries) {
    std::string text = r.error().Message();
    if (text.find("parameter repaint_on_resize") != std::string::npos) {
      params.erase("repaint_on_resize");
    } else if (text.find("parameter yield") != std::string::npos) {
      params.erase("yield");
      out.renew = true;
    } else {
      break;
    }
    r = vc->OpenPaneStream(base::json::Value(params));
  }
  if (!r) {
    (void)vc->Close();
    return base::Err(r.error());
  }
  out.ps = std::shared_ptr<PaneStream>(std::move(r->first));
  out.reply = std::move(r->second);
  return out;
}

base::Result<std::shared_ptr<Stream>> AttachVia(const Dialer& d, std::string_view id) {
  std::string host;
  if (auto* h = dynamic_cast<const client::Host*>(&d)) host = h->name;
  std::shared_ptr<Client> c = currentOf(host);
  if (!c) {
    if (!host.empty()) {
      return base::Err(base::Sprintf("not connected to the kelvo daemon on %s", host));
    }
    return base::Err("not connected to the kelvo daemon");
  }
  stateKeeper::found f = c->state().lookup(id);
  if (!f.ok) return base::Err("no such pane");
  // The session's own id means no particular pane: no window is sent and the daemon picks one. Any
  // other id goes out as the window.
  bool named = id != f.session;
  base::json::Object params{{"session_id", f.session},
                            {"session", f.name},
                            {"fit", true},
                            {"yield", true},
                            {"repaint_on_resize", true}};
  if (named) params["window"] = std::string(id);
  auto opened = openPane(host, params);
  debugLine(base::Sprintf("attach %s %s: %v (%dx%d)", host, id, errOf(opened),
                          opened ? opened->reply.Cols : 0, opened ? opened->reply.Rows : 0));
  if (!opened) return base::Err(opened.error());
  // A reconnection asks for the pane the daemon picked.
  if (!named) params["window"] = opened->reply.Window;
  auto s = std::make_shared<Stream>();
  s->c = c;
  s->hostName = host;
  s->session = f.name;
  s->sid = f.session;
  s->window = opened->reply.Window;
  s->params = std::move(params);
  s->ps = std::move(opened->ps);
  s->renew = opened->renew;
  s->Welcome.Version = 3;
  s->Welcome.Cols = static_cast<int>(opened->reply.Cols);
  s->Welcome.Rows = static_cast<int>(opened->reply.Rows);
  // Must come after the fields above are filled in: applyView reads sid, window, renew and ps as
  // soon as the stream is listed.
  addStream(*c, s);
  return s;
}

// --- The stream ----------------------------------------------------------------------------

std::shared_ptr<Client> Stream::client() const {
  std::lock_guard lock(cMu);
  return c;
}

// Returns its own reference, so a caller can finish with a connection that reopen replaces
// meanwhile.
std::shared_ptr<PaneStream> Stream::pane() const {
  std::shared_lock lock(psMu);
  return ps;
}

void Stream::fireGone() {
  std::call_once(goneOnce, [&] { Gone.Fire(); });
}

namespace {

// Big-endian: bytes 0x01 0x2C give 300. The casts keep a signed char above 0x7F from turning
// negative. The caller checks that at + 2 bytes exist.
int u16At(std::string_view p, size_t at) {
  return (static_cast<unsigned char>(p[at]) << 8) | static_cast<unsigned char>(p[at + 1]);
}

}  // namespace

base::Result<size_t> Stream::Read(char* p, size_t n) {
  // A call that finds the buffer read out means the caller has taken all earlier output; hist is
  // told before another frame is read.
  if (bufAt == buf.size()) hist.written();
  while (true) {
    if (bufAt < buf.size()) {
      // Small reads drain the buffer in pieces: 10 bytes read with n = 4 come back as 4, 4 and 2.
      // A frame that converts to nothing leaves buf empty, and the loop goes on to the next one.
      size_t k = std::min(buf.size() - bufAt, n);
      std::copy_n(buf.data() + bufAt, k, p);
      bufAt += k;
      if (bufAt == buf.size()) {
        // A pane's whole screen and history arrive at once: their buffer is not kept after.
        if (buf.capacity() > kKeptReadBuffer) {
          // Swapping with an empty string releases the memory, which clear() would keep.
          std::string().swap(buf);
        } else {
          buf.clear();
        }
        bufAt = 0;
      }
      return k;
    }
    // Fetched anew on each pass, so that after a reopen the next frame comes from the new
    // connection.
    std::shared_ptr<PaneStream> cur = pane();
    base::Result<ks::Frame> fr = cur ? cur->ReadFrame()
                                     : base::Result<ks::Frame>(base::Err(ks::ErrClosedConnection()));
    if (!fr) {
      if (!host().empty() && reopen()) continue;
      fireGone();
      return base::Err(ks::ErrEOF());
    }
    std::string& pl = fr->payload;
    switch (fr->kind) {
      case ks::kFrameHistory:
        hist.idFrame(pl);
        break;
      case ks::kFrameOutput: {
        // Output starts after an 8-byte prefix; a payload no longer than that has nothing to show.
        if (pl.size() <= 8) break;
        // fetch_add returns the old total, so the size is added again to get the new one. With
        // 1,048,000 counted, a 1,008-byte payload adds 1,000 and gives 1,049,000, past the
        // 1,048,576 limit.
        uint64_t sum = outputSince.fetch_add(pl.size() - 8) + (pl.size() - 8);
        if (sum >= kTrimAfterOutput) {
          outputSince.store(0);
          if (streamEnv().trim) {
            streamEnv().trim();
          } else {
            kelvo::memtrim::Request();
          }
        }
        auto [cw, ch] = CellSize();
        pl.erase(0, 8);
        buf = sixel.convert(std::move(pl), cw, ch);
        break;
      }
      case ks::kFrameResize:
        if (pl.size() >= 12 && OnResized) OnResized(u16At(pl, 8), u16At(pl, 10));
        break;
      case ks::kFrameSnapshot: {
        if (pl.size() < 12) break;
        int cols = u16At(pl, 8), rows = u16At(pl, 10);
        bool older = hist.snapshot();
        // The callbacks run before the repaint is returned, so the terminal can take its new size
        // before it draws the screen.
        if (OnHistory) OnHistory(older);
        if (OnResized) OnResized(cols, rows);
        sixel.reset();
        std::string body = sixel.keep.replay(std::string_view(pl).substr(12));
        if (body.find(kelvo::vt::kSixelMarkerBytes) != std::string::npos) {
          body = kelvo::vt::StripSixelMarkers(body);
        }
        // A screen sent as the output it was drawn from may hold a sixel image itself: it is
        // converted as the output that follows it is.
        auto [cw, ch] = CellSize();
        // ESC c resets the terminal, so the snapshot is drawn on an empty screen. The literal is
        // split because a hex escape takes every hex digit that follows, and "c" is one.
        buf = "\x1b" "c";
        buf += sixel.convert(std::move(body), cw, ch);
        break;
      }
      case ks::kFrameEnd: {
        // Fired before the wait below, so listeners learn of the end while the reader still
        // blocks. An end frame does not lead to a reopen, even for another machine.
        fireGone();
        if (pl == "closed" || pl.starts_with("exited ") || pl.starts_with("killed ")) {
          // The program ended: its last screen stays until the app closes the stream.
          closed.Wait();
        }
        return base::Err(ks::ErrEOF());
      }
      default:
        break;
    }
  }
}

// Sends the input in pieces of at most one frame. If the third piece fails on the local daemon, n
// covers the first two. While a remote link is lost, input is dropped but reported as written.
Stream::written Stream::Write(std::string_view p) {
  size_t done = 0;
  while (done < p.size()) {
    if (lost.load()) return {p.size(), base::Ok()};
    std::string_view piece = p.substr(done, ks::kMaxInputFrameBytes);
    std::shared_ptr<PaneStream> cur = pane();
    base::Status st = cur ? cur->Input(piece) : base::Status(base::Err(ks::ErrClosedConnection()));
    if (!st) {
      // Another machine's link drops typed input; the reader reconnects.
      if (!host().empty()) return {p.size(), base::Ok()};
      return {done, st};
    }
    done += piece.size();
  }
  return {p.size(), base::Ok()};
}

std::pair<int, int> Stream::CellSize() {
  std::lock_guard lock(leaseMu);
  return {lease[2], lease[3]};
}

base::Status Stream::sendLease() {
  std::shared_ptr<PaneStream> cur = pane();
  if (!cur) return base::Err(ks::ErrClosedConnection());
  // In renew mode the lease carries columns and rows only; cell sizes are left out.
  if (renew) return cur->Lease(lease[0], lease[1]);
  return cur->LeaseCell(lease[0], lease[1], lease[2], lease[3]);
}

base::Status Stream::ResizePixels(int cols, int rows, int cellW, int cellH) {
  debugLine(base::Sprintf("lease %s %s %dx%d", host(), window, cols, rows));
  if (cols <= 0 || rows <= 0) return base::Ok();
  std::lock_guard lock(leaseMu);
  lease = {cols, rows, cellW, cellH};
  // The renewing flag puts a stream on the list at most once. renewMu is taken here with leaseMu
  // held, so code holding renewMu must not take leaseMu; renewTick works on a copy of the list for
  // this reason.
  if ((renew || !host().empty()) && !renewing) {
    renewing = true;
    renewAdd(shared_from_this());
  }
  return sendLease();
}

base::Status Stream::UseTheme(const TermTheme* t) {
  if (t == nullptr || renew) return base::Ok();
  auto hex = [](const TermColor& c) { return base::ColorHex(c.R, c.G, c.B); };
  std::string palette;
  for (size_t i = 0; i < t->Palette.size(); ++i) {
    if (i > 0) palette += ",";
    palette += hex(t->Palette[i]);
  }
  ViewerReport r;
  r.bg = hex(t->Background);
  r.fg = hex(t->Foreground);
  r.palette = std::move(palette);
  {
    std::lock_guard lock(leaseMu);
    // Stored before sending, so that a theme set while the connection is down is still there for
    // reopen to send.
    theme = r;
  }
  std::shared_ptr<PaneStream> cur = pane();
  if (!cur) return base::Err(ks::ErrClosedConnection());
  return cur->Viewer(r);
}

base::Status Stream::Clear(std::string_view what) {
  base::json::Object args{{"session", session}, {"window", window}};
  if (what == "s") args["screen"] = true;
  TRY(client()->verb("clear-history", args));
  return base::Ok();
}

base::Status Stream::Close() {
  base::Status out;
  std::call_once(once, [&] {
    removeStream(*client(), this);
    // Fired before the connection is closed: the reader whose read then fails finds closed set in
    // reopen and stops instead of dialling again. It also wakes a reader waiting after an end
    // frame.
    closed.Fire();
    // A reconnection that did not yet see the close may have added the stream to a client
    // (perhaps a newer one) meanwhile; it looks at closed after adding, so one of us removes.
    removeStream(*client(), this);
    if (std::shared_ptr<PaneStream> cur = pane()) out = cur->Close();
  });
  return out;
}

// --- Reconnection --------------------------------------------------------------------------

bool Stream::reopen() {
  if (closed.Fired()) return false;
  // From here Write drops input and renewTick skips this stream, until the new connection has its
  // lease.
  lost.store(true);
  if (OnLink) OnLink(false);
  if (std::shared_ptr<PaneStream> cur = pane()) (void)cur->Close();
  base::Clock& clock = *streamEnv().clock;
  base::Scheduler& sched = *streamEnv().scheduler;
  const std::string h = host();
  const base::MonoTime deadline = clock.Now() + kReopenGiveUp;
  base::Duration wait = kReopenFirstWait;
  while (clock.Now() < deadline) {
    // Has room for one value from each of the three wake sources. The callbacks share ownership of
    // it, so one that runs late, after Unsubscribe or Stop, writes to this round's channel and not
    // to the next one.
    auto wake = std::make_shared<base::Chan<int>>(3);
    std::shared_ptr<oneShot> back = linkBack(h);
    uint64_t backID = back->Subscribe([wake] { (void)wake->TrySend(1); });
    // Subscribe calls back at once if the signal has fired, so a Close since the last check still
    // ends the wait below.
    uint64_t closedID = closed.Subscribe([wake] { (void)wake->TrySend(2); });
    base::Timer timer = sched.After(wait, [wake] { (void)wake->TrySend(3); });
    (void)wake->Recv();
    timer.Stop();
    back->Unsubscribe(backID);
    closed.Unsubscribe(closedID);
    if (closed.Fired()) return false;
    // Waits run 250 ms, 500 ms, 1 s, 2 s, 4 s, then 5 s each. The deadline is tested only before a
    // wait, so the last attempt may end after it.
    wait = std::min(2 * wait, kReopenMaxWait);

    // A copy, because openPane erases refused parameters from what it is given.
    base::json::Object p = params;
    if (renew) p.erase("yield");
    auto opened = openPane(h, p);
    std::array<int, 4> l;
    {
      std::lock_guard lock(leaseMu);
      l = lease;
    }
    debugLine(base::Sprintf("reopen %s %s: %v (%dx%d) lease %v", h, window, errOf(opened),
                            opened ? opened->reply.Cols : 0, opened ? opened->reply.Rows : 0, l));
    if (!opened) {
      auto* ve = opened.error().As<ks::VerbCallError>();
      if (ve != nullptr &&
          (ve->ErrorCode() == "session_not_found" || ve->ErrorCode() == "window_not_found")) {
        // The daemon answered that the pane or its session no longer exists, so trying again is
        // pointless; other errors go to the next round.
        return false;
      }
      continue;
    }
    {
      // Stored before closed is checked. Close fires closed and then takes pane(), so either Close
      // finds this connection or the check below closes it.
      std::unique_lock lock(psMu);
      ps = std::move(opened->ps);
    }
    // A Close that came while dialling closed the old connection only.
    if (closed.Fired()) {
      (void)pane()->Close();
      return false;
    }
    std::optional<ViewerReport> th;
    {
      std::lock_guard lock(leaseMu);
      // Columns are 0 until the first ResizePixels, and then there is no lease to repeat. Holding
      // leaseMu during the send keeps a concurrent resize from being overtaken by the older size.
      if (lease[0] > 0) (void)sendLease();
      th = theme;
    }
    if (th && !renew) {
      if (std::shared_ptr<PaneStream> cur = pane()) (void)cur->Viewer(*th);
    }
    std::shared_ptr<Client> owner = client();
    if (std::shared_ptr<Client> now = currentOf(h); now && now != owner) {
      removeStream(*owner, this);
      owner = now;
      std::lock_guard lock(cMu);
      c = now;
    }
    {
      std::shared_ptr<clientView> v = viewOf(*owner);
      std::lock_guard lock(v->viewMu);
      // Forgets what the old connection was told, so applyView, run by addStream below, compares
      // against the starting value.
      shown = 0;
    }
    addStream(*owner, shared_from_this());
    if (closed.Fired()) {
      removeStream(*owner, this);
      return false;
    }
    lost.store(false);
    if (OnLink) OnLink(true);
    return true;
  }
  return false;
}

// --- Lease renewal -------------------------------------------------------------------------

namespace {

void renewTick();

void scheduleRenew() { (void)streamEnv().scheduler->After(kLeaseRenewal, renewTick); }

void renewTick() {
  std::vector<std::shared_ptr<Stream>> list;
  {
    std::lock_guard lock(renewMu);
    if (renewSet().empty()) {
      // Cleared under the same lock as the emptiness check, so a concurrent renewAdd either leaves
      // a stream for this tick to see or starts a new chain.
      renewOn = false;
      return;
    }
    // The copy keeps the streams alive and lets the sends run without renewMu.
    list = renewSet();
  }
  std::vector<const Stream*> drop;
  for (const std::shared_ptr<Stream>& s : list) {
    if (s->closed.Fired()) {
      drop.push_back(s.get());
      continue;
    }
    if (s->lost.load()) continue;
    base::Status st;
    {
      std::lock_guard lock(s->leaseMu);
      st = s->sendLease();
    }
    // A failed local stream is dropped since it cannot reconnect. A remote one stays listed, as
    // its reader may reopen it.
    if (!st && s->host().empty()) drop.push_back(s.get());
  }
  if (!drop.empty()) {
    std::lock_guard lock(renewMu);
    std::erase_if(renewSet(), [&](const std::shared_ptr<Stream>& s) {
      return std::find(drop.begin(), drop.end(), s.get()) != drop.end();
    });
  }
  // Scheduled even when the list has just become empty; the next tick, one period later, sees that
  // and ends the chain.
  scheduleRenew();
}

}  // namespace

void renewAdd(const std::shared_ptr<Stream>& s) {
  bool start = false;
  {
    std::lock_guard lock(renewMu);
    renewSet().push_back(s);
    if (!renewOn) {
      renewOn = true;
      start = true;
    }
  }
  if (start) scheduleRenew();
}

std::pair<bool, size_t> renewState() {
  std::lock_guard lock(renewMu);
  return {renewOn, renewSet().size()};
}

}  // namespace dravo::client

#pragma once

// One attached terminal pane as the app sees it. To the terminal widget a Stream is a plain
// byte connection (read the pane's output, write keyboard input); around that it holds the
// pane's size lease, reports the terminal's colours and whether the pane is on screen, and
// reconnects panes of other machines when their link drops.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "base/timer.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/history.h"
#include "internal/dravo/client/sixelconv.h"
#include "internal/dravo/proto/proto.h"
#include "internal/session/pane_stream.h"

namespace dravo::client {

using kelvo::session::PaneStream;
using kelvo::session::PaneStreamReply;
using kelvo::session::ViewerReport;

// A signal that fires once; waiters and callbacks learn of it.
class oneShot {
 public:
  // Fires the signal; later calls do nothing.
  void Fire();
  bool Fired() const;
  void Wait() const;
  // Calls f once the signal fires (at once when it has); the id removes it again.
  uint64_t Subscribe(std::function<void()> f);
  void Unsubscribe(uint64_t id);

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool fired_ = false;
  uint64_t next_ = 1;
  std::map<uint64_t, std::function<void()>> subs_;
};

// The colours of the terminal that shows a pane, as its colour report needs them.
struct TermColor {
  uint8_t R = 0, G = 0, B = 0, A = 255;
};
struct TermTheme {
  TermColor Foreground;
  TermColor Background;
  std::array<TermColor, 16> Palette{};
};

inline constexpr base::Duration kLeaseRenewal = std::chrono::seconds(10);
inline constexpr base::Duration kReopenFirstWait = std::chrono::milliseconds(250);
inline constexpr base::Duration kReopenMaxWait = std::chrono::seconds(5);
inline constexpr base::Duration kReopenGiveUp = std::chrono::minutes(30);
// Pane output over all streams between two memory-trim requests.
inline constexpr uint64_t kTrimAfterOutput = uint64_t{1} << 20;
// The most a stream's read buffer keeps once it has been read out.
inline constexpr size_t kKeptReadBuffer = size_t{64} << 10;

struct clientView;

struct Stream : std::enable_shared_from_this<Stream> {
  // The client the stream belongs to; a reconnection may move it to the machine's newer one
  // (under cMu once the stream is attached).
  std::shared_ptr<Client> c;
  mutable std::mutex cMu;
  // The machine's name, empty for the local daemon.
  std::string hostName;
  std::string session;  // the session's name, as verbs address it
  std::string sid;      // the session's id
  std::string window;   // the pane's id, from the "stream-pane" reply
  // The "stream-pane" parameters, kept for reconnection.
  base::json::Object params;
  // The last visibility value sent (guarded by the client's view lock).
  uint8_t shown = 0;
  // Version 3 and the pane's size from the "stream-pane" reply.
  proto::Welcome Welcome;

  mutable std::shared_mutex psMu;
  std::shared_ptr<PaneStream> ps;  // under psMu

  // Touched by the reader only: the bytes converted for the terminal, read up to bufAt.
  std::string buf;
  size_t bufAt = 0;
  sixelConv sixel;

  oneShot closed;
  std::once_flag once;
  // Fires once the pane has ended or its connection is lost for good.
  oneShot Gone;
  std::once_flag goneOnce;

  std::function<void(int cols, int rows)> OnResized;
  std::function<void(bool older)> OnHistory;
  std::function<void(bool up)> OnLink;

  std::atomic<bool> lost{false};
  // The daemon refused "yield": 4-byte leases renewed every 10 s, no colour or visibility
  // reports.
  bool renew = false;

  std::mutex leaseMu;
  std::array<int, 4> lease{};  // cols, rows, cell width, cell height; under leaseMu
  bool renewing = false;       // under leaseMu
  std::optional<ViewerReport> theme;  // under leaseMu

  history hist;

  // Terminal output; 0 bytes with ErrEOF at the end.
  base::Result<size_t> Read(char* p, size_t n);
  struct written {
    size_t n = 0;
    base::Status err;
  };
  // Keyboard input; the bytes sent before a failure, with the error.
  written Write(std::string_view p);
  base::Status ResizePixels(int cols, int rows, int cellW, int cellH);
  std::pair<int, int> CellSize();
  base::Status UseTheme(const TermTheme* t);
  // Clears the pane's scrollback; "s" clears the screen too.
  base::Status Clear(std::string_view what);
  base::Status Close();
  bool Lost() const { return lost.load(); }

  // History paging (history.cc).
  void FetchHistory(historyTerminal* t);
  int64_t heldOldest(historyTerminal* t);

  // The current connection.
  std::shared_ptr<PaneStream> pane() const;
  // Reconnects a stream of another machine; false when it gave up.
  bool reopen();
  // With leaseMu held.
  base::Status sendLease();
  void fireGone();
  const std::string& host() const { return hostName; }
  std::shared_ptr<Client> client() const;
};

// Attaches a pane (or the pane the daemon picks for a session id) on the dialer's machine.
base::Result<std::shared_ptr<Stream>> AttachVia(const Dialer& d, std::string_view id);
// The link to host is up again: its streams waiting to reconnect try at once.
void LinkBack(const std::string& host);

// The client the app subscribed on last for its machine.
void setCurrent(const std::shared_ptr<Client>& c);
std::shared_ptr<Client> currentOf(const std::string& host);
// The session the window shows, and a session's focused pane: both decide the visibility
// reports of the client's streams.
void setView(Client& c, std::string sid);
void setFocus(Client& c, std::string sid, std::string pane);

// A fresh pane-stream connection with the fallbacks for older daemons; params loses what
// the daemon refused. renew is set when "yield" was refused.
struct openedPane {
  std::shared_ptr<PaneStream> ps;
  PaneStreamReply reply;
  bool renew = false;
};
base::Result<openedPane> openPane(const std::string& host, base::json::Object& params);

// The one-shot signal fired when the machine's link comes back.
std::shared_ptr<oneShot> linkBack(const std::string& host);

void addStream(Client& c, const std::shared_ptr<Stream>& s);
void removeStream(Client& c, const Stream* s);
void applyView(Client& c);
void renewAdd(const std::shared_ptr<Stream>& s);

// What the streams use of the outside world; tests replace it.
struct streamWorld {
  base::Clock* clock = &base::SystemClock();
  base::Scheduler* scheduler = &base::SystemScheduler();
  // Dials a fresh connection for a machine; empty: the local daemon, or the host's link.
  std::function<base::Result<std::unique_ptr<VerbClient>>(const std::string& host)> dial;
  // Asks for a memory trim; empty: the process-wide trimmer.
  std::function<void()> trim;
};
streamWorld& streamEnv();

// Whether a renewal task is running, and how many streams it renews. For tests.
std::pair<bool, size_t> renewState();

}  // namespace dravo::client

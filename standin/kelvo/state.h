#pragma once
// The daemon's records: sessions, panes on pseudo-terminals, pane streams and event
// subscribers, with the bounded queues that feed each connection.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/kelvo/conn.h"
#include "standin/kelvo/frame.h"
#include "standin/kelvo/marks.h"
#include "standin/kelvo/outputtail.h"
#include "standin/kelvo/panehistory.h"
#include "standin/kelvo/worktrees.h"

namespace standin::kelvo {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Bytes a stream or subscriber may have waiting before its queue is dropped.
inline constexpr size_t kMaxQueueBytes = 8 * 1024 * 1024;
// Bytes all streams and subscribers together may have waiting (or being written).
inline constexpr size_t kMaxQueuedTotal = 64 * 1024 * 1024;

// What every OutQueue takes its bytes from unless given another.
ByteBudget& SharedQueueBudget();

// Lines or frames waiting to be written to one connection, in order. Overflow (of this
// queue, or of the budget all queues share) drops what waits (never the entries marked to
// keep) and puts a replacement in its place. An entry may be made only when its turn comes
// (a snapshot), so that a waiting one costs nothing.
class OutQueue {
 public:
  using Maker = std::function<std::string()>;

  explicit OutQueue(ByteBudget* budget = &SharedQueueBudget()) : budget_(budget) {}
  ~OutQueue();
  OutQueue(const OutQueue&) = delete;
  OutQueue& operator=(const OutQueue&) = delete;

  // False when the queue overflowed and was dropped; the caller then pushes a replacement.
  bool Push(std::string item, bool keep = false);
  // Like Push, but while nothing waits or is being written the item goes to send at once
  // (which takes what it can without waiting and tells how much); a rest is kept, as a
  // frame begun must arrive whole. Saves waking the writer for a key's echo.
  bool PushNow(std::string item, const std::function<size_t(std::string_view)>& send);
  // An entry made by `make` when it is taken.
  void PushMade(Maker make, bool keep);
  // Drops everything droppable (earlier replacements too), then queues item.
  void Reset(std::string item);
  void ResetMade(Maker make);
  // Drops what droppable entries wait (a maker that replaces them calls it).
  void DropWaiting();
  // Bytes waiting, kept entries included.
  size_t bytes();
  // Waits for the next item; nullopt once closed and drained of kept items. The item's
  // bytes stay counted against the budget until the next Pop, as it is being written.
  std::optional<std::string> Pop();
  void Close();
  bool closed();
  // Whether the shared budget is so full that the next frame would not fit.
  bool Pressed() const;

 private:
  struct Item {
    std::string data;
    bool keep;
    Maker make;
  };
  void dropLocked();

  ByteBudget* budget_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  size_t bytes_ = 0;
  size_t writing_ = 0;  // the bytes of the item Pop last handed out
  bool handed_ = false;  // that item is being made or written
  bool closed_ = false;
};

struct Pane;

// One "stream-pane" connection. Lease fields are guarded by the pane's mutex.
struct Stream {
  std::shared_ptr<Conn> conn;
  OutQueue out;
  bool yield = false;
  bool repaint = false;
  bool fit = false;
  // under Pane::mu
  Lease lease;
  bool leased = false;
  Clock::time_point lease_at;
  uint64_t lease_order = 0;
  int shown = 0;
  std::string viewer;
  bool ended = false;  // X was queued
  std::atomic<int> pending_input{0};
};

struct Pane : std::enable_shared_from_this<Pane> {
  ~Pane();

  std::string id;
  pid_t pid = -1;
  int master = -1;

  // under Daemon::mu_
  std::string session_id;
  int workspace = 1;
  bool minimized = false;
  bool floating = false;
  bool scratch = false;
  std::string scratch_name;
  int x = 0, y = 0, w = 0, h = 0;
  std::string custom_name;
  std::string url;  // a browser pane's page
  bool exited = false;
  int exit_code = 0;
  int signal = 0;
  Clock::time_point exited_at;
  bool closing = false;  // closed by a verb; its row is gone
  // What an agent in the pane is doing, as the rows report it (set by a test-only verb).
  std::string agent_state, agent_message, agent_reason, agent_harness;
  int64_t agent_state_at = 0;  // nanoseconds since 1970

  // under mu
  std::mutex mu;
  std::string title;
  std::string cwd;
  bool osc_cwd = false;  // the program reports its folder (OSC 7)
  std::string foreground;
  uint16_t cols = 80, rows = 24, cell_w = 0, cell_h = 0;
  uint64_t seq = 0;
  OutputTail tail;
  PaneHistory history;  // the tail's rows, for viewers that page
  CommandMarks marks;
  std::vector<std::shared_ptr<Stream>> streams;
  std::string end_text;  // the X text once the pane has ended
  std::optional<Clock::time_point> repaint_at;
  uint64_t lease_counter = 0;

  // Typed input, written to the master in order by the pane's writer task.
  std::mutex in_mu;
  std::condition_variable in_cv;
  std::deque<std::pair<std::weak_ptr<Stream>, std::string>> input;
  bool in_writing = false;  // the writer task holds an entry it has not finished

  std::atomic<bool> stop{false};  // the reader and writer end
  // The child's end, seen with waitid(WNOWAIT) before the reap, so that signals sent
  // under reap_mu never reach a reused process id.
  std::mutex reap_mu;
  bool dead = false;
  std::mutex reader_mu;
  std::condition_variable reader_cv;
  bool reader_done = false;
};

struct Layout {
  json tree;  // null when none
  json leaves = json::object();
  std::string mode;
  bool tiling = false;
  json master = json::object();
  json scroll = json::object();
  json z = json::object();
  std::vector<std::string> unplaced;
  size_t bytes = 0;  // what the stored members cost, counted against the daemon's cap
};

struct Session {
  std::string id;
  std::string name;
  std::string dir;
  std::string space;
  std::string note;
  int64_t created = 0;  // milliseconds since 1970
  int64_t last_active = 0;
  int current_ws = 1;
  std::map<int, std::string> ws_names;
  std::string focus;
  std::vector<std::string> order;  // pane ids, in row order
  bool lives_empty = false;        // made without a pane and has had none since
  std::map<int, Layout> layouts;
  std::optional<OwnWorktree> worktree;  // a worktree made for this session
};

struct Subscriber {
  std::shared_ptr<Conn> conn;
  OutQueue out;
  std::set<std::string> types;
};

}  // namespace standin::kelvo

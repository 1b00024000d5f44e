#include "base/timer.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace base {
namespace {

class RealTimer;

// Owns every timer task so that none outlives the process: at exit pending timers are
// stopped and all tasks joined. Finished tasks are joined by the next start or at exit.
// Never destroyed, so timers made or stopped during exit still find it.
class TaskRegistry {
 public:
  // Starts body on a new task; false once the process is exiting.
  bool Spawn(std::function<void(std::stop_token)> body) {
    std::vector<std::jthread> finished;
    {
      std::lock_guard lock(mu_);
      if (shutting_down_) return false;
      finished.swap(done_);
      uint64_t id = next_id_++;
      live_.emplace(id,
                    std::jthread([this, id, body = std::move(body)](std::stop_token st) mutable {
                      body(st);
                      // Drop what the body holds while still counted as live, so the task's
                      // remaining epilogue touches nothing of ours.
                      body = nullptr;
                      retire(id);
                    }));
    }
    // Their threads have returned or are about to: the joins are quick.
    return true;
  }

  size_t Live() {
    std::lock_guard lock(mu_);
    return live_.size();
  }

  void Track(RealTimer* t) {
    std::lock_guard lock(track_mu_);
    timers_.insert(t);
  }
  void Untrack(RealTimer* t) {
    std::lock_guard lock(track_mu_);
    timers_.erase(t);
  }

  void Shutdown();

 private:
  void retire(uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = live_.find(id);
    if (it == live_.end()) return;  // Shutdown has taken it
    done_.push_back(std::move(it->second));
    live_.erase(it);
  }

  std::mutex mu_;
  bool shutting_down_ = false;
  uint64_t next_id_ = 1;
  std::unordered_map<uint64_t, std::jthread> live_;
  std::vector<std::jthread> done_;

  std::mutex track_mu_;
  std::unordered_set<RealTimer*> timers_;
};

TaskRegistry* g_registry = nullptr;

TaskRegistry& registry() {
  static TaskRegistry* r = [] {
    g_registry = new TaskRegistry;
    std::atexit([] { g_registry->Shutdown(); });
    return g_registry;
  }();
  return *r;
}

class RealTimer final : public Timer::Control, public std::enable_shared_from_this<RealTimer> {
 public:
  explicit RealTimer(std::function<void()> fn) : fn_(std::move(fn)) { registry().Track(this); }
  ~RealTimer() override { registry().Untrack(this); }

  bool Stop() override {
    std::lock_guard lock(mu_);
    bool was = pending_;
    pending_ = false;
    ++gen_;
    cv_.notify_all();
    return was;
  }

  bool Reset(Duration d) override {
    std::lock_guard lock(mu_);
    bool was = pending_;
    pending_ = true;
    ++gen_;
    when_ = TimeAfter(std::chrono::steady_clock::now(), d);
    if (has_task_) {
      // The task waiting (or running the callback) picks up the new time.
      cv_.notify_all();
      return was;
    }
    has_task_ =
        registry().Spawn([self = shared_from_this()](std::stop_token st) { self->run(st); });
    return was;
  }

  // Takes the callback away; used at exit to break cycles of callbacks that hold their own
  // timer.
  std::function<void()> TakeFn() {
    std::lock_guard lock(mu_);
    return std::exchange(fn_, nullptr);
  }

 private:
  void run(std::stop_token st) {
    std::unique_lock lock(mu_);
    while (pending_ && !st.stop_requested()) {
      if (std::chrono::steady_clock::now() >= when_) {
        pending_ = false;
        {
          // A copy, so the callback may Reset or Stop this timer (or drop its last handle).
          std::function<void()> fn = fn_;
          lock.unlock();
          if (fn) fn();
        }
        lock.lock();
        continue;  // pending again when the callback re-armed us
      }
      uint64_t seen = gen_;
      cv_.wait_until(lock, st, when_, [&] { return gen_ != seen; });
    }
    has_task_ = false;
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::function<void()> fn_;
  std::chrono::steady_clock::time_point when_;
  uint64_t gen_ = 0;
  bool pending_ = false;
  bool has_task_ = false;
};

void TaskRegistry::Shutdown() {
  std::unordered_map<uint64_t, std::jthread> live;
  std::vector<std::jthread> done;
  {
    std::lock_guard lock(mu_);
    if (shutting_down_) return;
    shutting_down_ = true;
    live.swap(live_);
    done.swap(done_);
  }
  for (auto& [id, t] : live) t.request_stop();
  const auto self = std::this_thread::get_id();
  auto finish = [self](std::jthread& t) {
    // exit() called from a timer callback: that task is the one running this.
    if (t.get_id() == self) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  };
  for (auto& [id, t] : live) finish(t);
  for (auto& t : done) finish(t);

  // Every task is gone; what still lives is held by handles. Callbacks that hold a handle on
  // their own timer would keep it alive for ever: take the callbacks away and destroy them
  // here, with no lock held, since that may drop the timers themselves.
  std::vector<std::shared_ptr<RealTimer>> timers;
  {
    std::lock_guard lock(track_mu_);
    for (RealTimer* t : timers_) {
      // Empty for a timer whose destructor is waiting for track_mu_.
      if (auto sp = t->weak_from_this().lock()) timers.push_back(std::move(sp));
    }
  }
  std::vector<std::function<void()>> fns;
  for (auto& t : timers) fns.push_back(t->TakeFn());
  fns.clear();
  timers.clear();
}

class RealScheduler final : public Scheduler {
 public:
  Timer After(Duration d, std::function<void()> f) override { return AfterFunc(d, std::move(f)); }
};

}  // namespace

Timer AfterFunc(Duration d, std::function<void()> f) {
  auto t = std::make_shared<RealTimer>(std::move(f));
  t->Reset(d);
  return Timer(std::move(t));
}

size_t TimerTaskCount() { return registry().Live(); }

Scheduler& SystemScheduler() {
  static RealScheduler* s = new RealScheduler;
  return *s;
}

// --- ManualScheduler ---

namespace {
class ManualTimer;
}

struct ManualScheduler::State {
  mutable std::mutex mu;
  FakeClock* clock;
  uint64_t next_seq = 0;
  // Keyed by (time, order of scheduling).
  std::map<std::pair<MonoTime, uint64_t>, std::shared_ptr<ManualTimer>> queue;
  // Every timer made, to break callback-to-own-timer cycles when the scheduler goes.
  std::vector<std::weak_ptr<ManualTimer>> made;

  explicit State(FakeClock* c) : clock(c) {}
  size_t RunDue();
};

namespace {

class ManualTimer final : public Timer::Control, public std::enable_shared_from_this<ManualTimer> {
 public:
  ManualTimer(std::weak_ptr<ManualScheduler::State> state, std::function<void()> fn)
      : fn_(std::move(fn)), state_(std::move(state)) {}

  bool Stop() override {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mu);
    if (!pending_) return false;
    s->queue.erase(key_);
    pending_ = false;
    return true;
  }

  bool Reset(Duration d) override {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mu);
    return arm(*s, d);
  }

  // Both need the state's lock held.
  bool arm(ManualScheduler::State& s, Duration d) {
    bool was = pending_;
    if (pending_) s.queue.erase(key_);
    key_ = {TimeAfter(s.clock->Now(), d), s.next_seq++};
    s.queue.emplace(key_, shared_from_this());
    pending_ = true;
    return was;
  }
  void fired() { pending_ = false; }

  // Set once; cleared only when the scheduler goes. Guarded by the state's lock.
  std::function<void()> fn_;

 private:
  std::weak_ptr<ManualScheduler::State> state_;
  std::pair<MonoTime, uint64_t> key_;
  bool pending_ = false;
};

}  // namespace

size_t ManualScheduler::State::RunDue() {
  size_t n = 0;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu);
      if (queue.empty()) break;
      auto it = queue.begin();
      if (it->first.first > clock->Now()) break;
      std::shared_ptr<ManualTimer> t = std::move(it->second);
      queue.erase(it);
      t->fired();
      fn = t->fn_;
    }
    if (fn) fn();
    ++n;
  }
  return n;
}

ManualScheduler::ManualScheduler(FakeClock& clock)
    : state_(std::make_shared<State>(&clock)), clock_(clock) {
  listener_ = clock_.AddListener([weak = std::weak_ptr<State>(state_)] {
    if (auto s = weak.lock()) s->RunDue();
  });
}

ManualScheduler::~ManualScheduler() {
  clock_.RemoveListener(listener_);
  std::vector<std::shared_ptr<ManualTimer>> pending;
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard lock(state_->mu);
    for (auto& [key, t] : state_->queue) pending.push_back(std::move(t));
    state_->queue.clear();
    for (auto& w : state_->made) {
      if (auto t = w.lock()) fns.push_back(std::exchange(t->fn_, nullptr));
    }
    state_->made.clear();
  }
  // Destroyed with no lock held: they may drop timers, whose handles then find no scheduler.
  fns.clear();
  pending.clear();
}

Timer ManualScheduler::After(Duration d, std::function<void()> f) {
  auto t = std::make_shared<ManualTimer>(state_, std::move(f));
  std::lock_guard lock(state_->mu);
  if (state_->made.size() >= 64 && state_->made.size() == state_->made.capacity()) {
    std::erase_if(state_->made, [](const auto& w) { return w.expired(); });
  }
  state_->made.push_back(t);
  t->arm(*state_, d);
  return Timer(std::move(t));
}

size_t ManualScheduler::RunDue() { return state_->RunDue(); }

size_t ManualScheduler::Pending() const {
  std::lock_guard lock(state_->mu);
  return state_->queue.size();
}

std::optional<MonoTime> ManualScheduler::NextDue() const {
  std::lock_guard lock(state_->mu);
  if (state_->queue.empty()) return std::nullopt;
  return state_->queue.begin()->first.first;
}

void ManualScheduler::Advance(Duration d) {
  const MonoTime target = TimeAfter(clock_.Now(), d);
  while (true) {
    std::optional<MonoTime> next = NextDue();
    if (!next || *next > target) break;
    MonoTime now = clock_.Now();
    if (*next > now) {
      clock_.Advance(*next - now);  // the listener runs what is due
    } else {
      RunDue();
    }
  }
  MonoTime now = clock_.Now();
  if (target > now) clock_.Advance(target - now);
}

}  // namespace base

// The file watcher's engine: the intake of native notices with its spill and overflow rules,
// the watcher's task that folds bursts into batches, and the hand-over of batches to readers.

#include <fmt/format.h>

#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "base/task.h"
#include "vexa/app.h"
#include "vexa/errors.h"
#include "vexa/filewatch_internal.h"

namespace vexa {

// Next returns this when the watcher stopped without an error of its own; Err reports nothing in
// that case.
const base::Error& ErrEndOfWatch() {
  static const base::Error& e = *new base::Error("EOF");
  return e;
}

BASE_JSON_FIELDS(FileEvent, (Op, "op"), (Path, "path"), (OldPath, "oldPath", omitempty), (IsDir, "isDir"))

std::string FileEvent::JSON() const { return base::json::Marshal(*this).value_or(""); }

namespace {

constexpr std::chrono::nanoseconds defaultDebounce = std::chrono::milliseconds(50);
constexpr std::chrono::nanoseconds defaultMaxDelay = std::chrono::milliseconds(500);

// The running watchers, stopped together when the application quits.
struct fileWatchRegistry {
  // Guards both fields. Once stopped is set it stays set, and watchFilesWith refuses new watchers
  // from then on.
  std::mutex mu;
  bool stopped = false;
  std::set<std::shared_ptr<FileWatcher::State>> active;
};
fileWatchRegistry& fileWatches() {
  // Never destroyed, because detached watcher threads may still call unregister while the process
  // exits.
  static auto* r = new fileWatchRegistry;
  return *r;
}

void unregister(const std::shared_ptr<FileWatcher::State>& s) {
  std::lock_guard lock(fileWatches().mu);
  fileWatches().active.erase(s);
}

}  // namespace

// The flag changes under wakeMu, so run cannot miss it between testing its condition and going to
// sleep.
void FileWatcher::State::raise(bool State::*flag) {
  {
    std::lock_guard lock(wakeMu);
    this->*flag = true;
  }
  wakeCv.notify_all();
}

// Takes a notice from the driver by one of three ways: fatal errors wait for room in raw, others
// go to raw while it has room, and the rest go to the spill list. An overflow notice travels like
// an ordinary one.
void FileWatcher::State::notice(platform::FileWatchNotice n) {
  if (life.stop_requested()) return;
  if (n.Err && !n.Err->Is(platform::ErrFileWatchOverflow())) {
    // Fatal for the watcher: never spilled or dropped, waited for as long as needed.
    std::unique_lock lock(wakeMu);
    // Blocks the calling thread until run empties raw or the watcher stops.
    wakeCv.wait(lock, [&] { return raw.size() < rawCapacity || life.stop_requested(); });
    if (life.stop_requested()) return;
    raw.push_back(std::move(n));
    received++;
    lock.unlock();
    wakeCv.notify_all();
    return;
  }
  {
    std::lock_guard lock(wakeMu);
    if (raw.size() < rawCapacity) {
      raw.push_back(std::move(n));
      received++;
      wakeCv.notify_all();
      return;
    }
  }
  bool spilledOne;
  {
    std::lock_guard lock(spillMu);
    // With MaxEntries 3, three notices spill; the fourth clears them and raises overflow, which
    // makes run look at everything instead. processed grows by 3 + 1, so it still balances
    // received.
    spilledOne = spill.size() < size_t(opts.MaxEntries);
    received++;
    if (spilledOne) {
      spill.push_back(std::move(n));
    } else {
      processed += spill.size() + 1;
      spill.clear();
    }
  }
  raise(spilledOne ? &State::spilled : &State::overflow);
}

// Hands events to the reader that has waited longest, or adds them to the pending batch for the
// next call of Next. Empty lists wake nobody.
void FileWatcher::State::emit(std::vector<FileEvent> events, std::optional<fileWatchGone> g) {
  if (events.empty()) return;
  std::shared_ptr<resultSlot<fileResult>> waiter;
  {
    std::lock_guard lock(mu);
    if (stopped) return;
    if (!waiters.empty()) {
      // Whoever takes a slot out of waiters under mu is the only one to deliver it. stop and the
      // cancel callback in Next keep to the same rule.
      waiter = waiters.front();
      waiters.pop_front();
    } else {
      if (!batch) batch.emplace();
      for (auto& e : events) batch->push_back(std::move(e));
      if (g) gone = *g;
      return;
    }
  }
  deliver(waiter, fileResult{std::move(events), g.value_or(fileWatchGone{}), std::nullopt});
}

// True while a batch has not been collected; run holds back its next update until then.
bool FileWatcher::State::waiting() {
  std::lock_guard lock(mu);
  return batch.has_value();
}

// The first call decides the error. A later one can only drop the pending batch, which is how
// Close discards what a removed root left behind.
void FileWatcher::State::stop(std::optional<base::Error> e, bool discard) {
  std::deque<std::shared_ptr<resultSlot<fileResult>>> taken;
  {
    std::lock_guard lock(mu);
    if (stopped) {
      if (discard) batch.reset();
      return;
    }
    stopped = true;
    err = e;
    if (discard) batch.reset();
    // Readers are taken under the lock and answered after it. Since stopped is already set, no new
    // reader can queue up behind them.
    taken.swap(waiters);
  }
  for (auto& w : taken) deliver(w, fileResult{{}, {}, e ? *e : ErrEndOfWatch()});
  life.request_stop();
  wakeCv.notify_all();
}

// Body of the watcher's thread: the first look, then a loop that marks notices, arms the timer and
// flushes, and finally finish on each way out.
void FileWatcher::State::run(std::shared_ptr<resultSlot<std::optional<base::Error>>> ready) {
  std::shared_ptr<State> keep = self.lock();
  std::unique_ptr<fileWatchLooker> looker = opts.HintsOnly ? newFileWatchHints(*this) : newFileWatchScan(*this);
  std::optional<base::Error> terminal;
  // Cleared only when the root is gone, so that the last batch stays readable through Next.
  bool discard = true;
  base::Timer timer;
  bool timerRunning = false;
  base::MonoTime first{};
  // The timer fired while a batch was still uncollected, so a flush is owed once the reader takes
  // it.
  bool due = false;

  // Readers are released and notices refused before looker and driver close. done comes last,
  // since Done and stopFileWatches return on it and expect the task to have nothing left to do.
  auto finish = [&] {
    timer.Stop();
    stop(terminal, discard);
    looker->close();
    native->Close();
    unregister(keep);
    {
      std::lock_guard lock(doneMu);
      done = true;
    }
    doneCv.notify_all();
  };

  auto started = looker->start();
  if (!started) {
    terminal = started.error();
    deliver(ready, terminal);
    finish();
    return;
  }
  // Emitted before ready is answered, so events of the first look are already there when
  // watchFilesWith returns.
  emit(std::move(*started), std::nullopt);
  deliver(ready, std::optional<base::Error>{});

  auto arm = [&] {
    base::MonoTime now = env.clock->Now();
    // The start of a burst is kept while the timer runs, so a steady stream of changes cannot push
    // the batch past MaxDelay.
    if (!timerRunning) first = now;
    auto delay = opts.Debounce;
    // What is left of the delay, worked out from the time passed so that a delay of any
    // length cannot overflow the clock.
    auto left = opts.MaxDelay - std::chrono::duration_cast<std::chrono::nanoseconds>(now - first);
    // With a 50 ms debounce and a 500 ms maximum, a change 480 ms into the burst leaves 20 ms, so
    // the timer runs 20 ms. A negative remainder becomes zero.
    if (left < delay) delay = left;
    if (delay < std::chrono::nanoseconds(0)) delay = std::chrono::nanoseconds(0);
    timer.Stop();
    uint64_t gen;
    {
      std::lock_guard lock(wakeMu);
      // Stopping the old timer may come too late if its callback is already running; the new
      // generation makes that callback do nothing.
      gen = ++timerGen;
      timerFired = false;
    }
    std::weak_ptr<State> weak = keep;
    timer = env.scheduler->After(base::Duration(delay), [weak, gen] {
      auto s = weak.lock();
      if (!s) return;
      {
        std::lock_guard lock(s->wakeMu);
        // A timer replaced by a later arm says nothing.
        if (gen != s->timerGen) return;
        s->timerFired = true;
      }
      s->wakeCv.notify_all();
    });
    timerRunning = true;
  };

  // Flush: false when the task must end.
  auto flush = [&]() -> bool {
    due = false;
    auto events = looker->update();
    if (events) {
      emit(std::move(*events), looker->removedFile());
      return true;
    }
    // An update that fails during a stop is put down to the stop, so no error is recorded.
    if (life.stop_requested()) return false;
    // A removed root is a normal end: its final events are emitted and Next then gives
    // ErrEndOfWatch. Other failures below become the watcher's error and drop the pending batch.
    if (looker->gone()) {
      emit(looker->goneEvents(), std::nullopt);
      discard = false;
      return false;
    }
    terminal = events.error();
    return false;
  };

  auto markOne = [&](const platform::FileWatchNotice& n) -> bool {
    if (auto st = looker->mark(n); !st) {
      terminal = st.error();
      return false;
    }
    return true;
  };

  for (;;) {
    bool isTaken = false, fired = false, isSpilled = false, isOverflow = false;
    std::deque<platform::FileWatchNotice> notices;
    {
      std::unique_lock lock(wakeMu);
      auto ready = [&] {
        return taken || timerFired || !raw.empty() || spilled || overflow || life.stop_requested();
      };
      if (!ready()) {
        if (env.idle) {
          // The hook may itself send notices or take batches, which need wakeMu. The wait below
          // tests the condition again afterwards.
          lock.unlock();
          env.idle();
          lock.lock();
        }
        wakeCv.wait(lock, ready);
      }
      // A stop wins over queued notices, which are left unhandled.
      if (life.stop_requested()) break;
      // Flags and queue are taken under one lock, so each signal is handled once and later ones
      // wake the next round.
      isTaken = std::exchange(taken, false);
      fired = std::exchange(timerFired, false);
      isSpilled = std::exchange(spilled, false);
      isOverflow = std::exchange(overflow, false);
      notices.swap(raw);
    }
    // Room again in the intake for a fatal notice that waits.
    wakeCv.notify_all();

    uint64_t handled = notices.size();
    bool end = false;
    for (auto& n : notices) {
      if (!markOne(n)) {
        end = true;
        break;
      }
    }
    // Notices that left nothing pending start no timer, and so cause no empty flush.
    if (!end && !notices.empty() && looker->pending()) arm();
    if (!end && isSpilled) {
      std::vector<platform::FileWatchNotice> list;
      {
        std::lock_guard lock(spillMu);
        list.swap(spill);
      }
      handled += list.size();
      for (auto& n : list) {
        if (!markOne(n)) {
          end = true;
          break;
        }
      }
      if (!end && looker->pending()) arm();
    }
    // The dropped notices said where to look, so everything must be looked at again, and the timer
    // is armed without asking pending.
    if (!end && isOverflow) {
      looker->lookAll();
      arm();
    }
    if (!end && fired) {
      timerRunning = false;
      // While the reader is behind, changes gather in the looker and fold together instead of
      // making the batch longer.
      if (waiting()) {
        due = true;
      } else if (!flush()) {
        end = true;
      }
    }
    // Flushes the owed update at once. If new changes have armed the timer again, its firing does
    // the flush instead.
    if (!end && isTaken && due && !timerRunning) {
      if (!flush()) end = true;
    }
    processed += handled;
    if (fired) timersHandled++;
    if (end) break;
  }
  finish();
}

FileWatcher::FileWatcher(std::shared_ptr<State> s) : s_(std::move(s)) {}

FileWatcher::~FileWatcher() {
  Close();
  // The last reference may be dropped on the watcher's own thread, for example from the Ignore
  // callback; waiting there for that thread to end would never return.
  if (std::this_thread::get_id() != s_->taskId) Done();
}

const std::string& FileWatcher::Root() const { return s_->root; }

// Looks for a pending batch first, then for a stop, and otherwise queues a slot and waits. The
// order lets a batch kept after a removed root still be read.
base::Result<std::vector<FileEvent>> FileWatcher::Next(std::stop_token ctx) {
  if (ctx.stop_requested()) return base::Err(base::Canceled());
  std::shared_ptr<resultSlot<fileResult>> slot;
  std::optional<std::vector<FileEvent>> out;
  {
    std::lock_guard lock(s_->mu);
    if (s_->batch) {
      out = std::move(s_->batch);
      s_->batch.reset();
      s_->gone = {};
    } else if (s_->stopped) {
      if (s_->err) return base::Err(*s_->err);
      return base::Err(ErrEndOfWatch());
    } else {
      slot = std::make_shared<resultSlot<fileResult>>();
      s_->waiters.push_back(slot);
    }
  }
  if (out) {
    // Lets run do a flush it held back while this batch was uncollected.
    s_->raise(&State::taken);
    return std::move(*out);
  }
  std::weak_ptr<State> weak = s_;
  // A token cancelled since the check at the top runs this callback right here, so that
  // cancellation is not lost.
  std::stop_callback onCancel(ctx, [weak, slot] {
    auto s = weak.lock();
    if (!s) return;
    bool removed = false;
    {
      std::lock_guard lock(s->mu);
      for (auto it = s->waiters.begin(); it != s->waiters.end(); ++it) {
        if (*it == slot) {
          s->waiters.erase(it);
          removed = true;
          break;
        }
      }
    }
    // If emit or stop already took the slot, their result stands and the events are not lost to
    // the cancel.
    if (removed) deliver(slot, fileResult{{}, {}, base::Canceled()});
  });
  fileResult r = await(slot);
  if (r.err) return base::Err(*r.err);
  return std::move(r.events);
}

void FileWatcher::Close() { s_->stop(std::nullopt, true); }

void FileWatcher::Done() {
  std::unique_lock lock(s_->doneMu);
  s_->doneCv.wait(lock, [&] { return s_->done; });
}

bool FileWatcher::Ended() {
  std::lock_guard lock(s_->doneMu);
  return s_->done;
}

std::optional<base::Error> FileWatcher::Err() {
  std::lock_guard lock(s_->mu);
  return s_->err;
}

// Returns once the first look has succeeded or failed, so a caller that gets a watcher knows the
// watch is in place.
base::Result<std::shared_ptr<FileWatcher>> watchFilesWith(std::stop_token ctx, const std::string& path,
                                                          FileWatchOptions opts, fileWatchEnv env) {
  if (path.empty()) return base::Err("vexa: empty watch path");
  if (opts.MaxEntries < 0) return base::Err("vexa: negative watch limit");
  if (opts.Debounce == std::chrono::nanoseconds(0)) opts.Debounce = defaultDebounce;
  if (opts.MaxDelay == std::chrono::nanoseconds(0)) opts.MaxDelay = defaultMaxDelay;
  if (ctx.stop_requested()) return base::Err(base::Canceled());

  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return base::Err(base::PathErr("abs", path, ec.value()));
  // Resolving links needs the path to exist; watching a missing path fails here.
  std::filesystem::path resolved = std::filesystem::canonical(abs, ec);
  if (ec) return base::Err(base::PathErr("lstat", abs.string(), ec.value()));

  auto s = std::make_shared<FileWatcher::State>();
  s->self = s;
  s->root = resolved.string();
  if (opts.Debounce < std::chrono::nanoseconds(0)) opts.Debounce = std::chrono::nanoseconds(0);
  // A debounce of 800 ms with the default maximum of 500 ms raises the maximum to 800 ms.
  if (opts.MaxDelay < opts.Debounce) opts.MaxDelay = opts.Debounce;
  if (opts.MaxEntries == 0) opts.MaxEntries = defaultWatchMaxEntries;
  s->opts = std::move(opts);
  if (!env.clock) env.clock = &base::SystemClock();
  if (!env.scheduler) env.scheduler = &base::SystemScheduler();
  s->env = std::move(env);
  // The callbacks below are stored in the state itself, so an owning pointer in them would keep it
  // alive forever.
  std::weak_ptr<FileWatcher::State> weak = s;
  s->lifeWake.emplace(s->life.get_token(), std::function<void()>([weak] {
                        if (auto st = weak.lock()) st->wakeCv.notify_all();
                      }));
  s->parentStop.emplace(ctx, std::function<void()>([weak] {
                          if (auto st = weak.lock()) st->life.request_stop();
                        }));

  {
    std::lock_guard lock(fileWatches().mu);
    // Test and insert share one lock: stopFileWatches either finds this watcher in its list, or
    // this call sees stopped.
    if (fileWatches().stopped) {
      s->life.request_stop();
      return base::Err(errLoopStopped());
    }
    fileWatches().active.insert(s);
  }

  auto native = s->env.newDriver([weak](platform::FileWatchNotice n) {
    if (auto st = weak.lock()) st->notice(std::move(n));
  });
  if (!native) {
    // No task will run to set done, so an entry left here would keep stopFileWatches waiting
    // without end.
    unregister(s);
    s->life.request_stop();
    return base::Err(base::Error(fmt::format("vexa: watch: {}", native.error().Message()), "", native.error()));
  }
  s->native = std::move(*native);

  auto ready = std::make_shared<resultSlot<std::optional<base::Error>>>();
  std::thread task([s, ready] { s->run(ready); });
  s->taskId = task.get_id();
  task.detach();
  auto first = await(ready);
  if (first) return base::Err(*first);
  return std::make_shared<FileWatcher>(s);
}

base::Result<std::shared_ptr<FileWatcher>> WatchFiles(std::stop_token ctx, const std::string& path,
                                                      FileWatchOptions opts) {
  requireInitialized("WatchFiles");
  fileWatchEnv env;
  env.newDriver = [](platform::FileWatchNotify notify) { return backend().NewFileWatch(std::move(notify)); };
  return watchFilesWith(std::move(ctx), path, std::move(opts), std::move(env));
}

// Tells all watchers to stop before waiting for the first, so they wind down side by side. The
// registry lock is released by then, because each task needs it in unregister before it can set
// done.
void stopFileWatches() {
  std::vector<std::shared_ptr<FileWatcher::State>> list;
  {
    std::lock_guard lock(fileWatches().mu);
    fileWatches().stopped = true;
    list.assign(fileWatches().active.begin(), fileWatches().active.end());
  }
  for (auto& s : list) s->stop(std::nullopt, true);
  for (auto& s : list) {
    std::unique_lock lock(s->doneMu);
    s->doneCv.wait(lock, [&] { return s->done; });
  }
}

}  // namespace vexa

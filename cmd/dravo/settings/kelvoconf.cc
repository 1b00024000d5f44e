// The writer of kelvo's configuration file: a queue drained by one task at a time.

#include "cmd/dravo/settings/kelvoconf.h"

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "internal/config/loader.h"
#include "internal/config/save.h"

namespace dravo::app {

namespace {

// Queuing an edit starts a detached thread when none is draining, and that thread exits once the
// queue is empty. Each load, edit and save runs under the gate's mutex, so closing the gate waits
// for one in progress. Edits drained after that fail, but their callbacks still get the error.
struct job {
  kelvoEdit edit;
  std::function<void(base::Status)> done;
};

struct writer {
  std::mutex mu;
  std::deque<job> jobs;  // under mu
  bool running = false;  // under mu: a task drains jobs
};

// Never destroyed: a draining task may still run while the process ends.
writer& theWriter() {
  static writer* w = new writer;
  return *w;
}

struct gate {
  std::mutex mu;
  bool closed = false;  // under mu
};

gate& theGate() {
  static gate* g = new gate;
  return *g;
}

base::Status runEdit(const kelvoEdit& edit) {
  // This error is what remains when the gate is closed and the lambda never runs.
  base::Status st = base::Err(base::Error("kelvo's configuration: the app is quitting"));
  withKelvoConfig([&] {
    st = [&]() -> base::Status {
      auto cfg = kelvo::config::LoadUserConfig();
      if (!cfg) return base::Err(cfg.error());
      TRY(edit(*cfg));
      return kelvo::config::SaveUserConfig(*cfg);
    }();
  });
  return st;
}

void drain() {
  writer& w = theWriter();
  while (true) {
    job j;
    {
      std::lock_guard lock(w.mu);
      // Checked and cleared under the lock that guards pushes; otherwise a job pushed in between
      // would see running still true and get no thread.
      if (w.jobs.empty()) {
        w.running = false;
        return;
      }
      j = std::move(w.jobs.front());
      w.jobs.pop_front();
    }
    base::Status st = runEdit(j.edit);
    if (j.done) j.done(std::move(st));
  }
}

}  // namespace

void editKelvoConfig(kelvoEdit edit, std::function<void(base::Status)> done) {
  writer& w = theWriter();
  std::lock_guard lock(w.mu);
  w.jobs.push_back(job{std::move(edit), std::move(done)});
  if (w.running) return;
  w.running = true;
  std::thread(drain).detach();
}

// Calling this from an edit or a done callback would deadlock, as both run on the draining thread
// it waits for.
base::Status editKelvoConfigNow(kelvoEdit edit) {
  auto p = std::make_shared<std::promise<base::Status>>();
  auto f = p->get_future();
  editKelvoConfig(std::move(edit), [p](base::Status st) { p->set_value(std::move(st)); });
  return f.get();
}

bool withKelvoConfig(const std::function<void()>& fn) {
  gate& g = theGate();
  std::lock_guard lock(g.mu);
  if (g.closed) return false;
  fn();
  return true;
}

void closeKelvoConfig() {
  gate& g = theGate();
  std::lock_guard lock(g.mu);
  g.closed = true;
}

}  // namespace dravo::app

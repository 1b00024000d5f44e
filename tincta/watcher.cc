/*
 * Keeps a palette current by turning file events, notifier errors and timer expiries into messages
 * on one inbox, read by a single task. Watch loads the palette, sets the folder watches and starts
 * the notifier and the task. The task then re-arms watches, pushes the debounce timer back and
 * reloads when it fires. mu_ guards current_, err_ and watched_, which other threads read through
 * Current and Watched; timer_ belongs to the task until Close has joined it.
 */
#include "tincta/watcher.h"

#include "base/file.h"
#include "base/filepath.h"

namespace tincta {

Option WithDebounce(base::Duration d) {
  return [d](options& o) { o.debounce = d; };
}
Option WithScheduler(base::Scheduler& s) {
  return [&s](options& o) { o.scheduler = &s; };
}
Option WithNotifier(std::function<base::Result<std::unique_ptr<Notifier>>()> make) {
  return [make = std::move(make)](options& o) { o.notifier = make; };
}

std::string nearestExisting(const std::string& dir) {
  std::string p = base::filepath::Clean(dir);
  while (true) {
    if (base::IsDir(p)) return p;
    std::string up = base::filepath::Dir(p);
    // The climb has reached the top when Dir gives the path back unchanged.
    if (up == p) return "";
    p = up;
  }
}

base::Result<std::unique_ptr<Watcher>> Watch(std::shared_ptr<const Source> src,
                                             std::vector<Option> opts) {
  options o;
  for (const Option& f : opts) f(o);
  auto fsw = o.notifier ? o.notifier() : NewNotifier();
  if (!fsw) return base::Err(fsw.error());
  std::unique_ptr<Watcher> w(new Watcher());
  w->src_ = std::move(src);
  w->debounce_ = o.debounce;
  w->scheduler_ = o.scheduler ? o.scheduler : &base::SystemScheduler();
  w->fsw_ = std::move(*fsw);
  if (auto p = w->src_->Load()) {
    w->current_ = std::move(*p);
  } else {
    // A failed first load does not fail Watch; Current reports the error until a later load
    // succeeds.
    w->err_ = p.error();
  }
  w->arm();
  Watcher* self = w.get();
  auto inbox = w->inbox_;
  w->fsw_->Start([inbox](FsEvent e) { inbox->Send(std::move(e)); },
                 [inbox](base::Error e) { inbox->Send(std::move(e)); },
                 [inbox] { inbox->Send(Watcher::closed{}); });
  w->task_ = std::jthread([self](std::stop_token st) { self->run(st); });
  return w;
}

Watcher::~Watcher() { (void)Close(); }

void Watcher::arm() {
  std::set<std::string> wanted;
  for (const std::string& p : src_->WatchPaths()) {
    std::string d = nearestExisting(p);
    if (!d.empty()) wanted.insert(d);
  }
  std::lock_guard lock(mu_);
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (!wanted.contains(*it)) {
      (void)fsw_->Remove(*it);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& d : wanted) {
    // A folder whose Add fails is not recorded, so the next arm tries it again.
    if (!watched_.contains(d) && fsw_->Add(d)) watched_.insert(d);
  }
}

// A watched folder that was removed or moved has lost its watch, even when a folder of the
// same name is back by the time the event is handled; dropping it lets arm add it afresh.
void Watcher::forget(const std::string& path) {
  std::string p = base::filepath::Clean(path);
  std::lock_guard lock(mu_);
  if (watched_.erase(p) > 0) (void)fsw_->Remove(p);
}

// Tells whether path is a source folder or one of its parents. For /a/b, events on /a/b, /a and /
// match, while /a/b/file does not.
bool Watcher::onChain(const std::string& path) const {
  std::string p = base::filepath::Clean(path);
  for (const std::string& w : src_->WatchPaths()) {
    std::string c = base::filepath::Clean(w);
    while (true) {
      if (c == p) return true;
      std::string up = base::filepath::Dir(c);
      if (up == c) break;
      c = up;
    }
  }
  return false;
}

void Watcher::schedule() {
  if (timer_) {
    timer_.Reset(debounce_);
    return;
  }
  timer_ = scheduler_->After(debounce_, [inbox = inbox_] { inbox->Send(fired{}); });
}

void Watcher::reload() {
  auto p = src_->Load();
  if (!p) return;
  {
    std::lock_guard lock(mu_);
    // After a failed load, a success goes through even if the palette is unchanged, so that err_
    // is cleared.
    if (!err_ && p->Equal(current_)) return;
    current_ = *p;
    err_.reset();
  }
  (void)changes_.TryRecv();
  (void)changes_.TrySend(std::move(*p));
}

void Watcher::run(std::stop_token st) {
  while (true) {
    auto m = inbox_->Recv(st);
    if (!m) break;  // stopped
    if (auto* e = std::get_if<FsEvent>(&*m)) {
      if ((e->ops & (kCreate | kRemove | kRename)) && onChain(e->path)) {
        // forget must come before arm, which leaves folders still listed in watched_ alone.
        if (e->ops & (kRemove | kRename)) forget(e->path);
        arm();
        schedule();
      } else if (src_->Relevant(e->path)) {
        schedule();
      }
    } else if (std::holds_alternative<base::Error>(*m)) {
      arm();
      schedule();
    } else if (std::holds_alternative<fired>(*m)) {
      reload();
    } else {
      break;  // the notifier ended
    }
  }
  if (timer_) timer_.Stop();
}

std::pair<Palette, std::optional<base::Error>> Watcher::Current() const {
  std::lock_guard lock(mu_);
  return {current_, err_};
}

std::set<std::string> Watcher::Watched() const {
  std::lock_guard lock(mu_);
  return watched_;
}

base::Status Watcher::Close() {
  stop_.Do([this] {
    // The task uses fsw_ and timer_, so it must have ended before they are closed.
    if (task_.joinable()) {
      task_.request_stop();
      task_.join();
    }
    if (fsw_) fsw_->Close();
    if (timer_) timer_.Stop();
    inbox_->Close();
    changes_.Close();
  });
  return base::Ok();
}

}  // namespace tincta

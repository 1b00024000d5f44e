/*
 * Ties a flag that other threads can raise to a callback run by GLib's default main context.
 * install creates the source, signal raises the flag and wakes the context, and GLib then asks
 * prepare and check for the flag before dispatchSource clears it and calls the callback. run and
 * quit drive a main loop, while step turns the same context once without one.
 */
#include "vexa/internal/linux/loop.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vexa::gtkb {

bool onMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

struct runLoop::source {
  GSource base;
  std::atomic<bool> flag;
  runLoop* owner;
};

GSourceFuncs runLoop::funcs_ = {runLoop::prepare, runLoop::check, runLoop::dispatchSource, nullptr, nullptr, nullptr};

gboolean runLoop::prepare(GSource* s, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<source*>(s)->flag.load() ? TRUE : FALSE;
}

gboolean runLoop::check(GSource* s) { return reinterpret_cast<source*>(s)->flag.load() ? TRUE : FALSE; }

gboolean runLoop::dispatchSource(GSource* s, GSourceFunc, gpointer) {
  auto* src = reinterpret_cast<source*>(s);
  // Cleared before the callback runs, so a signal that arrives during it raises the flag again and
  // earns another dispatch.
  src->flag.store(false);
  if (src->owner->dispatch_) src->owner->dispatch_();
  return G_SOURCE_CONTINUE;
}

runLoop::~runLoop() {
  if (source_ != nullptr) {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
  }
}

void runLoop::install(std::function<void()> dispatch) {
  if (source_ != nullptr) return;
  dispatch_ = std::move(dispatch);
  GSource* s = g_source_new(&funcs_, sizeof(source));
  auto* src = reinterpret_cast<source*>(s);
  // g_source_new returns zeroed bytes and runs no constructors, so the atomic is constructed in
  // place.
  new (&src->flag) std::atomic<bool>(false);
  src->owner = this;
  // Closures that run nested loops (modal waits) must see the queue drained there too.
  g_source_set_can_recurse(s, TRUE);
  g_source_set_name(s, "vexa main queue");
  g_source_attach(s, nullptr);
  source_ = src;
}

void runLoop::signal() {
  if (source_ == nullptr) return;
  // Raised before the wakeup, so the woken context finds the flag set.
  source_->flag.store(true);
  g_main_context_wakeup(nullptr);
}

void runLoop::run() {
  // An early quit is spent by one run; the next one loops as usual.
  if (quit_early_) {
    quit_early_ = false;
    return;
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
}

void runLoop::quit() {
  if (loop_ == nullptr) {
    quit_early_ = true;
    return;
  }
  g_main_loop_quit(loop_);
  // The loop notices at once even when nothing else is pending.
  g_main_context_wakeup(nullptr);
}

void runLoop::step(std::chrono::milliseconds cap) {
  // The timer's only effect is to end the blocking iteration below; destroying it afterwards keeps
  // it out of later turns.
  GSource* timer = g_timeout_source_new(static_cast<guint>(cap.count()));
  g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  g_source_attach(timer, nullptr);
  g_main_context_iteration(nullptr, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
}

void runLoop::wake() { g_main_context_wakeup(nullptr); }

}  // namespace vexa::gtkb

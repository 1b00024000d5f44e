#pragma once

// The native event loop on GLib's default main context: a source that other threads signal
// to have the main thread drain the backend's queue and then the framework's, the run and
// quit of the loop, and one bounded turn of it (Step) that another thread can cut short
// (Wake). It needs no display, so its tests run without one.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace vexa::gtkb {

// Whether the caller runs on the process's first thread.
bool onMainThread();

class runLoop {
 public:
  runLoop() = default;
  ~runLoop();
  runLoop(const runLoop&) = delete;
  runLoop& operator=(const runLoop&) = delete;

  // Attaches the source; `dispatch` runs on the main thread each time the source is
  // signalled, nested loops included. Main thread, once.
  void install(std::function<void()> dispatch);
  bool installed() const { return source_ != nullptr; }
  // Any thread; nothing before install.
  void signal();
  // Runs until quit. A quit before run makes run return at once.
  void run();
  void quit();
  bool running() const { return loop_ != nullptr; }
  // One turn of the loop, waiting at most `cap` for something to happen. Main thread.
  void step(std::chrono::milliseconds cap = std::chrono::milliseconds(500));
  // Ends a waiting step at once; nothing is dispatched for it. Any thread.
  static void wake();

 private:
  struct source;
  static gboolean prepare(GSource* s, gint* timeout);
  static gboolean check(GSource* s);
  static gboolean dispatchSource(GSource* s, GSourceFunc, gpointer);
  static GSourceFuncs funcs_;

  source* source_ = nullptr;
  std::function<void()> dispatch_;
  GMainLoop* loop_ = nullptr;
  bool quit_early_ = false;
};

}  // namespace vexa::gtkb

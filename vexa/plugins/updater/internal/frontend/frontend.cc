/*
 * Brings a prompt window to the front without stealing focus where that can be avoided, and waits
 * for the first of several stop tokens. show decides from the user flag, the application's state,
 * goos and the activation policy, and leaves one case to showWhenActive, which waits for a
 * listener. The application is reached through replaceable function variables, and windows through
 * Presentable.
 */
#include "vexa/plugins/updater/internal/frontend/frontend.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "vexa/app.h"
#include "vexa/window.h"

namespace vexa::updater::frontend {

// Created on first use and never destroyed, so it can be assigned during static initialisation in
// any order. It is empty until assigned.
std::function<vexa::Plugin(const std::any&, Open)>& Plugin() {
  static auto* const f = new std::function<vexa::Plugin(const std::any&, Open)>();
  return *f;
}

std::function<bool()> appActive = [] { return App().IsActive(); };
std::function<std::string()> activationPolicy = [] { return App().ActivationPolicy(); };
std::function<void()> focusApp = [] { App().Focus(); };
std::function<std::function<void()>(std::function<void()>)> onAppActive = [](std::function<void()> fn) {
  return App().OnDidBecomeActive(std::move(fn));
};
std::string goos = "linux";

// A token that has already stopped runs its callback inside the constructor, so when several have
// stopped beforehand the lowest index wins. An empty list never returns.
size_t waitAny(std::initializer_list<Signal> signals) {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<size_t> fired;
  std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> callbacks;
  size_t i = 0;
  for (const Signal& s : signals) {
    callbacks.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(s, std::function<void()>([&, i] {
      std::lock_guard lock(mu);
      if (!fired) fired = i;
      cv.notify_all();
    })));
    i++;
  }
  // Taken only after registration, because a callback run by a constructor locks mu itself. On
  // return this lock is released before the callbacks are destroyed, and their destructors may
  // wait for one that needs mu.
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return fired.has_value(); });
  return *fired;
}

namespace {

class windowPresentable final : public Presentable {
 public:
  explicit windowPresentable(std::shared_ptr<vexa::Window> w) : w_(std::move(w)) {}
  void Show() override { w_->Show(); }
  void ShowInactive() override { w_->ShowInactive(); }
  void Focus() override { w_->Focus(); }
  bool IsVisible() override { return w_->IsVisible(); }
  std::function<void()> OnClosed(std::function<void()> fn) override { return w_->OnClosed(std::move(fn)); }

 private:
  std::shared_ptr<vexa::Window> w_;
};

}  // namespace

std::shared_ptr<Presentable> presentable(std::shared_ptr<vexa::Window> w) {
  return std::make_shared<windowPresentable>(std::move(w));
}

void show(const std::shared_ptr<Presentable>& w, bool user) {
  bool active = user || appActive();
  if (active) {
    w->Show();
    w->Focus();
    return;
  }
  if (goos != "darwin") {
    w->ShowInactive();
    return;
  }
  if (activationPolicy() == "regular") {
    showWhenActive(w);
    return;
  }
  focusApp();
  w->Show();
  w->Focus();
}

void showWhenActive(const std::shared_ptr<Presentable>& w) {
  struct state {
    std::mutex mu;
    bool done = false;
    std::vector<std::function<void()>> removals;
  };
  auto st = std::make_shared<state>();
  // Both listeners end here, and done lets only the first through.
  auto end = [st, w](bool front) {
    std::vector<std::function<void()>> removals;
    {
      std::lock_guard lock(st->mu);
      if (st->done) return;
      st->done = true;
      removals = std::move(st->removals);
    }
    // Run outside the lock, so a removal that leads back into end cannot block on mu.
    for (auto& r : removals) r();
    if (front && !w->IsVisible()) {
      w->Show();
      w->Focus();
    }
  };
  {
    std::lock_guard lock(st->mu);
    st->removals.push_back(onAppActive([end] { end(true); }));
    st->removals.push_back(w->OnClosed([end] { end(false); }));
  }
  // Catches an application that became active before the listener was registered.
  if (appActive()) end(true);
}

}  // namespace vexa::updater::frontend

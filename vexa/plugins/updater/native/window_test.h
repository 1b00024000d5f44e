#pragma once

// A session as the native prompt sees it, and the views its tests show, shared by the
// toolkit harness tests and the desktop scenario.

#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "vexa/plugins/updater/internal/frontend/frontend.h"

namespace vexa::updater::native::testing {

using frontend::Button;
using frontend::View;

// A session as the window sees it: answers raise the question number without a change signal,
// as the updater's session does.
class fakeSession final : public frontend::Session {
 public:
  std::pair<View, frontend::Signal> Current() override {
    std::lock_guard lock(mu);
    return {view, changed.get_token()};
  }
  frontend::Signal Done() override { return done.get_token(); }
  void Fit(int64_t w, int64_t h) override {
    std::lock_guard lock(mu);
    fits.emplace_back(w, h);
  }
  std::string Icon() override { return icon; }
  vexa::WindowPtr NewWindow(std::shared_ptr<vexa::Content>) override { return nullptr; }
  void Respond(int64_t prompt, const frontend::Action& action, bool downloads) override {
    std::lock_guard lock(mu);
    answers.push_back(action + (downloads ? "+" : ""));
    if (prompt == view.Prompt) view.Prompt++;
  }
  frontend::Texts Texts() override { return texts; }
  bool User() override { return true; }

  // The run's next view, with its change signal.
  void set(View v) {
    std::lock_guard lock(mu);
    v.Prompt = view.Prompt + 1;
    view = std::move(v);
    changed.request_stop();
    changed = std::stop_source();
  }
  std::vector<std::string> takeAnswers() {
    std::lock_guard lock(mu);
    return std::exchange(answers, {});
  }

  std::mutex mu;
  View view;
  std::stop_source changed, done;
  std::vector<std::pair<int64_t, int64_t>> fits;
  std::vector<std::string> answers;
  frontend::Texts texts{"Software Update", "Release Notes:", "Automatically download", "en", false};
  std::string icon;
};

inline View available(bool checked) {
  View v;
  v.Title = "A new version of Nuvi is available!";
  v.Message = "Nuvi 2.0 is now available.";
  v.Checkbox = true;
  v.Checked = checked;
  v.Buttons = {{"skip", "Skip This Version", false, false, true, false},
               {"later", "Remind Me Later", false, true, false, false},
               {"install", "Install Update", true, false, false, false}};
  return v;
}

inline View installing() {
  View v;
  v.Title = "Installing update…";
  v.Bar = true;
  v.Progress = -1;
  v.Buttons = {{"cancel", "Cancel", false, true, false, true}};
  return v;
}

}  // namespace vexa::updater::native::testing

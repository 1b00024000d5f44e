#pragma once

// One run of an update check: the prompt's current view, the person's answers, the prompt
// window once a front end made it, and the cancellation that ends it all at once.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "vexa/plugins/updater/internal/frontend/frontend.h"
#include "vexa/plugins/updater/strings.h"

namespace vexa::updater {

class updater;

// The prompt window as the session drives it (a framework window, or a test's).
class promptWindow : public frontend::Presentable {
 public:
  virtual void SetContentSize(int64_t width, int64_t height) = 0;
  virtual void Center() = 0;
  virtual void Close() = 0;
  virtual void SetEmptyMenu() = 0;
  virtual vexa::WindowPtr native() = 0;
};
std::shared_ptr<promptWindow> frameworkWindow(vexa::WindowPtr w);

struct response {
  frontend::Action action;
  bool automaticDownloads = false;
};

class session final : public frontend::Session, public std::enable_shared_from_this<session> {
 public:
  session(updater* u, text t, bool user);

  std::pair<frontend::View, frontend::Signal> Current() override;
  frontend::Signal Done() override;
  void Fit(int64_t width, int64_t height) override;
  std::string Icon() override;
  vexa::WindowPtr NewWindow(std::shared_ptr<vexa::Content> content) override;
  void Respond(int64_t prompt, const frontend::Action& action, bool automaticDownloads) override;
  frontend::Texts Texts() override;
  bool User() override;

  void set(frontend::View v);
  void show();
  void promote();
  response wait();
  void close();
  bool isShown();
  std::stop_token token() const { return cancel_.get_token(); }
  // The test front ends' window, as NewWindow made it.
  std::shared_ptr<promptWindow> window();

  // The views of the states.
  frontend::View checking() const;
  frontend::View upToDate() const;
  frontend::View unavailable() const;
  frontend::View error(bool install, const std::string& detail) const;
  frontend::View available(const std::string& version, const std::string& notes, bool checked) const;
  frontend::View downloading(int64_t done, int64_t total) const;
  frontend::View installing() const;
  frontend::View ready(const std::string& version) const;

  const text t;

 private:
  static void fit(const std::shared_ptr<promptWindow>& w, bool release);

  updater* u_;
  std::stop_source cancel_;
  std::mutex showMu_;
  std::mutex mu_;
  std::optional<response> responses_;
  std::condition_variable_any answered_;
  bool user_;
  bool shown_ = false;
  bool ended_ = false;
  frontend::View view_;
  std::stop_source changed_;
  std::shared_ptr<promptWindow> win_;
  bool release_ = false;
};

}  // namespace vexa::updater

#pragma once

// What a front end of the update prompt shares with the updater: one state of the prompt
// (View) with its buttons, the texts a front end needs besides the view, the session contract
// a front end follows, the factory that makes the updater plugin around a front end's opener,
// and the policy that presents the prompt window.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "vexa/plugins.h"
#include "vexa/plugins/updater/internal/markdown/markdown.h"
#include "vexa/window.h"

namespace vexa::updater::frontend {

// "ok", "cancel", "skip", "later", "install", "relaunch"; the run also receives "close".
using Action = std::string;

struct Button {
  std::string Action;  // an Action
  std::string Label;
  bool Default = false;
  bool Cancel = false;
  bool Aside = false;
  bool Disabled = false;
  bool operator==(const Button&) const = default;
};

struct View {
  int64_t Prompt = 0;
  bool Release = false;
  std::string Title, Message, Detail;
  std::vector<markdown::Block> Notes;
  bool Bar = false;
  double Progress = 0;  // 0 to 1; -1: unknown
  bool Checkbox = false;
  bool Checked = false;
  std::vector<Button> Buttons;
};

struct Texts {
  std::string Title, ReleaseNotes, AutomaticDownloads, Lang;
  bool RTL = false;
};

// A signal fires once; a fresh one is made for the next event.
using Signal = std::stop_token;

// Waits until one of the signals fires (or stop); the index of the first that has fired.
size_t waitAny(std::initializer_list<Signal> signals);

// The contract between a check and a front end.
class Session {
 public:
  virtual ~Session() = default;
  // The view and the signal of its next change, read together.
  virtual std::pair<View, Signal> Current() = 0;
  virtual Signal Done() = 0;
  // The natural size of the front end's content, in points.
  virtual void Fit(int64_t width, int64_t height) = 0;
  // PNG bytes of the prompt icon; empty for none.
  virtual std::string Icon() = 0;
  // Makes the hidden prompt window around content (none: a web page).
  virtual std::shared_ptr<vexa::Window> NewWindow(std::shared_ptr<vexa::Content> content) = 0;
  virtual void Respond(int64_t prompt, const Action& action, bool automaticDownloads) = 0;
  virtual frontend::Texts Texts() = 0;
  virtual bool User() = 0;
};

using Open = std::function<void(std::shared_ptr<Session>)>;

// Made by the updater package at program start: the updater plugin over a front end's
// opener; options must be the updater's Options.
std::function<vexa::Plugin(const std::any& options, Open open)>& Plugin();

// The window operations presenting needs (vexa::Window offers them).
class Presentable {
 public:
  virtual ~Presentable() = default;
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;
  virtual void Focus() = 0;
  virtual bool IsVisible() = 0;
  virtual std::function<void()> OnClosed(std::function<void()> fn) = 0;
};
std::shared_ptr<Presentable> presentable(std::shared_ptr<vexa::Window> w);

// Shows the prompt: at once and focused for the person's own check or an active application;
// otherwise without taking the focus from another application.
void show(const std::shared_ptr<Presentable>& w, bool user);
// Shows and focuses the window when the application next becomes active, unless it closes
// first.
void showWhenActive(const std::shared_ptr<Presentable>& w);

// Replaceable for tests.
extern std::function<bool()> appActive;
extern std::function<std::string()> activationPolicy;
extern std::function<void()> focusApp;
extern std::function<std::function<void()>(std::function<void()>)> onAppActive;
extern std::string goos;

}  // namespace vexa::updater::frontend

/*
 * Holds the state of one update prompt, shared between the code that drives the check and the
 * front end that displays it. set() publishes a view and fires the signal Current() handed out;
 * Respond() carries an answer back to a blocked wait(). A cancel answer, a closed window and
 * close() all stop cancel_, which also releases wait(). No window is called under mu_, which
 * guards the state; showMu_ keeps opening and closing apart and is taken before mu_.
 */
#include "vexa/plugins/updater/session.h"

#include <algorithm>

#include "base/file.h"
#include "base/filepath.h"
#include "vexa/plugins/updater/updater.h"

namespace vexa::updater {

using frontend::Button;
using frontend::View;

namespace {

class frameworkPrompt final : public promptWindow {
 public:
  explicit frameworkPrompt(vexa::WindowPtr w) : w_(std::move(w)) {}
  void Show() override { w_->Show(); }
  void ShowInactive() override { w_->ShowInactive(); }
  void Focus() override { w_->Focus(); }
  bool IsVisible() override { return w_->IsVisible(); }
  std::function<void()> OnClosed(std::function<void()> fn) override { return w_->OnClosed(std::move(fn)); }
  void SetContentSize(int64_t width, int64_t height) override { w_->SetContentSize(width, height); }
  void Center() override { w_->Center(); }
  void Close() override { w_->Close(); }
  void SetEmptyMenu() override { w_->SetMenu(vexa::NewMenu({})); }
  vexa::WindowPtr native() override { return w_; }

 private:
  vexa::WindowPtr w_;
};

constexpr int64_t releaseWidth = 620, releaseHeight = 440, smallWidth = 480, smallHeight = 148;

}  // namespace

std::shared_ptr<promptWindow> frameworkWindow(vexa::WindowPtr w) { return std::make_shared<frameworkPrompt>(std::move(w)); }

session::session(updater* u, text t, bool user) : t(std::move(t)), u_(u), user_(user) {}

// View and signal are read under one lock, so the signal belongs to exactly this view: a caller
// that waits on it after reading misses no change.
std::pair<View, frontend::Signal> session::Current() {
  std::lock_guard lock(mu_);
  return {view_, changed_.get_token()};
}

frontend::Signal session::Done() { return cancel_.get_token(); }

bool session::User() {
  std::lock_guard lock(mu_);
  return user_;
}

frontend::Texts session::Texts() { return {t.Title, t.ReleaseNotes, t.AutomaticDownloads, t.lang, t.rtl}; }

std::string session::Icon() {
  if (!u_->opts.Icon.empty()) return u_->opts.Icon;
  auto dir = ops().resourcesDir();
  if (!dir) return "";
  // A prompt icon is small; a larger file is no icon.
  auto png = base::ReadRegularFile(base::filepath::Join({*dir, "icon.png"}), 8 << 20);
  return png ? *png : "";
}

void session::fit(const std::shared_ptr<promptWindow>& w, bool release) {
  w->SetContentSize(release ? releaseWidth : smallWidth, release ? releaseHeight : smallHeight);
  w->Center();
}

vexa::WindowPtr session::NewWindow(std::shared_ptr<vexa::Content> content) {
  bool release = Current().first.Release;
  vexa::WindowOptions o;
  o.Title = t.Title;
  o.Width = release ? releaseWidth : smallWidth;
  o.Height = release ? releaseHeight : smallHeight;
  o.UseContentSize = true;
  o.Hidden = true;
  o.DisableResize = o.DisableMaximize = o.DisableFullScreen = true;
  o.BackgroundColor = "light-dark(#ececec, #1e1e1e)";
  o.Content = std::move(content);
  auto w = ops().newWindow(o);
  if (!w) return nullptr;
  w->SetEmptyMenu();
  // set() may publish a view while newWindow() runs without mu_, and with win_ still unset it
  // resizes nothing. The layout is compared again once win_ is stored, so a view that gained
  // release notes meanwhile gets 620 by 440 instead of 480 by 148.
  bool refit = false;
  {
    std::lock_guard lock(mu_);
    win_ = w;
    refit = view_.Release != release;
    release_ = view_.Release;
  }
  if (refit) fit(w, release_);
  std::weak_ptr<session> self = weak_from_this();
  w->OnClosed([self] {
    if (auto s = self.lock()) s->cancel_.request_stop();
  });
  return w->native();
}

std::shared_ptr<promptWindow> session::window() {
  std::lock_guard lock(mu_);
  return win_;
}

void session::Fit(int64_t width, int64_t height) {
  std::shared_ptr<promptWindow> w;
  bool release;
  {
    std::lock_guard lock(mu_);
    w = win_;
    release = release_;
  }
  if (!w) return;
  // The upper bound applies first, then the layout's minimum: a small prompt asking for 300 gets
  // 480, one asking for 1200 gets 1000. Release layouts keep height 440; others stay within 80 to
  // 600.
  width = std::max(std::min<int64_t>(width, 1000), release ? releaseWidth : smallWidth);
  height = release ? releaseHeight : std::clamp<int64_t>(height, 80, 600);
  w->SetContentSize(width, height);
}

void session::Respond(int64_t prompt, const frontend::Action& action, bool automaticDownloads) {
  {
    std::lock_guard lock(mu_);
    // An accepted answer raises the number, so a double click sent twice with prompt 3 counts
    // once: the first makes it 4 and the second no longer matches.
    if (prompt != view_.Prompt) return;
    bool offered = std::any_of(view_.Buttons.begin(), view_.Buttons.end(),
                               [&](const Button& b) { return b.Action == action && !b.Disabled; });
    if (!offered) return;
    view_.Prompt++;
    if (action != "cancel") {
      if (!responses_) responses_ = response{action, automaticDownloads};
      answered_.notify_all();
    }
  }
  if (action == "cancel") cancel_.request_stop();
}

response session::wait() {
  std::unique_lock lock(mu_);
  std::stop_token st = cancel_.get_token();
  answered_.wait(lock, st, [&] { return responses_.has_value(); });
  // The answer is tested even after a stop, so one given just before the cancellation still wins
  // over "close".
  if (responses_) {
    response r = *responses_;
    responses_.reset();
    return r;
  }
  return {"close", false};
}

void session::set(View v) {
  std::shared_ptr<promptWindow> resize;
  bool release = false;
  {
    std::lock_guard lock(mu_);
    // The number in the passed view is ignored. It rises only when the buttons differ, so a stream
    // of downloading() views with the same cancel button leaves a click in flight valid.
    v.Prompt = view_.Prompt + (v.Buttons != view_.Buttons ? 1 : 0);
    view_ = std::move(v);
    changed_.request_stop();
    changed_ = std::stop_source();
    // release_ is the layout the window has now; without this comparison a progress update would
    // size and centre the window again.
    if (win_ && view_.Release != release_) {
      release_ = view_.Release;
      resize = win_;
      release = release_;
    }
  }
  if (resize) fit(resize, release);
}

// The first call opens the prompt through the updater, later ones raise the window only if user_
// is set, and after close() nothing happens. showMu_ is held throughout, so open() must not call
// show(), promote() or close() of this session on the same thread.
void session::show() {
  std::lock_guard showLock(showMu_);
  std::shared_ptr<promptWindow> w;
  bool user, ended, wasShown;
  {
    std::lock_guard lock(mu_);
    w = win_;
    user = user_;
    ended = ended_;
    wasShown = shown_;
    if (!ended_) shown_ = true;
  }
  if (ended) return;
  if (!wasShown) {
    u_->open(shared_from_this());
  } else if (user && w) {
    w->Show();
    w->Focus();
  }
}

void session::promote() {
  {
    std::lock_guard lock(mu_);
    user_ = true;
  }
  show();
}

// Stopping first lets wait() return even while this call blocks on showMu_ behind a show() in
// progress. The window is closed with no lock held, since its closed callback runs session code.
void session::close() {
  cancel_.request_stop();
  std::shared_ptr<promptWindow> w;
  {
    std::lock_guard showLock(showMu_);
    std::lock_guard lock(mu_);
    ended_ = true;
    w = win_;
  }
  if (w) w->Close();
}

bool session::isShown() {
  std::lock_guard lock(mu_);
  return shown_;
}

// --- views ---------------------------------------------------------------------------------

namespace {
Button ok(const text& t) { return {"ok", t.OK, true, true, false, false}; }
Button cancel(const text& t, bool disabled = false) { return {"cancel", t.Cancel, false, true, false, disabled}; }
}  // namespace

View session::checking() const {
  View v;
  v.Title = t.Checking;
  v.Bar = true;
  v.Progress = -1;
  v.Buttons = {cancel(t)};
  return v;
}

View session::upToDate() const {
  View v;
  v.Title = t.UpToDate;
  v.Message = format(t.UpToDateMessage, {ops().appName(), ops().appVersion()});
  v.Buttons = {ok(t)};
  return v;
}

View session::unavailable() const {
  View v;
  v.Title = t.Unavailable;
  v.Message = ops().production() ? format(t.UnavailableMessage, {ops().appName()}) : t.DevelopmentBuild;
  v.Buttons = {ok(t)};
  return v;
}

View session::error(bool install, const std::string& detail) const {
  View v;
  v.Title = t.Error;
  v.Message = install ? t.InstallError : t.CheckError;
  v.Detail = detail;
  v.Buttons = {ok(t)};
  return v;
}

View session::available(const std::string& version, const std::string& notes, bool checked) const {
  View v;
  std::string name = ops().appName();
  v.Title = format(t.Available, {name});
  v.Message = format(t.AvailableMessage, {name, version, ops().appVersion()});
  v.Checkbox = true;
  v.Checked = checked;
  v.Notes = markdown::Parse(notes);
  v.Release = !v.Notes.empty();
  v.Buttons = {{"skip", t.Skip, false, false, true, false},
               {"later", t.RemindLater, false, true, false, false},
               {"install", t.Install, true, false, false, false}};
  return v;
}

View session::downloading(int64_t done, int64_t total) const {
  View v;
  v.Title = t.Downloading;
  v.Bar = true;
  // A total of zero or less is unknown and must not be divided by, so the bar gets -1 as in
  // checking(); 2500000 of 10000000 bytes gives 0.25.
  if (total > 0) {
    v.Message = format(t.Progress, {t.megabytes(done), t.megabytes(total)});
    v.Progress = double(done) / double(total);
  } else {
    v.Progress = -1;
  }
  v.Buttons = {cancel(t)};
  return v;
}

View session::installing() const {
  View v;
  v.Title = t.Installing;
  v.Bar = true;
  v.Progress = -1;
  // Respond() refuses a disabled button, so this cancel has no effect; closing the window still
  // stops cancel_.
  v.Buttons = {cancel(t, true)};
  return v;
}

View session::ready(const std::string& version) const {
  View v;
  v.Title = t.Ready;
  v.Message = format(t.ReadyMessage, {ops().appName(), version});
  v.Buttons = {{"later", t.Later, false, true, false, false}, {"relaunch", t.Relaunch, true, false, false, false}};
  return v;
}

}  // namespace vexa::updater

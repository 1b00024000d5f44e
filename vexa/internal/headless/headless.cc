/*
 * Stands in for a desktop so that an application core can run with no display and be observed.
 * Requests from the core mostly go to a call log, are answered from a settable set of answers, and
 * leave their effect in a state that can be copied out. Events, signals and wake-ups are queued or
 * flagged under one mutex; a single loop step takes one at a time and calls the handler with that
 * mutex released. Init has to succeed before Run, which otherwise fails, and before Signal, which
 * otherwise does nothing. Some callbacks run at once on the calling thread, others on a detached
 * thread.
 */
#include "vexa/internal/headless/headless.h"
#include "vexa/internal/inotify/inotify.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/format.h"
#include "base/textutil.h"
#include "vexa/internal/platform/window.h"

namespace vexa::headless {

namespace {
// Dynamic initialisation runs on the process's first thread.
const std::thread::id mainThread = std::this_thread::get_id();

// Items 1 "Open" and 2 "Quit" give "[1:Open 2:Quit]", and a menu without items gives "[]". Just
// the top level is written; nothing here descends into an item.
std::string menuText(const platform::Menu& m) {
  std::string s = "[";
  for (size_t i = 0; i < m.Items.size(); i++) {
    if (i) s += " ";
    s += std::to_string(m.Items[i].ID) + ":" + m.Items[i].Label;
  }
  return s + "]";
}
}  // namespace

void CallLog::Add(std::string call) {
  // The log has its own mutex and never takes the backend's, so a call may be logged while
  // Backend::mu_ is held, as NewTray does. Keep that order: backend first, log second.
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Matches by prefix, so a short one also catches longer calls: after a finished loop, Count("Run")
// is 2, for "Run" and "Run ended". An empty prefix counts every entry.
size_t CallLog::Count(std::string_view prefix) const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
    return c.starts_with(prefix);
  }));
}

void CallLog::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

Backend::Backend() = default;
Backend::~Backend() = default;

void Backend::Inject(std::function<void(platform::AppHandler&)> fn) {
  {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(fn));
  }
  // Notified after the lock is released, so the woken loop does not run straight into a mutex that
  // is still held.
  cv_.notify_all();
}

Backend::State Backend::Snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

// Replaces the whole set, including a saved_locale that SaveLocale stored. To change one answer,
// start from GetAnswers and set the altered copy.
void Backend::SetAnswers(Answers a) {
  std::lock_guard lock(mu_);
  answers_ = std::move(a);
}

base::Status Backend::Init(platform::AppHandler* handler, const platform::AppOptions& opts) {
  // Logged before the checks, so refused calls show up in the log too.
  log_.Add("Init " + opts.Name + " " + opts.ActivationPolicy);
  std::lock_guard lock(mu_);
  // A refusal leaves initialized_ false, so Init can be tried again once init_error is cleared.
  if (answers_.init_error) return base::Err(*answers_.init_error);
  if (initialized_) return base::Err("headless: Init called twice");
  handler_ = handler;
  state_.policy = opts.ActivationPolicy;
  // Set after handler_, because Signal and Run read this atomic without the mutex: whoever sees
  // true also sees the handler.
  initialized_ = true;
  return base::Ok();
}

bool Backend::IsMainThread() { return std::this_thread::get_id() == mainThread; }

void Backend::Signal() {
  if (!initialized_) return;
  // Counts every signal after Init, also those that coalesce. Three signals before the loop gets
  // to run make SignalCount 3 but lead to one Dispatch.
  signals_++;
  {
    std::lock_guard lock(mu_);
    // The signal that set the flag has already notified the loop, so there is nothing more to
    // wake.
    if (dispatch_pending_) return;
    dispatch_pending_ = true;
  }
  cv_.notify_all();
}

// Needs no Init. It makes one loop step return without running an event; several wakes before that
// step count as one, though WakeCount rises for each.
void Backend::Wake() {
  wakes_++;
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

// Handles at most one thing per call, in a fixed order: wake-up, stop, oldest injected event,
// dispatch. True means something was consumed, so a caller may loop on it; false means the wait
// ran out or, with forever, that the loop was stopped.
bool Backend::runOne(std::chrono::milliseconds wait, bool forever) {
  std::unique_lock lock(mu_);
  // stop_ matters only to the endless wait of Run. Step and Settle ignore it and still deliver
  // what is queued after a Quit.
  auto ready = [&] { return dispatch_pending_ || !events_.empty() || woken_ || (forever && stop_); };
  if (forever) {
    // The predicate is tested before sleeping and after each wake, so a signal that came earlier
    // is not missed and a spurious wake-up does not end the wait.
    cv_.wait(lock, ready);
  } else {
    cv_.wait_for(lock, wait, ready);
  }
  if (woken_) {
    // The wake-up is consumed, not dispatched.
    woken_ = false;
    // Events and a pending dispatch stay queued for the next call.
    return true;
  }
  // Checked before the queue, so Run delivers nothing more once stopped: if event A calls Quit and
  // B is queued behind it, B stays in events_.
  if (forever && stop_) return false;
  // Platform events and the wake-up source take turns in arrival order as far as we can
  // tell them apart: injected events first, then the dispatch source.
  if (!events_.empty()) {
    // The closure is moved out and popped before the unlock, and runs unlocked, because it may
    // call Inject, Signal or Quit, which lock mu_ themselves. Holding the mutex here would
    // deadlock.
    auto fn = std::move(events_.front());
    events_.pop_front();
    lock.unlock();
    if (handler_ != nullptr) fn(*handler_);
    return true;
  }
  if (dispatch_pending_) {
    // Cleared before Dispatch runs, so that a Signal made during the dispatch sets it again and
    // gets a dispatch of its own. Clearing it afterwards would lose that signal.
    dispatch_pending_ = false;
    lock.unlock();
    if (handler_ != nullptr) handler_->Dispatch();
    return true;
  }
  return false;
}

// Waits up to half a second for one event and returns either way; the caller is not told whether
// one came.
void Backend::Step() { runOne(std::chrono::milliseconds(500), false); }

void Backend::Settle() {
  // A zero wait only tests what is due now. Events queued by the closures run here are taken as
  // well, so a closure that queues itself again each time keeps this loop going.
  while (runOne(std::chrono::milliseconds(0), false)) {
  }
}

base::Status Backend::Run() {
  log_.Add("Run");
  if (!initialized_) return base::Err("headless: Run before Init");
  // Runs on the thread that called Run, ahead of events injected earlier, since the queue is first
  // looked at in the loop below.
  if (ready_on_run_ && handler_ != nullptr) handler_->Ready();
  for (;;) {
    {
      std::lock_guard lock(mu_);
      // Tested before the first wait, so a Quit made in Ready, or before Run, ends the loop
      // without taking an event. stop_ is not reset here, so a later Run ends the same way.
      if (stop_) break;
    }
    runOne({}, true);
  }
  log_.Add("Run ended");
  return base::Ok();
}

void Backend::Quit() {
  log_.Add("Quit");
  // With quit_stops_ off the request is just logged and the loop goes on.
  if (!quit_stops_) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  // Run may be asleep in an endless wait; without this it would not notice stop_ until some other
  // event arrived.
  cv_.notify_all();
}

base::Result<std::vector<platform::Application>> Backend::Applications() { return std::vector<platform::Application>{}; }

base::Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(platform::FileWatchNotify notify) {
  // No display is needed to watch files: the headless backend watches them for real.
  return inotify::NewFileWatch(std::move(notify));
}

base::Result<std::shared_ptr<platform::Tray>> Backend::NewTray(platform::TrayHandler* handler) {
  std::lock_guard lock(mu_);
  if (answers_.tray_error) return base::Err(*answers_.tray_error);
  // Numbers start at 1 and follow from the list size. Trays stay in the list after Destroy, so a
  // number is not used twice.
  auto t = std::make_shared<Tray>(*this, static_cast<int64_t>(trays_.size() + 1), handler);
  // Copied when the tray is made: a later SetAnswers does not change trays that already exist.
  t->image_error = answers_.tray_image_error;
  trays_.push_back(t);
  log_.Add("NewTray " + std::to_string(trays_.size()));
  return t;
}

base::Result<std::shared_ptr<platform::Window>> Backend::NewWindow(const platform::WindowOptions& opts,
                                                                   std::shared_ptr<platform::WindowHandler> handler) {
  int64_t id;
  {
    std::lock_guard lock(mu_);
    if (answers_.window_error) return base::Err(*answers_.window_error);
    // The mutex is released before the window is built. It is not recursive, so a constructor that
    // asked the backend for something like centerArea would otherwise deadlock.
    id = static_cast<int64_t>(windows_.size() + 1);
  }
  auto w = std::make_shared<Window>(*this, id, opts, std::move(handler));
  // The first window, titled "Main", 800 by 600 and with a surface, is logged as "NewWindow w1
  // Main 800x600 surface". A refused window leaves no entry.
  log_.Add(base::Sprintf("NewWindow w%d %s %dx%d%s", id, opts.Title, opts.Width, opts.Height,
                         opts.Surface ? " surface" : ""));
  std::lock_guard lock(mu_);
  windows_.push_back(w);
  return w;
}

std::vector<std::shared_ptr<Window>> Backend::Windows() const {
  std::lock_guard lock(mu_);
  return windows_;
}

std::shared_ptr<Window> Backend::LastWindow() const {
  std::lock_guard lock(mu_);
  return windows_.empty() ? nullptr : windows_.back();
}

std::vector<std::shared_ptr<Tray>> Backend::Trays() const {
  std::lock_guard lock(mu_);
  return trays_;
}

platform::Rect Backend::centerArea() const {
  std::lock_guard lock(mu_);
  if (answers_.displays.empty()) return {0, 0, 1440, 900};
  return platform::PrimaryWorkArea(answers_.displays);
}

void Backend::DeliverNotifications() {
  std::deque<std::function<void(std::optional<base::Error>)>> held;
  std::optional<base::Error> err;
  {
    std::lock_guard lock(mu_);
    // The queue is swapped out so the callbacks can run without the mutex. One that shows another
    // notification may have it held again; that one waits for the next delivery. All callbacks of
    // one round get the same result, with no error meaning success.
    held.swap(held_notifications_);
    err = answers_.notification_error;
  }
  for (auto& done : held) done(err);
}

size_t Backend::HeldNotifications() const {
  std::lock_guard lock(mu_);
  return held_notifications_.size();
}

Backend::Answers Backend::GetAnswers() const {
  std::lock_guard lock(mu_);
  return answers_;
}

// Prefixes the tray's number, as in "tray2 SetTitle Busy", so that calls of several trays can be
// told apart in the shared log.
void Tray::log(const std::string& call) { b_.Log().Add("tray" + std::to_string(n_) + " " + call); }
void Tray::Destroy() {
  log("Destroy");
  // Only marks the tray. The backend keeps its pointer, so a test can still read the fields.
  destroyed = true;
}
void Tray::PopUpMenu(const platform::Menu& m) { log("PopUpMenu " + std::to_string(m.Items.size())); }
void Tray::SetActivatable(bool on) {
  log(std::string("SetActivatable ") + (on ? "true" : "false"));
  activatable = on;
}
void Tray::SetID(const std::string& v) {
  log("SetID " + v);
  id = v;
}
base::Status Tray::SetImage(const std::string& png, bool tmpl) {
  log("SetImage " + std::to_string(png.size()) + (tmpl ? " template" : ""));
  // On a refusal the previous image stays, while the log already holds the attempt with the byte
  // count of the new one.
  if (image_error) return base::Err(*image_error);
  image = png;
  return base::Ok();
}
void Tray::SetMenu(const platform::Menu& m) {
  log("SetMenu " + std::to_string(m.Items.size()));
  menu = m;
}
void Tray::SetTitle(const std::string& v) {
  log("SetTitle " + v);
  title = v;
}
void Tray::SetToolTip(const std::string& v) {
  log("SetToolTip " + v);
  tooltip = v;
}

void DataStore::Close() {
  b_.Log().Add("DataStore.Close " + name_);
  closed = true;
}

bool Backend::NotificationsSupported() {
  std::lock_guard lock(mu_);
  return answers_.notifications_supported;
}

void Backend::PopupMenu(const platform::Menu& menu, platform::Window*, std::optional<platform::Point> pos) {
  log_.Add("PopupMenu " + menuText(menu));
  std::lock_guard lock(mu_);
  state_.popups.emplace_back(menu, pos);
}

base::Status Backend::RegisterHotkey(const std::string& id, const std::string& accelerator) {
  log_.Add("RegisterHotkey " + id + " " + accelerator);
  std::lock_guard lock(mu_);
  if (answers_.hotkey_error) return base::Err(*answers_.hotkey_error);
  // Registering an id again replaces its accelerator.
  state_.hotkeys[id] = accelerator;
  return base::Ok();
}

void Backend::UnregisterHotkey(const std::string& id) {
  log_.Add("UnregisterHotkey " + id);
  std::lock_guard lock(mu_);
  state_.hotkeys.erase(id);
}

void Backend::RemoveAllNotifications() {
  log_.Add("RemoveAllNotifications");
  std::lock_guard lock(mu_);
  state_.notifications.clear();
}

void Backend::RemoveNotification(const std::string& id) {
  log_.Add("RemoveNotification " + id);
  std::lock_guard lock(mu_);
  // Removes every entry with this id, since ShowNotification appends without looking for
  // duplicates. A held callback is not touched and is still answered by DeliverNotifications.
  std::erase_if(state_.notifications, [&](const platform::Notification& n) { return n.ID == id; });
}

base::Status Backend::ReplaceFile(const std::string& target, const std::string& replacement) {
  // Works on the real file system. POSIX rename swaps the target in one step, so a reader sees the
  // old or the new file, but both paths have to be on the same file system.
  if (std::rename(replacement.c_str(), target.c_str()) != 0) {
    return base::Err(base::Errorf("headless: replace %s: %s", target, std::string(std::strerror(errno))));
  }
  return base::Ok();
}

std::optional<std::map<char32_t, char32_t>> Backend::RadicalIdeographs(const std::string& font,
                                                                       const std::vector<char32_t>&) {
  log_.Add("RadicalIdeographs " + font);
  return std::nullopt;
}

void Backend::SetApplicationMenu(const platform::Menu& menu) {
  log_.Add("SetApplicationMenu " + menuText(menu));
  std::lock_guard lock(mu_);
  state_.app_menu = menu;
}

void Backend::ShowNotification(const platform::Notification& n, std::function<void(std::optional<base::Error>)> done) {
  log_.Add("ShowNotification " + n.ID);
  bool supported;
  {
    std::lock_guard lock(mu_);
    // Copied under the lock, because the answer is given later from another thread.
    supported = answers_.notifications_supported;
    if (supported) state_.notifications.push_back(n);
    if (supported && answers_.hold_notifications) {
      // The callback is parked until DeliverNotifications, which decides its result then. An
      // unsupported notification is never held; it is refused through the thread below.
      held_notifications_.push_back(std::move(done));
      return;
    }
  }
  // The platform answers from a thread of its own, as a real notification centre does.
  std::thread([done = std::move(done), supported] {
    // Runs on a detached thread with copies and no pointer to the backend. The callback has to
    // cope with running off the main thread, possibly before ShowNotification returns.
    done(supported ? std::nullopt : std::optional<base::Error>(platform::ErrUnsupported()));
  }).detach();
}

void Backend::UpdateMenuItem(const platform::MenuItem& item) {
  log_.Add("UpdateMenuItem " + std::to_string(item.ID) + " " + item.Label + (item.Checked ? " checked" : ""));
  std::lock_guard lock(mu_);
  state_.updated_items.push_back(item);
}

// --- AppController ---------------------------------------------------------------------

void Backend::Activate() { log_.Add("Activate"); }
base::Status Backend::AddRecentDocument(const std::string& path) {
  log_.Add("AddRecentDocument " + path);
  return base::Ok();
}
void Backend::AllowForeground() { log_.Add("AllowForeground"); }
std::string Backend::Badge() {
  std::lock_guard lock(mu_);
  return state_.badge;
}
int Backend::Bounce(bool critical) {
  log_.Add(std::string("Bounce ") + (critical ? "critical" : "informational"));
  std::lock_guard lock(mu_);
  // Ids start at 1 and grow by one with each bounce, whatever its kind.
  return ++bounces_;
}
void Backend::CancelBounce(int id) { log_.Add("CancelBounce " + std::to_string(id)); }
void Backend::ClearBrowsingData(platform::DataStore*, uint32_t, std::function<void(std::optional<base::Error>)> done) {
  // Answered on the calling thread before the call returns, unlike dialogs and notifications; the
  // cookie calls do the same.
  done(platform::ErrUnsupported());
}
void Backend::ClearCookies(platform::DataStore*, std::function<void(std::optional<base::Error>)> done) {
  done(platform::ErrUnsupported());
}
base::Status Backend::ClearRecentDocuments() {
  log_.Add("ClearRecentDocuments");
  return base::Ok();
}
// Like an engine's store: a list compiled once is found again under its identifier, and a
// new identifier of an id removes the older ones of that id. A text that is not a JSON array
// does not compile.
void Backend::CompileContentRules(const std::string& id, const std::string& identifier, const std::string& rules,
                                  std::function<void(std::shared_ptr<void>, std::optional<base::Error>)> done) {
  std::shared_ptr<void> list;
  {
    std::lock_guard lock(mu_);
    // The identifier alone decides a hit: the rules text is not compared, and the compile count
    // does not rise.
    if (auto it = ruleStore_.find(identifier); it != ruleStore_.end()) {
      list = it->second;
    } else if (auto text = base::text::TrimSpace(rules); text.starts_with("[") && text.ends_with("]")) {
      // Runs only once the new text has been accepted, so a text that is refused leaves the older
      // lists of this id in place.
      std::erase_if(ruleStore_, [&](const auto& e) { return platform::StaleContentRules(id, identifier, e.first); });
      // The text is kept as given; trimming served the check of its first and last character. The
      // shared pointer remembers how to destroy the string although its type is erased.
      list = std::make_shared<std::string>(rules);
      ruleStore_[identifier] = list;
      rulesCompiled_++;
    }
  }
  // Null means neither found nor compiled. The mutex is free by now, so done may ask for
  // ContentRuleStore.
  if (!list) {
    log_.Add("CompileContentRules " + identifier + " invalid");
    done(nullptr, base::Errorf("the rule list is not a JSON array"));
    return;
  }
  log_.Add("CompileContentRules " + identifier);
  done(list, std::nullopt);
}

std::map<std::string, std::shared_ptr<void>> Backend::ContentRuleStore() const {
  std::lock_guard lock(mu_);
  return ruleStore_;
}

int Backend::ContentRulesCompiled() const {
  std::lock_guard lock(mu_);
  return rulesCompiled_;
}
void Backend::DeleteCookie(platform::DataStore*, const platform::Cookie&,
                           std::function<void(std::optional<base::Error>)> done) {
  done(platform::ErrUnsupported());
}
void Backend::Hide() { log_.Add("Hide"); }
bool Backend::IsActive() {
  std::lock_guard lock(mu_);
  return answers_.active;
}
bool Backend::IsHidden() { return false; }
bool Backend::IsURLSchemeRegistered(const std::string&, const std::string&, const std::string&) { return false; }
void Backend::ListCookies(platform::DataStore*, const std::string&,
                          std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done) {
  done({}, platform::ErrUnsupported());
}
base::Result<std::shared_ptr<platform::DataStore>> Backend::NewDataStore(const platform::DataStoreOptions& opts) {
  std::string name = opts.Ephemeral ? "ephemeral" : opts.Name;
  log_.Add("NewDataStore " + name);
  std::lock_guard lock(mu_);
  if (answers_.data_store_error) return base::Err(*answers_.data_store_error);
  // Each call makes a new object, even for a name used before. Ephemeral stores share the name
  // "ephemeral", so their Close entries look alike in the log.
  return std::make_shared<DataStore>(*this, name);
}
bool Backend::OpenAtLogin(const std::string&, const std::string&, const std::string&) {
  std::lock_guard lock(mu_);
  return state_.open_at_login;
}
std::optional<platform::PackageInfo> Backend::Package() {
  log_.Add("Package");
  std::lock_guard lock(mu_);
  return answers_.package;
}
std::vector<std::string> Backend::PreferredLanguages() {
  std::lock_guard lock(mu_);
  return answers_.preferred_languages;
}
platform::Region Backend::Region() {
  std::lock_guard lock(mu_);
  return answers_.region;
}
base::Status Backend::RegisterURLScheme(const std::string&, const std::string&, const std::string&) {
  return base::Err(platform::ErrUnsupported());
}
bool Backend::SaveLocale(const std::string& tag) {
  log_.Add("SaveLocale " + tag);
  std::lock_guard lock(mu_);
  // When the platform is set to handle locales, the tag goes into the answers and SavedLocale
  // returns it from then on. Otherwise the old value stays and false tells the caller that nothing
  // was stored.
  if (answers_.save_locale_handled) answers_.saved_locale = tag;
  return answers_.save_locale_handled;
}
std::optional<std::string> Backend::SavedLocale() {
  std::lock_guard lock(mu_);
  return answers_.saved_locale;
}
void Backend::SetActivationPolicy(const std::string& policy) {
  log_.Add("SetActivationPolicy " + policy);
  std::lock_guard lock(mu_);
  state_.policy = policy;
}
void Backend::SetBadge(const std::string& text) {
  log_.Add("SetBadge " + text);
  std::lock_guard lock(mu_);
  state_.badge = text;
}
void Backend::SetCookie(platform::DataStore*, const platform::Cookie&, std::function<void(std::optional<base::Error>)> done) {
  done(platform::ErrUnsupported());
}
base::Status Backend::SetDockIcon(const std::string&) {
  log_.Add("SetDockIcon");
  return base::Ok();
}
void Backend::SetDockMenu(const platform::Menu& menu) {
  log_.Add("SetDockMenu " + menuText(menu));
  std::lock_guard lock(mu_);
  state_.dock_menu = menu;
}
base::Status Backend::SetJumpList(const platform::JumpList&) { return base::Err(platform::ErrUnsupported()); }
void Backend::SetLanguages(const std::vector<std::string>& languages, bool rtl) {
  // The direction appears only in the log; the state keeps the languages alone.
  log_.Add(std::string("SetLanguages") + (rtl ? " rtl" : ""));
  std::lock_guard lock(mu_);
  state_.languages = languages;
}
base::Status Backend::SetOpenAtLogin(bool open, const std::string& app_id, const std::string&,
                                     const std::string& login_arg) {
  log_.Add(std::string("SetOpenAtLogin ") + (open ? "on " : "off ") + app_id + " " + login_arg);
  std::lock_guard lock(mu_);
  state_.open_at_login = open;
  return base::Ok();
}
void Backend::ShowAboutPanel(const platform::AboutPanelOptions& opts) {
  log_.Add("ShowAboutPanel " + opts.ApplicationName);
}
void Backend::Unhide() { log_.Add("Unhide"); }
base::Status Backend::UnregisterURLScheme(const std::string&, const std::string&, const std::string&) {
  return base::Err(platform::ErrUnsupported());
}
void Backend::WithActivationToken(const std::string& token, const std::function<void()>& fn) {
  log_.Add("WithActivationToken " + token);
  // Runs before the call returns, and without the mutex, so fn may use the backend freely.
  fn();
}

// --- services ----------------------------------------------------------------------------

void Backend::Beep() { log_.Add("Beep"); }
base::Result<std::string> Backend::FileIcon(const std::string&, int) { return base::Err(platform::ErrUnsupported()); }
base::Status Backend::OpenApplication(const std::string& path, Asked) {
  log_.Add("OpenApplication " + path);
  return base::Ok();
}
namespace {

// An open that asks first: the person's choice goes to asked, the call says it waits.
base::Status askedFirst(const base::Status& chosen, const platform::Shell::Asked& asked) {
  // The choice is reported before the call returns its own "asked" error, so a caller has to be
  // ready for asked to run first. An empty asked is skipped.
  if (asked) asked(chosen);
  return base::Err(platform::ErrOpenAsked());
}

}  // namespace

base::Status Backend::OpenExternal(const std::string& url, Asked asked) {
  log_.Add("OpenExternal " + url);
  std::optional<base::Status> chosen;
  {
    std::lock_guard lock(mu_);
    if (answers_.open_external_error) return base::Err(*answers_.open_external_error);
    // Reached only when no error is set: a refused URL is in the log but not in opened_external.
    state_.opened_external.push_back(url);
    // Copied out so that asked runs after the mutex is released. Without a value nobody is asked
    // and the open succeeds at once.
    chosen = answers_.open_external_asked;
  }
  return chosen ? askedFirst(*chosen, asked) : base::Ok();
}
base::Status Backend::OpenPath(const std::string& path, Asked asked) {
  log_.Add("OpenPath " + path);
  std::optional<base::Status> chosen;
  {
    std::lock_guard lock(mu_);
    if (answers_.open_path_error) return base::Err(*answers_.open_path_error);
    chosen = answers_.open_path_asked;
  }
  return chosen ? askedFirst(*chosen, asked) : base::Ok();
}
base::Status Backend::OpenTextFile(const std::string& path) {
  log_.Add("OpenTextFile " + path);
  std::lock_guard lock(mu_);
  if (answers_.open_text_error) return base::Err(*answers_.open_text_error);
  return base::Ok();
}
std::string Backend::DefaultApplicationName(const std::string& contentType) {
  std::lock_guard lock(mu_);
  // Looked up with find, as indexing would add an empty entry for an unknown content type. Such a
  // type gives an empty name.
  auto it = answers_.default_apps.find(contentType);
  return it == answers_.default_apps.end() ? std::string() : it->second;
}
void Backend::ShowItemInFolder(const std::string& path) { log_.Add("ShowItemInFolder " + path); }
base::Status Backend::TrashItem(const std::string& path) {
  log_.Add("TrashItem " + path);
  return base::Err(platform::ErrUnsupported());
}
std::vector<platform::Display> Backend::Displays() {
  std::lock_guard lock(mu_);
  return answers_.displays;
}
bool Backend::IsDark() {
  std::lock_guard lock(mu_);
  return answers_.dark;
}
platform::Preferences Backend::Preferences() {
  log_.Add("Theme.Preferences");
  std::lock_guard lock(mu_);
  return answers_.preferences;
}
void Backend::SetSource(const std::string& source) {
  log_.Add("SetSource " + source);
  std::lock_guard lock(mu_);
  state_.theme_source = source;
}
std::function<void()> Backend::KeepAwake(bool display, const std::string& reason) {
  log_.Add(std::string("KeepAwake ") + (display ? "display " : "system ") + reason);
  // The closure refers to the backend and must not be called after it is gone. It keeps no count,
  // so calling it twice logs two releases.
  return [this] { log_.Add("KeepAwake released"); };
}
void Backend::Watch() { log_.Add("Watch"); }
void Backend::Set(const std::optional<platform::NowPlayingInfo>& info) {
  log_.Add(std::string("NowPlaying ") + (info ? info->Title : "none"));
}

std::string Backend::clipText(std::string_view format) {
  std::lock_guard lock(mu_);
  if (!state_.clipboard) return {};
  auto b = state_.clipboard->Read(format);
  // An empty string can mean no clipboard, no such format or empty content; the caller cannot tell
  // which.
  return b ? *b : std::string();
}

void Backend::replaceClipboard(std::optional<transfer::Data> d) {
  std::function<void()> released;
  {
    std::lock_guard lock(mu_);
    state_.clipboard = std::move(d);
    // Taken out under the lock, so each callback fires at most once. After WriteData with a
    // callback, a WriteText runs it, and a Clear after that finds none.
    released = std::exchange(released_, nullptr);
  }
  // Called without the mutex, since the former owner may read the clipboard, which already shows
  // the new content.
  if (released) released();
}

std::vector<std::string> Backend::AvailableFormats() { return Formats(); }
void Backend::Clear() {
  log_.Add("Clipboard.Clear");
  replaceClipboard(std::nullopt);
}
void Backend::Close() {
  log_.Add("Clipboard.Close");
  std::lock_guard lock(mu_);
  state_.clipboard_closed = true;
}
base::Status Backend::Flush() {
  log_.Add("Clipboard.Flush");
  std::lock_guard lock(mu_);
  if (answers_.flush_error) return base::Err(*answers_.flush_error);
  if (state_.clipboard) {
    // Asks for all formats the data offers and keeps the result in place of the original. If that
    // fails, the clipboard stays as it was and Flush still reports success.
    auto m = state_.clipboard->Materialize(state_.clipboard->Formats());
    if (m) state_.clipboard = *m;
  }
  return base::Ok();
}
std::vector<transfer::Format> Backend::Formats() {
  std::lock_guard lock(mu_);
  return state_.clipboard ? state_.clipboard->Formats() : std::vector<transfer::Format>{};
}
base::Result<transfer::Data> Backend::ReadData(const std::vector<transfer::Format>& formats) {
  std::lock_guard lock(mu_);
  // An empty clipboard is reported as a missing format rather than as empty data.
  if (!state_.clipboard) return base::Err(transfer::ErrFormat());
  return state_.clipboard->Materialize(formats);
}
std::string Backend::ReadHTML() { return clipText("text/html"); }
std::string Backend::ReadImage() { return clipText("image/png"); }
std::string Backend::ReadText() { return clipText(transfer::kText); }
base::Status Backend::WriteData(const transfer::Data& data, std::function<void()> released) {
  log_.Add("Clipboard.WriteData");
  // Has to come before released_ is set: it runs the callback of the previous owner, and would
  // otherwise run the new one at once. It locks mu_ itself, so the lock below can only follow it.
  replaceClipboard(data.Snapshot());
  std::lock_guard lock(mu_);
  released_ = std::move(released);
  return base::Ok();
}
base::Status Backend::WriteHTML(const std::string& html) {
  // Goes through replaceClipboard, as the image and text writes do, so an earlier WriteData is
  // told that it lost the clipboard. These three writes add no log entry.
  replaceClipboard(transfer::New({transfer::NewItem({transfer::Bytes("text/html", html)})}));
  return base::Ok();
}
base::Status Backend::WriteImage(const std::string& png) {
  replaceClipboard(transfer::New({transfer::NewItem({transfer::Bytes("image/png", png)})}));
  return base::Ok();
}
base::Status Backend::WriteText(const std::string& text) {
  replaceClipboard(transfer::TextData(text));
  return base::Ok();
}

void Backend::ShowMessageBox(platform::Window*, const platform::MessageBoxOptions& opts,
                             std::function<void(platform::MessageBoxResult, std::optional<base::Error>)> done) {
  log_.Add("ShowMessageBox " + opts.Message);
  platform::MessageBoxResult r;
  {
    std::lock_guard lock(mu_);
    // The answer is fixed when the dialog is shown; a SetAnswers made afterwards affects later
    // dialogs only.
    r = answers_.message_box;
  }
  // Answers from a detached thread, so done can run before or after this call returns and must not
  // assume the main thread. The open and save dialogs do the same.
  std::thread([done = std::move(done), r] { done(r, std::nullopt); }).detach();
}
void Backend::ShowOpenDialog(platform::Window*, const platform::OpenDialogOptions& opts,
                             std::function<void(std::vector<std::string>, std::optional<base::Error>)> done) {
  // With the title "Pick" and both kinds allowed, the entry is "ShowOpenDialog Pick files
  // directories".
  log_.Add("ShowOpenDialog " + opts.Title + (opts.OpenFiles ? " files" : "") + (opts.OpenDirectories ? " directories" : ""));
  std::vector<std::string> paths;
  {
    std::lock_guard lock(mu_);
    paths = answers_.open_paths;
  }
  std::thread([done = std::move(done), paths] { done(paths, std::nullopt); }).detach();
}
void Backend::ShowSaveDialog(platform::Window*, const platform::SaveDialogOptions& opts,
                             std::function<void(std::string, std::optional<base::Error>)> done) {
  log_.Add("ShowSaveDialog " + opts.Title);
  std::string path;
  {
    std::lock_guard lock(mu_);
    // Empty unless a test set a path, and handed to done as it is, with no error.
    path = answers_.save_path;
  }
  std::thread([done = std::move(done), path] { done(path, std::nullopt); }).detach();
}

}  // namespace vexa::headless

/*
 * Plans automatic checks on a timer, runs each check as a session that talks to the person through
 * prompt views, and stores their choices as JSON. A timer or a public operation leads to begin,
 * which creates the session; run then blocks its thread through check, offer, install and
 * relaunch, and end clears the session and plans the next timer. The mutex mu_ guards state, timer
 * and session, and is released before a session is shown or waited on. setup must claim the active
 * slot before the public operations work, and the framework is reached through the replaceable
 * table that ops returns.
 */
#include "vexa/plugins/updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/stored.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/modules.h"
#include "vexa/paths.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/plugins/updater/web.h"
#include "vexa/update.h"
#include "vexa/window.h"

namespace vexa::updater {

using namespace std::chrono_literals;

// Empty until setup claims it. It is atomic because the public operations may read it from other
// threads than the one that ran setup.
std::atomic<std::shared_ptr<updater>> active;

services defaultServices() {
  services s;
  s.enabled = [] { return vexa::Updater.Enabled(); };
  s.check = [](std::stop_token st) -> base::Result<std::optional<release>> {
    auto u = vexa::Updater.Check(st);
    if (!u) return base::Err(u.error());
    if (!*u) return std::optional<release>();
    // The found update moves into shared ownership: std::function must be copyable, and the
    // install closure has to keep the update alive after this check has returned.
    auto up = std::make_shared<vexa::Update>(std::move(**u));
    release r{up->Version, up->Notes, [up](std::stop_token t, std::function<void(int64_t, int64_t)> progress) {
                return up->Install(t, progress);
              }};
    return std::optional<release>(std::move(r));
  };
  s.relaunch = [] { App().Relaunch(); };
  s.appName = [] { return App().Name(); };
  s.appVersion = [] { return App().Version(); };
  s.locale = [] { return App().Locale(); };
  s.production = [] { return vexa::productionRun(); };
  s.clock = &base::SystemClock();
  s.scheduler = &base::SystemScheduler();
  s.stateDir = [] { return vexa::Path("userData"); };
  s.resourcesDir = [] { return vexa::Path("resources"); };
  s.runOnMain = [](std::function<void()> fn) { vexa::RunOnMain(fn); };
  s.go = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
  s.onResume = [](std::function<void()> fn) { return vexa::Power().OnResume(std::move(fn)); };
  s.whenReady = [](std::function<void()> fn) { App().WhenReady(std::move(fn)); };
  s.openExternal = [](const std::string& url) { (void)vexa::Shell().OpenExternal(url); };
  s.newWindow = [](const vexa::WindowOptions& o) -> std::shared_ptr<promptWindow> {
    auto w = vexa::NewWindow(o);
    return w ? frameworkWindow(w) : nullptr;
  };
  return s;
}

services& ops() {
  // Allocated once and not destroyed, so detached background threads can still reach the table
  // while the process exits.
  static services* const s = new services(defaultServices());
  return *s;
}

// --- the state file ------------------------------------------------------------------------

namespace {

std::string rfc3339(base::WallTime t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  time_t secs = time_t(ns / 1000000000);
  int64_t frac = ns % 1000000000;
  // Division truncates toward zero, so a time before the epoch leaves a negative remainder. Half a
  // second before it gives secs 0 and frac -500000000, which become -1 and 500000000.
  if (frac < 0) {
    frac += 1000000000;
    secs--;
  }
  struct tm tm {};
  localtime_r(&secs, &tm);
  std::string out = base::Sprintf("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac) {
    // Nine digits with trailing zeros cut: 123456700 ns is written as ".1234567". The loop ends
    // because frac is not zero here.
    std::string f = base::Sprintf("%09d", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  off = off < 0 ? -off : off;
  // The offset is in seconds east of UTC: 7200 gives "+02:00", and -12600 gives "-03:30" because
  // the sign was taken off before dividing.
  return out + base::Sprintf("%c%02d:%02d", sign, off / 3600, off / 60 % 60);
}

// Reads the form rfc3339 writes and returns nothing for any other shape, such as a missing zone.
// The %n count marks where the fixed part ended, so fraction and zone are parsed from the rest.
std::optional<base::WallTime> parseTime(const std::string& s) {
  int Y, M, D, h, m, sec, used = 0;
  char T;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &Y, &M, &D, &T, &h, &m, &sec, &used) != 7) return {};
  if (T != 'T' && T != 't') return {};
  std::string rest = s.substr(size_t(used));
  int64_t nanos = 0;
  if (!rest.empty() && rest[0] == '.') {
    size_t i = 1;
    // The first digit is worth 100 ms and each further one a tenth of that: ".25" adds 200000000
    // and 50000000. After nine digits scale is 0, so extra digits are read but add nothing.
    int64_t scale = 100000000;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      nanos += (rest[i] - '0') * scale;
      scale /= 10;
      i++;
    }
    if (i == 1) return {};
    rest = rest.substr(i);
  }
  int64_t offset = 0;
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    offset = (std::atoi(rest.substr(1, 2).c_str()) * 60 + std::atoi(rest.substr(4, 2).c_str())) * 60 *
             (rest[0] == '-' ? -1 : 1);
  } else {
    return {};
  }
  using namespace std::chrono;
  auto day = sys_days(year_month_day(year(Y), month(unsigned(M)), std::chrono::day(unsigned(D))));
  // The written time is local, so the offset is subtracted to reach UTC: 02:00 at +02:00 becomes
  // 00:00.
  return base::WallTime(duration_cast<base::WallTime::duration>(day.time_since_epoch() + hours(h) + minutes(m) +
                                                               seconds(sec) - seconds(offset) + nanoseconds(nanos)));
}

}  // namespace

// Values equal to the default are left out, so a fresh state encodes as "{}". AutomaticChecks is
// written even when false, because an absent key means the person made no choice and the option
// decides.
std::string encodeState(const state& s) {
  std::string out = "{";
  auto key = [&](const char* k) {
    if (out.size() > 1) out += ",";
    out += "\"";
    out += k;
    out += "\":";
  };
  if (s.AutomaticChecks) {
    key("automaticChecks");
    out += *s.AutomaticChecks ? "true" : "false";
  }
  if (s.AutomaticDownloads) {
    key("automaticDownloads");
    out += "true";
  }
  if (!s.SkippedVersion.empty()) {
    key("skippedVersion");
    out += base::json::Marshal(s.SkippedVersion).value_or("\"\"");
  }
  if (s.LastCheck != base::WallTime{}) {
    key("lastCheck");
    out += "\"" + rfc3339(s.LastCheck) + "\"";
  }
  return out + "}";
}

bool decodeState(std::string_view text, state& s) {
  base::json::Value v;
  if (!base::json::Unmarshal(text, v) || !v.IsObject()) return false;
  // Each key is taken over by itself: a missing one, one of the wrong type or an unparsable date
  // leaves that field of s as it was, and the call still returns true.
  if (auto* f = v.Find("automaticChecks")) {
    if (auto b = f->AsBool()) s.AutomaticChecks = *b;
  }
  if (auto* f = v.Find("automaticDownloads")) {
    if (auto b = f->AsBool()) s.AutomaticDownloads = *b;
  }
  if (auto* f = v.Find("skippedVersion")) {
    if (auto t = f->AsString()) s.SkippedVersion = *t;
  }
  if (auto* f = v.Find("lastCheck")) {
    if (auto t = f->AsString()) {
      if (auto when = parseTime(*t)) s.LastCheck = *when;
    }
  }
  return true;
}

// --- schedule ------------------------------------------------------------------------------

base::WallTime nextCheck(base::WallTime last, base::WallTime failed, base::Duration interval, base::WallTime now) {
  // A last check in the future means the clock was set back. Counting from now keeps the wait to
  // one interval: with last 100 h ahead and a 24 h interval, the check is due in 24 h, not 124 h.
  base::WallTime base = last > now ? now : last;
  auto d = std::chrono::duration_cast<base::WallTime::duration>(interval);
  base::WallTime due = base + d;
  if (failed != base::WallTime{}) {
    // After a failure the retry comes an hour later, or one interval if that is shorter, but not
    // before the regular due time. A failure 1 h after a success with a 24 h interval still waits
    // the remaining 23 h.
    base::WallTime retry = failed + std::min(d, std::chrono::duration_cast<base::WallTime::duration>(1h));
    if (retry > due) due = retry;
  }
  return due;
}

updater::updater(Options o, std::function<void(std::shared_ptr<session>)> opener)
    : opts([&] {
        // The interval is corrected before opts is initialised, since opts is const afterwards.
        if (o.Interval <= base::Duration::zero()) o.Interval = 24h;
        return std::move(o);
      }()),
      open(std::move(opener)) {}

// Runs once however many callers arrive, and takes mu_ itself, so it must be called without that
// lock. Without a state folder file_ stays empty, save does nothing, and choices last for this
// run.
void updater::load() {
  std::call_once(loadOnce_, [&] {
    auto dir = ops().stateDir();
    std::lock_guard lock(mu_);
    if (!dir || dir->empty()) return;
    file_ = base::filepath::Join({*dir, "updater.json"});
    // The file is a few dozen bytes; anything long is not ours. One it cannot read goes aside,
    // said, before a change is written in its place.
    base::StoredFile file(file_, 64 << 10);
    if (auto data = file.Read(); data && !decodeState(*data, state_)) {
      file.Unreadable(base::Error("not a JSON object"));
    }
    // Asked after Read and Unreadable, so that the answer covers what became of the old file.
    mayReplace_ = file.MayReplace();
  });
}

// The caller holds mu_. Failures are silent: the choice stays in memory and the previous file is
// left in place.
void updater::save() {
  if (file_.empty() || !mayReplace_) return;
  // Through ".tmp" and a rename: a link at either path is replaced, never written through.
  std::string tmp = file_ + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string data = encodeState(state_);
  // The mode passed to open is cut by the umask, so fchmod sets it outright.
  bool ok = ::fchmod(fd, 0644) == 0 && base::WriteAllFd(fd, data) == 0;
  // close can report a late write error, so it counts too; it stands first in the expression so
  // that the descriptor is closed even when writing failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) ::unlink(tmp.c_str());
}

// Reads state_ without locking, so that scheduleLocked can call it while holding mu_.
bool updater::automaticChecks() { return state_.AutomaticChecks.value_or(!opts.DisableAutomaticChecks); }

// The one way to change saved state. fn runs with mu_ held and must not call methods that lock it.
// The file is written on each call, but listeners are told only when the state or the available
// version differs, and outside the lock, so they may call back into the updater.
void updater::update(const std::function<void(state&, std::string&)>& fn) {
  load();
  std::vector<std::shared_ptr<std::function<void()>>> listeners;
  {
    std::lock_guard lock(mu_);
    state before = state_;
    std::string availableBefore = available_;
    fn(state_, available_);
    save();
    if (!(before == state_) || availableBefore != available_) listeners = changes_;
  }
  if (listeners.empty()) return;
  ops().go([listeners] {
    ops().runOnMain([&] {
      for (const auto& l : listeners) (*l)();
    });
  });
}

std::function<void()> updater::onChange(std::function<void()> fn) {
  // Functions cannot be compared, so the shared cell gives each listener an identity that the
  // remover can erase. Removing twice erases nothing the second time, and the weak pointer lets a
  // remover outlive the updater.
  auto cell = std::make_shared<std::function<void()>>(std::move(fn));
  {
    std::lock_guard lock(mu_);
    changes_.push_back(cell);
  }
  std::weak_ptr<updater> self = weak_from_this();
  return [self, cell] {
    auto u = self.lock();
    if (!u) return;
    std::lock_guard lock(u->mu_);
    std::erase(u->changes_, cell);
  };
}

state updater::current() {
  load();
  std::lock_guard lock(mu_);
  return state_;
}

std::string updater::available() {
  std::lock_guard lock(mu_);
  return available_;
}

bool updater::timerPending() {
  std::lock_guard lock(mu_);
  return static_cast<bool>(timer_);
}

std::shared_ptr<session> updater::currentSession() {
  std::lock_guard lock(mu_);
  return session_;
}

text updater::texts() {
  std::string lang = opts.Language.empty() ? ops().locale() : opts.Language;
  std::lock_guard lock(textMu_);
  // The texts are rebuilt when the language differs from the cached one, so a changed locale shows
  // in the next session. Callers get a copy, which later rebuilds do not touch.
  if (!txt_ || txtLang_ != lang) {
    txt_ = newText(lang, opts.Strings);
    txtLang_ = lang;
  }
  return *txt_;
}

base::Status updater::setup() {
  if (auto st = checkStrings(opts.Strings); !st) return st;
  std::shared_ptr<updater> none;
  // Succeeds for one updater only. The strings were checked first, so a refused plugin does not
  // occupy the slot.
  if (!active.compare_exchange_strong(none, shared_from_this())) {
    return base::Err(base::Error("another updater plugin is used"));
  }
  std::weak_ptr<updater> self = weak_from_this();
  ops().whenReady([self] {
    ops().go([self] {
      if (auto u = self.lock()) u->start();
    });
  });
  return base::Ok();
}

void updater::start() {
  // Leaves running_ false, which keeps scheduleLocked from ever planning a timer.
  if (!ops().enabled()) return;
  load();
  {
    std::lock_guard lock(mu_);
    running_ = true;
  }
  std::weak_ptr<updater> self = weak_from_this();
  ops().onResume([self] {
    ops().go([self] {
      if (auto u = self.lock()) u->schedule();
    });
  });
  schedule();
}

void updater::schedule() {
  std::lock_guard lock(mu_);
  scheduleLocked();
}

// The caller holds mu_. The old timer is dropped first, so calling this again replaces the plan.
// Nothing is planned while a session runs, since end plans again, or once an installed update
// waits for its relaunch.
void updater::scheduleLocked() {
  if (timer_) {
    timer_.Stop();
    timer_ = base::Timer();
  }
  if (!running_ || session_ || installed_ || !automaticChecks()) return;
  base::Duration wait = firstCheckWait;
  if (launchChecked_) {
    base::WallTime now = ops().clock->WallNow();
    // The difference is negative for an overdue check: 30 h after the last one with a 24 h
    // interval it is -6 h, and the floor makes it 10 s.
    wait = std::max<base::Duration>(
        std::chrono::duration_cast<base::Duration>(nextCheck(state_.LastCheck, failed_, opts.Interval, now) - now),
        firstCheckWait);
  }
  std::weak_ptr<updater> self = weak_from_this();
  timer_ = ops().scheduler->After(wait, [self] {
    if (auto u = self.lock()) u->begin(false);
  });
}

// Records the outcome before run acts on it, so that end plans from fresh times. A failure leaves
// LastCheck alone and keeps its own time in failed_, which is not saved to the file.
void updater::checked(const std::optional<base::Error>& err, const std::string& version, bool user) {
  if (err) {
    {
      std::lock_guard lock(mu_);
      failed_ = ops().clock->WallNow();
    }
    update([](state&, std::string& available) { available.clear(); });
    return;
  }
  {
    std::lock_guard lock(mu_);
    failed_ = {};
  }
  base::WallTime now = ops().clock->WallNow();
  update([&](state& s, std::string& available) {
    s.LastCheck = now;
    available = (!user && version == s.SkippedVersion) ? "" : version;
  });
}

void updater::begin(bool user) {
  load();
  text t = texts();
  std::shared_ptr<session> s;
  {
    std::unique_lock lock(mu_);
    if (session_) {
      auto running = session_;
      // promote is called without mu_, so the session's code may use the updater's locking
      // methods.
      lock.unlock();
      if (user) running->promote();
      return;
    }
    // By hand the session goes ahead even so; run then offers the relaunch instead of checking
    // again.
    if (!user && installed_) return;
    s = std::make_shared<session>(this, std::move(t), user);
    session_ = s;
    // A check by hand counts as well: from here on the timer follows nextCheck instead of the
    // short first wait.
    launchChecked_ = true;
    if (timer_) {
      timer_.Stop();
      timer_ = base::Timer();
    }
  }
  run(s);
}

// Blocks the calling thread until the session is over. Each way out must call end, or session_
// stays set and no later check can start.
void updater::run(const std::shared_ptr<session>& s) {
  if (!ops().enabled()) {
    update([](state&, std::string& available) { available.clear(); });
    s->set(s->unavailable());
    s->show();
    s->wait();
    end(s);
    return;
  }
  std::optional<release> done;
  {
    std::lock_guard lock(mu_);
    done = installed_;
  }
  if (done) {
    offerRelaunch(s, done->version);
    end(s);
    return;
  }
  s->set(s->checking());
  if (s->User()) s->show();
  auto found = ops().check(s->token());
  if (s->token().stop_requested()) {
    end(s);
    return;
  }
  std::optional<base::Error> err;
  if (!found) err = found.error();
  std::string version = found && *found ? (*found)->version : "";
  checked(err, version, s->User());
  if (err) {
    // User() is asked afresh at each step because begin may promote an automatic session while its
    // check is under way.
    if (s->User()) {
      s->set(s->error(false, err->Message()));
      s->wait();
    }
    end(s);
    return;
  }
  if (*found) {
    const release& r = **found;
    std::string skipped;
    bool autoDownloads;
    {
      std::lock_guard lock(mu_);
      skipped = state_.SkippedVersion;
      autoDownloads = state_.AutomaticDownloads;
    }
    if (!s->User()) {
      if (r.version == skipped) {
        end(s);
        return;
      }
      if (autoDownloads) {
        install(s, r);
        end(s);
        return;
      }
    }
    s->set(s->available(r.version, r.notes, autoDownloads));
    s->show();
    // Closing the prompt saves nothing. The other answers store the checkbox, and "skip" also
    // withdraws the version from offer.
    response a = s->wait();
    if (a.action == "close") {
      end(s);
      return;
    }
    update([&](state& st, std::string& available) {
      st.AutomaticDownloads = a.automaticDownloads;
      if (a.action == "skip") {
        st.SkippedVersion = r.version;
        available.clear();
      }
    });
    if (a.action == "install") install(s, r);
    end(s);
    return;
  }
  if (s->User()) {
    s->set(s->upToDate());
    s->wait();
  }
  end(s);
}

void updater::install(const std::shared_ptr<session>& s, const release& r) {
  s->set(s->downloading(0, 0));
  auto st = r.install(s->token(), [s](int64_t done, int64_t total) {
    // Equal numbers mean the download is complete: 1000000 of 2000000 shows progress, 2000000 of
    // 2000000 shows installing.
    if (done < total) {
      s->set(s->downloading(done, total));
    } else {
      s->set(s->installing());
    }
  });
  if (s->token().stop_requested()) return;
  bool onScreen = s->User() || s->isShown();
  if (st) {
    {
      std::lock_guard lock(mu_);
      // Set before the prompt, so that even if the person declines to relaunch, automatic checks
      // stop and the next check by hand returns to this offer.
      installed_ = r;
    }
    if (onScreen) offerRelaunch(s, r.version);
    return;
  }
  if (onScreen) {
    s->set(s->error(true, st.error().Message()));
    s->show();
    s->wait();
  }
}

void updater::offerRelaunch(const std::shared_ptr<session>& s, const std::string& version) {
  s->set(s->ready(version));
  s->show();
  if (s->wait().action == "relaunch") ops().relaunch();
}

void updater::end(const std::shared_ptr<session>& s) {
  {
    std::lock_guard lock(mu_);
    // Cleared before schedule is called, because scheduleLocked plans nothing while a session is
    // set.
    if (session_ == s) session_.reset();
  }
  s->close();
  schedule();
}

// --- public operations ---------------------------------------------------------------------

namespace {

std::shared_ptr<updater> used() {
  auto u = active.load();
  if (!u) {
    std::fputs("updater: the plugin is not used: call vexa.Use(updater.Plugin) before App.Run\n", stderr);
    std::abort();
  }
  return u;
}

}  // namespace

void CheckForUpdates() {
  auto u = used();
  // The captured pointer keeps the updater alive while begin blocks this background task.
  ops().go([u] { u->begin(true); });
}

vexa::MenuItemPtr MenuItem() {
  auto u = used();
  auto item = std::make_shared<vexa::MenuItem>();
  item->Label = u->texts().MenuItem;
  item->Click = [](vexa::MenuItem&, vexa::Window*) { CheckForUpdates(); };
  return item;
}

bool AutomaticChecks() {
  auto u = used();
  auto s = u->current();
  return s.AutomaticChecks.value_or(!u->opts.DisableAutomaticChecks);
}

void SetAutomaticChecks(bool on) {
  auto u = used();
  u->update([on](state& s, std::string&) { s.AutomaticChecks = on; });
  // update does not touch the timer, so the plan is renewed here: off stops it, on starts it.
  u->schedule();
}

bool AutomaticDownloads() { return used()->current().AutomaticDownloads; }

void SetAutomaticDownloads(bool on) {
  used()->update([on](state& s, std::string&) { s.AutomaticDownloads = on; });
}

base::WallTime LastCheck() { return used()->current().LastCheck; }

std::function<void()> OnChange(std::function<void()> fn) { return used()->onChange(std::move(fn)); }

vexa::Plugin makePlugin(const Options& opts, frontend::Open open) {
  auto u = std::make_shared<updater>(opts, [open](std::shared_ptr<session> s) { open(s); });
  // The setup closure owns the updater until setup also stores it in active.
  return vexa::Plugin{"updater", std::any(pageService(u)), [u] { return u->setup(); }};
}

namespace {
// The front-end factory, filled at program start.
const bool factoryFilled = [] {
  frontend::Plugin() = [](const std::any& options, frontend::Open open) {
    // any_cast throws when the value is not exactly Options.
    return makePlugin(std::any_cast<const Options&>(options), std::move(open));
  };
  return true;
}();
}  // namespace

}  // namespace vexa::updater

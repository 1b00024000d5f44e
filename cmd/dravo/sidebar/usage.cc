// The usage sampler: one task that asks the local daemon for pane and machine usage while
// somebody needs it, backs off while nothing moves, and hands the UI a new view only when a
// figure would look different.

#include "cmd/dravo/sidebar/usage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "base/log.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

namespace {

using namespace std::chrono_literals;

// The reply of "pane-usage".
struct usagePaneWire {
  std::string session;
  std::string window;
  // In percent of one core, so a pane with several busy threads can pass 100.
  double cpu = 0;
  // In bytes; the history stores it shifted down to MiB.
  int64_t rss = 0;
  int procs = 0;
};
BASE_JSON_FIELDS(usagePaneWire, (session, "session"), (window, "window"), (cpu, "cpu_pct"), (rss, "rss"),
                 (procs, "procs"))

struct usageMachineWire {
  int cores = 0;
  double load1 = 0;
  double memPct = 0;
  bool loadOK = false;
};
BASE_JSON_FIELDS(usageMachineWire, (cores, "cores"), (load1, "load1"), (memPct, "mem_pct"), (loadOK, "load_ok"))

struct usageWire {
  bool supported = false;
  std::vector<usagePaneWire> panes;
  usageMachineWire machine;
};
BASE_JSON_FIELDS(usageWire, (supported, "supported"), (panes, "panes"), (machine, "machine"))

// The history with v appended, the oldest dropped beyond usageKeep. A value that is no
// number leaves the history as it was; one beyond a float is held at the float's largest.
series appended(const series* old, double v) {
  series out;
  // Covers NaN and both infinities. Without an old history the result is then empty.
  if (!std::isfinite(v)) {
    if (old != nullptr) out = *old;
    return out;
  }
  if (old != nullptr) {
    // One place is left for the new value: of 60 old samples the newest 59 are copied, which makes
    // 60 again.
    const size_t keep = std::min(old->size(), usageKeep - 1);
    out.assign(old->end() - static_cast<std::ptrdiff_t>(keep), old->end());
  }
  constexpr double most = std::numeric_limits<float>::max();
  // Converting a double beyond the range of float is undefined, so the value is clamped before the
  // cast.
  out.push_back(static_cast<float>(std::clamp(v, -most, most)));
  return out;
}

// The load in whole percent of the cores, a core or more.
double loadPercent(double load1, int cores) { return roundAway(load1 * 100 / (cores <= 0 ? 1 : cores)); }

// The gaps between samples: one second while something moves, doubling after three quiet
// samples up to a minute.
constexpr base::Duration firstGap = 1s;
constexpr base::Duration longestGap = 60s;
constexpr int quietRounds = 3;
// Host loads are read at most this often.
constexpr base::Duration hostsGap = 15s;

}  // namespace

std::string paneKey(std::string_view session, std::string_view pane) {
  std::string k(session);
  // The NUL keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give the
  // same key.
  k.push_back('\0');
  k.append(pane);
  return k;
}

// --- The wake slot ------------------------------------------------------------------------

bool usageWake::send() {
  std::lock_guard lock(mu_);
  // Several sends before the task wakes merge into one token, and so into one early sample.
  if (token_) return false;
  token_ = true;
  cv_.notify_all();
  return true;
}

uint64_t usageWake::arm() {
  std::lock_guard lock(mu_);
  // Clearing the flag and raising the round together discards both a fire that already came and
  // one still on its way from an older timer.
  fired_ = false;
  return ++round_;
}

void usageWake::fire(uint64_t round) {
  std::lock_guard lock(mu_);
  if (round != round_) return;
  fired_ = true;
  cv_.notify_all();
}

bool usageWake::wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return token_ || fired_; });
  // The token wins when both are set. The fire then stays pending until the next arm clears it.
  if (token_) {
    token_ = false;
    return true;
  }
  fired_ = false;
  return false;
}

// --- One sample ---------------------------------------------------------------------------

std::optional<usageView> usageFrom(std::string_view reply, const usageView* last, std::vector<hostLoad> hosts,
                                   base::MonoTime now) {
  usageWire w;
  if (!base::json::Unmarshal(reply, w)) return std::nullopt;
  usageView v;
  v.supported = w.supported;
  v.at = now;
  v.cores = w.machine.cores;
  v.load1 = w.machine.load1;
  v.memPct = w.machine.memPct;
  v.loadOK = w.machine.loadOK;
  v.hosts = std::move(hosts);
  // The histories are copied, since last may be shared and must not change.
  if (last != nullptr) {
    v.load = last->load;
    v.mem = last->mem;
  }
  // No cores would mean a division by zero. Without a usable load, the copied history stays as it
  // is and gains no sample.
  if (v.loadOK && v.cores > 0) {
    v.load = appended(&v.load, roundAway(100 * v.load1 / v.cores));
  }
  v.mem = appended(&v.mem, roundAway(v.memPct));
  // The map starts empty, so a pane gone from the reply loses its history. If it returns later, it
  // starts a new one.
  for (const usagePaneWire& p : w.panes) {
    std::string key = paneKey(p.session, p.window);
    const paneUsage* old = nullptr;
    if (last != nullptr) {
      if (auto it = last->panes.find(key); it != last->panes.end()) old = &it->second;
    }
    paneUsage u;
    u.cpuNow = p.cpu;
    u.rss = p.rss;
    u.procs = p.procs;
    // Kept to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    u.cpu = appended(old ? &old->cpu : nullptr, roundAway(10 * p.cpu) / 10);
    u.mem = appended(old ? &old->mem : nullptr, static_cast<double>(p.rss >> 20));
    v.panes[std::move(key)] = std::move(u);
  }
  return v;
}

std::optional<usageView> readUsage(client::Client& cl, const usageView* last, std::vector<hostLoad> hosts,
                                   base::MonoTime now) {
  auto raw = cl.verb("pane-usage");
  if (!raw) return std::nullopt;
  return usageFrom(raw->text, last, std::move(hosts), now);
}

// Load figures count as usable when at least one core is reported and the daemon has not said
// otherwise; a missing flag is taken as yes.
std::vector<hostLoad> hostLoads(const std::vector<client::HostReport>& reports) {
  std::vector<hostLoad> out;
  out.reserve(reports.size());
  for (const auto& r : reports) {
    // The daemon says "up" for a linked machine; "connected" is kept for daemons that say so.
    out.push_back(hostLoad{r.Host, r.Cores, r.Load1, r.MemPct, r.Cores >= 1 && r.LoadOK.value_or(true),
                           r.Status == "up" || r.Status == "connected", r.AgentsWorking});
  }
  return out;
}

std::vector<hostLoad> readHostLoads(client::Client& cl) {
  auto got = cl.Hosts();
  if (!got) return {};
  return hostLoads(got->hosts);
}

usageChange usageChanged(const usageView* last, const usageView& next) {
  // Equal sizes, together with each new key being found in the old map below, prove that both hold
  // the same panes.
  if (last == nullptr || last->supported != next.supported || last->panes.size() != next.panes.size()) {
    return {true, true};
  }
  bool busy = false;
  // Worked out over all panes first, because the next loop can return at its first difference.
  for (const auto& [_, p] : next.panes) busy = busy || p.cpuNow >= 2;
  for (const auto& [key, p] : next.panes) {
    auto it = last->panes.find(key);
    if (it == last->panes.end() || it->second.procs != p.procs) return {true, true};
    const paneUsage& o = it->second;
    // Changes that stay under 2% are not worth a redraw: 0.3 to 1.8 draws nothing, 1.8 to 2.1
    // does.
    if (cpuText(o.cpuNow) != cpuText(p.cpuNow) && (o.cpuNow >= 2 || p.cpuNow >= 2)) return {true, busy};
    if (bytesText(o.rss) != bytesText(p.rss)) return {true, busy};
  }
  // The machine's load may drift by one point unseen: from 40, 41 looks the same and 42 does not.
  // Memory redraws on any new whole percent.
  const bool same = std::abs(loadPercent(last->load1, last->cores) - loadPercent(next.load1, next.cores)) < 2 &&
                    roundAway(last->memPct) == roundAway(next.memPct) && last->hosts == next.hosts;
  return {!same, busy};
}

// --- Number texts -------------------------------------------------------------------------

double roundAway(double v) { return std::round(v); }

// Adding 0.0 turns a negative zero into a plain one, so "-0" is never printed here.
std::string wholeDigits(double whole) { return fmt::format("{:.0f}", whole + 0.0); }

std::string trimZero(double v) {
  if (!std::isfinite(v)) return {};
  double i = std::trunc(v);
  // The fraction is under one, so its digit fits any integer.
  int d = static_cast<int>(roundAway((v - i) * 10));
  // Rounding can carry into the whole part: 1.96 has the fraction 0.96, which gives digit 10, so
  // the result is 2.
  if (d == 10) {
    i += 1;
    d = 0;
  }
  if (d == -10) {
    i -= 1;
    d = 0;
  }
  std::string out = wholeDigits(i);
  if (d == 0) return out;
  // The whole part of -0.3 is zero and has lost its sign, so it is put back here to give "-0.3".
  if (i == 0 && v < 0) out = "-0";
  return out + "." + std::to_string(d < 0 ? -d : d);
}

std::optional<std::string> cpuText(double pct) {
  if (!std::isfinite(pct)) return std::nullopt;
  const double tenths = roundAway(pct * 10) / 10;
  // The limit is 9.95 because from there on one decimal would round to 10: 9.94 gives "9.9%", 9.95
  // gives "10%". The second test catches a huge negative value that overflowed when multiplied by
  // ten.
  if (pct < 9.95 && std::isfinite(tenths)) return trimZero(tenths) + "%";
  return wholeDigits(roundAway(pct)) + "%";
}

std::optional<std::string> roundedPercentText(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Halves go up, not away from zero: -2.5 gives "-2%", where roundAway would give -3.
  return wholeDigits(std::floor(v + 0.5)) + "%";
}

std::string bytesText(int64_t b) {
  constexpr double kb = 1024, mb = kb * 1024, gb = mb * 1024;
  // The unit is chosen from the exact size, before rounding. 1610612736 bytes give "1.5 GB".
  const double v = static_cast<double>(b);
  if (v >= gb) return trimZero(roundAway(v / gb * 10) / 10) + " GB";
  if (v < mb) return std::to_string(static_cast<int64_t>(roundAway(v / kb))) + " KB";
  return std::to_string(static_cast<int64_t>(roundAway(v / mb))) + " MB";
}

// --- The sampler --------------------------------------------------------------------------

void App::syncUsage() {
  const bool want = usageOpen || (ck.open && !ck.agents.empty());
  // The exchange also tells whether usage was wanted before, so that a task still asleep is woken
  // only when the wish is new.
  const bool was = sampler.want.exchange(want);
  const hostPtr& h = local();
  // Stored before the task is started or woken, since the loop reads these values right after its
  // wait.
  sampler.cl.store(h->conn == connReady ? h->cl : nullptr);
  sampler.linked.store(hosts.size() > 1);
  if (!sampler.wake) sampler.wake = std::make_shared<usageWake>();
  // A running task is not stopped from here; it sees the cleared flag after its next wake and ends
  // itself.
  if (!want) return;
  bool idle = false;
  // The flag goes from false to true for one caller only, so a second task is not started while
  // one runs.
  if (sampler.running.compare_exchange_strong(idle, true)) {
    go([self = shared_from_this(), wake = sampler.wake] { self->usageLoop(wake); });
  } else if (!was) {
    sampler.wake->send();
  }
}

void App::nudgeUsage() {
  if (sampler.wake) sampler.wake->send();
}

void App::usageLoop(const std::shared_ptr<usageWake>& wake) {
  base::Timer timer;
  // Runs on every way out of the loop. It is declared after the timer, so it is destroyed first
  // and can still stop it.
  struct ending {
    base::Timer& timer;
    std::atomic<bool>& running;
    ~ending() {
      timer.Stop();
      running.store(false);
    }
  } end{timer, sampler.running};

  // The last sample read carries the histories on, while drawn is the last one handed to the UI.
  // They differ whenever a sample was not worth drawing.
  std::optional<usageView> last;
  std::shared_ptr<const usageView> drawn;
  std::vector<hostLoad> hostList;
  std::optional<base::MonoTime> hostsAt;
  base::Duration gap = firstGap;
  int quiet = 0;
  // Fires its own round at once, so the first wait returns without a timer and the first sample is
  // taken immediately.
  wake->fire(wake->arm());
  while (true) {
    if (wake->wait()) {
      // Somebody asked for fresh figures, so the pending timer is dropped and the backoff starts
      // over at one second.
      timer.Stop();
      quiet = 0;
      gap = firstGap;
    }
    if (!sampler.want.load()) return;
    std::shared_ptr<client::Client> cl = sampler.cl.load();
    if (!cl) {
      // With no connection there is nothing to ask, so the task sleeps for the longest gap unless
      // a token comes sooner.
      const uint64_t round = wake->arm();
      timer = scheduler().After(longestGap, [wake, round] { wake->fire(round); });
      continue;
    }
    if (!sampler.linked.load()) {
      hostList.clear();
    } else if (!hostsAt || clock().Now() - *hostsAt >= hostsGap) {
      // The time is noted before the read, so a failed read also waits out the 15 seconds.
      hostsAt = clock().Now();
      hostList = readHostLoads(*cl);
    }
    if (auto v = readUsage(*cl, last ? &*last : nullptr, hostList, clock().Now())) {
      // Compared with the view on screen and not with the last sample, so that slow drift adds up
      // until it shows.
      const usageChange ch = usageChanged(drawn.get(), *v);
      if (ch.draw) {
        drawn = std::make_shared<const usageView>(*v);
        // The queued update holds only a weak reference and does nothing if the app is gone by
        // then.
        std::weak_ptr<App> weak = weak_from_this();
        update([weak, view = drawn] {
          if (auto self = weak.lock()) self->usage = view;
        });
      }
      last = std::move(v);
      // A failed sample skips this, leaving the histories and the quiet count as they were.
      quiet = ch.busy ? 0 : quiet + 1;
    }
    // The first two quiet samples keep the gap at 1s. From the third on it doubles: 2, 4, 8, 16,
    // 32, then 60 seconds.
    gap = quiet < quietRounds ? firstGap : std::min(gap * 2, longestGap);
    const uint64_t round = wake->arm();
    timer = scheduler().After(gap, [wake, round] { wake->fire(round); });
  }
}

}  // namespace dravo::app

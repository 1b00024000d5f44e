#pragma once

// What panes and machines use: the sampler's shared flags and wake slot, one immutable view
// of the figures with short histories, building a view on the last one, deciding whether a
// new one looks different, and the number texts. The charts that draw the figures and the
// tile map of a session are declared here too.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/panes.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// Samples, oldest first; a history keeps the newest usageKeep.
using series = std::vector<float>;
inline constexpr size_t usageKeep = 60;

struct paneUsage {
  series cpu;  // percent of one core, one decimal
  series mem;  // resident MiB
  double cpuNow = 0;
  int64_t rss = 0;
  int procs = 0;
};

// A machine linked to the local daemon.
struct hostLoad {
  std::string name;
  int cores = 0;
  double load1 = 0;
  double memPct = 0;
  bool ok = false;  // the load figures can be trusted
  bool connected = false;
  int working = 0;  // agents at work there
  bool operator==(const hostLoad&) const = default;
};

// The figures of one sample; never changed once handed to the UI thread.
struct usageView {
  bool supported = false;
  base::MonoTime at{};
  std::map<std::string, paneUsage> panes;  // by paneKey
  int cores = 0;
  double load1 = 0;
  double memPct = 0;
  bool loadOK = false;
  series load;  // percent of the cores, whole numbers
  series mem;   // percent, whole numbers
  std::vector<hostLoad> hosts;
};
using usagePtr = std::shared_ptr<const usageView>;

// The session's name, NUL, the pane's id.
std::string paneKey(std::string_view session, std::string_view pane);

// A slot of one token without data, and the wait of the sampler task on it or on its timer.
// Any thread.
class usageWake {
 public:
  // Puts a token in without waiting; false when one is there already.
  bool send();
  // A new round of the timer; fire with an older round does nothing.
  uint64_t arm();
  void fire(uint64_t round);
  // Waits for a token or the armed round's fire; true when it was a token (taken).
  bool wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool token_ = false;
  bool fired_ = false;
  uint64_t round_ = 0;
};

// Shared between the UI thread and the sampler task.
struct usageSampler {
  std::atomic<bool> want{false};
  std::atomic<bool> running{false};
  std::atomic<bool> linked{false};
  std::atomic<std::shared_ptr<client::Client>> cl;
  // Made by the UI thread on first use and kept; each task gets it when it starts.
  std::shared_ptr<usageWake> wake;
};

// The usage view of a "pane-usage" reply built on the histories of last; none for a reply
// that does not parse.
std::optional<usageView> usageFrom(std::string_view reply, const usageView* last, std::vector<hostLoad> hosts,
                                   base::MonoTime now);
// One "pane-usage" sample; none on any error.
std::optional<usageView> readUsage(client::Client& cl, const usageView* last, std::vector<hostLoad> hosts,
                                   base::MonoTime now);
std::vector<hostLoad> hostLoads(const std::vector<client::HostReport>& reports);
// One "list-hosts" read; empty on any error.
std::vector<hostLoad> readHostLoads(client::Client& cl);

struct usageChange {
  bool draw = false;  // something on screen would look different
  bool busy = false;  // a pane is busy
};
usageChange usageChanged(const usageView* last, const usageView& next);

// Halves away from zero.
double roundAway(double v);
// A finite whole number as its digits, however large: 1e20 gives "100000000000000000000".
std::string wholeDigits(double whole);
// Whole part, then one decimal unless it is 0: 3.14 gives "3.1", 1.96 gives "2"; empty for
// a value that is no finite number.
std::string trimZero(double v);
// A pane's CPU share as the panel shows it; none for a value that is no finite number.
std::optional<std::string> cpuText(double pct);
// The whole number of v + 0.5, rounded down, and "%" (memory, a host's load); none for a
// value that is no finite number.
std::optional<std::string> roundedPercentText(double v);
// Powers of 1024 as "KB", "MB" and "GB".
std::string bytesText(int64_t b);

// --- Charts (usagepanel.cc). UI thread.

// A series varies enough to show a trend line.
bool moves(const series& s);
// Where a chart's samples lie, as fractions of its box (0 at the bottom): x from 0 to 1, y
// from base up to base + span, values above top held at the top.
struct chartPoints {
  std::vector<float> xs, ys;
};
chartPoints chartPointsOf(const series& s, double top, float base, float span);
// The sparkline: a tinted box (width 0: no fixed width) with the monotone curve and its area.
vexa::ui::Element sparkline(vexa::ui::Context& c, const std::string& key, const series& s, double top,
                            vexa::ui::Color colour, float width, float height);
// The quieter curve of a fixed size, without tint.
vexa::ui::Element trendline(vexa::ui::Context& c, const palette& pal, const std::string& key, const series& s,
                            double top, float width, float height);
void meter(vexa::ui::Context& c, const palette& pal, double fraction, vexa::ui::Color colour, float width);
void usageRow(vexa::ui::Context& c, const palette& pal, const std::string& key, std::string_view label,
              const series& s, double top, vexa::ui::Color colour, std::string_view figure, std::string_view note);
void usageFigure(vexa::ui::Context& c, const palette& pal, const std::string& key, std::string_view label,
                 const series& s, double top, std::string_view figure);
// The top of a memory chart in MiB: 256, or the largest sample when that is more.
double memTop(const series& s);
// A percentage from an agent's metadata: only text counts, one trailing "%" allowed.
std::optional<double> metaPercent(const base::json::Value& v);
// A share as the usage line shows it: its whole part and "%".
std::string usagePercentText(double share);
// The cockpit's ground: the card colour darkened in dark looks, towards the sidebar in light.
vexa::ui::Color ckGround(const palette& pal);
// The name of a pane row: the program, else the shell, else "shell", with the folder's last
// element after " · ".
std::string usagePaneName(const proto::Pane& p);

// --- The tile map (tilemap.cc). UI thread.

struct roduzTile {
  frac r;
  bool focus = false;
  bool needs = false;
  std::string paneID;
  bool operator==(const roduzTile&) const = default;
};

struct roduzState {
  bool seen = false;
  std::set<std::string> waiting;
  base::MonoTime blinkAt{};
  std::string blinkID;
};

inline constexpr base::Duration roduzStepDur = std::chrono::milliseconds(250);

std::vector<roduzTile> roduzTiles(const proto::Session& s);
// Takes the waiting panes of a drawn map; a pane that newly waits blinks unless still (reduced
// motion, calm or an instant frame) or this is the first map drawn.
void roduzNotice(roduzState& st, const std::vector<roduzTile>& tiles, base::MonoTime now, bool still);
// The step of a blink at that time since it began: 0 to 2 while it blinks, 3 once over.
int roduzStep(base::Duration since);
// Whether the tile is filled with the attention colour at now, and when the next step of its
// blink is due (none when it does not blink).
bool roduzLit(const roduzTile& t, const roduzState& st, base::MonoTime now, std::optional<base::Duration>* next);

}  // namespace dravo::app

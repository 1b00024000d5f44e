// The usage panel in the sidebar: before the first sample, the machine rows, the busiest
// panes of the work session and the close button; the charts' scales, an agent's usage line
// with its context meter.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "vexa/ui/components.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;
using testing::sidebarWin;
using testing::sideProject;
using testing::sideSession;

// A selected session "w" with n panes "p0".. running "prog0"..; the view gives pane i the
// CPU cpu(i).
std::shared_ptr<usageView> panesView(sidebarWin& f, int n, const std::function<double(int)>& cpu) {
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p")};
  proto::Session s = sideSession("w", "p");
  s.Panes.clear();
  auto v = std::make_shared<usageView>();
  v->supported = true;
  v->cores = 4;
  v->load1 = 2.345;
  v->loadOK = true;
  v->memPct = 41.5;
  v->load = {50};
  v->mem = {41};
  for (int i = 0; i < n; i++) {
    proto::Pane p;
    p.ID = "p" + std::to_string(i);
    p.Process = "prog" + std::to_string(i);
    s.Panes.push_back(p);
    paneUsage u;
    u.cpuNow = cpu(i);
    u.cpu = {static_cast<float>(u.cpuNow)};
    u.rss = int64_t(20 + i) << 20;
    v->panes[paneKey("w", p.ID)] = u;
  }
  a.st.Sessions = {s};
  a.selected = "w";
  a.usageOpen = true;
  a.usage = v;
  return v;
}

TEST(UsagePanel, BeforeTheFirstSampleOnlyTheHeaderAndReading) {
  sidebarWin f;
  f.up();
  f.s.a->usageOpen = true;
  f.frame(0ms);
  ui::node* panel = f.labelled(loc::UsageTitle());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(f.texts(panel), (std::vector<std::string>{loc::UsageTitle(), loc::UsageReading()}));

  // Closed, the panel is gone.
  f.s.a->usageOpen = false;
  f.frame();
  EXPECT_EQ(f.labelled(loc::UsageTitle()), nullptr);
}

TEST(UsagePanel, TheSixBusiestPanesInSessionOrderOnTies) {
  sidebarWin f;
  // CPU 1, 9, 1, 7, 1, 8, 1, 1: ties keep the panes' order.
  panesView(f, 8, [](int i) { return std::vector<double>{1, 9, 1, 7, 1, 8, 1, 1}[i]; });
  f.frame(0ms);
  f.frame();
  ui::node* panel = f.labelled(loc::UsageTitle());
  ASSERT_NE(panel, nullptr);
  std::vector<std::string> names;
  for (const std::string& t : f.texts(panel)) {
    if (t.starts_with("prog")) names.push_back(t);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"prog1", "prog5", "prog3", "prog0", "prog2", "prog4"}));
  EXPECT_EQ(f.shows("2.3"), 1) << "the load with one decimal";
  EXPECT_EQ(f.shows(loc::UsageOfCores(4)), 1);
  EXPECT_EQ(f.shows("42%"), 1) << "memory 41.5 + 0.5, rounded down";
  EXPECT_EQ(f.shows("9.0%"), 0);
  EXPECT_EQ(f.shows("9%"), 1);
  EXPECT_EQ(f.shows("21 MB"), 1);
}

TEST(UsagePanel, MachineRowsHostsAndAnUnsupportedDaemon) {
  sidebarWin f;
  auto v = panesView(f, 1, [](int) { return 0.5; });
  v->loadOK = false;
  v->hosts = {hostLoad{"box", 4, 1, 0, true, true, 0}, hostLoad{"far", 4, 1, 0, true, false, 0},
              hostLoad{"odd", 0, 1, 0, false, true, 0}};
  f.frame(0ms);
  EXPECT_EQ(f.shows(loc::UsageLoad()), 0) << "load figures not trusted";
  EXPECT_EQ(f.shows(loc::UsageMemory()), 1);
  EXPECT_EQ(f.shows(loc::UsageHosts()), 1);
  EXPECT_EQ(f.shows("25%"), 1) << "box: 1 of 4 cores";
  EXPECT_EQ(f.shows(loc::UsageOffline()), 2) << "far is not connected, odd's figures are not trusted";
  EXPECT_EQ(f.shows("prog0", f.labelled(loc::UsageTitle())), 1);

  v->supported = false;
  v->cores = 0;
  v->loadOK = true;
  f.frame();
  EXPECT_EQ(f.shows(loc::UsageNotSupported()), 1);
  EXPECT_EQ(f.shows(loc::UsageLoad()), 0) << "no cores";
  EXPECT_EQ(f.shows(loc::UsageMachine()), 1);
  EXPECT_EQ(f.shows(loc::UsagePanes()), 0);
  EXPECT_EQ(f.shows("prog0", f.labelled(loc::UsageTitle())), 0);
}

TEST(UsagePanel, TheCloseButtonHidesIt) {
  sidebarWin f;
  panesView(f, 1, [](int) { return 0.5; });
  f.frame(0ms);
  ui::node* close = f.labelled(loc::UsageHide());
  ASSERT_NE(close, nullptr);
  const ui::Rect r = close->Bounds();
  f.win.click(r.X + r.W / 2, r.Y + r.H / 2);
  f.frame();
  EXPECT_FALSE(f.s.a->usageOpen);
  EXPECT_FALSE(f.s.a->sampler.want.load());
  EXPECT_EQ(f.labelled(loc::UsageTitle()), nullptr);
}

TEST(UsagePanel, PaneNamesFallBackToTheShell) {
  struct row {
    const char* process;
    const char* shell;
    const char* dir;
    const char* want;
  } rows[] = {
      {"", "", "/home/u/src", "shell · src"},
      {"", "zsh", "", "zsh"},
      {"vim", "zsh", "/home/u/src/", "vim · src"},
      {"top", "", "/", "top · /"},
  };
  for (const auto& r : rows) {
    proto::Pane p;
    p.Process = r.process;
    p.Shell = r.shell;
    p.Dir = r.dir;
    EXPECT_EQ(usagePaneName(p), r.want) << r.want;
  }
}

TEST(UsageCharts, MovesScalesAndPoints) {
  EXPECT_FALSE(moves({100, 101.5, 100, 101, 100.5})) << "1.5 is not above 2.03";
  EXPECT_TRUE(moves({100, 103, 101, 100, 102})) << "3 is above 2.06";
  EXPECT_FALSE(moves({0, 50})) << "fewer than three";
  EXPECT_FALSE(moves({0, 0, 0}));

  // One sample lies at the left edge; later ones spread to the right, held at the top.
  const chartPoints one = chartPointsOf({50}, 100, 0.05f, 0.9f);
  EXPECT_EQ(one.xs, (std::vector<float>{0}));
  EXPECT_FLOAT_EQ(one.ys[0], 0.5f);
  const chartPoints three = chartPointsOf({0, 200, 100}, 100, 0.05f, 0.9f);
  EXPECT_EQ(three.xs, (std::vector<float>{0, 0.5f, 1}));
  EXPECT_FLOAT_EQ(three.ys[0], 0.05f);
  EXPECT_FLOAT_EQ(three.ys[1], 0.95f);
  EXPECT_FLOAT_EQ(three.ys[2], 0.95f);

  // Memory figures are scaled against 256 MiB at least, else their largest sample.
  EXPECT_EQ(memTop({20, 100}), 256);
  EXPECT_EQ(memTop({}), 256);
  EXPECT_EQ(memTop({512, 1024}), 1024);

  EXPECT_EQ(metaPercent(base::json::Value("45%")), 45);
  EXPECT_EQ(metaPercent(base::json::Value("1e2")), 100);
  EXPECT_EQ(metaPercent(base::json::Value(" 45.5 ")), 45.5);
  EXPECT_FALSE(metaPercent(base::json::Value("45 %")));
  EXPECT_FALSE(metaPercent(base::json::Value("")));
  EXPECT_FALSE(metaPercent(base::json::Value(45)));
}

// An agent's usage line alone on the sidebar window.
struct agentLine {
  explicit agentLine(client::Agent a) : ag(std::move(a)) {
    f.during = [this](ui::Context& c) {
      pal = lookFor(c)->pal;
      c.Key("agent-line");
      ui::Column(c).Label("agent line").Children([&] { f.s.a->agentUsage(c, pal, ag); });
    };
  }
  // Whether an element under n is filled with the colour.
  bool filled(ui::node* n, ui::Color colour) {
    return ui::testing::findNode(n, [&](ui::node* e) { return e->bg == colour; }) != nullptr;
  }
  client::Agent ag;
  palette pal;
  sidebarWin f;
};

TEST(UsageAgentLine, FiguresOfLocalPanesContextAndCost) {
  client::Agent ag;
  ag.Session = "w";
  ag.Window = "p0";
  ag.Meta["context"] = base::json::Value("80%");
  ag.Meta["cost"] = base::json::Value("$1.20");
  agentLine l(ag);
  panesView(l.f, 1, [](int) { return 3; });
  l.f.frame(0ms);
  ui::node* line = l.f.labelled("agent line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(l.f.shows(loc::UsageCPU(), line), 1);
  EXPECT_EQ(l.f.shows("3%", line), 1);
  EXPECT_EQ(l.f.shows("20 MB", line), 1);
  EXPECT_EQ(l.f.shows("80%", line), 1);
  EXPECT_EQ(l.f.shows("$1.20", line), 1);
  EXPECT_TRUE(l.filled(line, l.pal.attention)) << "the context meter from 80% on";

  // On another machine: no pane figures, the rest stays; 79.9 shows 79%.
  l.ag.Host = "box";
  l.ag.Meta["context"] = base::json::Value("79.9");
  l.f.frame();
  line = l.f.labelled("agent line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(l.f.shows(loc::UsageCPU(), line), 0);
  EXPECT_EQ(l.f.shows("79%", line), 1);
  EXPECT_FALSE(l.filled(line, l.pal.attention));
  EXPECT_TRUE(l.filled(line, l.pal.textMuted));

  // Nothing to show: nothing built.
  l.ag.Meta.clear();
  l.f.frame();
  line = l.f.labelled("agent line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->first, nullptr);
}

// A linked host, the memory share and a pane's CPU of 1e300, NaN and infinity: a figure is
// its number's digits or nothing, never a cast's "-9223372036854775808%"; a host whose load is
// no number is not trusted.
TEST(UsagePanel, FiguresOfHugeAndNoNumbers) {
  struct figCase {
    const char* what;
    double v;
    bool shown;  // the figures are numbers
  } cases[] = {{"1e300", 1e300, true},
               {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
               {"infinity", std::numeric_limits<double>::infinity(), false}};
  for (const auto& tc : cases) {
    sidebarWin f;
    auto v = panesView(f, 1, [&](int) { return tc.v; });
    v->memPct = tc.v;
    v->load1 = tc.v;
    v->hosts = {hostLoad{"box", 4, tc.v, 0, true, true, 0}};
    f.frame(0ms);
    ui::node* panel = f.labelled(loc::UsageTitle());
    ASSERT_NE(panel, nullptr) << tc.what;
    int figures = 0;
    for (const std::string& t : f.texts(panel)) {
      EXPECT_EQ(t.find("-9223372036854775808"), std::string::npos) << tc.what << ": " << t;
      EXPECT_FALSE(!t.empty() && t.front() == '-') << tc.what << ": " << t;
      if (t.size() > 100 && t.back() == '%') figures++;
    }
    EXPECT_EQ(figures, tc.shown ? 3 : 0) << tc.what << ": the host's load, memory and the pane's CPU";
    EXPECT_EQ(f.shows(loc::UsageOffline()), tc.shown ? 0 : 1) << tc.what;
    EXPECT_EQ(f.shows(loc::UsageLoad()), tc.shown ? 1 : 0) << tc.what << ": a load that is no number";
    EXPECT_EQ(f.shows(loc::UsageMemory()), 1) << tc.what;
  }
  // The agent line's CPU figure, the same way.
  for (const auto& tc : cases) {
    client::Agent ag;
    ag.Session = "w";
    ag.Window = "p0";
    agentLine l(ag);
    panesView(l.f, 1, [&](int) { return tc.v; });
    l.f.frame(0ms);
    ui::node* line = l.f.labelled("agent line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(l.f.shows(loc::UsageCPU(), line), 1) << tc.what;
    int figures = 0;
    for (const std::string& t : l.f.texts(line)) {
      EXPECT_FALSE(!t.empty() && t.front() == '-') << tc.what << ": " << t;
      if (t.size() > 100 && t.back() == '%') figures++;
    }
    EXPECT_EQ(figures, tc.shown ? 1 : 0) << tc.what;
  }
}

// Only a parse that succeeds counts as a share: out of range, not a number and infinities do
// not; what is shown is the whole part, for any finite share.
TEST(UsageAgentLine, ContextSharesThatDoNotParse) {
  const std::vector<std::pair<std::string, std::optional<double>>> shares = {
      {"45%", 45},  {"1e2", 100}, {" 45.5 ", 45.5}, {"-3", -3},     {"1e-400", 0},   {"1e400", std::nullopt},
      {"-1e400", std::nullopt}, {"nan", std::nullopt}, {"NaN%", std::nullopt}, {"inf", std::nullopt},
      {"-Infinity", std::nullopt}, {"45 %", std::nullopt}, {"", std::nullopt}, {"%", std::nullopt}};
  for (const auto& [text, want] : shares) EXPECT_EQ(metaPercent(base::json::Value(text)), want) << text;
  const std::vector<std::pair<double, std::string>> figures = {
      {79.9, "79%"}, {-0.5, "0%"}, {1e20, "100000000000000000000%"}, {-2.7, "-2%"}};
  for (const auto& [share, want] : figures) EXPECT_EQ(usagePercentText(share), want) << share;

  client::Agent ag;
  ag.Host = "box";
  ag.Meta["context"] = base::json::Value("1e400");
  agentLine l(ag);
  l.f.frame(0ms);
  ui::node* line = l.f.labelled("agent line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->first, nullptr) << "no share, no cost: nothing built";
  EXPECT_EQ(l.f.shows("-9223372036854775808%", line), 0);
}

}  // namespace
}  // namespace dravo::app

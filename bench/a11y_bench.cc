// Accessibility on the desktop backend under a private Xvfb with its own accessibility bus:
// an update of a 2,000-node tree in which one node changed, against dropping the 2,000 objects
// and making them anew (make_us counts the making alone); and an AT-SPI client walking that
// tree against walking a GTK window of 2,000 labels.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "base/testutil/child.h"
#include "bench/report.h"
#include "vexa/internal/linux/a11yatk.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

// Counts the list itself, so the tree has 1,999 rows and the GTK window gets as many labels.
constexpr int Nodes = 2000;

// Sets up the test desktop in a fixed order: the X server, its variables copied into this process,
// the accessibility bus launcher, and last the GTK display. A failure at a step leaves ok false,
// and both benchmarks then skip with an error.
struct display {
  gtkb::testing::xServer x;
  base::testutil::Child launcher;
  bool ok = false;
  display() {
    if (!x.start(false)) return;
    ::unsetenv("NO_AT_BRIDGE");
    std::vector<std::string> env;
    for (const auto& e : x.env()) {
      // NO_AT_BRIDGE turns off GTK's accessibility bridge, so it must not come back with the
      // server's variables after being unset above.
      if (e.rfind("NO_AT_BRIDGE=", 0) == 0) continue;
      // Splits at the first "=", so a value that contains one stays whole.
      auto eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      env.push_back(e);
    }
    if (!launcher.Start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"})) return;
    // Starting the launcher does not mean the bus is ready, so its address is asked for until an
    // answer comes, for up to a minute.
    bool bus = base::testutil::Eventually(
        [&] {
          base::ProcessSpec spec;
          spec.argv = {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.a11y.Bus.GetAddress"};
          auto r = base::RunProcess(spec);
          return r && r->Success();
        },
        std::chrono::seconds(60));
    // The display is opened only once the bus has answered, with the environment already in place.
    ok = bus && gtkb::OpenDisplay();
  }
};

display& screen() {
  // Made on first use and shared by both benchmarks, so the servers start once per process.
  static display d;
  return d;
}

// A list of 1,999 rows.
platform::AccessTree bigTree() {
  platform::AccessTree t;
  platform::AccessNode list;
  list.ID = 1;
  list.Role = gtkb::acc::list;
  list.Label = "Files";
  list.Bounds = {0, 0, 400, 300};
  t.Nodes.push_back(list);
  for (int i = 1; i < Nodes; i++) {
    platform::AccessNode row;
    // IDs run from 2 to 2000, after the list's own 1, so they stay unique.
    row.ID = uint64_t(i) + 1;
    row.Parent = 0;
    row.Role = gtkb::acc::listItem;
    row.Label = "row " + std::to_string(i);
    row.States = gtkb::acc::selectable | gtkb::acc::focusable;
    row.Actions = gtkb::acc::press | gtkb::acc::focus;
    // Row i starts at i * 20, so the last one is at 39,980, far below the list's height of 300:
    // most rows lie outside the visible part.
    row.Bounds = {0, double(i) * 20, 400, 20};
    t.Nodes.push_back(row);
  }
  return t;
}

// Stays open and accepts each event without acting on it, so the host adds next to nothing to the
// timings.
struct quietHost : gtkb::accessHost {
  bool closed() override { return false; }
  bool send(platform::SurfaceEvent&) override { return true; }
};

void BM_UpdateOneChangedAgainstRebuild(benchmark::State& state) {
  if (!screen().ok) {
    state.SkipWithError("no Xvfb display or accessibility bus");
    return;
  }
  GtkWidget* area = gtkb::newAccessibleArea();
  // A new widget has a floating reference and this one goes into no container, so it is claimed
  // here and released after the loop.
  g_object_ref_sink(area);
  quietHost host;
  auto t = bigTree();
  double update = 0, rebuild = 0, make = 0, same = 0;
  std::unique_ptr<gtkb::accessBridge> fresh;
  int k = 0;
  {
    // The block ends before the area is released, so neither bridge outlives the widget it was
    // given; fresh is reset for the same reason.
    gtkb::accessBridge kept(host, area);
    kept.mirror().accessRequested();
    // The first, full build happens outside the timed loop, so update_us does not include it.
    kept.update(t);
    for (auto _ : state) {
      t.Nodes[1000].Label = (k++ % 2) ? "row changed" : "row 1000";
      auto t0 = Clock::now();
      kept.update(t);
      update += std::chrono::duration<double>(Clock::now() - t0).count();

      t0 = Clock::now();
      // Passes the same tree again, which times an update that finds nothing to change.
      kept.update(t);
      same += std::chrono::duration<double>(Clock::now() - t0).count();

      // A rebuild drops the objects it had and makes them all again.
      t0 = Clock::now();
      // On the first pass fresh is still null, so that rebuild has nothing to drop.
      fresh.reset();
      auto t1 = Clock::now();
      fresh = std::make_unique<gtkb::accessBridge>(host, area);
      fresh->mirror().accessRequested();
      fresh->update(t);
      auto t2 = Clock::now();
      // Counted from t0, so it includes the dropping; make starts at t1 and leaves it out.
      rebuild += std::chrono::duration<double>(t2 - t0).count();
      make += std::chrono::duration<double>(t2 - t1).count();
    }
    fresh.reset();
  }
  g_object_unref(area);
  state.counters["update_us"] = update / double(state.iterations()) * 1e6;
  state.counters["unchanged_us"] = same / double(state.iterations()) * 1e6;
  state.counters["rebuild_us"] = rebuild / double(state.iterations()) * 1e6;
  state.counters["make_us"] = make / double(state.iterations()) * 1e6;
  // The goal is an update that takes at most a twentieth of a rebuild.
  bench::ReportRatio(state, update, rebuild, 1.0 / 20);
}

void BM_ATSPIWalkAgainstGTKLabels(benchmark::State& state) {
  if (!screen().ok) {
    state.SkipWithError("no Xvfb display or accessibility bus");
    return;
  }
  gtkb::testing::desk d;
  auto win = d.shown(0, 0, 400, 300);
  gtk_window_set_title(GTK_WINDOW(win.w->widget()), "content");
  auto* s = win.h->surface;
  auto tree = bigTree();
  bool asked = false;
  // Only notes the request here; the tree is sent later, from the settle callback.
  win.h->onEvent = [&](platform::SurfaceEvent& e) { asked = asked || e.Kind == 20; };

  GtkWidget* labels = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(labels), "labels");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The same texts as the tree's rows, so both walks read equal names.
  for (int i = 1; i < Nodes; i++) gtk_container_add(GTK_CONTAINER(box), gtk_label_new(("row " + std::to_string(i)).c_str()));
  // Scrolled, as a long list is: the window stays the content's size.
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroll), box);
  gtk_container_add(GTK_CONTAINER(labels), scroll);
  gtk_window_set_default_size(GTK_WINDOW(labels), 400, 300);
  gtk_widget_show_all(labels);

  for (auto _ : state) {
    // The walker writes its results to descriptor 3, the write end of this pipe, and the loop
    // below collects them from the read end.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) break;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    base::testutil::ChildOptions o;
    o.fd3 = fds[1];
    o.keep_stderr = true;
    base::testutil::Child walker;
    walker.Start({"/usr/bin/python3", ATSPI_WALKER, std::to_string(::getpid())}, o);
    ::close(fds[1]);
    std::string got;
    bool sent = false;
    // The walker queries windows that live in this process, so they must be served while it runs.
    // The read end is non-blocking for that reason: a read that waited for output would hold up
    // the answers the walker itself is waiting for.
    d.settle(
        [&] {
          // Sends the tree once per pass, and only after a client has asked for it.
          if (asked && !sent) {
            s->UpdateAccessibility(tree);
            sent = true;
          }
          char buf[256];
          ssize_t r;
          while ((r = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(r));
          return !walker.Running();
        },
        std::chrono::seconds(300));
    ::close(fds[0]);
    std::istringstream in(got);
    std::string name;
    double secs = 0, content = 0, gtk = 0;
    int seen = 0;
    // Each record is a name, the seconds taken and the number of objects, so "content 0.5 2000"
    // sets content to 0.5 and content_objects to 2000. A name other than content is taken as the
    // GTK side.
    while (in >> name >> secs >> seen) {
      (name == "content" ? content : gtk) = secs;
      state.counters[name + "_objects"] = seen;
    }
    // Both times are needed: a missing one stays 0 and would make the ratio meaningless.
    if (content <= 0 || gtk <= 0) {
      state.SkipWithError("the walker reported nothing");
      break;
    }
    state.counters["content_ms"] = content * 1e3;
    state.counters["labels_ms"] = gtk * 1e3;
    bench::ReportRatio(state, content, gtk, 1.0);
  }
  gtk_widget_destroy(labels);
}

}  // namespace

BENCHMARK(BM_UpdateOneChangedAgainstRebuild)->Unit(benchmark::kMillisecond);
// The counters are assigned, not summed, so with more iterations only the last walk would show.
BENCHMARK(BM_ATSPIWalkAgainstGTKLabels)->Iterations(1)->Unit(benchmark::kMillisecond);

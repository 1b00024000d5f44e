#pragma once

// Helpers of the service scenarios: the backend with handlers that record what the services
// report, and other programs (xclip, xdotool) run while the loop keeps turning, so that this
// process can answer them meanwhile.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/xserver_test.h"

extern char** environ;

namespace vexa::gtkb::testing {

struct ran {
  int code = -1;
  std::string out;
};

// The application handler of the service scenarios: also menu and notification clicks and
// network changes.
class serviceApp : public recordingApp {
 public:
  std::vector<int64_t> clicks;
  std::vector<std::string> notificationClicks;
  void MenuItemClicked(int64_t id) override { clicks.push_back(id); }
  void NotificationClicked(const std::string& id) override { notificationClicks.push_back(id); }
  std::vector<platform::NetworkStatus> network;
  void NetworkChanged(platform::NetworkStatus st) override { network.push_back(st); }
};

// A PNG of w by h pixels of one colour.
inline std::string png(int w, int h) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(p, 0x336699ff);
  auto out = pngOf(p);
  g_object_unref(p);
  return out.value_or("");
}

// A window handler that answers the edit-command query (kind 16) as told.
class commandWindow : public recordingWindow {
 public:
  bool enabled = true;
  bool SurfaceEvent(platform::SurfaceEvent& ev) override {
    bool base = recordingWindow::SurfaceEvent(ev);
    return ev.Kind == 16 ? enabled : base;
  }
};

// The backend on the test display with the service scenarios' handlers.
class serviceDesk {
 public:
  serviceApp app;
  std::unique_ptr<Backend> b;

  serviceDesk() {
    if (!OpenDisplay()) {
      ADD_FAILURE() << "the test display did not open";
      return;
    }
    b = std::make_unique<Backend>();
    EXPECT_TRUE(b->Init(&app, {"test", "regular"}));
  }
  struct opened {
    std::shared_ptr<window> w;
    std::shared_ptr<commandWindow> h;
  };
  // A shown surface window with the keyboard.
  opened shown(int x, int y, int width, int height, std::shared_ptr<commandWindow> h = nullptr) {
    platform::WindowOptions o;
    o.Title = "services";
    o.X = x;
    o.Y = y;
    o.Width = width;
    o.Height = height;
    o.UseContentSize = true;
    o.Surface = true;
    if (!h) h = std::make_shared<commandWindow>();
    auto made = b->NewWindow(o, h);
    EXPECT_TRUE(made.has_value());
    auto w = std::dynamic_pointer_cast<window>(*made);
    h->surface = w->Surface();
    w->Show();
    h->surface->RequestFrame();
    EXPECT_TRUE(settle([&] { return w->onScreen() && !h->frames.empty(); })) << "the window did not show";
    return {w, h};
  }
  bool settle(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
      if (std::chrono::steady_clock::now() > until) return false;
      loop_.step(std::chrono::milliseconds(10));
    }
    return true;
  }
  void idle(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) loop_.step(std::chrono::milliseconds(10));
  }

 private:
  runLoop loop_;
};

// Runs argv with standard input from the file `input` (none: nothing), turning the loop until
// it exits; its standard output is the answer.
template <class D>
ran pumpRun(D& d, const std::string& scratch, const std::vector<std::string>& argv,
                   const std::string& input = {}) {
  static int n = 0;
  std::string outPath = scratch + "/out-" + std::to_string(++n);
  int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  posix_spawn_file_actions_adddup2(&fa, null, 2);
  std::vector<char*> av;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in);
  ::close(out);
  ::close(null);
  ran r;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return r;
  }
  int st = 0;
  bool done = d.settle([&] { return ::waitpid(pid, &st, WNOHANG) == pid; }, std::chrono::seconds(30));
  if (!done) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
    ADD_FAILURE() << argv[0] << " did not finish";
    return r;
  }
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = base::ReadFile(outPath).value_or("");
  return r;
}

// xclip on the CLIPBOARD selection.
template <class D>
ran xclipOut(D& d, const std::string& scratch, const std::string& target) {
  return pumpRun(d, scratch, {"xclip", "-selection", "clipboard", "-o", "-t", target});
}
template <class D>
ran xclipIn(D& d, const std::string& scratch, const std::string& target, const std::string& bytes) {
  static int n = 0;
  std::string in = scratch + "/in-" + std::to_string(++n);
  EXPECT_TRUE(base::WriteFile(in, bytes));
  return pumpRun(d, scratch, {"xclip", "-selection", "clipboard", "-i", "-t", target, in});
}

// Runs a scenario on a display of its own that also finds applications in its own data
// folder, so that what it writes (autostart entries, the trash, applications) stays in the
// test's folder and is read back from there.
inline void runInHome(const std::string& scenario) { runOnDisplay(scenario, false, true); }

}  // namespace vexa::gtkb::testing

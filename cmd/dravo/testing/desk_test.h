#pragma once

// What the scenarios of the app on an X server of the test's own share: running the desktop's
// tools, waiting on other processes, the window of this process, the stand-in daemon's verb
// log, folders of the test's own, the running app handed to the test, the main window's
// automation tree and its pixels as the X server has them.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/client/client.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/mainloop.h"

extern char** environ;

namespace dravo::app::desk {

using namespace std::chrono_literals;
using nlohmann::json;

struct ran {
  bool ok = false;
  std::string out;
};

// A program to its end within 30 s; its standard output.
inline ran run(std::vector<std::string> argv, std::optional<std::vector<std::string>> env = std::nullopt) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  if (env) spec.env = std::move(env);
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
  auto r = base::RunProcess(spec);
  return {r && r->Success(), r ? r->stdout_data : std::string()};
}

// The desktop's answers come from other processes (the X server, the window manager, the
// daemon): each is polled until it holds, for long enough that a loaded machine gets there.
inline bool waitFor(const std::function<bool()>& cond) { return base::testutil::Eventually(cond, 60s); }

// The first window of this process that is shown.
inline std::string ourWindow() {
  std::string id;
  waitFor([&] {
    auto r = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(::getpid())});
    id = r.out.substr(0, r.out.find('\n'));
    return !id.empty();
  });
  return id;
}

// The verbs in the stand-in's verb log, in order.
inline std::vector<std::string> verbs(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(j.value("verb", ""));
  }
  return out;
}

// The arguments of the stand-in's verb log lines of that verb, in order ({} for a line
// without any).
inline std::vector<json> verbArgs(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j.value("args", json::object()));
  }
  return out;
}

// The environment of a run of the app: folders of the test's own.
struct folders {
  folders() : env({"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "DRAVO_HOME", "DRAVO_CONFIG",
                   "DRAVO_KELVO", "KELVO_SOCKET", "KELVO_SERVER", "KELVO_STANDIN_VERB_LOG", "SHELL", "PS1"}) {
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    env.Set("XDG_STATE_HOME", tmp.path() + "/state");
    env.Set("XDG_CONFIG_DIRS", tmp.path() + "/etc");
    env.Set("SHELL", "/bin/sh");
    env.Set("PS1", "$ ");
    env.Unset("DRAVO_HOME");
    env.Unset("DRAVO_CONFIG");
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    std::filesystem::create_directories(tmp.path() + "/home");
  }
  std::string socket() const { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelvo/kelvo.sock"; }
  // This process's environment, for the programs the test starts.
  static std::vector<std::string> now() {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
    return out;
  }
  ~folders() {
    base::ProcessSpec spec;
    spec.argv = {KELVO_BIN, "kill-server"};
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
    (void)base::RunProcess(spec);
  }
  base::testutil::TempDir tmp{"dravo-desk"};
  base::testutil::ScopedEnv env;
};

// A recorder that hands the running app to the test once the ready work is done.
struct foothold : testing::recorder {
  std::function<void(App&)> body;
  // The recorder as the app's seam, handing it over when ready.
  static void wire(appDeps& d, std::unique_ptr<foothold> rec) {
    d.ready = [r = rec.get()](App& a) {
      if (r->body) std::exchange(r->body, nullptr)(a);
    };
    d.later = std::move(rec);
  }
};

// The automation view of the main window, once its content is attached.
inline std::atomic<vexa::surface::Automated*> automated{nullptr};

// Whether a node of the automation tree of the window v shows (the main window's by default)
// shows the text.
inline bool shows(const std::string& text, vexa::surface::Automated* v = automated.load()) {
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos || n.Value.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

// Whether the keyboard of the window v shows (the main window's by default) is in the node
// labelled label.
inline bool focusedOn(const std::string& label, vexa::surface::Automated* v = automated.load()) {
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    const auto tree = v->AutomationTree().first;
    for (const auto& n : tree.Nodes) {
      if (n.Label == label && n.ID == tree.Focus) return true;
    }
    return false;
  });
}

// Whether a shown pop-up menu of this process has an item whose label holds the text: the
// toolkit's menus are windows of their own, outside the main window's automation tree.
inline bool menuShows(const std::string& text) {
  return vexa::onMainValue<bool>([&] {
    bool found = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr && !found; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
      GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w));
      if (menu == nullptr || !GTK_IS_MENU(menu)) continue;
      GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
      for (GList* i = items; i != nullptr && !found; i = i->next) {
        if (!GTK_IS_MENU_ITEM(i->data)) continue;
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(i->data));
        if (label != nullptr && GTK_IS_LABEL(label)) {
          found = std::string(gtk_label_get_text(GTK_LABEL(label))).find(text) != std::string::npos;
        }
      }
      g_list_free(items);
    }
    g_list_free(tops);
    return found;
  });
}

// The bounds of the first node of the main window's automation tree with that label; none
// (zero width) when there is none.
inline vexa::platform::RectF boundsOf(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label) return n.Bounds;
    }
    return vexa::platform::RectF{};
  });
}

// The bounds of every node of the main window's automation tree with that label, in tree
// order.
inline std::vector<vexa::platform::RectF> allBounds(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::vector<vexa::platform::RectF>>([&] {
    std::vector<vexa::platform::RectF> out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label) out.push_back(n.Bounds);
    }
    return out;
  });
}

// The window's pixels as the X server has them: red, green, blue rows.
struct shot {
  int w = 0, h = 0;
  std::string rgb;
  std::array<uint8_t, 3> at(int x, int y) const {
    size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    if (i + 2 >= rgb.size()) return {0, 0, 0};
    return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
  }
};
inline shot capture(const std::string& window, int w, int h) {
  shot s;
  auto r = run({"import", "-window", window, "-depth", "8", "rgb:-"});
  if (!r.ok || r.out.size() != size_t(w) * size_t(h) * 3) return s;
  s.w = w;
  s.h = h;
  s.rgb = std::move(r.out);
  return s;
}

// A click of the pointer at a point of the window.
inline bool clickAt(const std::string& window, double x, double y) {
  return run({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(int(x)), std::to_string(int(y)),
              "click", "1"})
      .ok;
}

// The window manager's state words of the window.
inline std::string wmState(const std::string& window) { return run({"xprop", "-id", window, "_NET_WM_STATE"}).out; }

// The app in this process on the stand-in daemon, with folders of the test's own and the
// daemon's verb log.
struct appRun {
  appRun() {
    f.env.Set("DRAVO_CONFIG", f.tmp.path() + "/config");
    f.env.Set("KELVO_STANDIN_VERB_LOG", log);
    client::StartDaemon() = [] { return ensureDaemon(KELVO_BIN); };
    vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) { automated = &v; };
    vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  }
  // Runs the app with rec as its seam (and the rest of d); body runs on a thread of its own
  // once the ready work is done. The exit status.
  int runWith(std::function<void(App&)> body, std::unique_ptr<foothold> rec = std::make_unique<foothold>(),
              appDeps d = {}) {
    rec->body = [this, body = std::move(body)](App& a) { driver = std::thread([&a, body] { body(a); }); };
    foothold::wire(d, std::move(rec));
    int rc = runApp(std::move(d));
    if (driver.joinable()) driver.join();
    return rc;
  }
  // The window at w by h as the frame sees it.
  std::string sized(App& a, int w = 1280, int h = 800) {
    std::string id = ourWindow();
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(run({"xdotool", "windowsize", "--sync", id, std::to_string(w), std::to_string(h)}).ok);
    EXPECT_TRUE(waitFor([&] {
      return vexa::onMainValue<bool>([&] { return a.winSeen == std::pair<float, float>(float(w), float(h)); });
    }));
    return id;
  }
  folders f;
  std::string log = f.tmp.path() + "/verbs.jsonl";
  std::thread driver;
};

}  // namespace dravo::app::desk

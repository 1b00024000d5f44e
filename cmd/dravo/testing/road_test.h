#pragma once

// The road of a person at the app on an X server of the test's own: openbox with no keys of
// its own, the app on the stand-in daemon with its test verbs and its app methods on record,
// keys typed through XTest, new sessions by Super+T, and what a pane's terminal and the
// daemon show.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/plugins/terminal/picture_test.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace dravo::app::road {

using namespace std::chrono_literals;
using namespace desk;
namespace sk = standin::kelvo::testing;
namespace vt = vexa::terminal;
using nlohmann::json;
using vexa::platform::RectF;

// The window manager of the display again, with no keys of its own: openbox's defaults take
// Super+D (show the desktop), which is the app's split.
struct quietWM {
  explicit quietWM(const std::string& dir) {
    const std::string rc = dir + "/openbox-rc.xml";
    EXPECT_TRUE(base::WriteFile(rc,
                                "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                "<keyboard></keyboard>\n<mouse><context name=\"Client\"><mousebind button=\"Left\" "
                                "action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>"
                                "</context></mouse>\n</openbox_config>\n"));
    auto check = [] { return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out; };
    const std::string before = check();
    EXPECT_TRUE(wm.Start({"openbox", "--replace", "--sm-disable", "--config-file", rc}));
    // Managing once the root names another supporting window.
    EXPECT_TRUE(waitFor([&] {
      std::string now = check();
      return now != before && now.find("window id") != std::string::npos;
    })) << before;
  }
  base::testutil::Child wm;
};

// The road's runs: the app on the stand-in daemon with its test verbs, the app methods it
// sends on record, and settings that ask before closing a running program and keep the
// cursor still (a blinking one would make the pixels flicker).
struct roadRun : appRun {
  roadRun() : wm(f.tmp.path()), more({"KELVO_E2E", "KELVO_E2E_TMP"}) {
    more.Set("KELVO_E2E", "1");
    more.Unset("KELVO_E2E_TMP");
    f.env.Set("DRAVO_KELVO", KELVO_BIN);
    EXPECT_TRUE(base::WriteFile(f.tmp.path() + "/config", "confirm-close = true\ncursor-style-blink = false\n"));
  }
  int go(std::function<void(App&)> body) {
    appDeps d;
    d.method = sent.through();
    return runWith(
        [body = std::move(body)](App& a) {
          // However the body ends, the app stops.
          struct ending {
            ~ending() {
              vexa::postMain([] { vexa::App().Quit(); });
            }
          } end;
          body(a);
        },
        std::make_unique<foothold>(), std::move(d));
  }
  // The daemon's verb log: how many requests of that verb, and the last one's arguments.
  int verbCount(const std::string& verb) {
    auto v = verbs(log);
    return static_cast<int>(std::count(v.begin(), v.end(), verb));
  }
  quietWM wm;
  base::testutil::ScopedEnv more;
  testing::methodLog sent;
};

// The machine made busy while it lives, as a build beside the road makes it, whatever the
// machine's size: every thread of this process (the app's included, and those it starts
// later) is held to one processor, shared with a few CPU-bound children, so that frames, key
// events and the terminals' writers all come late and in bursts.
struct busyMachine {
  explicit busyMachine(int hogs = 3) {
    if (::sched_getaffinity(0, sizeof(cpu_set_t), &was) != 0) return;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; c++) {
      if (CPU_ISSET(c, &was)) cpus.push_back(c);
    }
    if (cpus.empty()) return;
    // Roads run at once land on different processors.
    const int cpu = cpus[static_cast<size_t>(::getpid()) % cpus.size()];
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    held = pinAll(one);
    for (int i = 0; i < hogs; i++) {
      auto c = std::make_unique<base::testutil::Child>();
      if (c->Start({"taskset", "-c", std::to_string(cpu), "sh", "-c", "while :; do :; done"})) {
        children.push_back(std::move(c));
      }
    }
    EXPECT_TRUE(held && children.size() == static_cast<size_t>(hogs)) << "the machine is not made busy";
  }
  ~busyMachine() {
    children.clear();
    if (held) pinAll(was);
  }
  busyMachine(const busyMachine&) = delete;
  busyMachine& operator=(const busyMachine&) = delete;

  static bool pinAll(const cpu_set_t& set) {
    bool any = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      const pid_t tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
      any = ::sched_setaffinity(tid, sizeof(cpu_set_t), &set) == 0 || any;
    }
    return any;
  }

  cpu_set_t was{};
  bool held = false;
  std::vector<std::unique_ptr<base::testutil::Child>> children;
};

// The app's answer, asked on its thread.
template <class T>
inline T ask(const std::function<T()>& fn) {
  return vexa::onMainValue<T>(fn);
}

// The selected session's pane ids, in the session's order.
inline std::vector<std::string> panesShown(App& a) {
  return ask<std::vector<std::string>>([&] {
    std::vector<std::string> out;
    if (const proto::Session* s = a.sessionByID(a.selected)) {
      for (const auto& p : s->Panes) out.push_back(p.ID);
    }
    return out;
  });
}

// The terminal elements the window shows.
inline size_t terminalsShown() { return allBounds("Terminal").size(); }

// The pane's terminal once it has one.
inline std::shared_ptr<vt::Terminal> termOf(App& a, const std::string& pane) {
  return ask<std::shared_ptr<vt::Terminal>>([&] { return a.termFor(pane); });
}

// The pane's screen for a failure message.
inline std::string screenOf(App& a, const std::string& pane) {
  auto t = termOf(a, pane);
  return t ? t->Text() : "no terminal";
}

// The card of a pane as the last layout placed it; zero width when it has none.
inline vexa::ui::Rect cardOf(App& a, const std::string& pane) {
  return ask<vexa::ui::Rect>([&] {
    auto it = a.cardBox.find(pane);
    return it == a.cardBox.end() ? vexa::ui::Rect{} : it->second;
  });
}

// Types keys into the window through XTest.
inline bool press(const std::string& window, const std::string& keys) {
  return run({"xdotool", "windowactivate", "--sync", window}).ok && run({"xdotool", "key", keys}).ok;
}
// Runs xdotool's commands (chained, as "key ctrl+b type ls") at the window at once.
inline bool xdo(const std::string& window, std::vector<std::string> cmds) {
  if (!run({"xdotool", "windowactivate", "--sync", window}).ok) return false;
  cmds.insert(cmds.begin(), "xdotool");
  return run(cmds).ok;
}
inline bool typeLine(const std::string& window, const std::string& text) {
  return run({"xdotool", "windowactivate", "--sync", window}).ok &&
         run({"xdotool", "type", "--delay", "20", text}).ok && run({"xdotool", "key", "Return"}).ok;
}

inline RectF terminalOf(App& a, const std::string& pane);

// A click into the pane's terminal; whether its terminal then has the keyboard. A click read
// off a card still sliding in after a session switch can land beside it: as a person would,
// the road looks where the terminal is now and clicks again. across is where along the
// terminal's width the click lands (short of the viewer card drawn over its right part).
inline bool focusByClick(App& a, const std::string& window, const std::string& pane, float across = 0.5f) {
  for (int i = 0; i < 3; i++) {
    RectF at;
    if (!waitFor([&] { return (at = terminalOf(a, pane)).W > 0; })) return false;
    if (!clickAt(window, at.X + at.W * across, at.Y + at.H / 2)) return false;
    if (base::testutil::Eventually([&] { return ask<std::string>([&] { return a.focusNow; }) == pane; }, 20s)) {
      return true;
    }
  }
  return false;
}

// Whether the shell waits at its prompt: "$ ", or "# " where the login profile gives root
// its own.
inline bool prompts(const std::string& text) {
  size_t end = text.find_last_not_of(" \r\n");
  return end != std::string::npos && (text[end] == '$' || text[end] == '#');
}

// A new session by Super+T: its id once it is selected with one pane whose terminal shows the
// shell's prompt.
inline std::string newSession(App& a, roadRun& r, const std::string& window) {
  const int before = r.sent.count("create ");
  // A key typed while the window manager is still handing the window the focus can go
  // nowhere on a loaded machine: the key is typed again while no session was asked for.
  bool asked = false;
  for (int i = 0; i < 4 && !asked; i++) {
    EXPECT_TRUE(press(window, "super+t"));
    asked = base::testutil::Eventually([&] { return r.sent.count("create ") > before; }, 15s);
  }
  EXPECT_TRUE(asked) << ::testing::PrintToString(r.sent.sent());
  std::string pane, seen;
  const bool prompted = waitFor([&] {
    auto ps = panesShown(a);
    auto t = ps.size() == 1 ? termOf(a, ps[0]) : nullptr;
    seen = std::to_string(ps.size()) + " panes, " + (t ? "a terminal: " + t->Text() : "no terminal") + ", " +
           ask<std::string>([&] {
             auto it = ps.empty() ? a.terms.end() : a.terms.find(ps[0]);
             return it == a.terms.end() ? std::string("no entry") : "entry error: " + it->second->err;
           });
    if (!t || !prompts(t->Text())) return false;
    pane = ps[0];
    return true;
  });
  EXPECT_TRUE(prompted) << "no prompt in the new session's pane: " << seen;
  if (!prompted) return {};
  // The person clicks into the terminal to type there.
  EXPECT_TRUE(focusByClick(a, window, pane));
  return ask<std::string>([&] { return a.selected; });
}

// The pane's terminal element: the terminal node of the automation tree inside its card.
inline RectF terminalOf(App& a, const std::string& pane) {
  vexa::ui::Rect card = cardOf(a, pane);
  for (const RectF& r : allBounds("Terminal")) {
    if (r.X >= card.X - 0.5f && r.Y >= card.Y - 0.5f && r.X + r.W <= card.X + card.W + 0.5f &&
        r.Y + r.H <= card.Y + card.H + 0.5f && r.W > 0) {
      return r;
    }
  }
  return {};
}

// The text of a screen row without its trailing blanks.
inline std::string rowText(const vt::screenRows& s, size_t y) {
  std::string out;
  for (char32_t cp : s.rows[y]) out += cp == 0 || cp > 0x7e ? ' ' : static_cast<char>(cp);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The first row of the pane's screen that starts with prefix (and is not the typed command).
inline std::string rowStarting(App& a, const std::string& pane, const std::string& prefix) {
  auto t = termOf(a, pane);
  if (!t) return {};
  vt::screenRows s = vt::screenOf(*t);
  for (size_t y = 0; y < s.rows.size(); ++y) {
    std::string row = rowText(s, y);
    if (row.starts_with(prefix)) return row;
  }
  return {};
}

// One row of a picture.
inline std::vector<std::string> rowsOf(const std::string& picture) {
  std::vector<std::string> out;
  std::string row;
  for (char c : picture) {
    if (c == '\n') {
      out.push_back(row);
      row.clear();
    } else {
      row += c;
    }
  }
  return out;
}

// Whether the X server's pixels of the pane's terminal show what its emulator holds, row by
// row: a glyph cell inked, a blank cell in the background. The cursor's row is left out.
// Fills why with both pictures when they differ.
inline bool pixelsShowScreen(App& a, const std::string& window, const std::string& pane, std::string& why) {
  auto t = termOf(a, pane);
  if (!t) return false;
  RectF at = terminalOf(a, pane);
  if (at.W <= 0) return false;
  struct geometry {
    int cols = 0, rows = 0, cellW = 0, cellH = 0, ox = 0, oy = 0;
    float scale = 0;
  };
  geometry g = ask<geometry>([&] {
    vt::view* v = vt::view::of(*t);
    return v == nullptr ? geometry{} : geometry{v->cols, v->rows, v->cellW, v->cellH, v->ox, v->oy, v->scale};
  });
  if (g.cellW <= 0 || g.scale != 1) return false;
  auto [ww, wh] = ask<std::pair<float, float>>([&] { return a.winSeen; });
  shot s = capture(window, static_cast<int>(ww), static_cast<int>(wh));
  if (s.w == 0) return false;
  // The element's pixels, four bytes each, as the picture reads them.
  const int x0 = static_cast<int>(at.X + 0.5f), y0 = static_cast<int>(at.Y + 0.5f);
  const int w = std::min(static_cast<int>(at.W), s.w - x0), h = std::min(static_cast<int>(at.H), s.h - y0);
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto c = s.at(x0 + x, y0 + y);
      uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  // The picture takes its first pixel for the background; the element's corner may be an
  // edge of the card, so it gets the region's most common colour.
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i + 3 < px.size(); i += 4) ++counts[uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]];
  uint32_t ground = std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) { return l.second < r.second; })->first;
  px[0] = uint8_t(ground >> 16);
  px[1] = uint8_t(ground >> 8);
  px[2] = uint8_t(ground);
  vt::screenRows screen = vt::screenOf(*t);
  vt::view* v = vt::view::of(*t);
  if (v == nullptr) return false;
  // The pictures read only the geometry, which was copied on the app's thread.
  vt::view& geo = *v;
  std::string want = ask<std::string>([&] { return vt::wantedPicture(screen, geo); });
  std::string drawn = ask<std::string>([&] { return vt::drawnPicture(px.data(), w, h, geo); });
  auto wr = rowsOf(want), dr = rowsOf(drawn);
  why = "the emulator's screen:\n" + want + "the X server's pixels:\n" + drawn + t->Text();
  if (wr.size() != dr.size() || wr.empty()) return false;
  for (size_t y = 0; y < wr.size(); ++y) {
    if (static_cast<int>(y) == screen.cursorY) continue;
    if (wr[y] != dr[y]) return false;
  }
  return true;
}

// The daemon's row of a pane, looked for in every session it has.
inline json paneRow(const std::string& socket, const std::string& pane) {
  sk::Client cl(socket);
  if (!cl.Hello().contains("result")) return json::object();
  json listed = cl.Call("list-sessions");
  if (!listed.contains("result") || !listed["result"]["sessions"].is_array()) return listed;
  for (const auto& s : listed["result"]["sessions"]) {
    json r = cl.Call("list-windows", {{"session", s.value("name", "")}});
    if (!r.contains("result") || !r["result"]["windows"].is_array()) continue;
    for (const auto& w : r["result"]["windows"]) {
      if (w.is_object() && w.value("window_id", "") == pane) return w;
    }
  }
  return listed;
}

// The bounds of the smallest shown node of the automation tree whose label or value is the
// text (whole, or holding it when part is set): the row rather than the list around it.
inline RectF nodeBounds(const std::string& text, bool part) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<RectF>([&] {
    RectF best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      const bool hit = part ? n.Value.find(text) != std::string::npos : n.Label == text || n.Value == text;
      if (hit && n.Bounds.W > 0 && n.Bounds.H > 0 && (best.W == 0 || n.Bounds.W * n.Bounds.H < best.W * best.H)) {
        best = n.Bounds;
      }
    }
    return best;
  });
}

// A file's row in the Files tab: the tree's list is one node named by its rows' names (with
// every one of along among them), each row 26 points high; zero width when none is shown.
inline RectF fileRow(const std::string& name, const std::vector<std::string>& along = {}) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Bounds.W <= 0) continue;
      if (std::any_of(along.begin(), along.end(), [&](const std::string& o) { return n.Label.find(o) == std::string::npos; })) {
        continue;
      }
      std::istringstream words(n.Label);
      int i = 0;
      for (std::string w; words >> w; i++) {
        if (w == name) return RectF{n.Bounds.X, n.Bounds.Y + 26.0 * i, n.Bounds.W, 26};
      }
    }
    return RectF{};
  });
}

// Whether the session's pane stands in the folder, as the daemon last reported it.
inline bool paneStandsIn(App& a, const std::string& session, const std::string& pane, const std::string& dir) {
  return ask<bool>([&] {
    const proto::Session* s = a.sessionByID(session);
    const proto::Pane* p = s != nullptr ? s->PaneByID(pane) : nullptr;
    return p != nullptr && (p->Dir == dir || p->ProcessDir == dir);
  });
}

// What the clipboard holds for that target, as another X client reads it (xclip).
inline std::string clipboard(const std::string& target) {
  return run({"xclip", "-selection", "clipboard", "-t", target, "-o"}).out;
}

// The labels of the main window's nodes that hold the text, in brackets: for a failure's
// message, or empty when none does.
inline std::string labelsWith(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::string>([&] {
    std::string out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos) out += "[" + n.Label + "] ";
    }
    return out;
  });
}

// A click in the middle of a node's bounds.
inline bool clickOn(const std::string& window, const RectF& b) {
  return b.W > 0 && clickAt(window, b.X + b.W / 2, b.Y + b.H / 2);
}

// The params of the last app method of that name, parsed.
inline json lastSent(roadRun& r, const std::string& method) {
  json out;
  for (const auto& line : r.sent.sent()) {
    if (line.starts_with(method + " ")) out = json::parse(line.substr(method.size() + 1), nullptr, false);
  }
  return out;
}

// The prompts the stand-in daemon holds for the pane's agent: their previews, oldest first.
inline std::vector<std::string> queuedFor(roadRun& r, const std::string& session, const std::string& pane) {
  sk::Client cl(r.f.socket());
  std::vector<std::string> out;
  if (!cl.Hello().contains("result")) return out;
  json got = cl.Call("list-queued", {{"session", session}, {"window", pane}});
  if (!got.contains("result")) return out;
  for (const auto& e : got["result"]["entries"]) out.push_back(e.value("preview", ""));
  return out;
}

}  // namespace dravo::app::road

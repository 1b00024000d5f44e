#pragma once

// The right side in a test: an app whose local client answers the file methods itself, a
// session whose one pane stands in a temporary folder, and helpers that walk the files panel.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/git/git.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app::testing {

// Files to be written back as they were but for an edit: texts that are not UTF-8, and line
// ends of both kinds. "X" goes in at offset at of the text as the editor holds it (without
// CR); want is the file after that.
struct legacyFile {
  std::string name, file;
  int64_t at = 0;
  std::string want;
};
inline std::vector<legacyFile> legacyFiles() {
  return {
      {"latin1.txt", "caf\xE9 na\xEFve\n\xE0 bient\xF4t\n", 4, "caf\xE9X na\xEFve\n\xE0 bient\xF4t\n"},
      {"lone-ff.txt", "ab\xFF" "cd\n", 3, "ab\xFFX" "cd\n"},
      {"mixed.txt", "one\r\ntwo\nthree\r\nfour\n", 4, "one\r\nXtwo\nthree\r\nfour\n"},
      {"both.txt", "d\xE9j\xE0\r\nvu\n\xE9t\xE9\r\n", 7, "d\xE9j\xE0\r\nvuX\n\xE9t\xE9\r\n"},
  };
}

inline appDeps throughLog(methodLog& log) {
  appDeps d;
  d.method = log.through();
  return d;
}

// The app's whole view in a test window; each frame moves the window's clock and the scene's
// on by 16 ms.
struct sideWindow {
  explicit sideWindow(scene& sc) : s(sc), win([this](vexa::ui::Context& c) { s.a->view(c); }, 1400, 800) {}
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    s.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  // Frames until ok holds.
  bool until(const std::function<bool()>& ok) {
    return s.until([&] {
      frame();
      return ok();
    });
  }
  scene& s;
  vexa::ui::testing::window win;
};

struct sideScene {
  sideScene() : s(throughLog(log)) {
    root = s.tmp.path() + "/work";
    std::filesystem::create_directories(root);
    s.a->local()->cl = daemon.client();
    proto::Session se;
    se.ID = "s1";
    proto::Pane p;
    p.ID = "p1";
    p.Dir = root;
    se.Panes = {p};
    se.Focus = "p1";
    s.a->st.Sessions = {se};
    s.a->selected = "s1";
    s.a->loaded = true;
  }

  const proto::Session& session() { return *s.a->sessionByID("s1"); }

  void write(const std::string& rel, const std::string& text) {
    const std::filesystem::path p = root + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) {
    std::ifstream in(root + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  App::filesWalk walk() { return s.a->filesRows(session(), false); }
  // Walks until the rows' relative paths are want and no listing is in flight.
  bool rowsSettle(const std::vector<std::string>& want) {
    return s.until([&] {
      auto w = walk();
      for (const auto& [k, l] : s.a->side.files.dirs) {
        if (l && l->busy) return false;
      }
      std::vector<std::string> got;
      for (const auto& r : w.rows) got.push_back(r.rel);
      return got == want;
    });
  }
  // A file view of the session on rel, loading.
  fileViewPtr open(const std::string& rel) {
    auto fv = std::make_shared<fileView>();
    fv->pane = "p1";
    fv->path = root + "/" + rel;
    fv->rel = rel;
    s.a->openView(session(), "files", fv);
    s.a->refreshFile(session(), fv);
    return fv;
  }

  quietDaemon daemon;
  methodLog log;
  scene s;
  std::string root;
};

}  // namespace dravo::app::testing

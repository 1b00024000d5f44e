// The action dispatcher: what a menu click, a palette row, a leader-key action or a start
// card finally runs, by action id.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/xdg.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/board.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// What an action works on: its arguments and a copy of the selected session, so that an
// action that changes the state does not pull the session from under the next step.
struct actionCtx {
  // Borrowed from the caller of App::run, so it is good only while the handler runs; work that
  // outlives the call needs its own copy.
  const std::map<std::string, std::string>& args;
  // Null when no session is selected. Otherwise it points at a local of App::run and is a
  // snapshot: changes the handler makes to the app's state do not show in it.
  const proto::Session* s;

  // A missing argument and an empty one read the same, so session.new with dir set to "" goes on
  // to the project road.
  std::string arg(const std::string& name) const {
    auto it = args.find(name);
    return it == args.end() ? std::string() : it->second;
  }
};

using handler = std::function<void(App&, const actionCtx&)>;

// A new session on the selected session's machine, else this one, in a given folder.
void createIn(App& a, const std::string& dir) {
  // The host is looked up from the selection at the time of the call. session.newHome asks the
  // same question to choose its folder, "~" for a remote host and this machine's home otherwise,
  // so folder and host belong together.
  hostPtr h = a.hostOf(a.selected);
  client::CreateParams p;
  p.Dir = dir;
  a.create(h, std::move(p), "");
}

// An action that needs the selected session.
handler withSession(std::function<void(App&, const proto::Session&)> fn) {
  // Without a session the action silently does nothing. An action that needs a fallback takes the
  // context itself, as splitOrNew does.
  return [fn = std::move(fn)](App& a, const actionCtx& c) {
    if (c.s != nullptr) fn(a, *c.s);
  };
}

// Builds a handler that sends one layout operation. A mode travels in the parameters through fill:
// arrangeOp("snap", "left") sends op "snap" with Mode "left", while arrangeOp("rotate") passes an
// empty fill to arrange.
handler arrangeOp(std::string op, std::string mode = "") {
  return withSession([op = std::move(op), mode = std::move(mode)](App& a, const proto::Session& s) {
    std::function<void(proto::ArrangeParams&)> fill;
    // Captured by copy, so that fill owns its string and does not depend on the handler's.
    if (!mode.empty()) fill = [mode](proto::ArrangeParams& p) { p.Mode = mode; };
    a.arrange(s, op, fill);
  });
}

// A split of the selected session's focused pane; without a session, a new session.
handler splitOrNew(std::string direction) {
  return [direction = std::move(direction)](App& a, const actionCtx& c) {
    if (c.s == nullptr) {
      // The arguments go along, so a dir or project given to the split decides where the new
      // session starts.
      a.run("session.new", c.args);
      return;
    }
    a.splitPane(*c.s, "", direction);
  };
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid and no handler is destroyed at exit. Handlers get the App as a parameter and must not
// capture one.
const std::map<std::string, handler, std::less<>>& table() {
  static const auto* t = [] {
    // Ids must be distinct across this list and the loops below: the loops assign, so a repeated
    // id there would replace the handler listed here.
    auto* m = new std::map<std::string, handler, std::less<>>{
        {"settings.open", [](App& a, const actionCtx&) { a.openSettings(""); }},
        {"cli.install", [](App& a, const actionCtx&) { a.installCLI(); }},
        {"app.quitAll", [](App& a, const actionCtx&) { a.quitAndEnd(); }},
        {"session.new",
         [](App& a, const actionCtx& c) {
           // A folder wins over a project when both are given.
           if (std::string dir = c.arg("dir"); !dir.empty()) {
             createIn(a, dir);
             return;
           }
           a.newSession(c.arg("project"));
         }},
        {"session.newHome",
         [](App& a, const actionCtx&) { createIn(a, a.hostOf(a.selected)->remote() ? "~" : base::xdg::Home()); }},
        {"session.newWorktree", [](App& a, const actionCtx&) { a.newWorktreeSession(); }},
        {"project.open", [](App& a, const actionCtx&) { a.openProject(); }},
        {"host.add", [](App& a, const actionCtx&) { a.openSettings("hosts"); }},
        {"palette.open", [](App& a, const actionCtx&) { a.openPalette(); }},
        {"conversation.resume", [](App& a, const actionCtx&) { a.openConversations(); }},
        {"session.attention", [](App& a, const actionCtx&) { a.jumpToAttention(); }},
        {"agents.toggle", [](App& a, const actionCtx&) { a.toggleCockpit(); }},
        {"agents.new",
         [](App& a, const actionCtx&) {
           if (const TaskRow* t = a.boardSelected()) {
             // Copies: the sheet's opening may touch the board.
             const std::string session = t->Session, id = t->ID, title = t->Title;
             a.newAgentFor(session, id, title);
           } else {
             a.newAgent();
           }
         }},
        {"session.next", [](App& a, const actionCtx&) { a.selectOffset(1); }},
        {"session.previous", [](App& a, const actionCtx&) { a.selectOffset(-1); }},
        {"session.rename", withSession([](App& a, const proto::Session& s) {
           // Only state is set here; the redraw App::run requests afterwards brings it to the
           // window. Text left from an earlier rename is dropped.
           a.renaming = s.ID;
           a.renamingProject.clear();
           a.renameBuf.clear();
           a.renameFrames = 0;
         })},
        {"pane.restart", withSession([](App& a, const proto::Session& s) {
           const std::string pane = a.focusOf(s);
           if (pane.empty()) return;
           client::IDParams p;
           p.ID = pane;
           // If the conversion fails, the restart is still sent, with null parameters.
           auto v = base::json::ToValue(p);
           a.call(pane, "restart", v ? std::move(*v) : base::json::Value(nullptr));
         })},
        {"pane.close", [](App& a, const actionCtx&) { a.closeFocused(); }},
        {"session.close", [](App& a, const actionCtx&) { a.closeSession(a.selected, true); }},
        {"find.open",
         [](App& a, const actionCtx& c) {
           // The side panel gets the first chance; the general find opens only when sideFind
           // declines or no session is selected.
           if (c.s != nullptr && a.sideFind(*c.s)) return;
           a.openFind();
         }},
        {"find.next", [](App& a, const actionCtx&) { a.findStep(false); }},
        {"find.previous", [](App& a, const actionCtx&) { a.findStep(true); }},
        {"pane.new", splitOrNew("")},
        {"pane.split.right", splitOrNew("right")},
        {"pane.split.down",
         withSession([](App& a, const proto::Session& s) { a.splitPane(s, "", "down"); })},
        {"pane.browser", [](App& a, const actionCtx& c) { a.openBrowser(c.arg("url")); }},
        {"browser.address", [](App& a, const actionCtx&) { a.focusAddress(); }},
        {"pane.zoom", withSession([](App& a, const proto::Session& s) { a.zoomPane(s, ""); })},
        {"pane.next", [](App& a, const actionCtx&) { a.cyclePane(1); }},
        {"pane.previous", [](App& a, const actionCtx&) { a.cyclePane(-1); }},
        {"sidebar.toggle", [](App& a, const actionCtx&) { a.toggleSidebar(); }},
        {"changes.toggle", [](App& a, const actionCtx&) { a.toggleSide("changes"); }},
        {"files.toggle", [](App& a, const actionCtx&) { a.toggleSide("files"); }},
        {"rightSidebar.toggle", [](App& a, const actionCtx&) { a.toggleRight(); }},
        {"text.bigger", [](App& a, const actionCtx&) { a.zoom(1, false); }},
        {"text.smaller", [](App& a, const actionCtx&) { a.zoom(-1, false); }},
        {"text.reset", [](App& a, const actionCtx&) { a.zoom(0, true); }},
        {"quickTerminal.toggle", [](App& a, const actionCtx&) { a.toggleQuick(); }},
        {"workspace.next", withSession([](App& a, const proto::Session& s) { a.stepWorkspace(s, 1); })},
        {"workspace.previous",
         withSession([](App& a, const proto::Session& s) { a.stepWorkspace(s, -1); })},
        {"workspace.new", withSession([](App& a, const proto::Session& s) { a.newWorkspace(s); })},
        {"layout.master.focus", withSession([](App& a, const proto::Session& s) {
           if (s.LayoutMode != "master-stack" || s.Panes.empty()) return;
           const std::vector<std::string> order = a.paneOrder(s);
           // front() on an empty list is undefined, so this check has to stay even though the
           // session has panes.
           if (order.empty()) return;
           a.setFocus(s, order.front());
           a.focusTerminal();
         })},
    };
    for (const char* dir : {"left", "right", "up", "down"}) {
      (*m)[std::string("pane.") + dir] = [d = std::string(dir)](App& a, const actionCtx&) {
        a.focusDirection(d);
      };
    }
    // Both ends count, 1 to 9. For n = 3, workspace.3 shows workspace 3 and pane.workspace.3 moves
    // a pane there. n is captured by value, since the handlers run long after the loop has ended.
    for (int n = 1; n <= 9; ++n) {
      (*m)["workspace." + std::to_string(n)] =
          withSession([n](App& a, const proto::Session& s) { a.showWorkspace(s, n); });
      (*m)["pane.workspace." + std::to_string(n)] =
          withSession([n](App& a, const proto::Session& s) { a.movePaneTo(s, "", n); });
    }
    // These ids come complete from layoutModes(), so a mode added there gets its action without a
    // change here.
    for (const auto& [id, mode] : layoutModes()) (*m)[id] = arrangeOp("mode", mode);
    // Each name is both the operation sent and the end of the action's id: "scroll.width" is
    // reached as layout.scroll.width. Renaming one renames the other.
    for (const char* op : {"next", "tiling", "rotate", "equalize", "float", "master.position", "master.add",
                           "master.remove", "master.swap", "scroll.width", "scroll.max", "scroll.consume",
                           "scroll.expel", "scroll.moveLeft", "scroll.moveRight"}) {
      (*m)[std::string("layout.") + op] = arrangeOp(op);
    }
    for (const char* side : {"left", "right", "full", "unsnap"}) {
      (*m)[std::string("layout.snap.") + side] = [snap = arrangeOp("snap", side)](App& a, const actionCtx& c) {
        // In another layout, say "master-stack", the user gets a toast and nothing is sent.
        // Without a session the test fails and snap itself does nothing, so no toast appears.
        if (c.s != nullptr && c.s->LayoutMode != "floating") {
          a.toast(loc::LayoutSnapNeedsFloating());
          return;
        }
        snap(a, c);
      };
    }
    return m;
  }();
  return *t;
}

}  // namespace

void App::run(const std::string& id, const std::map<std::string, std::string>& args) {
  const auto& t = table();
  auto it = t.find(id);
  // An unknown id is ignored, without a redraw. A known action that finds no session still reaches
  // the redraw below.
  if (it == t.end()) return;
  // Must outlive the handler call, which receives a pointer into it.
  std::optional<proto::Session> sel;
  if (const proto::Session* s = sessionByID(selected)) sel = *s;
  it->second(*this, actionCtx{args, sel ? &*sel : nullptr});
  // Tested after the handler, because there may be no window to redraw. An action that calls run
  // again, as a split without a session does, asks for the redraw twice.
  if (win) win->Invalidate();
}

}  // namespace dravo::app

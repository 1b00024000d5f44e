// kelvo's key-binding actions in the window: most the window performs with its own pane,
// layout, session, workspace and overlay operations, layout actions become the app's layout
// actions, and the rest go to the session's daemon as commands.

#include <charconv>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/keys/leader.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/client/methods.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Turns the name of a bound key action into an effect, looking it up through a fixed chain.
// runKeyAction copies the selected session, then tries the numbered names, the keyActs table and
// the layoutKeys table; a name that none of them takes is sent to the session's daemon. The first
// stage that knows a name wins, so a name in two stages follows the earlier one. Table entries
// return whether the keyboard goes back to the pane, and runKeyAction alone acts on that result.
// The set of names below serves listedAction and has no part in the dispatch.
const std::set<std::string, std::less<>>& nativeActions() {
  // Names match exactly, and a numbered family has just one member here: prefix_select_0 is
  // present, prefix_select_3 is not, though both run. The test pins the size at 109 and requires
  // every key of layoutKeys to be in the set, so a new layout action has to be added in both
  // places. The transparent comparator allows lookups by string_view without building a string.
  static const std::set<std::string, std::less<>> s = {
      "prefix_new_window", "window_prefix_new", "prefix_close_window", "window_prefix_close",
      "prefix_next_window", "window_prefix_next", "prefix_prev_window", "window_prefix_prev",
      "prefix_select_0", "prefix_fullscreen", "terminal_focus_left", "terminal_focus_right",
      "terminal_focus_up", "terminal_focus_down", "prefix_split_horizontal", "prefix_split_vertical",
      "split_horizontal", "split_vertical", "prev_session", "next_session", "prefix_session_switcher",
      "goto_picker", "choose_tree", "prefix_close_session", "prefix_command_palette", "prefix_settings",
      "prefix_keybinds", "prefix_file_search", "prefix_selection", "prefix_help", "nest", "prefix_explore",
      "prefix_transfers", "toggle_calm", "prefix_debug", "prefix_tape", "prefix_scrollback", "hints",
      "display_panes", "prefix_toggle_spotlight", "prefix_toggle_other_rail", "toggle_scratch",
      "prefix_agents_settings", "prefix_next_finished", "next_agent", "prev_agent", "prefix_jump_notif",
      "prefix_last_message", "prefix_workspace_switcher", "paste_image", "paste_buffer", "choose_buffer",
      "prefix_screenshot", "pick_path", "edit_scrollback", "prefix_rename_window", "window_prefix_rename",
      "workspace_prefix_rename", "set_note", "prefix_review", "prefix_inbox", "prefix_next_attention",
      "prefix_mail", "workspace_prefix_switch_1", "workspace_prefix_move_1", "new_workspace",
      "prev_workspace", "next_workspace", "prefix_workspace", "prefix_window", "prefix_layout",
      "prefix_minimize", "workspace_prefix_cancel", "window_prefix_cancel", "layout_prefix_cancel",
      "minimize_prefix_cancel", "prefix_toggle_tiling", "toggle_tiling", "window_prefix_tiling",
      "cycle_layout", "prefix_rotate_split", "rotate_split", "prefix_equalize_splits", "equalize_splits",
      "window_prefix_float", "minimize_prefix_focused", "minimize_prefix_restore_1",
      "minimize_prefix_restore_all", "snap_corner_1", "snap_corner_2", "snap_corner_3", "snap_corner_4",
      "snap_left", "snap_right", "snap_fullscreen", "unsnap", "cycle_master_position", "swap_with_master",
      "focus_master", "add_master", "remove_master", "scroll_focus_left", "scroll_focus_right",
      "scroll_move_left", "scroll_move_right", "scroll_cycle_width", "scroll_maximize", "scroll_consume",
      "scroll_expel",
  };
  return s;
}

// True when either table holds the exact name. False does not mean that the action fails:
// runKeyAction does not ask here and still handles the name or passes it to the daemon.
bool listedAction(std::string_view action) {
  return nativeActions().contains(action) || daemonActions().contains(action);
}

// Maps a key action to the id that App::run takes. Several names may share an id, as toggle_tiling
// and window_prefix_tiling do. snap_left and snap_right are absent because their effect depends on
// the layout mode, which snapSide checks in keyActs.
const std::map<std::string, std::string, std::less<>>& layoutKeys() {
  static const std::map<std::string, std::string, std::less<>> m = {
      {"prefix_toggle_tiling", "layout.tiling"},
      {"toggle_tiling", "layout.tiling"},
      {"window_prefix_tiling", "layout.tiling"},
      {"cycle_layout", "layout.next"},
      {"prefix_rotate_split", "layout.rotate"},
      {"rotate_split", "layout.rotate"},
      {"prefix_equalize_splits", "layout.equalize"},
      {"equalize_splits", "layout.equalize"},
      {"window_prefix_float", "layout.float"},
      {"cycle_master_position", "layout.master.position"},
      {"add_master", "layout.master.add"},
      {"remove_master", "layout.master.remove"},
      {"swap_with_master", "layout.master.swap"},
      {"focus_master", "layout.master.focus"},
      {"scroll_cycle_width", "layout.scroll.width"},
      {"scroll_maximize", "layout.scroll.max"},
      {"scroll_consume", "layout.scroll.consume"},
      {"scroll_expel", "layout.scroll.expel"},
      {"scroll_move_left", "layout.scroll.moveLeft"},
      {"scroll_move_right", "layout.scroll.moveRight"},
      {"snap_fullscreen", "layout.snap.full"},
      {"unsnap", "layout.snap.unsnap"},
  };
  return m;
}

// Reads the number that follows prefix, or gives nothing unless the whole rest is a number. With
// "prefix_select_", "prefix_select_12" gives 12, while "prefix_select_" and "prefix_select_3a"
// give nothing. A number too large for int also gives nothing. from_chars accepts a minus sign, so
// callers can receive a negative value.
std::optional<int> digitOf(std::string_view action, std::string_view prefix) {
  if (!action.starts_with(prefix)) return std::nullopt;
  std::string_view rest = action.substr(prefix.size());
  int n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // The end check rejects trailing text. It is what lets minimize_prefix_restore_all pass the
  // numbered stage and reach its own entry in keyActs.
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return n;
}

// Focuses the nth pane in paneOrder, counting from 1. No session, a negative number or a number
// past the last pane leaves the focus as it is.
void App::selectPaneN(const proto::Session* s, int n) {
  if (s == nullptr || n < 0) return;
  // Key 0 stands for the tenth pane, so with ten panes prefix_select_0 focuses p10. This has to
  // come before the size check and the n - 1 index below, which rely on n being at least 1.
  if (n == 0) n = 10;
  const std::vector<std::string> order = paneOrder(*s);
  if (static_cast<size_t>(n) > order.size()) return;
  const std::string pane = order[n - 1];
  setFocus(*s, pane);
  ref(pane).Focus();
}

namespace {

// What one named action does; true when the keyboard then goes back to the pane.
using keyAct = std::function<bool(App&, const proto::Session*)>;

// An action that needs the selected session; the keyboard goes back afterwards.
keyAct onSession(std::function<void(App&, const proto::Session&)> fn) {
  // Without a session fn is skipped, but the result is still true: the action counts as handled,
  // and the keyboard returns to the pane.
  return [fn = std::move(fn)](App& a, const proto::Session* s) {
    if (s != nullptr) fn(a, *s);
    return true;
  };
}
// An action of the app alone; back says whether the keyboard goes back afterwards.
keyAct plain(std::function<void(App&)> fn, bool back) {
  return [fn = std::move(fn), back](App& a, const proto::Session*) {
    fn(a);
    return back;
  };
}
// fill sets the request's further fields; an action that needs none hands arrange an empty
// function.
keyAct arrangeOp(std::string op, std::function<void(proto::ArrangeParams&)> fill = nullptr) {
  return onSession([op = std::move(op), fill = std::move(fill)](App& a, const proto::Session& s) {
    a.arrange(s, op, fill);
  });
}
// The empty pane id means the focused pane: with p2 focused, prefix_split_vertical splits p2.
keyAct splitAct(std::string direction) {
  return onSession([direction = std::move(direction)](App& a, const proto::Session& s) { a.splitPane(s, "", direction); });
}
// One key with two meanings. In a floating layout it snaps the pane to that side; in any other
// layout, or without a session, it moves the focus that way. With p2 of three tiled panes focused,
// snap_left focuses p1.
keyAct snapSide(std::string side) {
  return [side = std::move(side)](App& a, const proto::Session* s) {
    if (s != nullptr && s->LayoutMode == "floating") {
      a.run("layout.snap." + side);
    } else {
      a.focusDirection(side);
    }
    return true;
  };
}
keyAct settingsAt(std::string page, bool back) {
  return plain([page = std::move(page)](App& a) { a.openSettings(page); }, back);
}

// Built once on first use and never freed, so the entries stay valid even while other static
// objects are destroyed at exit. Entries take the App as an argument rather than capturing it,
// which lets one table serve every App.
const std::map<std::string, keyAct, std::less<>>& keyActs() {
  static const auto* t = [] {
    auto* m = new std::map<std::string, keyAct, std::less<>>{
        {"nest", plain(
                     [](App& a) {
                       // The toast comes last because it reads the leader and exit chords from tk,
                       // which should be those in force after loadKeys.
                       a.nest = true;
                       a.loadKeys();
                       a.toast(loc::KeysNest(chordLabel(a.tk.leader), chordLabel(a.tk.nestExit)));
                     },
                     true)},
        {"hints", plain([](App& a) { a.openHints(); }, false)},
        {"set_note", plain([](App& a) { a.setNote(); }, false)},
        {"pick_path", plain([](App& a) { a.pickPath(); }, false)},
        {"snap_left", snapSide("left")},
        {"snap_right", snapSide("right")},
        {"next_agent", plain([](App& a) { a.stepAgent(1); }, false)},
        {"prev_agent", plain([](App& a) { a.stepAgent(-1); }, false)},
        {"prefix_workspace_switcher", plain(
                                          [](App& a) {
                                            // The query is written after the palette has opened,
                                            // so that nothing done while opening can replace it.
                                            a.openPalette();
                                            a.pal.query = loc::KeysWorkspaceQuery();
                                          },
                                          false)},
        {"scroll_focus_left", arrangeOp("scroll.left")},
        {"scroll_focus_right", arrangeOp("scroll.right")},
        {"prefix_close_session", plain([](App& a) { a.closeSession(a.selected, true); }, true)},
        {"next_session", plain([](App& a) { a.selectOffset(1); }, true)},
        {"prev_session", plain([](App& a) { a.selectOffset(-1); }, true)},
        {"new_worktree", plain([](App& a) { a.newWorktreeSession(); }, true)},
        {"new_workspace", onSession([](App& a, const proto::Session& s) { a.newWorkspace(s); })},
        {"next_workspace", onSession([](App& a, const proto::Session& s) { a.stepWorkspace(s, 1); })},
        {"prev_workspace", onSession([](App& a, const proto::Session& s) { a.stepWorkspace(s, -1); })},
        {"workspace_prefix_rename", plain([](App& a) { a.renameWorkspace(); }, false)},
        {"display_panes", plain(
                              [](App& a) {
                                // The menu fields change together under the lock, so no other
                                // holder of the mutex sees the labels armed with an old start time
                                // or repeat count.
                                std::lock_guard lock(a.tk.mu);
                                a.tk.menu = "labels";
                                a.tk.since = a.clock().Now();
                                a.tk.repeat = 0;
                                a.tk.armed = true;
                              },
                              false)},
        {"paste_image", plain([](App& a) { a.pasteClipboardImage(); }, true)},
        {"paste_buffer", plain([](App& a) { a.pasteBuffer(""); }, true)},
        {"choose_buffer", plain([](App& a) { a.chooseBuffer(); }, false)},
        {"prefix_screenshot", plain([](App& a) { a.screenshot(); }, true)},
        {"edit_scrollback", plain([](App& a) { a.editScrollback(); }, false)},
        {"prefix_jump_notif", plain([](App& a) { a.jumpNewestMessage(false); }, false)},
        {"prefix_last_message", plain([](App& a) { a.jumpNewestMessage(true); }, false)},
        {"prefix_next_finished", plain([](App& a) { a.jumpNewestFinished(); }, false)},
        {"prefix_next_attention",
         [](App& a, const proto::Session*) {
           // The open flag is read after the jump, so the keyboard goes back only if the cockpit
           // is not open by then.
           a.jumpToAttention();
           return !a.ck.open;
         }},
        {"prefix_inbox",
         [](App& a, const proto::Session*) {
           // Toggling shut returns the keyboard to the pane; toggling open leaves it with the
           // cockpit.
           a.toggleCockpit();
           return !a.ck.open;
         }},
        {"prefix_mail", plain([](App& a) { a.openMailView(); }, false)},
        {"toggle_calm", plain([](App& a) { a.toggleCalm(); }, true)},
        {"prefix_explore", plain([](App& a) { a.exploreSidebar(); }, false)},
        {"prefix_tape", plain([](App& a) { a.openTapes(); }, false)},
        {"prefix_help", [](App& a, const proto::Session*) { return !a.toggleHelp(); }},
        {"prefix_selection", plain([](App& a) { a.openCopyMode(); }, false)},
        {"prefix_scrollback", plain([](App& a) { a.openScrollback(); }, false)},
        {"toggle_scratch", plain([](App& a) { a.toggleScratch(); }, false)},
        {"prefix_transfers", plain([](App& a) { a.openTransfers(); }, false)},
        {"prefix_debug", plain(
                             [](App& a) {
                               // Starting from a fresh card drops the frames and count gathered
                               // earlier; only the on state is carried over, inverted.
                               debugCard fresh;
                               fresh.on = !a.dbg.on;
                               a.dbg = std::move(fresh);
                             },
                             true)},
        {"prefix_toggle_spotlight", plain([](App& a) { a.spotlight = !a.spotlight; }, true)},
        {"prefix_toggle_sidebar", plain([](App& a) { a.toggleSidebar(); }, true)},
        {"prefix_toggle_other_rail", plain([](App& a) { a.toggleRight(); }, true)},
        {"prefix_file_search", plain([](App& a) { a.toggleSide("files"); }, true)},
        {"prefix_review", plain([](App& a) { a.toggleSide("changes"); }, true)},
        {"prefix_settings", settingsAt("", true)},
        {"prefix_keybinds", settingsAt("keyboard", true)},
        {"prefix_agents_settings", settingsAt("agents", false)},
        {"restore_all", arrangeOp("restore")},
        {"minimize_prefix_restore_all", arrangeOp("restore")},
        {"minimize_window", arrangeOp("minimize")},
        {"minimize_prefix_focused", arrangeOp("minimize")},
    };
    // The loops below give every alias the same behaviour. They assign by key, so a name that is
    // also in the list above would take the loop's action.
    for (const char* id : {"new_window", "prefix_new_window", "window_prefix_new"}) (*m)[id] = splitAct("");
    // The names describe the dividing line: a vertical split puts the new pane to the right, a
    // horizontal one puts it below.
    for (const char* id : {"split_vertical", "prefix_split_vertical"}) (*m)[id] = splitAct("right");
    for (const char* id : {"split_horizontal", "prefix_split_horizontal"}) (*m)[id] = splitAct("down");
    for (const char* id : {"choose_tree", "goto_picker", "prefix_command_palette", "prefix_session_switcher"}) {
      (*m)[id] = plain([](App& a) { a.openPalette(); }, true);
    }
    for (const char* id : {"next_window", "prefix_next_window", "window_prefix_next", "terminal_next_window"}) {
      (*m)[id] = plain([](App& a) { a.cyclePane(1); }, true);
    }
    for (const char* id : {"prev_window", "prefix_prev_window", "window_prefix_prev", "terminal_prev_window"}) {
      (*m)[id] = plain([](App& a) { a.cyclePane(-1); }, true);
    }
    for (const char* dir : {"left", "right", "up", "down"}) {
      (*m)[std::string("terminal_focus_") + dir] = plain([d = std::string(dir)](App& a) { a.focusDirection(d); }, true);
    }
    for (const char* id : {"toggle_zoom", "prefix_fullscreen"}) {
      (*m)[id] = onSession([](App& a, const proto::Session& s) { a.zoomPane(s, ""); });
    }
    for (const char* id : {"close_window", "prefix_close_window", "window_prefix_close"}) {
      (*m)[id] = plain([](App& a) { a.closeFocused(); }, true);
    }
    for (const char* id : {"window_prefix_rename", "prefix_rename_window"}) {
      (*m)[id] = plain([](App& a) { a.renamePane(); }, false);
    }
    // Each id brings its own corner, for example snap_corner_2 gives "top-right", which travels as
    // the request's Mode.
    for (const auto& [id, corner] : snapCorners()) {
      (*m)[id] = [corner = corner](App& a, const proto::Session* s) {
        // Corners exist only in a floating layout, so a tiled session gets a toast and no request.
        // Without a session nothing is shown.
        if (s != nullptr && s->LayoutMode != "floating") {
          a.toast(loc::LayoutSnapNeedsFloating());
        } else if (s != nullptr) {
          a.arrange(*s, "snap", [corner](proto::ArrangeParams& p) { p.Mode = corner; });
        }
        return true;
      };
    }
    // Cancelling does nothing but return the keyboard. The entries are still needed: without them
    // these names would fall through and be sent to the daemon as commands.
    for (const char* id : {"prefix_exit_mode", "window_prefix_cancel", "layout_prefix_cancel", "minimize_prefix_cancel",
                           "workspace_prefix_cancel"}) {
      (*m)[id] = [](App&, const proto::Session*) { return true; };
    }
    return m;
  }();
  return *t;
}

// The numbered actions, tested in this order.
bool numbered(App& a, const std::string& action, const proto::Session* s) {
  if (auto n = digitOf(action, "prefix_select_")) {
    a.selectPaneN(s, *n);
    return true;
  }
  std::optional<int> ws = digitOf(action, "workspace_prefix_switch_");
  // The second spelling is tried only when the first does not match; workspace_prefix_switch_3 and
  // switch_workspace_3 both show workspace 3.
  if (!ws) ws = digitOf(action, "switch_workspace_");
  if (ws) {
    if (s != nullptr) a.showWorkspace(*s, *ws);
    return true;
  }
  if (auto n = digitOf(action, "minimize_prefix_restore_")) {
    // The number travels as Delta, so minimize_prefix_restore_2 sends a restore with Delta 2,
    // whereas minimize_prefix_restore_all sends one with no Delta set.
    if (s != nullptr) a.arrange(*s, "restore", [d = *n](proto::ArrangeParams& p) { p.Delta = d; });
    return true;
  }
  if (auto n = digitOf(action, "workspace_prefix_move_")) {
    // As with splits, the empty pane id means the focused pane.
    if (s != nullptr) a.movePaneTo(*s, "", *n);
    return true;
  }
  return false;
}

}  // namespace

void App::runKeyAction(const std::string& action) {
  // A copy, so that an action that changes the state does not pull the session from under it.
  std::optional<proto::Session> sel;
  if (const proto::Session* s = sessionByID(selected)) sel = *s;
  // Points into the local copy, so it is valid only during this call; work that finishes later
  // must keep its own data, as the reply handler below does.
  const proto::Session* s = sel ? &*sel : nullptr;
  // Numbered actions return without focusTerminal; selectPaneN focuses its pane itself.
  if (numbered(*this, action, s)) return;
  if (auto it = keyActs().find(action); it != keyActs().end()) {
    if (it->second(*this, s)) focusTerminal();
    return;
  }
  if (auto it = layoutKeys().find(action); it != layoutKeys().end()) {
    run(it->second);
    focusTerminal();
    return;
  }
  // A command is addressed to a session, so without one the action ends here, with no request and
  // no change of keyboard focus.
  if (s == nullptr) return;
  client::CommandParams p;
  p.Session = s->ID;
  p.Command = action;
  auto v = base::json::ToValue(p);
  // The reply may arrive after the window is gone. The weak pointer lets the handler notice that
  // without keeping the App alive.
  std::weak_ptr<App> weak = weak_from_this();
  call(s->ID, "command", v ? std::move(*v) : base::json::Value(nullptr), [weak](base::Status st) {
    auto self = weak.lock();
    // Success is silent; only a failed command produces a toast.
    if (!self || st) return;
    // A command that works only in the TUI gets a localized hint; any other failure shows the
    // daemon's own message, such as "no workspace 7".
    self->toast(st.error().Is(client::ErrNeedsTUI()) ? loc::KeysNeedTui() : st.error().Message());
  });
  // The keyboard goes back whatever the daemon answers, since the outcome is handled only in the
  // callback.
  focusTerminal();
}

}  // namespace dravo::app

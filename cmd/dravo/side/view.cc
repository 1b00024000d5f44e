// The right side's view: the sidebar column with its tabs and drag edge, the files tree with
// its rows, inline name field and context menu, and the viewer card with its header, close
// button, drag edge and the file's editor.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/icons/icons.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/fileicon.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/list.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/toasts.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Shared by both drag edges, the sidebar's in rightHandle and the card's in sideEdge.
constexpr ui::Cursor columnResize = 16;
// The least width a drag on the card's edge can store. It wins even in a row too narrow to leave
// the other 104 free.
constexpr float cardFloor = 300;

// True when at least one pane is working, false for a session without panes. The files tree and
// the file viewer use it to decide whether to keep asking for timed rebuilds.
bool anyWorking(const proto::Session& s) {
  return std::any_of(s.Panes.begin(), s.Panes.end(), [](const proto::Pane& p) { return p.Status == "working"; });
}

// Without a shortcut the label stands alone rather than with empty brackets: "Hide" with "Ctrl+B"
// gives "Hide (Ctrl+B)", and with "" it gives "Hide".
std::string tipKeys(std::string label, const std::string& keys) {
  if (!keys.empty()) label += " (" + keys + ")";
  return label;
}

}  // namespace

// --- Icons ------------------------------------------------------------------------------------

ui::Element fileIconImage(ui::Context& c, const palette& pal, std::string_view name, bool folder, bool open) {
  const iconTheme& t = fileIconTheme();
  // Only a folder's drawing depends on open; for a file the flag is ignored.
  const std::string icon = folder ? folderIconName(t, name, open) : fileIconName(t, name);
  // The cache keeps the drawing for the life of the process, so the element may point at it.
  return ui::Element::of(ui::coreImage(c.runtime()->c, &fileIconSVG(icon, pal.dark))).Size(16, 16).Shrink(0).Grayscale();
}

// --- Toggles and side views -------------------------------------------------------------------

void App::toggleSide(const std::string& tab) {
  if (local()->cl) local()->cl->kickState();
  const proto::Session* s = sessionByID(selected);
  // Hides the column only when this very tab is chosen and the column is on screen. A tab that is
  // chosen but not shown takes the other branch, so the press brings it up instead of switching it
  // off unseen.
  if (pr.Side == tab && !tab.empty() && rightShown()) {
    pr.Side.clear();
    // Side is empty while the column is hidden, so SideTab carries the tab over for toggleRight
    // and rightSidebar to pick up later.
    pr.SideTab = tab;
    side.forced = false;
    if (s != nullptr) {
      auto it = side.views.find(s->ID);
      // The card goes with the tab only when it shows that tab's kind: hiding the files tab leaves
      // an open changes card alone.
      if (it != side.views.end() && it->second.kind == tab) closeSide(s);
    }
  } else {
    pr.Side = tab;
    pr.SideTab = tab;
    side.forced = side.crowded;
    // Choosing the changes tab also opens its card and moves the focus there. The files tab opens
    // no card, as a row has to be picked first.
    if (tab == "changes" && s != nullptr) {
      openView(*s, "changes", nullptr);
      focusViewer();
    }
  }
  savePrefs();
}

// Three cases: a shown column is hidden and its tab remembered, a chosen but unshown one is forced
// when the window is crowded, and with none chosen the remembered tab comes back. The card is left
// as it is in all three, unlike in toggleSide.
void App::toggleRight() {
  if (!pr.Side.empty() && rightShown()) {
    pr.SideTab = pr.Side;
    pr.Side.clear();
    side.forced = false;
  } else if (!pr.Side.empty()) {
    side.forced = side.crowded;
  } else {
    // Anything but "files" in SideTab, an empty value included, means the changes tab, the same
    // fallback rightSidebar uses.
    pr.Side = pr.SideTab == "files" ? "files" : "changes";
    side.forced = side.crowded;
  }
  savePrefs();
}

void App::focusFiles() {
  const proto::Session* s = sessionByID(selected);
  if (s != nullptr) {
    // An empty cursor starts on the file open in the card, so the keys begin there. A cursor
    // already set is kept.
    auto it = side.views.find(s->ID);
    if (it != side.views.end() && it->second.file && side.files.cursor.empty()) side.files.cursor = it->second.file->path;
  }
  ref("files-tree").Focus();
}

void App::focusViewer() {
  // The card may not be built yet when this runs, for example just after openView. The flag makes
  // viewerCard take the focus on its next build and is cleared there.
  side.focusNext = true;
  ref("side-card").Focus();
}

// --- The sidebar column -----------------------------------------------------------------------

void App::rightHandle(ui::Context& c, float right) {
  // The strip is 9 wide and lies across the column's edge: with right at 300 it covers 295 to 304,
  // measured from the right side, so it can be caught from either side of the line.
  ui::Element e = ui::Box(c)
                      .Key("resize-right")
                      .Absolute()
                      .Right(right - 5)
                      .Top(0)
                      .Bottom(0)
                      .Width(9)
                      .Cursor(columnResize)
                      .KeepFocus();
  // A width of 0 means the default, which the next drag also starts from. Returning here keeps the
  // same build from treating the double click as a drag.
  if (e.DoubleClicked()) {
    side.barDrag = 0;
    pr.RightWidth = 0;
    savePrefs();
    return;
  }
  if (auto [d, dragged] = e.Dragged(); dragged) {
    // barDrag is 0 between drags and holds the unclamped width during one. Dragging left gives a
    // negative X and widens the column: 300 with an X of -20 becomes 320. As the raw value may
    // pass the limits, the pointer must come back by the overshoot before the edge moves again.
    if (side.barDrag == 0) side.barDrag = pr.RightWidth != 0 ? pr.RightWidth : defaultSidebar;
    side.barDrag -= d.X;
    pr.RightWidth = std::clamp(side.barDrag, minSidebar, maxSidebar);
  } else if (!e.Pressed() && side.barDrag != 0) {
    // The drag has ended: the width is saved once here rather than at each movement.
    side.barDrag = 0;
    savePrefs();
  }
}

void App::tabButton(ui::Context& c, const palette& pal, const std::string& id, const std::string& label,
                    const std::string& tab) {
  c.Key("tab-" + id);
  ui::Element b = ui::ButtonBase(c).Height(26).Padding(0, 8).Radius(6).AlignItems(ui::Center).Label(label);
  if (pal.dark) b.Border(1, ui::Color{});
  ui::Color bg{};
  ui::Color fg = pal.textMuted;
  if (id == tab) {
    bg = pal.rowSelected;
    fg = pal.text;
    chosen(b, pal);
  } else if (b.Hovered()) {
    bg = pal.rowHover;
    fg = pal.text;
  }
  b.Background(b.AnimateColor("bg", bg, ui::Animation{.Duration = 120ms}));
  b.Children([&] { oneLine(c, label, 13, 500).TextColor(fg); });
  // Only switches tabs. Unlike toggleSide, a click on the current tab does not hide the column,
  // and choosing the changes tab opens no card.
  if (b.Clicked()) {
    pr.Side = id;
    pr.SideTab = id;
    savePrefs();
  }
}

void App::rightSidebar(ui::Context& c, const palette& pal, const proto::Session& s) {
  // With Side empty the remembered tab is drawn, and any value other than "files" falls back to
  // changes, so the body and the marked tab button agree.
  std::string tab = pr.Side.empty() ? pr.SideTab : pr.Side;
  if (tab != "files") tab = "changes";
  const float w = rightWidth();
  const float inner = w - 10;
  ui::Row(c).Key("right-bar").Height(60).Shrink(0).AlignItems(ui::Stretch).DragWindow().Children([&] {
    ui::Row(c).Key("shown").Width(inner).ClipX().Children([&] {
      ui::Row(c).Key("tabs").Width(inner).Shrink(0).AlignItems(ui::Center).Padding(0, 0, 0, 4).Gap(2).Children([&] {
        ui::Row(c).Gap(2).Children([&] {
          tabButton(c, pal, "changes", loc::SideChanges(), tab);
          tabButton(c, pal, "files", loc::SideFiles(), tab);
        });
        ui::Spacer(c);
        // The hide button gives way first when the column is narrow. Labels measuring 60 and 30
        // need an inner width of 162, so a column of 172, before the button appears.
        const float labels = natural(c, loc::SideChanges(), 13, 500) + natural(c, loc::SideFiles(), 13, 500);
        if (inner >= labels + 72) {
          iconButton(c, "hide-right", sidebarRightIcon(), tipKeys(loc::RightSidebarHide(), keys("rightSidebar.toggle")),
                     pal, [this] { toggleRight(); });
        }
      });
    });
  });
  ui::Column(c).Key("tab-" + tab).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
    if (tab == "files") {
      filesSide(c, pal, s);
    } else {
      changesSide(c, pal, s);
    }
  });
}

// Gives an empty element while the column is shown, so viewerHeader can call it without checking
// first.
ui::Element App::showRightButton(ui::Context& c, const palette& pal) {
  if (rightShown()) return {};
  // Its tip is made with the pane headers' texts, once per language and shortcuts.
  makePaneTexts();
  return iconButton(c, "show-right", sidebarRightIcon(), paneTexts.showRight, pal, [this] { toggleRight(); });
}

// --- The files tree ---------------------------------------------------------------------------

ui::Element App::treeRow(ui::Context& c, const palette& pal, int depth, bool current) {
  // A row's left padding is 6 plus 12 for each level, so depth 2 starts at 30. The current row's
  // look wins over the hover look.
  c.Key("row");
  ui::Element r = ui::Row(c)
                      .Height(26)
                      .Padding(0, 8, 0, 6 + 12 * static_cast<float>(depth))
                      .Gap(5)
                      .AlignItems(ui::Center)
                      .Radius(6);
  if (pal.dark) r.Border(1, ui::Color{});
  if (current) {
    r.Background(pal.rowSelected);
    chosen(r, pal);
  } else if (r.Hovered()) {
    r.Background(pal.rowHover);
  }
  return r;
}

// A folder row is never drawn as current, since that marks the file open in the card. The keyboard
// cursor's outline is added by filesSide to the element returned here.
ui::Element App::treeFolder(ui::Context& c, const palette& pal, const std::string& name, const std::string& tip,
                            int depth, bool open, bool faded, const std::function<void()>& toggle) {
  ui::Element r = treeRow(c, pal, depth, false);
  ui::Tooltip(r, tip);
  if (faded) r.Opacity(0.55f);
  if (r.Clicked()) toggle();
  r.Children([&] {
    c.Key("chev");
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    // The chevron turns by a quarter as the folder opens and back as it closes, animated rather
    // than swapped for another icon.
    chev.Rotate(chev.AnimateTo("turn", open ? 90 : 0, ui::Snappy));
    app::fileIconImage(c, pal, name, true, open);
    oneLine(c, name, 12, 400).TextColor(pal.textMuted).MinWidth(0);
  });
  return r;
}

// Here current means the file shown in the card, not the keyboard cursor, which filesSide outlines
// separately.
ui::Element App::treeEntry(ui::Context& c, const palette& pal, bool current, const std::function<void()>& open,
                           const fileItem& row) {
  ui::Element r = treeRow(c, pal, row.depth, current);
  ui::Tooltip(r, row.rel);
  if (row.ent.Ignored) r.Opacity(0.55f);
  if (r.Clicked()) open();
  r.Children([&] {
    // An empty box where a folder row has its chevron, so names of files and folders at one depth
    // nearly line up.
    ui::Box(c).Size(9, 9).Shrink(0);
    app::fileIconImage(c, pal, row.ent.Name, false, false);
    oneLine(c, row.ent.Name, 13, 400).TextColor(pal.text).MinWidth(0);
  });
  return r;
}

void App::nameRow(ui::Context& c, const palette& pal, const fileItem& row) {
  // An own reference, as Escape below clears side.files.edit while the input still points at this
  // edit's name. The edit can also have ended since the rows were listed; then nothing is drawn.
  std::shared_ptr<nameEdit> e = side.files.edit;
  if (!e) return;
  ui::Element r = treeRow(c, pal, row.depth, true);
  r.Children([&] {
    ui::Box(c).Size(9, 9).Shrink(0);
    // The icon follows the name as it is typed, with spaces at the ends ignored. It is a folder's
    // for a new folder and for a directory being renamed.
    const bool dir = e->op == "folder" || (e->op == "rename" && e->dirEnt);
    app::fileIconImage(c, pal, base::text::TrimSpace(e->name), dir, false);
    c.Key("name");
    ui::Element f = c.TextInputBase(&e->name).Grow(1).MinWidth(0).FontSize(13).AutoFocus().Label(row.ent.Name);
    capPaste(f, lineKind::name, toaster());
    // Escape drops the edit without committing. Returning at once matters: the check for lost
    // focus further down would otherwise be able to commit the name just given up.
    if (f.Shortcut(0, ui::KeyEscape)) {
      side.files.edit = nullptr;
      return;
    }
    if (f.Submitted()) {
      // Deferred, as a commit can change the rows that are being built right now. The return keeps
      // the focus check below from queueing a second commit.
      defer_([this] { commitName(); });
      return;
    }
    // Leaving the field commits the name, but the automatic focus may take a few frames to arrive.
    // Three unfocused builds are let pass, counting frames from 0 to 3, and the fourth commits.
    // AnimationFrame asks for the next build, so the count moves on without any input.
    if (!f.Focused() && !f.Pressed()) {
      if (e->frames < 3) {
        e->frames++;
        c.AnimationFrame();
      } else {
        defer_([this] { commitName(); });
      }
    }
  });
}

void App::entryMenu(ui::Menu& m, const std::string& session, const std::string& pane, const fileItem& row) {
  // Looked up by id because the menu can stay open after the session is gone; it then offers
  // nothing.
  const proto::Session* s = sessionByID(session);
  if (s == nullptr) return;
  if (m.Item(loc::FilesNewFile()).Chosen()) startEdit(*s, "file", &row);
  if (m.Item(loc::FilesNewFolder()).Chosen()) startEdit(*s, "folder", &row);
  m.Separator();
  if (m.Item(loc::FilesRename()).Chosen()) startEdit(*s, "rename", &row);
  if (m.Item(loc::FilesDeleteItem()).Chosen()) askDelete(pane, row);
  copyMenu(m, hostOf(session), row.path);
}

void App::filesSide(ui::Context& c, const palette& pal, const proto::Session& s) {
  filesState& fs = side.files;
  // gen moves on only at a build that finds showed cleared. While the tree stays shown, further
  // builds leave it as it is.
  if (!fs.showed) fs.gen++;
  fs.shown = fs.showed = true;
  const bool working = anyWorking(s);
  // Work in a pane can change the folder, so the tree is built again after five seconds for as
  // long as a pane works. The walk's own wake below is asked for separately.
  if (working) c.After(5s);
  filesWalk w = filesRows(s, working);
  followFolders(w);
  if (w.wake) c.After(*w.wake);
  // This check comes before everything below that reads the walk's pane and host.
  if (!w.pane) {
    emptyBlock(c, pal, &folderIcon(), loc::FilesNoFolder(), loc::FilesNoFolderDetail(), false, nullptr);
    return;
  }
  // The host's name is part of the key, so the same path on two machines keeps separate open
  // folders and scroll places.
  const std::string rootKey = dirKey(w.h->name, w.root);
  c.Key("root");
  ui::Row(c).Height(28).Shrink(0).Padding(0, 10, 6, 16).AlignItems(ui::Center).Children([&] {
    ui::Element t = oneLine(c, w.h->shortDir(w.root), 12, 400).TextColor(pal.textFaint).MinWidth(0).Grow(1);
    ui::Tooltip(t, w.root);
    // A cut listing says so at once, not only past its last row.
    if (w.top && w.top->entries && w.top->total > static_cast<int64_t>(w.top->entries->size())) {
      c.Key("cut");
      oneLine(c, filesCutNote(static_cast<int64_t>(w.top->entries->size()), w.top->total), 12, 400)
          .TextColor(pal.textFaint)
          .Shrink(0);
    }
    // The button's action keeps the session's id and looks it up when it runs, rather than holding
    // on to the reference of this build.
    iconButton(c, "new-file", newFileIcon(), loc::FilesNewFile(), pal, [this, id = s.ID] {
      if (const proto::Session* now = sessionByID(id)) startEdit(*now, "file", nullptr);
    });
    iconButton(c, "new-folder", newFolderIcon(), loc::FilesNewFolder(), pal, [this, id = s.ID] {
      if (const proto::Session* now = sessionByID(id)) startEdit(*now, "folder", nullptr);
    });
    iconButton(c, "fold-folders", collapseIcon(), loc::FilesCollapseFolders(), pal, [this, rootKey] {
      // Folds every folder whose key begins with the root's, at whatever depth, so opening a
      // parent again does not bring back its open subfolders.
      std::erase_if(side.files.open, [&](const auto& kv) { return kv.first.starts_with(rootKey); });
    });
  });
  // Nothing to list yet. An error is shown only once no read is under way, a spinner turns while
  // the host has a client, and without a client the space stays empty.
  if (!w.top || !w.top->entries) {
    if (w.top && !w.top->err.empty() && !w.top->busy) {
      emptyBlock(c, pal, nullptr, loc::FilesCantReadFolder(), w.top->err, false, nullptr);
    } else if (w.h->cl) {
      ui::Column(c).Grow(1).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
    }
    return;
  }
  // Each root has its own list state, held by the map, so going back to a folder finds its list
  // where it was. The list is given a bare pointer to it.
  auto& place = fs.places[rootKey];
  if (!place) place = std::make_shared<ui::ListState>();
  // Shared by the key function and the row builder, which both run after this call has ended. The
  // key function is replaced at each build, so it always matches the current rows.
  auto rows = std::make_shared<std::vector<fileItem>>(w.rows);
  place->Key = [rows](int i) {
    const fileItem& r = (*rows)[static_cast<size_t>(i)];
    // The slash tells a folder from a file of the same path: when the file "build" is replaced by
    // a folder, the key becomes "build/" and the row counts as a new one.
    return ui::RowKey(r.rel + (r.ent.Dir ? "/" : ""));
  };
  std::string shownPath;
  auto vit = side.views.find(s.ID);
  // Stays empty when the card shows changes or nothing, so no file row is marked then.
  if (vit != side.views.end() && vit->second.kind == "files" && vit->second.file) shownPath = vit->second.file->path;
  c.Key("tree-keys");
  ui::Element col = ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Focusable().Bind(&ref("files-tree"));
  const bool focused = col.FocusWithin();
  // The row the cursor is on, for the outline. Notes, errors and the name field are passed over,
  // as the keyboard cursor rests on real entries only. With no match it stays -1, which equals no
  // row's index.
  int cur = -1;
  for (size_t i = 0; i < w.rows.size(); ++i) {
    if (w.rows[i].path == fs.cursor && !w.rows[i].textRow() && !w.rows[i].edit) cur = static_cast<int>(i);
  }
  const std::string sid = s.ID;
  const std::string rootPane = w.pane->ID;
  col.Children([&] {
    c.Key("files");
    // Rows are built at layout too, after this returns: the builder holds its own copies.
    ui::List(c, place.get(), static_cast<int>(rows->size()),
             [this, &c, pal, rows, hostName = w.h->name, shownPath, focused, cur, sid, rootPane](int i) {
      const fileItem& r = (*rows)[static_cast<size_t>(i)];
      // The name field and the text rows are dealt with first and return, so neither gets a cursor
      // outline or a context menu.
      if (r.edit) {
        nameRow(c, pal, r);
        return;
      }
      if (r.textRow()) {
        // An error wins over a note when a row has both. The tooltip repeats the text because the
        // line may be cut at the column's width.
        const std::string& text = r.err.empty() ? r.note : r.err;
        ui::Element t = oneLine(c, text, 12, 400).TextColor(pal.textFaint).Padding(4, 8, 4, 34 + 12 * static_cast<float>(r.depth));
        ui::Tooltip(t, text);
        return;
      }
      ui::Element e;
      if (r.ent.Dir) {
        const std::string k = dirKey(hostName, r.path);
        e = treeFolder(c, pal, r.ent.Name, r.rel, r.depth, r.open, r.ent.Ignored, [this, k, path = r.path] {
          side.files.cursor = path;
          // Being in the map is what makes a folder open, so closing erases the key rather than
          // storing false. The cursor moves to the clicked folder too, and the keys go on from
          // there.
          if (side.files.open.contains(k)) {
            side.files.open.erase(k);
          } else {
            side.files.open[k] = true;
          }
        });
      } else {
        // The row is captured by value, as the click may come after this build's list has been
        // replaced.
        e = treeEntry(c, pal, r.path == shownPath, [this, sid, rootPane, r] {
          side.files.cursor = r.path;
          openRow(sid, rootPane, r, true);
        }, r);
      }
      if (focused && i == cur) e.Border(1, pal.accent.Alpha(0.75f));
      ui::ContextMenu(e, [this, sid, rootPane, r](ui::Menu& m) { entryMenu(m, sid, rootPane, r); });
    }).Grow(1).MinHeight(0).Padding(0, 10, 16, 10);
  });
  if (col.Pressed()) ref("files-tree").Focus();
  for (const auto& [mods, key] : std::vector<std::pair<ui::Modifiers, ui::Key>>{
           {0, ui::KeyLetter('j')}, {0, ui::KeyDown}, {0, ui::KeyLetter('k')}, {0, ui::KeyUp}, {0, ui::KeyHome},
           {ui::ModShift, ui::KeyLetter('g')}, {0, ui::KeyEnd}, {0, ui::KeyLetter('l')}, {0, ui::KeyRight},
           {0, ui::KeyLetter('h')}, {0, ui::KeyLeft}, {0, ui::KeySpace}, {0, ui::KeyEnter}, {0, ui::KeyTab},
           {0, ui::KeyEscape}, {0, ui::KeyLetter('f')}, {ui::ModShift, ui::KeyLetter('j')},
           {ui::ModShift, ui::KeyDown}, {ui::ModShift, ui::KeyLetter('k')}, {ui::ModShift, ui::KeyUp},
           {ui::ModCtrl, ui::KeyLetter('d')}, {0, ui::KeyPageDown}, {ui::ModCtrl, ui::KeyLetter('u')},
           {0, ui::KeyPageUp}, {0, ui::KeyLetter('v')}, {0, ui::KeyLetter('t')}}) {
    if (col.Shortcut(mods, key)) {
      // One key at most is handled in a build, since the action may change the rows that this walk
      // describes.
      filesKey(s, w, mods, key);
      break;
    }
  }
}

// --- The viewer card --------------------------------------------------------------------------

void App::sideEdge(ui::Context& c, const palette& pal, float row) {
  ui::Element e = ui::Box(c).Key("side-edge").Width(8).Shrink(0).Cursor(columnResize).KeepFocus();
  if (e.Hovered() || e.Pressed()) {
    e.Children([&] {
      ui::Box(c).Size(3, 36).Radius(1.5f).Background(pal.textFaint.Alpha(0.7f)).Margin(0, 0, 0, 2.5f);
    });
    e.Column().Justify(ui::Center);
  }
  if (e.DoubleClicked()) {
    side.drag = 0;
    pr.SideWidth = 0;
    savePrefs();
    return;
  }
  if (auto [d, dragged] = e.Dragged(); dragged) {
    // A drag starts from the width drawn now rather than from SideWidth, which is 0 until the
    // person has set one.
    if (side.drag == 0) side.drag = drawerWidth(pr.SideWidth, row);
    side.drag -= d.X;
    // The upper bound is itself raised to cardFloor, so the limits never cross. In a row of 1000
    // the width stays within 300 and 896; in a row of 350 the bound of 246 becomes 300, and 300 is
    // the only result.
    pr.SideWidth = std::min(std::max(side.drag, cardFloor), std::max(row - 104, cardFloor));
  } else if (!e.Pressed() && side.drag != 0) {
    side.drag = 0;
    savePrefs();
  }
}

void App::closeButton(ui::Context& c, const palette& pal, const std::string& label, bool dirty,
                      const std::function<void()>& action) {
  // The unsaved state is put in words for the tooltip and the label, as the dot alone would not
  // tell it to everyone.
  const std::string text = dirty ? loc::ViewerUnsaved() + ". " + label : label;
  c.Key("close-side");
  ui::Element b = ui::ButtonBase(c).Size(28, 26).Radius(6).Justify(ui::Center).AlignItems(ui::Center).Shrink(0).Label(text);
  ui::Tooltip(b, text);
  ui::Color fg = pal.textMuted;
  if (b.Pressed()) {
    b.Background(pal.rowHover.Alpha(0.12f));
  } else if (b.Hovered()) {
    b.Background(pal.rowHover);
    fg = pal.text;
  }
  // The dot takes the cross's place only at rest. Under the pointer the cross returns, so the
  // button still reads as a close button.
  const bool dot = dirty && !b.Hovered() && !b.Pressed();
  b.Children([&] {
    if (dot) {
      ui::Box(c).Key("dot").Size(8, 8).Radius(4).Background(pal.textMuted);
    } else {
      ui::Icon(c, closeIcon()).Size(16, 16).TextColor(fg);
    }
  });
  if (b.Clicked()) action();
}

void App::viewerHeader(ui::Context& c, const palette& pal, const proto::Session& s, const ui::SVG& icon,
                       const std::string& title, bool dirty, const std::function<void()>& after,
                       const std::function<void()>& buttons) {
  // These are the bounds of an earlier layout. Before the first one the width is 0, which counts
  // as roomy, so the buttons are not left out at the start; a width of 279 drops them and 280
  // keeps them. The close button is drawn either way.
  const ui::Rect laid = ref("side-card").Bounds(c);
  const bool roomy = !(laid.W > 0 && laid.W < 280);
  c.Key("hdr");
  ui::Row(c).Height(44).Shrink(0).AlignItems(ui::Center).Padding(0, 10, 0, 16).Gap(8).Children([&] {
    ui::Icon(c, icon).Size(14, 14).TextColor(pal.textFaint).Shrink(0);
    oneLine(c, title, 13, 600).TextColor(pal.text);
    if (after && roomy) after();
    ui::Box(c).Key("drag").Grow(1).DragWindow();
    if (buttons && roomy) buttons();
    // Deferred, because closing during the build could drop the view this card is still being
    // drawn from.
    closeButton(c, pal, loc::SideClose(), dirty, [this, id = s.ID] { defer_([this, id] { closeSide(sessionByID(id)); }); });
    showRightButton(c, pal);
    controlsRoom(c, 8);
  });
  // Edits the backup cannot keep would be lost at a crash or a quit: said beside them until a
  // write works again, as the toast alone goes after a few seconds.
  if (dirty && !side.backup.failed.empty()) {
    c.Key("not-kept");
    ui::Column(c).Shrink(0).Padding(8, 16).Background(pal.attention.Alpha(0.14f)).Children([&] {
      ui::Text(c, loc::ViewerBackupFailed(side.backup.failed)).FontSize(12).LineHeight(1.4f).TextColor(pal.attnText);
    });
  }
}

void App::viewerCard(ui::Context& c, const palette& pal, const proto::Session& s, const sideView& v, float width) {
  c.Key("side");
  ui::Element card = ui::Column(c)
                         .Width(width)
                         .Shrink(0)
                         .MinHeight(0)
                         .Radius(12)
                         .Clip()
                         .Background(pal.card)
                         .Focusable()
                         .Bind(&ref("side-card"));
  floating(card, pal);
  // Set by focusViewer and used up here, so that later builds do not pull the focus back to the
  // card.
  if (side.focusNext) {
    side.focusNext = false;
    card.Focus();
  }
  side.focused = card.FocusWithin();
  card.Children([&] {
    // Everything else lands in the changes viewer, including a files view that has no file.
    if (v.kind == "files" && v.file) {
      fileViewer(c, pal, s, v.file, width);
      if (v.full && v.file->look && v.file->look->look) lookHints(*this, c, pal, *v.file->look->look);
    } else {
      changesViewer(c, pal, s, width);
    }
  });
  const std::string id = s.ID;
  // Not while a document shows its source: the keys are the editor's then.
  if (v.kind == "files" && v.file && v.file->look && v.file->look->look && !v.file->look->look->wantsText()) {
    lookKeys(*this, card, [this, id] { side.views[id].full = !side.views[id].full; }, v.file->look->look);
  }
  if (card.Shortcut(0, ui::KeyEscape)) {
    // Read now, as closing may change the view before the last lines of the deferred step run.
    // From a full card the focus goes back to the files tree if that is shown, otherwise to the
    // terminal.
    const bool full = v.full;
    defer_([this, id, full] {
      closeSide(sessionByID(id));
      if (full && rightShown() && pr.Side == "files") {
        focusFiles();
      } else {
        focusTerminal();
      }
    });
  }
  if (card.Shortcut(ui::ModCmd, ui::KeyLetter('s')) || card.Shortcut(ui::ModCtrl, ui::KeyLetter('s'))) {
    // The view is looked up again because v is const here and saving works on the stored one.
    auto it = side.views.find(id);
    if (it != side.views.end()) saveFocused(it->second);
  }
}

namespace {

// Needs fv.st to be set, which fileViewer checks last. Font and theme are assigned at every build,
// so a change in the settings reaches an editor already open; the paste callback is set once.
void fileEditor(App& a, ui::Context& c, const palette& pal, fileView& fv) {
  vexa::editor::State& st = *fv.st;
  if (!st.OnFindPasteCut) st.OnFindPasteCut = findPasteTeller(a);
  st.Font.Family = monoFamily(a);
  // One less than the terminal's size but at least 10: a setting of 13 gives 12, and one of 9
  // gives 10.
  st.Font.Size = std::max(10.0f, a.set.FontSize - 1);
  st.Theme = &codeTheme(a, c, pal);
  st.NoScrollPastEnd = true;
  c.Key("text-" + fv.path);
  vexa::editor::View(c, st).Grow(1).MinHeight(0);
}

}  // namespace

// The app's limits are in KB and the editor's is in bytes, hence the shift by ten.
static_assert(vexa::editor::findPasteMost == searchMostKB << 10 && vexa::editor::findPasteMost == replacementMostKB << 10,
              "the editor's find fields cut a paste where the app's searches do");

// The editor's state keeps this callback, so it holds its own toaster rather than a reference to
// the app.
std::function<void(vexa::editor::FindField)> findPasteTeller(App& a) {
  return [say = a.toaster()](vexa::editor::FindField f) {
    say(pasteCutNotice(f == vexa::editor::FindQuery ? lineKind::search : lineKind::replacement));
  };
}

void App::fileViewer(ui::Context& c, const palette& pal, const proto::Session& s, const fileViewPtr& fv, float width) {
  const hostPtr h = hostOf(fv->pane);
  // Every local file gets a preview; files of other machines show as text only.
  fileLookPtr l;
  // For another machine's file l stays null, and each later test of l then takes the text path.
  if (!h->remote()) {
    if (!fv->look) fv->look = std::make_shared<lookHolder>();
    if (!fv->look->look) fv->look->look = openLook(*this, fv->path);
    l = fv->look->look;
    // Twice the card's width, within limits: 400 gives 1024, 900 gives 1800 and 1500 gives 2560.
    l->viewPx = static_cast<int>(std::clamp(2 * width, 1024.0f, 2560.0f));
  }
  // Unsaved edits of a document, kept or backed up, show in its source rather than its preview.
  if (l && l->detected && !fv->look->placed) {
    // Waits for detection, as the kind decides which views exist, and is done once, so a view the
    // person picks later is not overridden. Kinds without a source view keep the one they have.
    fv->look->placed = true;
    const bool edits = fv->modified() || side.backup.unsaved.contains(unsavedKey("files", h->name, fv->path));
    const std::vector<dravo::preview::LookView> vs = dravo::preview::views(l->kind, l->size);
    const auto at = std::find(vs.begin(), vs.end(), dravo::preview::LookView::Source);
    if (edits && at != vs.end()) setView(*this, l, static_cast<int>(at - vs.begin()));
  }
  if (anyWorking(s)) c.After(3s);
  if (!h->remote()) followShownFile(fv);
  const bool text = !l || l->wantsText();
  refreshFile(s, fv, text);
  if (l && fv->look->look != l) l = fv->look->look;  // a re-check replaced it
  // A save under way still counts as unsaved, so the dot stays until the write is done.
  const bool editing = fv->modified() || fv->edits.saving;
  const std::string title = pathBase(fv->rel.empty() ? fv->path : fv->rel);
  // "src/ui/view.cc" gives the folder "src/ui" beside the title; a path without a slash gives no
  // folder text.
  const size_t slash = fv->rel.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fv->rel.substr(0, slash);
  viewerHeader(
      c, pal, s, fileIcon(), title, editing,
      [&] {
        if (!folder.empty()) {
          ui::Element t = oneLine(c, folder, 12, 400).TextColor(pal.textFaint).Shrink(2).MinWidth(0);
          ui::Tooltip(t, fv->path);
        }
        if (fv->utf16 && fv->st && text) oneLine(c, loc::FilesUTF16ReadOnly(), 12, 400).TextColor(pal.textFaint).Shrink(0);
      },
      [&] {
        auto it = side.views.find(s.ID);
        if (it != side.views.end()) {
          const bool full = it->second.full;
          iconButton(c, "full", full ? unzoomIcon() : zoomIcon(), full ? loc::LookBesidePanes() : loc::LookFillWindow(),
                     pal, [this, id = s.ID] { side.views[id].full = !side.views[id].full; });
        }
        // Opening needs a file on this machine that still exists.
        if (!h->remote() && !fv->gone) {
          iconButton(c, "open", openFileIcon(), loc::ChangesOpenFile(), pal, [this, path = fv->path] { openPath(*this, path, openFrom::pane); });
        }
      });
  if (l) lookBar(*this, c, pal, l);
  // The order decides what is said: a preview first, then gone, too large and binary, and only
  // then the text. A read error replaces the body only while no text is loaded; after that the
  // editor stays, with its edits.
  if (l && !text) {
    c.Key("look-body");
    ui::Column(c).Grow(1).MinWidth(0).MinHeight(0).AlignItems(ui::Stretch).Children([&] { lookBody(*this, c, pal, l); });
  } else if (fv->gone) {
    emptyBlock(c, pal, nullptr, loc::FilesGone(), fv->rel, false, nullptr);
  } else if (fv->large) {
    emptyBlock(c, pal, nullptr, loc::ChangesTooLarge(), "", false, nullptr);
  } else if (fv->binary) {
    emptyBlock(c, pal, nullptr, loc::ChangesBinary(), "", false, nullptr);
  } else if (!fv->st && !fv->err.empty()) {
    emptyBlock(c, pal, nullptr, loc::FilesCantReadFile(), fv->err, false, nullptr);
  } else if (!fv->st) {
    ui::Column(c).Grow(1).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
  } else {
    fileEditor(*this, c, pal, *fv);
  }
}

}  // namespace dravo::app

// The terminal element: the view record, the per-frame synchronisation, the dispatch of
// input, the actions of key bindings and the pointer shape.

#include "vexa/plugins/terminal/view.h"

#include <algorithm>
#include <optional>

#include "vexa/internal/l10n/l10n.h"
#include "vexa/plugins/terminal/scene_canvas.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/window_paint.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"

namespace vexa::terminal {
namespace {

// The caret shows for the first 600 ms of each 1200 ms cycle and is hidden for the rest.
constexpr auto kBlinkHalf = std::chrono::milliseconds(600);
constexpr auto kBlinkCycle = std::chrono::milliseconds(1200);
constexpr auto kAutoscrollTick = std::chrono::milliseconds(40);

// The toolkit's pointer shapes.
enum : ui::Cursor {
  cArrow = 0, cHand = 1, cIBeam = 2, cMove = 3, cResizeEW = 4, cResizeNS = 5, cResizeNWSE = 6, cResizeNESW = 7,
  cNotAllowed = 8, cCrosshair = 9, cOpenHand = 10, cClosedHand = 11, cResizeUp = 12, cResizeRight = 13,
  cResizeDown = 14, cResizeLeft = 15, cColResize = 16, cRowResize = 17, cVerticalIBeam = 18, cDragCopy = 19,
  cDragLink = 20, cContextMenu = 21,
};

// The library's 34 pointer shape names in order, as toolkit cursors.
constexpr ui::Cursor kShapes[34] = {
    cArrow,       cContextMenu, cArrow,      cHand,        cArrow,     cArrow,      cCrosshair,   cCrosshair,
    cIBeam,       cVerticalIBeam, cDragLink, cDragCopy,    cMove,      cNotAllowed, cNotAllowed,  cOpenHand,
    cClosedHand,  cMove,        cColResize,  cRowResize,   cResizeUp,  cResizeRight, cResizeDown, cResizeLeft,
    cResizeNESW,  cResizeNWSE,  cResizeNWSE, cResizeNESW,  cResizeEW,  cResizeNS,   cResizeNESW,  cResizeNWSE,
    cArrow,       cArrow,
};

}  // namespace

view::view(Terminal& term, base::MonoTime now) : t(term), sys(&text::shared()), blinkStart(now) {}

view::~view() { release(); }

view* view::of(Terminal& term) { return term.v_.get(); }

// Drops the input encoders, the gesture and its flags and the scrolling state, so nothing made for
// the old emulator is used again. Runs on destruction and in each sync that finds no emulator, so
// it must stay harmless when repeated.
void view::release() {
  keys.reset();
  mouse.reset();
  gesture.reset();
  selecting = reporting = extending = linkPress = false;
  ticking = false;
  smooth = {};
  rsAbove.reset();
  aboveOK = false;
  pull = 0;
}

void view::restartBlink(base::MonoTime now) { blinkStart = now; }

// Turns the caret's cell from device pixels into points. With a box at 10, an offset of 4 pixels,
// cells 16 pixels wide and a scale of 2, column 3 starts at 10 + 2 + 24 = 36. A scale of 0 gives
// an empty rectangle instead of a division by zero.
ui::Rect view::caretRect() const {
  if (scale == 0) return {};
  float w = static_cast<float>(cellW) / scale, h = static_cast<float>(cellH) / scale;
  return {box.X + static_cast<float>(ox) / scale + w * static_cast<float>(caretCell.first),
          box.Y + static_cast<float>(oy) / scale + h * static_cast<float>(caretCell.second), w, h};
}

// Switching mouse tracking on or off picks a default, the arrow (0) or the I-beam (8), and
// remembers the emulator's shape at that moment. While the shape stays the same the default shows;
// a different one set later wins. Shift shows the I-beam even under tracking.
ui::Cursor view::pointerShape(vt::Terminal& term, ui::Modifiers mods) {
  int shape = term.MouseShape();
  bool on = term.MouseTracking();
  if (on != tracking) {
    tracking = on;
    modeOSC = shape;
    modeShape = on ? 0 : 8;
  }
  if (tracking && (mods & ui::ModShift)) return cIBeam;
  int idx = shape == modeOSC ? modeShape : shape;
  // Also keeps an index outside the table from being read.
  if (idx < 0 || idx >= 34) return cArrow;
  return kShapes[idx];
}

// Gathers what the frame needs under the terminal's lock, then calls the owner's hooks and the
// clipboard after letting it go: the lock is not recursive, and a hook may call the terminal back.
// Returns how long to wait for the next frame, or nothing when no frame has to be timed.
view::frameAsk view::sync(const frameInput& in) {
  frameAsk ask;
  frameNow_ = in.now;
  lang = in.lang;
  reduceMotion = in.prefs.ReduceMotion;
  // The first frame has no earlier focus to compare with, so it sets the state without reporting a
  // change to the program.
  bool focusChange = focusKnown && in.focused != focused;
  std::vector<std::string> writes;
  bool gone = false, near = false;
  std::optional<std::chrono::nanoseconds> soon;
  // The search's status when it is not what OnSearch heard last: copied only then, as its text
  // may be long.
  std::optional<SearchStatus> searchNow;
  {
    // Comes before the lock, since pickTheme takes it itself.
    ThemeRef chosen = t.pickTheme(in.dark);
    std::lock_guard lock(t.mu_);
    theme = chosen;
    vt::Terminal* term = t.term_.get();
    if (term != nullptr) {
      // Mode 1004 is the program's request for focus reports; without it the change stays within
      // the view.
      if (focusChange && term->Mode(1004)) {
        std::string report = vt::EncodeFocus(in.focused);
        if (!report.empty()) t.in_.push(std::move(report));
      }
      setHover(inView ? linkUnder(*term, in.mods, pointer.X, pointer.Y) : std::nullopt);
      pointerAt = pointerShape(*term, in.mods);
      if (barHover || barHeld) pointerAt = cArrow;
      // A search still under way asks for another frame after 1 ms, so it advances in steps and
      // does not hold up this frame.
      if (t.driveSearch()) soon = std::chrono::milliseconds(1);
      if (t.find_.status != searchTold) searchNow = t.find_.status;
      near = t.opts_.OnNearTop && nearTop(*term);
      std::pair<int, int> at = term->Cursor();
      // Scrolled back, the emulator's cursor does not match a row of the viewport, so the stored
      // position is used.
      caretCell = term->AtBottom() ? at : std::pair<int, int>{cursor.X, cursor.Y};
      // A moving cursor starts the blink anew, so the caret stays visible while text is being
      // typed.
      if (at != blinkAt) {
        blinkAt = at;
        restartBlink(in.now);
      }
    } else {
      gone = true;
    }
    // Emptied under the same lock as it is read, so each text is delivered once.
    writes.assign(std::make_move_iterator(t.clipOut_.begin()), std::make_move_iterator(t.clipOut_.end()));
    t.clipOut_.clear();
  }
  if (gone) {
    // A closed terminal answers no read: its prompt goes with it.
    release();
    prompt.reset();
  }
  // Tells the owner once that the search is over; after that searchTold is the empty status and
  // later frames stay silent.
  if (gone && searchTold != SearchStatus{}) searchNow = SearchStatus{};
  if (searchNow) {
    searchTold = std::move(*searchNow);
    if (t.opts_.OnSearch) t.opts_.OnSearch(searchTold);
  }
  if (near) t.opts_.OnNearTop();
  for (const std::string& w : writes) {
    if (io.write) io.write(w);
    if (t.opts_.OnCopy) t.opts_.OnCopy(w, CopyProgram);
  }
  // After the writes: a program that wrote the clipboard and then read it reads its own text.
  if (!gone) answerReads();
  if (reblink) {
    reblink = false;
    restartBlink(in.now);
  }
  if (!focusKnown || focusChange) {
    focusKnown = true;
    focused = in.focused;
    restartBlink(in.now);
    // Losing the focus abandons a composition, so its text does not linger in an unfocused
    // terminal.
    if (!focused) {
      preedit.clear();
      pending.reset();
    }
  }
  blinkFor = in.prefs.CaretBlinkTimeout;
  if (focused && cursor.Visible && cursor.Blinking) {
    auto since = in.now - blinkStart;
    // A blink start later than this frame's time counts as no time passed, which keeps the
    // remainders below from going negative.
    if (since < std::chrono::nanoseconds(0)) since = std::chrono::nanoseconds(0);
    auto phase = since % kBlinkCycle;
    // The next switch between shown and hidden: 700 ms after the start the caret is hidden and the
    // switch is at 1200, so the wait is 500 ms.
    auto next = since + (kBlinkHalf - since % kBlinkHalf);
    bool hidden = phase >= kBlinkHalf;
    bool forever = blinkFor.count() < 0;
    // A negative timeout blinks forever. Otherwise blinking must end on a visible half: with a
    // timeout of 5000 ms the frame at 4800 shows the caret and asks for no other, as the next
    // switch would be at 5400. A caret hidden before the timeout still gets its frame, even when
    // that falls after it.
    if (forever || (since < blinkFor && hidden) || next < blinkFor) ask.after = next - since;
  }
  // Autoscrolling caps the wait at 40 ms, even when the blink would need no frame.
  if (ticking && (!ask.after || *ask.after > kAutoscrollTick)) ask.after = kAutoscrollTick;
  if (soon && (!ask.after || *soon < *ask.after)) ask.after = soon;
  return ask;
}

void view::build(const ui::Context& c, ui::Element e) {
  ui::engine* rt = c.runtime();
  frameInput in;
  in.now = c.Now();
  in.prefs = c.Preferences();
  in.lang = c.Locale();
  in.mods = c.Modifiers();
  in.dark = rt != nullptr && rt->c.window != nullptr ? rt->c.window->Dark : true;
  in.focused = e.Focused();
  auto [at, over] = e.PointerPosition();
  inView = over;
  pointer = {at.X - box.X, at.Y - box.Y};
  // Marks this frame as synchronised, so the drawing that follows does not do it a second time.
  if (rt != nullptr) syncedFrame = rt->frame;
  // Kept for resync, which runs in frames that have no build to read focus, modifiers and
  // preferences from.
  lastIn = in;
  frameAsk ask = sync(in);
  if (ask.after && rt != nullptr) rt->scheduleAt(in.now + *ask.after);
}

// Repeats the synchronisation with the last build's input and a new time. whole is set when the
// pointer shape changed, and the caller must then ask for a full frame.
view::frameAsk view::resync(base::MonoTime now, bool& whole) {
  ui::Cursor shape = pointerAt;
  frameInput in = lastIn;
  in.now = now;
  frameAsk ask = sync(in);
  // The pointer's shape is the element's, set by a build.
  whole = pointerAt != shape;
  return ask;
}

ui::InputEvent view::inBox(ui::InputEvent ev) const {
  ev.X -= box.X;
  ev.Y -= box.Y;
  return ev;
}

bool view::input(const ui::InputEvent& ev) {
  switch (ev.Kind) {
    case ui::InputKeyDown: {
      bool taken = keyDown(ev);
      if (taken) drawnOnly(ev.Time, false);
      return taken;
    }
    case ui::InputKeyUp: return keyUp(ev);
    case ui::InputText: {
      // Noted before the text is handled, so it tells whether a composition was open when the text
      // arrived.
      bool composed = !preedit.empty();
      typed(ev);
      drawnOnly(ev.Time, composed);
      return true;
    }
    case ui::InputComposition:
      preedit = ev.Text;
      preeditCaret = ev.Caret;
      pending.reset();
      return true;
    case ui::InputCommand:
      if (ev.Text == "copy") {
        copy(false);
        return true;
      }
      if (ev.Text == "paste") {
        paste();
        return true;
      }
      if (ev.Text == "selectAll") {
        selectAll();
        return true;
      }
      return false;
    case ui::InputPointerDown:
    case ui::InputPointerUp:
    case ui::InputPointerMove: {
      bool taken = pointerEvent(inBox(ev));
      afterPointer();
      return taken;
    }
    case ui::InputScroll: return scroll(inBox(ev));
    default: return false;
  }
}

// Carries out what the pointer handling left behind: a link to open, a text to copy, a right
// click. These steps take the terminal's lock or call the owner, so the caller must not hold it.
// Each request is cleared before it is acted on, so it cannot run twice.
void view::afterPointer() {
  if (opening) {
    std::string target = std::move(*opening);
    opening.reset();
    openLink(target, openingPath);
  }
  if (copying) {
    std::string text = std::move(*copying);
    copying.reset();
    if (io.write) io.write(text);
    if (t.opts_.OnCopy) t.opts_.OnCopy(text, CopySelection);
  }
  if (rightClick) {
    RightClickAction a = *rightClick;
    rightClick.reset();
    switch (a) {
      case RightClickPaste:
        clearSelection();
        paste();
        break;
      case RightClickCopy: copy(true); break;
      case RightClickCopyOrPaste:
        // copy returns false without a selected text, and that is what turns the click into a
        // paste.
        if (!copy(true)) paste();
        break;
      default: break;
    }
  }
}

namespace {
// The schemes the terminal opens itself; anything else goes to the owner only.
bool openable(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "ftp://"}) {
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) {
      return std::none_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '\\';
      });
    }
  }
  return false;
}
}  // namespace

// The owner is asked first and ends the matter by returning true. A path is never opened from
// here, whatever it looks like.
void view::openLink(const std::string& target, bool path) {
  if (t.opts_.OpenLink && t.opts_.OpenLink(target)) return;
  if (path || !openable(target)) return;
  if (io.open) io.open(target);
}

bool view::perform(Action a, bool performable) {
  switch (a) {
    case ActionIgnore: return true;
    // A binding that acts only when it can also clears the selection: the first press copies, and
    // the next finds nothing selected and returns false.
    case ActionCopy: return copy(performable);
    case ActionPaste: return paste();
    case ActionSelectAll: selectAll(); return true;
    case ActionClear: return clearScreen();
    case ActionZoomIn: zoom(1, false); return true;
    case ActionZoomOut: zoom(-1, false); return true;
    case ActionZoomReset: zoom(0, true); return true;
    case ActionPageUp:
    case ActionPageDown:
    case ActionScrollTop:
    case ActionScrollBottom: return scrollBack(a);
    default: return false;
  }
}

// Copies the selection and returns false when there is none or it is empty. The text is taken
// under the lock, the clipboard and the owner's hook are called after it.
bool view::copy(bool clear) {
  std::optional<std::string> text;
  bool cleared = false;
  {
    std::lock_guard lock(t.mu_);
    if (vt::Terminal* term = t.term_.get()) {
      text = term->SelectionText();
      if (text && !text->empty() && clear) {
        term->SetSelection(nullptr);
        cleared = true;
      }
    }
  }
  if (!text || text->empty()) return false;
  if (io.write) io.write(*text);
  if (t.opts_.OnCopy) t.opts_.OnCopy(*text, CopyCommand);
  if (cleared) t.requestFrame();
  return true;
}

// Runs while the menu is built and again when an item is chosen. The copied text is the one stored
// by the last pass without a choice, so output that changes the selection while the menu is open
// does not change what Copy gives.
void view::menu(ui::Menu& m) {
  std::optional<std::string> text;
  // Stays true without an emulator, which leaves the clear item disabled.
  bool alt = true;
  {
    std::lock_guard lock(t.mu_);
    if (vt::Terminal* term = t.term_.get()) {
      text = term->SelectionText();
      alt = term->AltScreen();
    }
  }
  bool selected = text && !text->empty();
  // An item shows the keys of a binding for its action: the first that always acts, else the
  // first that acts only when it can.
  auto item = [&](std::string_view key, Action a, bool disabled) {
    ui::MenuItem it = m.Item(message(key));
    it.Disabled(disabled);
    const Keybind* shown = nullptr;
    for (const Keybind& b : t.binds_) {
      if (b.Action != a) continue;
      if (!b.Performable) {
        shown = &b;
        break;
      }
      if (!shown) shown = &b;
    }
    if (shown) it.Shortcut(shown->Mods, shown->Key);
    return it.Chosen();
  };
  bool copyIt = item("copy", ActionCopy, !selected);
  bool pasteIt = item("paste", ActionPaste, false);
  bool allIt = item("selectAll", ActionSelectAll, false);
  m.Separator();
  bool clearIt = item("clearTerminal", ActionClear, alt);
  if (!copyIt && !pasteIt && !allIt && !clearIt) {
    // Building the menu: the text Copy will give, as it is now.
    menuText = selected ? *text : std::string();
    return;
  }
  if (copyIt && !menuText.empty()) {
    if (io.write) io.write(menuText);
    if (t.opts_.OnCopy) t.opts_.OnCopy(menuText, CopyCommand);
  }
  if (pasteIt) paste();
  if (allIt) selectAll();
  if (clearIt) clearScreen();
}

std::string view::message(std::string_view key) const {
  return l10n::Catalog()->Format(lang.empty() ? "en" : lang, std::string(key));
}

void view::clearSelection() {
  {
    std::lock_guard lock(t.mu_);
    if (vt::Terminal* term = t.term_.get()) term->SetSelection(nullptr);
  }
  t.requestFrame();
}

void view::selectAll() {
  std::optional<std::string> text;
  {
    std::lock_guard lock(t.mu_);
    if (vt::Terminal* term = t.term_.get()) {
      if (std::optional<vt::Selection> sel = term->SelectAll()) {
        term->SetSelection(&*sel);
        // The whole buffer is turned into text just when selecting is set to copy to the
        // clipboard.
        if (t.opts_.CopyOnSelect == CopyOnSelectClipboard) text = term->SelectionText();
      }
    }
  }
  if (text && !text->empty()) {
    if (io.write) io.write(*text);
    if (t.opts_.OnCopy) t.opts_.OnCopy(*text, CopySelection);
  }
  t.requestFrame();
}

// Returns false without an emulator or on the alternate screen, before the owner is asked.
// Otherwise the selection goes and the viewport returns to the bottom, even when the owner's hook
// then does the clearing itself.
bool view::clearScreen() {
  {
    std::lock_guard lock(t.mu_);
    vt::Terminal* term = t.term_.get();
    if (term == nullptr || term->AltScreen()) return false;
    term->SetSelection(nullptr);
    term->ScrollToBottom();
    settleScroll();
  }
  if (t.opts_.OnClear && t.opts_.OnClear(0)) {
    t.requestFrame();
    return true;
  }
  // Takes the lock itself, so the block above has to end first.
  return t.ClearScreen();
}

void view::zoom(int steps, bool reset) {
  if (t.opts_.OnZoom && t.opts_.OnZoom(Zoom{steps, reset})) return;
  t.zoom(steps, reset);
}

bool view::scrollBack(Action a) {
  {
    std::lock_guard lock(t.mu_);
    vt::Terminal* term = t.term_.get();
    if (term == nullptr || term->AltScreen()) return false;
    settleScroll();
    // One row less than the screen, so a row of the old page stays in sight: 24 rows move by 23. A
    // single row still moves by 1.
    int page = std::max(term->Size().second - 1, 1);
    switch (a) {
      case ActionPageUp: term->ScrollBy(-page); break;
      case ActionPageDown: term->ScrollBy(page); break;
      case ActionScrollTop: term->ScrollToTop(); break;
      default: term->ScrollToBottom(); break;
    }
  }
  t.requestFrame();
  return true;
}

// Each function holds its own copy of the services, so none depends on the context that was passed
// in staying alive.
void view::useServices(const ui::Services& s) {
  io.formats = [s] { return s.ClipboardFormats(); };
  io.read = [s](const std::vector<transfer::Format>& f) { return s.ReadClipboardData(f); };
  io.text = [s] { return s.ReadClipboard(); };
  io.write = [s](const std::string& text) { s.WriteClipboard(text); };
  io.open = [s](const std::string& url) { s.OpenURL(url); };
}

view& viewOf(Terminal& t, const ui::Context& c) {
  // The view is made the first time the terminal is shown and then kept, so its state survives
  // from frame to frame.
  if (!t.v_) t.v_ = std::make_unique<view>(t, c.Now());
  view& v = *t.v_;
  if (!v.window.sameWindow(c) || !v.hasServices) {
    v.window = c;
    v.services = c.Services();
    v.hasServices = true;
    v.useServices(v.services);
    t.setDraw([s = v.services] { s.Invalidate(); });
    // Forces the repaint request to be registered again, as the old one holds the previous
    // window's services.
    v.repaintID = 0;
  }
  return v;
}

ui::Element View(const ui::Context& c, const std::shared_ptr<Terminal>& t) {
  ui::engine* rt = c.runtime();
  if (rt == nullptr || !t) return {};
  view& v = viewOf(*t, c);
  ui::Element e = ui::Element::of(rt->c.newElement(ui::kindBox));
  e.Direction(ui::LeftToRight).Focusable().FocusRing(false).Clip().Label("Terminal");
  // A file drop target: paths dropped in this pass are typed, quoted for the shell.
  if (std::vector<std::string> dropped = e.DroppedFiles(); !dropped.empty()) t->dropFiles(dropped);
  v.build(c, e);
  e.Cursor(!v.hover.empty() ? ui::Cursor{cHand} : v.pointerAt);
  // The callbacks hold the terminal weakly: an element still alive after its terminal is gone does
  // nothing and does not keep it from being freed.
  std::weak_ptr<Terminal> weak = t;
  e.HandleInput([weak](const ui::InputEvent& ev) {
    auto term = weak.lock();
    view* w = term ? view::of(*term) : nullptr;
    return w != nullptr && w->input(ev);
  });
  e.TextCaret(v.caretRect());
  ui::ContextMenu(e, [weak](ui::Menu& m) {
    auto term = weak.lock();
    if (view* w = term ? view::of(*term) : nullptr) w->menu(m);
  });
  shownIn(rt, e.ID(), t);
  // Output asks to repaint only this element, while there is output it has not drawn.
  if (v.repaintID != e.ID()) {
    v.repaintID = e.ID();
    t->setRepaint([s = v.services, id = e.ID(), weak] {
      s.Repaint(id, [weak] {
        auto term = weak.lock();
        // Asked through the weak reference when the toolkit considers the repaint, so output
        // already read by then needs no further frame.
        return term && term->unread();
      });
    });
  }
  v.askPrompt(rt->c);
  if (const paintInstaller& install = viewPainter()) {
    install(e, [weak](Canvas& p, ui::Rect r) {
      auto term = weak.lock();
      if (view* w = term ? view::of(*term) : nullptr) w->paint(p, r);
    });
  } else {
    // The toolkit's painter: the terminal's ops go straight into its scene, in the element's
    // place in the paint order.
    e.Draw([weak](ui::Painter& p, ui::Rect r) {
      auto term = weak.lock();
      view* w = term ? view::of(*term) : nullptr;
      if (w == nullptr || p.s == nullptr) return;
      // A repaint frame ran no build: what the build keeps in step is brought up to date here.
      if (p.rt != nullptr && w->syncedFrame != p.rt->frame) {
        bool whole = false;
        view::frameAsk ask = w->resync(p.Now(), whole);
        if (ask.after) p.After(std::chrono::duration_cast<base::Duration>(*ask.after));
        // The pointer shape belongs to the element, so a repaint alone would leave the old one
        // showing.
        if (whole) w->window.Invalidate();
      }
      if (p.s->MaskAtlas == nullptr) useAtlases(*p.s, *w->sys);
      sceneCanvas c(*p.s, *w->sys, p.Scale(), p.Now());
      c.useTheme(&p.Theme());
      w->paint(c, r);
      if (c.next()) p.After(std::chrono::duration_cast<base::Duration>(*c.next()));
    });
  }
  return e;
}

}  // namespace vexa::terminal

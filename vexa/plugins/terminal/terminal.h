#pragma once

// One terminal session: an emulator of the loaded library, the render state the painter
// reads, a byte source (a connection of the owner's, or a program on a local pseudo-terminal)
// and the queue of input on its way there. Usable from any thread: every operation takes the
// terminal's lock itself; the session runs on tasks of its own (a reader, a writer from the
// first input that waits for it, and short ones for the launch, the exit watch, the side
// channel and the kill after closing).
//
// Locks, always in this order: pmu (history prepends), mu (the terminal and its emulator),
// rmu (the render state), then connMu, the input queue's lock or the emulator registry.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/timer.h"
#include "vexa/plugins/terminal/input.h"
#include "vexa/plugins/terminal/keybinds.h"
#include "vexa/plugins/terminal/internal/pty/pty.h"
#include "vexa/plugins/terminal/internal/vt/mouse.h"
#include "vexa/plugins/terminal/internal/vt/render.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"
#include "vexa/plugins/terminal/options.h"

namespace vexa::ui {
class Context;
}

namespace vexa::terminal {

class Terminal;
class view;
class Mirror;

// The grid: columns and rows, and the cell size in pixels.
struct gridSize {
  int cols = 80, rows = 24, cellW = 8, cellH = 16;
  bool operator==(const gridSize&) const = default;
};

// A program's read of the clipboard waiting for the person's answer.
struct clipboardRequest {
  std::weak_ptr<Terminal> t;
  std::shared_ptr<vt::DeferredClipboardRead> deferred;
  uint64_t vt = 0;  // the emulator that asked: an emulator rebuilt since cannot answer it
  std::vector<std::string> mimes;
  bool list = false, primary = false, ask = false;
  std::string text;
  uint8_t answer = 0;  // 0 none yet, 1 allow, 2 deny; under the terminal's lock
  bool asked = false;  // the owner's hook was called
};

// Clipboard data announced to a program that reads pastes itself, and the types offered.
struct pasteOffer {
  transfer::Data data;
  std::vector<std::string> mimes;
  std::string read(std::string_view mime) const;
};
// The type a clipboard format is offered to programs as; empty when it is not offered.
std::string offerMIME(std::string_view format);
pasteOffer newOffer(const transfer::Data& data);
// The data in a format; a URI list falls back to the private file list. Errors give nothing.
std::string readFormat(const transfer::Data& data, std::string_view mime);

struct matchSpan;

// How dropped paths are quoted for the program's shell.
enum quoting : int { quotePOSIX = 0, quotePowerShell = 1, quoteCmd = 2 };
std::string quote(quoting q, std::string_view path);
// The quoting for a program on a system ("darwin", "linux", "windows"); an empty program is
// the user's shell or a connection.
quoting quotingFor(std::string_view os, std::string_view program,
                   const std::function<bool(std::string_view)>& onPath = {});

// The owner's view of such a read.
class ClipboardRequest {
 public:
  std::vector<std::string> Mimes;
  bool List = false;     // the program asked for the list of formats
  bool Primary = false;  // the primary selection was named
  std::string Text;      // the clipboard's text when it was asked

  // Stores the answer unless one was given already, and asks for a frame to deliver it.
  void Allow() const { answer(1); }
  void Deny() const { answer(2); }

  std::shared_ptr<clipboardRequest> pending;

 private:
  void answer(uint8_t a) const;
};

// The link under the pointer as the owner sees it, its rectangle in points relative to the
// element.
struct hoveredLink {
  std::string target;
  bool path = false;
  ui::Rect rect;
};

// A recording of what reached the emulator while older history was put above it: writes
// (consecutive ones joined) and resizes, in order.
struct prepOp {
  std::string p;
  std::optional<gridSize> resize;
};
struct prepending {
  std::vector<prepOp> ops;
};

// "terminal: a full-screen program's screen shows"
const base::Error& ErrFullScreen();
// The scrollback bytes a page of history is granted: two cells of eight bytes per column and
// row it may take, counting wrapped rows.
int64_t prependCost(std::string_view rows, int cols);

// The effects of a short-lived emulator (history paging) come from this record, not from
// the terminal.
struct quietVT {
  bool on = false;
  gridSize grid;
  bool dark = true;
  int64_t scrollback = 0;
};

class Terminal : public std::enable_shared_from_this<Terminal> {
 public:
  // Loads the library once per process (its error comes back unchanged), makes the emulator
  // and render state and starts the session: at once over a connection, 500 ms later or at
  // the first resize for a local program.
  static base::Result<std::shared_ptr<Terminal>> New(Options opts);
  // The same with the timers of the given scheduler.
  static base::Result<std::shared_ptr<Terminal>> create(Options opts, base::Scheduler& scheduler,
                                                       base::Clock& clock);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Set once the session has finished.
  const pty::Signal& Done() const { return *done_; }
  // 0 until known; a local program's status, 128 + signal when killed, -1 when it was stopped,
  // could not start or the terminal closed first. A connection's session keeps 0.
  int64_t ExitCode() const { return code_.load(); }
  std::string Title();
  // The folder the program reported, a file URL turned into a path.
  std::string Dir();
  std::string Text();
  std::string Snapshot();
  // Queues a copy of p as input; empty input is ignored.
  void Send(std::string_view p);
  // Handles p as if the source had sent it.
  void Feed(std::string_view p);
  // Feed, held until a view first gives the terminal its size, for output no program waits
  // on (a sample): laid out once at the view's width rather than at the default width and
  // then rewrapped. Titles and bells in it are reported with the next output.
  void FeedSized(std::string_view p);
  // Closes the source and frees the emulator; the session then finishes. A second call does
  // nothing.
  base::Status Close();

  // Settings changed at run time.
  void SetFont(const Font& f);
  void SetCopyOnSelect(terminal::CopyOnSelect c);
  void SetScrollMultiplier(terminal::ScrollMultiplier m);
  void SetScrollback(int64_t n);
  void SetMinimumContrast(float r);
  void SetTheme(ThemeRef light, ThemeRef dark);

  std::pair<int, int> Size();
  // At least 1 x 1; the cell size is kept.
  void Resize(int cols, int rows);
  // A cell width or height of 0 or less keeps the current one.
  void ResizePixels(int cols, int rows, int cellW, int cellH);
  // Clears the screen above the cursor's line and the scrollback; false on the alternate
  // screen or without an emulator.
  bool ClearScreen();
  void ClearScrollback();
  // Applies a theme to the emulator now and reports a change of scheme to a program that
  // asked for such reports.
  void UseTheme(ThemeRef theme);

  // For the view: the frame request (safe from any thread), the clipboard texts programs
  // wrote since the last call, and zooming when the owner does not zoom itself.
  void setDraw(std::function<void()> draw);
  void requestFrame();
  // Output's request: only the terminal's own drawing again (any thread; the frame request
  // when none is set), and whether output came that the view has not read yet.
  void setRepaint(std::function<void()> repaint);
  void outputArrived();
  bool unread();
  std::vector<std::string> takeClipboardWrites();
  void zoom(int steps, bool reset);
  // The theme for a window that is dark or light, applied when it is not the one applied
  // last; returns it.
  ThemeRef pickTheme(bool darkWindow);

  // Handles output as if it came from the source: feeds the emulator, then the owner's
  // title, bell and notification callbacks, then a frame request.
  void write(std::string_view p);

  // Pasting: a text (nothing for an empty one) or clipboard data.
  void Paste(std::string_view text);
  void PasteData(const transfer::Data& data);
  // Types the paths dropped on the terminal, quoted for its shell.
  void dropFiles(const std::vector<std::string>& paths);

  // Searching the scrollback and screen: an empty text ends the search.
  void Search(std::string_view text);
  void SearchNext();
  void SearchPrevious();
  void EndSearch();
  terminal::SearchStatus SearchStatus();

  // History paging: the rows the emulator holds above the screen (0 on the alternate screen),
  // and older rows (VT text, oldest first, lines ended by CR LF) put above them; returns how
  // many rows the scrollback grew by.
  int HistoryRows();
  base::Result<int> PrependHistory(std::string_view rows);
  // The primary screen's scrollback and screen with styles and hyperlinks, as VT text.
  std::string History();

  // A mirror of this terminal's live state; the library must be loaded.
  base::Result<std::shared_ptr<Mirror>> NewMirror();

  // The hovered link, or none.
  std::optional<hoveredLink> HoveredLink();

  struct testAccess;

 private:
  friend class ClipboardRequest;
  friend class Mirror;
  friend class view;
  friend view& viewOf(Terminal& t, const ui::Context& c);
  Terminal(Options opts, base::Scheduler& scheduler, base::Clock& clock);

  // A pending local launch.
  struct launch {
    pty::Options opts;
  };

  // The program, folder and environment of a local terminal.
  static base::Result<launch> prepare(const Options& o);

  // With mu held.
  base::Result<std::unique_ptr<vt::Terminal>> newVT(int cols, int rows, std::shared_ptr<quietVT> quiet);
  int64_t scrollbackLimit() const;
  void resize(gridSize s);
  // The painter's grid for the view, every frame.
  void viewResize(gridSize s);
  void useTheme(ThemeRef theme);
  void schemeChanged(const ThemeRef& old, const ThemeRef& now);
  // Emulator effects, inside the emulator's write.
  void renderHold(bool held);
  bool clipboardWrite(std::string_view text, bool primary);
  // The only ways the emulator is written and resized (with mu held): recorded while older
  // history is being put above it.
  void vtWrite(std::string_view p);
  void vtResize(gridSize s);
  // Adds bytes to the recording only (the emulator already has their effect).
  void vtRecord(std::string_view p);
  void swap(std::unique_ptr<vt::Terminal> next);
  // With mu held: a frame's search work (true while searching), the selected match kept in
  // view, and the matches the viewport shows.
  bool driveSearch();
  void selectMatch(bool back);
  void showMatch();
  void updateSearch();
  void viewportMatches(std::vector<matchSpan>& spans, std::vector<vt::Selection>& buf, int cols, int rows);
  std::pair<vt::ClipboardReply, vt::ClipboardAnswer> clipboardRead(const vt::ClipboardRead& req);
  // Everything emulator output writes back to the program; an answer to an announced paste
  // goes out in pieces with progress.
  void writeBack(std::string_view p);
  void sendReply(std::string_view p);
  bool readsClipboard();
  void pasteData(const transfer::Data& data, const std::optional<std::vector<std::string>>& held);
  void reportPaste(PasteProgress p);
  // Starts the wait for the program to read an announced paste that is still pending.
  void awaitRead(const std::weak_ptr<pasteOffer>& which);
  // Answers a program's read (allow or deny) with the clipboard data.
  void answer(const std::shared_ptr<clipboardRequest>& r, bool allow, const std::map<std::string, std::string>& contents,
              const std::vector<std::string>& available);
  bool dark() const;

  void run();
  void read();
  void ended();
  void finish();
  void fire();
  void start(launch l);
  void startSoon(launch l);
  void watchExit(const std::shared_ptr<pty::PTY>& proc);
  void killLater(const std::shared_ptr<pty::PTY>& proc);
  base::Status closeSource();

  // The connection's side channels; with mu held.
  bool hasResizeChannel() const;
  void resizeConn(gridSize s);
  void themeConn(ThemeRef theme);
  void tellConn();
  static void sendConn(std::shared_ptr<Terminal> t, std::shared_ptr<Conn> src);

  base::Scheduler& sched_;
  base::Clock& clock_;

  std::mutex mu_;
  Options opts_;
  std::unique_ptr<vt::Terminal> term_;
  gridSize size_;
  gridSize asked_{0, 0, 0, 0};
  struct {
    bool title = false;
    int bells = 0;
    std::vector<std::pair<std::string, std::string>> notify;
  } events_;
  bool closed_ = false;
  std::deque<std::string> clipOut_;
  struct {
    std::unique_ptr<vt::Search> s;
    bool pick = false;
    terminal::SearchStatus status;
  } find_;
  std::shared_ptr<pasteOffer> offer_;  // the paste announced to the program
  base::Timer offerTimer_;
  bool replying_ = false;  // the next write back answers the announced paste
  std::deque<std::shared_ptr<clipboardRequest>> reads_;
  std::deque<bool> forwardReads_;
  std::vector<std::weak_ptr<Mirror>> mirrors_;  // plain-text reads forwarded to mirrors: primary or not
  quoting quoting_ = quotePOSIX;
  uint64_t prepended_ = 0;
  std::optional<prepending> prep_;
  std::function<void()> whilePrepending_;  // tests: runs while the new emulator is built
  float fontSize_ = 0;
  ThemeRef curTheme_;
  ThemeRef viewTheme_;  // the theme the view applied last
  std::shared_ptr<Conn> src_;
  std::shared_ptr<pty::PTY> proc_;
  std::optional<launch> launch_;
  base::Timer timer_;

  std::mutex rmu_;
  std::unique_ptr<vt::RenderState> rs_;
  bool held_ = false;
  base::MonoTime heldSince_{};

  std::mutex connMu_;
  gridSize connSize_{0, 0, 0, 0}, connSent_{0, 0, 0, 0};
  ThemeRef connTheme_, themeSent_;
  bool connBusy_ = false;

  std::mutex pmu_;

  std::mutex drawMu_;
  std::function<void()> draw_, repaint_;
  bool unread_ = false;  // under mu_
  bool viewSized_ = false;  // a view gave the size; under mu_
  std::string heldFeed_;    // FeedSized's output until then; under mu_

  // The resolved key bindings, made once; the view the window shows, touched on its UI
  // thread only; set when the emulator was replaced and every row must be built again.
  std::vector<Keybind> binds_;
  bool rebuilt_ = false;

  std::atomic<int64_t> code_{0};
  std::once_flag srcOnce_;
  std::optional<base::Error> srcErr_;
  std::once_flag doneOnce_;
  std::shared_ptr<pty::Signal> done_;
  inputQueue in_;
  std::unique_ptr<view> v_;  // last: it goes first
};

// The text after "file://" and the host, percent-decoded; other texts unchanged.
std::string fileURLPath(std::string_view s);

// The program and argument vector for a local terminal: the command looked up on the search
// path, or the user's shell as a login shell.
base::Result<std::pair<std::string, std::vector<std::string>>> command(const std::vector<std::string>& cmd);

// The environment of a local program: base with TERM and COLORTERM set, LANG when no locale
// variable is set, then the extra entries, each replacing the entry of its name.
std::vector<std::string> environment(std::vector<std::string> base, const std::vector<std::string>& extra);

}  // namespace vexa::terminal

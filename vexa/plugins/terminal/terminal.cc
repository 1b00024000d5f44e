// The terminal's life: creation, the emulator and its effects, the reader and writer tasks,
// the end of the session and closing.

#include "vexa/plugins/terminal/terminal.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "base/format.h"
#include "vexa/plugins/terminal/load.h"
#include "vexa/plugins/terminal/mirror.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr size_t kReadBlock = 64 << 10;
constexpr size_t kClipboardKept = 16;
constexpr int64_t kDefaultScrollback = 10 << 20;
constexpr uint64_t kDefaultImageLimit = 320 << 20;
constexpr auto kLaunchDelay = std::chrono::milliseconds(500);

// Nothing joins these threads, so a task must own whatever it uses, as run() does by capturing
// shared pointers.
void spawn(std::function<void()> f) { std::thread(std::move(f)).detach(); }

}  // namespace

Terminal::Terminal(Options opts, base::Scheduler& scheduler, base::Clock& clock)
    : sched_(scheduler), clock_(clock), opts_(std::move(opts)), done_(std::make_shared<pty::Signal>()) {
  binds_ = keybinds(opts_.Keybinds, opts_.NoDefaultKeybinds);
  quoting_ = opts_.Conn ? quotePOSIX : quotingFor("linux", opts_.Command.empty() ? "" : opts_.Command[0]);
}

Terminal::~Terminal() = default;

base::Result<std::shared_ptr<Terminal>> Terminal::New(Options opts) {
  return create(std::move(opts), base::SystemScheduler(), base::SystemClock());
}

// A terminal on a connection starts its tasks at once. One with a command only prepares the launch
// here and leaves the start to the timer. If preparing fails, the render state and the emulator
// are released under both locks before the error is returned.
base::Result<std::shared_ptr<Terminal>> Terminal::create(Options opts, base::Scheduler& scheduler,
                                                        base::Clock& clock) {
  TRY(Load());
  std::shared_ptr<Terminal> t(new Terminal(std::move(opts), scheduler, clock));
  {
    std::lock_guard lock(t->mu_);
    if (t->opts_.Cols > 0) t->size_.cols = t->opts_.Cols;
    if (t->opts_.Rows > 0) t->size_.rows = t->opts_.Rows;
    t->term_ = TRY(t->newVT(t->size_.cols, t->size_.rows, nullptr));
    auto rs = vt::NewRenderState();
    if (!rs) {
      t->term_.reset();
      return base::Err(rs.error());
    }
    {
      std::lock_guard rlock(t->rmu_);
      t->rs_ = std::move(*rs);
    }
    t->useTheme(t->opts_.Theme);
  }

  if (t->opts_.Conn) {
    std::lock_guard lock(t->mu_);
    t->src_ = t->opts_.Conn;
  } else {
    auto l = prepare(t->opts_);
    if (!l) {
      std::lock_guard lock(t->mu_);
      std::lock_guard rlock(t->rmu_);
      t->rs_.reset();
      t->term_.reset();
      return base::Err(l.error());
    }
    std::lock_guard lock(t->mu_);
    t->launch_ = std::move(*l);
    // The timer holds a weak pointer, so a pending launch does not keep an abandoned terminal
    // alive.
    std::weak_ptr<Terminal> weak = t;
    t->timer_ = t->sched_.After(kLaunchDelay, [weak] {
      if (auto self = weak.lock()) self->fire();
    });
    return t;
  }
  t->run();
  return t;
}

// The effects look at the quiet flag on every call, so an emulator can be fed silently while it is
// set. During that time they answer size and scheme questions from the quiet values and pass
// nothing on to the owner. Bells, titles and notifications are only collected in events_, for
// write() to deliver.
base::Result<std::unique_ptr<vt::Terminal>> Terminal::newVT(int cols, int rows, std::shared_ptr<quietVT> quiet) {
  auto isQuiet = [quiet] { return quiet != nullptr && quiet->on; };
  vt::Effects e;
  e.WritePTY = [this, isQuiet](std::string_view p) {
    if (!isQuiet()) writeBack(p);
  };
  e.Bell = [this, isQuiet] {
    if (!isQuiet()) ++events_.bells;
  };
  e.TitleChanged = [this, isQuiet] {
    if (!isQuiet()) events_.title = true;
  };
  e.PwdChanged = [] {};
  e.RenderHold = [this, isQuiet](bool held) {
    if (!isQuiet()) renderHold(held);
  };
  e.Clipboard = [this, isQuiet](std::string_view text, bool primary) {
    return !isQuiet() && clipboardWrite(text, primary);
  };
  e.ClipboardRead = [this, isQuiet](const vt::ClipboardRead& req) {
    if (isQuiet()) return std::pair<vt::ClipboardReply, vt::ClipboardAnswer>{{}, vt::AnswerRefuse};
    return clipboardRead(req);
  };
  e.Size = [this, quiet, isQuiet] {
    gridSize g = isQuiet() ? quiet->grid : size_;
    return vt::SizeReport{g.cols, g.rows, g.cellW, g.cellH};
  };
  e.Dark = [this, quiet, isQuiet] { return isQuiet() ? quiet->dark : dark(); };
  e.Notify = [this, isQuiet](std::string_view title, std::string_view body) {
    if (!isQuiet()) events_.notify.emplace_back(title, body);
  };

  auto t = TRY(vt::NewTerminal(cols, rows, std::move(e)));
  t->SetTerminfoName("xterm-256color");
  // A negative limit leaves the emulator's own setting alone, and zero means kDefaultImageLimit.
  if (opts_.ImageLimit >= 0) {
    uint64_t limit = opts_.ImageLimit == 0 ? kDefaultImageLimit : static_cast<uint64_t>(opts_.ImageLimit);
    (void)t->set(vt::kOptImageLimit, &limit);
  }
  t->SetModeDefault(2027, true);
  t->SetScrollback(isQuiet() ? std::max<int64_t>(quiet->scrollback, 0) : scrollbackLimit());
  int style = opts_.Cursor == CursorBar ? GHOSTTY_CURSOR_STYLE_BAR
              : opts_.Cursor == CursorUnderline ? GHOSTTY_CURSOR_STYLE_UNDERLINE
                                                : GHOSTTY_CURSOR_STYLE_BLOCK;
  t->SetDefaultCursor(style, !opts_.NoBlink);
  return t;
}

// Prepended history is added on top of the limit, so it does not use up the room for new output. A
// negative option still gives 0, whatever was prepended.
int64_t Terminal::scrollbackLimit() const {
  if (opts_.Scrollback < 0) return 0;
  int64_t n = opts_.Scrollback == 0 ? kDefaultScrollback : opts_.Scrollback;
  return n + static_cast<int64_t>(prepended_);
}

bool Terminal::dark() const { return !curTheme_ || darkBackground(curTheme_->Background); }

// Keeps the newest 16 texts, so a seventeenth pushes out the oldest. Mirrors get copies of their
// own, because takeClipboardWrites() empties the queue it reads.
bool Terminal::clipboardWrite(std::string_view text, bool primary) {
  if (primary || opts_.NoClipboardWrite) return false;
  clipOut_.emplace_back(text);
  while (clipOut_.size() > kClipboardKept) clipOut_.pop_front();
  for (const std::weak_ptr<Mirror>& w : mirrors_) {
    if (auto m = w.lock()) {
      m->clipOut_.emplace_back(text);
      while (m->clipOut_.size() > kClipboardKept) m->clipOut_.pop_front();
    }
  }
  // This can run inside the emulator's write, while write() holds mu_, so the draw function must
  // not take that lock.
  requestFrame();
  return true;
}

std::vector<std::string> Terminal::takeClipboardWrites() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out(std::make_move_iterator(clipOut_.begin()), std::make_move_iterator(clipOut_.end()));
  clipOut_.clear();
  return out;
}

void Terminal::setDraw(std::function<void()> draw) {
  std::lock_guard lock(drawMu_);
  draw_ = std::move(draw);
}

void Terminal::requestFrame() {
  std::function<void()> draw;
  {
    std::lock_guard lock(drawMu_);
    // The function is copied and called after the lock is released, so it may itself call
    // setDraw() or setRepaint().
    draw = draw_;
  }
  if (draw) draw();
}

void Terminal::setRepaint(std::function<void()> repaint) {
  std::lock_guard lock(drawMu_);
  repaint_ = std::move(repaint);
}

void Terminal::outputArrived() {
  std::function<void()> draw;
  {
    std::lock_guard lock(drawMu_);
    draw = repaint_ ? repaint_ : draw_;
  }
  if (draw) draw();
}

bool Terminal::unread() {
  std::lock_guard lock(mu_);
  return unread_;
}

std::string Terminal::Title() {
  std::lock_guard lock(mu_);
  return term_ ? term_->Title() : std::string();
}

std::string Terminal::Dir() {
  std::lock_guard lock(mu_);
  return term_ ? fileURLPath(term_->Pwd()) : std::string();
}

std::string Terminal::Text() {
  std::lock_guard lock(mu_);
  return term_ ? term_->Text() : std::string();
}

std::string Terminal::Snapshot() {
  std::lock_guard lock(mu_);
  return term_ ? term_->VT() : std::string();
}

void Terminal::Send(std::string_view p) {
  if (!p.empty()) in_.push(std::string(p));
}

void Terminal::Feed(std::string_view p) { write(p); }

void Terminal::FeedSized(std::string_view p) {
  {
    std::lock_guard lock(mu_);
    if (!viewSized_) {
      heldFeed_.append(p);
      return;
    }
  }
  // write() takes mu_ itself, so the lock above has to be released first.
  write(p);
}

// Events are taken out under the lock and the owner's callbacks run after it, so a callback may
// call methods such as Title(). Several title changes in one block lead to one OnTitle with the
// final title, while OnBell runs once for each bell. After closing there is no emulator and the
// bytes are dropped.
void Terminal::write(std::string_view p) {
  bool titled = false;
  std::string title;
  int bells = 0;
  std::vector<std::pair<std::string, std::string>> notify;
  {
    std::lock_guard lock(mu_);
    if (term_) {
      vtWrite(p);
      unread_ = true;
      titled = events_.title;
      bells = events_.bells;
      notify = std::move(events_.notify);
      events_.title = false;
      events_.bells = 0;
      events_.notify.clear();
      if (titled) title = term_->Title();
    }
  }
  if (titled && opts_.OnTitle) opts_.OnTitle(title);
  for (int i = 0; i < bells && opts_.OnBell; ++i) opts_.OnBell();
  for (const auto& [t, b] : notify) {
    if (opts_.OnNotify) opts_.OnNotify(t, b);
  }
  outputArrived();
}

void Terminal::run() {
  auto self = shared_from_this();
  std::shared_ptr<Conn> src;
  {
    std::lock_guard lock(mu_);
    src = src_;
  }
  spawn([self, src] {
    // Only what a read filled is looked at: the block is not cleared first.
    std::unique_ptr<char[]> buf(new char[kReadBlock]);
    for (;;) {
      auto n = src->Read(buf.get(), kReadBlock);
      // Only a failed read ends the loop and with it the session; a read of zero bytes is simply
      // tried again.
      if (!n) break;
      if (*n > 0) self->write(std::string_view(buf.get(), std::min(*n, kReadBlock)));
    }
    self->ended();
  });
  // The writer starts with the first input that waits for it; the reader holds the terminal
  // until then.
  std::weak_ptr<Terminal> weak = self;
  // The queue is a member of the terminal, so a strong pointer stored in it would make the
  // terminal keep itself alive.
  in_.startLater([weak, src] {
    if (auto t = weak.lock()) spawn([t, src] { t->in_.run([&](std::string_view p) { return src->Write(p); }); });
  });
}

// The reader's end and Close() both come through here. The source is closed once, outside mu_, and
// the error is kept so that each caller gets the same result.
base::Status Terminal::closeSource() {
  std::call_once(srcOnce_, [this] {
    std::shared_ptr<Conn> src;
    {
      std::lock_guard lock(mu_);
      src = src_;
    }
    if (!src) return;
    if (auto st = src->Close(); !st) srcErr_ = st.error();
  });
  if (srcErr_) return base::Err(*srcErr_);
  return base::Ok();
}

void Terminal::ended() {
  (void)closeSource();
  std::shared_ptr<pty::PTY> proc;
  {
    std::lock_guard lock(mu_);
    proc = proc_;
  }
  int code = 0;
  if (proc) {
    // Waiting for the process may block, so it happens without the lock.
    code = proc->Wait().first;
    code_ = code;
  }
  {
    std::lock_guard lock(mu_);
    if (term_ && !closed_) {
      std::string msg = !proc       ? std::string("[Disconnected]")
                        : code == 0 ? std::string("[Process exited]")
                                    : base::Sprintf("[Process exited with code %d]", code);
      // The message starts on a new line unless the cursor is already in the first column.
      std::string out = term_->Cursor().first != 0 ? "\r\n" : "";
      out += "\x1b[0;2m" + msg + "\x1b[0m";
      vtWrite(out);
    }
  }
  finish();
}

// Several paths can end the session, but OnExit runs once. It reads code_, so the exit code must
// be stored before this call.
void Terminal::finish() {
  std::call_once(doneOnce_, [this] {
    done_->Set();
    in_.close();
    if (opts_.OnExit) opts_.OnExit(static_cast<int>(code_.load()));
    requestFrame();
  });
}

// With a source, closing it makes the reader's Read fail, and the reader then calls finish(). A
// launch that never started has no reader, so Close() sets the code to -1 and finishes itself. A
// second call returns Ok without doing anything.
base::Status Terminal::Close() {
  std::shared_ptr<pty::PTY> proc;
  std::optional<launch> pending;
  std::shared_ptr<Conn> src;
  {
    std::lock_guard lock(mu_);
    if (closed_) return base::Ok();
    closed_ = true;
    proc = proc_;
    pending = std::move(launch_);
    launch_.reset();
    src = src_;
    timer_.Stop();
  }
  base::Status result = base::Ok();
  if (src) {
    result = closeSource();
  } else if (pending) {
    code_ = -1;
    finish();
  }
  if (proc) killLater(proc);
  in_.close();
  {
    std::lock_guard lock(mu_);
    // Both locks are needed here, with mu_ taken before rmu_ as in create(); the opposite order
    // elsewhere could deadlock.
    std::lock_guard rlock(rmu_);
    rs_.reset();
    // What refers to the emulator goes first: the search, the offer, the waiting reads.
    find_ = {};
    offer_.reset();
    offerTimer_.Stop();
    reads_.clear();
    term_.reset();
  }
  requestFrame();
  return result;
}

void ClipboardRequest::answer(uint8_t a) const {
  if (!pending) return;
  auto t = pending->t.lock();
  if (!t) return;
  {
    std::lock_guard lock(t->mu_);
    // Zero means not answered yet, so the first answer other than zero stands and later ones are
    // ignored. A request that outlives its terminal does nothing.
    if (pending->answer != 0) return;
    pending->answer = a;
  }
  t->requestFrame();
}

}  // namespace vexa::terminal

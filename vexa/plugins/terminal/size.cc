// Settings changed at run time, the grid size in its two regimes (the view decides, or the
// far side of the connection does), the side channels that tell a connection its wanted
// grid and theme, themes and the colour-scheme report, the render hold, clearing and zoom.

#include <algorithm>
#include <thread>

#include "base/format.h"
#include "vexa/plugins/terminal/terminal.h"

namespace vexa::terminal {

// Settings are stored under mu_, and those that need repainting request a frame once it is
// released. Sizes go through resize, or through viewResize, which keeps the grid as it is when the
// connection decides it. What the connection should know is left in connSize_ and connTheme_ under
// connMu_, and a single detached thread delivers it, so a slow connection does not hold up whoever
// holds mu_. resize, viewResize and useTheme expect mu_ to be held, and connMu_ is taken inside
// it, not the other way round.
void Terminal::SetFont(const Font& f) {
  {
    std::lock_guard lock(mu_);
    opts_.Font = f;
    // Zero means not zoomed, so the new font's own size takes effect.
    fontSize_ = 0;
  }
  requestFrame();
}

void Terminal::SetCopyOnSelect(terminal::CopyOnSelect c) {
  std::lock_guard lock(mu_);
  opts_.CopyOnSelect = c;
}

void Terminal::SetScrollMultiplier(terminal::ScrollMultiplier m) {
  std::lock_guard lock(mu_);
  opts_.ScrollMultiplier = m;
}

void Terminal::SetScrollback(int64_t n) {
  std::lock_guard lock(mu_);
  opts_.Scrollback = n;
  if (term_) term_->SetScrollback(scrollbackLimit());
}

void Terminal::SetMinimumContrast(float r) {
  {
    std::lock_guard lock(mu_);
    opts_.MinimumContrast = r;
  }
  requestFrame();
}

void Terminal::SetTheme(ThemeRef light, ThemeRef dark) {
  {
    std::lock_guard lock(mu_);
    opts_.Theme = std::move(light);
    opts_.DarkTheme = std::move(dark);
  }
  requestFrame();
}

std::pair<int, int> Terminal::Size() {
  std::lock_guard lock(mu_);
  return {size_.cols, size_.rows};
}

void Terminal::Resize(int cols, int rows) {
  std::lock_guard lock(mu_);
  resize({std::max(cols, 1), std::max(rows, 1), size_.cellW, size_.cellH});
}

void Terminal::ResizePixels(int cols, int rows, int cellW, int cellH) {
  std::lock_guard lock(mu_);
  resize({std::max(cols, 1), std::max(rows, 1), cellW <= 0 ? size_.cellW : cellW, cellH <= 0 ? size_.cellH : cellH});
}

void Terminal::resize(gridSize s) {
  if (!term_) return;
  std::optional<launch> pending;
  // Any resize releases a waiting launch, even one to the size already set.
  if (launch_) {
    pending = std::move(launch_);
    // A moved-from optional still counts as holding a value; without the reset the next resize
    // would start the launch again.
    launch_.reset();
    timer_.Stop();
  }
  if (s != size_) {
    size_ = s;
    vtResize(s);
    if (proc_) {
      (void)proc_->Resize(s.cols, s.rows, s.cols * s.cellW, s.rows * s.cellH);
    } else if (!opts_.ResizeByConn && hasResizeChannel()) {
      resizeConn(s);
    }
  }
  // The program starts with the size just applied.
  if (pending) startSoon(std::move(*pending));
}

void Terminal::viewResize(gridSize s) {
  viewSized_ = true;
  if (!(opts_.ResizeByConn && hasResizeChannel())) {
    resize(s);
  } else if (term_) {
    // The far side decides the grid: only the cell size is the view's.
    if (s.cellW != size_.cellW || s.cellH != size_.cellH) {
      // Say the far side runs 80x24 and the view wants 100x30 with 8x16 cells: size_ stays 80x24
      // and takes the 8x16 cells, while 100x30 is only asked for below.
      size_.cellW = s.cellW;
      size_.cellH = s.cellH;
      vtResize(size_);
    }
    // Remembers the last wish, so repeating the same view size sends nothing.
    if (s != asked_) {
      asked_ = s;
      resizeConn(s);
    }
  }
  // Held output is written only after the size was applied, so it is laid out for that grid.
  if (!heldFeed_.empty() && term_) {
    vtWrite(heldFeed_);
    unread_ = true;
    heldFeed_ = std::string();
  }
}

bool Terminal::hasResizeChannel() const {
  return dynamic_cast<PixelResizer*>(src_.get()) != nullptr || dynamic_cast<GridResizer*>(src_.get()) != nullptr;
}

void Terminal::resizeConn(gridSize s) {
  {
    std::lock_guard lock(connMu_);
    connSize_ = s;
  }
  tellConn();
}

void Terminal::themeConn(ThemeRef theme) {
  if (dynamic_cast<ThemeUser*>(src_.get()) == nullptr) return;
  {
    std::lock_guard lock(connMu_);
    connTheme_ = std::move(theme);
  }
  tellConn();
}

void Terminal::tellConn() {
  {
    std::lock_guard lock(connMu_);
    if (connBusy_) return;  // the running sender sees the new values
    connBusy_ = true;
  }
  // The thread owns references to both the terminal and the connection, so neither can go away
  // while it sends.
  std::thread(sendConn, shared_from_this(), src_).detach();
}

// Only the latest wanted values are sent; values that were replaced meanwhile never are.
void Terminal::sendConn(std::shared_ptr<Terminal> t, std::shared_ptr<Conn> src) {
  for (;;) {
    gridSize size;
    ThemeRef theme;
    bool sized, themed;
    {
      std::lock_guard lock(t->connMu_);
      sized = t->connSize_ != t->connSent_;
      themed = t->connTheme_ != t->themeSent_;
      // Busy is cleared under the same lock as the comparison: a value stored afterwards finds no
      // sender and starts one, so no wish is left behind.
      if (!sized && !themed) {
        t->connBusy_ = false;
        return;
      }
      // Noted as sent before the calls, which run unlocked. If B and then C are stored while A is
      // being sent, the next round sees a difference and sends only C.
      t->connSent_ = size = t->connSize_;
      t->themeSent_ = theme = t->connTheme_;
    }
    if (themed) {
      if (auto* u = dynamic_cast<ThemeUser*>(src.get())) (void)u->UseTheme(theme);
    }
    if (sized) {
      // The pixel channel wins when a connection offers both, as it carries the cell size too.
      if (auto* p = dynamic_cast<PixelResizer*>(src.get())) {
        (void)p->ResizePixels(size.cols, size.rows, size.cellW, size.cellH);
      } else if (auto* r = dynamic_cast<GridResizer*>(src.get())) {
        (void)r->Resize(size.cols, size.rows);
      }
    }
  }
}

void Terminal::UseTheme(ThemeRef theme) {
  std::lock_guard lock(mu_);
  useTheme(std::move(theme));
}

void Terminal::useTheme(ThemeRef theme) {
  if (!theme || !term_) return;
  theme->apply(*term_);
  // Must come before curTheme_ is replaced, since the report depends on comparing old and new.
  schemeChanged(curTheme_, theme);
  curTheme_ = std::move(theme);
}

ThemeRef Terminal::pickTheme(bool darkWindow) {
  std::lock_guard lock(mu_);
  // A dark window without a dark theme gets the configured light one; the built-in theme is used
  // only when neither applies.
  ThemeRef chosen = darkWindow && opts_.DarkTheme ? opts_.DarkTheme
                    : opts_.Theme                 ? opts_.Theme
                                                  : builtinTheme(darkWindow);
  if (!term_) return chosen;
  if (chosen != viewTheme_) {
    chosen->apply(*term_);
    viewTheme_ = chosen;
    themeConn(chosen);
  }
  schemeChanged(curTheme_, chosen);
  curTheme_ = chosen;
  return chosen;
}

void Terminal::schemeChanged(const ThemeRef& old, const ThemeRef& now) {
  // The first theme has no predecessor and is not reported.
  if (!old || !now || old == now) return;
  bool dark = darkBackground(now->Background);
  if (darkBackground(old->Background) == dark) return;
  // Reported only while the program has mode 2031 on: 1 for dark, 2 for light.
  if (term_->Mode(2031)) in_.push(base::Sprintf("\x1b[?997;%dn", dark ? 1 : 2));
}

void Terminal::renderHold(bool held) {
  std::lock_guard lock(rmu_);
  // The render state is refreshed once, as the hold begins; a repeated hold neither updates it nor
  // moves heldSince_.
  if (held && !held_ && rs_ && term_) {
    (void)rs_->Update(*term_);
    heldSince_ = clock_.Now();
  }
  held_ = held;
}

bool Terminal::ClearScreen() {
  {
    std::lock_guard lock(mu_);
    if (!term_ || term_->AltScreen()) return false;
    term_->SetSelection(nullptr);
    term_->ScrollToBottom();
    auto [x, y] = term_->Cursor();
    // Erase the scrollback, delete the lines above the cursor's, put the cursor back.
    std::string seq = "\x1b[3J";
    // With the cursor at row 5, column 3, counted from 0, this deletes 5 lines from the top and
    // returns to row 1, column 4, counted from 1. Row 0 is left out because a count of 0 would
    // still delete one line.
    if (y > 0) seq += base::Sprintf("\x1b[H\x1b[%dM\x1b[1;%dH", y, x + 1);
    vtWrite(seq);
  }
  requestFrame();
  return true;
}

void Terminal::ClearScrollback() { write("\x1b[3J"); }

void Terminal::zoom(int steps, bool reset) {
  {
    std::lock_guard lock(mu_);
    if (reset) {
      fontSize_ = 0;
    } else if (steps != 0) {
      // Steps add to the zoomed size if there is one, else to the font's: 13 and 2 steps give 15,
      // one more gives 16. The result never falls below 1.
      float size = fontSize_ > 0 ? fontSize_ : (opts_.Font.Size <= 0 ? kDefaultFontSize : opts_.Font.Size);
      fontSize_ = std::max(1.0f, size + static_cast<float>(steps));
    }
  }
  requestFrame();
}

}  // namespace vexa::terminal

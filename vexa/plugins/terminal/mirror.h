#pragma once

// A terminal's live state re-encoded as escape sequences for another terminal of the same
// size: scrollback and screen, the alternate screen, modes, keyboard state, pointer shape,
// colours, title, cursor, kitty images and clipboard writes. Each frame gives only what
// changed since the previous one.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/plugins/terminal/history.h"
#include "vexa/plugins/terminal/internal/vt/render.h"

namespace vexa::terminal {

class Terminal;

// One placement as sent; a virtual placement's key holds only the image, its id, size, z.
struct imageKey {
  uint32_t img = 0, id = 0;
  int64_t row = 0;
  int col = 0, xoff = 0, yoff = 0, cols = 0, rows = 0, srcX = 0, srcY = 0, srcW = 0, srcH = 0, gr = 1;
  int32_t z = 0;
  bool isVirtual = false;
  auto operator<=>(const imageKey&) const = default;
};

struct mirroredImages {
  std::map<uint32_t, uint64_t> gens;
  std::map<imageKey, uint32_t> placed;
};

class Mirror {
 public:
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  void Close();
  // The next frame restarts the receiving terminal.
  void Reset();
  // The bytes for the receiver (empty when nothing changed) and whether to ask again soon
  // (while the program holds its output); none without an emulator or once closed.
  std::pair<std::optional<std::string>, bool> Frame();

 private:
  friend class Terminal;
  explicit Mirror(std::weak_ptr<Terminal> t) : t_(std::move(t)) {}

  // All with the terminal's lock held.
  std::string frame(Terminal& t, vt::Terminal& term);
  void restart(std::string& out, vt::Terminal& term, const std::vector<line>& screen, bool alt, int top);
  void write(std::string& out, vt::Terminal& term, const std::vector<line>& lines);
  void redraw(std::string& out, vt::Terminal& term, const std::vector<line>& screen);
  void row(std::string& out, vt::Terminal& term, const line& l, const line* next, bool cont);
  int scrolled(vt::Terminal& term, const std::vector<vt::RowID>& ids, int scrollback);
  void images(std::string& out, vt::Terminal& term, bool alt, int top, int rows);
  void state(std::string& out, Terminal& t, vt::Terminal& term, const vt::Cursor& c, bool wrote);

  std::weak_ptr<Terminal> t_;
  bool closed_ = false;
  bool started_ = false;
  int cols_ = 0, rows_ = 0;
  bool alt_ = false;
  std::vector<vt::RowID> ids_;
  std::vector<std::optional<std::string>> sent_, main_;
  int scrollback_ = 0;
  std::string modes_, colors_, cursor_, title_;
  mirroredImages imgs_[2];
  uint32_t placement_ = 0;
  std::deque<std::string> clipOut_;
};

// The emulator's scroll since the old first row, searched in the scrollback page by page.
int scrolledPast(vt::Terminal& term, vt::RowID id, int scrollback);
// The set modes ordered so that the mouse modes in force come last, and the set one that is
// not in force (0: none).
std::pair<std::vector<int>, int> mouseLast(vt::Terminal& term, std::vector<int> on);

}  // namespace vexa::terminal

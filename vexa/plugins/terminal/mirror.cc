// The screen mirror: per frame, the rows that changed (or scrolled into the scrollback), the
// screen switches, images and placements, and the state sequences, as bytes for a receiving
// terminal of the same size.

#include "vexa/plugins/terminal/mirror.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "base/base64.h"
#include "base/format.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/mouse.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr std::string_view kST = "\x1b\\";
// Modes copied by state(), in sending order. Each number in kEventModes and kFormatModes must be
// here too, since mouseLast() only reorders modes taken from this list.
constexpr int kModes[] = {1, 66, 67, 1035, 1036, 1039, 1004, 1007, 2004, 2027, 9, 1000, 1002, 1003, 1005, 1006, 1015, 1016, 5};
constexpr int kEventModes[] = {9, 1000, 1002, 1003};
constexpr int kFormatModes[] = {1005, 1006, 1015, 1016};
// Indexed by MouseShape(), so the order is fixed by those values and the size must match the range
// check in state().
constexpr const char* kShapeNames[34] = {
    "default",    "context-menu", "help",        "pointer",     "progress",  "wait",      "cell",
    "crosshair",  "text",         "vertical-text", "alias",     "copy",      "move",      "no-drop",
    "not-allowed", "grab",        "grabbing",    "all-scroll",  "col-resize", "row-resize", "n-resize",
    "e-resize",   "s-resize",     "w-resize",    "ne-resize",   "nw-resize", "se-resize", "sw-resize",
    "ew-resize",  "ns-resize",    "nesw-resize", "nwse-resize", "zoom-in",   "zoom-out"};

bool contains(std::span<const int> s, int v) { return std::find(s.begin(), s.end(), v) != s.end(); }

// Among competing mouse modes the one set last takes effect, so the mode in force has to be sent
// last. A mode of 0, or one not in the list, changes nothing.
void moveLast(std::vector<int>& on, int md) {
  if (md == 0) return;
  auto it = std::find(on.begin(), on.end(), md);
  if (it == on.end()) return;
  on.erase(it);
  on.push_back(md);
}

// The wrap flag goes in front of the text, so a row whose text is the same but whose wrapping
// changed still compares as different.
std::string wrapByte(const line& l) { return std::string(1, l.wrap ? '\1' : '\0') + l.vt; }

std::string deleteImage(uint32_t id) { return base::Sprintf("\x1b_Ga=d,d=I,i=%d,q=2", id) + std::string(kST); }

// Sends the pixels as zlib-compressed RGBA in base64, split into pieces. 10000 characters go out
// as 4096, 4096 and 1808 with m=1, 1 and 0; only the first piece carries the size and id. The
// result is empty when compression fails.
std::string sendImage(const vt::Image& img) {
  std::vector<uint8_t> rgba = decoded(img);
  uLongf n = compressBound(static_cast<uLong>(rgba.size()));
  std::string z(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &n, rgba.data(), static_cast<uLong>(rgba.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  // The buffer was sized for the worst case; compress2 has put the real length into n.
  z.resize(n);
  std::string b64 = base::base64::Encode(z);
  std::string out;
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at == 0 || at < b64.size(); at += kPiece) {
    std::string piece = b64.substr(at, kPiece);
    int more = at + kPiece < b64.size() ? 1 : 0;
    if (at == 0) {
      out += base::Sprintf("\x1b_Ga=t,f=32,o=z,s=%d,v=%d,i=%d,q=2,m=%d;", img.Width, img.Height, img.ID, more) + piece;
    } else {
      out += base::Sprintf("\x1b_Gm=%d;", more) + piece;
    }
    out += kST;
    if (b64.empty()) break;
  }
  return out;
}

}  // namespace

// The mode flags say which mouse modes were set but not which one is in force, so this asks an
// encoder what it would report. The mode found is moved to the end of the list; the second value
// is a mode to reset after the others, or 0.
std::pair<std::vector<int>, int> mouseLast(vt::Terminal& term, std::vector<int> on) {
  bool anyEvent = std::any_of(on.begin(), on.end(), [](int m) { return contains(kEventModes, m); });
  if (!anyEvent) return {std::move(on), 0};
  auto probe = [&](int action, int button, bool pressed, float x) {
    // A new encoder for each probe keeps one probe's button and position from affecting the next.
    auto e = vt::NewMouseEncoder();
    if (!e) return std::string();
    (*e)->Sync(term, 3000, 100, 10, 10, 0, 0, pressed);
    return std::string((*e)->Encode(action, button, 0, x, 5));
  };
  int found = 0;
  // Goes from the widest mode to the narrowest, because a wider one also reports what the narrower
  // ones do: motion without a button needs 1003, a drag 1002, a release 1000, and a press alone
  // leaves 9.
  if (!probe(vt::MouseMotion, 0, false, 5).empty()) {
    found = 1003;
  } else if (!probe(vt::MouseMotion, 1, true, 15).empty()) {
    found = 1002;
  } else if (!probe(vt::MouseRelease, 1, false, 5).empty()) {
    found = 1000;
  } else if (!probe(vt::MousePress, 1, false, 5).empty()) {
    found = 9;
  }
  moveLast(on, found);
  int off = 0;
  // Event modes are flagged but nothing is reported. Resetting one of them after all the sets
  // turns tracking off in the receiver as well.
  if (found == 0) {
    for (int m : on) {
      if (contains(kEventModes, m)) {
        off = m;
        break;
      }
    }
    return {std::move(on), off};
  }
  bool anyFormat = std::any_of(on.begin(), on.end(), [](int m) { return contains(kFormatModes, m); });
  if (anyFormat) {
    // With cells 10 wide, x 1505 is column 151. Mode 1016 reports the pixel 1505 and mode 1006 the
    // column. After ESC [ M, column 151 is sent as 183, which takes two bytes in the UTF-8 form of
    // 1005, making 7 bytes, and one byte in the plain form, making 6.
    std::string p = probe(vt::MousePress, 1, false, 1505);
    int fmt = 0;
    if (p.starts_with("\x1b[<")) {
      fmt = p.find(";1505;") != std::string::npos ? 1016 : 1006;
    } else if (p.starts_with("\x1b[M")) {
      fmt = p.size() >= 7 ? 1005 : 0;
    } else if (!p.empty()) {
      fmt = 1015;
    }
    moveLast(on, fmt);
    if (fmt == 0) {
      for (auto it = on.rbegin(); it != on.rend(); ++it) {
        if (contains(kFormatModes, *it)) {
          off = *it;
          break;
        }
      }
    }
  }
  return {std::move(on), off};
}

// Counts how many rows above the active screen the row with this id now lies, or gives -1. It
// pages upwards one screen at a time: with 100 rows of scrollback and 24 on screen it first reads
// from row 76, and a match at k = 20 gives 100 - 76 - 20 = 4.
int scrolledPast(vt::Terminal& term, vt::RowID id, int scrollback) {
  const int rows = term.Size().second;
  int b = scrollback;
  int answer = -1;
  while (b > 0 && answer < 0) {
    int y = std::max(b - rows, 0);
    term.ScrollToRow(y);
    auto rs = vt::NewRenderState();
    if (!rs || !(*rs)->Update(term)) break;
    int offset = static_cast<int>(term.Scrollbar().Offset);
    (*rs)->Rows();
    for (int k = 0; (*rs)->NextRow(); ++k) {
      if (offset + k >= scrollback) break;
      if ((*rs)->RowID() == id) {
        answer = scrollback - offset - k;
        break;
      }
    }
    // Continues above the rows just read. If the viewport did not move up, the search stops, as it
    // would otherwise loop forever.
    int next = std::min(offset, y);
    if (next >= b) break;
    b = next;
  }
  // The search moved the terminal's own viewport, so the exits from the loop are breaks that lead
  // here.
  term.ScrollToBottom();
  return answer;
}

base::Result<std::shared_ptr<Mirror>> Terminal::NewMirror() {
  if (!vt::Loaded()) return base::Err(base::Error("terminal: libghostty-vt is not loaded"));
  std::shared_ptr<Mirror> m(new Mirror(weak_from_this()));
  std::lock_guard lock(mu_);
  // The list holds weak pointers and the mirror holds the terminal weakly, so neither keeps the
  // other alive.
  mirrors_.push_back(m);
  return m;
}

void Mirror::Close() {
  auto t = t_.lock();
  if (!t) {
    closed_ = true;
    return;
  }
  // The terminal's mutex also guards the mirror's own fields, here and in Reset() and Frame().
  std::lock_guard lock(t->mu_);
  closed_ = true;
  clipOut_.clear();
  std::erase_if(t->mirrors_, [this](const std::weak_ptr<Mirror>& w) {
    auto m = w.lock();
    return !m || m.get() == this;
  });
}

void Mirror::Reset() {
  auto t = t_.lock();
  if (!t) return;
  std::lock_guard lock(t->mu_);
  // The next frame then goes through restart() and sends everything again.
  started_ = false;
}

// The second value is true when a frame is being held back and the caller should ask again. No
// string with false means the mirror is closed or the terminal gone; an empty string means nothing
// changed.
std::pair<std::optional<std::string>, bool> Mirror::Frame() {
  auto t = t_.lock();
  if (!t) return {std::nullopt, false};
  std::lock_guard lock(t->mu_);
  if (!t->term_ || closed_) return {std::nullopt, false};
  {
    std::lock_guard rlock(t->rmu_);
    // Mode 2026 is synchronized output: a half-drawn screen is not sent. The one-second limit
    // keeps a program that never ends the update from freezing the mirror.
    if (t->term_->Mode(2026) && t->held_ && t->clock_.Now() - t->heldSince_ < std::chrono::seconds(1)) {
      return {std::nullopt, true};
    }
  }
  return {frame(*t, *t->term_), false};
}

// Compares the screen with what was last sent and picks the cheapest way to catch up: a full
// restart, a screen switch, scrolled rows or changed rows only. Images follow the text, and
// state() comes last because the writes before it move the cursor.
std::string Mirror::frame(Terminal& t, vt::Terminal& term) {
  std::string out;
  auto [cols, rows] = term.Size();
  const bool alt = term.AltScreen();
  const int sb = term.ScrollbackRows();
  // The render state reads the viewport, which must show the active screen for the rows and ids to
  // be the right ones.
  if (!term.AtBottom()) term.ScrollToBottom();
  auto made = vt::NewRenderState();
  if (!made) return out;
  vt::RenderState& rs = **made;
  if (!rs.Update(term)) return out;
  std::vector<vt::RowID> ids;
  std::vector<line> screen;
  rs.Rows();
  for (int i = 0; rs.NextRow(); ++i) {
    ids.push_back(rs.RowID());
    screen.push_back(readLine(term, rs, i));
  }
  const int top = alt ? 0 : sb;
  if (!started_ || cols != cols_ || rows != rows_) {
    restart(out, term, screen, alt, top);
  } else if (alt && !alt_) {
    out += "\x1b[?1049h";
    // The receiver keeps its main screen while the alternate one is shown, so the record of its
    // rows is set aside and compared again on return.
    main_ = std::move(sent_);
    sent_.assign(screen.size(), std::nullopt);
    redraw(out, term, screen);
  } else if (!alt && alt_) {
    // scrollback_ still holds the count from the last main-screen frame. A different one means the
    // main screen moved on meanwhile, and the saved rows no longer line up.
    if (sb != scrollback_) {
      restart(out, term, screen, alt, top);
    } else {
      out += "\x1b[?1049l";
      sent_ = std::move(main_);
      main_.clear();
      redraw(out, term, screen);
    }
  } else {
    int n = alt ? 0 : scrolled(term, ids, sb);
    if (n < 0) {
      restart(out, term, screen, alt, top);
    } else if (n == 0) {
      // The scrollback shrank without any scrolling, so the receiver's is cleared as well.
      if (!alt && sb < scrollback_) out += "\x1b[3J";
      redraw(out, term, screen);
    } else {
      if (sb < scrollback_ && n >= sb) out += "\x1b[3J";
      // The scrolled rows are written from the top, followed by the screen. With 24 rows and n = 3
      // that is 27 lines, and the last three push the first three into the receiver's scrollback.
      std::vector<line> lines = readLines(term, top - n, top);
      lines.insert(lines.end(), screen.begin(), screen.end());
      write(out, term, lines);
    }
  }
  started_ = true;
  cols_ = cols;
  rows_ = rows;
  alt_ = alt;
  ids_ = std::move(ids);
  if (!alt) scrollback_ = sb;
  images(out, term, alt, top, rows);
  state(out, t, term, rs.Cursor(), !out.empty());
  return out;
}

// Tells how many rows left the top since the last frame, or -1 when that cannot be told. If the
// old ids were 7, 8, 9 and the top is now 9, two rows scrolled. If the new top was not on the old
// screen, the old top row is looked for in the scrollback, and the growth of the scrollback is the
// last resort.
int Mirror::scrolled(vt::Terminal& term, const std::vector<vt::RowID>& ids, int scrollback) {
  if (ids.empty() || ids_.empty()) return -1;
  auto it = std::find(ids_.begin(), ids_.end(), ids.front());
  int i = it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
  int grew = scrollback - scrollback_;
  if (i == 0 && grew > 0) return grew;
  if (i >= 0) return i;
  int past = scrolledPast(term, ids_.front(), scrollback);
  if (past > 0) return past;
  return grew > 0 ? grew : -1;
}

void Mirror::restart(std::string& out, vt::Terminal& term, const std::vector<line>& screen, bool alt, int top) {
  // Images belong to one screen, so each screen is entered in turn to delete its own.
  out += "\x1b[?1049h\x1b_Ga=d,d=A,q=2" + std::string(kST);
  for (const auto& [id, gen] : imgs_[1].gens) out += deleteImage(id);
  out += "\x1b[?1049l\x1b_Ga=d,d=A,q=2" + std::string(kST);
  for (const auto& [id, gen] : imgs_[0].gens) out += deleteImage(id);
  out += "\x1b[0m\x1b[H\x1b[2J\x1b[3J";
  // Emptied so that state() sends the modes and the cursor again.
  modes_.clear();
  cursor_.clear();
  imgs_[0] = {};
  imgs_[1] = {};
  main_.clear();
  sent_.assign(screen.size(), std::nullopt);
  if (alt) {
    // No real count equals -1, so leaving the alternate screen leads to another restart, which
    // sends the main screen for the first time.
    scrollback_ = -1;
    out += "\x1b[?1049h";
    redraw(out, term, screen);
    return;
  }
  std::vector<line> lines = readLines(term, 0, top);
  lines.insert(lines.end(), screen.begin(), screen.end());
  write(out, term, lines);
}

void Mirror::write(std::string& out, vt::Terminal& term, const std::vector<line>& lines) {
  out += "\x1b[H";
  const size_t first = lines.size() > sent_.size() ? lines.size() - sent_.size() : 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const line* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
    row(out, term, lines[i], next, i > 0 && lines[i - 1].wrap);
    if (i >= first && i - first < sent_.size()) sent_[i - first] = wrapByte(lines[i]);
    // After a wrapped row no line break is sent; the next character makes the receiver wrap by
    // itself and mark the two rows as joined.
    if (i + 1 < lines.size() && !lines[i].wrap) out += "\r\n";
  }
}

void Mirror::redraw(std::string& out, vt::Terminal& term, const std::vector<line>& screen) {
  if (sent_.size() != screen.size()) sent_.assign(screen.size(), std::nullopt);
  for (size_t j = 0; j < screen.size();) {
    if (sent_[j] && *sent_[j] == wrapByte(screen[j])) {
      ++j;
      continue;
    }
    // Backs up to the first row of a wrapped line, because joined rows arise only by writing
    // through the edge. The loop below then resends the line to its end, unchanged rows included.
    size_t i = j;
    while (i > 0 && screen[i - 1].wrap) --i;
    out += base::Sprintf("\x1b[%dH", i + 1);
    size_t k = i;
    for (;; ++k) {
      const line* next = screen[k].wrap && k + 1 < screen.size() ? &screen[k + 1] : nullptr;
      row(out, term, screen[k], next, k > i);
      sent_[k] = wrapByte(screen[k]);
      if (!screen[k].wrap || k + 1 >= screen.size()) break;
    }
    j = k + 1;
  }
}

void Mirror::row(std::string& out, vt::Terminal& term, const line& l, const line* next, bool cont) {
  int width = term.Size().first;
  if (width < 1) width = cols_;
  out += "\x1b[0m";
  // On a continued row the cursor still waits at the end of the row above, so an erase would hit
  // that row. If the row is empty, a space and a carriage return force the wrap.
  if (!cont) {
    out += "\x1b[2K";
  } else if (l.vt.empty()) {
    out += " \r";
  }
  out += l.vt;
  out += "\x1b[0m";
  if (l.wrap && next != nullptr) {
    // A wide character that did not fit leaves the last column unused. Filling only up to it makes
    // the receiver wrap that character in the same way.
    if (l.spacerHead && next->startsWide) --width;
    if (l.end < width) out.append(static_cast<size_t>(width - l.end), ' ');
  } else if (!l.wrap && l.end < width) {
    out += "\x1b[K";
  }
}

void Mirror::images(std::string& out, vt::Terminal& term, bool alt, int top, int rows) {
  mirroredImages& rec = imgs_[alt ? 1 : 0];
  std::set<imageKey> seen;
  std::vector<imageKey> queued;
  term.Placements([&](const vt::Placement& p) {
    imageKey k;
    k.img = p.ImageID;
    k.id = p.ID;
    k.cols = p.ParamCols;
    k.rows = p.ParamRows;
    k.z = p.Z;
    if (p.Virtual) {
      k.isVirtual = true;
    } else {
      if (!p.Visible) return;
      // Rows count from the top of the scrollback, so a placement keeps its key while it scrolls:
      // row 5 at top 100 and row 2 at top 103 are both 105.
      k.row = top + p.Row;
      k.col = p.Col;
      k.xoff = p.XOffset;
      k.yoff = p.YOffset;
      k.srcX = p.ParamSrcX;
      k.srcY = p.ParamSrcY;
      k.srcW = p.ParamSrcW;
      k.srcH = p.ParamSrcH;
      k.gr = std::max(p.Rows, 1);
    }
    seen.insert(k);
    // A placement that starts above the screen cannot be reached with the cursor, so it is not
    // queued.
    if (!rec.placed.count(k) && (k.isVirtual || p.Row >= 0)) queued.push_back(k);
  });
  for (auto it = rec.gens.begin(); it != rec.gens.end();) {
    // Generation 0 means the image is gone. With any other change its placements are forgotten and
    // queued again if still in reach, and the new pixels go out in the last loop.
    uint64_t gen = term.ImageGeneration(it->first);
    if (gen == it->second) {
      ++it;
      continue;
    }
    uint32_t id = it->first;
    if (gen == 0) out += deleteImage(id);
    for (auto p = rec.placed.begin(); p != rec.placed.end();) {
      if (p->first.img != id) {
        ++p;
        continue;
      }
      if (gen != 0 && seen.count(p->first) && (p->first.isVirtual || p->first.row >= top) &&
          std::find(queued.begin(), queued.end(), p->first) == queued.end()) {
        queued.push_back(p->first);
      }
      p = rec.placed.erase(p);
    }
    it = gen == 0 ? rec.gens.erase(it) : std::next(it);
  }
  for (auto p = rec.placed.begin(); p != rec.placed.end();) {
    const imageKey& k = p->first;
    // Placements wholly in the scrollback are not reported as visible, yet the receiver's
    // scrollback still shows them, so only missing ones that touch the screen are deleted.
    bool overlaps = k.isVirtual || (k.row < top + rows && k.row + k.gr > top);
    if (!seen.count(k) && overlaps) {
      out += base::Sprintf("\x1b_Ga=d,d=i,i=%d,p=%d,q=2", k.img, p->second) + std::string(kST);
      p = rec.placed.erase(p);
    } else {
      ++p;
    }
  }
  for (const imageKey& k : queued) {
    uint64_t gen = term.ImageGeneration(k.img);
    if (gen == 0) continue;
    auto g = rec.gens.find(k.img);
    if (g == rec.gens.end() || g->second != gen) {
      std::optional<vt::Image> img = term.Image(k.img);
      if (!img) continue;
      out += sendImage(*img);
      rec.gens[k.img] = gen;
    }
    if (k.isVirtual) {
      out += base::Sprintf("\x1b_Ga=p,U=1,i=%d,p=%d,c=%d,r=%d,z=%d,q=2", k.img, k.id, k.cols, k.rows, k.z) +
             std::string(kST);
      rec.placed[k] = k.id;
    } else {
      // Each placement gets a fresh id for the receiver, recorded so that this one alone can be
      // deleted later.
      ++placement_;
      out += base::Sprintf("\x1b[%d;%dH", static_cast<long long>(k.row - top + 1), k.col + 1);
      out += base::Sprintf("\x1b_Ga=p,i=%d,p=%d,X=%d,Y=%d,x=%d,y=%d,w=%d,h=%d,c=%d,r=%d,z=%d,C=1,q=2", k.img,
                           placement_, k.xoff, k.yoff, k.srcX, k.srcY, k.srcW, k.srcH, k.cols, k.rows, k.z) +
             std::string(kST);
      rec.placed[k] = placement_;
    }
  }
}

// Sends modes, colors, title and cursor when they differ from the last ones sent, and queued
// clipboard traffic once.
void Mirror::state(std::string& out, Terminal& t, vt::Terminal& term, const vt::Cursor& c, bool wrote) {
  const size_t before = out.size();
  std::string modes;
  std::vector<int> on;
  for (int m : kModes) {
    if (term.Mode(m)) {
      on.push_back(m);
    } else {
      modes += base::Sprintf("\x1b[?%dl", m);
    }
  }
  auto [ordered, off] = mouseLast(term, std::move(on));
  for (int m : ordered) modes += base::Sprintf("\x1b[?%dh", m);
  if (off != 0) modes += base::Sprintf("\x1b[?%dl", off);
  modes += base::Sprintf("\x1b[=%d;1u\x1b[>4;%dm", term.KittyKeyboardFlags(), term.ModifyOtherKeys() ? 2 : 1);
  int shape = term.MouseShape();
  if (shape >= 0 && shape < 34) modes += "\x1b]22;" + std::string(kShapeNames[shape]) + std::string(kST);
  if (modes != modes_) {
    out += modes;
    modes_ = std::move(modes);
  }
  std::string colors = programColors(term);
  if (colors != colors_) {
    out += colors;
    colors_ = std::move(colors);
  }
  std::string title = term.Title();
  if (title != title_) {
    out += "\x1b]2;" + title + std::string(kST);
    title_ = std::move(title);
  }
  for (const std::string& w : clipOut_) out += "\x1b]52;c;" + base::base64::Encode(w) + std::string(kST);
  clipOut_.clear();
  for (bool primary : t.forwardReads_) out += std::string("\x1b]52;") + (primary ? "p" : "c") + ";?" + std::string(kST);
  // This queue belongs to the terminal, not to the mirror, so with several mirrors the first to
  // make a frame forwards the reads.
  t.forwardReads_.clear();
  // The render state's cursor: 0 bar, 1 block, 2 underline, 3 hollow.
  int defStyle = t.opts_.Cursor == CursorBar ? 0 : t.opts_.Cursor == CursorUnderline ? 2 : 1;
  bool defBlink = !t.opts_.NoBlink;
  int shapeNum;
  // A cursor matching the options is sent as 0, which leaves the look to the receiver's default.
  if (c.Style == defStyle && c.Blinking == defBlink) {
    shapeNum = 0;
  } else {
    // Steady shapes are 2, 4 and 6, and the blinking form is one less: a blinking underline is 3.
    // A hollow cursor is sent as a block.
    shapeNum = c.Style == 1 ? 2 : c.Style == 2 ? 4 : c.Style == 0 ? 6 : 2;
    if (c.Blinking) --shapeNum;
  }
  auto [cx, cy] = term.Cursor();
  std::string cur = base::Sprintf("\x1b[0m\x1b[%d;%dH\x1b[?25%s\x1b[%d q", cy + 1, cx + 1, c.Visible ? "h" : "l", shapeNum);
  // Anything written in this frame may have moved the cursor, so it is then placed again even if
  // unchanged.
  if (cur != cursor_ || wrote || out.size() != before) {
    out += cur;
    cursor_ = std::move(cur);
  }
}

}  // namespace vexa::terminal

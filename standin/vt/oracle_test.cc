// Our screens next to libvterm's and tmux's on the same byte streams, each oracle's known
// differences filtered and named.

#include "standin/vt/oracle_test.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <fstream>
#include <random>

#include "base/process.h"
#include "base/testutil/testutil.h"

namespace standin::vt::testing {

// --- the plain form --------------------------------------------------------------------------

std::string OScreen::text() const {
  // The second half of a wide character adds its empty text, so a row's string can hold fewer
  // characters than cols. The bar closes each row so that blanks at its end can be seen in a
  // failure message.
  std::string s;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) s += at(x, y).text;
    s += "|\n";
  }
  return s;
}

namespace {

// Kind 0 is the default colour, 1 a palette index, and anything else is taken as packed 0xRRGGBB:
// red 1, green 2, blue 3 prints as rgb 010203.
std::string colorText(const OColor& c) {
  if (c.kind == 0) return "default";
  if (c.kind == 1) return fmt::format("index {}", c.value);
  return fmt::format("rgb {:06x}", c.value);
}

// This text is both what a failure prints and what differences compares, so two cells are equal
// when their texts are. A field that is switched off in how is left out or printed as a dash and
// can then never count as a difference. The concealed flag needs attrs as well as invisible.
std::string cellText(const OCell& c, const Compare& how) {
  std::string s = fmt::format("'{}' w{}", c.text, c.width);
  if (how.attrs) {
    s += fmt::format(" {}{}{}{}{}{}{}", c.bold ? "B" : "-", c.italic ? "I" : "-", c.underline ? "U" : "-",
                     c.blink ? "K" : "-", c.reverse ? "R" : "-", c.strike ? "S" : "-",
                     how.invisible && c.invisible ? "H" : "-");
  }
  if (how.colors) s += " fg " + colorText(c.fg) + " bg " + colorText(c.bg);
  return s;
}

// The width must be 1: the second half of a wide character also has empty text, and taking it for
// a blank would cut a wide character in two at the end of a row.
bool blankCell(const OCell& c) { return (c.text == " " || c.text.empty()) && c.width == 1; }

}  // namespace

// An empty result means the screens agree under how. Each differing row gives one entry, however
// many of its cells differ, and the cursor and the alternate screen give theirs after the rows.
std::vector<std::string> differences(const OScreen& ours, const OScreen& theirs, const Compare& how) {
  std::vector<std::string> out;
  if (ours.cols != theirs.cols || ours.rows != theirs.rows) {
    // Nothing more can be compared once the sizes differ, as the loops below use the columns and
    // rows of ours to read both screens.
    out.push_back(fmt::format("size {}x{} vs {}x{}", ours.cols, ours.rows, theirs.cols, theirs.rows));
    return out;
  }
  for (int y = 0; y < ours.rows; ++y) {
    // Where each row's text ends: past it, blanks that keep only a background may be gone.
    auto last = [&](const OScreen& s) {
      // A reversed blank shows as a filled cell, so it ends the trimming even without text. Other
      // looks do not: an underlined blank at the end of a row is still counted as gone.
      int e = s.cols;
      while (e > 0 && blankCell(s.at(e - 1, y)) && !s.at(e - 1, y).reverse) --e;
      return e;
    };
    int end_ours = last(ours), end_theirs = last(theirs);
    std::vector<int> cols;
    std::string first;
    for (int x = 0; x < ours.cols; ++x) {
      OCell a = ours.at(x, y);
      OCell b = theirs.at(x, y);
      // A column is passed over only when it lies past the end on both sides. If ours ends at 5
      // and theirs at 8, columns 5 to 7 are still compared and the missing text is found.
      if (!how.trailing_background && x >= end_ours && x >= end_theirs) continue;
      // The second half of a wide character shows nothing: only its place counts.
      if (a.width == 0 && b.width == 0) continue;
      if (how.erased_background_only) {
        for (OCell* c : {&a, &b}) {
          // Keeps the cell's own background and puts everything else back to a plain space, so two
          // erased cells that differ in boldness or foreground come out equal while a different
          // background still shows. The cells are copies, so the screens themselves stay as they
          // were.
          if (blankCell(*c)) *c = OCell{" ", 1, false, false, false, false, false, false, false, {}, c->bg};
        }
      }
      std::string ta = cellText(a, how), tb = cellText(b, how);
      if (ta == tb) continue;
      // Only the first differing cell is spelled out; the others are just counted, and the two
      // whole rows printed below show the rest.
      if (cols.empty()) first = fmt::format("col {}: ours {} / theirs {}", x, ta, tb);
      cols.push_back(x);
    }
    if (cols.empty()) continue;
    auto row = [&](const OScreen& s) {
      std::string t;
      for (int x = 0; x < s.cols; ++x) t += s.at(x, y).text;
      return t;
    };
    out.push_back(fmt::format("row {} ({} cells, first {})\n  ours   '{}'\n  theirs '{}'", y, cols.size(), first,
                              row(ours), row(theirs)));
  }
  if (how.cursor && (ours.cx != theirs.cx || ours.cy != theirs.cy)) {
    out.push_back(fmt::format("cursor {},{} / {},{}", ours.cx, ours.cy, theirs.cx, theirs.cy));
  }
  if (how.cursor_visible && ours.cursor_visible != theirs.cursor_visible) {
    out.push_back(fmt::format("cursor visible {} / {}", ours.cursor_visible, theirs.cursor_visible));
  }
  if (how.alt && ours.alt != theirs.alt) out.push_back(fmt::format("alternate screen {} / {}", ours.alt, theirs.alt));
  return out;
}

// Brings our terminal into the same plain form the oracles are read into. It reads the viewport,
// so the terminal must not be scrolled back when live rows are wanted. Cells that are narrow or
// hold no text keep the defaults of OCell.
OScreen snapshot(Terminal& t) {
  OScreen s;
  s.cols = t.cols(), s.rows = t.rows();
  s.cells.resize(size_t(s.cols * s.rows));
  for (int y = 0; y < s.rows; ++y) {
    const Row* r = t.viewportRow(uint16_t(y));
    for (int x = 0; x < s.cols; ++x) {
      OCell& o = s.at(x, y);
      Cell c = r->cells[size_t(x)];
      unsigned w = cellWide(c);
      if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
        o.text.clear();
        o.width = 0;
      } else if (w == GHOSTTY_CELL_WIDE_WIDE) {
        o.width = 2;
      }
      // From tag 2 up the style is built from the cell itself; below that the cell has a style
      // number, which has to be looked up in its own row.
      Style st = cellTag(c) >= 2 ? bgStyle(c) : r->style(cellStyle(c));
      if (cellHasText(c)) {
        o.text.clear();
        appendCodepoint(o.text, cellCp(c));
        // Marks are kept apart from the base character, so they are added behind it: an e with
        // U+0301 becomes one text in one cell, the form both oracles are brought to.
        for (uint32_t e : r->cps(uint16_t(x))) appendCodepoint(o.text, e);
      }
      o.bold = st.flags & kBold;
      o.italic = st.flags & kItalic;
      // Every kind of underline becomes the same single flag, because the oracle readers keep no
      // more than on or off either.
      o.underline = st.underline != 0;
      o.blink = st.flags & kBlink;
      o.reverse = st.flags & kInverse;
      o.strike = st.flags & kStrike;
      o.invisible = st.flags & kInvisible;
      auto col = [](const Color& k) {
        // The shifts bind tighter than the bars, so red 1, green 2, blue 3 packs to 0x010203, the
        // same layout the two oracle readers use. A tag other than 1 or 2 gives the default
        // colour.
        return k.tag == 1 ? OColor{1, k.index} : k.tag == 2 ? OColor{2, uint32_t(k.r) << 16 | k.g << 8 | k.b} : OColor{};
      };
      o.fg = col(st.fg);
      o.bg = col(st.bg);
    }
  }
  s.cx = t.screen().cursor.x;
  s.cy = t.screen().cursor.y;
  s.cursor_visible = t.cursorVisible();
  s.alt = t.altActive();
  return s;
}

uintptr_t vt220Attributes(GhosttyTerminal, void*, GhosttyDeviceAttributes* out) {
  out->primary.conformance_level = 62;
  out->primary.features[0] = 1;
  out->primary.features[1] = 6;
  out->primary.features[2] = 22;
  // Must match the number of entries set above: the reader of the array has no other sign of where
  // the features end.
  out->primary.features_len = 3;
  out->secondary.device_type = 1;
  out->secondary.firmware_version = 10;
  return 1;
}

// --- libvterm --------------------------------------------------------------------------------

Vterm::Vterm(int cols, int rows) : cols_(cols), rows_(rows) {
  // libvterm takes the rows first, the other way round from this constructor.
  vt_ = vterm_new(rows, cols);
  // Set before any input is written, since without it libvterm does not decode bytes from 0x80 up
  // as UTF-8.
  vterm_set_utf8(vt_, 1);
  // Its replies are not wanted.
  vterm_output_set_callback(vt_, [](const char*, size_t, void*) {}, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps a pointer to this table and not a copy, so the table is a member and lives as
  // long as the terminal does.
  cbs_.settermprop = &Vterm::termProp;
  vterm_screen_set_callbacks(screen_, &cbs_, this);
  // libvterm has no second buffer until this is asked for and would refuse the switch to the
  // alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the callbacks are set because it announces the starting properties
  // through them, cursor visibility among them. libvterm also needs a reset before its first
  // input.
  vterm_screen_reset(screen_, 1);
}

// Frees the screen and state layers too, so screen_ must not be released on its own.
Vterm::~Vterm() { vterm_free(vt_); }

// A plain C callback, so the object comes back through the user pointer given in the constructor.
// snapshot reads the three values kept here. The 1 tells libvterm that the property was taken;
// after a 0 it would not store the new value itself.
int Vterm::termProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<Vterm*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_ = val->boolean;
  if (prop == VTERM_PROP_REVERSE) self->reverse_ = val->boolean;
  return 1;
}

void Vterm::write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

OScreen Vterm::snapshot() {
  OScreen s;
  s.cols = cols_, s.rows = rows_;
  s.cells.resize(size_t(cols_ * rows_));
  auto col = [&](VTermColor c, bool fg) {
    // The default test has to come first: a default colour in libvterm also carries an ordinary
    // colour value and would otherwise be reported as that index or RGB. Foreground and background
    // have separate default marks, hence the flag.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return OColor{};
    if (VTERM_COLOR_IS_INDEXED(&c)) return OColor{1, c.indexed.idx};
    return OColor{2, uint32_t(c.rgb.red) << 16 | uint32_t(c.rgb.green) << 8 | c.rgb.blue};
  };
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < cols_; ++x) {
      OCell& o = s.at(x, y);
      // The cell to the left was filled in just before, as x runs upward, so its width already
      // tells whether this one is its second half. Such a cell keeps default colours, which does
      // no harm because differences skips a place that has width 0 on both sides.
      if (x > 0 && s.at(x - 1, y).width == 2) {
        o.text.clear();
        o.width = 0;
        continue;
      }
      VTermScreenCell c{};
      vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
      // An erased cell has 0 here, and libvterm marks the place behind a wide character with -1.
      // Neither is a character, so the default text stays.
      if (c.chars[0] && c.chars[0] != uint32_t(-1)) {
        o.text.clear();
        // The list ends at a zero or, when it is full, at the array's end, so both limits are
        // needed.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) appendCodepoint(o.text, c.chars[i]);
      }
      // A width of 2 in the last column would promise a second half that has no cell, so it is cut
      // to 1. parseCapture follows the same rule.
      o.width = c.width == 2 && x + 1 < cols_ ? 2 : 1;
      o.bold = c.attrs.bold;
      o.italic = c.attrs.italic;
      o.underline = c.attrs.underline != 0;
      o.blink = c.attrs.blink;
      // Reverse video of the whole screen is a mode of ours, not a mark on every cell.
      o.reverse = c.attrs.reverse != reverse_;
      o.strike = c.attrs.strike;
      o.fg = col(c.fg, true);
      o.bg = col(c.bg, false);
    }
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  s.cx = std::min(pos.col, cols_ - 1);
  s.cy = pos.row;
  s.cursor_visible = cursor_visible_;
  s.alt = alt_;
  return s;
}

namespace {

// --- tmux ---------------------------------------------------------------------------------------

// An SGR sequence of tmux's capture applied to a cell's look.
void applySgr(OCell& pen, std::string_view params) {
  // The two lists run side by side: colon[i] tells whether a colon stood before p[i]. From
  // 38:2::10:20:30 come the numbers 38, 2, 0, 10, 20, 30, with colon false for the first and true
  // for the rest.
  std::vector<int> p;
  std::vector<bool> colon;
  size_t at = 0;
  bool next_colon = false;
  // Running up to and including the size makes an empty list give one 0, so a bare ESC [ m resets
  // the pen. For the same reason a separator at the end adds a 0.
  while (at <= params.size()) {
    size_t end = params.find_first_of(";:", at);
    std::string_view v = params.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    p.push_back(v.empty() ? 0 : std::atoi(std::string(v).c_str()));
    colon.push_back(next_colon);
    if (end == std::string_view::npos) break;
    next_colon = params[end] == ':';
    at = end + 1;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    // A number behind a colon only refines the one before it. Without this, the 3 in 4:3 would
    // turn on italic as well as the underline.
    if (colon[i]) continue;
    int v = p[i];
    // 38/48 with 5;n or 2;r;g;b, in either separator (2::r:g:b has an empty colour space).
    auto color = [&](OColor& out) {
      // The lambda moves the loop's own i past the numbers it has used; otherwise the 5 in
      // 38;5;208 would be read next and turn on blink. When the list ends too early, both the
      // colour and i stay as they are.
      size_t j = i + 1;
      if (j >= p.size()) return;
      if (p[j] == 5 && j + 1 < p.size()) {
        out = OColor{1, uint32_t(p[j + 1])};
        i = j + 1;
      } else if (p[j] == 2) {
        // A colour space is assumed only if a fourth number after the 2 also hangs on a colon. In
        // 38:2::10:20:30 j is 1 and colon[5] is true, so red is read at 3. In 38;2;1;2;3 and in
        // 38:2:1:2:3 it is read at 2.
        size_t k = colon[j] && j + 4 < p.size() && colon[j + 4] ? j + 2 : j + 1;
        if (k + 2 < p.size()) {
          out = OColor{2, uint32_t(p[k]) << 16 | uint32_t(p[k + 1]) << 8 | uint32_t(p[k + 2])};
          i = k + 2;
        }
      }
    };
    // A reset also clears the pen's text and width, which is fine because parseCapture sets those
    // two after each copy. Further down, 4:0 ends an underline while 4:3 starts one, and the
    // bright colours follow the first eight: 93 gives index 11. Numbers with no branch change
    // nothing.
    if (v == 0) pen = OCell{};
    else if (v == 1) pen.bold = true;
    else if (v == 3) pen.italic = true;
    else if (v == 4) pen.underline = !(i + 1 < p.size() && colon[i + 1] && p[i + 1] == 0);
    else if (v == 5) pen.blink = true;
    else if (v == 7) pen.reverse = true;
    else if (v == 8) pen.invisible = true;
    else if (v == 9) pen.strike = true;
    else if (v == 22) pen.bold = false;
    else if (v == 23) pen.italic = false;
    else if (v == 24) pen.underline = false;
    else if (v == 27) pen.reverse = false;
    else if (v >= 30 && v <= 37) pen.fg = OColor{1, uint32_t(v - 30)};
    else if (v == 38) color(pen.fg);
    else if (v == 39) pen.fg = OColor{};
    else if (v >= 40 && v <= 47) pen.bg = OColor{1, uint32_t(v - 40)};
    else if (v == 48) color(pen.bg);
    else if (v == 49) pen.bg = OColor{};
    else if (v >= 90 && v <= 97) pen.fg = OColor{1, uint32_t(v - 90 + 8)};
    else if (v >= 100 && v <= 107) pen.bg = OColor{1, uint32_t(v - 100 + 8)};
  }
}

// The VT100 line-drawing set, for 0x5F to 0x7E.
const char32_t kLineDrawing[] = U"\u00a0\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2510\u250c\u2514"
                                U"\u253c\u23ba\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260"
                                U"\u00a3\u00b7";

// wcwidth answers by the LC_CTYPE locale, so a test must choose a UTF-8 one before it parses a
// capture. In the plain C locale a wide character may come back as -1, which counts as one cell
// here, and every column after it would be off.
int width(char32_t cp) {
  int w = ::wcwidth(wchar_t(cp));
  return w < 0 ? 1 : w;
}

// tmux's capture of a pane (text with SGR sequences, one line per row) as a screen.
OScreen parseCapture(const std::string& capture, int cols, int rows) {
  OScreen s;
  s.cols = cols, s.rows = rows;
  s.cells.resize(size_t(cols * rows));
  // The pen and the graphics flag live outside the row loop, so a colour or a shift out still open
  // at the end of one line holds on the next.
  OCell pen;
  bool graphics = false;
  int y = 0;
  size_t at = 0;
  // Lines past the last row are ignored, and rows the capture does not reach keep their default
  // cells.
  while (at < capture.size() && y < rows) {
    size_t nl = capture.find('\n', at);
    std::string_view line(capture.data() + at, (nl == std::string::npos ? capture.size() : nl) - at);
    int x = 0;
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // The first letter ends the sequence. Only m matters for a cell's look; other sequences
        // are stepped over, and one without a final letter gives up the rest of the line.
        size_t e = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
        if (e == std::string_view::npos) break;
        if (line[e] == 'm') applySgr(pen, line.substr(i + 2, e - i - 2));
        i = e + 1;
        continue;
      }
      // Line-drawing characters come as letters between shift out and shift in.
      if (line[i] == '\x0e' || line[i] == '\x0f') {
        graphics = line[i] == '\x0e';
        ++i;
        continue;
      }
      if (line[i] == '\x1b') {  // any other sequence (a hyperlink) is skipped
        // Such a sequence runs to its ESC backslash, and both bytes of that are skipped too. When
        // the end is missing, nothing more is read from this line.
        size_t e = line.find("\x1b\\", i + 1);
        i = e == std::string_view::npos ? line.size() : e + 2;
        continue;
      }
      // One UTF-8 character.
      auto b = uint8_t(line[i]);
      // The first byte gives the length and the top bits, and each following byte adds six more.
      // E4 B8 AD has n = 3 and goes from 4 over 0x138 to 0x4E2D. The loop below also stops at the
      // line's end, so a character cut short reads nothing beyond it.
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = b < 0x80 ? b : b < 0xE0 ? b & 0x1F : b < 0xF0 ? b & 0x0F : b & 0x07;
      for (size_t k = 1; k < n && i + k < line.size(); ++k) cp = cp << 6 | (uint8_t(line[i + k]) & 0x3F);
      std::string bytes(line.substr(i, n));
      i += n;
      if (graphics && cp >= 0x5F && cp <= 0x7E) {
        // The table starts at 0x5F, so q (0x71) takes entry 18, the horizontal line U+2500. The
        // bytes have to be made anew, since they become the cell's text.
        cp = kLineDrawing[cp - 0x5F];
        bytes.clear();
        appendCodepoint(bytes, uint32_t(cp));
      }
      int w = width(cp);
      if (w == 0 && x > 0) {
        // A mark belongs to the character before it. After a wide character at column 0, x is 2
        // and cell 1 is the empty second half, so the mark has to go one further back, to cell 0.
        OCell& prev = s.at(x - 1, y).width == 0 && x > 1 ? s.at(x - 2, y) : s.at(x - 1, y);
        prev.text += bytes;
        continue;
      }
      // This comes after the marks, so a mark can still join the character in the last column
      // while a further character is dropped. i has already moved on, so the loop cannot stall
      // here.
      if (x >= cols) continue;
      OCell& c = s.at(x, y);
      // The copy brings the pen's colours and flags but also its text and width, so those two must
      // be set afterwards.
      c = pen;
      c.text = bytes;
      c.width = w == 2 && x + 1 < cols ? 2 : 1;
      if (c.width == 2) {
        OCell& tail = s.at(x + 1, y);
        // The second half takes the pen as well, so it has the same background as the first.
        tail = pen;
        tail.text.clear();
        tail.width = 0;
      }
      x += c.width;
    }
    // The rest of the row is blank in the last pen's background.
    ++y;
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return s;
}

// A tmux server of the test's own, one session per case.
class Tmux {
 public:
  Tmux() {
    auto path = base::LookPath("tmux");
    if (path) program_ = *path;
    // A socket inside the temporary directory gives the test a server apart from any the user is
    // running. Without a directory the path stays empty and available says no.
    if (!dir_.path().empty()) sock_ = dir_.path() + "/s";
  }
  ~Tmux() {
    // Runs before the members are destroyed, so the directory with the socket is still there when
    // the server is told to stop.
    if (started_) run({"kill-server"});
  }
  bool available() const { return !program_.empty() && !sock_.empty(); }

  struct Result {
    OScreen screen;
    std::string error;
  };

  // Feeds the bytes to a new pane of that size in raw mode and reads back its screen.
  Result show(const std::string& bytes, int cols, int rows) {
    Result out;
    // Counting up first makes the name new for each call, so that neither the file, the session
    // nor the final title can be mistaken for those of an earlier case.
    std::string name = fmt::format("c{}", ++cases_);
    std::string file = dir_.path() + "/" + name;
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the pane reads it.
    std::ofstream(file, std::ios::binary) << bytes;
    // The pane ends its input with a title of its own: once tmux shows it, every byte before
    // it was read.
    std::string done = "done-" + name;
    // Raw mode without output processing lets a bare line feed reach tmux as it is, not as CR LF,
    // just as our terminal gets it. The CAN (octal 030) ends a sequence the case may have left
    // open, which would otherwise swallow the title. The sleep keeps the pane alive until it has
    // been captured.
    std::string cmd = fmt::format("stty raw -echo -opost; cat {}; printf '\\030\\033]2;{}\\007'; exec sleep 100000",
                                  file, done);
    std::string err;
    // A session that outlives the cases keeps the server up between them.
    if (!started_ && !run({"-f", "/dev/null", "new-session", "-d", "-s", "keep", "exec sleep 100000"}, nullptr, &err)) {
      out.error = "new-session: " + err;
      return out;
    }
    // From here the destructor has a server to stop, and later calls do not start the keep session
    // again.
    started_ = true;
    if (!run({"new-session", "-d", "-s", name, "-x", std::to_string(cols), "-y", std::to_string(rows), cmd},
             nullptr, &err)) {
      out.error = "new-session: " + err;
      return out;
    }
    std::string title;
    // display ends its output with a newline, hence the one added to the title. A failed call
    // counts as not yet, so it is simply tried again until the time is up.
    bool shown = base::testutil::Eventually(
        [&] { return run({"display", "-p", "-t", name, "#{pane_title}"}, &title) && title == done + "\n"; },
        std::chrono::seconds(20));
    if (!shown) {
      out.error = "the pane never finished its input (title " + title + ")";
      return out;
    }
    std::string capture, state;
    // -e keeps the colours and attributes as SGR sequences, and -N keeps the spaces at the end of
    // each row, which the comparison needs to see.
    run({"capture-pane", "-p", "-e", "-N", "-t", name}, &capture);
    run({"display", "-p", "-t", name, "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"}, &state);
    run({"kill-session", "-t", name});
    out.screen = parseCapture(capture, cols, rows);
    // If the state cannot be read, the fields sscanf does not reach keep these values: a visible
    // cursor in the corner of the main screen. The column may equal cols when a wrap is pending,
    // and the callers bring it back.
    int cx = 0, cy = 0, visible = 1, alt = 0;
    sscanf(state.c_str(), "%d %d %d %d", &cx, &cy, &visible, &alt);
    out.screen.cx = cx, out.screen.cy = cy;
    out.screen.cursor_visible = visible != 0;
    out.screen.alt = alt != 0;
    return out;
  }

 private:
  bool run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    base::ProcessSpec spec;
    // The arguments go to tmux as a list without a shell of ours in between, so names and formats
    // need no quoting. Naming the socket each time makes every call reach the same server.
    spec.argv = {program_, "-S", sock_};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto r = base::RunProcess(spec);
    if (!r) {
      if (err) *err = r.error().Message();
      return false;
    }
    // Both outputs are handed over even when tmux exits with an error, so its message can be
    // shown. Only when the process could not be run at all does out stay untouched, and err then
    // holds the reason.
    if (out) *out = r->stdout_data;
    if (err) *err = r->stderr_data;
    return r->Success();
  }

  base::testutil::TempDir dir_{"vt-tmux"};
  std::string program_, sock_;
  bool started_ = false;
  int cases_ = 0;
};

// --- the cases -----------------------------------------------------------------------------------

struct Case {
  const char* name;
  std::string bytes;
  int cols = 20, rows = 6;
};

// Some strings are split, as in "\x1b" "D", because a hex escape takes in every hex digit that
// follows: written together, the D would become part of the number. The same goes for any new case
// whose text after an escape starts with 0 to 9 or a to f. Both tests run the whole list, so a new
// case meets both oracles.
std::vector<Case> cases() {
  return {
      {"text_wrap", "hello world, this wraps around the edge\r\nnext"},
      {"cup_and_motion", "\x1b[3;5Hx\x1b[2Ay\x1b[5Cz\x1b[3Bw\x1b[10Dv\x1b[Eu\x1b[Ft\x1b[12Gs\x1b[5dr"},
      {"erase_display", "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\x1b[2;5H\x1b[J\x1b[1;3H\x1b[1J"},
      {"erase_line", "0123456789\r\n0123456789\r\n0123456789\x1b[1;5H\x1b[K\x1b[2;5H\x1b[1K\x1b[3;5H\x1b[2K"},
      {"erase_with_background", "\x1b[44m\x1b[2J\x1b[41m\x1b[2;3H\x1b[K\x1b[0mok"},
      {"insert_delete_chars", "abcdefghij\x1b[1;3H\x1b[2@XY\x1b[1;8H\x1b[3P\r\n0123456789\x1b[2;2H\x1b[4X"},
      {"insert_delete_lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[2;1H\x1b[2L\x1b[5;1H\x1b[M"},
      {"scroll_region", "\x1b[2;4r\x1b[4;1H1\n2\n3\n4\x1b[r\x1b[6;1Hend"},
      {"scroll_up_down", "a\r\nb\r\nc\r\nd\x1b[2S\x1b[1T"},
      {"index_reverse", "\x1b[6;1Hbottom\x1b" "D\x1b" "Dx\x1b[1;1H\x1bMtop\x1b" "Enel"},
      {"tabs", "a\tb\tc\x1b[3g\x1b[1;5H\x1bH\r\t1\x1b[1;13H\x1bH\x1b[1;5H\x1b[g\r\t2"},
      {"tab_forward_back", "\x1b[2I1\x1b[Z2\x1b[3Z3\x1b[20G\t4"},
      {"save_restore", "\x1b[2;3H\x1b[1m\x1b" "7\x1b[5;10H\x1b[0mmid\x1b" "8saved"},
      {"origin_mode", "\x1b[2;5r\x1b[?6h\x1b[1;1Htop\x1b[10;1Hclamped\x1b[?6l"},
      {"autowrap_off", "\x1b[?7l0123456789abcdefghijKLMNOP\x1b[?7h\r\nnext"},
      {"insert_mode", "abcdef\r\x1b[4hXYZ\x1b[4l"},
      {"sgr_attributes", "\x1b[1mB\x1b[3mI\x1b[4mU\x1b[5mK\x1b[7mR\x1b[9mS\x1b[0m \x1b[1;4;7mall\x1b[22;24;27mnone"},
      {"sgr_colors", "\x1b[31mr\x1b[42mg\x1b[93mb\x1b[104mB\x1b[38;5;208mo\x1b[48;5;17mn\x1b[38;2;1;2;3mt\x1b[48;2;4;5;6mc\x1b[39;49md"},
      {"sgr_colon_colors", "\x1b[38:5:99mi\x1b[38:2::10:20:30mj\x1b[48:2::40:50:60mk\x1b[m"},
      {"dec_graphics", "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(Bok"},
      {"shift_out", "\x1b)0a\x0eqqq\x0f" "b"},
      {"wide_chars", "\xe4\xb8\xad\xe6\x96\x87 wide \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"wide_at_edge", "0123456789012345678\xe4\xb8\xad" "after"},
      {"combining", "e\xcc\x81 a\xcc\x88\xcc\x81 n\xcc\x83"},
      {"alt_screen", "primary\x1b[?1049halternate\x1b[2;2Hx"},
      {"alt_screen_back", "primary\x1b[?1049halternate\x1b[?1049l back"},
      {"cursor_hidden", "\x1b[?25lhidden"},
      {"decaln", "\x1b#8\x1b[3;3Hx"},
      {"backspace_cr", "abc\b\bX\rY\x1b[5G\bZ"},
      {"lnm_off_lf", "line\nnext\x0bvt\x0c" "ff"},
      {"pending_wrap_cr", "0123456789abcdefghij\rX"},
      {"pending_wrap_motion", "0123456789abcdefghij\x1b[Ay"},
      {"control_inside_csi", "\x1b[2\r;5Hx"},
      {"can_aborts", "\x1b[31\x18mnot red"},
      {"utf8_invalid", "a\xff" "b\xc3" "c\xe2\x82" "d"},
      {"rep", "ab\x1b[3b"},
      {"ech_and_cursor", "0123456789\x1b[1;3H\x1b[3X\x1b[C*"},
      {"deccolm_clears", "text\x1b[?3h"},
      {"many_lines_scroll", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"},
      {"selective_erase", "ab\x1b[1\"qCD\x1b[0\"qef\x1b[1;1H\x1b[?K"},
      {"left_right_margins", "\x1b[?69h\x1b[3;8s\x1b[1;3H0123456789\x1b[?69l"},
      {"insert_mode_wide", "\x1b[4hhello \r\xe4\xb8\xad\xe6\x96\x87"},
      {"alt_screen_twice", "\x1b[?1049hkept\x1b[?1049h"},
      {"cursor_up_at_margin", "\x1b[2;5r\x1b[2;3f\x1b[Ax\x1b[5;3f\x1b[Bx"},
      {"decaln_pen", "\x1b[1;31m\r\n\x1b#8"},
      {"leave_alt_unentered", "\x1b[20G\x1b[44m\x1b[?1049l\x1b[1K"},
      {"insert_line_column", "\x1b[3;5H\x1b[Lx\x1b[5;5H\x1b[My"},
      {"dec_graphics_after_wide", "\x1b(0\xe4\xb8\xad" "abc"},
      {"backspace_after_wrap", "0123456789abcdefghijK\r\b\bx"},
      {"margins_home_in_origin_mode", "\x1b[?6h\x1b[2;5rx"},
      {"rep_at_edge", "0123456789abcdefghij\x1b[3b"},
      {"alt_screen_in_background", "\x1b[44m\x1b[?1049hx"},
      {"restore_origin_mode", "\x1b" "7\x1b[?6h\x1b" "8\x1b[2;5r\x1b[Hx"},
      {"leave_alt_origin_mode", "\x1b[?1049h\x1b[?6h\x1b[?1049l\x1b[2;5r\x1b[Hx"},
      {"combining_at_edge_no_wrap", "\x1b[?7l0123456789abcdefghijKLMe\xcc\x81"},
      {"insert_line_outside_region", "abc\x1b[2;5r\x1b[H\x1b[Lx\x1b[M"},
      {"restore_on_alt_unsaved", "\x1b[20G\x1b" "7\x1b[?1049h\x1b" "8x"},
      {"pending_wrap_lf", "0123456789abcdefghij\nx"},
      {"pending_wrap_vpa", "0123456789abcdefghij\x1b[5dx"},
      {"pending_wrap_erase", "\r\n0123456789abcdefghij\x1b[1Jx"},
      {"pending_wrap_delete", "0123456789abcdefghij\x1b[P\r\n0123456789abcdefghij\x1b[2X"},
      {"leave_alt_charsets", "\x1b[?1049h\x1b(0\x1b[?1049lq"},
      {"wrap_scroll_background", "\x1b[44m\x1b[6;1H0123456789abcdefghijKL\x1b[6;10Hx\x1b[2;4r\x1b[4;1H0123456789abcdefghijKL\x1b[4;10Hx"},
      {"alt_screen_saves_cursor", "\x1b" "7\t\x1b[?1049h\x1b[?1049l\x1b" "8x"},
      // Counts past 16 bits, margins refused, and the main screen left once more (as dialog does).
      {"ich_65536", "abcdefghij\x1b[1;3H\x1b[65536@"},
      {"ich_65537", "abcdefghij\x1b[1;3H\x1b[65537@"},
      {"decstbm_refused", "\x1b[2;4r\x1b[3;5Hx\x1b[4;4ry\x1b[5;2rz\x1b[4;1H\nend"},
      {"decslrm_refused", "\x1b[?69h\x1b[3;5Hx\x1b[4;4sy\x1b[6;2sz\x1b[?69l"},
      {"leave_alt_twice", "\x1b[2;3H\x1b[?1049hin alt\x1b[?1049l\x1b[5;8Hout\x1b[?1049lx"},
  };
}

// Cases an oracle is known to show differently, and why. Such a case must still differ
// (an entry that no longer applies fails, so that the list stays true).
struct Known {
  // An entry counts for one oracle only, so rep_at_edge is listed twice. The name must be spelled
  // exactly as in cases(), since lookups start from there and an entry that matches no case is
  // never used.
  const char* oracle;
  const char* name;
  const char* reason;
};
const Known kKnown[] = {
    {"libvterm", "sgr_colon_colors", "libvterm reads the empty colour-space field of 38:2::r:g:b as the red value"},
    {"libvterm", "deccolm_clears", "libvterm ignores DECCOLM; we clear the screen as the VT100 does, without 132 columns"},
    {"libvterm", "left_right_margins", "libvterm does not wrap at a right margin inside the screen"},
    {"libvterm", "rep_at_edge", "libvterm repeats nothing once the row is full; REP prints like typed text, wrapping"},
    {"libvterm", "restore_origin_mode", "libvterm does not take origin mode back from a saved cursor (DECRC)"},
    {"libvterm", "leave_alt_origin_mode", "leaving the alternate screen, libvterm keeps the origin mode set there; we restore it with the cursor as DECRC does"},
    {"libvterm", "restore_on_alt_unsaved", "libvterm shares one saved cursor between the screens; each screen keeps its own"},
    {"libvterm", "pending_wrap_erase", "libvterm keeps a pending wrap over ED; we end it as every edit does"},
    {"libvterm", "leave_alt_charsets", "leaving the alternate screen, libvterm keeps the character sets set there; we restore them with the cursor as DECRC does"},
    {"libvterm", "insert_mode_wide", "in insert mode libvterm makes room for one cell of a wide character"},
    {"libvterm", "alt_screen_twice", "libvterm clears the alternate screen again when it is asked for twice"},
    {"libvterm", "cursor_up_at_margin", "libvterm moves the cursor up and down past the margins it stands on"},
    {"libvterm", "decaln_pen", "libvterm fills DECALN's E's in the current pen and leaves the cursor"},
    {"libvterm", "leave_alt_unentered", "leaving an alternate screen never entered, libvterm restores a blank saved state that hides the cursor and paints black; ours goes home in the default pen, as DECRC with nothing saved does"},
    {"libvterm", "insert_line_column", "libvterm keeps the cursor's column on IL/DL; we move it to the left margin as xterm does"},
    {"libvterm", "dec_graphics_after_wide", "libvterm stops translating DEC graphics after a multi-byte character"},
    {"libvterm", "decstbm_refused", "libvterm drops the margins and homes the cursor on a DECSTBM it refuses; xterm ignores the whole sequence"},
    {"libvterm", "decslrm_refused", "libvterm homes the cursor on a DECSLRM it refuses; xterm ignores the whole sequence"},
    {"tmux", "selective_erase", "tmux has no selective erase (DECSED/DECSEL)"},
    {"tmux", "tab_forward_back", "tmux has no forward tab count (CHT)"},
    {"tmux", "utf8_invalid", "tmux drops malformed UTF-8; we show U+FFFD for each bad sequence"},
    {"tmux", "left_right_margins", "tmux has no left and right margins (DECLRMM)"},
    {"tmux", "backspace_after_wrap", "tmux backspaces from the first column into the soft-wrapped row above"},
    {"tmux", "margins_home_in_origin_mode", "tmux homes to the screen's corner on DECSTBM in origin mode, not the region's"},
    {"tmux", "rep_at_edge", "tmux repeats nothing once the row is full; REP prints like typed text, wrapping"},
    {"tmux", "leave_alt_origin_mode", "leaving the alternate screen, tmux keeps the origin mode set there; we restore it with the cursor as DECRC does"},
    {"tmux", "combining_at_edge_no_wrap", "without autowrap, tmux joins a mark at the last column to the cell before it"},
    {"tmux", "insert_line_outside_region", "tmux inserts and deletes lines outside the scroll region; they do nothing there"},
    {"tmux", "restore_on_alt_unsaved", "tmux shares one saved cursor between the screens; each screen keeps its own"},
    {"tmux", "pending_wrap_lf", "tmux keeps a pending wrap over a line feed, so the next character wraps once more"},
    {"tmux", "pending_wrap_vpa", "tmux keeps a pending wrap over VPA, so the next character wraps"},
    {"tmux", "pending_wrap_erase", "tmux keeps a pending wrap over ED; we end it as every edit does"},
    {"tmux", "pending_wrap_delete", "tmux puts a cursor that waits to wrap past the last column, where DCH and ECH find nothing"},
    {"tmux", "leave_alt_charsets", "leaving the alternate screen, tmux keeps the character sets set there; we restore them with the cursor as DECRC does"},
    {"tmux", "alt_screen_saves_cursor", "tmux saves the cursor for the alternate screen apart from DECSC; 1049 saves as DECSC does"},
    {"tmux", "wrap_scroll_background", "a row scrolled in by a wrap gets the default background in tmux, the current one (as for every scroll) in ours"},
    {"tmux", "insert_line_column", "tmux keeps the cursor's column on IL/DL; we move it to the left margin as xterm does"},
    {"tmux", "ich_65536", "tmux ignores an ICH count above 65535; xterm (and libvterm) insert up to the margin"},
    {"tmux", "ich_65537", "tmux ignores an ICH count above 65535; xterm (and libvterm) insert up to the margin"},
    {"tmux", "leave_alt_unentered", "with nothing saved, tmux leaves the cursor on 1049l from the main screen; xterm restores it there too, home as DECRC with nothing saved does"},
};

const char* knownReason(std::string_view oracle, std::string_view name) {
  for (const Known& k : kKnown) {
    if (oracle == k.oracle && name == k.name) return k.reason;
  }
  // Null means that the case is not listed, and the screens must then be the same.
  return nullptr;
}

// One case against one oracle's screen.
void expectSame(std::string_view oracle, const Case& c, const OScreen& ours, const OScreen& theirs, const Compare& how) {
  auto diff = differences(ours, theirs, how);
  std::string detail = fmt::format("{}\n{}\nours\n{}{}\n{}", c.name, fmt::join(diff, "\n"), ours.text(), oracle,
                                   theirs.text());
  // For a listed case the test is turned round: it passes only while something still differs. The
  // reason is just text for the message; what is checked is that the list of differences is not
  // empty. Both branches use EXPECT, so the remaining cases still run.
  if (const char* why = knownReason(oracle, c.name)) {
    EXPECT_FALSE(diff.empty()) << c.name << " is listed as differing in " << oracle << " (" << why
                               << ") but shows the same screen";
    return;
  }
  EXPECT_TRUE(diff.empty()) << detail;
}

TEST(Oracle, LibvtermShowsTheSameScreens) {
  for (const Case& c : cases()) {
    // Each case gets a new terminal on both sides, so modes, margins or saved cursors left by one
    // case cannot reach the next.
    Term t(uint16_t(c.cols), uint16_t(c.rows));
    t << c.bytes;
    Vterm v(c.cols, c.rows);
    v.write(c.bytes);
    Compare how;
    how.invisible = false;  // libvterm's cells keep no concealed attribute
    expectSame("libvterm", c, snapshot(t.t()), v.snapshot(), how);
  }
}

TEST(Oracle, TmuxShowsTheSameScreens) {
  // width() depends on this locale when the capture is parsed. The libvterm test does without it,
  // as libvterm reports the widths of its cells itself.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Tmux tmux;
  if (!tmux.available()) {
    // In CI a missing tmux is a failure, so the comparison cannot drop out unnoticed; elsewhere
    // the test is only skipped.
    if (inCi()) FAIL() << "tmux is needed for this test and was not found";
    GTEST_SKIP() << "tmux not found: the screens are not compared with tmux";
  }
  for (const Case& c : cases()) {
    Term t(uint16_t(c.cols), uint16_t(c.rows));
    t << c.bytes;
    auto got = tmux.show(c.bytes, c.cols, c.rows);
    // An error from tmux ends the test at once, because a case without a screen has nothing to
    // compare.
    ASSERT_TRUE(got.error.empty()) << c.name << ": " << got.error;
    Compare how;
    how.trailing_background = false;  // capture-pane leaves out erased cells at a row's end
    // tmux puts a cursor that waits to wrap past the last column.
    if (got.screen.cx == c.cols) got.screen.cx = c.cols - 1;
    expectSame("tmux", c, snapshot(t.t()), got.screen, how);
  }
}

}  // namespace
}  // namespace standin::vt::testing

namespace standin::vt::testing {
namespace {

// Generated streams of the part of the protocol tmux shares with us: text and marks, motion, erasing, editing, scroll regions, tabs, saved cursors, modes, the
// alternate screen and SGR. Pieces tmux does differently (listed above) are left out.
struct Generated {
  static constexpr const char* kPieces[] = {
      "hello ", "e\xcc\x81", "\r\n", "\r", "\t", "\x1b[1;31m", "\x1b[38;5;9m",
      "\x1b[38;2;1;2;3m", "\x1b[4;7m", "\x1b[m", "\x1b[2K", "\x1b[1K", "\x1b[K", "\x1b[J", "\x1b[1J", "\x1b[2J",
      "\x1b[3;5H", "\x1b[2;3f", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[10G", "\x1b[20G", "\x1b[5d", "\x1b[2X",
      "\x1b[?7l", "\x1b[?7h", "\x1b(0q", "\x1b(B",
      "\x1b[2;5r\x1b[H", "\x1b[r\x1b[H", "\x1bH", "\x1b[3g", "\x1b[g", "0123456789abcdefghij\r", "0123456789abcdefghijKLM", "\x1b[P", "\x1b[2@",
      "\x1b[L\r", "\x1b[M\r", "\x1b[S", "\x1b[T", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b" "7", "\x1b" "8",
      "\x1b[m\x1b[?1049h", "\x1b[?1049l", "\x1b[?25l", "\x1b[?25h", "\x1b#8",
  };
  // Some pieces only where tmux does what we do (see the cases above): no marks while
  // autowrap is off, no IL or DL while a scroll region is set, DECRC only after DECSC on
  // the same screen, no character sets chosen on the alternate screen, which is only left
  // once entered. Wide characters are left to the cases (where half of one is erased,
  // capture-pane leaves the other half out and the columns after it shift), and so are
  // background colours (tmux scrolls rows in by a wrap in the default background).
  static std::vector<std::string> make(std::mt19937& rng) {
    std::vector<std::string> pieces;
    // Between 5 and 44 pieces. A refused piece is drawn again and does not count, and the loop
    // gets to its end because many pieces are allowed in every state.
    int n = 5 + int(rng() % 40);
    // What the stream so far has switched on. saved has one entry for each screen and is indexed
    // by alt, so a cursor saved on the main screen does not allow a restore on the alternate one.
    bool nowrap = false, region = false, saved[2] = {false, false}, alt = false;
    while (int(pieces.size()) < n) {
      // The generator's own numbers are used with a remainder, not a library distribution: the
      // standard fixes the output of mt19937 but not of the distributions, so a seed gives the
      // same stream everywhere.
      std::string p = kPieces[rng() % std::size(kPieces)];
      if ((p == "e\xcc\x81" && nowrap) || ((p == "\x1b[L\r" || p == "\x1b[M\r") && region) ||
          (p == "\x1b" "8" && !saved[alt]) || ((p == "\x1b(0q" || p == "\x1b(B") && alt) ||
          (p == "\x1b[?1049l" && !alt)) {
        continue;
      }
      if (p == "\x1b[?7l") nowrap = true;
      if (p == "\x1b[?7h") nowrap = false;
      if (p == "\x1b[2;5r\x1b[H") region = true;
      if (p == "\x1b[r\x1b[H") region = false;
      if (p == "\x1b" "7") saved[alt] = true;
      // Entering the alternate screen saves the cursor too, and tmux keeps that apart from DECSC
      // (see alt_screen_saves_cursor). Both entries are therefore cleared, and after the switch a
      // restore needs a new save on either screen.
      if (p == "\x1b[m\x1b[?1049h") alt = true, saved[0] = saved[1] = false;
      if (p == "\x1b[?1049l") alt = false;
      pieces.push_back(std::move(p));
    }
    return pieces;
  }
  // A stream that a shortened one may no longer keep to.
  static bool keeps(const std::vector<std::string>& pieces) {
    // Repeats the conditions of make step by step, so a change to one has to be made in both. It
    // is needed because taking out a piece can break a later one: without the ESC 7, the ESC 8
    // behind it restores a cursor that was never saved.
    bool nowrap = false, region = false, saved[2] = {false, false}, alt = false;
    for (const std::string& p : pieces) {
      if ((p == "e\xcc\x81" && nowrap) || ((p == "\x1b[L\r" || p == "\x1b[M\r") && region) ||
          (p == "\x1b" "8" && !saved[alt]) || ((p == "\x1b(0q" || p == "\x1b(B") && alt) ||
          (p == "\x1b[?1049l" && !alt)) {
        return false;
      }
      if (p == "\x1b[?7l") nowrap = true;
      if (p == "\x1b[?7h") nowrap = false;
      if (p == "\x1b[2;5r\x1b[H") region = true;
      if (p == "\x1b[r\x1b[H") region = false;
      if (p == "\x1b" "7") saved[alt] = true;
      if (p == "\x1b[m\x1b[?1049h") alt = true, saved[0] = saved[1] = false;
      if (p == "\x1b[?1049l") alt = false;
    }
    return true;
  }
  // tmux keeps a cursor that waits to wrap past the last column, where motion, editing and
  // marks find other cells than ours (see the pending_wrap cases): a stream that leaves the
  // cursor so before anything but text is not used.
  static bool waitsBeforeControl(const std::vector<std::string>& pieces) {
    // The size has to be the one diffs uses, or the wraps would fall in other places.
    Term t(20, 6);
    // The last piece is not written, so a stream may end with a wrap pending; diffs corrects
    // tmux's column for that. Only the joins between pieces are looked at, and the wait inside the
    // piece that ends its twenty characters with a CR is allowed.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      t << pieces[i];
      // The first byte is enough, as a control piece starts with ESC, CR or a tab. Example: after
      // a jump to column 20 the e with its mark fills the last cell, and with autowrap on an ESC [
      // K behind it rules the stream out.
      uint8_t next = uint8_t(pieces[i + 1][0]);
      if (t.t().screen().cursor.pending_wrap && (next < 0x20 || next == 0x7F)) return true;
    }
    return false;
  }
  static std::string join(const std::vector<std::string>& pieces) {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
  }
};

TEST(Oracle, TmuxShowsTheSameScreensForGeneratedStreams) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Tmux tmux;
  if (!tmux.available()) {
    if (inCi()) FAIL() << "tmux is needed for this test and was not found";
    GTEST_SKIP() << "tmux not found: the screens are not compared with tmux";
  }
  // Shows the joined pieces to a new terminal and a new pane and returns what differs. text is
  // filled only if the caller passes one and tmux gave a screen.
  auto diffs = [&](const std::vector<std::string>& pieces, std::string* text) {
    std::string in = Generated::join(pieces);
    Term t(20, 6);
    t << in;
    auto got = tmux.show(in, 20, 6);
    // A tmux error is handed back as a difference, so it makes the round fail and is printed like
    // one.
    if (!got.error.empty()) return std::vector<std::string>{got.error};
    if (got.screen.cx == 20) got.screen.cx = 19;
    Compare how;
    how.trailing_background = false;
    OScreen ours = snapshot(t.t());
    if (text) *text = "ours\n" + ours.text() + "tmux\n" + got.screen.text();
    return differences(ours, got.screen, how);
  };
  // VT_ORACLE_SEED and VT_ORACLE_ROUNDS run other and more streams.
  const char* seed_env = getenv("VT_ORACLE_SEED");
  const char* rounds_env = getenv("VT_ORACLE_ROUNDS");
  // Without the variable the seed is fixed, so each run tries the same streams. Text that atoi
  // cannot read counts as 0, which for the rounds means that none are run.
  std::mt19937 rng(seed_env ? unsigned(atoi(seed_env)) : 11);
  int rounds = rounds_env ? atoi(rounds_env) : 60;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> pieces = Generated::make(rng);
    // A stream that is ruled out is not replaced, so fewer streams than rounds may be compared.
    // The check in front is the cheap one and saves starting a pane.
    if (Generated::waitsBeforeControl(pieces) || diffs(pieces, nullptr).empty()) continue;
    // A short stream that still differs, to look at.
    for (size_t i = 0; i < pieces.size();) {
      auto fewer = pieces;
      fewer.erase(fewer.begin() + long(i));
      // The shorter stream must still obey the rules for generated streams, or it could differ for
      // a reason already known. The comparison comes last because it starts a pane each time.
      if (Generated::keeps(fewer) && !Generated::waitsBeforeControl(fewer) && !diffs(fewer, nullptr).empty()) {
        pieces = std::move(fewer);
      } else {
        ++i;
      }
    }
    std::string text;
    // Run once more on the shortened stream, this time to get both screens for the message.
    auto d = diffs(pieces, &text);
    ADD_FAILURE() << "round " << round << ": " << ::testing::PrintToString(Generated::join(pieces)) << "\n"
                  << fmt::format("{}", fmt::join(d, "\n")) << "\n" << text;
    // The first differing stream ends the test, as shortening it has already taken many panes.
    return;
  }
}

}  // namespace
}  // namespace standin::vt::testing

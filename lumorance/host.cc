/*
 * Reads untrusted terminal text into rows of cells and builds an engine around them. ParseInput
 * walks the bytes once, gathering code points into a grapheme and writing it as a cell in the
 * colours of the pen, which SGR sequences change on the way. NewHostEngine then sizes the canvas,
 * places one character per cell and, if asked, fills the empty cells. Row 1 is the bottom of the
 * canvas, so the first line of text lands on the highest row.
 */
#include "lumorance/host.h"

#include <utf8proc.h>

#include <algorithm>

namespace lumorance {
namespace {

// The SGR state of the input while it is read.
struct Pen {
  ColorPair colors;
  bool bold = false;

  // Splits the whole list first and applies it afterwards, so a list with a foreign character
  // changes nothing.
  void apply(std::string_view params) {
    std::vector<int> p;
    int cur = 0;
    bool have = false;
    for (char ch : params) {
      if (ch >= '0' && ch <= '9') {
        // The cap keeps the next multiplication by ten within an int, however many digits follow.
        cur = std::min(cur * 10 + (ch - '0'), 100000);
        have = true;
      } else if (ch == ';' || ch == ':') {
        p.push_back(have ? cur : 0);
        cur = 0;
        have = false;
      } else {
        return;  // private or malformed parameters: not a colour change
      }
    }
    // An empty list becomes a single 0, which is why a bare ESC [ m resets the pen.
    p.push_back(have ? cur : 0);
    for (size_t i = 0; i < p.size(); i++) {
      int v = p[i];
      if (v == 0) {
        *this = Pen{};
      } else if (v == 1) {
        bold = true;
      } else if (v == 22) {
        bold = false;
      } else if (v == 39) {
        colors.HasFg = false;
        colors.Fg = {};
      } else if (v == 49) {
        colors.HasBg = false;
        colors.Bg = {};
      } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
        // For 48;2;32;32;32 the list has five entries, and i + 4 is the last of them. Components
        // above 255 are held at 255.
        if (p[i + 1] == 2 && i + 4 < p.size()) {
          Color c{uint8_t(std::min(p[i + 2], 255)), uint8_t(std::min(p[i + 3], 255)),
                  uint8_t(std::min(p[i + 4], 255))};
          if (v == 38) {
            colors.Fg = c;
            colors.HasFg = true;
          } else {
            colors.Bg = c;
            colors.HasBg = true;
          }
          // Steps over the mode and the three components, which would otherwise be read as codes
          // of their own.
          i += 4;
        } else if (p[i + 1] == 5) {
          // Skipping the index matters: in 38;5;1 the final 1 would otherwise turn bold on.
          i += 2;  // palette colours are not kept
        }
      }
    }
  }
};

}  // namespace

std::vector<std::vector<InputCell>> ParseInput(std::string_view text, int tabWidth, int maxRows,
                                               int maxColumns) {
  // Starts with one row, so rows.back() is valid throughout.
  std::vector<std::vector<InputCell>> rows(1);
  Pen pen;
  const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  ssize_t n = ssize_t(std::min(text.size(), kMaxInputBytes));
  ssize_t i = 0;
  std::string grapheme;
  int graphemeWidth = 0;
  utf8proc_int32_t prev = -1;
  utf8proc_int32_t state = 0;
  // Ends the current grapheme and writes it with the pen as it stands now, so it must run before
  // the pen changes. Cells past maxColumns are dropped, but the state is still cleared for the
  // next grapheme.
  auto flush = [&] {
    if (grapheme.empty()) return;
    auto& row = rows.back();
    if (int(row.size()) < maxColumns) {
      row.push_back({graphemeWidth == 1 ? grapheme : std::string("?"), pen.colors, pen.bold});
    }
    grapheme.clear();
    graphemeWidth = 0;
    prev = -1;
    state = 0;
  };
  // Skips a string sequence (OSC, DCS, SOS, PM, APC) up to BEL or ST, either form.
  auto skipString = [&](bool belEnds) {
    // A string without an end swallows the rest of the input. Invalid bytes inside it are passed
    // over one at a time and show no cell.
    while (i < n) {
      utf8proc_int32_t cp;
      ssize_t len = utf8proc_iterate(s + i, n - i, &cp);
      if (len <= 0) {
        i++;
        continue;
      }
      i += len;
      if ((belEnds && cp == 0x07) || cp == 0x9c) return;
      if (cp == 0x1b && i < n && s[i] == '\\') {
        i++;
        return;
      }
    }
  };
  auto csi = [&] {
    ssize_t start = i;
    while (i < n && s[i] >= 0x30 && s[i] <= 0x3f) i++;
    ssize_t paramsEnd = i;
    while (i < n && s[i] >= 0x20 && s[i] <= 0x2f) i++;
    if (i >= n) return;
    unsigned char final = s[i++];
    // Only a final m straight after the parameters is a colour change; with an intermediate byte
    // between them it is another sequence.
    if (final == 'm' && paramsEnd == i - 1) {
      pen.apply(std::string_view(reinterpret_cast<const char*>(s + start), size_t(paramsEnd - start)));
    }
  };
  while (i < n) {
    utf8proc_int32_t cp;
    ssize_t len = utf8proc_iterate(s + i, n - i, &cp);
    if (len <= 0) {  // an invalid byte shows as one unknown cell
      // The pending grapheme goes out first, so the question mark lands after it.
      flush();
      grapheme = "?";
      graphemeWidth = 1;
      flush();
      i++;
      continue;
    }
    i += len;
    if (cp == '\n') {
      flush();
      // With maxRows 3, the third newline ends the reading.
      if (int(rows.size()) >= maxRows) break;
      rows.emplace_back();
      continue;
    }
    if (cp == '\t') {
      flush();
      int w = std::max(tabWidth, 1);
      auto& row = rows.back();
      // Advances to the next multiple of w: with w 4, a row of 5 cells is filled to 8, and a row
      // of 8 to 12.
      size_t to = (row.size() / size_t(w) + 1) * size_t(w);
      while (row.size() < to && int(row.size()) < maxColumns) row.push_back({" ", pen.colors, pen.bold});
      continue;
    }
    // These are decoded code points, not bytes, so a continuation byte of 0x9b within a character
    // does not start a sequence.
    if (cp == 0x1b || cp == 0x9b || cp == 0x9d || cp == 0x90 || cp == 0x98 || cp == 0x9e ||
        cp == 0x9f) {
      flush();
      int kind = int(cp);
      if (cp == 0x1b) {
        if (i >= n) break;
        unsigned char next = s[i++];
        // Maps the two-byte forms to their one-character equivalents. DCS, SOS, PM and APC can
        // share 0x90, because only OSC may also end at BEL.
        if (next == '[') kind = 0x9b;
        else if (next == ']') kind = 0x9d;
        else if (next == 'P' || next == 'X' || next == '^' || next == '_') kind = 0x90;
        else {
          // Other escapes: intermediates, then one final byte.
          while (i < n && next >= 0x20 && next <= 0x2f) next = s[i++];
          continue;
        }
      }
      if (kind == 0x9b) csi();
      else skipString(kind == 0x9d);
      continue;
    }
    // Dropped without a flush, so the carriage return of a CR LF pair leaves no cell.
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) continue;  // other C0 and C1 controls
    // The break test needs the previous code point and the state carried along since the grapheme
    // began, and flush resets both.
    if (!grapheme.empty() && utf8proc_grapheme_break_stateful(prev, cp, &state)) flush();
    if (grapheme.empty()) {
      // The first code point alone sets the width; later marks and joiners do not change it.
      int w = utf8proc_charwidth(cp);
      graphemeWidth = w;
      if (w == 0) graphemeWidth = 2;  // a mark without a base cannot stand alone in a cell
    }
    grapheme.append(reinterpret_cast<const char*>(s + i - len), size_t(len));
    prev = cp;
  }
  flush();
  return rows;
}

std::unique_ptr<Engine> NewHostEngine(std::string_view text, const TerminalConfig& config,
                                      uint64_t seed, double step) {
  auto e = std::make_unique<Engine>();
  e->rng = Rng(seed);
  e->clock = Clock::Virtual(step);
  Terminal& t = e->terminal;
  t.Config = config;
  int W = std::max(config.Width, 1), H = std::max(config.Height, 1);
  auto rows = ParseInput(text, config.TabWidth, H, W);
  while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  // Starting at 1 gives an empty text a rectangle of one cell instead of none.
  int textWidth = 1;
  for (const auto& r : rows) textWidth = std::max(textWidth, int(r.size()));
  int textHeight = std::max<int>(1, int(rows.size()));
  Canvas& cv = t.canvas;
  cv.Left = 1;
  cv.Bottom = 1;
  cv.Right = W;
  cv.Top = H;
  cv.Width = W;
  cv.Height = H;
  // Ties go to even, so a width of 5 centres on column 2. A width of 1 rounds to 0 and is lifted
  // to 1.
  cv.CenterColumn = std::max(1, roundEven(W / 2.0));
  cv.CenterRow = std::max(1, roundEven(H / 2.0));
  cv.Center = {cv.CenterColumn, cv.CenterRow};
  cv.TextLeft = 1;
  cv.TextRight = textWidth;
  cv.TextTop = H;
  // With H 10 and three lines, the text covers rows 8 to 10.
  cv.TextBottom = H - textHeight + 1;
  cv.TextWidth = textWidth;
  cv.TextHeight = textHeight;
  cv.TextCenterColumn = roundEven((cv.TextLeft + cv.TextRight) / 2.0);
  cv.TextCenterRow = roundEven((cv.TextBottom + cv.TextTop) / 2.0);
  cv.TextCenter = {cv.TextCenterColumn, cv.TextCenterRow};
  for (size_t r = 0; r < rows.size(); r++) {
    int row = H - int(r);
    for (size_t c = 0; c < rows[r].size(); c++) {
      const InputCell& cell = rows[r][c];
      Coord at{int(c) + 1, row};
      Character* ch = t.allocate(cell.symbol, at);
      ch->animation.InputColors = cell.colors;
      ch->animation.InputBold = cell.bold;
      ch->UsesInputColors = true;
      t.InputCharacters.push_back(ch);
      t.byInputCoord[at] = ch;
    }
  }
  if (config.MakeFillCharacters) {
    for (int row = H; row >= 1; row--) {
      for (int col = 1; col <= W; col++) {
        Coord at{col, row};
        // Input characters were entered above, so fills take only the cells left over, such as
        // those after the end of a short line.
        if (t.byInputCoord.contains(at)) continue;
        Character* ch = t.allocate(" ", at);
        ch->IsFill = true;
        (cv.CoordIsInText(at) ? t.InnerFillCharacters : t.OuterFillCharacters).push_back(ch);
        t.byInputCoord[at] = ch;
      }
    }
  }
  // Runs after the last entry, once the map holds both input and fill characters.
  t.IndexInputCoords();
  return e;
}

}  // namespace lumorance

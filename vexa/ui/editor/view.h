#pragma once

// The measuring and drawing core of one code editor: it follows a buffer through its change
// log, turns each line into its display form (tabs as spaces, inlay texts inserted), cuts
// rows into pieces of at most 2,048 bytes shaped on demand, maps offsets to x and back, colours
// runs from the highlighter's tokens and paints one row. UI thread only; nothing is locked.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/color.h"
#include "vexa/ui/editor/buffer.h"
#include "vexa/ui/editor/display.h"
#include "vexa/ui/editor/syntax.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/painter.h"

namespace vexa::editor {

inline constexpr uint8_t faceBold = 1, faceItalic = 2;
inline constexpr int64_t pieceBytes = 2048;
inline constexpr int64_t maxTabColumn = 256;
// A cached line longer than this, without tabs or inlays, takes an edit inside it by changing
// its text in place and measuring again only the pieces or rows the edit touched: such
// a line has no tokens, and laying out a line of megabytes again for every key would cost far
// more than the key.
inline constexpr int64_t longLineBytes = static_cast<int64_t>(maxTokenize);

struct inlay {
  int64_t at = 0;
  std::string text;
  uint8_t kind = 0;  // 0 a hint, 1 the ghost text of an inline suggestion
  bool operator==(const inlay&) const = default;
};

enum segKind : uint8_t { segText = 0, segTab = 1, segInlay = 2 };

struct dispSeg {
  int64_t disp = 0, from = 0, to = 0;
  segKind kind = segText;
  int inlay = 0;
  bool ghost = false;
};

struct rowPiece {
  int64_t from = 0, to = 0;
  float x = 0;
  ui::laidTextRef l;
  bool ascii = false;
  float width = 0;
};

struct rowLayout {
  int64_t from = 0, to = 0;
  float indent = 0;
  std::vector<rowPiece> pieces;
  float width = 0;
  int64_t seen = 0;  // of a wrapped row after the first: where the row before ran out of room
};

struct lineLayout {
  int64_t n = 0, start = 0;
  std::string text, disp;
  std::vector<dispSeg> segs;
  std::vector<rowLayout> rows;
  Tokens toks;
  bool exact = true;
  std::optional<uint64_t> state;  // the token highlighter's start state the tokens were made from
  std::vector<faceRun> faces;
  float width = 0;
  uint64_t used = 0;

  int64_t toDisp(int64_t col, bool after) const;
  int64_t fromDisp(int64_t d) const;
};

// Advances of one face.
struct charWidths {
  ui::textStyleRequest style;
  bool filled = false;
  std::array<float, 128> ascii{};
  std::unordered_map<char32_t, float> other;
  float mono = 0;
  ui::textMeasurer* m = nullptr;

  void reset(const ui::textStyleRequest& s, ui::textMeasurer* measurer);
  float of(char32_t r);
  float width(std::string_view s);
};

struct shapeKey {
  std::string text, spans;
  bool operator==(const shapeKey&) const = default;
};
struct shapeKeyHash {
  size_t operator()(const shapeKey& k) const {
    return std::hash<std::string>()(k.text) * 31 + std::hash<std::string>()(k.spans);
  }
};

struct shapeCache {
  ui::textStyleRequest style;
  std::unordered_map<shapeKey, ui::laidTextRef, shapeKeyHash> prev, cur;
  ui::laidTextRef getSpans(ui::textMeasurer& m, const std::string& s, const std::string& spans,
                           const ui::textStyleRequest& st);
  void age() {
    prev.swap(cur);
    cur.clear();
  }
};

// Text colours of a line: runs ending at ends, ascending. Alpha 0 stands for no colour.
struct runColors {
  std::vector<int64_t> ends;
  std::vector<ui::Color> colors;
  void clear() {
    ends.clear();
    colors.clear();
  }
  void overlay(int64_t a, int64_t b, ui::Color c);
  ui::Color at(int64_t d, ui::Color def) const;
};

struct lineCache {
  std::unordered_map<int64_t, std::unique_ptr<lineLayout>> m;
  uint64_t frame = 0;
};

// Rectangles merged where they touch (within half a pixel), sorted by x.
void mergeRects(std::vector<ui::Rect>& rs);
std::vector<faceRun> regularFaces(const std::vector<faceRun>& runs, int64_t a, int64_t b);

class view {
 public:
  std::shared_ptr<Buffer> buf;
  rope::Text text;
  uint64_t version = 0;
  std::shared_ptr<Highlighter> hl;
  uint64_t hlGen = 0;
  bool readOnly = false;
  ui::Font font;
  ui::textStyleRequest style;
  float lineHeight = 0, ascent = 0, descent = 0, charWidth = 0;
  int tabSize = 4;
  bool wrap = false;
  float wrapWidth = 0;
  float scale = 1;
  Theme theme;
  std::array<uint8_t, tokenKinds> faces{};
  bool styled = false;
  editor::heights heights;
  std::vector<inlay> inlays;
  lineCache lines;
  shapeCache shaped;
  charWidths widths;
  float maxLine = 0;
  int64_t wrapAt = 0;
  bool approx = false;
  std::array<charWidths, 4> faceWidths;
  ui::textMeasurer* measurer = &ui::sharedMeasurer();
  const base::Clock* clock = &base::SystemClock();

  using movedFn = std::function<void(const std::vector<change>&)>;
  void setBuffer(const std::shared_ptr<Buffer>& b);
  void setTheme(const Theme& t);
  bool sync(const movedFn& moved);
  std::shared_ptr<Highlighter> followHighlighter();
  bool advanceSyntax(int64_t upTo, base::Duration budget);
  void setStyle(const ui::Font& f, float lineHeightFactor, float scale, int tabSize);
  // The window's text engine; a change drops everything measured with the one before.
  void setMeasurer(ui::textMeasurer* m);
  void setWrap(bool on, float width);
  lineLayout& line(int64_t n);
  bool tokens(int64_t n, std::string_view s, Tokens& dst);
  // The token highlighter's start state of a line once it is settled; none for other kinds.
  std::optional<uint64_t> settledState(int64_t n) const;
  void display(lineLayout& l) const;
  std::vector<faceRun> facesOf(const lineLayout& l) const;
  std::string spansOf(const lineLayout& l, int64_t a, int64_t b) const;
  void layoutRows(lineLayout& l);
  rowLayout shapeRow(lineLayout& l, int64_t from, int64_t to, float indent, bool lazy);
  const ui::laidText& piece(const lineLayout& l, rowPiece& p);
  float xOf(const lineLayout& l, rowLayout& r, int64_t d);
  int64_t dispAt(const lineLayout& l, rowLayout& r, float x);
  void rangeRects(const lineLayout& l, rowLayout& r, int64_t a, int64_t b, std::vector<ui::Rect>& out);
  // The display range of the row's pieces that reach into [x0, x1] (x from the row's left edge).
  std::pair<int64_t, int64_t> shownRange(const rowLayout& r, float x0, float x1) const;
  void colorsOf(const lineLayout& l, runColors& out) const;
  void paintRow(ui::Painter& p, const lineLayout& l, rowLayout& r, float x, float y, const runColors& cc,
                const std::function<ui::Color(int64_t, ui::Color)>& override);
  charWidths& widthsOf(uint8_t face);
  float runsWidth(std::string_view s, const std::vector<faceRun>& fr, int64_t a, int64_t b);
  advances regularAdvances();
  // Measures row counts near a line first, then onwards from wrapAt within the budget.
  bool measureWraps(int64_t near, base::Duration budget);
  // End-of-frame ageing of the line and shape caches.
  void age();
  void dropLines() { lines.m.clear(); }

 private:
  void resetWraps();
  void shiftLines(const std::vector<change>& list, const rope::Text& after);
  bool patchLine(lineLayout& l, const change* first, const change* last, const rope::Text& after);
  void patchPieces(lineLayout& l, int64_t a, int64_t b, int64_t delta);
  void rewrapRows(lineLayout& l, int64_t a, int64_t b, int64_t delta);
  void cutPieces(const lineLayout& l, int64_t from, int64_t to, float x, std::vector<rowPiece>& out);
  std::vector<inlay> inlaysIn(int64_t a, int64_t b) const;
  std::vector<faceRun> faceScratch_;
};

bool isWordRune(char32_t r);

}  // namespace vexa::editor

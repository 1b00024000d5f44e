#pragma once

// Copy mode: a frozen capture of one pane's scrollback and screen with a cursor that moves by
// vi keys, a selection, a search and copying; hint mode is the same with labelled matches.
// The capture comes styled from the terminal's history text. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vexa/ui/api.h"
#include "vexa/ui/color.h"
#include "vexa/ui/span.h"
#include "vexa/ui/values.h"

namespace vexa::terminal {
struct Theme;
}  // namespace vexa::terminal

namespace dravo::app {

struct palette;

// --- Styled history lines (history.cc).

// The style of one character; the zero value is the default style. A zero colour means the
// theme's default foreground, or no background of its own.
struct cellStyle {
  vexa::ui::Color fg;
  vexa::ui::Color bg;
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool under = false;
  bool strike = false;
  bool reverse = false;
  bool operator==(const cellStyle&) const = default;

  // The span that draws a run of characters in this style over the default colours.
  vexa::ui::Span span(std::string text, vexa::ui::Color fg0, vexa::ui::Color bg0) const;
};

using styleRow = std::vector<cellStyle>;

// The terminal's history text as lines of code points with one style per character.
std::pair<std::vector<std::u32string>, std::vector<styleRow>> styledLines(std::string_view b,
                                                                          const vexa::terminal::Theme& th);
// The style after an SGR sequence's parameters.
cellStyle applySGR(cellStyle s, std::string_view params, const vexa::terminal::Theme& th);
// A colour of the 256-colour table; the zero colour outside it.
vexa::ui::Color indexColor(int i, const vexa::terminal::Theme& th);

// Where a row's styles start in the history text: the byte the walk goes on from, the
// spaces of a cursor-forward run still to come there, and the style in force.
struct styleAnchor {
  size_t at = 0;
  int skip = 0;
  cellStyle st;
  bool operator==(const styleAnchor&) const = default;
};

struct wrapped {
  std::vector<std::u32string> rows;
  std::vector<styleRow> styles;  // parallel to rows; empty for plain rows
  std::vector<bool> wraps;       // the row goes on in the next one
};
// Lines cut into rows of at most cols characters, styles alongside.
wrapped wrapStyled(const std::vector<std::u32string>& lines, const std::vector<styleRow>& styles, int cols);
// Plain text cut into rows the same way, trailing blanks of each line dropped.
wrapped wrapRows(std::string_view text, int cols);

// The history's rows as wrapStyled cuts styledLines, without their text or styles: one
// anchor and a length per row instead, from which textAt and stylesAt read a row when it is
// needed. A long history thus costs a few bytes a row, not four or more a character.
struct anchoredRows {
  std::vector<styleAnchor> anchors;
  std::vector<uint32_t> lens;  // each row's characters, trailing blanks dropped
  std::vector<bool> wraps;     // the row goes on in the next one
};
anchoredRows historyRows(std::string_view b, const vexa::terminal::Theme& th, int cols);
// The styles of the n characters from the anchor on (fewer where the line ends).
styleRow stylesAt(std::string_view b, const styleAnchor& from, size_t n, const vexa::terminal::Theme& th);
// The n characters from the anchor on (fewer where the line ends).
std::u32string textAt(std::string_view b, const styleAnchor& from, size_t n);

// --- The copy mode record (copymode.cc).

enum copyVisual : int { visualNone = 0, visualChars = 1, visualLines = 2, visualBlock = 3 };

// One labelled match of hint mode.
struct copyHint {
  int y = 0;  // row
  int x = 0;  // first character
  int n = 0;  // characters
  std::string text;
  std::string label;
  bool operator==(const copyHint&) const = default;
};

struct copyMode {
  std::string pane;
  // The plain screen text's rows; unused once the rows come from a history (lens set).
  std::vector<std::u32string> rows{std::u32string()};
  std::vector<bool> wraps{false};
  std::string hist;  // the history the rows come from; empty for the plain screen text
  int cols = 0;
  // Where each row starts in hist, or empty: the view builds the styles of the rows it
  // shows only, and row() reads a row's text when it is asked for.
  std::vector<styleAnchor> anchors;
  // Each history row's length, parallel to anchors; empty for the plain screen text.
  std::vector<uint32_t> lens;
  bool dark = false;  // anchors follow the dark look's terminal theme
  int cy = 0, cx = 0;
  int top = 0;
  int shown = 30;
  copyVisual visual = visualNone;
  int ay = 0, ax = 0;
  int count = 0;
  std::string pending;  // "g", "f", "F", "t", "T" or empty
  std::string find;     // the last character find: its letter and the character
  std::string query;
  bool searching = false;
  bool back = false;
  std::string editing;
  std::string message;
  vexa::ui::Handle ref;
  std::vector<copyHint> hints;  // set in hint mode only
  std::string typed;

  // Takes the rows of a history cut at cols, anchored in the given theme's styles.
  void setHistory(std::string h, const vexa::terminal::Theme& th);
  // Rows, never none.
  int rowCount() const { return static_cast<int>(lens.empty() ? rows.size() : lens.size()); }
  int last() const { return rowCount() - 1; }
  int len(int y) const {
    const auto i = static_cast<size_t>(y);
    return static_cast<int>(lens.empty() ? rows[i].size() : lens[i]);
  }
  // Row y's text. A history's rows are read from it when asked for and kept in a few slots:
  // the reference holds until another row is asked for.
  const std::u32string& row(int y) const;
  // Restores 0 <= cy < rows, 0 <= cx < the row's length (0 on an empty row) and the cursor
  // inside the shown rows.
  void clamp();
  // The selected columns [from, to) of row y; ok false outside the selection.
  std::tuple<int, int, bool> span(int y) const;
  std::string selected() const;
  // The cursor goes to the next match of query, wrapping around.
  bool search(bool up);

  // Motions; each leaves the cursor where it was when it cannot go.
  void findChar(char letter, char32_t ch);
  void word(char key);
  void paragraph(int d);
  void matchBracket();
  // Whether the query is compared without case, and the row text compared with it.
  bool fold() const;
  // The positions of the query in row y, as first columns (overlapping ones included).
  std::vector<int> hits(int y) const;
  // Row y in hint mode: the labels over their matches, the rest without colours.
  std::vector<vexa::ui::Span> hintSpans(int y, const palette& pal) const;

 private:
  struct slot {
    int y = -1;
    std::u32string text;
  };
  mutable std::vector<slot> slots_;
};

// The query compares without case when it has no upper-case letter.
bool smartFold(std::u32string_view q);
// A code point of the query or of a row as it is compared.
char32_t foldRune(char32_t r, bool fold);

// --- The copy-mode view (copyview.cc).

// An overlay's keys by key name: a typed character as itself and a space as "space" from
// their text events (the key press of a character key is swallowed, so one press counts
// once), any other key press by its key name. False for other events, which stay unused.
bool overlayKeys(const vexa::ui::InputEvent& ev, const std::function<void(const std::string&)>& key);

// --- Screen hints (hints.cc).

// The matches of a row worth a label, in order; y is set, labels are not.
std::vector<copyHint> findHints(std::u32string_view row, int y);
// Labels in hint order: one letter each up to 26 hints, two letters from 27 on.
std::vector<std::string> hintLabels(size_t n);

}  // namespace dravo::app

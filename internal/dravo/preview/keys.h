#pragma once

// The preview's vim-like keys: which row of the table a chord fires, and what that row does
// on the screen at hand. Pure: the app applies the answer to its screens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dravo/preview/kind.h"
#include "internal/dravo/preview/look.h"

namespace dravo::preview {

struct lookChord {
  std::string key;  // "j", "Down", "PageDown", "=", ";", "Space"...
  bool shift = false, ctrl = false, cmd = false;
  bool operator==(const lookChord&) const = default;
};

enum class lookKey {
  NextView, PrevView, Full, SeekOn, SeekBack, HalfOn, HalfBack, Start, End, ZoomIn, ZoomOut, ZoomFit,
  FitPage, Strip, LineOn, LineBack, ColumnLeft, ColumnRight, Space, GoTo, Find, FindNext, FindPrev, Wrap,
};

struct lookKeyRow {
  lookKey key;
  std::vector<lookChord> chords;
};
// In the order the rows are tested.
const std::vector<lookKeyRow>& lookKeyTable();
std::optional<lookKey> lookKeyFor(const lookChord& c);

// Whether the preview takes keys: a detected file, and not the editor's source view.
bool lookKeysOn(bool detected, int64_t size, LookView view);

// What the current preview has, as the keys see it.
struct lookScreens {
  LookView view = LookView::Preview;
  bool hex = false, big = false, pdf = false, table = false, markdown = false, font = false, archive = false,
       json = false;
  bool film = false;       // a film record
  bool filmFacts = false;  // ... with its facts
  int64_t durationMs = 0;
  bool picture = false;    // a picture record, SVG drawings too
  bool zoomed = false;     // the picture is zoomed in
  int frames = 0;          // frames of an animation
  bool player = false;     // it has a player
  bool search = false;     // the large text has a search text
};

enum class lookTarget { None, Look, Hex, Big, PDF, Table, Markdown, Font, Archive, JSON, Film, Picture };

enum class lookHow {
  None,
  View,    // dir: next or previous view
  Full,    // the side viewer fills the window or not
  Page,    // dir pages
  Frame,   // dir frames; 0 shows the first
  Seek,    // ms further
  Half,    // dir half screens
  Row,     // dir rows
  Scroll,  // dx, dy points
  Pan,     // dx, dy screen points
  Edge,    // the start, or the end with end set
  Zoom,    // by k; 0 fits
  Fit,
  Strip,
  Play,
  GoTo,
  Find,
  FindNext,  // back set for the previous match
  Wrap,
};

struct lookDo {
  lookTarget target = lookTarget::None;
  lookHow how = lookHow::None;
  int dir = 0;
  int64_t ms = 0;
  double dx = 0, dy = 0;
  double k = 0;
  bool end = false, back = false;
  bool operator==(const lookDo&) const = default;
};

lookDo lookRoute(const lookScreens& s, lookKey key);

// The first row of a half-screen step over a list of rows first … last shown.
int64_t lookHalfRow(int64_t first, int64_t last, int dir);
// The same for a table's list, from its visible rows.
int64_t lookTableHalfRow(int64_t first, int64_t last, int dir);
// A font specimen's size factor after a zoom step: 0 is automatic.
double lookFontSize(double size, double k);

}  // namespace dravo::preview

#pragma once

// The library's mouse encoder (reports for programs that track the mouse) and its selection
// gesture (click counting, word and line selection, dragging and autoscroll). One of each per
// view, with reusable events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {

enum MouseAction : int32_t { MousePress = 0, MouseRelease = 1, MouseMotion = 2 };

class MouseEncoder {
 public:
  ~MouseEncoder() { Free(); }
  MouseEncoder(const MouseEncoder&) = delete;
  MouseEncoder& operator=(const MouseEncoder&) = delete;

  void Free();
  // Copies the terminal's mouse modes, then the screen geometry in pixels and whether a
  // button is held.
  void Sync(Terminal& t, int width, int height, int cellW, int cellH, int padLeft, int padTop, bool pressed);
  // The report of one event (button 0: none), valid until the next call; empty for none.
  std::string_view Encode(int32_t action, int button, uint16_t mods, float x, float y);

 private:
  friend base::Result<std::unique_ptr<MouseEncoder>> NewMouseEncoder();
  MouseEncoder() = default;
  GhosttyMouseEncoder h_ = nullptr;
  GhosttyMouseEvent ev_ = nullptr;
  uint8_t buf_[64] = {};
};

base::Result<std::unique_ptr<MouseEncoder>> NewMouseEncoder();

struct Geometry {
  int Columns = 1, CellWidth = 1, PadLeft = 0, Height = 1;
};

class Gesture {
 public:
  ~Gesture();
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;

  void Free();
  std::optional<Selection> Press(Terminal& t, const GridRef& ref, uint64_t nanos, double x, double y);
  std::optional<Selection> Drag(Terminal& t, const GridRef& ref, Geometry g, bool rectangle, double x, double y);
  std::optional<Selection> Tick(Terminal& t, int col, int row, Geometry g, bool rectangle, double x, double y);
  void Release(Terminal& t, const GridRef* ref);
  // -1 up, +1 down, 0 none.
  int Autoscroll();
  bool Dragged();
  void Reset();

 private:
  friend base::Result<std::unique_ptr<Gesture>> NewGesture(uint64_t intervalNanos, double distance);
  Gesture() = default;
  std::optional<Selection> run(Terminal& t, GhosttySelectionGestureEvent ev);
  GhosttySelectionGesture h_ = nullptr;
  GhosttySelectionGestureEvent press_ = nullptr, release_ = nullptr, drag_ = nullptr, tick_ = nullptr;
};

base::Result<std::unique_ptr<Gesture>> NewGesture(uint64_t intervalNanos, double distance);

// The library's search over a terminal's scrollback and screen.
enum SearchState : int32_t { SearchWorking = 0, SearchNeedsFeed = 1, SearchComplete = 2 };

class Search {
 public:
  ~Search() { Free(); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  void Free();
  void SetText(std::string_view text);
  void Feed();
  int32_t Tick();
  int32_t Status();
  int Total();
  // The 0-based index of the selected match, when one is selected.
  std::optional<int> Selected();
  std::optional<Selection> SelectedMatch();
  bool Select(bool back);
  // The matches touching the viewport, into buf (grown when the library asks for more).
  void ViewportMatches(std::vector<Selection>& buf);

 private:
  friend base::Result<std::unique_ptr<Search>> NewSearch(Terminal& t);
  Search() = default;
  GhosttySearch h_ = nullptr;
};

base::Result<std::unique_ptr<Search>> NewSearch(Terminal& t);

// The bytes of a pasted text, bracketed when asked; empty when the library gives none.
std::string EncodePaste(std::string_view text, bool bracketed);

}  // namespace vexa::terminal::vt

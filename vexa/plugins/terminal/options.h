#pragma once

// What a terminal is made from: its byte source, font, themes and behaviour, and the
// callbacks through which its owner learns what happens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/plugins/terminal/font.h"
#include "vexa/plugins/terminal/keybinds.h"
#include "vexa/plugins/terminal/theme.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/values.h"

namespace vexa::terminal {

// A byte connection: the output of the far side is read, input is written to it.
class Conn {
 public:
  virtual ~Conn() = default;
  // At least one byte, or an error; any error, the end of data included, ends the session.
  virtual base::Result<size_t> Read(char* dst, size_t n) = 0;
  // Called for one queued entry at a time, in order, by the writer task only: a write may
  // wait as long as the far side takes to read.
  virtual base::Status Write(std::string_view p) = 0;
  // Called at most once.
  virtual base::Status Close() = 0;
};

// Side channels a connection may offer besides its bytes; found by asking the connection.
// Calls come from one task at a time and their errors are ignored.
class GridResizer {
 public:
  virtual ~GridResizer() = default;
  virtual base::Status Resize(int cols, int rows) = 0;
};
class PixelResizer {
 public:
  virtual ~PixelResizer() = default;
  virtual base::Status ResizePixels(int cols, int rows, int cellW, int cellH) = 0;
};
class ThemeUser {
 public:
  virtual ~ThemeUser() = default;
  virtual base::Status UseTheme(ThemeRef theme) = 0;
};

enum CursorStyle : int { CursorBlock = 0, CursorBar = 1, CursorUnderline = 2 };
enum CopyOnSelect : int { CopyOnSelectOff = 0, CopyOnSelectClipboard = 1 };
enum RightClickAction : int { RightClickMenu = 0, RightClickPaste = 1, RightClickCopy = 2, RightClickCopyOrPaste = 3 };
enum ClipboardAccess : int { ClipboardDeny = 0, ClipboardAllow = 1, ClipboardAsk = 2, ClipboardForward = 3 };
enum CopySource : int { CopyCommand = 0, CopySelection = 1, CopyProgram = 2 };
// Which rows carry their edge colours into the padding: none, rows whose every cell has its
// own colour, every row.
enum PaddingColor : int { PaddingColorNone = 0, PaddingColorFilled = 1, PaddingColorAll = 2 };

struct ScrollMultiplier {
  float Precision = 0, Discrete = 0;
};

struct Padding {
  float X = 0, Y = 0;
};

struct Zoom {
  int Steps = 0;
  bool Reset = false;
};

class ClipboardRequest;

// The state of a scrollback search.
struct SearchStatus {
  std::string Text;
  int Total = 0;
  int Selected = 0;  // 1-based; 0 when none is selected
  bool Searching = false;
  bool operator==(const SearchStatus&) const = default;
};

// What became of a paste announced to a program or one that could not be sent.
enum PasteStatus : int {
  PasteOffered = 0,
  PasteSending = 1,
  PasteSent = 2,
  PasteNotTaken = 3,
  PasteUnsupported = 4,
};
struct PasteProgress {
  PasteStatus Status = PasteOffered;
  int64_t Sent = 0, Total = 0;
};

struct Options {
  // A local program: argv (empty: the user's login shell), its folder (empty: home) and
  // entries added to or replacing its environment. Unused with a connection.
  std::vector<std::string> Command;
  std::string Dir;
  std::vector<std::string> Env;
  // The byte source; when set no local program is started.
  std::shared_ptr<terminal::Conn> Conn;
  // The far side decides the grid size.
  bool ResizeByConn = false;
  // The grid until a view sizes it; 0: 80 by 24. A terminal its view sizes at once is made
  // small, so that the first size rewraps no blank rows of the default grid.
  int Cols = 0, Rows = 0;

  terminal::Font Font;
  ThemeRef Theme, DarkTheme;  // none: the built-in themes
  CursorStyle Cursor = CursorBlock;
  bool NoBlink = false;
  int64_t Scrollback = 0;  // bytes; 0: 10 MiB; negative: none
  terminal::ScrollMultiplier ScrollMultiplier;
  bool OptionAsAlt = false;
  terminal::CopyOnSelect CopyOnSelect = CopyOnSelectOff;
  RightClickAction RightClick = RightClickMenu;
  bool NoClipboardWrite = false;
  // Programs' reads ask the person unless the owner decides otherwise.
  ClipboardAccess ClipboardRead = ClipboardAsk;
  bool Transparent = false;
  terminal::Padding Padding;
  terminal::PaddingColor PaddingColor = PaddingColorNone;
  float MinimumContrast = 0;
  // Bindings replacing the built-in ones of the same keys; ActionNone removes one.
  std::vector<Keybind> Keybinds;
  bool NoDefaultKeybinds = false;
  int64_t ImageLimit = 0;  // bytes of kitty images; 0: 320 MiB; negative: none

  std::function<void(const std::string& title)> OnTitle;
  std::function<void(int code)> OnExit;
  std::function<void()> OnBell;
  std::function<void(const std::string& title, const std::string& body)> OnNotify;
  std::function<void(const ClipboardRequest&)> OnClipboardRequest;
  std::function<void(const std::string& text, CopySource)> OnCopy;
  // The owner pastes the clipboard data itself; true when it did.
  std::function<bool(const transfer::Data&)> OnPaste;
  std::function<void(const PasteProgress&)> OnPasteStatus;
  std::function<void(const SearchStatus&)> OnSearch;
  std::function<bool(const std::string& url)> OpenLink;
  std::function<bool(int lines)> OnScroll;
  std::function<void()> OnNearTop;
  std::function<bool(terminal::Zoom)> OnZoom;
  // Keys and text before the terminal handles them; true: the owner took the event. OnKey is
  // asked only when OnKeyEvent is not set.
  std::function<bool(const ui::InputEvent&)> OnKeyEvent;
  std::function<bool(ui::Modifiers, ui::Key)> OnKey;
  std::function<bool(const ui::InputEvent&)> OnText;
  // The owner clears the screen itself (kind 0: the screen and scrollback); true when it did.
  std::function<bool(int kind)> OnClear;
};

}  // namespace vexa::terminal

#pragma once

// One emulator of the loaded library: created with the effects through which the library
// reaches its owner, every operation turned into library calls, and the library's callbacks
// routed back to the right instance through a process-wide registry of ids. No lock of its
// own: the owner serialises every call, and callbacks run inside the owner's call.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "standin/vt/ghostty_vt.h"
#include "vexa/plugins/terminal/internal/vt/images.h"

namespace vexa::terminal::vt {

struct RGB {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const RGB&) const = default;
};

using GridRef = GhosttyGridRef;
using Selection = GhosttySelection;

struct Scrollbar {
  uint64_t Total = 0, Offset = 0, Len = 0;
};

struct TermColors {
  RGB Foreground, Background, Cursor;
  bool HasForeground = false, HasBackground = false, HasCursor = false;
  std::array<RGB, 256> Palette{};
};

// A program's request to read the clipboard, as the owner sees it.
struct ClipboardRead {
  std::vector<std::string> Mimes;
  bool List = false;
  bool Primary = false;
  bool Granted = false;      // the library already allows it: it reads an announced paste
  bool CanRemember = false;
};

// A read answered later: the library's refusal is kept to learn how to frame the answer.
struct DeferredClipboardRead {
  bool kitty = false;  // a kitty clipboard read, else OSC 52
  std::string prefix, terminator, refusal;
  std::vector<std::string> mimes;
  bool list = false;
  bool primary = false;
  std::string id;

  // Takes the library's refusal bytes of this read; false for bytes that are not one.
  bool setRefusal(std::string_view p);
  // The kitty clipboard packets answering this read with the contents (MIME type to bytes)
  // and the available types.
  std::string kittyAnswer(const std::map<std::string, std::string>& contents,
                          const std::vector<std::string>& available) const;
};

enum ClipboardAnswer : int { AnswerRefuse = 0, AnswerNow = 1, AnswerLater = 2 };

struct ClipboardReply {
  std::map<std::string, std::string> Contents;  // MIME type to bytes
  std::vector<std::string> Available;
  std::shared_ptr<DeferredClipboardRead> Deferred;
};

struct SizeReport {
  int cols = 0, rows = 0, cellW = 0, cellH = 0;
};

// What the library asks of the owner; every function is optional.
struct Effects {
  std::function<void(std::string_view)> WritePTY;  // must copy the bytes
  std::function<void()> Bell;
  std::function<void()> TitleChanged;
  std::function<void()> PwdChanged;
  std::function<void(bool held)> RenderHold;
  std::function<bool(std::string_view text, bool primary)> Clipboard;
  std::function<std::pair<ClipboardReply, ClipboardAnswer>(const vt::ClipboardRead&)> ClipboardRead;
  std::function<SizeReport()> Size;
  std::function<bool()> Dark;
  std::function<void(std::string_view title, std::string_view body)> Notify;
  std::function<void(int state, int progress)> Progress;
};

// Option and data numbers of the library.
enum Option : int32_t {
  kOptUserData = 0,
  kOptWritePTY = 1,
  kOptBell = 2,
  kOptTitleChanged = 5,
  kOptSizeReport = 6,
  kOptColorScheme = 7,
  kOptDeviceAttributes = 8,
  kOptForeground = 11,
  kOptBackground = 12,
  kOptCursorColor = 13,
  kOptPalette = 14,
  kOptImageLimit = 15,
  kOptSelection = 21,
  kOptCursorStyle = 22,
  kOptCursorBlink = 23,
  kOptPwdChanged = 25,
  kOptClipboardWrite = 26,
  kOptScrollback = 27,
  kOptNotification = 29,
  kOptProgress = 30,
  kOptModeDefault = 33,
  kOptMode = 34,
  kOptTerminfo = 37,
  kOptClipboardRead = 38,
  kOptResizePullBack = 40,
  kOptRenderHold = 41,
};

enum Data : int32_t {
  kDataCols = 1,
  kDataRows = 2,
  kDataCursorX = 3,
  kDataCursorY = 4,
  kDataScreen = 6,
  kDataKittyKeyboard = 8,
  kDataScrollbar = 9,
  kDataMouseTracking = 11,
  kDataTitle = 12,
  kDataPwd = 13,
  kDataScrollbackRows = 15,
  kDataForeground = 18,
  kDataBackground = 19,
  kDataCursorColor = 20,
  kDataPalette = 21,
  kDataForegroundDefault = 22,
  kDataKittyGraphics = 30,
  kDataSelection = 31,
  kDataAtBottom = 32,
  kDataMode = 37,
  kDataMouseShape = 41,
};

class Terminal {
 public:
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Releases the library's terminal; callbacks for it do nothing afterwards.
  void Free();
  // Feeds program output; the effects run inside this call.
  void Write(std::string_view p);
  base::Status Resize(int cols, int rows, int cellW, int cellH);
  void Reset();

  base::Status set(int32_t option, const void* value);
  base::Status setValue(int32_t option, uintptr_t value);
  base::Status get(int32_t data, void* out);

  std::pair<int, int> Size();
  std::pair<int, int> Cursor();
  std::string str(int32_t data);
  std::string Title() { return str(kDataTitle); }
  std::string Pwd() { return str(kDataPwd); }
  bool Mode(int mode);
  void SetMode(int mode, bool v);
  void SetModeDefault(int mode, bool v);
  bool MouseTracking();
  int MouseShape();
  TermColors Colors(bool defaults);
  bool AltScreen();
  vt::Scrollbar Scrollbar();
  bool AtBottom();

  void SetColors(RGB fg, RGB bg, const RGB* cursor, const std::array<RGB, 256>* palette);
  void SetScrollback(int64_t bytes);
  void SetTerminfoName(std::string_view name);
  void SetDefaultCursor(int style, bool blink);
  void SetResizePullBack(bool v);
  void ScrollToTop();
  void ScrollToBottom();
  void ScrollBy(int64_t rows);
  void ScrollToRow(int64_t row);

  std::optional<GridRef> CellAt(int x, int y);
  // The screen row's codepoints with the column of each; spacer cells give nothing.
  std::pair<std::vector<char32_t>, std::vector<int>> RowText(int y);
  std::string Hyperlink(const GridRef& ref);

  // Where a grid reference lies: in the viewport (column and row) or on the screen (row
  // counted from the oldest scrollback row); none outside that area.
  std::optional<std::pair<int, int>> ViewportPoint(const GridRef& ref);
  std::optional<int> ScreenRow(const GridRef& ref);

  // Announces a paste of the given types to a program that reads pastes itself; whether the
  // library wrote the announcement.
  bool PasteEvent(const std::vector<std::string>& mimes);
  // Writes the answer of a read answered later to the program: the refusal when not
  // allowed, else the OSC 52 reply or the kitty packets.
  void AnswerClipboard(const DeferredClipboardRead* d, bool allowed,
                       const std::map<std::string, std::string>& contents, const std::vector<std::string>& available);

  void SetSelection(const Selection* s);
  bool ExtendSelection(const GridRef& ref);
  std::optional<Selection> SelectAll();
  std::optional<std::string> SelectionText();

  std::string Text();
  std::string VT();
  bool Compress();
  uint64_t Activity();

  int ScrollbackRows();
  int KittyKeyboardFlags();
  bool ModifyOtherKeys();

  // Kitty graphics: the byte limit of image storage, every placement in the library's order
  // (nothing without storage), an image's generation (0 without pixels) and a copy of it.
  void SetImageLimit(uint64_t bytes);
  void Placements(const std::function<void(const Placement&)>& fn);
  uint64_t ImageGeneration(uint32_t id);
  std::optional<vt::Image> Image(uint32_t id);

  GhosttyTerminal handle() const { return h_; }
  uint64_t id() const { return id_; }

  // The library's callback entry points, which reach the private state.
  struct callbacks;

 private:
  friend base::Result<std::unique_ptr<Terminal>> NewTerminal(int cols, int rows, Effects effects);
  Terminal() = default;

  std::optional<std::string> format(const GhosttyFormatterTerminalOptions& opts);
  std::string padRows(std::string bytes);

  GhosttyTerminal h_ = nullptr;
  uint64_t id_ = 0;
  Effects effects_;
  // State of the clipboard-read path, valid during one Write only.
  bool silent_ = false;
  std::shared_ptr<DeferredClipboardRead> deferred_;
  std::string* reply_ = nullptr;
};

// A paste data reader that yields no bytes (the data goes out later through the read path).
GhosttyMimeReader emptyReader();

// Creates an emulator of cols x rows (each clamped to 1..65535).
base::Result<std::unique_ptr<Terminal>> NewTerminal(int cols, int rows, Effects effects);

}  // namespace vexa::terminal::vt

#pragma once

// The terminal as a window shows it: the per-terminal record of the terminal element, kept
// by the terminal and touched on the window's UI thread only. It holds the cell geometry,
// the built rows with their shaping cache, the key encoder and the pending key, the caret
// blink, the kitty images of the frame and the state of the pointer shape.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "vexa/plugins/terminal/canvas.h"
#include "vexa/plugins/terminal/font.h"
#include "vexa/plugins/terminal/keybinds.h"
#include "vexa/plugins/terminal/options.h"
#include "vexa/plugins/terminal/rows.h"
#include "vexa/plugins/terminal/shaping.h"
#include "vexa/plugins/terminal/smooth.h"
#include "vexa/plugins/terminal/theme.h"
#include "vexa/plugins/terminal/internal/vt/keys.h"
#include "vexa/plugins/terminal/internal/vt/mouse.h"
#include "vexa/plugins/terminal/internal/vt/render.h"
#include "vexa/ui/api.h"
#include "vexa/ui/menus.h"

namespace vexa::ui {
class context;
}  // namespace vexa::ui

namespace vexa::terminal {

class Terminal;
struct clipboardRequest;
struct hoveredLink;

// A clipboard text for a prompt: one line, at most 200 characters.
std::string previewText(std::string_view text);

// A key-down waiting for its text event, or a key a hook or binding took.
struct pendingKey {
  int32_t key = 0;
  uint32_t unshifted = 0;
  ui::Modifiers mods = 0;
  bool repeat = false;
  bool taken = false;
};

// A hovered link's cells: row, first column, end column (exclusive).
struct linkSpan {
  int row = 0, x0 = 0, x1 = 0;
  bool empty() const { return x0 >= x1; }
};

// A link found at a cell: its target, whether it is a file path, and its cells.
struct foundLink {
  std::string target;
  bool path = false;
  linkSpan span;
};

// Without trailing punctuation; a closing bracket only while it has no opener.
std::string trimURL(std::string u);
// The first URL (or path) match of a row's text covering col; cols holds each code point's
// column.
std::optional<foundLink> matchAt(std::u32string_view text, std::span<const int> cols, int col);
std::optional<foundLink> pathAt(std::u32string_view text, std::span<const int> cols, int col);

// A search match in the viewport (x1 inclusive).
struct matchSpan {
  int y = 0, x0 = 0, x1 = 0;
  bool selected = false;
};

// A kitty image placed in the viewport this frame.
struct shownImage {
  Bitmap bmp;
  ui::Rect src;              // image pixels
  float x = 0, y = 0, w = 0, h = 0;  // device pixels from the grid's origin
  int32_t z = 0;
  int layer = 0;
};

struct cachedImage {
  uint64_t gen = 0;
  Bitmap bmp;
  bool seen = false;
};

// A virtual placement, shown through placeholder cells.
struct virtualImage {
  uint32_t id = 0;
  Bitmap bmp;
  int imgW = 0, imgH = 0;
  int cols = 0, rows = 0;
  int layer = 0;
};

// The default binding's layer of a z-index.
int imageLayer(int32_t z);

// Where a placeholder run shows its part of an image: source in image pixels, destination
// relative to the run's first cell in device pixels.
struct holderPart {
  ui::Rect src, dst;
  bool ok = false;
};
holderPart holderRegion(const holderRun& run, const virtualImage& vi, float cw, float ch);

// A picture of the library as non-premultiplied RGBA of its size.
std::vector<uint8_t> decoded(const vt::Image& img);

// r (points) with its edges on the nearest whole device pixels at scale, as the toolkit
// snaps a box's background.
ui::Rect snapToPixels(ui::Rect r, float scale);

// The cursor rectangle of a frame, in points.
struct cursorShape {
  ui::Rect r;
  ui::Color c, text;
  bool block = false, hollow = false;
  int col = 0;  // the cell it stands on: the head of a wide character
};

class view {
 public:
  view(Terminal& t, base::MonoTime now);
  ~view();
  view(const view&) = delete;
  view& operator=(const view&) = delete;

  // The terminal's record, or null before its first frame.
  static view* of(Terminal& t);

  // Building the element, once per frame.
  void build(const ui::Context& c, ui::Element e);
  // Raw input aimed at the element; whether it was taken.
  bool input(const ui::InputEvent& ev);
  // Runs a key binding's action; whether it did something.
  bool perform(Action a, bool performable);
  // The context menu: built when it opens, run again in the pass that reports the choice.
  void menu(ui::Menu& m);
  std::string menuText;  // the selection's text when the menu was built
  // Frees the encoders and the row above.
  void release();

  // The frame's drawing into the element's rectangle (points): prepare, then draw.
  void paint(Canvas& p, ui::Rect r);
  // Everything of a frame before drawing: geometry, the grid for the terminal, the render
  // state and the rows that changed. Returns the render lock, held for the drawing; it holds
  // nothing when the terminal has no emulator (only the background is drawn then).
  std::unique_lock<std::mutex> prepare(ui::Rect r, float scale);

  // Per-frame synchronisation without an element: the parts of build that need only these.
  struct frameInput {
    base::MonoTime now{};
    bool dark = true;
    bool focused = false;
    ui::Modifiers mods = 0;
    ui::Preferences prefs;
    std::string lang;
  };
  // What build asks of the window after its synchronisation.
  struct frameAsk {
    std::optional<std::chrono::nanoseconds> after;  // another frame after this long
  };
  frameAsk sync(const frameInput& in);
  // In a frame that repainted the terminal without building it: the build's synchronisation
  // with its last input at now; whether the element needs a full frame for what changed.
  frameAsk resync(base::MonoTime now, bool& whole);
  uint64_t syncedFrame = 0;  // the window's frame that last built the element
  uint64_t repaintID = 0;    // the element that output repaints
  frameInput lastIn;

  // Pointer and wheel input (pointer.cc); the terminal's lock is held by pointerLocked,
  // autoscroll, report and the scrollbar functions.
  // The event with its position taken from the drawn box's corner.
  ui::InputEvent inBox(ui::InputEvent ev) const;
  bool pointerEvent(const ui::InputEvent& ev);
  bool pointerLocked(const ui::InputEvent& ev);
  bool report(vt::Terminal& term, const ui::InputEvent& ev);
  void syncMouse(vt::Terminal& term, bool pressed);
  bool scroll(const ui::InputEvent& ev);
  void autoscroll(vt::Terminal& term);
  bool overScrollbar(vt::Terminal& term, float x, float y);
  bool scrollbarEvent(vt::Terminal& term, const ui::InputEvent& ev);
  void dragScrollbar(vt::Terminal& term, float y);
  // The emulator's scrollbar on a track as tall as the drawn box, in points from its corner.
  ui::Scrollbar bar(const vt::Scrollbar& sb) const;
  bool wheelTracked(vt::Terminal& term, ui::Modifiers mods);
  bool wheelArrows(vt::Terminal& term);
  bool wheelScrollsBack(vt::Terminal& term, ui::Modifiers mods);
  // What a pointer event left to do without the lock: open a link, copy, the right click.
  void afterPointer();
  base::MonoTime eventTime(const ui::InputEvent& ev) const;

  // Links (links.cc), under the terminal's lock.
  std::pair<int, int> cellUnder(float x, float y) const;
  std::string hyperlinkAt(vt::Terminal& term, int col, int row);
  std::optional<foundLink> linkAt(vt::Terminal& term, int col, int row);
  std::optional<foundLink> linkUnder(vt::Terminal& term, ui::Modifiers mods, float x, float y);
  void setHover(const std::optional<foundLink>& l);
  std::optional<hoveredLink> hovered() const;
  void openLink(const std::string& target, bool path);

  // Whether to tell the owner the viewport came near the oldest row held (paging.cc).
  bool nearTop(vt::Terminal& term);

  // Smooth scrolling (smooth.cc), under the terminal's lock.
  void smoothInput(const ui::InputEvent& ev, double dy, bool still);
  bool scrollPixels(vt::Terminal& term, double d);
  bool stepScroll(vt::Terminal& term, base::MonoTime now);
  void settleScroll();

  // Key input.
  bool keyDown(const ui::InputEvent& ev);
  bool keyUp(const ui::InputEvent& ev);
  void typed(const ui::InputEvent& ev);
  bool encodeKey(int32_t action, int32_t key, ui::Modifiers mods, ui::Modifiers consumed, std::string_view text,
                 uint32_t unshifted, bool composing, bool press);
  void sendText(std::string_view text);
  // A key or text that went to the program alone, the view at the bottom without a selection
  // or a glide, changed only the view's drawing: the frame it asks for repaints the view, if
  // its pixels change (the caret lit again, the composition gone, output to draw).
  void drawnOnly(base::MonoTime now, bool changed);

  // Programs' clipboard reads (paste.cc): answered in arrival order, each frame.
  void answerReads();
  bool answerRead(const std::shared_ptr<clipboardRequest>& r);
  uint8_t readAnswer(const std::shared_ptr<clipboardRequest>& r);
  void finishRead(const std::shared_ptr<clipboardRequest>& r, bool allow);
  std::string readMessage(const clipboardRequest& r) const;
  // The permission prompt for the read waiting in prompt (prompt.cc): the toolkit's alert,
  // built after the element; its choice becomes the read's answer.
  void askPrompt(ui::context& c);
  // A text of the framework's catalog in the window's language.
  std::string message(std::string_view key) const;

  // Actions.
  bool copy(bool clear);
  bool paste();
  void clearSelection();
  void selectAll();
  bool clearScreen();
  void zoom(int steps, bool reset);
  bool scrollBack(Action a);

  // The pointer shape for the program's request and the modifiers held.
  ui::Cursor pointerShape(vt::Terminal& term, ui::Modifiers mods);
  // The input method's caret rectangle in points.
  ui::Rect caretRect() const;

  // Cell layout and row building (cells.cc).
  void layout(ui::Rect r, float scale);
  resolved resolve(const vt::Style& s) const;
  void buildRow(rowCache& line, vt::RenderState& rs, int cols);
  void shapeRun(rowCache& line, std::u32string_view text, std::span<const uint16_t> cols,
                std::span<const uint8_t> widths, ui::Color fg, int variant);
  const std::vector<text::Glyph>& shape(std::u32string_view text, int variant, float scale);

  // Drawing (paint.cc).
  bool beginAbove(vt::Terminal& term);
  bool endAbove(int cols);
  void draw(Canvas& p, ui::Rect r);
  void extendPadding(Canvas& p, ui::Rect r, float ox, float oy, float cw, float ch);
  void drawText(Canvas& p, const rowCache& line, float ox, float ry, float cw, float ch, float base, ui::Color over);
  cursorShape cursorRect(base::MonoTime now, float ox, float oy, float cw, float ch) const;
  // The caret is in the dark half of its blink.
  bool blinkedOff(base::MonoTime now) const;
  void drawDeco(Canvas& p, const deco& d, float ox, float ry, float cw, float ch, float base);
  void drawPreedit(Canvas& p, float ox, float oy, float cw, float ch, float base);
  void drawScrollbar(Canvas& p, ui::Rect r);
  struct searchPalette {
    ui::Color match, matchText, sel, selText;
  };
  searchPalette searchColors() const;

  // Kitty images (images.cc).
  void readImages(vt::Terminal& term);
  Bitmap bitmap(vt::Terminal& term, uint32_t id);
  void drawImages(Canvas& p, int layer, float ox, float oy);
  void drawHolders(Canvas& p, int layer, float ox, float oy, ui::Rect grid);

  // The clipboard and the system's URL handler: the window's services once the view has a
  // window (tests put their own).
  struct systemIO {
    std::function<std::vector<transfer::Format>()> formats;
    std::function<transfer::Data(const std::vector<transfer::Format>&)> read;
    std::function<std::string()> text;
    std::function<void(const std::string&)> write;
    std::function<void(const std::string&)> open;
  };
  systemIO io;
  void useServices(const ui::Services& s);

  // --- the record ---
  Terminal& t;
  text::System* sys;  // the text system the fonts and glyphs come from
  ui::Context window;  // the window whose frames the terminal asks for
  ui::Services services;
  bool hasServices = false;
  std::string lang;
  ThemeRef theme;
  ui::Point size;  // the element in points
  // Where the view draws in the element, in points from its corner: the element's box snapped
  // to whole device pixels, so that the cells, their fills and glyphs sit on whole pixels
  // wherever the layout puts the element. Pointer positions are taken from this box's corner.
  ui::Rect box;
  fontKey font;
  bool fontSet = false;
  std::array<uiFont, 4> fonts;  // regular, bold, italic, bold italic
  float scale = 0;
  int cellW = 0, cellH = 0, baseline = 0, ox = 0, oy = 0, cols = 1, rows = 1;
  vt::Colors colors;
  bool colorsSet = false;
  float contrast = 0;
  vt::Cursor cursor;
  vt::Scrollbar scrollbar;
  std::vector<rowCache> lines;
  shapeCache shaped;
  std::vector<text::Glyph> alone;
  std::vector<shownImage> images;
  std::unordered_map<uint32_t, cachedImage> bitmaps;
  std::map<uint32_t, std::vector<virtualImage>> virtuals;
  std::unique_ptr<vt::KeyEncoder> keys;
  std::optional<pendingKey> pending;
  std::string preedit;
  int preeditCaret = 0;
  bool focused = false;
  bool focusKnown = false;
  base::MonoTime blinkStart{};
  std::chrono::nanoseconds blinkFor = std::chrono::seconds(10);
  std::pair<int, int> blinkAt{-1, -1};
  bool reblink = false;
  bool plainKey = false;  // the key being taken went to the program alone so far
  std::pair<int, int> caretCell{0, 0};
  bool inView = false, barHeld = false, barHover = false;
  ui::Point pointer;
  linkSpan hover;
  std::string hoverLink;
  ui::Cursor pointerAt = 0;
  bool tracking = false;
  int modeShape = 8, modeOSC = 0;
  bool ticking = false;
  bool reduceMotion = false;
  float pull = 0;
  std::unique_ptr<vt::RenderState> rsAbove;
  rowCache above;
  bool aboveOK = false;
  int rowsBuilt = 0, paints = 0;
  std::vector<matchSpan> matches;
  std::vector<vt::Selection> matchBuf;
  // Pointer state.
  bool selecting = false, reporting = false, extending = false;
  int pressedButton = 0;
  float barGrab = 0;
  bool linkPress = false;
  std::optional<std::string> opening;
  bool openingPath = false;
  bool hoverPath = false;
  std::optional<std::string> copying;
  std::optional<RightClickAction> rightClick;
  float scrolled = 0, zoomed = 0;
  std::optional<bool> scrollZoom;
  std::unique_ptr<vt::MouseEncoder> mouse;
  std::unique_ptr<vt::Gesture> gesture;
  smoothScroll smooth;
  bool pullBottom = false;
  std::shared_ptr<clipboardRequest> prompt;  // the read the permission prompt shows
  SearchStatus searchTold;  // the status OnSearch heard last
  bool toldTop = false;
  int64_t toldAt = 0;

 private:
  void restartBlink(base::MonoTime now);
  bool focusChanged_ = false;
  base::MonoTime frameNow_{};
  std::vector<std::pair<uint16_t, resolved>> styles_;  // per row build
  std::vector<char32_t> graphemes_;
  std::u32string runText_;
  std::vector<uint16_t> runCols_;
  std::vector<uint8_t> runWidths_;
  std::vector<text::Glyph> group_;
  std::vector<glyphRun> spareRuns_;  // runs of rebuilt rows, kept for their storage
  bool transparent_ = false;         // options read by prepare for the drawing
  PaddingColor padding_ = PaddingColorNone;
};

// The element of a terminal for this frame: a focusable box that paints the terminal's cells
// and takes its keys, text and pointer input.
ui::Element View(const ui::Context& c, const std::shared_ptr<Terminal>& t);
// The terminal's view record, made on first use; frame requests of the terminal go to the
// window of c.
view& viewOf(Terminal& t, const ui::Context& c);

}  // namespace vexa::terminal

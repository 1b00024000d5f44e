#pragma once

// The caller-owned state of one code editor: public options, decorations and callbacks, the
// small public types it carries, and behind them the editor's retained record, which survives
// from frame to frame. A zero State is usable; its first use creates an empty buffer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/internal/diff/diff.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/ui/api.h"
#include "vexa/ui/color.h"
#include "vexa/ui/editor/buffer.h"
#include "vexa/ui/editor/commands.h"
#include "vexa/ui/editor/selection.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/editor/view.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/scrollbar.h"

namespace vexa::ui {
class Menu;
class TextInputClient;
}  // namespace vexa::ui

namespace vexa::editor {

enum IndentStyle : uint8_t { IndentAuto = 0, IndentSpaces = 1, IndentTabs = 2 };
enum LineNumbers : uint8_t { LineNumbersOn = 0, LineNumbersRelative = 1, LineNumbersOff = 2 };
enum Whitespace : uint8_t {
  WhitespaceSelection = 0,
  WhitespaceNone = 1,
  WhitespaceAll = 2,
  WhitespaceTrailing = 3,
  WhitespaceBoundary = 4,
};
enum CursorShape : uint8_t { CursorBar = 0, CursorBlock = 1, CursorUnderline = 2 };

struct GutterMark {
  int64_t Line = 0;
  ui::Color Color;
};
struct LineBackground {
  int64_t First = 0, Last = 0;
  ui::Color Color;
};
struct TextBackground {
  int64_t Start = 0, End = 0;
  ui::Color Color;
};
struct Diagnostic {
  int64_t Start = 0, End = 0;
  vexa::editor::Severity Severity = SeverityError;
  std::string Message, Source;
  bool operator==(const Diagnostic&) const = default;
};
struct Inlay {
  int64_t Offset = 0;
  std::string Text;
};
struct CompletionRequest {
  int64_t Offset = 0;
  std::string Prefix;
  uint64_t Version = 0;
  bool Explicit = false;
};
struct HoverRequest {
  int64_t Offset = 0;
  uint64_t Version = 0;
};

// Key bindings, completion items and the bars are filled in by the editing, key-table,
// completion, find and go-to-line code; the state only carries them.
struct Binding;
struct CompletionItem {
  std::string Label, Detail, Insert;
};
struct FindBar;
struct GoToLineBar;
struct CompletionMenu;
struct HoverCard;

// --- Records that the editing and diff code fill; painting and the build read them.

// A folded line range: the start line stays visible, lines start + 1 to end are hidden.
struct fold {
  int64_t start = 0, end = 0;
  bool operator==(const fold&) const = default;
};

// An auto-inserted closing character awaiting overtyping.
struct autoclose {
  int64_t sel = 0;  // the id of the selection that typed it
  int64_t at = 0;
  std::string close;
};

struct findState {
  bool open = false;
  bool stale = true;
  uint64_t version = 0;
  std::string query, lower;
  std::vector<Range> matches;  // sorted by start
  int64_t current = -1;
  std::vector<sel> scope;
};

struct goToState {
  bool open = false;
};

struct completeState {
  bool shown = false;
  int64_t at = 0;
  std::vector<CompletionItem> items;
  std::vector<int> filtered;
  bool request = false;
};

struct hoverState {
  bool shown = false;
  int64_t start = 0, end = 0;
  std::function<void(ui::Context&)> build;
  std::string text;
  int64_t asked = -1;
  base::MonoTime restAt{};
  int64_t restOff = -1;
  bool pending = false;
  std::vector<Diagnostic> diags;
  bool over = false, byPointer = false;
  std::optional<base::MonoTime> hideAt;
  bool focused = false;
};

// The bracket pair enclosing the caret, as bracket matching caches it.
struct bracketCache {
  bool ok = false;
  Range open, close;
  uint64_t version = 0;
  int64_t at = -1;
  void clear() { *this = {}; }
};

// The change of a line against a base text: 0 none, 1 added, 2 modified, 3 deleted above it.
struct gitHunk {
  int64_t oldLine = 0, oldEnd = 0, newLine = 0, newEnd = 0;
};
class diffModel;
struct gitDiffState {
  std::vector<gitHunk> hunks;
  std::vector<uint8_t> status;  // per line of the new text
  std::shared_ptr<diffModel> d;  // base against buffer; hunks and status mirror its version
  uint64_t seen = 0;
  uint8_t statusOf(int64_t line) const {
    return line >= 0 && line < static_cast<int64_t>(status.size()) ? status[static_cast<size_t>(line)] : 0;
  }
};

// The look of one line of a diff side; alpha 0 means not set.
struct lineLook {
  ui::Color bg, gutter, number, bar;
  bool stripes = false;
  std::string sign;
};

class editor;

// The hooks a diff side puts into its editor; the defaults give a plain editor's answers.
class decor {
 public:
  virtual ~decor() = default;
  virtual bool diffSide() const { return false; }
  virtual lineLook lineStyle(int64_t) const { return {}; }
  virtual int64_t number(int64_t line) const { return line + 1; }
  virtual std::vector<Range> words(int64_t) const { return {}; }
  virtual std::vector<lineSpan> hide() const { return {}; }
  virtual const std::vector<block>& blks() const {
    static const std::vector<block> none;
    return none;
  }
  virtual void paintBlock(ui::Painter&, editor&, const block&, ui::Rect, double) {}
  virtual void paintSign(ui::Painter&, const std::string&, float, float, ui::Color) {}
  // A press on a block (or, with none, on a line's rows in the gutter); true consumes it.
  virtual bool blockInput(editor&, const block*, ui::Rect, const ui::InputEvent&) { return false; }
  // The side's child elements over the text: annotations, the active hunk's actions, the
  // gutter button.
  virtual void buildBlocks(ui::Context&, editor&) {}
  // The diff model's hunks for the scrollbar's change markers (none: a base text's change
  // bars, if any), and whether this is the old side.
  virtual const std::vector<diff::Hunk>* hunks() const { return nullptr; }
  virtual bool oldSide() const { return false; }
};

// The scroll position shared by the two sides of a diff.
struct sharedScroll {
  double y = 0;
  std::vector<editor*> eds;
  void set(double to);
};

enum revealKind : uint8_t { revealNone = 0, revealFit = 1, revealCenter = 2, revealTop = 3 };

struct options {
  int8_t diffSide = 0;
  bool readOnly = false;
  ui::Font font;
  float lineHeight = 0;
  int tabSize = 0;
  IndentStyle indent = IndentAuto;
  bool wrap = false;
  int wrapColumn = 0;
  LineNumbers lineNumbers = LineNumbersOn;
  Whitespace whitespace = WhitespaceSelection;
  std::vector<int> wrapGuides;
  bool indentGuides = true;
  bool scrollPastEnd = true;
  bool autoClose = true;
  bool folding = true;
  bool activeLine = true;
  CursorShape cursorShape = CursorBar;
  bool fitContent = false;
  std::string placeholder, label;
  const Theme* theme = nullptr;
  const std::vector<Binding>* bindings = nullptr;
  std::vector<GutterMark> gutterMarks;
  std::vector<LineBackground> backgrounds;
  std::vector<TextBackground> textBgs;
  std::shared_ptr<Buffer> diffBase;
  std::function<void(const CompletionRequest&)> onCompletion;
  std::function<void(const HoverRequest&)> onHover;
  std::function<void(int64_t)> onDefinition;
  std::function<void(int64_t)> onGutterClick;
  std::function<void(ui::Menu&)> contextMenu;
  std::function<bool(const ui::InputEvent&)> onInput;
  bool noInputMethod = false;
  std::function<void(ui::Context&, ui::Element&, FindBar&)> renderFindBar;
  std::function<void(ui::Context&, ui::Element&, GoToLineBar&)> renderGoToLine;
  std::function<void(ui::Context&, ui::Element&, CompletionMenu&)> renderCompletions;
  std::function<void(ui::Context&, ui::Element&, HoverCard&)> renderHover;
  vexa::editor::decor* decor = nullptr;
  bool noScrollbar = false;
  int minDigits = 3;
  vexa::editor::sharedScroll* sharedScroll = nullptr;
  bool signs = false;
};

enum region : uint8_t { regionText = 0, regionGutter = 1, regionVScroll = 2, regionHScroll = 3 };

// The retained record of one editor.
class editor {
 public:
  vexa::editor::view view;
  options o;
  Theme theme;
  std::vector<sel> sels;
  int64_t nextID = 0;
  std::vector<std::vector<sel>> selUndo, selRedo;
  std::vector<fold> folds;
  std::vector<Range> marked;
  bool markedActive = false;
  std::vector<autoclose> autoclosed;
  double scrollY = 0;
  float scrollX = 0;
  int64_t anchorLine = 0;
  double anchorOff = 0;
  revealKind reveal = revealNone;
  ui::Rect r;
  float gutterW = 0, textX = 0, viewH = 0, hbarY = 0;
  std::pair<int64_t, int64_t> shown{0, 0};
  bool focused = false;
  base::MonoTime blinkStart{};
  base::MonoTime frameNow{};
  bool pointerIn = false;
  int64_t hoverLine = -1;
  vexa::editor::region region = regionText;
  struct {
    bool active = false, horizontal = false;
    float grab = 0;
  } scrollbar;
  struct {
    bool active = false;
  } gesture;
  bool needsBuild = false, stale = false, refocus = false;
  bool wholeWord = false;
  std::vector<std::vector<sel>> addStack;
  std::vector<std::vector<sel>> larged;
  bool toggledWrap = false, toggledNumbers = false;
  std::string suggestion;
  findState find;
  goToState goTo;
  completeState complete;
  hoverState hover;
  std::vector<Diagnostic> diags;
  std::unique_ptr<gitDiffState> gitDiff;
  bracketCache brackets;

  void init(const std::shared_ptr<Buffer>& buf, const options& opts, const ui::Theme& uiTheme);
  int tabSize() const;
  bool hardTabs() const;
  std::string wordChars() const;
  void sync();
  static sel mapSel(const sel& s, const std::vector<change>& changes);
  void resetForBuffer();
  void setSels(std::vector<sel> list, revealKind rv);
  std::vector<lineSpan> hiddenSpans() const;
  void unfoldLine(int64_t line);
  // In content coordinates: x from the text origin, y from the document top.
  std::pair<ui::Rect, bool> caretRect(int64_t off);
  int64_t offsetAt(float x, double y);
  std::pair<int64_t, float> verticalMove(int64_t off, float goal, int rows);
  double scrollMax();
  void setScroll(double y);
  void restoreScroll();
  void doReveal();
  float gutterWidth() const;
  std::pair<int64_t, int64_t> visibleLines(double y0, double y1);
  std::string selectedText() const;
  const sel& primary() const { return primaryOf(sels); }

  // Painting (paint.cc): the per-frame layout, the draw callback, blocks and indents.
  void layout(float w, float h, float scale);
  void paint(ui::Painter& p, ui::Rect r);
  void eachBlock(int64_t first, int64_t last, const std::function<void(const block&, double)>& fn);
  void blocksInView(const std::function<void(const block&, double)>& fn);
  int64_t lineIndent(int64_t line);

  // The element (build.cc).
  ui::Element build(ui::Context& c, const std::shared_ptr<Buffer>& buf, const options& opts);
  void accessibility(platform::AccessNode& n) const;
  std::string label() const;
  // Asks the caller for a hover card at an offset and shows the diagnostics there.
  bool requestHover(int64_t offset);
  l10n::Messages texts;
  ui::Services services;
  // The context menu; built twice per choice (to show it, then to find the chosen item), the
  // same items in the same order both times.
  void menu(ui::Menu& m);
  // A 1-pixel box over the caret rectangle of an offset, for popups to attach to; none when the
  // offset has no caret rectangle.
  ui::Element anchor(ui::Context& c, std::string_view key, int64_t off);
  // The editing side of the element, which the editing code fills (handover.cc has what the
  // element needs until then): the input handler, the input method's client, running a
  // command, and the bars and popups over the text (find, go to line, completions, hover).
  bool input(const ui::InputEvent& ev);
  ui::TextInputClient* textClient();
  bool run(Command c);
  void overlays(ui::Context& c, ui::Element caret, ui::Element hover);
  // Whether the gutter offers to fold a line.
  bool foldable(int64_t line);
  ui::Point pointer;  // in element coordinates, kept by pointer input

  // Gutter and scrollbars (gutter.cc).
  void paintGutter(ui::Painter& p, int64_t first, int64_t last, ui::Rect r);
  void paintScrollbars(ui::Painter& p, ui::Rect r);
  void paintBar(ui::Painter& p, float x, float y, float w, float h, const lineLook& look);
  // Which bars exist: vertical, horizontal.
  std::pair<bool, bool> scrollbars();
  // A bar's geometry in element coordinates.
  ui::Scrollbar bar(bool horizontal);
  bool wrapOn() const { return o.wrap != toggledWrap; }

 private:
  // The row of a line layout holding a display offset; at a row end, the upper row when
  // `upper`.
  static size_t rowOf(const lineLayout& l, int64_t d, bool upper);
};

inline constexpr float scrollbarWidth = 10;
inline constexpr base::Duration blinkInterval = std::chrono::milliseconds(500);
inline constexpr base::Duration workBudget = std::chrono::milliseconds(4);

// Sorts spans by start and merges overlapping or adjacent ones.
std::vector<lineSpan> mergeSpans(std::vector<lineSpan> spans);
// The indentation width of a line in columns (tabs to the next multiple of tab); blank tells
// whether nothing but spaces and tabs came before the end.
int64_t indentWidth(std::string_view line, int tab, bool& blank);
// A diagnostic wave from (x, y) over w.
void squiggle(ui::Painter& p, float x, float y, float w, ui::Color c);

// Calls fn with each visible stripe (x, y, w, h) of a bar whose top lies at content y top: 2
// pixels every 4, aligned to content coordinates so they stay put while scrolling.
void barStripes(const std::function<void(float, float, float, float)>& fn, float x, float y, float w, float h,
                double top);

// Carries a line through one step's changes.
int64_t mapLine(int64_t line, const std::vector<change>& changes);

struct State {
  std::shared_ptr<vexa::editor::Buffer> Buffer;
  ui::Font Font;
  float LineHeight = 0;
  int TabSize = 0;
  IndentStyle Indent = IndentAuto;
  bool SoftWrap = false;
  int WrapColumn = 0;
  vexa::editor::LineNumbers LineNumbers = LineNumbersOn;
  bool ReadOnly = false;
  vexa::editor::Whitespace Whitespace = WhitespaceSelection;
  std::vector<int> WrapGuides;
  bool NoIndentGuides = false;
  bool NoScrollPastEnd = false;
  bool NoAutoClose = false;
  bool NoFolding = false;
  bool NoActiveLine = false;
  vexa::editor::CursorShape CursorShape = CursorBar;
  bool FitContent = false;
  std::string Placeholder;
  std::string Label;
  const vexa::editor::Theme* Theme = nullptr;
  const std::vector<Binding>* Bindings = nullptr;
  std::shared_ptr<vexa::editor::Buffer> DiffBase;
  std::function<void(const CompletionRequest&)> OnCompletion;
  std::function<void(const HoverRequest&)> OnHover;
  std::function<void(int64_t)> OnDefinition;
  std::function<void(int64_t)> OnGutterClick;
  std::function<void(ui::Menu&)> ContextMenu;
  std::vector<GutterMark> GutterMarks;
  std::vector<LineBackground> LineBackgrounds;
  std::vector<TextBackground> TextBackgrounds;
  std::function<bool(const ui::InputEvent&)> OnInput;
  bool NoInputMethod = false;
  std::function<void(ui::Context&, ui::Element&, FindBar&)> RenderFindBar;
  std::function<void(ui::Context&, ui::Element&, GoToLineBar&)> RenderGoToLine;
  std::function<void(ui::Context&, ui::Element&, CompletionMenu&)> RenderCompletions;
  std::function<void(ui::Context&, ui::Element&, HoverCard&)> RenderHover;

  vexa::editor::editor ed;

  void ensure();
  vexa::editor::options options() const;
  std::vector<vexa::editor::Selection> Selections();
  vexa::editor::Selection Selection();
  int64_t Cursor();
  Pos CursorPos();
  void SetSelections(const std::vector<vexa::editor::Selection>& list);
  void Select(int64_t start, int64_t end);
  void GoTo(Pos p);
  std::string SelectedText();
  void ScrollTo(int64_t line);
  double ScrollY() const { return ed.scrollY; }
  void SetScrollY(double y);
  double LineTop(int64_t line);
  std::vector<int64_t> Folded() const;
  void SetDiagnostics(uint64_t version, std::vector<Diagnostic> list);
  std::vector<Diagnostic> Diagnostics() const { return ed.diags; }
  bool Focused() const { return ed.focused; }
  std::pair<int64_t, int64_t> VisibleLines() const { return ed.shown; }
};

// The code editor element over a caller-owned state; a state without a buffer gets an empty one.
ui::Element View(ui::Context& c, State& st);

inline constexpr base::Duration hoverRestDelay = std::chrono::milliseconds(600);
inline constexpr base::Duration hoverHideDelay = std::chrono::milliseconds(300);
inline constexpr int64_t accessWholeText = 4 << 20;

}  // namespace vexa::editor

#pragma once

// The caller-owned state of one code editor: public options, decorations and callbacks, the
// small public types it carries, and behind them the editor's retained record, which survives
// from frame to frame. A zero State is usable; its first use creates an empty buffer.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "vexa/internal/diff/diff.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/ui/api.h"
#include "vexa/ui/color.h"
#include "vexa/ui/editor/buffer.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/selection.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/editor/view.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/scrollbar.h"
#include "vexa/ui/seams.h"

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
enum CompletionKind : uint8_t {
  CompletionText = 0,
  CompletionKeyword = 1,
  CompletionFunction = 2,
  CompletionMethod = 3,
  CompletionVariable = 4,
  CompletionField = 5,
  CompletionType = 6,
  CompletionModule = 7,
  CompletionConstant = 8,
  CompletionSnippet = 9,
};
struct CompletionItem {
  std::string Label{}, Detail{}, Insert{};
  CompletionKind Kind = CompletionText;
  std::string Documentation{}, FilterText{};
};
using Completion = CompletionItem;
struct FindBar;
// The find bar's two fields. Each is one line and takes at most findPasteMost bytes of a
// paste, cut on a character's edge: a search longer than that is not one a person types.
enum FindField : uint8_t { FindQuery = 0, FindReplacement = 1 };
inline constexpr size_t findPasteMost = 8 << 10;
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
  bool replacing = false;
  std::string replace;
  bool caseSens = false, wholeWord = false, regex = false, inSelection = false;
  bool focusQuery = false;
  std::string typed;
  std::vector<std::vector<int64_t>> subs;
  std::vector<lineSpan> dirty;
  std::string searched;
  std::array<bool, 4> options{};
  std::optional<std::string> err;
  uint64_t lowerVer = 0;
  bool scrollTo = false;
  // Carries the matches through one step's changes, or marks the list for a full search.
  void moved(const std::vector<change>& changes);
};

struct goToState {
  bool open = false;
  std::string text;
  bool focus = false;
  double savedY = 0;
  float savedX = 0;
  int64_t preview = -1;
};

struct completeState {
  bool shown = false;
  int64_t at = 0;
  std::vector<CompletionItem> items;
  std::vector<int> filtered;
  bool request = false;
  std::vector<int> scores;
  int selected = 0;
  std::string prefix;
  uint64_t version = 0;
  bool scrollTo = false;
  void filter(const std::string& prefix);
  void close();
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
  uint64_t hlGen = 0;
  bool valid = false;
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
  std::function<void(FindField)> onFindPasteCut;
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

// The retained record of one editor; it serves the platform's input method itself.
class editor : public ui::TextInputClient {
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
    int mode = 0;  // 0 characters, 1 words, 2 lines, 3 a column
    sel origin;
    bool add = false;
    std::vector<sel> others;
    ui::Point colStart;
  } gesture;
  ui::Point pointer;
  // The first key of a pending two-key binding.
  struct {
    bool pending = false;
    ui::Modifiers mods = 0;
    ui::Key key = 0;
  } chord;
  int addDir = 0;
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

  // Gutter and scrollbars (gutter.cc).
  void paintGutter(ui::Painter& p, int64_t first, int64_t last, ui::Rect r);
  void paintScrollbars(ui::Painter& p, ui::Rect r);
  void paintBar(ui::Painter& p, float x, float y, float w, float h, const lineLook& look);
  // Which bars exist: vertical, horizontal.
  std::pair<bool, bool> scrollbars();
  // A bar's geometry in element coordinates.
  ui::Scrollbar bar(bool horizontal);
  bool wrapOn() const { return o.wrap != toggledWrap; }

  // Editing (edit.cc): the one gate to the buffer and the operations on every selection.
  using moveFn = std::function<int64_t(int64_t, bias)>;
  using afterFn = std::function<std::optional<std::vector<sel>>(const moveFn&)>;
  bool apply(const std::vector<Edit>& edits, editKind kind, const afterFn& after = nullptr);
  bool replaceEach(editKind kind, bool selectInserted, const std::function<std::string(size_t, const sel&)>& fn);
  void insert(const std::string& text);
  bool autoPair(const std::string& t);
  void outdentTyped(const std::string& t);
  std::pair<std::string, bool> closedIndent(int64_t line, int64_t at, const std::string& text, int64_t col,
                                            const std::string& t);
  bool newline();
  bool newlineAround(bool above);
  bool backspace();
  bool deleteMove(const std::function<int64_t(const sel&)>& fn);
  bool undo(bool redo);
  void copy(bool cut);
  void paste(std::string text);
  TokenKind tokenAt(int64_t off);
  void afterTyping(const std::string& t);
  std::string indentUnit() const;
  int indentAfter(int64_t off, const std::string& before);
  bool increasesIndent(std::string_view before) const;
  bool closesBefore(std::string_view before, std::string_view after) const;
  // Runs an operation again on fresh state while it meets a buffer another editor changed.
  bool retry(const std::function<bool()>& fn);
  // Selections kept with undo steps, within a budget shared by all of this editor's steps.
  opaqueSel keepSels(const std::vector<sel>& list);
  std::vector<std::pair<std::weak_ptr<std::vector<sel>>, size_t>> keptSels;
  size_t keptTotal = 0;
  size_t keptSwept = 0;  // the lists left at the last sweep of those the buffer dropped
  // The selections all undo steps of this editor keep together; past it the oldest steps
  // keep only their text.
  size_t keptBudget = 2'000'000;

  // Commands (commands.cc).
  bool run(Command command);
  bool move(bool extend, const std::function<int64_t(const sel&)>& target);
  bool vertical(bool extend, int rows, bool page);
  void endGroup();
  int64_t smartHome(int64_t off);
  int64_t rowEnd(int64_t off);
  int64_t paragraph(int64_t off, int dir);
  int64_t overFolds(int64_t from, int64_t to) const;
  bool cancel();
  // Key bindings (keymap.cc): running a key, and whether a key is one of the editor's own,
  // taken before the shortcuts of the window and its menu.
  bool key(const ui::InputEvent& ev);
  bool ownKey(ui::Modifiers mods, ui::Key key);

  // Line operations (lineops.cc).
  std::vector<lineSpan> selLines() const;
  bool deleteLines();
  bool moveLines(int dir);
  bool duplicateLines(bool up);
  bool joinLines();
  bool transpose();
  bool indentLines(int dir);
  bool tab();
  bool toggleComment();
  bool toggleBlockComment();
  bool manipulateLines(Command cmd);
  bool convertCaseSels(Command cmd);

  // Occurrences, added carets and selection growth (cursors.cc).
  bool selectNext(bool prev);
  bool selectAllMatches();
  bool addCursor(int dir);
  bool selectLarger();
  bool selectSmaller();
  std::pair<int64_t, int64_t> larger(int64_t a, int64_t z);
  std::tuple<int64_t, int64_t, bool> stringAround(int64_t a, int64_t z);

  // Folding (folding.cc).
  std::pair<int64_t, bool> foldEnd(int64_t line);
  bool foldable(int64_t line);
  std::pair<int64_t, bool> importsEnd(int64_t line);
  bool isImport(int64_t line);
  int64_t importEnd(int64_t line);
  std::pair<int64_t, bool> trailingOpener(int64_t line, std::string_view s);
  bool foldAt(int64_t off);
  void afterFold(int64_t line);
  bool unfoldAt(int64_t off, bool recursive);
  std::pair<std::vector<fold>, std::vector<int>> foldRanges();
  bool foldLevel(int level);
  bool foldRecursive(int64_t off);
  void moveOutOfFolds();
  void toggleFoldLine(int64_t line);

  // Find and replace (find.cc).
  void openFind(bool replace);
  void findSetQuery(const std::string& q);
  void findUpdate();
  void findSearch();
  void findSearchLines();
  void findScan(std::string_view text, std::string_view lower, int64_t base,
                const std::function<bool(int64_t, int64_t, std::vector<int64_t>)>& found);
  int64_t findNearest(int64_t off) const;
  bool findStep(int dir);
  bool findReplaceOne();
  bool findReplaceAll();
  bool findSelectAll();
  std::optional<base::Regex> findPattern() const;
  std::string findReplacement(const std::string& text, size_t i, const base::Regex* re) const;
  std::string findStatus(const l10n::Messages& m);

  // Go to line (gotoline.cc).
  void openGoTo();
  void closeGoTo(bool restore);
  // The typed target as (line, byte column), when it parses.
  std::optional<Pos> goToTarget();
  bool goToGo();
  void goToPreview();

  // Input (input.cc).
  bool input(const ui::InputEvent& ev);
  bool wheelOnly(const ui::InputEvent& ev);
  bool dispatch(const ui::InputEvent& ev);
  vexa::editor::region regionAt(float x, float y);
  bool pointerDown(const ui::InputEvent& ev);
  bool pointerMove(const ui::InputEvent& ev);
  bool wheel(const ui::InputEvent& ev);
  bool gutterPress(const ui::InputEvent& ev);
  // The block at content y, with its rectangle on screen.
  std::optional<std::pair<const block*, ui::Rect>> blockAt(double y);
  bool scrollbarPress(bool horizontal, const ui::InputEvent& ev);
  bool dragScrollbar(const ui::InputEvent& ev);
  void extendGesture(int64_t at);
  void columnSelect(float cx, double cy);
  void setScrollShared(double y);
  void setScrollXShared(float x);
  float maxScrollX() const;
  std::pair<float, double> contentPoint(float x, float y) const;
  std::pair<int64_t, bool> foldPlaceholderAt(float cx, double cy);
  // Once per painted frame while a drag is held outside the text; true asks for another.
  bool autoscroll();
  double colStartY = 0;

  // The input-method client (ime.cc), in UTF-16 units of the whole text.
  std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange r) override;
  platform::TextSelection Selection() override;
  std::pair<platform::TextRange, bool> MarkedRange() override;
  void ReplaceText(std::optional<platform::TextRange> r, std::string_view text) override;
  void SetMarkedText(std::optional<platform::TextRange> r, std::string_view text, platform::TextRange selected) override;
  void UnmarkText() override;
  std::tuple<ui::Rect, platform::TextRange, bool> BoundsForRange(platform::TextRange r) override;
  std::pair<int, bool> IndexForPoint(float x, float y) override;
  bool atSelection(const std::optional<platform::TextRange>& r);
  std::vector<Range> imeTargets(const std::optional<platform::TextRange>& r);
  bool replaceRanges(const std::vector<Range>& ranges, const std::string& text, editKind kind, int64_t sa, int64_t sz);
  int64_t byteOfUnit(int u) const;
  int unitOf(int64_t off) const;

  // The bars and popups over the text (bars.cc), built with the element.
  void buildFindBar(ui::Context& c);
  void buildGoToLine(ui::Context& c);
  void buildCompletions(ui::Context& c, ui::Element anchor);
  void buildHover(ui::Context& c, ui::Element anchor);
  void overlays(ui::Context& c, ui::Element caret, ui::Element hover);
  ui::TextInputClient* textClient();

  // Hover (complete.cc) and changed regions against a base text.
  void closeHover();

  // Brackets (brackets.cc).
  std::pair<std::string, std::string> bracketPairs() const;
  std::tuple<int64_t, int64_t, bool> matchBracket(int64_t off);
  std::pair<int64_t, bool> scanBracket(int64_t off, int dir, char same, char want);
  std::tuple<Range, Range, bool> enclosingBrackets(int64_t off);
  std::tuple<Range, Range, bool> bracketsAround(int64_t a, int64_t z);
  std::tuple<int64_t, int64_t, bool> enclosingBracketsOf(int64_t a, int64_t z);
  std::tuple<int64_t, int, bool> unmatchedOpener(int64_t off, const std::string& opens, const std::string& closes);
  const Tokens& lineTokens(int64_t i, std::string_view s);
  Tokens tokScratch;

  // Completion, inlays and the inline suggestion (complete.cc).
  bool requestCompletions(bool explicitly);
  void showCompletions(int64_t at, std::vector<Completion> items);
  bool acceptCompletion();
  void closeCompletions();
  int64_t wordStartBefore(int64_t off);
  void setInlays(const std::vector<Inlay>& list);
  void setSuggestion(int64_t at, const std::string& text);
  bool acceptSuggestion();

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
  // Told when a paste into the find bar's query or replacement was cut at findPasteMost.
  std::function<void(FindField)> OnFindPasteCut;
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

  // Editing hand-overs (state_edit.cc).
  void Insert(const std::string& text);
  bool Run(Command c);
  void Find(const std::string& query);
  std::pair<int64_t, int64_t> FindMatches();
  void Fold(int64_t line);
  void Unfold(int64_t line);
  void FoldImports();
  void ShowCompletions(int64_t start, std::vector<Completion> items);
  void ShowHover(int64_t start, int64_t end, std::string text, std::function<void(ui::Context&)> build);
  void SetInlays(const std::vector<Inlay>& list);
  void SetSuggestion(int64_t offset, const std::string& text);
};

// The code editor element over a caller-owned state; a state without a buffer gets an empty one.
ui::Element View(ui::Context& c, State& st);

inline constexpr base::Duration hoverRestDelay = std::chrono::milliseconds(600);
inline constexpr base::Duration hoverHideDelay = std::chrono::milliseconds(300);
inline constexpr int64_t accessWholeText = 4 << 20;

}  // namespace vexa::editor

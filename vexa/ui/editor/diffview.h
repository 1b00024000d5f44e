#pragma once

// The diff view: two buffers shown by two code editors side by side with one scroll position,
// or by one editor of the new text with the deleted lines inline. Unchanged runs collapse
// behind separators that expand, changed words are tinted, hunks are reverted or kept, lines
// are selected and annotated. The caller owns the DiffState and keeps it from frame to frame;
// a zero DiffState is usable.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vexa/ui/editor/diffmodel.h"
#include "vexa/ui/editor/patch.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

enum DiffLayout : uint8_t { DiffSplit = 0, DiffUnified = 1 };
enum DiffIndicators : uint8_t { DiffBars = 0, DiffClassic = 1, DiffNoIndicators = 2 };
enum DiffSide : uint8_t { DiffOld = 0, DiffNew = 1 };

struct DiffHunk {
  int64_t OldStart = 0, OldEnd = 0, NewStart = 0, NewEnd = 0;  // half open
  bool operator==(const DiffHunk&) const = default;
};

struct DiffLineRange {
  DiffSide Side = DiffOld;
  int64_t Start = 0, End = 0;  // inclusive
  bool operator==(const DiffLineRange&) const = default;
};

using DiffKey = std::variant<std::monostate, int64_t, std::string>;

struct DiffAnnotation {
  DiffSide Side = DiffOld;
  int64_t Line = 0;
  float Height = 0;
  DiffKey Key;
};

struct DiffState;

// The inputs of one layout; equal keys give equal layouts.
struct diffPrepared {
  uint64_t version = 0, expandV = 0;
  DiffLayout layout = DiffSplit;
  int context = 0;
  uint64_t anns = 0;
  uint64_t wrapsA = 0, wrapsB = 0;
  float lh = 0;
  bool wrap = false, expAll = false;
  DiffInline inlineMode = DiffInlineWordAlt;
  int64_t nOld = 0, nNew = 0;
  bool operator==(const diffPrepared&) const = default;
};

// One run of unchanged lines and what of it is collapsed.
struct diffGap {
  int64_t a = 0, b = 0, n = 0;
  int64_t hideA = 0, hideB = 0, hidden = 0;
  bool before = false, after = false;
  bool operator==(const diffGap&) const = default;
};

struct diffGeom {
  uint64_t blocks = 0, wrapsA = 0, wrapsB = 0;
  double total = 0, scroll = 0;
  bool operator==(const diffGeom&) const = default;
};

// A patch shown in parts: where each patch hunk starts in the buffers and in the files.
struct diffPartial {
  std::vector<int64_t> oldStarts, newStarts, oldFile, newFile;
  // The hunks' header lines one after another, hunk k's ending at headerEnds[k]: one string
  // for a file's hundreds of hunks, not one each.
  std::string headerText;
  std::vector<size_t> headerEnds;
  size_t headerCount() const { return headerEnds.size(); }
  std::string_view header(size_t k) const {
    const size_t from = k == 0 ? 0 : headerEnds[k - 1];
    return std::string_view(headerText).substr(from, headerEnds[k] - from);
  }
  std::shared_ptr<Buffer> old, nw;
};

inline constexpr float diffSeparatorHeight = 32;
inline constexpr int diffDefaultContext = 3;
inline constexpr int diffDefaultExpansion = 100;
inline constexpr int8_t diffNewSide = 1, diffOldSide = 2;
inline constexpr ui::Cursor diffCursorArrow = 0, diffCursorHand = 1;

// One side of a diff view as its editor's decorator (named apart from decor::diffSide).
class sideDecor : public decor {
 public:
  DiffState* d = nullptr;
  bool old = false, unified = false;
  std::vector<lineSpan> hidden;
  std::vector<block> blocks;

  bool diffSide() const override { return true; }
  lineLook lineStyle(int64_t line) const override;
  int64_t number(int64_t line) const override;
  std::vector<Range> words(int64_t line) const override;
  std::vector<lineSpan> hide() const override { return hidden; }
  const std::vector<block>& blks() const override { return blocks; }
  void paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double top) override;
  void paintSign(ui::Painter& p, const std::string& sign, float x, float y, ui::Color c) override;
  bool blockInput(editor& ed, const block* b, ui::Rect r, const ui::InputEvent& ev) override;
  void buildBlocks(ui::Context& c, editor& ed) override;
  const std::vector<Hunk>* hunks() const override;
  bool oldSide() const override { return old; }

  DiffSide side() const { return old ? DiffOld : DiffNew; }
  // The hunk holding a line of this side, or -1.
  int hunkOf(int64_t line) const;
  diffColors colors(const editor& ed) const;

 private:
  void paintDeleted(ui::Painter& p, editor& ed, const block& b, ui::Rect r);
  editor& own() const;
};

// A collapsed run or a patch header, handed to the separator renderer.
struct DiffSeparator {
  int64_t Lines = 0;
  int64_t Step = 0;
  bool First = false, Last = false;
  std::string Header;
  DiffState* d = nullptr;
  int64_t a = 0;
  const vexa::editor::Theme* theme = nullptr;
  ui::Font font;

  void ExpandUp();
  void ExpandDown();
  void ExpandAll();
  ui::Font Font() const { return font; }
  const vexa::editor::Theme& Theme() const { return *theme; }
};

struct DiffHunkActions {
  int Index = 0;
  DiffHunk Hunk;
  DiffState* d = nullptr;
  void Revert();
  void Keep();
};

struct DiffState {
  std::shared_ptr<Buffer> Old, New;
  DiffLayout Layout = DiffSplit;
  bool Editable = false;
  DiffInline Inline = DiffInlineWordAlt;
  DiffIndicators Indicators = DiffBars;
  int ContextLines = 0;
  int ExpansionLines = 0;
  bool ExpandUnchanged = false;
  bool NoBackground = false;
  bool NoLineNumbers = false;
  bool Wrap = false;
  bool FitContent = false;
  ui::Font Font;
  float LineHeight = 0;
  int TabSize = 0;
  const vexa::editor::Theme* Theme = nullptr;
  const std::vector<Binding>* Bindings = nullptr;
  bool HunkActions = false;
  bool LineSelection = false;
  std::function<void(const DiffLineRange&)> OnLineSelection;
  std::function<void(const DiffLineRange&)> OnGutterButton;
  std::vector<DiffAnnotation> Annotations;
  std::function<void(ui::Context&, const DiffAnnotation&)> RenderAnnotation;
  std::function<void(ui::Context&, ui::Element&, DiffSeparator&)> RenderSeparator;
  std::function<void(ui::Context&, ui::Element&, DiffHunkActions&)> RenderHunkActions;
  std::function<void(ui::Context&, ui::Element&, const DiffLineRange&)> RenderGutterButton;
  std::function<void(ui::Context&, ui::Element&, FindBar&)> RenderFindBar;
  std::function<void(FindField)> OnFindPasteCut;  // as State's
  std::function<void(ui::Context&, ui::Element&, GoToLineBar&)> RenderGoToLine;

  // Internal.
  diffModel model;
  std::array<editor, 2> eds;
  std::array<sideDecor, 2> sides;
  vexa::editor::view oldView;
  sharedScroll scroll;
  std::vector<lineSpan> revealed;  // old lines, inclusive
  uint64_t revealedVer = 0;
  std::shared_ptr<Buffer> revealedOf;
  uint64_t expandV = 0;
  DiffLineRange selected;
  bool hasSel = false;
  bool oldActive = false;
  diffPrepared prepared;
  uint64_t blocksV = 0;
  diffGeom built;
  std::vector<diffGap> gapList;
  std::shared_ptr<diffPartial> partial;
  bool wrapPending = false;  // changed lines still to measure for wrapping

  // Reading.
  std::vector<DiffHunk> Hunks();
  std::pair<int64_t, int64_t> Stats();
  std::pair<DiffLineRange, bool> SelectedLines() const { return {selected, hasSel}; }
  DiffSide ActiveSide() const { return oldActive && Layout == DiffSplit ? DiffOld : DiffNew; }
  int64_t Cursor();
  Pos CursorPos();
  std::pair<int, bool> CurrentHunk();

  // Acting.
  void Revert(int i);
  void Accept(int i);
  void ExpandAll();
  void CollapseAll();
  void SetSelectedLines(DiffLineRange r, bool ok);
  void GoToHunk(int i);
  void Find(const std::string& query);
  // Runs an editor command on the active side, through its retrying runner.
  bool Run(Command c);
  void SetPatch(const FilePatch& p);

  // Internal.
  void ensure();
  editor& editorOf(DiffSide side);
  vexa::editor::options sideOptions(bool old) const;
  void expand(int64_t a, int dir, bool all);
  void selectLine(DiffSide side, int64_t line, bool extend);
  int activeHunk();
  diffGeom geom();
  void rebuildIfMoved();
  void fit();
  int context() const;
  int64_t step() const { return ExpansionLines > 0 ? ExpansionLines : diffDefaultExpansion; }
  void prepare();
  std::vector<diffGap> gaps(int64_t nOld, int64_t nNew) const;
  void setSide(int i, std::vector<lineSpan> hide, std::vector<block> blks);
  void buildSeparators(ui::Context& c, const vexa::editor::Theme& ct);
  // The view that shows the old text: the old editor's, or oldView in the unified layout.
  vexa::editor::view& oldSideView();
};

ui::Element DiffView(ui::Context& c, DiffState& d);

void DefaultSeparator(ui::Context& c, ui::Element& sep, DiffSeparator& s);
void DefaultHunkActions(ui::Context& c, ui::Element& bar, DiffHunkActions& a);
void DefaultGutterButton(ui::Context& c, ui::Element& btn, const DiffLineRange& r);

uint64_t annotationsKey(const std::vector<DiffAnnotation>& anns);
// Lays a line out now when wrapping is on and its rows are not known yet.
void wrapLineNow(view& v, int64_t line);

}  // namespace vexa::editor

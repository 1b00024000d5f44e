#pragma once

// The markdown view: a markdown source shown as toolkit elements, rebuilt every frame from an
// incrementally parsed document, cached spans per block, highlighting per code block, column
// widths per table and a streaming reveal. Hooks let a caller take over any block.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/embed.h"
#include "base/error.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/api.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/markdown/highlight.h"
#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/reveal.h"
#include "vexa/ui/markdown/spans.h"
#include "vexa/ui/markdown/theme.h"
#include "vexa/ui/svgicon.h"

namespace vexa::ui {
class engine;
struct node;
}

namespace vexa::ui::markdown {

// The embedded icons, under "copy.svg", "check.svg", "note.svg", "tip.svg", "important.svg",
// "warning.svg" and "caution.svg".
const base::embed::FS& iconFiles();
// An embedded icon; a text that does not parse stops the program.
const ui::SVG& icon(std::string_view name);

struct CodeBlockView;
struct viewState;
using CodeRenderer = std::function<void(ui::Context&, CodeBlockView*)>;
using ImageLoader = std::function<base::Result<std::shared_ptr<const ui::ImageSource>>(const std::string& url)>;

struct imageEntry {
  std::mutex mu;
  std::shared_ptr<const ui::ImageSource> src;
  std::optional<base::Error> err;
  bool done = false;
};

// The image loads of one options value, by URL. A copy starts empty, as a new value does.
class imageMap {
 public:
  imageMap() = default;
  imageMap(const imageMap&) {}
  imageMap& operator=(const imageMap&) {
    std::lock_guard lock(mu_);
    m_.clear();
    return *this;
  }
  // The entry of a URL, and whether this call made it.
  std::pair<std::shared_ptr<imageEntry>, bool> loadOrStore(const std::string& url);
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<imageEntry>> m_;
};

struct Options {
  const markdown::Theme* Theme = nullptr;  // partial; null: the default theme
  parser::Extensions Extensions = 0;       // 0: tables, task lists, strikethrough, autolinks, footnotes, math
  std::function<void(const std::string& dest)> OnLink;
  std::string Anchor;
  uint64_t AnchorVersion = 0;
  ImageLoader LoadImage;  // called once per URL, on a background task
  CodeRenderer CodeBlock;
  std::map<std::string, CodeRenderer> Code;  // by language exactly as written
  bool WrapCode = false;
  std::function<void(ui::Context&, const std::string& source)> Math;
  InlineMathFunc InlineMath;
  std::function<void(ui::Context&, const std::string& html)> HTML;
  std::function<bool(ui::Context&, parser::Document&, int block)> Block;  // true: rendered
  const markdown::Reveal* Reveal = nullptr;
  bool ShareSelection = false;
  // The note under a table cut to its first columns, given their count; none: the
  // framework's words.
  std::function<std::string(int shown)> ColumnsCut;
  imageMap images;
};

// What code renderers get; Body and CopyButton are the built-in parts.
struct CodeBlockView {
  std::string Language, Info;
  bool Open = false;
  int Index = 0;
  viewState* v = nullptr;

  std::string Code() const;
  ui::Element Body(ui::Context& c) const;
  ui::Element CopyButton(ui::Context& c) const;
};
ui::Element DefaultCodeBlock(ui::Context& c, CodeBlockView* b);

struct paraCache {
  int start = 0, end = 0;
  parser::Kind kind = parser::Root;
  uint32_t rev = 0;
  spanStyle base;
  bool ok = false;
  para p;
  // A sliced para: the column of its slices, the width they were measured at, and their
  // measured height per code point.
  uint64_t col = 0;
  float laidW = 0;
  double measuredH = 0, measuredRunes = 0;
  uint64_t used = 0;  // the frame that last asked for it
};

// Spans of this many blocks are kept whether they were asked for in the last frame or not.
inline constexpr size_t keptParas = 2048;

struct elemInfo {
  uint64_t id = 0;
  int block = 0;
  int line = -1;  // -1 rich text of a block; 0 an HTML or math block's text; 32k code chunk k
  int rune = 0;   // rich text: the element's first code point in the block's text
};

struct tableState {
  std::vector<float> widths;
  // What they were measured for.
  int end = -1;
  uint32_t rev = 0;
  float size = 0;
};
// Lists and tables of more items or rows than this lay out those in sight only.
inline constexpr int pagedChildren = 64;
// A table's column widths come from this many of its first rows.
inline constexpr int measuredRows = 1000;

// A piece of copied text: a selected part of an element the view built, or the whole text an
// element of a block out of sight would have.
struct copyPiece {
  elemInfo e;          // for a piece not laid out, id 0
  bool known = false;  // e describes the element
  std::string text;
  int start = 0, end = 0;  // code points of text
};

struct walkFrame;

// A top-level block's height from the frame that last laid it out; blocks out of sight are
// stood in for by boxes of this height.
struct blockHeight {
  uint64_t id = 0;  // the element built last frame, 0 when a stand-in was
  int start = -1, end = 0;
  uint32_t rev = 0;
  float h = 0;
  bool known = false;  // measured at the current width
  bool paged = false;  // a top-level block some of whose items, rows or lines were stood in for
};

// The children of a container laid out in sight only: where the next one starts (column
// coordinates) and the height of those stood in for since the last one laid out.
struct pageRun {
  double y = 0, gap = 0;
};

struct viewState {
  Options* o = nullptr;
  std::unique_ptr<parser::Document> doc;
  parser::Extensions ext = 0;
  ui::Theme uiTh;
  std::shared_ptr<const markdown::Theme> def;
  markdown::Theme th;
  std::unordered_map<int, paraCache> paras;  // by block
  uint64_t frames = 0;
  std::vector<elemInfo> elems;
  revealState reveal;
  std::map<int, codeState> codes;
  std::map<int, tableState> tables;
  int scrollTo = -1;
  std::string anchor;
  uint64_t anchorVersion = 0;
  std::map<std::string, int> notes;
  spanBuilder sb;
  fadeFunc fade;
  bool hasRouter = false;
  ui::Services services;
  std::vector<blockHeight> heights;
  float laidW = 0;
  double seenTop = 0, seenBottom = 0;  // the visible part of the column, column coordinates
  bool seenKnown = false;             // read from a layout
  float seenH = 1600;                 // the visible part's height when it was last seen
  // Positions in the column and heights of runs are summed in double: a float drifts by whole
  // screens over a million blocks.
  double nextTop = 0;                 // where the next top-level block starts
  double blockTop = 0;                // where the top-level block being built starts
  float colY = 0;                     // the column's top, window coordinates
  uint64_t selEnds[2] = {0, 0};       // the elements that hold this view's selection's ends
  double gap = 0;                     // the height of out-of-sight blocks not yet stood in for
  ui::Context* c = nullptr;  // this frame's
  ui::engine* eng = nullptr;
  uint64_t colID = 0;  // the column, the scope of the view's selection
  std::vector<int> keep;  // top-level blocks laid out out of sight: they hold the selection's ends
  // List items and table rows laid out this frame, by element; those of the last frame that
  // hold the selection's ends stay laid out out of sight.
  std::unordered_map<uint64_t, int> units;
  std::vector<int> keepUnits;
  int curTop = 0;      // the top-level block being built
  double unitTop = 0;  // where the item, row or block last laid out starts
  base::MonoTime now{};

  ui::Element build(ui::Context& c, ui::Element col, std::string_view src, Options* o, bool streaming);
  void refreshTheme(const ui::Theme& t);
  void forget();
  int headingNamed(std::string_view name);
  void numberNotes();
  int noteNumber(std::string_view label) const;
  para& paraOf(int i, const spanStyle& base);
  const paraCache* cachedPara(int i) const;
  ui::Element paragraph(int i, const spanStyle& base);
  ui::Element paraPart(int i, const para& p, size_t k);
  ui::Element slicedParagraph(int i, paraCache& slot);
  float sliceEstimate(const paraCache& slot, size_t k) const;
  ui::Element link(const parser::Inline& x, const std::vector<ui::Span>& spans);
  void mergeSlices(std::vector<copyPiece>& out, bool all);
  ui::Element noteRef(const parser::Inline& x, const std::vector<ui::Span>& spans);
  void walk(std::vector<walkFrame>& stack);
  void measure(ui::Element col);
  void standIn();
  float estimate(int i) const;
  blockHeight& heightOf(int i);
  double laidTop(uint64_t container, double guess) const;
  bool inSight(pageRun& r, float space, float h, bool wanted);
  void flush(pageRun& r);
  bool wantedUnit(int i) const;
  bool manyChildren(int i) const;
  ui::Element block(int i, bool tight, const spanStyle& base, int depth, std::vector<walkFrame>& stack);
  ui::Element defaultBlock(int i, bool tight, const spanStyle& base, int depth, std::vector<walkFrame>& stack);
  void fadeIn(ui::Element e, int i);
  void footnotes(const spanStyle& base);
  ui::Element list(int i, const spanStyle& base, int depth, std::vector<walkFrame>& stack);
  ui::Element marker(const parser::Block& list, const parser::Block& item, int n, int depth, float width);
  ui::Element codeBlock(int i);
  ui::Element table(int i, const spanStyle& base);
  ui::Element grid(int i, const spanStyle& base);
  std::vector<float> tableWidths(int i, const spanStyle& base);
  ui::Element images(int i);
  const ui::ImageSource* image(const std::string& url, std::shared_ptr<const ui::ImageSource>& keep);

  // Selection and copy.
  transfer::Data copyData(const std::vector<ui::SelectedText>& parts);
  std::string copyText(const std::vector<ui::SelectedText>& parts);
  std::string copyMarkdown(const std::vector<ui::SelectedText>& parts);
  const elemInfo* elemOf(uint64_t id) const;
  // The top-level block whose element holds the element id, or -1.
  int topOf(uint64_t id, const std::map<uint64_t, int>& tops) const;
  std::map<uint64_t, int> builtTops() const;
  // The selection as pieces in reading order, blocks out of sight read from the document.
  std::vector<copyPiece> copyPieces(const std::vector<ui::SelectedText>& parts);
  void modelPieces(int top, std::vector<copyPiece>& out, int from = -1, int to = -1);
  void pagedPieces(int top, const std::vector<const ui::SelectedText*>& shown, bool before, bool after,
                   std::vector<copyPiece>& out);
  std::string piecesText(const std::vector<copyPiece>& pieces);
  std::string separator(const elemInfo& a, const elemInfo& b) const;
  int srcAt(const elemInfo& e, int r, bool end);
  std::string openAt(int block, int p);
  std::string closeAt(int block, int p);
};

// The view of a finished text; build with streaming on reveals appended text gradually.
ui::Element View(ui::Context& c, std::string_view src, Options* o);
ui::Element build(ui::Context& c, std::string_view src, Options* o, bool streaming);
// The view state behind a view's column, or null.
viewState* stateOf(ui::Element column);

// The anchor name of a heading text.
std::string Slug(std::string_view text);
// Whether a link may open its address: http, https and mailto; relative ones with a router.
bool linkAllowed(std::string_view dest, bool router);
// A table shows at most this many of its columns, with a note that it has more.
inline constexpr size_t maxTableColumns = 100;
// A paragraph of more pictures than this shows them as text.
inline constexpr int maxPictures = 256;
// Whether the inlines are images only, with line breaks and white space between them, and
// few enough to show as a row of pictures.
bool imagesOnly(const std::vector<parser::Inline>& in);
// The clipboard data of a markdown text alone.
transfer::Data markdownData(const std::string& md);

}  // namespace vexa::ui::markdown

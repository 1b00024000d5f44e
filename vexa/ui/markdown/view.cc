/*
 * Lays a markdown text out as toolkit elements each frame, building the blocks near the visible
 * part and standing in for the rest with empty boxes. viewState::build settles theme, revealed
 * text, anchor and selection; then measure() reads the last frame's layout and walk() goes through
 * the blocks with a stack of its own. Heights, element ids and cached paras carry over between
 * frames, so the order matters: document and theme first, then measure, then walk. A wish to
 * scroll waits in scrollTo until the walk builds that block.
 */
#include "vexa/ui/markdown/view.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <thread>

#include "base/utf8.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/access.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/state.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui::markdown {

namespace md = parser;

// Containers nested deeper than this are laid out at this level: the engine lays out and
// paints its tree by recursion, and a few kilobytes of ">" would nest it as deep as they are
// long. No text needs more levels to be read.
inline constexpr int maxDepth = 32;
// Top-level blocks this far outside the visible part are laid out anyway, so that a short
// scroll finds them built.
inline constexpr float lookAhead = 250;
// The visible height assumed before the column has been laid out once.
inline constexpr float firstSight = 1600;

// One open container of the walk: its children run from next to before end, and their elements go
// into the node `into`. The kind decides how children are read: Blocks as plain blocks, Items as
// list rows with a marker, Notes as a search for footnote definitions.
struct walkFrame {
  enum Kind : uint8_t { Blocks, Items, Notes } kind = Blocks;
  int parent = 0, next = 0, end = 0;
  bool tight = false;
  spanStyle base;
  ui::node* into = nullptr;
  int depth = 0;
  // Whether a block was already met here, so that the first one gets no space above.
  bool any = false;
  // The level, 1 to 6, of the heading just before, or 0 when the last block was none.
  int prevHeading = 0;
  // Items of a list.
  int number = 0, item = 0, listDepth = 0;
  float width = 0;
  bool flat = false;  // too deep: the items' blocks go straight into the container
  bool paged = false;  // a long list: items out of sight are stood in for
  pageRun run;
};

// Parses an icon at its first use and returns a reference into the map. The reference stays good
// because std::map does not move its nodes and nothing is erased. The lock is held through reading
// and parsing, so two threads cannot make the same icon twice.
const ui::SVG& icon(std::string_view name) {
  static std::mutex mu;
  static std::map<std::string, ui::SVG, std::less<>> made;
  std::lock_guard lock(mu);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  auto text = iconFiles().Read(std::string(name));
  if (!text) fail("markdown: no icon " + std::string(name));
  return made.emplace(std::string(name), ui::MustParseSVG(*text)).first->second;
}

// The bool is true just for the call that made the entry. Later calls for the same address share
// that entry and get false.
std::pair<std::shared_ptr<imageEntry>, bool> imageMap::loadOrStore(const std::string& url) {
  std::lock_guard lock(mu_);
  auto [it, made] = m_.try_emplace(url);
  if (made) it->second = std::make_shared<imageEntry>();
  return {it->second, made};
}

size_t imageMap::size() const {
  std::lock_guard lock(mu_);
  return m_.size();
}

namespace {

// Decides whether the derived default theme can be kept. A UI field that DefaultTheme starts to
// read must be listed here, or a change of that field alone would leave the old default in use.
bool sameUI(const ui::Theme& a, const ui::Theme& b) {
  return a.Dark == b.Dark && a.Background == b.Background && a.Surface == b.Surface &&
         a.SurfaceHover == b.SurfaceHover && a.SurfacePressed == b.SurfacePressed && a.Border == b.Border &&
         a.Text == b.Text && a.TextMuted == b.TextMuted && a.Accent == b.Accent && a.AccentHover == b.AccentHover &&
         a.AccentPressed == b.AccentPressed && a.AccentText == b.AccentText && a.Danger == b.Danger &&
         a.Warning == b.Warning && a.Success == b.Success && a.Selection == b.Selection && a.Focus == b.Focus &&
         a.Inverse == b.Inverse && a.InverseText == b.InverseText && a.Scrollbar == b.Scrollbar &&
         a.ScrollbarWidth == b.ScrollbarWidth && a.Radius == b.Radius && a.Spacing == b.Spacing &&
         a.FontSize == b.FontSize && a.Font == b.Font;
}

void marginTop(ui::Element e, float v) {
  if (ui::node* n = e.resolve()) n->ls.margin[0] = v;
}

std::string trimNewlines(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

char32_t lowerRune(char32_t r) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))); }

// Builds a new text rather than changing bytes in place, since a lower-case letter may take a
// different number of bytes.
std::string lowerText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    base::utf8::Append(out, lowerRune(d.rune));
    i += d.size;
  }
  return out;
}

// One object shared by the views that are built without options; being static, it outlives the
// pointer each view keeps to it.
Options& defaultOptions() {
  static Options o;
  return o;
}

}  // namespace

// Turns a heading into the name that anchors use: trimmed, lower case, each space a hyphen, other
// characters dropped unless letters, digits, hyphens or underscores. " Hello, World 2! " gives
// "hello-world-2", and "a  b" with two spaces gives "a--b". Text of white space alone gives an
// empty name.
std::string Slug(std::string_view text) {
  std::string_view ws = " \t\n\r\f\v";
  size_t a = text.find_first_not_of(ws);
  if (a == std::string_view::npos) return "";
  text = text.substr(a, text.find_last_not_of(ws) - a + 1);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto d = base::utf8::Decode(text.substr(i));
    i += d.size;
    char32_t r = lowerRune(d.rune);
    if (r == ' ') out += '-';
    else if (r == '-' || r == '_') out += static_cast<char>(r);
    else if (u_isalpha(static_cast<UChar32>(r)) || u_isdigit(static_cast<UChar32>(r))) base::utf8::Append(out, r);
  }
  return out;
}

// Decides whether a link gets a destination. The first of : / ? # tells whether dest has a scheme:
// "a:b" has one and is left to SafeToOpen, while "a/b:c" meets the slash first and counts as a
// path, which needs a router to lead anywhere.
bool linkAllowed(std::string_view dest, bool router) {
  // A leading // names a host without naming a scheme, so the test below would take it for a path.
  if (dest.find('\\') != std::string_view::npos || dest.find('\0') != std::string_view::npos || dest.starts_with("//")) {
    return false;
  }
  size_t p = dest.find_first_of(":/?#");
  if (p != std::string_view::npos && dest[p] == ':') return ui::SafeToOpen(dest);
  return router;
}

// Whether a paragraph holds images and nothing else but blanks and breaks. Following Next steps
// over an image's own children, its alternative text, which would otherwise count as text; the max
// makes each step go forward. No images at all, or more than maxPictures, gives false.
bool imagesOnly(const std::vector<md::Inline>& in) {
  int images = 0;
  for (size_t k = 0; k < in.size(); k = std::max(static_cast<size_t>(in[k].Next), k + 1)) {
    const md::Inline& x = in[k];
    switch (x.Kind) {
      case md::InlineImage:
        if (++images > maxPictures) return false;
        break;
      case md::InlineSoftBreak:
      case md::InlineLineBreak: break;
      case md::InlineText:
        if (x.Text.find_first_not_of(" \t\n\r") != std::string::npos) return false;
        break;
      default: return false;
    }
  }
  return images > 0;
}

ui::Element View(ui::Context& c, std::string_view src, Options* o) { return build(c, src, o, false); }

ui::Element build(ui::Context& c, std::string_view src, Options* o, bool streaming) {
  ui::Element col = ui::Column(c);
  viewState* v = stateOf(col);
  if (v == nullptr) return col;
  return v->build(c, col, src, o != nullptr ? o : &defaultOptions(), streaming);
}

viewState* stateOf(ui::Element column) {
  return ui::Local<viewState>(column, ui::ElementKey("vexa.markdown"), [] {
    viewState s;
    // -1 means that no block waits to be scrolled to.
    s.scrollTo = -1;
    return s;
  });
}

ui::Element viewState::build(ui::Context& ctx, ui::Element col, std::string_view src, Options* opts, bool streaming) {
  c = &ctx;
  o = opts;
  now = ctx.Now();
  services = ctx.Services();
  engine* rt = ctx.runtime();
  hasRouter = rt != nullptr && ui::currentRouter(rt->c) != nullptr;
  md::Extensions want = o->Extensions != 0 ? o->Extensions : 63;
  if (!doc || want != ext) {
    doc = std::make_unique<md::Document>(want);
    ext = want;
    // The cached paras were built from the old document's inlines, so they go with it.
    paras.clear();
  }
  const ui::Theme* t = ctx.Theme();
  refreshTheme(t != nullptr ? *t : ui::LightTheme());
  auto [shown, more] = reveal.step(now, src, streaming, o->Reveal);
  // The document stays in streaming mode after the source is complete for as long as the reveal
  // lags behind, because the part shown so far can still stop in the middle of a construct.
  if ((streaming || more) != doc->Streaming()) doc->SetStreaming(streaming || more);
  bool changed = false;
  const std::string& cur = doc->Source();
  // Text that merely grows keeps the caches: "ab" to "abc" does, while "ab" to "ax" or to "a"
  // drops them. A source shorter than the current text compares unequal too, since substr clips.
  if (static_cast<size_t>(shown) < cur.size() || src.substr(0, cur.size()) != cur) {
    forget();
    changed = true;
  }
  std::string_view part = src.substr(0, static_cast<size_t>(shown));
  if (part != doc->Source()) {
    doc->Set(part);
    changed = true;
  }
  // Looked up when the text, the anchor or its version changes and not on other frames, which
  // would pull the view back to the heading. Raising AnchorVersion asks for the same anchor again.
  // While text streams in, each change searches once more, so a heading that arrives late is still
  // found.
  if (!o->Anchor.empty() && (changed || o->Anchor != anchor || o->AnchorVersion != anchorVersion)) {
    std::string_view name = o->Anchor;
    if (name.starts_with('#')) name.remove_prefix(1);
    scrollTo = headingNamed(name);
  }
  anchor = o->Anchor;
  anchorVersion = o->AnchorVersion;
  fade = reveal.fadeAt(now, ctx.Preferences().ReduceMotion, o->Reveal);

  col.FontSize(th.FontSize).LineHeight(th.LineHeight).TextColor(th.Text);
  if (!th.Font.empty()) col.Font(th.Font);
  if (!o->ShareSelection) {
    col.Selectable();
    col.CopyData([this](const std::vector<ui::SelectedText>& parts) { return copyData(parts); });
    std::string label = l10n::Messages{ctx.Locale()}.CopyAsMarkdown();
    // The menu item and the shortcut both set this flag, and the clipboard is written once after
    // both have been read.
    bool asMarkdown = false;
    ui::ContextMenu(col, [&](ui::Menu& m) {
      m.EditItems();
      if (m.Item(label).Chosen()) asMarkdown = true;
    });
    if (col.Shortcut(ui::ModCmd | ui::ModShift, ui::KeyLetter('c'))) asMarkdown = true;
    if (asMarkdown) services.WriteClipboardData(markdownData(copyMarkdown(col.SelectedTexts())));
  }

  eng = rt;
  colID = col.ID();
  // The top-level blocks that hold the selection's ends stay laid out when they scroll out of
  // sight, so that the selection survives.
  keep.clear();
  selEnds[0] = selEnds[1] = 0;
  if (rt != nullptr) {
    const ui::textSelection& s = ui::textPartsOf(*rt).selection;
    if (s.scope == colID) {
      selEnds[0] = s.anchor.id;
      selEnds[1] = s.caret.id;
      // The heights still hold the ids of the last frame here; walk() overwrites them further
      // down.
      const auto tops = builtTops();
      for (uint64_t id : {s.anchor.id, s.caret.id}) {
        if (int t = topOf(id, tops); t >= 0) keep.push_back(t);
      }
    }
  }
  // The items and rows of the last frame that hold them.
  keepUnits.clear();
  if (rt != nullptr && !units.empty()) {
    for (uint64_t id : selEnds) {
      // Climbs from each end of the selection to the root, so an item within an item keeps both.
      // This has to happen before units is cleared for the new frame.
      for (const state* st = id != 0 ? rt->stateOf(id) : nullptr; st != nullptr;
           st = st->parent != 0 ? rt->stateOf(st->parent) : nullptr) {
        if (auto it = units.find(st->id); it != units.end()) keepUnits.push_back(it->second);
      }
    }
  }
  units.clear();
  if (heights.size() < static_cast<size_t>(doc->Len())) heights.resize(static_cast<size_t>(doc->Len()));
  elems.clear();
  // The paras built during the walk ask for note numbers, so these must be ready first.
  numberNotes();
  // Raised before the walk: paraOf() stamps what it uses with this number, and the clean-up at the
  // end drops paras with an older stamp.
  frames++;
  measure(col);
  sb.d = doc.get();
  sb.th = &th;
  if (rt != nullptr) {
    // New elements go under rt->c.parent, which the walk moves from container to container. It is
    // put back at the end so that the caller's next element does not land inside the column.
    ui::node* saved = rt->c.parent;
    std::vector<walkFrame> stack;
    walkFrame root;
    root.parent = 0;
    root.next = 1;
    root.end = std::min(doc->Block(0).Next, doc->Len());
    if (root.end <= 0) root.end = doc->Len();
    root.into = col.resolve();
    stack.push_back(root);
    walk(stack);
    rt->c.parent = col.resolve();
    // Long lists inside the notes then mark entry 0 as paged and not the last top-level block that
    // was built.
    curTop = 0;
    footnotes(spanStyle{});
    rt->c.parent = saved;
  }
  // The spans of blocks out of sight are made again when they come back: a long document
  // scrolled through keeps those of the last frame only.
  if (paras.size() > keptParas) std::erase_if(paras, [&](const auto& kv) { return kv.second.used != frames; });
  if (more || reveal.fading()) ctx.AnimationFrame();
  return col;
}

const paraCache* viewState::cachedPara(int i) const {
  auto it = paras.find(i);
  return it == paras.end() ? nullptr : &it->second;
}

// Finds the visible part of the column in its own coordinates, from the layout of the last frame.
// A column at y = 100 seen through a view that starts at 400 and is 600 high gives seenTop 300 and
// seenBottom 900. Before the first layout there is nothing to go by, so the first firstSight
// points count as visible.
void viewState::measure(ui::Element col) {
  engine* rt = c->runtime();
  nextTop = 0;
  gap = 0;
  state* cs = rt != nullptr ? rt->stateOf(col.ID()) : nullptr;
  if (cs == nullptr || cs->w <= 0) {
    seenKnown = false;
    seenTop = 0;
    seenBottom = firstSight;
    return;
  }
  if (cs->w != laidW) {
    // Another width: every remembered height is a guess until laid out again.
    laidW = cs->w;
    // The heights themselves stay as the best guess; clearing known makes walk() look further up
    // for blocks to measure again.
    for (auto& hb : heights) hb.known = false;
  }
  colY = cs->y;
  const double wasTop = seenTop, wasBottom = seenBottom;
  seenTop = cs->vy - cs->y;
  seenBottom = seenTop + cs->vh;
  if (cs->vh > 0) {
    // Remembered for the branch below, where the visible height is zero and gives nothing to work
    // with.
    seenH = cs->vh;
  } else if (cs->h > 0 && cs->vy >= cs->y + cs->h) {
    // Scrolled past the end, as when blocks at the end turn out shorter than their estimates:
    // the end is what comes into sight.
    seenBottom = cs->h;
    seenTop = std::max(0.0f, cs->h - seenH);
  } else {
    // With lookAhead added, blocks that start in the first 249 points are still built.
    seenTop = seenBottom = -1;  // nothing of the column shows
  }
  // What is laid out follows the last frame's layout: after a scroll, one more frame lays out
  // what came into sight.
  if (seenKnown && (std::abs(seenTop - wasTop) > 1 || std::abs(seenBottom - wasBottom) > 1)) c->AnimationFrame();
  seenKnown = true;
  for (auto& hb : heights) {
    // An id of 0 marks a block that had no element in the last frame; it keeps the height it had.
    if (hb.id == 0) continue;
    if (state* s = rt->stateOf(hb.id); s != nullptr) {
      hb.h = s->h;
      hb.known = true;
    }
  }
}

// Returns the remembered height of block i, emptied when the block's range or revision has
// changed, so a caller never reads the height of another text at the same index. The reference
// points into a vector and does not survive a call that makes it grow.
blockHeight& viewState::heightOf(int i) {
  const md::Block& b = doc->Block(i);
  if (heights.size() <= static_cast<size_t>(i)) heights.resize(static_cast<size_t>(i) + 1);
  blockHeight& hb = heights[static_cast<size_t>(i)];
  if (hb.start != b.Start || hb.end != b.End || hb.rev != b.Revision()) {
    hb = blockHeight{};
    hb.start = b.Start;
    hb.end = b.End;
    hb.rev = b.Revision();
  }
  return hb;
}

// Where a container built last frame starts, in column coordinates; the guess when it was not.
double viewState::laidTop(uint64_t container, double guess) const {
  if (container == 0 || eng == nullptr) return guess;
  const state* s = eng->stateOf(container);
  return s != nullptr && s->h > 0 ? s->y - colY : guess;
}

// Whether the next child of a paged container, space below the one before, is laid out; one
// that is not adds to the run's stand-in.
bool viewState::inSight(pageRun& r, float space, float h, bool wanted) {
  // r.y moves on whether or not the child is built, so the next one is placed right. With r.y =
  // 1000, space 10 and h 40, the child's top is 1010, r.y becomes 1050, and a child out of sight
  // adds 50 to the gap.
  const double top = r.y + space;
  r.y = top + h;
  if (wanted || (top <= seenBottom + lookAhead && top + h >= seenTop - lookAhead)) {
    flush(r);
    return true;
  }
  r.gap += space + h;
  if (static_cast<size_t>(curTop) < heights.size()) heights[static_cast<size_t>(curTop)].paged = true;
  return false;
}

void viewState::flush(pageRun& r) {
  // Shrink(0) keeps the box at its full height when the container is short of room.
  if (r.gap > 0) ui::Box(*c).Height(static_cast<float>(r.gap)).FillWidth().Shrink(0);
  r.gap = 0;
}

// Stops counting as soon as the limit is passed, so a very long list costs no more than a
// moderately long one.
bool viewState::manyChildren(int i) const {
  int n = 0;
  for (int k : doc->Children(i)) {
    (void)k;
    if (++n > pagedChildren) return true;
  }
  return false;
}

bool viewState::wantedUnit(int i) const {
  // Next lies past all blocks nested in i, so a scroll to a heading inside an item makes that item
  // wanted.
  const int end = std::max(doc->Block(i).Next, i + 1);
  if (scrollTo >= i && scrollTo < end) return true;
  return std::find(keepUnits.begin(), keepUnits.end(), i) != keepUnits.end();
}

void viewState::standIn() {
  if (gap <= 0) return;
  ui::Box(*c).Height(static_cast<float>(gap)).FillWidth().Shrink(0);
  gap = 0;
}

// Guesses a height from the line feeds in the source; wrapping is not considered. A paragraph
// "aa\nbb\n" counts two lines, the last line feed being trimmed, and at 14 pt with a line height
// of 1.5 gives 2 * 21 = 42. The result is at least 1, because callers read a height of 0 as not
// known.
float viewState::estimate(int i) const {
  const md::Block& b = doc->Block(i);
  const std::string& s = doc->Source();
  int lines = 1;
  const auto from = static_cast<size_t>(std::max(b.Start, 0));
  auto to = std::min(static_cast<size_t>(std::max(b.End, b.Start)), s.size());
  // Line ends after the text start no line: an estimate too high leaves the end of a long
  // text, once measured, short of where End went.
  while (to > from && (s[to - 1] == '\n' || s[to - 1] == '\r')) to--;
  for (size_t k = from; k < to; k++) lines += s[k] == '\n' ? 1 : 0;
  float per = b.Kind == md::CodeBlock ? th.em(th.CodeSize) * (th.CodeLineHeight > 0 ? th.CodeLineHeight : th.LineHeight)
                                      : th.em(th.LineHeight);
  return std::max(1.0f, static_cast<float>(lines) * per);
}

void viewState::refreshTheme(const ui::Theme& t) {
  // The default is made anew just when the UI theme changes. Theme equality compares CodeColors by
  // pointer, so a fresh default each frame would differ from th each time and throw the caches
  // below away.
  if (!def || !sameUI(t, uiTh)) {
    uiTh = t;
    def = std::make_shared<const markdown::Theme>(DefaultTheme(t));
  }
  markdown::Theme r = resolve(o->Theme, *def);
  if (!(r == th)) {
    th = std::move(r);
    // Sizes may differ under the new theme: heights stay as guesses, paras are rebuilt at their
    // next use and code blocks lose their chunks.
    for (auto& hb : heights) hb.known = false;
    for (auto& [at, p] : paras) p.ok = false;
    for (auto& [at, cs] : codes) dropChunks(cs);
  }
  sb.d = doc.get();
  sb.th = &th;
}

// Drops what was cached for a text that is no longer a beginning of the new one. The heights can
// stay, since heightOf() empties entries that no longer match.
void viewState::forget() {
  paras.clear();
  codes.clear();
  tables.clear();
}

// Returns the first heading whose slug equals the name, nested ones included, or -1. The name is
// put in lower case but not made a slug: "My-Part" finds the heading "My Part", the name "My Part"
// does not.
int viewState::headingNamed(std::string_view name) {
  std::string want = lowerText(name);
  for (int i = 1; i < doc->Len(); i++) {
    if (doc->Block(i).Kind != md::Heading) continue;
    if (Slug(md::PlainText(doc->Inlines(i))) == want) return i;
  }
  return -1;
}

// Numbers the notes in the order of their definitions. A label defined twice keeps its first
// number and uses up no second one: definitions a, b, a, c give 1, 2 and 3. Labels are normalised
// here and in noteNumber(), so both sides agree.
void viewState::numberNotes() {
  notes.clear();
  int n = 0;
  for (int i = 1; i < doc->Len(); i++) {
    const md::Block& b = doc->Block(i);
    if (b.Kind != md::FootnoteDefinition) continue;
    auto [it, made] = notes.try_emplace(md::NormalizeLabel(b.Label()), 0);
    if (made) it->second = ++n;
  }
}

int viewState::noteNumber(std::string_view label) const {
  auto it = notes.find(md::NormalizeLabel(label));
  return it == notes.end() ? 0 : it->second;
}

para& viewState::paraOf(int i, const spanStyle& base) {
  doc->Inlines(i);
  const md::Block& b = doc->Block(i);
  // Text is revealed from the front, so the last byte is the newest; while it has not reached full
  // opacity the para is still fading. The max covers an empty block.
  bool fadingNow = fade && fade(std::max(b.End - 1, b.Start)) < 1;
  paraCache& s = paras[i];
  s.used = frames;
  bool hit = s.ok && s.start == b.Start && s.end == b.End && s.kind == b.Kind && s.rev == b.Revision() && s.base == base;
  // Opacity is part of the spans, so a fading para is built anew each frame, and once more after
  // the fade ends because the cached one is still marked as fading. A healed block is never served
  // from the cache.
  if (!hit || s.p.fading || fadingNow || b.Healed()) {
    s.start = b.Start;
    s.end = b.End;
    s.kind = b.Kind;
    s.rev = b.Revision();
    s.base = base;
    s.ok = true;
    // The measured heights belonged to the old text and would spoil the estimates for the new
    // slices.
    s.measuredH = s.measuredRunes = 0;
    sb.d = doc.get();
    sb.th = &th;
    sb.block = i;
    sb.fade = fade;
    sb.notes = [this](std::string_view label) { return noteNumber(label); };
    sb.math = o->InlineMath;
    sb.build(s.p, base);
  }
  return s.p;
}

ui::Element viewState::paragraph(int i, const spanStyle& base) {
  para& p = paraOf(i, base);
  if (!p.slices.empty()) return slicedParagraph(i, paras[i]);
  ui::Element e = paraPart(i, p, 0);
  elems.push_back({e.ID(), i, -1, 0});
  return e;
}

// Slice k of the para (the whole text when it has no slices) as one rich-text element.
ui::Element viewState::paraPart(int i, const para& p, size_t k) {
  const auto& in = doc->Inlines(i);
  const std::pair<size_t, size_t> bytes = p.sliceBytes(k);
  const size_t from = bytes.first, to = bytes.second;
  const size_t first = p.slices.empty() ? 0 : p.slices[k].piece;
  const int runeFrom = p.slices.empty() ? 0 : p.slices[k].rune;
  const int runeTo = k + 1 < p.slices.size() ? p.slices[k + 1].rune : p.runes;
  // A link value of -5 stands for the footnote reference at inline -2 + 5 = 3. An index outside
  // the inlines falls back to plain text.
  auto child = [&](const piece& pc, const std::vector<ui::Span>& spans) {
    if (pc.link == -1) c->RichText(spans);
    else if (pc.link >= 0 && static_cast<size_t>(pc.link) < in.size()) link(in[static_cast<size_t>(pc.link)], spans);
    else if (pc.link <= -2 && static_cast<size_t>(-2 - pc.link) < in.size()) noteRef(in[static_cast<size_t>(-2 - pc.link)], spans);
    else c->RichText(spans);
  };
  ui::Element e;
  size_t end = first;
  while (end < p.pieces.size() && p.startOf(p.pieces[end]) < to) end++;
  if (first >= end) {
    // An empty text still needs an element, as callers take its id.
    e = ui::Text(*c, "");
  } else {
    size_t rest = first;
    // A plain first piece becomes the element itself and the other pieces its children, so a para
    // without links takes a single element. When a link comes first, an empty rich text serves as
    // the parent.
    if (p.pieces[first].link == -1) {
      e = c->RichText(p.spansOf(p.pieces[first], from, to));
      rest = first + 1;
    } else {
      e = c->RichText({});
    }
    if (rest < end) {
      e.Children([&] {
        for (size_t j = rest; j < end; j++) {
          std::vector<ui::Span> spans = p.spansOf(p.pieces[j], from, to);
          if (!spans.empty()) child(p.pieces[j], spans);
        }
      });
    }
  }
  std::vector<mathObject> objs;
  // Copied, because the drawing happens after this method returns and the para may have been
  // rebuilt by then.
  for (const mathObject& m : p.objects) {
    if (m.rune >= runeFrom && m.rune < runeTo) objs.push_back(m);
  }
  if (!objs.empty()) {
    e.DrawObjects([objs, runeFrom](ui::Painter& painter, int at, ui::Rect r) {
      // `at` counts from the first code point of this element, while objects count from the start
      // of the para, so the slice's offset is added. The binary search relies on the objects being
      // in text order.
      auto it = std::lower_bound(objs.begin(), objs.end(), at + runeFrom,
                                 [](const mathObject& m, int v) { return m.rune < v; });
      if (it != objs.end() && it->rune == at + runeFrom && it->draw) it->draw(painter, r);
    });
  }
  return e;
}

float viewState::sliceEstimate(const paraCache& slot, size_t k) const {
  const para& p = slot.p;
  const int n = (k + 1 < p.slices.size() ? p.slices[k + 1].rune : p.runes) - p.slices[k].rune;
  // Once a slice has been measured, the average height per code point is used: 400 points for 2000
  // code points make 300 for a slice of 1500.
  if (slot.measuredRunes > 0) return std::max(1.0f, static_cast<float>(slot.measuredH / slot.measuredRunes * n));
  // Before that, a character is taken as 0.55 em wide. At 14 pt and a width of 600 about 78 fit on
  // a line, so 2048 code points make 27 lines of 21 points, or 567.
  const float perLine = std::max(8.0f, (laidW > 0 ? laidW : 600.0f) / (0.55f * th.FontSize));
  return std::ceil(static_cast<float>(n) / perLine) * th.em(th.LineHeight);
}

// A long para as a column of its slices: those in sight (or holding an end of the selection)
// are laid out, the others stood in for by boxes of their remembered or estimated heights.
ui::Element viewState::slicedParagraph(int i, paraCache& slot) {
  para& p = slot.p;
  engine* rt = c->runtime();
  // Heights measured at another width must not be mixed into the average, so the totals start
  // again with the slices.
  if (slot.laidW != laidW) {
    slot.laidW = laidW;
    slot.measuredH = slot.measuredRunes = 0;
    for (slice& sl : p.slices) sl.known = false;
  }
  // blockTop is the top of the whole top-level block. A para deeper inside starts lower, so its
  // own place from the last frame is preferred once there is one.
  double top = blockTop;
  if (slot.col != 0 && rt != nullptr) {
    if (const state* s = rt->stateOf(slot.col); s != nullptr && s->h > 0) top = s->y - colY;
  }
  ui::Element col = ui::Column(*c).FillWidth();
  col.Children([&] {
    double y = 0, gap = 0;
    for (size_t k = 0; k < p.slices.size(); k++) {
      slice& sl = p.slices[k];
      if (sl.id != 0 && rt != nullptr) {
        if (const state* s = rt->stateOf(sl.id); s != nullptr && s->h > 0) {
          const int n = (k + 1 < p.slices.size() ? p.slices[k + 1].rune : p.runes) - sl.rune;
          // Each slice enters the totals once per width; without this test one that stays in sight
          // would be added again every frame.
          if (!sl.known) {
            slot.measuredH += s->h;
            slot.measuredRunes += n;
          }
          sl.h = s->h;
          sl.known = true;
        }
      }
      const float h = sl.known ? sl.h : sliceEstimate(slot, k);
      const double at = top + y;
      y += h;
      const bool seen = at <= seenBottom + lookAhead && at + h >= seenTop - lookAhead;
      const bool kept = sl.id != 0 && (sl.id == selEnds[0] || sl.id == selEnds[1]);
      if (!seen && !kept) {
        sl.id = 0;
        gap += h;
        continue;
      }
      if (gap > 0) ui::Box(*c).Height(static_cast<float>(gap)).FillWidth().Shrink(0);
      gap = 0;
      c->Key(static_cast<int>(k));
      ui::Element e = paraPart(i, p, k);
      sl.id = e.ID();
      elems.push_back({e.ID(), i, -1, sl.rune});
    }
    if (gap > 0) ui::Box(*c).Height(static_cast<float>(gap)).FillWidth().Shrink(0);
  });
  slot.col = col.ID();
  return col;
}

ui::Element viewState::link(const md::Inline& x, const std::vector<ui::Span>& spans) {
  ui::Element e;
  // The order matters: a pending link has no final destination yet, and a caller's OnLink takes
  // the rest, in-document links included, before the built-in handling sees them.
  if (x.Pending) {
    e = ui::Link(*c, "", "");
  } else if (o->OnLink) {
    e = ui::Link(*c, "", "");
    // The destination is copied into the handler because the document can change before the click.
    e.OnClick([fn = o->OnLink, dest = x.Dest] { fn(dest); });
  } else if (x.Dest.starts_with('#')) {
    e = ui::Link(*c, "", "");
    // The click just records the target; the next frame's walk does the scrolling.
    e.OnClick([this, name = x.Dest.substr(1)] { scrollTo = headingNamed(name); });
  } else {
    // A refused destination becomes empty, so the text keeps its link look but leads nowhere.
    e = ui::Link(*c, "", linkAllowed(x.Dest, hasRouter) ? x.Dest : "");
  }
  e.TextColor(th.Link);
  e.Children([&] { c->RichText(spans); });
  std::string tip = x.Title;
  // Without a title the tooltip tells where the link goes. An automatic link is left out, since
  // its text already says so.
  if (tip.empty() && !x.Auto && !x.Pending && !x.Dest.empty() && !x.Dest.starts_with('#')) tip = x.Dest;
  if (!tip.empty()) ui::Tooltip(e, tip);
  return e;
}

ui::Element viewState::noteRef(const md::Inline& x, const std::vector<ui::Span>& spans) {
  ui::Element e = ui::Link(*c, "", "");
  e.TextColor(th.Link);
  e.OnClick([this, label = x.Text] {
    // Looked up by label at the click rather than by a stored index, which could have shifted as
    // the text changed.
    auto [at, ok] = doc->Footnote(label);
    if (ok) scrollTo = at;
  });
  e.Children([&] { c->RichText(spans); });
  return e;
}

// Fades a block as a whole. Paragraphs and headings carry the fade in their spans, and lists in
// their markers and inner blocks, so opacity here would apply it twice.
void viewState::fadeIn(ui::Element e, int i) {
  if (!fade) return;
  md::Kind k = doc->Block(i).Kind;
  if (k == md::Paragraph || k == md::Heading || k == md::List) return;
  float a = fade(doc->Block(i).Start);
  if (a < 1) e.Opacity(a);
}

// Goes through the blocks depth first without recursion. A container pushes a frame, whose
// children are finished before the parent goes on with its next child; for that, next is moved
// past a child before the child is built.
void viewState::walk(std::vector<walkFrame>& stack) {
  engine* rt = c->runtime();
  while (!stack.empty()) {
    walkFrame& f = stack.back();
    if (f.next >= f.end || f.next >= doc->Len()) {
      // Blocks below the last one built still need their box, or the column would end early and
      // the scroll range would shrink.
      if (stack.size() == 1 && f.kind == walkFrame::Blocks && f.parent == 0) {
        rt->c.parent = f.into;
        standIn();
      }
      if (f.kind == walkFrame::Items && f.run.gap > 0) {
        rt->c.parent = f.into;
        flush(f.run);
      }
      stack.pop_back();
      continue;
    }
    int i = f.next;
    const md::Block& b = doc->Block(i);
    // Notes go index by index, because definitions may sit inside other blocks; the other kinds
    // jump over a child's whole subtree.
    f.next = f.kind == walkFrame::Notes ? i + 1 : std::max(b.Next, i + 1);
    rt->c.parent = f.into;
    if (f.kind == walkFrame::Blocks) {
      // Shown at the end by footnotes(), not where it stands.
      if (b.Kind == md::FootnoteDefinition) continue;
      int level = std::clamp(b.Level, 1, 6);
      float space = 0;
      if (f.any) {
        // A heading before replaces the usual space with its Bottom, and a heading below raises it
        // to at least its Top. With the default theme at 14 pt, a paragraph after a heading gets
        // 0.55 * 14 = 7.7 points and a heading after a heading 1.4 * 14 = 19.6.
        space = th.em(f.tight ? th.ItemSpacing : th.BlockSpacing);
        if (f.prevHeading > 0) space = th.em(th.Headings[static_cast<size_t>(f.prevHeading - 1)].Bottom);
        if (b.Kind == md::Heading) space = std::max(space, th.em(th.Headings[static_cast<size_t>(level - 1)].Top));
      }
      f.any = true;
      f.prevHeading = b.Kind == md::Heading ? level : 0;
      // Copied out of f, which is a reference into the stack and dangles once block() pushes a
      // frame.
      bool tight = f.tight;
      spanStyle base = f.base;
      int depth = f.depth;
      blockHeight* hb = nullptr;
      if (f.parent == 0 && f.kind == walkFrame::Blocks && depth == 0) {
        hb = &heightOf(i);
        const double top = nextTop + space;
        float h = hb->h > 0 ? hb->h : estimate(i);
        // Blocks just above the visible part are laid out to learn their heights; those further
        // up keep their estimates until scrolled to.
        const double above = seenTop - lookAhead - (hb->known ? 0 : firstSight);
        bool seen = top <= seenBottom + lookAhead && top + h >= above;
        // A block is laid out out of sight when it holds the block to scroll to (a heading in a
        // quote or a list too) or an end of the selection.
        const bool wanted = (scrollTo >= i && scrollTo < std::max(b.Next, i + 1)) ||
                            std::find(keep.begin(), keep.end(), i) != keep.end();
        if (!seen && !wanted) {
          // Out of sight: one box of the remembered heights stands in for a run of blocks.
          hb->id = 0;
          // Kept even when it is a guess, so that the block takes the same room in the next frame.
          hb->h = h;
          gap += space + h;
          nextTop = top + h;
          continue;
        }
        nextTop = top + h;
        blockTop = unitTop = top;
        curTop = i;
        hb->paged = false;
        standIn();
        // Keyed by index: a run of stand-ins before it must not change its identity.
        c->Key(i);
      }
      ui::Element e = block(i, tight, base, depth, stack);  // may grow the stack
      // Indexed anew rather than through hb, which would dangle if block() had made the vector
      // grow. A container nested too deep gives no element and so the id 0.
      if (hb != nullptr) heights[static_cast<size_t>(i)].id = e.Valid() ? e.ID() : 0;
      if (e.Valid()) {
        fadeIn(e, i);
        if (space > 0) marginTop(e, space);
        if (scrollTo == i) {
          e.ScrollIntoView();
          // Cleared once served, so that later frames leave the scroll position to the reader.
          scrollTo = -1;
        }
      }
    } else if (f.kind == walkFrame::Items) {
      const md::Block& list = doc->Block(f.parent);
      // Both counters move before the test for sight, so an item keeps its number when those above
      // it are stood in for.
      int n = f.number++;
      int idx = f.item++;
      walkFrame child;
      child.parent = i;
      child.next = i + 1;
      child.end = std::min(b.Next, doc->Len());
      child.tight = list.Tight;
      child.base = f.base;
      child.depth = f.depth + 1;
      child.into = f.into;
      if (!f.flat) {
        float width = f.width;
        int listDepth = f.listDepth;
        const float space = idx > 0 ? th.em(list.Tight ? th.ItemSpacing : th.BlockSpacing) : 0;
        blockHeight* ih = nullptr;
        if (f.paged) {
          ih = &heightOf(i);
          const float h = ih->h > 0 ? ih->h : estimate(i);
          // Taken before inSight(), which moves run.y past this item.
          const double at = f.run.y + space;
          if (!inSight(f.run, space, h, wantedUnit(i))) {
            ih->id = 0;
            ih->h = h;
            continue;
          }
          unitTop = at;
          c->Key(i);
        }
        ui::Element row = ui::Row(*c).AlignItems(ui::Start).Role(ui::Role::ListItem).FillWidth();
        if (idx > 0) marginTop(row, space);
        if (ih != nullptr) {
          ih->id = row.ID();
          // Lets the next frame find the item that holds an end of the selection.
          units.emplace(row.ID(), i);
        }
        ui::node* content = nullptr;
        row.Children([&] {
          marker(list, b, n, listDepth, width);
          // A least width of 0 lets the content shrink, so long text wraps beside the marker
          // instead of widening the row.
          content = ui::Column(*c).Grow(1).Shrink(1).MinWidth(0).resolve();
        });
        child.into = content;
      }
      stack.push_back(child);
    } else {
      if (b.Kind != md::FootnoteDefinition) continue;
      int num = noteNumber(b.Label());
      spanStyle base = f.base;
      base.color = th.Muted;
      base.size = th.em(0.875f);
      int depth = f.depth;
      ui::Element row = ui::Row(*c).AlignItems(ui::Start).FillWidth();
      marginTop(row, th.em(0.25f));
      if (scrollTo == i) {
        row.ScrollIntoView();
        scrollTo = -1;
      }
      ui::node* content = nullptr;
      row.Children([&] {
        ui::Text(*c, std::to_string(num) + ".")
            .TextColor(th.Muted)
            .FontSize(th.em(0.875f))
            .Width(th.em(1.6f))
            .Shrink(0)
            .Unselectable();
        content = ui::Column(*c).Grow(1).Shrink(1).MinWidth(0).TextColor(th.Muted).resolve();
      });
      walkFrame child;
      child.parent = i;
      child.next = i + 1;
      child.end = std::min(b.Next, doc->Len());
      child.base = base;
      child.depth = depth + 1;
      child.into = content;
      stack.push_back(child);
    }
  }
}

ui::Element viewState::block(int i, bool tight, const spanStyle& base, int depth, std::vector<walkFrame>& stack) {
  // The caller's hook builds into a column of its own. When it returns false, the default block
  // goes into the same column, which is why the parent is moved for that call; either way the
  // column is the element that gets the space and the scrolling.
  if (!o->Block) return defaultBlock(i, tight, base, depth, stack);
  ui::Element col = ui::Column(*c).FillWidth();
  bool done = false;
  col.Children([&] { done = o->Block(*c, *doc, i); });
  if (done) return col;
  engine* rt = c->runtime();
  ui::node* saved = rt->c.parent;
  rt->c.parent = col.resolve();
  defaultBlock(i, tight, base, depth, stack);
  rt->c.parent = saved;
  return col;
}

ui::Element viewState::defaultBlock(int i, bool, const spanStyle& base, int depth, std::vector<walkFrame>& stack) {
  const md::Block& b = doc->Block(i);
  switch (b.Kind) {
    case md::Paragraph:
      if (imagesOnly(doc->Inlines(i))) return images(i);
      return paragraph(i, base);
    case md::Heading: {
      int level = std::clamp(b.Level, 1, 6);
      const HeadingStyle& h = th.Headings[static_cast<size_t>(level - 1)];
      // Starts from the base and overrides three fields, so a heading in a quote has its own
      // colour and not the quote's.
      spanStyle hb = base;
      hb.weight = h.Weight;
      hb.color = h.Color;
      hb.size = th.em(h.Size);
      ui::Element e = paragraph(i, hb).Role(ui::Role::Heading).Level(level);
      if (h.Rule) e.BorderWidth(0, 0, 1, 0).BorderColor(th.Rule).Padding(0, 0, th.em(0.3f), 0);
      return e;
    }
    case md::ThematicBreak:
      return ui::Box(*c).Height(1).Background(th.Rule).FillWidth().MarginY(th.em(0.25f));
    case md::CodeBlock:
      return codeBlock(i);
    case md::HTMLBlock:
    case md::MathBlock: {
      std::string text = trimNewlines(doc->Lines(i));
      auto& hook = b.Kind == md::HTMLBlock ? o->HTML : o->Math;
      if (hook) {
        ui::Element col = ui::Column(*c).FillWidth();
        col.Children([&] { hook(*c, text); });
        return col;
      }
      if (b.Kind == md::HTMLBlock) {
        ui::Element e = ui::Text(*c, text).Font(th.CodeFont).FontSize(th.em(th.CodeSize)).TextColor(th.Muted);
        elems.push_back({e.ID(), i, 0});
        return e;
      }
      // Without a hook the formula shows as its source. Lines neither wrap nor shrink, and long
      // ones scroll sideways.
      ui::Element sc = ui::ScrollHorizontal(*c).FillWidth().Justify(ui::Center);
      sc.Children([&] {
        ui::Element e =
            ui::Text(*c, text).Font(th.CodeFont).FontSize(th.em(th.CodeSize)).TextColor(th.Muted).NoWrap().Shrink(0);
        elems.push_back({e.ID(), i, 0});
      });
      return sc;
    }
    case md::Quote: {
      spanStyle qb = base;
      qb.color = th.QuoteText;
      walkFrame child;
      child.parent = i;
      child.next = i + 1;
      child.end = std::min(b.Next, doc->Len());
      child.base = qb;
      child.depth = depth + 1;
      ui::Element col;
      if (depth < maxDepth) {
        col = ui::Column(*c)
                  .BorderStartWidth(th.QuoteBarWidth)
                  .BorderColor(th.QuoteBar)
                  .PaddingStart(th.em(0.85f))
                  .TextColor(th.QuoteText)
                  .FillWidth();
        child.into = col.resolve();
      } else {
        // Too deep for another column: the quote's blocks go straight into the container around
        // it, and the invalid element returned keeps walk() from setting a margin on it.
        child.into = c->runtime()->c.parent;
      }
      stack.push_back(child);
      return col;
    }
    case md::List:
      return list(i, base, depth, stack);
    case md::Table:
      return table(i, base);
    default:
      return ui::Box(*c);
  }
}

std::map<uint64_t, int> viewState::builtTops() const {
  std::map<uint64_t, int> out;
  // Items and rows have heights too: only those of top-level blocks count.
  const size_t n = std::min(heights.size(), static_cast<size_t>(doc->Len()));
  for (size_t t = 1; t < n; t++) {
    if (heights[t].id != 0 && doc->Block(static_cast<int>(t)).Parent == 0) out.emplace(heights[t].id, static_cast<int>(t));
  }
  return out;
}

// Climbs the parents of an element until one is a top-level block; -1 when none is.
int viewState::topOf(uint64_t id, const std::map<uint64_t, int>& tops) const {
  if (eng == nullptr || id == 0) return -1;
  for (const state* s = eng->stateOf(id); s != nullptr; s = s->parent != 0 ? eng->stateOf(s->parent) : nullptr) {
    if (auto it = tops.find(s->id); it != tops.end()) return it->second;
  }
  return -1;
}

// The texts the built-in elements of a top-level block would hold, in reading order, from
// block `from` to before block `to` when given; a caller's hooks are not asked (they build
// elements, and the block is not being built).
void viewState::modelPieces(int top, std::vector<copyPiece>& out, int from, int to) {
  int end = std::min(std::max(doc->Block(top).Next, top + 1), doc->Len());
  if (to >= 0) end = std::min(end, to);
  for (int j = std::max(top, from); j < end; j++) {
    const md::Block& b = doc->Block(j);
    copyPiece p;
    p.known = true;
    p.e.block = j;
    switch (b.Kind) {
      case md::FootnoteDefinition:
        // Lands on the definition's last block, and the loop's own step goes past it: with j = 4
        // and Next = 7, j becomes 6 and then 7.
        j = std::max(b.Next, j + 1) - 1;  // shown with the notes at the end
        continue;
      case md::Paragraph:
      case md::Heading:
      case md::TableCell: {
        if (b.Kind == md::Paragraph && imagesOnly(doc->Inlines(j))) continue;
        // Cells of the columns a table leaves out.
        if (b.Kind == md::TableCell && static_cast<size_t>(j - b.Parent - 1) >= maxTableColumns) continue;
        // Any cached layout reads the same; a style of its own changes no text.
        const paraCache* pc = cachedPara(j);
        const bool cached = pc != nullptr && pc->ok && pc->start == b.Start && pc->end == b.End && pc->kind == b.Kind &&
                            pc->rev == b.Revision();
        // Building here may store the para with a plain style. That does no harm to the layout,
        // since paraOf() builds it again when the base style differs.
        p.text = cached ? pc->p.text() : paraOf(j, spanStyle{}).text();
        p.e.line = -1;
        break;
      }
      case md::CodeBlock: {
        const int n = doc->LineCount(j);
        // One piece per chunk of lines, with the chunk's first line as its place. The max gives a
        // block without lines one piece too.
        for (int from = 0; from < std::max(n, 1); from += codeChunkLines) {
          copyPiece chunk = p;
          chunk.e.line = from;
          for (int l = from; l < std::min(n, from + codeChunkLines); l++) {
            if (l > from) chunk.text += "\n";
            chunk.text += doc->Line(j, l).first;
          }
          // An empty chunk reads as one space, so its end is 1 and not 0.
          if (chunk.text.empty()) chunk.text = " ";
          chunk.end = static_cast<int>(base::utf8::RuneCount(chunk.text));
          out.push_back(std::move(chunk));
        }
        continue;
      }
      case md::HTMLBlock:
      case md::MathBlock:
        p.text = trimNewlines(doc->Lines(j));
        p.e.line = 0;
        break;
      default:
        // Containers have no text of their own; the blocks inside them follow at later indexes of
        // this loop.
        continue;
    }
    p.end = static_cast<int>(base::utf8::RuneCount(p.text));
    out.push_back(std::move(p));
  }
}

ui::Element viewState::list(int i, const spanStyle& base, int depth, std::vector<walkFrame>& stack) {
  const md::Block& b = doc->Block(i);
  int listDepth = 0;
  // Counts enclosing lists and not quotes; marker() picks the bullet by it.
  for (int p = b.Parent; p > 0; p = doc->Block(p).Parent) {
    if (doc->Block(p).Kind == md::List) listDepth++;
  }
  float width = th.em(th.ListIndent);
  if (b.Ordered) {
    int count = 0;
    for (int k : doc->Children(i)) {
      (void)k;
      count++;
    }
    // The column is made wide enough for the last number: a list that starts at 8 with five items
    // ends at 12. The max covers a list without items.
    int last = std::max(b.Number + count - 1, b.Number);
    ui::Span s;
    s.Text = std::to_string(last) + b.Marker;
    s.Font = th.Font;
    s.Size = th.FontSize;
    width = std::max(width, c->MeasureText({s}, 0).first + th.em(0.5f));
  }
  walkFrame f;
  f.kind = walkFrame::Items;
  f.parent = i;
  f.next = i + 1;
  f.end = std::min(b.Next, doc->Len());
  f.base = base;
  f.depth = depth + 1;
  f.number = b.Number;
  f.listDepth = listDepth;
  f.width = width;
  ui::Element col;
  if (depth < maxDepth) {
    col = ui::Column(*c).Role(ui::Role::List).FillWidth();
    f.into = col.resolve();
    // A short list is built whole; a long one builds the items in sight, starting from its place
    // in the last frame or, failing that, from the unit around it.
    f.paged = manyChildren(i);
    f.run.y = laidTop(col.ID(), unitTop);
  } else {
    f.into = c->runtime()->c.parent;
    f.flat = true;
  }
  stack.push_back(f);
  return col;
}

ui::Element viewState::marker(const md::Block& list, const md::Block& item, int n, int depth, float width) {
  ui::Element cell = ui::Row(*c).Width(width).Shrink(0).Unselectable();
  // Lists are skipped by fadeIn(), so the marker fades here, by the item's first byte.
  if (fade) {
    float a = fade(item.Start);
    if (a < 1) cell.Opacity(a);
  }
  cell.Children([&] {
    if (item.Task != md::NoTask) {
      float s = th.em(0.95f);
      bool checked = item.Task == md::TaskChecked;
      ui::Element box = ui::Box(*c).Size(s, s).Radius(std::max(3.0f, s / 5)).Role(ui::Role::Checkbox).Checked(checked);
      // Brings the box level with the first line. At 14 pt with a line height of 1.5, s is 13.3
      // and the margin (1.2 * 21 - 13.3) / 2 - 1 = 4.95.
      marginTop(box, std::max(0.0f, (1.2f * th.em(th.LineHeight) - s) / 2 - 1));
      if (checked) {
        box.Background(th.Checkbox).DrawOver([](ui::Painter& p, ui::Rect r) {
          // The points are fractions of the box, so the tick scales with the font.
          const ui::Point pts[3] = {{r.X + 0.25f * r.W, r.Y + 0.52f * r.H},
                                    {r.X + 0.43f * r.W, r.Y + 0.70f * r.H},
                                    {r.X + 0.76f * r.W, r.Y + 0.32f * r.H}};
          p.StrokePolyline(pts, std::max(1.5f, r.W / 9), ui::Color{255, 255, 255, 255});
        });
      } else {
        box.Border(1.5f, th.Muted);
      }
    } else if (!list.Ordered) {
      const char* bullet = depth == 0 ? "•" : depth == 1 ? "◦" : "▪";
      ui::Text(*c, bullet).TextColor(th.Muted).Width(width - th.em(0.5f)).TextAlign(ui::Center);
    } else {
      // Aligned at the end and set in digits of equal width, so that the numbers line up under
      // each other.
      ui::Text(*c, std::to_string(n) + list.Marker)
          .TextColor(th.Muted)
          .Width(width - th.em(0.4f))
          .TextAlign(ui::End)
          .FontFeatures("tnum");
    }
  });
  return cell;
}

// Adds a rule and then the notes, by a second walk over the whole document with a Notes frame. It
// expects the parent to be the column already, as build() arranges. Blocks in a note are at depth
// 1 or more, so walk() does not treat them as top-level blocks to stand in for.
void viewState::footnotes(const spanStyle& base) {
  if (notes.empty()) return;
  ui::Element sep = ui::Box(*c).Height(1).Background(th.Rule).FillWidth();
  if (ui::node* n = sep.resolve()) {
    n->ls.margin[0] = th.em(1.2f);
    n->ls.margin[2] = th.em(0.6f);
  }
  std::vector<walkFrame> stack;
  walkFrame f;
  f.kind = walkFrame::Notes;
  f.next = 1;
  f.end = doc->Len();
  f.base = base;
  f.into = c->runtime()->c.parent;
  stack.push_back(f);
  walk(stack);
}

}  // namespace vexa::ui::markdown

// The cockpit's markdown: paragraphs, headings, lists, quotes, code with its colours and a
// copy button, rules and tables, drawn from the reader's blocks. Inline code sits apart from
// its neighbours by spacers that draw nothing and break a line only where the source had a
// space.

#include "cmd/dravo/thread/markdown.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/thread/code.h"
#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/state.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace md = kelvo::markdown;
namespace loc = dravo::locales;

namespace {

// The count is tested with a strict comparison before an insert, so the cache can reach 4097
// texts; the next miss then empties it.
constexpr size_t cacheBound = 4096;
// And this many bytes of texts and runs: the texts are agents' replies of up to 32 KB, whose
// runs take more than the text, and the cache outlives the thread that showed them.
constexpr size_t cacheBytes = size_t{8} << 20;

// mu guards both m and bytes. bytes is the sum of costOf over the entries of m, so whatever adds
// to or clears m has to change it under the same lock.
struct runsCacheT {
  std::mutex mu;
  std::unordered_map<std::string, std::vector<md::Run>> m;
  size_t bytes = 0;
};

// Counts the key, the array of runs and the text and URL of each run. A 5-byte key with one run of
// text "b" and no URL costs 5 + sizeof(md::Run) + 1. The map's own nodes and spare string capacity
// are not counted.
size_t costOf(const std::string& key, const std::vector<md::Run>& runs) {
  size_t n = key.size() + runs.size() * sizeof(md::Run);
  for (const md::Run& r : runs) n += r.Text.size() + r.URL.size();
  return n;
}
// Allocated on first use and never deleted, so code that still runs while the process shuts down
// finds it alive.
runsCacheT& runsCache() {
  static auto* c = new runsCacheT;
  return *c;
}

// In mdRuns only code runs are given a background, so a nonzero alpha there tells a code span.
bool hasBackground(const ui::Span& s) { return s.Background.A != 0; }

// The spacer beside an inline code span; space tells that the text next to it across the
// boundary already has a space there.
ui::Span spacer(const ui::Span& code, bool space) {
  ui::Span s;
  // The zero-width space allows a line break at the boundary and the word joiner forbids one: "Use
  // `x`" may wrap before the code, "call`f()`" may not.
  s.Text = space ? "\u200B" : "\u2060";
  // mdRuns gives code a radius of at least a quarter of its size, so for its spans 0.22 of the
  // size is the smaller. In a 19 pt heading the code is 18 pt with a radius of 4.5, and the spacer
  // is 3.96 wide.
  s.ObjectWidth = std::min(0.22f * code.Size, code.Radius);
  return s;
}

constexpr float blockGap = 10;
// Texts of more blocks than this lay out only those near the visible part, as far as this
// beyond it; before the first layout the visible part is taken to be this high.
constexpr size_t pagedBlocks = 200;
constexpr float lookAhead = 400, firstSight = 2000;

// What a long text remembers between frames. ids and heights run parallel to the blocks, one entry
// each, and are refilled together when the text changes.
struct mdPaging {
  // Compared as an address to notice another text, and not read through.
  const std::vector<md::Block>* blocks = nullptr;
  std::vector<uint64_t> ids;   // the element of each block laid out last frame, or 0
  std::vector<float> heights;  // measured, or estimated until laid out
};

// A block's height before it is laid out: lines of text, code and table rows.
float estimate(const md::Block& b) {
  // A paragraph of 200 bytes counts as 1 + 200 / 90 = 3 lines, so 66 high. The leading 1 keeps the
  // result above zero, which markdownView needs because it takes a height of 0 as unknown.
  const size_t lines = 1 + b.Text.size() / 90 + b.Children.size() + b.Lines.size() + b.Rows.size();
  return static_cast<float>(lines) * 22;
}

}  // namespace

ckBlocks ckParse(std::string_view src) {
  return std::make_shared<const std::vector<md::Block>>(md::ParseWith(src, md::Options{}).blocks);
}

// Looks up under the lock, parses outside it and locks again to store, so a slow parse does not
// hold up other callers. Two threads may therefore parse the same text at once; both get their
// runs and one entry is kept.
std::vector<md::Run> inlineRuns(std::string_view text) {
  runsCacheT& c = runsCache();
  std::string key(text);
  {
    std::lock_guard lock(c.mu);
    // Returned as a copy made under the lock, because a later miss may clear the map.
    if (auto f = c.m.find(key); f != c.m.end()) return f->second;
  }
  std::vector<md::Run> runs = md::Inline(text);
  const size_t cost = costOf(key, runs);
  std::lock_guard lock(c.mu);
  // There is no order of age: when the new entry does not fit, everything goes. With 7 MB held, an
  // entry of 2 MB empties the cache and is then stored alone.
  if (c.m.size() > cacheBound || c.bytes + cost > cacheBytes) {
    c.m.clear();
    c.bytes = 0;
  }
  // An entry larger than the whole bound is not stored. bytes grows only if the insert took place;
  // otherwise a text that another thread stored meanwhile would be counted twice.
  if (cost <= cacheBytes && c.m.emplace(std::move(key), runs).second) c.bytes += cost;
  return runs;
}

size_t inlineRunsHeld() {
  runsCacheT& c = runsCache();
  std::lock_guard lock(c.mu);
  return c.bytes;
}

// Works in two passes: the first turns each run into a styled span, the second copies the spans
// out with spacers between them. Styles add up, so a run can be bold, struck and a link at once.
std::vector<ui::Span> mdRuns(const palette& pal, std::string_view text, const std::string& mono, float size) {
  std::vector<ui::Span> spans;
  for (const md::Run& r : inlineRuns(text)) {
    ui::Span s;
    s.Text = r.Text;
    s.Color = pal.text;
    if ((r.Style & md::StyleBold) != 0) s.Weight = 650;
    if ((r.Style & md::StyleItalic) != 0) s.Italic = true;
    if ((r.Style & md::StyleStrike) != 0) {
      s.Strikethrough = true;
      s.Color = pal.textMuted;
    }
    if ((r.Style & md::StyleCode) != 0) {
      s.Font = mono;
      s.Size = size - 1;
      s.Background = pal.chip;
      // A quarter of the code's size, but at least 3: table text at 13 pt gives 12 pt code and
      // exactly 3.
      s.Radius = std::max(3.0f, (size - 1) * 0.25f);
    }
    // Tested after the strike style, so a struck link keeps the accent colour instead of the muted
    // one.
    if ((r.Style & md::StyleLink) != 0) {
      s.Color = pal.accent;
      s.Underline = true;
      s.DecorationColor = pal.accent.Alpha(0.4f);
    }
    spans.push_back(std::move(s));
  }
  std::vector<ui::Span> out;
  out.reserve(spans.size() * 2);
  for (size_t i = 0; i < spans.size(); i++) {
    if (i > 0) {
      const ui::Span& prev = spans[i - 1];
      const ui::Span& cur = spans[i];
      const bool space = (!prev.Text.empty() && prev.Text.back() == ' ') || (!cur.Text.empty() && cur.Text.front() == ' ');
      // One spacer at most goes into each boundary. Where two code spans meet it is sized by the
      // later one, and none is put before the first span or after the last.
      if (hasBackground(cur)) out.push_back(spacer(cur, space));
      else if (hasBackground(prev)) out.push_back(spacer(prev, space));
    }
    out.push_back(spans[i]);  // kept whole: the next span's spacer looks back at it
  }
  return out;
}

// The task state is tested first, so a numbered item that is also a task shows its box and not its
// number.
std::string mdMarker(const md::Block& b, int depth) {
  if (b.Task == 1) return "☐";
  if (b.Task == 2) return "▣";
  if (b.Ordered) return b.Number;
  return depth % 2 == 0 ? "•" : "◦";
}

void App::markdownView(ui::Context& c, const palette& pal, const std::vector<md::Block>& blocks, const std::string& mono) {
  ui::Element col = ui::Column(c).Gap(blockGap).AlignItems(ui::Stretch);
  // A text of exactly 200 blocks still takes the plain path. The paging state is kept under its
  // own key on the column, so it lasts from one frame to the next.
  mdPaging* pg = blocks.size() > pagedBlocks ? ui::Local<mdPaging>(col, ui::ElementKey("dravo.md.paging"), [] {
    return mdPaging{};
  })
                                              : nullptr;
  ui::engine* rt = c.runtime();
  if (pg == nullptr || rt == nullptr) {
    col.Children([&] {
      for (size_t i = 0; i < blocks.size(); i++) {
        c.Key(static_cast<int>(i));
        mdBlock(c, pal, blocks[i], mono, 0);
      }
    });
    return;
  }
  // A long text lays out the blocks near the visible part only; the others are stood in for by
  // boxes of their remembered or estimated heights.
  if (pg->blocks != &blocks || pg->ids.size() != blocks.size()) {
    pg->blocks = &blocks;
    pg->ids.assign(blocks.size(), 0);
    pg->heights.assign(blocks.size(), 0);
  }
  float top = 0, bottom = firstSight;
  if (const ui::state* cs = rt->stateOf(col.ID()); cs != nullptr && cs->w > 0) {
    // The visible part is put in the column's own coordinates: a column at y -1000 in a view that
    // starts at 0 and is 800 high gives top 1000 and bottom 1800.
    top = cs->vy - cs->y;
    // With no visible height, bottom + lookAhead and top - lookAhead become the same point, so
    // only a block that touches that point counts as seen.
    bottom = cs->vh > 0 ? top + cs->vh : top - 2 * lookAhead;
  }
  // The elements that hold the selection's ends, and those around them, stay laid out.
  std::unordered_set<uint64_t> held;
  const ui::textSelection& sel = ui::textPartsOf(*rt).selection;
  // The walk goes up from each end through its parents, so held also has the id of the block's
  // column, which is what pg->ids stores.
  for (uint64_t id : {sel.anchor.id, sel.caret.id}) {
    for (const ui::state* st = id != 0 ? rt->stateOf(id) : nullptr; st != nullptr;
         st = st->parent != 0 ? rt->stateOf(st->parent) : nullptr) {
      held.insert(st->id);
    }
  }
  col.Children([&] {
    float y = 0, gap = 0;
    auto standIn = [&] {
      // One box replaces a run of skipped blocks. The column adds its own gap after the box, so
      // one is taken off: skipped heights of 50 and 70 sum to 140 with gaps, and the box is 130.
      if (gap > 0) ui::Box(c).Height(std::max(0.0f, gap - blockGap)).Shrink(0);
      gap = 0;
    };
    for (size_t i = 0; i < blocks.size(); i++) {
      uint64_t& id = pg->ids[i];
      float& h = pg->heights[i];
      if (id != 0) {
        // Last frame's measured height replaces the estimate before this frame's positions are
        // summed, and it stays in heights after the block leaves sight.
        if (const ui::state* st = rt->stateOf(id); st != nullptr && st->h > 0) h = st->h;
      }
      if (h <= 0) h = estimate(blocks[i]);
      const float at = y;
      y += h + blockGap;
      // With top 1000 and bottom 1800, blocks that touch the range from 600 to 2200 are laid out.
      const bool seen = at <= bottom + lookAhead && at + h >= top - lookAhead;
      if (!seen && !(id != 0 && held.contains(id))) {
        // Marks the block as not laid out, so the next frame does not ask for the state of an
        // element that is no longer built.
        id = 0;
        gap += h + blockGap;
        continue;
      }
      standIn();
      // The key is the block's index in the text, not its place among the children, so a block
      // keeps its identity while the number of blocks skipped above it changes.
      c.Key(static_cast<int>(i));
      // Each block is wrapped in a column of its own so that there is one id to measure, whatever
      // the block draws.
      id = ui::Column(c).AlignItems(ui::Stretch).Children([&] { mdBlock(c, pal, blocks[i], mono, 0); }).ID();
    }
    // Stands in for the blocks skipped at the end; without it the column would end at the last
    // block laid out and the text could not be scrolled at its full height.
    standIn();
  });
}

// Draws one block and calls itself for the children of quotes and, through mdItem, of list items.
// A kind without a case draws nothing.
void App::mdBlock(ui::Context& c, const palette& pal, const md::Block& b, const std::string& mono, int depth) {
  switch (b.Kind) {
    case md::KindParagraph:
      c.RichText(mdRuns(pal, b.Text, mono, 14)).FontSize(14).LineHeight(1.55f);
      return;
    case md::KindHeading: {
      const float size = b.Level == 1 ? 19 : b.Level == 2 ? 16.5f : b.Level == 3 ? 14.5f : 13.5f;
      ui::Column(c).Gap(6).Margin(6, 0, 2, 0).AlignItems(ui::Stretch).Children([&] {
        c.RichText(mdRuns(pal, b.Text, mono, size)).FontSize(size).FontWeight(600).LineHeight(1.3f);
        if (b.Level == 1 || b.Level == 2) ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
      });
      return;
    }
    case md::KindListItem:
      mdItem(c, pal, b, mono, depth);
      return;
    case md::KindQuote:
      ui::Row(c).Gap(12).AlignItems(ui::Stretch).Children([&] {
        ui::Box(c).Width(3).Shrink(0).Radius(4).Background(pal.textFaint.Alpha(0.5f));
        ui::Column(c).Grow(1).Shrink(1).MinWidth(0).Gap(8).AlignItems(ui::Stretch).TextColor(pal.textMuted).Children([&] {
          for (size_t i = 0; i < b.Children.size(); i++) {
            c.Key(static_cast<int>(i));
            // A quote passes the depth on unchanged; only list items raise it, so the bullets in a
            // quote follow the lists around it.
            mdBlock(c, pal, b.Children[i], mono, depth);
          }
        });
      });
      return;
    case md::KindCode:
      codeBlock(c, pal, b, mono);
      return;
    case md::KindRule:
      ui::Box(c).Height(1).Shrink(0).Margin(4, 0, 4, 0).Background(pal.divider);
      return;
    case md::KindTable:
      mdTable(c, pal, b, mono);
      return;
  }
}

void App::mdItem(ui::Context& c, const palette& pal, const md::Block& b, const std::string& mono, int depth) {
  ui::Row(c).Gap(8).AlignItems(ui::Start).Children([&] {
    ui::Text(c, mdMarker(b, depth)).FontSize(14).LineHeight(1.55f).MinWidth(14).TextAlign(ui::End)
        .FontFeatures("tnum").TextColor(b.Task == 2 ? pal.done : pal.textMuted).Shrink(0).Unselectable();
    ui::Column(c).Grow(1).Shrink(1).MinWidth(0).Gap(6).AlignItems(ui::Stretch).Children([&] {
      for (size_t i = 0; i < b.Children.size(); i++) {
        c.Key(static_cast<int>(i));
        mdBlock(c, pal, b.Children[i], mono, depth + 1);
      }
    });
  });
}

void App::codeBlock(ui::Context& c, const palette& pal, const md::Block& b, const std::string& mono) {
  const std::array<ui::Color, 15> colors = syntaxColors(c, pal);
  // The key holds the language and every line with a NUL before each, so the lines "ab", "c" and
  // the lines "a", "bc" do not share an entry.
  std::string id = "md";
  id += '\0';
  id += b.Lang;
  for (const std::string& l : b.Lines) {
    id += '\0';
    id += l;
  }
  const std::shared_ptr<const kelvo::diffview::LineSpans> spans =
      cachedSpans(id, [&] { return kelvo::diffview::HighlightLang(b.Lang, b.Lines); });
  ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Clip().AlignItems(ui::Stretch).Children([&] {
    ui::Row(c).Height(28).Shrink(0).Padding(0, 6, 0, 12).AlignItems(ui::Center).Unselectable().Children([&] {
      ui::Text(c, b.Lang.empty() ? loc::CockpitCode() : b.Lang).FontSize(12).TextColor(pal.textFaint).SingleLine();
      ui::Spacer(c);
      c.Key("copy");
      ui::Element btn = ui::ButtonBase(c).Size(24, 22).Radius(4).Center().TextColor(pal.textMuted)
                            .Label(loc::CockpitCopy());
      ui::Tooltip(btn, loc::CockpitCopy());
      if (btn.Hovered()) btn.Background(pal.rowHover);
      btn.Children([&] { ui::Icon(c, copyIcon()).Size(14, 14); });
      if (btn.Clicked()) {
        c.Invalidate();
        std::string text;
        // Newlines go between the lines and not after the last: lines "a" and "b" give "a\nb". The
        // text waits in copyText until the app's shortcuts take it to the clipboard.
        for (size_t i = 0; i < b.Lines.size(); i++) {
          if (i > 0) text += '\n';
          text += b.Lines[i];
        }
        copyText = std::move(text);
      }
    });
    ui::ScrollHorizontal(c).Children([&] {
      ui::Column(c).Padding(0, 14, 10, 14).Children([&] {
        for (size_t i = 0; i < b.Lines.size(); i++) {
          // A line the highlighter gave no spans for is passed with null, so a missing or shorter
          // result does not index past its end.
          const std::vector<kelvo::diffview::Span>* ls = spans && i < spans->size() ? &(*spans)[i] : nullptr;
          c.Key(static_cast<int>(i));
          // The spans were made from the line as it is in the block, so tabs are widened only
          // after codeSpans has applied them.
          c.RichText(detab(codeSpans(b.Lines[i], ls, colors, pal.text))).Font(mono).FontSize(12).LineHeight(1.5f).NoWrap();
        }
      });
    });
  });
}

// The header fixes the number of columns: a shorter row is filled with empty cells, and cells past
// the header's are not drawn.
void App::mdTable(ui::Context& c, const palette& pal, const md::Block& b, const std::string& mono) {
  const size_t cols = b.Header.size();
  auto row = [&](const std::vector<std::string>& cells, bool head) {
    ui::Row(c).Gap(0).AlignItems(ui::Stretch).Children([&] {
      for (size_t k = 0; k < cols; k++) {
        const std::string cell = k < cells.size() ? cells[k] : std::string();
        const md::Align al = k < b.Align.size() ? b.Align[k] : md::AlignNone;
        c.Key(static_cast<int>(k));
        // Every row is laid out on its own, so the columns line up only because each cell starts
        // from a basis of 0 and grows by the same share, whatever its text.
        ui::Element t = c.RichText(mdRuns(pal, cell, mono, 13)).FontSize(13).LineHeight(1.45f).Grow(1).Basis(0)
                            .Shrink(1).MinWidth(0).Padding(6, 10, 6, 10)
                            .TextAlign(al == md::AlignCenter ? ui::Center : al == md::AlignRight ? ui::End : ui::Start);
        if (head) t.FontWeight(600);
      }
    });
  };
  ui::Column(c).Radius(8).Border(1, pal.divider).Clip().AlignItems(ui::Stretch).Children([&] {
    c.Key("head");
    ui::Column(c).Background(pal.chip.Alpha(0.6f)).AlignItems(ui::Stretch).Children([&] { row(b.Header, true); });
    for (size_t i = 0; i < b.Rows.size(); i++) {
      c.Key(static_cast<int>(i));
      ui::Column(c).AlignItems(ui::Stretch).Children([&] {
        // Drawn above each body row, which also parts the header from the first one and leaves no
        // line under the last.
        ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
        row(b.Rows[i], false);
      });
    }
  });
}

}  // namespace dravo::app

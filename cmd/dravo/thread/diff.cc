// The compact diff of an edit: line numbers, signs, tinted lines, changed words and code
// colours borrowed from the code theme.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/thread/code.h"
#include "cmd/dravo/thread/review.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace dv = kelvo::diffview;

// Turns a parsed diff into rows inside a horizontal scroller. For a drawn line, codeSpans() cuts
// the text into coloured pieces, litWords() cuts those again to tint the changed words, and
// detab() widens the tabs; that order is needed because litWords() matches the pieces against the
// original bytes. Highlighting is done per hunk and kept in a process-wide cache behind a mutex.
// With a ckLineSpan, diffView() draws only a window of lines and puts spacers of the same height
// in place of the rest.
std::vector<ui::Span> codeSpans(std::string_view text, const std::vector<dv::Span>* spans,
                                const std::array<ui::Color, 15>& colors, ui::Color def) {
  std::vector<ui::Span> out;
  auto emit = [&](size_t from, size_t to, ui::Color col) {
    ui::Span s;
    s.Text = std::string(text.substr(from, to - from));
    s.Color = col;
    out.push_back(std::move(s));
  };
  if (text.empty()) {
    emit(0, 0, def);
    out.back().Text = " ";
    return out;
  }
  size_t p = 0;
  if (spans != nullptr) {
    for (const dv::Span& sp : *spans) {
      // A span that starts before p overlaps one already emitted and is dropped, as are empty ones
      // and those past the end; a negative End turns huge in the cast and fails the size test.
      // With 10 bytes and spans [2,5), [4,7), [7,9), the second is dropped and bytes 5 to 7 take
      // the default colour, so the pieces still add up to the text.
      if (sp.Start < 0 || static_cast<size_t>(sp.Start) < p || static_cast<size_t>(sp.End) > text.size() ||
          sp.End <= sp.Start) {
        continue;
      }
      if (p < static_cast<size_t>(sp.Start)) emit(p, static_cast<size_t>(sp.Start), def);
      const int cls = static_cast<int>(sp.Class);
      emit(static_cast<size_t>(sp.Start), static_cast<size_t>(sp.End), cls >= 0 && cls < 15 ? colors[cls] : def);
      p = static_cast<size_t>(sp.End);
    }
  }
  if (p < text.size()) emit(p, text.size(), def);
  return out;
}

std::vector<ui::Span> litWords(std::vector<ui::Span> spans, std::string_view text,
                               const std::vector<transcript::Range>& ranges, ui::Color col) {
  if (ranges.empty()) return spans;
  // Unit position to byte offset: a character above U+FFFF takes two units.
  std::vector<size_t> at;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    at.push_back(i);
    // Both units of such a character map to its first byte. For "a😀b" the table is 0, 1, 1, 5, 6,
    // so the range [1,3) lights bytes 1 to 5, while [1,2) covers half a character and lights
    // nothing.
    if (len == 4) at.push_back(i);
    i += len;
  }
  // The closing entry lets a range end exactly at the end of the text; units leaves it out of the
  // count.
  at.push_back(text.size());
  const int units = static_cast<int>(at.size()) - 1;
  std::vector<bool> lit(text.size(), false);
  for (const transcript::Range& r : ranges) {
    if (r.S < 0 || r.S >= r.E || r.E > units) continue;
    for (size_t b = at[static_cast<size_t>(r.S)]; b < at[static_cast<size_t>(r.E)] && b < lit.size(); b++) lit[b] = true;
  }
  std::vector<ui::Span> out;
  size_t pos = 0;
  for (ui::Span& s : spans) {
    const size_t end = std::min(text.size(), pos + s.Text.size());
    // Pieces are matched to the text by position, so they must arrive in order and unaltered. One
    // that doesn't match passes through without moving pos.
    if (pos >= text.size() || text.substr(pos, s.Text.size()) != s.Text) {
      out.push_back(std::move(s));  // not part of the text (the empty line's space)
      continue;
    }
    size_t from = pos;
    while (from < end) {
      size_t to = from;
      while (to < end && lit[to] == lit[from]) to++;
      // The copy keeps the piece's code colour; only background and radius change on the lit
      // parts.
      ui::Span cut = s;
      cut.Text = std::string(text.substr(from, to - from));
      if (lit[from]) {
        cut.Background = col;
        cut.Radius = 3;
      }
      out.push_back(std::move(cut));
      from = to;
    }
    pos = end;
  }
  return out;
}

// A tab becomes four spaces wherever it stands, not a jump to the next tab stop: "ab\tc" turns
// into "ab", four spaces and "c".
std::vector<ui::Span> detab(std::vector<ui::Span> spans) {
  for (ui::Span& s : spans) {
    if (s.Text.find('\t') == std::string::npos) continue;
    std::string t;
    for (char ch : s.Text) {
      if (ch == '\t') t += "    ";
      else t += ch;
    }
    s.Text = std::move(t);
  }
  return spans;
}

namespace {

// Highlight spans by what was highlighted; emptied beyond its bound.
struct spansCacheT {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const dv::LineSpans>> m;
};
spansCacheT& spansCache() {
  // Never deleted, so it stays usable while other statics are destroyed at exit. The static's
  // initialisation is thread-safe.
  static auto* c = new spansCacheT;
  return *c;
}

std::shared_ptr<const dv::LineSpans> hunkSpans(const std::string& file, const transcript::Hunk& h) {
  std::vector<std::string> lines;
  lines.reserve(h.Lines.size());
  std::string id = file;
  // The NUL keeps neighbouring parts apart: without it the lines "ab", "c" and "a", "bc" would
  // give the same id. It is appended as a char because the literal "\0" would add nothing.
  id += '\0';
  id += std::to_string(h.OldStart) + ":" + std::to_string(h.NewStart);
  for (const transcript::DiffLine& l : h.Lines) {
    lines.push_back(l.Text);
    id += '\0';
    id += l.Text;
  }
  return cachedSpans(id, [&] { return dv::Highlight(file, lines); });
}

}  // namespace

std::shared_ptr<const dv::LineSpans> cachedSpans(const std::string& id,
                                                 const std::function<std::optional<dv::LineSpans>()>& make) {
  spansCacheT& c = spansCache();
  {
    std::lock_guard lock(c.mu);
    if (auto f = c.m.find(id); f != c.m.end()) return f->second;
  }
  // make() runs without the lock, so a slow highlight doesn't block other readers. Two threads may
  // compute the same id at once; the later one replaces the entry and both results stay valid.
  std::optional<dv::LineSpans> got = make();
  // No result is stored as an empty list, so a text that can't be highlighted isn't tried again
  // until the cache is emptied.
  auto keep = std::make_shared<const dv::LineSpans>(got ? std::move(*got) : dv::LineSpans{});
  std::lock_guard lock(c.mu);
  if (c.m.size() > 4096) c.m.clear();
  c.m[id] = keep;
  return keep;
}

// Maps each span class, used as the index, to a slot in the theme's token list; class 5 reads slot
// 8, for example. Classes with -1, slots beyond the theme's list and fully transparent colours
// keep the plain text colour.
std::array<ui::Color, 15> App::syntaxColors(ui::Context& c, const palette& pal) {
  std::array<ui::Color, 15> out;
  out.fill(pal.text);
  const vexa::editor::Theme& th = codeTheme(*this, c, pal);
  static constexpr std::array<int, 15> token = {-1, 1, 2, 3, 3, 8, 7, 11, 12, 13, 16, 14, 15, -1, -1};
  for (size_t i = 0; i < token.size(); i++) {
    const int k = token[i];
    if (k < 0 || static_cast<size_t>(k) >= th.Tokens.size()) continue;
    if (th.Tokens[static_cast<size_t>(k)].Color.A != 0) out[i] = th.Tokens[static_cast<size_t>(k)].Color;
  }
  return out;
}

// Asks for another frame only when the width differs from the one noted for this scroller; without
// the early return every draw would invalidate the next.
void App::diffWidthSeen(ui::Context& c, uint64_t id, float w) {
  if (auto f = diffW.find(id); f != diffW.end() && f->second == w) return;
  if (diffW.size() > 256) diffW.clear();
  diffW[id] = w;
  c.Invalidate();
}

void App::diffView(ui::Context& c, const palette& pal, const transcript::Diff& d, bool all, const std::string& mono,
                   ckLineSpan* span) {
  const diffTrio dc = diffColors(*this, pal);
  const std::array<ui::Color, 15> colors = syntaxColors(c, pal);
  c.Key("diff");
  ui::Element sc = ui::ScrollHorizontal(c);
  const float w = sc.Bounds().W;
  diffWidthSeen(c, sc.ID(), w);
  sc.Children([&] {
    ui::Column(c).MinWidth(w).Padding(0, 0, 6, 0).AlignItems(ui::Stretch).Children([&] {
      int drawn = 0;
      int flat = 0;  // the line's index over all hunks
      float skipped = 0;  // the height of what was left out since the last row drawn
      // Merges a run of omitted lines into one box. It has to run before anything visible is
      // added, or the gap would end up below that row.
      auto skipDone = [&] {
        if (skipped <= 0) return;
        ui::Box(c).Height(skipped).Shrink(0);
        skipped = 0;
      };
      auto row = [&](std::string_view num, std::string_view sign, ui::Color bg, std::vector<ui::Span> rich) {
        for (ui::Span& s : rich) {
          s.Font = mono;
          s.Size = 12;
        }
        return ui::Row(c).Background(bg).Children([&] {
          // One line even for a number wider than its column: every row keeps one height.
          ui::Text(c, num).Font(mono).FontSize(12).TextColor(pal.textFaint).Width(40).NoWrap()
              .TextAlign(ui::End).Padding(0, 8, 0, 0).FontFeatures("tnum").Unselectable().Shrink(0);
          ui::Text(c, sign).Font(mono).FontSize(12).TextColor(pal.textMuted).Width(16).Unselectable().Shrink(0);
          c.RichText(rich).LineHeight(1.5f).NoWrap().Padding(0, 12, 0, 0);
        });
      };
      // Lines left out still widen the body as the longest of them would: a row of no height.
      if (span != nullptr) {
        const transcript::DiffLine* widest = nullptr;
        for (const transcript::Hunk& h : d.Hunks) {
          for (const transcript::DiffLine& l : h.Lines) {
            // Length is taken in bytes over all hunks, drawn or not, so the choice doesn't change
            // as the window moves.
            if (widest == nullptr || l.Text.size() > widest->Text.size()) widest = &l;
          }
        }
        if (widest != nullptr) {
          c.Key("widest");
          row("", "", ui::Color{}, detab(codeSpans(widest->Text, nullptr, colors, pal.text))).Height(0).ClipY()
              .Unselectable();
        }
      }
      for (size_t hi = 0; hi < d.Hunks.size(); hi++) {
        const transcript::Hunk& h = d.Hunks[hi];
        const int hunkFrom = flat;
        const int hunkTo = flat + static_cast<int>(h.Lines.size());
        // Advanced before any continue, so hunks left out still count. With hunks of 5 and 8 lines
        // the second covers [5,13), and a window starting at 13 doesn't touch it.
        flat = hunkTo;
        const bool shown = span == nullptr || (hunkTo > span->from && hunkFrom < span->to);
        if (hi > 0) {
          if (shown) {
            skipDone();
            // Separator keys are negative and row keys start at 0, so the two can't collide.
            c.Key(-static_cast<int>(hi));
            ui::Element sep = ui::Text(c, "⋯").FontSize(11).TextColor(pal.textFaint).Padding(0, 12, 0, 12);
            // Reports the measured height back through the span, once, while the field is still 0;
            // seenLine below works the same way.
            if (span != nullptr && span->seenSep == 0) span->seenSep = sep.Bounds().H;
          } else {
            skipped += span->sep;
          }
        }
        if (!shown) {
          skipped += span->line * static_cast<float>(h.Lines.size());
          continue;
        }
        // Reached only for hunks the window touches, so the others cost no highlighting.
        std::shared_ptr<const dv::LineSpans> spans = hunkSpans(d.File, h);
        // Wide counters: a hunk that starts at the top of int still counts on.
        int64_t oldN = h.OldStart, newN = h.NewStart;
        for (size_t li = 0; li < h.Lines.size(); li++) {
          // Twelve rows over the whole diff, not per hunk: the return leaves the body's lambda, so
          // later hunks are cut as well.
          if (!all && drawn >= 12) return;
          const transcript::DiffLine& l = h.Lines[li];
          // Removed lines show their old number, all others the new one. From old 10 and new 12, a
          // context line shows 12, a following "-" shows 11 and a following "+" shows 13.
          int64_t shownN = newN;
          std::string sign = " ";
          ui::Color bg{}, lit{};
          if (l.Op == "+") {
            shownN = newN++;
            sign = "+";
            bg = dc.added.Alpha(0.13f);
            lit = dc.added.Alpha(0.32f);
          } else if (l.Op == "-") {
            shownN = oldN++;
            sign = "−";
            bg = dc.removed.Alpha(0.13f);
            lit = dc.removed.Alpha(0.32f);
          } else {
            oldN++;
            newN++;
          }
          const int at = hunkFrom + static_cast<int>(li);
          // Tested after the counters have moved, so the lines in the window get the same numbers
          // as in a full draw.
          if (span != nullptr && (at < span->from || at >= span->to)) {
            skipped += span->line;
            continue;
          }
          skipDone();
          drawn++;
          // The list can be shorter than the hunk, or empty when highlighting gave nothing; such
          // lines are drawn in the plain text colour.
          const std::vector<dv::Span>* ls = li < spans->size() ? &(*spans)[li] : nullptr;
          c.Key(at);
          ui::Element r = row(std::to_string(shownN), sign, bg,
                              detab(litWords(codeSpans(l.Text, ls, colors, pal.text), l.Text, l.Words, lit)));
          if (span != nullptr && span->seenLine == 0) span->seenLine = r.Bounds().H;
        }
      }
      // Adds the space for lines left out after the last drawn row, so the body keeps its full
      // height.
      skipDone();
    });
  });
}

}  // namespace dravo::app

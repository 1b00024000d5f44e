// What makes two editors a diff: the unchanged runs collapsed behind separators, and the
// blocks between lines that keep the sides aligned, show deleted lines inline, reserve room
// for annotations and head the parts of a patch. Computed once per change of its inputs.

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "vexa/ui/editor/diffview.h"

namespace vexa::editor {

namespace {

// The 64-bit FNV-1a parameters; annotationsKey starts from the offset.
constexpr uint64_t fnvOffset = 14695981039346656037ULL, fnvPrime = 1099511628211ULL;

// Feeds the eight bytes of v lowest first by shifting, so the hash does not depend on the
// machine's byte order.
void fnv(uint64_t& h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= fnvPrime;
  }
}

// Per side, while the blocks are made.
struct sideWork {
  view* v = nullptr;
  // Blocks in late hang below the last visible line of a side. done() appends them after blks, so
  // they follow the annotations and fillers made later for that same line.
  std::vector<block> blks, late;
  std::unordered_map<int64_t, float> ann;
  int64_t n = 0;
  float annAt(int64_t line) const {
    auto it = ann.find(line);
    return it == ann.end() ? 0 : it->second;
  }
  void annotation(int64_t line) {
    if (float h = annAt(line); h > 0) blks.push_back({line, true, h, blockAnnotation, 0, 0, line, 0, false});
  }
  // A spacer fills the height under a line whose counterpart on the other side is taller; zero or
  // negative heights leave no block.
  void spacer(int64_t line, float h) {
    if (h > 0 && line >= 0) blks.push_back({line, true, h, blockSpacer, 0, 0, {}, 0, false});
  }
  std::vector<block> done() {
    blks.insert(blks.end(), late.begin(), late.end());
    for (block& b : blks) b.sticky = b.kind != blockAnnotation;
    return std::move(blks);
  }
};

}  // namespace

// Hash of what the layout takes from the annotations: side, line and height. The order of the list
// counts too, so a reordered list causes a new layout, which setSide then finds equal.
uint64_t annotationsKey(const std::vector<DiffAnnotation>& anns) {
  uint64_t h = fnvOffset;
  fnv(h, anns.size());
  for (const DiffAnnotation& a : anns) {
    fnv(h, a.Side);
    fnv(h, static_cast<uint64_t>(a.Line));
    fnv(h, std::bit_cast<uint64_t>(static_cast<double>(a.Height)));
  }
  return h;
}

// Lays the line out for its row count alone and drops the result. Lines out of range, already
// measured, or beyond the wrap table are left as they are.
void wrapLineNow(view& v, int64_t line) {
  if (!v.wrap || line < 0 || line >= v.text.LineCount() || v.heights.wraps.knownAt(line)) return;
  if (line >= static_cast<int64_t>(v.heights.wraps.extra.size())) return;
  v.line(line);
}

// Positive values are taken as they are, 0 stands for the default and a negative value for no
// context at all.
int DiffState::context() const {
  if (ContextLines > 0) return ContextLines;
  return ContextLines == 0 ? diffDefaultContext : 0;
}

view& DiffState::oldSideView() { return Layout == DiffUnified ? oldView : eds[0].view; }

std::vector<diffGap> DiffState::gaps(int64_t nOld, int64_t nNew) const {
  std::vector<diffGap> out;
  const std::vector<Hunk>& hs = model.hunks;
  if (hs.empty() || partial) return out;
  const int64_t ctx = context();
  int64_t pa = 0, pb = 0;
  // Revealed spans are kept in old line numbers, inclusive at both ends.
  auto revealedAt = [&](int64_t line) -> const lineSpan* {
    for (const lineSpan& s : revealed)
      if (s.from <= line && line <= s.to) return &s;
    return nullptr;
  };
  out.reserve(hs.size() + 1);
  for (size_t i = 0; i <= hs.size(); ++i) {
    const int64_t ea = i < hs.size() ? hs[i].A0 : nOld, eb = i < hs.size() ? hs[i].B0 : nNew;
    diffGap g{pa, pb, std::min(ea - pa, eb - pb), 0, 0, 0, i == 0, i == hs.size()};
    if (!ExpandUnchanged && g.n > 0) {
      // The first gap needs no context at its top and the last none at its bottom, as no hunk
      // borders them there.
      int64_t top = g.before ? 0 : ctx, bottom = g.after ? 0 : ctx;
      if (top < g.n)
        if (const lineSpan* s = revealedAt(pa + top)) top = std::min(g.n, s->to - pa + 1);
      if (bottom < g.n)
        if (const lineSpan* s = revealedAt(pa + g.n - bottom - 1)) bottom = std::min(g.n, pa + g.n - s->from);
      // One leftover line stays visible, since a separator would stand in for just that line.
      // Where the contexts overlap the difference is negative and nothing is hidden: 5 lines with
      // context 3 give -1.
      if (g.n - top - bottom >= 2) {
        g.hidden = g.n - top - bottom;
        g.hideA = pa + top;
        g.hideB = pb + top;
      }
    }
    out.push_back(g);
    if (i < hs.size()) {
      pa = hs[i].A1;
      pb = hs[i].B1;
    }
  }
  return out;
}

// blocksV moves only if the spans or blocks really differ, so a recomputation with the same
// outcome is not seen as a change.
void DiffState::setSide(int i, std::vector<lineSpan> hide, std::vector<block> blks) {
  sideDecor& s = sides[static_cast<size_t>(i)];
  if (s.hidden == hide && s.blocks == blks) return;
  s.hidden = std::move(hide);
  s.blocks = std::move(blks);
  ++blocksV;
}

// Brings both sides' decorations up to date, and returns early while the inputs are the same. The
// model is updated first, because its version and hunks feed everything below.
void DiffState::prepare() {
  model.update();
  view& va = oldSideView();
  view& vb = eds[1].view;
  auto keyNow = [&] {
    return diffPrepared{model.version,
                        expandV,
                        Layout,
                        context(),
                        annotationsKey(Annotations),
                        va.heights.wraps.version,
                        vb.heights.wraps.version,
                        vb.lineHeight,
                        Wrap,
                        ExpandUnchanged,
                        Inline,
                        va.text.LineCount(),
                        vb.text.LineCount()};
  };
  diffPrepared key = keyNow();
  // While wrapPending is set an unchanged key is not enough to stop: lines are still waiting to be
  // measured.
  if (key == prepared && !wrapPending) return;
  if (Wrap) {
    // Changed lines are measured within the frame's budget, those near the view first; the
    // rest follow on later frames, each changing the wrap versions in the key.
    const base::Clock& clock = *vb.clock;
    const auto start = clock.Now();
    const std::vector<Hunk>& hs = model.hunks;
    const int64_t near = eds[1].shown.first;
    // The first hunk that ends after the topmost shown line. Measuring runs from there to the last
    // hunk, then backwards from the one before it.
    auto from = std::partition_point(hs.begin(), hs.end(), [&](const Hunk& h) { return h.B1 <= near; }) - hs.begin();
    bool out = false;
    int64_t count = 0;
    // Lines already measured cost a look each; the budget counts the ones laid out now.
    auto measure = [&](view& v, int64_t l) {
      if (!v.wrap || v.heights.wraps.knownAt(l)) return;
      wrapLineNow(v, l);
      // The clock is read once per 64 lines laid out, so the budget can be overrun by up to that
      // many.
      if (++count % 64 == 0 && clock.Now() - start > workBudget) out = true;
    };
    auto measureHunk = [&](const Hunk& h) {
      for (int64_t l = h.A0; l < h.A1 && !out; ++l) measure(va, l);
      for (int64_t l = h.B0; l < h.B1 && !out; ++l) measure(vb, l);
    };
    for (auto i = from; i < static_cast<ptrdiff_t>(hs.size()) && !out; ++i) measureHunk(hs[static_cast<size_t>(i)]);
    for (auto i = from - 1; i >= 0 && !out; --i) measureHunk(hs[static_cast<size_t>(i)]);
    wrapPending = out;
    if (out) eds[1].services.Invalidate();
    // Measuring may have raised the wrap versions. Without taking them again, the next call would
    // see this call's own work as a change and lay out once more.
    key.wrapsA = va.heights.wraps.version;
    key.wrapsB = vb.heights.wraps.version;
  } else {
    wrapPending = false;
  }
  if (key == prepared) return;
  prepared = key;
  gapList = gaps(key.nOld, key.nNew);
  const float lh = vb.lineHeight;

  std::array<sideWork, 2> s;
  s[0].v = &va;
  s[1].v = &vb;
  s[0].n = key.nOld;
  s[1].n = key.nNew;
  std::array<std::vector<lineSpan>, 2> hide;

  for (size_t i = 0; i < gapList.size(); ++i) {
    const diffGap& g = gapList[i];
    if (g.hidden <= 0) continue;
    // Hidden spans include their last line, while the block's range from .. from + hidden excludes
    // it.
    hide[0].push_back({g.hideA, g.hideA + g.hidden - 1});
    hide[1].push_back({g.hideB, g.hideB + g.hidden - 1});
    for (size_t k = 0; k < 2; ++k) {
      const int64_t from = k == 0 ? g.hideA : g.hideB;
      block b{0, false, diffSeparatorHeight, blockSeparator, from, from + g.hidden, g.a, static_cast<int64_t>(i), false};
      if (s[k].n > from + g.hidden) {
        b.line = from + g.hidden;
        s[k].blks.push_back(b);
      } else {
        b.line = std::max<int64_t>(from - 1, 0);
        b.below = true;
        s[k].late.push_back(b);
      }
    }
  }

  if (partial) {
    for (size_t k = 0; k < partial->headerCount(); ++k) {
      for (size_t sd = 0; sd < 2; ++sd) {
        const int64_t at = (sd == 0 ? partial->oldStarts : partial->newStarts)[k];
        block b{at, false, diffSeparatorHeight, blockHeader, 0, 0, std::string(partial->header(k)), static_cast<int64_t>(k), false};
        // A part that starts past the side's last line has its header below that line instead.
        if (at >= s[sd].n) {
          b.line = std::max<int64_t>(s[sd].v->text.LineCount() - 1, 0);
          b.below = true;
          s[sd].late.push_back(b);
        } else {
          s[sd].blks.push_back(b);
        }
      }
    }
  }

  // Heights of several annotations on one line add up. The test on Side also keeps the index
  // within the two entries of s.
  for (const DiffAnnotation& a : Annotations)
    if (a.Side == DiffOld || a.Side == DiffNew) s[a.Side].ann[a.Line] += a.Height;

  // Height of a line with its wrapped rows and annotations. Both sides use the new side's line
  // height, so that equal row counts give equal heights.
  auto rowH = [&](size_t sd, int64_t line) {
    return lh * static_cast<float>(s[sd].v->heights.rowsOfLine(line)) + s[sd].annAt(line);
  };

  const std::vector<Hunk>& hs = model.hunks;
  if (Layout == DiffUnified) {
    for (size_t i = 0; i < hs.size(); ++i) {
      const Hunk& h = hs[i];
      if (h.A0 == h.A1) continue;
      float height = 0;
      for (int64_t l = h.A0; l < h.A1; ++l) height += rowH(0, l);
      // The block is as tall as the deleted lines with their own annotations, and stands above the
      // new line that follows them, or below the last one when none does.
      block b{h.B0, false, height, blockDeleted, h.A0, h.A1, {}, static_cast<int64_t>(i), false};
      if (h.B0 >= s[1].n) {
        b.line = std::max<int64_t>(s[1].n - 1, 0);
        b.below = true;
      }
      s[1].blks.push_back(b);
    }
    for (const auto& [line, h] : s[0].ann) {
      // Annotations of surviving old lines move to the matching new line. Deleted lines give -1
      // and are skipped, their annotations being counted in the deleted block already.
      const int64_t nl = model.newLineOf(line);
      if (nl >= 0) s[1].ann[nl] += h;
    }
    // The map iterates in no fixed order; sorting keeps the block list the same from one run to
    // the next, which the comparison in setSide relies on.
    std::vector<std::pair<int64_t, float>> anns(s[1].ann.begin(), s[1].ann.end());
    std::sort(anns.begin(), anns.end());
    for (const auto& [line, h] : anns) s[1].annotation(line);
    setSide(1, std::move(hide[1]), s[1].done());
    return;
  }

  // Pairs the n unchanged lines one to one and evens out their annotations: 40 on the old line and
  // 24 on the new one give the new side a spacer of 16.
  auto emitRun = [&](int64_t a0, int64_t b0, int64_t n) {
    if (s[0].ann.empty() && s[1].ann.empty()) return;
    for (int64_t t = 0; t < n; ++t) {
      const float ha = s[0].annAt(a0 + t), hb = s[1].annAt(b0 + t);
      if (ha == 0 && hb == 0) continue;
      const float hmax = std::max(ha, hb);
      s[0].annotation(a0 + t);
      s[1].annotation(b0 + t);
      s[0].spacer(a0 + t, hmax - ha);
      s[1].spacer(b0 + t, hmax - hb);
    }
  };
  int64_t prevA = 0, prevB = 0;
  for (size_t i = 0; i < hs.size(); ++i) {
    const Hunk& h = hs[i];
    emitRun(prevA, prevB, h.A0 - prevA);
    const int64_t na = h.A1 - h.A0, nb = h.B1 - h.B0, rows = std::max(na, nb);
    // Where both sides have lines but not equally many, the offset says at which row of the longer
    // side the shorter one begins.
    const int64_t off = na > 0 && nb > 0 && na != nb ? model.wordsOf(static_cast<int>(i), Inline).offset : 0;
    const std::array<int64_t, 2> cnt{na, nb}, start{h.A0, h.B0};
    std::array<float, 2> pad{0, 0};
    std::array<int64_t, 2> last{-1, -1};
    const bool summed = (na == 0) != (nb == 0) && s[0].ann.empty() && s[1].ann.empty();
    if (summed) {
      // One side only and nothing annotated: the filler is that side's rows, summed by the
      // height index rather than line by line (a whole added file is one such hunk).
      const size_t here = na > 0 ? 0 : 1;
      pad[1 - here] = lh * static_cast<float>(s[here].v->heights.rowsOf(start[here], start[here] + cnt[here]));
    }
    for (int64_t r = 0; r < (summed ? 0 : rows); ++r) {
      std::array<int64_t, 2> line{-1, -1};
      std::array<float, 2> hgt{0, 0};
      for (size_t sd = 0; sd < 2; ++sd) {
        // The longer side has a line in every row. With 2 old lines, 5 new ones and offset 1, the
        // old lines take rows 1 and 2, and rows 0, 3 and 4 become filler.
        const int64_t k = cnt[sd] >= rows ? r : r - off;
        if (k >= 0 && k < cnt[sd]) {
          line[sd] = start[sd] + k;
          hgt[sd] = rowH(sd, line[sd]);
        }
      }
      const float hmax = std::max(hgt[0], hgt[1]);
      for (size_t sd = 0; sd < 2; ++sd) {
        if (line[sd] < 0) {
          pad[sd] += hmax;
          continue;
        }
        // Filler gathered over the rows without a line goes above the next line of this side as
        // one block. Its fifth value is 1, where spacer() writes 0.
        if (pad[sd] > 0) {
          s[sd].blks.push_back({line[sd], false, pad[sd], blockSpacer, 1, 0, {}, static_cast<int64_t>(i), false});
          pad[sd] = 0;
        }
        s[sd].annotation(line[sd]);
        s[sd].spacer(line[sd], hmax - hgt[sd]);
        last[sd] = line[sd];
      }
    }
    for (size_t sd = 0; sd < 2; ++sd) {
      if (pad[sd] <= 0) continue;
      block b{0, false, pad[sd], blockSpacer, 1, 0, {}, static_cast<int64_t>(i), false};
      // An empty old text still has one line to show, though the diff counts none. The filler for
      // added lines goes below that line.
      const bool emptyOld = sd == 0 && na == 0 && start[0] == s[0].n - 1 && s[0].v->text.Len() == 0;
      // Filler left over goes below the hunk's last line on this side, or, if it has none here,
      // above the line that follows the hunk, or below the last line at the end of the text.
      if (last[sd] >= 0) {
        b.line = last[sd];
        b.below = true;
      } else if (start[sd] < s[sd].n && !emptyOld) {
        b.line = start[sd];
      } else {
        b.line = emptyOld ? start[sd] : std::max<int64_t>(s[sd].n - 1, 0);
        b.below = true;
      }
      s[sd].blks.push_back(b);
    }
    prevA = h.A1;
    prevB = h.B1;
  }
  // The shorter remainder bounds the final run, so neither side is asked for lines it lacks.
  emitRun(prevA, prevB, std::min(key.nOld - prevA, key.nNew - prevB));
  setSide(0, std::move(hide[0]), s[0].done());
  setSide(1, std::move(hide[1]), s[1].done());
}

}  // namespace vexa::editor

// Selection and copy: the selected text as plain text, markdown rebuilt from the source with
// the cut-off syntax reopened and closed again, and HTML rendered from that markdown.
#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/markdown/view.h"
#include "vexa/ui/selection.h"

namespace vexa::ui::markdown {

namespace md = parser;

namespace {

// Takes the runes from from up to but not including to, counted in code points and not bytes: 1 to
// 2 of "aéb" is "é", two bytes long. Bounds outside the text are clamped, and an empty or reversed
// range gives an empty string.
std::string runeSlice(std::string_view text, int from, int to) {
  std::u32string r = base::utf8::ToRunes(text);
  int n = static_cast<int>(r.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  if (from >= to) return "";
  return base::utf8::FromRunes(std::u32string_view(r).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

int runes(std::string_view s) { return static_cast<int>(base::utf8::RuneCount(s)); }

// A selected part of an element the view built.
copyPiece shownPiece(const viewState& v, const ui::SelectedText& p) {
  // When the view has no record of the element, just its id is filled in and known stays false.
  // Code further on must test known before it relies on e.block or e.line.
  copyPiece c;
  if (const elemInfo* e = v.elemOf(p.ID)) {
    c.e = *e;
    c.known = true;
  } else {
    c.e.id = p.ID;
  }
  c.text = p.Text;
  c.start = p.Start;
  c.end = p.End;
  return c;
}

}  // namespace

// Puts the same string under both formats of one item, so a target that takes plain text alone
// receives the markdown source.
transfer::Data markdownData(const std::string& md) {
  return transfer::New({transfer::NewItem({transfer::Bytes("text/plain", md), transfer::Bytes("text/markdown", md)})});
}

// The pointer leads into elems, so it holds no longer than that vector stays unchanged.
const elemInfo* viewState::elemOf(uint64_t id) const {
  for (const auto& e : elems) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// The HTML is rendered from the rebuilt markdown, not from the elements on screen. It therefore
// depends on copyMarkdown having closed cut-off syntax, and on parsing with the view's own
// extensions.
transfer::Data viewState::copyData(const std::vector<ui::SelectedText>& parts) {
  std::string text = copyText(parts);
  std::string mark = copyMarkdown(parts);
  md::Document d(ext);
  d.Set(mark);
  std::string html = "<meta charset=\"utf-8\">" + d.HTML();
  return transfer::New({transfer::NewItem({transfer::Bytes("text/plain", text), transfer::Bytes("text/html", html),
                                           transfer::Bytes("text/markdown", mark)})});
}

// Chooses what goes between two neighbouring pieces, from the closest relation to the loosest:
// lines of one block, cells of a table, items of a tight list, and otherwise a blank line. Cells
// with the same parent row are set apart by a tab, and cells of different rows by a line break.
std::string viewState::separator(const elemInfo& a, const elemInfo& b) const {
  if (a.block == b.block) return "\n";
  const md::Block& ba = doc->Block(a.block);
  const md::Block& bb = doc->Block(b.block);
  if (ba.Kind == md::TableCell && bb.Kind == md::TableCell) return ba.Parent == bb.Parent ? "\t" : "\n";
  // Climbs from the given block to the nearest list around it. Block 0 is the root, so the climb
  // ends there and -1 means that there is no list.
  auto listAround = [&](int i) {
    for (int p = i; p > 0; p = doc->Block(p).Parent) {
      if (doc->Block(p).Kind == md::List) return p;
    }
    return -1;
  };
  int la = listAround(ba.Parent), lb = listAround(bb.Parent);
  if (lb > 0 && doc->Block(lb).Tight && lb == la) return "\n";
  // Covers a tight item followed by an item of a list nested in it. The nearest lists differ, but
  // climbing from the second block still reaches the first one's list.
  if (la > 0 && doc->Block(la).Tight) {
    for (int p = bb.Parent; p > 0; p = doc->Block(p).Parent) {
      if (p == la) return "\n";
    }
  }
  return "\n\n";
}

// Walks the top-level blocks in document order and merges two sources: selected parts of built
// elements, and pieces read from the document for blocks that are not built. The result can
// therefore hold text for which parts has no entry.
std::vector<copyPiece> viewState::copyPieces(const std::vector<ui::SelectedText>& parts) {
  auto shown = [&](const ui::SelectedText& p) { return shownPiece(*this, p); };
  // Parts under a top-level block, with that block; the others (the notes) come last.
  const auto tops = builtTops();
  std::vector<std::pair<int, const ui::SelectedText*>> inBlocks;
  std::vector<const ui::SelectedText*> rest;
  for (const auto& p : parts) {
    const int t = topOf(p.ID, tops);
    if (t >= 0) {
      inBlocks.emplace_back(t, &p);
    } else {
      rest.push_back(&p);
    }
  }
  // Select All stands for the whole document; another selection runs from its first block to
  // its last, and the blocks between that are out of sight are read from the document.
  const bool all = eng != nullptr && ui::textSelectionIsAll(*eng, colID);
  // Without parts in any block the range is 1 to 0, which keeps the walk below from running, so
  // just the remaining parts are copied.
  int from = all ? 0 : inBlocks.empty() ? 1 : inBlocks.front().first;
  int to = all ? doc->Len() : inBlocks.empty() ? 0 : inBlocks.back().first;
  // Next is the index after a block's whole subtree, so the root's Next bounds the walk over its
  // children.
  int rootEnd = std::min(doc->Block(0).Next, doc->Len());
  if (rootEnd <= 0) rootEnd = doc->Len();
  std::vector<copyPiece> out;
  size_t k = 0;
  // Going to Next skips the descendants of t; the maximum with t + 1 guarantees progress even if
  // Next does not point forward.
  for (int t = 1; t < rootEnd && t <= to; t = std::max(doc->Block(t).Next, t + 1)) {
    while (k < inBlocks.size() && inBlocks[k].first < t) out.push_back(shown(*inBlocks[k++].second));
    if (t < from) continue;
    const bool built = static_cast<size_t>(t) < heights.size() && heights[static_cast<size_t>(t)].id != 0;
    if (built && heights[static_cast<size_t>(t)].paged) {
      std::vector<const ui::SelectedText*> here;
      while (k < inBlocks.size() && inBlocks[k].first == t) here.push_back(inBlocks[k++].second);
      // A block after the first one is selected from its very start, and one before the last to
      // its very end, which is what the two flags say.
      pagedPieces(t, here, all || t > from, all || t < to, out);
    } else if (built) {
      while (k < inBlocks.size() && inBlocks[k].first == t) out.push_back(shown(*inBlocks[k++].second));
    } else {
      modelPieces(t, out);
    }
  }
  while (k < inBlocks.size()) out.push_back(shown(*inBlocks[k++].second));
  for (const auto* p : rest) out.push_back(shown(*p));
  mergeSlices(out, all);
  return out;
}

// The selection in a top-level block some of whose items, rows or lines were stood in for: the
// document's pieces from the first selected part to the last (from the block's start when the
// selection begins before it, to its end when it goes on after it), cut at the parts' ends.
void viewState::pagedPieces(int top, const std::vector<const ui::SelectedText*>& shown, bool before, bool after,
                            std::vector<copyPiece>& out) {
  const elemInfo* first = shown.empty() ? nullptr : elemOf(shown.front()->ID);
  const elemInfo* last = shown.empty() ? nullptr : elemOf(shown.back()->ID);
  // A cut end needs a known element to find its place in the document. Without one the laid-out
  // parts are copied as they are.
  if ((!before && first == nullptr) || (!after && last == nullptr)) {
    // Parts of a caller's elements: what was laid out is all there is to read.
    for (const auto* p : shown) out.push_back(shownPiece(*this, *p));
    return;
  }
  std::vector<copyPiece> model;
  // The block range is half-open, hence the + 1, and -1 leaves that side without a limit.
  modelPieces(top, model, before ? -1 : first->block, after ? -1 : last->block + 1);
  // Block and line must both match, because several pieces may belong to the same block. The size
  // of model is the answer for not found.
  auto at = [&](const elemInfo& e) {
    for (size_t k = 0; k < model.size(); k++) {
      if (model[k].e.block == e.block && model[k].e.line == e.line) return k;
    }
    return model.size();
  };
  size_t a = before ? 0 : at(*first);
  size_t b = after ? model.size() : at(*last);
  if (a >= model.size()) return;
  if (!after) {
    if (b >= model.size()) return;
    // The part's End counts from the start of its element, so the element's rune offset is added:
    // End 15 in an element that begins at rune 200 becomes 215. The minimum keeps it inside the
    // piece, and b then moves past the piece to serve as an exclusive end.
    model[b].end = std::min(model[b].end, shown.back()->End + last->rune);
    b++;
  }
  if (!before) model[a].start = std::max(model[a].start, shown.front()->Start + first->rune);
  for (size_t k = a; k < b; k++) out.push_back(std::move(model[k]));
}

// The selected parts of a sliced para become one piece of its whole text: the slices between
// them that were out of sight, and so not laid out, are read from the para.
void viewState::mergeSlices(std::vector<copyPiece>& out, bool all) {
  // Gives the para when the piece shows a slice of one, and null when the piece is to be passed
  // through untouched. Two pieces belong together if they yield the same para.
  auto sliced = [&](const copyPiece& p) -> const para* {
    if (!p.known || p.e.line != -1 || p.e.id == 0) return nullptr;
    const paraCache* pc = cachedPara(p.e.block);
    return pc != nullptr && pc->ok && !pc->p.slices.empty() ? &pc->p : nullptr;
  };
  std::vector<copyPiece> merged;
  merged.reserve(out.size());
  for (size_t k = 0; k < out.size();) {
    const para* p = sliced(out[k]);
    if (p == nullptr) {
      merged.push_back(std::move(out[k++]));
      continue;
    }
    // Takes in the directly following pieces of the same para, so that k to j becomes a single
    // piece.
    size_t j = k;
    while (j + 1 < out.size() && sliced(out[j + 1]) == p && out[j + 1].e.block == out[k].e.block) j++;
    copyPiece m = out[k];
    m.e.rune = 0;
    // With the whole text in place, both ends must be counted from the para's start. A selection
    // from 10 in the slice at rune 0 to 20 in a slice at rune 400 becomes 10 to 420, which
    // includes whatever lay between.
    m.text = p->text();
    m.start = out[k].start + out[k].e.rune;
    m.end = out[j].end + out[j].e.rune;
    // A selection that goes on before or after the para takes its text up to that end.
    if (all || (k > 0 && out[k].start == 0)) m.start = 0;
    // A piece after this one shows that the selection went on, so slices below the last one laid
    // out belong to it too and the end moves to the para's full length.
    if (all || (j + 1 < out.size() && out[j].end >= runes(out[j].text))) m.end = p->runes;
    merged.push_back(std::move(m));
    k = j + 1;
  }
  out = std::move(merged);
}

std::string viewState::copyText(const std::vector<ui::SelectedText>& parts) { return piecesText(copyPieces(parts)); }

// Joins the selected range of each piece with the separator its neighbours call for. If either
// neighbour is unknown, there is no block to compare and a single line break is used.
std::string viewState::piecesText(const std::vector<copyPiece>& pieces) {
  std::string out;
  const copyPiece* prev = nullptr;
  for (const copyPiece& part : pieces) {
    if (prev != nullptr) out += part.known && prev->known ? separator(prev->e, part.e) : "\n";
    prev = &part;
    std::string sel = runeSlice(part.text, part.start, part.end);
    const paraCache* pc = cachedPara(part.e.block);
    // Without math objects the range can be copied in one go; the walk rune by rune below is
    // needed just for paras that have them.
    if (!part.known || part.e.line != -1 || pc == nullptr || !pc->ok || pc->p.objects.empty()) {
      out += sel;
      continue;
    }
    // Inline math objects read as their source.
    const para& p = pc->p;
    const std::string& src = doc->Source();
    std::u32string r = base::utf8::ToRunes(part.text);
    int from = std::clamp(part.start, 0, static_cast<int>(r.size())), to = std::clamp(part.end, 0, static_cast<int>(r.size()));
    for (int at = from; at < to; at++) {
      auto it = std::find_if(p.objects.begin(), p.objects.end(), [&](const mathObject& m) { return m.rune == at; });
      // An object takes up a single U+FFFC in the text. The character is replaced when an object
      // is recorded at that very rune and its source range is valid; otherwise it is copied like
      // other text.
      if (r[static_cast<size_t>(at)] == U'\uFFFC' && it != p.objects.end() && it->end <= static_cast<int>(src.size()) &&
          it->src <= it->end) {
        out += src.substr(static_cast<size_t>(it->src), static_cast<size_t>(it->end - it->src));
      } else {
        base::utf8::Append(out, r[static_cast<size_t>(at)]);
      }
    }
  }
  return out;
}

// Turns a rune position in an element's text into a byte offset in the source. Code, HTML and math
// blocks are walked line by line from the element's first line; other blocks use the cached para,
// or the block's start when there is none.
int viewState::srcAt(const elemInfo& e, int r, bool end) {
  const md::Block& b = doc->Block(e.block);
  if (b.Kind == md::CodeBlock || b.Kind == md::HTMLBlock || b.Kind == md::MathBlock) {
    int n = doc->LineCount(e.block);
    int k = std::max(e.line, 0);
    if (k >= n) return b.Start;
    const std::string& src = doc->Source();
    while (true) {
      auto [line, at] = doc->Line(e.block, k);
      int count = runes(line);
      // The + 1 stands for the line break. With lines "ab" and "cd", position 4 leaves 1 on the
      // second line, which is after the c. A position equal to the length stays at the end of its
      // own line.
      if (r > count && k + 1 < n) {
        r -= count + 1;
        k++;
        continue;
      }
      // Leading spaces that stand for a tab's columns are not in the source: the line is its
      // pad and then the source from at, which may itself begin with spaces.
      int pad = 0;
      // Tries ever shorter tails of the line until one equals the source at that offset. With
      // three spaces of padding before "x" the first match is at 3, so pad is 3; the search gives
      // up at the first character that is not a space.
      for (int p = 0; p < static_cast<int>(line.size()); p++) {
        const auto rest = line.size() - static_cast<size_t>(p);
        if (src.compare(static_cast<size_t>(at), rest, line, static_cast<size_t>(p), rest) == 0) {
          pad = p;
          break;
        }
        if (line[static_cast<size_t>(p)] != ' ') break;
      }
      int pos = at;
      // Runes inside the pad have no source of their own and fall on the line's offset. The
      // remaining ones are decoded one at a time, because a rune may take several bytes.
      for (int step = std::max(r - pad, 0); step > 0 && pos < static_cast<int>(src.size()); step--) {
        pos += static_cast<int>(base::utf8::Decode(std::string_view(src).substr(static_cast<size_t>(pos))).size);
      }
      return std::min(pos, static_cast<int>(src.size()));
    }
  }
  if (const paraCache* pc = cachedPara(e.block); pc != nullptr && pc->ok) return pc->p.sourceAt(doc->Source(), r, end);
  return b.Start;
}

namespace {

// The kinds whose delimiters are found by comparing the node's range with its children's. Inline
// code is not among them, as its delimiter is found by counting backticks.
bool wraps(md::InlineKind k) {
  return k == md::InlineEmphasis || k == md::InlineStrong || k == md::InlineStrikethrough || k == md::InlineLink;
}

int backticks(std::string_view src, int at, int end) {
  int n = 0;
  while (at + n < end && src[static_cast<size_t>(at + n)] == '`') n++;
  return n;
}

// The end of the last direct child of node k.
int lastChildEnd(const std::vector<md::Inline>& in, size_t k) {
  int end = -1;
  size_t stop = std::min(static_cast<size_t>(std::max(in[k].Next, 0)), in.size());
  // Next jumps over a child's own descendants, so end finishes on the last direct child; it stays
  // -1 if there are none.
  for (size_t j = k + 1; j < stop; j = std::max(static_cast<size_t>(in[j].Next), j + 1)) end = in[j].End;
  return end;
}

}  // namespace

// Returns the opening syntax of the inline nodes that a cut at p falls strictly inside, so a cut
// on a node's edge adds nothing. For "**bold**" cut at 4, the first child starts at 2 and "**" is
// returned, which turns the rest "ld**" into "**ld**". Outer nodes come before inner ones in the
// list, so the openers nest correctly.
std::string viewState::openAt(int block, int p) {
  const auto& in = doc->Inlines(block);
  const std::string& src = doc->Source();
  std::string out;
  for (size_t k = 0; k < in.size(); k++) {
    const md::Inline& x = in[k];
    if (!(x.Start < p && p < x.End)) continue;
    if (x.Kind == md::InlineCode) {
      out.append(static_cast<size_t>(backticks(src, x.Start, x.End)), '`');
    } else if (wraps(x.Kind) && x.Next > static_cast<int>(k) + 1 && k + 1 < in.size()) {
      int first = in[k + 1].Start;
      if (first > x.Start) out += src.substr(static_cast<size_t>(x.Start), static_cast<size_t>(first - x.Start));
    }
  }
  return out;
}

// The counterpart of openAt for the end of a selection: it takes what follows the last child, so a
// link cut inside its text gets back its bracket and target.
std::string viewState::closeAt(int block, int p) {
  const auto& in = doc->Inlines(block);
  const std::string& src = doc->Source();
  std::vector<std::string> parts;
  for (size_t k = 0; k < in.size(); k++) {
    const md::Inline& x = in[k];
    if (!(x.Start < p && p < x.End)) continue;
    std::string s;
    if (x.Kind == md::InlineCode) {
      s.assign(static_cast<size_t>(backticks(src, x.Start, x.End)), '`');
    } else if (wraps(x.Kind) && x.Next > static_cast<int>(k) + 1) {
      int last = lastChildEnd(in, k);
      if (last >= 0 && last < x.End) s = src.substr(static_cast<size_t>(last), static_cast<size_t>(x.End - last));
    }
    if (!s.empty()) parts.push_back(std::move(s));
  }
  std::string out;
  // Collected from the outside in, but the innermost node has to be closed first.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
  return out;
}

// Works out one byte range of the source from the first and last piece, widens it where whole
// blocks are selected, and adds the syntax cut off at either end. Everything between the ends is
// copied as written. No parts at all means the whole source.
std::string viewState::copyMarkdown(const std::vector<ui::SelectedText>& parts) {
  if (parts.empty()) return doc->Source();
  const std::vector<copyPiece> pieces = copyPieces(parts);
  if (pieces.empty()) return "";
  const copyPiece& head = pieces.front();
  const copyPiece& tail = pieces.back();
  // An end in an unknown element has no place in the source, so the plain text is returned
  // instead.
  if (!head.known || !tail.known) return piecesText(pieces);
  const elemInfo* first = &head.e;
  const elemInfo* last = &tail.e;
  const std::string& src = doc->Source();
  int a = srcAt(*first, head.start, false);
  int z = srcAt(*last, tail.end, true);
  const md::Block& fb = doc->Block(first->block);
  const md::Block& lb = doc->Block(last->block);
  bool atEnd = tail.end >= runes(tail.text);
  // An element of a code block holds at most codeChunkLines lines, so the end of its text is the
  // end of the block only when no lines are left after it.
  if (lb.Kind == md::CodeBlock) atEnd = atEnd && last->line + codeChunkLines >= doc->LineCount(last->block);
  bool atStart = head.start == 0 && (first->line == 0 || first->line == -1);
  bool same = first->block == last->block;
  // Looks for the last line break before at, not at it, so an offset that already begins a line is
  // returned unchanged.
  auto lineStart = [&](int at) {
    size_t p = src.find_last_of("\n\r", static_cast<size_t>(std::max(at, 1) - 1));
    return at == 0 || p == std::string::npos ? 0 : static_cast<int>(p) + 1;
  };
  auto lineEnd = [&](int at) {
    size_t p = src.find_first_of("\n\r", static_cast<size_t>(at));
    return p == std::string::npos ? static_cast<int>(src.size()) : static_cast<int>(p);
  };
  auto firstCell = [&](int cell) { return doc->Block(doc->Block(cell).Parent).Start <= doc->Block(cell).Start && cell == doc->Block(cell).Parent + 1; };
  auto lastCell = [&](int cell) { return doc->Block(cell).Next >= doc->Block(doc->Block(cell).Parent).Next; };
  // A block's text begins after its marker, such as "# " or "- ", so a selection from the very
  // beginning goes back to the start of the line to include it.
  if (atStart) {
    if (fb.Kind == md::TableCell) {
      // The start of the row is added when the selection leaves its first cell; a lone cell copies
      // without the row's leading syntax.
      if (firstCell(first->block) && !same) a = lineStart(fb.Start);
    } else if (fb.Kind == md::CodeBlock) {
      // Fences are taken when the whole block is selected, and then at both ends. One fence alone
      // would leave the copied code block unbalanced.
      if (fb.Fenced && atEnd && same) a = lineStart(fb.Start);
    } else {
      a = lineStart(fb.Start);
    }
  }
  if (atEnd) {
    if (lb.Kind == md::TableCell) {
      // Searching from End - 1 stays on the block's last line even when End lies after its line
      // break: for "a\n" with End 2 the result is 1.
      if (lastCell(last->block) && !same) z = lineEnd(lb.End > lb.Start ? lb.End - 1 : lb.End);
    } else if (lb.Kind == md::CodeBlock) {
      if (lb.Fenced && !lb.Open && atStart && same) z = lb.End;
    } else {
      z = lineEnd(lb.End > lb.Start ? lb.End - 1 : lb.End);
    }
  }
  // Ordering and clamping the offsets keeps the substring valid even if the two ends come out
  // reversed.
  int lo = std::clamp(std::min(a, z), 0, static_cast<int>(src.size()));
  int hi = std::clamp(std::max(a, z), 0, static_cast<int>(src.size()));
  return openAt(first->block, lo) + src.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)) +
         closeAt(last->block, hi);
}

}  // namespace vexa::ui::markdown

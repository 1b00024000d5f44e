// The document: its source, the flat block array and the re-parse after Set, Append and Edit.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

namespace {

// Largest value of a 32-bit int: offsets and sizes are cast to int throughout.
constexpr size_t kMaxSource = 0x7FFFFFFF;

// Indexed by Kind, so the order has to follow the enumerators, with MathBlock last.
constexpr const char* kKindNames[] = {"root",  "paragraph", "heading",    "thematic break",      "code block",
                                      "HTML block", "quote", "list",    "item",  "table",
                                      "table row", "table cell", "footnote definition", "math block"};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "markdown parser: %s\n", what);
  std::abort();
}

}  // namespace

const char* String(Kind k) { return k <= MathBlock ? kKindNames[k] : "unknown"; }

// Info and Label read the same field; the block's kind decides which of them returns it, and the
// other returns an empty view.
std::string_view Block::Info() const { return Kind == CodeBlock ? std::string_view(info) : std::string_view(); }
std::string_view Block::Label() const {
  return Kind == FootnoteDefinition ? std::string_view(info) : std::string_view();
}
// The info string up to its first space or tab: "cpp numbered" gives "cpp". Without either,
// find_first_of returns npos and substr keeps the whole string.
std::string_view Block::Language() const {
  if (Kind != CodeBlock) return {};
  std::string_view s = info;
  return s.substr(0, s.find_first_of(" \t"));
}

Document::Document(parser::Extensions e) : ext(e), inp(std::make_unique<inlineParser>(this)) { resetRoot(); }
Document::~Document() = default;
Document::Document(Document&& o) noexcept { *this = std::move(o); }
Document& Document::operator=(Document&& o) noexcept {
  src = std::move(o.src);
  ext = o.ext;
  blocks = std::move(o.blocks);
  segs = std::move(o.segs);
  refs = std::move(o.refs);
  defs = std::move(o.defs);
  notes = std::move(o.notes);
  restart = o.restart;
  restartAt = o.restartAt;
  streaming = o.streaming;
  tail = o.tail;
  cut = o.cut;
  oldInl = std::move(o.oldInl);
  healedAt = o.healedAt;
  revs = o.revs;
  inp = std::move(o.inp);
  // The inline parser points back at its document, so it must be redirected to the new owner.
  if (inp) inp->d = this;
  steps = o.steps;
  return *this;
}

// Block 0 is the root. Next is the index one past a block's subtree, so an empty document has Next
// 1 and its next parse adds blocks from index 1.
void Document::resetRoot() {
  blocks.clear();
  struct Block r;
  r.Kind = Root;
  r.Parent = -1;
  r.Next = 1;
  r.textS = -1;
  r.parse.open = true;
  r.Open = true;
  blocks.push_back(std::move(r));
  restart = 0;
  restartAt = 1;
  healedAt = -1;
  tail = -1;
}

const struct Block& Document::Block(int i) const {
  if (i < 0 || i >= Len()) fail("Block: index outside the document");
  return blocks[static_cast<size_t>(i)];
}

ChildRange Document::Children(int i) const {
  const struct Block& b = Block(i);
  // A leaf has Next == i + 1, which makes first equal to the end and the range empty.
  int first = b.Next > i + 1 ? i + 1 : b.Next;
  return ChildRange(&blocks, first, b.Next);
}

std::pair<int, bool> Document::Footnote(std::string_view label) const {
  auto it = notes.find(NormalizeLabel(label));
  if (it == notes.end()) return {-1, false};
  return {it->second, true};
}

// defs keeps each definition, duplicates included, while emplace leaves an existing key alone, so
// the first definition of a label wins.
void Document::define(const std::string& key, linkRef ref) {
  defs.push_back(definition{key, ref});
  refs.emplace(key, std::move(ref));
}

// Feeds the lines of [off, end) to a block parser that appends to blocks, and records in restart
// and restartAt where the next parse may begin. Returns true as soon as resync accepts a line
// start; the caller must then append the reused blocks and set the root's Next and tail itself,
// since the code after the loop is skipped.
bool Document::parse(int off, int end, resyncTest resync, void* ctx) {
  tail = -1;
  restart = off;
  restartAt = Len();
  blockParser p(this);
  const char* s = src.data();
  int n = static_cast<int>(src.size());
  int nextNL = -2, nextCR = -2;  // -2: not searched yet, -1: none
  int pos = off;
  while (pos < end) {
    if (resync) {
      // Resync is tried only between top-level blocks: while one other than a heading is open, the
      // next line could still belong to it.
      int lc = blocks[0].parse.lastChild;
      if ((lc < 0 || !blocks[static_cast<size_t>(lc)].parse.open || blocks[static_cast<size_t>(lc)].Kind == Heading) &&
          resync(ctx, pos)) {
        while (p.current > 0) p.current = p.finalize(p.current);
        return true;
      }
    }
    // Each search result is kept until pos passes it, and -1 ends the searching for good. Without
    // that, a source with no '\r' would be scanned to its end for every line.
    if (nextNL != -1 && nextNL < pos) {
      const void* f = std::memchr(s + pos, '\n', static_cast<size_t>(n - pos));
      nextNL = f ? static_cast<int>(static_cast<const char*>(f) - s) : -1;
      steps += (f ? nextNL : n) - pos;
    }
    if (nextCR != -1 && nextCR < pos) {
      const void* f = std::memchr(s + pos, '\r', static_cast<size_t>(n - pos));
      nextCR = f ? static_cast<int>(static_cast<const char*>(f) - s) : -1;
      steps += (f ? nextCR : n) - pos;
    }
    int le = end;
    if (nextNL >= 0 && nextNL < le) le = nextNL;
    if (nextCR >= 0 && nextCR < le) le = nextCR;
    // A '\r' as the last byte of the source may be the first half of "\r\n" whose '\n' comes with
    // the next Append, so that line does not count as complete yet.
    bool complete = le < end && !(s[le] == '\r' && le + 1 == n);
    int next = le;
    if (le < end) {
      next = le + 1;
      if (s[le] == '\r' && next < end && s[next] == '\n') ++next;
    }
    p.processLine(pos, le);
    if (complete) {
      int lc = blocks[0].parse.lastChild;
      // An open top-level block can still change with later lines, so the next parse has to begin
      // at its first line, or at that of the block it is joined to. Otherwise it begins after the
      // complete line just read.
      if (lc >= 0 && blocks[static_cast<size_t>(lc)].parse.open) {
        int j = blocks[static_cast<size_t>(lc)].parse.joined > 0 ? blocks[static_cast<size_t>(lc)].parse.joined : lc;
        restart = blocks[static_cast<size_t>(j)].parse.firstLine;
        restartAt = j;
      } else {
        restart = next;
        restartAt = Len();
      }
    }
    pos = next;
  }
  // Taken before finish(), which may remove or change the block; tail is set only if the block
  // still exists with the same kind.
  int inner = p.current;
  Kind innerKind = blocks[static_cast<size_t>(inner)].Kind;
  p.finish();
  if ((innerKind == Paragraph || innerKind == Heading) && inner < Len() &&
      blocks[static_cast<size_t>(inner)].Kind == innerKind) {
    tail = inner;
  } else if ((innerKind == Table || innerKind == TableRow) && blocks.back().Kind == TableCell) {
    tail = Len() - 1;
  }
  blocks[0].Next = Len();
  return false;
}

// Removes the blocks from index at on and the definitions from offset off on, and returns the
// removed labels for refsChanged. With save, the inlines of the removed blocks go to oldInl first;
// edit passes false because it has already moved its blocks out. Index at must be a top-level
// block, as its parse.prev becomes the root's last child.
std::map<std::string, linkRef> Document::truncate(int at, int off, bool save) {
  std::map<std::string, linkRef> removed;
  for (int i = save ? at : Len(); i < Len(); ++i) {
    struct Block& b = blocks[static_cast<size_t>(i)];
    if (!b.inlOK || b.segA == b.segB) continue;
    oldInline r;
    r.at = segs[b.segA].start;
    r.rev = b.rev;
    // Reads src and segs, so a saving truncate has to run while both still match the blocks. The
    // text is copied because its view may point into the cache or the source.
    r.text = std::string(contentOf(i).first);
    r.segs.assign(segs.begin() + b.segA, segs.begin() + b.segB);
    if (inlineCache* ic = b.cache.get()) {
      r.inl = std::move(ic->inl);
      r.labels = std::move(ic->labels);
    }
    r.healed = b.healed;
    oldInl.push_back(std::move(r));
  }
  std::stable_sort(oldInl.begin(), oldInl.end(), [](const oldInline& a, const oldInline& b) { return a.at < b.at; });
  blocks[0].Next = at;
  if (at < Len()) {
    blocks[0].parse.lastChild = blocks[static_cast<size_t>(at)].parse.prev;
    // segMark gives the length segs is cut back to; it has to be read before the blocks are
    // resized away.
    segs.resize(blocks[static_cast<size_t>(at)].segMark);
    blocks.resize(static_cast<size_t>(at));
  }
  int lc = blocks[0].parse.lastChild;
  blocks[0].End = lc >= 0 ? blocks[static_cast<size_t>(lc)].End : 0;
  std::erase_if(defs, [&](const definition& d) { return d.ref.at >= off; });
  for (auto it = refs.begin(); it != refs.end();) {
    if (it->second.at >= off) {
      removed.emplace(it->first, std::move(it->second));
      it = refs.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = notes.begin(); it != notes.end();) {
    if (it->second >= at) {
      // Footnote labels share the map with link labels; the '^' prefix tells refsChanged to look
      // them up in notes.
      removed.emplace("^" + it->first, linkRef{"", "", -1});
      it = notes.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

// Compares the removed definitions with those present after the parse and invalidates the inlines
// that used a label whose meaning changed. A link removed and found again with the same
// destination and title is no change: "/x" to "/x" keeps the inlines, "/x" to "/y" drops them. It
// must run after the new definitions are in place.
void Document::refsChanged(const std::map<std::string, linkRef>& removed, int at, int off) {
  std::set<std::string> changed;
  for (const auto& [key, r] : removed) {
    if (key.starts_with("^")) {
      if (!notes.contains(key.substr(1))) changed.insert(key);
      continue;
    }
    auto it = refs.find(key);
    if (it == refs.end() || it->second.dest != r.dest || it->second.title != r.title) changed.insert(key);
  }
  for (const auto& [key, r] : refs) {
    // Definitions before off were not removed, so they cannot have changed.
    if (r.at < off) continue;
    auto it = removed.find(key);
    if (it == removed.end() || it->second.dest != r.dest || it->second.title != r.title) changed.insert(key);
  }
  for (const auto& [key, i] : notes) {
    if (i >= at && !removed.contains("^" + key)) changed.insert("^" + key);
  }
  if (changed.empty()) return;
  auto uses = [&](const std::vector<std::string>& labels) {
    for (const auto& l : labels) {
      if (changed.contains(l)) return true;
    }
    return false;
  };
  for (auto& r : oldInl) {
    if (uses(r.labels)) r.textOK = false;
  }
  for (auto& b : blocks) {
    if (b.inlOK && b.cache.get() != nullptr && uses(b.cache.get()->labels)) {
      b.inlOK = false;
      b.cache.reset();
      // The revision rises whenever cached inlines are dropped here.
      ++b.rev;
    }
  }
}

// The block at healedAt keeps its inlines only while the document streams and that block is still
// the tail; otherwise they are dropped.
void Document::dropHealed() {
  if (healedAt < 0 || healedAt >= Len()) {
    healedAt = -1;
    return;
  }
  if (healedAt == tail && streaming) return;
  struct Block& b = blocks[static_cast<size_t>(healedAt)];
  if (b.healed) {
    b.inlOK = false;
    b.cache.reset();
    b.healed = false;
    ++b.rev;
  }
  healedAt = -1;
}

// How much of the source is parsed. While streaming, it holds back bytes at the end whose meaning
// the next Append may change; otherwise it is the whole source.
int Document::displayCut() const {
  int n = static_cast<int>(src.size());
  if (!streaming) return n;
  int c = n;
  // Looks back over at most three bytes for the lead byte of the last UTF-8 character. For an
  // ending E2 86, the lead is found at k = 2 but needs 3 bytes, so the cut falls before it.
  for (int k = 1; k <= 3 && k <= n; ++k) {
    unsigned char b = static_cast<unsigned char>(src[static_cast<size_t>(n - k)]);
    if ((b & 0xC0) == 0x80) continue;
    if (b >= 0xC0) {
      int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (k < need) c = n - k;
    }
    break;
  }
  int ls = c;
  while (ls > 0 && src[static_cast<size_t>(ls - 1)] != '\n' && src[static_cast<size_t>(ls - 1)] != '\r') --ls;
  std::string_view line(src.data() + ls, static_cast<size_t>(c - ls));
  while (!line.empty() && isSpaceTab(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  while (!line.empty() && isSpaceTab(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  // A last line of one to three marker characters is withheld, since "-" may become a list item, a
  // heading underline or a thematic break. "abc\n- " is cut at 4; a fourth character such as in
  // "----" shows the line.
  if (!line.empty() && line.size() <= 3 &&
      line.find_first_not_of("-=*+#>|_~`:.)0123456789") == std::string_view::npos) {
    c = ls;
  }
  return c;
}

bool Document::parseShown(resyncTest resync, void* ctx) {
  int c = displayCut();
  if (parse(restart, c, resync, ctx)) {
    cut = c;
    return true;
  }
  // A last paragraph line starting with '|' may be a table header whose delimiter row has not
  // arrived. Such trailing lines are hidden by parsing a second time up to the first of them.
  if (streaming && (ext & Tables) && tail >= 0 && blocks[static_cast<size_t>(tail)].Kind == Paragraph) {
    const struct Block& t = blocks[static_cast<size_t>(tail)];
    int first = -1;
    // Goes backwards from the last line and stops at the first one not starting with '|', so "x",
    // "| a", "| b" leaves first at "| a".
    for (uint32_t k = t.segB; k > t.segA; --k) {
      const seg& sg = segs[k - 1];
      size_t p = static_cast<size_t>(sg.start);
      while (p < static_cast<size_t>(sg.end) && isSpaceTab(static_cast<unsigned char>(src[p]))) ++p;
      if (p >= static_cast<size_t>(sg.end) || src[p] != '|') break;
      first = sg.start;
    }
    if (first >= 0) {
      // The segment may begin after a container's marker or indentation; the cut has to be at the
      // start of the source line.
      int ls = first;
      while (ls > 0 && src[static_cast<size_t>(ls - 1)] != '\n' && src[static_cast<size_t>(ls - 1)] != '\r') --ls;
      if (ls < c) {
        // Keep the saved inline records of the first truncation.
        std::vector<oldInline> saved = std::move(oldInl);
        oldInl.clear();
        // restart and restartAt now hold what the first parse set, so only the blocks from there
        // on are redone.
        truncate(restartAt, restart);
        for (auto& r : oldInl) saved.push_back(std::move(r));
        oldInl = std::move(saved);
        std::stable_sort(oldInl.begin(), oldInl.end(),
                         [](const oldInline& a, const oldInline& b) { return a.at < b.at; });
        parse(restart, ls, nullptr, nullptr);
        c = ls;
      }
    }
  }
  cut = c;
  return false;
}

void Document::parseTail() {
  oldInl.clear();
  // Copied first because the parse overwrites both, while refsChanged needs the values the
  // truncation used.
  int at = restartAt, off = restart;
  auto removed = truncate(at, off);
  parseShown(nullptr, nullptr);
  refsChanged(removed, at, off);
  dropHealed();
}

void Document::SetStreaming(bool on) {
  if (streaming == on) return;
  streaming = on;
  // The flag changes displayCut, so the end has to be parsed again even though the source is the
  // same.
  parseTail();
}

void Document::reserve(std::string_view text) {
  if (text.size() < 4096) return;
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  // Room for about 1.25 blocks a line: 1000 lines reserve 1258 more.
  blocks.reserve(blocks.size() + lines + lines / 4 + 8);
}

void Document::appendBytes(std::string_view text) {
  size_t cap = src.capacity();
  if (cap < 512 || cap - src.size() < text.size()) {
    // Growing to at least twice the old capacity keeps many small appends from copying the source
    // each time. A full 512-byte buffer given 10 bytes grows to 1034.
    src.reserve(std::max<size_t>(512, text.size() + 2 * std::max(cap, src.size())));
  }
  src.append(text);
}

void Document::Append(std::string_view text) {
  if (text.empty()) return;
  if (src.size() >= kMaxSource) return;
  text = text.substr(0, kMaxSource - src.size());
  reserve(text);
  appendBytes(text);
  parseTail();
}

// Reduces the change to an append or to one edit between the common prefix and suffix, so
// unchanged blocks can be reused. "abcd" to "abXd" becomes Edit(2, 3, "X").
void Document::Set(std::string_view s) {
  if (s.size() > kMaxSource) s = s.substr(0, kMaxSource);
  if (s == src) return;
  if (s.size() > src.size() && s.starts_with(src)) {
    Append(s.substr(src.size()));
    return;
  }
  size_t p = 0, lim = std::min(s.size(), src.size());
  while (p < lim && s[p] == src[p]) ++p;
  // The prefix is subtracted so that no byte counts for both ends: "aaa" to "aa" has prefix 2 and
  // suffix 0, which deletes [2, 3).
  size_t suf = 0, slim = std::min(s.size(), src.size()) - p;
  while (suf < slim && s[s.size() - 1 - suf] == src[src.size() - 1 - suf]) ++suf;
  std::string text(s.substr(p, s.size() - suf - p));
  Edit(static_cast<int>(p), static_cast<int>(src.size() - suf), text);
}

// Aborts on a range outside the source. Text that would take the source past kMaxSource is cut
// short, and an edit at the very end takes the cheaper Append path.
void Document::Edit(int from, int to, std::string_view text) {
  if (from < 0 || to < from || static_cast<size_t>(to) > src.size()) fail("Edit: the range lies outside the source");
  if (from == to && text.empty()) return;
  size_t room = kMaxSource - (src.size() - static_cast<size_t>(to - from));
  if (text.size() > room) text = text.substr(0, room);
  if (static_cast<size_t>(from) == src.size()) {
    Append(text);
    return;
  }
  edit(from, to, text);
}

namespace {

// What resyncAt needs to match old blocks to new lines: delta is the change in length, insertEnd
// the end of the inserted text in the new source, to the end of the replaced range in the old one.
// m stays -1 until a match gives the index in copied where reuse starts.
struct resyncState {
  const std::vector<Block>* copied;
  int cursor = 0;
  int delta = 0;
  int insertEnd = 0;
  int to = 0;
  int m = -1;
};

bool resyncAt(void* ctx, int line) {
  auto* r = static_cast<resyncState*>(ctx);
  if (line < r->insertEnd) return false;
  const auto& c = *r->copied;
  int n = static_cast<int>(c.size());
  // Next jumps over whole subtrees, so only top-level blocks are visited. Lines come in ascending
  // order, so the cursor never has to go back.
  while (r->cursor < n && c[static_cast<size_t>(r->cursor)].parse.firstLine + r->delta < line) {
    r->cursor = c[static_cast<size_t>(r->cursor)].Next;
  }
  if (r->cursor >= n) return false;
  const Block& b = c[static_cast<size_t>(r->cursor)];
  if (!b.parse.quiet || b.parse.joined > 0 || b.parse.firstLine < r->to || b.parse.firstLine + r->delta != line) {
    return false;
  }
  r->m = r->cursor;
  return true;
}

}  // namespace

// Parses from shortly before the edit until the lines meet an old block again, then moves the
// remaining old blocks back with shifted indices and offsets. If they never meet, everything up to
// the end is new.
void Document::edit(int from, int to, std::string_view text) {
  // Start one top-level block before the edit: the edit may change how it joins the block
  // before it.
  int prevTop = -1, reached = -1;
  for (int i = 1; i < Len(); i = blocks[static_cast<size_t>(i)].Next) {
    if (blocks[static_cast<size_t>(i)].parse.firstLine > from) break;
    prevTop = reached;
    reached = i;
  }
  // With fewer than two top-level blocks starting at or before the edit, the parse begins at the
  // top.
  int sb = 1, off = 0;
  if (prevTop >= 0) {
    sb = prevTop;
    if (blocks[static_cast<size_t>(sb)].parse.joined > 0) sb = blocks[static_cast<size_t>(sb)].parse.joined;
    off = blocks[static_cast<size_t>(sb)].parse.firstLine;
  }
  // The blocks from sb on move out: those the parse resyncs to come back shifted, the others
  // leave their inlines as saved records.
  std::vector<struct Block> copied(std::make_move_iterator(blocks.begin() + sb), std::make_move_iterator(blocks.end()));
  // Copied blocks index their subtree from sb; make Next relative for the resync cursor.
  for (auto& b : copied) b.Next -= sb;
  // Copies, because truncate and the parse change both while the moved-out blocks still index the
  // old arrays.
  std::vector<seg> oldSegs = segs;
  std::vector<definition> oldDefs = defs;
  // The content of a block that is one run of the source is read from it: the old source stays
  // until the inlines of the blocks parsed again are saved.
  std::string oldSrc;
  int oldRestart = restart, oldRestartAt = restartAt, oldTail = tail, oldCut = cut;

  oldInl.clear();
  auto removed = truncate(sb, off, false);
  std::string ns;
  ns.reserve(src.size() - static_cast<size_t>(to - from) + text.size());
  ns.append(src, 0, static_cast<size_t>(from));
  ns.append(text);
  ns.append(src, static_cast<size_t>(to), std::string::npos);
  oldSrc = std::exchange(src, std::move(ns));
  restart = off;
  restartAt = sb;

  resyncState r;
  r.copied = &copied;
  r.delta = static_cast<int>(text.size()) - (to - from);
  r.insertEnd = from + static_cast<int>(text.size());
  r.to = to;
  bool resynced = parseShown(resyncAt, &r);
  size_t reparsed = resynced ? static_cast<size_t>(r.m) : copied.size();
  // Does what truncate does when saving, but with oldSegs and oldSrc, since src already holds the
  // edited text.
  for (size_t k = 0; k < reparsed; ++k) {
    struct Block& b = copied[k];
    if (!b.inlOK || b.segA == b.segB) continue;
    oldInline rec;
    rec.at = oldSegs[b.segA].start;
    rec.rev = b.rev;
    inlineCache* ic = b.cache.get();
    if (b.textS >= 0) {
      rec.text = oldSrc.substr(static_cast<size_t>(b.textS), static_cast<size_t>(oldSegs[b.segB - 1].end - b.textS));
    } else if (ic != nullptr) {
      rec.text = std::move(ic->text);
    }
    rec.segs.assign(oldSegs.begin() + b.segA, oldSegs.begin() + b.segB);
    if (ic != nullptr) {
      rec.inl = std::move(ic->inl);
      rec.labels = std::move(ic->labels);
    }
    rec.healed = b.healed;
    oldInl.push_back(std::move(rec));
  }
  std::stable_sort(oldInl.begin(), oldInl.end(), [](const oldInline& a, const oldInline& b) { return a.at < b.at; });
  if (resynced) {
    int m = r.m;
    int delta = r.delta;
    // Difference between new and old block index. With sb = 3 and m = 4 the first reused block was
    // at 7; if it now lands at 9, shift is 2.
    int shift = Len() - (sb + m);
    int split = copied[static_cast<size_t>(m)].parse.firstLine;
    int lastTop = blocks[0].parse.lastChild;
    for (size_t k = static_cast<size_t>(m); k < copied.size(); ++k) {
      struct Block b = std::move(copied[k]);
      b.Next += sb;  // back to absolute old indices
      // Parent 0 is the root, which does not move.
      if (b.Parent > 0) b.Parent += shift;
      b.Next += shift;
      if (b.parse.joined > 0) b.parse.joined += shift;
      b.Start += delta;
      b.End += delta;
      b.parse.firstLine += delta;
      if (b.textS >= 0) b.textS += delta;
      uint32_t a = b.segA, e = b.segB;
      b.segMark = b.segA = static_cast<uint32_t>(segs.size());
      for (uint32_t j = a; j < e; ++j) {
        seg sg = oldSegs[j];
        sg.start += delta;
        sg.end += delta;
        segs.push_back(sg);
      }
      b.segB = static_cast<uint32_t>(segs.size());
      if (inlineCache* ic = b.cache.get()) {
        // Cached inlines are kept and only their source offsets move, so reused blocks need no
        // inline parse.
        for (auto& in : ic->inl) {
          in.Start += delta;
          in.End += delta;
        }
      }
      b.parse.lastChild = -1;
      b.parse.prev = -1;
      int idx = Len();
      // Only the chain of top-level blocks is rebuilt; truncate follows it to find the last
      // remaining one.
      if (b.Parent == 0) {
        b.parse.prev = lastTop;
        lastTop = idx;
      }
      if (b.Kind == FootnoteDefinition) notes.emplace(NormalizeLabel(b.info), idx);
      blocks.push_back(std::move(b));
    }
    blocks[0].parse.lastChild = lastTop;
    if (lastTop >= 0) blocks[0].End = std::max(blocks[0].End, blocks[static_cast<size_t>(lastTop)].End);
    blocks[0].Next = Len();
    // Definitions before split were either kept by truncate or found again by the parse. The later
    // ones are added after them, so emplace still lets the earliest win.
    for (auto& d : oldDefs) {
      if (d.ref.at < split) continue;
      d.ref.at += delta;
      defs.push_back(d);
      refs.emplace(d.key, d.ref);
    }
    // If the old restart point lay before split, the values set by the new parse stay.
    if (oldRestart >= split) {
      restart = oldRestart + delta;
      restartAt = oldRestartAt + shift;
    }
    if (oldTail >= sb + m) tail = oldTail + shift;
    cut = oldCut + delta;
  }
  refsChanged(removed, sb, off);
  dropHealed();
}

// Returns the block's text and its source offset, or -1 when the text had to be built or is empty.
// The view points into src or the block's cache, so it does not outlive a change to either.
std::pair<std::string_view, int> Document::contentOf(int i) {
  struct Block& b = blocks[static_cast<size_t>(i)];
  if (b.segA == b.segB) return {std::string_view(), -1};
  // A content that is one run of the source is read from it in place; another is made once.
  auto inSource = [&] {
    return std::pair<std::string_view, int>(
        std::string_view(src).substr(static_cast<size_t>(b.textS), static_cast<size_t>(segs[b.segB - 1].end - b.textS)),
        b.textS);
  };
  if (b.textS >= 0) return inSource();
  if (const inlineCache* ic = b.cache.get(); ic != nullptr && !ic->text.empty()) return {ic->text, -1};
  const seg& f = segs[b.segA];
  if (f.cell) {
    std::string_view t(src.data() + f.start, static_cast<size_t>(f.end - f.start));
    if (t.find("\\|") == std::string_view::npos) {
      b.textS = f.start;
      return inSource();
    }
    std::string& text = b.cache.made().text;
    text.clear();
    for (size_t k = 0; k < t.size(); ++k) {
      // In a table cell "\|" stands for a plain pipe, so the backslash is left out: "a\|b" becomes
      // "a|b".
      if (t[k] == '\\' && k + 1 < t.size() && t[k + 1] == '|') continue;
      text += t[k];
    }
    return {text, -1};
  }
  bool slice = true;
  // The segments form one run only without padding and with exactly one '\n' between neighbours.
  // "> a\n> b" fails because the marker lies between them, and "\r\n" fails too.
  for (uint32_t k = b.segA; k < b.segB && slice; ++k) {
    const seg& sg = segs[k];
    if (sg.pad) slice = false;
    if (k + 1 < b.segB && !(src[static_cast<size_t>(sg.end)] == '\n' && sg.end + 1 == segs[k + 1].start)) slice = false;
  }
  if (slice) {
    b.textS = f.start;
    return inSource();
  }
  std::string& text = b.cache.made().text;
  text.clear();
  for (uint32_t k = b.segA; k < b.segB; ++k) {
    const seg& sg = segs[k];
    if (k > b.segA) text += '\n';
    text.append(static_cast<size_t>(sg.pad), ' ');
    text.append(src, static_cast<size_t>(sg.start), static_cast<size_t>(sg.end - sg.start));
  }
  return {text, -1};
}

// Records where built text departs from the source; text read in place needs no marks. For a cell,
// a mark is the text offset where a backslash was dropped, 1 for "a\|b". For other blocks it is
// the text offset of each line's start.
sourceMap Document::sourceMapOf(int i) {
  sourceMap m;
  m.d = this;
  m.block = i;
  // Called for its effect: it sets textS if the content turns out to be one run of the source.
  contentOf(i);
  const struct Block& b = blocks[static_cast<size_t>(i)];
  if (b.textS >= 0 || b.segA == b.segB) return m;
  const seg& f = segs[b.segA];
  if (f.cell) {
    std::string_view t(src.data() + f.start, static_cast<size_t>(f.end - f.start));
    int out = 0;
    for (size_t k = 0; k < t.size(); ++k) {
      if (t[k] == '\\' && k + 1 < t.size() && t[k + 1] == '|') {
        m.marks.push_back(out);
        continue;
      }
      ++out;
    }
    return m;
  }
  int off = 0;
  for (uint32_t k = b.segA; k < b.segB; ++k) {
    m.marks.push_back(off);
    // The 1 is the '\n' joined between lines: lengths 3 and 4 without padding give marks 0 and 4.
    off += segs[k].pad + segs[k].end - segs[k].start + 1;
  }
  return m;
}

int sourceMap::source(int off) const {
  const Block& b = d->blocks[static_cast<size_t>(block)];
  if (b.textS >= 0) return b.textS + off;
  if (b.segA == b.segB) return b.Start;
  const seg& f = d->segs[b.segA];
  if (f.cell) {
    int len = f.end - f.start;
    // Counts the backslashes dropped before off. In "a\|b", offset 1 maps to the backslash and
    // offset 2, with one drop, to byte 3, the "b".
    int drops = static_cast<int>(std::lower_bound(marks.begin(), marks.end(), off) - marks.begin());
    int textLen = len - static_cast<int>(marks.size());
    if (off > textLen) return f.start + std::min(off, len);
    return f.start + off + drops;
  }
  // Finds the last line starting at or before off. With marks 0 and 4, offset 5 is byte 1 of the
  // second line.
  size_t k = static_cast<size_t>(std::upper_bound(marks.begin(), marks.end(), off) - marks.begin());
  if (k > 0) --k;
  const seg& sg = d->segs[b.segA + k];
  int o = off - marks[k] - sg.pad;
  // Offsets inside the padding map to the line's first byte, and the joining newline maps to its
  // end.
  o = std::clamp(o, 0, sg.end - sg.start);
  return sg.start + o;
}

}  // namespace vexa::ui::markdown::parser

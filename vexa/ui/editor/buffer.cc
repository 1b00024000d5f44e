/*
 * Holds a text with line feeds as its only kept line break for CR LF input, and remembers apart
 * from it which ending to write and which lines go against that choice. Edit and Set run through
 * edit(), which builds the next rope, raises version_, logs the changes and files an undo step;
 * undoStep and redoStep walk those steps, again raising the version and logging as they go.
 * Followers name the last version they saw and get the change lists since then. One mutex, mu_,
 * guards the state: public methods take it, while edit, undoStep, redoStep, appendLog and the
 * Locked helpers expect the caller to hold it.
 */
#include "vexa/ui/editor/buffer.h"

#include <algorithm>

#include "base/error.h"
#include "vexa/internal/diff/diff.h"
#include "vexa/ui/editor/syntax.h"

namespace vexa::editor {

namespace {

bool hasCRLF(std::string_view s) { return s.find("\r\n") != std::string_view::npos; }

int64_t countLF(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }

// Fields run old offsets, new offsets, old lines, new lines. The last line's index is LineCount()
// - 1, so an end at Len() falls on that line.
change wholeChange(const rope::Text& o, const rope::Text& n) {
  return {0, o.Len(), 0, n.Len(), 0, o.LineCount() - 1, 0, n.LineCount() - 1};
}

// Past this many bytes on both sides a changed block is not aligned byte by byte: its line
// feeds count as new.
constexpr size_t byteAlignCap = 1 << 16;

// Offsets of line feeds of two texts that pair up.
using feedPairs = std::vector<std::pair<int64_t, int64_t>>;

// Runs the parts of two sequences that a diff's hunks leave equal: (start in a, start in b, length).
template <class Fn>
void equalRuns(const std::vector<diff::Hunk>& hunks, int lenA, Fn run) {
  // Hunks must ascend. With lenA = 5 and one hunk replacing a[1,2) by b[1,4), the runs are (0, 0,
  // 1) and (2, 4, 3).
  int a = 0, b = 0;
  for (const diff::Hunk& h : hunks) {
    if (h.A0 > a) run(a, b, h.A0 - a);
    a = h.A1;
    b = h.B1;
  }
  // The tail after the last hunk is equal too; with no hunks at all this is the single run over
  // the whole of a.
  if (lenA > a) run(a, b, lenA - a);
}

// The line feeds of a and b (at atA and atB in their texts) that a byte diff leaves in place.
void alignBytes(std::string_view a, std::string_view b, int64_t atA, int64_t atB, feedPairs& out) {
  // With no line feed on one side nothing can pair up, so the diff is not worth running.
  if (a.find('\n') == std::string_view::npos || b.find('\n') == std::string_view::npos) return;
  if (a.size() > byteAlignCap || b.size() > byteAlignCap) return;
  std::vector<int32_t> x(a.begin(), a.end()), y(b.begin(), b.end());
  equalRuns(diff::Ints(x, y), static_cast<int>(x.size()), [&](int i, int j, int n) {
    for (int k = 0; k < n; ++k) {
      // i and j count from the start of the block, so atA and atB turn them back into offsets in
      // the full texts.
      if (a[static_cast<size_t>(i + k)] == '\n') out.emplace_back(atA + i + k, atB + j + k);
    }
  });
}

// s cut after each line feed.
std::vector<std::string_view> pieces(std::string_view s) {
  // The pieces joined give s again: "a\nb" becomes "a\n" and "b". Only the last piece can lack a
  // line feed, and an empty s has no pieces.
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t nl = s.find('\n');
    size_t n = nl == std::string_view::npos ? s.size() : nl + 1;
    out.push_back(s.substr(0, n));
    s.remove_prefix(n);
  }
  return out;
}

// The line feeds of a and b (both starting at offset at of their texts) that pair up: those
// ending equal lines, then byte by byte inside the blocks of lines that changed. Ascending.
feedPairs alignFeeds(std::string_view a, std::string_view b, int64_t at) {
  std::vector<std::string_view> la = pieces(a), lb = pieces(b);
  std::vector<int64_t> sa{at}, sb{at};  // where each piece starts, and the end
  for (auto p : la) sa.push_back(sa.back() + static_cast<int64_t>(p.size()));
  for (auto p : lb) sb.push_back(sb.back() + static_cast<int64_t>(p.size()));
  // The starts are offsets in the full text while s begins at starts[0], hence the subtraction.
  // Pieces i up to but not including j are taken.
  auto span = [](std::string_view s, const std::vector<int64_t>& starts, int i, int j) {
    const int64_t from = starts[static_cast<size_t>(i)] - starts[0];
    return s.substr(static_cast<size_t>(from), static_cast<size_t>(starts[static_cast<size_t>(j)] - starts[0] - from));
  };
  feedPairs out;
  const std::vector<diff::Hunk> hunks = diff::Lines(la, lb);
  equalRuns(hunks, static_cast<int>(la.size()), [&](int i, int j, int n) {
    for (int k = 0; k < n; ++k) {
      // A last piece without a line feed may match as well but has no feed to pair. Otherwise the
      // feed is the byte before the next start: for "x\ny" at offset 10 the starts are 10, 12, 13
      // and the feed sits at 11.
      if (la[static_cast<size_t>(i + k)].ends_with('\n')) {
        out.emplace_back(sa[static_cast<size_t>(i + k + 1)] - 1, sb[static_cast<size_t>(j + k + 1)] - 1);
      }
    }
  });
  for (const diff::Hunk& h : hunks) {
    alignBytes(span(a, sa, h.A0, h.A1), span(b, sb, h.B0, h.B1), sa[static_cast<size_t>(h.A0)],
               sb[static_cast<size_t>(h.B0)], out);
  }
  // Pairs from equal lines were added before those from changed blocks, so they are out of order
  // here, and oddLines searches the result by bisection.
  std::sort(out.begin(), out.end());
  return out;
}

// The line ends of t, or none when no line ends the odd way.
lineEndsRef endsRef(const rope::Text& t, std::vector<int64_t> odd) {
  // The line numbers mean nothing without the text they were counted in, so the two are kept
  // together; oddLines carries them over to a later text.
  if (odd.empty()) return nullptr;
  return std::make_shared<const lineEnds>(lineEnds{t, std::move(odd)});
}

}  // namespace

// Picks the more frequent ending and lists the lines that end the other way, ascending and from 0.
// "a\r\nb\nc\r\n" has two CR LF and one LF, so crlf is true and odd is {1}. On a tie the first
// ending in the text decides.
endings endingsOf(std::string_view s) {
  endings e;
  if (!hasCRLF(s)) return e;
  int64_t crlfs = 0, lfs = 0;
  int first = 0;  // 1 for CR LF, 2 for LF
  for (size_t i = s.find('\n'); i != std::string_view::npos; i = s.find('\n', i + 1)) {
    const bool cr = i > 0 && s[i - 1] == '\r';
    (cr ? crlfs : lfs)++;
    if (first == 0) first = cr ? 1 : 2;
  }
  e.crlf = crlfs > lfs || (crlfs == lfs && first == 1);
  // When the other ending does not occur, the second pass would find nothing.
  if ((e.crlf ? lfs : crlfs) == 0) return e;
  int64_t line = 0;
  for (size_t i = s.find('\n'); i != std::string_view::npos; i = s.find('\n', i + 1), ++line) {
    const bool cr = i > 0 && s[i - 1] == '\r';
    if (cr != e.crlf) e.odd.push_back(line);
  }
  return e;
}

// Carries the odd lines of e.text over to t. A line keeps its oddness if its line feed survives; a
// feed that was deleted or cannot be paired drops out and gets the main ending. The common start
// and end of the texts are settled by counting, and only the middle goes through a diff.
std::vector<int64_t> oddLines(const lineEnds& e, const rope::Text& t) {
  if (e.odd.empty() || t.Same(e.text)) return e.odd;
  const std::string a = e.text.String(), b = t.String();
  if (a == b) return e.odd;
  size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  // The suffix may not reach into the prefix, or the same bytes would count twice: for "a\n" and
  // "a\n\n" the prefix takes 2 bytes, which leaves 0 for the suffix.
  size_t suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) ++suf;
  const auto midEnd = static_cast<int64_t>(a.size() - suf);
  const int64_t shift = t.LineCount() - e.text.LineCount();
  std::optional<feedPairs> mid;
  std::vector<int64_t> out;
  out.reserve(e.odd.size());
  for (int64_t line : e.odd) {
    // The offset of the line feed that ends this line, which is what gets tracked, not the start
    // of the line.
    const int64_t at = e.text.LineEnd(line);
    if (at < static_cast<int64_t>(pre)) {
      out.push_back(line);
    } else if (at >= midEnd) {
      out.push_back(line + shift);
    } else {
      // The alignment is made at most once, and not at all when the odd lines lie outside the
      // changed middle.
      if (!mid) {
        // Only the middle that differs needs aligning.
        mid = alignFeeds(std::string_view(a).substr(pre, a.size() - suf - pre),
                         std::string_view(b).substr(pre, b.size() - suf - pre), static_cast<int64_t>(pre));
      }
      // Offsets are not below 0, so {at, 0} sorts before or equal to a pair that starts with at.
      // If the pair found starts elsewhere, the feed has no partner in t.
      auto it = std::lower_bound(mid->begin(), mid->end(), std::pair<int64_t, int64_t>{at, 0});
      if (it != mid->end() && it->first == at) out.push_back(t.LineOf(it->second));
    }
  }
  return out;
}

// Drops a CR only directly before a line feed; a CR standing alone is text and stays. The number
// of line feeds does not change, so line numbers from endingsOf fit the result.
std::string lf(std::string_view s) {
  if (!hasCRLF(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

// odd must ascend, since it is consumed by one index while the lines go by. With crlf true and odd
// {1}, "a\nb\nc" is written as "a\r\nb\nc". The total counts bytes as written, added CRs included.
WriteResult writeText(const rope::Text& t, bool crlf, const Writer& w, const std::vector<int64_t>& odd) {
  if (!crlf && odd.empty()) return rope::WriteTo(t.Root(), w);
  int64_t total = 0;
  std::optional<base::Error> err;
  std::string piece;
  // Line number and position in odd live outside the callback because a chunk can end in the
  // middle of a line.
  int64_t line = 0;
  size_t next = 0;
  t.Chunks(0, t.Len(), [&](std::string_view c) {
    piece.clear();
    for (char ch : c) {
      if (ch == '\n') {
        bool cr = crlf;
        if (next < odd.size() && odd[next] == line) {
          cr = !cr;
          ++next;
        }
        if (cr) piece += '\r';
        ++line;
      }
      piece += ch;
    }
    auto n = w(piece);
    if (!n.has_value()) {
      err = n.error();
      return false;
    }
    total += *n;
    // The bytes the writer did take are already in the total when a short write ends the walk.
    if (*n < static_cast<int64_t>(piece.size())) {
      err = base::Error("short write");
      return false;
    }
    return true;
  });
  return {total, err};
}

Pos posOf(const rope::Text& t, int64_t off) {
  off = std::clamp<int64_t>(off, 0, t.Len());
  int64_t line = t.LineOf(off);
  return {line, off - t.LineStart(line)};
}

// The inverse of posOf for valid positions. A line below 0 gives the start of the text, one past
// the end gives its end, and the column stops at the line's end so that it cannot spill into the
// next line.
int64_t offsetOf(const rope::Text& t, Pos p) {
  if (p.Line < 0) return 0;
  if (p.Line >= t.LineCount()) return t.Len();
  int64_t a = t.LineStart(p.Line);
  return a + std::clamp<int64_t>(p.Col, 0, t.LineEnd(p.Line) - a);
}

// Changes must ascend by oldStart. For {2, 5 -> 2, 3}, offset 7 maps to 5 and offset 5 to 3 under
// either bias, while offset 3, inside the replaced part, goes to 2 with biasLeft and to 3 with
// biasRight.
int64_t mapOffset(int64_t off, const std::vector<change>& changes, bias b) {
  auto it = std::upper_bound(changes.begin(), changes.end(), off,
                             [](int64_t o, const change& c) { return o < c.oldStart; });
  // i is the number of changes that start at or before off; with none, nothing ahead of off moved
  // it.
  size_t i = static_cast<size_t>(it - changes.begin());
  if (i == 0) return off;
  size_t k = i - 1;
  // Several changes can start at the same offset. The search found the last of them, but leaning
  // left means staying ahead of the first.
  if (b == biasLeft) {
    while (k > 0 && changes[k - 1].oldStart == off && changes[k].oldStart == off) --k;
  }
  const change& c = changes[k];
  // newEnd already contains the shifts of earlier changes, so this one difference is the whole
  // displacement.
  if (off > c.oldEnd) return off + (c.newEnd - c.oldEnd);
  if (off == c.oldEnd && c.oldStart < c.oldEnd) return c.newEnd;
  // What is left is the inside or start of a replacement, or a pure insertion at off: 3 bytes
  // inserted at 4 give 4 to the left and 7 to the right.
  return b == biasRight ? c.newEnd : c.newStart;
}

// Works on whole lines, so one changed byte reports its full line as replaced. The views in ol and
// nl point into os and ns, which must live until the diff is done.
std::vector<change> changesBetween(const rope::Text& oldText, const rope::Text& newText) {
  std::string os = oldText.String(), ns = newText.String();
  auto split = [](const std::string& s) {
    std::vector<std::string_view> lines;
    size_t a = 0;
    for (;;) {
      size_t nl = s.find('\n', a);
      if (nl == std::string::npos) {
        lines.emplace_back(std::string_view(s).substr(a));
        return lines;
      }
      lines.emplace_back(std::string_view(s).substr(a, nl - a));
      a = nl + 1;
    }
  };
  auto ol = split(os), nl = split(ns);
  std::vector<change> out;
  for (const diff::Hunk& h : diff::Lines(ol, nl)) {
    change c;
    c.oldStart = oldText.LineStart(h.A0);
    c.oldEnd = oldText.LineStart(h.A1);
    c.newStart = newText.LineStart(h.B0);
    c.newEnd = newText.LineStart(h.B1);
    c.oldLine = oldText.LineOf(c.oldStart);
    c.oldEndLine = oldText.LineOf(c.oldEnd);
    c.newLine = newText.LineOf(c.newStart);
    c.newEndLine = newText.LineOf(c.newEnd);
    out.push_back(c);
  }
  return out;
}

// Snapshot.

std::string Snapshot::Line(int64_t i) const {
  if (i < 0 || i >= t_.LineCount()) return {};
  return t_.Line(i);
}
Pos Snapshot::Pos(int64_t off) const { return posOf(t_, off); }
int64_t Snapshot::Offset(editor::Pos p) const { return offsetOf(t_, p); }
// The odd lines are aligned with this snapshot's own text here, at write time, and not on each
// edit.
WriteResult Snapshot::WriteTo(const Writer& w) const {
  return writeText(t_, crlf_, w, ends_ ? oddLines(*ends_, t_) : std::vector<int64_t>{});
}

// Buffer.

Buffer::Buffer(std::string_view text, const base::Clock& clock) : clock_(clock) {
  endings e = endingsOf(text);
  crlf_ = e.crlf;
  // Text without CR LF goes into the rope as it is, without a copy on the way.
  text_ = hasCRLF(text) ? rope::New(lf(text)) : rope::New(text);
  saved_ = text_;
  ends_ = endsRef(text_, std::move(e.odd));
}

Buffer::~Buffer() = default;

std::shared_ptr<Buffer> NewBuffer(std::string_view text, const base::Clock& clock) {
  return std::make_shared<Buffer>(text, clock);
}

// Takes text, version and endings under one lock, so they belong together however the buffer
// changes afterwards.
Snapshot Buffer::Snapshot() const {
  std::lock_guard l(mu_);
  return {text_, version_, crlf_, ends_};
}

// Each of these readers takes a snapshot of its own, so two calls in a row may see different
// versions. Reads that must agree should share one Snapshot.
std::string Buffer::String() const { return Snapshot().String(); }
WriteResult Buffer::WriteTo(const Writer& w) const { return Snapshot().WriteTo(w); }
int64_t Buffer::Len() const { return Snapshot().Len(); }
int64_t Buffer::LineCount() const { return Snapshot().LineCount(); }
std::string Buffer::Line(int64_t i) const { return Snapshot().Line(i); }
std::string Buffer::Slice(int64_t a, int64_t b) const { return Snapshot().Slice(a, b); }
Pos Buffer::Pos(int64_t off) const { return Snapshot().Pos(off); }
int64_t Buffer::Offset(editor::Pos p) const { return Snapshot().Offset(p); }

uint64_t Buffer::Version() const {
  std::lock_guard l(mu_);
  return version_;
}

std::string_view Buffer::LineEnding() const {
  std::lock_guard l(mu_);
  return crlf_ ? "\r\n" : "\n";
}

// Anything but "\r\n" selects LF. Dropping ends_ makes all lines end the same way on the next
// write; text and version stay as they are.
void Buffer::SetLineEnding(std::string_view ending) {
  std::lock_guard l(mu_);
  crlf_ = ending == "\r\n";
  ends_.reset();
}

const Language* Buffer::Language() const {
  std::lock_guard l(mu_);
  return language_;
}

void Buffer::SetLanguage(const editor::Language* lang) {
  std::lock_guard l(mu_);
  if (lang == language_) return;
  language_ = lang;
  // The syntax state belongs to the previous language; setting the same pointer again returns
  // earlier and keeps it.
  syntax_.reset();
}

// Identity, length and the remembered answer are tried first under the lock. Only texts of equal
// length are compared byte by byte, on copies and with the lock released, so edits need not wait.
bool Buffer::Modified() const {
  rope::Text t, s;
  {
    std::lock_guard l(mu_);
    if (text_.Same(saved_)) return false;
    if (text_.Len() != saved_.Len()) return true;
    if (lastModified_.text.Same(text_) && lastModified_.saved.Same(saved_)) return lastModified_.modified;
    t = text_;
    s = saved_;
  }
  // Chunk boundaries differ between the two ropes, so compare through one of them.
  int64_t at = 0;
  bool same = true;
  t.Chunks(0, t.Len(), [&](std::string_view c) {
    if (s.Slice(at, at + static_cast<int64_t>(c.size())) != c) {
      same = false;
      return false;
    }
    at += static_cast<int64_t>(c.size());
    return true;
  });
  std::lock_guard l(mu_);
  // The answer is stored with the two texts it was worked out for. If an edit came in meanwhile,
  // the pair no longer matches and the next call compares again.
  lastModified_ = {t, s, !same};
  return !same;
}

void Buffer::MarkSaved() {
  std::lock_guard l(mu_);
  markSavedLocked();
}

void Buffer::markSavedLocked() {
  // The text as saved was written with these ends; later saves align with it.
  if (ends_ && !text_.Same(ends_->text)) ends_ = endsRef(text_, oddLines(*ends_, text_));
  saved_ = text_;
}

// Takes over the endings of file if, with its CR LF folded, it equals the current text. Otherwise
// its line numbers would not fit text_, so the endings known so far are kept.
void Buffer::MarkSavedAs(std::string_view file) {
  endings e = endingsOf(file);
  const std::string want = lf(file);
  std::lock_guard l(mu_);
  // The length test spares building the full string when the sizes already differ.
  if (static_cast<int64_t>(want.size()) != text_.Len() || text_.String() != want) {
    markSavedLocked();
    return;
  }
  crlf_ = e.crlf;
  ends_ = endsRef(text_, std::move(e.odd));
  saved_ = text_;
}

bool Buffer::CanUndo() const {
  std::lock_guard l(mu_);
  return !undo_.empty();
}

bool Buffer::CanRedo() const {
  std::lock_guard l(mu_);
  return !redo_.empty();
}

// Call it after text_ and version_ are set, since it records both. Each version step adds one
// entry, which keeps the versions in the log consecutive; entriesSinceLocked relies on that.
void Buffer::appendLog(std::vector<change> changes) {
  log_.push_back({version_, text_, std::move(changes)});
  if (log_.size() > logMax) log_.erase(log_.begin(), log_.end() - logKeep);
}

// Starts over with a new text that counts as saved, and drops undo and redo. The version goes on
// rising and the swap is logged as one whole change, so followers can still catch up.
void Buffer::Reset(std::string_view text) {
  std::lock_guard l(mu_);
  rope::Text old = text_;
  endings e = endingsOf(text);
  crlf_ = e.crlf;
  text_ = rope::New(lf(text));
  saved_ = text_;
  ends_ = endsRef(text_, std::move(e.odd));
  undo_.clear();
  redo_.clear();
  // undo_ is empty now, and edit() would otherwise extend its missing last step.
  openTx_ = false;
  ++version_;
  appendLog({wholeChange(old, text_)});
}

// Unlike Reset this is an ordinary edit: it can be undone, leaves saved_ and the line ending
// alone, and does nothing if the text is the same.
void Buffer::Set(std::string_view text) {
  std::lock_guard l(mu_);
  edit({{0, text_.Len(), std::string(text)}}, editOther, nullptr, nullptr);
}

void Buffer::Edit(const std::vector<editor::Edit>& edits) {
  std::lock_guard l(mu_);
  edit(edits, editOther, nullptr, nullptr);
}

// Edits made while fn runs become one undo step, and nested calls join the outermost one. mu_ is
// not held during fn, which has to take it for its own edits.
void Buffer::Transact(const std::function<void()>& fn) {
  {
    std::lock_guard l(mu_);
    ++open_;
  }
  // A destructor does the closing so that open_ is also lowered when fn throws.
  struct closer {
    Buffer* b;
    ~closer() {
      std::lock_guard l(b->mu_);
      if (--b->open_ == 0) b->openTx_ = false;
    }
  } c{this};
  fn();
}

bool Buffer::Undo() {
  std::lock_guard l(mu_);
  return undoStep().second;
}

bool Buffer::Redo() {
  std::lock_guard l(mu_);
  return redoStep().second;
}

// Offsets in edits refer to the text before the call, not to the result of the edits ahead of
// them. Returns the changes actually made, ascending, or none if the text stays the same.
std::vector<change> Buffer::edit(const std::vector<editor::Edit>& edits, editKind kind,
                                 const void* owner, opaqueSel selBefore) {
  if (edits.empty()) return {};
  const std::vector<editor::Edit>* list = &edits;
  std::vector<editor::Edit> copy;
  // Copies and sorts only if some edit is out of order. The stable sort keeps insertions at one
  // offset in the order given.
  for (size_t i = edits.size() - 1; i > 0; --i) {
    if (edits[i].Start < edits[i - 1].Start) {
      copy = edits;
      std::stable_sort(copy.begin(), copy.end(),
                       [](const editor::Edit& a, const editor::Edit& b) { return a.Start < b.Start; });
      list = &copy;
      break;
    }
  }
  if (std::any_of(list->begin(), list->end(), [](const editor::Edit& e) { return hasCRLF(e.Text); })) {
    if (list != &copy) copy = edits;
    for (auto& e : copy) e.Text = lf(e.Text);
    list = &copy;
  }

  const rope::Text old = text_;
  const int64_t L = old.Len();
  rope::Text next = old;
  std::vector<change> changes;
  int64_t last = 0, delta = 0, lineDelta = 0;
  for (const editor::Edit& e : *list) {
    // Clamps to the text and to the end of the edit before, so ranges cannot overlap: after [0,
    // 4), an edit of [2, 6) covers only [4, 6).
    int64_t at = std::max(last, std::min(e.Start, L));
    int64_t end = std::max(at, std::min(e.End, L));
    last = end;
    if (at == end && e.Text.empty()) continue;
    // Replacing a range by equal text is no change, so it creates no version and no undo step.
    if (static_cast<int64_t>(e.Text.size()) == end - at && old.Slice(at, end) == e.Text) continue;
    int64_t oldLine = old.LineOf(at);
    int64_t oldEndLine = at == end ? oldLine : old.LineOf(end);
    int64_t n = countLF(e.Text);
    // next already contains the earlier edits, so positions in the old text are moved by delta,
    // the bytes gained so far.
    next = next.Replace(at + delta, end + delta, e.Text);
    int64_t len = static_cast<int64_t>(e.Text.size());
    changes.push_back({at, end, at + delta, at + delta + len, oldLine, oldEndLine,
                       oldLine + lineDelta, oldLine + lineDelta + n});
    lineDelta += n - (oldEndLine - oldLine);
    delta += len - (end - at);
  }
  if (changes.empty()) return {};

  text_ = next;
  ++version_;
  appendLog(changes);
  redo_.clear();
  base::MonoTime now = clock_.Now();

  auto extend = [&](transaction& t) {
    t.changes.push_back(changes);
    t.texts.push_back(next);
    t.after = next;
  };
  // An open transaction takes the edit whatever its kind. Otherwise it joins the last step if kind
  // and owner match and the last edit is recent enough; composing ignores the time. A cleared
  // lastEdit_, as after undo, redo or endGroup, prevents joining in both cases.
  if (openTx_) {
    extend(undo_.back());
  } else if (open_ == 0 && kind != editOther && !undo_.empty() && undo_.back().kind == kind &&
             undo_.back().owner == owner &&
             ((lastEdit_ && now - *lastEdit_ < groupTimeout) || (kind == editCompose && lastEdit_))) {
    extend(undo_.back());
  } else {
    transaction t;
    t.before = old;
    t.after = next;
    t.changes.push_back(changes);
    t.texts.push_back(next);
    t.owner = owner;
    t.selBefore = std::move(selBefore);
    t.kind = kind;
    undo_.push_back(std::move(t));
    if (undo_.size() > undoMax) undo_.erase(undo_.begin(), undo_.end() - undoMax);
    // The first edit inside Transact opens the step; later ones extend it until the outermost call
    // ends or an undo or redo closes it.
    if (open_ > 0) openTx_ = true;
  }
  lastEdit_ = now;
  return changes;
}

// Moves the last step to redo_ and unwinds its edits newest first. The returned pointer refers
// into redo_, so use it before the lock is released or the list changes.
std::pair<const transaction*, bool> Buffer::undoStep() {
  if (undo_.empty()) return {nullptr, false};
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  openTx_ = false;
  lastEdit_.reset();
  const transaction& t = redo_.back();
  for (size_t i = t.changes.size(); i-- > 0;) {
    // The text before edit i is the one after edit i - 1, or t.before for the first. Three grouped
    // edits thus give three versions, each logged with inverted changes and the text they lead to.
    text_ = i == 0 ? t.before : t.texts[i - 1];
    ++version_;
    std::vector<change> inv;
    inv.reserve(t.changes[i].size());
    for (const change& c : t.changes[i]) inv.push_back(c.inverse());
    appendLog(std::move(inv));
  }
  text_ = t.before;
  return {&t, true};
}

// The mirror of undoStep: edits are replayed oldest first with their stored change lists, and the
// pointer refers into undo_.
std::pair<const transaction*, bool> Buffer::redoStep() {
  if (redo_.empty()) return {nullptr, false};
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  openTx_ = false;
  lastEdit_.reset();
  const transaction& t = undo_.back();
  for (size_t i = 0; i < t.changes.size(); ++i) {
    text_ = t.texts[i];
    ++version_;
    appendLog(t.changes[i]);
  }
  text_ = t.after;
  return {&t, true};
}

Buffer::Since Buffer::entriesSinceLocked(uint64_t since) const {
  if (since == version_) return {{}, version_, true};
  // The entry right after since must still be in the log. With versions 5 to 9 logged, since = 4
  // gets all five, while since = 3 fails and the caller cannot catch up by changes. A version
  // ahead of the buffer fails too.
  if (!log_.empty() && since + 1 >= log_.front().version && version_ >= since) {
    auto it = std::lower_bound(log_.begin(), log_.end(), since + 1,
                               [](const logEntry& e, uint64_t v) { return e.version < v; });
    return {std::vector<logEntry>(it, log_.end()), version_, true};
  }
  return {{}, version_, false};
}

Buffer::Since Buffer::entriesSince(uint64_t since) const {
  std::lock_guard l(mu_);
  return entriesSinceLocked(since);
}

Buffer::ChangesSince Buffer::changesSince(uint64_t since) const {
  Since s = entriesSince(since);
  ChangesSince out{{}, {}, s.version, {}, s.ok};
  for (auto& e : s.entries) {
    out.lists.push_back(std::move(e.changes));
    out.texts.push_back(std::move(e.text));
  }
  return out;
}

// Like changesSince but with the current text, read under the same lock, so that it matches the
// version and the lists returned.
Buffer::ChangesSince Buffer::changesTo(uint64_t since) const {
  std::lock_guard l(mu_);
  Since s = entriesSinceLocked(since);
  ChangesSince out{{}, {}, s.version, text_, s.ok};
  for (auto& e : s.entries) {
    out.lists.push_back(std::move(e.changes));
    out.texts.push_back(std::move(e.text));
  }
  return out;
}

// Keeps the next edit from joining the last undo step by kind and time. Inside an open transaction
// edits still go together.
void Buffer::endGroup() {
  std::lock_guard l(mu_);
  lastEdit_.reset();
}

void Buffer::setSelectionsAfter(const void* owner, opaqueSel sel) {
  std::lock_guard l(mu_);
  // If another owner made the last step, that step keeps its own selections.
  if (!undo_.empty() && undo_.back().owner == owner) undo_.back().selAfter = std::move(sel);
}

// Lists a window once however often it asks, and beyond 8 entries the one added first falls out.
void Buffer::watch(const ui::Services& s) {
  std::lock_guard l(mu_);
  for (const ui::Services& w : wake_) {
    if (w.SameWindow(s)) return;
  }
  wake_.push_back(s);
  if (wake_.size() > 8) wake_.erase(wake_.begin());
}

// Calls out on a copy with mu_ released, so a window that reads the buffer in response does not
// block on the lock.
void Buffer::invalidate() const {
  std::vector<ui::Services> copy;
  {
    std::lock_guard l(mu_);
    copy = wake_;
  }
  for (const ui::Services& s : copy) s.Invalidate();
}

size_t Buffer::watchers() const {
  std::lock_guard l(mu_);
  return wake_.size();
}

}  // namespace vexa::editor

/*
 * Holds a field's text and converts positions between code points, bytes and UTF-16 units, one
 * paragraph at a time. The text is either a flat string with a table of paragraph starts or, when
 * indexed is set, a rope whose starts are looked up on demand and remembered. Every change raises
 * version, and the joined string, the known starts, the hints and the grapheme window compare it
 * before they reuse what they hold. Paragraph heights live apart in two Fenwick trees, one for
 * measured heights and one counting paragraphs still estimated, which give tops and hit tests in
 * logarithmic time.
 */
#include "vexa/ui/fieldbuf.h"

#include <algorithm>

#include "base/utf8.h"
#include "vexa/internal/rope/text.h"
#include "vexa/internal/text/engine.h"

namespace vexa::ui {

namespace {

int width16(const base::utf8::Decoded& d) { return d.rune > 0xFFFF ? 2 : 1; }

// Code points and UTF-16 units of a segment of text; pure ASCII is counted without decoding.
void count(std::string_view t, int& runes, int& units) {
  // Adds to the totals passed in, so a caller can carry them from segment to segment. Only the
  // leading ASCII run takes the short way; the rest is decoded from the first other byte on.
  size_t i = 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80) i++;
  runes += static_cast<int>(i);
  units += static_cast<int>(i);
  while (i < t.size()) {
    auto d = base::utf8::Decode(t.substr(i));
    runes++;
    units += width16(d);
    // A decode of size zero still moves one byte, so the loop ends on any input.
    i += d.size ? d.size : 1;
  }
}

int lineFeeds(std::string_view t) { return static_cast<int>(std::count(t.begin(), t.end(), '\n')); }

// Reads code points forward or backward from a byte offset, in either mode.
class cursor {
 public:
  // Keeps a reference to the buffer and a byte offset that is not checked against the ends, so
  // callers count code points to know when to stop.
  cursor(const buffer& b, int byte) : b_(b), at_(byte) {
    if (b.indexed) doc_ = rope::Text(b.root);
  }
  char32_t forward() {
    if (b_.indexed) {
      auto [r, size] = doc_.RuneAt(at_);
      at_ += size ? size : 1;
      return r;
    }
    auto d = base::utf8::Decode(std::string_view(b_.s).substr(static_cast<size_t>(at_)));
    at_ += static_cast<int>(d.size ? d.size : 1);
    return d.rune;
  }
  char32_t backward() {
    if (b_.indexed) {
      auto [r, size] = doc_.RuneBefore(at_);
      at_ -= size ? size : 1;
      return r;
    }
    auto d = base::utf8::DecodeLast(std::string_view(b_.s).substr(0, static_cast<size_t>(at_)));
    at_ -= static_cast<int>(d.size ? d.size : 1);
    return d.rune;
  }

 private:
  const buffer& b_;
  rope::Text doc_;
  int64_t at_;
};

}  // namespace

int countUnits(std::string_view s) {
  int runes = 0, units = 0;
  count(s, runes, units);
  return units;
}

void buffer::resizeTable(size_t entries) {
  // Storage is replaced when it is too small or over four times what is needed. The old entries
  // are not copied, as they are dropped either way.
  if (paras.capacity() < entries || paras.capacity() > 4 * entries) {
    std::vector<paragraph> fresh;
    fresh.reserve(entries);
    paras.swap(fresh);
  }
  // Clearing first makes every entry start from its defaults, cached layout included.
  paras.clear();
  paras.resize(entries);
}

// Expects the table sized to the line feeds plus one, with entry 0 left at zero. For "ab\ncd"
// entry 1 gets rune, byte and units 3, and n becomes 5.
void buffer::index() {
  std::string_view t = s;
  int runes = 0, u = 0;
  size_t at = 0, p = 1;
  for (size_t lf = t.find('\n'); lf != std::string_view::npos; lf = t.find('\n', at)) {
    count(t.substr(at, lf + 1 - at), runes, u);
    at = lf + 1;
    paragraph& e = paras[p++];
    e.rune = runes;
    e.byte = static_cast<int>(at);
    e.units = u;
  }
  count(t.substr(at), runes, u);
  n = runes;
  units = u;
}

void buffer::set(std::string_view text) {
  root.reset();
  indexed = false;
  s.assign(text);
  giveBackRoom(s);
  resizeTable(static_cast<size_t>(lineFeeds(text)) + 1);
  index();
  version++;
}

void buffer::setSnapshot(const TextSnapshot& snap) {
  s.clear();
  indexed = true;
  root = snap.root();
  n = static_cast<int>(snap.Len());
  units = static_cast<int>(snap.UTF16Len());
  // The table has an entry for each line, but its offsets stay unset in this mode: starts come
  // from the rope through findStart.
  resizeTable(static_cast<size_t>(snap.LineCount()));
  version++;
}

const std::string& buffer::string() const {
  if (!indexed) return s;
  // The rope is joined at most once per version. The returned reference shows new text after an
  // edit and another call.
  if (!joinedSet_ || joinedVersion_ != version) {
    joined_ = snap().String();
    joinedVersion_ = version;
    joinedSet_ = true;
  }
  return joined_;
}

// starts_ is a window of consecutive paragraphs beginning at startsBase_, where -1 marks a start
// not looked up yet. A new version, or a paragraph more than about 4096 away from the window,
// begins a new one.
std::pair<int, int> buffer::findStart(int p) const {
  constexpr int reach = 4096;
  constexpr std::pair<int, int> unknown{-1, -1};
  int size = static_cast<int>(starts_.size());
  if (startsVersion_ != version || p < startsBase_ - reach || p >= startsBase_ + size + reach) {
    starts_.clear();
    startsVersion_ = version;
    startsBase_ = p;
    size = 0;
  }
  if (p < startsBase_) {
    starts_.insert(starts_.begin(), static_cast<size_t>(startsBase_ - p), unknown);
    startsBase_ = p;
  } else if (p >= startsBase_ + size) {
    // With 100 to 109 in the window, asking for 120 appends eleven unknown slots, of which only
    // the last is filled below.
    starts_.resize(static_cast<size_t>(p - startsBase_ + 1), unknown);
  }
  std::pair<int, int>& at = starts_[static_cast<size_t>(p - startsBase_)];
  if (at.first >= 0) return at;
  int64_t byte = rope::LineStart(root, p);
  at = {static_cast<int>(rope::Prefix(root, byte).Runes), static_cast<int>(byte)};
  if (starts_.size() > 4 * reach) {
    // Copied first, since assign overwrites the element that at refers to. The window shrinks to
    // this one entry so that it cannot grow without bound.
    std::pair<int, int> keep = at;
    starts_.assign(1, keep);
    startsBase_ = p;
    return keep;
  }
  return at;
}

// The end of paragraph p, its line feed included: the start of the following one, or the end of
// the text for the last.
std::pair<int, int> buffer::next(int p) const {
  if (p + 1 >= paragraphs()) return {n, indexed ? static_cast<int>(snap().ByteLen()) : static_cast<int>(s.size())};
  if (!indexed) return {paras[static_cast<size_t>(p) + 1].rune, paras[static_cast<size_t>(p) + 1].byte};
  return lineStart(p + 1);
}

int buffer::para(int i) const {
  if (indexed) {
    i = std::clamp(i, 0, n);
    // The paragraph found last (usually the caret's) is checked against the known starts
    // before the rope is walked.
    if (paraHintVersion_ == version && paraHint_ < paragraphs()) {
      int p = paraHint_;
      if (start(p) <= i && (p + 1 >= paragraphs() || i < start(p + 1))) return p;
    }
    int p = static_cast<int>(snap().LineAt(i));
    paraHint_ = p;
    paraHintVersion_ = version;
    return p;
  }
  // The last entry starting at or before i. In "ab\ncd", position 2, before the line feed, is in
  // paragraph 0 and position 3 in paragraph 1.
  auto it = std::upper_bound(paras.begin(), paras.end(), i, [](int v, const paragraph& e) { return v < e.rune; });
  return std::max(static_cast<int>(it - paras.begin()) - 1, 0);
}

int buffer::byteOf(int i) const {
  i = std::clamp(i, 0, n);
  if (indexed) return static_cast<int>(rope::ByteOfRune(root, i));
  int p = para(i);
  const paragraph& e = paras[static_cast<size_t>(p)];
  auto [nr, nb] = next(p);
  // As many bytes as code points means one byte each, so the offset is plain arithmetic. Otherwise
  // the paragraph is decoded from its start, which costs time in proportion to its length.
  if (nr - e.rune == nb - e.byte) return i - e.rune + e.byte;
  size_t at = static_cast<size_t>(e.byte);
  for (int k = e.rune; k < i; k++) {
    auto d = base::utf8::Decode(std::string_view(s).substr(at));
    at += d.size ? d.size : 1;
  }
  return static_cast<int>(at);
}

int buffer::utf16At(int i) const {
  i = std::clamp(i, 0, n);
  if (indexed) {
    // Only the last answer is kept, which serves repeated questions about one position and the way
    // back in runeAtUTF16.
    if (unitsVersion_ != version || unitsRune_ != i) {
      unitsAt_ = static_cast<int>(snap().UTF16Offset(i));
      unitsRune_ = i;
      unitsVersion_ = version;
    }
    return unitsAt_;
  }
  const paragraph& e = paras[static_cast<size_t>(para(i))];
  int b = byteOf(i);
  return e.units + countUnits(std::string_view(s).substr(static_cast<size_t>(e.byte), static_cast<size_t>(b - e.byte)));
}

int buffer::runeAtUTF16(int u) const {
  u = std::clamp(u, 0, units);
  if (indexed) {
    // Code point i starts at unit utf16At(i), so the code points ending there are i.
    if (unitsVersion_ == version && unitsAt_ == u) return unitsRune_;
    return static_cast<int>(snap().RuneOffset(u));
  }
  auto it = std::upper_bound(paras.begin(), paras.end(), u, [](int v, const paragraph& e) { return v < e.units; });
  int p = std::max(static_cast<int>(it - paras.begin()) - 1, 0);
  const paragraph& e = paras[static_cast<size_t>(p)];
  auto [nr, nb] = next(p);
  if (nr - e.rune == nb - e.byte) return u - e.units + e.rune;
  int r = e.rune, total = e.units;
  size_t at = static_cast<size_t>(e.byte);
  while (r < nr) {
    auto d = base::utf8::Decode(std::string_view(s).substr(at));
    // A unit inside a surrogate pair gives the code point that holds it: for a single emoji, u = 1
    // stops here with r = 0.
    if (total + width16(d) > u) break;
    total += width16(d);
    at += d.size ? d.size : 1;
    r++;
  }
  return r;
}

std::string buffer::slice(int a, int z) const {
  if (indexed) return snap().Slice(a, z);
  int ba = byteOf(a), bz = byteOf(z);
  return bz > ba ? s.substr(static_cast<size_t>(ba), static_cast<size_t>(bz - ba)) : std::string();
}

// Takes byte offsets and does not clamp them; in a flat buffer a non-empty range starting past the
// end makes assign throw.
std::string buffer::bytes(int from, int to) const {
  std::string out;
  if (to <= from) return out;
  if (indexed) rope::Read(root, from, to, out);
  else out.assign(s, static_cast<size_t>(from), static_cast<size_t>(to - from));
  return out;
}

std::string buffer::text(int p) const {
  int from = indexed ? lineStart(p).second : paras[static_cast<size_t>(p)].byte;
  int to = next(p).second;
  // Leaves out the line feed, which every paragraph but the last ends with.
  if (p + 1 < paragraphs()) to--;
  if (indexed) {
    std::string out;
    if (to > from) rope::Read(root, from, to, out);
    return out;
  }
  return s.substr(static_cast<size_t>(from), static_cast<size_t>(std::max(to - from, 0)));
}

// Replaces code points a to z, z excluded, and reports which paragraph entries went and how many
// took their place. Replacing 1 to 4 of "ab\ncd" with "x" leaves "axd": first is 0, old has two
// entries and after is 1.
replaced buffer::replace(int a, int z, std::string_view text) {
  a = std::clamp(a, 0, n);
  z = std::clamp(z, a, n);
  replaced out;
  int pa = para(a), pz = para(z);
  out.first = pa;
  // The replaced entries go with their caches; the first keeps its start.
  out.old.reserve(static_cast<size_t>(pz - pa + 1));
  for (int k = pa; k <= pz; k++) {
    paragraph& e = paras[static_cast<size_t>(k)];
    // The layouts move into the result, so the caller decides what becomes of them, and the table
    // entries left behind are reset or erased below.
    out.old.push_back(paragraph{e.rune, e.byte, e.units, e.h, std::move(e.laid)});
  }
  int feeds = lineFeeds(text);
  out.after = feeds + 1;

  if (indexed) {
    int oldN = n;
    int64_t oldBytes = root ? root->sum().Bytes : 0;
    root = rope::Replace(root, a, z, text);
    n = root ? static_cast<int>(root->sum().Runes) : 0;
    units = root ? static_cast<int>(root->sum().Units) : 0;
    paras.erase(paras.begin() + pa + 1, paras.begin() + pz + 1);
    std::vector<paragraph> made(static_cast<size_t>(feeds));
    paras.insert(paras.begin() + pa + 1, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    paras[static_cast<size_t>(pa)] = paragraph{};
    // Must be read before version changes, or the known starts would look stale after each edit.
    bool known = startsVersion_ == version;
    version++;
    // Starts up to the edited paragraph stay; those after it move with the edit. An edit
    // outside the known stretch forgets it.
    int size = static_cast<int>(starts_.size());
    if (known && pa >= startsBase_ && pz < startsBase_ + size) {
      int dr = n - oldN;
      int db = static_cast<int>((root ? root->sum().Bytes : 0) - oldBytes);
      auto from = starts_.begin() + (pa + 1 - startsBase_);
      // Starts of the paragraphs merged away are erased, later known ones shift by the change in
      // code points and bytes, and each new paragraph gets an unknown slot. Only then is the
      // window marked current.
      from = starts_.erase(from, starts_.begin() + (pz + 1 - startsBase_));
      for (auto it = from; it != starts_.end(); ++it) {
        if (it->first >= 0) *it = {it->first + dr, it->second + db};
      }
      starts_.insert(from, static_cast<size_t>(feeds), std::pair<int, int>{-1, -1});
      startsVersion_ = version;
    }
    return out;
  }

  // All four offsets are taken while the string and the table still describe the old text.
  int ba = byteOf(a), bz = byteOf(z);
  int ua = utf16At(a), uz = utf16At(z);
  std::vector<paragraph> made;
  made.reserve(static_cast<size_t>(feeds));
  // Counting begins at the edit's own position, so the new entries hold absolute offsets and the
  // differences below follow from the final totals.
  int runes = a, u = ua;
  size_t at = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', at)) {
    count(text.substr(at, lf + 1 - at), runes, u);
    at = lf + 1;
    paragraph& e = made.emplace_back();
    e.rune = runes;
    e.byte = ba + static_cast<int>(at);
    e.units = u;
  }
  count(text.substr(at), runes, u);
  int dr = runes - z;
  int db = static_cast<int>(text.size()) + ba - bz;
  int du = u - uz;

  s.replace(static_cast<size_t>(ba), static_cast<size_t>(bz - ba), text);
  giveBackRoom(s);
  n += dr;
  units += du;
  paras.erase(paras.begin() + pa + 1, paras.begin() + pz + 1);
  paras.insert(paras.begin() + pa + 1, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  paras[static_cast<size_t>(pa)].clearCache();
  // Entries after the inserted ones keep their layouts and only shift, so an edit costs time in
  // proportion to the paragraphs that follow it.
  for (size_t k = static_cast<size_t>(pa) + 1 + made.size(); k < paras.size(); k++) {
    paras[k].rune += dr;
    paras[k].byte += db;
    paras[k].units += du;
  }
  version++;
  return out;
}

char32_t buffer::runeAt(int i) const {
  if (i < 0 || i >= n) return 0;
  cursor c(*this, byteOf(i));
  return c.forward();
}

// A boundary counts only once a word rune has been passed, so spaces or punctuation in front of
// the next word are skipped along with it. Without another boundary the result is the end of the
// text.
int buffer::nextWord(int i) const {
  i = std::clamp(i, 0, n);
  cursor c(*this, byteOf(i));
  bool passed = false;
  char32_t prev = 0;
  for (; i < n; i++) {
    char32_t r = c.forward();
    if (passed && text::WordBoundary(prev, r)) return i;
    passed = passed || text::IsWordRune(r);
    prev = r;
  }
  return n;
}

int buffer::prevWord(int i) const {
  i = std::clamp(i, 0, n);
  cursor c(*this, byteOf(i));
  bool passed = false;
  char32_t after = 0;
  for (; i > 0; i--) {
    char32_t r = c.backward();
    // The runes are given in text order, the one just read first, as nextWord does.
    if (passed && text::WordBoundary(r, after)) return i;
    passed = passed || text::IsWordRune(r);
    after = r;
  }
  return 0;
}

// Both cursors start at the same byte: fwd reads the rune at i and goes on, back reads those
// before it. A position at the end of the text takes the last rune, and a line feed is never part
// of the range.
std::pair<int, int> buffer::wordAt(int i) const {
  if (n == 0) return {0, 0};
  i = std::clamp(i, 0, n - 1);
  int at = byteOf(i);
  cursor fwd(*this, at), back(*this, at);
  char32_t here = fwd.forward();
  int start = i;
  for (char32_t after = here; start > 0; start--) {
    char32_t r = back.backward();
    if (r == '\n' || text::WordBoundary(r, after)) break;
    after = r;
  }
  if (here == '\n') return {start, i};
  int end = i + 1;
  for (char32_t before = here; end < n; end++) {
    char32_t r = fwd.forward();
    if (r == '\n' || text::WordBoundary(before, r)) break;
    before = r;
  }
  return {start, end};
}

// Segments a stretch around i and returns the code point index where it starts; the cluster ends
// are relative to that.
int graphemes::of(const buffer& b, int p, int i) {
  // No cluster is this long: a stretch this far either side of i ends clusters as the whole
  // paragraph would around i.
  constexpr int reach = 1024;
  int st = b.start(p), end = b.next(p).first;
  // A cut edge must be at least 512 code points from i, while a paragraph's own edge may be any
  // distance. In a paragraph of 10000, a stretch made for 5000 covers 3976 to 6024 and serves 4488
  // to 5512.
  bool near = (from_ == st || i >= from_ + reach / 2) && (to_ == end || i <= to_ - reach / 2);
  if (valid_ && para_ == p && version_ == b.version && near) return from_;
  int from = std::max(st, i - reach), to = std::min(end, i + reach);
  int fb = b.byteOf(from), tb = b.byteOf(to);
  std::string bytes;
  if (b.indexed) rope::Read(b.root, fb, tb, bytes);
  else bytes.assign(b.s, static_cast<size_t>(fb), static_cast<size_t>(tb - fb));
  runes_.clear();
  for (std::string_view rest = bytes; !rest.empty();) {
    auto d = base::utf8::Decode(rest);
    runes_.push_back(d.rune);
    rest.remove_prefix(d.size ? d.size : 1);
  }
  b_.Reset(runes_);
  para_ = p;
  from_ = from;
  to_ = to;
  version_ = b.version;
  valid_ = true;
  return from;
}

int graphemes::next(const buffer& b, int i) {
  if (i >= b.n) return b.n;
  i = std::max(i, 0);
  int st = of(b, b.para(i), i);
  const std::vector<int>& g = b_.graphemes();
  // The first cluster end strictly after i, so a position already on an end moves on to the next
  // one.
  auto it = std::upper_bound(g.begin(), g.end(), i - st);
  return it == g.end() ? st + static_cast<int>(runes_.size()) : st + *it;
}

int graphemes::prev(const buffer& b, int i) {
  if (i <= 0) return 0;
  i = std::min(i, b.n);
  if (i >= 2) {
    // Two ASCII runes are apart unless they are CR LF: Backspace in plain text segments nothing.
    cursor back(b, b.byteOf(i));
    char32_t last = back.backward(), before = back.backward();
    if (last < 0x80 && before < 0x80 && !(before == '\r' && last == '\n')) return i - 1;
  }
  int p = b.para(i);
  // At the start of a paragraph the cluster to step over is the end of the one before, so that one
  // is segmented.
  if (p > 0 && i == b.start(p)) p--;
  int st = of(b, p, i);
  const std::vector<int>& g = b_.graphemes();
  auto it = std::lower_bound(g.begin(), g.end(), i - st);
  return it == g.begin() ? st : st + *(it - 1);
}

void heights::reset(const std::vector<paragraph>& paras) {
  reset(paras.size(), [&](size_t i) { return paras[i].h; });
}

// Prepares zeroed trees for P paragraphs. They count from one, which leaves slot 0 unused, and
// storage over four times the need is released. The two counters make the remembered hit test and
// tops stale.
void heights::begin(size_t P) {
  changes_++;
  resets_++;
  if (4 * (P + 1) < measured_.capacity()) {
    std::vector<double>().swap(measured_);
    std::vector<int32_t>().swap(unknown_);
  }
  measured_.assign(P + 1, 0);
  unknown_.assign(P + 1, 0);
}

void heights::build(size_t P) {
  for (size_t i = 1; i <= P; i++) {
    // i & (~i + 1) is the lowest set bit of i, so j is the next slot that covers i, as 8 is for 6.
    // Passing each sum on once builds the trees in linear time.
    size_t j = i + (i & (~i + 1));
    if (j <= P) {
      measured_[j] += measured_[i];
      unknown_[j] += unknown_[i];
    }
  }
}

void heights::add(int p, double d, int u) {
  changes_++;
  // A top sums only the paragraphs before it, so those up to and including p stay valid.
  for (knownTop& k : tops_) {
    if (k.p > p) k.p = -1;
  }
  size_t P = measured_.empty() ? 0 : measured_.size() - 1;
  for (size_t i = static_cast<size_t>(p) + 1; i >= 1 && i <= P; i += i & (~i + 1)) {
    measured_[i] += d;
    unknown_[i] += u;
  }
}

std::pair<double, int64_t> heights::prefix(int p) const {
  double m = 0;
  int64_t u = 0;
  size_t i = std::min(static_cast<size_t>(std::max(p, 0)), static_cast<size_t>(size()));
  // Dropping the lowest set bit visits ranges that do not overlap: for 7 paragraphs, slots 7, 6
  // and 4.
  for (; i > 0; i -= i & (~i + 1)) {
    m += measured_[i];
    u += unknown_[i];
  }
  return {m, u};
}

double heights::computeTop(int p) const {
  // Each paragraph has one possible slot, picked by a mask, so the size of tops_ must be a power
  // of two. The estimate and reset count are stored with the top to tell whether it still holds.
  knownTop& k = tops_[static_cast<size_t>(p) & (tops_.size() - 1)];
  auto [m, u] = prefix(p);
  k = knownTop{p, resets_, est, m + est * static_cast<double>(u)};
  return k.top;
}

double heights::measuredSum() const { return prefix(size()).first; }

int heights::unknownCount() const { return static_cast<int>(prefix(size()).second); }

// Walks down the tree from the largest power of two that fits, passing every block that ends at or
// above y. With heights 10, 20 and 30, y = 10 gives paragraph 1 and y = 30 paragraph 2; a negative
// y gives 0.
int heights::at(double y) const {
  int P = size();
  if (P == 0) return 0;
  if (atChanges_ == changes_ && atY_ == y && atEst_ == est) return atP_;
  size_t pos = 0;
  double sum = 0;
  size_t step = 1;
  while (step * 2 <= static_cast<size_t>(P)) step *= 2;
  for (; step > 0; step /= 2) {
    size_t k = pos + step;
    if (k > static_cast<size_t>(P)) continue;
    double span = measured_[k] + est * unknown_[k];
    if (y >= sum + span) {
      pos = k;
      sum += span;
    }
  }
  atChanges_ = changes_;
  atY_ = y;
  atEst_ = est;
  // A y past the last paragraph passes them all, so the result is held to the last one.
  atP_ = std::min(static_cast<int>(pos), P - 1);
  return atP_;
}

}  // namespace vexa::ui

/*
 * Turns the parsed inlines of one block into a para: plain text with runs of style, pieces that
 * group runs by link, and marks that tie code points back to source offsets. spanBuilder::build
 * resets the para, inlines walks the flat pre-order list, and what it emits ends in append, the
 * one place where text and runs grow together. cut then divides long text into slices, and
 * sourceAt, spansOf and sliceBytes only read the result. Byte offsets in the text, code point
 * counts and source offsets are three different scales that must not be mixed.
 */
#include "vexa/ui/markdown/spans.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace vexa::ui::markdown {

namespace {

int runeCount(std::string_view s) { return static_cast<int>(base::utf8::RuneCount(s)); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// The tag's name: lower-cased, "<>/" and white space trimmed, cut at its first white space.
std::string tagName(std::string_view tag) {
  // Trimming the slash as well makes an opening and a closing tag yield the same name. A tag with
  // attributes, such as <code class="x">, is first trimmed to its inside and then cut to "code".
  std::string_view trim = "<>/ \t\n";
  size_t a = tag.find_first_not_of(trim);
  if (a == std::string_view::npos) return "";
  size_t z = tag.find_last_not_of(trim);
  std::string_view name = tag.substr(a, z - a + 1);
  size_t sp = name.find_first_of(" \t\n");
  if (sp != std::string_view::npos) name = name.substr(0, sp);
  return lower(name);
}

bool known(std::string_view n) {
  static constexpr std::string_view names[] = {"b",   "i",   "s",   "u",    "em",   "br",   "kbd",   "sub",   "sup",
                                               "del", "ins", "code", "mark", "samp", "small", "strike", "strong"};
  return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

uint8_t scaled(uint8_t a, float k) {
  float x = std::round(static_cast<float>(a) * k);
  return static_cast<uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

}  // namespace

bool isEscapable(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool knownTag(std::string_view tag) { return known(tagName(tag)); }

// Finds the last mark at or before code point r. On a mark's first code point, end picks the side
// of the hidden markup: for "a **b**" the marks start at code points 0 and 2, and r = 2 gives 4,
// the b, as a start but 2, just after "a ", as an end.
int para::sourceAt(std::string_view src, int r, bool end) const {
  if (marks.empty()) return 0;
  auto it = std::upper_bound(marks.begin(), marks.end(), r, [](int x, const runMark& m) { return x < m.rune; });
  size_t k = it == marks.begin() ? 0 : static_cast<size_t>(it - marks.begin()) - 1;
  const runMark& m = marks[k];
  if (m.rune >= r) {
    if (end && k > 0) return marks[k - 1].end;
    return m.src;
  }
  // Inexact text has no byte-for-byte match in the source, so a position inside it resolves to the
  // end of its range. Exact text is walked one code point at a time below.
  if (!m.exact) return m.end;
  int at = m.src;
  for (int n = r - m.rune; n > 0 && at < m.end && at < static_cast<int>(src.size()); n--) {
    at += static_cast<int>(base::utf8::Decode(src.substr(static_cast<size_t>(at))).size);
  }
  return std::min(at, m.end);
}

// A piece holds a half-open range of run indices, not bytes. An index past the last run stands for
// the end of the text.
size_t para::startOf(const piece& pc) const { return pc.from < runs.size() ? runs[pc.from].at : txt.size(); }

size_t para::endOf(const piece& pc) const { return pc.to < runs.size() ? runs[pc.to].at : txt.size(); }

std::vector<ui::Span> para::spansOf(const piece& pc, size_t from, size_t to) const {
  std::vector<ui::Span> out;
  to = std::min(to, txt.size());
  for (uint32_t r = pc.from; r < pc.to && r < runs.size(); r++) {
    size_t a = std::max<size_t>(runs[r].at, from);
    size_t z = std::min<size_t>(r + 1 < runs.size() ? runs[r + 1].at : txt.size(), to);
    if (a >= z) continue;
    ui::Span sp = styles[runs[r].style];
    sp.Text = txt.substr(a, z - a);
    out.push_back(std::move(sp));
  }
  return out;
}

// Without slices the whole text is slice 0's range, whatever k is. Otherwise a slice ends where
// the next begins, and a k past the last one gives an empty range.
std::pair<size_t, size_t> para::sliceBytes(size_t k) const {
  if (slices.empty()) return {0, txt.size()};
  size_t a = k < slices.size() ? slices[k].at : txt.size();
  size_t z = k + 1 < slices.size() ? slices[k + 1].at : txt.size();
  return {a, z};
}

namespace {

// Code points of s from byte a up to byte z, and the byte after n code points from a.
int runesIn(std::string_view s, size_t a, size_t z) {
  int n = 0;
  while (a < z) {
    if (static_cast<unsigned char>(s[a]) < 0x80) {
      a++;
    } else {
      // At least one byte is consumed, so a decode that reports size 0 cannot stall the loop.
      a += std::max<size_t>(base::utf8::Decode(s.substr(a)).size, 1);
    }
    n++;
  }
  return n;
}

size_t runesOn(std::string_view s, size_t a, size_t z, int n) {
  while (a < z && n > 0) {
    if (static_cast<unsigned char>(s[a]) < 0x80) {
      a++;
    } else {
      a += std::max<size_t>(base::utf8::Decode(s.substr(a)).size, 1);
    }
    n--;
  }
  return std::min(a, z);
}

}  // namespace

// Starts a new slice when the current one has enough pieces or enough code points. A piece may be
// split between slices, which is why a slice records the piece and the run it starts in. Text
// within both limits gets no slices at all.
void para::cut() {
  slices.clear();
  if (runes <= longRunes && pieces.size() <= longPieces) return;
  slices.push_back(slice{});
  size_t start = 0;   // the current slice's first byte
  int startRune = 0;  // and code point
  size_t at = 0;      // bytes counted so far
  int rune = 0;
  size_t inSlice = 0;  // pieces begun in the current slice
  auto begin = [&](uint32_t pi, uint32_t r, size_t b) {
    slice s;
    s.piece = pi;
    s.run = r;
    s.at = static_cast<uint32_t>(b);
    s.rune = rune;
    slices.push_back(s);
    start = b;
    startRune = rune;
  };
  for (uint32_t pi = 0; pi < pieces.size(); pi++) {
    const piece& pc = pieces[pi];
    const size_t a = startOf(pc), z = endOf(pc);
    rune += runesIn(txt, at, a);
    at = a;
    if (inSlice >= slicePieces && a > start) {
      begin(pi, pc.from, a);
      inSlice = 0;
    }
    inSlice++;
    while (at < z) {
      const int room = sliceRunes - (rune - startRune);
      const size_t reach = runesOn(txt, at, z, room);
      if (reach >= z && rune - startRune + runesIn(txt, at, z) <= sliceRunes) {
        rune += runesIn(txt, at, z);
        at = z;
        break;
      }
      // The slice is full inside this piece: end it after a space near the limit, or at the
      // limit when the text has none there.
      size_t split = reach;
      // The search for a space goes back at most 256 bytes and stays beyond the slice's first
      // byte, so no slice comes out empty.
      const size_t look = reach > start + 256 ? reach - 256 : start + 1;
      for (size_t b = reach; b > look; b--) {
        if (txt[b - 1] == ' ') {
          split = b;
          break;
        }
      }
      if (split <= start || split <= at) split = reach;
      // When earlier pieces have already filled the slice, room is 0 and reach equals at. Taking
      // one code point more than the limit keeps the loop moving.
      if (split <= at) split = runesOn(txt, at, z, 1);
      rune += runesIn(txt, at, split);
      at = split;
      if (at >= z) break;
      // The new slice may begin in the middle of a run, so this looks for the last run that starts
      // at or before the split.
      uint32_t r = pc.from;
      while (r + 1 < pc.to && runs[r + 1].at <= at) r++;
      begin(pi, r, at);
      inSlice = 1;
    }
  }
}

void spanBuilder::build(para& p, const spanStyle& base) {
  p.txt.clear();
  p.runs.clear();
  p.styles.clear();
  p.pieces.clear();
  p.marks.clear();
  p.objects.clear();
  p.slices.clear();
  p.runes = 0;
  p.fading = false;
  p.width = 0;
  p.measured = false;
  p_ = &p;
  in_ = &d->Inlines(block);
  html_.clear();
  style_ = base;
  linkIndex_ = -1;
  inlines(0, static_cast<int>(in_->size()), base);
  p.cut();
  // A text parsed once is kept as long as the block: no room to spare.
  if (p.txt.capacity() > 2 * p.txt.size() + 64) p.txt.shrink_to_fit();
  // A quarter plus 8 entries of slack is tolerated: 100 runs may keep a capacity of 133, while 134
  // asks for a shrink.
  if (p.runs.capacity() > p.runs.size() + p.runs.size() / 4 + 8) p.runs.shrink_to_fit();
  if (p.marks.capacity() > p.marks.size() + p.marks.size() / 4 + 8) p.marks.shrink_to_fit();
  if (p.pieces.capacity() > p.pieces.size() + p.pieces.size() / 4 + 8) p.pieces.shrink_to_fit();
  p_ = nullptr;
}

// Lays the HTML tags that are still open over the Markdown style. They live in html_ and not on
// the container stack, because in the inline list an opening and a closing tag are separate items
// with no parent node.
spanStyle spanBuilder::htmlStyle(spanStyle s) const {
  for (const auto& n : html_) {
    if (n == "b" || n == "strong") s.weight = th->StrongWeight;
    else if (n == "i" || n == "em") s.italic = true;
    else if (n == "u" || n == "ins") s.underline = true;
    else if (n == "s" || n == "del" || n == "strike") s.strike = true;
    else if (n == "code" || n == "kbd" || n == "samp") s.code = true;
    else if (n == "mark") s.mark = true;
    else if (n == "sub" || n == "sup" || n == "small") s.sub = true;
  }
  return s;
}

bool spanBuilder::inlineHTML(std::string_view tag) {
  std::string name = tagName(tag);
  if (!known(name)) return false;
  if (name == "br") {
    addSpan("\n", 0, 0, false, style_, -1, 1);
    return true;
  }
  std::string_view t = tag;
  size_t a = t.find_first_not_of(" \t\n");
  if (a != std::string_view::npos && t.substr(a).starts_with("</")) {
    // A closing tag removes the latest open tag of that name, even when others were opened after
    // it, so "<b><i></b>" leaves i in force. One that matches nothing is swallowed without being
    // shown.
    for (size_t k = html_.size(); k-- > 0;) {
      if (html_[k] == name) {
        html_.erase(html_.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
    return true;
  }
  size_t z = t.find_last_not_of(" \t\n");
  if (z == std::string_view::npos || z < 1 || t.substr(z - 1, 2) != "/>") html_.push_back(name);
  return true;
}

void spanBuilder::inlines(int from, int to, const spanStyle& s0) {
  // An explicit stack of open containers: pre-order nodes whose children end at Next.
  struct open {
    int end;
    spanStyle s;
    int savedLink;
  };
  std::vector<open> stack;
  spanStyle s = s0;
  const auto& in = *in_;
  const std::string& source = d->Source();
  int i = from;
  while (true) {
    // One index can end several containers at once, hence a loop. Each pop brings back the link
    // that was current outside the container and the style of the one around it.
    while (!stack.empty() && i >= stack.back().end) {
      linkIndex_ = stack.back().savedLink;
      stack.pop_back();
      s = stack.empty() ? s0 : stack.back().s;
    }
    if (i >= to || i >= static_cast<int>(in.size())) break;
    const md::Inline& x = in[static_cast<size_t>(i)];
    // The maximum guarantees progress even if Next does not point forward.
    int next = std::max(x.Next, i + 1);
    int link = s.inLink ? linkIndex_ : -1;
    auto enter = [&](const spanStyle& cs) {
      stack.push_back({next, cs, linkIndex_});
      s = cs;
      i++;
    };
    switch (x.Kind) {
      case md::InlineText: {
        spanStyle hs = htmlStyle(s);
        // Text equal to its source range maps byte for byte and can be added as one exact stretch.
        // Escapes and entities make the two differ, and then addAligned has to pair them up.
        bool same = x.End - x.Start == static_cast<int>(x.Text.size()) && x.Start >= 0 &&
                    x.End <= static_cast<int>(source.size()) &&
                    std::string_view(source).substr(static_cast<size_t>(x.Start), x.Text.size()) == x.Text;
        if (same) add(x.Text, x.Start, x.End, true, hs, link);
        else addAligned(x.Text, x.Start, x.End, hs, link);
        i = next;
        break;
      }
      case md::InlineSoftBreak:
        add(" ", x.Start, x.End, false, s, link);
        i = next;
        break;
      case md::InlineLineBreak:
        add("\n", x.Start, x.End, false, s, link);
        i = next;
        break;
      case md::InlineCode: {
        spanStyle cs = s;
        cs.code = true;
        cs = htmlStyle(cs);
        int n = 0;
        while (x.Start + n < x.End && source[static_cast<size_t>(x.Start + n)] == '`') n++;
        int a = x.Start + n, z = x.End - n;
        int len = static_cast<int>(x.Text.size());
        // A difference of 2 means one padding space was stripped on each side. For a span from 0
        // to 8 with two backticks and a text of 2 bytes, a = 2 and z = 6; since 4 == 2 + 2, a
        // becomes 3 and e becomes 5.
        if (z - a == len + 2) a++;
        int e = std::min(z, a + len);
        // Exact when the content bytes are the text itself (line endings turn into spaces).
        bool exact = e - a == len && std::string_view(source).substr(static_cast<size_t>(a), static_cast<size_t>(len)) == x.Text;
        add(x.Text, a, e, exact, cs, link);
        i = next;
        break;
      }
      case md::InlineEmphasis: {
        spanStyle cs = s;
        cs.italic = true;
        enter(cs);
        break;
      }
      case md::InlineStrong: {
        spanStyle cs = s;
        cs.weight = th->StrongWeight;
        // The theme's strong color gives way to a color that is already set and to links, which
        // have their own.
        if (s.color.A == 0 && !s.inLink && th->Strong != th->Text) cs.color = th->Strong;
        enter(cs);
        break;
      }
      case md::InlineStrikethrough: {
        spanStyle cs = s;
        cs.strike = true;
        enter(cs);
        break;
      }
      case md::InlineLink: {
        if (s.inLink) {
          enter(s);
          break;
        }
        spanStyle cs = s;
        cs.color = ui::Color{};
        cs.inLink = true;
        // The outer link index has to be pushed before it is replaced, or the pop could not
        // restore it. The color is reset so that one inherited from outside does not override the
        // link's.
        stack.push_back({next, cs, linkIndex_});
        linkIndex_ = i;
        s = cs;
        i++;
        break;
      }
      case md::InlineImage: {
        std::string alt = md::PlainText(std::vector<md::Inline>(in.begin() + i + 1, in.begin() + std::min(next, static_cast<int>(in.size()))));
        spanStyle cs = s;
        cs.color = th->Muted;
        add("[" + (alt.empty() ? std::string("image") : alt) + "]", x.Start, x.End, false, cs, link);
        i = next;
        break;
      }
      case md::InlineHTML:
        if (!inlineHTML(x.Text)) add(x.Text, x.Start, x.End, true, s, link);
        i = next;
        break;
      case md::InlineMath: {
        if (!mathObjectOf(x, link, htmlStyle(s))) {
          spanStyle ms = s;
          ms.color = th->Muted;
          ms.font = th->CodeFont;
          if (!s.italic) ms.size = th->em(th->CodeSize);
          int a = x.Start;
          // Steps over the opening delimiter, one character for "$x$" and two for "$$x$$", so that
          // the mark begins at the formula.
          for (int k = 0; k < 2 && a < x.End && std::string_view("$\\([").find(source[static_cast<size_t>(a)]) != std::string_view::npos; k++) a++;
          add(x.Text, a, x.End, false, ms, link);
        }
        i = next;
        break;
      }
      case md::InlineFootnoteRef: {
        int num = notes ? notes(x.Text) : 0;
        std::string label = num >= 1 ? std::to_string(num) : x.Text;
        spanStyle fs = s;
        fs.sub = true;
        fs.color = th->Link;
        // Link values share one number line: -1 is no link, 0 and up is the index of a link
        // inline, and -2 - i is a footnote reference at index i. Index 5 becomes -7, and the same
        // formula turns it back.
        add("[" + label + "]", x.Start, x.End, false, fs, -2 - i);
        i = next;
        break;
      }
    }
  }
}

bool spanBuilder::mathObjectOf(const md::Inline& x, int link, const spanStyle& s) {
  if (!math) return false;
  float size = s.size != 0 ? s.size : th->FontSize;
  if (s.sub) size *= 0.75f;
  auto [obj, ok] = math(x.Text, size);
  if (!ok || obj.Width <= 0) return false;
  // The object is recorded before runes grows, so its index is that of the placeholder code point
  // appended below.
  p_->objects.push_back({p_->runes, x.Start, x.End, obj.Draw});
  ui::Span sp;
  sp.Size = size;
  sp.ObjectWidth = obj.Width;
  sp.ObjectHeight = std::max(obj.Height, 0.0f);
  sp.ObjectDescent = std::max(obj.Depth, 0.0f);
  if (fade && fade(x.Start) < 1) p_->fading = true;
  append("\xEF\xBF\xBC", sp, link);
  p_->marks.push_back({p_->runes, x.Start, x.End, false});
  p_->runes += 1;
  return true;
}

// Cuts exact text wherever the opacity changes, as a span has only one. With 10 bytes from source
// offset 60 and a fade that begins at 64, the result is a span of 4 bytes and one of 6.
// Continuation bytes stay with their lead byte, and inexact text takes the opacity of its first
// source offset as a whole.
void spanBuilder::add(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link) {
  if (text.empty()) return;
  if (!fade) {
    addSpan(text, src, end, exact, s, link, 1);
    return;
  }
  if (!exact) {
    addSpan(text, src, end, false, s, link, fade(src));
    return;
  }
  size_t b = 0;
  while (b < text.size()) {
    float a = fade(src + static_cast<int>(b));
    size_t e = b + 1;
    while (e < text.size() && fade(src + static_cast<int>(e)) == a) e++;
    while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) e++;
    addSpan(text.substr(b, e - b), src + static_cast<int>(b), src + static_cast<int>(e), true, s, link, a);
    b = e;
  }
}

// Walks source and text side by side. Bytes that agree collect in the stretch from pj to j, which
// flush emits as exact; an escape or entity is added on its own as inexact. Source "a\*b" with
// text "a*b" yields "a" for 0 to 1, "*" for 1 to 3 and "b" for 3 to 4. The flush must come first,
// since text is appended in reading order.
void spanBuilder::addAligned(std::string_view text, int src, int end, const spanStyle& s, int link) {
  std::string_view source = d->Source();
  end = std::min(end, static_cast<int>(source.size()));
  size_t j = 0, pj = 0;
  int i = src, pi = src;
  auto flush = [&] {
    if (j > pj) add(text.substr(pj, j - pj), pi, i, true, s, link);
  };
  bool differs = false;
  while (i < end && j < text.size()) {
    char c = source[static_cast<size_t>(i)];
    if (c == '\\' && i + 1 < end && isEscapable(source[static_cast<size_t>(i + 1)]) &&
        source[static_cast<size_t>(i + 1)] == text[j]) {
      flush();
      add(text.substr(j, 1), i, i + 2, false, s, link);
      j++;
      i += 2;
    } else if (c == '&') {
      auto [n, dec] = md::Entity(source.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
      // An entity counts only if the text continues with its decoded form; otherwise the ampersand
      // is compared like any other byte.
      if (n > 0 && !dec.empty() && text.substr(j).starts_with(dec)) {
        flush();
        add(dec, i, i + n, false, s, link);
        j += dec.size();
        i += n;
      } else if (c == text[j]) {
        i++;
        j++;
        continue;
      } else {
        differs = true;
        break;
      }
    } else if (c == text[j]) {
      i++;
      j++;
      continue;
    } else {
      differs = true;
      break;
    }
    // Reached only after an escape or entity, because plain matches continue above. The next exact
    // stretch starts here.
    pj = j;
    pi = i;
  }
  flush();
  // Text the source does not account for keeps the rest of the range, inexactly.
  if ((differs || j < text.size()) && j < text.size()) add(text.substr(j), i, end, false, s, link);
}

void spanBuilder::addSpan(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link,
                          float alpha) {
  ui::Span sp;
  sp.Font = th->Font;
  sp.Size = th->FontSize;
  sp.Weight = s.weight;
  sp.Italic = s.italic;
  sp.Strikethrough = s.strike;
  sp.Underline = s.underline;
  if (s.size != 0) sp.Size = s.size;
  if (!s.font.empty()) sp.Font = s.font;
  if (s.code) {
    sp.Font = th->CodeFont;
    sp.Size = (s.size != 0 ? s.size : th->FontSize) * th->CodeSize;
    sp.Background = th->CodeBackground;
    sp.Radius = std::max(3.0f, sp.Size / 4);
    if (!s.inLink) sp.Color = th->Code;
  }
  if (s.inLink && s.weight < th->LinkWeight) sp.Weight = th->LinkWeight;
  if (s.sub) sp.Size *= 0.75f;
  if (s.mark) sp.Background = th->Mark;
  // An explicit color is applied after the code color, so it wins.
  if (s.color.A != 0) sp.Color = s.color;
  if (alpha < 1) {
    // A color with alpha 0 means "not set" here, so it is replaced by a real one before scaling.
    // The lower bound keeps an opaque color from scaling down to that value: 255 * 0.02 rounds to
    // 5.
    alpha = std::max(alpha, 0.02f);
    if (sp.Color.A == 0) sp.Color = s.inLink ? th->Link : th->Text;
    sp.Color.A = scaled(sp.Color.A, alpha);
    sp.Background.A = scaled(sp.Background.A, alpha);
    if (fade) p_->fading = true;
  }
  int n = runeCount(text);
  append(text, sp, link);
  // The mark takes the count from before this text, which is the index of its first code point.
  // This also keeps marks in ascending order, as the binary search in sourceAt requires.
  p_->marks.push_back({p_->runes, src, end, exact});
  p_->runes += n;
}

// Opens a new piece when the link value changes, so a piece is a stretch of runs with one link.
// Objects get a run and a style of their own and are never joined or shared.
void spanBuilder::append(std::string_view text, const ui::Span& style, int link) {
  para& p = *p_;
  if (p.pieces.empty() || p.pieces.back().link != link) {
    const auto n = static_cast<uint32_t>(p.runs.size());
    p.pieces.push_back(piece{link, n, n});
  }
  piece& pc = p.pieces.back();
  const bool object = style.ObjectWidth != 0;
  // Runs of one style join into one: every escape or entity is a run of its own, and a
  // paragraph of a hundred thousand would hand the text engine as many spans each frame.
  if (!object && pc.to > pc.from) {
    const ui::Span& last = p.styles[p.runs[pc.to - 1].style];
    if (last.ObjectWidth == 0 && last == style) {
      p.txt += text;
      return;
    }
  }
  // Styles repeat (a link's, the text's between): the recent ones are shared.
  uint32_t at = static_cast<uint32_t>(p.styles.size());
  // Only the last 16 styles are compared, which bounds the cost per run. If none is equal, at
  // stays one past the end and the style is added.
  if (!object) {
    for (size_t k = p.styles.size(), seen = 0; k > 0 && seen < 16; k--, seen++) {
      if (p.styles[k - 1].ObjectWidth == 0 && p.styles[k - 1] == style) {
        at = static_cast<uint32_t>(k - 1);
        break;
      }
    }
  }
  if (at == p.styles.size()) p.styles.push_back(style);
  // The run stores the text size as its start, so it has to be pushed before the text is appended.
  p.runs.push_back(textRun{static_cast<uint32_t>(p.txt.size()), at});
  pc.to = static_cast<uint32_t>(p.runs.size());
  p.txt += text;
}

}  // namespace vexa::ui::markdown

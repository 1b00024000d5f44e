/*
 * Answers an input method in one of two ways: through the element's client when the state has one,
 * else from a composition kept here in marked_ and marked_sel_ and reported to the host as events.
 * Local ranges are measured in the composed text, which is the state's text with the marked text
 * standing where the selection was, and textRange maps them back to the state's text. Such a range
 * has to be mapped before marked_ changes. setTextInput decides whether a new state ends the
 * composition.
 */
#include "vexa/internal/linux/compose.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace vexa::gtkb {

namespace {

// Ends of ranges handed to a client are limited to 2^31 (held as the largest int).
int clientEnd(uint64_t v) { return v >= static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

platform::TextRange clientRange(imRange r) {
  // Compares before adding, so an end past kNotFound is held there instead of wrapping: {kNotFound
  // - 1, 5} gives INT_MAX for both ends.
  uint64_t end = r.loc > kNotFound - r.len ? kNotFound : r.loc + r.len;
  return {clientEnd(r.loc), clientEnd(end)};
}

imRange fromClient(platform::TextRange r) {
  // A negative start becomes 0 and a reversed range gets length 0, instead of turning into huge
  // unsigned values.
  return {static_cast<uint64_t>(std::max(0, r.Start)), static_cast<uint64_t>(std::max(0, r.End - r.Start))};
}

int units(char32_t r) { return r >= 0x10000 ? 2 : 1; }

int64_t units(std::u32string_view s) {
  int64_t n = 0;
  for (char32_t r : s) n += units(r);
  return n;
}

// Code points whose first unit lies before `loc`.
int countBefore(std::u32string_view s, uint64_t loc) {
  uint64_t at = 0;
  int n = 0;
  for (char32_t r : s) {
    // A code point that loc cuts in half has already been counted: in "a", an emoji and "b", loc 2
    // falls inside the emoji, which starts at 1, and the result is 2.
    if (at >= loc) break;
    at += static_cast<uint64_t>(units(r));
    n++;
  }
  return n;
}

}  // namespace

int runesBefore(std::string_view text, int64_t count) {
  if (count <= 0) return 0;
  std::u32string r = base::utf8::ToRunes(text);
  return countBefore(r, static_cast<uint64_t>(count));
}

struct composer::composed {
  std::u32string text;  // with the marked text in place of the selection
  int start = 0;        // selection (or marked part) start, code points
  int end = 0;          // end of the marked part, or of the selection
  int sel = 0;          // code points of the state's selection
};

composer::composed composer::compose() const {
  composed c;
  std::u32string runes = base::utf8::ToRunes(in_.Text);
  int n = static_cast<int>(runes.size());
  int start = std::clamp(in_.Start, 0, n);
  // Clamped against start, so a reversed selection acts as an empty one at Start and no text is
  // doubled; c.sel is 0 in that case too.
  int end = std::clamp(in_.End, start, n);
  c.start = start;
  c.sel = std::max(0, std::clamp(in_.End, 0, n) - std::clamp(in_.Start, 0, n));
  if (marked_.empty()) {
    c.text = std::move(runes);
    c.end = end;
    return c;
  }
  std::u32string m = base::utf8::ToRunes(marked_);
  // "abcd" with 1 to 3 selected and "xyz" marked gives "axyzd", with start 1, end 4 and sel 2.
  c.text = runes.substr(0, static_cast<size_t>(start)) + m + runes.substr(static_cast<size_t>(end));
  c.end = start + static_cast<int>(m.size());
  return c;
}

void composer::forget() {
  marked_.clear();
  marked_sel_ = {};
  // Called once the local composition is empty, so a query made from the host's discard finds
  // nothing marked here.
  h_.discard();
}

void composer::setTextInput(const platform::TextInputState& s) {
  // A reference to in_, not a copy: the comparisons below must all come before in_ is assigned.
  const platform::TextInputState& prev = in_;
  bool drop = false;
  if (prev.Active) {
    // A new client, or an input method switched off in an active element, discards even when
    // nothing is marked. Going inactive discards only marked text, and the old client is the one
    // asked. After an inactive state there is nothing to drop.
    drop = s.Client != prev.Client || (s.Active && s.NoInputMethod && !prev.NoInputMethod) ||
           (!s.Active && hasMarkedText());
  }
  if (drop) forget();
  bool moved = s.Active != prev.Active || s.Caret.X != prev.Caret.X || s.Caret.Y != prev.Caret.Y ||
               s.Caret.W != prev.Caret.W || s.Caret.H != prev.Caret.H;
  in_ = s;
  // Comes after in_ is replaced, so a host that asks for caretRect from here gets the new
  // rectangle.
  if (s.Active && moved) h_.caretMoved();
}

bool composer::hasMarkedText() {
  if (in_.Client) {
    platform::TextRange r;
    return in_.Client->MarkedRange(r);
  }
  return !marked_.empty();
}

imRange composer::markedRange() {
  if (in_.Client) {
    platform::TextRange r;
    if (!in_.Client->MarkedRange(r)) return kNoRange;
    return fromClient(r);
  }
  if (marked_.empty()) return kNoRange;
  composed c = compose();
  return {static_cast<uint64_t>(units(std::u32string_view(c.text).substr(0, static_cast<size_t>(c.start)))),
          static_cast<uint64_t>(units(base::utf8::ToRunes(marked_)))};
}

imRange composer::selectedRange() {
  if (!in_.Active) return kNoRange;
  if (in_.Client) return fromClient(in_.Client->Selection().Range);
  composed c = compose();
  std::u32string_view t = c.text;
  auto before = static_cast<uint64_t>(units(t.substr(0, static_cast<size_t>(c.start))));
  // marked_sel_ counts from the start of the marked text, so the units before it are added.
  if (!marked_.empty()) return {before + marked_sel_.loc, marked_sel_.len};
  return {before, static_cast<uint64_t>(units(t.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start))))};
}

std::pair<int, int> composer::textRange(imRange r) {
  composed c = compose();
  constexpr uint64_t limit = 2147483648ULL;
  uint64_t loc = std::min(r.loc, limit);
  // loc is already at most 2^31 and the length is cut to what remains below kNotFound, so the sum
  // can't wrap.
  uint64_t end = loc + std::min(r.len, kNotFound - loc);
  int from = countBefore(c.text, loc);
  int to = countBefore(c.text, end);
  if (marked_.empty()) return {from, to};
  int start = c.start, mend = c.end, sel = c.sel;
  // Inside the marked part a start moves to the start of the selection it covers and an end to
  // that selection's end; later positions shift by the difference in length. In "axyzd" over
  // "abcd", {4, 1} becomes 4 - 4 + 1 + 2 = 3 to 4.
  if (from > start) from = from < mend ? start : from - mend + start + sel;
  if (to > start) to = to < mend ? start + sel : to - mend + start + sel;
  return {from, to};
}

std::string composer::substring(imRange r, imRange* actual) {
  if (in_.Client) {
    platform::TextRange covered;
    std::string text = in_.Client->TextForRange(clientRange(r), covered);
    if (actual != nullptr) *actual = fromClient(covered);
    return text;
  }
  composed c = compose();
  // The composed text in UTF-16 units.
  std::u16string u;
  for (char32_t ch : c.text) {
    if (ch >= 0x10000) {
      ch -= 0x10000;
      u.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
      u.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    } else {
      u.push_back(static_cast<char16_t>(ch));
    }
  }
  uint64_t lo = std::min<uint64_t>(r.loc, u.size());
  // The length is limited to the size before it is added, which keeps a huge length from wrapping.
  uint64_t hi = std::min<uint64_t>(lo + std::min<uint64_t>(r.len, u.size()), u.size());
  if (actual != nullptr) *actual = {lo, hi - lo};
  std::string out;
  for (uint64_t i = lo; i < hi; i++) {
    char16_t ch = u[i];
    // Halves are joined only when both lie in the range; a half left alone by the cut becomes the
    // replacement character.
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < hi && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      base::utf8::Append(out, 0x10000 + ((char32_t(ch) - 0xD800) << 10) + (char32_t(u[i + 1]) - 0xDC00));
      i++;
    } else if (ch >= 0xD800 && ch < 0xE000) {
      base::utf8::Append(out, base::utf8::kReplacement);
    } else {
      base::utf8::Append(out, ch);
    }
  }
  return out;
}

void composer::setMarkedText(const std::string& text, imRange selected, imRange replace) {
  bool replacing = replace.loc != kNotFound;
  if (in_.Client) {
    platform::TextRange rr = clientRange(replace);
    platform::TextRange sel{clientEnd(selected.loc), clientEnd(selected.loc + selected.len)};
    in_.Client->SetMarkedText(replacing ? &rr : nullptr, text, sel);
    return;
  }
  platform::SurfaceEvent ev;
  ev.Kind = 12;
  ev.Text = text;
  // The location is capped before the cast, since a negative count would put the caret at 0.
  ev.Caret = runesBefore(text, static_cast<int64_t>(std::min<uint64_t>(selected.loc, INT64_MAX)));
  if (replacing) {
    ev.Replace = true;
    // Mapped while marked_ still holds the old composition, which is the text the range was
    // measured in.
    std::tie(ev.From, ev.To) = textRange(replace);
  }
  marked_ = text;
  marked_sel_ = selected;
  h_.send(ev);
}

void composer::insertText(const std::string& text, imRange replace) {
  bool replacing = replace.loc != kNotFound;
  if (in_.Client) {
    platform::TextRange rr = clientRange(replace);
    in_.Client->ReplaceText(replacing ? &rr : nullptr, text);
    return;
  }
  platform::SurfaceEvent ins;
  ins.Kind = 11;
  ins.Text = text;
  if (replacing) {
    ins.Replace = true;
    std::tie(ins.From, ins.To) = textRange(replace);
  }
  if (!marked_.empty()) {
    marked_.clear();
    marked_sel_ = {};
    // The insert's From and To count the state's text without the marked part, so the composition
    // is ended before the insert is sent.
    platform::SurfaceEvent end;
    end.Kind = 12;
    h_.send(end);
  }
  // An empty text with a range is a deletion and still goes out; deleteSurrounding depends on it.
  if (!text.empty() || replacing) h_.send(ins);
}

void composer::unmarkText() {
  if (in_.Client) {
    in_.Client->UnmarkText();
    return;
  }
  if (marked_.empty()) return;
  marked_.clear();
  marked_sel_ = {};
  platform::SurfaceEvent end;
  end.Kind = 12;
  h_.send(end);
}

platform::RectF composer::firstRect(imRange r, imRange* actual) {
  platform::RectF rect;
  if (in_.Client) {
    // Returns before the minimum width is applied, so "no range" gives a rectangle of width 0.
    if (r.loc == kNotFound) return {};
    platform::TextRange covered;
    if (!in_.Client->BoundsForRange(clientRange(r), rect, covered)) return {};
    if (actual != nullptr) *actual = fromClient(covered);
  } else {
    rect = in_.Caret;
  }
  if (rect.W < 1) rect.W = 1;
  return rect;
}

platform::RectF composer::caretRect() { return firstRect(selectedRange(), nullptr); }

surroundingText composer::surrounding() {
  surroundingText s;
  if (in_.Client) {
    // A window of the element's text around the caret; editors may hold a lot of it.
    constexpr int64_t reach = 256;
    platform::TextSelection sel = in_.Client->Selection();
    int64_t caret = sel.Range.Start;
    platform::TextRange want{static_cast<int>(std::max<int64_t>(0, caret - reach)),
                             static_cast<int>(std::min<int64_t>(INT_MAX, caret + reach))};
    platform::TextRange covered;
    s.text = in_.Client->TextForRange(want, covered);
    s.start16 = covered.Start;
    // The caret is made relative to the returned text, which need not start at 0.
    s.caret = platform::UTF16ByteOffset(s.text, static_cast<int>(caret - covered.Start));
    return s;
  }
  s.text = in_.Text;
  std::u32string runes = base::utf8::ToRunes(in_.Text);
  int start = std::clamp(in_.Start, 0, static_cast<int>(runes.size()));
  s.caret = static_cast<int>(base::utf8::FromRunes(std::u32string_view(runes).substr(0, static_cast<size_t>(start))).size());
  return s;
}

void composer::deleteSurrounding(int offset, int n) {
  surroundingText s = surrounding();
  std::u32string runes = base::utf8::ToRunes(s.text);
  int caret = static_cast<int>(base::utf8::ToRunes(std::string_view(s.text).substr(0, static_cast<size_t>(s.caret))).size());
  int count = static_cast<int>(runes.size());
  int from = std::clamp(caret + offset, 0, count);
  int to = std::clamp(caret + offset + std::max(0, n), from, count);
  std::u32string_view v = runes;
  // start16 turns a position in the excerpt into one in the element. Without a client it is 0: for
  // "h", an emoji and "llo" with the caret at 2, offset -1 and n 1 give location 1, length 2.
  auto loc = static_cast<uint64_t>(s.start16 + units(v.substr(0, static_cast<size_t>(from))));
  auto len = static_cast<uint64_t>(units(v.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))));
  insertText("", {loc, len});
}

}  // namespace vexa::gtkb

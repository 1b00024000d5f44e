// A pane's history text as copy mode reads it: SGR styles, cursor-forward padding and
// operating-system commands (skipped), cut into rows of the terminal's width. Every code
// point is one cell.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/plugins/terminal/theme.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace vt = vexa::terminal;

namespace {

// A cursor-forward count above this is a broken sequence, not padding.
constexpr int maxForward = 4096;

// A value-initialized colour stands for "no colour set". Styles hold it in fg and bg until an SGR
// code sets them, and span() and blank() compare against it, so a real colour must differ from it.
// Opaque black does so through its alpha of 255.
const ui::Color zero{};

// The fields of an SGR parameter text: split at ";" and ":", empty fields dropped, each one
// a decimal number or 0.
std::vector<uint64_t> sgrFields(std::string_view p) {
  std::vector<uint64_t> out;
  size_t i = 0;
  // The bound is inclusive: i may equal p.size() after a trailing separator, where find_first_of
  // and substr still work and give an empty field. The last field moves i past the size, which
  // ends the loop.
  while (i <= p.size()) {
    size_t j = p.find_first_of(";:", i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view f = p.substr(i, j - i);
    if (!f.empty()) {
      uint64_t v = 0;
      auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
      // The whole field must parse. "x", "1x" and a number too large for 64 bits all become 0,
      // which applySGR reads as a reset when it stands as a code.
      if (ec != std::errc() || end != f.data() + f.size()) v = 0;
      out.push_back(v);
    }
    i = j + 1;
  }
  return out;
}

// An extended colour starting at fields[i] (the code); how many fields after the code it took.
std::pair<ui::Color, size_t> extended(const std::vector<uint64_t>& f, size_t i, const vt::Theme& th) {
  // Fields past the end read as 0, so a cut-off "48;2;1" gives the colour 1, 0, 0.
  auto at = [&](size_t k) -> uint64_t { return k < f.size() ? f[k] : 0; };
  if (i + 1 >= f.size()) return {zero, 0};
  if (f[i + 1] == 2) {
    // Each channel keeps its low eight bits, so 300 becomes 44. The count is 4 even when fewer
    // fields follow; the caller's index then lies past the end and its loop stops.
    return {ui::Color{static_cast<uint8_t>(at(i + 2) & 0xff), static_cast<uint8_t>(at(i + 3) & 0xff),
                      static_cast<uint8_t>(at(i + 4) & 0xff), 255},
            4};
  }
  if (f[i + 1] == 5) {
    if (i + 2 >= f.size()) return {zero, 2};
    // The clamp to 1000 keeps the cast to int in range while leaving a too large index above 255,
    // so indexColor still answers with the unset colour.
    return {indexColor(static_cast<int>(std::min<uint64_t>(f[i + 2], 1000)), th), 2};
  }
  // An unknown form takes no field, so the field after the code is read next as a code of its own.
  return {zero, 0};
}

}  // namespace

// Indexes 0 to 15 come from the theme, 16 to 231 from a 6 by 6 by 6 colour cube, and 232 to 255
// from a grey ramp. Anything else gives the unset colour.
ui::Color indexColor(int i, const vt::Theme& th) {
  if (i < 0 || i > 255) return zero;
  if (i < 16) return th.Palette[static_cast<size_t>(i)];
  if (i < 232) {
    const int c = i - 16;
    // The six levels are 0, 95, 135, 175, 215 and 255. Index 196 gives c = 180, whose digits in
    // base six are 5, 0, 0, so it is 255, 0, 0.
    auto level = [](int l) { return static_cast<uint8_t>(l == 0 ? 0 : 55 + 40 * l); };
    return ui::Color{level(c / 36), level((c / 6) % 6), level(c % 6), 255};
  }
  // The ramp runs from 8 at index 232 to 238 at 255; index 244 gives 8 + 10 * 12 = 128.
  const auto g = static_cast<uint8_t>(8 + 10 * (i - 232));
  return ui::Color{g, g, g, 255};
}

// Takes the style in force and returns the one after the sequence. Codes apply from left to right,
// so a later one overrides an earlier one, and a code without a branch changes nothing. Palette
// colours are stored resolved, not as indexes, so a style belongs to the theme it was read with.
cellStyle applySGR(cellStyle s, std::string_view params, const vt::Theme& th) {
  if (params.empty()) return cellStyle{};
  const std::vector<uint64_t> f = sgrFields(params);
  auto pal = [&](uint64_t k) { return th.Palette[static_cast<size_t>(k)]; };
  for (size_t i = 0; i < f.size(); ++i) {
    const uint64_t code = f[i];
    if (code == 0) {
      s = cellStyle{};
    } else if (code == 1) {
      s.bold = true;
    } else if (code == 2) {
      s.dim = true;
    } else if (code == 3) {
      s.italic = true;
    } else if (code == 4) {
      s.under = true;
    } else if (code == 7) {
      s.reverse = true;
    } else if (code == 9) {
      s.strike = true;
    } else if (code == 22) {
      // One code clears both bold and dim; there is no branch that ends just one of them.
      s.bold = s.dim = false;
    } else if (code == 23) {
      s.italic = false;
    } else if (code == 24) {
      s.under = false;
    } else if (code == 27) {
      s.reverse = false;
    } else if (code == 29) {
      s.strike = false;
    } else if (code >= 30 && code <= 37) {
      s.fg = pal(code - 30);
    } else if (code == 39) {
      s.fg = zero;
    } else if (code >= 40 && code <= 47) {
      s.bg = pal(code - 40);
    } else if (code == 49) {
      s.bg = zero;
    } else if (code >= 90 && code <= 97) {
      // The bright colours sit in the upper half of the palette: 95 gives index 13.
      s.fg = pal(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      s.bg = pal(code - 100 + 8);
    } else if (code == 38 || code == 48 || code == 58) {
      // 58 is parsed like 38 and 48 but its colour is stored nowhere. Parsing it keeps its
      // arguments from being read as codes: in "58;2;1;2;3;4" four fields are taken and only the
      // last 4 acts, as underline.
      auto [color, took] = extended(f, i, th);
      if (code == 38) s.fg = color;
      if (code == 48) s.bg = color;
      // This leaves i on the last field taken; the loop's ++i then moves to the next code.
      i += took;
    }
  }
  return s;
}

namespace {

// The history text character by character, as styledLines reads it; a walk may begin at an
// anchor one made before.
class histWalk {
 public:
  enum kind { rune, newline, end };
  // The walk keeps a view of the text and a reference to the theme, so both must outlive it. An
  // anchor holds a byte offset, the padding still owed and the style, and so fits only the text it
  // was made from.
  histWalk(std::string_view b, const vt::Theme& th, const styleAnchor& from = {})
      : b_(b), th_(th), i_(from.at), pad_(from.skip), cur_(from.st) {}

  // The next character (in style()), the end of a line, or the end of the text.
  kind next(char32_t& r) {
    // Owed padding goes out before any more bytes are read, so the whole run has the style that
    // was in force at its cursor-forward sequence.
    if (pad_ > 0) {
      --pad_;
      r = U' ';
      return rune;
    }
    while (i_ < b_.size()) {
      // Unsigned, so that UTF-8 bytes from 0x80 up pass the test against 0x20 below instead of
      // comparing as negative where char is signed.
      const auto ch = static_cast<unsigned char>(b_[i_]);
      if (ch == '\r') {
        ++i_;
      } else if (ch == '\n') {
        ++i_;
        return newline;
      } else if (ch == 0x1b && i_ + 1 < b_.size() && b_[i_ + 1] == '[') {
        size_t j = i_ + 2;
        while (j < b_.size() && (static_cast<unsigned char>(b_[j]) < 0x40 || static_cast<unsigned char>(b_[j]) > 0x7e)) ++j;
        // A sequence without its final byte uses up the rest of the text, so further calls also
        // return end.
        if (j >= b_.size()) {
          i_ = b_.size();
          return end;
        }
        const std::string_view params = b_.substr(i_ + 2, j - i_ - 2);
        // Moving past the final byte comes first, for every sequence; those ending in anything but
        // 'm' or 'C' have no other effect.
        i_ = j + 1;
        if (b_[j] == 'm') {
          cur_ = applySGR(cur_, params, th_);
        } else if (b_[j] == 'C') {
          int n = 0;
          auto [e, ec] = std::from_chars(params.data(), params.data() + params.size(), n);
          // A missing, malformed, overflowing or non-positive count moves by one cell.
          if (params.empty() || ec != std::errc() || e != params.data() + params.size() || n < 1) n = 1;
          // One space is returned right now, so only the rest is owed: a count of 5 leaves 4, and
          // a huge one leaves 4095.
          pad_ = std::min(n, maxForward) - 1;
          r = U' ';
          return rune;
        }
      } else if (ch == 0x1b && i_ + 1 < b_.size() && b_[i_ + 1] == ']') {
        size_t j = i_ + 2;
        while (j < b_.size() && b_[j] != '\a' && !(b_[j] == 0x1b && j + 1 < b_.size() && b_[j + 1] == '\\')) ++j;
        if (j >= b_.size()) {
          i_ = b_.size();
          return end;
        }
        // BEL is one byte long, while the ESC and backslash pair is two.
        i_ = b_[j] == '\a' ? j + 1 : j + 2;
      } else if (ch == 0x1b) {
        // With ESC as the last byte this goes one past the end, which the loop condition also
        // takes as the end.
        i_ += 2;
      } else if (ch >= 0x20) {
        const base::utf8::Decoded d = base::utf8::Decode(b_.substr(i_));
        // Moving by at least one byte means the loop gets on even if the decoder reports a size of
        // 0.
        i_ += std::max<size_t>(1, d.size);
        r = d.rune;
        return rune;
      } else {
        ++i_;
      }
    }
    return end;
  }
  // Where the walk stands: a walk from here goes on with the next character.
  styleAnchor here() const { return {i_, pad_, cur_}; }
  const cellStyle& style() const { return cur_; }

 private:
  std::string_view b_;
  const vt::Theme& th_;
  size_t i_ = 0;
  int pad_ = 0;
  cellStyle cur_;
};

// A blank that a line's end drops: a space without a background of its own.
bool blank(char32_t r, const cellStyle& s) { return r == U' ' && s.bg == zero; }

}  // namespace

// Both results run in parallel: one style row for each line and one style for each character.
// Styles are not reset at a newline and so carry into the next line.
std::pair<std::vector<std::u32string>, std::vector<styleRow>> styledLines(std::string_view b, const vt::Theme& th) {
  std::vector<std::u32string> lines;
  std::vector<styleRow> styles;
  std::u32string line;
  styleRow row;
  auto finish = [&] {
    lines.push_back(std::move(line));
    styles.push_back(std::move(row));
    // A moved-from string or vector has an unspecified value, so both are cleared before reuse.
    line.clear();
    row.clear();
  };
  histWalk w(b, th);
  char32_t r = 0;
  for (histWalk::kind k; (k = w.next(r)) != histWalk::end;) {
    if (k == histWalk::newline) {
      finish();
      continue;
    }
    line.push_back(r);
    row.push_back(w.style());
  }
  // Text after the last newline counts as a line only if it has characters, so "x\n" gives one
  // line, not two.
  if (!line.empty()) finish();
  for (size_t k = 0; k < lines.size(); ++k) {
    // Characters and styles are dropped together to keep the two the same length. A space with a
    // background stops the trimming.
    while (!lines[k].empty() && blank(lines[k].back(), styles[k].back())) {
      lines[k].pop_back();
      styles[k].pop_back();
    }
  }
  return {std::move(lines), std::move(styles)};
}

// Gives the rows that styledLines followed by wrapStyled would cut, but stores only lengths, wrap
// flags and anchors. textAt and stylesAt read a row back from its anchor, so the blank and wrap
// rules here must stay in step with those functions.
anchoredRows historyRows(std::string_view b, const vt::Theme& th, int cols) {
  anchoredRows out;
  const size_t c = static_cast<size_t>(std::max(1, cols));
  histWalk w(b, th);
  size_t chars = 0;                            // the line's characters so far
  std::vector<styleAnchor> starts{w.here()};  // where each row of the line begins
  size_t keep = 0;                             // the line's length without its trailing blanks
  auto finish = [&] {
    // Rounds up, with at least one row for an empty line. As keep never exceeds chars, starts has
    // an entry for each k; entries for rows of trailing blanks alone are left out.
    const size_t n = std::max<size_t>(1, (keep + c - 1) / c);
    for (size_t k = 0; k < n; ++k) {
      // With keep 5 and width 3 the lengths are 3 and 2. The inner min stops the unsigned
      // subtraction from wrapping when keep is 0.
      out.lens.push_back(static_cast<uint32_t>(std::min(c, keep - std::min(keep, k * c))));
      out.wraps.push_back(k + 1 < n);
      out.anchors.push_back(starts[k]);
    }
    chars = 0;
    keep = 0;
    // The newline has been read by now, so the next line's first row begins just after it, with
    // the style carried over.
    starts.assign(1, w.here());
  };
  char32_t r = 0;
  while (true) {
    // Taken before next() so that it stands in front of the character. If that one opens a row, a
    // walk from here reads any sequences before it again. Inside padding it keeps the spaces owed:
    // "a", a forward of 5 and "b" at width 4 start the second row with 2 spaces left.
    const styleAnchor at = w.here();
    const histWalk::kind k = w.next(r);
    if (k == histWalk::end) break;
    if (k == histWalk::newline) {
      finish();
      continue;
    }
    if (chars != 0 && chars % c == 0) starts.push_back(at);
    ++chars;
    // Blanks count in chars at once but in keep only when something visible follows them, so inner
    // blanks stay and trailing ones go.
    if (!blank(r, w.style())) keep = chars;
  }
  if (chars != 0) finish();
  if (out.lens.empty()) {
    out.lens.push_back(0);
    out.wraps.push_back(false);
    out.anchors.emplace_back();
  }
  return out;
}

// Stops after n characters, at a newline or at the end, whichever is first. The row's length from
// historyRows as n leaves its trailing blanks out.
std::u32string textAt(std::string_view b, const styleAnchor& from, size_t n) {
  // The walk keeps styles, which text does not need; any theme does.
  static const vt::Theme plain;
  std::u32string out;
  histWalk w(b, plain, from);
  char32_t r = 0;
  while (out.size() < n && w.next(r) == histWalk::rune) out.push_back(r);
  return out;
}

// The theme should be the one the anchor was made with, since the anchor's style already holds
// resolved colours and only later codes look at th.
styleRow stylesAt(std::string_view b, const styleAnchor& from, size_t n, const vt::Theme& th) {
  styleRow out;
  histWalk w(b, th, from);
  char32_t r = 0;
  while (out.size() < n && w.next(r) == histWalk::rune) out.push_back(w.style());
  return out;
}

wrapped wrapStyled(const std::vector<std::u32string>& lines, const std::vector<styleRow>& styles, int cols) {
  wrapped out;
  const size_t c = static_cast<size_t>(std::max(1, cols));
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::u32string& l = lines[k];
    styleRow st = k < styles.size() ? styles[k] : styleRow{};
    // Pads missing styles with the default and cuts extra ones, so the iterator ranges below stay
    // inside st even when styles is shorter than lines.
    st.resize(l.size());
    size_t at = 0;
    // Strictly greater, so a line that fits the width exactly stays one row with no wrap. A wrap
    // flag of true means that the line goes on in the next row.
    while (l.size() - at > c) {
      out.rows.push_back(l.substr(at, c));
      out.styles.emplace_back(st.begin() + static_cast<std::ptrdiff_t>(at),
                              st.begin() + static_cast<std::ptrdiff_t>(at + c));
      out.wraps.push_back(true);
      at += c;
    }
    out.rows.push_back(l.substr(at));
    out.styles.emplace_back(st.begin() + static_cast<std::ptrdiff_t>(at), st.end());
    out.wraps.push_back(false);
  }
  // No lines at all still give one empty row, as in historyRows.
  if (out.rows.empty()) {
    out.rows.emplace_back();
    out.styles.emplace_back();
    out.wraps.push_back(false);
  }
  return out;
}

// For text without styles: escape sequences are not interpreted here. Newlines at the end are
// dropped first, so they add no empty rows, while empty lines inside the text stay.
wrapped wrapRows(std::string_view text, int cols) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::u32string> lines;
  size_t i = 0;
  while (true) {
    size_t j = text.find('\n', i);
    std::string_view l = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    lines.push_back(base::utf8::ToRunes(l));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  wrapped out = wrapStyled(lines, {}, cols);
  // wrapStyled filled in default styles for every row; an empty list tells the caller that there
  // are none.
  out.styles.clear();
  return out;
}

// fg0 and bg0 stand in for colours the style leaves unset. The background is set only for a style
// with its own or a reversed one; otherwise the span keeps its initial value.
ui::Span cellStyle::span(std::string text, ui::Color fg0, ui::Color bg0) const {
  ui::Span s;
  s.Text = std::move(text);
  s.Color = fg == zero ? fg0 : fg;
  if (bold) s.Weight = 600;
  s.Italic = italic;
  s.Underline = under;
  s.Strikethrough = strike;
  if (bg != zero) s.Background = bg;
  if (reverse) {
    const ui::Color was = s.Color;
    // Reversal needs a real colour on both sides, so an unset background becomes bg0 here. The old
    // text colour already had its default filled in above.
    s.Color = bg == zero ? bg0 : bg;
    s.Background = was;
  }
  // Comes after the reversal, so it fades the colour the text ends up with.
  if (dim) s.Color = s.Color.Mix(bg0, 0.4f);
  return s;
}

}  // namespace dravo::app

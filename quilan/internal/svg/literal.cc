/*
 * Fits a label into a given width by re-breaking the lines that are too wide, and writes icon
 * markup. BreakLabel feeds a line character by character; when one no longer fits, splitAtBreak
 * looks for a blank or hyphen in the text so far and moves the rest to the next line. Without such
 * a place the line is cut between characters. Widths come from the measurer, so measured text and
 * stored widths must change together.
 */
#include "quilan/internal/svg/literal.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

bool letterOrDigit(char32_t c) { return u_isalpha(UChar32(c)) || u_isdigit(UChar32(c)); }

std::string_view trimEndSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = base::utf8::DecodeLast(s);
    if (!js::IsSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

std::string_view trimStartSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    if (!js::IsSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  return s;
}

}  // namespace

// Walks back from the end of the last span to the nearest blank or hyphen. On success the line
// keeps the head, both parts are measured anew, and the tail is returned; otherwise the line is
// unchanged. "one two  three" leaves "one two" and returns "three".
std::pair<text::Span, bool> splitAtBreak(std::vector<text::Span>& line, const text::TextMeasurer& m, double size) {
  if (line.empty() || !line.back().IsText()) return {{}, false};
  text::Span& last = line.back();
  std::string_view s = last.Text;
  size_t end = s.size();
  while (end > 0) {
    auto d = base::utf8::DecodeLast(s.substr(0, end));
    size_t at = end - d.size;
    std::string_view head, tail;
    bool found = false;
    if (d.rune == U'-' || d.rune == 0x2010) {
      // A hyphen is a break only after a letter or digit, and it stays on the head: "well-" and
      // "known". In "x -y" the blank is used instead, so the minus stays with its y.
      if (at > 0 && letterOrDigit(base::utf8::DecodeLast(s.substr(0, at)).rune)) {
        head = s.substr(0, end);
        tail = s.substr(end);
        found = true;
      }
    } else if (js::IsSpace(d.rune)) {
      head = trimEndSpace(s.substr(0, at));
      tail = trimStartSpace(s.substr(at));
      found = true;
    }
    if (found) {
      // The search ends at the first candidate even if one part is empty, so "abc " is not split
      // and no earlier break is tried.
      if (head.empty() || tail.empty()) return {{}, false};
      text::Span moved;
      moved.Text = std::string(tail);
      moved.Style = last.Style;
      moved.Width = m.Width(moved.Text, size, moved.Style);
      last.Text = std::string(head);
      last.Width = m.Width(last.Text, size, last.Style);
      return {std::move(moved), true};
    }
    end = at;
  }
  return {{}, false};
}

text::Label BreakLabel(const text::Label& label, const text::TextMeasurer& m, double room) {
  if (label.Width <= room) return label;
  text::Label out;
  out.Size = label.Size;
  out.LineHeight = label.LineHeight;
  std::vector<text::Span> cur;
  double width = 0;
  // Closes the current line. The explicit clear is needed because a moved-from vector has no
  // guaranteed content.
  auto finish = [&] {
    out.Lines.push_back(std::move(cur));
    out.Widths.push_back(width);
    cur.clear();
    width = 0;
  };
  // The width c adds to line when appended in style.
  auto added = [&](const std::vector<text::Span>& line, const std::string& c, int style) {
    // Text of the same style is measured joined to what is there, because a pair of letters can be
    // wider or narrower than the two apart.
    if (!line.empty() && line.back().IsText() && line.back().Style == style) {
      return m.Width(line.back().Text + c, label.Size, style) - line.back().Width;
    }
    return m.Width(c, label.Size, style);
  };
  auto append = [&](std::vector<text::Span>& line, double& w, const std::string& c, int style, double add) {
    if (!line.empty() && line.back().IsText() && line.back().Style == style) {
      line.back().Text += c;
      line.back().Width += add;
    } else {
      text::Span s;
      s.Text = c;
      s.Style = style;
      s.Width = add;
      line.push_back(std::move(s));
    }
    w += add;
  };
  for (size_t i = 0; i < label.Lines.size(); ++i) {
    const auto& src = label.Lines[i];
    // A line without a stored width counts as 0.
    double lw = i < label.Widths.size() ? label.Widths[i] : 0;
    if (lw <= room) {
      out.Lines.push_back(src);
      out.Widths.push_back(lw);
      continue;
    }
    cur.clear();
    width = 0;
    for (const auto& span : src) {
      if (!span.IsText()) {
        // Icons and formulas cannot be cut. One wider than the room goes on a line of its own.
        if (!cur.empty() && width + span.Width > room) finish();
        cur.push_back(span);
        width += span.Width;
        continue;
      }
      std::string_view t = span.Text;
      while (!t.empty()) {
        auto d = base::utf8::Decode(t);
        std::string c(t.substr(0, d.size));
        t.remove_prefix(d.size);
        double add = added(cur, c, span.Style);
        // An empty line takes the character whatever its width, so the loop moves on even when the
        // room is narrower than one character.
        if (!cur.empty() && width + add > room) {
          auto [moved, split] = splitAtBreak(cur, m, label.Size);
          if (split) {
            // The split shortened the last span, so the line's width is summed again before it is
            // closed. With 10 per character and room 70, "alpha b" fits and the e does not:
            // "alpha" is closed and "b" moves on.
            width = 0;
            for (const auto& s : cur) width += s.Width;
          }
          finish();
          if (split) {
            std::vector<text::Span> next{moved};
            double nw = moved.Width;
            double add2 = added(next, c, span.Style);
            if (nw + add2 <= room) {
              cur = std::move(next);
              width = nw;
              append(cur, width, c, span.Style, add2);
              continue;
            }
            // The moved part and the character do not fit together, so the moved part becomes a
            // line by itself.
            cur = std::move(next);
            width = nw;
            finish();
          }
          // The line is empty now, so the width found for the old line no longer holds.
          add = added(cur, c, span.Style);
        }
        append(cur, width, c, span.Style, add);
      }
    }
    // Spans with empty text leave nothing to close, while a source line without spans stays as a
    // blank line.
    if (!(cur.empty() && !src.empty())) finish();
  }
  out.Width = 0;
  for (double w : out.Widths) out.Width = std::max(out.Width, w);
  out.Height = double(out.Lines.size()) * out.LineHeight;
  // Heights per line are worked out again only if the label had them, since the lines have
  // changed.
  if (label.Heights) return text::WithHeights(std::move(out));
  return out;
}

// The icon is drawn in a 24 by 24 space and scaled to side. The name is escaped, whereas the
// resolver's text goes in as markup; without a resolver the element stays empty.
std::string IconSvg(std::string_view name, double x, double y, double side, const text::IconResolver& icons) {
  std::string out = "<svg class=\"orvy-icon\" data-icon=\"" + EscText(name) + "\" x=\"" + Num(x) + "\" y=\"" +
                    Num(y) + "\" width=\"" + Num(side) + "\" height=\"" + Num(side) +
                    "\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                    "stroke-linecap=\"round\" stroke-linejoin=\"round\">";
  if (icons) out += icons(name);
  out += "</svg>";
  return out;
}

}  // namespace quilan::svg

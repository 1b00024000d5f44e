// The HTML writer (CommonMark's reference output with the GitHub extensions), the block line
// accessors and the plain text of inlines. Every walk uses an explicit stack: quotes, lists
// and emphasis nest without bound.

#include <algorithm>
#include <unordered_map>

#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

// Copies s in stretches: from marks the first byte not yet written, and each special character
// flushes the stretch before it. A NUL becomes U+FFFD, written as its three UTF-8 bytes. After the
// loop the last stretch, possibly empty, is still to be copied.
void escapeHTML(std::string& b, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    switch (s[i]) {
      case '\0': rep = "\xEF\xBF\xBD"; break;
      case '"': rep = "&quot;"; break;
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      default: continue;
    }
    b.append(s, from, i - from);
    b += rep;
    from = i + 1;
  }
  b.append(s, from, std::string_view::npos);
}

// Works byte by byte, so a character of several bytes outside the table becomes several escapes. A
// space, 0x20, gives hex[2] and hex[0], so "%20".
void escapeHref(std::string& b, std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  const auto& safe = charTables().hrefSafe;
  for (unsigned char c : s) {
    if (safe[c]) {
      b += static_cast<char>(c);
    } else if (c == '&') {
      b += "&amp;";
    } else if (c == '\'') {
      b += "&#x27;";
    } else {
      b += '%';
      b += hex[c >> 4];
      b += hex[c & 15];
    }
  }
}

// Containers add nothing themselves: the list is flat, so the text inside emphasis or a link
// follows as entries of its own.
std::string PlainText(const std::vector<Inline>& in) {
  std::string out;
  for (const auto& x : in) {
    switch (x.Kind) {
      case InlineText:
      case InlineCode:
      case InlineHTML:
      case InlineMath: out += x.Text; break;
      case InlineSoftBreak:
      case InlineLineBreak: out += ' '; break;
      case InlineFootnoteRef: out += "[^" + x.Text + "]"; break;
      default: break;
    }
  }
  return out;
}

// Rebuilds the block's text from its segments, with pad spaces before each line and a newline
// after each, the last one included.
std::string Document::Lines(int i) const {
  const struct Block& b = Block(i);
  std::string out;
  for (uint32_t k = b.segA; k < b.segB; ++k) {
    const seg& s = segs[k];
    out.append(static_cast<size_t>(s.pad), ' ');
    out.append(src, static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
    out += '\n';
  }
  return out;
}

int Document::LineCount(int i) const {
  const struct Block& b = Block(i);
  return static_cast<int>(b.segB - b.segA);
}

// The offset returned is where the segment starts in the source; the pad spaces in front of the
// text have no source position. An index out of range gives an empty string and the block's start.
std::pair<std::string, int> Document::Line(int i, int k) const {
  const struct Block& b = Block(i);
  if (k < 0 || k >= static_cast<int>(b.segB - b.segA)) return {"", b.Start};
  const seg& s = segs[b.segA + static_cast<uint32_t>(k)];
  std::string out(static_cast<size_t>(s.pad), ' ');
  out.append(src, static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
  return {out, s.start};
}

namespace {

// Holds the output of one HTML() call. notes lists the footnote keys in order of first reference,
// and numbers maps each key to its place there plus one; both must grow together.
struct htmlWriter {
  Document* d;
  std::string b;
  std::vector<std::string> notes;
  std::unordered_map<std::string, int> numbers;

  void cr() {
    if (!b.empty() && b.back() != '\n') b += '\n';
  }

  // A second reference finds its key in numbers and gets the same number, so a note is listed once
  // even if its label is spelled with other case or spacing.
  int noteNumber(const std::string& text) {
    std::string key = NormalizeLabel(text);
    auto [it, added] = numbers.emplace(key, static_cast<int>(notes.size()) + 1);
    if (added) notes.push_back(key);
    return it->second;
  }

  // Turns the flat list back into nested tags. Next is the index just past a container's contents,
  // so emphasis at 1 with one child at 2 has Next 3, and its closing tag is written before entry
  // 3.
  void inlines(int block) {
    const std::vector<Inline>& in = d->Inlines(block);
    std::vector<std::pair<int, const char*>> closers;  // end index, closing tag
    int n = static_cast<int>(in.size());
    for (int i = 0; i < n;) {
      // Several containers can end at the same index; the innermost was pushed last and closes
      // first.
      while (!closers.empty() && closers.back().first <= i) {
        b += closers.back().second;
        closers.pop_back();
      }
      const Inline& x = in[static_cast<size_t>(i)];
      int next = i + 1;
      switch (x.Kind) {
        case InlineText: escapeHTML(b, x.Text); break;
        case InlineSoftBreak: b += '\n'; break;
        case InlineLineBreak: b += "<br />\n"; break;
        case InlineCode:
          b += "<code>";
          escapeHTML(b, x.Text);
          b += "</code>";
          break;
        case InlineEmphasis:
          b += "<em>";
          closers.emplace_back(x.Next, "</em>");
          break;
        case InlineStrong:
          b += "<strong>";
          closers.emplace_back(x.Next, "</strong>");
          break;
        case InlineStrikethrough:
          b += "<del>";
          closers.emplace_back(x.Next, "</del>");
          break;
        case InlineLink:
          b += "<a href=\"";
          escapeHref(b, x.Dest);
          b += '"';
          if (!x.Title.empty()) {
            b += " title=\"";
            escapeHTML(b, x.Title);
            b += '"';
          }
          b += '>';
          closers.emplace_back(x.Next, "</a>");
          break;
        case InlineImage: {
          b += "<img src=\"";
          escapeHref(b, x.Dest);
          b += "\" alt=\"";
          // An alt attribute cannot hold tags, so the image's contents are reduced to plain text,
          // and next then jumps past them to keep them from being written twice.
          std::vector<Inline> kids(in.begin() + i + 1, in.begin() + std::max(i + 1, x.Next));
          escapeHTML(b, PlainText(kids));
          b += '"';
          if (!x.Title.empty()) {
            b += " title=\"";
            escapeHTML(b, x.Title);
            b += '"';
          }
          b += " />";
          next = std::max(i + 1, x.Next);
          break;
        }
        case InlineHTML: b += x.Text; break;
        case InlineMath:
          b += x.Display ? "<span class=\"math display\">" : "<span class=\"math inline\">";
          escapeHTML(b, x.Text);
          b += "</span>";
          break;
        case InlineFootnoteRef: {
          std::string num = std::to_string(noteNumber(x.Text));
          b += "<sup class=\"footnote-ref\"><a href=\"#fn-" + num + "\" id=\"fnref-" + num + "\" data-footnote-ref>" +
               num + "</a></sup>";
          break;
        }
      }
      i = next;
    }
    // Containers that reach the end of the list have a Next of n, an index the loop does not
    // visit.
    while (!closers.empty()) {
      b += closers.back().second;
      closers.pop_back();
    }
  }

  void escapedLines(int i, bool dropLast) {
    std::string l = d->Lines(i);
    if (dropLast && !l.empty()) l.pop_back();
    escapeHTML(b, l);
  }

  // In a tight list the paragraphs directly inside an item lose their p tags. Block 0 is the root
  // and not an item, hence the test for p <= 0.
  bool tightParagraph(int i) {
    int p = d->blocks[static_cast<size_t>(i)].Parent;
    if (p <= 0 || d->blocks[static_cast<size_t>(p)].Kind != Item) return false;
    int l = d->blocks[static_cast<size_t>(p)].Parent;
    return l >= 0 && d->blocks[static_cast<size_t>(l)].Tight;
  }

  void table(int t) {
    cr();
    b += "<table>\n";
    const auto& align = d->blocks[static_cast<size_t>(t)].Align;
    // The body opens at the first row that is not a header, so a table with only its header row
    // gets no tbody.
    bool body = false;
    for (int r : d->Children(t)) {
      bool head = d->blocks[static_cast<size_t>(r)].Header;
      if (head) {
        b += "<thead>\n";
      } else if (!body) {
        b += "<tbody>\n";
        body = true;
      }
      b += "<tr>\n";
      size_t k = 0;
      for (int c : d->Children(r)) {
        b += head ? "<th" : "<td";
        Align a = k < align.size() ? align[k] : AlignNone;
        if (a == AlignLeft) b += " align=\"left\"";
        if (a == AlignCenter) b += " align=\"center\"";
        if (a == AlignRight) b += " align=\"right\"";
        b += '>';
        inlines(c);
        b += head ? "</th>\n" : "</td>\n";
        ++k;
      }
      b += "</tr>\n";
      if (head) b += "</thead>\n";
    }
    if (body) b += "</tbody>\n";
    b += "</table>\n";
  }

  // Writes the children of block parent, containers through an explicit stack.
  void blocks(int parent) {
    struct frame {
      int block;
      int next;  // next child to write
      int end;
    };
    std::vector<frame> stack;
    const auto& bl = d->blocks;
    // Gives the first child's index, or Next when the block has no children, which makes its frame
    // end at once.
    auto first = [&](int i) { return bl[static_cast<size_t>(i)].Next > i + 1 ? i + 1 : bl[static_cast<size_t>(i)].Next; };
    stack.push_back({parent, first(parent), bl[static_cast<size_t>(parent)].Next});
    while (!stack.empty()) {
      frame& f = stack.back();
      if (f.next >= f.end) {
        const Block& c = bl[static_cast<size_t>(f.block)];
        // The starting block gets no closing tag here, because the caller writes what surrounds
        // it, such as the list item around a footnote.
        if (f.block != parent) {
          switch (c.Kind) {
            case Quote:
              cr();
              b += "</blockquote>\n";
              break;
            case List: b += c.Ordered ? "</ol>\n" : "</ul>\n"; break;
            case Item: b += "</li>\n"; break;
            default: break;
          }
        }
        stack.pop_back();
        continue;
      }
      int i = f.next;
      // The frame must move on before the push_back calls below: they may reallocate the stack and
      // leave f dangling.
      f.next = bl[static_cast<size_t>(i)].Next;
      const Block& x = bl[static_cast<size_t>(i)];
      switch (x.Kind) {
        case Paragraph:
          if (tightParagraph(i)) {
            inlines(i);
          } else {
            cr();
            b += "<p>";
            inlines(i);
            b += "</p>\n";
          }
          break;
        case Heading: {
          std::string lv = std::to_string(x.Level);
          cr();
          b += "<h" + lv + ">";
          inlines(i);
          b += "</h" + lv + ">\n";
          break;
        }
        case ThematicBreak:
          cr();
          b += "<hr />\n";
          break;
        case CodeBlock: {
          cr();
          b += "<pre><code";
          std::string_view lang = x.Language();
          if (!lang.empty()) {
            b += " class=\"language-";
            escapeHTML(b, lang);
            b += '"';
          }
          b += '>';
          escapedLines(i, false);
          b += "</code></pre>\n";
          break;
        }
        case HTMLBlock:
          cr();
          b += d->Lines(i);
          if (b.empty() || b.back() != '\n') b += '\n';
          break;
        case MathBlock:
          cr();
          b += "<div class=\"math display\">";
          // The last newline is dropped so that the closing tag follows the formula directly.
          escapedLines(i, true);
          b += "</div>\n";
          break;
        case Table: table(i); break;
        case Quote:
          cr();
          b += "<blockquote>\n";
          stack.push_back({i, first(i), x.Next});
          break;
        case List:
          cr();
          if (x.Ordered) {
            b += x.Number == 1 ? std::string("<ol>\n") : "<ol start=\"" + std::to_string(x.Number) + "\">\n";
          } else {
            b += "<ul>\n";
          }
          stack.push_back({i, first(i), x.Next});
          break;
        case Item:
          cr();
          b += "<li>";
          if (x.Task == TaskUnchecked) b += "<input type=\"checkbox\" disabled=\"\" /> ";
          if (x.Task == TaskChecked) b += "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> ";
          stack.push_back({i, first(i), x.Next});
          break;
        default: break;
      }
    }
  }

  void footnotes() {
    if (notes.empty()) return;
    cr();
    b += "<section class=\"footnotes\" data-footnotes>\n<ol>\n";
    // Writing a note may meet references to further notes, which noteNumber appends to notes; the
    // size is therefore read again on each round, and those notes come out too.
    for (size_t k = 0; k < notes.size(); ++k) {
      std::string num = std::to_string(k + 1);
      b += "<li id=\"fn-" + num + "\">\n";
      auto it = d->notes.find(notes[k]);
      if (it != d->notes.end()) blocks(it->second);
      cr();
      b += "<a href=\"#fnref-" + num + "\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n";
    }
    b += "</ol>\n</section>\n";
  }
};

}  // namespace

// The footnotes must come second: their list is filled while the blocks' inlines are written.
// Inlines caches what it parses, so the method is not const.
std::string Document::HTML() {
  htmlWriter w{this, {}, {}, {}};
  w.blocks(0);
  w.footnotes();
  return std::move(w.b);
}

}  // namespace vexa::ui::markdown::parser

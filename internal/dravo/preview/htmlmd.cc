/*
 * Converts an HTML page to Markdown. PageMarkdown cuts the source where htmlDepthCut finds it
 * nested too deep, parses the rest with Gumbo under the memory and time bounds of parseBudget, and
 * lets mdWriter walk the tree: blocks writes paragraphs, lists, quotes and tables, and takes their
 * inline text from inlineOf. The walks keep explicit stacks, so the page's nesting does not set
 * the call depth. The tree lives in memory that the budget owns, so no node may be used once
 * PageMarkdown has returned.
 */
#include "internal/dravo/preview/htmlmd.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

namespace {

// Elements left out together with all they hold. head is among them, so the block walk never meets
// the page's title there and PageMarkdown has to look it up separately.
const std::set<std::string, std::less<>>& droppedTags() {
  static const std::set<std::string, std::less<>> t = {"script", "style",  "head",   "noscript", "template",
                                                       "iframe", "object", "embed",  "form",     "button",
                                                       "input",  "select", "textarea", "svg",    "canvas"};
  return t;
}

// Elements that become a paragraph of their own when they stand directly among blocks. A tag that
// is neither here nor handled by name in blocks is opened as a plain container.
const std::set<std::string, std::less<>>& inlineTags() {
  static const std::set<std::string, std::less<>> t = {"a",     "b",   "strong", "i",    "em",   "code", "span", "kbd",
                                                       "sub",   "sup", "s",      "del",  "mark", "small", "abbr", "time",
                                                       "u",     "ins", "label",  "cite", "q",    "img"};
  return t;
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The lower-case tag name of an element; empty for other nodes.
std::string tagOf(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return "";
  const GumboElement& e = n->v.element;
  // Gumbo has names only for the tags it knows. Any other name is cut out of the source text,
  // which the node points into, so the source must outlive the tree.
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece p = e.original_tag;
  gumbo_tag_from_original_text(&p);
  return lower(std::string_view(p.data, p.length));
}

bool isText(const GumboNode* n) {
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}

bool isElement(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

const GumboVector* childrenOf(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (isElement(n)) return &n->v.element.children;
  return nullptr;
}

// The children in document order; empty for text, comments and other nodes that hold none.
std::vector<const GumboNode*> kids(const GumboNode* n) {
  std::vector<const GumboNode*> out;
  if (const GumboVector* v = childrenOf(n)) {
    for (unsigned i = 0; i < v->length; i++) out.push_back(static_cast<const GumboNode*>(v->data[i]));
  }
  return out;
}

// A missing attribute and an empty one both give "", so callers cannot tell them apart.
std::string attr(const GumboNode* n, const char* name) {
  if (!isElement(n)) return "";
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a != nullptr ? a->value : "";
}

bool dropped(const GumboNode* n) { return isElement(n) && droppedTags().contains(tagOf(n)); }

std::string trim(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return "";
  return std::string(s.substr(a, s.find_last_not_of(ws) - a + 1));
}

// Turns each run of white space into one space, at the ends too: "  a \n b" gives " a b". The
// outer spaces matter, because they part this text from its neighbours; callers trim where a block
// begins or ends.
std::string collapse(std::string_view s) {
  if (s.find_first_of(" \t\n\r") == std::string_view::npos) return std::string(s);
  std::string out;
  bool run = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!run) out += ' ';
      run = true;
    } else {
      out += c;
      run = false;
    }
  }
  return out;
}

// For text from the page only, before any marker is put around it: a marker passed through here
// would be escaped as well. "a*b" becomes "a\*b", and a "<" that the parser decoded from an entity
// turns back into one, so that it is not read as a tag.
std::string escapeMD(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '*' || c == '_' || c == '`' || c == '[' || c == ']' || c == '#') (out += '\\') += c;
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// An item's text that itself begins like a list marker ("4. Title") gets the marker escaped,
// so that the item does not hold a second list.
std::string escapeLeadingMarker(std::string text) {
  // Nine digits is the longest number Markdown accepts in a list marker. "4. Title" gives d = 1
  // and becomes "4\. Title"; "2024 was" has no dot or bracket after its digits and stays as it is.
  size_t d = 0;
  while (d < text.size() && d < 9 && text[d] >= '0' && text[d] <= '9') d++;
  if (d > 0 && d + 1 < text.size() && (text[d] == '.' || text[d] == ')') && text[d + 1] == ' ') {
    text.insert(d, "\\");
  } else if (text.size() >= 2 && (text[0] == '-' || text[0] == '+' || text[0] == '>') && text[1] == ' ') {
    text.insert(0, "\\");
  }
  return text;
}

// Puts the marker inside the surrounding white space, since Markdown does not read "** a **" as
// bold: " a " with "**" becomes " **a** ". Blank text comes back without markers, which would
// otherwise stand there as bare asterisks.
std::string wrapTrim(const std::string& text, std::string_view marker) {
  std::string t = trim(text);
  if (t.empty()) return text;
  size_t lead = text.find_first_not_of(" \t\n\r\f\v");
  size_t tail = text.size() - 1 - text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(0, lead) + std::string(marker) + t + std::string(marker) + text.substr(text.size() - tail);
}

// The text of every text node below n, dropped elements skipped.
std::string textOf(const GumboNode* n) {
  std::string out;
  std::vector<const GumboNode*> todo{n};
  while (!todo.empty()) {
    const GumboNode* x = todo.back();
    todo.pop_back();
    if (isText(x)) {
      out += x->v.text.text;
      continue;
    }
    // Only elements below n are tested, so the text of n itself is read even when its tag is a
    // dropped one.
    if (x != n && dropped(x)) continue;
    auto k = kids(x);
    // Pushed last child first, so that the first is popped next and the text keeps document order.
    for (auto it = k.rbegin(); it != k.rend(); ++it) todo.push_back(*it);
  }
  return out;
}

// Takes the language from the first class of that form on a code element directly inside pre:
// class="hl language-go" gives "go". A bare "language-" names nothing and is passed over. An empty
// result leaves the fence without a language.
std::string codeLang(const GumboNode* pre) {
  for (const GumboNode* k : kids(pre)) {
    if (tagOf(k) != "code") continue;
    std::string cls = attr(k, "class");
    size_t at = 0;
    while (at < cls.size()) {
      size_t sp = cls.find_first_of(" \t\n", at);
      std::string one = cls.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
      if (one.starts_with("language-") && one.size() > 9) return one.substr(9);
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
  }
  return "";
}

// The first match in document order, or null. Elements named skip are not entered, and an empty
// skip searches the whole tree. Looking for the title without entering body keeps the title of a
// drawing in the page from being taken for the page's own.
const GumboNode* findTag(const GumboNode* root, std::string_view tag, std::string_view skip) {
  std::vector<const GumboNode*> todo{root};
  while (!todo.empty()) {
    const GumboNode* x = todo.back();
    todo.pop_back();
    std::string t = tagOf(x);
    if (t == tag) return x;
    if (!skip.empty() && t == skip) continue;
    auto k = kids(x);
    for (auto it = k.rbegin(); it != k.rend(); ++it) todo.push_back(*it);
  }
  return nullptr;
}

// The state of one conversion. nodes and written only grow and are shared by the block and inline
// walks, so a writer serves a single page.
struct mdWriter {
  std::string b;
  int nodes = 0;
  // Bytes written, quotes copied into their outer output included; past outMax the page
  // stops there, as at the node limit.
  size_t written = 0;
  // Must be set before blocks runs: at 0 the first bytes written would already make the writer
  // full.
  size_t outMax = 0;
  // Quote frames now open; blocks raises it on entering a quote and lowers it when the quote is
  // written out.
  int quotes = 0;

  bool full() const { return nodes > htmlNodeLimit || written > outMax; }
  void emit(std::string& out, std::string_view text) {
    written += text.size();
    out += text;
  }

  // The inline text of n: its children's inline forms, white space collapsed; an image is
  // the image itself.
  std::string inlineOf(const GumboNode* n) {
    if (tagOf(n) == "img") return imageOf(n);
    // An element whose children are being converted: i is the next child, acc the inline text
    // gathered from those before it.
    struct open {
      const GumboNode* n;
      std::vector<const GumboNode*> kids;
      size_t i = 0;
      std::string acc;
    };
    std::vector<open> stack;
    stack.push_back({n, kids(n), 0, ""});
    std::string result;
    while (!stack.empty()) {
      // Points into stack, so it must not be used after a push or pop in the same pass.
      open& top = stack.back();
      if (top.i >= top.kids.size()) {
        std::string x = collapse(top.acc);
        const GumboNode* el = top.n;
        stack.pop_back();
        // The outermost element returns its inner text only. Its own markers are up to the caller;
        // inlineChild adds them through element.
        if (stack.empty()) {
          result = x;
          break;
        }
        // A finished element gets its markers and joins its parent's text. For <b>a <i>b</i></b>
        // the inner one adds "*b*" to "a ", and the outer one then becomes "**a *b***".
        stack.back().acc += element(el, x);
        continue;
      }
      const GumboNode* k = top.kids[top.i++];
      // Past the limit the remaining children are stepped over, not converted. The loop still
      // unwinds, so elements already open get their closing markers.
      if (++nodes > htmlNodeLimit) continue;
      if (isText(k)) {
        top.acc += escapeMD(collapse(k->v.text.text));
        continue;
      }
      if (!isElement(k) || dropped(k)) continue;
      std::string t = tagOf(k);
      if (t == "img") {
        top.acc += imageOf(k);
        continue;
      }
      if (t == "code") {
        // Code is taken without escapes, which Markdown would show literally inside a code span. A
        // backtick would end the span early, so it becomes an apostrophe.
        std::string raw = textOf(k);
        std::replace(raw.begin(), raw.end(), '`', '\'');
        top.acc += "`" + raw + "`";
        continue;
      }
      if (t == "br") {
        top.acc += "<br>";
        continue;
      }
      stack.push_back({k, kids(k), 0, ""});
    }
    return nodes > htmlNodeLimit && result.empty() ? "" : result;
  }

  static std::string imageOf(const GumboNode* n) { return "![" + attr(n, "alt") + "](" + attr(n, "src") + ")"; }

  // The inline form of element el whose inline text is x.
  static std::string element(const GumboNode* el, const std::string& x) {
    std::string t = tagOf(el);
    if (t == "a") {
      std::string href = attr(el, "href");
      // A link with no address, or with a script in its place, leaves just its text. The address
      // is lowered for the test only and written as the page has it.
      if (!href.empty() && !lower(href).starts_with("javascript:")) return "[" + x + "](" + href + ")";
      return x;
    }
    if (t == "b" || t == "strong") return wrapTrim(x, "**");
    if (t == "i" || t == "em" || t == "cite") return wrapTrim(x, "*");
    if (t == "s" || t == "del") return wrapTrim(x, "~~");
    if (t == "q") return "\u201C" + x + "\u201D";
    // Markdown has no marker of its own for these, so their HTML tags are written out again.
    if (t == "u" || t == "kbd" || t == "sub" || t == "sup" || t == "ins" || t == "mark") {
      return "<" + t + ">" + x + "</" + t + ">";
    }
    return x;
  }

  // Writes one paragraph and the empty line that ends it; blank text writes nothing, so an empty
  // element leaves no gap.
  void para(std::string& out, const std::string& text, int indent) {
    std::string t = trim(text);
    if (t.empty()) return;
    std::string pad(static_cast<size_t>(indent), ' ');
    std::string p = pad;
    for (char c : t) {
      p += c;
      // Line breaks can still arrive in an image's alt text or in a code span standing on its own.
      // Each new line needs the pad again to stay in its list item.
      if (c == '\n') p += pad;
    }
    p += "\n\n";
    emit(out, p);
  }

  // Collects the rows wherever they stand below the table, in thead, tbody or straight under it. A
  // row's cells go to inlineOf and are not searched for further rows, so a table within a cell
  // becomes part of that cell's text.
  void table(std::string& out, const GumboNode* node, const std::string& pad) {
    std::vector<std::vector<std::string>> rows;
    int header = -1;
    std::vector<const GumboNode*> todo;
    auto k0 = kids(node);
    for (auto it = k0.rbegin(); it != k0.rend(); ++it) todo.push_back(*it);
    while (!todo.empty()) {
      const GumboNode* x = todo.back();
      todo.pop_back();
      if (!isElement(x)) continue;
      if (tagOf(x) != "tr") {
        auto k = kids(x);
        for (auto it = k.rbegin(); it != k.rend(); ++it) todo.push_back(*it);
        continue;
      }
      std::vector<std::string> row;
      bool th = false;
      for (const GumboNode* cell : kids(x)) {
        std::string t = tagOf(cell);
        if (t != "td" && t != "th") continue;
        th = th || t == "th";
        std::string text = trim(collapse(inlineOf(cell)));
        std::string esc;
        for (char c : text) {
          // A bare pipe would end the cell. This comes after the inline conversion, so pipes in
          // link addresses are covered as well.
          if (c == '|') esc += "\\|";
          else esc += c;
        }
        row.push_back(esc);
      }
      if (th && header < 0) header = static_cast<int>(rows.size());
      rows.push_back(std::move(row));
    }
    if (rows.empty()) return;
    // A Markdown table has its header first, so the first row with a th cell changes places with
    // row 0: rows A, B, H come out as H, B, A. With no th at all, row 0 serves as the header.
    if (header > 0) std::swap(rows[0], rows[static_cast<size_t>(header)]);
    size_t cols = 0;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    // Rows padded to the widest: a table of one wide row and many short ones stops at the
    // output's bound instead of growing past it.
    for (size_t r = 0; r < rows.size() && written <= outMax; r++) {
      rows[r].resize(cols);
      std::string line = pad + "| ";
      for (size_t c = 0; c < cols; c++) (line += c > 0 ? " | " : "") += rows[r][c];
      line += " |\n";
      if (r == 0) {
        line += pad + "|";
        for (size_t c = 0; c < cols; c++) line += " --- |";
        line += "\n";
      }
      emit(out, line);
    }
    emit(out, "\n");
  }

  // A container on the stack of blocks: the nodes to convert, the next one, and the indent of what
  // they write. A List frame takes only li elements and numbers them if ordered; a Blocks frame
  // converts each node by its tag.
  struct frame {
    enum Kind : uint8_t { Blocks, List } kind = Blocks;
    std::vector<const GumboNode*> nodes;
    size_t i = 0;
    int indent = 0;
    bool aside = false;      // set-aside blocks of a list item: a paragraph follows an empty line
    bool ordered = false;
    int number = 0;
    bool quote = false;      // a quote's own output, quoted into the outer one when done
    int quotePad = 0;
    std::string out;
  };

  // Converts the children of root as blocks, with explicit stacks instead of recursion.
  void blocks(const GumboNode* root) {
    std::vector<frame> stack;
    frame f;
    f.nodes = kids(root);
    stack.push_back(std::move(f));
    // Where output goes now: the innermost open quote, or b when none is open. Quote output lives
    // inside the stack, so the reference holds only until the next push or pop.
    auto outOf = [&]() -> std::string& {
      for (size_t k = stack.size(); k-- > 0;) {
        if (stack[k].quote) return stack[k].out;
      }
      return b;
    };
    while (!stack.empty()) {
      frame& top = stack.back();
      // When the writer is full, the frames are closed one after another instead of being
      // abandoned, so what an open quote has gathered still reaches the outer output.
      if (top.i >= top.nodes.size() || full()) {
        frame done = std::move(stack.back());
        stack.pop_back();
        if (done.kind == frame::List) emit(outOf(), "\n");
        if (done.quote) {
          quotes--;
          std::string& out = outOf();
          std::string pad(static_cast<size_t>(done.quotePad), ' ');
          // Each line gets its own mark, empty ones too: "a", "" and "b" become "> a", "> " and ">
          // b", which keeps both paragraphs in one quote.
          std::string body = trim(done.out);
          std::string quoted;
          size_t at = 0;
          while (true) {
            size_t nl = body.find('\n', at);
            quoted += pad + "> " + body.substr(at, nl == std::string::npos ? std::string::npos : nl - at) + "\n";
            if (nl == std::string::npos) break;
            at = nl + 1;
          }
          quoted += "\n";
          emit(out, quoted);
        }
        continue;
      }
      const GumboNode* n = top.nodes[top.i++];
      int indent = top.indent;
      std::string pad(static_cast<size_t>(indent), ' ');
      if (top.kind == frame::List) {
        if (tagOf(n) != "li") continue;
        // Counts li elements only, from 1 in every list, so white space between items does not use
        // up a number.
        std::string mark = top.ordered ? std::to_string(++top.number) + ". " : "- ";
        std::string text;
        std::vector<const GumboNode*> aside;
        for (const GumboNode* k : kids(n)) {
          std::string t = tagOf(k);
          // These cannot stand on the item's own line. They are kept in order and converted in a
          // frame of their own once that line is written.
          if (t == "ul" || t == "ol" || t == "pre" || t == "p" || t == "table") {
            aside.push_back(k);
            continue;
          }
          text += inlineChild(k);
        }
        emit(outOf(), pad + mark + escapeLeadingMarker(trim(collapse(text))) + "\n");
        // The set-aside blocks are indented by the marker's width, 2 for "- " and 3 for "1. ",
        // which is how Markdown knows that they belong to the item.
        if (!aside.empty()) {
          frame a;
          a.nodes = std::move(aside);
          // Past a few levels a nested list keeps its outer one's indent: the pad of every
          // line would otherwise grow with the depth.
          a.indent = std::min(indent + static_cast<int>(mark.size()), htmlIndentMax);
          a.aside = true;
          stack.push_back(std::move(a));
        }
        continue;
      }
      bool aside = top.aside;
      if (++nodes > htmlNodeLimit) continue;
      std::string& out = outOf();
      if (isText(n)) {
        para(out, trim(collapse(n->v.text.text)), indent);
        continue;
      }
      if (!isElement(n) || dropped(n)) continue;
      std::string t = tagOf(n);
      if (aside && t == "p") emit(out, "\n");
      if (t == "p" || t == "dd" || t == "dt" || t == "caption" || t == "summary" || t == "figcaption" || t == "img") {
        para(out, inlineOf(n), indent);
      } else if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6') {
        // The digit of the tag is the number of marks: h3 gives "###".
        emit(out, pad + std::string(static_cast<size_t>(t[1] - '0'), '#') + " " + trim(inlineOf(n)) + "\n\n");
      } else if (t == "ul" || t == "ol") {
        frame l;
        l.kind = frame::List;
        l.nodes = kids(n);
        // The list's own lines keep the indent of their surroundings; only what is set aside in an
        // item goes further in.
        l.indent = indent;
        l.ordered = t == "ol";
        stack.push_back(std::move(l));
      } else if (t == "hr") {
        emit(out, pad + "---\n\n");
      } else if (t == "br") {
        emit(out, "\n");
      } else if (t == "pre") {
        // Kept as it is, without collapsing or escaping, since white space counts here and
        // Markdown shows fenced text literally. Line breaks at the end go, so that the fence
        // follows the last line of code.
        std::string code = textOf(n);
        while (!code.empty() && code.back() == '\n') code.pop_back();
        emit(out, pad + "```" + codeLang(n) + "\n" + code + "\n" + pad + "```\n\n");
      } else if (t == "table") {
        table(out, n, pad);
      } else if (t == "blockquote" && quotes < htmlQuotesMax) {
        // Deeper quotes are read as their content: each level copies all it holds again.
        quotes++;
        // The content is built at indent 0 in the frame's own output; quotePad goes in front of
        // every line when the quote is closed.
        frame q;
        q.nodes = kids(n);
        q.quote = true;
        q.quotePad = indent;
        stack.push_back(std::move(q));
      } else if (inlineTags().contains(t)) {
        // In its own inline form, so that a bare link keeps its address.
        para(out, inlineChild(n), indent);
      } else {
        // Containers such as body, div or section write nothing themselves: their children are
        // converted in place at the same indent. Quotes past the nesting limit come here too.
        frame c;
        c.nodes = kids(n);
        c.indent = indent;
        stack.push_back(std::move(c));
      }
    }
  }

  // The inline form of one node, as inline conversion gives it for a child.
  std::string inlineChild(const GumboNode* k) {
    if (++nodes > htmlNodeLimit) return "";
    if (isText(k)) return escapeMD(collapse(k->v.text.text));
    if (!isElement(k) || dropped(k)) return "";
    std::string t = tagOf(k);
    // Images, breaks and code are treated as in the loop of inlineOf; a change to one belongs in
    // the other.
    if (t == "img") return imageOf(k);
    if (t == "br") return "<br>";
    if (t == "code") {
      std::string raw = textOf(k);
      std::replace(raw.begin(), raw.end(), '`', '\'');
      return "`" + raw + "`";
    }
    return element(k, inlineOf(k));
  }
};

// The parser's memory and time: every block it takes is counted and kept on a list, and
// the first one past the bound leaves the parse for good (the parser gives no way to stop
// it), after which the list frees what it had made.
struct parseBudget {
  // The header in front of each piece of memory handed to the parser. Links both ways let give()
  // take one out without a search.
  struct block {
    block* prev;
    block* next;
    size_t size;
    size_t pad;  // keeps what follows aligned for any type
  };
  block* blocks = nullptr;
  // The sum of the sizes asked for and not yet given back; the headers are not counted.
  size_t live = 0;
  size_t limit = 0;
  std::chrono::steady_clock::time_point deadline;
  unsigned calls = 0;
  // Where take() jumps when it refuses. parseWithin sets it before the parse, and it is valid only
  // until that function returns.
  std::jmp_buf* out = nullptr;

  // Frees all that is still on the list, after a complete parse as after one that was left. The
  // budget must therefore outlive every use of the tree.
  ~parseBudget() {
    while (blocks != nullptr) {
      block* b = blocks;
      blocks = b->next;
      std::free(b);
    }
  }

  static void* take(void* self, size_t size) {
    auto* p = static_cast<parseBudget*>(self);
    // The clock is read on every 256th call only, to keep allocation cheap. Time is thus checked
    // as the parser asks for memory, not between its requests.
    const bool late = ++p->calls % 256 == 0 && std::chrono::steady_clock::now() > p->deadline;
    // The size is compared with the room left, not added to live, so a huge request cannot
    // overflow the sum; the min keeps the subtraction from wrapping below zero.
    auto* b = late || size > p->limit - std::min(p->live, p->limit) ? nullptr
                                                                     : static_cast<block*>(std::malloc(sizeof(block) + size));
    // The parser never sees a null from here: a failed malloc takes the same way out as a passed
    // bound.
    if (b == nullptr) std::longjmp(*p->out, 1);
    b->prev = nullptr;
    b->next = p->blocks;
    b->size = size;
    if (p->blocks != nullptr) p->blocks->prev = b;
    p->blocks = b;
    p->live += size;
    // The caller's memory begins right behind the header; give() steps back by one block to find
    // it again.
    return b + 1;
  }

  static void give(void* self, void* ptr) {
    if (ptr == nullptr) return;
    auto* p = static_cast<parseBudget*>(self);
    block* b = static_cast<block*>(ptr) - 1;
    (b->prev != nullptr ? b->prev->next : p->blocks) = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    p->live -= b->size;
    std::free(b);
  }
};

// The tree of a page, or none when its parse passed the budget. Nothing here may need a
// destructor: the jump back skips the parser's frames and this one's locals.
GumboOutput* parseWithin(parseBudget& budget, const GumboOptions& options, std::string_view src) {
  std::jmp_buf back;
  budget.out = &back;
  // The first return is 0 and the parse runs. A jump from take() comes back here with 1, and null
  // reports it. The budget belongs to the caller, so its list is intact after the jump.
  if (setjmp(back) != 0) return nullptr;
  return gumbo_parse_with_options(&options, src.data(), src.size());
}

bool tagIn(std::string_view name, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

}  // namespace

// Follows the nesting by scanning tags alone, before any tree is built, and returns the offset of
// the opening tag that would go past htmlDepthMax, or s.size() if none does. With a limit of 2,
// "<div><div><div>" would be cut at 10. The cut falls on a "<", so what is kept does not end
// inside that tag.
size_t htmlDepthCut(std::string_view s) {
  // Elements that never hold content, and those a sibling of their kind closes: neither nests.
  auto flat = [](std::string_view n) {
    return tagIn(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                     "track", "wbr", "keygen", "basefont", "bgsound", "frame", "p", "li", "dt", "dd", "option",
                     "optgroup", "tr", "td", "th", "tbody", "thead", "tfoot", "colgroup", "caption", "rb", "rt",
                     "rtc", "rp", "html", "head", "body"});
  };
  auto lowerName = [](std::string_view n) {
    std::string out(n);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  };
  // depth counts open elements that nest; foreign counts the open svg and math elements, within
  // which self-closing marks and raw-text names follow other rules.
  int depth = 0, foreign = 0;
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    const size_t at = i;
    if (s.substr(i, 4) == "<!--") {
      size_t e = s.find("-->", i + 4);
      // An unclosed comment takes in the rest of the page, so no more elements can open.
      if (e == std::string_view::npos) return s.size();
      i = e + 3;
      continue;
    }
    const bool closing = i + 1 < s.size() && s[i + 1] == '/';
    size_t j = i + 1 + (closing ? 1 : 0);
    // Without a letter here it is no element, as in "a < b" or a doctype; the scan goes on from
    // this point.
    if (j >= s.size() || !std::isalpha(static_cast<unsigned char>(s[j]))) {
      i = j;
      continue;
    }
    size_t k = j;
    while (k < s.size() && s[k] != '>' && s[k] != '/' && !std::isspace(static_cast<unsigned char>(s[k]))) k++;
    const std::string name = lowerName(s.substr(j, k - j));
    size_t e = k;
    // Finds the end of the tag. A ">" within a quoted value does not count: <a title="x>y"> ends
    // at the second one. A quote opens a value only right after "=", so a stray one does not
    // swallow the tags that follow.
    for (char quote = 0; e < s.size(); e++) {
      const char c = s[e];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && e > k && s[e - 1] == '=') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // A tag cut off by the end of the page opens nothing.
    if (e >= s.size()) return s.size();
    i = e + 1;
    // The name has at least one letter, so e - 1 is still inside the tag.
    const bool selfClosed = s[e - 1] == '/';
    const bool svgOrMath = name == "svg" || name == "math";
    if (closing) {
      // Held at zero, so that surplus end tags at the start of a page do not make room for deeper
      // nesting later.
      if (!flat(name) && depth > 0) depth--;
      if (svgOrMath && foreign > 0) foreign--;
      continue;
    }
    if (foreign == 0 && tagIn(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})) {
      // Their text holds no tags: the scan goes on past their end tag.
      std::string endTag = "</" + name;
      size_t x = i;
      while (x < s.size()) {
        x = s.find("</", x);
        if (x == std::string_view::npos) return s.size();
        if (lowerName(s.substr(x, endTag.size())) == endTag) break;
        x += 2;
      }
      i = x;
      continue;
    }
    // After this tag the parser reads everything as text, so nothing nests any more.
    if (foreign == 0 && name == "plaintext") return s.size();
    // A self-closing mark closes only in drawings and formulas; in HTML it is ignored.
    if (flat(name) || (selfClosed && (foreign > 0 || svgOrMath))) continue;
    if (svgOrMath) foreign++;
    if (++depth > htmlDepthMax) return at;
  }
  return s.size();
}

// Gives the page as Markdown with one line break at the end, or ErrTooLarge when the parse ran out
// of memory or time. Reaching the node or output limit is not an error: the text then just stops
// early.
base::Result<std::string> PageMarkdown(std::string_view src) {
  src = src.substr(0, htmlDepthCut(src));
  parseBudget budget;
  // The memory bound grows with the source left after the cut, up to a fixed maximum.
  budget.limit = std::min(htmlParseMemMax, htmlParseMemPerByte * src.size() + htmlParseMemBase);
  budget.deadline = std::chrono::steady_clock::now() + htmlParseTime;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &parseBudget::take;
  options.deallocator = &parseBudget::give;
  // Gumbo hands this pointer back to take and give as self, so the budget must stay at the same
  // address while the tree is in use.
  options.userdata = &budget;
  // Every parse error would keep a copy of the open elements: quadratic in the depth.
  options.max_errors = 0;
  GumboOutput* out = parseWithin(budget, options, src);
  if (out == nullptr) return base::Err(ErrTooLarge());
  if (out->document == nullptr) return std::string(src);
  mdWriter w;
  w.outMax = htmlOutPerByte * src.size() + htmlOutBase;
  if (const GumboNode* title = findTag(out->document, "title", "body")) {
    std::string t = trim(textOf(title));
    // The title becomes the heading only if the page has no h1 anywhere; otherwise the result
    // would begin with two top headings.
    if (!t.empty() && findTag(out->document, "h1", "") == nullptr) w.b += "# " + t + "\n\n";
  }
  w.blocks(out->document);
  // The budget's list frees the tree: the parser's own release walks it by recursion.
  return trim(w.b) + "\n";
}

// For callers that always need some text: when PageMarkdown gives up, they get the HTML source
// unchanged and uncut.
std::string HTMLToMarkdown(std::string_view src) {
  auto md = PageMarkdown(src);
  return md ? std::move(*md) : std::string(src);
}

}  // namespace dravo::preview

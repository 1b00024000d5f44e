/*
 * Splits class diagram source into tokens in one forward pass. tokenize calls step until the
 * position reaches the end, and step chooses its rules by the current state. A rule emits a slice
 * of the source, skips text, or pushes or pops a state, so that strings, generics, class bodies
 * and namespaces are read by their own rules. Rules are tried in order, and several depend on a
 * longer or more specific form being tried first. Where no rule fits, the list ends with one
 * T_INVALID token at that position.
 */
#include "quilan/internal/diagrams/class/lexer.h"

#include <string>

#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::classdia {

// Indexed by Tok, so the names must stay in the enum's order. A dropped entry would still compile,
// shifting the names after it and leaving the last one empty.
constexpr std::array<std::string_view, T_COUNT> kNames = {
    "$end",          "INVALID",       "CLASS_DIAGRAM",   "NEWLINE",         "EOF",
    "SQS",           "STR",           "SQE",             "DOT",             "GENERICTYPE",
    "LABEL",         "acc_title",     "acc_title_value", "acc_descr",       "acc_descr_value",
    "acc_descr_multiline_value",      "STRUCT_START",    "STRUCT_STOP",     "NAMESPACE",
    "STYLE_SEPARATOR", "ANNOTATION_START", "ANNOTATION_END", "CLASS",       "MEMBER",
    "NOTE_FOR",      "NOTE",          "CLASSDEF",        "ALPHA",           "COMMA",
    "direction_tb",  "direction_bt",  "direction_rl",    "direction_lr",    "AGGREGATION",
    "EXTENSION",     "COMPOSITION",   "DEPENDENCY",      "LOLLIPOP",        "LINE",
    "DOTTED_LINE",   "CALLBACK",      "LINK",            "LINK_TARGET",     "CLICK",
    "CALLBACK_NAME", "CALLBACK_ARGS", "HREF",            "STYLE",           "CSSCLASS",
    "COLON",         "BRKT",          "PCT",             "MINUS",           "UNICODE_TEXT",
    "BQUOTE_STR",    "EDGE_STATE",    "EOF_IN_STRUCT",   "OPEN_IN_STRUCT",  "PLUS",
    "EQUALS",        "PUNCTUATION",
};
const std::array<std::string_view, T_COUNT> TOKEN_NAMES = kNames;

// Indexed by State, in the order of that enum. Source that stops inside a string ends with T_STR,
// and source that stops inside a class or namespace body ends with T_EOF_IN_STRUCT.
constexpr std::array<int, 13> kAtEnd = {
    T_EOF,           T_STR,           T_EOF,           T_GENERICTYPE,   T_CALLBACK_NAME,
    T_CALLBACK_ARGS, T_ACC_TITLE_VALUE, T_ACC_DESCR_VALUE, T_ACC_DESCR_MULTILINE_VALUE,
    T_EOF,           T_EOF_IN_STRUCT, T_EOF,           T_EOF_IN_STRUCT,
};
const std::array<int, 13> AT_END = kAtEnd;

// Same order as the four T_DIRECTION_ kinds, because direction() adds the index found here to
// T_DIRECTION_TB.
constexpr std::array<std::string_view, 4> kDirections = {"TB", "BT", "RL", "LR"};
const std::array<std::string_view, 4> directionNames = kDirections;

// Returns a byte offset, or -1 when sub is not found or from lies past the end. A negative from
// counts as 0.
int indexFrom(std::string_view s, std::string_view sub, int from) {
  if (from < 0) from = 0;
  if (from > static_cast<int>(s.size())) return -1;
  auto i = s.find(sub, from);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

namespace {

// The values index AT_END, so a new state needs an entry there at the same place.
enum State {
  S_INITIAL,
  S_string,
  S_bqstring,
  S_generic,
  S_callbackName,
  S_callbackArgs,
  S_accTitle,
  S_accDescr,
  S_accDescrMultiline,
  S_cls,
  S_classBody,
  S_namespace,
  S_namespaceBody,
};

struct lexer {
  // Token texts are views into this, so the source must outlive the tokens.
  std::string_view src;
  int n = 0;
  Tokens toks;
  // States to return to, innermost last. The current state is held in state and is not on the
  // stack.
  std::vector<int> stack;
  int state = S_INITIAL;
  int p = 0;
  // Offset of a "direction" found by an earlier search, or -1 once none is left. It may lag behind
  // p until direction() searches again.
  int dirNext = -1;
  // Cached end of the line that p is on, recomputed once p has passed it.
  int lineEnd = -1;
  // Positions before this offset were already found to have no direction statement on their line,
  // which saves scanning the line again for each token.
  int dirFailed = 0;

  int at(int q) const { return util::CodeAt(src, q); }
  // Moves p to e, and always returns true so that rules can write "condition && emit(...)" as
  // their result.
  bool emit(int typ, int s, int e) {
    toks.types.push_back(typ);
    toks.texts.push_back(src.substr(s, e - s));
    toks.starts.push_back(s);
    p = e;
    return true;
  }
  bool one(int typ) { return emit(typ, p, p + 1); }
  void push(int s) {
    stack.push_back(state);
    state = s;
  }
  // With an empty stack the state stays as it is.
  void pop() {
    if (stack.empty()) return;
    state = stack.back();
    stack.pop_back();
  }
  bool startsWith(int q, std::string_view word) const {
    return q >= 0 && q + static_cast<int>(word.size()) <= n && src.substr(q, word.size()) == word;
  }
  // Matches a whole word only: "class" does not match at the start of "classes". Just the
  // character after the word is checked, so p must already be at the start of a token.
  bool kw(std::string_view word) const {
    return startsWith(p, word) && !util::IsWord(at(p + static_cast<int>(word.size())));
  }
  bool kwEmit(std::string_view word, int typ) {
    return kw(word) && emit(typ, p, p + static_cast<int>(word.size()));
  }
  int skipWs(int q) const {
    while (q < n && util::IsSpace(at(q))) q += util::SizeAt(src, q);
    return q;
  }
  // Gives n when ch does not occur, so an unclosed string or label runs to the end of the source.
  int until(std::string_view ch) const {
    int i = indexFrom(src, ch, p);
    return i < 0 ? n : i;
  }
  int firstOf(std::string_view set) const {
    auto i = src.find_first_of(set, p);
    return i == std::string_view::npos ? n : static_cast<int>(i);
  }

  // Whitespace without a line feed is dropped. Otherwise the run up to its last line feed becomes
  // a single T_NEWLINE, and any indentation after it is left for the next step. With leaves set,
  // the line feed also ends the class or namespace header.
  void space(bool leaves) {
    int q = p, lastLF = -1;
    while (q < n && util::IsSpace(at(q))) {
      if (src[q] == '\n') lastLF = q;
      q += util::SizeAt(src, q);
    }
    if (lastLF < 0) {
      p = q;
      return;
    }
    if (leaves) pop();
    emit(T_NEWLINE, p, lastLF + 1);
  }

  // These words are also recognised at the start of generic and backquoted text, which is why
  // "List~note~" yields T_NOTE and not T_GENERICTYPE.
  bool keyword(int c) {
    int d = at(p + 1);
    switch (c) {
      case '<':
        return d == '<' && emit(T_ANNOTATION_START, p, p + 2);
      case '>':
        return d == '>' && emit(T_ANNOTATION_END, p, p + 2);
      case 'c':
        return kwEmit("cssClass", T_CSSCLASS) || kwEmit("callback", T_CALLBACK) || kwEmit("click", T_CLICK);
      case 'h':
        return kwEmit("href", T_HREF);
      case 'l':
        return kwEmit("link", T_LINK);
      case 'n':
        // The longer form must come first, since "note" followed by a space would match "note for"
        // as well.
        return kwEmit("note for", T_NOTE_FOR) || kwEmit("note", T_NOTE);
      default:
        return false;
    }
  }

  // A run of word characters is one token, while other letters are emitted one at a time: "été"
  // gives T_UNICODE_TEXT, T_ALPHA, T_UNICODE_TEXT.
  bool word(int c) {
    if (util::IsWord(c)) {
      int q = p;
      while (q < n && util::IsWord(at(q))) q++;
      return emit(T_ALPHA, p, q);
    }
    if (util::IsUnicodeLetter(c)) return emit(T_UNICODE_TEXT, p, p + util::SizeAt(src, p));
    return false;
  }

  // Rules shared by the top level, class and namespace headers, and namespace bodies. At the top
  // level "#" and "," never get here, because initial() has its own tokens for them.
  bool common(int c) {
    // Must run before the switch, or "<<" and ">>" would be split into two T_DEPENDENCY tokens.
    if (keyword(c)) return true;
    int d = at(p + 1);
    switch (c) {
      case '!': case '#': case '$': case '&': case '\'': case ',': case '/': case '?': case '\\':
        return one(T_PUNCTUATION);
      case '"':
        push(S_string);
        p++;
        return true;
      case '`':
        push(S_bqstring);
        p++;
        return true;
      case '~':
        push(S_generic);
        p++;
        return true;
      case '%':
        return one(T_PCT);
      case '*':
        return one(T_COMPOSITION);
      case '+':
        return one(T_PLUS);
      case '=':
        return one(T_EQUALS);
      case '[':
        return one(T_SQS);
      case ']':
        return one(T_SQE);
      case '>':
        return one(T_DEPENDENCY);
      case '(':
        return d == ')' && emit(T_LOLLIPOP, p, p + 2);
      case '-':
        return d == '-' ? emit(T_LINE, p, p + 2) : one(T_MINUS);
      case '.':
        return d == '.' ? emit(T_DOTTED_LINE, p, p + 2) : one(T_DOT);
      case '<':
        return d == '|' ? emit(T_EXTENSION, p, p + 2) : one(T_DEPENDENCY);
      case '|':
        return d == '>' && emit(T_EXTENSION, p, p + 2);
      // A label keeps its leading colon and stops before the next ":", ";" or line feed, so ":
      // +int x" is one token. When nothing lies between, only ":::" is accepted here. For "::b"
      // this fails on the first colon, which initial() then takes as T_COLON, and ":b" becomes the
      // label.
      case ':': {
        auto stop = src.find_first_of(":;\n", p + 1);
        int e = stop == std::string_view::npos ? n : static_cast<int>(stop);
        if (e > p + 1) return emit(T_LABEL, p, e);
        return d == ':' && at(p + 2) == ':' && emit(T_STYLE_SEPARATOR, p, p + 3);
      }
      case '_':
        for (std::string_view t : {"_self", "_blank", "_parent", "_top"}) {
          if (kwEmit(t, T_LINK_TARGET)) return true;
        }
        return word(c);
      case 'o':
        // A single "o" is the aggregation sign, as in "o--", even where it was meant as a name. In
        // "foo" the letter is not reached, since word() takes the whole run.
        if (!util::IsWord(d)) return one(T_AGGREGATION);
        return word(c);
      default:
        return word(c);
    }
  }

  int nextLineEnd(int q) const {
    for (; q < n; q++) {
      char b = src[q];
      if (b == '\n' || b == '\r') return q;
      // U+2028 and U+2029 as UTF-8 bytes; they end a line here although only "\n" makes a
      // T_NEWLINE.
      if (b == '\xE2' && q + 2 < n && src[q + 1] == '\x80' && (src[q + 2] == '\xA8' || src[q + 2] == '\xA9')) return q;
    }
    return n;
  }
  // Tries each "direction" that starts before le and keeps the last one followed by whitespace and
  // the wanted name. The result is the end of the line holding that name, which may lie beyond le,
  // because the whitespace can include a line feed, as in "direction\nLR".
  int matchDirection(int kind, int le) const {
    int found = -1;
    for (int d = dirNext; d >= 0 && d < le; d = indexFrom(src, "direction", d + 1)) {
      int w = skipWs(d + 9);
      if (w > d + 9 && startsWith(w, kDirections[kind])) {
        found = indexFrom(src, "\n", w + 2);
        if (found < 0) found = n;
      }
    }
    return found;
  }
  // Looks ahead on the current line, so a statement further right swallows what stands before it:
  // "A --> B direction LR" is a single token starting at A.
  bool direction() {
    if (dirNext == -1 || p < dirFailed) return false;
    if (dirNext < p) {
      dirNext = indexFrom(src, "direction", p);
      if (dirNext < 0) return false;
    }
    if (lineEnd < p) lineEnd = nextLineEnd(p);
    if (dirNext >= lineEnd) return false;
    // The order of the kinds decides, not their position in the line: with both TB and LR present,
    // TB wins.
    for (int kind = 0; kind < 4; kind++) {
      int e = matchDirection(kind, lineEnd);
      if (e >= 0) return emit(T_DIRECTION_TB + kind, p, e);
    }
    dirFailed = lineEnd;
    return false;
  }

  // direction() has to go first, otherwise the words before a direction statement would be emitted
  // as tokens of their own.
  bool initial(int c) {
    if (direction()) return true;
    if (util::IsSpace(c)) {
      space(false);
      return true;
    }
    switch (c) {
      case '#':
        return one(T_BRKT);
      case '%':
        // A comment is dropped together with the line breaks that follow it, so it leaves no
        // T_NEWLINE. This holds at the top level only; in a class header "%%" gives two T_PCT
        // tokens.
        if (at(p + 1) == '%') {
          p = until("\n");
          while (p < n && (src[p] == '\n' || src[p] == '\r')) p++;
          return true;
        }
        break;
      case ',':
        return one(T_COMMA);
      case '[':
        if (startsWith(p + 1, "*]")) return emit(T_EDGE_STATE, p, p + 3);
        break;
      case 'a': {
        bool title = startsWith(p, "accTitle"), descr = startsWith(p, "accDescr");
        if (!title && !descr) break;
        // Both words are 8 bytes long, so one offset serves either.
        int g = skipWs(p + 8);
        int cg = at(g);
        if (cg == ':') {
          // The token includes the colon and the whitespace after it. That whitespace may contain
          // line feeds, so the value can start on a later line.
          emit(title ? T_ACC_TITLE : T_ACC_DESCR, p, skipWs(g + 1));
          push(title ? S_accTitle : S_accDescr);
          return true;
        }
        // The braced form emits no token for its opening; the parser sees only the text between
        // the braces.
        if (cg == '{' && descr) {
          p = skipWs(g + 1);
          push(S_accDescrMultiline);
          return true;
        }
        break;
      }
      case 'c':
        // "classDiagram" would also match before "-v2", as "-" is no word character, so the longer
        // name is tried first.
        if (kwEmit("classDiagram-v2", T_CLASS_DIAGRAM) || kwEmit("classDiagram", T_CLASS_DIAGRAM)) return true;
        // "call" itself produces no token; it only switches to reading the callback's name.
        if (startsWith(p, "call") && util::IsSpace(at(p + 4))) {
          p = skipWs(p + 4);
          push(S_callbackName);
          return true;
        }
        if (kwEmit("classDef", T_CLASSDEF)) return true;
        if (kw("class")) {
          push(S_cls);
          return emit(T_CLASS, p, p + 5);
        }
        break;
      case 'n':
        if (kw("namespace")) {
          push(S_namespace);
          return emit(T_NAMESPACE, p, p + 9);
        }
        break;
      case 's':
        if (kwEmit("style", T_STYLE)) return true;
        break;
      default:
        break;
    }
    if (common(c)) return true;
    // Tried last, so that labels and ":::" take precedence over a bare colon.
    return c == ':' && one(T_COLON);
  }

  // Returns false when no rule takes c. A rule may succeed without moving p as long as it changes
  // the state.
  bool step(int c) {
    switch (state) {
      case S_INITIAL:
        return initial(c);
      case S_string:
        if (c == '"') {
          pop();
          p++;
          return true;
        }
        // The quotes are left out of the text, and an empty string "" therefore gives no token at
        // all.
        return emit(T_STR, p, until("\""));
      case S_bqstring:
        if (c == '"') {
          push(S_string);
          p++;
          return true;
        }
        if (keyword(c)) return true;
        if (c == '~') {
          push(S_generic);
          p++;
          return true;
        }
        if (c == '`') {
          pop();
          p++;
          return true;
        }
        return emit(T_BQUOTE_STR, p, until("`"));
      case S_generic:
        if (c == '"') {
          push(S_string);
          p++;
          return true;
        }
        if (keyword(c)) return true;
        if (c == '~') {
          pop();
          p++;
          return true;
        }
        return emit(T_GENERICTYPE, p, until("~"));
      case S_callbackName:
        if (c == '(') {
          // Popping before the push makes the closing ")" return straight to the state that was
          // active before "call". For "cb()" both parentheses are skipped and no arguments token
          // appears.
          pop();
          int a = skipWs(p + 1);
          if (at(a) == ')') {
            p = a + 1;
          } else {
            push(S_callbackArgs);
            p++;
          }
          return true;
        }
        return emit(T_CALLBACK_NAME, p, until("("));
      case S_callbackArgs:
        if (c == ')') {
          pop();
          p++;
          return true;
        }
        return emit(T_CALLBACK_ARGS, p, until(")"));
      case S_accTitle:
      case S_accDescr:
        emit(state == S_accTitle ? T_ACC_TITLE_VALUE : T_ACC_DESCR_VALUE, p, until("\n"));
        pop();
        return true;
      case S_accDescrMultiline:
        if (c == '}') {
          pop();
          p++;
          return true;
        }
        return emit(T_ACC_DESCR_MULTILINE_VALUE, p, until("}"));
      case S_cls:
        if (util::IsSpace(c)) {
          space(true);
          return true;
        }
        // This brace closes the namespace around the class, not the class itself. The first pop
        // leaves the class header and the second leaves the namespace body.
        if (c == '}') {
          pop();
          pop();
          return one(T_STRUCT_STOP);
        }
        if (c == '{') {
          // Pushed on top of S_cls, so after the closing brace the header state is back, and the
          // next line feed leaves it.
          push(S_classBody);
          return one(T_STRUCT_START);
        }
        return common(c);
      case S_classBody:
        if (c == '"') {
          push(S_string);
          p++;
          return true;
        }
        if (c == '}') {
          pop();
          return one(T_STRUCT_STOP);
        }
        if (c == '[' && startsWith(p + 1, "*]")) return emit(T_EDGE_STATE, p, p + 3);
        if (c == '{') return one(T_OPEN_IN_STRUCT);
        if (c == '\n') {
          p++;
          return true;
        }
        // Member text is not trimmed: "  +int x" keeps its indentation.
        return emit(T_MEMBER, p, firstOf("\n{}"));
      case S_namespace:
        if (util::IsSpace(c)) {
          space(true);
          return true;
        }
        if (c == '{') {
          push(S_namespaceBody);
          return one(T_STRUCT_START);
        }
        // Takes no character, so that the outer state sees the same brace. In "namespace A {
        // namespace B { class X } }" the first brace ends in B's header state; at the second, B is
        // popped here and A's body then emits T_STRUCT_STOP.
        if (c == '}') {
          pop();
          return true;
        }
        if (kw("namespace")) {
          push(S_namespace);
          return emit(T_NAMESPACE, p, p + 9);
        }
        return common(c);
      case S_namespaceBody:
        if (util::IsSpace(c)) {
          space(false);
          return true;
        }
        if (c == '}') {
          pop();
          return one(T_STRUCT_STOP);
        }
        if (kw("namespace")) {
          push(S_namespace);
          return emit(T_NAMESPACE, p, p + 9);
        }
        if (c == '[' && startsWith(p + 1, "*]")) return emit(T_EDGE_STATE, p, p + 3);
        if (kw("class")) {
          push(S_cls);
          return emit(T_CLASS, p, p + 5);
        }
        return common(c);
      default:
        return false;
    }
  }
};

}  // namespace

Tokens tokenize(std::string_view src) {
  lexer l;
  l.src = src;
  l.n = static_cast<int>(src.size());
  // For source without the word "direction" this is -1, and direction() returns at once on each
  // call.
  l.dirNext = indexFrom(src, "direction", 0);
  // Typical sources make a token every few bytes; growing from empty would copy each list often.
  size_t guess = src.size() / 4 + 2;
  l.toks.types.reserve(guess);
  l.toks.texts.reserve(guess);
  l.toks.starts.reserve(guess);
  while (l.p < l.n) {
    int before = l.p, state = l.state;
    size_t depth = l.stack.size();
    bool ok = l.step(l.at(l.p));
    // A step that takes nothing and leaves the state as it was would repeat for ever.
    bool stuck = l.p == before && l.state == state && l.stack.size() == depth;
    if (!ok || stuck) {
      l.toks.types.push_back(T_INVALID);
      // An empty slice at the failing offset. No end mark follows, so T_INVALID is the last token
      // of a failed run.
      l.toks.texts.push_back(src.substr(l.p, 0));
      l.toks.starts.push_back(l.p);
      return std::move(l.toks);
    }
  }
  // Two empty tokens close a complete run: the one belonging to the final state, then $end.
  for (int k : {AT_END[l.state], static_cast<int>(T_END_MARK)}) {
    l.toks.types.push_back(k);
    l.toks.texts.push_back(src.substr(l.n, 0));
    l.toks.starts.push_back(l.n);
  }
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(l.toks);
}

}  // namespace quilan::diagrams::classdia

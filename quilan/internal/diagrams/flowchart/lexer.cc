/*
 * Splits flowchart source into tokens, held as parallel lists of kinds, texts and byte offsets.
 * run() calls step() until the source is used up; step() picks the rules of the current state, and
 * these emit tokens, move the position and push or pop states as strings, shapes and labels open
 * and close. A state that finds no rule ends the list with an INVALID token; otherwise an end mark
 * closes it. Searches that could repeat from each position are cached in the Lexer, and those
 * caches rely on the position only moving forward.
 */
#include "quilan/internal/diagrams/flowchart/lexer.h"

#include <algorithm>
#include <cstdint>

#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::flowchart {

const std::array<std::string_view, kTokenKinds> TOKEN_NAMES = {
    "$end",          "INVALID",       "acc_title",      "acc_title_value",
    "acc_descr",     "acc_descr_value", "acc_descr_multiline_value", "SHAPE_DATA",
    "CALLBACKNAME",  "CALLBACKARGS",  "MD_STR",         "STR",
    "STYLE",         "DEFAULT",       "LINKSTYLE",      "INTERPOLATE",
    "CLASSDEF",      "CLASS",         "HREF",           "CLICK",
    "GRAPH",         "subgraph",      "end",            "LINK_TARGET",
    "NODIR",         "DIR",           "direction_tb",   "direction_bt",
    "direction_rl",  "direction_lr",  "direction_td",   "LINK_ID",
    "NUM",           "BRKT",          "STYLE_SEPARATOR", "COLON",
    "AMP",           "SEMI",          "COMMA",          "MULT",
    "LINK",          "START_LINK",    "EDGE_TEXT",      "-)",
    "TEXT",          "(-",            "STADIUMEND",     "STADIUMSTART",
    "SUBROUTINEEND", "SUBROUTINESTART", "VERTEX_WITH_PROPS_START", "TAGEND",
    "CYLINDEREND",   "CYLINDERSTART", "DOUBLECIRCLEEND", "DOUBLECIRCLESTART",
    "TRAPEND",       "INVTRAPEND",    "TRAPSTART",      "INVTRAPSTART",
    "TAGSTART",      "UP",            "SEP",            "DOWN",
    "NODE_STRING",   "MINUS",         "UNICODE_TEXT",   "PIPE",
    "PE",            "PS",            "SQE",            "SQS",
    "DIAMOND_STOP",  "DIAMOND_START", "NEWLINE",        "SPACE",
    "EOF",
};

namespace {

// The lexers' white space: ECMAScript's white space and line terminators.
#define SP "[\\t\\n\\v\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

const lazyre::Regexp RE_ACC_TITLE("(?:accTitle" SP "*:" SP "*)");
const lazyre::Regexp RE_ACC_DESCR("(?:accDescr" SP "*:" SP "*)");
const lazyre::Regexp RE_ACC_DESCR_ML("(?:accDescr" SP "*\\{" SP "*)");
const lazyre::Regexp RE_CALL("(?:call" SP "+)");
const lazyre::Regexp RE_CLICK("(?:click" SP "+)");
// Takes white space up to the last line feed of the run: from "\n\n  A" it takes both line feeds
// and leaves the indentation.
const lazyre::Regexp RE_NODIR("(?:(?:\\r?\\n)*" SP "*\\n)");
// The word boundary keeps a longer word such as "LRx" from being read as a direction.
const lazyre::Regexp RE_DIR("(?:" SP "*(?:LR|RL|TB|BT|TD|BR)\\b)");
const lazyre::Regexp RE_DIR_SYM("(?:" SP "*[<>^])");
const lazyre::Regexp RE_DIR_V("(?:" SP "*v\\b)");
// Needs two dashes and one more character, so "---" and "-->" are links, while "--" alone only
// opens a labelled one.
const lazyre::Regexp RE_LINK("(?:" SP "*[xo<]?--+[-xo>]" SP "*)");
const lazyre::Regexp RE_THICK_LINK("(?:" SP "*[xo<]?==+[=xo>]" SP "*)");
const lazyre::Regexp RE_THICK_START("(?:" SP "*[xo<]?==" SP "*)");
// The leading dash is optional, so this also matches the ".->" that closes a dotted label.
const lazyre::Regexp RE_DOTTED_LINK("(?:" SP "*[xo<]?-?\\.+-[xo>]?" SP "*)");
const lazyre::Regexp RE_DOTTED_START("(?:" SP "*[xo<]?-\\." SP "*)");
const lazyre::Regexp RE_INVIS_LINK("(?:" SP "*~~~+" SP "*)");
const lazyre::Regexp RE_EMPTY_CALL("(?:\\(" SP "*\\))");
// A line feed together with the indentation after it, replaced as one piece in quoted shape data.
const lazyre::Regexp RE_BR("\\n" SP "*");

#undef SP

// The position in this list is added to T_DIRECTION_TB to get the token kind, and it is also the
// order in which the words are tried.
constexpr std::string_view kDirWords[] = {"TB", "BT", "RL", "LR", "TD"};

// ASCII characters that may stand in a node name whatever follows. The dash is missing because
// nodeString has to look at the character after it.
const std::array<bool, 128> NODE_CHAR = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; c++) {
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  for (char c : std::string_view("!\"#$%&'*+.`?\\_/")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

// Which rule set step() uses. S_INITIAL is the starting state; the others are entered by push()
// and left by pop().
enum State {
  S_INITIAL,
  S_string,
  S_md_string,
  S_acc_title,
  S_acc_descr,
  S_acc_descr_multiline,
  S_dir,
  S_text,
  S_ellipseText,
  S_trapText,
  S_edgeText,
  S_thickEdgeText,
  S_dottedEdgeText,
  S_click,
  S_callbackname,
  S_callbackargs,
  S_shapeData,
  S_shapeDataStr,
};

// The test for negative codes comes first, so only real characters reach IsSpace.
bool isSpaceCode(int c) { return c >= 0 && util::IsSpace(c); }

// Offsets count bytes while a white space character may take several, hence the step by its size.
int skipSpaces(std::string_view s, int j) {
  while (isSpaceCode(util::CodeAt(s, j))) j += util::SizeAt(s, j);
  return j;
}

// Heads that may open a link. '>' is not among them, as it only closes one.
bool arrowHead(int c) { return c == '<' || c == 'o' || c == 'x'; }

// The hand-made link of dashes: spaces, an optional head, two or more dashes and a head, or
// three or more dashes; spaces after it.
int plainDashLink(std::string_view s, int p) {
  int j = skipSpaces(s, p);
  int c = util::CodeAt(s, j);
  // A leading letter counts as a head only if a dash follows directly.
  if (arrowHead(c) && util::CodeAt(s, j + 1) == '-') j++;
  int dashes = 0;
  while (util::CodeAt(s, j) == '-') {
    dashes++;
    j++;
  }
  // "-->" has two dashes and a head, "---" has three dashes; both are links. "--" has two dashes
  // and no head and gives -1, which lets link() read it as the start of a label.
  if (dashes < 2) return -1;
  int e = util::CodeAt(s, j);
  if (e == '>' || e == 'o' || e == 'x') {
    j++;
  } else if (dashes < 3) {
    return -1;
  }
  return skipSpaces(s, j);
}

// Holds the position p, the current state and the states to return to. The three token lists must
// grow together, one entry each per token.
struct Lexer {
  std::string_view src;
  int n = 0;
  Tokens t;
  std::vector<int> stack;
  int state = S_INITIAL;
  int p = 0;
  // Only the first graph keyword is followed by a direction.
  bool firstGraph = true;
  // Caches: dirNext and atNext are the next "direction" and "@", -1 once none is left; lineEnd is
  // the end of the current line; directions() need not search before dirFailed; runEnd and runAt
  // describe the current unspaced run and its usable "@"; wsFrom and wsTo bound the last run of
  // spaces measured.
  int dirNext = -1, atNext = -1, lineEnd = -1, dirFailed = 0, runEnd = 0, runAt = -1, wsFrom = -1, wsTo = -1;
  const lazyre::Regexp* memoRe = nullptr;
  int memoRun = -1, memoEnd = -1;

  int code(int q) const { return util::CodeAt(src, q); }
  int size(int q) const { return util::SizeAt(src, q); }

  // Takes the token's text from the source and moves p to its end.
  void emit(int kind, int s, int e) {
    t.types.push_back(kind);
    t.texts.emplace_back(src.substr(s, e - s));
    t.starts.push_back(s);
    p = e;
  }
  // Takes a given text and leaves p alone, so callers that consume input move p themselves.
  void emitText(int kind, std::string text, int s) {
    t.types.push_back(kind);
    t.texts.push_back(std::move(text));
    t.starts.push_back(s);
  }
  void push(int s) {
    stack.push_back(state);
    state = s;
  }
  // With nothing saved, the state stays as it is.
  void pop() {
    if (stack.empty()) return;
    state = stack.back();
    stack.pop_back();
  }
  bool startsWith(std::string_view w) const { return src.substr(p).starts_with(w); }
  // Matches whole words only: "class" does not match at "classDef", nor "end" at "endpoint".
  bool kw(std::string_view w) const {
    return startsWith(w) && !util::IsWord(code(p + static_cast<int>(w.size())));
  }
  int at(const lazyre::Regexp& re, int q) const {
    if (q > n) return -1;
    return re.MatchEndAt(src, static_cast<size_t>(q));
  }
  // A link pattern begins with a run of spaces and no later part takes a space, so it matches
  // alike from anywhere in one run: the answer is kept per run, else a long run of spaces in
  // edge or shape text would be searched again from each of its positions.
  int atRun(const lazyre::Regexp& re, int q) {
    if (!isSpaceCode(code(q))) return at(re, q);
    int run = spaceEnd(q);
    if (memoRe != &re || memoRun != run) {
      memoRe = &re;
      memoRun = run;
      memoEnd = at(re, q);
    }
    return memoEnd;
  }
  // The end of the run of spaces at j, through the cached run.
  int spaceEnd(int j) {
    if (j >= wsFrom && j < wsTo) return wsTo;
    if (!isSpaceCode(code(j))) return j;
    wsFrom = j;
    wsTo = skipSpaces(src, j);
    return wsTo;
  }
  // Opening quotes make no token. A quote followed by a backtick opens a markdown string, a plain
  // quote an ordinary one.
  void quote() {
    if (code(p + 1) == '`') {
      push(S_md_string);
      p += 2;
    } else {
      push(S_string);
      p += 1;
    }
  }
  // The first code at or after q that is no space, past one leading arrow head.
  int linkChar(int q) {
    int j = spaceEnd(q);
    if (arrowHead(code(j))) j++;
    return code(j);
  }

  bool invisible() {
    if (code(spaceEnd(p)) != '~') return false;
    int e = atRun(RE_INVIS_LINK, p);
    if (e < 0) return false;
    emit(T_LINK, p, e);
    return true;
  }

  // Tries a complete link before the start of a labelled one, since "-->" also begins with "--".
  // Leading spaces belong to the token.
  bool link(int c) {
    int d = linkChar(p);
    if (d == '-') {
      int e = plainDashLink(src, p);
      if (e >= 0) {
        emit(T_LINK, p, e);
        return true;
      }
      int j = spaceEnd(p);
      if (arrowHead(code(j)) && code(j + 1) == '-') j++;
      if (code(j) == '-' && code(j + 1) == '-') {
        // From "-- yes -->" this takes "-- " and leaves the label and the closing link to
        // S_edgeText.
        emit(T_START_LINK, p, spaceEnd(j + 2));
        push(S_edgeText);
        return true;
      }
      // "-.->" gets here because it begins with a dash that has no second dash after it.
      if ((e = at(RE_DOTTED_LINK, p)) >= 0) {
        emit(T_LINK, p, e);
        return true;
      }
      if ((e = at(RE_DOTTED_START, p)) >= 0) {
        emit(T_START_LINK, p, e);
        push(S_dottedEdgeText);
        return true;
      }
    } else if (d == '=') {
      int e = at(RE_THICK_LINK, p);
      if (e >= 0) {
        emit(T_LINK, p, e);
        return true;
      }
      // Two equals signs that form no full link open a thick labelled one, in the way "--" does.
      if ((e = at(RE_THICK_START, p)) >= 0) {
        emit(T_START_LINK, p, e);
        push(S_thickEdgeText);
        return true;
      }
    } else if (d == '.') {
      int e = at(RE_DOTTED_LINK, p);
      if (e >= 0) {
        emit(T_LINK, p, e);
        return true;
      }
    }
    // An invisible link can follow only after leading spaces; with one of these characters at p
    // there are none to skip.
    if (c == '-' || c == '=' || c == '.') return false;
    return invisible();
  }

  // Reads the longest run of name characters and returns false if there is none, leaving p
  // unmoved.
  bool nodeString() {
    int q = p;
    while (q < n) {
      int c = code(q);
      if (c < 0 || c >= 128) break;
      if (NODE_CHAR[c]) {
        q++;
        continue;
      }
      if (c == '-') {
        int d = code(q + 1);
        // A dash belongs to the name unless a dash, a dot, '>' or the end follows: "a-b" is one
        // name, while "a-->b" stops after "a".
        if (d != -1 && d != '-' && d != '.' && d != '>') {
          q++;
          continue;
        }
      }
      break;
    }
    if (q == p) return false;
    emit(T_NODE_STRING, p, q);
    return true;
  }

  // Emits the opening token and pushes the state that reads the shape's text. Longer openers are
  // tested before the single bracket.
  bool opener(int c) {
    int d = code(p + 1);
    if (c == '(') {
      if (d == '-') {
        emit(T_ELLIPSE_START, p, p + 2);
        push(S_ellipseText);
      } else if (d == '[') {
        emit(T_STADIUMSTART, p, p + 2);
        push(S_text);
      } else if (d == '(' && code(p + 2) == '(') {
        emit(T_DOUBLECIRCLESTART, p, p + 3);
        push(S_text);
      } else {
        // "((" comes through here twice, as two PS tokens and two pushes, and "))" later makes two
        // PE tokens and two pops. Only "(((" has a token of its own.
        emit(T_PS, p, p + 1);
        push(S_text);
      }
      return true;
    }
    if (c == '[') {
      if (d == '[') {
        emit(T_SUBROUTINESTART, p, p + 2);
        push(S_text);
      } else if (d == '(') {
        emit(T_CYLINDERSTART, p, p + 2);
        push(S_text);
      } else if (d == '/') {
        emit(T_TRAPSTART, p, p + 2);
        // Slanted shapes need their own state because a slash in the text may be the first half of
        // the closer.
        push(S_trapText);
      } else if (d == '\\') {
        emit(T_INVTRAPSTART, p, p + 2);
        push(S_trapText);
      } else {
        emit(T_SQS, p, p + 1);
        push(S_text);
      }
      return true;
    }
    if (c == '{') {
      emit(T_DIAMOND_START, p, p + 1);
      push(S_text);
      return true;
    }
    if (c == '|') {
      emit(T_PIPE, p, p + 1);
      push(S_text);
      return true;
    }
    return false;
  }

  // Up to (not including) the first byte of stops, or the end.
  int until(int from, std::string_view stops) const {
    size_t e = src.find_first_of(stops, static_cast<size_t>(from));
    return e == std::string_view::npos ? n : static_cast<int>(e);
  }

  // The first graph keyword pushes S_dir, so a direction or a line end must come next. Later ones
  // are plain tokens.
  bool graphKeyword(int len) {
    if (firstGraph) {
      firstGraph = false;
      push(S_dir);
    }
    emit(T_GRAPH, p, p + len);
    return true;
  }

  // Tried before names, so a word listed here is a keyword wherever a statement or node could
  // start. Returns false with nothing consumed if none fits.
  bool keywords(int c) {
    switch (c) {
      case '"':
        quote();
        return true;
      case '@':
        if (code(p + 1) == '{') {
          push(S_shapeData);
          // The empty token marks the opening brace, so "@{}" still leaves a trace in the token
          // list.
          emitText(T_SHAPE_DATA, "", p);
          p += 2;
          return true;
        }
        return false;
      case '_':
        for (std::string_view w : {"_self", "_blank", "_parent", "_top"}) {
          if (kw(w)) {
            emit(T_LINK_TARGET, p, p + static_cast<int>(w.size()));
            return true;
          }
        }
        return false;
      case 'a': {
        if (!startsWith("acc")) return false;
        int e;
        if ((e = at(RE_ACC_TITLE, p)) >= 0) {
          emit(T_ACC_TITLE, p, e);
          push(S_acc_title);
          return true;
        }
        if ((e = at(RE_ACC_DESCR, p)) >= 0) {
          emit(T_ACC_DESCR, p, e);
          push(S_acc_descr);
          return true;
        }
        if ((e = at(RE_ACC_DESCR_ML, p)) >= 0) {
          // The keyword and brace make no token here; only the text inside them will.
          p = e;
          push(S_acc_descr_multiline);
          return true;
        }
        return false;
      }
      case 'c': {
        int e;
        if ((e = at(RE_CALL, p)) >= 0) {
          p = e;
          push(S_callbackname);
          return true;
        }
        if (kw("classDef")) {
          emit(T_CLASSDEF, p, p + 8);
          return true;
        }
        if (kw("class")) {
          emit(T_CLASS, p, p + 5);
          return true;
        }
        if ((e = at(RE_CLICK, p)) >= 0) {
          p = e;
          push(S_click);
          return true;
        }
        return false;
      }
      case 'd':
        if (kw("default")) {
          emit(T_DEFAULT, p, p + 7);
          return true;
        }
        return false;
      case 'e':
        if (kw("end")) {
          // Swallows the white space after "end", line feeds included, so no NEWLINE token follows
          // it.
          emit(T_END, p, skipSpaces(src, p + 3));
          return true;
        }
        return false;
      case 'f':
        // Must come before "flowchart", which would match here as well, since a dash ends a word.
        if (kw("flowchart-elk")) return graphKeyword(13);
        if (kw("flowchart")) return graphKeyword(9);
        return false;
      case 'g':
        if (kw("graph")) return graphKeyword(5);
        return false;
      case 'h':
        // Requires a white space character after the word and takes one byte of it into the token.
        if (n - p >= 4 && startsWith("href") && isSpaceCode(code(p + 4))) {
          emit(T_HREF, p, p + 5);
          return true;
        }
        return false;
      case 'i':
        if (kw("interpolate")) {
          emit(T_INTERPOLATE, p, p + 11);
          return true;
        }
        return false;
      case 'l':
        if (kw("linkStyle")) {
          emit(T_LINKSTYLE, p, p + 9);
          return true;
        }
        return false;
      case 's':
        if (kw("style")) {
          emit(T_STYLE, p, p + 5);
          return true;
        }
        if (kw("swimlane-beta")) return graphKeyword(13);
        if (kw("subgraph")) {
          emit(T_SUBGRAPH, p, p + 8);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // The end of "direction", spaces and word at k, and of the rest of its line up to a line
  // feed; -1 when it does not stand at k.
  int directionAt(int k, std::string_view word) const {
    // Nine is the length of "direction"; at least one space must follow it.
    int j = k + 9;
    if (!isSpaceCode(code(j))) return -1;
    j = skipSpaces(src, j);
    if (src.substr(j, 2) != word) return -1;
    j += 2;
    size_t e = src.find('\n', static_cast<size_t>(j));
    return e == std::string_view::npos ? n : static_cast<int>(e);
  }

  // Recognises a direction statement anywhere ahead on the current line. The token runs from p to
  // the end of the line, so text before and after the statement goes into it: "foo direction LR"
  // is one token.
  bool directions() {
    if (dirNext == -1 || p < dirFailed) return false;
    if (dirNext < p) {
      dirNext = indexFrom(src, "direction", p);
      if (dirNext == -1) return false;
    }
    if (lineEnd < p) {
      int q = p;
      while (q < n && !util::IsLineEnd(code(q))) q += size(q);
      lineEnd = std::min(q, n);
    }
    if (dirNext >= lineEnd) return false;
    std::vector<int> found;
    for (int k = dirNext; k >= 0 && k < lineEnd; k = indexFrom(src, "direction", k + 1)) found.push_back(k);
    // The word list is the outer loop, so its order outranks the position: "direction LR direction
    // TB" gives TB.
    for (int w = 0; w < 5; w++) {
      // The leading run of the line is greedy: the last "direction" that fits wins.
      for (auto it = found.rbegin(); it != found.rend(); ++it) {
        int e = directionAt(*it, kDirWords[w]);
        if (e >= 0) {
          emit(T_DIRECTION_TB + w, p, e);
          return true;
        }
      }
    }
    // A later start on this line could only see fewer candidates, so the search is not repeated
    // before the line ends.
    dirFailed = lineEnd;
    return false;
  }

  // Finds an edge id written before a link: in "e1@-->" the token is "e1@". The rest of the run is
  // left for later steps.
  bool linkIds(int c) {
    if (atNext == -1 || c == '"' || isSpaceCode(c)) return false;
    if (p >= runEnd) {
      if (atNext < p) atNext = indexFrom(src, "@", p);
      if (atNext == -1) return false;
      int q = p;
      while (q < n && src[q] != '"' && !isSpaceCode(code(q))) q++;
      runEnd = q;
      runAt = -1;
      if (atNext < runEnd) {
        // Searches backwards for the last "@" of the run that is followed by neither '{' nor a
        // quote, since "@{" opens shape data. An "@" that is the last byte of the source is not
        // considered.
        for (int k = std::min(n - 1, runEnd) - 1; k >= atNext; k--) {
          int next = code(k + 1);
          if (src[k] == '@' && next != '{' && next != '"') {
            runAt = k;
            break;
          }
        }
      }
    }
    // At least one character must stand before the "@" to serve as the id.
    if (p < runAt) {
      emit(T_LINK_ID, p, runAt + 1);
      return true;
    }
    return false;
  }

  // The order decides what wins: keywords, then a direction statement on the line, then edge ids,
  // and only then punctuation and names.
  bool initial(int c) {
    if (keywords(c)) return true;
    if (directions()) return true;
    if (linkIds(c)) return true;
    switch (c) {
      case '#':
        emit(T_BRKT, p, p + 1);
        return true;
      case '&':
        emit(T_AMP, p, p + 1);
        return true;
      case '(':
        return opener(c);
      case '*':
        emit(T_MULT, p, p + 1);
        return true;
      case ',':
        emit(T_COMMA, p, p + 1);
        return true;
      case '-':
        // A dash may begin a link or a name, and is a MINUS only if it is neither.
        if (link(c) || nodeString()) return true;
        emit(T_MINUS, p, p + 1);
        return true;
      case '.':
        return link(c) || nodeString();
      case ':':
        if (startsWith(":::")) {
          emit(T_STYLE_SEPARATOR, p, p + 3);
        } else {
          emit(T_COLON, p, p + 1);
        }
        return true;
      case ';':
        emit(T_SEMI, p, p + 1);
        return true;
      case '<':
        if (link(c)) return true;
        emit(T_TAGSTART, p, p + 1);
        return true;
      case '=':
        return link(c);
      case '>':
        // Opens the text of a shape that begins with '>'; a closing bracket ends it in the text
        // state.
        push(S_text);
        emit(T_TAGEND, p, p + 1);
        return true;
      case '[':
        if (code(p + 1) == '|') {
          emit(T_VERTEX_WITH_PROPS_START, p, p + 2);
          return true;
        }
        return opener(c);
      case '\\':
        if (code(p + 1) == '|') {
          emit(T_SEP, p, p + 2);
          return true;
        }
        return nodeString();
      case '^':
        emit(T_UP, p, p + 1);
        return true;
      case 'o':
      case 'x':
        // Either the head of a link, as in "x--x", or the first letter of a name.
        return link(c) || nodeString();
      case 'v':
        // A lone "v" is the down sign; with a word character after it, it begins a name.
        if (util::IsWord(code(p + 1))) return nodeString();
        emit(T_DOWN, p, p + 1);
        return true;
      case '{':
      case '|':
        return opener(c);
      case '~':
        return invisible();
      default:
        break;
    }
    // Digits come before names, so "12ab" becomes NUM "12" and NODE_STRING "ab".
    if (c >= '0' && c <= '9') {
      int q = p;
      while (q < n && src[q] >= '0' && src[q] <= '9') q++;
      emit(T_NUM, p, q);
      return true;
    }
    if (isSpaceCode(c)) {
      // Must come before the white space tokens, because spaces ahead of a link are part of it: in
      // "A --> B" the link token is " --> ".
      if (link(c)) return true;
      int q = p;
      while (q < n) {
        // Adjacent line ends, "\n" or "\r\n", make one NEWLINE token; spaces between them split
        // it.
        if (src[q] == '\n') {
          q++;
        } else if (src[q] == '\r' && q + 1 < n && src[q + 1] == '\n') {
          q += 2;
        } else {
          break;
        }
      }
      if (q > p) {
        emit(T_NEWLINE, p, q);
        return true;
      }
      while (q < n) {
        int d = code(q);
        if (!isSpaceCode(d) || d == '\n' || d == '\r') break;
        q += size(q);
      }
      // A carriage return without a line feed matches neither loop and ends the scan as INVALID.
      if (q == p) return false;
      emit(T_SPACE, p, q);
      return true;
    }
    if (c < 128) return nodeString();
    if (util::IsUnicodeLetter(c)) {
      // One token per letter, so a word of such letters gives several tokens.
      emit(T_UNICODE_TEXT, p, p + size(p));
      return true;
    }
    return false;
  }

  // Reads the inside of shapes and of piped labels. A closer returns to the state its opener
  // saved; whether the two match in kind is not checked here.
  bool text(int c) {
    int d = code(p + 1);
    switch (c) {
      case '"':
        quote();
        return true;
      case '(':
      case '[':
      case '{':
        return opener(c);
      case ')':
        pop();
        if (d == ']') {
          emit(T_CYLINDEREND, p, p + 2);
        } else if (d == ')' && code(p + 2) == ')') {
          emit(T_DOUBLECIRCLEEND, p, p + 3);
        } else {
          emit(T_PE, p, p + 1);
        }
        return true;
      case ']':
        pop();
        if (d == ')') {
          emit(T_STADIUMEND, p, p + 2);
        } else if (d == ']') {
          emit(T_SUBROUTINEEND, p, p + 2);
        } else {
          emit(T_SQE, p, p + 1);
        }
        return true;
      case '|':
        // In this state a pipe closes the label that an earlier pipe opened.
        pop();
        emit(T_PIPE, p, p + 1);
        return true;
      case '}':
        pop();
        emit(T_DIAMOND_STOP, p, p + 1);
        return true;
      default:
        break;
    }
    if ((c == '~' || isSpaceCode(c)) && invisible()) return true;
    // The stop characters were all handled above, so this takes at least one byte.
    emit(T_TEXT, p, until(p, "\"()[]{|}"));
    return true;
  }

  // An invisible link starts at q.
  bool invisibleAt(int q) {
    if (code(spaceEnd(q)) != '~') return false;
    return atRun(RE_INVIS_LINK, q) >= 0;
  }

  bool ellipseText(int c) {
    int d = code(p + 1);
    if (c == '"') {
      quote();
      return true;
    }
    if ((c == '~' || isSpaceCode(c)) && invisible()) return true;
    // Any of "-)", "/)" and "))" ends the ellipse.
    if ((c == '-' || c == '/' || c == ')') && d == ')') {
      pop();
      emit(T_ELLIPSE_END, p, p + 2);
      return true;
    }
    if (c == '(' || c == '[' || c == '{') return opener(c);
    if (c == ')' || c == ']' || c == '}') return false;
    // The character at p has been judged to be text already, so the search for an end begins after
    // it.
    int q = p + size(p);
    while (q < n) {
      int e = code(q);
      if (e == '"' || e == '(' || e == ')' || e == '[' || e == ']' || e == '{' || e == '}') break;
      if ((e == '-' || e == '/') && code(q + 1) == ')') break;
      // Stops before an invisible link so that the next step can emit it whole.
      if ((e == '~' || isSpaceCode(e)) && invisibleAt(q)) break;
      q += size(q);
    }
    emit(T_TEXT, p, q);
    return true;
  }

  bool close(int kind) {
    pop();
    emit(kind, p, p + 2);
    return true;
  }

  // The closer is known by its first character: "[/a\\]" gives TRAPSTART, the text "a" and
  // TRAPEND, while "/]" gives INVTRAPEND.
  bool trapText(int c) {
    int d = code(p + 1);
    if (c == '"') {
      quote();
      return true;
    }
    if ((c == '~' || isSpaceCode(c)) && invisible()) return true;
    switch (c) {
      case '(':
        if (d == ']') return close(T_TRAPEND);
        return opener(c);
      case ')':
      case ']':
        if (d == ']') return close(T_TRAPEND);
        return false;
      case '/':
        if (d == ']') return close(T_INVTRAPEND);
        // A slash that closes nothing is a text token by itself, because each slash must be looked
        // at together with the byte after it.
        emit(T_TEXT, p, p + 1);
        return true;
      case '\\':
        if (d == ']') return close(T_TRAPEND);
        emit(T_TEXT, p, p + 1);
        return true;
      case '[':
      case '{':
        return opener(c);
      case '}':
        return false;
      case '=':
      case '?':
        if (d == ']') return close(T_TRAPEND);
        break;
      default:
        break;
    }
    // The search goes byte by byte, which is fine in UTF-8: ASCII stop characters cannot occur
    // inside a longer character.
    int q = until(p + 1, "()/[\\]{}");
    emit(T_TEXT, p, q);
    return true;
  }

  // Shared by the three label states. re matches the closing link, a is the character its body is
  // made of, and b is a second one it may begin with, or -1. Only the dotted form needs both '.'
  // and '-'.
  bool edgeText(int c, const lazyre::Regexp& re, int a, int b) {
    if (c == '"') {
      quote();
      return true;
    }
    // A cheap look at the next character that matters; the pattern runs only where it could match.
    int lc = linkChar(p);
    if (lc == a || (b >= 0 && lc == b)) {
      int e = atRun(re, p);
      if (e >= 0) {
        pop();
        emit(T_LINK, p, e);
        return true;
      }
    }
    // A link character that closes nothing is no text either, so the scan fails. A single dash is
    // allowed, as in "a-b".
    if (c == a && (a != '-' || code(p + 1) == '-')) return false;
    int q = p + size(p);
    while (q < n) {
      int e = code(q);
      if (e == '"') break;
      if (e == a && (a != '-' || code(q + 1) == '-')) break;
      // A closing link may start with spaces or a head, so the text must end before them: in "--
      // yes -->" it is "yes", and " -->" becomes the link.
      if (e == '<' || e == 'o' || e == 'x' || (b >= 0 && e == b) || isSpaceCode(e)) {
        int l = linkChar(q);
        if ((l == a || (b >= 0 && l == b)) && atRun(re, q) >= 0) break;
      }
      q += size(q);
    }
    emit(T_EDGE_TEXT, p, q);
    return true;
  }

  bool dir(int c) {
    if (c == '"') {
      quote();
      return true;
    }
    int e;
    // Must come before the directions, whose patterns skip white space including line feeds. In
    // "graph\nLR" the line ends without a direction, and LR is left as part of the next line.
    if ((e = at(RE_NODIR, p)) >= 0) {
      emit(T_NODIR, p, e);
      pop();
      return true;
    }
    for (const lazyre::Regexp* re : {&RE_DIR, &RE_DIR_SYM, &RE_DIR_V}) {
      if ((e = at(*re, p)) >= 0) {
        emit(T_DIR, p, e);
        pop();
        return true;
      }
    }
    if (invisible()) return true;
    // Without an opening bracket or pipe this is false, so "graph A" on one line ends as INVALID.
    return opener(c);
  }

  // Runs one rule of the current state. False means that nothing fits at p, which ends the scan.
  bool step(int c) {
    switch (state) {
      case S_INITIAL:
        return initial(c);
      case S_string:
        if (c == '"') {
          // A quote and backtick inside a string open a markdown string on top of it instead of
          // closing it.
          if (code(p + 1) == '`') {
            push(S_md_string);
            p += 2;
          } else {
            pop();
            p += 1;
          }
          return true;
        }
        emit(T_STR, p, until(p, "\""));
        return true;
      case S_md_string:
        if (c == '`') {
          // Inside a markdown string a backtick is accepted only as part of the closing pair.
          if (code(p + 1) != '"') return false;
          pop();
          p += 2;
          return true;
        }
        if (c == '"') {
          quote();
          return true;
        }
        emit(T_MD_STR, p, until(p, "`\""));
        return true;
      case S_acc_title:
      case S_acc_descr:
        // Takes the rest of the line and leaves the line feed. An empty value still gives a token,
        // and the pop counts as progress.
        emit(state == S_acc_title ? T_ACC_TITLE_VALUE : T_ACC_DESCR_VALUE, p, until(p, "\n"));
        pop();
        return true;
      case S_acc_descr_multiline:
        if (c == '}') {
          pop();
          p += 1;
          return true;
        }
        emit(T_ACC_DESCR_MULTILINE_VALUE, p, until(p, "}"));
        return true;
      case S_dir:
        return dir(c);
      case S_text:
        return text(c);
      case S_ellipseText:
        return ellipseText(c);
      case S_trapText:
        return trapText(c);
      case S_edgeText:
        return edgeText(c, RE_LINK, '-', -1);
      case S_thickEdgeText:
        return edgeText(c, RE_THICK_LINK, '=', -1);
      case S_dottedEdgeText:
        return edgeText(c, RE_DOTTED_LINK, '.', '-');
      case S_click: {
        if (c == '"') {
          quote();
          return true;
        }
        // The space after the target ends this state and makes no token.
        if (isSpaceCode(c)) {
          pop();
          p += size(p);
          return true;
        }
        int q = p;
        while (q < n && !isSpaceCode(code(q))) q += size(q);
        emit(T_CLICK, p, std::min(q, n));
        return true;
      }
      case S_callbackname:
        if (c == '(') {
          // Popped before the arguments are pushed, so their closing parenthesis returns to the
          // state before "call". Empty parentheses make no CALLBACKARGS token.
          pop();
          int e = at(RE_EMPTY_CALL, p);
          if (e >= 0) {
            p = e;
          } else {
            push(S_callbackargs);
            p += 1;
          }
          return true;
        }
        emit(T_CALLBACKNAME, p, until(p, "("));
        return true;
      case S_callbackargs:
        if (c == ')') {
          pop();
          p += 1;
          return true;
        }
        emit(T_CALLBACKARGS, p, until(p, ")"));
        return true;
      case S_shapeData:
        if (c == '"') {
          // Quotes are kept as tokens, and a '}' between them does not close the braces, because
          // the string has its own state.
          push(S_shapeDataStr);
          emit(T_SHAPE_DATA, p, p + 1);
          return true;
        }
        if (c == '}') {
          pop();
          p += 1;
          return true;
        }
        if (c == '^') return false;
        emit(T_SHAPE_DATA, p, until(p, "\"^}"));
        return true;
      case S_shapeDataStr: {
        if (c == '"') {
          pop();
          emit(T_SHAPE_DATA, p, p + 1);
          return true;
        }
        int e = until(p, "\"");
        // Folds line breaks into markup: "a", a line feed and an indented "b" become "a<br/>b".
        // The token is then longer or shorter than its source, so p is set from the source's own
        // end.
        emitText(T_SHAPE_DATA, RE_BR.ReplaceAllLiteralString(src.substr(p, e - p), "<br/>"), p);
        p = e;
        return true;
      }
      default:
        return false;
    }
  }

  void run() {
    // A guess of one token per three bytes, to save the lists from growing often.
    size_t room = src.size() / 3 + 8;
    t.types.reserve(room);
    t.texts.reserve(room);
    t.starts.reserve(room);
    dirNext = indexFrom(src, "direction", 0);
    atNext = indexFrom(src, "@", 0);
    while (p < n) {
      int before = p, was = state;
      size_t depth = stack.size();
      // A step must move p, change the state or change the stack depth; one that does none of
      // these would repeat for ever. The INVALID token carries the offset where the scan stopped,
      // and no end mark follows.
      if (!step(code(p)) || (p == before && state == was && stack.size() == depth)) {
        emitText(T_INVALID, "", p);
        return;
      }
    }
    // The source ended inside some state. Those listed add a last empty token of their kind at
    // offset n; in the others, such as an open string or shape, the end mark stands alone.
    int closing = -1;
    switch (state) {
      case S_INITIAL:
        closing = T_EOF;
        break;
      case S_acc_title:
        closing = T_ACC_TITLE_VALUE;
        break;
      case S_acc_descr:
        closing = T_ACC_DESCR_VALUE;
        break;
      case S_acc_descr_multiline:
        closing = T_ACC_DESCR_MULTILINE_VALUE;
        break;
      case S_click:
        closing = T_CLICK;
        break;
      case S_callbackname:
        closing = T_CALLBACKNAME;
        break;
      case S_callbackargs:
        closing = T_CALLBACKARGS;
        break;
      default:
        break;
    }
    if (closing >= 0) emitText(closing, "", n);
    emitText(T_END_MARK, "", n);
  }
};

}  // namespace

// Like find, but with int offsets and -1 for no match. A negative start counts as 0, and one past
// the end finds nothing.
int indexFrom(std::string_view s, std::string_view sub, int from) {
  if (from < 0) from = 0;
  if (from > static_cast<int>(s.size())) return -1;
  size_t k = s.find(sub, static_cast<size_t>(from));
  return k == std::string_view::npos ? -1 : static_cast<int>(k);
}

int dashLink(std::string_view src, int p) {
  // Only where the lexer tries it: the first code past spaces and one head is a dash.
  int j = skipSpaces(src, p);
  if (arrowHead(util::CodeAt(src, j))) j++;
  if (util::CodeAt(src, j) != '-') return -1;
  return plainDashLink(src, p);
}

// The pattern that ends a dash label in edgeText, while dashLink is the hand-written route taken
// where a link begins.
int dashLinkPattern(std::string_view src, int p) { return RE_LINK.MatchEndAt(src, static_cast<size_t>(p)); }

Tokens tokenize(std::string_view src) {
  Lexer l;
  l.src = src;
  // Offsets are int throughout, so the source's length must fit in one.
  l.n = static_cast<int>(src.size());
  l.run();
  return std::move(l.t);
}

}  // namespace quilan::diagrams::flowchart

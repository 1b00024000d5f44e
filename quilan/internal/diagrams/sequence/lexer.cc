/*
 * Splits sequence diagram source into tokens, stored as parallel lists of type, text and start
 * offset. A loop in run picks a scanner by the current state, and the scanners push and pop states
 * as a keyword opens a clause and the clause ends. Token texts are views of the source, so the
 * source has to outlive them. The list ends with T_END, except after a declaration that breaks
 * off, where T_FAIL is last.
 */
#include <array>
#include <string>

#include "base/utf8.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::sequence {

// Indexed by token type, so the order must follow the T_ constants exactly; a name added in the
// wrong place shifts all those after it.
const char* const TOKEN_NAMES[T_COUNT] = {
    "$end", "INVALID", "INVALID", "NEWLINE", "SD", "create", "box", "restOfLine", "end", "autonumber", "NUM", "off",
    "activate", "deactivate", "title", "legacy_title", "acc_title", "acc_title_value", "acc_descr",
    "acc_descr_value", "acc_descr_multiline_value", "loop", "rect", "opt", "alt", "par", "par_over", "critical",
    "break", "option", "and", "else", "participant", "AS", "participant_actor", "destroy", "note", "over", "links",
    "link", "properties", "details", ",", "left_of", "right_of", "+", "-", "()", "ACTOR", "CONFIG_START",
    "CONFIG_CONTENT", "CONFIG_END", "TXT", "SOLID_OPEN_ARROW", "DOTTED_OPEN_ARROW", "SOLID_ARROW",
    "BIDIRECTIONAL_SOLID_ARROW", "DOTTED_ARROW", "BIDIRECTIONAL_DOTTED_ARROW", "SOLID_CROSS", "DOTTED_CROSS",
    "SOLID_POINT", "DOTTED_POINT", "SOLID_ARROW_TOP", "SOLID_ARROW_BOTTOM", "STICK_ARROW_TOP", "STICK_ARROW_BOTTOM",
    "SOLID_ARROW_TOP_DOTTED", "SOLID_ARROW_BOTTOM_DOTTED", "STICK_ARROW_TOP_DOTTED", "STICK_ARROW_BOTTOM_DOTTED",
    "SOLID_ARROW_TOP_REVERSE", "SOLID_ARROW_BOTTOM_REVERSE", "STICK_ARROW_TOP_REVERSE", "STICK_ARROW_BOTTOM_REVERSE",
    "SOLID_ARROW_TOP_REVERSE_DOTTED", "SOLID_ARROW_BOTTOM_REVERSE_DOTTED", "STICK_ARROW_TOP_REVERSE_DOTTED",
    "STICK_ARROW_BOTTOM_REVERSE_DOTTED"};

// Gives -1 when nothing is found or from lies past the end; a negative from searches from the
// start.
int64_t indexFrom(std::string_view s, std::string_view sub, int64_t from) {
  if (from < 0) from = 0;
  if (from > static_cast<int64_t>(s.size())) return -1;
  size_t p = s.find(sub, static_cast<size_t>(from));
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

namespace {

using Off = int64_t;

bool asciiSpace(int c) { return (c >= 9 && c <= 13) || c == 32; }

// One bit per scanning rule, telling which ASCII characters may continue that kind of text: 1 and
// 2 for names, 4 and 8 for declared ids without and with spaces, 16 for text up to the end of a
// statement, 32 for what may follow a menu word. For example, "-" is allowed only by 4, 8 and 16,
// so its entry is 28.
const std::array<uint8_t, 128> CLASS = [] {
  std::array<uint8_t, 128> t{};
  auto in = [](int c, std::string_view set) { return set.find(static_cast<char>(c)) != std::string_view::npos; };
  for (int c = 0; c < 128; c++) {
    uint8_t b = 0;
    if (!in(c, "/\\+()<->:\n,;")) b |= 1;
    if (!in(c, "+<->:\n,;")) b |= 2;
    if (!in(c, "<>:\n,;@") && !asciiSpace(c)) b |= 4;
    if (!in(c, "<>:\n,;@")) b |= 8;
    if (!in(c, "#\n;")) b |= 16;
    if (!in(c, "/\\+()<>:\n,;-") && !asciiSpace(c)) b |= 32;
    t[static_cast<size_t>(c)] = b;
  }
  return t;
}();

// Holds the position p, the state and the output of one run. Offsets are signed so that -1 can
// stand for "not found" and for "not known yet".
struct Lexer {
  std::string_view src;
  Off n = 0;
  Off p = 0;
  // 0 is ordinary statements, 1 a declared id, 2 the place of an alias, 3 the rest of a line, 4
  // metadata in braces, 5 and 6 the one-line accessibility title and description, and 7 the
  // description in braces. The table at the end of run is indexed by the same numbers.
  int state = 0;
  std::vector<int> stack;
  Off nextNl = -1;
  Tokens out;

  // Reading outside the source gives -1, which equals no character, so the scanners can look
  // several bytes ahead without checking bounds.
  int byte(Off q) const { return q >= 0 && q < n ? static_cast<unsigned char>(src[static_cast<size_t>(q)]) : -1; }

  // The code point at q; a broken sequence reads as U+FFFD, which is no white space.
  int32_t code(Off q) const {
    int b = byte(q);
    if (b < 0x80) return b;
    return static_cast<int32_t>(base::utf8::Decode(src.substr(static_cast<size_t>(q))).rune);
  }
  int size(Off q) const {
    if (byte(q) < 0x80) return 1;
    return static_cast<int>(base::utf8::Decode(src.substr(static_cast<size_t>(q))).size);
  }
  bool space(Off q) const {
    int32_t c = code(q);
    return c >= 0 && js::IsSpace(static_cast<char32_t>(c));
  }
  bool has(Off q, int cls) const {
    int32_t c = code(q);
    if (c < 0) return false;
    if (c < 0x80) return (CLASS[static_cast<size_t>(c)] & cls) != 0;
    // Characters outside ASCII may continue any kind of text, except that the two rules without
    // spaces also refuse Unicode white space.
    if (cls == 4 || cls == 32) return !js::IsSpace(static_cast<char32_t>(c));
    return true;
  }
  // The word must be given in lower case: its letters match either case, and its other characters,
  // such as the space in "left of", must match exactly.
  bool ci(Off q, std::string_view word) const {
    if (q < 0 || q + static_cast<Off>(word.size()) > n) return false;
    for (size_t k = 0; k < word.size(); k++) {
      char c = src[static_cast<size_t>(q) + k], w = word[k];
      if (w >= 'a' && w <= 'z') {
        if (c != w && c != w - 32) return false;
      } else if (c != w) {
        return false;
      }
    }
    return true;
  }
  static bool wordChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // The next byte must not continue the word, so "end" does not match in "ending". An underscore
  // counts as part of a word, which keeps "par" from matching "par_over" whichever is tried first.
  bool word(std::string_view lit) const { return ci(p, lit) && !wordChar(byte(p + static_cast<Off>(lit.size()))); }
  // Remembers the last newline found, or the end if there is none, and reuses it while it still
  // lies ahead. This relies on queries that never move backwards, and it saves rescanning a long
  // line for every token.
  Off eol(Off q) {
    if (nextNl >= q) return nextNl;
    int64_t f = indexFrom(src, "\n", q);
    nextNl = f < 0 ? n : f;
    return nextNl;
  }
  // Crosses line breaks, unlike skipSameLine, which stops at a newline and reports whether it
  // moved.
  Off skipWs(Off q) const {
    while (q < n && space(q)) q += size(q);
    return q;
  }
  bool skipSameLine() {
    Off q = p;
    while (q < n && byte(q) != '\n' && space(q)) q += size(q);
    bool moved = q != p;
    p = q;
    return moved;
  }
  // Stops at a newline, ";" or "#", so text on a line ends where a comment or the next statement
  // begins.
  Off lineRun(Off q) const {
    while (q < n && has(q, 16)) q += size(q);
    return q;
  }
  std::string_view slice(Off s, Off e) const {
    return src.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
  }
  // Appends to all three lists together so that they stay in step, then moves p to e. The text may
  // be trimmed, but the start recorded is that of the untrimmed range.
  void emitText(int typ, Off s, Off e, std::string_view text) {
    out.types.push_back(typ);
    out.texts.push_back(text);
    out.starts.push_back(s);
    p = e;
  }
  void emit(int typ, Off s, Off e) { emitText(typ, s, e, slice(s, e)); }
  void push(int s) {
    stack.push_back(state);
    state = s;
  }
  void pop() {
    if (stack.empty()) return;
    state = stack.back();
    stack.pop_back();
  }
  void begin(int typ, Off length, int next) {
    emit(typ, p, p + length);
    push(next);
  }

  // Tells name where an arrow cuts it off. A plain "->" is not listed, because name stops there
  // anyway: no name may go on with ">" after its dashes.
  bool arrowAt(Off q) const {
    int c = byte(q), d = byte(q + 1), e = byte(q + 2);
    if (c == '(' && d == ')') return true;
    if (c == '-' && (d == 'x' || d == 'X' || d == ')' || d == '\\' || d == '/' || d == '-')) return true;
    if (c == '-' && d == '|' && (e == '\\' || e == '/')) return true;
    return (c == '/' || c == '\\') && (d == '|' || d == c) && e == '-';
  }

  bool number() {
    Off c = p;
    while (c < n && byte(c) >= '0' && byte(c) <= '9') c++;
    if (byte(c) == '.' && byte(c + 1) >= '0' && byte(c + 1) <= '9') {
      Off r = c + 2;
      if (byte(r) >= '0' && byte(r) <= '9') r++;
      // A number counts only before a space or newline and with at most two decimals; otherwise
      // nothing is consumed and normal reads it as a name, as with "1st" or "3.125".
      if (byte(r) == ' ' || byte(r) == '\n') {
        emit(T_NUM, p, r);
        return true;
      }
      return false;
    }
    if (c > p && (byte(c) == ' ' || byte(c) == '\n')) {
      emit(T_NUM, p, c);
      return true;
    }
    return false;
  }

  // A negative next keeps the current state; otherwise the state is pushed for the text that
  // follows the keyword.
  bool keyword(std::string_view w, int typ, int next) {
    if (!word(w)) return false;
    emit(typ, p, p + static_cast<Off>(w.size()));
    if (next >= 0) push(next);
    return true;
  }

  bool menuWord(std::string_view w, int typ) {
    if (!ci(p, w)) return false;
    Off q = p + static_cast<Off>(w.size());
    // Needs a blank and then the start of a name, so in "link->>B" the word is still a
    // participant's name. The blanks are left for the next step.
    if (byte(q) != ' ' && byte(q) != '\t') return false;
    while (byte(q) == ' ' || byte(q) == '\t') q++;
    if (q >= n || !has(q, 32)) return false;
    emit(typ, p, p + static_cast<Off>(w.size()));
    return true;
  }

  bool title() {
    if (!ci(p, "title")) return false;
    Off q = p + 5;
    bool legacy = byte(q) == ':';
    if (legacy) q++;
    Off r = q;
    while (r < n && byte(r) != '\n' && space(r)) r += size(r);
    // A title with nothing after it on its line is skipped without any token.
    if (r >= n || byte(r) == '\n') {
      p = r;
      return true;
    }
    if (!space(q) || byte(q) == '\r') return false;
    q += size(q);
    if (q >= n || !has(q, 16)) return false;
    // The token's text covers the keyword as well, as in "title Hello", not just the words after
    // it.
    emit(legacy ? T_legacy_title : T_title, p, lineRun(q));
    return true;
  }

  bool accessibility() {
    bool descr = ci(p, "accdescr");
    if (!descr && !ci(p, "acctitle")) return false;
    Off q = skipWs(p + 8);
    if (byte(q) == ':') {
      emit(descr ? T_acc_descr : T_acc_title, p, skipWs(q + 1));
      push(descr ? 6 : 5);
      return true;
    }
    if (descr && byte(q) == '{') {
      // The form in braces emits no token for the keyword; only its content appears, as a
      // multiline value from state 7.
      p = skipWs(q + 1);
      push(7);
      return true;
    }
    return false;
  }

  bool keywords() {
    // Setting bit 0x20 folds a letter to lower case; normal calls this only on letters. Each list
    // stops at the first keyword that matches.
    switch (byte(p) | 0x20) {
      case 'a':
        return keyword("actor", T_participant_actor, 1) || keyword("alt", T_alt, 3) || keyword("and", T_and, 3) ||
               keyword("activate", T_activate, 1) || accessibility() || keyword("autonumber", T_autonumber, -1);
      case 'b':
        return keyword("box", T_box, 3) || keyword("break", T_break, 3);
      case 'c':
        return keyword("create", T_create, -1) || keyword("critical", T_critical, 3);
      case 'd':
        return keyword("destroy", T_destroy, 1) || menuWord("details", T_details) ||
               keyword("deactivate", T_deactivate, 1);
      case 'e':
        return keyword("else", T_else, 3) || keyword("end", T_end, -1);
      case 'l':
        return keyword("loop", T_loop, 3) || keyword("left of", T_left_of, -1) || menuWord("links", T_links) ||
               menuWord("link", T_link);
      case 'n':
        return keyword("note", T_note, -1);
      case 'o':
        return keyword("opt", T_opt, 3) || keyword("option", T_option, 3) || keyword("over", T_over, -1) ||
               keyword("off", T_off, -1);
      case 'p':
        return keyword("participant", T_participant, 1) || keyword("par", T_par, 3) ||
               keyword("par_over", T_par_over, 3) || menuWord("properties", T_properties);
      case 'r':
        return keyword("rect", T_rect, 3) || keyword("right of", T_right_of, -1);
      case 's':
        return keyword("sequencediagram", T_SD, -1);
      case 't':
        return title();
      default:
        return false;
    }
  }

  void name() {
    Off b = p + size(p);
    while (b < n && has(b, 1)) b += size(b);
    // Dashes belong to a name when neither an arrow nor a forbidden character follows them. In
    // "a-b->>c" the first dash is followed by "b" and is kept, the second by ">" and ends the
    // name, which gives "a-b".
    while (b < n && !arrowAt(b)) {
      Off d = b;
      while (byte(d) == '-') d++;
      if (d >= n || !has(d, 2)) break;
      b = d + size(d);
      while (b < n && has(b, 2)) b += size(b);
    }
    emitText(T_ACTOR, p, b, js::Trim(slice(p, b)));
  }

  // Every branch emits a token, and a dash that begins no arrow becomes T_MINUS, so the caller
  // always moves on.
  void forwardArrow() {
    int d = byte(p + 1), e = byte(p + 2), f = byte(p + 3);
    auto take = [&](int typ, Off len) { emit(typ, p, p + len); };
    if (d == '>') return e == '>' ? take(T_SOLID_ARROW, 3) : take(T_SOLID_OPEN_ARROW, 2);
    if (d == 'x' || d == 'X') return take(T_SOLID_CROSS, 2);
    if (d == ')') return take(T_SOLID_POINT, 2);
    if (d == '|' && e == '\\') return take(T_SOLID_ARROW_TOP, 3);
    if (d == '|' && e == '/') return take(T_SOLID_ARROW_BOTTOM, 3);
    if (d == '\\' && e == '\\') return take(T_STICK_ARROW_TOP, 3);
    if (d == '/' && e == '/') return take(T_STICK_ARROW_BOTTOM, 3);
    if (d == '-') {
      if (e == '>') return f == '>' ? take(T_DOTTED_ARROW, 4) : take(T_DOTTED_OPEN_ARROW, 3);
      if (e == 'x' || e == 'X') return take(T_DOTTED_CROSS, 3);
      if (e == ')') return take(T_DOTTED_POINT, 3);
      if (e == '|' && f == '\\') return take(T_SOLID_ARROW_TOP_DOTTED, 4);
      if (e == '|' && f == '/') return take(T_SOLID_ARROW_BOTTOM_DOTTED, 4);
      if (e == '\\' && f == '\\') return take(T_STICK_ARROW_TOP_DOTTED, 4);
      if (e == '/' && f == '/') return take(T_STICK_ARROW_BOTTOM_DOTTED, 4);
    }
    take(T_MINUS, 1);
  }

  bool reverseArrow() {
    int c = byte(p), d = byte(p + 1);
    if (!(d == '|' || d == c) || byte(p + 2) != '-') return false;
    bool dotted = byte(p + 3) == '-';
    int typ = c == '/' ? (d == '|' ? T_SOLID_ARROW_TOP_REVERSE : T_STICK_ARROW_TOP_REVERSE)
                       : (d == '|' ? T_SOLID_ARROW_BOTTOM_REVERSE : T_STICK_ARROW_BOTTOM_REVERSE);
    // Adds a fixed distance, so the four dotted reverse types must stand in the same order as the
    // four solid ones.
    if (dotted) typ += T_SOLID_ARROW_TOP_REVERSE_DOTTED - T_SOLID_ARROW_TOP_REVERSE;
    emit(typ, p, p + (dotted ? 4 : 3));
    return true;
  }

  void normal() {
    int c = byte(p);
    if (c == '\n') {
      Off e = p;
      while (byte(e) == '\n') e++;
      return emit(T_NEWLINE, p, e);
    }
    if (space(p)) {
      p = skipWs(p);
      return;
    }
    // Tested before names, since a name could also begin with these characters. The newline is
    // left in place to end the statement.
    if (c == '#' || (c == '%' && byte(p + 1) != '{')) {
      p = eol(p);
      return;
    }
    if (((c >= '0' && c <= '9') || c == '.') && number()) return;
    // Numbers and keywords have to be tried before has(p, 1), which would accept their first
    // character as the start of a name.
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && keywords()) return;
    if (c == ',') return emit(T_COMMA, p, p + 1);
    if (c == ';') return emit(T_NEWLINE, p, p + 1);
    if (has(p, 1)) return name();
    if (c == '-') return forwardArrow();
    if (c == '<') {
      if (slice(p, std::min(n, p + 5)) == "<<->>") return emit(T_BIDIRECTIONAL_SOLID_ARROW, p, p + 5);
      if (slice(p, std::min(n, p + 6)) == "<<-->>") return emit(T_BIDIRECTIONAL_DOTTED_ARROW, p, p + 6);
    }
    if ((c == '/' || c == '\\') && reverseArrow()) return;
    if (c == ':') return emit(T_TXT, p, lineRun(p + 1));
    if (c == '+') return emit(T_PLUS, p, p + 1);
    if (c == '(' && byte(p + 1) == ')') return emit(T_PARENS, p, p + 2);
    // Consumes one whole code point, so even input that fits nothing moves the scan forward.
    emit(T_INVALID, p, p + size(p));
  }

  // False on the one failure: a declaration keyword with nothing after it on its line.
  bool participantId() {
    // Each call takes one step and run calls again while state 1 lasts, so blanks, comments and
    // metadata are handled one after another.
    if (skipSameLine()) return true;
    if (byte(p) == '#') {
      p = eol(p);
      return true;
    }
    if (byte(p) == '@' && byte(p + 1) == '{') {
      begin(T_CONFIG_START, 2, 4);
      return true;
    }
    Off i = p;
    while (i < n && has(i, 4)) i += size(i);
    if (i > p) {
      Off w = skipWs(i);
      // State 1 is kept here, so the next call finds the "@{" and opens the metadata.
      if (byte(w) == '@' && byte(w + 1) == '{') {
        emit(T_ACTOR, p, i);
        return true;
      }
      if (w > i && ci(w, "as") && space(w + 2)) {
        emit(T_ACTOR, p, i);
        push(2);
        return true;
      }
    }
    Off h = i;
    while (h < n && has(h, 8)) h += size(h);
    if (h > p) {
      Off e = -1;
      if (h >= n || byte(h) == '\n' || byte(h) == ';') {
        e = h;
      } else {
        // The text stopped at a character an id cannot contain, so it counts only if a "#" came
        // earlier and the rest is a comment: "A #x, y" declares A.
        for (Off q = h - 1; q > p; q--) {
          if (byte(q) == '#') {
            e = q;
            break;
          }
        }
      }
      if (e > p) {
        emitText(T_ACTOR, p, e, js::Trim(slice(p, e)));
        pop();
        return true;
      }
    }
    if (byte(h) == '<') {
      emit(T_INVALID, p, eol(p));
      pop();
      return true;
    }
    if (byte(p) == '\n') return false;
    Off e = eol(p);
    emitText(T_INVALID, p, e, js::Trim(slice(p, e)));
    pop();
    return true;
  }

  void alias() {
    if (skipSameLine()) return;
    if (byte(p) == '#') {
      p = eol(p);
      return;
    }
    // Leaves both the alias and the id state, so the label scanned in state 3 returns straight to
    // where the declaration began.
    pop();
    pop();
    if (word("as")) return begin(T_AS, 2, 3);
    // The "as" was found across a line break and is not on this line, so an empty newline token
    // ends the declaration.
    emit(T_NEWLINE, p, p);
  }

  void restOfLine() {
    if (skipSameLine()) return;
    if (byte(p) == '#') {
      p = eol(p);
      return;
    }
    // Emitted even when empty, so a keyword such as "loop" with nothing after it still has a text
    // token behind it.
    emit(T_restOfLine, p, lineRun(p));
    pop();
  }

  void metadata() {
    if (byte(p) == '}') {
      Off w = skipWs(p + 1);
      bool aliased = w > p + 1 && ci(w, "as") && space(w + 2);
      emit(T_CONFIG_END, p, p + 1);
      pop();
      // With an alias, state 1 stays on the stack for the two pops in alias; without one, the
      // second pop here leaves it.
      if (aliased) {
        push(2);
      } else {
        pop();
      }
      return;
    }
    // The first closing brace ends the content, even one inside quotes; if there is none, the
    // content runs to the end of the source.
    int64_t e = indexFrom(src, "}", p);
    emit(T_CONFIG_CONTENT, p, e < 0 ? n : e);
  }

  Tokens run() {
    n = static_cast<Off>(src.size());
    while (p < n) {
      switch (state) {
        case 0:
          normal();
          break;
        case 1:
          if (!participantId()) {
            emitText(T_FAIL, p, p, {});
            return std::move(out);
          }
          break;
        case 2:
          alias();
          break;
        case 3:
          restOfLine();
          break;
        case 4:
          metadata();
          break;
        case 5:
        case 6:
          emit(state == 5 ? T_acc_title_value : T_acc_descr_value, p, eol(p));
          pop();
          break;
        default:
          if (byte(p) == '}') {
            p++;
            pop();
          } else {
            int64_t e = indexFrom(src, "}", p);
            emit(T_acc_descr_multiline_value, p, e < 0 ? n : e);
          }
      }
    }
    // Source that ends inside a clause gets the empty token its state still owes, with -1 where
    // there is none. In state 0 this is a newline, so the last statement is closed even without a
    // line break.
    static constexpr int closing[] = {T_NEWLINE, -1, T_NEWLINE, T_restOfLine, -1, T_acc_title_value, T_acc_descr_value,
                                      T_acc_descr_multiline_value};
    if (closing[state] >= 0) emitText(closing[state], n, n, {});
    emitText(T_END, n, n, {});
    return std::move(out);
  }
};

}  // namespace

// Each call builds a fresh Lexer, so no state carries over from one source to the next.
Tokens tokenize(std::string_view src) {
  Lexer l;
  l.src = src;
  return l.run();
}

}  // namespace quilan::diagrams::sequence

/*
 * Turns Gantt source into calls on a GanttDb in two passes. tokenize runs the lexer over the whole
 * text and fills three parallel lists: type, text and start offset. parseGantt then walks these
 * with a cursor, demands 'gantt' first, and handles one statement per turn, calling the matching
 * setter at once. Keyword tokens carry their value in the same text, so the parser cuts the
 * keyword off by length. The lexer never raises: input it can't place becomes a token that the
 * parser rejects.
 */
#include "quilan/internal/diagrams/gantt/parser.h"

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::gantt {

// Indexed by TokenType, so the order must match the enum exactly. The names appear in error
// messages.
const char* const TOKEN_NAMES[39] = {
    "$end", "INVALID", "open_directive", "acc_title", "acc_title_value", "acc_descr", "acc_descr_value",
    "acc_descr_multiline_value", "NL", "href", "callbackname", "callbackargs", "click", "gantt", "dateFormat",
    "inclusiveEndDates", "topAxis", "axisFormat", "tickInterval", "includes", "excludes", "todayMarker",
    "weekday_monday", "weekday_tuesday", "weekday_wednesday", "weekday_thursday", "weekday_friday",
    "weekday_saturday", "weekday_sunday", "weekend_friday", "weekend_saturday", "date", "title",
    "accDescription", "section", "taskTxt", "taskData", ":", "EOF",
};

namespace {

// Needs at least one white-space character after the newline, so "a\n  b" becomes "a\nb" while a
// lone newline stays.
const lazyre::Regexp reNewlineSpace(
    "\\n[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]+");

// In the order of the T_weekday_ values; the lexer adds the index to T_weekday_monday and the
// parser subtracts it again.
const char* const DAYS[7] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// letter and word must be lower case: letter is compared with the lowered first character, and
// word() accepts both cases only for lower-case letters.
struct keywordRule {
  char letter;
  const char* word;
  int kind;  // 0 bare; 1 value to "\n", ";" or "#"; 2 to "\n" or ";"; 3 to "\n"; 4 as 3, no line break after the word
  int typ;
};

constexpr keywordRule KEYWORDS[] = {
    {'a', "axisformat", 1, T_axisFormat},   {'a', "accdescription", 1, T_accDescription},
    {'d', "dateformat", 1, T_dateFormat},   {'e', "excludes", 1, T_excludes},
    {'g', "gantt", 0, T_gantt},             {'i', "inclusiveenddates", 0, T_inclusiveEndDates},
    {'i', "includes", 1, T_includes},       {'s', "section", 3, T_section},
    {'t', "topaxis", 0, T_topAxis},         {'t', "tickinterval", 1, T_tickInterval},
    {'t', "todaymarker", 2, T_todayMarker}, {'t', "title", 4, T_title},
};

// Types that may begin a statement. As statements need no separator, the same set decides what may
// follow a finished one. T_gantt, T_date and T_accDescription are left out, so they raise an error
// there. Keep LINE_START, the wording for the message, in step.
bool startsLine(int t) {
  switch (t) {
    case T_acc_title: case T_acc_descr: case T_acc_descr_multiline_value: case T_NL: case T_click:
    case T_dateFormat: case T_inclusiveEndDates: case T_topAxis: case T_axisFormat: case T_tickInterval:
    case T_includes: case T_excludes: case T_todayMarker: case T_weekday_monday: case T_weekday_tuesday:
    case T_weekday_wednesday: case T_weekday_thursday: case T_weekday_friday: case T_weekday_saturday:
    case T_weekday_sunday: case T_weekend_friday: case T_weekend_saturday: case T_title: case T_section:
    case T_taskTxt: case T_EOF:
      return true;
    default:
      return false;
  }
}

constexpr const char* LINE_START =
    "'EOF', 'SPACE', 'NL', 'weekday_monday', 'weekday_tuesday', 'weekday_wednesday', 'weekday_thursday', "
    "'weekday_friday', 'weekday_saturday', 'weekday_sunday', 'weekend_friday', 'weekend_saturday', 'dateFormat', "
    "'inclusiveEndDates', 'topAxis', 'axisFormat', 'tickInterval', 'excludes', 'includes', 'todayMarker', 'title', "
    "'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'section', 'taskTxt', 'click'";

// Token texts are views into src, so the source must outlive the tokens.
struct lexer {
  std::string_view src;
  size_t n;
  Tokens toks;
  // 0 normal text; 1 after accTitle and its colon; 2 after accDescr and its colon; 3 inside
  // accDescr braces; 4 inside href quotes; 5 at a callback name; 6 inside callback arguments; 7 at
  // the ids after click.
  int state = 0;
  size_t p = 0;

  void emit(int typ, size_t from, size_t to) {
    toks.types.push_back(typ);
    toks.texts.push_back(src.substr(from, to - from));
    toks.starts.push_back(from);
    p = to;
  }
  // At least 1, so that loops stepping by it move on even over bytes that do not decode.
  size_t sizeAt(size_t q) const { return q >= n ? 1 : std::max<size_t>(1, base::utf8::Decode(src.substr(q)).size); }
  bool isWs(size_t q) const {
    if (q >= n) return false;
    auto d = base::utf8::Decode(src.substr(q));
    return d.valid && js::IsSpace(d.rune);
  }
  size_t until(char ch, size_t from) const {
    size_t q = src.find(ch, std::min(from, n));
    return q == std::string_view::npos ? n : q;
  }
  size_t skipWs(size_t q) const {
    while (isWs(q)) q += sizeAt(q);
    return q;
  }
  // One white-space character: the offset after it, or npos.
  size_t space(size_t q) const { return isWs(q) ? q + sizeAt(q) : std::string_view::npos; }
  bool boundary(size_t q) const { return q >= n || !util::IsWord(static_cast<unsigned char>(src[q])); }
  // The offset after word when it stands at q, letters in either case.
  size_t word(size_t q, std::string_view w) const {
    if (q + w.size() > n) return std::string_view::npos;
    for (size_t k = 0; k < w.size(); k++) {
      char c = src[q + k], want = w[k];
      bool ok = want >= 'a' && want <= 'z' ? (c == want || c == want - 'a' + 'A') : c == want;
      if (!ok) return std::string_view::npos;
    }
    return q + w.size();
  }
  // word, optional white space, mark, optional white space.
  size_t accAt(std::string_view w, char mark) const {
    // The white space skipped on both sides of the mark may include newlines, so a value may begin
    // on a later line.
    size_t q = word(p, w);
    if (q == std::string_view::npos) return q;
    q = skipWs(q);
    if (q >= n || src[q] != mark) return std::string_view::npos;
    return skipWs(q + 1);
  }
  // word followed by at least one white-space character: the offset after all of it.
  size_t spaced(std::string_view w) const {
    size_t q = word(p, w);
    if (q == std::string_view::npos || !isWs(q)) return std::string_view::npos;
    return skipWs(q);
  }
  // Emits keyword and value as one token, or leaves p alone and returns false. For "dateFormat
  // YYYY-MM-DD # note" the word ends at 10, the blank at 11, and the value stops at the "#" at 22;
  // the rest is then lexed as task text.
  bool atRule(const keywordRule& r) {
    size_t q = word(p, r.word);
    if (q == std::string_view::npos) return false;
    if (r.kind == 0) {
      if (!boundary(q)) return false;
      emit(r.typ, p, q);
      return true;
    }
    if (r.kind == 4 && q < n && (src[q] == '\r' || src[q] == '\n')) return false;
    // Takes exactly one white-space character, which may be a newline except for kind 4:
    // "dateFormat\nYYYY" has the value YYYY.
    q = space(q);
    if (q == std::string_view::npos) return false;
    size_t e = q;
    while (e < n && src[e] != '\n' && !(r.kind <= 2 && src[e] == ';') && !(r.kind == 1 && src[e] == '#')) e++;
    if (e == q) return false;
    emit(r.typ, p, e);
    return true;
  }
  bool rules(char letter) {
    for (const keywordRule& r : KEYWORDS)
      if (r.letter == letter && atRule(r)) return true;
    return false;
  }
  bool bareTitle() {
    // A title with nothing but blanks up to the line end is dropped without a token. It has to be
    // tried before the rules, which would refuse the empty value and let the word become task
    // text.
    size_t q = word(p, "title");
    if (q == std::string_view::npos) return false;
    while (q < n && src[q] != '\r' && src[q] != '\n' && isWs(q)) q += sizeAt(q);
    if (q < n && src[q] != '\r' && src[q] != '\n') return false;
    p = q;
    return true;
  }
  bool keyword() {
    char c = src[p];
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    size_t q;
    switch (lower) {
      case 'a':
        if ((q = accAt("acctitle", ':')) != std::string_view::npos) {
          emit(T_acc_title, p, q);
          state = 1;
          return true;
        }
        if ((q = accAt("accdescr", ':')) != std::string_view::npos) {
          emit(T_acc_descr, p, q);
          state = 2;
          return true;
        }
        if ((q = accAt("accdescr", '{')) != std::string_view::npos) {
          p = q;
          state = 3;
          return true;
        }
        return rules('a');
      case 'c':
        if ((q = spaced("call")) != std::string_view::npos) {
          p = q;
          state = 5;
          return true;
        }
        if ((q = spaced("click")) != std::string_view::npos) {
          p = q;
          state = 7;
          return true;
        }
        return false;
      case 'h':
        if ((q = spaced("href")) != std::string_view::npos && q < n && src[q] == '"') {
          p = q + 1;
          state = 4;
          return true;
        }
        return false;
      case 't':
        if (bareTitle()) return true;
        return rules('t');
      case 'w':
        // The day must end at a word boundary. With any other word after weekday no token is
        // emitted here, and the line goes on to be read as task text.
        if ((q = spaced("weekday")) != std::string_view::npos) {
          for (int d = 0; d < 7; d++) {
            size_t e = word(q, DAYS[d]);
            if (e != std::string_view::npos && boundary(e)) {
              emit(T_weekday_monday + d, p, e);
              return true;
            }
          }
        }
        if ((q = spaced("weekend")) != std::string_view::npos) {
          for (int d = 0; d < 2; d++) {
            size_t e = word(q, d == 0 ? "friday" : "saturday");
            if (e != std::string_view::npos && boundary(e)) {
              emit(d == 0 ? T_weekend_friday : T_weekend_saturday, p, e);
              return true;
            }
          }
        }
        return false;
      default:
        return static_cast<unsigned char>(c) < 0x80 && rules(lower);
    }
  }
  // Checks the shape only, so 2024-99-99 passes too. An eleventh word character, as in
  // 2024-01-011, rules it out.
  bool atDate() const {
    static constexpr const char* shape = "dddd-dd-dd";
    if (p + 10 > n) return false;
    for (size_t k = 0; k < 10; k++) {
      char c = src[p + k];
      if (shape[k] == 'd' ? !(c >= '0' && c <= '9') : c != '-') return false;
    }
    return boundary(p + 10);
  }

  bool normal() {  // false: stop at once
    char c = src[p];
    // A directive ends the lexing: the token list closes with T_INVALID and gets neither T_EOF nor
    // T_END.
    if (c == '%' && p + 1 < n && src[p + 1] == '%') {
      if (p + 2 < n && src[p + 2] == '{') {
        size_t start = p;
        emit(T_open_directive, p, p + 3);
        emit(T_INVALID, start, start);
        return false;
      }
      p = until('\n', p);
      return true;
    }
    // Unlike "%%", which leaves the newline to become a T_NL, a single "%" swallows the newlines
    // after it. A "% x" line may therefore stand before gantt, where a "%% x" line may not.
    if (c == '%') {
      p = until('\n', p);
      while (p < n && src[p] == '\n') p++;
      return true;
    }
    // Must come before the white-space test, which would skip the newlines without a token.
    if (c == '\n') {
      size_t q = p;
      while (q < n && src[q] == '\n') q++;
      emit(T_NL, p, q);
      return true;
    }
    if (isWs(p)) {
      p = skipWs(p);
      return true;
    }
    if (keyword()) return true;
    if (atDate()) {
      emit(T_date, p, p + 10);
      return true;
    }
    // Data runs to a newline, "#" or ";". With nothing in between, the colon becomes a T_colon,
    // which the parser does not accept as task data.
    if (c == ':') {
      size_t q = p + 1;
      while (q < n && src[q] != '\n' && src[q] != '#' && src[q] != ';') q++;
      emit(q > p + 1 ? T_taskData : T_colon, p, q > p + 1 ? q : p + 1);
      return true;
    }
    // The character at p is neither ":" nor a newline by now, so the token is never empty and p
    // moves on.
    size_t q = p;
    while (q < n && src[q] != ':' && src[q] != '\n') q++;
    emit(T_taskTxt, p, q);
    return true;
  }

  // Each turn moves p forward or leaves the function, so the loop ends.
  void run() {
    while (p < n) {
      switch (state) {
        case 0:
          if (!normal()) return;
          break;
        case 1:
        case 2:
          emit(state == 1 ? T_acc_title_value : T_acc_descr_value, p, until('\n', p));
          state = 0;
          break;
        case 3:
          if (src[p] == '}') {
            p++;
            state = 0;
          } else {
            emit(T_acc_descr_multiline_value, p, until('}', p));
          }
          break;
        case 4:
          if (src[p] == '"') {
            p++;
            state = 0;
          } else {
            emit(T_href, p, until('"', p));
          }
          break;
        case 5:
          if (src[p] == '(') {
            size_t q = skipWs(p + 1);
            if (q < n && src[q] == ')') {
              p = q + 1;
              state = 0;
            } else {
              p++;
              state = 6;
            }
          } else {
            emit(T_callbackname, p, until('(', p));
          }
          break;
        case 6:
          // The first ")" closes, without nesting: "f(g(x))" gives the arguments "g(x" and leaves
          // ")" as task text.
          if (src[p] == ')') {
            p++;
            state = 0;
          } else {
            emit(T_callbackargs, p, until(')', p));
          }
          break;
        case 7:
          if (isWs(p)) {
            p += sizeAt(p);
            state = 0;
          } else {
            size_t q = p;
            while (q < n && !isWs(q)) q += sizeAt(q);
            emit(T_click, p, q);
          }
          break;
      }
    }
    // Input that ends outside state 0 gets an empty token of that state's kind and no T_EOF. For
    // "accDescr {" the parser takes the empty description, then meets T_END and fails, so an
    // unclosed brace, quote or parenthesis is an error.
    static constexpr int last[8] = {T_EOF,  T_acc_title_value, T_acc_descr_value, T_acc_descr_multiline_value,
                                     T_href, T_callbackname,    T_callbackargs,    T_click};
    emit(last[state], n, n);
    emit(T_END, n, n);
  }
};

struct parser {
  std::string_view src;
  Tokens t;
  size_t i = 0;

  int kind() const { return t.types[i]; }
  // T_END is reported as "1", not by its name "$end". The position is the start of the current
  // token.
  [[noreturn]] void fail(std::string_view expected) const {
    std::string got = kind() == T_END ? "1" : TOKEN_NAMES[kind()];
    throw types::OrvyException{types::SyntaxError(
        "gantt", src, t.starts[i], "Expecting " + std::string(expected) + ", got '" + got + "'", false)};
  }
  // Only looks at the next token, leaving it for the next turn. extra lists what else the
  // statement could still have taken.
  void end(std::string_view extra) const {
    if (!startsLine(kind())) fail(std::string(LINE_START) + std::string(extra));
  }
  std::string_view take() { return t.texts[i++]; }
};

std::string descr(std::string_view v) {
  return reNewlineSpace.ReplaceAllLiteralString(js::Trim(v), "\n");
}

}  // namespace

Tokens tokenize(std::string_view src) {
  lexer lx{src, src.size(), {}};
  lx.run();
  return std::move(lx.toks);
}

// Setters run as statements are read, so after an error db keeps everything up to that point.
void parseGantt(std::string_view src, GanttDb& db) {
  parser ps{src, tokenize(src)};
  // Padding, so that kind() has an entry to read after take(), also when the lexer stopped early.
  for (int k = 0; k < 2; k++) {
    ps.t.types.push_back(T_END);
    ps.t.texts.push_back({});
    ps.t.starts.push_back(src.size());
  }
  if (ps.kind() != T_gantt) ps.fail("'gantt'");
  ps.i++;
  for (;;) {
    int k = ps.kind();
    if (!startsLine(k)) ps.fail(LINE_START);
    std::string_view text = ps.take();
    std::string extra;
    switch (k) {
      case T_NL:
        continue;
      case T_EOF:
        return;
      case T_acc_title:
        if (ps.kind() != T_acc_title_value) ps.fail("'acc_title_value'");
        db.setAccTitle(js::Trim(ps.take()));
        break;
      case T_acc_descr:
        if (ps.kind() != T_acc_descr_value) ps.fail("'acc_descr_value'");
        db.setAccDescription(descr(ps.take()));
        break;
      case T_acc_descr_multiline_value: db.setAccDescription(descr(text)); break;
      // The offset is the keyword's length plus one for the white space: dateFormat has 10
      // letters, so 11. Further blanks stay in the value handed over.
      case T_dateFormat: db.setDateFormat(sliceFrom(text, 11)); break;
      case T_inclusiveEndDates: db.enableInclusiveEndDates(); break;
      case T_topAxis: db.TopAxis(); break;
      case T_axisFormat: db.setAxisFormat(sliceFrom(text, 11)); break;
      case T_tickInterval: db.setTickInterval(sliceFrom(text, 13)); break;
      case T_includes: db.setIncludes(sliceFrom(text, 9)); break;
      case T_excludes: db.setExcludes(sliceFrom(text, 9)); break;
      case T_todayMarker: db.setTodayMarker(sliceFrom(text, 12)); break;
      case T_weekend_friday: db.setWeekend("friday"); break;
      case T_weekend_saturday: db.setWeekend("saturday"); break;
      case T_title: db.setDiagramTitle(sliceFrom(text, 6)); break;
      case T_section: db.addSection(sliceFrom(text, 8)); break;
      case T_taskTxt:
        if (ps.kind() != T_taskData) ps.fail("'taskData'");
        db.addTask(text, ps.take());
        break;
      case T_click: {
        // Call and href may come in either order, each at most once. args stays unset for "f()",
        // since the lexer emits no token for empty parentheses.
        std::optional<std::string_view> name, args, link;
        if (ps.kind() == T_callbackname) {
          name = ps.take();
          if (ps.kind() == T_callbackargs) args = ps.take();
          if (ps.kind() == T_href) link = ps.take();
          extra = link ? "" : args ? ", 'href'" : ", 'callbackargs', 'href'";
        } else if (ps.kind() == T_href) {
          link = ps.take();
          if (ps.kind() == T_callbackname) {
            name = ps.take();
            if (ps.kind() == T_callbackargs) args = ps.take();
          }
          extra = !name ? ", 'callbackname'" : !args ? ", 'callbackargs'" : "";
        } else {
          ps.fail("'callbackname', 'href'");
        }
        if (name) db.setClickEvent(text, *name, args);
        if (link) db.setLink(text, *link);
        break;
      }
      // startsLine has let only handled types through, so k - T_weekday_monday is 0 to 6. A type
      // added there needs its own case here, or it would index outside DAYS.
      default:  // the seven weekdays
        db.setWeekday(DAYS[k - T_weekday_monday]);
        break;
    }
    ps.end(extra);
  }
}

}  // namespace quilan::diagrams::gantt

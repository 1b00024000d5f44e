/*
 * Cuts state diagram source into typed tokens with a stack of modes: run() repeats step(), which
 * calls the handler of the current mode until the text ends or an error stops it. The top level
 * and composite bodies share one rule list, while the parts of a statement have modes of their own
 * that finally pop back to the enclosing one. Rules are tried in order and the first match wins,
 * so moving a check can change the tokens. Searches that may look far ahead go through finder
 * objects, which reuse their last answer.
 */
#include "quilan/internal/diagrams/state/lexer.h"

#include <optional>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::state {

// Indexed by Kind, so the order must follow the enum entry for entry. T_ERROR and T_INVALID share
// the name "INVALID", so a name can't always be turned back into a kind.
const std::array<std::string_view, 49> TOKEN_NAMES = {
    "$end", "INVALID", "NL", "SD", "DESCR", "-->", "HIDE_EMPTY", "scale", "WIDTH", "COMPOSIT_STATE",
    "STRUCT_START", "STRUCT_STOP", "STATE_DESCR", "AS", "ID", "FORK", "JOIN", "CHOICE", "CONCURRENT", "note",
    "NOTE_TEXT", "acc_title", "acc_title_value", "acc_descr", "acc_descr_value", "acc_descr_multiline_value",
    "CLICK", "STRING", "HREF", "classDef", "CLASSDEF_ID", "DEFAULT_CLASSDEF_ID", "CLASSDEF_STYLEOPTS", "DEFAULT",
    "style", "STYLE_IDS", "STYLEDEF_STYLEOPTS", "class", "CLASSENTITY_IDS", "STYLECLASS", "direction_tb",
    "direction_bt", "direction_rl", "direction_lr", "EDGE_STATE", "STYLE_SEPARATOR", "left_of", "right_of",
    "INVALID",
};

using util::CodeAt;
using util::SizeAt;

// Returns q itself when no whitespace stands there, which callers compare against to demand at
// least one. It crosses newlines too, so a value may begin on the line after its keyword.
int wsEndAt(std::string_view src, int q) {
  int n = static_cast<int>(src.size());
  while (q < n && util::IsSpace(CodeAt(src, q))) q += SizeAt(src, q);
  return q;
}

// Expects w in lower case: its letters a to z also match their capitals in the source, while every
// other byte must be equal. Too little text left gives false, so callers needn't check the bounds
// first.
bool ciAt(std::string_view src, int q, std::string_view w) {
  if (q < 0 || static_cast<size_t>(q) + w.size() > src.size()) return false;
  for (size_t k = 0; k < w.size(); k++) {
    char s = src[q + k], c = w[k];
    if (s != c && !(c >= 'a' && c <= 'z' && s == c - 'a' + 'A')) return false;
  }
  return true;
}

int indexFrom(std::string_view s, std::string_view sub, int from) {
  if (from < 0) from = 0;
  if (from > static_cast<int>(s.size())) return -1;
  size_t p = s.find(sub, from);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// Finds the bare word without looking at what follows; direction() tests for the whitespace and
// the pair.
int reDirection(std::string_view src, int from) {
  int n = static_cast<int>(src.size());
  for (int i = from < 0 ? 0 : from; i + 9 <= n; i++) {
    if ((src[i] == 'd' || src[i] == 'D') && ciAt(src, i, "direction")) return i;
  }
  return -1;
}

// Besides "\n" this stops at "\r" and at U+2028 and U+2029, which are E2 80 A8 and E2 80 A9 in
// UTF-8. The lexer bounds its look-ahead by this kind of line end, but ends its tokens at "\n"
// through nlFrom().
int reLineEnd(std::string_view src, int from) {
  int n = static_cast<int>(src.size());
  for (int i = from < 0 ? 0 : from; i < n; i++) {
    char c = src[i];
    if (c == '\n' || c == '\r') return i;
    if (c == '\xE2' && i + 2 < n && src[i + 1] == '\x80' && (src[i + 2] == '\xA8' || src[i + 2] == '\xA9')) return i;
  }
  return -1;
}

namespace {

// The order is shared with the kinds table in stereotype(), which also relies on "choice" being at
// index 2.
constexpr std::string_view WORDS[] = {"fork", "join", "choice"};

// The stereotype form at i: 0..2 for "<<word>>", 3..5 for "[[word]]", -1 for none.
int stereotypeAt(std::string_view src, int i) {
  int n = static_cast<int>(src.size());
  // The shortest form, "<<fork>>", takes 8 bytes, so this test also covers the reads of src[i +
  // 1]. The longer "choice" is bounded by ciAt(), which must come before substr() so that the
  // latter never starts past the end.
  if (i < 0 || i + 8 > n) return -1;
  bool angle = src[i] == '<' && src[i + 1] == '<';
  bool square = src[i] == '[' && src[i + 1] == '[';
  if (!angle && !square) return -1;
  std::string_view close = angle ? ">>" : "]]";
  for (int w = 0; w < 3; w++) {
    if (ciAt(src, i + 2, WORDS[w]) && src.substr(i + 2 + WORDS[w].size()).starts_with(close)) {
      return (angle ? 0 : 3) + w;
    }
  }
  return -1;
}

// These wrappers give the fixed searches the two-argument signature that finder::search needs.
int nextQuote(std::string_view s, int from) { return indexFrom(s, "\"", from); }
int nextPercent(std::string_view s, int from) { return indexFrom(s, "%%", from); }
int nextBrace(std::string_view s, int from) { return indexFrom(s, "{", from); }

// A statement's first mode is entered with push(); its later stages are assigned to mode_
// directly, so one pop() leaves the whole statement. For example, classDef pushes ClassDefName,
// which turns into ClassDefStyles, and the pop in toLine() returns to Initial or Composite.
enum Mode {
  Initial, Composite, StateHeader, StateString, StateAlias, ScaleWidth, TitleText, DescrText, DescrBlock,
  ClassDefName, ClassDefStyles, ClassIds, ClassName, StyleIds, StyleOptions, NoteHead, NoteTarget, NoteText,
  FloatingNote, FloatingNoteAlias,
};

// The findings of one line, kept while the position stays on it.
struct lineFindings {
  bool valid = false;
  // The findings hold for positions from "from" through "end"; outside that span they are gathered
  // again.
  int from = 0, end = 0;
  std::array<int, 6> last{};   // last start per form, -1 for none
  std::array<int, 6> after{};  // the end of what each last occurrence needs
};

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src), n_(static_cast<int>(src.size())) {
    dirs_.search = reDirection;
    lines_.search = reLineEnd;
    stereos_.search = reStereotype;
    percents_.search = nextPercent;
    braces_.search = nextBrace;
    quotes_.search = nextQuote;
    // About one token per eight bytes of source, so the lists rarely move while they grow.
    size_t guess = src.size() / 8 + 8;
    out_.types.reserve(guess);
    out_.texts.reserve(guess);
    out_.starts.reserve(guess);
  }

  // Moves the token list out, so a Lexer can run just once. The list ends in T_END on success, but
  // in T_ERROR with no T_END after a failure.
  Tokens run() {
    while (pos_ < n_ && !stopped_) step();
    if (stopped_) return std::move(out_);
    if (mode_ == NoteTarget) {
      // A note position with nothing after it names no state.
      lexError("");
      return std::move(out_);
    }
    // Some modes still owe a token when the text runs out, and it is added here with empty text. A
    // source whose last line has no newline thus ends in T_NL, T_END. The -1 means none is owed,
    // since 0 is T_END itself.
    int endKind = -1;
    switch (mode_) {
      case Initial: endKind = T_NL; break;
      case StateString: endKind = T_STATE_DESCR; break;
      case StateAlias:
      case FloatingNoteAlias: endKind = T_ID; break;
      case TitleText: endKind = T_ACC_TITLE_VALUE; break;
      case DescrText: endKind = T_ACC_DESCR_VALUE; break;
      case DescrBlock: endKind = T_ACC_DESCR_MULTILINE; break;
      case ClassDefStyles: endKind = T_CLASSDEF_STYLEOPTS; break;
      case ClassName: endKind = T_STYLECLASS; break;
      case StyleOptions: endKind = T_STYLEDEF_STYLEOPTS; break;
      case FloatingNote: endKind = T_NOTE_TEXT; break;
      default: break;
    }
    if (endKind >= 0) out_.add(endKind, "", n_);
    out_.add(T_END, "", n_);
    return std::move(out_);
  }

 private:
  std::string_view src_;
  int n_;
  int pos_ = 0;
  Mode mode_ = Initial;
  std::vector<Mode> stack_;
  Tokens out_;
  bool stopped_ = false;
  finder dirs_, lines_, stereos_, percents_, braces_, quotes_;
  lineFindings dirLine_, stereoLine_;

  int c() const { return CodeAt(src_, pos_); }
  int at(int q) const { return CodeAt(src_, q); }
  bool ws(int q) const { return util::IsSpace(at(q)); }
  bool wordEnd(int q) const { return q >= n_ || !util::IsWord(at(q)); }
  int lineEnd(int q) {
    int e = lines_.at(src_, q);
    return e < 0 ? n_ : e;
  }
  int nlFrom(int q) const {
    int e = indexFrom(src_, "\n", q);
    return e < 0 ? n_ : e;
  }
  std::string_view slice(int a, int b) const { return a < b ? src_.substr(a, b - a) : std::string_view(); }
  void push(Mode m) {
    stack_.push_back(mode_);
    mode_ = m;
  }
  void pop() {
    if (stack_.empty()) return;
    mode_ = stack_.back();
    stack_.pop_back();
  }
  void emit(int kind, int a, int b, int start) { out_.add(kind, slice(a, b), start); }
  // Only run() looks at stopped_, so a handler must return right after calling this. The message
  // may be empty; the error's place is the start recorded with T_ERROR.
  void lexError(std::string message) {
    out_.add(T_ERROR, "", pos_);
    out_.error = std::move(message);
    stopped_ = true;
  }
  // Passes over whitespace but "\n".
  void blanksToLine() {
    while (pos_ < n_ && ws(pos_) && at(pos_) != '\n') pos_ += SizeAt(src_, pos_);
  }
  // The newline is left in place, so a comment after a statement doesn't swallow the line break
  // that ends it. "%%{" is not taken as a comment.
  bool comment() {
    int ch = c();
    if (ch == '#' || (ch == '%' && at(pos_ + 1) == '%' && at(pos_ + 2) != '{')) {
      pos_ = nlFrom(pos_);
      return true;
    }
    return false;
  }
  // A keyword followed by at least one whitespace character: the end of that whitespace.
  int keywordWs(std::string_view w) {
    if (!ciAt(src_, pos_, w) || !ws(pos_ + static_cast<int>(w.size()))) return -1;
    return wsEndAt(src_, pos_ + static_cast<int>(w.size()));
  }

  // The id rules' "%%" cut: emits the id over [a, b) and moves on.
  void idSpan(int a, int b, int start) {
    // For "A%%x" this emits "A" and stops at the "%%", which the enclosing mode can then skip as a
    // comment. If the span begins with "%%", no id is emitted and the whole span is passed over,
    // which also keeps the position moving.
    int p = percents_.at(src_, a);
    if (p >= 0 && p < b) {
      if (p == a) {
        pos_ = b;
        return;
      }
      emit(T_ID, a, p, start);
      pos_ = p;
      return;
    }
    emit(T_ID, a, b, start);
    pos_ = b;
  }

  // If "direction" and a known pair start at or after the current position on this line,
  // everything from the position on becomes one token, including text before the word. The starts
  // are gathered once per line, and the last one per pair is enough, because each position up to
  // it can still reach it.
  bool direction() {
    int d = dirs_.at(src_, pos_);
    if (d < 0) return false;
    int le = lineEnd(pos_);
    if (d >= le) return false;
    if (!dirLine_.valid || pos_ < dirLine_.from || pos_ > dirLine_.end) {
      dirLine_ = {};
      dirLine_.valid = true;
      dirLine_.from = pos_;
      dirLine_.end = le;
      dirLine_.last.fill(-1);
      static constexpr std::string_view pairs[] = {"tb", "bt", "rl", "lr"};
      for (int i = d; i >= 0 && i < le; i = reDirection(src_, i + 1)) {
        // The whitespace may run over a newline, so the pair can stand on a later line than the
        // word. That is why the end of the pair is kept: the token runs to the first "\n" after
        // it, not after the word.
        int k = wsEndAt(src_, i + 9);
        if (k == i + 9) continue;
        for (int p = 0; p < 4; p++) {
          if (ciAt(src_, k, pairs[p])) {
            dirLine_.last[p] = i;
            dirLine_.after[p] = k + 2;
          }
        }
      }
    }
    // With several pairs on one line, this order decides and not their place in the text: a tb
    // that still lies ahead wins over an earlier lr.
    for (int p = 0; p < 4; p++) {
      if (dirLine_.last[p] >= pos_) {
        int end = nlFrom(dirLine_.after[p]);
        emit(T_DIRECTION_TB + p, pos_, end, pos_);
        pos_ = end;
        return true;
      }
    }
    return false;
  }

  // Takes the name and its marker together: for "f1 <<fork>>" it emits T_FORK with the text "f1"
  // and leaves the header. Like direction(), it gathers the line's markers once and then chooses
  // by form, angle brackets before square ones.
  bool stereotype() {
    int s = stereos_.at(src_, pos_);
    if (s < 0) return false;
    int le = lineEnd(pos_);
    if (s >= le) return false;
    if (!stereoLine_.valid || pos_ < stereoLine_.from || pos_ > stereoLine_.end) {
      stereoLine_ = {};
      stereoLine_.valid = true;
      stereoLine_.from = pos_;
      stereoLine_.end = le;
      stereoLine_.last.fill(-1);
      for (int i = s; i >= 0 && i < le; i = reStereotype(src_, i + 1)) {
        int f = stereotypeAt(src_, i);
        if (f >= 0) stereoLine_.last[f] = i;
      }
    }
    for (int f = 0; f < 6; f++) {
      int i = stereoLine_.last[f];
      if (i < pos_) continue;
      static constexpr int kinds[] = {T_FORK, T_JOIN, T_CHOICE};
      out_.add(kinds[f % 3], js::Trim(slice(pos_, i)), pos_);
      pop();
      // Two brackets on either side add 4 bytes to the word: 10 for "choice", 8 for "fork" and
      // "join".
      pos_ = i + (f % 3 == 2 ? 10 : 8);
      return true;
    }
    return false;
  }

  // Each call must advance the position, change the mode or stop the lexer, or run() would loop
  // forever. A new mode therefore needs a case in value() or a handler here.
  void step() {
    switch (mode_) {
      case Initial: initial(); return;
      case Composite: composite(); return;
      case StateHeader: stateHeader(); return;
      default: value(); return;
    }
  }

  void initial() {
    int ch = c();
    int start = pos_;
    if (ciAt(src_, pos_, "click") && wordEnd(pos_ + 5)) {
      emit(T_CLICK, pos_, pos_ + 5, start);
      pos_ += 5;
      return;
    }
    if (ciAt(src_, pos_, "href") && wordEnd(pos_ + 4)) {
      emit(T_HREF, pos_, pos_ + 4, start);
      pos_ += 4;
      return;
    }
    if (ch == '"') {
      // Without a closing quote no string is emitted, and the quote falls through to the rules
      // below.
      int q = quotes_.at(src_, pos_ + 1);
      if (q >= 0) {
        emit(T_STRING, pos_, q + 1, start);
        pos_ = q + 1;
        return;
      }
    }
    if (ciAt(src_, pos_, "default") && wordEnd(pos_ + 7)) {
      emit(T_DEFAULT, pos_, pos_ + 7, start);
      pos_ += 7;
      return;
    }
    // Tried before newlines, whitespace and the shared rules, since a match takes in whatever
    // stands ahead of the word on the line.
    if (direction()) return;
    if (ch == '\n') {
      int q = pos_;
      while (q < n_ && src_[q] == '\n') q++;
      emit(T_NL, pos_, q, start);
      pos_ = q;
      return;
    }
    // The run is dropped whole even if newlines follow its first blank, so "A \nB" yields no T_NL,
    // while "A\nB" does.
    if (util::IsSpace(ch)) {
      pos_ = wsEndAt(src_, pos_);
      return;
    }
    shared(true);
  }

  void composite() {
    int ch = c();
    if (util::IsSpace(ch) && ch != '\n') {
      blanksToLine();
      return;
    }
    shared(false);
  }

  // Holds the rules common to the top level (top is true) and composite bodies. Keywords come
  // before ids, because the id rule would accept their letters as well.
  void shared(bool top) {
    int ch = c();
    int start = pos_;
    if (comment()) return;
    int e;
    if (top && (e = keywordWs("scale")) >= 0) {
      emit(T_SCALE, pos_, e, start);
      pos_ = e;
      push(ScaleWidth);
      return;
    }
    if ((e = keywordWs("style")) >= 0) {
      emit(T_STYLE, pos_, e, start);
      pos_ = e;
      push(StyleIds);
      return;
    }
    // Emits nothing for the word itself; the tokens come from the header mode. "stateDiagram"
    // doesn't match, since whitespace must follow "state".
    if ((e = keywordWs("state")) >= 0) {
      pos_ = e;
      push(StateHeader);
      return;
    }
    if (top && ciAt(src_, pos_, "statediagram")) {
      int q = pos_ + 12;
      if (ciAt(src_, q, "-v2")) q += 3;
      if (ws(q)) {
        int end = wsEndAt(src_, q);
        emit(T_SD, pos_, end, start);
        pos_ = end;
        return;
      }
    }
    if (top && (ciAt(src_, pos_, "acctitle") || ciAt(src_, pos_, "accdescr"))) {
      bool title = ciAt(src_, pos_, "acctitle");
      int q = wsEndAt(src_, pos_ + 8);
      if (at(q) == ':') {
        int end = wsEndAt(src_, q + 1);
        emit(title ? T_ACC_TITLE : T_ACC_DESCR, pos_, end, start);
        pos_ = end;
        push(title ? TitleText : DescrText);
        return;
      }
      // The block form has no opening token: its text arrives as T_ACC_DESCR_MULTILINE from
      // DescrBlock.
      if (!title && at(q) == '{') {
        pos_ = wsEndAt(src_, q + 1);
        push(DescrBlock);
        return;
      }
    }
    if (ciAt(src_, pos_, "classdef") && (e = wsEndAt(src_, pos_ + 8)) > pos_ + 8) {
      emit(T_CLASSDEF, pos_, e, start);
      pos_ = e;
      push(ClassDefName);
      return;
    }
    if ((e = keywordWs("class")) >= 0) {
      emit(T_CLASS, pos_, e, start);
      pos_ = e;
      push(ClassIds);
      return;
    }
    if (!top) {
      if (direction()) return;
      // Must come before the id rule, which doesn't stop at "}" and would take it into an id. The
      // pop returns to whatever enclosed the composite, which may be another composite.
      if (ch == '}') {
        emit(T_STRUCT_STOP, pos_, pos_ + 1, start);
        pos_++;
        pop();
        return;
      }
      // Inside a composite a newline yields no token, unlike at the top level.
      if (ch == '\n') {
        pos_++;
        return;
      }
    } else if (ch == '{') {
      emit(T_STRUCT_START, pos_, pos_ + 1, start);
      pos_++;
      push(Composite);
      return;
    }
    if ((e = keywordWs("note")) >= 0) {
      emit(T_NOTE, pos_, e, start);
      pos_ = e;
      push(NoteHead);
      return;
    }
    if (top && ciAt(src_, pos_, "hide empty description") && wordEnd(pos_ + 22)) {
      emit(T_HIDE_EMPTY, pos_, pos_ + 22, start);
      pos_ += 22;
      return;
    }
    if (src_.substr(pos_).starts_with("[*]")) {
      emit(T_EDGE_STATE, pos_, pos_ + 3, start);
      pos_ += 3;
      return;
    }
    int q = pos_;
    // Stopping at "-" and ":" lets "A-->B" split into an id, an arrow and an id without spaces. It
    // also means that an id can't contain a hyphen.
    while (q < n_) {
      int k = at(q);
      if (k == '-' || k == ':' || k == '{' || util::IsSpace(k)) break;
      q += SizeAt(src_, q);
    }
    if (q > pos_) {
      idSpan(pos_, q, start);
      return;
    }
    if (ch == ':') {
      int j = pos_ + 1;
      // The text keeps its leading colon: "A: x" gives ": x". A later colon ends it only before
      // another colon, a semicolon, a newline or the end, so "a:b" may appear inside. With ":::"
      // the loop stops at once, j stays at pos_ + 1, and the style separator below is reached.
      while (j < n_) {
        char k = src_[j];
        if (k == '\n' || k == ';') break;
        if (k == ':' && (j + 1 >= n_ || src_[j + 1] == '\n' || src_[j + 1] == ':' || src_[j + 1] == ';')) break;
        j++;
      }
      if (j > pos_ + 1) {
        out_.add(T_DESCR, js::Trim(slice(pos_, j)), start);
        pos_ = j;
        return;
      }
      if (src_.substr(pos_).starts_with(":::")) {
        emit(T_STYLE_SEPARATOR, pos_, pos_ + 3, start);
        pos_ += 3;
        return;
      }
    }
    // The arrow is tested first because "--" is its prefix; "--" alone is a token only inside a
    // composite.
    if (ch == '-' && at(pos_ + 1) == '-') {
      if (at(pos_ + 2) == '>') {
        emit(T_ARROW, pos_, pos_ + 3, start);
        pos_ += 3;
        return;
      }
      if (!top) {
        emit(T_CONCURRENT, pos_, pos_ + 2, start);
        pos_ += 2;
        return;
      }
    }
    // Unmatched text stops the lexer inside a composite, while the top level emits T_INVALID for
    // one character and goes on.
    if (!top) {
      lexError("");
      return;
    }
    int sz = SizeAt(src_, pos_);
    emit(T_INVALID, pos_, pos_ + sz, start);
    pos_ += sz;
  }

  void stateHeader() {
    int ch = c();
    int start = pos_;
    if (util::IsSpace(ch) && ch != '\n') {
      blanksToLine();
      return;
    }
    if (comment()) return;
    // Has to precede the name rules, which would otherwise take the name as an ordinary state and
    // never see it together with its marker.
    if (stereotype()) return;
    if (ch == '"') {
      pos_++;
      push(StateString);
      return;
    }
    // A newline normally ends the header, so "as" at the start of the next text line is looked for
    // first; it still belongs to the description before it.
    int q = ch == '\n' ? wsEndAt(src_, pos_) : pos_;
    if (ciAt(src_, q, "as") && ws(q + 2)) {
      int end = wsEndAt(src_, q + 2);
      emit(T_AS, pos_, end, start);
      pos_ = end;
      push(StateAlias);
      return;
    }
    if (ch == '\n') {
      pop();
      pos_++;
      return;
    }
    if (ch == '{') {
      emit(T_STRUCT_START, pos_, pos_ + 1, start);
      pos_++;
      // Replaces StateHeader instead of being pushed on top of it, so the closing brace returns
      // directly to the mode that held the statement.
      mode_ = Composite;
      return;
    }
    if (util::IsWord(ch)) {
      int w = pos_;
      while (w < n_ && util::IsWord(at(w))) w++;
      // Catches "state My State {", where the name would otherwise become two tokens. The brace
      // must be on the same line, so a plain "state A" followed by a line such as "B {" is not
      // rejected here.
      if (ws(w) && util::IsWord(at(wsEndAt(src_, w)))) {
        int b = braces_.at(src_, pos_);
        if (b >= 0 && b < lineEnd(pos_)) {
          lexError("Error: State name must be a single word. Found: \"" +
                   std::string(js::Trim(slice(pos_, b + 1))) + "\"");
          return;
        }
      }
    }
    int e = pos_ + SizeAt(src_, pos_);
    while (e < n_ && at(e) != '{' && !ws(e)) e += SizeAt(src_, e);
    emit(T_COMPOSIT_STATE, pos_, e, start);
    pos_ = e;
  }

  // The rest of the text up to the next "\n" as one token of the kind; then pop.
  void toLine(int kind) {
    int end = nlFrom(pos_);
    emit(kind, pos_, end, pos_);
    pos_ = end;
    pop();
  }

  void value() {
    int ch = c();
    int start = pos_;
    switch (mode_) {
      // The opening quote is already passed. An empty string yields no token, as its closing quote
      // is met first.
      case StateString: {
        if (ch == '"') {
          pop();
          pos_++;
          return;
        }
        int q = quotes_.at(src_, pos_);
        int end = q < 0 ? n_ : q;
        emit(T_STATE_DESCR, pos_, end, start);
        pos_ = end;
        return;
      }
      // Pops to StateHeader, not to the statement's caller, so a brace can still follow: in "as L
      // {" the id is "L " with its blank, and the header then handles the brace.
      case StateAlias: {
        int q = pos_;
        while (q < n_ && src_[q] != '\n' && src_[q] != '{') q++;
        idSpan(pos_, q, start);
        pop();
        return;
      }
      // Stays in this mode after the digits, then requires whitespace and "width". The blanks
      // after "scale" are already consumed, so "scale width" without a number is an error.
      case ScaleWidth: {
        if (util::IsDigit(ch)) {
          int q = pos_;
          while (q < n_ && util::IsDigit(at(q))) q++;
          emit(T_WIDTH, pos_, q, start);
          pos_ = q;
          return;
        }
        int q = wsEndAt(src_, pos_);
        if (q > pos_ && ciAt(src_, q, "width") && wordEnd(q + 5)) {
          pop();
          pos_ = q + 5;
          return;
        }
        lexError("");
        return;
      }
      case TitleText: toLine(T_ACC_TITLE_VALUE); return;
      case DescrText: toLine(T_ACC_DESCR_VALUE); return;
      case DescrBlock: {
        if (ch == '}') {
          pop();
          pos_++;
          return;
        }
        // The text may span lines and stops before "}", which the next step consumes while leaving
        // the mode.
        int q = indexFrom(src_, "}", pos_);
        int end = q < 0 ? n_ : q;
        emit(T_ACC_DESCR_MULTILINE, pos_, end, start);
        pos_ = end;
        return;
      }
      case ClassDefName: {
        int e = keywordWs("default");
        if (e >= 0) {
          emit(T_DEFAULT_CLASSDEF_ID, pos_, e, start);
        } else {
          int q = pos_;
          while (q < n_ && util::IsWord(at(q))) q++;
          if (q == pos_ || !ws(q)) {
            lexError("");
            return;
          }
          e = wsEndAt(src_, q);
          emit(T_CLASSDEF_ID, pos_, e, start);
        }
        pos_ = e;
        mode_ = ClassDefStyles;
        return;
      }
      case ClassDefStyles: toLine(T_CLASSDEF_STYLEOPTS); return;
      case ClassIds: {
        if (!util::IsWord(ch)) {
          lexError("");
          return;
        }
        int q = pos_;
        while (q < n_ && util::IsWord(at(q))) q++;
        // A comma is accepted only if another id follows it. "class A, B hot" gives the ids "A, B"
        // and then the class " hot"; a trailing comma is left for the class text.
        while (at(q) == ',') {
          int r = wsEndAt(src_, q + 1);
          if (!util::IsWord(at(r))) break;
          while (r < n_ && util::IsWord(at(r))) r++;
          q = r;
        }
        emit(T_CLASSENTITY_IDS, pos_, q, start);
        pos_ = q;
        mode_ = ClassName;
        return;
      }
      case ClassName: toLine(T_STYLECLASS); return;
      // Unlike the class list, this one ends at the first whitespace, so a blank after a comma
      // makes the rest part of the style options.
      case StyleIds: {
        int q = pos_;
        while (q < n_ && (util::IsWord(at(q)) || at(q) == ',')) q++;
        if (q == pos_ || !ws(q)) {
          lexError("");
          return;
        }
        int e = wsEndAt(src_, q);
        emit(T_STYLE_IDS, pos_, e, start);
        pos_ = e;
        mode_ = StyleOptions;
        return;
      }
      case StyleOptions: toLine(T_STYLEDEF_STYLEOPTS); return;
      case NoteHead: {
        if (ciAt(src_, pos_, "left of") && wordEnd(pos_ + 7)) {
          emit(T_LEFT_OF, pos_, pos_ + 7, start);
          pos_ += 7;
          mode_ = NoteTarget;
          return;
        }
        if (ciAt(src_, pos_, "right of") && wordEnd(pos_ + 8)) {
          emit(T_RIGHT_OF, pos_, pos_ + 8, start);
          pos_ += 8;
          mode_ = NoteTarget;
          return;
        }
        if (ch == '"') {
          pos_++;
          mode_ = FloatingNote;
          return;
        }
        lexError("");
        return;
      }
      case NoteTarget: {
        int a = wsEndAt(src_, pos_);
        int q = a;
        while (q < n_) {
          int k = at(q);
          if (k == ':' || k == '-' || util::IsSpace(k)) break;
          q += SizeAt(src_, q);
        }
        if (q == a) {
          lexError("");
          return;
        }
        // Set before idSpan(), which only moves the position, so the note's text is read next even
        // when the id was cut at "%%".
        mode_ = NoteText;
        idSpan(pos_, q, start);
        return;
      }
      case NoteText: noteText(); return;
      // The text, its closing quote and "as" are handled in separate steps, so the mode stays
      // until "as" hands over to the alias.
      case FloatingNote: {
        int q = wsEndAt(src_, pos_);
        if (ciAt(src_, q, "as")) {
          int end = wsEndAt(src_, q + 2);
          emit(T_AS, pos_, end, start);
          pos_ = end;
          mode_ = FloatingNoteAlias;
          return;
        }
        if (ch == '"') {
          pos_++;
          return;
        }
        int r = quotes_.at(src_, pos_);
        int end = r < 0 ? n_ : r;
        emit(T_NOTE_TEXT, pos_, end, start);
        pos_ = end;
        return;
      }
      case FloatingNoteAlias: {
        int q = nlFrom(pos_);
        idSpan(pos_, q, start);
        pop();
        return;
      }
      default: return;
    }
  }

  void noteText() {
    int start = pos_;
    int q = wsEndAt(src_, pos_);
    // The one-line form needs at least one text character after the colon and runs to the next
    // newline, colon or semicolon. Anything else is read as the block form.
    if (at(q) == ':' && q + 1 < n_ && src_[q + 1] != '\n' && src_[q + 1] != ':' && src_[q + 1] != ';') {
      int end = q + 1;
      while (end < n_ && src_[end] != '\n' && src_[end] != ':' && src_[end] != ';') end++;
      int from = pos_ + SizeAt(src_, pos_);
      from += SizeAt(src_, from);
      out_.add(T_NOTE_TEXT, from < end ? js::Trim(slice(from, end)) : std::string_view(), start);
      pop();
      pos_ = end;
      return;
    }
    // The block form ends at an "end note" that is first on its line, indentation aside. Since w
    // lies past the newline and any blank lines after it, the search resumes there and each
    // stretch of whitespace is crossed once. Without such an ending the note is an error.
    for (int nl = indexFrom(src_, "\n", pos_); nl >= 0;) {
      int w = wsEndAt(src_, nl);
      if (ciAt(src_, w, "end note") && wordEnd(w + 8)) {
        out_.add(T_NOTE_TEXT, js::Trim(slice(pos_, w)), start);
        pop();
        pos_ = w + 8;
        return;
      }
      nl = indexFrom(src_, "\n", w > nl ? w : nl + 1);
    }
    lexError("");
  }
};

}  // namespace

int reStereotype(std::string_view src, int from) {
  int n = static_cast<int>(src.size());
  for (int i = from < 0 ? 0 : from; i + 8 <= n; i++) {
    if ((src[i] == '<' || src[i] == '[') && stereotypeAt(src, i) >= 0) return i;
  }
  return -1;
}

int finder::at(std::string_view src, int q) {
  // An answer of 10 found from 0 also holds for 4 or 10, as nothing matches in between; 11 needs a
  // new search. A -1 holds for all later positions. The source isn't compared, so a finder must
  // serve a single text.
  if (known && from <= q && (answer == -1 || answer >= q)) return answer;
  answer = q > static_cast<int>(src.size()) ? -1 : search(src, q);
  from = q;
  known = true;
  return answer;
}

Tokens tokenize(std::string_view src) { return Lexer(src).run(); }

}  // namespace quilan::diagrams::state

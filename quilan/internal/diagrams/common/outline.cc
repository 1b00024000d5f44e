/*
 * Turns the text of an indented outline into calls on an OutlineDb in two passes. Lexer first
 * reads the source into parallel lists of types, texts and start offsets; a piece it can't read
 * ends the list with kOutlineInvalid instead of throwing. Parser then walks that list with one
 * index, i_, checks the order of the tokens and hands over nodes and decorations as it meets them.
 * An error is raised when the parser reaches it, so the statements before it have already gone to
 * the database.
 */
#include "quilan/internal/diagrams/common/outline.h"

#include <array>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::common {

namespace {

// Indexed by OutlineToken, so the order must follow the enum. Slot 5, the keyword, is blank
// because its name depends on the diagram; TokenName fills it in. Slot 0, the end of the list,
// shows up in messages as '1'.
constexpr std::array<const char*, 14> NAMES = {"1",   "INVALID",   "SPACELINE",   "NL",      "EOF",
                                               "",    "SPACELIST", "ICON",        "CLASS",   "NODE_DSTART",
                                               "NODE_ID", "NODE_DESCR", "NODE_DEND", "SHAPE_DATA"};
// Whether a token type may open a statement, also indexed by OutlineToken.
constexpr std::array<bool, 14> START = {false, false, true, false, false, false, true,
                                        true,  true,  true, true,  false, false, false};

bool isTerminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
// The tokens that end a statement. A comment or a run of blank lines arrives as kSpaceLine and so
// ends one just as a single line feed does.
bool isStop(int t) { return t == kSpaceLine || t == kNL || t == kEOF; }

// A state machine over bytes. state_ is 0 between nodes, 1 after ":::", 2 inside an icon's
// parentheses, 3 inside a node's shape, 4 and 5 inside a quoted or a backquoted description, 6
// inside "@{" data and 7 inside a quoted string there. An object serves one Run, which moves the
// tokens out.
class Lexer {
 public:
  Lexer(std::string_view src, bool kanban) : src_(src), n_(static_cast<int>(src.size())), kanban_(kanban) {}

  OutlineTokens Run() {
    bool stopped = false;
    while (p_ < n_ && !stopped) stopped = !step();
    if (stopped) {
      put(kOutlineInvalid, "", p_);
    } else {
      // Input that ends inside a shape, string or data block gets no kEOF. The parser then meets
      // kOutlineEnd where it wants a stop, which is how "a(open" fails with got '1'.
      if (state_ == 0) put(kEOF, "", n_);
      put(kOutlineEnd, "", n_);
    }
    return std::move(out_);
  }

 private:
  // -1 past the end equals no byte, so callers can look ahead without a bounds check.
  int c(int at) const { return at < n_ ? static_cast<unsigned char>(src_[at]) : -1; }
  // The bound on q matters: substr throws when it starts past the end.
  bool at(int q, std::string_view lit) const { return q <= n_ && src_.substr(q).starts_with(lit); }
  char32_t rune(int q, int* len) const {
    auto d = base::utf8::Decode(src_.substr(q));
    *len = static_cast<int>(d.size);
    return d.rune;
  }
  // Past a run of white space, or -1.
  int reSpace(int from) const {
    int q = from, len;
    while (q < n_ && js::IsSpace(rune(q, &len))) q += len;
    return q > from ? q : -1;
  }
  int reLine(int from) const {
    int q = from, len;
    while (q < n_ && !isTerminator(rune(q, &len))) q += len;
    return q > from ? q : -1;
  }
  // Past a run of bytes outside stop, or -1 when the run is empty. Working by byte can't split a
  // UTF-8 character, as the stops are ASCII.
  int reNot(int from, std::string_view stop) const {
    int q = from;
    while (q < n_ && stop.find(src_[q]) == std::string_view::npos) ++q;
    return q > from ? q : -1;
  }
  int upTo(char ch) const {
    size_t at = src_.find(ch, p_);
    return at == std::string_view::npos ? n_ : static_cast<int>(at);
  }
  // Compares without regard to case by setting bit 0x20: 'M' is 0x4D and becomes 0x6D, 'm'. word
  // must be in lower-case letters.
  bool letters(int q, std::string_view word) const {
    if (q + static_cast<int>(word.size()) > n_) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if ((static_cast<unsigned char>(src_[q + i]) | 0x20) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
  }
  // Appends to the three lists together, so one index fits them all. The start is taken from p_
  // before it moves; a caller that has advanced p_ past a prefix such as ":::" leaves the prefix
  // out of the token.
  void put(int type, std::string text, int end) {
    out_.Types.push_back(type);
    out_.Texts.push_back(std::move(text));
    out_.Starts.push_back(p_);
    p_ = end;
  }
  void emit(int type, int end, int next) {
    put(type, std::string(src_.substr(p_, end - p_)), end);
    state_ = next;
  }

  // One step; false when the lexer cannot go on.
  bool step() {
    int ch = c(p_), d = c(p_ + 1);
    switch (state_) {
      case 0: {
        if (kanban_ && ch == '@' && d == '{') {
          // The empty token tells the parser that data is present even when the braces hold
          // nothing.
          put(kShapeData, "", p_ + 2);
          state_ = 6;
          return true;
        }
        int ws = reSpace(p_);
        int f = ws < 0 ? p_ : ws;
        // Checked before plain white space, so the line feeds and indentation in front of a
        // comment join its kSpaceLine token. The line feed after the comment is left for the next
        // step.
        if (at(f, "%%")) {
          int e = reLine(f);
          emit(kSpaceLine, e < 0 ? f : e, 0);
          return true;
        }
        if (f > p_) {
          // nextBreak_ caches the next line feed at or after p_, or the source length when there
          // is none. It is searched again just when p_ has passed it, which keeps a long line with
          // many blanks from being rescanned.
          if (nextBreak_ < p_) nextBreak_ = upTo('\n');
          if (nextBreak_ < f) {
            // Cuts the run after its last line feed, so the indentation that follows becomes a
            // token of its own. In "root\n\n\n  a" the three line feeds form one kSpaceLine and
            // the two spaces a kSpaceList; a run whose one line feed comes first gives kNL.
            int last = static_cast<int>(src_.rfind('\n', f - 1));
            if (last > p_) emit(kSpaceLine, last + 1, 0);
            else emit(kNL, p_ + 1, 0);
          } else {
            emit(kSpaceList, f, 0);
          }
          return true;
        }
        std::string_view word = kanban_ ? "kanban" : "mindmap";
        int after = p_ + static_cast<int>(word.size());
        // The word must end here: "mindmapx" is a node id.
        if (letters(p_, word) && !util::IsWord(c(after))) {
          emit(kKeyword, after, 0);
          return true;
        }
        if (at(p_, ":::")) {
          p_ += 3;
          state_ = 1;
          return true;
        }
        if (at(p_, "::") && letters(p_ + 2, "icon") && c(p_ + 6) == '(') {
          p_ += 7;
          state_ = 2;
          return true;
        }
        // Two-character delimiters go first; otherwise "((" would open as "(" and its second
        // parenthesis would be read in state 3 as the closing one.
        for (std::string_view two : {"-)", "(-", "((", "))", "{{"}) {
          if (at(p_, two)) {
            emit(kNodeDStart, p_ + 2, 3);
            return true;
          }
        }
        if (ch == '(' || ch == ')' || ch == '[') {
          emit(kNodeDStart, p_ + 1, 3);
          return true;
        }
        int e = reNot(p_, kanban_ ? std::string_view("([\n){}@") : std::string_view("([\n){}"));
        if (e < 0) return false;
        emit(kNodeID, e, 0);
        return true;
      }
      case 1: {
        int e = reLine(p_);
        if (e < 0) {
          if (ch != '\n') return false;
          ++p_;
          state_ = 0;
          return true;
        }
        emit(kClass, e, 0);
        return true;
      }
      case 2:
        if (ch == ')') {
          ++p_;
          state_ = 0;
          return true;
        }
        emit(kIcon, reNot(p_, ")") < 0 ? n_ : reNot(p_, ")"), 2);
        return true;
      case 3:
        if (ch == '"') {
          bool md = d == '`';
          p_ += md ? 2 : 1;
          state_ = md ? 5 : 4;
          return true;
        }
        if (ch == '(' || ch == ')') {
          // Takes two characters for "))", "((" and "(-", else one.
          emit(kNodeDEnd, p_ + (d == ch || (ch == '(' && d == '-') ? 2 : 1), 0);
          return true;
        }
        if (ch == ']') {
          emit(kNodeDEnd, p_ + 1, 0);
          return true;
        }
        if (at(p_, "}}") || at(p_, "-)")) {
          emit(kNodeDEnd, p_ + 2, 0);
          return true;
        }
        if (ch == '}') {
          int e = reLine(p_);
          emit(kNodeDescr, e < 0 ? p_ + 1 : e, 3);
          return true;
        }
        // The branches above have dealt with the four stops, so at least one byte is taken and
        // reNot can't give -1. Line feeds are not stops, so a description may span lines.
        emit(kNodeDescr, reNot(p_, ")](}"), 3);
        return true;
      case 4:
        if (ch == '"') {
          ++p_;
          state_ = 3;
          return true;
        }
        // Shape delimiters are ordinary text between quotes; the closing quote returns to state 3,
        // where the real delimiter is read.
        emit(kNodeDescr, reNot(p_, "\""), 4);
        return true;
      case 5: {
        if (ch == '`' && d == '"') {
          p_ += 2;
          state_ = 3;
          return true;
        }
        int e = reNot(p_, "`\"");
        // A backquote or quote that is not part of the closing pair stops the lexer.
        if (e < 0) return false;
        emit(kNodeDescr, e, 5);
        return true;
      }
      case 6: {
        if (ch == '"') {
          // The quotes are kept as tokens because the parser joins the pieces back into one data
          // string.
          emit(kShapeData, p_ + 1, 7);
          return true;
        }
        if (ch == '}') {
          ++p_;
          state_ = 0;
          return true;
        }
        // '^' ends the run but starts nothing in this state, so the next step fails on it.
        int e = reNot(p_, "}^\"");
        if (e < 0) return false;
        emit(kShapeData, e, 6);
        return true;
      }
      default: {  // 7
        if (ch == '"') {
          emit(kShapeData, p_ + 1, 6);
          return true;
        }
        int e = reNot(p_, "\"");
        // A line feed and the white space after it shrink to one br tag, so "a", a line break,
        // three spaces and "b" come out with just the tag between the letters. The text then
        // differs from the source, hence put and not emit.
        std::string text;
        for (int q = p_; q < e;) {
          if (src_[q] == '\n') {
            text += "<br/>";
            int ws = reSpace(q + 1);
            q = ws < 0 ? q + 1 : ws;
            continue;
          }
          text += src_[q++];
        }
        put(kShapeData, std::move(text), e);
        return true;
      }
    }
  }

  std::string_view src_;
  int n_;
  bool kanban_;
  int p_ = 0;
  int state_ = 0;
  int nextBreak_ = -1;
  OutlineTokens out_;
};

// Recursive descent over the finished token list. src and db are held by reference and must
// outlive the parser.
class Parser {
 public:
  Parser(std::string_view src, OutlineDb& db, bool kanban)
      : src_(src), db_(db), kanban_(kanban), diagram_(kanban ? "kanban" : "mindmap"),
        tokens_(TokenizeOutline(src, kanban)) {}

  void Run() {
    std::string k = "'" + TokenName(kKeyword, kanban_) + "'";
    // Blank lines or comments may come before the keyword, but a single line feed is kNL and is
    // refused: "\n\nmindmap" parses, "\nmindmap" does not.
    if (typ(i_) == kSpaceLine) {
      while (typ(i_) == kSpaceLine || typ(i_) == kNL) ++i_;
      if (typ(i_) != kKeyword) fail("'SPACELINE', 'NL', " + k);
    } else if (typ(i_) != kKeyword) {
      fail("'SPACELINE', " + k);
    }
    ++i_;
    bool skipped = false;
    if (typ(i_) == kNL) {
      ++i_;
      skipped = true;
    }
    // Serves error messages alone: 'NL' is listed as long as the one line feed after the keyword
    // has not been used up.
    stmtStart_ = skipped ? "'SPACELINE', 'SPACELIST', 'ICON', 'CLASS', 'NODE_DSTART', 'NODE_ID'"
                         : "'SPACELINE', 'NL', 'SPACELIST', 'ICON', 'CLASS', 'NODE_DSTART', 'NODE_ID'";
    // statement() leaves i_ on the stop token, and the loop steps over it. For "mindmap\nroot" the
    // node stops at kEOF, the next token is kOutlineEnd, and the loop returns.
    for (;;) {
      statement();
      ++i_;  // the statement's stop
      while (typ(i_) == kNL || typ(i_) == kEOF) ++i_;
      int t = typ(i_);
      if (t == kOutlineEnd) return;
      if (!START[t]) fail("'SPACELINE', 'NL', 'EOF', 'SPACELIST', 'ICON', 'CLASS', 'NODE_DSTART', 'NODE_ID'");
    }
  }

 private:
  // Reading past the list gives 0, kOutlineEnd, so overshooting looks like the end.
  int typ(int i) const { return i < static_cast<int>(tokens_.Types.size()) ? tokens_.Types[i] : 0; }
  std::string text(int i) const { return i < static_cast<int>(tokens_.Texts.size()) ? tokens_.Texts[i] : ""; }
  std::string kanbanSuffix() const { return kanban_ ? ", 'SHAPE_DATA'" : ""; }

  void statement() {
    int level = 0;
    bool indent = false;
    if (typ(i_) == kSpaceList) {
      // The level is the raw length of the indentation, so a tab counts as one; turning levels
      // into a tree is left to the database.
      level = static_cast<int>(js::Len(text(i_)));
      ++i_;
      indent = true;
    }
    int t = typ(i_);
    if (t == kIcon || t == kClass) {
      std::string value = text(i_++);
      if (!isStop(typ(i_))) fail("'SPACELINE', 'NL', 'EOF'");
      Decoration dec;
      (t == kIcon ? dec.Icon : dec.Class) = value;
      db_.DecorateNode(dec);
    } else if (t == kNodeID) {
      std::string id = text(i_++);
      node(level, &id);
    } else if (t == kNodeDStart) {
      node(level, nullptr);
    } else if (t == kSpaceLine && !indent) {
      ++i_;
      // A blank-line token must be followed by another stop, which is why an empty line directly
      // after the keyword's line is refused before a node.
      if (!isStop(typ(i_))) fail("'SPACELINE', 'NL', 'EOF'");
    } else if (!(isStop(t) && indent)) {
      // Indentation with nothing behind it is accepted as an empty statement.
      fail(indent ? "'SPACELINE', 'NL', 'EOF', 'ICON', 'CLASS', 'NODE_DSTART', 'NODE_ID'" : stmtStart_);
    }
  }

  // Reads one node and reports it. givenID is null when the node starts with its delimiter; its
  // description then serves as its id, so "(no id)" has both equal to "no id". A bare id doubles
  // as the description.
  void node(int level, const std::string* givenID) {
    std::string id = givenID ? *givenID : "", descr;
    int type = 0;
    if (typ(i_) == kNodeDStart) {
      std::string start = text(i_++);
      if (typ(i_) != kNodeDescr) fail("'NODE_DESCR'");
      descr = text(i_++);
      if (typ(i_) != kNodeDEnd) fail("'NODE_DEND'");
      std::string end = text(i_++);
      if (!isStop(typ(i_)) && typ(i_) != kShapeData) fail("'SPACELINE', 'NL', 'EOF'" + kanbanSuffix());
      type = db_.GetType(start, end);
      if (!givenID) id = descr;
    } else {
      if (!isStop(typ(i_)) && typ(i_) != kShapeData) fail("'SPACELINE', 'NL', 'EOF', 'NODE_DSTART'" + kanbanSuffix());
      descr = id;
    }
    if (typ(i_) == kShapeData) {
      std::string data;
      while (typ(i_) == kShapeData) data += text(i_++);
      if (!isStop(typ(i_))) fail("'SPACELINE', 'NL', 'EOF'" + kanbanSuffix());
      db_.AddNode(level, id, descr, type, &data);
      return;
    }
    db_.AddNode(level, id, descr, type, nullptr);
  }

  // Raises the error at token i_, clamped to the list. If the lexer stopped there, the error is a
  // lexical one without the expected list.
  [[noreturn]] void fail(const std::string& expected) const {
    int last = static_cast<int>(tokens_.Starts.size()) - 1;
    int a = std::max(0, std::min(i_, last));
    int t = typ(i_);
    auto offset = static_cast<size_t>(last >= 0 ? tokens_.Starts[a] : 0);
    if (t == kOutlineInvalid) throw types::OrvyException{types::SyntaxError(diagram_, src_, offset, "", true)};
    std::string detail = "Expecting " + expected + ", got '" + TokenName(t, kanban_) + "'";
    throw types::OrvyException{types::SyntaxError(diagram_, src_, offset, detail, false)};
  }

  std::string_view src_;
  OutlineDb& db_;
  bool kanban_;
  std::string diagram_;
  OutlineTokens tokens_;
  int i_ = 0;
  std::string stmtStart_;
};

}  // namespace

OutlineTokens TokenizeOutline(std::string_view src, bool kanban) { return Lexer(src, kanban).Run(); }

void ParseOutline(std::string_view src, OutlineDb& db, bool kanban) { Parser(src, db, kanban).Run(); }

// The end delimiter counts just for "(": with ")" it gives 1, with another end 4. An unlisted
// start, such as "(-", gives 0.
int GetType(std::string_view start, std::string_view end) {
  if (start == "(") return end == ")" ? 1 : 4;
  if (start == ")") return 4;
  if (start == "[") return 2;
  if (start == "((") return 3;
  if (start == "))") return 5;
  if (start == "{{") return 6;
  return 0;
}

std::string TokenName(int type, bool kanban) {
  if (type == kKeyword) return kanban ? "KANBAN" : "MINDMAP";
  if (type < 0 || type >= static_cast<int>(NAMES.size())) return "";
  return NAMES[type];
}

}  // namespace quilan::diagrams::common

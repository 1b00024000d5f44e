/*
 * Turns the tokens of a class diagram into calls on a ClassDb by recursive descent. The source is
 * tokenized completely first; then statements separated by newlines are read, each method starting
 * on its first token and leaving the cursor just past its last. Results are written to the
 * database as they are read, so an error thrown midway leaves the earlier ones in place. Nested
 * namespaces are tracked in a list of frames that moves in step with the database's
 * namespaceStack, not by recursion.
 */
#include "quilan/internal/diagrams/class/parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "quilan/internal/diagrams/class/lexer.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::classdia {

namespace {

// Matches a newline with all whitespace after it, further newlines included, so indentation and
// blank lines collapse together. A newline directly followed by text does not match and stays.
const lazyre::Regexp reDescrIndent(
    "\\n[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]+");

// Token kinds that can form a name, built at compile time and indexed by kind.
constexpr std::array<bool, T_COUNT> ALPHANUM = [] {
  std::array<bool, T_COUNT> t{};
  t[T_UNICODE_TEXT] = t[T_ALPHA] = t[T_MINUS] = true;
  return t;
}();

// Token kinds that are joined into one style text. The comma is left out because it separates
// styles.
constexpr std::array<bool, T_COUNT> STYLE_PART = [] {
  std::array<bool, T_COUNT> t{};
  t[T_ALPHA] = t[T_COLON] = t[T_BRKT] = t[T_STYLE] = t[T_PCT] = t[T_LABEL] = true;
  return t;
}();

// The relation type plus one; 0 for no end.
constexpr std::array<int, T_COUNT> END_TYPE = [] {
  std::array<int, T_COUNT> t{};
  // These values must follow the relation type constants, as the parser subtracts one before
  // storing: T_EXTENSION is 2 here and is stored as 1.
  t[T_AGGREGATION] = 1;
  t[T_EXTENSION] = 2;
  t[T_COMPOSITION] = 3;
  t[T_DEPENDENCY] = 4;
  t[T_LOLLIPOP] = 5;
  return t;
}();

// These lists are error text only. The tokens really accepted are decided in the parser's code, so
// a change there does not show up here, and tests compare the wording exactly.
constexpr std::string_view kStatement =
    "'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'NAMESPACE', 'ANNOTATION_START', 'CLASS', 'MEMBER', "
    "'NOTE_FOR', 'NOTE', 'CLASSDEF', 'direction_tb', 'CALLBACK', 'LINK', 'CLICK', 'STYLE', 'CSSCLASS', 'ALPHA', "
    "'MINUS', 'BQUOTE_STR'";
constexpr std::string_view kNamePiece = "'UNICODE_TEXT', 'NUM', 'ALPHA', 'MINUS', 'BQUOTE_STR'";
constexpr std::string_view kOneToken = "'UNICODE_TEXT', 'NUM', 'ALPHA', 'MINUS'";
constexpr std::string_view kBody = "'STRUCT_STOP', 'MEMBER'";
constexpr std::string_view kNamespaceItem = "'NAMESPACE', 'CLASS', 'NOTE_FOR', 'NOTE'";
constexpr std::string_view kRelationLine =
    "'AGGREGATION', 'EXTENSION', 'COMPOSITION', 'DEPENDENCY', 'LOLLIPOP', 'LINE', 'DOTTED_LINE'";
constexpr std::string_view kStyle = "'ALPHA', 'NUM', 'COLON', 'UNIT', 'SPACE', 'BRKT', 'STYLE', 'PCT', 'LABEL'";

// One open namespace: its qualified id, and the classes and notes read so far, which are handed to
// the database when its closing brace is reached.
struct Frame {
  std::string id;
  std::vector<std::string> classes;
  std::vector<std::string> notes;
};

bool namespaceItem(int k) { return k == T_NAMESPACE || k == T_CLASS || k == T_NOTE_FOR || k == T_NOTE; }

// The cursor i indexes three parallel vectors of equal length. The texts are views, so the source
// must outlive the parser.
struct parser {
  std::string_view src;
  ClassDb* db = nullptr;
  types::ParseLimits limits;
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<int> starts;
  size_t i = 0;

  int kind() const { return types[i]; }
  // Looking past the end gives the last token, so lookahead needs no range check.
  int kindAt(size_t k) const { return types[std::min(k, types.size() - 1)]; }
  std::string_view text() const { return texts[i]; }
  // The cursor stops on the last token, which keeps i a valid index however often this is called.
  void next() {
    if (i + 1 < types.size()) i++;
  }

  [[noreturn]] void fail(std::string_view expected) const {
    // An invalid token is reported as a lexical error, whatever the caller expected, so the list
    // of expected tokens is dropped.
    if (types[i] == T_INVALID) throw types::OrvyException{types::SyntaxError("class", src, starts[i], "", true)};
    std::string detail = "Expecting " + std::string(expected) + ", got '" + std::string(TOKEN_NAMES[types[i]]) + "'";
    throw types::OrvyException{types::SyntaxError("class", src, starts[i], detail, false)};
  }
  [[noreturn]] void limit(std::string message, int offset) const {
    types::Location loc = types::Locate(src, offset);
    types::Throw(std::move(message), "limit", {"class", "", loc.Line, loc.Column, loc.Snippet});
  }
  std::string expect(int typ) {
    if (kind() != typ) fail("'" + std::string(TOKEN_NAMES[typ]) + "'");
    std::string t(text());
    next();
    return t;
  }

  std::string alphaNum() {
    if (!ALPHANUM[kind()]) fail(kOneToken);
    std::string t(text());
    next();
    return t;
  }

  // Joins neighbouring pieces without the space between them, so X Y gives XY. A backquoted string
  // ends the name at once, and a dot must be followed by another piece.
  std::string name(bool generic) {
    std::string out;
    while (true) {
      if (kind() == T_BQUOTE_STR) {
        out += text();
        next();
        break;
      }
      if (!ALPHANUM[kind()]) fail(kNamePiece);
      out += text();
      next();
      if (kind() == T_DOT) {
        out += ".";
        next();
        continue;
      }
      if (ALPHANUM[kind()] || kind() == T_BQUOTE_STR) continue;
      break;
    }
    if (generic && kind() == T_GENERICTYPE) {
      // The generic part is put back between tildes, so Shape with T becomes Shape~T~, the form
      // the database splits again.
      out += "~" + std::string(text()) + "~";
      next();
    }
    return out;
  }

  // Call with the cursor on the opening bracket, which is skipped unchecked.
  std::string classLabel() {
    next();
    std::string label = expect(T_STR);
    expect(T_SQE);
    return label;
  }

  // Runs after the opening brace has been consumed. Members are collected first and added once the
  // closing brace is seen, so an unclosed body adds none of them.
  void body(const std::string& id) {
    if (kind() == T_STRUCT_STOP) {
      next();
      return;
    }
    if (kind() != T_MEMBER) fail(kBody);
    std::vector<std::string> lines;
    while (kind() == T_MEMBER) {
      lines.emplace_back(text());
      next();
    }
    expect(T_STRUCT_STOP);
    for (const auto& l : lines) db->addMember(id, l);
  }

  std::string classStatement() {
    next();
    std::string id = name(true);
    // The class is registered before its label, style class or body is read, since those steps
    // attach to it.
    db->addClass(id);
    if (kind() == T_SQS) db->ensure(id)->Label = classLabel();
    // A style class and an annotation are alternatives here: after either one only a body may
    // follow.
    switch (kind()) {
      case T_STRUCT_START:
        next();
        body(id);
        break;
      case T_STYLE_SEPARATOR:
        next();
        db->setCssClass(id, alphaNum());
        if (kind() == T_STRUCT_START) {
          next();
          body(id);
        }
        break;
      case T_ANNOTATION_START: {
        next();
        std::string t = alphaNum();
        expect(T_ANNOTATION_END);
        db->ensure(id)->Annotations.push_back(t);
        if (kind() == T_STRUCT_START) {
          next();
          body(id);
        }
        break;
      }
      default:
        break;
    }
    return id;
  }

  // A note for a class has the class name before its text. The returned id lets an enclosing
  // namespace record the note.
  std::string noteStatement() {
    bool forClass = kind() == T_NOTE_FOR;
    next();
    if (!forClass) return db->addNote(expect(T_STR), std::nullopt);
    std::string id = name(true);
    std::string t = expect(T_STR);
    return db->addNote(t, id);
  }

  void namespaceHeader(std::vector<Frame>& frames) {
    int at = starts[i];
    next();
    std::string id = name(false);
    // Depth in segments: the enclosing namespace's and this id's own dotted parts.
    int depth = static_cast<int>(std::count(id.begin(), id.end(), '.')) + 1;
    if (!db->namespaceStack.empty()) {
      // The top of the stack is a qualified id that already includes the outer namespaces, so
      // counting its segments is enough: c.d inside A.B gives 2 + 2 = 4.
      const std::string& up = db->namespaceStack.back();
      depth += static_cast<int>(std::count(up.begin(), up.end(), '.')) + 1;
    }
    if (depth > kMaxNesting) {
      // Checked before addNamespace, so a namespace that is too deep is not created.
      limit("Namespace nesting limit exceeded. The limit is " + std::to_string(kMaxNesting) + ".", at);
    }
    std::string label = kind() == T_SQS ? classLabel() : "";
    std::string qid = db->addNamespace(id, label);
    expect(T_STRUCT_START);
    if (kind() == T_NEWLINE) next();
    frames.push_back({qid, {}, {}});
  }

  // Each namespace needs at least one item, so an empty pair of braces fails. For A holding B
  // holding class X, two headers are read, then X, and the inner loop closes B and then A.
  void namespaceStatement() {
    std::vector<Frame> frames;
    namespaceHeader(frames);
    while (true) {
      // One item of the innermost open namespace.
      switch (kind()) {
        case T_NAMESPACE:
          namespaceHeader(frames);
          // Restarts the outer loop, because the new namespace must have an item of its own before
          // anything can close.
          continue;
        case T_CLASS:
          frames.back().classes.push_back(classStatement());
          break;
        case T_NOTE_FOR:
        case T_NOTE:
          frames.back().notes.push_back(noteStatement());
          break;
        default:
          fail(kNamespaceItem);
      }
      // Close namespaces until another item follows.
      while (true) {
        // Two tokens are needed to decide: a newline before an item keeps the current namespace
        // open, while a newline before a brace is skipped. After an inner namespace closes, the
        // same test lets the outer one go on.
        if (kind() == T_NEWLINE && namespaceItem(kindAt(i + 1))) {
          next();
          break;
        }
        if (kind() == T_NEWLINE) next();
        expect(T_STRUCT_STOP);
        Frame f = std::move(frames.back());
        frames.pop_back();
        db->addClassesToNamespace(f.id, f.classes, f.notes);
        if (!db->namespaceStack.empty()) db->namespaceStack.pop_back();
        if (frames.empty()) return;
      }
    }
  }

  // The token after the name decides: a label adds a member, a title or arrow starts a relation,
  // and anything else leaves a bare name that adds nothing.
  void classOrRelation() {
    int at = starts[i];
    std::string id1 = name(true);
    if (kind() == T_LABEL) {
      std::string label(text());
      next();
      db->addMember(id1, ClassDb::cleanupLabel(label));
      return;
    }
    ClassRelation r;
    if (kind() == T_STR) {
      // A quoted title commits to a relation, so a missing arrow after it is an error.
      r.RelationTitle1 = text();
      next();
    } else if (END_TYPE[kind()] == 0 && kind() != T_LINE && kind() != T_DOTTED_LINE) {
      return;
    }
    r.Relation.Type1 = kNone;
    // For A <|-- B the first end has table value 2 and is stored as 1, the solid line gives 0, and
    // with no second end Type2 keeps its default.
    if (END_TYPE[kind()] != 0) {
      r.Relation.Type1 = END_TYPE[kind()] - 1;
      next();
    }
    if (kind() != T_LINE && kind() != T_DOTTED_LINE) fail(kRelationLine);
    r.Relation.LineType = kind() == T_LINE ? 0 : 1;
    next();
    if (END_TYPE[kind()] != 0) {
      r.Relation.Type2 = END_TYPE[kind()] - 1;
      next();
    }
    if (kind() == T_STR) {
      r.RelationTitle2 = text();
      next();
    }
    std::string id2 = name(true);
    r.ID1 = id1;
    r.ID2 = id2;
    if (kind() == T_LABEL) {
      r.Title = ClassDb::cleanupLabel(text());
      next();
    }
    // Tested before adding, so exactly MaxEdges relations fit: with a limit of 2 the third is
    // refused. Zero or less means no limit.
    if (limits.MaxEdges > 0 && static_cast<int>(db->Relations.size()) >= limits.MaxEdges) {
      limit("Edge limit exceeded. The limit is " + std::to_string(limits.MaxEdges) + ".", at);
    }
    db->addRelation(std::move(r));
  }

  // Returns one string per comma-separated style: fill:#f9f,stroke:#333 gives two. Each needs at
  // least one token, so a trailing comma fails.
  std::vector<std::string> styles() {
    std::vector<std::string> out;
    while (true) {
      if (!STYLE_PART[kind()]) fail(kStyle);
      std::string s;
      while (STYLE_PART[kind()]) {
        s += text();
        next();
      }
      out.push_back(std::move(s));
      if (kind() != T_COMMA) return out;
      next();
    }
  }

  void tooltip(const std::string& id) {
    if (kind() != T_STR) return;
    db->setTooltip(id, std::string(text()));
    next();
  }

  void linkStatement(const std::string& id) {
    std::string url = expect(T_STR);
    std::optional<std::string> tip, target;
    if (kind() == T_STR) {
      tip = std::string(text());
      next();
    }
    // The target has its own token kind, so it can follow the URL directly when there is no
    // tooltip.
    if (kind() == T_LINK_TARGET) {
      target = std::string(text());
      next();
    }
    db->setLink(id, url, target);
    if (tip) db->setTooltip(id, *tip);
  }

  static std::string descr(std::string_view v) {
    return reDescrIndent.ReplaceAllLiteralString(js::Trim(v), "\n");
  }

  void statement() {
    switch (kind()) {
      case T_ACC_TITLE:
        next();
        db->AccTitle = std::string(js::Trim(expect(T_ACC_TITLE_VALUE)));
        return;
      case T_ACC_DESCR:
        next();
        db->AccDescr = descr(expect(T_ACC_DESCR_VALUE));
        return;
      case T_ACC_DESCR_MULTILINE_VALUE:
        db->AccDescr = descr(text());
        next();
        return;
      case T_NAMESPACE:
        namespaceStatement();
        return;
      case T_ANNOTATION_START: {
        next();
        std::string t = alphaNum();
        expect(T_ANNOTATION_END);
        std::string n = name(true);
        db->ensure(n)->Annotations.push_back(t);
        return;
      }
      case T_CLASS:
        classStatement();
        return;
      // Member text met outside a class body is accepted and dropped.
      case T_MEMBER:
        next();
        return;
      case T_NOTE_FOR:
      case T_NOTE:
        noteStatement();
        return;
      case T_CLASSDEF: {
        next();
        std::vector<std::string> ids{expect(T_ALPHA)};
        while (kind() == T_COMMA) {
          next();
          ids.push_back(expect(T_ALPHA));
        }
        db->defineClass(ids, styles());
        return;
      }
      case T_ALPHA:
      case T_MINUS:
      case T_UNICODE_TEXT:
      case T_BQUOTE_STR:
        classOrRelation();
        return;
      case T_DIRECTION_TB:
      case T_DIRECTION_BT:
      case T_DIRECTION_RL:
      case T_DIRECTION_LR:
        // The subtraction needs the four direction tokens to be consecutive and in the same order
        // as directionNames.
        db->Direction = std::string(directionNames[kind() - T_DIRECTION_TB]);
        next();
        return;
      case T_CALLBACK: {
        next();
        std::string n = name(true);
        // The function must be given but is not kept; the database just learns that the class has
        // a callback. The click form below drops its name and arguments too.
        expect(T_STR);
        db->setClickEvent(n);
        tooltip(n);
        return;
      }
      case T_LINK: {
        next();
        std::string n = name(true);
        linkStatement(n);
        return;
      }
      case T_CLICK: {
        next();
        std::string n = name(true);
        if (kind() == T_HREF) {
          next();
          linkStatement(n);
          return;
        }
        expect(T_CALLBACK_NAME);
        if (kind() == T_CALLBACK_ARGS) next();
        db->setClickEvent(n);
        tooltip(n);
        return;
      }
      case T_STYLE: {
        next();
        std::string id = expect(T_ALPHA);
        db->setCssStyle(id, styles());
        return;
      }
      case T_CSSCLASS: {
        next();
        std::string s = expect(T_STR);
        std::string a = expect(T_ALPHA);
        db->setCssClass(s, a);
        return;
      }
      default:
        fail(kStatement);
    }
  }
};

}  // namespace

// Adds to db without clearing it first.
void parseClassDiagram(std::string_view src, ClassDb& db, const types::ParseLimits& limits) {
  Tokens t = tokenize(src);
  parser p;
  p.src = src;
  p.db = &db;
  p.limits = limits;
  p.types = std::move(t.types);
  p.texts = std::move(t.texts);
  p.starts = std::move(t.starts);
  // End marks follow the tokenizer's own tokens and sit at the end of the source, so errors raised
  // there still have a valid position.
  for (int k = 0; k < 2; k++) {
    p.types.push_back(T_END_MARK);
    p.texts.push_back(src.substr(src.size()));
    p.starts.push_back(static_cast<int>(src.size()));
  }
  bool header = false;
  if (p.kind() == T_CLASS_DIAGRAM) {
    header = true;
    p.next();
    p.expect(T_NEWLINE);
  }
  // At least one statement is required, so a header with nothing after it fails. A newline before
  // the end is allowed.
  while (true) {
    p.statement();
    if (p.kind() != T_NEWLINE) break;
    p.next();
    if (p.kind() == T_EOF || p.kind() == T_END_MARK) break;
  }
  // T_EOF is consumed only after a header; without one, "class A\n" stops at the next check, which
  // expects the end mark.
  if (header) p.expect(T_EOF);
  p.expect(T_END_MARK);
}

}  // namespace quilan::diagrams::classdia

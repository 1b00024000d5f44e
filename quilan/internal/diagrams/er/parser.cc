/*
 * Turns the tokens of an ER diagram into calls on an ErDb by recursive descent with one token of
 * lookahead. parseEr tokenizes the whole source, pads it with end marks and starts run(), which
 * picks a handler by the kind of the current token. Handlers move the shared index i forward and
 * throw at the first token that does not fit. A stack of frames collects the members of open
 * subgraphs; its bottom frame stands for the diagram itself and collects nothing.
 */
#include "quilan/internal/diagrams/er/parser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "quilan/internal/diagrams/er/lexer.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::er {

namespace {

// Indexed by k - T_DIRECTION_TB, so it must follow the order of the four T_DIRECTION_ constants.
constexpr std::string_view DIRECTIONS[] = {"TB", "BT", "RL", "LR"};

// What may start a statement at the top level; kLong adds 'END' for use inside a subgraph. Both
// are part of the error text that the tests compare word for word.
constexpr std::string_view kShort =
    "'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'SUBGRAPH', "
    "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
    "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE'";
constexpr std::string_view kLong =
    "'END', 'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'SUBGRAPH', "
    "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
    "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE'";

bool isName(int k) {
  return k == T_UNICODE_TEXT || k == T_NUM || k == T_ENTITY_NAME || k == T_DECIMAL_NUM || k == T_ENTITY_ONE;
}
bool isCard(int k) {
  return k == T_ZERO_OR_ONE || k == T_ZERO_OR_MORE || k == T_ONE_OR_MORE || k == T_ONLY_ONE || k == T_MD_PARENT;
}
bool isStylePart(int k) { return k == T_COLON || k == T_STYLE_TEXT || k == T_NUM || k == T_BRKT; }

// Drops the first and last character without checking that they are quotes, so call it only for
// kinds that are quoted. Anything shorter than two characters gives an empty string.
std::string unquote(std::string_view t) { return t.size() >= 2 ? std::string(t.substr(1, t.size() - 2)) : ""; }

// A subgraph still open: the items are gathered here until its end line hands them to the model.
struct Frame {
  std::string id;
  std::string title;
  std::vector<DocItem> list;
};

// The three token lists are parallel and never empty, since parseEr appends end marks; the
// clamping in kind(), text() and fail() depends on that.
struct Parser {
  std::string_view src;
  ErDb* db = nullptr;
  types::ParseLimits limits;
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<int> starts;
  size_t i = 0;
  std::vector<Frame> stack;

  int kind() const { return types[std::min(i, types.size() - 1)]; }
  std::string_view text() const { return texts[std::min(i, texts.size() - 1)]; }
  // Stops at the last token, so reading past the end keeps yielding the end mark.
  void next() {
    if (i + 1 < types.size()) i++;
  }

  [[noreturn]] void fail(std::string_view expected) const {
    size_t at = std::min(i, types.size() - 1);
    // No rule accepts T_INVALID, so unreadable text always ends up here and is reported as a
    // lexical error, without a list of expected tokens.
    if (types[at] == T_INVALID) throw types::OrvyException{types::SyntaxError("er", src, starts[at], "", true)};
    // A CHAR is shown as the character itself, as in "got ','"; other kinds are shown by name.
    std::string found = types[at] == T_CHAR ? std::string(texts[at]) : std::string(TOKEN_NAMES[types[at]]);
    std::string detail = "Expecting " + std::string(expected) + ", got '" + found + "'";
    throw types::OrvyException{types::SyntaxError("er", src, starts[at], detail, false)};
  }
  std::string_view expect(int k) {
    if (kind() != k) fail("'" + std::string(TOKEN_NAMES[k]) + "'");
    auto t = text();
    next();
    return t;
  }
  [[noreturn]] void limit(std::string message, int offset) const {
    types::Location loc = types::Locate(src, offset);
    types::Throw(std::move(message), "limit", {"er", "", loc.Line, loc.Column, loc.Snippet});
  }

  bool nested() const { return stack.size() > 1; }
  // Lists an item for the innermost open subgraph and does nothing at the top level. Besides
  // entity names it receives subgraph ids, accessibility texts and the keywords of class, classDef
  // and style lines.
  void member(std::string v) {
    if (nested()) stack.back().list.push_back({false, std::move(v)});
  }

  void separator() {
    int k = kind();
    if (k != T_EOF && k != T_NEWLINE && k != T_SEMI) fail("'EOF', 'NEWLINE', 'SEMI'");
    // An EOF taken here is gone: the statement loop then meets the end marker and fails, as
    // the grammar this reproduces does for a classDef or style line without a line feed.
    next();
  }
  std::string entityName() {
    int k = kind();
    if (!isName(k)) fail("'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE'");
    auto t = text();
    next();
    return k == T_ENTITY_NAME ? unquote(t) : std::string(t);
  }
  // Reads one or more ids separated by commas; the result is never empty, and a trailing comma
  // fails.
  std::vector<std::string> idList() {
    std::vector<std::string> out;
    while (true) {
      if (kind() != T_UNICODE_TEXT && kind() != T_STYLE_TEXT) fail("'UNICODE_TEXT', 'STYLE_TEXT'");
      out.emplace_back(text());
      next();
      if (kind() != T_COMMA) return out;
      next();
    }
  }
  std::vector<std::string> stylesOpt() {
    std::vector<std::string> out;
    while (true) {
      if (!isStylePart(kind())) fail("'STYLE_TEXT', 'COLON', 'NUM', 'BRKT'");
      std::string s;
      // Joins the pieces of one style with nothing between them until a comma: "stroke-dasharray:
      // 5 5" becomes "stroke-dasharray:55".
      while (isStylePart(kind())) {
        s += text();
        next();
      }
      out.push_back(std::move(s));
      if (kind() != T_COMMA) return out;
      next();
    }
  }
  std::string role() {
    int k = kind();
    if (k != T_WORD && k != T_UNICODE_TEXT && k != T_ENTITY_NAME) fail("'UNICODE_TEXT', 'ENTITY_NAME', 'WORD'");
    auto t = text();
    next();
    // Only plain text is taken as it stands; the other two kinds carry quotes.
    return k == T_UNICODE_TEXT ? std::string(t) : unquote(t);
  }
  RelSpec relSpec() {
    RelSpec r;
    // The caller has already checked that this token is a cardinality. The first one read, next to
    // the first entity, is cardB: "A ||--o{ B" gives cardB ONLY_ONE and cardA ZERO_OR_MORE.
    r.cardB = TOKEN_NAMES[kind()];
    next();
    if (kind() != T_NON_IDENTIFYING && kind() != T_IDENTIFYING) fail("'NON_IDENTIFYING', 'IDENTIFYING'");
    r.relType = kind() == T_IDENTIFYING ? "IDENTIFYING" : "NON_IDENTIFYING";
    next();
    if (!isCard(kind())) fail("'ZERO_OR_ONE', 'ZERO_OR_MORE', 'ONE_OR_MORE', 'ONLY_ONE', 'MD_PARENT'");
    r.cardA = TOKEN_NAMES[kind()];
    next();
    return r;
  }
  // Reads rows of type, name, optional keys and optional comment up to the closing brace, which it
  // leaves for block(). In an unclosed block the end mark is no ATTRIBUTE_WORD, so expect() ends
  // the loop by throwing.
  std::vector<ErAttribute> attributes() {
    std::vector<ErAttribute> out;
    while (kind() != T_BLOCK_STOP) {
      std::string typ(expect(T_ATTRIBUTE_WORD));
      // The question mark is a token of its own and becomes part of the type: "string? name" gives
      // the type "string?".
      if (kind() == T_CHAR && text() == "?") {
        typ += "?";
        next();
      }
      if (kind() != T_ATTRIBUTE_WORD) fail(typ.ends_with('?') ? "'ATTRIBUTE_WORD'" : "'ATTRIBUTE_WORD', '?'");
      ErAttribute a;
      a.typ = std::move(typ);
      a.name = text();
      next();
      if (kind() == T_ATTRIBUTE_KEY) {
        a.keys.emplace_back(text());
        next();
        while (kind() == T_CHAR && text() == ",") {
          next();
          // A comma promises another key, so "PK," before the brace is an error.
          a.keys.emplace_back(expect(T_ATTRIBUTE_KEY));
        }
      }
      if (kind() == T_COMMENT) {
        a.comment = unquote(text());
        next();
      }
      out.push_back(std::move(a));
    }
    // Rows are passed on last first; the model ends up with them in source order, so this and
    // addAttributes must change together.
    std::reverse(out.begin(), out.end());
    return out;
  }
  std::vector<ErAttribute> block() {
    if (kind() != T_BLOCK_START) return {};
    next();
    if (kind() == T_BLOCK_STOP) {
      next();
      return {};
    }
    auto attrs = attributes();
    next();  // the BLOCK_STOP that ended them
    return attrs;
  }

  // Handles an entity alone, with an alias, or as the start of a relationship, and returns the
  // names it mentioned so that run() can list them. The model is touched only once the statement
  // has been read in full.
  std::vector<std::string> entityStatement() {
    std::string name = entityName();
    std::vector<std::string> classes;
    bool hasClasses = false;
    if (kind() == T_SQS) {
      next();
      std::string alias = entityName();
      expect(T_SQE);
      if (kind() == T_STYLE_SEPARATOR) {
        next();
        classes = idList();
        hasClasses = true;
      }
      auto attrs = block();
      db->addEntity(name, alias);
      if (!attrs.empty()) db->addAttributes(name, attrs);
      if (hasClasses) db->setClass({name}, classes);
      // An aliased entity ends here. A cardinality after it is left for run(), where it cannot
      // start a statement and fails.
      return {name};
    }
    if (kind() == T_STYLE_SEPARATOR) {
      next();
      classes = idList();
      hasClasses = true;
    }
    if (isCard(kind())) {
      RelSpec spec = relSpec();
      std::string name2 = entityName();
      std::vector<std::string> classesB;
      bool hasB = false;
      if (kind() == T_STYLE_SEPARATOR) {
        next();
        classesB = idList();
        hasB = true;
      }
      expect(T_COLON);
      std::string roleA = role();
      // Checked before storing: with a limit of 2 the third relationship is refused. Zero or less
      // means no limit.
      if (limits.MaxEdges > 0 && static_cast<int>(db->relationships.size()) >= limits.MaxEdges) {
        limit("Edge limit exceeded. The limit is " + std::to_string(limits.MaxEdges) + ".", starts[i]);
      }
      // Both entities are added before the relationship that refers to them, and before classes
      // are set on them.
      db->addEntity(name, "");
      db->addEntity(name2, "");
      db->addRelationship(name, roleA, name2, spec);
      if (hasClasses) db->setClass({name}, classes);
      if (hasB) db->setClass({name2}, classesB);
      return {name, name2};
    }
    auto attrs = block();
    db->addEntity(name, "");
    if (!attrs.empty()) db->addAttributes(name, attrs);
    if (hasClasses) db->setClass({name}, classes);
    return {name};
  }

  void subgraph() {
    // Remembered so that a nesting error points at the keyword; by the time it is raised the
    // parser is already past the line.
    int at = starts[i];
    next();
    std::string id = entityName();
    // Without brackets the id doubles as the title.
    std::string title = id;
    if (kind() == T_SQS) {
      next();
      title = entityName();
      while (isName(kind())) title += " " + entityName();
      expect(T_SQE);
    }
    separator();
    // The stack also holds the bottom frame, so its size is one more than the subgraphs open. With
    // 64 open it is 65, and the next is refused.
    if (static_cast<int>(stack.size()) > kMaxNesting) {
      limit("Subgraph nesting exceeded. The limit is " + std::to_string(kMaxNesting) + ".", at);
    }
    stack.push_back({std::move(id), std::move(title), {}});
  }

  void run() {
    expect(T_ER_DIAGRAM);
    // The bottom frame is never popped, because an end at the top level is refused below.
    stack.push_back({});
    while (true) {
      int k = kind();
      switch (k) {
        case T_NEWLINE:
          next();
          break;
        case T_EOF:
          // Steps past EOF before deciding, so an unclosed subgraph is reported as "got '$end'"
          // and not "got 'EOF'".
          next();
          if (!nested()) return;
          fail(kLong);
        case T_TITLE: {
          // The token's text includes the keyword, whose five letters are cut off here.
          db->title = std::string(js::Trim(text().substr(5)));
          next();
          break;
        }
        case T_ACC_TITLE: {
          next();
          std::string v(js::Trim(expect(T_ACC_TITLE_VALUE)));
          db->setAccTitle(v);
          member(v);
          break;
        }
        case T_ACC_DESCR: {
          next();
          std::string v(js::Trim(expect(T_ACC_DESCR_VALUE)));
          db->setAccDescription(v);
          member(v);
          break;
        }
        case T_ACC_DESCR_MULTILINE_VALUE: {
          std::string v(js::Trim(text()));
          next();
          db->setAccDescription(v);
          member(v);
          break;
        }
        case T_SUBGRAPH:
          subgraph();
          break;
        case T_END: {
          if (!nested()) fail(kShort);
          next();
          // The frame leaves the stack before member() runs, so the id goes to the parent's list
          // and not to the subgraph's own. Inner subgraphs therefore reach the model before the
          // outer ones.
          Frame f = std::move(stack.back());
          stack.pop_back();
          // The id that addSubGraph returns is the one listed in the parent, not the one written
          // in the source.
          std::string id = db->addSubGraph(f.id, f.list, f.title);
          member(id);
          break;
        }
        case T_DIRECTION_TB:
        case T_DIRECTION_BT:
        case T_DIRECTION_RL:
        case T_DIRECTION_LR: {
          std::string v(DIRECTIONS[k - T_DIRECTION_TB]);
          next();
          if (nested()) {
            // The flag true marks the item as a direction and not a member, so it applies to this
            // subgraph alone.
            stack.back().list.push_back({true, v});
          } else {
            db->setDirection(v);
          }
          break;
        }
        case T_CLASSDEF:
        case T_STYLE: {
          std::string kw(text());
          next();
          auto ids = idList();
          auto styles = stylesOpt();
          // Class definitions and styles must end in a separator; "class" lines and entities need
          // none, so "class a hot extra" goes on with an entity named extra.
          separator();
          if (k == T_CLASSDEF) {
            db->addClass(ids, styles);
          } else {
            db->addCssStyles(ids, styles);
          }
          member(kw);
          break;
        }
        case T_CLASS: {
          std::string kw(text());
          next();
          auto ids = idList();
          auto names = idList();
          db->setClass(ids, names);
          member(kw);
          break;
        }
        default:
          // The nesting depth picks the list, since END is only valid inside a subgraph.
          if (!isName(k)) fail(nested() ? kLong : kShort);
          for (auto& n : entityStatement()) member(n);
      }
    }
  }
};

}  // namespace

void parseEr(std::string_view src, ErDb& db, const types::ParseLimits& limits) {
  Tokens t = tokenize(src);
  Parser p;
  p.src = src;
  p.db = &db;
  p.limits = limits;
  p.types = std::move(t.types);
  p.texts = std::move(t.texts);
  p.starts = std::move(t.starts);
  // Appended to all three lists to keep them parallel. The start offset is the end of the source,
  // so errors there still have a position.
  for (int k = 0; k < 4; k++) {
    p.types.push_back(T_END_MARK);
    p.texts.push_back(src.substr(src.size()));
    p.starts.push_back(static_cast<int>(src.size()));
  }
  p.run();
}

}  // namespace quilan::diagrams::er

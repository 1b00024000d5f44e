/*
 * Parses the token list of a state diagram into a statement tree, one statement per call, with no
 * recursion for nested bodies. New statements go to the current body; an opening brace puts the
 * enclosing body on a stack and a closing one brings it back. The StateDb takes part during
 * parsing, handing out divider ids and receiving accessibility texts. At the end of input it gets
 * the whole tree and builds the model from it, so model errors also come out of the parse call.
 * Errors leave as exceptions with a source location.
 */
#include "quilan/internal/diagrams/state/parser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::state {

namespace {

// The two lists differ only in their first entry: the end of input is valid outside a body, a
// closing brace inside one. They serve error messages only and need to follow the cases in
// statement.
constexpr std::string_view kOuter =
    "'$end', 'NL', 'ID', 'HIDE_EMPTY', 'scale', 'COMPOSIT_STATE', 'STATE_DESCR', 'FORK', 'JOIN', 'CHOICE', "
    "'CONCURRENT', 'note', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'CLICK', 'classDef', 'style', "
    "'class', 'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'EDGE_STATE'";
constexpr std::string_view kInner =
    "'STRUCT_STOP', 'NL', 'ID', 'HIDE_EMPTY', 'scale', 'COMPOSIT_STATE', 'STATE_DESCR', 'FORK', 'JOIN', 'CHOICE', "
    "'CONCURRENT', 'note', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'CLICK', 'classDef', 'style', "
    "'class', 'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'EDGE_STATE'";

// State of one parse, meant for a single run. It only views the source and only points to the db,
// so both must outlive it.
struct Parser {
  std::string_view src;
  Tokens t;
  StateDb* db = nullptr;
  types::ParseLimits limits;
  size_t i = 0;
  // Counts arrows over the whole diagram, nested bodies included.
  int relations = 0;
  // The body that new statements are added to.
  std::shared_ptr<Document> doc;
  bool done = false;
  // The enclosing bodies, outermost first. It is empty at the top level.
  std::vector<std::shared_ptr<Document>> stack;

  // The index is held to the last token, so reading at the end repeats that token. The list must
  // not be empty, which run ensures.
  int kind() const { return t.types[std::min(i, t.types.size() - 1)]; }
  std::string_view text() const { return t.texts[std::min(i, t.texts.size() - 1)]; }
  int start() const { return t.starts[std::min(i, t.starts.size() - 1)]; }
  void next() {
    if (i + 1 < t.types.size()) i++;
  }

  // Three cases: a lexer error with its own message is passed on as it is, one without a message
  // becomes a general lexer error, and any other token is reported with what was expected in its
  // place.
  [[noreturn]] void fail(std::string_view expected) const {
    int k = kind();
    if (k == T_ERROR && !t.error.empty()) {
      types::Location loc = types::Locate(src, start());
      types::Throw(t.error, "syntax", {"state", "", loc.Line, loc.Column, loc.Snippet});
    }
    if (k == T_ERROR) throw types::OrvyException{types::SyntaxError("state", src, start(), "", true)};
    std::string detail = "Expecting " + std::string(expected) + ", got '" + std::string(TOKEN_NAMES[k]) + "'";
    throw types::OrvyException{types::SyntaxError("state", src, start(), detail, false)};
  }
  [[noreturn]] void limit(std::string message, int offset) const {
    types::Location loc = types::Locate(src, offset);
    types::Throw(std::move(message), "limit", {"state", "", loc.Line, loc.Column, loc.Snippet});
  }
  // Copies the text before stepping on, since text() reads the current token.
  std::string expect(int k) {
    if (kind() != k) fail("'" + std::string(TOKEN_NAMES[k]) + "'");
    std::string s(text());
    next();
    return s;
  }
  std::string expectTrim(int k) { return std::string(js::Trim(expect(k))); }

  // Reads a state id with at most one class: "A:::warn" gives the id A and the class warn. A
  // second separator is left for the caller.
  std::shared_ptr<StateStmt> stateRef() {
    if (kind() != T_ID && kind() != T_EDGE_STATE) fail("'ID', 'EDGE_STATE'");
    auto s = std::make_shared<StateStmt>();
    s->ID = std::string(js::Trim(text()));
    s->Type = "default";
    s->Description = state::Description{};
    next();
    if (kind() == T_STYLE_SEPARATOR) {
      next();
      s->Classes.push_back(expectTrim(T_ID));
    }
    return s;
  }

  // Opens the body of st.
  void open(const std::shared_ptr<StateStmt>& st) {
    st->Doc = std::make_shared<Document>();
    // The state has to be added before doc changes, or it would land in its own body.
    doc->push_back(st);
    stack.push_back(doc);
    doc = st->Doc;
  }

  // The text goes to the db and also into the tree as a plain text entry.
  void accDescr(const std::string& value) {
    std::string v(js::Trim(value));
    db->setAccDescription(v);
    addText(*doc, v);
  }

  Document run() {
    // A lexer error ends the token list without an end token. The added ones make sure that the
    // list is not empty and that reading on stops at an end located at the end of the source.
    t.add(T_END, "", static_cast<int>(src.size()));
    t.add(T_END, "", static_cast<int>(src.size()));
    while (kind() == T_NL) next();
    if (kind() != T_SD) fail("'NL', 'SD'");
    next();
    doc = std::make_shared<Document>();
    while (!done) statement();
    // The db received a copy of this list but shares its statements, so the caller sees the ids
    // that translate has already changed.
    return std::move(*doc);
  }

  void statement() {
    bool inner = !stack.empty();
    int k = kind();
    switch (k) {
      case T_NL: next(); return;
      case T_END: {
        // The input ended with a body still open.
        if (inner) fail(kInner);
        // Called once per parse, after the last statement, so translate takes its divider numbers
        // after those of the parser.
        db->setRootDoc(*doc);
        done = true;
        return;
      }
      case T_STRUCT_STOP:
        if (!inner) fail(kOuter);
        next();
        // The finished body lives on through the Doc of its state.
        doc = stack.back();
        stack.pop_back();
        return;
      case T_HIDE_EMPTY:
        // Text entries draw nothing, but they count as content when translate forms regions.
        addText(*doc, std::string(text()));
        next();
        return;
      case T_SCALE: {
        std::string s(text());
        next();
        // A width is required, yet only the keyword text is kept.
        expect(T_WIDTH);
        addText(*doc, s);
        return;
      }
      case T_COMPOSIT_STATE: {
        std::string name(text());
        next();
        if (kind() == T_STRUCT_START) {
          next();
          auto st = std::make_shared<StateStmt>();
          st->ID = name;
          st->Type = "default";
          st->Description = state::Description{};
          open(st);
          return;
        }
        // Without a brace the name becomes plain text, so "state X" alone declares no state.
        addText(*doc, name);
        return;
      }
      case T_STATE_DESCR: {
        std::string descr(text());
        next();
        expect(T_AS);
        std::string id = expect(T_ID);
        auto st = std::make_shared<StateStmt>();
        st->Type = "default";
        if (kind() == T_STRUCT_START) {
          next();
          st->ID = id;
          st->Description = state::Description{false, descr, {}};
          open(st);
          return;
        }
        // The id token may carry more text: "L : more" gives the id "L " and a description list of
        // the quoted text and " more". translate trims the id later. Anything after a second colon
        // is left out.
        size_t colon = id.find(':');
        if (colon == std::string::npos) {
          st->ID = id;
          st->Description = state::Description{false, std::string(js::Trim(descr)), {}};
        } else {
          size_t second = id.find(':', colon + 1);
          st->ID = id.substr(0, colon);
          std::string piece = id.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
          st->Description = state::Description{true, "", {std::string(js::Trim(descr)), piece}};
        }
        doc->push_back(st);
        return;
      }
      case T_ID:
      case T_EDGE_STATE: {
        auto first = stateRef();
        if (kind() == T_DESCR) {
          first->Description = state::Description{false, trimColon(text()), {}};
          next();
          doc->push_back(first);
          return;
        }
        if (kind() == T_ARROW) {
          // Saved before stepping on, so that a limit error points at the arrow.
          int arrow = start();
          next();
          auto second = stateRef();
          auto rel = std::make_shared<RelationStmt>();
          rel->State1 = first;
          rel->State2 = second;
          if (kind() == T_DESCR) {
            rel->Description = trimColon(text());
            next();
          }
          // Checked before counting: with a limit of 2, the third arrow fails. Zero or less means
          // no limit.
          if (limits.MaxEdges > 0 && relations >= limits.MaxEdges) {
            limit("Edge limit exceeded. The limit is " + std::to_string(limits.MaxEdges) + ".", arrow);
          }
          relations++;
          doc->push_back(rel);
          return;
        }
        doc->push_back(first);
        return;
      }
      case T_FORK:
      case T_JOIN:
      case T_CHOICE: {
        auto st = std::make_shared<StateStmt>();
        st->ID = std::string(text());
        st->Type = k == T_FORK ? "fork" : k == T_JOIN ? "join" : "choice";
        next();
        doc->push_back(st);
        return;
      }
      case T_CONCURRENT: {
        auto st = std::make_shared<StateStmt>();
        // Taken in source order. The divider gets no body here, which is how translate knows it
        // for a separator.
        st->ID = db->getDividerId();
        st->Type = "divider";
        next();
        doc->push_back(st);
        return;
      }
      case T_NOTE: {
        std::string noteText(text());
        next();
        if (kind() == T_LEFT_OF || kind() == T_RIGHT_OF) {
          std::string position(js::Trim(text()));
          next();
          std::string id = expectTrim(T_ID);
          std::string body = expectTrim(T_NOTE_TEXT);
          auto st = std::make_shared<StateStmt>();
          st->ID = id;
          st->Note = StateNote{position, body};
          doc->push_back(st);
          return;
        }
        // A floating note is checked for its form, but only its keyword text enters the tree and
        // no note is created.
        if (kind() == T_NOTE_TEXT) {
          next();
          expect(T_AS);
          expect(T_ID);
          addText(*doc, noteText);
          return;
        }
        fail("'NOTE_TEXT', 'left_of', 'right_of'");
      }
      case T_ACC_TITLE: {
        next();
        std::string v(js::Trim(expect(T_ACC_TITLE_VALUE)));
        db->setAccTitle(v);
        addText(*doc, v);
        return;
      }
      case T_ACC_DESCR:
        next();
        accDescr(expect(T_ACC_DESCR_VALUE));
        return;
      case T_ACC_DESCR_MULTILINE: {
        std::string v(text());
        next();
        accDescr(v);
        return;
      }
      case T_CLICK: {
        next();
        auto ref = stateRef();
        auto click = std::make_shared<ClickStmt>();
        click->ID = ref;
        // With href one string is enough and the tooltip stays empty; without it both strings are
        // required.
        if (kind() == T_HREF) {
          next();
          click->URL = expect(T_STRING);
        } else if (kind() == T_STRING) {
          click->URL = std::string(text());
          next();
          click->Tooltip = expect(T_STRING);
        } else {
          fail("'STRING', 'HREF'");
        }
        // The lexer puts a line break before the end token, so a click on an unfinished last line
        // passes too.
        expect(T_NL);
        doc->push_back(click);
        return;
      }
      case T_CLASSDEF: {
        next();
        auto c = std::make_shared<ClassDefStmt>();
        // The lexer leaves the blank after the name in the token, as in "warn ", hence the trim.
        c->ID = expectTrim(T_CLASSDEF_ID);
        c->Classes = expectTrim(T_CLASSDEF_STYLEOPTS);
        doc->push_back(c);
        return;
      }
      case T_STYLE: {
        next();
        auto s = std::make_shared<StyleStmt>();
        s->ID = expectTrim(T_STYLE_IDS);
        s->StyleClass = expectTrim(T_STYLEDEF_STYLEOPTS);
        doc->push_back(s);
        return;
      }
      case T_CLASS: {
        next();
        auto a = std::make_shared<ApplyClassStmt>();
        // May be a comma-separated list, which is split only when the model looks up the states.
        a->ID = expectTrim(T_CLASSENTITY_IDS);
        a->StyleClass = expectTrim(T_STYLECLASS);
        doc->push_back(a);
        return;
      }
      case T_DIRECTION_TB:
      case T_DIRECTION_BT:
      case T_DIRECTION_RL:
      case T_DIRECTION_LR: {
        // Indexed by the distance from T_DIRECTION_TB, so the order must match the token
        // constants, which have to be consecutive.
        static constexpr std::string_view values[] = {"TB", "BT", "RL", "LR"};
        auto d = std::make_shared<DirectionStmt>();
        d->Value = std::string(values[k - T_DIRECTION_TB]);
        next();
        doc->push_back(d);
        return;
      }
      // Lexer errors arrive here as well when they stand at the beginning of a statement.
      default: fail(inner ? kInner : kOuter);
    }
  }
};

}  // namespace

// The offsets in tokens are used to find error positions in src, so both must come from the same
// text. If parsing fails, db may already hold accessibility texts and used-up divider numbers.
Document parseTokens(std::string_view src, Tokens tokens, StateDb& db, const types::ParseLimits& limits) {
  Parser p;
  p.src = src;
  p.t = std::move(tokens);
  p.db = &db;
  p.limits = limits;
  return p.run();
}

Document parseState(std::string_view src, StateDb& db, const types::ParseLimits& limits) {
  return parseTokens(src, tokenize(src), db, limits);
}

}  // namespace quilan::diagrams::state

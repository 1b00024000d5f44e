/*
 * Turns flowchart source into calls on a FlowDb by recursive descent over a list of tokens.
 * parseFlowchart folds white space after closing braces, tokenizes the result, adds end marks and
 * runs parse(), which reads the header and then loops over the statements. The methods share one
 * cursor and write to the database as they read, so an error leaves earlier writes in place, and
 * the order of reads and writes decides which error comes first. Open subgraphs sit on an explicit
 * stack of frames. Error positions refer to the text as written, not as folded.
 */
#include "quilan/internal/diagrams/flowchart/parser.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "quilan/internal/diagrams/flowchart/lexer.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {

namespace {

// "}" with white space up to the line feed.
const lazyre::Regexp RE_BRACE_TRAIL(
    "\\}[\\t\\n\\v\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]*"
    "\\n");

// Indexed by token kind minus T_DIRECTION_TB, so the order has to match the order of the direction
// tokens.
constexpr std::string_view DIRECTIONS[] = {"TB", "BT", "RL", "LR", "TD"};

using KindSet = std::array<bool, kTokenKinds>;

constexpr KindSet setOf(std::initializer_list<int> kinds) {
  KindSet s{};
  for (int k : kinds) s[static_cast<size_t>(k)] = true;
  return s;
}

// T_COMMA is a member, so the tokens of "A,B" join into one id that names two nodes for class and
// click lines; T_SPACE is not, so a space ends the id.
constexpr KindSet ID = setOf({T_NUM, T_NODE_STRING, T_DOWN, T_MINUS, T_DEFAULT, T_COMMA, T_COLON, T_AMP, T_BRKT,
                              T_MULT, T_UNICODE_TEXT});
constexpr KindSet ALPHANUM = setOf({T_NUM, T_UNICODE_TEXT, T_NODE_STRING, T_DIR, T_DOWN, T_MINUS, T_COMMA, T_COLON,
                                    T_AMP, T_BRKT, T_MULT});
// Words of a subgraph heading. Spaces and keywords count, so "My Title" stays one text, while
// T_SQS is left out so that a bracket can start the title.
constexpr KindSet NO_TAGS = setOf({T_NUM, T_NODE_STRING, T_SPACE, T_MINUS, T_AMP, T_UNICODE_TEXT, T_COLON, T_MULT,
                                   T_BRKT, T_STYLE, T_LINKSTYLE, T_CLASSDEF, T_CLASS, T_CLICK, T_GRAPH, T_DIR,
                                   T_SUBGRAPH, T_END, T_DOWN, T_UP, T_START_LINK});
// T_COMMA is left out because stylesOpt() splits on it; T_SPACE is in, so one style may hold
// spaces.
constexpr KindSet STYLE_PART = setOf({T_NUM, T_NODE_STRING, T_COLON, T_SPACE, T_BRKT, T_STYLE});

constexpr std::string_view kStatement =
    "'SEMI', 'NEWLINE', 'SPACE', 'EOF', 'subgraph', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', "
    "'STYLE', 'LINKSTYLE', 'CLASSDEF', 'CLASS', 'CLICK', 'NODE_STRING'";
constexpr std::string_view kText = "'UNICODE_TEXT', 'TEXT', 'TAGSTART', 'TAGEND', 'STR', 'MD_STR'";

std::string quoted(int kind) { return "'" + std::string(TOKEN_NAMES[static_cast<size_t>(kind)]) + "'"; }

// What has to be put back when a subgraph closes, namely the enclosing list and its collect flag,
// beside the heading of the subgraph itself. A subgraph without a heading leaves id and title
// null.
struct Frame {
  std::shared_ptr<FlowText> id, title;
  std::vector<DocItem> list;
  bool collect = false;
  int line = 0;
};

// The parse state the statement functions share: tokens, cursor and pending shape data.
struct Parser {
  std::string_view written;
  std::string prepared;  // the text that was tokenized
  bool rewritten = false;
  FlowDb* db = nullptr;
  Tokens tok;
  size_t i = 0;
  // Shape data that node() read after its last vertex, held until attachPending() hands it to that
  // vertex.
  std::optional<std::string> pendingData;

  int kind() const { return tok.types[i]; }
  int kindAt(size_t k) const { return tok.types[std::min(k, tok.types.size() - 1)]; }
  const std::string& text() const { return tok.texts[i]; }
  // The cursor stops on the last token, so reading on after the end keeps seeing an end mark and
  // kind() stays in range.
  void next() {
    if (i + 1 < tok.types.size()) i++;
  }

  // Maps a position in prepared to one in written. The 2 is the length of the "}\n" that replaced
  // each match: in "A{x}   \n\n\nB" the B sits at offset 5 after folding and maps back to 10.
  size_t writtenOffset(size_t offset) const {
    if (!rewritten) return offset;
    return types::InputOffset({types::Replacements(written, RE_BRACE_TRAIL, 2)}, offset);
  }

  // Reports the current token, so callers must not step past the offending one first. An invalid
  // token gives a lexical error, and the expected list is dropped.
  [[noreturn]] void fail(std::string_view expected) const {
    size_t offset = writtenOffset(static_cast<size_t>(tok.starts[i]));
    if (kind() == T_INVALID) throw types::OrvyException{types::SyntaxError("flowchart", written, offset, "", true)};
    std::string detail = "Expecting " + std::string(expected) + ", got '" +
                         std::string(TOKEN_NAMES[static_cast<size_t>(kind())]) + "'";
    throw types::OrvyException{types::SyntaxError("flowchart", written, offset, detail, false)};
  }

  std::string expect(int k, std::string_view also = "") {
    if (kind() != k) fail(also.empty() ? quoted(k) : quoted(k) + ", " + std::string(also));
    std::string t = text();
    next();
    return t;
  }
  void separator() {
    if (kind() == T_SEMI || kind() == T_NEWLINE || kind() == T_EOF) {
      next();
      return;
    }
    fail("'SEMI', 'NEWLINE', 'EOF'");
  }
  // Joins one or more tokens of the set without a gap. The first must belong to it, so the result
  // never comes from zero tokens.
  std::string run(const KindSet& set, std::string_view failWith) {
    if (!set[static_cast<size_t>(kind())]) fail(failWith);
    std::string out = text();
    next();
    while (set[static_cast<size_t>(kind())]) {
      out += text();
      next();
    }
    return out;
  }
  std::string idString() { return run(ID, "'NODE_STRING'"); }
  std::string alphaNum() { return run(ALPHANUM, "'NODE_STRING'"); }
  std::string style() { return run(STYLE_PART, "'NODE_STRING', 'NUM', 'COLON', 'BRKT'"); }
  std::vector<std::string> stylesOpt() {
    std::vector<std::string> out{style()};
    while (kind() == T_COMMA) {
      next();
      out.push_back(style());
    }
    return out;
  }

  static bool textPart(int k) { return k == T_TEXT || k == T_TAGSTART || k == T_TAGEND || k == T_UNICODE_TEXT; }

  // The first token fixes the type, and a quoted string may come only there. Plain parts that
  // follow are appended, so a string followed by text keeps the type "string".
  FlowText labelText() {
    FlowText out;
    int k = kind();
    if (k == T_STR) {
      out.Type = "string";
    } else if (k == T_MD_STR) {
      out.Type = "markdown";
    } else if (textPart(k)) {
      out.Type = "text";
    } else {
      fail(kText);
    }
    out.Text = text();
    next();
    while (textPart(kind())) {
      out.Text += text();
      next();
    }
    return out;
  }
  void closed(int k) { expect(k, "'UNICODE_TEXT', 'TEXT', 'TAGSTART'"); }
  FlowText edgeText() {
    FlowText out;
    int k = kind();
    if (k == T_MD_STR) {
      out.Type = "markdown";
    } else if (k == T_STR) {
      out.Type = "string";
    } else if (k == T_EDGE_TEXT || k == T_UNICODE_TEXT) {
      out.Type = "text";
    } else {
      fail("'EDGE_TEXT', 'STR', 'MD_STR'");
    }
    out.Text = text();
    next();
    while (kind() == T_EDGE_TEXT || kind() == T_UNICODE_TEXT) {
      out.Text += text();
      next();
    }
    return out;
  }
  std::string shapeData() {
    std::string out = text();
    next();
    while (kind() == T_SHAPE_DATA) {
      out += text();
      next();
    }
    return out;
  }

  void add(const std::string& id, const FlowText& label, const char* type) {
    db->AddVertex(id, label, std::string(type), {}, false, {}, std::nullopt, std::nullopt, std::nullopt);
  }
  void addData(const std::string& id, const std::string& data) {
    db->AddVertex(id, std::nullopt, std::nullopt, {}, false, {}, std::nullopt, std::nullopt, data);
  }

  // Opener, label and closer; one or two closing tokens.
  void shaped(const std::string& id, int opens, int close, int closes, const char* type) {
    for (int k = 0; k < opens; k++) next();
    FlowText label = labelText();
    closed(close);
    // Without this check "((x)" would pass as a circle with one closing token.
    if (closes == 2) expect(close);
    add(id, label, type);
  }

  // Reads an id and, by the opener after it, one shape, then stores the node. The store happens
  // after the closer is seen, so a broken label stores nothing for this mention.
  std::string vertex() {
    std::string id = idString();
    switch (kind()) {
      case T_ELLIPSE_START:
        shaped(id, 1, T_ELLIPSE_END, 1, "ellipse");
        break;
      case T_STADIUMSTART:
        shaped(id, 1, T_STADIUMEND, 1, "stadium");
        break;
      case T_SUBROUTINESTART:
        shaped(id, 1, T_SUBROUTINEEND, 1, "subroutine");
        break;
      // In the form O[|k:w|p] the pair k and w becomes the property map, and p is the label of a
      // rect.
      case T_VERTEX_WITH_PROPS_START: {
        next();
        std::string key = expect(T_NODE_STRING);
        expect(T_COLON);
        std::string value = expect(T_NODE_STRING);
        expect(T_PIPE);
        FlowText label = labelText();
        closed(T_SQE);
        db->AddVertex(id, label, std::string("rect"), {}, false, {}, std::nullopt,
                      std::map<std::string, std::string>{{key, value}}, std::nullopt);
        break;
      }
      case T_TAGEND:
        shaped(id, 1, T_SQE, 1, "odd");
        break;
      case T_CYLINDERSTART:
        shaped(id, 1, T_CYLINDEREND, 1, "cylinder");
        break;
      case T_DOUBLECIRCLESTART:
        shaped(id, 1, T_DOUBLECIRCLEEND, 1, "doublecircle");
        break;
      case T_TRAPSTART: {
        next();
        FlowText label = labelText();
        // The closer decides the shape: [/t\] is a trapezoid, while [/l/] leans right. The
        // inverted opener below works the same way.
        if (kind() == T_INVTRAPEND) {
          next();
          add(id, label, "lean_right");
        } else {
          closed(T_TRAPEND);
          add(id, label, "trapezoid");
        }
        break;
      }
      case T_INVTRAPSTART: {
        next();
        FlowText label = labelText();
        if (kind() == T_TRAPEND) {
          next();
          add(id, label, "lean_left");
        } else {
          closed(T_INVTRAPEND);
          add(id, label, "inv_trapezoid");
        }
        break;
      }
      case T_PS:
        if (kindAt(i + 1) == T_PS) {
          shaped(id, 2, T_PE, 2, "circle");
        } else {
          shaped(id, 1, T_PE, 1, "round");
        }
        break;
      case T_SQS:
        shaped(id, 1, T_SQE, 1, "square");
        break;
      case T_DIAMOND_START:
        if (kindAt(i + 1) == T_DIAMOND_START) {
          shaped(id, 2, T_DIAMOND_STOP, 2, "hexagon");
        } else {
          shaped(id, 1, T_DIAMOND_STOP, 1, "diamond");
        }
        break;
      default:
        db->AddVertex(id, std::nullopt, std::nullopt, {}, false, {}, std::nullopt, std::nullopt, std::nullopt);
        break;
    }
    return id;
  }

  std::string styledVertex() {
    std::string id = vertex();
    if (kind() == T_STYLE_SEPARATOR) {
      next();
      db->SetClass(id, idString());
    }
    return id;
  }

  // Reads vertices joined by " & " and returns their ids in source order, at least one. Data on an
  // earlier vertex is applied here; data on the last one is left in pendingData for
  // attachPending().
  std::vector<std::string> node() {
    std::vector<std::string> ids{styledVertex()};
    pendingData.reset();
    for (;;) {
      std::optional<std::string> data;
      if (kind() == T_SHAPE_DATA) data = shapeData();
      if (kind() != T_SPACE) {
        pendingData = data;
        return ids;
      }
      while (kind() == T_SPACE) next();
      if (kind() != T_AMP) {
        // Data followed by spaces must lead to an "&". Without data the spaces are just skipped,
        // and the caller judges the next token.
        if (data) fail("'AMP'");
        return ids;
      }
      next();
      if (kind() != T_SPACE) fail("'SPACE'");
      while (kind() == T_SPACE) next();
      std::string nextId = styledVertex();
      // Applied after the next vertex is read, so a fault in that vertex is reported before a
      // fault in this data.
      if (data) addData(ids.back(), *data);
      ids.push_back(nextId);
    }
  }

  void attachPending(const std::vector<std::string>& nodes) {
    if (pendingData) {
      std::string data = *pendingData;
      pendingData.reset();
      addData(nodes.back(), data);
    }
  }

  LinkInfo link() {
    std::optional<std::string> id;
    if (kind() == T_LINK_ID) {
      id = text();
      next();
    }
    auto info = [&](const linkParts& p) {
      LinkInfo l;
      l.Type = p.typ;
      l.Stroke = p.stroke;
      l.Length = p.length;
      l.ID = id;
      return l;
    };
    if (kind() == T_LINK) {
      // Must run before next(), since text() still has to be the link token.
      LinkInfo l = info(db->DestructLink(text(), std::nullopt));
      next();
      if (kind() == T_PIPE) {
        next();
        l.Text = labelText();
        closed(T_PIPE);
        if (kind() == T_SPACE) next();
      }
      return l;
    }
    if (kind() == T_START_LINK) {
      std::string start = text();
      next();
      FlowText label = edgeText();
      std::string end = expect(T_LINK, "'EDGE_TEXT'");
      LinkInfo l = info(db->DestructLink(end, start));
      l.Text = label;
      return l;
    }
    fail("'LINK', 'START_LINK'");
  }

  // Reads a chain such as a --> b --> c and makes one AddLink call per arrow, each from the group
  // just before it. With collect set, each new group is put in front of the result, giving b, a
  // and then c, b, a. Otherwise only the first group comes back.
  std::vector<std::string> vertexStatement(bool collect) {
    std::vector<std::string> nodes = node();
    attachPending(nodes);
    std::vector<std::string> stmt = nodes;
    while (kind() == T_LINK || kind() == T_START_LINK || kind() == T_LINK_ID) {
      LinkInfo info = link();
      std::vector<std::string> ends = node();
      attachPending(ends);
      db->AddLink(stmt, ends, info);
      stmt = ends;
      if (collect) {
        std::vector<std::string> joined = ends;
        joined.insert(joined.end(), nodes.begin(), nodes.end());
        nodes = std::move(joined);
      }
    }
    return nodes;
  }

  void linkStyleStatement() {
    next();
    expect(T_SPACE);
    std::vector<std::string> positions;
    if (kind() == T_DEFAULT) {
      positions.push_back(text());
      next();
    } else {
      positions.push_back(expect(T_NUM, "'DEFAULT'"));
      while (kind() == T_COMMA) {
        next();
        positions.push_back(expect(T_NUM));
      }
    }
    expect(T_SPACE);
    if (kind() != T_INTERPOLATE) {
      // The styles are read as an argument, so a bad style is reported before UpdateLink can
      // refuse a position, the reverse of the curve case below.
      db->UpdateLink(positions, stylesOpt());
      return;
    }
    next();
    expect(T_SPACE);
    // The curve is set before the styles are read: a bad position is reported before a bad style.
    db->UpdateLinkInterpolate(positions, alphaNum());
    if (kind() == T_SPACE) {
      next();
      db->UpdateLink(positions, stylesOpt());
    }
  }

  // After the address comes nothing, a target, or a tooltip with an optional target. A space with
  // neither behind it is an error.
  void linkTail(const std::string& ids, const std::string& url) {
    if (kind() != T_SPACE) {
      db->SetLink(ids, url, std::nullopt);
      return;
    }
    next();
    if (kind() == T_LINK_TARGET) {
      db->SetLink(ids, url, text());
      next();
      return;
    }
    std::string tooltip = expect(T_STR, "'LINK_TARGET'");
    if (kind() == T_SPACE) {
      next();
      db->SetLink(ids, url, expect(T_LINK_TARGET));
    } else {
      db->SetLink(ids, url, std::nullopt);
    }
    db->SetTooltip(ids, tooltip);
  }

  // Callbacks are dropped: the node only becomes clickable, with its tooltip.
  void callbackTail(const std::string& ids) {
    std::optional<std::string> tooltip;
    if (kind() == T_SPACE) {
      next();
      tooltip = expect(T_STR);
    }
    db->SetClass(ids, "clickable");
    db->SetTooltip(ids, tooltip);
  }

  // The click token's own text is the id list. What follows picks the form: a callback name with
  // optional arguments, a quoted address, href plus an address, or a plain word that is read past
  // as a callback.
  void clickStatement() {
    std::string ids = text();
    next();
    if (kind() == T_CALLBACKNAME) {
      next();
      if (kind() == T_CALLBACKARGS) next();
      callbackTail(ids);
    } else if (kind() == T_STR) {
      std::string url = text();
      next();
      linkTail(ids, url);
    } else if (kind() == T_HREF) {
      next();
      std::string url = expect(T_STR);
      linkTail(ids, url);
    } else {
      alphaNum();
      callbackTail(ids);
    }
  }

  // The flag says whether the item belongs in an enclosing subgraph's list. Accessibility and
  // direction statements return without checking a separator; parse() takes the line end after
  // them.
  std::pair<DocItem, bool> statement(bool collect) {
    DocItem item;
    switch (kind()) {
      case T_ACC_TITLE: {
        next();
        std::string v(js::Trim(expect(T_ACC_TITLE_VALUE)));
        db->SetAccTitle(v);
        item.Str = v;
        return {item, true};
      }
      case T_ACC_DESCR: {
        next();
        std::string v(js::Trim(expect(T_ACC_DESCR_VALUE)));
        db->SetAccDescription(v);
        item.Str = v;
        return {item, true};
      }
      case T_ACC_DESCR_MULTILINE_VALUE: {
        std::string v(js::Trim(text()));
        next();
        db->SetAccDescription(v);
        item.Str = v;
        return {item, true};
      }
      case T_STYLE: {
        next();
        expect(T_SPACE);
        std::string id = idString();
        expect(T_SPACE);
        // The node is styled (and an unknown one warned about) before the separator is checked.
        db->AddVertex(id, std::nullopt, std::nullopt, stylesOpt(), true, {}, std::nullopt, std::nullopt, std::nullopt);
        separator();
        return {item, false};
      }
      case T_LINKSTYLE:
        linkStyleStatement();
        separator();
        return {item, false};
      case T_CLASSDEF: {
        next();
        expect(T_SPACE);
        std::string ids = idString();
        expect(T_SPACE);
        std::vector<std::string> styles = stylesOpt();
        // Here and for class, the separator is checked before the database is touched, unlike in
        // the style statement.
        separator();
        db->AddClass(ids, styles);
        return {item, false};
      }
      case T_CLASS: {
        next();
        expect(T_SPACE);
        std::string ids = idString();
        expect(T_SPACE);
        std::string name = idString();
        separator();
        db->SetClass(ids, name);
        return {item, false};
      }
      case T_CLICK:
        clickStatement();
        separator();
        return {item, false};
      case T_DIRECTION_TB:
      case T_DIRECTION_BT:
      case T_DIRECTION_RL:
      case T_DIRECTION_LR:
      case T_DIRECTION_TD:
        item.IsDir = true;
        // The direction is only returned, not set on the database, so at top level, where collect
        // is false, parse() drops it.
        item.Value = std::string(DIRECTIONS[kind() - T_DIRECTION_TB]);
        next();
        return {item, true};
      default:
        break;
    }
    if (!ID[static_cast<size_t>(kind())]) fail(kStatement);
    std::vector<std::string> nodes = vertexStatement(collect);
    separator();
    item.IsList = true;
    item.List = std::move(nodes);
    bool counts = !item.List.empty();
    return {item, counts};
  }

  void header() {
    while (kind() == T_NEWLINE || kind() == T_SPACE) next();
    if (kind() != T_GRAPH) fail(quoted(T_GRAPH) + ", 'SPACE', 'NEWLINE'");
    next();
    if (kind() == T_NODIR) {
      next();
      db->SetDirection("TB");
      return;
    }
    if (kind() != T_DIR) fail(quoted(T_DIR) + ", 'NODIR'");
    std::string dir = text();
    next();
    if (kind() == T_SPACE) {
      while (kind() == T_SPACE) next();
      // After a space only a line end will do: "graph TB \n A" passes, "flowchart TD  x" does not.
      if (kind() != T_NEWLINE) fail("'NEWLINE', 'SPACE'");
      next();
    } else if (kind() == T_SEMI || kind() == T_NEWLINE) {
      next();
    } else {
      fail("'SEMI', 'NEWLINE', 'SPACE'");
    }
    db->SetDirection(dir);
  }

  std::shared_ptr<FlowText> subgraphTitle() {
    auto title = std::make_shared<FlowText>();
    int k = kind();
    if (k == T_STR) {
      title->Type = "string";
    } else if (k == T_MD_STR) {
      title->Type = "markdown";
    } else if (textPart(k)) {
      title->Type = "text";
    } else {
      fail(kText);
    }
    title->Text = text();
    next();
    while (textPart(kind())) {
      title->Text += text();
      next();
    }
    if (kind() != T_SQE) fail("'SQE', 'UNICODE_TEXT', 'TEXT', 'TAGSTART'");
    next();
    return title;
  }

  // Reads the heading, then saves the caller's list and flag in a frame and starts an empty list
  // for the body. The subgraph itself reaches the database only at its matching end.
  void openSubgraph(std::vector<Frame>& open, std::vector<DocItem>& list, bool& collect) {
    next();
    Frame f;
    int k = kind();
    if (k == T_SEMI || k == T_NEWLINE || k == T_EOF) {
      next();
    } else if (k == T_SPACE) {
      next();
      auto id = std::make_shared<FlowText>();
      k = kind();
      if (k == T_STR) {
        id->Type = "text";
      } else if (k == T_MD_STR) {
        id->Type = "markdown";
      } else if (NO_TAGS[static_cast<size_t>(k)]) {
        id->Type = "text";
      } else {
        fail("'NODE_STRING', 'STR', 'MD_STR'");
      }
      id->Text = text();
      next();
      while (NO_TAGS[static_cast<size_t>(kind())]) {
        id->Text += text();
        next();
      }
      f.id = id;
      if (kind() == T_SQS) {
        next();
        f.title = subgraphTitle();
      } else {
        // Without a bracketed title, id and title are the same object, not two equal ones.
        f.title = id;
      }
      k = kind();
      if (k != T_SEMI && k != T_NEWLINE && k != T_EOF) fail("'SEMI', 'NEWLINE', 'EOF', 'SQS'");
      next();
    } else {
      fail("'SPACE', 'SEMI', 'NEWLINE', 'EOF'");
    }
    f.list = std::move(list);
    f.collect = collect;
    open.push_back(std::move(f));
    // A moved-from vector has no promised content, so it is emptied before the body is collected.
    list.clear();
    collect = true;
  }

  void parse() {
    header();
    std::vector<Frame> open;
    std::vector<DocItem> list;
    bool collect = false;
    for (;;) {
      int k = kind();
      if (k == T_END_MARK) break;
      if (k == T_SUBGRAPH) {
        openSubgraph(open, list, collect);
        continue;
      }
      if (k == T_END) {
        // An end with no open subgraph stops the loop while it is still the current token, so the
        // last check reports it as an unexpected statement.
        if (open.empty()) break;
        next();
        Frame f = std::move(open.back());
        open.pop_back();
        std::string id = db->AddSubGraph(f.id, list, f.title);
        list = std::move(f.list);
        collect = f.collect;
        // A nested subgraph enters its parent's list under the id the database returned, which can
        // differ from its heading.
        if (collect) list.push_back(DocItem{id, {}, false, false, ""});
        continue;
      }
      if (k == T_SEMI || k == T_NEWLINE || k == T_SPACE || k == T_EOF) {
        if (collect) list.push_back(DocItem{text(), {}, false, false, ""});
        next();
        continue;
      }
      auto [item, counts] = statement(collect);
      if (collect && counts) list.push_back(std::move(item));
    }
    if (!open.empty()) fail("'end'");
    if (kind() != T_END_MARK) fail(kStatement);
  }
};

}  // namespace

// written stays on the caller's text while the tokens come from src, which may point into
// p.prepared; p therefore has to stay put until parse() returns.
void parseFlowchart(std::string_view source, FlowDb& db) {
  Parser p;
  p.written = source;
  p.db = &db;
  std::string_view src = source;
  if (source.find('}') != std::string_view::npos) {
    // The pattern's white space includes the line feed, so blank lines after a brace go as well:
    // "}  \n\n" becomes "}\n".
    p.prepared = RE_BRACE_TRAIL.ReplaceAllLiteralString(source, "}\n");
    p.rewritten = p.prepared != source;
    src = p.prepared;
  }
  p.tok = tokenize(src);
  // The three arrays must grow together because one cursor indexes them all. The marks start at
  // src.size(), so an error there points at the end of the text.
  for (int k = 0; k < 4; k++) {
    p.tok.types.push_back(T_END_MARK);
    p.tok.texts.emplace_back();
    p.tok.starts.push_back(static_cast<int>(src.size()));
  }
  p.parse();
}

}  // namespace quilan::diagrams::flowchart

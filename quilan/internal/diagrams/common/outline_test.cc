/*
 * Feeds small outlines through ParseOutline and compares what comes out as text. Recorder stands
 * in for a diagram's database and turns its calls into lines; parse() returns those lines,
 * failure() the error message. The table tests run their cases through these two helpers, while
 * the last test looks at the token list directly.
 */
#include "quilan/internal/diagrams/common/outline.h"

#include <gtest/gtest.h>

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::common {
namespace {

// Records every call as a line of text.
class Recorder : public OutlineDb {
 public:
  std::vector<std::string> calls;
  // Writes the level, the id and description in brackets, and the type: a child indented by two
  // gives "node 2 [child] [child] 0". Braces appear when shapeData is not null, so empty data can
  // be told from none.
  void AddNode(int level, const std::string& id, const std::string& descr, int type,
               const std::string* shapeData) override {
    calls.push_back("node " + std::to_string(level) + " [" + id + "] [" + descr + "] " + std::to_string(type) +
                    (shapeData ? " {" + *shapeData + "}" : ""));
  }
  void DecorateNode(const Decoration& d) override {
    // An empty Icon means that the decoration carries a class.
    calls.push_back(d.Icon.empty() ? "class " + d.Class : "icon " + d.Icon);
  }
  int GetType(const std::string& start, const std::string& end) override {
    // The qualifier is needed: a plain GetType would find this member and call itself.
    return common::GetType(start, end);
  }
};

// Calls made before an error stay in the result, followed by "error", so a case can show how far
// the parser came.
std::vector<std::string> parse(std::string_view src, bool kanban = false) {
  Recorder r;
  try {
    ParseOutline(src, r, kanban);
  } catch (const types::OrvyException&) {
    r.calls.push_back("error");
  }
  return r.calls;
}

// Gives "no error" on success, so it can also explain a mismatch in the Nodes test.
std::string failure(std::string_view src, bool kanban = false) {
  Recorder r;
  try {
    ParseOutline(src, r, kanban);
  } catch (const types::OrvyException& e) {
    return e.Error.Message();
  }
  return "no error";
}

using Calls = std::vector<std::string>;

// Covers the shapes and their types, quoted descriptions that contain delimiters, decorations,
// comments and blank lines around the nodes, and kanban data.
TEST(OutlineTest, Nodes) {
  struct Case {
    std::string src;
    Calls want;
  } cases[] = {
      {"mindmap\nroot\n  child", {"node 0 [root] [root] 0", "node 2 [child] [child] 0"}},
      {"MindMap\n a((circle))", {"node 1 [a] [circle] 3"}},
      {"mindmap\nb[rect]\nc(round)\nd)cloud(\ne))bang((\nf{{hex}}", {
           "node 0 [b] [rect] 2", "node 0 [c] [round] 1", "node 0 [d] [cloud] 4", "node 0 [e] [bang] 5",
           "node 0 [f] [hex] 6"}},
      {"mindmap\n(no id)", {"node 0 [no id] [no id] 1"}},
      {"mindmap\na[\"x ) ] y\"]", {"node 0 [a] [x ) ] y] 2"}},
      {"mindmap\na[\"`f(x) y`\"]", {"node 0 [a] [f(x) y] 2"}},
      {"mindmap\na(one\ntwo)", {"node 0 [a] [one\ntwo] 1"}},
      {"mindmap\nroot\n  a\n  ::icon(fa fa-book)\n  :::urgent large",
       {"node 0 [root] [root] 0", "node 2 [a] [a] 0", "icon fa fa-book", "class urgent large"}},
      {"mindmap\nroot\n  %% note\n%% other\n  a", {"node 0 [root] [root] 0", "node 2 [a] [a] 0"}},
      {"\n\nmindmap\nroot", {"node 0 [root] [root] 0"}},
      {"%% c\nmindmap\nroot", {"node 0 [root] [root] 0"}},
      {"mindmap\nroot\n\n\n  a", {"node 0 [root] [root] 0", "node 2 [a] [a] 0"}},
      {"mindmap\n%% c\nroot", {"node 0 [root] [root] 0"}},
      {"mindmap\nmindmapx", {"node 0 [mindmapx] [mindmapx] 0"}},
      {"mindmap\n\troot", {"node 1 [root] [root] 0"}},
      {"kanban\ntodo@{ label: \"a\n   b\" }", {"node 0 [todo] [todo] 0 { label: \"a<br/>b\" }"}},
  };
  for (const auto& c : cases) {
    // The source text itself selects the diagram: a case that contains the word kanban is parsed
    // as one.
    bool kanban = c.src.find("kanban") != std::string::npos;
    EXPECT_EQ(parse(c.src, kanban), c.want) << c.src << "\n" << failure(c.src, kanban);
  }
}

// Compares the end of the message, which names the expected tokens and the one found, and leaves
// the location part open.
TEST(OutlineTest, Failures) {
  struct Case {
    std::string src;
    std::string tail;  // the end of the message
  } cases[] = {
      {"mindmap", "got 'EOF'"},
      {"mindmap\n", "Expecting 'SPACELINE', 'SPACELIST', 'ICON', 'CLASS', 'NODE_DSTART', 'NODE_ID', got 'EOF'"},
      {"\nmindmap\nroot", "Expecting 'SPACELINE', 'MINDMAP', got 'NL'"},
      {" mindmap\nroot", "Expecting 'SPACELINE', 'MINDMAP', got 'SPACELIST'"},
      {"mindmap\nroot\n  a(open", "Expecting 'NODE_DEND', got '1'"},
      {"mindmap\n\nroot", "Expecting 'SPACELINE', 'NL', 'EOF', got 'NODE_ID'"},
      {"mindmap\r\nroot\r\n  a", "got 'NODE_ID'"},
      {"kanban\nx", "Expecting 'SPACELINE', 'MINDMAP', got 'NODE_ID'"},
  };
  for (const auto& c : cases) {
    // Parsed as a mindmap, so in the "kanban\nx" case the first word is just a node id where the
    // keyword should be.
    std::string msg = failure(c.src);
    EXPECT_TRUE(msg.ends_with(c.tail)) << c.src << "\n" << msg;
  }
  std::string lone = failure("mindmap\nroot\n  }");
  // Checked in full: the two dashes put the caret under the third column, where the brace stands.
  EXPECT_EQ(lone, "Lexical error on line 3. Unrecognized text.\n  }\n--^");
  EXPECT_TRUE(failure("mindmap\nx", true).ends_with("Expecting 'SPACELINE', 'KANBAN', got 'NODE_ID'"));
  // '^' is not accepted inside kanban data and gives a lexical error.
  EXPECT_TRUE(failure("kanban\na@{ x^ }", true).starts_with("Lexical error on line 2."));
}

TEST(OutlineTest, Tokens) {
  OutlineTokens t = TokenizeOutline("mindmap\nroot", false);
  EXPECT_EQ(t.Types, (std::vector<int>{kKeyword, kNL, kNodeID, kEOF, kOutlineEnd}));
  // "mindmap" takes offsets 0 to 6, the line feed 7 and "root" 8 to 11; kEOF and the end marker
  // both sit at the length, 12.
  EXPECT_EQ(t.Starts, (std::vector<int>{0, 7, 8, 12, 12}));
  OutlineTokens bad = TokenizeOutline("mindmap\n}", false);
  // The lexer reports the bad brace as its last token and does not throw.
  EXPECT_EQ(bad.Types.back(), kOutlineInvalid);
  EXPECT_EQ(TokenName(0, false), "1");
  EXPECT_EQ(TokenName(5, true), "KANBAN");
  EXPECT_EQ(GetType("(", "))"), 4);
  EXPECT_EQ(GetType("(-", "-)"), 0);
}

}  // namespace
}  // namespace quilan::diagrams::common

/*
 * Checks the token lists of the flowchart lexer by turning them into short readable strings and
 * comparing these with a table of expected lists. One helper does the conversion, so each table
 * row compares both kinds and texts, while source offsets and the substring search have their own
 * test. The last test feeds seeded random strings to the hand-written dash link matcher and to its
 * pattern form, and requires the same end position from both. The tests share no state and can run
 * in any order.
 */
#include "quilan/internal/diagrams/flowchart/lexer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quilan::diagrams::flowchart {
namespace {

// Each token as its name, with "=" and its text when the text is not empty.
std::vector<std::string> lexed(std::string_view src) {
  Tokens t = tokenize(src);
  std::vector<std::string> out;
  for (size_t i = 0; i < t.types.size(); i++) {
    // The kind indexes the name array without a bounds check, so each kind must lie below
    // kTokenKinds. The explicit construction is needed because a string_view does not convert to
    // std::string by itself.
    std::string s(TOKEN_NAMES[static_cast<size_t>(t.types[i])]);
    // A bare name therefore means a token with empty text: "call cb(1" gives "CALLBACKARGS=1" and
    // then a plain "CALLBACKARGS" when the input runs out.
    if (!t.texts[i].empty()) s += "=" + t.texts[i];
    out.push_back(s);
  }
  return out;
}

using V = std::vector<std::string>;

// The endings differ on purpose. Input that runs out in the ordinary state yields EOF and $end,
// input that runs out inside edge text, node text or a callback yields $end alone, and a failure
// yields INVALID with nothing after it.
TEST(FlowLexer, Tokens) {
  struct Case {
    std::string src;
    // Names are spelled as in TOKEN_NAMES, which can differ from the enumerators: T_ELLIPSE_START
    // appears as "(-" and T_DIRECTION_LR as "direction_lr".
    V want;
  } cases[] = {
      {"", {"EOF", "$end"}},
      {"flowchart TD\nA-->B\n",
       {"GRAPH=flowchart", "DIR= TD", "NEWLINE=\n", "NODE_STRING=A", "LINK=-->", "NODE_STRING=B", "NEWLINE=\n", "EOF",
        "$end"}},
      {"graph\nA", {"GRAPH=graph", "NODIR=\n", "NODE_STRING=A", "EOF", "$end"}},
      {"flowchart-elk LR", {"GRAPH=flowchart-elk", "DIR= LR", "EOF", "$end"}},
      {"flowchartX", {"NODE_STRING=flowchartX", "EOF", "$end"}},
      // Links with and without text; "-- B" has no closing token in the edge text state.
      {"A --- B", {"NODE_STRING=A", "LINK= --- ", "NODE_STRING=B", "EOF", "$end"}},
      {"A --x B", {"NODE_STRING=A", "LINK= --x ", "NODE_STRING=B", "EOF", "$end"}},
      {"A <--> B", {"NODE_STRING=A", "LINK= <--> ", "NODE_STRING=B", "EOF", "$end"}},
      {"A -- B", {"NODE_STRING=A", "START_LINK= -- ", "EDGE_TEXT=B", "$end"}},
      {"A-- text -->B",
       {"NODE_STRING=A", "START_LINK=-- ", "EDGE_TEXT=text", "LINK= -->", "NODE_STRING=B", "EOF", "$end"}},
      {"A == text ==> B",
       {"NODE_STRING=A", "START_LINK= == ", "EDGE_TEXT=text", "LINK= ==> ", "NODE_STRING=B", "EOF", "$end"}},
      {"A -. text .-> B",
       {"NODE_STRING=A", "START_LINK= -. ", "EDGE_TEXT=text", "LINK= .-> ", "NODE_STRING=B", "EOF", "$end"}},
      {"A ~~~ B", {"NODE_STRING=A", "LINK= ~~~ ", "NODE_STRING=B", "EOF", "$end"}},
      {"~~", {"INVALID"}},
      {"A\n--> B", {"NODE_STRING=A", "LINK=\n--> ", "NODE_STRING=B", "EOF", "$end"}},
      {"a-b", {"NODE_STRING=a-b", "EOF", "$end"}},
      {"a-", {"NODE_STRING=a", "MINUS=-", "EOF", "$end"}},
      {"a.->b", {"NODE_STRING=a.", "MINUS=-", "TAGEND=>", "TEXT=b", "$end"}},
      // Link ids, shape data and an "@" at the very end.
      {"e1@-->", {"LINK_ID=e1@", "LINK=-->", "EOF", "$end"}},
      {"A@{ shape: rect }", {"NODE_STRING=A", "SHAPE_DATA", "SHAPE_DATA= shape: rect ", "EOF", "$end"}},
      {"A@{ label: \"Hi\n  there\" }",
       {"NODE_STRING=A", "SHAPE_DATA", "SHAPE_DATA= label: ", "SHAPE_DATA=\"", "SHAPE_DATA=Hi<br/>there",
        "SHAPE_DATA=\"", "SHAPE_DATA= ", "EOF", "$end"}},
      {"A@{ a^b }", {"NODE_STRING=A", "SHAPE_DATA", "SHAPE_DATA= a", "INVALID"}},
      {"x@", {"NODE_STRING=x", "INVALID"}},
      // Direction lines, wherever the word stands on the line.
      {"  direction LR\n", {"direction_lr=  direction LR", "NEWLINE=\n", "EOF", "$end"}},
      {"A --> B direction LR", {"direction_lr=A --> B direction LR", "EOF", "$end"}},
      {"direction XY", {"NODE_STRING=direction", "SPACE= ", "NODE_STRING=XY", "EOF", "$end"}},
      // The end keyword takes the spaces and line ends after it.
      {"end  \n\n", {"end=end  \n\n", "EOF", "$end"}},
      {"endpoint", {"NODE_STRING=endpoint", "EOF", "$end"}},
      {"end-x", {"end=end", "NODE_STRING=-x", "EOF", "$end"}},
      // Trapezoids and circles.
      {"A[/text\\]", {"NODE_STRING=A", "TRAPSTART=[/", "TEXT=text", "TRAPEND=\\]", "EOF", "$end"}},
      {"A[/text/]", {"NODE_STRING=A", "TRAPSTART=[/", "TEXT=text", "INVTRAPEND=/]", "EOF", "$end"}},
      {"A[/a?]", {"NODE_STRING=A", "TRAPSTART=[/", "TEXT=a?", "INVALID"}},
      {"A(((x)))",
       {"NODE_STRING=A", "DOUBLECIRCLESTART=(((", "TEXT=x", "DOUBLECIRCLEEND=)))", "EOF", "$end"}},
      {"A((x))", {"NODE_STRING=A", "PS=(", "PS=(", "TEXT=x", "PE=)", "PE=)", "EOF", "$end"}},
      {"A(-x-)", {"NODE_STRING=A", "(-=(-", "TEXT=x", "-)=-)", "EOF", "$end"}},
      {"A[\"q\"]", {"NODE_STRING=A", "SQS=[", "STR=q", "SQE=]", "EOF", "$end"}},
      {"A[\"`m`\"]", {"NODE_STRING=A", "SQS=[", "MD_STR=m", "SQE=]", "EOF", "$end"}},
      // Clicks and callbacks.
      {"click A call cb(1)", {"CLICK=A", "CALLBACKNAME=cb", "CALLBACKARGS=1", "EOF", "$end"}},
      {"click A call cb(1", {"CLICK=A", "CALLBACKNAME=cb", "CALLBACKARGS=1", "CALLBACKARGS", "$end"}},
      {"call cb()", {"CALLBACKNAME=cb", "EOF", "$end"}},
      {"call cb", {"CALLBACKNAME=cb", "CALLBACKNAME", "$end"}},
      // Accessibility texts.
      {"accTitle: x", {"acc_title=accTitle: ", "acc_title_value=x", "EOF", "$end"}},
      {"accTitle: ", {"acc_title=accTitle: ", "acc_title_value", "$end"}},
      {"accTitle:\nx", {"acc_title=accTitle:\n", "acc_title_value=x", "EOF", "$end"}},
      {"accDescr { a\nb }", {"acc_descr_multiline_value=a\nb ", "EOF", "$end"}},
      // A letter outside ASCII is one token; an astral character and undecodable bytes fail.
      {"\xC3\xA9", {"UNICODE_TEXT=\xC3\xA9", "EOF", "$end"}},
      {"A \xF0\x9F\x98\x80", {"NODE_STRING=A", "SPACE= ", "INVALID"}},
      {"A\xFF", {"NODE_STRING=A", "INVALID"}},
      {"A[\xFF]", {"NODE_STRING=A", "SQS=[", "TEXT=\xFF", "SQE=]", "EOF", "$end"}},
      {"a\rb", {"NODE_STRING=a", "INVALID"}},
      {"A:::c & B", {"NODE_STRING=A", "STYLE_SEPARATOR=:::", "NODE_STRING=c", "SPACE= ", "AMP=&", "SPACE= ",
                     "NODE_STRING=B", "EOF", "$end"}},
  };
  // Whole vectors are compared, so a missing or extra token fails as well as a wrong one. The
  // streamed source tells which row failed, and the loop goes on to the next.
  for (const auto& c : cases) EXPECT_EQ(lexed(c.src), c.want) << c.src;
}

TEST(FlowLexer, StartsAndIndex) {
  Tokens t = tokenize("graph\nA-->B");
  // Starts are offsets into the source: "graph" at 0, the line end at 5, A at 6, the
  // three-character link at 7 and B at 10. EOF and $end both sit at 11, the length of the input.
  EXPECT_EQ(t.starts, (std::vector<int>{0, 5, 6, 7, 10, 11, 11}));
  // A negative start acts like 0, and the result counts from the beginning of the string, not from
  // the start given.
  EXPECT_EQ(indexFrom("abcabc", "bc", -4), 1);
  EXPECT_EQ(indexFrom("abcabc", "bc", 2), 4);
  // A start beyond the end gives -1, the same as a search that finds nothing.
  EXPECT_EQ(indexFrom("abc", "c", 9), -1);
}

// The hand-made dash link ends where the pattern does, at every position of random strings.
TEST(FlowLexer, DashLinkAgreesWithPattern) {
  // Few characters, nearly all of them link parts or whitespace, make links and near misses
  // frequent in short strings.
  const std::string alphabet = " -<>ox.=a\n";
  // The fixed seed and the plain remainder below give the same strings on every run and platform;
  // a standard distribution could vary between libraries.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; round++) {
    std::string s;
    int len = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < len; i++) s += alphabet[rng() % alphabet.size()];
    // The position equal to the size is included, so both matchers must also cope with having
    // nothing left to read.
    for (int p = 0; p <= static_cast<int>(s.size()); p++) {
      int hand = dashLink(s, p);
      if (hand < 0) continue;  // only tried where a dash follows the spaces and one head
      EXPECT_EQ(hand, dashLinkPattern(s, p)) << "\"" << s << "\" at " << p;
    }
    // The loop above passes over positions where the hand-made matcher gives -1. This one starts
    // from the pattern's matches instead, so a link that only the pattern finds fails here. Both
    // loops are needed to show agreement in both directions.
    for (int p = 0; p <= static_cast<int>(s.size()); p++) {
      int re = dashLinkPattern(s, p);
      if (re >= 0) {
        EXPECT_EQ(dashLink(s, p), re) << "\"" << s << "\" at " << p;
      }
    }
  }
}

}  // namespace
}  // namespace quilan::diagrams::flowchart

#pragma once

// The flowchart's tokens: a hand-written state machine with a stack of states. It never fails:
// where no rule applies it ends the list with INVALID.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quilan::diagrams::flowchart {

enum Tok {
  T_END_MARK,  // $end
  T_INVALID,
  T_ACC_TITLE,
  T_ACC_TITLE_VALUE,
  T_ACC_DESCR,
  T_ACC_DESCR_VALUE,
  T_ACC_DESCR_MULTILINE_VALUE,
  T_SHAPE_DATA,
  T_CALLBACKNAME,
  T_CALLBACKARGS,
  T_MD_STR,
  T_STR,
  T_STYLE,
  T_DEFAULT,
  T_LINKSTYLE,
  T_INTERPOLATE,
  T_CLASSDEF,
  T_CLASS,
  T_HREF,
  T_CLICK,
  T_GRAPH,
  T_SUBGRAPH,
  T_END,
  T_LINK_TARGET,
  T_NODIR,
  T_DIR,
  T_DIRECTION_TB,
  T_DIRECTION_BT,
  T_DIRECTION_RL,
  T_DIRECTION_LR,
  T_DIRECTION_TD,
  T_LINK_ID,
  T_NUM,
  T_BRKT,
  T_STYLE_SEPARATOR,
  T_COLON,
  T_AMP,
  T_SEMI,
  T_COMMA,
  T_MULT,
  T_LINK,
  T_START_LINK,
  T_EDGE_TEXT,
  T_ELLIPSE_END,  // -)
  T_TEXT,
  T_ELLIPSE_START,  // (-
  T_STADIUMEND,
  T_STADIUMSTART,
  T_SUBROUTINEEND,
  T_SUBROUTINESTART,
  T_VERTEX_WITH_PROPS_START,
  T_TAGEND,
  T_CYLINDEREND,
  T_CYLINDERSTART,
  T_DOUBLECIRCLEEND,
  T_DOUBLECIRCLESTART,
  T_TRAPEND,
  T_INVTRAPEND,
  T_TRAPSTART,
  T_INVTRAPSTART,
  T_TAGSTART,
  T_UP,
  T_SEP,
  T_DOWN,
  T_NODE_STRING,
  T_MINUS,
  T_UNICODE_TEXT,
  T_PIPE,
  T_PE,
  T_PS,
  T_SQE,
  T_SQS,
  T_DIAMOND_STOP,
  T_DIAMOND_START,
  T_NEWLINE,
  T_SPACE,
  T_EOF,
  kTokenKinds,
};

extern const std::array<std::string_view, kTokenKinds> TOKEN_NAMES;

// Three parallel lists. Texts are source slices but for quoted shape data, whose line breaks
// become "<br/>".
struct Tokens {
  std::vector<int> types;
  std::vector<std::string> texts;
  std::vector<int> starts;
};

Tokens tokenize(std::string_view src);
int indexFrom(std::string_view s, std::string_view sub, int from);

// The end of the plain dash link at p, or -1; and the same through the pattern, for tests.
int dashLink(std::string_view src, int p);
int dashLinkPattern(std::string_view src, int p);

}  // namespace quilan::diagrams::flowchart

#pragma once

// The class diagram's tokens: a hand-written state machine with a stack of states whose token
// kinds and names follow the grammar the error messages quote.

#include <array>
#include <string_view>
#include <vector>

namespace quilan::diagrams::classdia {

enum Tok {
  T_END_MARK,  // $end
  T_INVALID,
  T_CLASS_DIAGRAM,
  T_NEWLINE,
  T_EOF,
  T_SQS,
  T_STR,
  T_SQE,
  T_DOT,
  T_GENERICTYPE,
  T_LABEL,
  T_ACC_TITLE,
  T_ACC_TITLE_VALUE,
  T_ACC_DESCR,
  T_ACC_DESCR_VALUE,
  T_ACC_DESCR_MULTILINE_VALUE,
  T_STRUCT_START,
  T_STRUCT_STOP,
  T_NAMESPACE,
  T_STYLE_SEPARATOR,
  T_ANNOTATION_START,
  T_ANNOTATION_END,
  T_CLASS,
  T_MEMBER,
  T_NOTE_FOR,
  T_NOTE,
  T_CLASSDEF,
  T_ALPHA,
  T_COMMA,
  T_DIRECTION_TB,
  T_DIRECTION_BT,
  T_DIRECTION_RL,
  T_DIRECTION_LR,
  T_AGGREGATION,
  T_EXTENSION,
  T_COMPOSITION,
  T_DEPENDENCY,
  T_LOLLIPOP,
  T_LINE,
  T_DOTTED_LINE,
  T_CALLBACK,
  T_LINK,
  T_LINK_TARGET,
  T_CLICK,
  T_CALLBACK_NAME,
  T_CALLBACK_ARGS,
  T_HREF,
  T_STYLE,
  T_CSSCLASS,
  T_COLON,
  T_BRKT,
  T_PCT,
  T_MINUS,
  T_UNICODE_TEXT,
  T_BQUOTE_STR,
  T_EDGE_STATE,
  T_EOF_IN_STRUCT,
  T_OPEN_IN_STRUCT,
  T_PLUS,
  T_EQUALS,
  T_PUNCTUATION,
  T_COUNT,
};

extern const std::array<std::string_view, T_COUNT> TOKEN_NAMES;
// The closing token by the state the source ends in.
extern const std::array<int, 13> AT_END;
extern const std::array<std::string_view, 4> directionNames;

// Three parallel lists; texts are slices of the source.
struct Tokens {
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<int> starts;
};

Tokens tokenize(std::string_view src);
int indexFrom(std::string_view s, std::string_view sub, int from);

}  // namespace quilan::diagrams::classdia

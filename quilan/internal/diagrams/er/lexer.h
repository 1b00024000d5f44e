#pragma once

// The ER diagram's tokens: a hand-written state machine in which keywords match in any letter
// case and the first rule that applies wins, not the longest.

#include <array>
#include <string_view>
#include <vector>

namespace quilan::diagrams::er {

enum Tok {
  T_END_MARK,  // $end
  T_INVALID,
  T_ER_DIAGRAM,
  T_EOF,
  T_NEWLINE,
  T_COLON,
  T_STYLE_SEPARATOR,
  T_BLOCK_START,
  T_BLOCK_STOP,
  T_SQS,
  T_SQE,
  T_ACC_TITLE,
  T_ACC_TITLE_VALUE,
  T_ACC_DESCR,
  T_ACC_DESCR_VALUE,
  T_ACC_DESCR_MULTILINE_VALUE,
  T_END,
  T_SUBGRAPH,
  T_DIRECTION_TB,
  T_DIRECTION_BT,
  T_DIRECTION_RL,
  T_DIRECTION_LR,
  T_CLASSDEF,
  T_UNICODE_TEXT,
  T_STYLE_TEXT,
  T_COMMA,
  T_CLASS,
  T_STYLE,
  T_SEMI,
  T_NUM,
  T_BRKT,
  T_ENTITY_NAME,
  T_DECIMAL_NUM,
  T_ENTITY_ONE,
  T_ATTRIBUTE_WORD,
  T_ATTRIBUTE_KEY,
  T_COMMENT,
  T_ZERO_OR_ONE,
  T_ZERO_OR_MORE,
  T_ONE_OR_MORE,
  T_ONLY_ONE,
  T_MD_PARENT,
  T_NON_IDENTIFYING,
  T_IDENTIFYING,
  T_WORD,
  T_CHAR,
  T_TITLE,
};

extern const std::array<std::string_view, 47> TOKEN_NAMES;

// Three parallel lists; texts are slices of the source.
struct Tokens {
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<int> starts;
};

Tokens tokenize(std::string_view src);

}  // namespace quilan::diagrams::er

#pragma once

// The state diagram's scanner: modes over the UTF-8 text, keywords in any ASCII case, and
// look-ahead searches that keep their last answer so the text is scanned in linear time.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quilan::diagrams::state {

enum Kind : int {
  T_END, T_ERROR, T_NL, T_SD, T_DESCR, T_ARROW, T_HIDE_EMPTY, T_SCALE, T_WIDTH, T_COMPOSIT_STATE,
  T_STRUCT_START, T_STRUCT_STOP, T_STATE_DESCR, T_AS, T_ID, T_FORK, T_JOIN, T_CHOICE, T_CONCURRENT, T_NOTE,
  T_NOTE_TEXT, T_ACC_TITLE, T_ACC_TITLE_VALUE, T_ACC_DESCR, T_ACC_DESCR_VALUE, T_ACC_DESCR_MULTILINE, T_CLICK,
  T_STRING, T_HREF, T_CLASSDEF, T_CLASSDEF_ID, T_DEFAULT_CLASSDEF_ID, T_CLASSDEF_STYLEOPTS, T_DEFAULT, T_STYLE,
  T_STYLE_IDS, T_STYLEDEF_STYLEOPTS, T_CLASS, T_CLASSENTITY_IDS, T_STYLECLASS, T_DIRECTION_TB, T_DIRECTION_BT,
  T_DIRECTION_RL, T_DIRECTION_LR, T_EDGE_STATE, T_STYLE_SEPARATOR, T_LEFT_OF, T_RIGHT_OF, T_INVALID,
};

extern const std::array<std::string_view, 49> TOKEN_NAMES;

// Token texts are pieces of the source: the list lives no longer than the text it was cut from.
struct Tokens {
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<int> starts;
  std::string error;
  void add(int typ, std::string_view text, int start) {
    types.push_back(typ);
    texts.push_back(text);
    starts.push_back(start);
  }
};

Tokens tokenize(std::string_view src);

// Source helpers, byte offsets throughout.
int wsEndAt(std::string_view src, int q);
bool ciAt(std::string_view src, int q, std::string_view w);
int indexFrom(std::string_view s, std::string_view sub, int from);
int reDirection(std::string_view src, int from);
int reLineEnd(std::string_view src, int from);
int reStereotype(std::string_view src, int from);

// A search that keeps its last answer while the position stays between where it searched
// from and what it found.
struct finder {
  int (*search)(std::string_view, int) = nullptr;
  int from = -1;
  int answer = -1;
  bool known = false;
  int at(std::string_view src, int q);
};

}  // namespace quilan::diagrams::state

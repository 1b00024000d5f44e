#pragma once

// Outline diagrams (mindmap, kanban): an indented list of nodes under a keyword line. The
// parser reports each node with its indentation to an OutlineDb, which builds the tree.

#include <string>
#include <string_view>
#include <vector>

namespace quilan::diagrams::common {

// Token types of the outline lexer.
enum OutlineToken {
  kOutlineEnd = 0,
  kOutlineInvalid = 1,
  kSpaceLine = 2,
  kNL = 3,
  kEOF = 4,
  kKeyword = 5,
  kSpaceList = 6,
  kIcon = 7,
  kClass = 8,
  kNodeDStart = 9,
  kNodeID = 10,
  kNodeDescr = 11,
  kNodeDEnd = 12,
  kShapeData = 13,
};

struct OutlineTokens {
  std::vector<int> Types;
  std::vector<std::string> Texts;
  std::vector<int> Starts;
};

struct Decoration {
  std::string Icon;
  std::string Class;
};

class OutlineDb {
 public:
  virtual ~OutlineDb() = default;
  // shapeData is null when the node has none.
  virtual void AddNode(int level, const std::string& id, const std::string& descr, int type,
                       const std::string* shapeData) = 0;
  virtual void DecorateNode(const Decoration& decoration) = 0;
  virtual int GetType(const std::string& start, const std::string& end) = 0;
};

OutlineTokens TokenizeOutline(std::string_view src, bool kanban);
// Raises a located OrvyError on bad input.
void ParseOutline(std::string_view src, OutlineDb& db, bool kanban);
// The node type of a pair of shape delimiters.
int GetType(std::string_view start, std::string_view end);
std::string TokenName(int type, bool kanban);

}  // namespace quilan::diagrams::common

#pragma once

// Selections of an editor and the text units carets move by: character classes, words and
// subwords, the word around an offset, and user-perceived characters. Everything here is pure:
// it reads a rope and offsets and answers offsets.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/internal/rope/text.h"

namespace vexa::editor {

// A public selection; the head is where the caret is drawn and moves.
struct Selection {
  int64_t Anchor = 0;
  int64_t Head = 0;
  int64_t Start() const { return Anchor < Head ? Anchor : Head; }
  int64_t End() const { return Anchor < Head ? Head : Anchor; }
  bool Empty() const { return Anchor == Head; }
  bool operator==(const Selection&) const = default;
};

// One selection of an editor. goal is the x vertical motion keeps (-1: none); a larger id is
// a newer selection.
struct sel {
  int64_t anchor = 0;
  int64_t head = 0;
  float goal = -1;
  int64_t id = 0;
  int64_t start() const { return anchor < head ? anchor : head; }
  int64_t end() const { return anchor < head ? head : anchor; }
  bool empty() const { return anchor == head; }
  bool operator==(const sel&) const = default;
};

// The newest selection: the largest id, the first of equal ones. The list must not be empty.
const sel& primaryOf(const std::vector<sel>& sels);

// Sorts by start then end and merges overlapping selections; touching non-empty ones stay apart.
std::vector<sel> mergeSels(std::vector<sel> list);

enum charClass : uint8_t { classSpace = 0, classPunct = 1, classWord = 2 };

charClass classOf(char32_t c, std::string_view extra);
bool apart(charClass cls, char32_t a, char32_t b);
int64_t wordRight(const rope::Text& t, int64_t off, std::string_view extra, bool sub);
int64_t wordLeft(const rope::Text& t, int64_t off, std::string_view extra, bool sub);
bool subwordBreak(char32_t prev, char32_t c, const rope::Text& t, int64_t after);
bool subwordBreakBack(char32_t c, char32_t next);
std::pair<int64_t, int64_t> wordAt(const rope::Text& t, int64_t off, std::string_view extra);
int64_t graphemeRight(const rope::Text& t, int64_t off);
int64_t graphemeLeft(const rope::Text& t, int64_t off);
int regionalBefore(const rope::Text& t, int64_t off);
bool extends(char32_t c);

// Moves an offset that lies inside a UTF-8 sequence back to the start of its character.
int64_t runeStart(const rope::Text& t, int64_t off);

}  // namespace vexa::editor

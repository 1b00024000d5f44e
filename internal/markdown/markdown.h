#pragma once

// A small markdown reader for text that coding agents write: a fixed subset of CommonMark
// with GitHub extensions, every loop bounded because the text is large, untrusted and often
// incomplete. Blocks come from ParseWith; inline runs of a block's text from Inline.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::markdown {

enum Kind : uint8_t {
  KindParagraph = 0,
  KindHeading = 1,
  KindListItem = 2,
  KindQuote = 3,
  KindCode = 4,
  KindRule = 5,
  KindTable = 6,
};

enum Align : uint8_t {
  AlignNone = 0,
  AlignLeft = 1,
  AlignCenter = 2,
  AlignRight = 3,
};

struct Block {
  enum Kind Kind = KindParagraph;
  int Level = 0;
  std::string Text;
  bool Ordered = false;
  std::string Number;
  int8_t Task = 0;
  std::string Alert;
  std::vector<Block> Children;
  std::string Lang;
  std::vector<std::string> Lines;
  bool Open = false;
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
  std::vector<enum Align> Align;
};

struct Options {
  int Max = 0;                // byte limit of the source; 0 or less means 32,768
  bool CloseDetails = false;  // show closed HTML details elements collapsed
};

struct ParseResult {
  std::vector<Block> blocks;
  bool cut = false;  // the source was longer than the limit
};

ParseResult ParseWith(std::string_view src, Options opt);
ParseResult Parse(std::string_view src);

using Style = uint8_t;
inline constexpr Style StyleBold = 1;
inline constexpr Style StyleItalic = 2;
inline constexpr Style StyleStrike = 4;
inline constexpr Style StyleCode = 8;
inline constexpr Style StyleLink = 16;

struct Run {
  std::string Text;
  uint8_t Style = 0;
  std::string URL;
  bool operator==(const Run&) const = default;
};

// The styled runs of one paragraph, heading or table cell. A run whose text is exactly one
// line feed is a hard line break.
std::vector<Run> Inline(std::string_view src);

// --- Internal pieces, shared between the block and inline halves -------------------------

struct Fence {
  char ch = 0;
  int n = 0;
  std::string info;
};
bool fence(std::string_view s, Fence* out);
bool closes(std::string_view s, char ch, int n);
bool heading(std::string_view s, int* level, std::string* text);
bool rule(std::string_view s);
int setext(std::string_view s);
struct ListMarker {
  bool ordered = false;
  std::string number;
  size_t content = 0;
};
bool listItem(std::string_view s, ListMarker* out);
bool quote(std::string_view s, std::string_view* rest);
bool interrupts(std::string_view s);
bool delimiterRow(std::string_view s, std::vector<enum Align>* aligns);
std::vector<std::string> cells(std::string_view s);
std::string expandTabs(std::string_view s);
std::vector<Block> parseBlocks(const std::vector<std::string_view>& lines, int depth);

// The cleaning pass: HTML, reference links, footnotes and images rewritten into markdown.
std::string clean(std::string_view src, Options opt);
// A quote's alert: the kind in upper case and the text after the marker, or "" and text.
std::pair<std::string, std::string> alert(std::string_view text);

}  // namespace kelvo::markdown

#pragma once

// Release notes arrive as markdown. This turns a small, fixed subset of it into blocks and
// inlines, writes them as HTML, and decides which addresses may become links. Everything
// parses: what is not recognised is text, and raw HTML never passes through.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::updater::markdown {

enum class BlockKind : uint8_t { ParagraphBlock, HeadingBlock, ListBlock, QuoteBlock, CodeBlock, RuleBlock };
enum class InlineKind : uint8_t { TextInline, CodeInline, EmphasisInline, StrongInline, LinkInline };

struct Inline {
  InlineKind Kind = InlineKind::TextInline;
  std::string Text;
  std::vector<Inline> Children;
  std::string URL;
  bool operator==(const Inline&) const = default;
};

struct Block {
  BlockKind Kind = BlockKind::ParagraphBlock;
  int Level = 0;
  std::vector<Inline> Inlines;
  std::string Text;
  bool Ordered = false;
  std::vector<std::vector<Block>> Items;
  std::vector<Block> Blocks;
  bool operator==(const Block&) const = default;
};

std::vector<Block> Parse(std::string_view src);
// Web and mail addresses only; nothing is trimmed first.
bool SafeURL(std::string_view u);
// Appends the HTML of blocks; a whole document is written with tight false.
void writeBlocks(std::string& out, const std::vector<Block>& blocks, bool tight);
void writeInlines(std::string& out, const std::vector<Inline>& inlines);
// Appends s with & ' < > " written as character references.
void escape(std::string& out, std::string_view s);
// The notes as HTML.
std::string HTML(const std::vector<Block>& blocks);

// The steps, for tests.
std::vector<Inline> parseInline(std::string_view s);
bool isRule(std::string_view t);

}  // namespace vexa::updater::markdown

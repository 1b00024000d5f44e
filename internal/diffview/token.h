/*
 * Holds one macro list from which the token type enum is generated here and the name table in
 * token.cc, so that numbers and names can't drift apart. Lexer definitions name a type in text,
 * ParseTokenType turns that into the enum, and Token pairs such a type with a piece of text.
 */
#pragma once

// Token types of the lexer engine, named as lexer definitions write them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::diffview {

// X is applied to each name in turn, and the position in the list becomes the enum value: EOFType
// is 0, None 1, Other 2. A new type needs only an entry here, spelled as definitions will write
// it.
#define KELVO_DIFFVIEW_TOKEN_TYPES(X)                                                        \
  X(EOFType) X(None) X(Other) X(Error) X(Text) X(TextWhitespace) X(TextSymbol)               \
  X(TextPunctuation) X(Whitespace) X(Keyword) X(KeywordConstant) X(KeywordDeclaration)       \
  X(KeywordNamespace) X(KeywordPseudo) X(KeywordReserved) X(KeywordType) X(Name)             \
  X(NameAttribute) X(NameBuiltin) X(NameBuiltinPseudo) X(NameClass) X(NameConstant)          \
  X(NameDecorator) X(NameEntity) X(NameException) X(NameFunction) X(NameFunctionMagic)       \
  X(NameKeyword) X(NameLabel) X(NameNamespace) X(NameOperator) X(NameOther) X(NamePseudo)    \
  X(NameProperty) X(NameTag) X(NameVariable) X(NameVariableAnonymous) X(NameVariableClass)   \
  X(NameVariableGlobal) X(NameVariableInstance) X(NameVariableMagic) X(Literal)              \
  X(LiteralDate) X(LiteralOther) X(LiteralString) X(LiteralStringAffix) X(LiteralStringAtom) \
  X(LiteralStringBacktick) X(LiteralStringBoolean) X(LiteralStringChar)                      \
  X(LiteralStringDelimiter) X(LiteralStringDoc) X(LiteralStringDouble)                       \
  X(LiteralStringEscape) X(LiteralStringHeredoc) X(LiteralStringInterpol)                    \
  X(LiteralStringName) X(LiteralStringOther) X(LiteralStringRegex) X(LiteralStringSingle)    \
  X(LiteralStringSymbol) X(LiteralNumber) X(LiteralNumberBin) X(LiteralNumberFloat)          \
  X(LiteralNumberHex) X(LiteralNumberInteger) X(LiteralNumberIntegerLong)                    \
  X(LiteralNumberOct) X(LiteralNumberByte) X(Operator) X(OperatorWord) X(OperatorReserved)   \
  X(Punctuation) X(Comment) X(CommentHashbang) X(CommentMultiline) X(CommentSingle)          \
  X(CommentSpecial) X(CommentPreproc) X(CommentPreprocFile) X(Generic) X(GenericDeleted)     \
  X(GenericEmph) X(GenericError) X(GenericHeading) X(GenericInserted) X(GenericOutput)       \
  X(GenericPrompt) X(GenericStrong) X(GenericSubheading) X(GenericTraceback)                 \
  X(GenericUnderline)

// One byte holds values up to 255, which bounds the length of the list.
enum class TokenType : uint8_t {
#define KELVO_DIFFVIEW_ENUM(n) n,
  KELVO_DIFFVIEW_TOKEN_TYPES(KELVO_DIFFVIEW_ENUM)
#undef KELVO_DIFFVIEW_ENUM
};

std::string_view TokenTypeName(TokenType t);
// Matches the whole name with its case, so "keyword" doesn't find Keyword; an unknown name gives
// nullopt.
std::optional<TokenType> ParseTokenType(std::string_view name);

struct Token {
  // Set explicitly, as a zeroed type would be EOFType and look like the end of a sequence.
  TokenType Type = TokenType::Text;
  std::string Value;
  bool operator==(const Token&) const = default;
};

// A token sequence; a complete one ends with an EOFType token.
using Tokens = std::vector<Token>;

}  // namespace kelvo::diffview

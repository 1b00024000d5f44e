/*
 * Maps token types to their names and back through one table generated from the header's type
 * list, so a type's numeric value is its index in that table.
 */
#include "internal/diffview/token.h"

#include <array>

namespace kelvo::diffview {
namespace {

constexpr std::string_view kNames[] = {
#define KELVO_DIFFVIEW_NAME(n) #n,
    KELVO_DIFFVIEW_TOKEN_TYPES(KELVO_DIFFVIEW_NAME)
#undef KELVO_DIFFVIEW_NAME
};

}  // namespace

std::string_view TokenTypeName(TokenType t) { return kNames[static_cast<size_t>(t)]; }

std::optional<TokenType> ParseTokenType(std::string_view name) {
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<TokenType>(i);
  }
  return std::nullopt;
}

}  // namespace kelvo::diffview

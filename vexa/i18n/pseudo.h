#pragma once

// Pseudo-locales: "en-XA" (accented, bracketed, lengthened) and "ar-XB" (right to left),
// computed from the source-language texts.

#include <memory>
#include <string>
#include <string_view>

namespace vexa::i18n {

bool IsPseudo(std::string_view tag);

// The behaviour of a pseudo-locale during one formatting call.
class pseudoMethod {
 public:
  virtual ~pseudoMethod() = default;
  // Applied to every formatted argument value and every number shown for "#".
  virtual std::string placeholder(std::string_view s) = 0;
  // Applied to every piece of literal message text.
  virtual std::string text(std::string_view s) = 0;
  // Applied once to the whole formatted message.
  virtual std::string wrap(std::string_view s) = 0;
};

// A fresh method for a pseudo-locale tag, or nullptr for any other tag.
std::unique_ptr<pseudoMethod> pseudoFor(std::string_view tag);

}  // namespace vexa::i18n

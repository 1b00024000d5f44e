#pragma once

// A process locale that writes decimals with a comma, for tests of text that must not follow
// it: the desktop toolkit sets the process locale from the environment at start.

#include <clocale>
#include <string>
#include <string_view>

namespace base::testutil {

// Sets LC_NUMERIC to an installed locale with a decimal comma for its scope and puts the old
// one back after; name() is empty when the machine has no such locale.
class CommaNumbers {
 public:
  CommaNumbers() : was_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "da_DK.UTF-8", "de_DE", "fr_FR"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr && std::string_view(std::localeconv()->decimal_point) == ",") {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, was_.c_str());
  }
  ~CommaNumbers() { std::setlocale(LC_NUMERIC, was_.c_str()); }
  CommaNumbers(const CommaNumbers&) = delete;
  CommaNumbers& operator=(const CommaNumbers&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string was_, name_;
};

}  // namespace base::testutil

#pragma once

// printf-style formatting with the verbs used throughout the system's message texts:
//   %d decimal, %s %v a value's text, %q a quoted text (or quoted character), %w an error's
//   text (Errorf keeps it as the cause), %x %X hexadecimal, %o %b, %c a character, %U, %t a
//   truth value, %f %e %g floating point, %% a percent sign; flags "-+# 0", width, precision.
// Lists print as "[a b c]". Mismatched or missing arguments print as "%!d(string=x)" and
// "%!d(MISSING)"; extra ones as "%!(EXTRA int=1)".

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace base {

std::string FormatDuration(std::chrono::nanoseconds d);

class FmtArg;

template <class T>
concept HasStringMethod = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};

// One argument of Sprintf or Errorf, captured by value.
class FmtArg {
 public:
  enum class Kind { kInt, kUint, kFloat, kBool, kString, kError, kNilError, kList, kDuration };

  FmtArg(bool v) : kind_(Kind::kBool), i_(v), type_("bool") {}
  FmtArg(char v) : kind_(Kind::kInt), i_(static_cast<unsigned char>(v)), type_("uint8") {}
  FmtArg(char32_t v) : kind_(Kind::kInt), i_(v), type_("int32") {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  FmtArg(T v) : kind_(Kind::kInt), i_(v), type_("int") {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool> && !std::same_as<T, char32_t>)
  FmtArg(T v) : kind_(Kind::kUint), u_(v), type_("uint") {}
  template <std::floating_point T>
  FmtArg(T v) : kind_(Kind::kFloat), f_(static_cast<double>(v)), type_("float64") {}
  template <class T>
    requires std::is_enum_v<T>
  FmtArg(T v) : kind_(Kind::kInt), i_(static_cast<int64_t>(v)), type_("int") {}
  FmtArg(const char* v) : kind_(Kind::kString), s_(v ? v : ""), type_("string") {}
  FmtArg(std::string_view v) : kind_(Kind::kString), s_(v), type_("string") {}
  FmtArg(const std::string& v) : kind_(Kind::kString), s_(v), type_("string") {}
  FmtArg(const std::filesystem::path& v) : kind_(Kind::kString), s_(v.string()), type_("string") {}
  FmtArg(const Error& e) : kind_(Kind::kError), s_(e.Message()), err_(e), type_("error") {}
  FmtArg(const std::optional<Error>& e)
      : kind_(e ? Kind::kError : Kind::kNilError), s_(e ? e->Message() : ""), err_(e),
        type_("error") {}
  template <class Rep, class Period>
  FmtArg(std::chrono::duration<Rep, Period> d)
      : kind_(Kind::kDuration),
        i_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()),
        s_(FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(d))),
        type_("time.Duration") {}
  template <HasStringMethod T>
    requires(!std::convertible_to<T, std::string_view>)
  FmtArg(const T& v) : kind_(Kind::kString), s_(v.String()), type_("string") {}
  template <std::ranges::input_range R>
    requires(!std::convertible_to<R, std::string_view> && !HasStringMethod<R> &&
             !std::same_as<std::remove_cvref_t<R>, std::filesystem::path>)
  FmtArg(const R& list) : kind_(Kind::kList), type_("list") {
    for (const auto& item : list) items_.emplace_back(item);
  }

  Kind kind() const { return kind_; }
  int64_t int_value() const { return i_; }
  uint64_t uint_value() const { return u_; }
  double float_value() const { return f_; }
  const std::string& text() const { return s_; }
  const std::optional<Error>& error() const { return err_; }
  const std::vector<FmtArg>& items() const { return items_; }
  const char* type_name() const { return type_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  std::string s_;
  std::optional<Error> err_;
  std::vector<FmtArg> items_;
  const char* type_;
};

// Formats with a list of arguments; `wrapped`, when given, receives the first error argument
// consumed by a %w verb.
std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args,
                       std::optional<Error>* wrapped = nullptr);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

// An error whose text is the filled format; the argument of a %w verb becomes its cause.
// A format without "%" and without arguments is taken as the text directly.
Error ErrorfArgs(std::string_view format, const std::vector<FmtArg>& args);

template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    if (format.find('%') == std::string_view::npos) return Error(std::string(format));
  }
  return ErrorfArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

// A text in double quotes with escapes, as %q prints it: backslash before '"' and '\\',
// \a \b \f \n \r \t \v, \xNN for other control bytes and invalid UTF-8, \uNNNN and
// \UNNNNNNNN for other characters that do not print.
std::string Quote(std::string_view s);
// The reverse of Quote for the text between the quotes: the escapes above and octal \NNN
// undone; nullopt on a bad escape, a raw line break or a bare quote.
std::optional<std::string> Unquote(std::string_view s);
// A character in single quotes with the same escapes.
std::string QuoteRune(char32_t r);
// Whether a character prints: letters, marks, numbers, punctuation, symbols and the space.
bool IsPrint(char32_t r);

}  // namespace base

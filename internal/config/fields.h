#pragma once

// How the configuration records declare their TOML fields, and the value types that have a
// text form of their own.

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/json.h"

namespace kelvo::config {

// Field flags.
inline constexpr unsigned kPlain = 0;
inline constexpr unsigned kOmitEmpty = 1;  // left out of the document when empty, zero or false

// Records list their fields once, in member order, inside the struct:
//   KCFG_FIELDS(KCFG_F("style", Style) KCFG_O("thumb", Thumb))
// The visitor is called as v(key, member, flags) for const and non-const records alike.
#define KCFG_FIELDS(...)                                 \
  static constexpr bool kIsConfigRecord = true;          \
  template <class KcfgSelf, class KcfgVisitor>             \
  static void VisitFields(KcfgSelf& s, KcfgVisitor& v) {               \
    __VA_ARGS__                                          \
  }
#define KCFG_F(key, member) v(key, s.member, ::kelvo::config::kPlain);
#define KCFG_O(key, member) v(key, s.member, ::kelvo::config::kOmitEmpty);

template <class T>
concept ConfigRecord = requires { T::kIsConfigRecord; };

// A section table: action name -> keys in the user's order.
using KeyTable = std::map<std::string, std::vector<std::string>>;

// A configuration text that never prints its value. It is stored and written in the file as
// plain text; every printed, formatted and JSON form is "[redacted]" unless it is empty.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}

  const std::string& Reveal() const { return value_; }
  bool empty() const { return value_.empty(); }
  // The printed form.
  std::string String() const { return value_.empty() ? std::string() : std::string("[redacted]"); }
  bool operator==(const Secret&) const = default;

 private:
  std::string value_;
};
std::ostream& operator<<(std::ostream& os, const Secret& s);
// Test frameworks print values through this; it must not leak the secret either.
void PrintTo(const Secret& s, std::ostream* os);
// The JSON form is the printed one; a Secret is never read from JSON.
base::json::Value ToJSON(const Secret& s);

// A frame-rate limit: empty, a whole number, or "auto" in any letter case.
class FPSLimit {
 public:
  FPSLimit() = default;
  explicit FPSLimit(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  bool IsAuto() const;
  // (0, true) for empty; (n, true) for a decimal integer with an optional sign.
  std::pair<int64_t, bool> Number() const;
  bool Valid() const;
  FPSLimit canonical() const;
  // Decoding hook: stores the canonical form of the text; never fails.
  void UnmarshalText(std::string_view text);
  // The TOML form: "auto" quoted, bare digits for a number (empty writes 0), else a quoted
  // string.
  std::string MarshalTOML() const;
  bool operator==(const FPSLimit&) const = default;

 private:
  std::string text_;
};

// "true" in the file means "all" and "false" means "off"; other texts are kept as written.
struct AutoEnterTerminalPolicy {
  std::string Value;
  void UnmarshalText(std::string_view text);
  bool operator==(const AutoEnterTerminalPolicy&) const = default;
};

// A popup dimension of session window state; not part of the configuration file. Its JSON
// form is the bare number.
struct PopupDim {
  int64_t Percent = 0;
  bool operator==(const PopupDim&) const = default;
};
base::json::Value ToJSON(const PopupDim& d);
base::Status FromJSON(const base::json::Value& v, PopupDim& d);

// A free TOML table kept as read and written back ([hooks]).
struct FreeValue;
struct FreeTable {
  std::vector<std::string> Keys;
  std::vector<FreeValue> Values;  // parallel to Keys
  bool empty() const { return Keys.empty(); }
  bool operator==(const FreeTable&) const;
};
struct FreeValue {
  enum class Kind { kString, kInteger, kFloat, kBool, kDateTime, kArray, kTable };
  Kind kind = Kind::kString;
  std::string Text;  // string value, or the TOML text of a date-time
  int64_t Int = 0;
  double Float = 0;
  bool Bool = false;
  std::vector<FreeValue> Items;  // kArray
  FreeTable Table;               // kTable
  bool operator==(const FreeValue&) const = default;
};
inline bool FreeTable::operator==(const FreeTable& o) const {
  return Keys == o.Keys && Values == o.Values;
}

}  // namespace kelvo::config

template <>
struct fmt::formatter<kelvo::config::Secret> : fmt::formatter<std::string> {
  template <class Ctx>
  auto format(const kelvo::config::Secret& s, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(s.String(), ctx);
  }
};

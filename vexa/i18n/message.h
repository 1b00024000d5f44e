#pragma once

// ICU MessageFormat messages: the parsed tree, the values they are formatted with, and the
// formatter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "vexa/i18n/plural.h"

namespace vexa::i18n {

enum class nodeKind : uint8_t {
  Text = 0, Simple = 1, NumberSign = 2, Number = 3, Date = 4, Time = 5, Plural = 6,
  SelectOrdinal = 7, Select = 8,
};

inline constexpr std::string_view argKinds[9] = {"", "", "", "number", "date", "time", "plural",
                                                 "selectordinal", "select"};

struct msgCase;

struct node {
  nodeKind kind = nodeKind::Text;
  std::string text;   // literal text, or the argument name
  std::string style;  // number, date and time arguments
  int64_t offset = 0; // plural and selectordinal
  std::vector<msgCase> cases;
};

struct msgCase {
  std::string key;
  Operands exact;  // of an "=" key
  std::vector<node> nodes;
};

struct Arg {
  std::string Name;
  std::string Kind;
  bool operator==(const Arg&) const = default;
};

// A point in time with the zone offset it is shown in. Seconds and nanoseconds are kept apart
// so that every year of the proleptic Gregorian calendar can be shown.
struct Time {
  std::chrono::sys_seconds instant;  // whole seconds since the Unix epoch
  int32_t nanos = 0;                 // 0 to 999999999
  int offsetSeconds = 0;             // east of UTC
  std::string zoneName;              // abbreviation, may be empty
  static Time FromSystem(std::chrono::system_clock::time_point tp, int offsetSeconds = 0, std::string zone = "") {
    auto s = std::chrono::floor<std::chrono::seconds>(tp);
    return Time{s, static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(tp - s).count()),
                offsetSeconds, std::move(zone)};
  }
};

// A value that describes itself as text.
struct Stringer {
  std::function<std::string()> String;
};

// An argument value of any of the kinds messages understand.
using Value = std::variant<std::monostate, std::string, bool, int64_t, uint64_t, double, float, Time,
                           Operands, base::Error, Stringer>;

// Makes a Value from integers of any width, texts, and the other kinds.
template <class T>
Value V(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return Value(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Value(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    return Value(static_cast<uint64_t>(v));
  } else if constexpr (std::is_convertible_v<T, std::string_view> && !std::is_same_v<T, std::nullptr_t>) {
    return Value(std::string(std::string_view(v)));
  } else {
    return Value(std::move(v));
  }
}

using Args = std::map<std::string, Value, std::less<>>;

// A syntax error of a message: "i18n: <Err> at offset <Offset> of <quoted Message>".
class SyntaxError : public base::ErrorDetail {
 public:
  SyntaxError(std::string message, int offset, std::string err)
      : Message_(std::move(message)), Offset(offset), Err(std::move(err)) {}
  std::string Message() const override;
  const std::string& MessageText() const { return Message_; }
  std::string Message_;
  int Offset;
  std::string Err;
};

class Message {
 public:
  Message() = default;
  const std::string& String() const { return source_; }
  std::vector<Arg> Args() const;
  std::vector<std::string> Cases(std::string_view name) const;
  const std::vector<node>& nodes() const { return nodes_; }

  // Formats with the plural locale "en" for a pseudo-locale, else the locale itself.
  std::string Format(std::string_view locale, const i18n::Args& args) const;
  std::string format(std::string_view locale, std::string_view pluralLocale, const i18n::Args& args) const;

 private:
  friend base::Result<Message> parseMessage(std::string_view text);
  std::string source_;
  std::vector<node> nodes_;
};

base::Result<Message> parseMessage(std::string_view text);

// Installs the CLDR date path for date and time arguments; until then they are written in
// RFC 3339. Catalogs call it when they are created.
void linkTimes();

// The function that shows points in time in messages, set once by linkTimes.
using timeFormatFn = std::string (*)(std::string_view locale, const Time& t, std::string_view kind,
                                     std::string_view style);
void setTimeFormatIfEmpty(timeFormatFn f);
std::string formatTime(std::string_view locale, const Time& t, std::string_view kind, std::string_view style);

// Message numbers: a decimal text and whether it shows exactly its own fraction digits.
struct number {
  std::string decimal;
  bool exact = false;
};
base::Result<number> toNumber(const Value& v);
std::string formatNumber(std::string_view locale, const number& n, std::string_view style);
std::string valueString(std::string_view locale, const Value& v);

}  // namespace vexa::i18n

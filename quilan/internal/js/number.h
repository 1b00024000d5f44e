#pragma once

// Numbers and texts as ECMAScript computes them, so that a diagram prints the same digits,
// rounds the same way and reads the same source numbers as it does in a browser.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quilan::js {

double Round(double x);                // Math.round: halves toward +infinity, keeps -0
double Sign(double x);                 // Math.sign
double Or(double a, double b);         // a || b: b when a is 0 or NaN
std::string Int(int64_t n);            // decimal text of an integer
std::string Num(double x);             // Number-to-String, base 10
std::string ToFixed0(double x);        // x.toFixed(0)
bool IsSpace(char32_t c);              // WhiteSpace and LineTerminator
std::string_view Trim(std::string_view s);
std::string_view TrimStart(std::string_view s);
std::string_view TrimEnd(std::string_view s);
int64_t Len(std::string_view s);       // length in UTF-16 code units
double Number(std::string_view s);     // Number(string)
double ParseFloat(std::string_view s);
double ParseIntPrefix(std::string_view s, int radix);
double Hypot(std::span<const double> values);
double Sin(double x);
double Cos(double x);
double Atan(double x);
double Atan2(double y, double x);

// The byte length of the longest prefix of s that is a decimal literal; 0 for none.
size_t DecimalPrefix(std::string_view s);

// A decoded YAML or JSON value, as String and Truthy see it.
struct Value {
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value, std::less<>>;
  std::variant<std::nullptr_t, bool, int64_t, double, std::string, List, Map> v = nullptr;
};
std::string String(const Value& v);
bool Truthy(const Value& v);

}  // namespace quilan::js

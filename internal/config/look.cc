// Display texts of configuration values for the look-file key table.

#include <algorithm>
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>

#include "base/format.h"
#include "internal/config/accessors.h"

namespace kelvo::config {
namespace {

// The pointer form of any_cast gives null on a mismatch and does not throw. The stored type must
// match exactly: an int is not found when asking for int64_t.
template <class T>
const T* as(const std::any& v) {
  return std::any_cast<T>(&v);
}

// The 64-bit integer types; both spellings exist on LP64.
std::optional<int64_t> int64Of(const std::any& v) {
  // Narrower integers are not widened, so lookValueText shows an int 5 as "5 (a int32)" and an
  // int64_t 5 as "5".
  if (auto p = as<int64_t>(v)) return *p;
  if (auto p = as<long long>(v)) return int64_t(*p);
  return std::nullopt;
}

// Quoting each item keeps one that contains a comma or a space readable as one item. An empty list
// gives "[]".
std::string quotedList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) out += ", ";
    out += base::Quote(items[i]);
  }
  return out + "]";
}

std::string typeName(const std::any& v) {
  const std::type_info& t = v.type();
  if (t == typeid(bool)) return "bool";
  if (t == typeid(int8_t)) return "int8";
  if (t == typeid(int16_t)) return "int16";
  if (t == typeid(int32_t)) return "int32";
  // long and long long are distinct types even where both have 64 bits, so both are compared. The
  // unsigned pair below needs the same.
  if (t == typeid(long) || t == typeid(long long)) return "int64";
  if (t == typeid(uint8_t)) return "uint8";
  if (t == typeid(uint16_t)) return "uint16";
  if (t == typeid(uint32_t)) return "uint32";
  if (t == typeid(unsigned long) || t == typeid(unsigned long long)) return "uint64";
  if (t == typeid(float)) return "float32";
  if (t == typeid(double)) return "float64";
  if (t == typeid(std::string) || t == typeid(const char*)) return "string";
  if (t == typeid(std::vector<std::string>)) return "[]string";
  if (t == typeid(std::vector<std::any>)) return "[]any";
  // An empty std::any reports the type void, which matches none of the tests above, so it is told
  // apart from an unknown type here.
  if (!v.has_value()) return "nil";
  return "unknown";
}

// The value in its default text form: lists in brackets separated by spaces.
std::string plainText(const std::any& v) {
  if (!v.has_value()) return "<nil>";
  if (auto p = as<bool>(v)) return *p ? "true" : "false";
  if (auto p = as<std::string>(v)) return *p;
  // A null pointer must not reach the std::string constructor, so it becomes empty text.
  if (auto p = as<const char*>(v)) return *p ? *p : "";
  // to_string takes the 8-bit types as int, so the value 65 prints as "65" and not as the letter
  // A.
  if (auto p = as<int8_t>(v)) return std::to_string(*p);
  if (auto p = as<int16_t>(v)) return std::to_string(*p);
  if (auto p = as<int32_t>(v)) return std::to_string(*p);
  if (auto p = as<long>(v)) return std::to_string(*p);
  if (auto p = as<long long>(v)) return std::to_string(*p);
  if (auto p = as<uint8_t>(v)) return std::to_string(*p);
  if (auto p = as<uint16_t>(v)) return std::to_string(*p);
  if (auto p = as<uint32_t>(v)) return std::to_string(*p);
  if (auto p = as<unsigned long>(v)) return std::to_string(*p);
  if (auto p = as<unsigned long long>(v)) return std::to_string(*p);
  if (auto p = as<float>(v)) return fmt::format("{}", *p);
  if (auto p = as<double>(v)) return fmt::format("{}", *p);
  // text turns one item into a string, which lets both list types share the brackets and spaces.
  auto joined = [](const auto& items, auto text) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++) {
      if (i > 0) out += " ";
      out += text(items[i]);
    }
    return out + "]";
  };
  if (auto p = as<std::vector<std::string>>(v)) {
    return joined(*p, [](const std::string& s) { return s; });
  }
  // Calls itself for each element, so nested lists work: 1 followed by a list of a and b gives "[1
  // [a b]]".
  if (auto p = as<std::vector<std::any>>(v)) return joined(*p, plainText);
  return "?";
}

}  // namespace

// Booleans, 64-bit integers, strings and lists of strings are shown bare. Anything else gets its
// type added, as in "1.5 (a float64)", so an unexpected value stands out in the table.
std::string lookValueText(const std::any& v) {
  if (auto p = as<bool>(v)) return *p ? "true" : "false";
  if (auto n = int64Of(v)) return std::to_string(*n);
  if (auto p = as<std::string>(v)) return *p;
  // A null pointer fails the second test and falls through to the last line, which gives empty
  // text followed by the type.
  if (auto p = as<const char*>(v); p && *p) return *p;
  if (auto p = as<std::vector<std::string>>(v)) return quotedList(*p);
  // A generic list counts as a string list when each element is a std::string, and an empty one
  // does too. One other element sends the whole list to the fallback: "a" and 1 give "[a 1] (a
  // []any)".
  if (auto p = as<std::vector<std::any>>(v)) {
    std::vector<std::string> items;
    bool strings = true;
    for (const auto& e : *p) {
      auto s = as<std::string>(e);
      if (!s) {
        strings = false;
        break;
      }
      items.push_back(*s);
    }
    if (strings) return quotedList(items);
  }
  return plainText(v) + " (a " + typeName(v) + ")";
}

// side is placed straight into the sentence, so it has to read well after "cells". def is the
// built-in list for that side and is shown in quoted form.
lookFileKey dockListKey(std::string_view side, const std::vector<std::string>& def) {
  lookFileKey k;
  k.Type = "list";
  k.Description = "The built-in cells " + std::string(side) +
                  " of the dock, in order. An empty list draws nothing there.";
  k.Default = lookValueText(def);
  k.Accepted = dockBuiltins();
  std::sort(k.Accepted.begin(), k.Accepted.end());
  k.Color = false;
  k.MaxBytes = 32;
  // The limit follows the number of built-in cells, so adding one raises it by two.
  k.MaxItems = int64_t(2 * dockBuiltins().size());
  return k;
}

}  // namespace kelvo::config

/*
 * Turns update text into a JSON tree and copies single values from it into C++ fields. parse runs
 * first and judges the text as a whole; field and list then pick values out of the tree, and list
 * hands each element to a reader that calls field again. Errors travel up as a Status or Result,
 * with no exception for invalid JSON.
 */
#pragma once

// Strict JSON reading for signed update data: keys match exactly, a key repeated in one object
// is an error, nothing but white space may follow the value, and a field of the wrong type is
// an error. Unknown keys are ignored; a missing key or null leaves the zero value.

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vexa::update::strictjson {

inline base::Error typeError(const char* want, const std::string& key) {
  return base::Error("json: cannot read " + key + " as " + want);
}

inline base::Result<nlohmann::json> parse(std::string_view text) {
  // One set of key names per object still open, the innermost last. Thus {"a":{"a":1}} passes and
  // {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  std::string dupKey;
  auto cb = [&](int depth, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    (void)depth;
    using E = nlohmann::json::parse_event_t;
    if (ev == E::object_start) keys.emplace_back();
    if (ev == E::object_end && !keys.empty()) keys.pop_back();
    if (ev == E::key && !keys.empty()) {
      const std::string& k = parsed.get_ref<const std::string&>();
      if (!keys.back().insert(k).second && !duplicate) {
        duplicate = true;
        dupKey = k;
      }
    }
    // Keeps every value and lets parsing go on after a repeated key; the tree alone would no
    // longer show the repetition, so it is noted here and reported after the parse.
    return true;
  };
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (j.is_discarded()) return base::Err("json: not a valid JSON value");
  if (duplicate) return base::Err("json: duplicate key \"" + dupKey + "\"");
  return j;
}

// out is left untouched for a missing key or null, so it must hold its default beforehand.
inline base::Status field(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return base::Ok();
  if (!it->is_string()) return base::Err(typeError("a string", key));
  out = it->get<std::string>();
  return base::Ok();
}

// Neither 0 and 1 nor the text "true" count as a boolean.
inline base::Status field(const nlohmann::json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return base::Ok();
  if (!it->is_boolean()) return base::Err(typeError("a boolean", key));
  out = it->get<bool>();
  return base::Ok();
}

inline base::Status field(const nlohmann::json& obj, const char* key, int64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return base::Ok();
  if (it->is_number_integer()) {
    out = it->get<int64_t>();
    return base::Ok();
  }
  if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
    out = int64_t(it->get<uint64_t>());
    return base::Ok();
  }
  return base::Err(typeError("a 64-bit integer", key));
}

// Read as a signed 64-bit number first, so that -1 and 4294967296 are refused instead of wrapped.
inline base::Status field(const nlohmann::json& obj, const char* key, uint32_t& out) {
  int64_t v = 0;
  TRY(field(obj, key, v));
  if (v < 0 || v > int64_t(std::numeric_limits<uint32_t>::max())) return base::Err(typeError("a 32-bit unsigned integer", key));
  out = uint32_t(v);
  return base::Ok();
}

// Adds to out in list order. When an element fails, the ones read before it remain in out.
template <class T, class F>
base::Status list(const nlohmann::json& obj, const char* key, std::vector<T>& out, F read) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return base::Ok();
  if (!it->is_array()) return base::Err(typeError("a list", key));
  for (const auto& e : *it) {
    if (!e.is_object()) return base::Err(typeError("an object", key));
    T v;
    TRY(read(e, v));
    out.push_back(std::move(v));
  }
  return base::Ok();
}

}  // namespace vexa::update::strictjson

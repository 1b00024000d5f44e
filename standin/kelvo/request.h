#pragma once
// One request line of the daemon's wire: its parsing, the reply a verb gives, and the reading
// of a verb's parameters.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace standin::kelvo {

using json = nlohmann::json;

// How deep a request's JSON may nest.
inline constexpr int kMaxRequestNesting = 1024;

// Compact JSON; invalid UTF-8 in texts is replaced rather than thrown over.
std::string dumpJson(const json& j);

// JSON nesting of a request line deeper than kMaxRequestNesting, counted before parsing so
// that a hostile line cannot exhaust the parser's stack.
bool nestsTooDeep(std::string_view line);

// A double that holds a whole number inside the int64 range; converting any other double
// is undefined.
std::optional<int64_t> wholeNumber(double d);

struct Reply {
  json result;
  bool failed = false;
  json error;
  // kSplice: the connection is joined to another machine's daemon after the reply.
  enum class Then { kNothing, kStream, kSubscribe, kSplice, kClose } then = Then::kNothing;
};

Reply ok(json result = json::object());
Reply fail(std::string_view code, std::string message, json hint = nullptr);

// A request line read as {"id", "verb", "params"}; `refused` is the reply to a line that is
// no request.
struct Request {
  std::optional<json> id;
  std::string verb;
  json params;  // null or an object
  std::optional<Reply> refused;
};
Request parseRequest(std::string_view line);

// Reading one verb's parameters; the first problem becomes the verb's error.
class Args {
 public:
  Args(const std::string& verb, const json& params) : verb_(verb), p_(params) {}

  const json* Get(const char* key) const {
    if (!p_.is_object()) return nullptr;
    auto it = p_.find(key);
    if (it == p_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  bool Has(const char* key) const { return Get(key) != nullptr; }

  std::string Str(const char* key, bool required = false) {
    const json* v = Get(key);
    if (v == nullptr) {
      if (required) missing(key);
      return {};
    }
    if (!v->is_string()) {
      wrongType(key, "text");
      return {};
    }
    return v->get<std::string>();
  }
  int64_t Int(const char* key, int64_t def, bool required = false) {
    const json* v = Get(key);
    if (v == nullptr) {
      if (required) missing(key);
      return def;
    }
    if (v->is_number_unsigned()) {
      if (v->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return v->get<int64_t>();
    } else if (v->is_number_integer()) {
      return v->get<int64_t>();
    } else if (v->is_number_float()) {
      if (auto n = wholeNumber(v->get<double>())) return *n;
    }
    wrongType(key, "whole number");
    return def;
  }
  // Int narrowed to int; values beyond its range are clamped (every limit below is far
  // inside it), never wrapped.
  int Int32(const char* key, int64_t def, bool required = false) {
    return static_cast<int>(std::clamp<int64_t>(Int(key, def, required), INT_MIN, INT_MAX));
  }
  double Num(const char* key, double def) {
    const json* v = Get(key);
    if (v == nullptr) return def;
    if (v->is_number()) return v->get<double>();
    wrongType(key, "number");
    return def;
  }
  bool Bool(const char* key, bool def) {
    const json* v = Get(key);
    if (v == nullptr) return def;
    if (v->is_boolean()) return v->get<bool>();
    wrongType(key, "true or false");
    return def;
  }
  std::vector<std::string> StrList(const char* key) {
    std::vector<std::string> out;
    const json* v = Get(key);
    if (v == nullptr) return out;
    if (!v->is_array()) {
      wrongType(key, "list of texts");
      return out;
    }
    for (const auto& e : *v) {
      if (!e.is_string()) {
        wrongType(key, "list of texts");
        return {};
      }
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  std::map<std::string, std::string> StrMap(const char* key) {
    std::map<std::string, std::string> out;
    const json* v = Get(key);
    if (v == nullptr) return out;
    if (!v->is_object()) {
      wrongType(key, "table of texts");
      return out;
    }
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!it.value().is_string()) {
        wrongType(key, "table of texts");
        return {};
      }
      out[it.key()] = it.value().get<std::string>();
    }
    return out;
  }

  void Fail(std::string message, const char* param) {
    if (err_) return;
    err_ = fail("invalid_params", std::move(message), {{"verb", verb_}, {"param", param}});
  }
  const std::optional<Reply>& err() const { return err_; }

 private:
  void missing(const char* key) {
    if (err_) return;
    err_ = fail("invalid_params", base::Sprintf("%s needs the parameter %s", verb_, key),
                {{"verb", verb_}, {"param", key}, {"missing", json::array({key})}});
  }
  void wrongType(const char* key, const char* type) {
    Fail(base::Sprintf("parameter %s of %s must be a %s", key, verb_, type), key);
  }

  const std::string& verb_;
  const json& p_;
  std::optional<Reply> err_;
};

}  // namespace standin::kelvo

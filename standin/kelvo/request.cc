/*
 * Reads a request line into its id, verb and params, and builds success and failure replies.
 * parseRequest does not throw on malformed JSON; it returns the problem as a ready reply in
 * `refused`, so callers look there first.
 */
#include "standin/kelvo/request.h"

#include <cmath>

#include "base/format.h"

namespace standin::kelvo {

bool nestsTooDeep(std::string_view line) {
  int depth = 0;
  bool in_string = false, escape = false;
  for (char c : line) {
    if (in_string) {
      // An escaped character cannot end the string, and brackets inside strings do not count.
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxRequestNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string dumpJson(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<int64_t> wholeNumber(double d) {
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  // The upper bound is exclusive: 2^63 is a double but does not fit int64, while -2^63 fits. So
  // 3.0 gives 3 and 3.5 gives none.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(d);
}

Reply ok(json result) {
  Reply r;
  r.result = std::move(result);
  return r;
}

Reply fail(std::string_view code, std::string message, json hint) {
  Reply r;
  r.failed = true;
  r.error = {{"code", code}, {"message", std::move(message)}};
  if (!hint.is_null()) r.error["hint"] = std::move(hint);
  return r;
}

Request parseRequest(std::string_view line) {
  Request r;
  json req;
  // A line nested too deep leaves req null, which the object check below refuses.
  if (!nestsTooDeep(line)) req = json::parse(line, nullptr, false);
  if (req.is_discarded() || !req.is_object()) {
    r.refused = fail("invalid_params", "a request is one JSON object on one line");
    return r;
  }
  // Taken before the verb is checked, so a refusal can still carry the id.
  if (auto id = req.find("id"); id != req.end()) r.id = *id;
  auto verb = req.find("verb");
  if (verb == req.end() || !verb->is_string()) {
    r.refused = fail("invalid_params", "a request needs a verb");
    return r;
  }
  r.verb = verb->get<std::string>();
  if (auto params = req.find("params"); params != req.end()) r.params = *params;
  if (!r.params.is_null() && !r.params.is_object()) {
    r.refused = fail("invalid_params",
                     base::Sprintf("the parameters of %s must be an object", r.verb),
                     {{"verb", r.verb}});
  }
  return r;
}

}  // namespace standin::kelvo

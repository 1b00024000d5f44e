#pragma once

// App method parameters and replies as the app's request code sends and reads them.

#include <functional>
#include <string>

#include "base/json.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/params.h"

namespace dravo::app {

// A parameter record as the value an app method sends; its paths keep their bytes.
template <class P>
base::json::Value paramsOf(const P& p) {
  P kept = p;
  client::keepPaths(kept);
  auto v = base::json::ToValue(kept);
  return v ? std::move(*v) : base::json::Value(nullptr);
}

using methodFn = std::function<base::Result<base::json::Raw>(client::Client&, const std::string&,
                                                             const base::json::Value&)>;

// An app method's reply decoded.
template <class Out>
base::Result<Out> callFor(const methodFn& fn, client::Client& cl, const std::string& method,
                          const base::json::Value& params) {
  base::json::Raw raw = TRY(fn(cl, method, params));
  Out out;
  TRY(base::json::Unmarshal(raw.text, out));
  client::takePaths(out);
  return out;
}

}  // namespace dravo::app

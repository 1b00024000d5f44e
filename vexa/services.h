#pragma once

// Services bound for pages: each method is registered with its name and a callable whose
// parameter and result types are read from its signature and checked against the bridge's
// type rules once, at binding. A page calls "service.method" with vexa.call; each call runs
// on a task of its own and answers through the window's outbox. Channels stream values to
// the page while one call runs.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/json.h"
#include "vexa/bridgetypes.h"
#include "vexa/errors.h"
#include "vexa/window.h"

namespace vexa {

// What a bound method may take first: the call's context, which ends when the page
// navigates, the window closes, or (for calls with channels) the method returns.
struct CallContext {
  std::stop_token Done;
  vexa::Window* Caller = nullptr;  // the host window for a child web view
  vexa::Page* Page = nullptr;
};

// The last parameter of a method that takes any number of values.
template <class T>
struct Variadic {
  std::vector<T> Values;
};

// --- the app side of one channel -----------------------------------------------------------

class channelState : public std::enable_shared_from_this<channelState> {
 public:
  enum reason { appClose, pageClose, contextEnd };
  channelState(std::weak_ptr<Window> w, int64_t id, std::string token, std::shared_ptr<std::stop_source> call);

  base::Status send(std::string value);
  void ack(int64_t n);
  void close(reason r);
  bool isClosed();
  int64_t id() const { return id_; }
  const std::string& token() const { return token_; }
  // Watches the call's context (after filing).
  void watch();

 private:
  std::weak_ptr<Window> w_;
  int64_t id_;
  std::string token_;
  std::shared_ptr<std::stop_source> call_;
  std::string head_, ackHead_;
  std::mutex mu_;
  std::condition_variable cond_;
  bool closed_ = false;
  std::unique_ptr<std::stop_callback<std::function<void()>>> stop_;
  int64_t seq_ = 0, sent_ = 0, taken_ = 0, asked_ = 0;
  std::deque<std::pair<int64_t, int64_t>> asks_;
};

template <class T>
class Channel {
 public:
  using value_type = T;
  base::Status Send(const T& value) {
    if (!c_) return base::Err(ErrChannelClosed());
    auto json = base::json::MarshalStrict(value);
    if (!json) return base::Err(base::Errorf("vexa: cannot encode channel value: %w", json.error()));
    return c_->send(std::move(*json));
  }
  void Close() {
    if (c_) c_->close(channelState::appClose);
  }
  void init(std::shared_ptr<channelState> c) { c_ = std::move(c); }

 private:
  std::shared_ptr<channelState> c_;
};

// Makes the app side of the channel the page numbered id, for one call.
std::shared_ptr<channelState> newChannel(Window& w, const PageContextPtr& page, std::shared_ptr<std::stop_source> call,
                                         int64_t id, const std::string& token);
// The page closed a channel ("chan-close"); an acknowledgement ("chan-ack").
void pageClosedChannel(Window& w, int64_t id, const std::string& token);
std::shared_ptr<channelState> findChannel(Window& w, int64_t id, const std::string& token);
// Whether a type holds a channel anywhere.
bool hasChannel(const typeInfo& t);

// --- methods and services --------------------------------------------------------------------

// One call as a method's invoker sees it.
struct callRun {
  CallContext ctx;
  std::vector<rawValue> args;
  // The app side for a channel argument.
  std::function<std::shared_ptr<channelState>(int64_t id)> channel;
};
// A method's answer: its error, or its value as JSON (none: no value).
struct callOutcome {
  std::optional<base::Error> err;
  std::optional<base::Result<std::string>> value;
};

struct methodSpec {
  std::string name;
  bool ctx = false;
  std::vector<const typeInfo*> params;  // for a channel parameter, the channel reference type
  bool variadic = false;
  std::vector<const typeInfo*> results;
  std::function<callOutcome(callRun&)> invoke;
  const void* pc = nullptr;  // the implementation's identity, for free functions
};

namespace detail {
template <class F>
struct fnTraits : fnTraits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct fnTraits<R (C::*)(A...) const> {
  using ret = R;
  using args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class C, class R, class... A>
struct fnTraits<R (C::*)(A...)> : fnTraits<R (C::*)(A...) const> {};
template <class R, class... A>
struct fnTraits<R (*)(A...)> {
  using ret = R;
  using args = std::tuple<std::remove_cvref_t<A>...>;
};

template <class T>
struct isVariadic : std::false_type {};
template <class T>
struct isVariadic<Variadic<T>> : std::true_type {};
template <class T>
struct isResult : std::false_type {};
template <class T>
struct isResult<base::Result<T>> : std::true_type {};
template <class T>
struct isTuple : std::false_type {};
template <class... T>
struct isTuple<std::tuple<T...>> : std::true_type {};

template <class T>
const typeInfo* paramType() {
  if constexpr (isVariadic<T>::value) {
    return typeOf<typename std::remove_cvref_t<decltype(std::declval<T>().Values)>::value_type>();
  } else {
    return typeOf<T>();
  }
}

template <class R>
std::vector<const typeInfo*> resultTypes() {
  if constexpr (std::is_void_v<R>) {
    return {};
  } else if constexpr (std::same_as<R, base::Status>) {
    return {typeOf<base::Error>()};
  } else if constexpr (isResult<R>::value) {
    return {typeOf<typename R::value_type>(), typeOf<base::Error>()};
  } else if constexpr (isTuple<R>::value) {
    return []<size_t... I>(std::index_sequence<I...>) {
      return std::vector<const typeInfo*>{typeOf<std::tuple_element_t<I, R>>()...};
    }(std::make_index_sequence<std::tuple_size_v<R>>{});
  } else {
    return {typeOf<R>()};
  }
}

template <class V>
callOutcome encodeValue(const V& v) {
  callOutcome o;
  o.value = base::json::MarshalStrict(v);
  return o;
}

// Decodes page argument i (0-based) into the parameter's type.
template <class T>
base::Status decodeParam(callRun& run, size_t i, T& out) {
  if constexpr (isVariadic<T>::value) {
    for (size_t k = i; k < run.args.size(); k++) {
      typename std::remove_cvref_t<decltype(out.Values)>::value_type v{};
      if (auto st = base::json::UnmarshalStrict(run.args[k].text, v); !st) {
        return base::Err(base::Errorf("invalid argument %d: %w", k + 1, st.error()));
      }
      out.Values.push_back(std::move(v));
    }
    return base::Ok();
  } else if constexpr (vexa::detail::isChannelRef<T>::value) {
    int64_t id = 0;
    if (i < run.args.size()) (void)base::json::UnmarshalStrict(run.args[i].text, id);
    if (id < 1) return base::Err(base::Errorf("invalid argument %d: not a Channel", i + 1));
    out = std::make_shared<typename T::element_type>();
    out->init(run.channel(id));
    return base::Ok();
  } else {
    if (i >= run.args.size()) return base::Ok();
    if (auto st = base::json::UnmarshalStrict(run.args[i].text, out); !st) {
      return base::Err(base::Errorf("invalid argument %d: %w", i + 1, st.error()));
    }
    return base::Ok();
  }
}

template <class Args>
struct firstIsContext : std::false_type {};
template <class... A>
struct firstIsContext<std::tuple<CallContext, A...>> : std::true_type {};

template <class F, class Args, size_t... I>
callOutcome invokeWith(F& fn, callRun& run, std::index_sequence<I...>) {
  using R = typename fnTraits<F>::ret;
  Args args{};
  constexpr bool withCtx = firstIsContext<Args>::value;
  base::Status st;
  [[maybe_unused]] auto decode = [&](auto& slot, size_t index) {
    if (!st) return;
    if constexpr (std::same_as<std::remove_cvref_t<decltype(slot)>, CallContext>) {
      slot = run.ctx;
    } else {
      st = decodeParam(run, index - (withCtx ? 1 : 0), slot);
    }
  };
  (decode(std::get<I>(args), I), ...);
  callOutcome o;
  if (!st) {
    o.err = st.error();
    return o;
  }
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, std::move(args));
    return o;
  } else {
    R r = std::apply(fn, std::move(args));
    if constexpr (std::same_as<R, base::Status>) {
      if (!r) o.err = r.error();
      return o;
    } else if constexpr (isResult<R>::value) {
      if (!r) {
        o.err = r.error();
        return o;
      }
      return encodeValue(*r);
    } else if constexpr (isTuple<R>::value) {
      // A value and an error: the error is the outcome.
      if constexpr (std::tuple_size_v<R> == 2 && std::same_as<std::tuple_element_t<1, R>, base::Error>) {
        o.err = std::get<1>(r);
        return o;
      } else {
        return encodeValue(std::get<0>(r));
      }
    } else if constexpr (std::same_as<R, base::Error>) {
      o.err = r;
      return o;
    } else {
      return encodeValue(r);
    }
  }
}
}  // namespace detail

// The methods of one bound object, named by their registration.
class Service {
 public:
  explicit Service(std::string typeName = "") : typeName_(std::move(typeName)) {}

  template <class F>
  Service& Method(std::string name, F fn) {
    using traits = detail::fnTraits<F>;
    using Args = typename traits::args;
    methodSpec m;
    m.name = std::move(name);
    constexpr size_t n = std::tuple_size_v<Args>;
    std::apply(
        [&](auto... a) {
          size_t i = 0;
          [[maybe_unused]] auto add = [&](auto v) {
            using P = decltype(v);
            if (i == 0 && std::same_as<P, CallContext>) {
              m.ctx = true;
            } else {
              m.params.push_back(detail::paramType<P>());
              if (detail::isVariadic<P>::value) m.variadic = i + 1 == n;
            }
            i++;
          };
          (add(a), ...);
        },
        Args{});
    m.results = detail::resultTypes<typename traits::ret>();
    m.invoke = [fn](callRun& run) mutable {
      return detail::invokeWith<F, Args>(fn, run, std::make_index_sequence<n>{});
    };
    if constexpr (std::is_pointer_v<F>) m.pc = reinterpret_cast<const void*>(fn);
    methods_.push_back(std::move(m));
    return *this;
  }

  const std::string& typeName() const { return typeName_; }
  const std::vector<methodSpec>& methods() const { return methods_; }

 private:
  std::string typeName_;
  std::vector<methodSpec> methods_;
};

struct boundMethod {
  std::string service, name;
  bool ctx = false;
  std::vector<const typeInfo*> params;
  bool variadic = false;
  std::vector<bool> chans;
  bool streams = false;
  const typeInfo* result = nullptr;
  bool hasErr = false;
  std::function<callOutcome(callRun&)> fn;
  const void* pc = nullptr;
};

// Binds the methods of svc as a service (internal names are exempt from the identifier rule).
base::Status bind(const std::string& name, const Service* svc, bool internal);
// One method of bindFuncs: a name and a free function.
template <class F>
struct Func {
  std::string Name;
  F* Fn;
};
// Spelled out: not every compiler the tree builds with deduces an aggregate's arguments.
template <class F>
Func(std::string, F*) -> Func<F>;
// Binds free functions as one internal service, each under its name.
template <class... F>
base::Status bindFuncs(const std::string& name, const Func<F>&... funcs) {
  Service s(name);
  (s.Method(funcs.Name, funcs.Fn), ...);
  return vexa::bind(name, &s, true);
}
base::Result<boundMethod> newMethod(const std::string& service, const methodSpec& spec);
base::Status validateType(const typeInfo& t);
std::shared_ptr<const boundMethod> lookupMethod(const std::string& name);

// Runs one call of a bound method for a page.
callOutcome callMethod(const boundMethod& m, Window& w, const PageContextPtr& page, const std::string& token,
                       std::vector<rawValue> args);
// The whole handling of one call message (after the secret).
void handleCall(Window& w, const PageContextPtr& page, std::string_view raw, bool trusted);
pageMessage encodeReply(int64_t id, const std::string& token, const callOutcome& o);

// How many call tasks of one window may run at once; later calls wait for a slot.
inline constexpr int kMaxCallTasks = 256;
// Starts a call message's handling on a task of its own (waiting for a slot).
void startCall(Window& w, std::string raw);

// Binds the framework's window service, "vexa:window" (once).
void bindWindowService();

}  // namespace vexa

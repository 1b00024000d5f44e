#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/expected.h"

namespace base {

class Error;

// The body of an error. Typed errors (a daemon's error reply, a protocol mismatch...) derive
// from it and are found again with Error::As.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
  // The whole text of the error, causes included where the detail chooses to show them.
  virtual std::string Message() const = 0;
  // A stable code such as "invalid_params"; empty when the error has none.
  virtual std::string_view Code() const { return {}; }
  // The wrapped cause, or nullptr.
  virtual const Error* Cause() const { return nullptr; }
};

// An error value: a message, an optional stable code and an optional wrapped cause.
// Copies share one body, so a sentinel error can be recognised by identity with Is.
class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, std::string code);
  Error(std::string message, std::string code, Error cause);
  explicit Error(std::shared_ptr<const ErrorDetail> detail);

  // Makes an error whose body is the typed detail T.
  template <class T, class... Args>
  static Error Make(Args&&... args) {
    return Error(std::make_shared<const T>(std::forward<Args>(args)...));
  }

  std::string Message() const { return detail_->Message(); }
  // The error's own code (not its causes').
  std::string_view Code() const { return detail_->Code(); }
  // The wrapped cause, or nullptr.
  const Error* Cause() const { return detail_->Cause(); }
  const ErrorDetail& Detail() const { return *detail_; }

  // True when target's body appears anywhere in this error's chain (this error included), or
  // when target carries a code and some error of the chain has the same code.
  bool Is(const Error& target) const;
  // True when some error of the chain has this code.
  bool HasCode(std::string_view code) const;
  // The first code found along the chain; empty when none has one.
  std::string_view FirstCode() const;

  // The first detail of type T along the chain, or nullptr.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e != nullptr; e = e->Cause()) {
      if (auto* t = dynamic_cast<const T*>(e->detail_.get())) return t;
    }
    return nullptr;
  }

  bool SameAs(const Error& other) const { return detail_ == other.detail_; }

 private:
  std::shared_ptr<const ErrorDetail> detail_;
};

template <class T>
using Result = expected<T, Error>;
using Status = expected<void, Error>;

// Shorthand for returning an error from a function that returns a Result.
inline unexpected<Error> Err(Error e) { return unexpected<Error>(std::move(e)); }
inline unexpected<Error> Err(std::string message) { return unexpected<Error>(Error(std::move(message))); }

// Success value for Status.
inline Status Ok() { return {}; }

// The error of a Status, or nullopt on success; handy where a failure is only reported.
inline std::optional<Error> ErrorOf(const Status& s) {
  if (s) return std::nullopt;
  return s.error();
}

}  // namespace base

// Evaluates a Result; on failure returns its error from the enclosing function, otherwise
// yields its value. Works for Result<void> too.
#define TRY(expr)                                                     \
  ({                                                                  \
    auto&& try_result_ = (expr);                                      \
    if (!try_result_) {                                               \
      return ::base::unexpected<::base::Error>(                       \
          ::std::move(try_result_).error());                          \
    }                                                                 \
    ::std::move(try_result_).value();                                 \
  })

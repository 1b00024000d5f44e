/*
 * Carries the outcome of a call as either a value or an error, with the error marked by the
 * wrapper unexpected so the two cannot be confused. The <version> header must precede the feature
 * test, since it defines the macro tested. In the fallback, callers test the state first and then
 * read the matching side, or chain steps with and_then and transform, which pass an error along
 * without calling the function.
 */
#pragma once

// std::expected where the standard library has it; otherwise (clang 14 with libstdc++ 12) a
// small equivalent with the same spelling for the parts this tree uses. Code names them
// through base:: (base::expected, base::unexpected, or better base::Result and base::Err).

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace base {
using std::expected;
using std::unexpected;
}  // namespace base

#else
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Marks its content as an error, so that even an expected<std::string, std::string> knows which
// side a returned string belongs to.
template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(const E& e) : e_(e) {}
  constexpr explicit unexpected(E&& e) : e_(std::move(e)) {}
  constexpr const E& error() const& { return e_; }
  constexpr E& error() & { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  E e_;
};

template <class E>
unexpected(E) -> unexpected<E>;

namespace expected_detail {
// Ends the process instead of throwing, so a caller cannot catch a value() call made on an error.
[[noreturn]] inline void badAccess() {
  std::fputs("expected: value() called on an error\n", stderr);
  std::abort();
}
template <class T>
struct isUnexpected : std::false_type {};
template <class E>
struct isUnexpected<unexpected<E>> : std::true_type {};
}  // namespace expected_detail

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  constexpr expected()
    requires std::is_default_constructible_v<T>
      : v_(std::in_place_index<0>) {}
  // Lets a function returning expected<int, E> simply return an int. The constraints keep this
  // greedy template from taking arguments meant for the copy and move constructors, the unexpected
  // overloads or the in_place form.
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             !expected_detail::isUnexpected<std::remove_cvref_t<U>>::value &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
             std::is_constructible_v<T, U>)
  constexpr expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}
  template <class... A>
  constexpr explicit expected(std::in_place_t, A&&... a) : v_(std::in_place_index<0>, std::forward<A>(a)...) {}
  // Converts both sides, for instance an expected<int, G> to an expected<long, E>. The same type
  // is excluded so that plain copies go to the copy constructor.
  template <class U, class G>
    requires(!std::is_same_v<expected<U, G>, expected> && std::is_constructible_v<T, const U&>)
  constexpr expected(const expected<U, G>& o)
      : v_(o.has_value() ? Storage(std::in_place_index<0>, *o) : Storage(std::in_place_index<1>, o.error())) {}

  constexpr bool has_value() const { return v_.index() == 0; }
  // Tests for success, not for the value: an expected<bool, E> holding false still converts to
  // true.
  constexpr explicit operator bool() const { return has_value(); }

  constexpr T& value() & {
    if (!has_value()) expected_detail::badAccess();
    return std::get<0>(v_);
  }
  constexpr const T& value() const& {
    if (!has_value()) expected_detail::badAccess();
    return std::get<0>(v_);
  }
  // Returns a reference into this object, not a new T, so the result must be used or moved from
  // before a temporary expected is destroyed.
  constexpr T&& value() && {
    if (!has_value()) expected_detail::badAccess();
    return std::move(std::get<0>(v_));
  }
  // The dereference operators skip badAccess; on an error std::get throws std::bad_variant_access
  // instead.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::move(std::get<0>(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }

  // Valid only in the error state; on a value std::get throws std::bad_variant_access.
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::move(std::get<1>(v_)); }

  template <class U>
  constexpr T value_or(U&& d) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(d));
  }
  template <class U>
  constexpr T value_or(U&& d) && {
    // The fallback argument is evaluated by the caller even when a value is present; only its
    // conversion to T is skipped.
    return has_value() ? std::move(std::get<0>(v_)) : static_cast<T>(std::forward<U>(d));
  }

  template <class... A>
  constexpr T& emplace(A&&... a) {
    // Replaces whichever side is held, so an error becomes a success.
    return v_.template emplace<0>(std::forward<A>(a)...);
  }

  // f must itself return an expected whose error side accepts E. On an error f is not called, and
  // the error is rewrapped in f's result type R, so both returns agree on one type.
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    if (has_value()) return std::invoke(std::forward<F>(f), std::get<0>(v_));
    return R(unexpected<E>(std::get<1>(v_)));
  }
  // Moves the value into f or the error into the result, leaving this object with moved-from
  // content.
  template <class F>
  constexpr auto and_then(F&& f) && {
    using R = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
    if (has_value()) return std::invoke(std::forward<F>(f), std::move(std::get<0>(v_)));
    return R(unexpected<E>(std::move(std::get<1>(v_))));
  }
  // Unlike and_then, wraps what f returns: a value 3 with a doubling f gives expected<int, E>
  // holding 6. A void f needs its own branch, as there is no result to store.
  template <class F>
  constexpr auto transform(F&& f) const& {
    using U = std::remove_cv_t<std::invoke_result_t<F, const T&>>;
    if constexpr (std::is_void_v<U>) {
      if (has_value()) {
        std::invoke(std::forward<F>(f), std::get<0>(v_));
        return expected<void, E>();
      }
      return expected<void, E>(unexpected<E>(std::get<1>(v_)));
    } else {
      if (has_value()) return expected<U, E>(std::invoke(std::forward<F>(f), std::get<0>(v_)));
      return expected<U, E>(unexpected<E>(std::get<1>(v_)));
    }
  }
  // The mirror of transform: a value is copied through untouched, and f sees only an error, whose
  // type may change from E to G.
  template <class F>
  constexpr auto transform_error(F&& f) const& {
    using G = std::remove_cv_t<std::invoke_result_t<F, const E&>>;
    if (has_value()) return expected<T, G>(std::get<0>(v_));
    return expected<T, G>(unexpected<G>(std::invoke(std::forward<F>(f), std::get<1>(v_))));
  }

  template <class U, class G>
  friend constexpr bool operator==(const expected& a, const expected<U, G>& b) {
    // Differing states settle the answer here, so the next line reads the same side of both
    // operands.
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() ? *a == *b : a.error() == b.error();
  }
  // An error equals no plain value. The constraint leaves comparisons with unexpected to the
  // overload below.
  template <class U>
    requires(!expected_detail::isUnexpected<U>::value)
  friend constexpr bool operator==(const expected& a, const U& v) {
    return a.has_value() && *a == v;
  }
  template <class G>
  friend constexpr bool operator==(const expected& a, const unexpected<G>& u) {
    return !a.has_value() && a.error() == u.error();
  }

 private:
  using Storage = std::variant<T, E>;
  // Index 0 is the value and 1 the error. Access goes by index, not by type, because T and E may
  // be the same type.
  Storage v_;
};

// A variant cannot hold void, so success is stored as the absence of an error. A
// default-constructed object is therefore a success, which is what Ok() returns.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(std::in_place, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::in_place, std::move(u).error()) {}
  constexpr explicit expected(std::in_place_t) {}

  constexpr bool has_value() const { return !e_.has_value(); }
  constexpr explicit operator bool() const { return has_value(); }
  // Has nothing to return and only checks the state; it lets TRY end in value() for a Status too.
  constexpr void value() const {
    if (!has_value()) expected_detail::badAccess();
  }
  constexpr void operator*() const {}
  // Call only after has_value() returned false: dereferencing an empty optional is undefined, with
  // no check here.
  constexpr E& error() & { return *e_; }
  constexpr const E& error() const& { return *e_; }
  constexpr E&& error() && { return std::move(*e_); }
  // Drops any stored error, which turns the object into a success.
  constexpr void emplace() { e_.reset(); }

  // f takes no arguments, since success carries no value; on an error it is skipped and the error
  // copied into R.
  template <class F>
  constexpr auto and_then(F&& f) const {
    using R = std::remove_cvref_t<std::invoke_result_t<F>>;
    if (has_value()) return std::invoke(std::forward<F>(f));
    return R(unexpected<E>(*e_));
  }
  template <class F>
  constexpr auto transform(F&& f) const {
    using U = std::remove_cv_t<std::invoke_result_t<F>>;
    if constexpr (std::is_void_v<U>) {
      if (has_value()) {
        std::invoke(std::forward<F>(f));
        return expected<void, E>();
      }
      return expected<void, E>(unexpected<E>(*e_));
    } else {
      if (has_value()) return expected<U, E>(std::invoke(std::forward<F>(f)));
      return expected<U, E>(unexpected<E>(*e_));
    }
  }
  // Calls f only on an error; success stays success under the new error type G.
  template <class F>
  constexpr auto transform_error(F&& f) const {
    using G = std::remove_cv_t<std::invoke_result_t<F, const E&>>;
    if (has_value()) return expected<void, G>();
    return expected<void, G>(unexpected<G>(std::invoke(std::forward<F>(f), *e_)));
  }

 private:
  // Empty means success, the reverse of the usual reading of an optional.
  std::optional<E> e_;
};

}  // namespace base

#endif

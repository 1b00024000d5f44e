#pragma once

// Run-once guards and values computed on first use. Concurrent first uses compute once and
// all see the same result. Lazy values may be namespace-scope globals: they are constant-
// initialised, so using one from another file's start-up code is safe.

#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace base {

// Runs a function the first time Do is called, once for the life of the Once. A function
// that throws leaves it not done. Unlike std::call_once it makes no system call when no other
// thread waits: many short-lived objects carry one.
class Once {
 public:
  constexpr Once() noexcept = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  template <class F>
  void Do(F&& f) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<F>(f)();
    done_.store(true, std::memory_order_release);
  }

 private:
  std::atomic<bool> done_{false};
  std::mutex mu_;
};

// A value made by `make` on first use. F is any callable returning T; the default takes
// plain functions and captureless lambdas. T need not be copyable or movable.
template <class T, class F = T (*)()>
class Lazy {
 public:
  constexpr explicit Lazy(F make) noexcept(std::is_nothrow_move_constructible_v<F>)
      : make_(std::move(make)), none_() {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;
  ~Lazy() {
    if (made_) value_.~T();
  }

  const T& Get() const {
    std::call_once(once_, [this] {
      // Built in place from the prvalue, with no copy or move.
      ::new (static_cast<void*>(&value_)) T(make_());
      made_ = true;
    });
    return value_;
  }
  const T& operator*() const { return Get(); }
  const T* operator->() const { return &Get(); }

 private:
  mutable std::once_flag once_;
  F make_;
  mutable bool made_ = false;
  struct None {};
  // Starts with `none_` active so a global Lazy is a constant; Get begins value_'s life.
  union {
    None none_;
    mutable T value_;
  };
};

template <class F>
Lazy(F) -> Lazy<std::remove_cvref_t<std::invoke_result_t<F&>>, F>;

// A truth value made on first use, such as a switch read from the environment.
template <class F = bool (*)()>
class LazyBool {
 public:
  constexpr explicit LazyBool(F make) noexcept(std::is_nothrow_move_constructible_v<F>)
      : value_(std::move(make)) {}

  bool Get() const { return value_.Get(); }
  explicit operator bool() const { return Get(); }

 private:
  Lazy<bool, F> value_;
};

template <class F>
LazyBool(F) -> LazyBool<F>;

}  // namespace base

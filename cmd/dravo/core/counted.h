#pragma once

// A list that counts the times it was opened for writing: every non-const access (an element,
// an iterator, an assignment, any change) adds one, whether or not it then writes. A reader
// that kept the count since it last looked knows, in one compare, that nothing in the list
// changed; so any path that may write counts, the state's own and the tests' alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace dravo::app {

template <class T>
class countedList {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  using size_type = size_t;

  countedList() = default;
  countedList(std::vector<T> v) : v_(std::move(v)) {}  // NOLINT: a list converts like the vector
  countedList(std::initializer_list<T> l) : v_(l) {}
  countedList(const countedList& o) : v_(o.v_) {}
  countedList(countedList&& o) noexcept : v_(std::move(o.v_)) { o.n_++; }
  countedList& operator=(const countedList& o) {
    v_ = o.v_;
    n_++;
    return *this;
  }
  countedList& operator=(countedList&& o) noexcept {
    v_ = std::move(o.v_);
    n_++, o.n_++;
    return *this;
  }
  countedList& operator=(std::vector<T> v) {
    v_ = std::move(v);
    n_++;
    return *this;
  }
  countedList& operator=(std::initializer_list<T> l) {
    v_ = l;
    n_++;
    return *this;
  }

  // The count of openings for writing.
  uint64_t changes() const { return n_; }

  // Reading.
  operator const std::vector<T>&() const { return v_; }  // NOLINT: read as the vector it is
  const std::vector<T>& all() const { return v_; }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  const_iterator cbegin() const { return v_.begin(); }
  const_iterator cend() const { return v_.end(); }
  const T& operator[](size_t i) const { return v_[i]; }
  const T& front() const { return v_.front(); }
  const T& back() const { return v_.back(); }
  bool operator==(const countedList& o) const { return v_ == o.v_; }
  bool operator==(const std::vector<T>& o) const { return v_ == o; }

  // Writing: each counts.
  std::vector<T>& edit() {
    n_++;
    return v_;
  }
  iterator begin() { return edit().begin(); }
  iterator end() { return edit().end(); }
  T& operator[](size_t i) { return edit()[i]; }
  T& front() { return edit().front(); }
  T& back() { return edit().back(); }
  void push_back(const T& x) { edit().push_back(x); }
  void push_back(T&& x) { edit().push_back(std::move(x)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    return edit().emplace_back(std::forward<A>(a)...);
  }
  iterator erase(const_iterator at) { return edit().erase(at); }
  iterator erase(const_iterator from, const_iterator to) { return edit().erase(from, to); }
  template <class... A>
  iterator insert(const_iterator at, A&&... a) {
    return edit().insert(at, std::forward<A>(a)...);
  }
  void clear() { edit().clear(); }
  void resize(size_t n) { edit().resize(n); }
  void reserve(size_t n) { edit().reserve(n); }
  void pop_back() { edit().pop_back(); }

 private:
  std::vector<T> v_;
  uint64_t n_ = 0;
};

// The map counted the same way: finding and walking leave the count, and every entry asked for
// by key, assignment or clear moves it, for readers that keep what they looked up.
template <class K, class V, class Cmp = std::less<>>
class countedMap {
 public:
  using map_type = std::map<K, V, Cmp>;
  using value_type = typename map_type::value_type;
  using const_iterator = typename map_type::const_iterator;

  countedMap() = default;
  countedMap(std::initializer_list<value_type> l) : m_(l) {}
  countedMap(const countedMap& o) : m_(o.m_) {}
  countedMap(countedMap&& o) noexcept : m_(std::move(o.m_)) { o.n_++; }
  countedMap& operator=(const countedMap& o) {
    m_ = o.m_;
    n_++;
    return *this;
  }
  countedMap& operator=(countedMap&& o) noexcept {
    m_ = std::move(o.m_);
    n_++, o.n_++;
    return *this;
  }
  countedMap& operator=(std::initializer_list<value_type> l) {
    m_ = l;
    n_++;
    return *this;
  }

  uint64_t changes() const { return n_; }

  // Reading.
  const map_type& all() const { return m_; }
  size_t size() const { return m_.size(); }
  bool empty() const { return m_.empty(); }
  const_iterator begin() const { return m_.begin(); }
  const_iterator end() const { return m_.end(); }
  template <class Q>
  const_iterator find(const Q& k) const {
    return m_.find(k);
  }
  template <class Q>
  bool contains(const Q& k) const {
    return m_.contains(k);
  }

  // Writing: each counts.
  map_type& edit() {
    n_++;
    return m_;
  }
  V& operator[](const K& k) { return edit()[k]; }
  V& operator[](K&& k) { return edit()[std::move(k)]; }
  void clear() { edit().clear(); }

 private:
  map_type m_;
  uint64_t n_ = 0;
};

}  // namespace dravo::app

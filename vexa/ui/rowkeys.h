#pragma once

// Row keys and selection sets. A row key is any value, compared by its type and its value, so
// a list keyed by item ids keeps its selection, its place and its rows' states when items move.
// A Selection is the set of selected keys an application binds to a list; lists see it
// through Selector without knowing the key type.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/key.h"

namespace vexa::ui {

// The name of a key type in messages: "int", "string", "int64", "uint32", ... or the C++ name.
template <class T>
std::string rowTypeName() {
  if constexpr (std::same_as<T, int>) return "int";
  else if constexpr (std::same_as<T, std::string>) return "string";
  else if constexpr (std::same_as<T, bool>) return "bool";
  else if constexpr (std::same_as<T, double>) return "float64";
  else if constexpr (std::same_as<T, float>) return "float32";
  else if constexpr (std::same_as<T, char>) return "char";
  else if constexpr (std::signed_integral<T>) return "int" + std::to_string(sizeof(T) * 8);
  else if constexpr (std::unsigned_integral<T>) return "uint" + std::to_string(sizeof(T) * 8);
  else return typeName(typeid(T));
}

// The identity of a list row: a value of any copyable type that compares with ==. Integers and
// texts are held inline; other values are shared. The empty key equals only itself.
class RowKey {
 public:
  RowKey() = default;
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, RowKey> && !std::convertible_to<const T&, std::string_view>)
  RowKey(const T& v) {
    using V = std::remove_cvref_t<T>;
    ops_ = &opsOf<V>;
    if constexpr (std::integral<V>) new (raw_) V(v);
    else p_ = std::make_shared<const V>(v);
  }
  // Texts of every spelling are strings.
  RowKey(std::string_view s) : ops_(&opsOf<std::string>), s_(s) {}
  RowKey(const std::string& s) : ops_(&opsOf<std::string>), s_(s) {}
  RowKey(const char* s) : ops_(&opsOf<std::string>), s_(s ? s : "") {}

  bool empty() const { return ops_ == nullptr; }
  bool operator==(const RowKey& o) const {
    if (ops_ == nullptr || o.ops_ == nullptr) return ops_ == o.ops_;
    if (ops_ != o.ops_ && ops_->type() != o.ops_->type()) return false;
    return ops_->eq(*this, o);
  }
  // The key's type, and its name in messages.
  const std::type_info& type() const { return ops_ ? ops_->type() : typeid(void); }
  std::string typeName() const { return ops_ ? ops_->name() : "nil"; }
  // The key as an element key (texts view this key's storage).
  ElementKey element() const { return ops_ ? ops_->elem(*this) : ElementKey(); }

  // The value when the key holds a T, else null.
  template <class T>
  const T* get() const {
    if (!ops_ || (ops_ != &opsOf<T> && ops_->type() != typeid(T))) return nullptr;
    if constexpr (std::same_as<T, std::string>) return &s_;
    else if constexpr (std::integral<T>) return std::launder(reinterpret_cast<const T*>(raw_));
    else {
      return static_cast<const T*>(p_.get());
    }
  }

 private:
  struct ops {
    const std::type_info& (*type)();
    bool (*eq)(const RowKey&, const RowKey&);
    ElementKey (*elem)(const RowKey&);
    std::string (*name)();
  };

  template <class V>
  static const std::type_info& typeOf() {
    return typeid(V);
  }
  template <class V>
  static bool equal(const RowKey& a, const RowKey& b) {
    if constexpr (std::same_as<V, std::string>) return a.s_ == b.s_;
    else if constexpr (std::integral<V>) return *a.get<V>() == *b.get<V>();
    else return *static_cast<const V*>(a.p_.get()) == *static_cast<const V*>(b.p_.get());
  }
  template <class V>
  static ElementKey elementOf(const RowKey& k) {
    if constexpr (std::same_as<V, std::string>) return ElementKey(std::string_view(k.s_));
    else if constexpr (std::integral<V>) return ElementKey(*k.get<V>());
    else return ElementKey(*static_cast<const V*>(k.p_.get()));
  }
  template <class V>
  static constexpr ops opsOf{&typeOf<V>, &equal<V>, &elementOf<V>, &rowTypeName<V>};

  const ops* ops_ = nullptr;
  alignas(8) unsigned char raw_[8] = {};  // an integer
  std::string s_;                         // a text
  std::shared_ptr<const void> p_;         // any other value
};

// A multiple selection as lists see it: membership of row keys.
class Selector {
 public:
  virtual ~Selector() = default;
  virtual bool has(const RowKey& key) const = 0;
  // Adds or removes the key; true when membership changed.
  virtual bool set(const RowKey& key, bool on) = 0;
  // Empties the set; true when it held a key.
  virtual bool clear() = 0;
  virtual int size() const = 0;
};

// The set of selected keys of type T. The zero value is an empty, usable selection.
template <class T>
class Selection final : public Selector {
 public:
  void Add(const T& k) {
    if (!keys_) keys_.emplace();
    keys_->insert(k);
  }
  void Remove(const T& k) {
    if (keys_) keys_->erase(k);
  }
  bool Has(const T& k) const { return keys_ && keys_->contains(k); }
  int Len() const { return keys_ ? static_cast<int>(keys_->size()) : 0; }
  void Clear() {
    if (keys_) keys_->clear();
  }
  // Every key once, in no particular order, until yield answers false.
  void All(const std::function<bool(const T&)>& yield) const {
    if (!keys_) return;
    for (const T& k : *keys_) {
      if (!yield(k)) return;
    }
  }

  // A row key as T; a key of another type is a programming error.
  const T& key(const RowKey& k) const {
    const T* v = k.get<T>();
    if (!v) fail("ui: a row's key is a " + k.typeName() + ", not the " + rowTypeName<T>() + " of its Selection");
    return *v;
  }

  bool has(const RowKey& k) const override { return Has(key(k)); }
  bool set(const RowKey& k, bool on) override {
    const T& v = key(k);
    if (Has(v) == on) return false;
    if (on) Add(v);
    else keys_->erase(v);
    return true;
  }
  bool clear() override {
    bool had = Len() > 0;
    Clear();
    return had;
  }
  int size() const override { return Len(); }

 private:
  std::optional<std::unordered_set<T>> keys_;
};

}  // namespace vexa::ui

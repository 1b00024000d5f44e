#pragma once

// Element keys. A key gives an element an identity of its own under its parent, so it keeps
// its state when siblings come and go. Integers of the three kinds (machine word, 64-bit,
// unsigned 64-bit) and texts are hashed directly; any other value through its type and its
// hash, or, when it cannot be hashed or does not equal itself, through its printed form.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vexa::ui {

inline constexpr uint64_t goldenGamma = 0x9e3779b97f4a7c15ULL;

// The per-process random seed of key hashes (never 0).
uint64_t keySeed();
// The seeded hash of bytes.
uint64_t seededHash(std::string_view bytes);
// The final mix of keyed and positional ids; inline, as every element's id goes through it.
inline uint64_t splitMix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}
// A readable name of a C++ type, for printed keys.
std::string typeName(const std::type_info& t);

template <class T>
concept otherKey = !std::convertible_to<T, std::string_view> &&
                   (!std::integral<T> || std::same_as<T, bool> || std::same_as<T, char> ||
                    (std::unsigned_integral<T> && sizeof(T) < 8));

// A key as passed to Key(): it views the caller's text, so passing one costs nothing; an
// element keeps its own copy (storedKey).
class ElementKey {
 public:
  enum Kind : uint8_t { kNone, kWord, kInt64, kUint64, kText, kOther };

  ElementKey() = default;
  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  ElementKey(T k) : kind_(sizeof(T) < 8 ? kWord : kInt64), i_(static_cast<int64_t>(k)) {}
  template <std::unsigned_integral T>
    requires(sizeof(T) == 8)
  ElementKey(T k) : kind_(kUint64), i_(static_cast<int64_t>(k)) {}
  ElementKey(std::string_view s) : kind_(kText), text_(s) {}
  ElementKey(const char* s) : kind_(kText), text_(s ? s : "") {}
  ElementKey(const std::string& s) : kind_(kText), text_(s) {}
  // Any other value: floating-point numbers, small unsigned integers, bools, characters,
  // application types.
  template <class T>
    requires(otherKey<T>)
  ElementKey(const T& v) : kind_(kOther) {
    makeOther(v);
  }

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == kNone; }
  int64_t integer() const { return i_; }
  std::string_view text() const { return text_; }

  // The key's hash before it is combined with the parent id.
  uint64_t hash() const { return hashOf(kind_, i_, text_, otherHash_); }
  // The key in literal form: texts quoted, numbers as digits.
  std::string literal() const;

 private:
  friend class storedKey;

  template <class T>
  void makeOther(const T& v);
  static uint64_t hashOf(Kind kind, int64_t i, std::string_view text, uint64_t otherHash);

  Kind kind_ = kNone;
  int64_t i_ = 0;
  std::string_view text_;
  uint64_t otherHash_ = 0;
  std::shared_ptr<const std::string> otherText_;  // printed form of an other value
};

// A key kept by an element or by the build context; reuses its text storage from pass to pass.
class storedKey {
 public:
  void assign(const ElementKey& k);
  void clear() {
    kind_ = ElementKey::kNone;
    i_ = 0;
    text_.clear();
    otherHash_ = 0;
    if (otherText_) otherText_.reset();
  }
  bool empty() const { return kind_ == ElementKey::kNone; }
  ElementKey view() const;
  // The same as view().hash(), without making the view.
  uint64_t hash() const { return ElementKey::hashOf(kind_, i_, text_, otherHash_); }
  // Becomes o's key, o keeping its own: a short text copied into storage this key already
  // holds costs less than trading the strings.
  void take(const storedKey& o) {
    kind_ = o.kind_;
    i_ = o.i_;
    otherHash_ = o.otherHash_;
    if (!o.text_.empty() || !text_.empty()) text_ = o.text_;
    if (o.otherText_ || otherText_) otherText_ = o.otherText_;
  }

 private:
  ElementKey::Kind kind_ = ElementKey::kNone;
  int64_t i_ = 0;
  std::string text_;
  uint64_t otherHash_ = 0;
  std::shared_ptr<const std::string> otherText_;
};

// The hash of any other key value: its own hash and its type's when it equals itself and can
// be hashed, else the seeded hash of "type:value".
uint64_t keyHash(std::string_view type, uint64_t valueHash);

namespace keydetail {

template <class T>
concept hashable = requires(const T& v) {
  { std::hash<T>{}(v) } -> std::convertible_to<size_t>;
  { v == v } -> std::convertible_to<bool>;
};

template <class T>
std::string printed(const T& v) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    return fmt::format("{}", v);
  } else if constexpr (std::same_as<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (fmt::is_formattable<T>::value) {
    return fmt::format("{}", v);
  } else {
    return "{...}";
  }
}

template <class T>
std::string printedType() {
  if constexpr (std::same_as<T, double>) return "float64";
  else if constexpr (std::same_as<T, float>) return "float32";
  else if constexpr (std::same_as<T, bool>) return "bool";
  else return typeName(typeid(T));
}

}  // namespace keydetail

template <class T>
void ElementKey::makeOther(const T& v) {
  std::string type = keydetail::printedType<T>();
  std::string value = keydetail::printed(v);
  if constexpr (keydetail::hashable<T>) {
    if (v == v) {
      otherHash_ = keyHash(type, static_cast<uint64_t>(std::hash<T>{}(v)));
      otherText_ = std::make_shared<const std::string>(std::move(value));
      return;
    }
  }
  std::string formed = type + ":" + value;
  otherHash_ = seededHash(formed);
  otherText_ = std::make_shared<const std::string>(std::move(value));
}

}  // namespace vexa::ui

#pragma once

// JSON with the one set of settings every layer shares (verb lines, the handshake, daemon
// records, theme and settings files).
//
// Writing: no white space; record fields in declaration order; table keys sorted by bytes;
// an empty optional or null pointer is null, a plain vector is [] even when empty; byte
// lists are padded standard Base64; "<" ">" "&" U+2028 U+2029 are escaped and invalid UTF-8
// becomes U+FFFD; integers exact; floats in their shortest form that reads back.
// Reading: member names match fields exactly, then without regard to case; unknown members
// are ignored; a repeated member's later value wins; null clears optionals, pointers, lists
// and tables and leaves plain values alone.
//
// Records declare their fields once, at namespace scope after the struct:
//   struct Hello { std::string version; int protocol = 0; std::optional<Caps> caps; };
//   BASE_JSON_FIELDS(Hello, (version, "version"), (protocol, "protocol"),
//                    (caps, "caps", omitempty))
// A field named "-" is neither written nor read. Types with an encoding of their own give
// free functions found by argument-dependent lookup:
//   Value ToJSON(const T&);                     // or Result<Value> ToJSON(const T&)
//   Status FromJSON(const Value&, T&);          // not called for null (left unchanged)
//   Status WriteJSON(Encoder&, const T&);       // writes the text itself (before ToJSON)
//   Status ReadJSON(Decoder&, T&);              // reads the text itself (before FromJSON;
//                                               // not called for null)
// BASE_JSON_ENUM(Type, (kA, "a"), ...) writes both for an enum written as strings.

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/base64.h"
#include "base/error.h"

namespace base::json {

// Containers nested deeper than this are a syntax error, so hostile input cannot exhaust
// the stack.
inline constexpr int kMaxDepth = 10000;

// A malformed text. The message names what was found where ("invalid character 'x' looking
// for beginning of value", "unexpected end of JSON input").
class SyntaxError final : public ErrorDetail {
 public:
  SyntaxError(std::string message, int64_t offset)
      : message_(std::move(message)), offset_(offset) {}
  std::string Message() const override { return message_; }
  // Bytes read when the error was found, the offending byte included.
  int64_t offset() const { return offset_; }

 private:
  std::string message_;
  int64_t offset_;
};

// A well-formed value that does not fit the C++ type it is read into.
class UnmarshalTypeError final : public ErrorDetail {
 public:
  // value: what the text held ("string", "number 1.5"); type: the receiving type ("int");
  // field: the dotted path from the outermost record ("Hello.protocol"), or empty.
  UnmarshalTypeError(std::string value, std::string type, std::string field, int64_t offset)
      : value_(std::move(value)), type_(std::move(type)), field_(std::move(field)),
        offset_(offset) {}
  std::string Message() const override;
  const std::string& value() const { return value_; }
  const std::string& type() const { return type_; }
  const std::string& field() const { return field_; }
  int64_t offset() const { return offset_; }

 private:
  std::string value_;
  std::string type_;
  std::string field_;
  int64_t offset_;
};

// Already-encoded JSON. Written as is after a validity check (compacted, and with the
// writer's HTML escapes inside strings); read as the exact text of the value, so a verb's
// result can be decoded later into the type it turns out to need. Empty text writes null.
struct Raw {
  std::string text;
  bool operator==(const Raw&) const = default;
};

// A byte list held in a string; written as padded standard Base64.
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

namespace detail {
std::string IntText(int64_t n);
std::string UintText(uint64_t n);
// The shortest text that reads back as the same float of `bits` (32 or 64) bits; "NaN",
// "+Inf" and "-Inf" for the values JSON cannot hold.
std::string FloatText(double v, int bits);
}  // namespace detail

// A dynamic JSON value. Numbers keep their exact text, so a 64-bit sequence number survives
// a round trip; object members are kept sorted by name and written in that order.
class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <class T>
    requires(std::integral<T> && !std::same_as<T, bool>)
  Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      data_ = NumberText{detail::IntText(n)};
    } else {
      data_ = NumberText{detail::UintText(n)};
    }
  }
  Value(double d) : data_(NumberText{detail::FloatText(d, 64)}) {}
  Value(float f) : data_(NumberText{detail::FloatText(f, 32)}) {}
  Value(const char* s) : data_(std::string(s)) {}
  // Other pointers would silently become true.
  template <class T>
  Value(const T*) = delete;
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Copying, comparing and destroying work without recursion, so a value nested as deep as
  // the reader allows cannot exhaust the stack.
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  // A number from its literal text ("18446744073709551615", "1.5e-3"); an error when the
  // text is not a JSON number.
  static Result<Value> FromNumberText(std::string_view text);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }
  bool IsBool() const { return kind() == Kind::kBool; }
  bool IsNumber() const { return kind() == Kind::kNumber; }
  bool IsString() const { return kind() == Kind::kString; }
  bool IsArray() const { return kind() == Kind::kArray; }
  bool IsObject() const { return kind() == Kind::kObject; }

  // Checked reads: an error when the value is of another kind, or a number that does not
  // fit (a fraction or exponent for the integers, out of range for any).
  Result<bool> AsBool() const;
  Result<int64_t> AsInt64() const;
  Result<uint64_t> AsUint64() const;
  Result<double> AsDouble() const;
  Result<std::string> AsString() const;

  // Unchecked views; empty when the value is of another kind.
  bool bool_value() const;
  std::string_view number_text() const;
  const std::string& string_value() const;
  const Array& array() const;
  const Object& object() const;
  // nullptr when the value is of another kind.
  Array* mutable_array();
  Object* mutable_object();

  // The member, or nullptr when absent or when this is not an object.
  const Value* Find(std::string_view key) const;
  // The member, or a null value.
  const Value& Get(std::string_view key) const;
  const Value& operator[](std::string_view key) const { return Get(key); }
  // The element, or a null value when out of range or when this is not an array.
  const Value& operator[](size_t index) const;
  // Elements of an array or members of an object; 0 for the other kinds.
  size_t size() const;

  // Builders: a null value becomes an object (Set) or an array (Append) first; on a value of
  // another kind they do nothing. Both return *this for chaining.
  Value& Set(std::string key, Value v);
  Value& Append(Value v);
  // Removes a member; false when there was none.
  bool Erase(std::string_view key);

  // Numbers compare by their text.
  bool operator==(const Value& other) const;

 private:
  struct NumberText {
    std::string text;
    bool operator==(const NumberText&) const = default;
  };
  std::variant<std::monostate, bool, NumberText, std::string, Array, Object> data_;
};

// Appends JSON text for the writing side of the codecs.
class Encoder {
 public:
  // strict: the dialect of MarshalStrict.
  explicit Encoder(std::string& out, bool strict = false) : out_(out), strict_(strict) {}
  bool Strict() const { return strict_; }
  // The first error recorded while writing (invalid UTF-8 in strict mode).
  Status Finish() const;
  void Put(char c) { out_.push_back(c); }
  void Put(std::string_view s) { out_.append(s); }
  void WriteNull() { out_.append("null"); }
  void WriteBool(bool b) { out_.append(b ? "true" : "false"); }
  void WriteInt(int64_t n);
  void WriteUint(uint64_t n);
  // Errors for NaN and the infinities.
  Status WriteFloat(double v, int bits);
  // A number given as its literal text; checked.
  Status WriteNumber(std::string_view text);
  void WriteString(std::string_view s);
  void WriteBytes(std::string_view data);
  Status WriteRaw(std::string_view text);
  Status WriteValue(const Value& v);

 private:
  std::string& out_;
  bool strict_ = false;
  std::optional<Error> error_;
};

// Reads from a text already checked to be well formed. Type mismatches are recorded (the
// first one is kept) and the offending value skipped, so the rest still decodes.
class Decoder {
 public:
  // exact: member names match field names exactly (the strict dialect).
  explicit Decoder(std::string_view text, bool exact = false) : s_(text), exact_(exact) {}
  bool ExactNames() const { return exact_; }

  // The first byte of the next value (white space skipped), or '\0' at the end.
  char Peek();
  // Consumes a null when one comes next.
  bool ReadNull();
  bool ReadBool();
  std::string_view ReadNumber();
  void ReadString(std::string& out);
  void ReadValue(Value& v);
  // Skips the next value and returns its exact text.
  std::string_view Skip();

  // Objects: BeginObject consumes '{'; each NextMember reads one member name and the ':',
  // and returns false (having consumed '}') when there are no more.
  void BeginObject();
  bool NextMember(std::string& key);
  // Arrays likewise: NextElement returns false (having consumed ']') at the end.
  void BeginArray();
  bool NextElement();

  // Records that the next value cannot go into `type`, and skips it.
  void TypeError(std::string_view type);
  // Records that the number just read, `literal`, does not fit `type`.
  void NumberError(std::string_view literal, std::string_view type);
  // Records an error of another kind (bad Base64, a bad table key); the first one is kept.
  void SaveError(Error e);
  // Parses a number literal as a float of `bits` bits; nullopt when out of range.
  static std::optional<double> ParseFloat(std::string_view literal, int bits);

  // Field context for error texts.
  void EnterRecord(std::string_view name) {
    if (path_.empty()) record_ = name;
  }
  void PushField(std::string_view name) { path_.push_back(name); }
  void PopField() { path_.pop_back(); }

  // The first recorded error, once the value has been read.
  Status Finish();

 private:
  void skipSpace();
  std::string fieldPath() const;

  std::string_view s_;
  bool exact_ = false;
  size_t pos_ = 0;
  std::optional<Error> error_;
  std::string_view record_;
  std::vector<std::string_view> path_;
};

namespace detail {

// Checks that text is one well-formed value with nothing after it but white space.
Status Check(std::string_view text);
// The same, and also that every string is valid UTF-8 (escaped surrogates paired) and that no
// object repeats a member name.
Status CheckStrict(std::string_view text);
// Whether text is exactly one JSON number literal.
bool IsNumberLiteral(std::string_view text);

// Case folding for member names: ASCII and Unicode simple case.
std::string FoldName(std::string_view name);

// Field lookup of one record type: exact name first, then the folded name, in declaration
// order. Names "-" never match.
class FieldIndex {
 public:
  explicit FieldIndex(std::vector<std::string_view> names);
  // The field's position, or -1.
  int Find(std::string_view key) const;
  // The field of exactly this name, or -1.
  int FindExact(std::string_view key) const;
  std::string_view name(size_t i) const { return names_[i]; }

 private:
  std::vector<std::string_view> names_;
  std::vector<std::string> folded_;
};

enum : unsigned { kNoOptions = 0, kOmitEmpty = 1 };

template <class C, class M>
struct Field {
  M C::*member;
  std::string_view name;
  unsigned options;
};

template <class C, class M>
constexpr Field<C, M> MakeField(M C::*member, std::string_view name, unsigned options = 0) {
  return {member, name, options};
}

template <class... F>
struct Fields {
  std::string_view record;
  std::tuple<F...> fields;
};

template <class... F>
constexpr Fields<F...> MakeFields(std::string_view record, F... fields) {
  return {record, std::tuple<F...>(fields...)};
}

// Lookup points for the hooks; these declarations only make the names known, the real
// functions are found through the argument's namespace.
void BaseJsonFields() = delete;
void ToJSON() = delete;
void FromJSON() = delete;
void WriteJSON() = delete;
void ReadJSON() = delete;

template <class T>
concept HasFields = requires { BaseJsonFields(static_cast<const T*>(nullptr)); };
template <class T>
concept HasToJSON = requires(const T& v) { ToJSON(v); };
template <class T>
concept HasWriteJSON = requires(Encoder& e, const T& v) {
  { WriteJSON(e, v) } -> std::same_as<Status>;
};
template <class T>
concept HasReadJSON = requires(Decoder& d, T& v) {
  { ReadJSON(d, v) } -> std::same_as<Status>;
};
template <class T>
concept HasFromJSON = requires(const Value& j, T& v) {
  { FromJSON(j, v) } -> std::same_as<Status>;
};

template <class T>
struct IsResultT : std::false_type {};
template <class T>
struct IsResultT<::base::expected<T, Error>> : std::true_type {};

template <class T>
struct IsOptionalT : std::false_type {};
template <class T>
struct IsOptionalT<std::optional<T>> : std::true_type {};

template <class T>
struct IsVectorT : std::false_type {};
template <class T, class A>
struct IsVectorT<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsStdArrayT : std::false_type {};
template <class T, size_t N>
struct IsStdArrayT<std::array<T, N>> : std::true_type {};

template <class T>
struct IsMapT : std::false_type {};
template <class K, class V, class C, class A>
struct IsMapT<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMapT<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
struct IsUniquePtrT : std::false_type {};
template <class T>
struct IsUniquePtrT<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct IsSharedPtrT : std::false_type {};
template <class T>
struct IsSharedPtrT<std::shared_ptr<T>> : std::true_type {};

template <class T>
inline constexpr bool kIsByteVector =
    std::same_as<T, std::vector<uint8_t>> || std::same_as<T, std::vector<std::byte>>;
template <class T>
inline constexpr bool kIsList = IsVectorT<T>::value || IsStdArrayT<T>::value;
template <class T>
inline constexpr bool kIsPointer = IsUniquePtrT<T>::value || IsSharedPtrT<T>::value;
template <class T>
inline constexpr bool kIsCString =
    std::same_as<T, const char*> || std::same_as<T, char*> ||
    (std::is_array_v<T> && std::same_as<std::remove_cv_t<std::remove_extent_t<T>>, char>);
template <class>
inline constexpr bool kAlwaysFalse = false;

template <class T>
constexpr auto FieldsOf() {
  return BaseJsonFields(static_cast<const T*>(nullptr));
}

// The receiving type's name in error texts.
template <class T>
std::string TypeName() {
  if constexpr (std::same_as<T, bool>) {
    return "bool";
  } else if constexpr (std::is_enum_v<T>) {
    return TypeName<std::underlying_type_t<T>>();
  } else if constexpr (std::integral<T>) {
    constexpr std::string_view kSigned[] = {"int8", "int16", "", "int", "", "", "", "int64"};
    constexpr std::string_view kUnsigned[] = {"uint8", "uint16", "", "uint",
                                              "",      "",       "", "uint64"};
    return std::string(std::is_signed_v<T> ? kSigned[sizeof(T) - 1] : kUnsigned[sizeof(T) - 1]);
  } else if constexpr (std::floating_point<T>) {
    return sizeof(T) == 4 ? "float32" : "float64";
  } else if constexpr (std::same_as<T, std::string>) {
    return "string";
  } else if constexpr (std::same_as<T, Bytes> || kIsByteVector<T>) {
    return "[]uint8";
  } else if constexpr (std::same_as<T, Value>) {
    return "json.Value";
  } else if constexpr (std::same_as<T, Raw>) {
    return "json.Raw";
  } else if constexpr (IsOptionalT<T>::value) {
    return TypeName<typename T::value_type>();
  } else if constexpr (kIsPointer<T>) {
    return TypeName<typename T::element_type>();
  } else if constexpr (IsVectorT<T>::value) {
    return "[]" + TypeName<typename T::value_type>();
  } else if constexpr (IsStdArrayT<T>::value) {
    return "[" + IntText(std::tuple_size_v<T>) + "]" + TypeName<typename T::value_type>();
  } else if constexpr (IsMapT<T>::value) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else if constexpr (HasFields<T>) {
    return std::string(FieldsOf<T>().record);
  } else {
    return "value";
  }
}

// Whether omitempty leaves the value out.
template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::same_as<T, bool>) {
    return !v;
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_underlying(v) == 0;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    return v.empty();
  } else if constexpr (std::same_as<T, const char*> || std::same_as<T, char*>) {
    return v == nullptr || *v == '\0';
  } else if constexpr (std::same_as<T, Value>) {
    return v.IsNull();
  } else if constexpr (std::same_as<T, Raw>) {
    return v.text.empty();
  } else if constexpr (std::same_as<T, Bytes>) {
    return v.data.empty();
  } else if constexpr (IsOptionalT<T>::value) {
    // An optional list or table stands for a list that may be absent: empty either way.
    if (!v) return true;
    using E = typename T::value_type;
    if constexpr (kIsList<E> || IsMapT<E>::value || kIsByteVector<E> || std::same_as<E, Bytes>) {
      return IsEmpty(*v);
    } else {
      return false;
    }
  } else if constexpr (kIsPointer<T>) {
    return v == nullptr;
  } else if constexpr (kIsList<T> || IsMapT<T>::value) {
    return v.empty();
  } else {
    return false;
  }
}

template <class T>
Status Write(Encoder& e, const T& v);
template <class T>
Status Read(Decoder& d, T& v);

template <class K>
Result<std::string> KeyText(const K& k) {
  if constexpr (std::same_as<K, std::string>) {
    return k;
  } else if constexpr (std::integral<K> && !std::same_as<K, bool>) {
    if constexpr (std::is_signed_v<K>) {
      return IntText(k);
    } else {
      return UintText(k);
    }
  } else if constexpr (HasToJSON<K>) {
    Value j;
    if constexpr (IsResultT<decltype(ToJSON(k))>::value) {
      j = TRY(ToJSON(k));
    } else {
      j = ToJSON(k);
    }
    if (!j.IsString()) return Err(Error("json: unsupported table key type " + TypeName<K>()));
    return j.string_value();
  } else {
    static_assert(kAlwaysFalse<K>, "JSON table keys are strings, integers or hooked types");
  }
}

// Reads a table key into k; false (with the error recorded) when it does not fit.
template <class K>
bool KeyFrom(Decoder& d, const std::string& key, K& k) {
  if constexpr (std::same_as<K, std::string>) {
    k = key;
    return true;
  } else if constexpr (std::integral<K> && !std::same_as<K, bool>) {
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
    if (ec == std::errc() && end == key.data() + key.size()) return true;
    d.SaveError(Error::Make<UnmarshalTypeError>("number " + key, TypeName<K>(), "", 0));
    return false;
  } else if constexpr (HasFromJSON<K>) {
    Status st = FromJSON(Value(key), k);
    if (!st) d.SaveError(st.error());
    return st.has_value();
  } else {
    static_assert(kAlwaysFalse<K>, "JSON table keys are strings, integers or hooked types");
  }
}

template <class T, class F>
Status WriteField(Encoder& e, const T& v, const F& f, bool& first) {
  if (f.name == "-") return Ok();
  const auto& m = v.*(f.member);
  if ((f.options & kOmitEmpty) != 0 && IsEmpty(m)) return Ok();
  if (!first) e.Put(',');
  first = false;
  e.WriteString(f.name);
  e.Put(':');
  return Write(e, m);
}

template <class T>
Status WriteRecord(Encoder& e, const T& v) {
  static constexpr auto info = FieldsOf<T>();
  e.Put('{');
  bool first = true;
  Status st;
  std::apply(
      [&](const auto&... f) { ((st ? (void)(st = WriteField(e, v, f, first)) : void()), ...); },
      info.fields);
  if (!st) return st;
  e.Put('}');
  return Ok();
}

template <class M>
Status WriteMap(Encoder& e, const M& m) {
  std::vector<std::pair<std::string, const typename M::mapped_type*>> items;
  items.reserve(m.size());
  for (const auto& [k, val] : m) items.emplace_back(TRY(KeyText(k)), &val);
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  e.Put('{');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) e.Put(',');
    e.WriteString(items[i].first);
    e.Put(':');
    TRY(Write(e, *items[i].second));
  }
  e.Put('}');
  return Ok();
}

template <class T>
Status Write(Encoder& e, const T& v) {
  if constexpr (HasWriteJSON<T>) {
    return WriteJSON(e, v);
  } else if constexpr (HasToJSON<T>) {
    if constexpr (IsResultT<decltype(ToJSON(v))>::value) {
      return e.WriteValue(TRY(ToJSON(v)));
    } else {
      return e.WriteValue(Value(ToJSON(v)));
    }
  } else if constexpr (std::same_as<T, bool>) {
    e.WriteBool(v);
  } else if constexpr (std::is_enum_v<T>) {
    return Write(e, std::to_underlying(v));
  } else if constexpr (std::integral<T>) {
    if constexpr (std::is_signed_v<T>) {
      e.WriteInt(v);
    } else {
      e.WriteUint(v);
    }
  } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
    return e.WriteFloat(v, sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    e.WriteString(v);
  } else if constexpr (kIsCString<T>) {
    if constexpr (std::is_array_v<T>) {
      e.WriteString(std::string_view(v));
    } else if (v == nullptr) {
      e.WriteNull();
    } else {
      e.WriteString(v);
    }
  } else if constexpr (std::same_as<T, Value>) {
    return e.WriteValue(v);
  } else if constexpr (std::same_as<T, Raw>) {
    return e.WriteRaw(v.text);
  } else if constexpr (std::same_as<T, Bytes>) {
    e.WriteBytes(v.data);
  } else if constexpr (kIsByteVector<T>) {
    e.WriteBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  } else if constexpr (IsOptionalT<T>::value || kIsPointer<T>) {
    if (!v) {
      using Inner = std::remove_cvref_t<decltype(*v)>;
      if constexpr (kIsList<Inner> && !kIsByteVector<Inner>) {
        if (e.Strict()) {
          e.Put("[]");
          return Ok();
        }
      } else if constexpr (IsMapT<Inner>::value) {
        if (e.Strict()) {
          e.Put("{}");
          return Ok();
        }
      }
      e.WriteNull();
      return Ok();
    }
    return Write(e, *v);
  } else if constexpr (kIsList<T>) {
    e.Put('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) e.Put(',');
      first = false;
      TRY(Write(e, static_cast<const typename T::value_type&>(item)));
    }
    e.Put(']');
  } else if constexpr (IsMapT<T>::value) {
    return WriteMap(e, v);
  } else if constexpr (HasFields<T>) {
    return WriteRecord(e, v);
  } else {
    static_assert(kAlwaysFalse<T>,
                  "no JSON encoding: declare the fields with BASE_JSON_FIELDS or give the type "
                  "ToJSON/FromJSON");
  }
  return Ok();
}

template <class T, class Info, size_t... I>
Status ReadFieldAt([[maybe_unused]] Decoder& d, [[maybe_unused]] T& v,
                   [[maybe_unused]] const Info& info, [[maybe_unused]] size_t index,
                   std::index_sequence<I...>) {
  Status st;
  ((I == index ? (void)(st = Read(d, v.*(std::get<I>(info.fields).member))) : void()), ...);
  return st;
}

template <class T>
Status ReadRecord(Decoder& d, T& v) {
  static constexpr auto info = FieldsOf<T>();
  constexpr size_t kCount = std::tuple_size_v<decltype(info.fields)>;
  static const FieldIndex index(std::apply(
      [](const auto&... f) { return std::vector<std::string_view>{f.name...}; }, info.fields));
  if (d.Peek() != '{') {
    d.TypeError(info.record);
    return Ok();
  }
  d.EnterRecord(info.record);
  d.BeginObject();
  std::string key;
  while (d.NextMember(key)) {
    int i = d.ExactNames() ? index.FindExact(key) : index.Find(key);
    if (i < 0) {
      d.Skip();
      continue;
    }
    d.PushField(index.name(static_cast<size_t>(i)));
    TRY(ReadFieldAt(d, v, info, static_cast<size_t>(i), std::make_index_sequence<kCount>{}));
    d.PopField();
  }
  return Ok();
}

template <class T>
Status Read(Decoder& d, T& v) {
  if constexpr (std::same_as<T, Raw>) {
    v.text = std::string(d.Skip());
    return Ok();
  } else if constexpr (std::same_as<T, Value>) {
    d.ReadValue(v);
    return Ok();
  } else {
    if (d.ReadNull()) {
      if constexpr (IsOptionalT<T>::value || kIsPointer<T>) {
        v.reset();
      } else if constexpr (IsVectorT<T>::value || IsMapT<T>::value) {
        v.clear();
      } else if constexpr (std::same_as<T, Bytes>) {
        v.data.clear();
      }
      return Ok();
    }
    [[maybe_unused]] const char c = d.Peek();
    [[maybe_unused]] const bool is_number = c == '-' || (c >= '0' && c <= '9');
    if constexpr (HasReadJSON<T>) {
      return ReadJSON(d, v);
    } else if constexpr (HasFromJSON<T>) {
      Value j;
      d.ReadValue(j);
      return FromJSON(j, v);
    } else if constexpr (std::same_as<T, bool>) {
      if (c == 't' || c == 'f') {
        v = d.ReadBool();
      } else {
        d.TypeError(TypeName<T>());
      }
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> n = std::to_underlying(v);
      TRY(Read(d, n));
      v = static_cast<T>(n);
    } else if constexpr (std::integral<T>) {
      if (!is_number) {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      std::string_view lit = d.ReadNumber();
      T n{};
      auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), n);
      if (ec == std::errc() && end == lit.data() + lit.size()) {
        v = n;
      } else {
        d.NumberError(lit, TypeName<T>());
      }
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
      if (!is_number) {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      std::string_view lit = d.ReadNumber();
      if (auto f = Decoder::ParseFloat(lit, sizeof(T) == 4 ? 32 : 64)) {
        v = static_cast<T>(*f);
      } else {
        d.NumberError(lit, TypeName<T>());
      }
    } else if constexpr (std::same_as<T, std::string>) {
      if (c == '"') {
        d.ReadString(v);
      } else {
        d.TypeError(TypeName<T>());
      }
    } else if constexpr (std::same_as<T, Bytes> || kIsByteVector<T>) {
      if (c != '"') {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      std::string text;
      d.ReadString(text);
      Result<std::string> data = base64::Decode(text);
      if (!data) {
        d.SaveError(std::move(data).error());
      } else if constexpr (std::same_as<T, Bytes>) {
        v.data = std::move(*data);
      } else {
        using B = typename T::value_type;
        const B* p = reinterpret_cast<const B*>(data->data());
        v.assign(p, p + data->size());
      }
    } else if constexpr (IsOptionalT<T>::value) {
      if (!v) v.emplace();
      return Read(d, *v);
    } else if constexpr (IsUniquePtrT<T>::value) {
      if (!v) v = std::make_unique<typename T::element_type>();
      return Read(d, *v);
    } else if constexpr (IsSharedPtrT<T>::value) {
      // A fresh object: the old one may be shared with readers that do not expect a change.
      auto p = std::make_shared<typename T::element_type>();
      TRY(Read(d, *p));
      v = std::move(p);
    } else if constexpr (IsVectorT<T>::value) {
      if (c != '[') {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      v.clear();
      d.BeginArray();
      while (d.NextElement()) {
        typename T::value_type item{};
        TRY(Read(d, item));
        v.push_back(std::move(item));
      }
    } else if constexpr (IsStdArrayT<T>::value) {
      if (c != '[') {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      d.BeginArray();
      size_t i = 0;
      while (d.NextElement()) {
        if (i < v.size()) {
          v[i] = typename T::value_type{};
          TRY(Read(d, v[i]));
        } else {
          d.Skip();
        }
        ++i;
      }
      for (; i < v.size(); ++i) v[i] = typename T::value_type{};
    } else if constexpr (IsMapT<T>::value) {
      if (c != '{') {
        d.TypeError(TypeName<T>());
        return Ok();
      }
      d.BeginObject();
      std::string key;
      while (d.NextMember(key)) {
        typename T::key_type k{};
        if (!KeyFrom(d, key, k)) {
          d.Skip();
          continue;
        }
        typename T::mapped_type item{};
        TRY(Read(d, item));
        v.insert_or_assign(std::move(k), std::move(item));
      }
    } else if constexpr (HasFields<T>) {
      return ReadRecord(d, v);
    } else {
      static_assert(kAlwaysFalse<T>,
                    "no JSON decoding: declare the fields with BASE_JSON_FIELDS or give the "
                    "type ToJSON/FromJSON");
    }
    return Ok();
  }
}

// BASE_JSON_ENUM support.
template <class E, size_t N>
using EnumNames = std::array<std::pair<E, std::string_view>, N>;

template <class E, size_t N>
Result<Value> EnumToJSON(E v, const EnumNames<E, N>& names, std::string_view type) {
  for (const auto& [e, name] : names) {
    if (e == v) return Value(name);
  }
  return Err(Error("json: invalid " + std::string(type) + " value " +
                   IntText(static_cast<int64_t>(std::to_underlying(v)))));
}

Status EnumError(const Value& j, std::string_view type);

template <class E, size_t N>
Status EnumFromJSON(const Value& j, E& v, const EnumNames<E, N>& names, std::string_view type) {
  if (j.IsString()) {
    for (const auto& [e, name] : names) {
      if (name == j.string_value()) {
        v = e;
        return Ok();
      }
    }
  }
  return EnumError(j, type);
}

}  // namespace detail

// Encodes v as compact JSON.
template <class T>
Result<std::string> Marshal(const T& v) {
  std::string out;
  Encoder e(out);
  TRY(detail::Write(e, v));
  return out;
}

// Decodes text into v. Members absent from the text leave v's fields as they were.
template <class T>
Status Unmarshal(std::string_view text, T& v) {
  TRY(detail::Check(text));
  Decoder d(text);
  TRY(detail::Read(d, v));
  return d.Finish();
}

// The strict dialect, for the page bridge: member names match fields exactly, and a member
// name repeated in one object or a string that is not valid UTF-8 is an error; members that
// match no field are ignored as in Unmarshal.
template <class T>
Status UnmarshalStrict(std::string_view text, T& v) {
  TRY(detail::CheckStrict(text));
  Decoder d(text, true);
  TRY(detail::Read(d, v));
  return d.Finish();
}

// Marshal in the strict dialect: an absent list is written [] and an absent table {}, and a
// string that is not valid UTF-8 is an error.
template <class T>
Result<std::string> MarshalStrict(const T& v) {
  std::string out;
  Encoder e(out, true);
  TRY(detail::Write(e, v));
  TRY(e.Finish());
  return out;
}

// As Unmarshal, for a text already known to be one well-formed value (a member's text cut
// from a document that was checked, such as a verb reply's result): the syntax check is not
// made again. Malformed text here is a programming error.
template <class T>
Status UnmarshalValid(std::string_view text, T& v) {
  Decoder d(text);
  TRY(detail::Read(d, v));
  return d.Finish();
}

// A well-formed text laid out with one element per line: each line after the first begins
// with prefix and one indent per level; empty arrays and objects stay "[]" and "{}".
Result<std::string> Indent(std::string_view text, std::string_view prefix, std::string_view indent);

// Marshal, then Indent.
template <class T>
Result<std::string> MarshalIndent(const T& v, std::string_view prefix, std::string_view indent) {
  std::string text = TRY(Marshal(v));
  return Indent(text, prefix, indent);
}

// Whether text is one well-formed JSON value.
bool Valid(std::string_view text);

// The text of one well-formed string literal (its quotes included) with the escapes decoded
// and every other byte kept, invalid UTF-8 included, where reading replaces it by U+FFFD.
std::string UnquoteKeepingBytes(std::string_view literal);

// text without insignificant white space; an error when it is not well formed.
Result<std::string> Compact(std::string_view text);

// Converts between a C++ value and a dynamic Value.
template <class T>
Result<Value> ToValue(const T& v) {
  std::string text = TRY(Marshal(v));
  Value out;
  TRY(Unmarshal(text, out));
  return out;
}

template <class T>
Status FromValue(const Value& j, T& v) {
  std::string text = TRY(Marshal(j));
  return Unmarshal(text, v);
}

}  // namespace base::json

// --- Field declarations -------------------------------------------------------------------

// BASE_JSON_FIELDS(Type, (member, "name"), (member, "name", omitempty), ...)
// Declares Type's fields, in order, for Marshal and Unmarshal. Use it at namespace scope, in
// Type's namespace, after Type is complete.
#define BASE_JSON_FIELDS(Type, ...)                                                         \
  [[maybe_unused]] constexpr auto BaseJsonFields(const Type*) {                             \
    return ::base::json::detail::MakeFields(                                                \
        #Type BASE_JSON_DETAIL_FOR_EACH(BASE_JSON_DETAIL_FIELD, Type, __VA_ARGS__));        \
  }

// BASE_JSON_ENUM(Type, (kValue, "name"), ...)
// Gives an enum ToJSON/FromJSON that write and read it as one of the names. Writing a value
// without a name and reading an unknown name are errors.
#define BASE_JSON_ENUM(Type, ...)                                                     \
  [[maybe_unused]] constexpr auto BaseJsonEnumNames(const Type*) {                    \
    return ::std::to_array<::std::pair<Type, ::std::string_view>>(                    \
        {BASE_JSON_DETAIL_FOR_EACH(BASE_JSON_DETAIL_ENUM_NAME, Type, __VA_ARGS__)});   \
  }                                                                                   \
  [[maybe_unused]] inline ::base::Result<::base::json::Value> ToJSON(const Type& v) { \
    static constexpr auto kNames = BaseJsonEnumNames(static_cast<const Type*>(nullptr)); \
    return ::base::json::detail::EnumToJSON(v, kNames, #Type);                        \
  }                                                                                   \
  [[maybe_unused]] inline ::base::Status FromJSON(const ::base::json::Value& j,       \
                                                  Type& v) {                          \
    static constexpr auto kNames = BaseJsonEnumNames(static_cast<const Type*>(nullptr)); \
    return ::base::json::detail::EnumFromJSON(j, v, kNames, #Type);                   \
  }

#define BASE_JSON_DETAIL_FIELD(T, entry) \
  BASE_JSON_DETAIL_CALL(BASE_JSON_DETAIL_FIELD_I, (T, BASE_JSON_DETAIL_UNPAREN entry))
#define BASE_JSON_DETAIL_FIELD_I(T, member, name, ...) \
  , ::base::json::detail::MakeField(&T::member, name, BASE_JSON_DETAIL_OPTION_##__VA_ARGS__)
#define BASE_JSON_DETAIL_OPTION_ ::base::json::detail::kNoOptions
#define BASE_JSON_DETAIL_OPTION_omitempty ::base::json::detail::kOmitEmpty

#define BASE_JSON_DETAIL_ENUM_NAME(T, entry) \
  BASE_JSON_DETAIL_CALL(BASE_JSON_DETAIL_ENUM_NAME_I, (T, BASE_JSON_DETAIL_UNPAREN entry))
#define BASE_JSON_DETAIL_ENUM_NAME_I(T, value, name) {T::value, name},

#define BASE_JSON_DETAIL_CALL(m, args) m args
#define BASE_JSON_DETAIL_UNPAREN(...) __VA_ARGS__

// Applies m(data, x) to every following argument; up to 256 of them (four levels of four
// rescans each).
#define BASE_JSON_DETAIL_FOR_EACH(m, data, ...) \
  __VA_OPT__(BASE_JSON_DETAIL_EXPAND(BASE_JSON_DETAIL_FOR_EACH_STEP(m, data, __VA_ARGS__)))
#define BASE_JSON_DETAIL_FOR_EACH_STEP(m, data, x, ...) \
  m(data, x)                                            \
  __VA_OPT__(BASE_JSON_DETAIL_FOR_EACH_AGAIN BASE_JSON_DETAIL_PARENS(m, data, __VA_ARGS__))
#define BASE_JSON_DETAIL_FOR_EACH_AGAIN() BASE_JSON_DETAIL_FOR_EACH_STEP
#define BASE_JSON_DETAIL_PARENS ()
#define BASE_JSON_DETAIL_EXPAND(...) \
  BASE_JSON_DETAIL_E3(BASE_JSON_DETAIL_E3(BASE_JSON_DETAIL_E3(BASE_JSON_DETAIL_E3(__VA_ARGS__))))
#define BASE_JSON_DETAIL_E3(...) \
  BASE_JSON_DETAIL_E2(BASE_JSON_DETAIL_E2(BASE_JSON_DETAIL_E2(BASE_JSON_DETAIL_E2(__VA_ARGS__))))
#define BASE_JSON_DETAIL_E2(...) \
  BASE_JSON_DETAIL_E1(BASE_JSON_DETAIL_E1(BASE_JSON_DETAIL_E1(BASE_JSON_DETAIL_E1(__VA_ARGS__))))
#define BASE_JSON_DETAIL_E1(...) __VA_ARGS__

#pragma once

// Which values can cross the page bridge as JSON, and the JSON members of a record type.
// Types are described at run time by typeInfo: typeOf<T>() makes the description of a C++
// type (records through their BASE_JSON_FIELDS declaration), and descriptions can also be
// written by hand for shapes C++ records do not declare (embedded records, annotations).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vexa {

enum class typeKind {
  Bool, Int, Uint, Uintptr, Float, Complex, String, Any, List, Array, Map, Record, Ref,
  Queue, Func, Pointer, Time, Duration, Error, Channel,
};

struct typeInfo;

// One declared field of a record: its declared name, its JSON annotation ("name,opt,..."),
// whether it is anonymous (embedded without a name) and whether its name is public.
struct fieldInfo {
  std::string declared;
  std::string tag;
  const typeInfo* typ = nullptr;
  bool anonymous = false;
  bool exported = true;
};

struct typeInfo {
  std::string name;
  typeKind kind = typeKind::Any;
  const typeInfo* elem = nullptr;  // lists, arrays, maps (value), references, channels
  const typeInfo* key = nullptr;   // maps
  std::vector<fieldInfo> fields;   // records, in declaration order
  bool rawJSON = false;            // a raw JSON text
  // Own encodings, on the type itself or on a reference to it.
  bool jsonSelf = false, jsonOnRef = false, textSelf = false, textOnRef = false;
};

// A raw JSON text of one argument, kept as the page sent it.
struct rawValue {
  std::string text;
};
base::Status WriteJSON(base::json::Encoder& e, const rawValue& v);
base::Status ReadJSON(base::json::Decoder& d, rawValue& v);

template <class T>
class Channel;

// The client type of a special type ("string", "number", "unknown").
std::optional<std::string> special(const typeInfo& t);
// Whether the type, or a reference to it, offers its own JSON ("json") or text ("text") encoding.
bool implements(const typeInfo& t, std::string_view encoding);
// Nothing when the type can cross the bridge, else why not.
base::Status validate(const typeInfo& t, std::set<const typeInfo*>& seen);
inline base::Status validate(const typeInfo& t) {
  std::set<const typeInfo*> seen;
  return validate(t, seen);
}
// The member name and the options of an annotation.
std::pair<std::string, std::vector<std::string>> parseTag(std::string_view tag);

struct field {
  std::string name;
  const typeInfo* typ = nullptr;
  bool optional = false, quoted = false;
  std::string declaredName;
  const typeInfo* owner = nullptr;
  int depth = 0;
  bool tagged = false;
};
// The JSON members of a record type, in declaration order.
const std::vector<field>& structFields(const typeInfo& t);

// The names of the framework types the client names instead of describing.
const std::map<std::string, std::string>& runtimeTypes();

// --- descriptions of C++ types ---------------------------------------------------------

template <class T>
const typeInfo* typeOf();

namespace detail {
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isChannelRef : std::false_type {};
template <class T>
struct isChannelRef<std::shared_ptr<Channel<T>>> : std::true_type {};
template <class T>
struct isChannel : std::false_type {};
template <class T>
struct isChannel<Channel<T>> : std::true_type {};
template <class T>
struct isDuration : std::false_type {};
template <class R, class P>
struct isDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class T>
void describe(typeInfo& t) {
  namespace j = base::json::detail;
  t.name = base::json::detail::TypeName<T>();
  if constexpr (std::same_as<T, bool>) {
    t.kind = typeKind::Bool;
  } else if constexpr (std::same_as<T, uintptr_t> && !std::same_as<uintptr_t, uint64_t>) {
    t.kind = typeKind::Uintptr;
  } else if constexpr (std::is_integral_v<T>) {
    t.kind = std::is_signed_v<T> ? typeKind::Int : typeKind::Uint;
  } else if constexpr (std::is_floating_point_v<T>) {
    t.kind = typeKind::Float;
  } else if constexpr (std::same_as<T, std::string>) {
    t.kind = typeKind::String;
  } else if constexpr (std::same_as<T, base::json::Value>) {
    t.kind = typeKind::Any;
  } else if constexpr (std::same_as<T, rawValue>) {
    t.kind = typeKind::String;
    t.rawJSON = true;
  } else if constexpr (std::same_as<T, std::chrono::system_clock::time_point>) {
    t.kind = typeKind::Time;
  } else if constexpr (isDuration<T>::value) {
    t.kind = typeKind::Duration;
  } else if constexpr (std::same_as<T, base::Error>) {
    t.kind = typeKind::Error;
  } else if constexpr (isChannel<T>::value) {
    t.kind = typeKind::Channel;
    t.elem = typeOf<typename T::value_type>();
  } else if constexpr (j::IsStdArrayT<T>::value) {
    t.kind = typeKind::Array;
    t.elem = typeOf<typename T::value_type>();
  } else if constexpr (j::IsVectorT<T>::value) {
    t.kind = typeKind::List;
    t.elem = typeOf<typename T::value_type>();
  } else if constexpr (j::IsMapT<T>::value) {
    t.kind = typeKind::Map;
    t.key = typeOf<typename T::key_type>();
    t.elem = typeOf<typename T::mapped_type>();
  } else if constexpr (isOptional<T>::value) {
    t.kind = typeKind::Ref;
    t.elem = typeOf<typename T::value_type>();
  } else if constexpr (j::kIsPointer<T>) {
    t.kind = typeKind::Ref;
    t.elem = typeOf<typename T::element_type>();
  } else if constexpr (std::is_pointer_v<T> || std::same_as<T, void*>) {
    t.kind = typeKind::Pointer;
  } else if constexpr (j::HasWriteJSON<T> || j::HasToJSON<T>) {
    t.kind = typeKind::Any;
    t.jsonSelf = true;
  } else if constexpr (j::HasFields<T>) {
    t.kind = typeKind::Record;
    static constexpr auto info = j::FieldsOf<T>();
    std::apply(
        [&](const auto&... f) {
          (t.fields.push_back(fieldInfo{std::string(f.name),
                                        std::string(f.name) + ((f.options & j::kOmitEmpty) != 0 ? ",omitempty" : ""),
                                        typeOf<std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>>()}),
           ...);
        },
        info.fields);
  } else {
    // Anything else (callables, queues, complex numbers) is described by what it is not.
    t.kind = typeKind::Func;
  }
}
}  // namespace detail

template <class T>
const typeInfo* typeOf() {
  // Described once; a record that holds itself finds its own, not yet filled, description.
  static typeInfo t;
  static bool started = false;
  if (!started) {
    started = true;
    detail::describe<T>(t);
  }
  return &t;
}

}  // namespace vexa

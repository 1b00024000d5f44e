// TOML encoding and decoding of the configuration record. toml++ reads the document; the
// writer is our own, since toml++ would sort the keys and lose the member order.

#include <cmath>
#include <sstream>
#include <type_traits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "base/format.h"
#include "internal/config/layered.h"
#include "internal/config/presets.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {
namespace {

// These traits let the templates below pick a branch at compile time and name the wrapped type;
// the primary template answers no for whatever the specialization does not match.
template <class T>
struct OptionalOf : std::false_type {};
template <class T>
struct OptionalOf<std::optional<T>> : std::true_type {
  using type = T;
};
template <class T>
struct VectorOf : std::false_type {};
template <class T>
struct VectorOf<std::vector<T>> : std::true_type {
  using type = T;
};
template <class T>
struct StringMapOf : std::false_type {};
// Matches maps keyed by std::string with the default ordering, so entries are later written in
// sorted key order.
template <class T>
struct StringMapOf<std::map<std::string, T>> : std::true_type {
  using type = T;
};

// True for a member that is one table by itself: a record, a free table or an optional record. An
// optional scalar stays a plain key.
template <class T>
constexpr bool IsRecordish() {
  if constexpr (ConfigRecord<T> || std::is_same_v<T, FreeTable>) {
    return true;
  } else if constexpr (OptionalOf<T>::value) {
    return ConfigRecord<typename OptionalOf<T>::type>;
  } else {
    return false;
  }
}

// Members written as tables (after the plain keys of their table).
template <class T>
constexpr bool IsTableKind() {
  if constexpr (IsRecordish<T>()) {
    return true;
  } else if constexpr (StringMapOf<T>::value) {
    return true;  // section tables, tables of text and tables of records
  } else if constexpr (VectorOf<T>::value) {
    return ConfigRecord<typename VectorOf<T>::type>;  // arrays of tables
  } else {
    return false;
  }
}

// Decides what kOmitEmpty leaves out. Zero and false count as empty, but an optional that holds
// false does not, so an explicit false is still written. A map with one empty entry is not empty
// either.
template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Secret> ||
                       VectorOf<T>::value || StringMapOf<T>::value ||
                       std::is_same_v<T, FreeTable>) {
    return v.empty();
  } else if constexpr (OptionalOf<T>::value) {
    return !v.has_value();
  } else if constexpr (std::is_same_v<T, FPSLimit>) {
    return v.Text().empty();
  } else if constexpr (std::is_same_v<T, AutoEnterTerminalPolicy>) {
    return v.Value.empty();
  } else if constexpr (ConfigRecord<T>) {
    bool all = true;
    // A record is empty when its members all are; once one is not, the && keeps the rest from
    // being examined.
    auto each = [&](std::string_view, const auto& m, unsigned) { all = all && IsEmpty(m); };
    T::VisitFields(v, each);
    return all;
  } else {
    // The condition depends on T, so it fails the build just for a member type that reaches this
    // branch, not for the template itself.
    static_assert(sizeof(T) == 0, "no emptiness for this member type");
  }
}

std::string QuoteString(std::string_view s) {
  std::string out = "\"";
  // Going through unsigned char keeps UTF-8 bytes from 0x80 up out of the control range; as signed
  // values they would be below 0x20 and get escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Quotes a key unless it is made of ASCII letters, digits, underscores and dashes. The key a.b has
// to be quoted, since bare it would mean b inside a, and an empty key can exist in TOML only with
// quotes.
std::string QuoteKey(std::string_view k) {
  bool bare = !k.empty();
  for (char c : k) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-')) {
      bare = false;
    }
  }
  return bare ? std::string(k) : QuoteString(k);
}

std::string FloatText(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  std::string s = fmt::format("{}", f);
  // A whole number may print without a point, and 3 would read back as an integer, so it becomes
  // 3.0. Text with an exponent, such as 1e+30, is already a float.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

template <class T>
std::string ValueText(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return QuoteString(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return std::to_string(v);
  } else if constexpr (std::is_same_v<T, Secret>) {
    return QuoteString(v.Reveal());  // the file holds the value itself
  } else if constexpr (std::is_same_v<T, FPSLimit>) {
    return v.MarshalTOML();
  } else if constexpr (std::is_same_v<T, AutoEnterTerminalPolicy>) {
    return QuoteString(v.Value);
  } else if constexpr (OptionalOf<T>::value) {
    // Dereferences without a check, so the caller must have skipped an unset optional, as
    // Encoder::Record does.
    return ValueText(*v);
  } else if constexpr (VectorOf<T>::value) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ", ";
      out += ValueText(v[i]);
    }
    return out + "]";
  } else {
    static_assert(sizeof(T) == 0, "no TOML text for this member type");
  }
}

// Declared ahead because FreeInline and FreeInlineTable call each other for nested values.
std::string FreeInline(const FreeValue& v);

// Keys and Values are parallel lists: entry i of one belongs to entry i of the other, and both
// must have the same length.
std::string FreeInlineTable(const FreeTable& t) {
  if (t.empty()) return "{}";
  std::string out = "{ ";
  for (size_t i = 0; i < t.Keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += QuoteKey(t.Keys[i]) + " = " + FreeInline(t.Values[i]);
  }
  return out + " }";
}

std::string FreeInline(const FreeValue& v) {
  switch (v.kind) {
    case FreeValue::Kind::kString: return QuoteString(v.Text);
    case FreeValue::Kind::kInteger: return std::to_string(v.Int);
    case FreeValue::Kind::kFloat: return FloatText(v.Float);
    case FreeValue::Kind::kBool: return v.Bool ? "true" : "false";
    // Written without quotes; quoted, the date would come back as a string.
    case FreeValue::Kind::kDateTime: return v.Text;
    case FreeValue::Kind::kArray: {
      std::string out = "[";
      for (size_t i = 0; i < v.Items.size(); ++i) {
        if (i > 0) out += ", ";
        out += FreeInline(v.Items[i]);
      }
      return out + "]";
    }
    case FreeValue::Kind::kTable: return FreeInlineTable(v.Table);
  }
  return "";
}

// An empty array is refused because it would have no [[...]] header to stand for it and would
// vanish from the text; it is written inline as [] instead. One item that is not a table also
// forces the inline form.
bool IsArrayOfTables(const FreeValue& v) {
  if (v.kind != FreeValue::Kind::kArray || v.Items.empty()) return false;
  for (const auto& item : v.Items) {
    if (item.kind != FreeValue::Kind::kTable) return false;
  }
  return true;
}

// Appends TOML text to out while walking a record. The methods share one path vector, pushing a
// name before going down and popping it afterwards, so each must leave the path as it found it.
class Encoder {
 public:
  std::string out;

  // Visits the fields twice, plain keys first. A TOML key belongs to the last header above it, so
  // a plain key written after a sub-table would land in that sub-table.
  template <class R>
  void Record(std::vector<std::string>& path, const R& rec) {
    auto plain = [&](std::string_view key, const auto& m, unsigned flags) {
      using T = std::decay_t<decltype(m)>;
      if constexpr (!IsTableKind<T>()) {
        // TOML has no null, so an unset optional gets no line even when its field lacks
        // kOmitEmpty.
        if constexpr (OptionalOf<T>::value) {
          if (!m) return;
        }
        if ((flags & kOmitEmpty) && IsEmpty(m)) return;
        Line(path.size(), key, ValueText(m));
      }
    };
    R::VisitFields(rec, plain);
    auto tables = [&](std::string_view key, const auto& m, unsigned flags) {
      using T = std::decay_t<decltype(m)>;
      if constexpr (IsTableKind<T>()) {
        // Without kOmitEmpty an empty table still gets its header, while an unset optional record
        // writes nothing, since Table checks it.
        if ((flags & kOmitEmpty) && IsEmpty(m)) return;
        path.emplace_back(key);
        Table(path, m);
        path.pop_back();
      }
    };
    R::VisitFields(rec, tables);
  }

  template <class T>
  void Table(std::vector<std::string>& path, const T& m) {
    if constexpr (ConfigRecord<T>) {
      Header(path, false);
      Record(path, m);
    } else if constexpr (std::is_same_v<T, FreeTable>) {
      Header(path, false);
      Free(path, m);
    } else if constexpr (OptionalOf<T>::value) {
      if (m) Table(path, *m);
    } else if constexpr (StringMapOf<T>::value) {
      using V = typename StringMapOf<T>::type;
      // The map's own header is written even when its values are records, so an empty map that is
      // not omitted still exists after reading back.
      Header(path, false);
      if constexpr (ConfigRecord<V>) {
        for (const auto& [name, rec] : m) {
          path.push_back(name);
          Table(path, rec);
          path.pop_back();
        }
      } else {
        // These values are plain keys of the header just written, so the path does not grow.
        for (const auto& [name, value] : m) Line(path.size(), name, ValueText(value));
      }
    } else if constexpr (VectorOf<T>::value) {
      // Repeats the [[...]] header for every element, which starts a new entry in the array. An
      // empty vector leaves no text at all.
      for (const auto& rec : m) {
        Header(path, true);
        Record(path, rec);
      }
    }
  }

  // Does for a free table what Record does for a typed one: first what fits on a line, then
  // sub-tables and arrays of tables. Arrays that mix tables with other values stay inline.
  void Free(std::vector<std::string>& path, const FreeTable& t) {
    for (size_t i = 0; i < t.Keys.size(); ++i) {
      const FreeValue& v = t.Values[i];
      if (v.kind == FreeValue::Kind::kTable || IsArrayOfTables(v)) continue;
      Line(path.size(), t.Keys[i], FreeInline(v));
    }
    for (size_t i = 0; i < t.Keys.size(); ++i) {
      const FreeValue& v = t.Values[i];
      if (v.kind == FreeValue::Kind::kTable) {
        path.push_back(t.Keys[i]);
        Header(path, false);
        Free(path, v.Table);
        path.pop_back();
      } else if (IsArrayOfTables(v)) {
        path.push_back(t.Keys[i]);
        // The path names the array, not an element; a sub-table written under it attaches to the
        // latest [[...]] entry, so each item must be finished before the next header.
        for (const auto& item : v.Items) {
          Header(path, true);
          Free(path, item.Table);
        }
        path.pop_back();
      }
    }
  }

 private:
  static std::string Indent(size_t depth) { return std::string(depth * 2, ' '); }

  // Needs a path of at least one segment, since path.size() - 1 would wrap around at zero. The
  // path a, b.c gives [a."b.c"] indented by two spaces.
  void Header(const std::vector<std::string>& path, bool array) {
    if (!out.empty()) out += '\n';
    out += Indent(path.size() - 1);
    out += array ? "[[" : "[";
    for (size_t i = 0; i < path.size(); ++i) {
      if (i > 0) out += '.';
      out += QuoteKey(path[i]);
    }
    out += array ? "]]\n" : "]\n";
  }

  // Callers pass the full path length as depth, which puts keys one step deeper than their header;
  // at the top level it is zero and nothing is indented.
  void Line(size_t depth, std::string_view key, const std::string& value) {
    out += Indent(depth);
    out += QuoteKey(key);
    out += " = ";
    out += value;
    out += '\n';
  }
};

// --- decoding ----------------------------------------------------------------------------

std::string KindName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "nothing";
  }
}

base::Error Mismatch(const std::string& path, const toml::node& n, std::string_view want) {
  return base::Errorf("toml: %s: incompatible types: the file has %s where %s belongs", path,
                      KindName(n), want);
}

// Builds the dotted name used in error messages. The root path is empty, and the check avoids a
// leading dot there.
std::string JoinPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Folds A to Z and nothing else; other bytes, UTF-8 included, must agree exactly.
bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The exact key first, then one that differs only in ASCII letter case.
const toml::node* FindKey(const toml::table& t, std::string_view key) {
  if (const toml::node* n = t.get(key)) return n;
  // With several spellings in the file the first in the table's sorted order wins: NAME is taken
  // before Name, as capitals sort first.
  for (const auto& [k, v] : t) {
    if (EqualFoldASCII(k.str(), key)) return &v;
  }
  return nullptr;
}

FreeValue ToFree(const toml::node& n);

// Entries come in the order toml++ iterates them, which is sorted by key and not the order of the
// text.
FreeTable ToFreeTable(const toml::table& t) {
  FreeTable out;
  for (const auto& [k, v] : t) {
    out.Keys.emplace_back(k.str());
    out.Values.push_back(ToFree(v));
  }
  return out;
}

// Uses the stream output toml++ has for dates and times, which is their TOML spelling, so the
// encoder can write the text back as it is.
template <class T>
std::string Streamed(const T& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

FreeValue ToFree(const toml::node& n) {
  FreeValue v;
  switch (n.type()) {
    case toml::node_type::string:
      v.kind = FreeValue::Kind::kString;
      v.Text = n.as_string()->get();
      break;
    case toml::node_type::integer:
      v.kind = FreeValue::Kind::kInteger;
      v.Int = n.as_integer()->get();
      break;
    case toml::node_type::floating_point:
      v.kind = FreeValue::Kind::kFloat;
      v.Float = n.as_floating_point()->get();
      break;
    case toml::node_type::boolean:
      v.kind = FreeValue::Kind::kBool;
      v.Bool = n.as_boolean()->get();
      break;
    case toml::node_type::date:
      v.kind = FreeValue::Kind::kDateTime;
      v.Text = Streamed(n.as_date()->get());
      break;
    case toml::node_type::time:
      v.kind = FreeValue::Kind::kDateTime;
      v.Text = Streamed(n.as_time()->get());
      break;
    case toml::node_type::date_time:
      v.kind = FreeValue::Kind::kDateTime;
      v.Text = Streamed(n.as_date_time()->get());
      break;
    case toml::node_type::array:
      v.kind = FreeValue::Kind::kArray;
      for (const auto& item : *n.as_array()) v.Items.push_back(ToFree(item));
      break;
    case toml::node_type::table:
      v.kind = FreeValue::Kind::kTable;
      v.Table = ToFreeTable(*n.as_table());
      break;
    default: break;
  }
  return v;
}

// The text a text-decoding member receives: strings as they are, other scalars in their
// usual printed form.
base::Result<std::string> TextOf(const toml::node& n, const std::string& path) {
  switch (n.type()) {
    case toml::node_type::string: return std::string(n.as_string()->get());
    case toml::node_type::integer: return std::to_string(n.as_integer()->get());
    case toml::node_type::floating_point: return fmt::format("{}", n.as_floating_point()->get());
    case toml::node_type::boolean: return std::string(n.as_boolean()->get() ? "true" : "false");
    // Dates, arrays and tables have no text form here and are refused.
    default: return base::Err(Mismatch(path, n, "a text"));
  }
}

// Strict decoding refuses keys that no field takes.
thread_local bool strictDecode = false;

// Declared ahead because DecodeRecord and Decode call each other for nested records.
template <class T>
base::Status Decode(const toml::node& n, T& out, const std::string& path);

// Fills the fields found in the table and leaves the others at the value they had, which is how
// defaults survive. The first error is kept in st and later fields are then skipped, so rec may be
// partly filled on failure.
template <class R>
base::Status DecodeRecord(const toml::table& t, R& rec, const std::string& path) {
  base::Status st = base::Ok();
  std::vector<std::string_view> known;
  auto each = [&](std::string_view key, auto& m, unsigned) {
    known.push_back(key);
    if (!st) return;
    const toml::node* n = FindKey(t, key);
    if (n == nullptr) return;
    st = Decode(*n, m, JoinPath(path, key));
  };
  R::VisitFields(rec, each);
  // Runs after the fields decoded well, so a wrong type is reported ahead of an unknown key. The
  // comparison ignores ASCII case as FindKey does; otherwise a key accepted there could be refused
  // here.
  if (st && strictDecode) {
    for (const auto& [k, v] : t) {
      bool found = false;
      for (auto name : known) found = found || EqualFoldASCII(name, k.str());
      if (!found) return base::Err(base::Errorf("toml: unknown key %s", JoinPath(path, k.str())));
    }
  }
  return st;
}

template <class T>
base::Status Decode(const toml::node& n, T& out, const std::string& path) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!n.is_string()) return base::Err(Mismatch(path, n, "a string"));
    out = n.as_string()->get();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!n.is_boolean()) return base::Err(Mismatch(path, n, "a boolean"));
    out = n.as_boolean()->get();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (!n.is_integer()) return base::Err(Mismatch(path, n, "an integer"));
    out = n.as_integer()->get();
  } else if constexpr (std::is_same_v<T, Secret>) {
    if (!n.is_string()) return base::Err(Mismatch(path, n, "a string"));
    out = Secret(std::string(n.as_string()->get()));
  } else if constexpr (std::is_same_v<T, FPSLimit> || std::is_same_v<T, AutoEnterTerminalPolicy>) {
    // Accepts a bare scalar as well as a string: 60 and "60" both arrive as the text 60.
    auto text = TextOf(n, path);
    if (!text) return base::Err(text.error());
    out.UnmarshalText(*text);
  } else if constexpr (std::is_same_v<T, FreeTable>) {
    if (!n.is_table()) return base::Err(Mismatch(path, n, "a table"));
    out = ToFreeTable(*n.as_table());
  } else if constexpr (OptionalOf<T>::value) {
    // Decoded aside, so a failure leaves the optional as it was.
    typename OptionalOf<T>::type v{};
    auto st = Decode(n, v, path);
    if (!st) return st;
    out = std::move(v);
  } else if constexpr (VectorOf<T>::value) {
    if (!n.is_array()) return base::Err(Mismatch(path, n, "an array"));
    // The whole list is replaced, not extended, and just after all items have decoded. Item paths
    // carry the index, so the third item of keys is reported as keys[2].
    T items;
    size_t i = 0;
    for (const auto& item : *n.as_array()) {
      typename VectorOf<T>::type v{};
      auto st = Decode(item, v, fmt::format("{}[{}]", path, i++));
      if (!st) return st;
      items.push_back(std::move(v));
    }
    out = std::move(items);
  } else if constexpr (StringMapOf<T>::value) {
    if (!n.is_table()) return base::Err(Mismatch(path, n, "a table"));
    // Unlike a list, a map is merged: names absent from the file keep their old entries, and a
    // name that is present gets a freshly decoded value. Names keep their letter case.
    for (const auto& [k, v] : *n.as_table()) {
      typename StringMapOf<T>::type value{};
      auto st = Decode(v, value, JoinPath(path, k.str()));
      if (!st) return st;
      out[std::string(k.str())] = std::move(value);
    }
  } else if constexpr (ConfigRecord<T>) {
    if (!n.is_table()) return base::Err(Mismatch(path, n, "a table"));
    return DecodeRecord(*n.as_table(), out, path);
  } else {
    static_assert(sizeof(T) == 0, "no TOML decoding for this member type");
  }
  return base::Ok();
}

}  // namespace

// Starts with an empty path, so the top-level record gets no header and its plain keys open the
// document.
base::Result<std::string> MarshalUserConfig(const UserConfig& cfg) {
  Encoder enc;
  std::vector<std::string> path;
  enc.Record(path, cfg);
  return std::move(enc.out);
}

namespace {

template <class R>
base::Result<R> DecodeDocument(std::string_view toml_text, bool strict) {
  auto doc = parseLayer(toml_text);
  if (!doc) return base::Err(doc.error());
  R rec{};
  // The flag travels past the recursive Decode calls without being a parameter. It must be reset
  // before returning, or the next lenient decode on this thread would refuse unknown keys.
  strictDecode = strict;
  auto st = DecodeRecord(*doc, rec, "");
  strictDecode = false;
  if (!st) return base::Err(st.error());
  return rec;
}

}  // namespace

// Keys that no record field takes are ignored and do not reach the result, so MarshalUserConfig
// cannot write them back.
base::Result<UserConfig> DecodeUserConfig(std::string_view toml_text) {
  return DecodeDocument<UserConfig>(toml_text, false);
}

// Strict: a misspelled key in a preset's records is an error here instead of being dropped.
base::Result<keybindPreset> DecodeKeybindPreset(std::string_view toml_text) {
  return DecodeDocument<keybindPreset>(toml_text, true);
}

}  // namespace kelvo::config

/*
 * Implements the generic JSON value tree, with helpers for number text, field-name matching and
 * type errors. A number is kept as its literal text and parsed only when a caller asks for a
 * particular type, so no digits are lost before then. The As methods report a wrong kind as an
 * error, whereas the plain accessors and lookups fall back to shared empty or null constants.
 * Copying, comparing and destroying use work lists on the heap instead of recursion, so deeply
 * nested values do not use up the stack.
 */
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "base/format.h"
#include "base/json.h"
#include "base/utf8.h"

namespace base::json {
namespace {

// The field name stays empty and the offset zero, because a Value does not know where it stood in
// a text. Message then uses its shorter wording.
Error typeError(std::string value, std::string type) {
  return Error::Make<UnmarshalTypeError>(std::move(value), std::move(type), "", 0);
}

std::string kindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::kNull: return "null";
    case Value::Kind::kBool: return "bool";
    case Value::Kind::kNumber: return "number";
    case Value::Kind::kString: return "string";
    case Value::Kind::kArray: return "array";
    case Value::Kind::kObject: return "object";
  }
  return "value";
}

template <class T>
Result<T> parseInt(const Value& v, const char* type) {
  if (!v.IsNumber()) return Err(typeError(kindName(v.kind()), type));
  std::string_view t = v.number_text();
  T n{};
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text has to be consumed. For 1.5 parsing stops at the point and for 1e2 at the e, so
  // both fail; a minus sign fails for unsigned types, and a number too large for T sets ec.
  if (ec != std::errc() || end != t.data() + t.size()) {
    return Err(typeError("number " + std::string(t), type));
  }
  return n;
}

const Value& nullValue() {
  // One constant serves all failed lookups, so the reference they return does not depend on the
  // value that was searched.
  static const Value v;
  return v;
}

}  // namespace

std::string UnmarshalTypeError::Message() const {
  if (field_.empty()) {
    return "json: cannot unmarshal " + value_ + " into value of type " + type_;
  }
  return "json: cannot unmarshal " + value_ + " into field " + field_ + " of type " + type_;
}

Value::Value(const Value& other) {
  // Each entry pairs a source with a target that already sits, still null, in its final place in
  // the new tree. Handling a container fills it with null children and queues them.
  std::vector<std::pair<const Value*, Value*>> todo{{&other, this}};
  while (!todo.empty()) {
    auto [from, to] = todo.back();
    todo.pop_back();
    if (const Array* a = from->IsArray() ? &from->array() : nullptr) {
      to->data_ = Array(a->size());
      Array& dst = std::get<Array>(to->data_);  // sized up front: element addresses stay put
      for (size_t i = 0; i < a->size(); ++i) todo.emplace_back(&(*a)[i], &dst[i]);
    } else if (from->IsObject()) {
      to->data_ = Object();
      Object& dst = std::get<Object>(to->data_);
      // Pointers to members are queued while further members are being added, so Object has to
      // keep its elements in place on insertion, as std::map does.
      for (const auto& [k, v] : from->object()) todo.emplace_back(&v, &dst[k]);
    } else {
      switch (from->kind()) {
        case Kind::kBool: to->data_ = std::get<bool>(from->data_); break;
        case Kind::kNumber: to->data_ = std::get<NumberText>(from->data_); break;
        case Kind::kString: to->data_ = std::get<std::string>(from->data_); break;
        default: break;
      }
    }
  }
}

Value& Value::operator=(const Value& other) {
  // The copy is complete before *this changes, so v = v[0] reads the element before the old array
  // goes away.
  if (this != &other) *this = Value(other);
  return *this;
}

Value::~Value() {
  if (!IsArray() && !IsObject()) return;
  // Move nested containers out before they are destroyed, so each destructor call only ever
  // sees empty ones.
  std::vector<Value> pending;
  auto detach = [&pending](Value& v) {
    auto keep = [&pending](Value& c) {
      // Scalars and empty containers stay behind, as destroying them goes no deeper. For [[[]]]
      // the middle array is moved out, and the innermost one is destroyed with its parent's
      // elements.
      if ((c.IsArray() || c.IsObject()) && c.size() > 0) pending.push_back(std::move(c));
    };
    if (Array* a = v.mutable_array()) {
      for (Value& c : *a) keep(c);
      a->clear();
    } else if (Object* o = v.mutable_object()) {
      for (auto& [k, c] : *o) keep(c);
      o->clear();
    }
  };
  detach(*this);
  while (!pending.empty()) {
    // Moved into a local first, because detach pushes onto pending, which may reallocate and would
    // leave a reference to its last element dangling.
    Value v = std::move(pending.back());
    pending.pop_back();
    detach(v);
  }
}

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> todo{{this, &other}};
  while (!todo.empty()) {
    auto [a, b] = todo.back();
    todo.pop_back();
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
      case Kind::kNull: break;
      case Kind::kBool: if (a->bool_value() != b->bool_value()) return false; break;
      // Numbers are equal only if their text is: 1.0 differs from 1, and 1e2 from 100.
      case Kind::kNumber: if (a->number_text() != b->number_text()) return false; break;
      case Kind::kString: if (a->string_value() != b->string_value()) return false; break;
      case Kind::kArray:
        if (a->size() != b->size()) return false;
        for (size_t i = 0; i < a->size(); ++i) todo.emplace_back(&a->array()[i], &b->array()[i]);
        break;
      case Kind::kObject: {
        if (a->size() != b->size()) return false;
        // Walking both objects in step works because they keep their members in the same sorted
        // order. The sizes were found equal, so j cannot run past the end.
        auto j = b->object().begin();
        for (auto i = a->object().begin(); i != a->object().end(); ++i, ++j) {
          if (i->first != j->first) return false;
          todo.emplace_back(&i->second, &j->second);
        }
        break;
      }
    }
  }
  return true;
}

Result<Value> Value::FromNumberText(std::string_view text) {
  if (!detail::IsNumberLiteral(text)) return Err(Errorf("json: invalid number literal %q", text));
  Value v;
  v.data_ = NumberText{std::string(text)};
  return v;
}

Result<bool> Value::AsBool() const {
  if (!IsBool()) return Err(typeError(kindName(kind()), "bool"));
  return std::get<bool>(data_);
}

Result<int64_t> Value::AsInt64() const { return parseInt<int64_t>(*this, "int64"); }
Result<uint64_t> Value::AsUint64() const { return parseInt<uint64_t>(*this, "uint64"); }

Result<double> Value::AsDouble() const {
  if (!IsNumber()) return Err(typeError(kindName(kind()), "float64"));
  std::optional<double> d = Decoder::ParseFloat(number_text(), 64);
  if (!d) return Err(typeError("number " + std::string(number_text()), "float64"));
  return *d;
}

Result<std::string> Value::AsString() const {
  if (!IsString()) return Err(typeError(kindName(kind()), "string"));
  return std::get<std::string>(data_);
}

bool Value::bool_value() const { return IsBool() && std::get<bool>(data_); }

// The view points into this value and must not be used after the value is changed or destroyed.
std::string_view Value::number_text() const {
  return IsNumber() ? std::string_view(std::get<NumberText>(data_).text) : std::string_view();
}

const std::string& Value::string_value() const {
  static const std::string empty;
  return IsString() ? std::get<std::string>(data_) : empty;
}

const Array& Value::array() const {
  static const Array empty;
  return IsArray() ? std::get<Array>(data_) : empty;
}

const Object& Value::object() const {
  static const Object empty;
  return IsObject() ? std::get<Object>(data_) : empty;
}

Array* Value::mutable_array() { return IsArray() ? &std::get<Array>(data_) : nullptr; }
Object* Value::mutable_object() { return IsObject() ? &std::get<Object>(data_) : nullptr; }

const Value* Value::Find(std::string_view key) const {
  if (!IsObject()) return nullptr;
  const Object& o = std::get<Object>(data_);
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

const Value& Value::Get(std::string_view key) const {
  const Value* v = Find(key);
  return v ? *v : nullValue();
}

const Value& Value::operator[](size_t index) const {
  if (!IsArray()) return nullValue();
  const Array& a = std::get<Array>(data_);
  return index < a.size() ? a[index] : nullValue();
}

size_t Value::size() const {
  if (IsArray()) return std::get<Array>(data_).size();
  if (IsObject()) return std::get<Object>(data_).size();
  return 0;
}

Value& Value::Set(std::string key, Value v) {
  // Only null turns into an object. On a string, number, bool or array the call changes nothing,
  // and an existing member of the same name is replaced.
  if (IsNull()) data_ = Object();
  if (Object* o = mutable_object()) o->insert_or_assign(std::move(key), std::move(v));
  return *this;
}

Value& Value::Append(Value v) {
  if (IsNull()) data_ = Array();
  if (Array* a = mutable_array()) a->push_back(std::move(v));
  return *this;
}

bool Value::Erase(std::string_view key) {
  Object* o = mutable_object();
  if (o == nullptr) return false;
  auto it = o->find(key);
  if (it == o->end()) return false;
  o->erase(it);
  return true;
}

namespace detail {

std::string IntText(int64_t n) {
  // The longest result, -9223372036854775808, has 20 characters, so the conversion cannot run out
  // of room. No terminating zero is written, which is why the length comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string UintText(uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

namespace {

// The shortest digits that read back (to_chars' scientific form) laid out in plain notation,
// padded with zeros: the fixed form of to_chars would give a large whole number's exact
// digits instead, longer than needed (2^63 as a float is 9223372036854776000).
std::string plainDigits(std::string_view sci) {
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // The input must contain an e, as the scientific form does. For 123.456 it is 1.23456e+02: the
  // digits are 123456 and the exponent 2, so the point goes after three digits.
  const size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  // With a single digit, as in 4e+00, e is 1 and there is no fraction to add; without this test e
  // - 2 would wrap around.
  if (e > 1) digits.append(sci.substr(2, e - 2));
  std::string_view ex = sci.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (ex.front() == '+') ex.remove_prefix(1);
  int exp = 0;
  std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  const int point = exp + 1;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  // For 1.5e-06 point is -5, so five zeros go between "0." and the digits 15, giving 0.0000015.
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits);
  } else if (point >= n) {
    out.append(digits);
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

}  // namespace

std::string FloatText(double v, int bits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Plain decimals for everyday magnitudes, the exponent form outside [1e-6, 1e21), as
  // JavaScript prints numbers.
  double a = std::fabs(v);
  bool exp = false;
  // Zero is below 1e-6 as well, and without this test it would be written in exponent form.
  if (a != 0) {
    if (bits == 32) {
      // Compared as float because 1e-6f, widened to double, is slightly less than 1e-6 and would
      // wrongly get an exponent.
      float f = static_cast<float>(a);
      exp = f < 1e-6f || f >= 1e21f;
    } else {
      exp = a < 1e-6 || a >= 1e21;
    }
  }
  char buf[64];
  // The float overload finds the shortest digits that identify a float, so 0.1f gives 0.1 and not
  // the longer digits of its double value.
  auto r = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (!exp) return plainDigits(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  std::string out(buf, r.ptr);
  // "1e-07" -> "1e-7".
  size_t n = out.size();
  // At least two exponent digits are written, so only a single-digit negative exponent has a zero
  // to drop. Positive exponents here start at 21.
  if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
    out.erase(n - 2, 1);
  }
  return out;
}

bool IsNumberLiteral(std::string_view s) {
  size_t i = 0;
  auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  if (i < s.size() && s[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero ends the whole part, so for 01 the scan stops at the 1 and the final length
  // check refuses it.
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == s.size();
}

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      // ASCII folds to upper case to agree with the path below, where the Kelvin sign also ends up
      // as a plain K.
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::Decode(name.substr(i));
    // Upper of lower joins the characters that share a simple case mapping (K, k and the
    // Kelvin sign; S, s and the long s).
    char32_t r = d.valid ? static_cast<char32_t>(u_toupper(u_tolower(static_cast<UChar32>(d.rune))))
                         : d.rune;
    utf8::Append(out, r);
    i += d.size;
  }
  return out;
}

// The names are views, so their characters must outlive the index. Entry i of folded_ belongs to
// entry i of names_.
FieldIndex::FieldIndex(std::vector<std::string_view> names) : names_(std::move(names)) {
  folded_.reserve(names_.size());
  for (std::string_view n : names_) folded_.push_back(FoldName(n));
}

int FieldIndex::FindExact(std::string_view key) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == key && names_[i] != "-") return static_cast<int>(i);
  }
  return -1;
}

int FieldIndex::Find(std::string_view key) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == key && names_[i] != "-") return static_cast<int>(i);
  }
  // Folding starts only after no name matched exactly, so FOO reaches its own field even if foo is
  // listed earlier. Among folded matches the first in the list wins.
  std::string folded = FoldName(key);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (folded_[i] == folded && names_[i] != "-") return static_cast<int>(i);
  }
  return -1;
}

Status EnumError(const Value& j, std::string_view type) {
  // A string was the right kind but named no known value, so it is quoted in the message; other
  // kinds are reported as a type mismatch.
  if (j.IsString()) {
    return Err(Errorf("json: unknown %s value %q", type, j.string_value()));
  }
  return Err(typeError(kindName(j.kind()), std::string(type)));
}

}  // namespace detail
}  // namespace base::json

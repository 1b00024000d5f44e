/*
 * Decides which described types can cross the bridge as JSON and which members a record has there.
 * Both validate and walk ask special first, so a type with an encoding of its own is never opened
 * up. For records, validate takes its fields from structFields, which flattens embedded records
 * through walk, settles name clashes and caches the result. The cache is keyed by the address of
 * the description, so a typeInfo must be complete before its first use and must stay in place and
 * unchanged afterwards.
 */
#include "vexa/bridgetypes.h"

#include <algorithm>
#include <mutex>

#include "base/format.h"
#include "base/textutil.h"

namespace vexa {

// An empty text would leave a gap where JSON needs a value, so it is written as null.
base::Status WriteJSON(base::json::Encoder& e, const rawValue& v) {
  return e.WriteRaw(v.text.empty() ? "null" : v.text);
}

// Keeps the argument's text undecoded, so WriteJSON can later put the same text back.
base::Status ReadJSON(base::json::Decoder& d, rawValue& v) {
  v.text = std::string(d.Skip());
  return base::Ok();
}

// The order decides. Raw JSON is tested by its flag because rawValue is described with kind
// String, and an own JSON encoding wins over a text one, since its output can have any shape. Byte
// lists are recognised by the element name "uint8"; other lists give nullopt, which means the type
// is described by its structure.
std::optional<std::string> special(const typeInfo& t) {
  if (t.kind == typeKind::Time) return "string";
  if (t.kind == typeKind::Duration) return "number";
  if (t.rawJSON) return "unknown";
  if (t.jsonSelf || t.jsonOnRef) return "unknown";
  if (t.textSelf || t.textOnRef) return "string";
  if ((t.kind == typeKind::List || t.kind == typeKind::Array) && t.elem != nullptr && t.elem->kind == typeKind::Uint &&
      t.elem->name == "uint8") {
    return "string";
  }
  return std::nullopt;
}

// The flags for a reference count only when the type is not itself a reference. An encoding other
// than "json" or "text" gives false.
bool implements(const typeInfo& t, std::string_view encoding) {
  if (encoding == "json") return t.jsonSelf || (t.kind != typeKind::Ref && t.jsonOnRef);
  if (encoding == "text") return t.textSelf || (t.kind != typeKind::Ref && t.textOnRef);
  return false;
}

// A type already in seen passes at once, which ends the recursion for records that contain
// themselves; its first visit reports any problem. Use a fresh set for each question, because a
// type that failed before would pass the second time.
base::Status validate(const typeInfo& t, std::set<const typeInfo*>& seen) {
  if (!seen.insert(&t).second) return base::Ok();
  if (special(t)) return base::Ok();
  switch (t.kind) {
    case typeKind::Complex:
    case typeKind::Queue:
    case typeKind::Func:
    case typeKind::Pointer:
    case typeKind::Error:
    case typeKind::Channel:
      return base::Err(base::Errorf("type %s cannot be encoded as JSON", t.name));
    case typeKind::List:
    case typeKind::Array:
    case typeKind::Ref:
      return validate(*t.elem, seen);
    // JSON member names are strings, so a key must be a string, a number or something with a text
    // encoding. A Bool key is refused.
    case typeKind::Map: {
      const typeInfo& k = *t.key;
      bool keyOK = k.kind == typeKind::String || k.kind == typeKind::Int || k.kind == typeKind::Uint ||
                   k.kind == typeKind::Float || implements(k, "text");
      if (!keyOK) return base::Err(base::Errorf("map key type %s cannot be encoded as JSON", t.key->name));
      return validate(*t.elem, seen);
    }
    case typeKind::Record:
      // Only members that survive structFields are checked, so a field tagged "-" may have any
      // type. Errors nest on the way out, as in "field a: field b: type ...".
      for (const auto& f : structFields(t)) {
        if (auto st = validate(*f.typ, seen); !st) return base::Err(base::Errorf("field %s: %w", f.declaredName, st.error()));
      }
      return base::Ok();
    default:
      return base::Ok();
  }
}

// "id,omitempty,string" gives "id" with the options omitempty and string; ",omitempty" gives an
// empty name, which makes walk use the declared one. An empty tag still yields one empty part, so
// front() is valid. Single quotes around a name are removed.
std::pair<std::string, std::vector<std::string>> parseTag(std::string_view tag) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = tag.find(',', start);
    parts.emplace_back(tag.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::string name = parts.front();
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
  parts.erase(parts.begin());
  return {name, parts};
}

namespace {
bool has(const std::vector<std::string>& opts, std::string_view o) {
  for (const auto& x : opts) {
    if (x == o) return true;
  }
  return false;
}

// Collects members depth first, without settling clashes. path holds the records now being opened,
// and optional is passed down to everything inside them.
void walk(const typeInfo& t, int depth, bool optional, std::vector<const typeInfo*>& path, std::vector<field>& out) {
  path.push_back(&t);
  for (const auto& f : t.fields) {
    // Compares the whole tag, so "-," does not skip the field but names it "-".
    if (f.tag == "-") continue;
    auto [name, opts] = parseTag(f.tag);
    bool embedded = (f.anonymous && name.empty()) || has(opts, "embed");
    if (embedded) {
      const typeInfo* inner = f.typ;
      bool below = optional;
      if (inner->kind == typeKind::Ref) {
        inner = inner->elem;
        // The reference may be absent, and all members below it with it.
        below = true;
      }
      if (inner->kind == typeKind::Record && !special(*inner)) {
        // A record embedded in itself is walked once per path.
        if (std::find(path.begin(), path.end(), inner) == path.end()) walk(*inner, depth + 1, below, path, out);
        continue;
      }
    }
    // Tested only after embedding, so an embedded record that is not public still contributes its
    // public fields.
    if (!f.exported) continue;
    field m;
    m.name = name.empty() ? f.declared : name;
    m.typ = f.typ;
    m.optional = optional || has(opts, "omitempty") || has(opts, "omitzero");
    m.quoted = has(opts, "string");
    m.declaredName = f.declared;
    m.owner = &t;
    m.depth = depth;
    m.tagged = !name.empty();
    out.push_back(m);
  }
  // Only the current chain counts as a cycle; a sibling may embed the same record again.
  path.pop_back();
}
}  // namespace

// Returned references stay valid because each cached vector sits behind its own pointer and is
// never erased. The lock is held throughout, which also covers the walk.
const std::vector<field>& structFields(const typeInfo& t) {
  static const std::vector<field> empty;
  static std::mutex mu;
  static std::map<const typeInfo*, std::unique_ptr<std::vector<field>>> cache;
  std::lock_guard lock(mu);
  if (auto it = cache.find(&t); it != cache.end()) return *it->second;
  std::vector<field> all;
  std::vector<const typeInfo*> path;
  walk(t, 0, false, path, all);
  // Per JSON name: the one member at the smallest depth, or the one annotated among them.
  std::vector<field> kept;
  for (size_t i = 0; i < all.size(); i++) {
    const std::string& name = all[i].name;
    bool first = true;
    for (size_t j = 0; j < i; j++) first = first && all[j].name != name;
    if (!first) continue;
    int least = all[i].depth;
    for (const auto& f : all) {
      if (f.name == name) least = std::min(least, f.depth);
    }
    std::vector<const field*> top, tagged;
    for (const auto& f : all) {
      if (f.name != name || f.depth != least) continue;
      top.push_back(&f);
      if (f.tagged) tagged.push_back(&f);
    }
    // A name at depths 0 and 1 goes to the one at depth 0. If two share the least depth, a single
    // tagged one wins; otherwise the name is dropped entirely.
    if (top.size() == 1) {
      kept.push_back(*top[0]);
    } else if (tagged.size() == 1) {
      kept.push_back(*tagged[0]);
    }
  }
  // Kept in walk order.
  std::vector<field> ordered;
  // kept follows the first appearance of each name, not of its winner. If the walk finds id at
  // depth 1, x, then id at depth 0, kept is id, x, but the result must be x, id.
  for (const auto& f : all) {
    for (const auto& k : kept) {
      if (k.owner == f.owner && k.declaredName == f.declaredName && k.depth == f.depth && k.name == f.name) {
        ordered.push_back(k);
        break;
      }
    }
  }
  if (ordered.empty()) return empty;
  auto& slot = cache[&t];
  slot = std::make_unique<std::vector<field>>(std::move(ordered));
  return *slot;
}

const std::map<std::string, std::string>& runtimeTypes() {
  static const std::map<std::string, std::string> m = {{"ThemePreferences", "ThemePreferences"}};
  return m;
}

}  // namespace vexa

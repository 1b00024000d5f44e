/*
 * Adds or removes hooks in a JSON settings document by slicing it into raw value texts instead of
 * decoding it, so number spellings, escapes and member order survive. parseObject checks the text
 * once and fills an orderedObject; the small readers built on the decoder rely on that check and
 * return views into the text they are given. editHooks first strips managed hooks from each event
 * through stripManaged, then appends new groups when installing, and renders the result.
 * findManaged walks the same levels, event, group and hook, without changing anything.
 */
#include "internal/integration/ordered.h"

#include <utility>

#include "base/format.h"
#include "base/json.h"

namespace kelvo::integration {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Where a token may begin; anything else is not one, as a streaming reader sees it.
bool tokenStart(char c) {
  return std::string_view("{}[],:\"-0123456789tfn").find(c) != std::string_view::npos;
}

// The end of the object that starts at `from` (its '{'), found by counting brackets outside
// strings; npos when it does not close.
size_t objectEnd(std::string_view s, size_t from) {
  int depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    // Brackets inside a string must not count: in {"a":"}"} the inner brace is skipped and the
    // result is 9. The inner loop stops on the closing quote, which the outer loop then steps
    // over.
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        // An escape hides the next byte, so \" does not end the string.
        if (s[i] == '\\') ++i;
      }
      if (i >= s.size()) return std::string_view::npos;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

using members = std::vector<std::pair<std::string, std::string_view>>;

// The members of a well-formed value that is an object, with their raw values.
std::optional<members> objectMembers(std::string_view raw) {
  // The values are views into raw, which must outlive them. Duplicate names stay as separate
  // entries.
  base::json::Decoder d(raw);
  if (d.Peek() != '{') return std::nullopt;
  members out;
  d.BeginObject();
  std::string key;
  while (d.NextMember(key)) out.emplace_back(key, d.Skip());
  return out;
}

// The elements of a well-formed value that is an array.
std::optional<std::vector<std::string_view>> arrayElements(std::string_view raw) {
  base::json::Decoder d(raw);
  if (d.Peek() != '[') return std::nullopt;
  std::vector<std::string_view> out;
  d.BeginArray();
  while (d.NextElement()) out.push_back(d.Skip());
  return out;
}

// A member that is a string, decoded.
std::optional<std::string> stringMember(const members& ms, std::string_view name) {
  std::optional<std::string> out;
  // The last duplicate wins even when it is not a string: {"command":"a","command":1} gives
  // nullopt.
  for (const auto& [k, v] : ms) {
    if (k == name) out = v.starts_with('"') ? std::optional(base::json::UnquoteKeepingBytes(v))
                                            : std::nullopt;
  }
  return out;
}

std::optional<std::string_view> member(const members& ms, std::string_view name) {
  std::optional<std::string_view> out;
  for (const auto& [k, v] : ms) {
    if (k == name) out = v;
  }
  return out;
}

}  // namespace

// Keeps keys_ and vals_ holding the same keys, which compact relies on when it dereferences its
// lookup without a check.
void orderedObject::set(const std::string& key, std::string raw) {
  auto it = vals_.find(key);
  if (it == vals_.end()) {
    keys_.push_back(key);
    vals_.emplace(key, std::move(raw));
  } else {
    it->second = std::move(raw);
  }
}

// The view points into the stored string, so replacing or deleting this key invalidates it.
std::optional<std::string_view> orderedObject::get(const std::string& key) const {
  auto it = vals_.find(key);
  if (it == vals_.end()) return std::nullopt;
  return it->second;
}

bool orderedObject::del(const std::string& key) {
  if (vals_.erase(key) == 0) return false;
  std::erase(keys_, key);
  return true;
}

// Can fail because set takes raw text unchecked; a stored value that is not valid JSON surfaces
// here.
base::Result<std::string> orderedObject::compact() const {
  std::string out = "{";
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += plainString(keys_[i]);
    out.push_back(':');
    out += TRY(base::json::Compact(vals_.find(keys_[i])->second));
  }
  out.push_back('}');
  return out;
}

base::Result<std::string> orderedObject::render() const {
  std::string text = TRY(compact());
  std::string out = TRY(base::json::Indent(text, "", "  "));
  out.push_back('\n');
  return out;
}

base::Result<orderedObject> parseObject(std::string_view data) {
  orderedObject obj;
  size_t at = 0;
  while (at < data.size() && isSpace(data[at])) ++at;
  if (at == data.size()) return obj;
  if (data[at] != '{') {
    // Compact runs here only for its error message, since no JSON value begins with such a byte.
    if (!tokenStart(data[at])) return base::Err(base::json::Compact(data).error());
    return base::Err("not a JSON object");
  }
  size_t end = objectEnd(data, at);
  // Only the object's own text is checked, so whatever follows it is judged separately below.
  std::string_view text = data.substr(at, end == std::string_view::npos ? data.size() - at
                                                                         : end - at);
  // Malformed or unclosed: the reader's own message.
  if (auto ok = base::json::Compact(text); !ok) return base::Err(ok.error());
  // An unclosed object has already failed above, so `end` is a real offset from here on, and text
  // starts with '{', so objectMembers has a value.
  members ms = *objectMembers(text);
  // Going through set folds duplicates: the first fixes the place, the last gives the value.
  for (auto& [key, raw] : ms) obj.set(key, std::string(raw));
  size_t rest = end;
  while (rest < data.size() && isSpace(data[rest])) ++rest;
  if (rest < data.size() && tokenStart(data[rest])) {
    return base::Err("trailing data after the object");
  }
  return obj;
}

std::string plainString(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20 and
    // be escaped.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(hex[u >> 4]);
          out.push_back(hex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

base::Result<std::string> joinArray(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += TRY(base::json::Compact(elements[i]));
  }
  out.push_back(']');
  return out;
}

// Member order, number spelling and escapes all count as differences, and malformed text on either
// side gives false.
bool sameJSON(std::string_view a, std::string_view b) {
  if (trimSpace(a).empty()) a = "{}";
  auto ca = base::json::Compact(a);
  auto cb = base::json::Compact(b);
  return ca && cb && *ca == *cb;
}

bool isManagedCommand(std::string_view command) {
  return command.find(" agent-hook ") != std::string_view::npos &&
         command.find(" --integration ") != std::string_view::npos;
}

// Expects raw to be well formed already. The elements are copied into owning strings, so a caller
// may overwrite the event while still using them.
base::Result<std::vector<std::string>> hookGroups(std::string_view event, std::string_view raw) {
  if (trimSpace(raw) == "null") return std::vector<std::string>{};
  auto els = arrayElements(raw);
  if (!els) return base::Err(base::Errorf("hooks.%s is not an array", event));
  return std::vector<std::string>(els->begin(), els->end());
}

std::vector<std::string> groupCommands(std::string_view group) {
  std::vector<std::string> out;
  // An unexpected shape gives no commands rather than an error, so a user's odd entries do not
  // stop a search.
  auto ms = objectMembers(group);
  if (!ms) return out;
  auto hooks = member(*ms, "hooks");
  if (!hooks) return out;
  auto els = arrayElements(*hooks);
  if (!els) return out;
  for (std::string_view el : *els) {
    auto hook = objectMembers(el);
    if (!hook) return {};  // not an array of objects: no commands at all
    if (auto cmd = stringMember(*hook, "command"); cmd && !cmd->empty()) out.push_back(*cmd);
  }
  return out;
}

// No hooks member gives an empty list, but hooks that is not an object, or an event that is
// neither an array nor null, fails the whole search.
base::Result<std::vector<managedEntry>> findManaged(std::string_view document) {
  orderedObject root = TRY(parseObject(document));
  std::vector<managedEntry> out;
  auto hooksRaw = root.get("hooks");
  if (!hooksRaw) return out;
  auto hooks = parseObject(*hooksRaw);
  if (!hooks) return base::Err(base::Errorf("hooks is not an object: %w", hooks.error()));
  for (const std::string& event : hooks->keys()) {
    for (const std::string& group : TRY(hookGroups(event, *hooks->get(event)))) {
      for (std::string& cmd : groupCommands(group)) {
        if (isManagedCommand(cmd)) out.push_back({event, std::move(cmd)});
      }
    }
  }
  return out;
}

// A group whose shape is not understood comes back byte for byte with changed false, so it is
// never dropped.
strippedGroup stripManaged(std::string_view group) {
  auto ms = objectMembers(group);
  if (!ms) return {std::string(group), false};
  auto hooks = member(*ms, "hooks");
  if (!hooks) return {std::string(group), false};
  auto els = arrayElements(*hooks);
  if (!els) return {std::string(group), false};
  std::vector<std::string> kept;
  for (std::string_view el : *els) {
    // Elements that are not objects, or that lack a string command, are kept.
    if (auto hook = objectMembers(el)) {
      if (auto cmd = stringMember(*hook, "command"); cmd && isManagedCommand(*cmd)) continue;
    }
    kept.emplace_back(el);
  }
  // Must come before the test for empty: a group whose hooks array was already empty lost nothing
  // and has to stay.
  if (kept.size() == els->size()) return {std::string(group), false};
  // The whole group goes, including other members such as a matcher, since it has no hooks left to
  // apply to.
  if (kept.empty()) return {std::nullopt, true};
  // The texts came from a checked document, so compacting them cannot fail.
  auto obj = parseObject(group);
  // Replacing the value leaves hooks at its place among the group's members.
  obj->set("hooks", *joinArray(kept));
  return {*obj->compact(), true};
}

// Stripping comes first even on install, so installing again replaces the earlier hooks instead of
// piling up copies. The returned data is freshly indented even when changed is false.
base::Result<editResult> editHooks(std::string_view document, const std::vector<HookEvent>& events,
                                   std::string_view command, bool install,
                                   std::string_view matcher) {
  orderedObject root = TRY(parseObject(document));
  orderedObject hooks;
  bool hadHooks = false;
  if (auto raw = root.get("hooks")) {
    hadHooks = true;
    auto parsed = parseObject(*raw);
    if (!parsed) return base::Err(base::Errorf("hooks is not an object: %w", parsed.error()));
    hooks = std::move(*parsed);
  }
  bool removed = false;
  // A copy, because del alters the list that keys() refers to while this loop runs.
  std::vector<std::string> names = hooks.keys();
  for (const std::string& event : names) {
    std::vector<std::string> groups = TRY(hookGroups(event, *hooks.get(event)));
    std::vector<std::string> kept;
    bool changed = false;
    for (const std::string& g : groups) {
      strippedGroup s = stripManaged(g);
      changed = changed || s.changed;
      if (s.group) kept.push_back(std::move(*s.group));
    }
    // An untouched event keeps its value, even null or an empty array.
    if (!changed) continue;
    removed = true;
    if (kept.empty()) {
      // If this event is installed again below, it goes to the end of hooks, as its old place is
      // lost.
      hooks.del(event);
    } else {
      hooks.set(event, TRY(joinArray(kept)));
    }
  }
  if (install) {
    for (const HookEvent& ev : events) {
      // The member order written here takes part in the final comparison, so altering it makes the
      // next install over existing hooks report a change.
      std::string hook = "{\"command\":" + plainString(command);
      if (ev.Timeout != 0) hook += ",\"timeout\":" + std::to_string(ev.Timeout);
      hook += ",\"type\":\"command\"}";
      std::string group = "{\"hooks\":[" + hook + "]";
      if (!matcher.empty()) group += ",\"matcher\":" + plainString(matcher);
      group += "}";
      std::vector<std::string> groups;
      // User groups stay ahead of the new one; an event that is null becomes an array holding just
      // the new group.
      if (auto raw = hooks.get(ev.Name)) groups = TRY(hookGroups(ev.Name, *raw));
      groups.push_back(std::move(group));
      hooks.set(ev.Name, TRY(joinArray(groups)));
    }
  }
  // An empty hooks is deleted only when this call emptied it. A {} that was there before stays,
  // and removal from a document without hooks does not create one.
  if (!hooks.empty()) {
    root.set("hooks", TRY(hooks.compact()));
  } else if (hadHooks && removed) {
    root.del("hooks");
  }
  std::string out = TRY(root.render());
  // The texts decide, not `removed`: a reinstall strips and adds back the same hooks and can end
  // up unchanged. Differences in layout alone do not count.
  bool changed = !sameJSON(document, out);
  return editResult{std::move(out), changed};
}

}  // namespace kelvo::integration

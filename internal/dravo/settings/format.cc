#include <map>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/settings/settings.h"

namespace dravo::settings {

namespace {

constexpr std::string_view kHeader[] = {
    "# dravo's configuration, as Ghostty's: one setting a line, `key = value`.",
    "# It holds what differs from the defaults. dravo's Settings window edits",
    "# it in place, keeping your comments; what you save here applies at once.",
    "",
};

const key* findKey(std::string_view name) {
  for (const key& k : keys()) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// Whether a value written bare would not read back as itself: a control or other character
// that does not print (a line break would split the line), or outer quotes the reader takes
// off.
bool needsEscapes(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return true;
  for (size_t i = 0; i < v.size();) {
    auto d = base::utf8::Decode(v.substr(i));
    if (!d.valid || !base::IsPrint(d.rune)) return true;
    i += d.size;
  }
  return false;
}

}  // namespace

std::string quote(std::string_view value) {
  bool bare = !value.empty() && value.find('#') == std::string_view::npos &&
              !base::text::IsSpace(value.front()) && !base::text::IsSpace(value.back()) && !needsEscapes(value);
  return bare ? std::string(value) : base::Quote(value);
}

std::vector<line> parseLines(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<line> out;
  if (text.empty()) return out;
  int num = 0;
  for (std::string_view raw : base::text::Split(text, '\n')) {
    ++num;
    if (out.empty() && raw.empty()) continue;
    line l{.text = std::string(raw), .key = "", .value = "", .num = num};
    std::string_view t = base::text::TrimSpace(raw);
    if (!t.empty() && t[0] != '#') {
      size_t eq = t.find('=');
      l.key = base::text::TrimSpace(t.substr(0, eq));
      std::string_view v = eq == std::string_view::npos ? std::string_view() : base::text::TrimSpace(t.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
        // What the writer escaped comes back; a hand-written value whose backslashes are no
        // escapes stays as written.
        l.value = base::Unquote(v).value_or(std::string(v));
      } else {
        l.value = v;
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::pair<Settings, std::vector<std::string>> parse(std::string_view text) {
  Settings s = Default();
  std::vector<std::string> problems;
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>, std::less<>> vals;
  for (const line& l : parseLines(text)) {
    if (l.key.empty() || l.key == "remote-control") continue;
    if (l.key != "background" && !findKey(l.key)) {
      problems.push_back(base::Sprintf("line %d: no setting %q", l.num, l.key));
      continue;
    }
    auto [it, fresh] = vals.try_emplace(l.key);
    if (fresh) order.push_back(l.key);
    it->second.push_back(l.value);
  }

  if (auto bg = vals.find("background"); bg != vals.end()) {
    const std::string& v = bg->second.back();
    bool found = false;
    for (const auto& [name, theme] : NuviThemes) {
      if (v == name || v == theme) {
        s.LightTheme = s.DarkTheme = theme;
        found = true;
        break;
      }
    }
    if (!found && !v.empty()) {
      std::string ids;
      for (const auto& [name, theme] : NuviThemes) ids += (ids.empty() ? "" : ", ") + std::string(theme);
      problems.push_back(base::Sprintf("%s: %q is none of %s", "background", v, ids));
    }
  }
  std::string fallback = s.LightTheme;

  for (const std::string& name : order) {
    const key* k = findKey(name);
    if (!k) continue;  // background
    const auto& v = vals[name];
    if (!k->list && v.back().empty() && name != "font-family") continue;
    if (auto st = k->set(s, v); !st) problems.push_back(name + ": " + st.error().Message());
  }

  if (s.LightTheme.empty() || s.LightTheme == "nuvi") s.LightTheme = fallback;
  if (s.DarkTheme.empty() || s.DarkTheme == "nuvi") s.DarkTheme = fallback;
  s.normalize();
  return {std::move(s), std::move(problems)};
}

std::string format(const Settings& s, std::string_view text) {
  std::vector<line> lines = parseLines(text);
  std::vector<std::string> out;
  if (lines.empty()) out.assign(std::begin(kHeader), std::end(kHeader));

  // Lines the reader rejected are not the record's to drop: a key the record still holds as
  // the file gave it keeps its lines as written, and a list the person changed keeps the
  // entries that fail by themselves after its new values. A typo is reported again at the
  // next read rather than lost to a save of something else.
  std::map<std::string, std::vector<const line*>, std::less<>> own;
  bool legacy = false;
  for (const line& l : lines) {
    if (findKey(l.key) != nullptr) own[l.key].push_back(&l);
    legacy = legacy || l.key == "background";
  }
  auto fails = [](const key& k, const std::vector<std::string>& values) {
    Settings probe = Default();
    return !k.set(probe, values);
  };
  std::map<std::string, bool, std::less<>> asWritten, keepFailing;
  if (!own.empty()) {
    const Settings was = parse(text).first;
    for (const auto& [name, ls] : own) {
      const key& k = *findKey(name);
      if (name == "theme" && legacy) continue;
      std::vector<std::string> values;
      for (const line* l : ls) values.push_back(l->value);
      if (!k.list && values.back().empty()) continue;  // read as absent
      if (!fails(k, values)) continue;
      if (k.get(s) == k.get(was)) asWritten[name] = true;
      else if (k.list) keepFailing[name] = true;
    }
  }

  std::map<std::string, bool, std::less<>> written;
  auto put = [&](const key& k) {
    for (const auto& v : k.get(s)) out.push_back(k.name + " = " + quote(v));
    written[k.name] = true;
    if (!keepFailing[k.name]) return;
    for (const line* l : own[k.name]) {
      if (fails(k, {l->value})) out.push_back(l->text);
    }
  };
  for (const line& l : lines) {
    const key* k = findKey(l.key == "background" ? "theme" : l.key);
    if (!k) {
      out.push_back(l.text);
      continue;
    }
    if (asWritten[k->name]) {
      out.push_back(l.text);
      written[k->name] = true;
      continue;
    }
    if (!written[k->name]) put(*k);
  }
  const Settings defaults = Default();
  for (const key& k : keys()) {
    if (!written[k.name] && k.get(s) != k.get(defaults)) put(k);
  }
  std::string joined;
  for (const auto& l : out) joined += l + "\n";
  return joined;
}

}  // namespace dravo::settings

/*
 * Turns the command, copy-pipe, copy-mode and review entries of a KeybindingsConfig into usable
 * bindings and into reports of what is wrong with them. Small resolvers derive the type, name,
 * label, size and section of one command entry, and commandProblem gives the first reason to
 * reject it. CommandProblems and Commands both apply that check and then the same first-name-wins
 * rule, so an entry reported as ignored is also left out of the list. Lookups filter the config
 * afresh on each call, so a changed config takes effect without any reset.
 */
#include "internal/config/commands.h"

#include <algorithm>
#include <map>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/config/boxsize.h"
#include "internal/config/keys.h"

namespace kelvo::config {
namespace {

std::string Trimmed(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// 32-bit FNV-1a. The names it yields must stay the same between runs, because ResolvedName feeds
// them into action strings.
uint32_t Fnv1a(std::string_view data) {
  uint32_t h = 2166136261u;
  // Reading the bytes as unsigned keeps values from 0x80 up from being sign-extended into the
  // upper bits of the hash.
  for (unsigned char c : data) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// An empty or unparsable size falls back to 80%, so "150%" gives "80%" while " 60 " gives "60".
// commandProblem reports a bad size; this only guarantees a usable spec.
std::string BoxSpec(const std::string& v) {
  std::string t = Trimmed(v);
  if (ParseBoxSize(t)) return t;
  return "80%";
}

}  // namespace

const std::vector<std::string>& copyModeFixedKeys() {
  // Callers compare by exact string, so case matters: g and G are separate entries. The digits 1
  // to 9 are absent because CopyModeProblems tests for them itself.
  static const std::vector<std::string> keys = {
      "h", "j", "k", "l", "left", "down", "up", "right", "w", "b", "e", "W", "B", "E",
      "0", "^", "$", "g", "G", "H", "M", "L", "{", "}", "%", "f", "F", "t", "T", ";",
      ",", "ctrl+u", "ctrl+d", "ctrl+b", "ctrl+f", "pgup", "pgdown", "ctrl+l", "/", "?",
      "n", "N", "v", "V", "ctrl+v", "o", "y", "Y", "c", "i", "q", "esc", "ctrl+c", "tab"};
  return keys;
}

const std::vector<std::string>& reviewFixedKeys() {
  static const std::vector<std::string> keys = {
      "j", "k", "down", "up", "pgdown", "pgup", "ctrl+d", "ctrl+u", "space", "g", "G",
      "home", "end", "tab", "enter", "c", "C", "e", "x", "S", "s", "h", "l", "left",
      "right", "u", "b", "w", "r", "esc", "q"};
  return keys;
}

std::pair<std::string, bool> cutPrefixKey(std::string_view key) {
  std::string k = Trimmed(key);
  // The length must exceed 7, so a lone "prefix+" does not count as a prefixed key. Only the
  // prefix is matched without regard to case; the rest keeps its case, so " Prefix+G " gives "G".
  if (k.size() > 7 && base::text::ToLowerASCII(k.substr(0, 7)) == "prefix+") {
    return {k.substr(7), true};
  }
  return {"", false};
}

// Makes a name of lower-case letters and digits, with one dash for each run of other characters: "
// Héllo, World  " becomes "h-llo-world". A max of 0 means no limit. The result is empty when the
// text holds no ASCII letter or digit.
std::string commandSlugN(std::string_view s, size_t max) {
  std::string in = lowerKey(base::text::TrimSpace(s));
  std::string slug;
  std::string_view rest = in;
  while (!rest.empty()) {
    auto d = base::utf8::Decode(rest);
    rest.remove_prefix(d.size);
    char32_t r = d.rune;
    bool alnum = r <= 126 && ((r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') ||
                              (r >= '0' && r <= '9'));
    if (alnum) {
      slug += static_cast<char>(r);
    } else if (!slug.empty() && slug.back() != '-') {
      // The check on slug.back() folds a run into one dash, and the check for an empty slug
      // prevents a leading one.
      slug += '-';
    }
    // Everything in the slug is ASCII, so bytes equal characters here. The trim below comes later
    // and can make the result shorter than max.
    if (max > 0 && slug.size() >= max) break;
  }
  size_t b = slug.find_first_not_of('-');
  if (b == std::string::npos) return "";
  size_t e = slug.find_last_not_of('-');
  return slug.substr(b, e - b + 1);
}

// True for one printable code point of any kind, digits and punctuation included, or the word
// "space". Names such as "left" and chords such as "alt+x" are longer than one code point and give
// false.
bool bareLetterKey(std::string_view key) {
  std::string k = Trimmed(key);
  if (k == "space") return true;
  auto d = base::utf8::Decode(k);
  if (k.empty() || d.size != k.size() || !d.valid) return false;
  // Rejects the control characters below 0x20, DEL, and the range 0x80 to 0x9f.
  return d.rune >= 0x20 && d.rune != 0x7f && !(d.rune >= 0x80 && d.rune < 0xa0);
}

std::string ResolvedType(const CommandBinding& c) {
  std::string t = base::text::ToLowerASCII(base::text::TrimSpace(c.Type));
  return t.empty() ? "popup" : t;
}

// Must try the same fields in the same order and with the same limit as ResolvedName, or nameClash
// would blame the wrong field. An empty label means that no field gives a slug.
std::pair<std::string, std::string> nameSource(const CommandBinding& c) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"name", &c.Name}, {"description", &c.Description}, {"command", &c.Command},
      {"key", &c.Key}};
  for (const auto& [label, text] : fields) {
    if (!commandSlugN(*text, 40).empty()) return {label, *text};
  }
  return {"", ""};
}

std::string ResolvedName(const CommandBinding& c) {
  for (const std::string* f : {&c.Name, &c.Description, &c.Command, &c.Key}) {
    std::string slug = commandSlugN(*f, 40);
    if (!slug.empty()) return slug;
  }
  // The NUL separators keep field boundaries in the hash, so "ab" plus "" differs from "a" plus
  // "b".
  std::string joined = c.Name + '\0' + c.Description + '\0' + c.Command + '\0' + c.Key;
  // Only separators means that all four fields are empty, and then there is no name at all.
  if (joined.find_first_not_of('\0') == std::string::npos) return "";
  return base::Sprintf("cmd-%08x", Fnv1a(joined));
}

std::string Action(const CommandBinding& c) { return "command:" + ResolvedName(c); }

std::string Label(const CommandBinding& c) {
  std::string desc = Trimmed(c.Description);
  if (!desc.empty()) return desc;
  std::string cmd = Trimmed(c.Command);
  if (cmd.empty()) return ResolvedName(c);
  if (ResolvedType(c) == "plugin_action") return "Plugin action " + cmd;
  return "Run " + cmd;
}

std::string WidthSpec(const CommandBinding& c) { return BoxSpec(c.Width); }
std::string HeightSpec(const CommandBinding& c) { return BoxSpec(c.Height); }

// Follows cutPrefixKey, so a key of just "prefix+" lands in the global section.
std::string Section(const CommandBinding& c) {
  return cutPrefixKey(c.Key).second ? "prefix_mode" : "global";
}

std::string BareKey(const CommandBinding& c) {
  auto [rest, ok] = cutPrefixKey(c.Key);
  return ok ? rest : Trimmed(c.Key);
}

// Returns the first problem found, or an empty string for a usable entry. The order decides which
// message the user sees when several things are wrong.
std::string commandProblem(const CommandBinding& c) {
  if (Trimmed(c.Key).empty()) {
    return "The entry has no key. Add a key, for example key = \"prefix+alt+g\".";
  }
  std::string type = ResolvedType(c);
  if (type != "scratch" && type != "popup" && type != "pane" && type != "shell" &&
      type != "plugin_action") {
    // Quotes the type as written, not the trimmed lower-case form, so stray spaces show up in the
    // message.
    return base::Sprintf(
        "The type %q is not known. Use scratch, popup, pane, shell or plugin_action.", c.Type);
  }
  if (Trimmed(c.Command).empty() && type != "scratch") {
    return "The entry has no command. Add a command.";
  }
  std::string name = ResolvedName(c);
  if (name.empty()) return "The entry has no name kelvo can use. Add a name with letters or digits.";
  // The comparison uses the slug, so "Scratch" and "scratch!" are refused too.
  if (name == "scratch") {
    return "The name scratch belongs to the built-in scratch terminal. Use a different name.";
  }
  KeyNormalizer norm;
  // The prefix is cut off first, so only the part after it has to be a valid key.
  if (auto check = norm.ValidateKey(BareKey(c)); !check.ok) return check.message;
  for (const auto& [word, value] : {std::pair<const char*, const std::string*>{"width", &c.Width},
                                    {"height", &c.Height}}) {
    std::string v = Trimmed(*value);
    // An empty size is allowed, since WidthSpec and HeightSpec fill in the default.
    if (v.empty()) continue;
    auto size = ParseBoxSize(v);
    if (!size) return base::Sprintf("The %s is not valid: %v.", word, size.error());
  }
  return "";
}

namespace {

// Explains a duplicate name; prev is the number of the entry that holds it. A name derived from
// another field needs the longer text, because the user never typed that name.
std::string nameClash(const CommandBinding& c, int prev, const std::string& name) {
  auto [label, text] = nameSource(c);
  if (label.empty() || label == "name") {
    return base::Sprintf(
        "An earlier entry has the name %q. Add a different name. kelvo ignores this entry.", name);
  }
  std::string cut;
  // Measures the slug without a limit, since the limited one can never show that something was
  // cut.
  if (commandSlugN(text, 0).size() > 40) cut = base::Sprintf(" kelvo uses only the first %d characters.", 40);
  // 38 characters plus "-2" make 40, so the suggested name survives the limit in ResolvedName
  // uncut. Dropping trailing dashes avoids a "--2" ending.
  std::string suggestion = name.substr(0, std::min<size_t>(38, name.size()));
  while (!suggestion.empty() && suggestion.back() == '-') suggestion.pop_back();
  suggestion += "-2";
  return base::Sprintf(
      "This entry has no name, so kelvo makes the name %q from its %s.%s Entry %d has the same "
      "name. Add a name to this entry, for example name = %q. kelvo ignores this entry.",
      name, label, cut, prev, suggestion);
}

}  // namespace

std::vector<CommandProblem> CommandProblems(const KeybindingsConfig& kb) {
  std::vector<CommandProblem> out;
  std::map<std::string, int> taken;
  int n = 0;
  for (const auto& c : kb.Command) {
    // Counts rejected entries too, so the number matches the position in the config.
    ++n;
    std::string name = ResolvedName(c);
    std::string problem = commandProblem(c);
    if (!problem.empty()) {
      out.push_back({n, c.Key, name, true, problem + " kelvo ignores this entry."});
      continue;
    }
    if (auto it = taken.find(name); it != taken.end()) {
      out.push_back({n, c.Key, name, true, nameClash(c, it->second, name)});
      continue;
    }
    // Reached only by accepted entries, so a broken entry never reserves its name.
    taken[name] = n;
    std::string bare = BareKey(c);
    // This is a warning with Ignored false: the entry still works and stays in Commands.
    if (Section(c) == "global" && bareLetterKey(bare)) {
      out.push_back({n, c.Key, name, false,
                     base::Sprintf("The key %s has no modifier and no prefix+, so kelvo takes it "
                                   "from every pane. Use prefix+%s or add a modifier, for "
                                   "example alt+%s.",
                                   bare, bare, bare)});
    }
  }
  return out;
}

std::vector<CommandBinding> Commands(const KeybindingsConfig& kb) {
  std::vector<CommandBinding> out;
  std::vector<std::string> names;
  for (const auto& c : kb.Command) {
    if (!commandProblem(c).empty()) continue;
    std::string name = ResolvedName(c);
    if (Contains(names, name)) continue;
    names.push_back(name);
    out.push_back(c);
  }
  return out;
}

// Searches only the accepted entries, so a rejected or duplicate one cannot be found by its
// action. The binding is returned as a copy.
std::pair<CommandBinding, bool> CommandFor(const KeybindingsConfig& kb, std::string_view action) {
  if (!action.starts_with("command:")) return {{}, false};
  for (const auto& c : Commands(kb)) {
    if (Action(c) == action) return {c, true};
  }
  return {{}, false};
}

bool isLeader(const KeybindingsConfig& kb, std::string_view key) {
  // An empty setting means ctrl+b. Both sides are canonicalised, so "control+a" matches "ctrl+a".
  std::string leader = kb.LeaderKey.empty() ? "ctrl+b" : kb.LeaderKey;
  return CanonicalKey(key) == CanonicalKey(leader);
}

std::string copyPipeProblem(const CopyPipeBinding& c) {
  std::string key = Trimmed(c.Key);
  if (key.empty()) return "The entry has no key. Add a key, for example key = \"p\".";
  if (Trimmed(c.Command).empty()) return "The entry has no command. Add a command.";
  KeyNormalizer norm;
  if (auto check = norm.ValidateKey(key); !check.ok) return check.message;
  return "";
}

// Keeps the first valid entry for each canonical key: "ctrl+Y" and a later "control+y" collide,
// and the first one stays.
std::vector<CopyPipeBinding> CopyPipes(const KeybindingsConfig& kb) {
  std::vector<CopyPipeBinding> out;
  std::vector<std::string> keys;
  for (const auto& c : kb.CopyPipe) {
    if (!copyPipeProblem(c).empty()) continue;
    std::string canon = CanonicalKey(c.Key);
    if (Contains(keys, canon)) continue;
    keys.push_back(canon);
    out.push_back(c);
  }
  return out;
}

std::pair<CopyPipeBinding, bool> CopyPipeFor(const KeybindingsConfig& kb, std::string_view key) {
  std::string canon = CanonicalKey(key);
  for (const auto& c : CopyPipes(kb)) {
    if (CanonicalKey(c.Key) == canon) return {c, true};
  }
  return {{}, false};
}

std::vector<CopyModeProblem> CopyModeProblems(const KeybindingsConfig& kb) {
  std::vector<CopyModeProblem> out;
  for (const auto& [action, keys] : kb.CopyMode) {  // std::map: ascending byte order
    for (const auto& key : keys) {
      std::string canon = CanonicalKey(key);
      if (canon.empty()) continue;
      // Tested before the fixed keys, so a key found in both places is reported as lost to the
      // copy pipe, with Override false.
      if (CopyPipeFor(kb, key).second) {
        out.push_back({action, key,
                       base::Sprintf("A [[keybindings.copy_pipe]] entry uses the key %s. The copy "
                                     "pipe runs, and %s does not. Use a different key.",
                                     key, action),
                       false});
      } else if (Contains(copyModeFixedKeys(), canon) ||
                 (canon.size() == 1 && canon[0] >= '0' && canon[0] <= '9')) {
        out.push_back({action, key,
                       base::Sprintf("Copy mode uses the key %s. This binding takes the key from "
                                     "copy mode. Use a different key, for example home or end.",
                                     key),
                       true});
      }
    }
  }
  return out;
}

std::vector<ReviewProblem> ReviewProblems(const KeybindingsConfig& kb) {
  std::vector<ReviewProblem> out;
  for (const auto& [action, keys] : kb.Review) {
    for (const auto& key : keys) {
      std::string canon = CanonicalKey(key);
      if (canon.empty() || !Contains(reviewFixedKeys(), canon)) continue;
      out.push_back({action, key,
                     base::Sprintf("The review overlay uses the key %s. This binding takes the "
                                   "key from the overlay. Use a different key.",
                                   key)});
    }
  }
  return out;
}

// Folds whitespace, line breaks included, to single spaces and limits the label to 32 code points.
std::string CopyCommandLabel(std::string_view command) {
  std::string out;
  bool space = false;
  for (char c : base::text::TrimSpace(command)) {
    if (base::text::IsSpace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  // Counts code points, not bytes, so no character is split. 31 of them plus the ellipsis make 32.
  if (base::utf8::RuneCount(out) > 32) {
    auto runes = base::utf8::ToRunes(out);
    return base::utf8::FromRunes(std::u32string_view(runes).substr(0, 31)) + "…";
  }
  return out;
}

std::string Label(const CopyPipeBinding& c) {
  std::string desc = Trimmed(c.Description);
  return desc.empty() ? CopyCommandLabel(c.Command) : desc;
}

}  // namespace kelvo::config

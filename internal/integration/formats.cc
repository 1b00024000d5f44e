/*
 * Adds kelvo's hooks to agent configuration texts, removes them, and reports what is installed,
 * for several layouts: JSON hook maps, a named JSON entry, a whole owned file, a marked TOML block
 * and a YAML list item. Each layout has an apply that returns the new text with a changed flag,
 * and a state that returns installed, current and version. What belongs to kelvo is told from the
 * user's content by its command line, its id mark, its block markers or the item's text. Content
 * that can't be parsed or isn't kelvo's ends in an error or is left as it was.
 */
#include "internal/integration/formats.h"

#include <toml++/toml.h>

#include <charconv>
#include <set>
#include <utility>

#include "base/format.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/textutil.h"
#include "internal/config/layered.h"

namespace kelvo::integration {
namespace {

constinit base::LazyRegex managedCommandRe(" agent-hook [a-z-]+ --integration \\d+");
// One alternative matches at a time, so the digits are in group 1 or in group 2; groupVersion
// picks the one that took part.
constinit base::LazyRegex versionRe("KELVO_INTEGRATION_VERSION=(\\d+)|--integration (\\d+)");
// Finds a line such as hooks = [...]. A [[hooks]] header doesn't match, since its line starts with
// a bracket.
constinit base::LazyRegex inlineHooksRe("(?m)^\\s*hooks\\s*=");
// Anchored at column 0 with no leading blanks, so an indented key of the same name is never taken
// for a top-level one.
constinit base::LazyRegex yamlTopKeyRe("^([A-Za-z0-9_-]+):[ \\t]*(.*)$");
constinit base::LazyRegex yamlItemRe("^([ \\t]*)-[ \\t]+(.*)$");

int number(std::string_view digits) {
  int n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Empty digits, or a number too large for an int, give 0, the same value as no version at all.
  return ec == std::errc() && p == digits.data() + digits.size() ? n : 0;
}

int groupVersion(const std::vector<base::Regex::Group>& g) {
  return number(g[1].matched ? g[1].text : g[2].text);
}

// installed, current and version from the managed entries found in a file.
fileState judge(const Target& t, const std::vector<managedEntry>& entries, std::string_view kelvo) {
  fileState s;
  s.installed = !entries.empty();
  // With entries of versions 2 and 3 side by side the reported version is 3, though such a file
  // can't be current.
  for (const managedEntry& e : entries) s.version = std::max(s.version, parseVersion(e.Command));
  std::string want = HookCommand(kelvo, t.ID, t.Version);
  std::set<std::string> seen;
  // Equal counts, no repeated event and every wanted event present together mean exactly one entry
  // per event. For events A and B, entries A, A fail on the repeat, and entries A, C pass the
  // count but fail below because B is missing.
  bool ok = entries.size() == t.Events.size();
  for (const managedEntry& e : entries) {
    ok = ok && e.Command == want && seen.insert(e.Event).second;
  }
  for (const HookEvent& ev : t.Events) ok = ok && seen.contains(ev.Name);
  s.current = s.installed && ok;
  return s;
}

// Gives an empty object when the key is absent; had lets the caller tell that from a hooks object
// that is there but empty.
base::Result<orderedObject> hooksOf(const orderedObject& root, bool& had) {
  had = false;
  auto raw = root.get("hooks");
  if (!raw) return orderedObject{};
  had = true;
  auto parsed = parseObject(*raw);
  if (!parsed) return base::Err(base::Errorf("hooks is not an object: %w", parsed.error()));
  return parsed;
}

// An element that isn't an object, or whose command is missing or not a string, counts as the
// user's, so it is kept and never causes an error here.
bool managedHook(std::string_view el) {
  auto hook = parseObject(el);
  if (!hook) return false;
  auto cmd = hook->get("command");
  return cmd && cmd->starts_with('"') &&
         isManagedCommand(base::json::UnquoteKeepingBytes(*cmd));
}

// A tab counts as one column, the same as a space.
int indentOf(std::string_view line) {
  int n = 0;
  while (static_cast<size_t>(n) < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

bool yamlBlank(std::string_view line) {
  std::string_view t = base::text::TrimSpace(line);
  return t.empty() || t.starts_with('#');
}

// A text ending in a line feed yields a last empty line: "a\n" gives "a" and "". Callers that join
// the lines again drop that line feed first.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

const base::Error& errNotOurs() {
  static const base::Error err("exists and was not written by kelvo, so it is left alone");
  return err;
}

// New TOML text must still read as TOML before it is written.
base::Status checkToml(std::string_view text) {
  // Depth is checked before the parser sees the text, against the limit used for kelvo's own
  // configuration.
  if (auto deep = config::checkNesting(text, config::kMaxConfigNesting)) return base::Err(*deep);
  try {
    (void)toml::parse(text);
  } catch (const toml::parse_error& e) {
    return base::Err(base::Errorf("the new text would not read as TOML: line %d: %s",
                                  int64_t(e.source().begin.line), std::string(e.description())));
  }
  return base::Ok();
}

bool isManagedFile(std::string_view data) {
  // The id mark is enough by itself; without it, at least one command found by the pattern must
  // also pass isManagedCommand.
  if (data.find("KELVO_INTEGRATION_ID=") != std::string_view::npos) return true;
  for (const auto& span : managedCommandRe->FindAll(data)) {
    std::string_view m = data.substr(span.begin, span.end - span.begin);
    if (isManagedCommand(m)) return true;
  }
  return false;
}

int maxVersion(std::string_view data) {
  int best = 0;
  for (const auto& g : versionRe->FindAllSubmatch(data)) best = std::max(best, groupVersion(g));
  return best;
}

int parseVersion(std::string_view text) {
  auto g = versionRe->FindSubmatch(text);
  return g ? groupVersion(*g) : 0;
}

std::string tomlString(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : s) {
    // Needed because char may be signed: bytes from 0x80 up would be negative and could not be
    // compared or shifted properly. As unsigned they pass through unchanged, which keeps UTF-8
    // text whole.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (u < 32 || u == 127) {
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

base::Result<splitResult> splitBlock(std::string_view text, std::string_view begin,
                                     std::string_view end) {
  size_t b = text.find(begin);
  if (b == std::string_view::npos) return splitResult{std::string(text), ""};
  size_t e = text.find(end, b);
  // Without the end marker there is no telling where kelvo's lines stop and the user's go on, so
  // nothing is cut.
  if (e == std::string_view::npos) {
    return base::Err("kelvo's block has a start marker and no end marker");
  }
  e += end.size();
  // The line feed after the end marker belongs to the block; tomlBlock::state relies on this when
  // it compares the block with freshly built text that ends in one.
  if (e < text.size() && text[e] == '\n') ++e;
  std::string_view before = text.substr(0, b);
  while (before.ends_with('\n')) before.remove_suffix(1);
  std::string_view after = text.substr(e);
  splitResult r;
  r.block = std::string(text.substr(b, e - b));
  // Blank lines before the block are dropped and one is put back if text follows. "a\n\n", block,
  // "b\n" gives "a\n\nb\n"; with the block last, the result is "a\n".
  if (before.empty()) {
    r.outside = std::string(after);
  } else if (e == text.size()) {
    r.outside = std::string(before) + "\n";
  } else {
    r.outside = std::string(before) + "\n\n" + std::string(after);
  }
  return r;
}

base::Result<std::vector<managedEntry>> flatManaged(const orderedObject& root) {
  bool had = false;
  orderedObject hooks = TRY(hooksOf(root, had));
  std::vector<managedEntry> out;
  for (const std::string& event : hooks.keys()) {
    for (const std::string& el : TRY(hookGroups(event, *hooks.get(event)))) {
      if (!managedHook(el)) continue;
      // managedHook has just parsed this element and found its command, so neither dereference can
      // meet an empty value.
      out.push_back({event, base::json::UnquoteKeepingBytes(*parseObject(el)->get("command"))});
    }
  }
  return out;
}

// --- nestedHooks -----------------------------------------------------------------------

base::Result<applyResult> nestedHooks::apply(const Target& t, const content& have,
                                             std::string_view kelvo, bool install) const {
  // With no file there is nothing to remove, and returning here keeps an uninstall from creating
  // one.
  if (!install && !have) return applyResult{};
  std::string command = install ? HookCommand(kelvo, t.ID, t.Version) : "";
  editResult r = TRY(editHooks(have.value_or(""), t.Events, command, install, matcher_));
  return applyResult{std::move(r.data), r.changed, false};
}

base::Result<fileState> nestedHooks::state(const Target& t, const content& have,
                                           std::string_view kelvo) const {
  if (!have) return fileState{};
  return judge(t, TRY(findManaged(*have)), kelvo);
}

// --- flatHooks -------------------------------------------------------------------------

base::Result<applyResult> flatHooks::apply(const Target& t, const content& have,
                                           std::string_view kelvo, bool install) const {
  if (!install && !have) return applyResult{};
  std::string_view doc = have ? std::string_view(*have) : std::string_view();
  orderedObject root = TRY(parseObject(doc));
  bool had = false;
  orderedObject hooks = TRY(hooksOf(root, had));
  bool removed = false;
  // The loop deletes from hooks, so it walks a copy of the names.
  std::vector<std::string> names = hooks.keys();
  for (const std::string& event : names) {
    std::vector<std::string> els = TRY(hookGroups(event, *hooks.get(event)));
    std::vector<std::string> kept;
    for (std::string& el : els) {
      if (!managedHook(el)) kept.push_back(std::move(el));
    }
    // Events without a kelvo entry are skipped and keep their raw text. The move above empties
    // strings but leaves the size of els as it was, so the comparison holds.
    if (kept.size() == els.size()) continue;
    removed = true;
    // An event left with no hooks is dropped; one that was already an empty array never gets here,
    // as its sizes are equal.
    if (kept.empty()) {
      hooks.del(event);
    } else {
      hooks.set(event, TRY(joinArray(kept)));
    }
  }
  if (install) {
    std::string command = HookCommand(kelvo, t.ID, t.Version);
    // Old entries are gone by now, so installing twice leaves one entry per event, placed after
    // the user's own.
    for (const HookEvent& ev : t.Events) {
      std::vector<std::string> els;
      if (auto raw = hooks.get(ev.Name)) els = TRY(hookGroups(ev.Name, *raw));
      els.push_back(entry_(command, ev));
      hooks.set(ev.Name, TRY(joinArray(els)));
    }
    if (version1_ && !root.get("version")) root.set("version", "1");
  }
  if (!hooks.empty()) {
    root.set("hooks", TRY(hooks.compact()));
  } else if (had && removed) {
    root.del("hooks");
  }
  std::string out = TRY(root.render());
  // Judged from the documents and not from removed, since reinstalling takes an entry out and puts
  // the same one back.
  bool changed = !sameJSON(doc, out);
  return applyResult{std::move(out), changed, false};
}

base::Result<fileState> flatHooks::state(const Target& t, const content& have,
                                         std::string_view kelvo) const {
  if (!have) return fileState{};
  orderedObject root = TRY(parseObject(*have));
  return judge(t, TRY(flatManaged(root)), kelvo);
}

// --- ownedFile -------------------------------------------------------------------------

base::Result<applyResult> ownedFile::apply(const Target& t, const content& have,
                                           std::string_view kelvo, bool install) const {
  // Someone else's file is never overwritten: uninstalling does nothing and installing is refused.
  if (have && !isManagedFile(*have)) {
    if (!install) return applyResult{};
    return base::Err(errNotOurs());
  }
  // An empty data value, not an empty string, marks that no file content remains; both flags are
  // set only if there was a file.
  if (!install) return applyResult{std::nullopt, have.has_value(), have.has_value()};
  std::string out = TRY(render_(t, kelvo));
  bool changed = !have || *have != out;
  return applyResult{std::move(out), changed, false};
}

base::Result<fileState> ownedFile::state(const Target& t, const content& have,
                                         std::string_view kelvo) const {
  if (!have || !isManagedFile(*have)) return fileState{};
  std::string want = TRY(render_(t, kelvo));
  // Current means equal byte for byte, so one edited by hand is still installed but no longer
  // current.
  return fileState{true, *have == want, maxVersion(*have)};
}

// --- namedBlock ------------------------------------------------------------------------

std::string namedBlock::block(const Target& t, std::string_view kelvo) const {
  std::string command = HookCommand(kelvo, t.ID, t.Version);
  orderedObject o;
  for (const HookEvent& ev : t.Events) {
    o.set(ev.Name, "[{\"command\":" + plainString(command) +
                       ",\"timeout\":" + std::to_string(ev.Timeout) + ",\"type\":\"command\"}]");
  }
  return *o.compact();  // built from valid pieces
}

base::Result<applyResult> namedBlock::apply(const Target& t, const content& have,
                                            std::string_view kelvo, bool install) const {
  if (!install && !have) return applyResult{};
  std::string_view doc = have ? std::string_view(*have) : std::string_view();
  orderedObject root = TRY(parseObject(doc));
  // The key alone doesn't prove ownership, as the user may have an entry of the same name; its
  // text must carry kelvo's marks before it is replaced or deleted.
  if (auto raw = root.get(key_); raw && !isManagedFile(*raw)) {
    if (!install) return applyResult{};
    return base::Err(base::Errorf("its %q entry was not written by kelvo, so it is left alone",
                                  key_));
  }
  if (install) {
    root.set(key_, block(t, kelvo));
  } else {
    root.del(key_);
  }
  std::string out = TRY(root.render());
  bool changed = !sameJSON(doc, out);
  return applyResult{std::move(out), changed, false};
}

base::Result<fileState> namedBlock::state(const Target& t, const content& have,
                                          std::string_view kelvo) const {
  if (!have) return fileState{};
  orderedObject root = TRY(parseObject(*have));
  auto raw = root.get(key_);
  if (!raw || !isManagedFile(*raw)) return fileState{};
  // The entry is compared through sameJSON, as it may have been laid out anew by render since
  // block built it.
  return fileState{true, sameJSON(*raw, block(t, kelvo)), maxVersion(*raw)};
}

// --- tomlBlock -------------------------------------------------------------------------

std::string tomlBlock::block(const Target& t, std::string_view kelvo) {
  std::string command = HookCommand(kelvo, t.ID, t.Version);
  std::string out = std::string(kTomlBegin) + "\n";
  for (const HookEvent& ev : t.Events) {
    out += "[[hooks]]\nevent = " + tomlString(ev.Name) + "\ncommand = " + tomlString(command) +
           "\ntimeout = " + std::to_string(ev.Timeout) + "\n\n";
  }
  out += std::string(kTomlEnd) + "\n";
  return out;
}

base::Result<applyResult> tomlBlock::apply(const Target& t, const content& have,
                                           std::string_view kelvo, bool install) const {
  if (!install && !have) return applyResult{};
  std::string_view text = have ? std::string_view(*have) : std::string_view();
  // The old block is cut out first, so the checks and the rebuilding below deal with the user's
  // text alone.
  splitResult s = TRY(splitBlock(text, kTomlBegin, kTomlEnd));
  std::string out;
  if (install) {
    // TOML doesn't let one key be both an inline array and an array of tables, so this gets its
    // own advice before the general syntax check.
    if (inlineHooksRe->Match(s.outside)) {
      return base::Err(
          "it sets hooks as an inline array, which kelvo's [[hooks]] tables cannot join. Move "
          "your hooks to [[hooks]] tables and install again");
    }
    std::string_view rest = s.outside;
    while (rest.ends_with('\n')) rest.remove_suffix(1);
    out = std::string(rest);
    if (!out.empty()) out += "\n\n";
    // The block goes to the end wherever it stood before. In TOML, keys after a table header
    // belong to that table, so user keys placed below it would become part of the last hook.
    out += block(t, kelvo);
    // The whole text is parsed, not just the block, since a clash can come from the two together.
    TRY(checkToml(out));
  } else {
    out = std::move(s.outside);
  }
  bool changed = !have || *have != out;
  return applyResult{std::move(out), changed, false};
}

base::Result<fileState> tomlBlock::state(const Target& t, const content& have,
                                         std::string_view kelvo) const {
  splitResult s = TRY(splitBlock(have.value_or(""), kTomlBegin, kTomlEnd));
  if (s.block.empty()) return fileState{};
  return fileState{true, s.block == block(t, kelvo), maxVersion(s.block)};
}

// --- yamlListItem ----------------------------------------------------------------------

std::string yamlValue(std::string_view text) {
  size_t hash = text.find(" #");
  // The comment is cut before the quotes are stripped, so "x" # note gives x.
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  if (text.starts_with('#')) return "";
  text = base::text::TrimSpace(text);
  // A lone quote character is not a pair; without the size test the substr length would wrap
  // around.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

base::Result<yamlListPlace> yamlListItem::locate(const std::vector<std::string>& lines) const {
  yamlListPlace p;
  int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    auto g = yamlTopKeyRe->FindSubmatch(lines[i]);
    if (!g || (*g)[1].text != key_) continue;
    // A value on the key's own line leaves no lines to insert under; a trailing comment alone is
    // fine, as yamlValue returns empty for it.
    if (!yamlValue((*g)[2].text).empty()) {
      return base::Err("its " + key_ + " key is written inline");
    }
    p.key = i;
    break;
  }
  if (p.key < 0) return p;
  p.end = n;
  for (int i = p.key + 1; i < n; ++i) {
    const std::string& l = lines[i];
    // YAML allows list items at the same indent as their parent key, so a dash in column 0 doesn't
    // end the section; blank lines and comments don't either.
    if (!yamlBlank(l) && indentOf(l) == 0 && !base::text::TrimSpace(l).starts_with('-')) {
      p.end = i;
      break;
    }
  }
  for (int i = p.key + 1; i < p.end; ++i) {
    if (!yamlBlank(lines[i])) {
      // The first real line under the key sets the indent that all its direct children are held
      // to.
      p.childIndent = indentOf(lines[i]);
      break;
    }
  }
  // The name is quoted so that characters such as a dot in it match only themselves.
  base::Regex subRe = *base::Regex::Compile("^[ \\t]+" + base::QuoteMeta(sub_) + ":[ \\t]*(.*)$");
  for (int i = p.key + 1; i < p.end; ++i) {
    auto g = subRe.FindSubmatch(lines[i]);
    // A key of the same name nested deeper belongs to something else and is passed over.
    if (!g || indentOf(lines[i]) != p.childIndent) continue;
    std::string v = yamlValue((*g)[1].text);
    if (v == "[]") {
      p.flowEmpty = true;
    } else if (!v.empty()) {
      return base::Err("its " + key_ + "." + sub_ + " list is written inline");
    }
    p.sub = i;
    break;
  }
  if (p.sub < 0) return p;
  for (int i = p.sub + 1; i < p.end; ++i) {
    const std::string& l = lines[i];
    if (yamlBlank(l)) continue;
    int in = indentOf(l);
    // For "  sub:", "    - a", "  other:" the child indent is 2: the item is recorded, then other
    // stops the loop, being at that indent without a dash. Items at the same indent as sub itself
    // are accepted.
    if (in < p.childIndent) break;
    bool item = yamlItemRe->Match(l);
    if (in == p.childIndent && !item) break;
    if (item) p.items.push_back(i);
  }
  return p;
}

// Returns an index into lines, not into items, so that apply can erase that line directly; -1
// means absent.
int yamlListItem::has(const std::vector<std::string>& lines, const yamlListPlace& place) const {
  for (int i : place.items) {
    auto g = yamlItemRe->FindSubmatch(lines[i]);
    if (g && yamlValue((*g)[2].text) == item_) return i;
  }
  return -1;
}

base::Result<applyResult> yamlListItem::apply(const Target&, const content& have,
                                              std::string_view, bool install) const {
  if (!install && !have) return applyResult{};
  std::string text = have.value_or("");
  // An empty text counts as ending in a line feed, so a newly made file gets one, while a file
  // without one stays that way.
  bool finalNL = text.empty() || text.back() == '\n';
  std::string_view body = text;
  if (body.ends_with('\n')) body.remove_suffix(1);
  std::vector<std::string> lines = splitLines(body);
  auto place = locate(lines);
  if (!place) {
    // An inline layout can't be edited line by line. Uninstalling leaves it alone, and installing
    // tells the user which item to add and where.
    if (!install) return applyResult{have, false, false};
    return base::Err(place.error().Message() + ". Add " + item_ + " to " + key_ + "." + sub_ +
                     " by hand");
  }
  int at = has(lines, *place);
  // The item is already as wanted, so the original text goes back untouched.
  if ((install && at >= 0) || (!install && at < 0)) return applyResult{have, false, false};
  std::string pad(place->childIndent, ' ');
  if (install) {
    if (place->key < 0) {
      lines.push_back(key_ + ":");
      lines.push_back("  " + sub_ + ":");
      lines.push_back("    - " + item_);
    } else if (place->sub < 0) {
      lines.insert(lines.begin() + place->key + 1, {pad + sub_ + ":", pad + "  - " + item_});
    } else {
      // A block item can't follow an inline [], so the brackets go before the item is added below.
      if (place->flowEmpty) lines[place->sub] = pad + sub_ + ":";
      if (!place->items.empty()) {
        int last = place->items.back();
        // After the last item's continuation lines, not between them.
        int after = last + 1;
        int lastIndent = indentOf(lines[last]);
        while (after < place->end && !yamlBlank(lines[after]) &&
               indentOf(lines[after]) > lastIndent && !yamlItemRe->Match(lines[after])) {
          ++after;
        }
        // The new item copies the last item's indent, which may differ from the pad used for a
        // list without items.
        lines.insert(lines.begin() + after, std::string(lastIndent, ' ') + "- " + item_);
      } else {
        lines.insert(lines.begin() + place->sub + 1, pad + "  - " + item_);
      }
    }
  } else {
    lines.erase(lines.begin() + at);
    // The erased line lies below sub, so that index still holds. The explicit [] keeps the value a
    // list, as a bare key would read as null, and locate accepts it on a later install.
    if (place->items.size() == 1) lines[place->sub] = pad + sub_ + ": []";
  }
  std::string out = base::text::Join(lines, "\n");
  if (finalNL) out += "\n";
  // What we write must still be found where we put it.
  {
    std::string_view check = out;
    if (check.ends_with('\n')) check.remove_suffix(1);
    std::vector<std::string> again = splitLines(check);
    // Only an install can fail here: the lines were edited as text, so the result is located
    // afresh to prove that the item is read back from the intended list.
    auto p2 = locate(again);
    if (install && (!p2 || has(again, *p2) < 0)) {
      return base::Err("the new text would not keep " + item_ + " in " + key_ + "." + sub_);
    }
  }
  bool changed = out != text || !have;
  return applyResult{std::move(out), changed, false};
}

base::Result<fileState> yamlListItem::state(const Target&, const content& have,
                                            std::string_view) const {
  if (!have) return fileState{};
  std::vector<std::string> lines = splitLines(*have);
  auto place = locate(lines);
  if (!place) return fileState{};
  bool in = has(lines, *place) >= 0;
  // The item carries no version, so installed and current are the same thing and the version is 0.
  return fileState{in, in, 0};
}

}  // namespace kelvo::integration

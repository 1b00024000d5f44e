/*
 * Builds one configuration out of a main TOML file, the files it includes and the files of a
 * drop-in directory. loadLayered reads the main file, lets layerLoader walk the includes depth
 * first and then the drop-ins, and appends the main file last, so Layers runs from weakest to
 * strongest. Merged folds the layers in that order, and a disabled entry removes its match from
 * the layers below. The lookup, edit and diff functions share one address form, KeyPath, in which
 * a segment with a leading NUL selects an array entry by name or key.
 */
#include "internal/config/layered.h"
#include "internal/config/tomledit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"

namespace kelvo::config {
namespace {

// Files that the main file or a drop-in includes directly are at depth 1, so a chain of 16 nested
// includes still loads and the 17th is skipped with a warning.
constexpr int kMaxIncludeDepth = 16;
constexpr std::string_view kDropInName = "config.d";

const std::vector<std::vector<std::string>>& pathKeys() {
  static const std::vector<std::vector<std::string>> keys = {
      {"plugins", "dirs"},          {"screenshot", "font_file"},
      {"tailscale", "socket"},      {"notify", "*", "token_file"},
      {"notify", "*", "user_file"}, {"notifications", "*", "sounds", "*"}};
  return keys;
}

bool nestedIncludeAllowed(const std::string& path) { return path == "tailscale"; }

std::string homeDir() {
  const char* h = std::getenv("HOME");
  return h ? std::string(h) : std::string();
}

// An unresolvable path, such as a missing include, comes back as given, so the identity checks in
// visit still have a string to compare.
std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) != nullptr) return std::string(buf);
  return p;
}

// Copies a node of any kind into a table slot or an array.
void putCopy(toml::table& t, std::string_view key, const toml::node& n) {
  n.visit([&](const auto& v) { t.insert_or_assign(key, v); });
}
void pushCopy(toml::array& a, const toml::node& n) {
  n.visit([&](const auto& v) { a.push_back(v); });
}

std::string stringField(const toml::table& t, std::string_view key) {
  if (const auto* v = t.get_as<std::string>(key)) return v->get();
  return "";
}

bool isTombstone(const toml::node& n) {
  const auto* t = n.as_table();
  if (t == nullptr) return false;
  const auto* d = t->get_as<bool>("disabled");
  return d != nullptr && d->get();
}

bool isArrayOfTables(const toml::node& n) {
  const auto* a = n.as_array();
  if (a == nullptr) return false;
  for (const auto& e : *a) {
    if (!e.is_table()) return false;
  }
  return true;
}

// Entry identity: names decide when both are present, else the keys.
bool entryMatches(const toml::node& elem, std::string_view name, std::string_view key) {
  const auto* t = elem.as_table();
  if (t == nullptr) return false;
  std::string en = stringField(*t, "name");
  // With names on both sides the keys are not consulted: an entry named a with key x does not
  // match name b, key x. An entry without a name still matches by key x.
  if (!name.empty() && !en.empty()) return name == en;
  return !key.empty() && key == stringField(*t, "key");
}

std::vector<std::string> sortedKeys(const toml::table& t) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : t) keys.emplace_back(k.str());
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ".";
    out += parts[i];
  }
  return out;
}

// Within: target lies inside dir by a relative path with no ".." step.
std::optional<std::string> within(std::string_view dir, std::string_view target) {
  auto rel = base::filepath::Rel(dir, target);
  // Tests whole path steps, so "../x" is refused while a file named "..x" inside dir is accepted.
  if (!rel || *rel == ".." || rel->starts_with("../")) return std::nullopt;
  return rel;
}

void makeAbsolute(toml::node& n, const std::string& dir) {
  auto fix = [&](toml::value<std::string>& s) {
    const std::string& v = s.get();
    if (v.empty() || v[0] == '/' || v[0] == '~') return;
    s = base::filepath::Join({dir, v});
  };
  if (auto* s = n.as_string()) {
    fix(*s);
  } else if (auto* a = n.as_array()) {
    for (auto& e : *a) {
      if (auto* es = e.as_string()) fix(*es);
    }
  }
}

// Walks the pattern one segment per call, with i as the next segment; "*" stands for each key of a
// table. The end test comes before the table test because the final node is normally a string or
// an array. A missing key or a non-table on the way ends the walk quietly.
void resolvePattern(toml::node& n, const std::vector<std::string>& pat, size_t i,
                    const std::string& dir) {
  if (i == pat.size()) {
    makeAbsolute(n, dir);
    return;
  }
  auto* t = n.as_table();
  if (t == nullptr) return;
  if (pat[i] == "*") {
    for (auto& [k, v] : *t) resolvePattern(v, pat, i + 1, dir);
  } else if (auto* v = t->get(pat[i])) {
    resolvePattern(*v, pat, i + 1, dir);
  }
}

// Has to run on a layer before merging, because a merged value no longer tells which file, and so
// which directory, it came from.
void resolveRelativePaths(toml::table& table, const std::string& dir) {
  for (const auto& pat : pathKeys()) resolvePattern(table, pat, 0, dir);
}

// Holds the state of one load. seen_ has the real paths of files already loaded, and the stack
// passed between includes and visit has those still open, from the main file down. Layers,
// warnings and missing files go straight into lc_, which must outlive the loader.
class layerLoader {
 public:
  explicit layerLoader(LayeredConfig& lc) : lc_(lc) {}

  std::string show(std::string_view p) const {
    if (p.empty()) return std::string(kDropInName);
    return displayPath(lc_.Main, p);
  }
  void warn(std::string msg) { lc_.Warnings.push_back(std::move(msg)); }

  // Depth first, keys in byte order; the dotted name is built only for a warning.
  void warnNested(const std::string& path, const toml::table& table) {
    struct level {
      std::vector<std::pair<std::string, const toml::table*>> subs;
      size_t next = 0;
    };
    auto subTables = [](const toml::table& t) {
      level l;
      for (const auto& k : sortedKeys(t)) {
        if (const auto* sub = t.get_as<toml::table>(k)) l.subs.emplace_back(k, sub);
      }
      return l;
    };
    std::vector<level> stack;
    stack.push_back(subTables(table));
    while (!stack.empty()) {
      level& top = stack.back();
      if (top.next == top.subs.size()) {
        stack.pop_back();
        continue;
      }
      // Points into the parsed table, not into stack, so it stays valid when the push_back below
      // moves the levels and leaves top dangling.
      const toml::table* sub = top.subs[top.next++].second;
      if (sub->contains("include")) {
        std::vector<std::string> at;
        // next has already moved past the current child, hence the minus one. With a open at the
        // first level and b at the second, the name becomes a.b.
        for (const auto& l : stack) at.push_back(l.subs[l.next - 1].first);
        std::string p = joinDots(at);
        if (!nestedIncludeAllowed(p)) {
          warn(base::Sprintf("%s has include in [%s], so it includes nothing. Put include at "
                             "the top of the file, before the first table.",
                             show(path), p));
        }
      }
      stack.push_back(subTables(*sub));
    }
  }

  base::Status includes(const std::string& from, const toml::table& table,
                        std::vector<std::string>& stack, int depth) {
    auto list = includeList(table.get("include"));
    if (!list) return base::Err(base::Errorf("%s: %w", from, list.error()));
    for (std::string name : *list) {
      bool optional = false;
      // The leading ? is a mark, not part of the name: "?local.toml" opens local.toml and makes
      // its absence silent.
      if (!name.empty() && name[0] == '?') {
        optional = true;
        name.erase(0, 1);
      }
      TRY(visit(resolveInclude(from, name), optional, LayerInclude, from, stack, depth + 1));
    }
    return base::Ok();
  }

  // Loads one file and, before adding it, the files it includes. Problems that can be skipped
  // become warnings and return Ok; an error ends the whole load.
  base::Status visit(const std::string& path, bool optional, LayerKind kind,
                     const std::string& from, std::vector<std::string>& stack, int depth) {
    std::string real = realPath(path);
    // Tested before the stack, where from is also found, so that a file including itself gets its
    // own message.
    if (!from.empty() && real == realPath(from)) {
      warn(base::Sprintf("%s includes itself. kelvo skips the include.", show(from)));
      return base::Ok();
    }
    if (std::find(stack.begin(), stack.end(), real) != stack.end()) {
      warn(base::Sprintf("%s includes %s, which includes it again. kelvo skips the second "
                         "include.",
                         show(from), show(path)));
      return base::Ok();
    }
    // Must follow the stack test: an open file is in seen_ as well, and testing seen_ first would
    // swallow the warning about a cycle. A file reached twice without a cycle is skipped silently
    // and keeps its first position.
    if (seen_.contains(real)) return base::Ok();
    if (depth > kMaxIncludeDepth) {
      warn(base::Sprintf("The include chain to %s is more than %d files deep. kelvo skips it.",
                         show(path), kMaxIncludeDepth));
      return base::Ok();
    }
    if (base::IsDir(path)) {
      return base::Err(base::Errorf(
          "%s includes %s, which is a directory. An include names one file. Put a directory "
          "of files in %s",
          show(from), show(path), std::string(kDropInName)));
    }
    auto data = readConfigFile(path);
    if (!data) {
      if (base::IsNotExist(data.error())) {
        lc_.Missing.push_back(path);
        if (!optional) {
          warn(base::Sprintf("%s includes %s, which does not exist. kelvo skips it.",
                             show(from), show(path)));
        }
        return base::Ok();
      }
      // An unreadable optional include or drop-in is skipped, while an unreadable plain include
      // stops the load. A file that can be read but not parsed is an error for any kind.
      if (optional || kind == LayerDropIn) {
        warn(base::Sprintf("kelvo cannot read %s, so it skips it: %v", show(path), data.error()));
        return base::Ok();
      }
      return base::Err(base::Errorf("failed to read %s: %w", path, data.error()));
    }
    auto table = parseLayer(*data);
    if (!table) return base::Err(base::Errorf("failed to parse %s: %w", path, table.error()));
    seen_.insert(real);
    warnNested(path, *table);
    stack.push_back(real);
    auto st = includes(path, *table, stack, depth);
    // Popped before the status is looked at, so the shared stack is balanced on failure too.
    stack.pop_back();
    TRY(st);
    table->erase("include");
    resolveRelativePaths(*table, base::filepath::Dir(path));
    // Appended after its includes, so the including file is merged later and overrides them.
    lc_.Layers.push_back({path, real, kind, from, std::move(*data), std::move(*table)});
    return base::Ok();
  }

  LayeredConfig& lc_;
  std::set<std::string> seen_;
};

// Counts array entries alone: a plain table with disabled = true is no tombstone, and tables
// nested inside entries are not searched.
bool hasTombstoneIn(const toml::table& t) {
  for (const auto& [k, v] : t) {
    if (const auto* sub = v.as_table()) {
      if (hasTombstoneIn(*sub)) return true;
    } else if (const auto* a = v.as_array()) {
      for (const auto& e : *a) {
        if (isTombstone(e)) return true;
      }
    }
  }
  return false;
}

}  // namespace

base::Result<std::string> readConfigFile(const std::string& path) {
  return base::ReadRegularFile(path, kMaxConfigFileBytes);
}

// Lstat sees the link itself and Stat follows it, so an error results when the link exists but its
// target cannot be reached. A missing path or an ordinary file gives nullopt.
std::optional<base::Error> brokenLink(const std::string& path) {
  auto l = base::Lstat(path);
  if (!l || !l->IsSymlink()) return std::nullopt;
  auto st = base::Stat(path);
  if (st) return std::nullopt;
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(path, ec).string();
  return base::Errorf("%s is a link to %s, which cannot be followed: %w", path, target,
                      st.error());
}

base::Result<toml::table> parseLayer(std::string_view bytes) {
  if (auto deep = checkNesting(bytes, kMaxConfigNesting)) return base::Err(*deep);
  try {
    return toml::parse(bytes);
  } catch (const toml::parse_error& e) {
    return base::Err(base::Errorf("toml: line %d, column %d: %s", e.source().begin.line,
                                  e.source().begin.column, std::string(e.description())));
  }
}

std::string expandHome(std::string_view p) {
  if (p == "~" || p.starts_with("~/") || p.starts_with("~\\")) {
    std::string home = homeDir();
    if (!home.empty()) return base::filepath::Join({home, p.substr(1)});
  }
  return std::string(p);
}

std::string absPath(std::string_view p) {
  if (!p.empty() && p[0] == '/') return base::filepath::Clean(p);
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return base::filepath::Clean(p);
  return base::filepath::Join({cwd.string(), p});
}

// Relative names start from the including file's directory, not the working directory: "../a.toml"
// in /etc/k/main.toml gives /etc/a.toml.
std::string resolveInclude(std::string_view from, std::string_view name) {
  std::string p = expandHome(name);
  if (p.empty() || p[0] != '/') p = base::filepath::Dir(from) + "/" + p;
  return base::filepath::Clean(p);
}

base::Result<std::vector<std::string>> includeList(const toml::node* value) {
  if (value == nullptr) return std::vector<std::string>{};
  if (const auto* s = value->as_string()) return std::vector<std::string>{s->get()};
  if (const auto* a = value->as_array()) {
    std::vector<std::string> out;
    for (const auto& e : *a) {
      const auto* s = e.as_string();
      if (s == nullptr) return base::Err(base::Errorf("include must be a list of file paths"));
      out.push_back(s->get());
    }
    return out;
  }
  return base::Err(base::Errorf("include must be a list of file paths"));
}

std::pair<std::vector<std::string>, bool> dropInFiles(const std::string& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  // A directory that exists but cannot be opened still reports true, which makes the config count
  // as layered.
  if (ec) return {{}, base::IsDir(dir)};
  std::vector<std::string> out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.starts_with(".") || !name.ends_with(".toml")) continue;
    std::string p = base::filepath::Join({dir, name});
    if (base::IsDir(p)) continue;
    out.push_back(p);
  }
  // Directory iteration has no specified order, and later files override earlier ones. Sorting is
  // by bytes, so 10-a.toml is loaded before 9-b.toml.
  std::sort(out.begin(), out.end());
  return {out, true};
}

// With HOME as /home/u and main in /home/u/k, the file /home/u/k/config.d/a.toml shows as
// config.d/a.toml and /home/u/b.toml as ~/b.toml.
std::string displayPath(std::string_view main, std::string_view p) {
  if (p == main) return std::filesystem::path(std::string(main)).filename().string();
  if (auto rel = within(base::filepath::Dir(main), p)) return *rel;
  std::string home = homeDir();
  if (!home.empty()) {
    if (auto rel = within(home, p)) return base::filepath::Join({"~", *rel});
  }
  return std::string(p);
}

std::string LayeredConfig::DisplayPath(std::string_view p) const { return displayPath(Main, p); }

base::Result<LayeredConfig> loadLayered(const std::string& mainPath, bool allowMissing) {
  LayeredConfig lc;
  lc.Main = absPath(mainPath);
  lc.DropInDir = base::filepath::Join({base::filepath::Dir(lc.Main), kDropInName});
  std::string data;
  // A link that leads nowhere is the person's, not a missing file to create in its place.
  if (auto broken = brokenLink(lc.Main)) return base::Err(*broken);
  auto read = readConfigFile(lc.Main);
  if (!read) {
    if (allowMissing && base::IsNotExist(read.error())) {
      // data stays empty, which parses to an empty table, so the drop-ins are still loaded.
      lc.MainMissing = true;
    } else if (base::IsDir(lc.Main)) {
      return base::Err(base::Errorf("%s is a directory. The config must be a file", lc.Main));
    } else {
      return base::Err(read.error());
    }
  } else {
    data = std::move(*read);
    if (base::IsDir(lc.Main)) {
      return base::Err(base::Errorf("%s is a directory. The config must be a file", lc.Main));
    }
  }
  auto table = parseLayer(data);
  if (!table) {
    return base::Err(base::Errorf("failed to parse config file %s: %w", lc.Main, table.error()));
  }
  bool hadInclude = table->contains("include");
  layerLoader loader(lc);
  std::string real = realPath(lc.Main);
  loader.seen_.insert(real);
  // With the main file on the stack, an include that leads back to it, even from a drop-in, is
  // reported as a cycle.
  std::vector<std::string> stack = {real};
  loader.warnNested(lc.Main, *table);
  TRY(loader.includes(lc.Main, *table, stack, 0));
  auto [files, exists] = dropInFiles(lc.DropInDir);
  for (const auto& f : files) TRY(loader.visit(f, false, LayerDropIn, "", stack, 0));
  table->erase("include");
  lc.Layers.push_back({lc.Main, real, LayerMain, "", std::move(data), std::move(*table)});
  lc.Layered = hadInclude || exists;
  return lc;
}

const toml::table& LayeredConfig::Merged() {
  if (!merged) {
    toml::table result;
    for (const auto& l : Layers) mergeTables(result, l.Values);
    // Needed after the fold: a tombstone whose array first appears in its own layer was copied
    // along with that array, with nothing to remove.
    stripTombstones(result);
    merged = std::move(result);
  }
  return *merged;
}

// An unlayered file without tombstones is returned byte for byte, comments included; otherwise the
// merged table is written anew and comments are gone.
base::Result<std::string> LayeredConfig::Bytes() {
  if (!Layered && !hasTombstone(mainLayer().Values)) return mainLayer().Data;
  return writeTable(Merged());
}

std::vector<ConfigLayer> LayeredConfig::Holders(const KeyPath& path) const {
  std::vector<ConfigLayer> out;
  for (const auto& l : Layers) {
    if (lookupPathOf(l.Values, path, false) != nullptr) out.push_back(l);
  }
  return out;
}

std::string writeTable(const toml::table& table) {
  std::ostringstream out;
  out << toml::toml_formatter(table);
  return out.str();
}

bool deepEqual(const toml::node& a, const toml::node& b) {
  if (a.type() != b.type()) return false;
  return a.visit([&](const auto& x) {
    using T = std::remove_cvref_t<decltype(x)>;
    const T* y = b.as<T>();
    return y != nullptr && x == *y;
  });
}

// Tables merge key by key, arrays of tables entry by entry, and anything else in src replaces the
// value in dst: {a={x=1}} with {a={y=2}} gives {a={x=1,y=2}}. An empty array in src replaces too,
// which lets a layer clear the entries below it.
void mergeTables(toml::table& dst, const toml::table& src) {
  for (const auto& [k, v] : src) {
    toml::node* d = dst.get(k.str());
    if (d == nullptr) {
      putCopy(dst, k.str(), v);
    } else if (d->is_table() && v.is_table()) {
      mergeTables(*d->as_table(), *v.as_table());
    } else if (v.is_array() && !v.as_array()->empty() && isArrayOfTables(v) &&
               isArrayOfTables(*d)) {
      toml::array merged = mergeEntries(*d->as_array(), *v.as_array());
      dst.insert_or_assign(k.str(), std::move(merged));
    } else {
      putCopy(dst, k.str(), v);
    }
  }
}

// Works on a copy of dst. An entry with neither name nor key cannot match and is appended, and a
// tombstone without a match does nothing. From entries a and b, a src that disables a and adds c
// gives b, c.
toml::array mergeEntries(const toml::array& dst, const toml::array& src) {
  toml::array result = dst;
  for (const auto& e : src) {
    const auto* et = e.as_table();
    if (et == nullptr) continue;
    std::string name = stringField(*et, "name"), key = stringField(*et, "key");
    int match = -1;
    if (!name.empty() || !key.empty()) {
      for (size_t i = 0; i < result.size(); ++i) {
        if (entryMatches(result[i], name, key)) {
          match = int(i);
          break;
        }
      }
    }
    if (!isTombstone(e)) {
      if (match < 0) {
        result.push_back(*et);
      } else {
        mergeTables(*result[size_t(match)].as_table(), *et);
      }
    } else if (match >= 0) {
      result.erase(result.begin() + match);
    }
  }
  return result;
}

void stripTombstones(toml::table& table) {
  for (auto& [k, v] : table) {
    if (auto* sub = v.as_table()) {
      stripTombstones(*sub);
    } else if (auto* a = v.as_array(); a != nullptr && !a->empty() && isArrayOfTables(v)) {
      // Runs backwards, so that erasing an entry does not shift the ones still to be tested.
      for (size_t i = a->size(); i-- > 0;) {
        if (isTombstone((*a)[i])) a->erase(a->begin() + i);
      }
    }
  }
}

bool hasTombstone(const toml::table& table) { return hasTombstoneIn(table); }

// The form is NUL, name, NUL, key. elemOf reads it back and tells it from a plain key by the
// leading NUL.
std::string entrySelector(std::string_view name, std::string_view key) {
  std::string s(1, '\0');
  s += name;
  s += '\0';
  s += key;
  return s;
}

ElemRef elemOf(std::string_view seg) {
  if (seg.empty() || seg[0] != '\0') return {};
  std::string_view rest = seg.substr(1);
  size_t nul = rest.find('\0');
  if (nul == std::string_view::npos) return {std::string(rest), "", true};
  return {std::string(rest.substr(0, nul)), std::string(rest.substr(nul + 1)), true};
}

// Gives selectors when every entry can be identified. A non-table, an entry without name and key,
// or an empty array gives nullopt, and collectLeaves then treats the array as a single value.
std::optional<std::vector<std::string>> entrySegs(const toml::array& array) {
  if (array.empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : array) {
    const auto* t = e.as_table();
    if (t == nullptr) return std::nullopt;
    std::string name = stringField(*t, "name"), key = stringField(*t, "key");
    if (name.empty() && key.empty()) return std::nullopt;
    out.push_back(entrySelector(name, key));
  }
  return out;
}

int entryIndexOf(const toml::array& array, std::string_view selector, bool countTombstones) {
  ElemRef ref = elemOf(selector);
  if (!ref.selector) return -1;
  for (size_t i = 0; i < array.size(); ++i) {
    if (!countTombstones && isTombstone(array[i])) continue;
    if (entryMatches(array[i], ref.name, ref.key)) return int(i);
  }
  return -1;
}

const toml::node* lookupPathOf(const toml::table& table, const KeyPath& path,
                               bool countTombstones) {
  const toml::node* cur = &table;
  for (const auto& seg : path) {
    if (elemOf(seg).selector) {
      const auto* a = cur->as_array();
      if (a == nullptr) return nullptr;
      int i = entryIndexOf(*a, seg, countTombstones);
      if (i < 0) return nullptr;
      cur = &(*a)[size_t(i)];
    } else {
      const auto* t = cur->as_table();
      if (t == nullptr) return nullptr;
      cur = t->get(seg);
      if (cur == nullptr) return nullptr;
    }
  }
  return cur;
}

void setPath(toml::table& table, const KeyPath& path, const toml::node& value) {
  if (path.empty()) return;
  const std::string& seg = path[0];
  if (path.size() == 1) {
    putCopy(table, seg, value);
    return;
  }
  // Looks one segment ahead, because a selector applies to the array stored under the segment
  // before it. The array is edited as a copy and put back; a missing one starts empty.
  if (elemOf(path[1]).selector) {
    toml::array arr;
    if (const auto* a = table.get_as<toml::array>(seg)) arr = *a;
    int i = entryIndexOf(arr, path[1], false);
    if (i >= 0) {
      // Erasing and inserting at the same index keeps the entry's position; the one-element array
      // turns value into a node that insert accepts.
      arr.erase(arr.begin() + i);
      toml::array tmp;
      pushCopy(tmp, value);
      arr.insert(arr.begin() + i, tmp[0]);
    } else {
      pushCopy(arr, value);
    }
    table.insert_or_assign(seg, std::move(arr));
    return;
  }
  if (table.get_as<toml::table>(seg) == nullptr) table.insert_or_assign(seg, toml::table{});
  setPath(*table.get_as<toml::table>(seg), KeyPath(path.begin() + 1, path.end()), value);
}

bool deletePath(toml::table& table, const KeyPath& path) {
  if (path.empty()) return false;
  KeyPath parent(path.begin(), path.end() - 1);
  const std::string& last = path.back();
  if (elemOf(last).selector) {
    const toml::node* p = lookupPathOf(table, parent, false);
    if (p == nullptr || !p->is_array()) return false;
    toml::array arr = *p->as_array();
    int i = entryIndexOf(arr, last, false);
    if (i < 0) return false;
    arr.erase(arr.begin() + i);
    // When the last entry goes, the key goes too. An empty array left in a layer would replace the
    // array from the layers below in mergeTables.
    if (!arr.empty()) {
      setPath(table, parent, arr);
    } else {
      deletePath(table, parent);
    }
    return true;
  }
  toml::table* holder = &table;
  if (!parent.empty()) {
    auto* p = const_cast<toml::node*>(lookupPathOf(table, parent, false));
    if (p == nullptr || !p->is_table()) return false;
    holder = p->as_table();
  }
  if (!holder->contains(last)) return false;
  holder->erase(last);
  return true;
}

// An empty table is a leaf of its own, as it would otherwise vanish from the list. An array with
// identifiable entries gives one path per entry, any other array a single path.
void collectLeaves(const toml::table& table, const KeyPath& prefix, std::vector<KeyPath>& out) {
  for (const auto& [k, v] : table) {
    KeyPath p = prefix;
    p.emplace_back(k.str());
    if (const auto* t = v.as_table()) {
      if (t->empty()) {
        out.push_back(p);
      } else {
        collectLeaves(*t, p, out);
      }
    } else if (auto segs = v.is_array() ? entrySegs(*v.as_array()) : std::nullopt) {
      for (const auto& s : *segs) {
        KeyPath e = p;
        e.push_back(s);
        out.push_back(e);
      }
    } else {
      out.push_back(p);
    }
  }
}

std::string tomlKey(std::string_view key) {
  bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
  return bare ? std::string(key) : tomlString(key);
}

// A selector attaches without a dot and shows the name, or the key when there is no name: keys,
// then an entry with key ctrl+x, then cmd gives keys[ctrl+x].cmd.
std::string displayKey(const KeyPath& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    ElemRef r = elemOf(path[i]);
    if (r.selector) {
      out += "[" + (r.name.empty() ? r.key : r.name) + "]";
    } else {
      if (i > 0) out += ".";
      out += tomlKey(path[i]);
    }
  }
  return out;
}

namespace {

// A toml::node is abstract and cannot be stored by value, so the new value travels in a one-key
// table under "v".
configChange setChange(const KeyPath& p, const toml::node& v) {
  toml::table holder;
  putCopy(holder, "v", v);
  return {p, std::move(holder), false, false};
}

std::optional<std::vector<std::string>> selectorsOf(const toml::array* a) {
  if (a == nullptr) return std::nullopt;
  return entrySegs(*a);
}

}  // namespace

// Compares by selector and returns false, with out untouched, when the arrays cannot be matched
// that way; diffTables then falls back to whole values. Entry order is not compared. Going from a,
// b to a changed b and a new c gives remove a, set b, set c.
bool diffEntries(const toml::array* cur, const toml::array* next, const KeyPath& prefix,
                 std::vector<configChange>& out) {
  static const toml::array empty;
  auto cs = selectorsOf(cur), ns = selectorsOf(next);
  bool curEmpty = cur == nullptr || cur->empty(), nextEmpty = next == nullptr || next->empty();
  // One side may be empty or absent as long as the other has selectors. Two empty arrays fail here
  // and are left to deepEqual in diffTables.
  if (!((cs && ns) || (cs && nextEmpty) || (ns && curEmpty))) return false;
  const toml::array& c = cur ? *cur : empty;
  const toml::array& n = next ? *next : empty;
  std::vector<std::string> curSel = cs.value_or(std::vector<std::string>{});
  std::vector<std::string> nextSel = ns.value_or(std::vector<std::string>{});
  for (size_t i = 0; i < curSel.size(); ++i) {
    KeyPath p = prefix;
    p.push_back(curSel[i]);
    auto it = std::find(nextSel.begin(), nextSel.end(), curSel[i]);
    if (it == nextSel.end()) {
      out.push_back({p, std::nullopt, true, false});
    } else if (const auto& ne = n[size_t(it - nextSel.begin())]; !deepEqual(c[i], ne)) {
      out.push_back(setChange(p, ne));
    }
  }
  for (size_t i = 0; i < nextSel.size(); ++i) {
    if (std::find(curSel.begin(), curSel.end(), nextSel[i]) != curSel.end()) continue;
    KeyPath p = prefix;
    p.push_back(nextSel[i]);
    out.push_back(setChange(p, n[i]));
  }
  return true;
}

// Keys of cur come first, then those found in next alone, both in byte order, so equal inputs give
// the same list of changes. A whole table added or removed is one change at its path.
void diffTables(const toml::table& cur, const toml::table& next, const KeyPath& prefix,
                std::vector<configChange>& out) {
  std::vector<std::string> keys = sortedKeys(cur);
  for (const auto& k : sortedKeys(next)) {
    if (!cur.contains(k)) keys.push_back(k);
  }
  for (const auto& k : keys) {
    KeyPath p = prefix;
    p.push_back(k);
    const toml::node* c = cur.get(k);
    const toml::node* n = next.get(k);
    if (c != nullptr && n != nullptr) {
      if (c->is_table() && n->is_table()) {
        diffTables(*c->as_table(), *n->as_table(), p, out);
      } else if (c->is_array() && n->is_array() && diffEntries(c->as_array(), n->as_array(), p, out)) {
      } else if (!deepEqual(*c, *n)) {
        out.push_back(setChange(p, *n));
      }
    } else if (n != nullptr) {
      if (n->is_array() && diffEntries(nullptr, n->as_array(), p, out)) continue;
      out.push_back(setChange(p, *n));
    } else {
      if (c->is_array() && diffEntries(c->as_array(), nullptr, p, out)) continue;
      out.push_back({p, std::nullopt, true, false});
    }
  }
}

}  // namespace kelvo::config

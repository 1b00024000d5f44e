/*
 * Saves changed settings back into the layered config files, editing lines in place where it can.
 * RenderUserConfig takes a snapshot of the record and returns a closure; running that closure
 * takes the save lock, reloads the layers and writes only the keys that differ between the old
 * baseline and the new text. applyChanges picks a layer for each key, and flush works out every
 * file's new text before the first write. Layers are ordered from weakest to strongest, with the
 * main file last. After a failed save, RewindSave must put the baseline and the forced keys back,
 * or the next save would not see the change.
 */
#include "internal/config/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "internal/config/holds.h"
#include "internal/config/loader.h"
#include "internal/config/tomledit.h"
#include "internal/config/write.h"

namespace kelvo::config {
namespace {

constexpr std::string_view kNotSaved = "the config files have an error, so kelvo did not save";

// Remembers, per file and key, the generation of the last save that wrote it. The closure from
// RenderUserConfig reaches it under saveMu. It is never freed, so it stays usable while static
// objects are torn down.
std::map<std::string, uint64_t>& keyGen() {
  static auto* m = new std::map<std::string, uint64_t>();
  return *m;
}

std::mutex& saveMu() {
  static auto* m = new std::mutex();
  return *m;
}

// The number is taken when a save is rendered, not when it runs, so rendering order decides which
// of two saves is newer.
std::atomic<uint64_t> saveSeq{0};

std::string genKey(const std::string& path, const KeyPath& key) {
  return path + '\x01' + displayKey(key);
}

// A path counts as its own prefix, and an empty prefix matches every path.
bool hasPrefix(const KeyPath& p, const KeyPath& prefix) {
  return p.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

// A toml::node cannot be copied through its base type, so visit supplies the concrete type and the
// copy travels under the key "v" of a small table.
configChange setOf(const KeyPath& path, const toml::node& value) {
  toml::table holder;
  value.visit([&](const auto& v) { holder.insert_or_assign("v", v); });
  return {path, std::move(holder), false, false};
}

// True for a non-empty table whose values are all tables, or a non-empty array of tables. Empty
// ones do not count, since they say nothing about what they would hold.
bool isCollection(const toml::node* n) {
  if (n == nullptr) return false;
  if (const auto* t = n->as_table()) {
    if (t->empty()) return false;
    for (const auto& [k, v] : *t) {
      if (!v.is_table()) return false;
    }
    return true;
  }
  if (const auto* a = n->as_array()) {
    if (a->empty()) return false;
    return std::all_of(a->begin(), a->end(), [](const toml::node& e) { return e.is_table(); });
  }
  return false;
}

// An entry with disabled = true stands for a removal; the key must be a boolean, so a string
// "true" does not count.
bool isTombstoneNode(const toml::node& n) {
  const auto* t = n.as_table();
  if (t == nullptr) return false;
  const auto* d = t->get_as<bool>("disabled");
  return d != nullptr && d->get();
}

bool isLookFile(const ConfigLayer& l) {
  return l.Kind == LayerDropIn && std::filesystem::path(l.Path).filename() == "look.toml";
}

template <class T>
void addOnce(std::vector<T>& list, const T& v) {
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// Gathers changes by layer index and writes them in one flush. It refers to lc instead of copying
// it, so lc must outlive it and its layers must not be reordered meanwhile.
struct layerWriter {
  LayeredConfig& lc;
  // Cached because fileWritable creates and removes a probe file each time it runs.
  std::map<int, bool> canWrite;
  std::map<int, std::vector<configChange>> changes;
  // Layers in the order they first received a change, which is also the order flush edits them in.
  std::vector<int> order;

  int mainIndex() const { return int(lc.Layers.size()) - 1; }

  bool writable(int i) {
    auto it = canWrite.find(i);
    if (it != canWrite.end()) return it->second;
    bool w = fileWritable(lc.Layers[size_t(i)].Path);
    canWrite[i] = w;
    return w;
  }

  // Searches from the strongest layer down and returns -1 when no file can be written.
  int lastWritable() {
    for (int i = mainIndex(); i >= 0; --i) {
      if (writable(i)) return i;
    }
    return -1;
  }

  // Indexes come out in rising order, so back() is the layer whose value wins.
  std::vector<int> holders(const KeyPath& path) const {
    std::vector<int> out;
    for (size_t i = 0; i < lc.Layers.size(); ++i) {
      if (lookupPathOf(lc.Layers[i].Values, path, true) != nullptr) out.push_back(int(i));
    }
    return out;
  }

  // Tells whether an entry named by a selector has keys in the layers below t that the new value
  // leaves out. If a lower layer gives the entry a and b and the new value has only a, merging
  // could bring b back, so the result is true.
  bool needsShadow(int t, const KeyPath& path, const toml::node* value) const {
    if (path.empty() || !elemOf(path.back()).selector) return false;
    if (value == nullptr || !value->is_table() || isTombstoneNode(*value)) return false;
    toml::table before;
    // Stops before t, since only the weaker layers can show through a value written there.
    for (int i = 0; i < t; ++i) mergeTables(before, lc.Layers[size_t(i)].Values);
    stripTombstones(before);
    const toml::node* old = lookupPathOf(before, path, false);
    if (old == nullptr || !old->is_table()) return false;
    const toml::table& fresh = *value->as_table();
    for (const auto& [k, v] : *old->as_table()) {
      if (!fresh.contains(k.str())) return true;
    }
    return false;
  }

  // Picks the layer to write a value to: the strongest one that already sets it, else one that
  // holds its siblings, else the strongest writable one. The path must not be empty, because
  // path.size() - 1 would wrap around.
  base::Result<int> target(const KeyPath& path, WriteNote& note) {
    std::vector<int> hs = holders(path);
    int owner = hs.empty() ? -1 : hs.back();
    if (owner >= 0) {
      // A value set by a look file goes to the main file, which is stronger, so the look file is
      // left alone when the main file can be written.
      if (isLookFile(lc.Layers[size_t(owner)])) {
        if (writable(mainIndex())) return mainIndex();
      } else if (writable(owner)) {
        return owner;
      }
    } else {
      // Tries the longest prefix first, so a new entry lands beside its nearest siblings. For
      // a.b.c it looks for a collection at a.b and then at a; a path of one element skips the
      // loop.
      for (size_t n = path.size() - 1; n >= 1; --n) {
        KeyPath prefix(path.begin(), path.begin() + long(n));
        for (int i = mainIndex(); i >= 0; --i) {
          const ConfigLayer& l = lc.Layers[size_t(i)];
          if (isLookFile(l) || !isCollection(lookupPathOf(l.Values, prefix, false))) continue;
          if (writable(i)) return i;
        }
      }
    }
    int t = lastWritable();
    if (t == -1) return base::Err(errNoWritableFile());
    // A weaker file would have no effect: with the owner at 2 and the best writable layer at 1,
    // layer 2 would still win. The save fails rather than write a value that does not show.
    if (owner >= 0 && t < owner) {
      return base::Err(base::Errorf(
          "kelvo cannot save %s. %s sets it, and kelvo cannot write that file. Change it there",
          displayKey(path), lc.DisplayPath(lc.Layers[size_t(owner)].Path)));
    }
    if (owner >= 0) {
      addOnce(note.Redirected, Redirect{lc.Layers[size_t(owner)].Path, lc.Layers[size_t(t)].Path});
    }
    return t;
  }

  void add(int i, configChange change) {
    auto& list = changes[i];
    if (list.empty() && std::find(order.begin(), order.end(), i) == order.end()) {
      order.push_back(i);
    }
    list.push_back(std::move(change));
  }

  // Deletes the key from every writable layer that holds it, because removing only the strongest
  // copy would uncover a weaker one. In a file that cannot be written, a selector entry needs a
  // tombstone, while a plain key is only noted as kept and the call still succeeds.
  base::Status planDelete(const configChange& change, WriteNote& note) {
    bool tomb = false;
    std::vector<int> hs = holders(change.path);
    for (int i : hs) {
      if (writable(i)) {
        add(i, change);
      } else if (elemOf(change.path.back()).selector) {
        tomb = true;
      } else {
        addOnce(note.Kept, lc.Layers[size_t(i)].Path);
      }
    }
    if (!tomb) return base::Ok();
    int t = lastWritable();
    // The tombstone has to sit at or above the strongest holder, or that holder would bring the
    // entry back. If t is a holder itself, its deletion is already queued ahead of the tombstone.
    if (t != -1 && t >= hs.back()) {
      toml::table stone = tombstoneFor(change.path.back());
      add(t, setOf(change.path, stone));
      return base::Ok();
    }
    return base::Err(base::Errorf(
        "kelvo cannot remove %s. A file that kelvo cannot write sets it. Remove it there",
        displayKey(change.path)));
  }

  // Used when a file's lines cannot be edited in place. Values can move to the main file because
  // it overrides the others, but a deletion cannot: the key would still stand in the original
  // file.
  base::Status moveToMain(int i, WriteNote& note) {
    const ConfigLayer& l = lc.Layers[size_t(i)];
    std::vector<configChange> list = changes[i];
    for (const auto& c : list) {
      if (c.deleted) {
        return base::Err(base::Errorf(
            "kelvo cannot remove %s from %s without writing the whole file again, and it does "
            "not rewrite a file you wrote. Remove it there by hand",
            displayKey(c.path), lc.DisplayPath(l.Path)));
      }
    }
    int main = mainIndex();
    if (!writable(main)) {
      std::string keys;
      for (size_t k = 0; k < list.size(); ++k) keys += (k ? ", " : "") + displayKey(list[k].path);
      return base::Err(base::Errorf(
          "kelvo cannot change %s in %s without writing the whole file again, and it cannot "
          "write config.toml. Change it there by hand",
          keys, lc.DisplayPath(l.Path)));
    }
    for (auto c : list) {
      // Worked out again because the main file has more layers beneath it, including the one the
      // change came from.
      c.shadow = needsShadow(main, c.path, c.Value());
      add(main, std::move(c));
    }
    addOnce(note.Moved, Redirect{l.Path, lc.Layers[size_t(main)].Path});
    base::Logf("Config: kelvo could not edit the lines of %s, so it wrote the change to %s", l.Path,
               lc.Layers[size_t(main)].Path);
    return base::Ok();
  }

  // Plans the included files first, then the main file, and writes only once every edit has
  // succeeded, so a parse error leaves all files as they were.
  base::Status flush(WriteNote& note) {
    struct planned {
      int i;
      std::string out;
    };
    std::vector<planned> plan;
    int main = mainIndex();
    // A copy, because moveToMain can append the main index to order during the loop.
    std::vector<int> others = order;
    for (int i : others) {
      if (i == main) continue;
      const ConfigLayer& l = lc.Layers[size_t(i)];
      auto r = editFile(l.Data, changes[i]);
      if (!r) return base::Err(base::Errorf("failed to parse %s: %w", l.Path, r.error()));
      if (r->ok) {
        plan.push_back({i, std::move(r->out)});
      } else {
        TRY(moveToMain(i, note));
      }
    }
    // Comes after the loop so that it also picks up changes moved over from other files.
    if (auto it = changes.find(main); it != changes.end() && !it->second.empty()) {
      const ConfigLayer& m = lc.Layers[size_t(main)];
      std::string data = lc.MainMissing ? firstRunHead(m.Path) : m.Data;
      std::string out = TRY(editMain(data, it->second, m.Path, &note));
      if (lc.MainMissing || out != m.Data) plan.push_back({main, std::move(out)});
    }
    for (const auto& p : plan) {
      const ConfigLayer& l = lc.Layers[size_t(p.i)];
      // Unchanged files are not touched. The main file was already compared when it was planned,
      // and a missing one has to be created anyway.
      if (p.i != main && p.out == l.Data) continue;
      TRY(writeConfigBytes(p.out, l.Path));
    }
    return base::Ok();
  }
};

}  // namespace

base::Error errNoWritableFile() {
  return base::Error(
      "kelvo cannot write config.toml or any file it includes. Make config.toml writable, or "
      "include a writable file",
      std::string(kNoWritableFile));
}

// Tests by creating a temporary file in the target's directory, after following symbolic links so
// the check applies to where the file really is. If realpath fails, as for a file that does not
// exist yet, the given path is used.
bool fileWritable(const std::string& path) {
  std::string real = path;
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) != nullptr) real = buf;
  // The one check every save of the app makes: a file the person made read-only stays so.
  if (auto st = base::Stat(real); st && st->IsRegular() && base::ReadOnly(real, st->mode)) return false;
  std::string dir = base::filepath::Dir(real);
  // Climbs to the nearest existing directory. For /a/b/c.toml with only /a present, the probe goes
  // into /a. The loop ends at the root, whose parent is itself.
  while (!base::IsDir(dir)) {
    std::string up = base::filepath::Dir(dir);
    if (up == dir) break;
    dir = up;
  }
  std::string tmpl = base::filepath::Join({dir, ".kelvo-write-check-XXXXXX"});
  // mkstemp fills in the X characters in place, so tmpl then holds the real name that unlink
  // needs.
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(tmpl.c_str());
  return true;
}

// Also erases tables left empty on the way back up: removing a.b.c where c was the only key takes
// b with it, and a too if nothing else is in it. A missing or non-table step ends the walk without
// a change.
void removePath(toml::table& table, const KeyPath& path) {
  if (path.empty()) return;
  if (path.size() == 1) {
    table.erase(path[0]);
    return;
  }
  auto* sub = table.get_as<toml::table>(path[0]);
  if (sub == nullptr) return;
  removePath(*sub, KeyPath(path.begin() + 1, path.end()));
  if (sub->empty()) table.erase(path[0]);
}

// Keeps held keys out of a save. A change at or below a held path is dropped; a table value that
// contains a held path loses just that part. With a.b held, setting a to {b = 1, c = 2} becomes a
// = {c = 2}.
std::vector<configChange> skipHeld(std::vector<configChange> changes,
                                   const std::vector<KeyPath>& held) {
  if (held.empty()) return changes;
  std::vector<configChange> out;
  for (auto& c : changes) {
    bool drop = false;
    for (const auto& h : held) {
      if (hasPrefix(c.path, h)) {
        drop = true;
        break;
      }
      if (h.size() > c.path.size() && hasPrefix(h, c.path) && !c.deleted && c.Value() != nullptr &&
          c.Value()->is_table()) {
        toml::table copy = *c.Value()->as_table();
        removePath(copy, KeyPath(h.begin() + long(c.path.size()), h.end()));
        // Nothing but held keys was in the table, so writing it would only leave an empty one.
        if (copy.empty()) {
          drop = true;
          break;
        }
        c = setOf(c.path, copy);
      }
    }
    if (!drop) out.push_back(std::move(c));
  }
  return out;
}

// Adds keys that must be considered even when the diff saw no difference. A key already covered by
// a change at or above it is left out, and one absent from want becomes a deletion.
std::vector<configChange> addForced(std::vector<configChange> changes, const toml::table& want,
                                    const std::vector<KeyPath>& forced) {
  for (const auto& k : forced) {
    bool covered = std::any_of(changes.begin(), changes.end(),
                               [&](const configChange& c) { return hasPrefix(k, c.path); });
    if (covered) continue;
    if (const toml::node* v = lookupPathOf(want, k, false)) {
      changes.push_back(setOf(k, *v));
    } else {
      changes.push_back({k, std::nullopt, true, false});
    }
  }
  return changes;
}

namespace {

// Tables the file wrote inline come out as ordinary tables.
void clearInline(toml::node& n) {
  if (auto* t = n.as_table()) {
    t->is_inline(false);
    for (auto& [k, v] : *t) clearInline(v);
  } else if (auto* a = n.as_array()) {
    for (auto& e : *a) clearInline(e);
  }
}

}  // namespace

base::Result<std::string> marshalTable(const toml::table& table) {
  std::string out;
  toml::table rest = table;
  clearInline(rest);
  // Written by hand ahead of everything else, since a top-level key placed after a table header
  // would belong to that table.
  if (const toml::node* inc = table.get("include")) {
    out += "include = " + encodeValue(*inc) + "\n\n";
    rest.erase("include");
  }
  std::ostringstream os;
  // One-line strings only, so every leading blank of a line is indentation.
  auto flags = toml::toml_formatter::default_flags & ~toml::format_flags::allow_multi_line_strings;
  os << toml::toml_formatter(rest, flags);
  if (os.fail()) return base::Err(base::Errorf("the TOML writer failed"));
  for (const auto& line : splitLines(os.str())) {
    // Halves the indentation, so four leading blanks become two. A line of blanks only has no
    // other character to find, and its whole length is used.
    size_t n = line.find_first_not_of(' ');
    if (n == std::string::npos) n = line.size();
    out += std::string(n / 2, ' ') + line.substr(n) + "\n";
  }
  return out;
}

// Tries a line edit first, which returns the edited text directly. Otherwise the whole file is
// produced again from the wanted table under a fresh head, and the path is recorded in note when
// there is one.
base::Result<std::string> editMain(std::string_view data, const std::vector<configChange>& changes,
                                   const std::string& path, WriteNote* note) {
  auto r = editFile(data, changes);
  if (!r) return base::Err(base::Errorf("failed to parse %s: %w", path, r.error()));
  if (r->ok) return std::move(r->out);
  base::Logf("Config: kelvo could not edit the lines of %s, so it wrote the whole file again", path);
  if (note != nullptr) addOnce(note->Rewritten, path);
  auto body = marshalTable(r->want);
  if (!body) return base::Err(base::Errorf("failed to write %s: %w", path, body.error()));
  return firstRunHead(path) + *body;
}

// Goes through UserConfig and back to text so that the result has the same shape as the text
// RenderUserConfig produces, and the two can be compared key by key.
base::Result<toml::table> effectiveTable(LayeredConfig& lc) {
  UserConfig cfg = TRY(parseLayered(lc));
  std::string text = TRY(MarshalUserConfig(cfg));
  return parseLayer(text);
}

base::Status applyChanges(LayeredConfig& lc, const std::vector<configChange>& changes,
                          WriteNote& note) {
  note.Main = lc.Main;
  if (changes.empty()) return base::Ok();
  layerWriter w{lc, {}, {}, {}};
  for (const auto& c : changes) {
    // Both planDelete and target rely on the path having a last element.
    if (c.path.empty()) continue;
    if (c.deleted || c.Value() == nullptr) {
      TRY(w.planDelete(c, note));
      continue;
    }
    int t = TRY(w.target(c.path, note));
    configChange routed = c;
    routed.shadow = w.needsShadow(t, c.path, c.Value());
    w.add(t, std::move(routed));
  }
  return w.flush(note);
}

// Applies the difference between base and next to what is on disk now. If base and next differ
// only in the gap while the file has since gained a new theme, only the gap is written and the
// theme stays. The generation table is used without a lock here, so calls must not overlap.
base::Status saveConfigData(const std::string& path, const std::optional<std::string>& base,
                            const std::string& next, uint64_t gen, const saveKeys& keys,
                            WriteNote& note) {
  auto lc = loadLayered(path, true);
  if (!lc) return base::Err(base::Errorf("%s: %w", kNotSaved, lc.error()));
  auto cur = effectiveTable(*lc);
  if (!cur) return base::Err(base::Errorf("%s: %w", kNotSaved, cur.error()));
  // Without a base there is no earlier state to compare with, so the current files take its place.
  toml::table from = *cur;
  if (base) from = TRY(parseLayer(*base));
  toml::table want = TRY(parseLayer(next));

  std::vector<configChange> changes;
  diffTables(from, want, {}, changes);
  changes = skipHeld(std::move(changes), keys.held);
  changes = addForced(std::move(changes), want, keys.forced);

  std::vector<configChange> kept;
  for (auto& c : changes) {
    auto it = keyGen().find(genKey(path, c.path));
    // A save rendered later has already written this key. If generation 6 ran first, a late
    // generation 5 skips the key instead of putting the older value back.
    if (it != keyGen().end() && gen < it->second) continue;
    const toml::node* have = lookupPathOf(*cur, c.path, false);
    // Drops changes the files already satisfy: a deletion of an absent key, or a value equal to
    // the current one. Forced keys pass through this test too.
    if (c.deleted || c.Value() == nullptr) {
      if (have == nullptr) continue;
    } else if (have != nullptr && deepEqual(*have, *c.Value())) {
      continue;
    }
    kept.push_back(std::move(c));
  }
  TRY(applyChanges(*lc, kept, note));
  // Recorded only after the write succeeded, so a failed save does not block an older one that is
  // still waiting.
  for (const auto& c : kept) keyGen()[genKey(path, c.path)] = gen;
  return base::Ok();
}

// Moves the baseline forward at once, before anything is written, so a second render compares
// against the first and not against the disk. An error from the path or the marshalling returns
// before the baseline changes.
base::Result<SaveWrite> RenderUserConfig(UserConfig& cfg) {
  // The file that was loaded, so a file in a later configuration folder is never shadowed by a
  // new one in an earlier folder.
  auto path = GetConfigPath();
  if (!path) return base::Err(base::Errorf("failed to resolve config path: %w", path.error()));
  auto data = MarshalUserConfig(cfg);
  if (!data) return base::Err(base::Errorf("failed to marshal config: %w", data.error()));
  std::string prior = std::move(cfg.baseline);
  cfg.baseline = *data;
  saveKeys keys{heldKeyPaths(cfg), takeForced(cfg)};
  uint64_t gen = saveSeq.fetch_add(1) + 1;
  UserConfig* rec = &cfg;
  // Everything the write needs is captured by value, so the record may change before the closure
  // runs. The closure does not read through rec; it only passes the pointer into the error.
  return SaveWrite([path = *path, prior, next = *data, gen, keys, rec](WriteNote& note) -> base::Status {
    std::lock_guard lock(saveMu());
    std::optional<std::string> from;
    // An empty baseline means no earlier text is known, which makes saveConfigData compare with
    // the files.
    if (!prior.empty()) from = prior;
    auto st = saveConfigData(path, from, next, gen, keys, note);
    if (!st) {
      return base::Err(base::Error::Make<SaveError>(st.error(), rec, prior, keys.forced));
    }
    return base::Ok();
  });
}

// Undoes the bookkeeping of RenderUserConfig after a failed write. A success, an error of another
// type or one that belongs to a different record changes nothing.
void RewindSave(UserConfig* cfg, const base::Status& err) {
  if (cfg == nullptr || err) return;
  const SaveError* se = err.error().As<SaveError>();
  if (se == nullptr || se->cfg != cfg) return;
  cfg->baseline = se->base;
  restoreForced(*cfg, se->forced);
}

// Renders and writes in one step, rewinding the record itself on failure. The note is cleared
// first, so it describes this save alone, and a null note is replaced by a local one.
base::Status SaveUserConfig(UserConfig& cfg, WriteNote* note) {
  WriteNote local;
  WriteNote& n = note ? *note : local;
  n = WriteNote{};
  auto write = RenderUserConfig(cfg);
  if (!write) return base::Err(write.error());
  auto st = (*write)(n);
  RewindSave(&cfg, st);
  return st;
}

}  // namespace kelvo::config

/*
 * Turns the JSON files of a themes folder into registered themes. readCustomThemes parses them
 * into a map by id, loadThemeFiles takes them in an order where a base comes before the themes
 * that name it, and mergeBase fills what a file leaves out before registerResolved publishes the
 * result. The themes usable as bases are shared state behind one mutex: a snapshot of the
 * built-ins and a map of user themes for each load. rememberBuiltins copies whatever the registry
 * holds, so it has to run before user themes are registered. A bad file becomes a problem text and
 * the others still load.
 */
#include "internal/theme/userthemes.h"

#include <dirent.h>
#include <utf8proc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "base/textutil.h"
#include "base/utf8.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/log.h"
#include "base/xdg.h"
#include "internal/theme/registry.h"

namespace kelvo::theme {
namespace {

namespace json = base::json;

// A file as parsed, before its base is applied. Dark is optional because a missing "dark" takes
// the base's value, while an explicit false must override it.
struct themeFile {
  std::string path;
  TerminalTheme theme;
  std::string Base;
  std::optional<bool> Dark;
  json::Value Chrome;
};

// A theme with base and defaults applied. The chrome stays in text form so that a theme built on
// this one can inherit it role by role.
struct resolvedTheme {
  TerminalTheme theme;
  chromeRaw chrome;
  std::string path;
  std::string base;
};

using themeMap = std::map<std::string, resolvedTheme, std::less<>>;

// mu guards the fields and also the entries of a load's map: baseTheme reads them under a shared
// lock and loadThemeFiles inserts under an exclusive one.
struct ThemeBases {
  std::shared_mutex mu;
  bool remembered = false;
  themeMap builtins;
  // The user themes of the latest load to start. Each load resolves against its own map, so
  // a load that starts meanwhile cannot take bases away from one still running.
  std::shared_ptr<themeMap> customs = std::make_shared<themeMap>();
};
ThemeBases& themeBases() {
  static ThemeBases b;
  return b;
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folds ASCII letters only, which is enough for the extension test; ids go through idOfFileName,
// which folds by Unicode.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::string trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

// Member lookup with the lenient rules of the decoder: exact name, then case-folded.
const json::Value* member(const json::Value& obj, std::string_view key) {
  // A value that is no object gives null here, so callers can pass array elements without checking
  // their type first.
  if (!obj.IsObject()) return nullptr;
  if (const json::Value* v = obj.Find(key)) return v;
  std::string folded = json::detail::FoldName(key);
  for (const auto& [k, v] : obj.object()) {
    if (json::detail::FoldName(k) == folded) return &v;
  }
  return nullptr;
}


// Used for error texts, so a value that cannot be written out becomes "?" instead of a second
// error.
std::string jsonText(const json::Value& v) {
  auto s = json::Marshal(v);
  return s ? *s : "?";
}

// Accepts a hex string or an object with r, g, b and a. A string is judged on its own; any other
// value that does not fit gets an error naming both accepted forms.
base::Result<Color> decodeTintColor(const json::Value& v) {
  if (v.IsString()) {
    const std::string& s = v.string_value();
    // The length test admits "#abc" (4) and "#aabbcc" (7) only, so "#aabbccdd" (9) is refused
    // before ParseHex sees it.
    if (s.size() >= 1 && s[0] == '#' && (s.size() == 4 || s.size() == 7)) {
      if (auto c = overlay::ParseHex(s)) return Color::FromRGBA(*c);
    }
    return base::Err(base::Errorf("invalid hex color %q (expected #RRGGBB or #RGB format)", s));
  }
  base::Error object_err("json: cannot unmarshal " + jsonText(v) + " into an RGBA object");
  if (v.IsObject()) {
    bool typed = true;
    std::array<std::optional<double>, 4> ch;
    const char* keys[4] = {"r", "g", "b", "a"};
    for (size_t i = 0; i < 4; ++i) {
      const json::Value* m = member(v, keys[i]);
      // A missing or null channel stays unset and is refused by the range check below, so
      // {"r":1,"g":2,"b":3} fails for want of "a".
      if (!m || m->IsNull()) continue;
      auto d = m->AsDouble();
      // A channel that is not a number makes the whole object the wrong type, which ends in the
      // two-part error and not in "invalid color values".
      if (!d) {
        typed = false;
        break;
      }
      ch[i] = *d;
    }
    if (typed) {
      uint8_t out[4];
      for (size_t i = 0; i < 4; ++i) {
        // Range first, so a huge value never reaches the integer conversion.
        if (!ch[i] || !(*ch[i] >= 0 && *ch[i] < 256)) {
          return base::Err(base::Errorf("invalid color values: %v", jsonText(v)));
        }
        // Fractions are cut, not rounded: 127.9 gives 127, and 255.5 passes the range check and
        // gives 255.
        out[i] = static_cast<uint8_t>(std::floor(*ch[i]));
      }
      return Color::RGB(out[0], out[1], out[2], out[3]);
    }
  }
  base::Error string_err("json: cannot unmarshal " + jsonText(v) + " into a hex string");
  base::Error both(object_err.Message() + "\n" + string_err.Message());
  return base::Err(
      base::Errorf("failed to unmarshal tint color (not RGBA object or hex string): %w", both));
}

// A wrong type in id, display_name, base, dark or a colour fails the whole file. Wrong types in
// credit_sources or chrome are passed over, as neither is needed to draw the terminal colours.
base::Result<themeFile> readThemeFile(const std::string& path, std::string_view data) {
  json::Value doc;
  if (auto st = json::Unmarshal(data, doc); !st) {
    return base::Err(base::Errorf("failed to parse theme JSON: %w", st.error()));
  }
  if (!doc.IsObject()) {
    return base::Err(base::Errorf("failed to parse theme JSON: %w",
                                  base::Error("json: cannot unmarshal " + jsonText(doc) +
                                              " into a theme object")));
  }
  themeFile f;
  f.path = path;
  // Missing and null both read as an empty string, which the code below treats as "not given"; any
  // other non-string is an error.
  auto text = [&](std::string_view key) -> base::Result<std::string> {
    const json::Value* v = member(doc, key);
    if (!v || v->IsNull()) return std::string();
    if (!v->IsString()) {
      return base::Err(base::Errorf("failed to parse theme JSON: %w",
                                    base::Errorf("json: cannot unmarshal %s into field %s of type string",
                                                 jsonText(*v), key)));
    }
    return v->string_value();
  };
  f.theme.id = TRY(text("id"));
  f.theme.display_name = TRY(text("display_name"));
  // Trimmed so that a blank base counts as no base and stray spaces do not break the lookup by id.
  f.Base = trim(TRY(text("base")));
  if (const json::Value* d = member(doc, "dark"); d && !d->IsNull()) {
    if (!d->IsBool()) {
      return base::Err(base::Errorf("failed to parse theme JSON: %w",
                                    base::Errorf("json: cannot unmarshal %s into field dark of type bool",
                                                 jsonText(*d))));
    }
    f.Dark = d->bool_value();
  }
  if (const json::Value* cs = member(doc, "credit_sources"); cs && cs->IsArray()) {
    for (const json::Value& c : cs->array()) {
      CreditSource src;
      if (const json::Value* n = member(c, "name"); n && n->IsString()) src.name = n->string_value();
      if (const json::Value* l = member(c, "link"); l && l->IsString()) src.link = l->string_value();
      f.theme.credit_sources.push_back(std::move(src));
    }
  }
  for (const ThemeColorKey& k : ThemeColorKeys()) {
    const json::Value* v = member(doc, k.name);
    if (!v || v->IsNull()) continue;
    auto c = decodeTintColor(*v);
    if (!c) return base::Err(base::Errorf("failed to parse theme JSON: %w", c.error()));
    f.theme.*k.member = *c;
  }
  if (const json::Value* c = member(doc, "chrome"); c && c->IsObject()) f.Chrome = *c;
  if (f.theme.id.empty()) {
    // "/themes/Nord.json" gets the id "nord". A file called just ".json" leaves nothing before the
    // dot and is refused, since the id is the key for everything that follows.
    f.theme.id = idOfFileName(path);
    if (f.theme.id.empty()) return base::Err(base::Error("theme has no ID"));
  }
  if (f.theme.display_name.empty()) f.theme.display_name = f.theme.id;
  return f;
}

// Collects chrome texts by role number, leaving index 0 unused. A dotted role name means nesting:
// a role "x.y" is read from the "y" entry of the object "x". Non-string values stay unset, as if
// they were missing.
chromeRaw chromeTexts(const json::Value& chrome) {
  chromeRaw raw;
  for (int r = 1; r <= kSettableRoles; ++r) {
    std::string name = RoleString(static_cast<Role>(r));
    const json::Value* v = nullptr;
    if (auto dot = name.find('.'); dot == std::string::npos) {
      v = chrome.Find(name);
    } else if (const json::Value* group = chrome.Find(name.substr(0, dot)); group && group->IsObject()) {
      v = group->Find(name.substr(dot + 1));
    }
    if (v && v->IsString()) raw[size_t(r)] = v->string_value();
  }
  return raw;
}

std::optional<resolvedTheme> baseTheme(const std::string& base, const std::string& self,
                                       const themeMap& customs) {
  ThemeBases& b = themeBases();
  std::shared_lock lock(b.mu);
  // A theme may name its own id as base to extend the built-in it replaces, so the user themes are
  // skipped in that case.
  if (base != self) {
    if (auto it = customs.find(base); it != customs.end()) return it->second;
  }
  // With a snapshot present the registry is not consulted, because it also holds user themes from
  // earlier loads, possibly the very theme being replaced.
  if (b.remembered) {
    if (auto it = b.builtins.find(base); it != b.builtins.end()) return it->second;
    return std::nullopt;
  }
  // The registry is queried without mu held, as in rememberBuiltins, so the two never nest their
  // locking.
  lock.unlock();
  auto t = Registry().Get(base);
  if (!t) return std::nullopt;
  return resolvedTheme{*t, chromeRawOf(chromeOf(base)), "", ""};
}

// Precedence is the file's own value, then the base, then the defaults. The base is already
// resolved, so one lookup brings in everything it inherited itself.
base::Result<resolvedTheme> mergeBase(const themeFile& f, const themeMap& customs) {
  resolvedTheme r{f.theme, chromeTexts(f.Chrome), f.path, f.Base};
  if (f.Dark) r.theme.dark = *f.Dark;
  if (!f.Base.empty()) {
    auto base = baseTheme(f.Base, f.theme.id, customs);
    if (!base) {
      return base::Err(base::Errorf("base %q is not a theme. Run kelvo list-themes for the names", f.Base));
    }
    for (const ThemeColorKey& k : ThemeColorKeys()) {
      if (!(r.theme.*k.member).present()) r.theme.*k.member = base->theme.*k.member;
    }
    if (!f.Dark) r.theme.dark = base->theme.dark;
    for (size_t i = 1; i <= kSettableRoles; ++i) {
      // Blank chrome text counts as unset, so a role given as "  " takes the base's text.
      if (trim(r.chrome[i]).empty()) r.chrome[i] = base->chrome[i];
    }
  }
  // Must come after the base is merged, or the defaults would occupy every gap the base should
  // fill. It also means a theme that sets only fg keeps its base's cursor if there is one, and
  // falls back to its own fg otherwise.
  fillDefaults(r.theme);
  return r;
}

// The chrome is built first because it can fail; returning there leaves neither the theme nor its
// chrome registered.
base::Status registerResolved(const resolvedTheme& r) {
  std::optional<Chrome> chrome = TRY(buildChrome(r.chrome, r.theme));
  Registry().Register({r.theme});
  registerChrome(r.theme.id, chrome);
  return base::Ok();
}

struct loadResult {
  std::vector<std::string> loaded;
  std::vector<std::string> problems;
};

// Resolves bases in passes until nothing more can be resolved.
void loadThemeFiles(std::map<std::string, themeFile>& files, loadResult& out) {
  ThemeBases& b = themeBases();
  auto customs = std::make_shared<themeMap>();
  {
    std::unique_lock lock(b.mu);
    b.customs = customs;
  }
  std::map<std::string, base::Error> failed;
  auto problem = [&](const themeFile& f, const base::Error& e) {
    out.problems.push_back(base::Sprintf("skipping custom theme %s: %v", baseName(f.path), e));
  };
  bool progress = true;
  // Each pass that makes progress removes at least one file, so the loop ends. With a on b and b
  // on c, the first pass loads c, the second b and the third a.
  while (progress && !files.empty()) {
    progress = false;
    for (auto it = files.begin(); it != files.end();) {
      themeFile& f = it->second;
      const std::string& id = it->first;
      // A file is ready once its base is not waiting here: the base has loaded, has failed, or was
      // never a user file and is looked up elsewhere.
      bool ready = f.Base.empty() || f.Base == id || !files.contains(f.Base);
      if (!ready) {
        ++it;
        continue;
      }
      progress = true;
      // The erase below ends the life of f and id, so the file is moved out first and later code
      // reads file.theme.id.
      themeFile file = std::move(f);
      it = files.erase(it);
      base::Status st = base::Ok();
      // A failed user theme fails those built on it, even if a built-in has the same id. If the
      // user's "nord" is broken, a theme based on "nord" reports that and does not quietly take
      // the built-in colours.
      if (auto bad = failed.find(file.Base); bad != failed.end() && file.Base != file.theme.id) {
        st = base::Err(base::Errorf("base %q does not load: %w", file.Base, bad->second));
      } else if (auto r = mergeBase(file, *customs); !r) {
        st = base::Err(r.error());
      } else if (auto reg = registerResolved(*r); !reg) {
        st = reg;
      } else {
        // Stored only after registration succeeded, so a later file can find only registered user
        // themes as its base.
        std::unique_lock lock(b.mu);
        (*customs)[file.theme.id] = *r;
        out.loaded.push_back(file.theme.id);
      }
      if (!st) {
        failed.emplace(file.theme.id, st.error());
        problem(file, st.error());
      }
    }
  }
  // What remains waits on a base that is itself waiting, so it is part of a loop such as a on b
  // and b on a, or builds on one.
  for (auto& [id, f] : files) {
    problem(f, base::Errorf("base %q does not load: a base is missing or the bases name each other in a loop",
                            f.Base));
  }
}

// Fails only when the folder cannot be opened; trouble with a single file goes into the problems.
base::Result<loadResult> readCustomThemes(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return base::Err(base::Errorf("failed to read themes directory: %w", base::PathErr("open", dir, errno)));
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  closedir(d);
  // readdir promises no order. Sorting makes the outcome repeatable when two files share an id.
  std::sort(names.begin(), names.end());
  loadResult out;
  std::map<std::string, themeFile> files;
  for (const std::string& name : names) {
    std::string path = base::filepath::Join({dir, name});
    if (base::IsDir(path)) continue;
    // Files with another extension are ignored without a problem text; "Nord.JSON" is accepted.
    if (!lower(name).ends_with(".json")) continue;
    auto data = base::ReadRegularFile(path, kThemeFileLimit);
    if (!data) {
      out.problems.push_back(base::Sprintf("skipping custom theme %s: %v", name, data.error()));
      continue;
    }
    auto f = readThemeFile(path, *data);
    if (!f) {
      out.problems.push_back(base::Sprintf("skipping custom theme %s: %v", name, f.error()));
      continue;
    }
    std::string id = f->theme.id;
    // The last file in name order wins: if a.json and b.json both give the id "x", b.json is kept.
    files.insert_or_assign(id, std::move(*f));
  }
  loadThemeFiles(files, out);
  // Themes were loaded in dependency order, so the ids are sorted again for a stable result.
  std::sort(out.loaded.begin(), out.loaded.end());
  std::sort(out.problems.begin(), out.problems.end());
  return out;
}

}  // namespace

base::Result<std::string> configFilePath(const std::string& rel) {
  std::vector<std::string> tried;
  for (const std::string& dir : base::xdg::ConfigSearchDirs()) {
    std::string file = base::filepath::Join({dir, rel});
    tried.push_back(file);
    // The first folder that can be made is taken. Only the parent is created, not the file itself.
    if (base::MkdirAll(base::filepath::Dir(file), 0700)) return file;
  }
  return base::Err(base::Errorf("could not create any of the following paths: %v", tried));
}

std::string idOfFileName(const std::string& path) {
  const std::string file = baseName(path);
  std::string_view name = file;
  // Only the last extension goes, so "my.theme.json" becomes "my.theme".
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    auto d = base::utf8::Decode(name);
    if (d.valid) {
      base::utf8::Append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.rune))));
    } else {
      // Bytes that do not decode are copied unchanged, and the step by d.size keeps the rest of
      // the name aligned.
      out.append(name.substr(0, d.size));
    }
    name.remove_prefix(d.size);
  }
  return out;
}

base::Result<std::string> GetThemesDir() {
  // ".keep" merely gives configFilePath a file name whose parent is the themes folder. The folder
  // is created by this call if needed.
  auto file = configFilePath("kelvo/themes/.keep");
  if (!file) return base::Err(base::Errorf("failed to get themes directory: %w", file.error()));
  return base::filepath::Dir(*file);
}

base::Result<std::vector<std::string>> loadCustomThemes(const std::string& themesDir) {
  auto r = readCustomThemes(themesDir);
  if (!r) return base::Err(r.error());
  for (const std::string& p : r->problems) base::Logf("Warning: %s", p);
  return r->loaded;
}

base::Result<std::vector<std::string>> LoadCustomThemes(const std::string& themesDir) {
  EnsureRegistry();  // the themes are registered into it
  return loadCustomThemes(themesDir);
}

std::pair<std::vector<std::string>, std::vector<std::string>> ReloadCustomThemes() {
  EnsureRegistry();
  auto dir = GetThemesDir();
  // A failure that stops the whole reload is returned as the only problem text, with no ids.
  if (!dir) return {{}, {dir.error().Message()}};
  auto r = readCustomThemes(*dir);
  if (!r) return {{}, {r.error().Message()}};
  return {r->loaded, r->problems};
}

bool Exists(const std::string& id) {
  // These ids count as existing without a theme in the registry.
  if (id.empty() || id == "none" || id == "omarchy") return true;
  EnsureRegistry();
  if (Registry().Get(id)) return true;
  // A miss rereads the folder, so a theme file added since the last load is found. This makes an
  // unknown id cost a full reload, and its problem texts are dropped.
  ReloadCustomThemes();
  return Registry().Get(id).has_value();
}

// Fills gaps only, so set colours survive. Order matters: cursor copies fg and the bright colours
// copy the normal ones, so their sources must be filled first. selection_bg may stay absent.
void fillDefaults(TerminalTheme& t) {
  auto fill = [](Color& c, const char* hex) {
    if (!c.present()) c = Color::FromRGBA(*overlay::ParseHex(hex));
  };
  fill(t.fg, "#e5e5e5");
  fill(t.bg, "#000000");
  fill(t.black, "#000000");
  fill(t.red, "#cd0000");
  fill(t.green, "#00cd00");
  fill(t.yellow, "#cdcd00");
  fill(t.blue, "#0000ee");
  fill(t.purple, "#cd00cd");
  fill(t.cyan, "#00cdcd");
  fill(t.white, "#e5e5e5");
  if (!t.cursor.present()) t.cursor = t.fg;
  const auto& keys = ThemeColorKeys();
  for (size_t i = 0; i < 8; ++i) {
    // Entries 4-11 are the normal colours and 12-19 the bright ones, so i = 1 copies red (5) to
    // bright_red (13).
    Color& bright = t.*keys[12 + i].member;
    if (!bright.present()) bright = t.*keys[4 + i].member;
  }
}

chromeRaw chromeRawOf(const std::optional<Chrome>& c) {
  chromeRaw raw;
  if (!c) return raw;
  for (int r = 1; r <= kSettableRoles; ++r) {
    Color v = c->Get(static_cast<Role>(r));
    if (!v.present()) continue;
    // Roles 8 to 10 marked as derived are left blank, so a theme using this one as base does not
    // inherit them as if they had been set.
    if (r >= 8 && r <= 10 && c->derived[size_t(r)]) continue;
    raw[size_t(r)] = ColorToString(v);
  }
  return raw;
}

void rememberBuiltins() {
  std::map<std::string, resolvedTheme, std::less<>> bases;
  for (const std::string& id : Registry().IDs()) {
    auto t = Registry().Get(id);
    if (t) bases[id] = resolvedTheme{*t, chromeRawOf(chromeOf(id)), "", ""};
  }
  // The map is complete before the lock is taken, so readers see either no snapshot or a whole
  // one.
  ThemeBases& b = themeBases();
  std::unique_lock lock(b.mu);
  b.builtins = std::move(bases);
  b.remembered = true;
}

namespace testing_only {
void ResetThemeBases() {
  ThemeBases& b = themeBases();
  std::unique_lock lock(b.mu);
  b.builtins.clear();
  b.customs = std::make_shared<themeMap>();
  // With the flag cleared, baseTheme asks the registry again until the next rememberBuiltins.
  b.remembered = false;
}
}  // namespace testing_only

}  // namespace kelvo::theme

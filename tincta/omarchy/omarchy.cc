/*
 * Finds Omarchy themes on disk and turns their colors.toml text into a Palette. A size-capped read
 * feeds parseColors, which builds a table of strings; Resolve fills missing names from related
 * ones, and FromColors converts the strings to colours with final fallbacks. The applied theme
 * comes from the first candidate folder that has one, while installed themes are gathered from
 * several folders with the earlier folder winning a name clash. The fills in Resolve depend on
 * their order, since later ones read what earlier ones wrote.
 */
#include "tincta/omarchy/omarchy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/xdg.h"

namespace tincta::omarchy {
namespace {

constexpr size_t kColorsLimit = 65536;
constexpr size_t kNameLimit = 256;

// Each pair is the current name, then the legacy one. Resolve uses it in both directions: first to
// read old files, later to write the old names back.
constexpr std::pair<std::string_view, std::string_view> kLegacyPalette[] = {
    {"background", "bg"},
    {"dark_background", "dark_bg"},
    {"darker_background", "darker_bg"},
    {"lighter_background", "lighter_bg"},
    {"foreground", "fg"},
    {"dark_foreground", "dark_fg"},
    {"light_foreground", "light_fg"},
    {"bright_foreground", "bright_fg"},
};

constexpr std::pair<std::string_view, std::string_view> kSemanticANSI[] = {
    {"red", "color1"},           {"green", "color2"},          {"yellow", "color3"},
    {"blue", "color4"},          {"magenta", "color5"},        {"cyan", "color6"},
    {"bright_red", "color9"},    {"bright_green", "color10"},  {"bright_yellow", "color11"},
    {"bright_blue", "color12"},  {"bright_magenta", "color13"}, {"bright_cyan", "color14"},
};

// The index is the ANSI slot. Slots 0 and 7 are the background and foreground, and slot 8 is
// muted.
constexpr std::string_view kANSIKeys[16] = {
    "background", "red",        "green",        "yellow",        "blue",        "magenta",
    "cyan",       "foreground", "muted",        "bright_red",    "bright_green", "bright_yellow",
    "bright_blue", "bright_magenta", "bright_cyan", "bright_foreground",
};

std::string join(const std::string& a, std::string_view b) { return base::filepath::Join({a, b}); }

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool lexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing key and an empty value look the same to callers, so an entry such as "red =" is still
// open to being filled.
std::string get(const ColorTable& t, std::string_view k) {
  auto it = t.find(k);
  return it == t.end() ? "" : it->second;
}

bool empty(const ColorTable& t, std::string_view k) { return get(t, k).empty(); }

// Keeps a value that is already set. The key exists afterwards even if the source was empty too.
void fillFrom(ColorTable& t, std::string_view k, std::string_view x) {
  if (empty(t, k)) t[std::string(k)] = get(t, x);
}

// Takes the first non-empty candidate, so the list order is the order of preference. With no match
// the key is stored empty.
void fillFirst(ColorTable& t, std::string_view k, std::initializer_list<std::string_view> from) {
  if (!empty(t, k)) return;
  std::string v;
  for (std::string_view x : from) {
    v = get(t, x);
    if (!v.empty()) break;
  }
  t[std::string(k)] = v;
}

bool isHex6(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Source for the applied theme, with the candidate folders held in order of preference.
class currentSource final : public Source {
 public:
  explicit currentSource(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}

  base::Result<Palette> Load() const override {
    for (const std::string& dir : dirs_) {
      // lstat counts a dangling link as present, so a folder whose "theme" link is broken is still
      // chosen, and the load then fails instead of falling through to the next folder.
      if (!lexists(join(dir, "theme")) && !lexists(join(dir, "theme.name"))) continue;
      std::string id;
      // The name is optional: if it cannot be read or exceeds the cap, the ID stays empty and the
      // colours still load.
      if (auto name = readCapped(join(dir, "theme.name"), kNameLimit)) id = trimSpace(*name);
      return loadFolder(join(dir, "theme"), id);
    }
    return base::Err(base::Errorf("omarchy: no applied theme: %w", ErrNotFound()));
  }
  std::string Name() const override { return "omarchy"; }
  // Accepts a candidate folder itself or one of three names directly inside it. Cleaning both
  // sides makes "current/" match "current", while "current/theme/colors.toml" is too deep and is
  // refused.
  bool Relevant(const std::string& path) const override {
    std::string p = base::filepath::Clean(path);
    for (const std::string& d : dirs_) {
      std::string c = base::filepath::Clean(d);
      if (p == c) return true;
      if (base::filepath::Dir(p) == c) {
        std::string name = baseName(p);
        if (name == "theme" || name == "theme.name" || name == "theme.generation") return true;
      }
    }
    return false;
  }
  std::vector<std::string> WatchPaths() const override { return dirs_; }

  static base::Result<Palette> loadFolder(const std::string& dir, const std::string& id);

 private:
  std::vector<std::string> dirs_;
};

// Shared by the applied source and Theme::Load, so both apply the same limits and report the same
// errors.
base::Result<Palette> currentSource::loadFolder(const std::string& dir, const std::string& id) {
  std::string path = join(dir, "colors.toml");
  auto data = readCapped(path, kColorsLimit);
  if (!data) {
    // Only a missing file becomes ErrNotFound; a file that is present but unreadable keeps its own
    // error, so callers can tell the two apart.
    if (base::IsNotExist(data.error())) {
      return base::Err(base::Errorf("omarchy: %w: %v", ErrNotFound(), data.error()));
    }
    return base::Err(data.error());
  }
  ColorTable t = Resolve(*data, base::FileExists(join(dir, "light.mode")));
  // Tests only that some text is set. A background that does not parse as hex gets past this and
  // becomes black or white in FromColors.
  if (empty(t, "background")) return base::Err(base::Errorf("omarchy: %s names no background", path));
  Palette p = FromColors(t);
  p.ID = id;
  p.Name = DisplayName(id);
  return p;
}

std::string homeDir() { return base::xdg::Home(); }

}  // namespace

base::Result<std::string> readCapped(const std::string& path, size_t limit) {
  // A FIFO put where a file belongs cannot stall the reader, nor a device feed it forever.
  auto data = base::ReadRegularFile(path, limit);
  if (!data && base::ErrnoOf(data.error()) == EISDIR) {
    return base::Err(base::Errorf("omarchy: %s is not a regular file", path));
  }
  // Errors without an errno, such as the size limit, gain the prefix here. Those with one pass
  // through unchanged, which lets loadFolder test for a missing file.
  if (!data && base::ErrnoOf(data.error()) == 0) {
    return base::Err(base::Errorf("omarchy: %w", data.error()));
  }
  return data;
}

std::vector<std::string> CurrentDirs(const std::string& home) {
  const char* dir = std::getenv("TINCTA_OMARCHY_DIR");
  // A non-empty variable replaces both default folders; an empty one counts as unset.
  if (dir && *dir) return {dir};
  return {join(home, ".local/state/omarchy/current"), join(home, ".config/omarchy/current")};
}

std::shared_ptr<const Source> At(std::vector<std::string> dirs) {
  return std::make_shared<currentSource>(std::move(dirs));
}

std::shared_ptr<const Source> Current() { return At(CurrentDirs(homeDir())); }

// The order is a ranking: ThemesIn keeps the first theme of a given name, so the user's own folder
// overrides the others.
std::vector<std::string> ThemeDirs(const std::string& home) {
  std::vector<std::string> dirs = {join(home, ".config/omarchy/themes")};
  const char* p = std::getenv("OMARCHY_PATH");
  if (p && *p) dirs.push_back(join(p, "themes"));
  dirs.push_back("/usr/share/omarchy/themes");
  dirs.push_back(join(home, ".local/share/omarchy/themes"));
  return dirs;
}

std::vector<Theme> Themes() { return ThemesIn(ThemeDirs(homeDir())); }

std::vector<Theme> ThemesIn(const std::vector<std::string>& dirs) {
  std::vector<Theme> out;
  std::set<std::string> seen;
  for (const std::string& dir : dirs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // The dot test drops "." and ".." along with hidden folders.
      if (name.empty() || name[0] == '.' || seen.contains(name)) continue;
      auto info = base::Stat(join(join(dir, name), "colors.toml"));
      if (!info || !info->IsRegular()) continue;
      // Marked only after the file check, so a folder without a usable colors.toml does not hide a
      // theme of the same name further down the list.
      seen.insert(name);
      out.push_back(Theme{name, join(dir, name)});
    }
  }
  std::sort(out.begin(), out.end(), [](const Theme& a, const Theme& b) { return a.ID < b.ID; });
  return out;
}

std::string Theme::Name() const { return DisplayName(ID); }

base::Result<Palette> Theme::Load() const { return currentSource::loadFolder(Dir, ID); }

std::string DisplayName(std::string_view id) {
  std::string s(id);
  for (size_t i = 0; i < s.size(); ++i) {
    if ((i == 0 || s[i - 1] == '-') && s[i] >= 'a' && s[i] <= 'z') s[i] = char(s[i] - 'a' + 'A');
  }
  // Dashes are replaced last because the loop above uses them to find where words begin.
  std::replace(s.begin(), s.end(), '-', ' ');
  return s;
}

// Reads "key = value" lines loosely rather than as full TOML. Lines with characters outside the
// allowed sets are skipped without an error, and a later accepted line replaces an earlier one
// with the same key.
ColorTable parseColors(std::string_view data) {
  ColorTable t;
  auto last = data.rfind('\n');
  if (last == std::string_view::npos) return t;
  // Text after the last line feed is ignored. The remainder ends in a line feed, so the find in
  // the loop succeeds every time and nl + 1 stays in range.
  data = data.substr(0, last + 1);
  auto keyChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
  auto valueChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view(" #(),._+/%-").find(c) != std::string_view::npos;
  };
  while (!data.empty()) {
    auto nl = data.find('\n');
    std::string line(data.substr(0, nl));
    data.remove_prefix(nl + 1);
    std::erase(line, '\0');
    std::string key, value;
    if (auto eq = line.find('='); eq != std::string::npos) {
      key = line.substr(0, eq);
      value = line.substr(eq + 1);
    } else {
      key = line;
    }
    // Drops a trailing '=' only when it is the sole one in the value: "x=" becomes "x", but an
    // unquoted "a=b=" keeps both and fails the character check below.
    if (!value.empty() && value.back() == '=' && std::count(value.begin(), value.end(), '=') == 1) {
      value.pop_back();
    }
    std::erase_if(key, [](char c) { return c == ' ' || c == '"' || c == '\''; });
    if (key.empty() || key[0] == '#') continue;
    // Either quote mark opens the value and the next of either kind closes it, which cuts off a
    // comment after a quoted value. Unquoted text keeps its comment.
    auto q = value.find_first_of("\"'");
    if (q == std::string::npos) {
      value = trimSpace(value);
    } else {
      auto q2 = value.find_first_of("\"'", q + 1);
      value = value.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
    }
    // Section headers such as "[colors]" end here, because brackets are not key characters.
    if (!std::all_of(key.begin(), key.end(), keyChar)) continue;
    if (!std::all_of(value.begin(), value.end(), valueChar)) continue;
    t[key] = value;
  }
  return t;
}

// Blends each channel, with amount as the share of end. For "#ff8800" and black at 0.5, 255 gives
// 128 (80), 136 gives 68 (44) and 0 stays 0, so the result is "#804400".
std::string mixColor(std::string_view start, std::string_view end, double amount) {
  if (!start.empty() && start[0] == '#') start.remove_prefix(1);
  if (!end.empty() && end[0] == '#') end.remove_prefix(1);
  auto digit = [](std::string_view s, size_t i) -> int64_t {
    // Missing digits count as 0, so an empty colour mixes like black.
    if (i >= s.size()) return 0;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    auto pos = std::string_view("0123456789abcdef").find(c);
    return pos == std::string_view::npos ? -1 : int64_t(pos);
  };
  std::string out = "#";
  for (size_t at : {0, 2, 4}) {
    double s = double(16 * digit(start, at) + digit(start, at + 1));
    double e = double(16 * digit(end, at) + digit(end, at + 1));
    auto v = static_cast<int64_t>(std::trunc(0.5 + e * amount + (1 - amount) * s));
    out += base::Sprintf("%02x", static_cast<uint64_t>(v));
  }
  return out;
}

// Accepts "#" with 6 or 8 hex digits, and rgb() or rgba() around hex digits or decimal channels.
// Alpha is dropped in each form, leaving the result opaque.
std::optional<RGBA> hyprColor(std::string_view s) {
  if ((s.size() == 7 || s.size() == 9) && s[0] == '#') return ParseHex(s.substr(0, 7));
  std::string lower(s);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string_view body;
  if (lower.starts_with("rgba(") && lower.ends_with(")")) {
    body = s.substr(5, s.size() - 6);
  } else if (lower.starts_with("rgb(") && lower.ends_with(")")) {
    body = s.substr(4, s.size() - 5);
  } else {
    return std::nullopt;
  }
  // Length alone cannot tell the forms apart: "1,2,33" also has six characters, so the comma
  // decides.
  if ((body.size() == 6 || body.size() == 8) && body.find(',') == std::string_view::npos) {
    return ParseHex("#" + std::string(body.substr(0, 6)));
  }
  std::vector<std::string_view> parts;
  while (true) {
    auto comma = body.find(',');
    parts.push_back(body.substr(0, comma));
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  // A fourth part is allowed but not examined, since alpha is not used.
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  uint8_t ch[3];
  for (size_t i = 0; i < 3; ++i) {
    std::string_view p = parts[i];
    if (p.empty()) return std::nullopt;
    int v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      v = std::min(v * 10 + (c - '0'), 255);  // capped as it grows, so it never overflows
    }
    ch[i] = uint8_t(v);
  }
  return RGBA{ch[0], ch[1], ch[2], 255};
}

// Matches "45deg" or "-12.5deg". Digits are required on both sides of a dot, so ".5deg" is not an
// angle.
bool isAngle(std::string_view s) {
  if (!s.ends_with("deg")) return false;
  s.remove_suffix(3);
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto dot = s.find('.');
  if (dot == std::string_view::npos) return digits(s);
  return digits(s.substr(0, dot)) && digits(s.substr(dot + 1));
}

// The first field that is not an angle settles the result, even when it fails to parse; later
// colours are not tried.
std::optional<RGBA> gradientStart(std::string_view spec, const ColorTable& table) {
  std::string_view s = spec;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (!s.empty()) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && !space(s[n])) ++n;
    std::string_view field = s.substr(0, n);
    s.remove_prefix(n);
    if (field.empty() || isAngle(field)) continue;
    auto it = table.find(field);
    // A field may name a table entry, whose value is then parsed directly and not looked up again.
    return hyprColor(it != table.end() ? std::string_view(it->second) : field);
  }
  return std::nullopt;
}

// Completes the table in stages. Values from the file win over fills, except for cursor, color0,
// color7, the legacy names and theme_type, which are overwritten to agree with their counterparts.
ColorTable Resolve(std::string_view data, bool light_file) {
  ColorTable t = parseColors(data);
  for (auto [cur, old] : kLegacyPalette) fillFrom(t, cur, old);
  fillFrom(t, "background", "color0");
  fillFrom(t, "foreground", "color7");
  // Filled from color0 first, the background now overwrites it: a file with background "#1a1b26"
  // and color0 "#000000" ends with "#1a1b26" in both.
  if (!empty(t, "background")) t["color0"] = get(t, "background");
  if (!empty(t, "foreground")) t["color7"] = get(t, "foreground");
  for (auto [name, key] : kSemanticANSI) fillFrom(t, name, key);
  // Runs after the numbered colours, so color5 takes precedence over purple when magenta is
  // missing.
  fillFrom(t, "magenta", "purple");
  fillFrom(t, "bright_magenta", "bright_purple");
  fillFirst(t, "light_foreground", {"color7", "foreground"});
  fillFirst(t, "bright_foreground", {"color15", "foreground"});
  t["cursor"] = get(t, "bright_foreground");
  fillFirst(t, "lighter_background", {"color0", "background"});
  fillFirst(t, "dark_foreground", {"color8", "foreground"});
  fillFirst(t, "muted", {"color8", "dark_foreground"});
  fillFirst(t, "selection", {"selection_background", "color8", "color0", "background"});
  fillFrom(t, "selection_background", "selection");
  fillFrom(t, "selection_foreground", "bright_foreground");
  fillFrom(t, "orange", "yellow");
  // Needs orange, which the line above may just have taken from yellow.
  if (empty(t, "brown")) t["brown"] = mixColor(get(t, "orange"), "#000000", 0.5);
  if (empty(t, "dark_background")) t["dark_background"] = mixColor(get(t, "background"), "#000000", 0.25);
  if (empty(t, "darker_background")) t["darker_background"] = mixColor(get(t, "background"), "#000000", 0.5);
  // Bright colours still missing after the color9 to color14 fills are mixed with 20% white.
  for (std::string_view c : {"red", "yellow", "green", "cyan", "blue", "magenta"}) {
    std::string bright = "bright_" + std::string(c);
    if (empty(t, bright)) t[bright] = mixColor(get(t, c), "#ffffff", 0.2);
  }
  fillFrom(t, "purple", "magenta");
  fillFrom(t, "bright_purple", "bright_magenta");
  // Must follow the mixes, so that color9 and its neighbours can pick up a bright colour made
  // there.
  for (int i = 0; i < 16; ++i) fillFrom(t, "color" + std::to_string(i), kANSIKeys[i]);
  for (auto [cur, old] : kLegacyPalette) {
    if (!empty(t, cur)) t[std::string(old)] = get(t, cur);
  }
  // The mode is chosen from the file's own mode, then theme_type, then the light.mode marker, then
  // the brightness of the background.
  fillFrom(t, "mode", "theme_type");
  if (empty(t, "mode")) {
    std::string bg = get(t, "background");
    if (light_file) {
      t["mode"] = "light";
    } else if (isHex6(bg)) {
      auto c = *ParseHex(bg);
      // The channel sum runs to 765 and splits near its middle: "#7f7f7f" sums to 381 and is dark,
      // "#808080" to 384 and is light.
      t["mode"] = int(c.R) + int(c.G) + int(c.B) < 383 ? "dark" : "light";
    } else {
      t["mode"] = "dark";
    }
  }
  t["theme_type"] = get(t, "mode");
  return t;
}

Palette FromColors(const ColorTable& table) {
  Palette p;
  for (const auto& [k, v] : table) {
    // Values that do not parse, such as the mode or a gradient, stay out of Raw and so count as
    // unset below.
    if (auto c = ParseHex(v)) p.Raw[k] = *c;
  }
  p.Source = "omarchy";
  p.Light = get(table, "mode") == "light";
  auto raw = [&](std::string_view k) -> Color {
    auto it = p.Raw.find(k);
    return it == p.Raw.end() ? Color{} : it->second;
  };
  auto orElse = [](Color c, Color fallback) { return c ? c : fallback; };
  p.Background = orElse(raw("background"), p.Light ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 0, 255});
  p.Foreground = orElse(raw("foreground"), p.Light ? RGBA{0, 0, 0, 255} : RGBA{255, 255, 255, 255});
  for (size_t i = 0; i < 16; ++i) p.ANSI[i] = raw(kANSIKeys[i]);
  p.ANSI[0] = p.Background;
  p.ANSI[7] = p.Foreground;
  // Ascending order matters: slots 0 to 7 are complete before the bright ones borrow from them, so
  // a missing slot 9 takes slot 1.
  for (size_t i = 0; i < 16; ++i) {
    if (p.ANSI[i]) continue;
    p.ANSI[i] = (i >= 8 && p.ANSI[i - 8]) ? p.ANSI[i - 8] : p.Foreground;
  }
  p.Cursor = orElse(raw("cursor"), p.Foreground);
  p.SelectionBackground = orElse(raw("selection_background"), p.ANSI[8]);
  p.SelectionForeground = orElse(raw("selection_foreground"), p.Foreground);
  p.Surface = orElse(raw("lighter_background"), p.Background);
  p.Muted = orElse(raw("muted"), p.ANSI[8]);
  p.Error = p.ANSI[1];
  p.Success = p.ANSI[2];
  p.Warning = p.ANSI[3];
  p.Info = p.ANSI[4];
  p.Accent = orElse(raw("accent"), p.Info);
  // gradientStart works on a view of the temporary string from get, which lives until this whole
  // statement ends.
  p.Border = orElse(gradientStart(get(table, "hyprland_active_border"), table), p.Accent);
  return p;
}

}  // namespace tincta::omarchy

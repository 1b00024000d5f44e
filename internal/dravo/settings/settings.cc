/*
 * Loads, repairs, migrates and saves the settings record, keeping the last one in a single
 * mutex-guarded state for the process. Load tries the legacy migration first, then answers from
 * the cache while the file's path and modification time are unchanged, and parses the text
 * otherwise. Save repairs a copy, merges it through format into the text on disk, and caches it
 * only once the write has succeeded. Reading uses ConfigPath, while writing uses Target, where a
 * symbolic link there ends.
 */
#include "internal/dravo/settings/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/json.h"
#include "base/log.h"
#include "base/stored.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/buildsettings/buildsettings.h"

namespace dravo::settings {

// The legacy file's members.
BASE_JSON_FIELDS(Host, (Name, "name"), (Addr, "addr"), (Color, "color"))
BASE_JSON_FIELDS(Settings, (NewSessionDir, "newSessionDir"), (SessionName, "sessionName"),
                 (SidebarRows, "sidebarRows"), (FocusFollowsMouse, "focusFollowsMouse"),
                 (ConfirmClose, "confirmClose"), (SessionHistory, "sessionHistory"), (QuitConfirm, "quitConfirm"),
                 (AppIcon, "appIcon"), (Appearance, "appearance"), (Language, "language"), (Vibrancy, "vibrancy"),
                 (FontFamily, "fontFamily"), (FontSize, "fontSize"), (LineHeight, "lineHeight"),
                 (FontWeight, "fontWeight"), (Ligatures, "ligatures"), (Thicken, "thicken"),
                 (MinContrast, "minContrast"), (DimUnfocused, "dimUnfocusedTerminals"), (Cursor, "cursor"),
                 (CursorBlink, "cursorBlink"), (LightTheme, "lightTheme"), (DarkTheme, "darkTheme"),
                 (OptionAsAlt, "optionAsAlt"), (CopyOnSelect, "copyOnSelect"), (Clipboard, "clipboard"),
                 (RightClick, "rightClick"), (ScrollPrecision, "scrollPrecision"),
                 (ScrollDiscrete, "scrollDiscrete"), (Env, "env"), (Scrollback, "scrollback"),
                 (NotifyWaiting, "notifyWaiting"), (NotifyDone, "notifyDone"), (NotifyFailed, "notifyFailed"),
                 (NotifySound, "notifySound"), (DockBadge, "dockBadge"), (BounceDock, "bounceDock"),
                 (GitStatus, "gitStatus"), (DiffLayout, "diffLayout"), (WorktreeBase, "worktreeBase"),
                 (WorktreeDir, "worktreeDir"), (BlockAds, "blockAds"), (AdLists, "adLists"),
                 (Shortcuts, "shortcuts"), (KelvoKeys, "kelvoKeys"), (Hosts, "hosts"), (Listen, "listen"),
                 (ListenAllow, "listenAllow"), (RemoteUpdates, "remoteUpdates"))

namespace {

// Settings has no background member, so migrate decodes the same legacy text a second time into
// this.
struct legacyBackground {
  std::string background;
};
BASE_JSON_FIELDS(legacyBackground, (background, "background"))

// Files the user or old versions left are read with a cap; a settings file is a few KiB.
constexpr size_t kFileLimit = 4 * 1024 * 1024;

// The cache counts only when both cachePath and mtime match, since ConfigPath reads the
// environment on each call and may change. mu is not recursive: migrate and write run under it and
// must not call Load, Save or Problems.
struct state {
  std::mutex mu;
  std::optional<Settings> cache;
  std::string cachePath;  // the file the cache came from
  int64_t mtime = 0;      // its modification time, in nanoseconds since 1970
  std::vector<std::string> problems;
};

state& pkg() {
  static state s;
  return s;
}

// Unset and empty variables both come back as an empty string, so ConfigPath treats them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::optional<int64_t> modTime(const std::string& path) {
  auto st = base::Stat(path);
  if (!st) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(st->mtime.time_since_epoch()).count();
}

template <class List>
bool oneOf(const List& choices, std::string_view v) {
  return std::find(choices.begin(), choices.end(), v) != choices.end();
}

void choice(std::string& field, std::initializer_list<std::string_view> choices, std::string_view def) {
  if (!oneOf(choices, field)) field = def;
}

template <class T>
void range(T& field, T lo, T hi, T def) {
  // The test is a negated "inside" so that a NaN, which fails both comparisons, also goes to the
  // default.
  if (!(field >= lo && field <= hi)) field = def;
}

// Writes the record into the settings file, keeping what the file already says.
base::Status write(const Settings& s) {
  // Replacing the link's end rather than the link keeps a linked settings file linked.
  std::string path = Target();
  auto current = base::ReadRegularFile(path, kFileLimit);
  // A file that is there but cannot be read is not replaced: the user's text would be lost.
  if (!current && !base::IsNotExist(current.error())) return base::Err(current.error());
  std::string text = format(s, current ? *current : std::string());
  // Nothing to change leaves the file alone, so a read-only one is no failure then.
  if (current && text == *current) return base::Ok();
  TRY(base::MkdirAll(base::filepath::Dir(path), 0700));
  // A read-only file is refused there, with its path.
  return base::ReplaceFile(path, text, 0600);
}

}  // namespace

std::optional<struct Host> Settings::Host(std::string_view name) const {
  std::string want = base::text::ToLowerASCII(name);
  // Among names that differ only in case the first wins: with "Mac" before "mac", "MAC" finds
  // "Mac".
  for (const auto& h : Hosts) {
    if (base::text::ToLowerASCII(h.Name) == want) return h;
  }
  return std::nullopt;
}

int64_t Settings::ScrollbackBytes() const { return Scrollback == 0 ? -1 : Scrollback * 1048576; }

int64_t Settings::PaneScrollback(bool ids) const {
  int64_t n = ScrollbackBytes();
  // The -1 for no scrollback fails the comparison and passes through. With Scrollback 4, ids
  // brings 4194304 down to 1048576.
  return ids && n >= 1048576 ? 1048576 : n;
}

void Settings::normalize() {
  const Settings d;
  choice(NewSessionDir, {"current", "project", "home"}, d.NewSessionDir);
  choice(SidebarRows, {"detailed", "compact"}, d.SidebarRows);
  choice(Appearance, {"system", "light", "dark"}, d.Appearance);
  if (Language != "system" && !oneOf(Languages, Language)) Language = d.Language;
  choice(Cursor, {"block", "bar", "underline"}, d.Cursor);
  choice(Clipboard, {"ask", "allow", "deny"}, d.Clipboard);
  choice(RightClick, {"menu", "paste", "copyOrPaste"}, d.RightClick);
  choice(DiffLayout, {"auto", "unified", "split"}, d.DiffLayout);
  choice(WorktreeBase, {"default", "current"}, d.WorktreeBase);
  if (!oneOf(AppIcons, AppIcon)) AppIcon = d.AppIcon;

  range(FontSize, 8.0f, 36.0f, d.FontSize);
  range(LineHeight, 0.8f, 2.5f, d.LineHeight);
  // T is spelled out because the int literals and the int64_t field would deduce different types.
  range<int64_t>(FontWeight, 100, 900, d.FontWeight);
  range(ScrollPrecision, 0.01f, 10000.0f, d.ScrollPrecision);
  range(ScrollDiscrete, 0.01f, 10000.0f, d.ScrollDiscrete);
  range<int64_t>(Scrollback, 0, 256, d.Scrollback);
  // The file's setter clamps; the legacy file has no setter, so clamp here too.
  if (MinContrast != MinContrast) MinContrast = d.MinContrast;
  // Clamp would hand a NaN through, so the line above has to replace it first. Unlike the ranges
  // above, a value outside moves to the nearest end: 0.5 becomes 1 and 50 becomes 21.
  MinContrast = std::clamp(MinContrast, 1.0f, 21.0f);

  if (LightTheme.empty() || LightTheme == "nuvi") LightTheme = "kelvo";
  if (DarkTheme.empty() || DarkTheme == "nuvi") DarkTheme = "kelvo";
}

Settings Default() { return Settings{}; }

std::string ConfigPath() {
  if (std::string p = env("DRAVO_CONFIG"); !p.empty()) return p;
  return base::filepath::Join({base::xdg::ConfigHome(), vexa::IsDev() ? "dravo-dev" : "dravo", "config"});
}

std::string target(const std::string& path) {
  std::string cur = path;
  for (int i = 0; i < 40; ++i) {
    std::error_code ec;
    // Reading fails on anything that is not a link, which is the normal way out. A dangling link
    // therefore yields the missing path it names, and write creates the file there.
    std::filesystem::path next = std::filesystem::read_symlink(cur, ec);
    if (ec) break;
    // A relative link counts from the folder that holds the link, not from the working directory.
    cur = next.is_absolute() && !next.empty() ? next.string() : base::filepath::Join({base::filepath::Dir(cur), next.string()});
  }
  return cur;
}

std::string Target() { return target(ConfigPath()); }

std::string legacyPath() { return base::filepath::Join({proto::Dir(), "settings.json"}); }

void migrate() {
  if (modTime(ConfigPath())) return;
  std::string legacy = legacyPath();
  // The old file is never written: one that cannot be migrated stays for the next load to
  // try again, and is said.
  auto text = base::ReadRegularFile(legacy, kFileLimit);
  if (!text) {
    if (!base::IsNotExist(text.error())) base::LeaveUnreadable(legacy, text.error());
    return;
  }
  Settings s = Default();
  // "nuvi" marks a theme the legacy text did not set, because decoding leaves absent members
  // alone. With background "rex" and lightTheme "paper", light stays "paper" and only dark becomes
  // "petal".
  s.LightTheme = s.DarkTheme = "nuvi";
  legacyBackground bg;
  base::Status read = base::json::Unmarshal(*text, s);
  if (read) read = base::json::Unmarshal(*text, bg);
  if (!read) {
    base::LeaveUnreadable(legacy, read.error());
    return;
  }
  for (const auto& [name, theme] : NuviThemes) {
    // Either spelling matches, so "rex" and "petal" both give "petal". Without a match the marker
    // stays, and normalize turns it into "kelvo".
    if (bg.background != name && bg.background != theme) continue;
    if (s.LightTheme.empty() || s.LightTheme == "nuvi") s.LightTheme = theme;
    if (s.DarkTheme.empty() || s.DarkTheme == "nuvi") s.DarkTheme = theme;
    break;
  }
  s.normalize();
  // The rename comes last: a failed write leaves the legacy file for the next load, and after a
  // failed rename the new settings file already stops a second migration.
  if (!write(s)) return;
  if (::rename(legacy.c_str(), (legacy + ".migrated").c_str()) != 0) {
    base::Logf("dravo: settings: %v", base::LinkErr("rename", legacy, legacy + ".migrated", errno));
  }
}

Settings Load() {
  state& st = pkg();
  std::lock_guard lock(st.mu);
  migrate();
  std::string path = ConfigPath();
  // Taken before the read, so a change arriving in between leaves an older time in the cache and
  // the next Load parses again.
  auto mtime = modTime(path);
  if (!mtime) {
    // Dropping the cache keeps a file that returns with the same time from being answered with the
    // old record.
    st.cache.reset();
    st.problems.clear();
    return Default();
  }
  if (st.cache && st.cachePath == path && st.mtime == *mtime) return st.cache->Clone();
  // One that is there but cannot be read is kept aside and said; the defaults hold meanwhile.
  auto text = base::StoredFile(path, kFileLimit).Read();
  if (!text) return Default();
  auto [s, problems] = parse(*text);
  st.cache = s;
  st.cachePath = path;
  st.mtime = *mtime;
  st.problems = std::move(problems);
  return s;
}

std::vector<std::string> Problems() {
  state& st = pkg();
  std::lock_guard lock(st.mu);
  return st.problems;
}

base::Status Save(const Settings& in) {
  state& st = pkg();
  std::lock_guard lock(st.mu);
  Settings s = in.Clone();
  s.normalize();
  // A failure returns here, with the cache and the problems still as they were.
  TRY(write(s));
  std::string path = ConfigPath();
  st.cache = std::move(s);
  st.cachePath = path;
  st.problems.clear();
  // Read after the write, so that the next Load finds a matching time.
  if (auto mtime = modTime(path)) st.mtime = *mtime;
  return base::Ok();
}

}  // namespace dravo::settings

/*
 * Turns palettes loaded through tincta into registered terminal themes with matching chrome.
 * loadOmarchy fetches the applied palette, FromPalette converts it, and registerLive stores it
 * under a fixed id; registerOmarchyThemes does the same for the installed themes under their own
 * ids. The last live palette is remembered, so SetOmarchyPalette can skip an equal one.
 */
#include "internal/theme/omarchy.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "internal/theme/registry.h"
#include "internal/theme/userthemes.h"

namespace kelvo::theme {
namespace {

// Guards the two replaceable functions below; an empty one selects the built-in default.
std::mutex g_fn_mu;
std::function<std::shared_ptr<const tincta::Source>()> g_source;
std::function<std::vector<tincta::omarchy::Theme>()> g_themes;

// Guards g_state and is held while the live theme is registered, so the remembered palette and the
// registered theme change together.
std::mutex g_state_mu;
std::optional<tincta::Palette> g_state;

std::vector<tincta::omarchy::Theme> omarchyThemes() {
  // The function is copied under the lock and called after its release, so it may itself call the
  // setters without deadlocking.
  std::function<std::vector<tincta::omarchy::Theme>()> f;
  {
    std::lock_guard lock(g_fn_mu);
    f = g_themes;
  }
  if (f) return f();
  const char* dir = std::getenv("TINCTA_OMARCHY_DIR");
  if (dir && *dir) return {};
  return tincta::omarchy::Themes();
}

// An unset colour and one whose hex text does not parse both become an empty Color.
Color colorOf(const tincta::Color& c) {
  if (!c) return {};
  auto v = overlay::ParseHex(tincta::Hex(c));
  return v ? Color::FromRGBA(*v) : Color{};
}

std::string liveName(const tincta::Palette& p) {
  return p.Name.empty() ? "Omarchy" : "Omarchy: " + p.Name;
}

// Callers hold g_state_mu.
void registerLive(const tincta::Palette& p) {
  auto [theme, chrome] = FromPalette("omarchy", liveName(p), p);
  Registry().Register({theme});
  registerChrome("omarchy", chrome);
}

}  // namespace

// Never deleted, so the reference stays valid during static destruction.
const base::Error& ErrOmarchyNotFound() {
  static const base::Error& e = *new base::Error("omarchy is not installed on this machine");
  return e;
}

std::shared_ptr<const tincta::Source> OmarchySource() {
  std::function<std::shared_ptr<const tincta::Source>()> f;
  {
    std::lock_guard lock(g_fn_mu);
    f = g_source;
  }
  return f ? f() : tincta::omarchy::Current();
}

void SetOmarchySource(std::function<std::shared_ptr<const tincta::Source>()> f) {
  std::lock_guard lock(g_fn_mu);
  g_source = std::move(f);
}

void SetOmarchyThemes(std::function<std::vector<tincta::omarchy::Theme>()> f) {
  std::lock_guard lock(g_fn_mu);
  g_themes = std::move(f);
}

// Only the not-found error is translated; other load errors pass through unchanged.
base::Result<tincta::Palette> loadOmarchy() {
  auto p = OmarchySource()->Load();
  if (!p && p.error().Is(tincta::ErrNotFound())) return base::Err(ErrOmarchyNotFound());
  return p;
}

// Loads the palette on each call, and any load error counts as not installed.
bool OmarchyInstalled() { return loadOmarchy().has_value(); }

bool FollowsOmarchy(const std::string& name) {
  if (name == "omarchy") return true;
  if (name.empty()) return OmarchyInstalled();
  return false;
}

std::pair<TerminalTheme, Chrome> FromPalette(const std::string& id, const std::string& name,
                                             const tincta::Palette& p) {
  TerminalTheme t;
  t.id = id;
  t.display_name = name;
  t.dark = !p.Light;
  t.fg = colorOf(p.Foreground);
  t.bg = colorOf(p.Background);
  t.cursor = colorOf(p.Cursor);
  t.selection_bg = colorOf(p.SelectionBackground);
  // Entries 4 to 19 of the key table must be ANSI colours 0 to 15 in order: i = 0 fills entry 4
  // and i = 15 fills entry 19.
  for (size_t i = 0; i < 16; ++i) t.*ThemeColorKeys()[4 + i].member = colorOf(p.ANSI[i]);
  fillDefaults(t);
  auto raw = [&](const char* key) -> Color {
    auto it = p.Raw.find(key);
    return it == p.Raw.end() ? Color{} : colorOf(it->second);
  };
  Chrome c;
  c.Accent = colorOf(p.Accent);
  c.AccentBright = colorOf(p.Border);
  c.Success = colorOf(p.Success);
  c.Warning = colorOf(p.Warning);
  c.Error = colorOf(p.Error);
  c.Info = colorOf(p.Info);
  c.Surface = colorOf(p.Surface);
  c.Canvas = raw("darker_background");
  c.Panel = raw("dark_background");
  c.deriveRamp();
  return {t, c};
}

bool SetOmarchyPalette(const tincta::Palette& p) {
  // Runs before the lock is taken: registerOmarchyThemes locks the same non-recursive mutex, so
  // reaching it from here with the lock held would deadlock.
  EnsureRegistry();
  std::lock_guard lock(g_state_mu);
  if (g_state && g_state->Equal(p)) return false;
  g_state = p;
  registerLive(p);
  return true;
}

// False means the palette loaded but had not changed.
base::Result<bool> refreshOmarchy() {
  auto p = loadOmarchy();
  if (!p) return base::Err(p.error());
  return SetOmarchyPalette(*p);
}

base::Status initOmarchy() {
  // Must come before SetCurrent, which needs the live theme registered. An unchanged palette is
  // not an error here.
  TRY(refreshOmarchy());
  if (!Registry().SetCurrent("omarchy")) return base::Err(ErrOmarchyNotFound());
  return base::Ok();
}

void registerOmarchyThemes() {
  for (const tincta::omarchy::Theme& th : omarchyThemes()) {
    auto p = th.Load();
    // A theme that fails to load is left out, and the others still register.
    if (!p) continue;
    std::string id = "omarchy/" + th.ID;
    auto [theme, chrome] = FromPalette(id, "Omarchy " + tincta::omarchy::DisplayName(th.ID), *p);
    Registry().Register({theme});
    registerChrome(id, chrome);
  }
  auto p = loadOmarchy();
  if (!p) return;
  std::lock_guard lock(g_state_mu);
  // Registers without comparing, unlike SetOmarchyPalette.
  g_state = *p;
  registerLive(*p);
}

namespace testing_only {
// Forgets only the remembered palette; registered themes stay, and the next SetOmarchyPalette
// registers again.
void ResetOmarchyState() {
  std::lock_guard lock(g_state_mu);
  g_state.reset();
}
}  // namespace testing_only

}  // namespace kelvo::theme

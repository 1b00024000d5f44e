#pragma once

// The colour-specification language of the configuration and theme files, and a theme's
// chrome: the interface colours it carries beside its terminal colours.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/overlay/color.h"

namespace kelvo::theme {

using overlay::Color;

struct TerminalTheme;

// The theme roles usable in colour specifications. 1 to 21 may be set by a theme; text, dim
// and muted are always derived.
enum class Role : uint8_t {
  kNone = 0,
  kAccent,
  kAccentBright,
  kSuccess,
  kWarning,
  kError,
  kInfo,
  kSurface,
  kCanvas,
  kPanel,
  kCard,
  kBorderUnfocused,
  kBorderCopy,
  kBorderMultifocus,
  kRule,
  kStatusAttention,
  kStatusBusy,
  kDotsClose,
  kDotsMinimize,
  kDotsZoom,
  kDockGround,
  kRailGround,
  kText,
  kDim,
  kMuted,
};
inline constexpr int kRoleCount = 24;
inline constexpr int kSettableRoles = 21;

std::string RoleString(Role r);
bool RoleSettable(Role r);

enum class colorKind : uint8_t { kNone = 0, kFixed = 1, kSlot = 2, kRole = 3 };

struct ColorSpec {
  colorKind kind = colorKind::kNone;
  Color rgb;  // kFixed: an opaque colour, or a 256-colour index for 16-255
  int slot = 0;
  Role role = Role::kNone;
  bool operator==(const ColorSpec&) const = default;
};

base::Result<ColorSpec> ParseColor(std::string_view s);
// ParseColor, memoised, with invalid texts giving kind none.
ColorSpec SpecOf(std::string_view s);
// Entries in the memo, for tests.
size_t SpecMemoSize();

// Slot of a slot name: 0-15 the ANSI colours, 16 fg, 17 bg.
std::optional<int> slotIndex(std::string_view name);
std::optional<Color> toneColor(std::string_view name);

struct Chrome {
  Color Accent, AccentBright, Success, Warning, Error, Info, Surface, Canvas, Panel, Card;
  Color fg, fgDim, fgMute;
  std::array<bool, 11> derived{};     // by role value; set for 8-10 when derived from surface
  std::array<Color, 22> furniture{};  // entries 11-21 hold roles 11-21

  // The colour of a settable role (absent when unset).
  Color Get(Role r) const;
  void Set(Role r, Color c);
  void deriveRamp();
  bool operator==(const Chrome&) const = default;
};

// A theme's chrome as written: one colour text per settable role (entry 0 unused).
using chromeRaw = std::array<std::string, 22>;

void registerChrome(const std::string& id, std::optional<Chrome> c);
std::optional<Chrome> chromeOf(const std::string& id);

base::Result<std::optional<Chrome>> buildChrome(const chromeRaw& raw, const TerminalTheme& theme);

// The six contrast ratios of the chrome ramp.
struct chromeRamp {
  double canvas, panel, card, fg, fgDim, fgMute;
};
const chromeRamp& ChromeRamp();

}  // namespace kelvo::theme

namespace kelvo::theme::testing_only {
void ClearChrome();
}  // namespace kelvo::theme::testing_only

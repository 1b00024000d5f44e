/*
 * Parses colour texts into specs and resolves a theme's chrome texts into colours. ParseColor
 * tries hex, number, role, slot and tone in that order, and SpecOf puts a bounded memo in front of
 * it. buildChrome parses the settable roles first, follows references between them with
 * chromeRole, and then lets deriveRamp work out grounds and text colours from Surface. Finished
 * chromes are kept by theme id in a registry. Memo and registry are process-wide, each under its
 * own shared mutex, and both hand out copies.
 */
#include "internal/theme/colorspec.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "base/once.h"
#include "internal/theme/terminal_theme.h"

namespace kelvo::theme {
namespace {

struct RoleInfo {
  std::string_view name;
  int fallback;  // chrome fallback slot, -1 for none
};

// Indexed by the numeric value of Role, with an empty name at 0 for kNone. Lookups cast between
// index and Role, so the order here must follow the enum: index 12 is "border.copy" because
// kBorderCopy is 12.
constexpr std::array<RoleInfo, kRoleCount + 1> kRoles = {{
    {"", -1},
    {"accent", 12},
    {"accent_bright", 14},
    {"success", 10},
    {"warning", 3},
    {"error", 1},
    {"info", 4},
    {"surface", -1},
    {"canvas", -1},
    {"panel", -1},
    {"card", -1},
    {"border.unfocused", 1},
    {"border.copy", 3},
    {"border.multifocus", 3},
    {"rule", -1},
    {"status.attention", 3},
    {"status.busy", 4},
    {"dots.close", 9},
    {"dots.minimize", 11},
    {"dots.zoom", 10},
    {"dock.ground", -1},
    {"rail.ground", -1},
    {"text", -1},
    {"dim", -1},
    {"muted", -1},
}};

// The position is the slot number, and slotIndex adds 8 for the bright half, so "bright_blue" is 4
// + 8 = 12.
constexpr std::array<std::string_view, 8> kSlotNames = {"black", "red",     "green", "yellow",
                                                        "blue",  "magenta", "cyan",  "white"};

struct Tone {
  std::string_view name;
  uint32_t hex;
};

// ParseColor reaches these names last, so a tone called like a role or a slot could not be
// selected. It also turns spaces and hyphens into underscores first, so a name holding either
// would not match.
constexpr Tone kTones[] = {
    {"Cumin", 0xBF976F},    {"Tang", 0xFF985A},     {"Yam", 0xFFB587},     {"Paprika", 0xD36C64},
    {"Bengal", 0xFF6E63},   {"Uni", 0xFF937D},      {"Sriracha", 0xEB4268}, {"Coral", 0xFF577D},
    {"Salmon", 0xFF7F90},   {"Chili", 0xE23080},    {"Cherry", 0xFF388B},  {"Tuna", 0xFF6DAA},
    {"Macaron", 0xE940B0},  {"Pony", 0xFF4FBF},     {"Cheeky", 0xFF79D0},  {"Flamingo", 0xF947E3},
    {"Dolly", 0xFF60FF},    {"Blush", 0xFF84FF},    {"Urchin", 0xC337E0},  {"Mochi", 0xEB5DFF},
    {"Lilac", 0xF379FF},    {"Prince", 0x9C35E1},   {"Violet", 0xC259FF},  {"Mauve", 0xD46EFF},
    {"Grape", 0x7134DD},    {"Plum", 0x9953FF},     {"Orchid", 0xAD6EFF},  {"Jelly", 0x4A30D9},
    {"Charple", 0x6B50FF},  {"Hazy", 0x8B75FF},     {"Ox", 0x3331B2},      {"Sapphire", 0x4949FF},
    {"Guppy", 0x7272FF},    {"Oceania", 0x2B55B3},  {"Thunder", 0x4776FF}, {"Anchovy", 0x719AFC},
    {"Damson", 0x007AB8},   {"Malibu", 0x00A4FF},   {"Sardine", 0x4FBEFE}, {"Zinc", 0x10B1AE},
    {"Turtle", 0x0ADCD9},   {"Lichen", 0x5CDFEA},   {"Guac", 0x12C78F},    {"Julep", 0x00FFB2},
    {"Bok", 0x68FFD6},      {"Mustard", 0xF5EF34},  {"Citron", 0xE8FF27},  {"Zest", 0xE8FE96},
    {"Butter", 0xFFFAF1},   {"Pepper", 0x201F26},   {"BBQ", 0x2D2C36},     {"Char", 0x3A3943},
    {"Iron", 0x4D4C57},     {"Oyster", 0x605F6B},   {"Squid", 0x858392},   {"Steam", 0xA2A0AD},
    {"Smoke", 0xBFBCC8},    {"Steep", 0xD6D3DC},    {"Sash", 0xECEBF0},    {"Salt", 0xF7F6FB},
    {"Soda", 0xFBFBFB},     {"Darple", 0x5B40EC},   {"Larple", 0x7B62FF},  {"Pickle", 0x00A475},
    {"Gator", 0x18463D},    {"Spinach", 0x1C3634},  {"Pom", 0xAB2454},     {"Steak", 0x582238},
    {"Toast", 0x412130},    {"Ice", 0x00FFFC},
};
static_assert(std::size(kTones) == 70);

// The narrowing casts keep the low eight bits, so 0xFF985A splits into 0xFF, 0x98 and 0x5A.
Color hexColor(uint32_t v) { return Color::RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, and char may be signed, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "Bright Magenta" and "bright-magenta" both become "bright_magenta". Dots are left alone, so
// "dots-close" turns into "dots_close" and does not match the role "dots.close".
std::string normaliseName(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == ' ' || c == '-') {
      c = '_';
    } else if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
    }
  }
  return out;
}

// The map is created on the first store and replaced whole when full. Both the pointer and the
// contents are guarded by mu.
struct SpecMemo {
  std::shared_mutex mu;
  std::unique_ptr<std::unordered_map<std::string, ColorSpec>> map;
};
SpecMemo& specMemo() {
  static SpecMemo m;
  return m;
}

struct ChromeRegistry {
  std::shared_mutex mu;
  std::unique_ptr<std::map<std::string, Chrome, std::less<>>> map;
};
ChromeRegistry& chromeRegistry() {
  static ChromeRegistry r;
  return r;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An unset entry is a spec of kind none.
ColorSpec parseChromeSpec(std::string_view text) {
  std::string_view s = base::text::TrimSpace(text);
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  // Bare hex is tried before the general grammar, so chrome entries read some texts differently
  // from ParseColor: "bed" is #bbeedd, and "123" is #112233 here but colour index 123 there.
  if ((digits.size() == 3 || digits.size() == 6) &&
      std::all_of(digits.begin(), digits.end(), isHexDigit)) {
    return ColorSpec{colorKind::kFixed, Color::FromRGBA(*overlay::ParseHex(digits)), 0, Role::kNone};
  }
  auto spec = ParseColor(s);
  if (!spec) return {};
  // text, dim and muted have values 22 to 24, while the spec array that chromeRole indexes ends at
  // 21. Letting such a reference through would read past its end.
  if (spec->kind == colorKind::kRole &&
      (spec->role == Role::kNone || static_cast<int>(spec->role) > kSettableRoles)) {
    return {};
  }
  return *spec;
}

// Expects a non-empty list. For a longer loop it names the first and last members, which are
// neighbours because the last one refers back to the first.
base::Error chromeLoopError(const std::vector<Role>& loop) {
  if (loop.size() == 1) {
    return base::Errorf("chrome.%s names itself. Set it to a colour", RoleString(loop.front()));
  }
  return base::Errorf(
      "chrome.%s and chrome.%s name each other in a loop. Set one of them to a colour",
      RoleString(loop.front()), RoleString(loop.back()));
}

// Resolves one role by following references recursively. path holds the roles that led here, and
// as none may appear in it twice, the recursion ends after at most one visit to each settable
// role.
base::Result<Color> chromeRole(const std::array<ColorSpec, 22>& specs, const TerminalTheme& theme,
                               Role role, std::vector<Role>& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    // The slice starts at the repeated role, leaving out roles that merely lead into the loop:
    // with path accent, info, error and a reference back to info, the loop reported is info and
    // error.
    if (path[i] == role) return base::Err(chromeLoopError({path.begin() + long(i), path.end()}));
  }
  const ColorSpec& s = specs[static_cast<size_t>(role)];
  switch (s.kind) {
    case colorKind::kFixed:
      return s.rgb;
    case colorKind::kSlot:
      return theme.Slot(s.slot);
    case colorKind::kRole: {
      path.push_back(role);
      // The result is held in a variable so that path is popped after a failure as well as after a
      // success.
      auto c = chromeRole(specs, theme, s.role, path);
      path.pop_back();
      return c;
    }
    case colorKind::kNone:
      break;
  }
  int fallback = kRoles[static_cast<size_t>(role)].fallback;
  // A non-empty path means another role refers to this one. If border.copy names an unset accent,
  // it gets slot 12, while accent asked for directly stays absent.
  if (!path.empty() && fallback >= 0) return theme.Slot(fallback);
  return Color{};
}

}  // namespace

std::string RoleString(Role r) {
  auto v = static_cast<size_t>(r);
  if (v == 0 || v > kRoleCount) return "";
  return std::string(kRoles[v].name);
}

bool RoleSettable(Role r) {
  auto v = static_cast<int>(r);
  return v >= 1 && v <= kSettableRoles;
}

// Takes a name already in lower case with underscores, as normaliseName leaves it.
std::optional<int> slotIndex(std::string_view name) {
  if (name == "fg") return 16;
  if (name == "bg") return 17;
  int add = 0;
  constexpr std::string_view kBright = "bright_";
  // "bright_purple" loses its prefix, becomes "magenta" (5) and ends as 13. "fg" and "bg" were
  // matched before this point, so "bright_fg" finds nothing, and neither does "bright_" with its
  // empty remainder.
  if (name.size() > 6 && name.starts_with(kBright)) {
    name.remove_prefix(kBright.size());
    add = 8;
  }
  if (name == "purple") name = "magenta";
  for (size_t i = 0; i < kSlotNames.size(); ++i) {
    if (name == kSlotNames[i]) return int(i) + add;
  }
  return std::nullopt;
}

std::optional<Color> toneColor(std::string_view name) {
  // The aliases are compared exactly and so must arrive in lower case. The table comparison below
  // ignores case.
  if (name == "ash") name = "sash";
  if (name == "charcoal") name = "char";
  for (const Tone& t : kTones) {
    if (equalFold(t.name, name)) return hexColor(t.hex);
  }
  return std::nullopt;
}

base::Result<ColorSpec> ParseColor(std::string_view text) {
  std::string_view s = base::text::TrimSpace(text);
  // Blank text is a valid way to say "no colour", so it yields kind none and not an error.
  if (s.empty()) return ColorSpec{};
  auto notColour = [&] {
    return base::Errorf(
        "%q is not a colour. %s", s,
        "Use #rrggbb, a number from 0 to 255, a colour name such as bright_magenta, or a theme "
        "role such as accent");
  };
  if (s[0] == '#') {
    std::string_view d = s.substr(1);
    // The length is checked first, so "#abcd" is refused before ParseHex sees it.
    if (d.size() != 3 && d.size() != 6) return base::Err(notColour());
    auto rgba = overlay::ParseHex(d);
    if (!rgba) return base::Err(notColour());
    return ColorSpec{colorKind::kFixed, Color::FromRGBA(*rgba), 0, Role::kNone};
  }
  // A leading digit commits the text to being a number: "12a" and "0x10" fail here and are not
  // tried as names.
  if (s[0] >= '0' && s[0] <= '9') {
    int n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return base::Err(notColour());
      n = n * 10 + (c - '0');
      // Testing inside the loop keeps n at or below 255 * 10 + 9 = 2559 before it is refused, so a
      // very long run of digits cannot overflow the int.
      if (n > 255) return base::Err(notColour());
    }
    // 0 to 15 stay slots, to be looked up in a theme later, while 16 to 255 are fixed palette
    // indexes.
    if (n < 16) return ColorSpec{colorKind::kSlot, {}, n, Role::kNone};
    return ColorSpec{colorKind::kFixed, Color::Indexed(uint8_t(n)), 0, Role::kNone};
  }
  std::string name = normaliseName(s);
  for (size_t v = 1; v <= kRoleCount; ++v) {
    if (name == kRoles[v].name) return ColorSpec{colorKind::kRole, {}, 0, static_cast<Role>(v)};
  }
  if (auto slot = slotIndex(name)) return ColorSpec{colorKind::kSlot, {}, *slot, Role::kNone};
  if (auto tone = toneColor(name)) return ColorSpec{colorKind::kFixed, *tone, 0, Role::kNone};
  return base::Err(notColour());
}

// The key is the text as given, so "accent" and " accent " take two entries. Failed parses are
// stored too, which spares parsing the same bad text again.
ColorSpec SpecOf(std::string_view s) {
  if (s.empty()) return {};
  SpecMemo& memo = specMemo();
  {
    std::shared_lock lock(memo.mu);
    if (memo.map) {
      if (auto it = memo.map->find(std::string(s)); it != memo.map->end()) return it->second;
    }
  }
  // Parsing runs without the lock. Two threads may parse the same text at once, and the later
  // store then writes an equal value.
  ColorSpec spec = ParseColor(s).value_or(ColorSpec{});
  std::unique_lock lock(memo.mu);
  // There is no eviction of single entries: storing a new text when 256 are held drops them all
  // and leaves a memo of one.
  if (!memo.map || memo.map->size() >= 256) {
    memo.map = std::make_unique<std::unordered_map<std::string, ColorSpec>>();
  }
  (*memo.map)[std::string(s)] = spec;
  return spec;
}

size_t SpecMemoSize() {
  SpecMemo& memo = specMemo();
  std::shared_lock lock(memo.mu);
  return memo.map ? memo.map->size() : 0;
}

// Roles 1 to 10 and the three text roles live in named members, 11 to 21 in furniture at their own
// role number. kNone and values outside the enum give an absent colour.
Color Chrome::Get(Role r) const {
  switch (r) {
    case Role::kAccent: return Accent;
    case Role::kAccentBright: return AccentBright;
    case Role::kSuccess: return Success;
    case Role::kWarning: return Warning;
    case Role::kError: return Error;
    case Role::kInfo: return Info;
    case Role::kSurface: return Surface;
    case Role::kCanvas: return Canvas;
    case Role::kPanel: return Panel;
    case Role::kCard: return Card;
    case Role::kText: return fg;
    case Role::kDim: return fgDim;
    case Role::kMuted: return fgMute;
    default: break;
  }
  auto v = static_cast<size_t>(r);
  if (v >= 11 && v <= 21) return furniture[v];
  return {};
}

void Chrome::Set(Role r, Color c) {
  switch (r) {
    case Role::kAccent: Accent = c; return;
    case Role::kAccentBright: AccentBright = c; return;
    case Role::kSuccess: Success = c; return;
    case Role::kWarning: Warning = c; return;
    case Role::kError: Error = c; return;
    case Role::kInfo: Info = c; return;
    case Role::kSurface: Surface = c; return;
    case Role::kCanvas: Canvas = c; return;
    case Role::kPanel: Panel = c; return;
    case Role::kCard: Card = c; return;
    // text, dim and muted end up here and are ignored, as 22 to 24 also miss the range below.
    // deriveRamp writes those three members directly.
    default: break;
  }
  auto v = static_cast<size_t>(r);
  if (v >= 11 && v <= 21) furniture[v] = c;
}

// The ratios are measured once between fixed reference colours. deriveRamp applies them to
// whatever Surface a theme has, so the steps between grounds keep the same proportions.
const chromeRamp& ChromeRamp() {
  static const chromeRamp ramp = [] {
    Color pepper = hexColor(0x201F26), bbq = hexColor(0x2D2C36), chr = hexColor(0x3A3943),
          iron = hexColor(0x4D4C57), butter = hexColor(0xFFFAF1), smoke = hexColor(0xBFBCC8),
          squid = hexColor(0x858392);
    using overlay::ContrastRatio;
    return chromeRamp{ContrastRatio(chr, pepper), ContrastRatio(chr, bbq),
                      ContrastRatio(iron, chr),   ContrastRatio(butter, chr),
                      ContrastRatio(smoke, chr),  ContrastRatio(squid, chr)};
  }();
  return ramp;
}

// Must run after the theme's own colours are set: grounds already present are kept, and the rest
// are worked out from Surface. Without a Surface nothing is derived and the text colours stay
// absent.
void Chrome::deriveRamp() {
  if (!Surface.present()) return;
  const chromeRamp& r = ChromeRamp();
  if (!Canvas.present()) {
    Canvas = overlay::Darker(Surface, r.canvas);
    // The index is the role's number: 8 canvas, 9 panel, 10 card.
    derived[8] = true;
  }
  if (!Panel.present()) {
    Panel = overlay::Darker(Surface, r.panel);
    derived[9] = true;
  }
  if (!Card.present()) {
    Card = overlay::Lighter(Surface, r.card);
    derived[10] = true;
  }
  Color text = overlay::Tone(Surface, r.fg);
  Color dim = overlay::Tone(Surface, r.fgDim);
  Color muted = overlay::Tone(Surface, r.fgMute);
  // The grounds have to be final before this loop. Each pass starts from the colour the previous
  // one left, so the adjustments for the four grounds build on one another.
  for (const Color& ground : {Canvas, Panel, Surface, Card}) {
    text = overlay::ReadableAt(text, ground, 4.5);
    dim = overlay::ReadableAt(dim, ground, 4.5);
  }
  // Muted text has the lower limit of 3 and is not fitted to Card.
  for (const Color& ground : {Canvas, Panel, Surface}) muted = overlay::ReadableAt(muted, ground, 3);
  fg = text;
  fgDim = dim;
  fgMute = muted;
}

// A value adds or replaces the entry for id, nullopt removes it, and an empty id is ignored.
void registerChrome(const std::string& id, std::optional<Chrome> c) {
  if (id.empty()) return;
  ChromeRegistry& reg = chromeRegistry();
  std::unique_lock lock(reg.mu);
  if (!reg.map) reg.map = std::make_unique<std::map<std::string, Chrome, std::less<>>>();
  if (c) {
    (*reg.map)[id] = *c;
  } else {
    reg.map->erase(id);
  }
}

std::optional<Chrome> chromeOf(const std::string& id) {
  ChromeRegistry& reg = chromeRegistry();
  std::shared_lock lock(reg.mu);
  if (!reg.map) return std::nullopt;
  auto it = reg.map->find(id);
  if (it == reg.map->end()) return std::nullopt;
  return it->second;
}

base::Result<std::optional<Chrome>> buildChrome(const chromeRaw& raw, const TerminalTheme& theme) {
  std::array<ColorSpec, 22> specs{};
  // The specs must be complete before any role is resolved, because a role may refer to one with a
  // higher number. Entry 0 stays at kind none.
  for (int r = 1; r <= kSettableRoles; ++r) specs[size_t(r)] = parseChromeSpec(raw[size_t(r)]);
  Chrome c;
  bool any = false;
  for (int r = 1; r <= kSettableRoles; ++r) {
    std::vector<Role> path;
    // A loop met from any role ends the whole build with its error, so a partly resolved chrome is
    // not returned.
    Color v = TRY(chromeRole(specs, theme, static_cast<Role>(r), path));
    if (v.present()) any = true;
    c.Set(static_cast<Role>(r), v);
  }
  // A theme that sets no usable chrome colour gives an empty optional, which callers can tell from
  // an error.
  if (!any) return std::optional<Chrome>{};
  c.deriveRamp();
  return std::optional<Chrome>{c};
}

}  // namespace kelvo::theme

namespace kelvo::theme::testing_only {
void ClearChrome() {
  ChromeRegistry& reg = chromeRegistry();
  std::unique_lock lock(reg.mu);
  reg.map.reset();
}
}  // namespace kelvo::theme::testing_only

/*
 * Turns resolved settings into the characters, border sets, colours, titles and numbers the chrome
 * is drawn with. The getters keep no state of their own, but those that consult theme::Glyphs()
 * ask for it on each call, so their answers follow the active glyph set. Character lookups funnel
 * through a few helpers: glyphOr for glyph-set fields, nerdIcon and dockModeIcon for icons,
 * GetBorderForStyle and OverlayBorder for frames, and scrollbarGlyphOverride for the scrollbar.
 * Each helper applies its own ASCII rule, so a new getter should go through the matching one.
 */
#include "internal/config/chrome.h"

#include <algorithm>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/theme/colorspec.h"

namespace kelvo::config {

const std::string DockPillLeftChar = "\uE0B6", WindowPillLeft = "\uE0B6";
const std::string DockPillRightChar = "\uE0B4", WindowPillRight = "\uE0B4";
const std::string DockModeIconWindow = " \uF2D2 ", DockModeIconTerminal = " \uF120 ",
                  DockModeIconTiling = " \uF00A ", DockModeIconPrefix = " \uF11C ";
const std::string DockModeIconLocked = "\uF023", DockModeIconUnlocked = "\uF09C";
const std::string DockIconTerminalCount = "\uF120", DockIconWorkspaceCount = "\uF009";
const std::string DockIconLeaveRunning = "\uF08B", DockIconCloseSession = "\uF011";
const std::string NotificationGlyphError = "\uF057", NotificationGlyphWarning = "\uF071",
                  NotificationGlyphSuccess = "\uF058", NotificationGlyphInfo = "\uF05A";
const std::string DockSeparator = "  ", DockWorkspaceMoreLeft = "\u2039",
                  DockWorkspaceMoreRight = "\u203A";

namespace {

bool isASCII(std::string_view s) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // pass the test as ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// Pieces in the order Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
// MiddleLeft, MiddleRight, Middle, MiddleTop, MiddleBottom.
BorderSet makeSet(std::initializer_list<const char*> p) {
  // The list must hold 13 strings, one for each target in the loop below, because nothing here
  // counts them.
  auto it = p.begin();
  BorderSet b;
  for (std::string* f : {&b.Top, &b.Bottom, &b.Left, &b.Right, &b.TopLeft, &b.TopRight,
                         &b.BottomLeft, &b.BottomRight, &b.MiddleLeft, &b.MiddleRight, &b.Middle,
                         &b.MiddleTop, &b.MiddleBottom}) {
    *f = *it++;
  }
  return b;
}

struct namedSet {
  std::string_view name;
  BorderSet set;
};

// The table is built on the first call and then shared, so references into it stay good
// afterwards. "rounded" has to stay first, since BuiltinBorder falls back to the front entry. The
// two half-block sets leave their five middle pieces empty.
const std::vector<namedSet>& builtinSets() {
  static const std::vector<namedSet> sets = {
      {"rounded", makeSet({"─", "─", "│", "│", "╭", "╮", "╰", "╯", "├", "┤", "┼", "┬", "┴"})},
      {"normal", makeSet({"─", "─", "│", "│", "┌", "┐", "└", "┘", "├", "┤", "┼", "┬", "┴"})},
      {"thick", makeSet({"━", "━", "┃", "┃", "┏", "┓", "┗", "┛", "┣", "┫", "╋", "┳", "┻"})},
      {"double", makeSet({"═", "═", "║", "║", "╔", "╗", "╚", "╝", "╠", "╣", "╬", "╦", "╩"})},
      {"block", makeSet({"█", "█", "█", "█", "█", "█", "█", "█", "█", "█", "█", "█", "█"})},
      {"outer-half-block", makeSet({"▀", "▄", "▌", "▐", "▛", "▜", "▙", "▟", "", "", "", "", ""})},
      {"inner-half-block", makeSet({"▄", "▀", "▐", "▌", "▗", "▖", "▝", "▘", "", "", "", "", ""})},
      {"ascii", makeSet({"-", "-", "|", "|", "+", "+", "+", "+", "+", "+", "+", "+", "+"})},
      {"hidden", makeSet({" ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "})},
  };
  return sets;
}

// Either flag is enough to select the ASCII text. The active glyph set plays no part in these
// icons.
std::string nerdIcon(const Settings& s, const std::string& nerd, std::string_view ascii) {
  if (s.UseASCIIOnly || s.NoNerdFont) return std::string(ascii);
  return nerd;
}

// The user's text wins when it is set, is not the word "default" and passes DockModeIconUsable. An
// unset value and an empty one differ: nullopt picks the built-in icon, while "" is a usable
// choice that draws nothing. ASCII mode does not filter the user's text.
std::string dockModeIcon(const Settings& s, const std::optional<std::string>& user,
                         const std::string& nerd, std::string_view ascii) {
  // Trimming serves only the comparison, so " default " selects the built-in icon while " W! " is
  // returned with its blanks.
  if (user && base::text::TrimSpace(*user) != "default" && DockModeIconUsable(*user)) {
    return *user;
  }
  return nerdIcon(s, nerd, ascii);
}

// Choosing the "ascii" border style also makes the scrollbar ASCII, even when UseASCIIOnly is off.
bool asciiBorder(const Settings& s) { return s.UseASCIIOnly || s.BorderStyle == "ascii"; }

bool scrollbarGlyphOverride(const Settings& s, std::string_view g) {
  // An override must fill exactly one cell; a wide character such as "世" takes two and is passed
  // over.
  if (g.empty() || theme::DisplayWidth(g) != 1) return false;
  return !asciiBorder(s) || isASCII(g);
}

// One pass from left to right; replacement texts are never searched again.
std::string expand(std::string_view tmpl,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> subs) {
  // A key is matched with both its braces, so "{other}" matches nothing and is copied as it
  // stands. With the title "a{cwd}", "{title}" gives "a{cwd}", because i has already moved past
  // the placeholder when the value is appended.
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    bool hit = false;
    if (tmpl[i] == '{') {
      for (const auto& [key, val] : subs) {
        if (tmpl.substr(i, key.size()) == key) {
          out += val;
          i += key.size();
          hit = true;
          break;
        }
      }
    }
    // Copying byte by byte keeps UTF-8 text whole, since "{" never occurs inside a multi-byte
    // character.
    if (!hit) out += tmpl[i++];
  }
  return out;
}

}  // namespace

// Names are matched exactly, including case. The result refers into the shared table, so callers
// that want to change pieces must copy it first, as glyphSetBorder does.
const BorderSet& BuiltinBorder(std::string_view style) {
  for (const auto& n : builtinSets()) {
    if (n.name == style) return n.set;
  }
  return builtinSets().front().set;
}

// In ASCII mode a non-ASCII field counts as missing: "✖" with the ASCII default "X" gives "X",
// while a field of "x" is kept. NoNerdFont has no say here.
std::string glyphOr(const Settings& s, const std::string& field, std::string_view def,
                    std::string_view asciiDef) {
  if (!field.empty() && (!s.UseASCIIOnly || isASCII(field))) return field;
  return std::string(s.UseASCIIOnly ? asciiDef : def);
}

// Defines one getter for each use; field is pasted in as a member name of the glyph set. glyphOr
// returns a copy, so nothing refers to the set after the call.
#define KCFG_GLYPH(name, field, def, asciiDef) \
  std::string name(const Settings& s) { return glyphOr(s, theme::Glyphs()->field, def, asciiDef); }

// The sidebar and window pills do not look at DockPillCaps, unlike the dock getters written out
// below.
KCFG_GLYPH(GetSidebarPillLeftChar, PillLeft, DockPillLeftChar, "[")
KCFG_GLYPH(GetSidebarPillRightChar, PillRight, DockPillRightChar, "]")
KCFG_GLYPH(GetDockSeparator, Separator, DockSeparator, " | ")
KCFG_GLYPH(GetDockWorkspaceMoreLeft, ArrowLeft, DockWorkspaceMoreLeft, "<")
KCFG_GLYPH(GetDockWorkspaceMoreRight, ArrowRight, DockWorkspaceMoreRight, ">")
KCFG_GLYPH(GetWindowButtonCloseMark, Close, "✕", "X")
KCFG_GLYPH(GetWindowButtonMaximizeMark, Maximize, "□", "O")
KCFG_GLYPH(GetWindowButtonMinimizeMark, Minimize, "-", "-")
KCFG_GLYPH(GetWindowButtonDot, Dot, "●", "o")
KCFG_GLYPH(GetWindowPillLeft, PillLeft, WindowPillLeft, "[")
KCFG_GLYPH(GetWindowPillRight, PillRight, WindowPillRight, "]")
KCFG_GLYPH(GetWindowSeparatorChar, Rule, "─", "-")
#undef KCFG_GLYPH

std::string GetDockPillLeftChar(const Settings& s) {
  // With caps turned off the result is empty even if the glyph set defines a pill character.
  if (!s.DockPillCaps) return "";
  return glyphOr(s, theme::Glyphs()->PillLeft, DockPillLeftChar, "[");
}
std::string GetDockPillRightChar(const Settings& s) {
  if (!s.DockPillCaps) return "";
  return glyphOr(s, theme::Glyphs()->PillRight, DockPillRightChar, "]");
}
std::string GetDockModeCapLeft(const Settings& s) { return GetDockPillLeftChar(s); }
std::string GetDockModeCapRight(const Settings& s) { return GetDockPillRightChar(s); }
std::string GetDockWorkspaceCapLeft(const Settings& s) {
  // Workspace tabs get no caps at all in ASCII mode, where the dock pills would change to
  // brackets. An ASCII cap from the glyph set is not used then either.
  if (!s.DockPillCaps || s.UseASCIIOnly) return "";
  return glyphOr(s, theme::Glyphs()->PillLeft, DockPillLeftChar, "");
}
std::string GetDockWorkspaceCapRight(const Settings& s) {
  if (!s.DockPillCaps || s.UseASCIIOnly) return "";
  return glyphOr(s, theme::Glyphs()->PillRight, DockPillRightChar, "");
}

// There is no user setting for this icon, so it skips dockModeIcon.
std::string GetDockModeIconPrefix(const Settings& s) {
  return nerdIcon(s, DockModeIconPrefix, " P ");
}
std::string GetDockLockIcon(const Settings& s, bool locked) {
  // The fallback words are 4 and 6 characters long, so the text's width changes with both the mode
  // and the lock state.
  return locked ? nerdIcon(s, DockModeIconLocked, "LOCK") : nerdIcon(s, DockModeIconUnlocked, "UNLOCK");
}
std::string GetDockIconLeaveRunning(const Settings& s) {
  return nerdIcon(s, DockIconLeaveRunning, "d");
}
std::string GetDockIconCloseSession(const Settings& s) {
  return nerdIcon(s, DockIconCloseSession, "X");
}
// The setting and the built-in constant share a name: s.DockModeIconWindow is the user's optional
// text, the bare name is the package's icon.
std::string GetDockModeIconWindow(const Settings& s) {
  return dockModeIcon(s, s.DockModeIconWindow, DockModeIconWindow, " W ");
}
std::string GetDockModeIconTerminal(const Settings& s) {
  return dockModeIcon(s, s.DockModeIconTerminal, DockModeIconTerminal, " T ");
}
std::string GetDockModeIconTiling(const Settings& s) {
  return dockModeIcon(s, s.DockModeIconTiling, DockModeIconTiling, " # ");
}

// Checks validity first, then controls, then width, so only valid text without control characters
// is measured.
bool DockModeIconUsable(std::string_view text) {
  if (!base::utf8::Valid(text)) return false;
  for (char32_t r : base::utf8::ToRunes(text)) {
    // A tab, newline or escape would move the cursor or start a terminal sequence instead of
    // filling cells.
    if (r < 0x20 || (r >= 0x7F && r <= 0x9F)) return false;
  }
  return theme::DisplayWidth(text) <= kDockModeIconMaxCells;
}

// Starts from a complete built-in set and lays the glyph set's pieces over it, so a set that
// defines only one corner still gives a full border.
BorderSet glyphSetBorder(const Settings& s) {
  BorderSet out = BuiltinBorder(s.UseASCIIOnly ? "ascii" : "rounded");
  auto g = theme::Glyphs();
  // A glyph set may come without any border, and then the built-in base is the answer.
  if (!g->Border) return out;
  const BorderSet& b = *g->Border;
  // An empty piece, or a non-ASCII one in ASCII mode, leaves the base piece in place. The check is
  // made piece by piece, so one refused corner does not discard the others.
  auto take = [&](std::string& dst, const std::string& src) {
    if (!src.empty() && (!s.UseASCIIOnly || isASCII(src))) dst = src;
  };
  take(out.Top, b.Top);
  take(out.Bottom, b.Bottom);
  take(out.Left, b.Left);
  take(out.Right, b.Right);
  take(out.TopLeft, b.TopLeft);
  take(out.TopRight, b.TopRight);
  take(out.BottomLeft, b.BottomLeft);
  take(out.BottomRight, b.BottomRight);
  take(out.Middle, b.Middle);
  take(out.MiddleTop, b.MiddleTop);
  take(out.MiddleBottom, b.MiddleBottom);
  take(out.MiddleLeft, b.MiddleLeft);
  take(out.MiddleRight, b.MiddleRight);
  return out;
}

// ASCII mode is tested first and overrides every style, "glyphs" included. The set is returned by
// value, so callers may change their copy.
BorderSet GetBorderForStyle(const Settings& s) {
  const std::string& st = s.BorderStyle;
  if (s.UseASCIIOnly || st == "ascii") return BuiltinBorder("ascii");
  if (st == "glyphs") return glyphSetBorder(s);
  return BuiltinBorder(st);  // unknown names draw rounded
}

// Only the listed styles carry over to overlays. "block", both half-block styles and unknown names
// draw rounded here, although GetBorderForStyle draws the first three as themselves.
BorderSet OverlayBorder(const Settings& s) {
  const std::string& st = s.BorderStyle;
  if (s.UseASCIIOnly || st == "ascii") return BuiltinBorder("ascii");
  if (st == "thick" || st == "hidden" || st == "normal" || st == "double") return BuiltinBorder(st);
  if (st == "glyphs") return glyphSetBorder(s);
  return BuiltinBorder("rounded");
}

// Each of these piece getters builds the whole set for one string; code that needs several pieces
// can call GetBorderForStyle once.
std::string GetWindowBorderTopLeft(const Settings& s) { return GetBorderForStyle(s).TopLeft; }
std::string GetWindowBorderTopRight(const Settings& s) { return GetBorderForStyle(s).TopRight; }
std::string GetWindowBorderBottomLeft(const Settings& s) { return GetBorderForStyle(s).BottomLeft; }
std::string GetWindowBorderBottomRight(const Settings& s) {
  return GetBorderForStyle(s).BottomRight;
}
std::string GetWindowBorderTop(const Settings& s) { return GetBorderForStyle(s).Top; }
std::string GetWindowBorderBottom(const Settings& s) { return GetBorderForStyle(s).Bottom; }
std::string GetWindowBorderLeft(const Settings& s) { return GetBorderForStyle(s).Left; }

// ASCII mode answers before the style is read, because it replaces whatever style is named.
// Unknown names give true, in line with the rounded set they draw.
bool BorderJoinsChromeRules(const Settings& s) {
  if (s.UseASCIIOnly) return true;
  const std::string& st = s.BorderStyle;
  return !(st == "block" || st == "hidden" || st == "inner-half-block" || st == "outer-half-block");
}

// Tries the user's character, then the glyph set's, then a default. An unusable value at one step
// simply falls to the next, so "世" from the user still lets the glyph set decide.
std::string GetScrollbarThumbChar(const Settings& s) {
  if (scrollbarGlyphOverride(s, s.ScrollbarThumb)) return s.ScrollbarThumb;
  auto g = theme::Glyphs();
  if (scrollbarGlyphOverride(s, g->ScrollbarThumb)) return g->ScrollbarThumb;
  if (asciiBorder(s)) return "|";
  if (s.ScrollbarStyle == "track") return "█";
  return "┃";
}

std::string GetScrollbarTrackChar(const Settings& s) {
  // This must come before the override test: "none" is four cells wide, would be refused there,
  // and the glyph set's track would be drawn instead.
  if (s.ScrollbarTrack == "none") return "";
  if (scrollbarGlyphOverride(s, s.ScrollbarTrack)) return s.ScrollbarTrack;
  auto g = theme::Glyphs();
  if (scrollbarGlyphOverride(s, g->ScrollbarTrack)) return g->ScrollbarTrack;
  // Here an empty result means no track; the "track" style shows only its full-block thumb.
  if (asciiBorder(s) || s.ScrollbarStyle == "track") return "";
  return "│";
}

// The flag says whether the text is a colour. The three role words give an empty text and false,
// while text that does not parse comes back unchanged with false.
std::pair<std::string, bool> ScrollbarTintColor(const Settings& s) {
  const std::string& t = s.ScrollbarTint;
  if (t == "border" || t == "muted" || t == "quiet") return {"", false};
  return {t, !t.empty() && theme::SpecOf(t).kind != theme::colorKind::kNone};
}

std::string ScrollbarTintResolved(const Settings& s) {
  return s.ScrollbarTint.empty() ? "quiet" : s.ScrollbarTint;
}

// The specific setting hides the general one even when it is invalid: own "not a colour" with all
// "#112233" gives "off", not "#112233". Only an empty own value inherits.
std::string ResolveBackground(std::string_view own, std::string_view all) {
  std::string_view v = own.empty() ? all : own;
  if (v == "theme") return "theme";
  if (!v.empty() && theme::SpecOf(v).kind != theme::colorKind::kNone) return std::string(v);
  return "off";
}
std::string PaneBackgroundResolved(const Settings& s) {
  return ResolveBackground(s.PaneBackground, s.Background);
}
std::string DesktopBackgroundResolved(const Settings& s) {
  return ResolveBackground(s.DesktopBackground, s.Background);
}
std::string WindowChromeBackgroundResolved(const Settings& s) {
  return ResolveBackground(s.WindowChromeBackground, s.Background);
}
std::string DockBackgroundResolved(const Settings& s) {
  return ResolveBackground(s.DockBackground, s.Background);
}
std::string SidebarBackgroundResolved(const Settings& s) {
  return ResolveBackground(s.SidebarBackground, s.Background);
}
// An empty own value makes the general setting stand for itself, under the same rules.
std::string AllBackgroundResolved(const Settings& s) { return ResolveBackground("", s.Background); }

std::string FormatWindowTitle(const Settings& s, std::string_view title, int index,
                              std::string_view cwd) {
  if (s.WindowTitleFormat.empty()) return std::string(title);
  // The substitution list holds views, so this string needs a name and must live until expand
  // returns.
  std::string idx = std::to_string(index);
  return expand(s.WindowTitleFormat, {{"{title}", title}, {"{index}", idx}, {"{cwd}", cwd}});
}

std::string FormatHostTitle(const Settings& s, std::string_view title, int index,
                            std::string_view cwd, std::string_view session,
                            std::string_view workspace) {
  // Without a format the host title is empty, whereas FormatWindowTitle falls back to the bare
  // title.
  if (s.HostTitle.empty()) return "";
  std::string idx = std::to_string(index);
  return expand(s.HostTitle, {{"{title}", title},
                              {"{index}", idx},
                              {"{cwd}", cwd},
                              {"{session}", session},
                              {"{workspace}", workspace}});
}

std::string FormatWorkspaceTab(const Settings& s, std::string_view name, int index,
                               std::string_view icon, std::string_view zoom) {
  // With no format the tab shows the name alone, and index, icon and zoom are dropped.
  if (s.DockWorkspaceTabFormat.empty()) return std::string(name);
  std::string idx = std::to_string(index);
  return expand(s.DockWorkspaceTabFormat,
                {{"{name}", name}, {"{index}", idx}, {"{icon}", icon}, {"{zoom}", zoom}});
}

// A value outside 50 to 100 is replaced rather than clamped: 120 gives 95, not 100.
int64_t GetZoomSize(const Settings& s) {
  return s.ZoomSize >= 50 && s.ZoomSize <= 100 ? s.ZoomSize : 95;
}

// Follows the same replacement rule with a lower bound of 20, so 10 gives 90.
int64_t GetScrollColumnMax(const Settings& s) {
  return s.ScrollColumnMax >= 20 && s.ScrollColumnMax <= 100 ? s.ScrollColumnMax : 90;
}

// Zero means unset and gives an even split. Other values are clamped to 10 to 90, so 95 becomes
// 0.9 and 5 becomes 0.1.
double MasterRatioFraction(const Settings& s) {
  if (s.MasterRatioPercent == 0) return 0.5;
  return double(std::clamp<int64_t>(s.MasterRatioPercent, 10, 90)) / 100.0;
}

// Percentages outside 1 to 100 are dropped, not clamped, and the result may be empty. {50, 0, 33,
// 150, 50} becomes {0.33, 0.5}.
std::vector<double> ScrollColumnPresetFractions(const std::vector<int64_t>& percents) {
  std::vector<int64_t> kept;
  for (int64_t p : percents) {
    if (p >= 1 && p <= 100) kept.push_back(p);
  }
  std::sort(kept.begin(), kept.end());
  // unique removes only neighbouring duplicates, so the sort has to come first. Comparing happens
  // on whole percentages, before the division.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<double> out;
  out.reserve(kept.size());
  for (int64_t p : kept) out.push_back(double(p) / 100.0);
  return out;
}

std::string GetClockFormat(const Settings& s) {
  return s.ClockFormat.empty() ? std::string(kDefaultClockFormat) : s.ClockFormat;
}

// ASCII mode ignores the caller's cap altogether, even one that is already ASCII.
std::string GetNotificationCap(const Settings& s, std::string_view cap) {
  return s.UseASCIIOnly ? "|" : std::string(cap);
}

std::string GetNotificationRule(const Settings& s, std::string_view stroke) {
  return s.UseASCIIOnly ? "-" : std::string(stroke);
}

int DockHeight(const Settings& s) { return s.DockCompact ? 1 : 2; }

}  // namespace kelvo::config

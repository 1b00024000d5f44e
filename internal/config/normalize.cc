/*
 * Brings a parsed UserConfig into a usable state in place: old keys move to their new homes, empty
 * or unlisted values take defaults, and numbers are pulled into range. fillMissingAppearance is
 * the widest entry and runs migrateLegacySidebar and fillMissingMotion itself; other sections have
 * their own fill function. Legacy keys move before defaults are filled, because a filled default
 * would look like the user's choice and the old value would be lost. ParseSidebarSections and
 * SidebarSectionsWithout handle the comma-separated sidebar layout that the migration edits.
 */
#include "internal/config/normalize.h"

#include <algorithm>
#include <charconv>

#include "base/textutil.h"
#include "internal/config/values.h"

namespace kelvo::config {
namespace {

template <size_t N>
bool in(const std::string_view (&list)[N], std::string_view v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

bool blank(std::string_view s) { return base::text::TrimSpace(s).empty(); }

void fillEmpty(std::string& v, const std::string& d) {
  if (v.empty()) v = d;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& retiredScreensaverEffects() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"colorshift", "random"}};
  return table;
}

// A zero share is written without a number, which ParseSidebarSections reads back as zero.
std::string SidebarSectionShare::String() const {
  return Share > 0 ? Name + ":" + std::to_string(Share) : Name;
}

// Names are trimmed and lower-cased, unknown ones are dropped, and the first of a repeated section
// wins, while "spacer" may repeat. So "Files:150, files:10, spacer" gives files at 100 and a
// spacer.
std::vector<SidebarSectionShare> ParseSidebarSections(std::string_view source) {
  std::vector<SidebarSectionShare> out;
  bool real = false;
  for (auto piece : base::text::Split(source, ',')) {
    size_t colon = piece.find(':');
    std::string name = base::text::ToLowerASCII(base::text::TrimSpace(piece.substr(0, colon)));
    int64_t share = 0;
    if (colon != std::string_view::npos) {
      std::string_view num = base::text::TrimSpace(piece.substr(colon + 1));
      // A leading "+" is a sign too; from_chars takes only "-".
      if (num.size() > 1 && num[0] == '+' && num[1] != '-') num.remove_prefix(1);
      int64_t n = 0;
      auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
      if (ec == std::errc() && p == num.data() + num.size() && !num.empty()) {
        // Negative shares become 0 and large ones 100; text that is not a whole number leaves the
        // share at 0.
        share = n < 0 ? 0 : std::min<int64_t>(n, 100);
      } else if (ec == std::errc::result_out_of_range && !num.empty() && num[0] != '-') {
        // A number too big for int64_t still means a large share, so it gets the cap rather than
        // 0.
        share = 100;
      }
    }
    if (name == "spacer") {
      out.push_back({name, share});
    } else if (in(SidebarSectionNames, name)) {
      bool seen = std::any_of(out.begin(), out.end(),
                              [&](const SidebarSectionShare& s) { return s.Name == name; });
      if (!seen) out.push_back({name, share});
      real = true;
    }
  }
  // A list with no known section, spacers alone included, falls back to the default layout. The
  // comparison stops endless recursion should the default itself hold no known name.
  if (!real && source != kDefaultSidebarSections) return ParseSidebarSections(kDefaultSidebarSections);
  return out;
}

// Rebuilds the list from its parsed form, so the result is also normalised. An empty source stands
// for the default, so removing "agents" from it gives "sessions:25,terminals,files:25".
std::string SidebarSectionsWithout(std::string_view source, std::string_view section) {
  std::string out;
  for (const auto& s : ParseSidebarSections(source)) {
    if (s.Name == section) continue;
    if (!out.empty()) out += ",";
    out += s.String();
  }
  return out;
}

void migrateSidebarSectionToggles(SidebarConfig& s) {
  auto drop = [&](const std::optional<bool>& toggle, std::string_view name) {
    // Only an explicit false removes a section; true and unset leave the layout alone.
    if (toggle && !*toggle) {
      std::string src = s.Sections.empty() ? std::string(kDefaultSidebarSections) : s.Sections;
      s.Sections = SidebarSectionsWithout(src, name);
    }
  };
  drop(s.ShowWindows, "terminals");
  drop(s.ShowAgents, "agents");
  // With the toggles cleared, a second run cannot remove a section the user has since put back.
  s.ShowWindows.reset();
  s.ShowAgents.reset();
}

void migrateLegacySidebar(UserConfig& cfg) {
  AppearanceConfig& a = cfg.Appearance;
  SidebarConfig& s = a.Sidebar;
  // A value under [appearance.sidebar] wins; the old flat key only fills a gap.
  if (!s.Enabled && a.SidebarEnabled) s.Enabled = a.SidebarEnabled;
  if (s.Position.empty()) s.Position = a.SidebarPosition;
  if (s.Width <= 0) s.Width = a.SidebarWidth;
  if (!s.ShowWindows && a.SidebarShowWindows) s.ShowWindows = a.SidebarShowWindows;
  if (!s.ShowGlyphs && a.SidebarShowGlyphs) s.ShowGlyphs = a.SidebarShowGlyphs;
  if (!s.ShowCounts && a.SidebarShowCounts) s.ShowCounts = a.SidebarShowCounts;
  a.SidebarEnabled.reset();
  a.SidebarPosition.clear();
  a.SidebarWidth = 0;
  a.SidebarShowWindows.reset();
  a.SidebarShowGlyphs.reset();
  a.SidebarShowCounts.reset();
  // Comes last because ShowWindows may have just arrived from the old flat key.
  migrateSidebarSectionToggles(s);
}

void fillMissingMotion(UserConfig& cfg) {
  AppearanceConfig& a = cfg.Appearance;
  MotionConfig& m = cfg.Motion;
  if (!a.WorkspaceTransition.empty() && m.Workspace.empty()) m.Workspace = a.WorkspaceTransition;
  if (a.WorkspaceTransitionMs && !m.WorkspaceMs) m.WorkspaceMs = *a.WorkspaceTransitionMs;
  if (a.ZoomAnimation && m.Zoom.empty()) m.Zoom = *a.ZoomAnimation ? "on" : "off";
  a.WorkspaceTransition.clear();
  a.WorkspaceTransitionMs.reset();
  a.ZoomAnimation.reset();
  // Comes after the legacy copy, which only fills empty switches. A word not in the list becomes
  // the list's first entry.
  if (!in(WorkspaceTransitions, m.Workspace)) m.Workspace = std::string(WorkspaceTransitions[0]);
  for (std::string* sw : {&m.Layout, &m.Zoom, &m.Overlays, &m.Sidebar, &m.Scroll, &m.Copy,
                          &m.Confetti}) {
    if (!in(MotionSwitches, *sw)) *sw = std::string(MotionSwitches[0]);
  }
  for (std::optional<int64_t>* ms : {&m.WorkspaceMs, &m.LayoutMs, &m.ZoomMs, &m.OverlaysMs,
                                     &m.ScrollMs}) {
    // An unset length stays unset, so applyMotionConfig can tell it from a chosen 0.
    if (*ms) *ms = clamp(**ms, 0, 1000);
  }
}

void fillMissingAppearance(UserConfig& cfg, const UserConfig& du) {
  migrateLegacySidebar(cfg);
  AppearanceConfig& a = cfg.Appearance;
  const AppearanceConfig& d = du.Appearance;
  if (a.AnimationsEnabled) {
    // The old boolean counts only when Motion is empty, and only false carries over; true is
    // simply dropped.
    if (a.Motion.empty() && !*a.AnimationsEnabled) a.Motion = "none";
    a.AnimationsEnabled.reset();
  }
  if (!in(MotionLevels, a.Motion)) a.Motion = d.Motion;
  if (!in(ThemeTransitions, a.ThemeTransition)) a.ThemeTransition = d.ThemeTransition;
  fillMissingMotion(cfg);
  // These dims are optional, so an explicit 0 is kept and only an unset one takes the default.
  a.ModalDim = a.ModalDim ? clamp(*a.ModalDim, 0, 90) : d.ModalDim.value_or(0);
  a.PopupDim = a.PopupDim ? clamp(*a.PopupDim, 0, 90) : d.PopupDim.value_or(0);
  fillEmpty(a.BorderStyle, d.BorderStyle);
  fillEmpty(a.ZenMode, d.ZenMode);
  fillEmpty(a.Links, d.Links);
  fillEmpty(a.LinkClick, d.LinkClick);
  fillEmpty(a.LinkHover, d.LinkHover);
  fillEmpty(a.DropPreview, d.DropPreview);
  fillEmpty(a.DockbarPosition, d.DockbarPosition);
  fillEmpty(a.WindowButtonStyle, d.WindowButtonStyle);
  fillEmpty(a.WindowButtonPosition, d.WindowButtonPosition);
  fillEmpty(a.Sidebar.Position, d.Sidebar.Position);
  if (a.Sidebar.Width <= 0) a.Sidebar.Width = d.Sidebar.Width;
  fillEmpty(a.ClickToType, d.ClickToType);
  if (a.AutoEnterTerminalOnFocus.Value.empty()) a.AutoEnterTerminalOnFocus = d.AutoEnterTerminalOnFocus;
  fillEmpty(a.Glyphs, d.Glyphs);
  a.Gap = clamp(a.Gap, 0, 8);
  a.MasterRatio = a.MasterRatio == 0 ? 50 : clamp(a.MasterRatio, 10, 90);
  a.ScrollColumnMax = a.ScrollColumnMax == 0 ? 90 : clamp(a.ScrollColumnMax, 20, 100);
  // ScrollColumnMax is settled first because it caps the width. Its floor of 20 matches the
  // width's, so with a maximum of 60 a width of 95 becomes 60 and a width of 5 becomes 20.
  a.ScrollColumnWidth =
      a.ScrollColumnWidth == 0 ? 55 : std::min(std::max<int64_t>(a.ScrollColumnWidth, 20),
                                               a.ScrollColumnMax);
  // Zero means unset and gives 8, while a negative count is read as too small and gives 1.
  if (a.NiriScrollCells == 0) {
    a.NiriScrollCells = 8;
  } else if (a.NiriScrollCells < 0) {
    a.NiriScrollCells = 1;
  } else if (a.NiriScrollCells > 200) {
    a.NiriScrollCells = 200;
  }
  a.DimUnfocused = clamp(a.DimUnfocused, 0, 90);
  if (a.PanelPadding <= 0) {
    a.PanelPadding = d.PanelPadding;
  } else if (a.PanelPadding > 6) {
    a.PanelPadding = 6;
  }
  fillEmpty(a.ClockFormat, d.ClockFormat);
  fillEmpty(a.Scrollbar.Style, d.Scrollbar.Style);
  fillEmpty(a.Scrollbar.Tint, d.Scrollbar.Tint);
  fillEmpty(a.Background, d.Background);
  // Zero or less takes the default, but a small positive value is raised: 50 becomes 100.
  a.ScrollbackLines = a.ScrollbackLines <= 0 ? d.ScrollbackLines
                                             : clamp(a.ScrollbackLines, 100, 1000000);
  if (a.ScrollLines <= 0) {
    a.ScrollLines = d.ScrollLines;
  } else if (a.ScrollLines > 50) {
    a.ScrollLines = 50;
  }
}

void fillMissingDaemon(UserConfig& cfg, const UserConfig& d) {
  // An unknown log level is left alone here; the two mode settings below are checked against their
  // lists.
  fillEmpty(cfg.Daemon.LogLevel, d.Daemon.LogLevel);
  if (!in(ResumeAgentsModes, cfg.Daemon.ResumeAgents)) cfg.Daemon.ResumeAgents = d.Daemon.ResumeAgents;
  if (!in(WindowSizeModes, cfg.Daemon.WindowSize)) cfg.Daemon.WindowSize = d.Daemon.WindowSize;
}

void fillMissingScreenshot(UserConfig& cfg, const UserConfig& du) {
  ScreenshotConfig& s = cfg.Screenshot;
  const ScreenshotConfig& d = du.Screenshot;
  fillEmpty(s.Format, d.Format);
  fillEmpty(s.Directory, d.Directory);
  fillEmpty(s.Frame, d.Frame);
  fillEmpty(s.Background, d.Background);
  fillEmpty(s.Controls, d.Controls);
  fillEmpty(s.TitleFormat, d.TitleFormat);
  fillEmpty(s.FontFamily, d.FontFamily);
}

void fillMissingHints(UserConfig& cfg, const UserConfig& d) {
  HintsConfig& h = cfg.Hints;
  // Whitespace alone counts as unset here, unlike in fillEmpty.
  if (blank(h.Builtins)) h.Builtins = d.Hints.Builtins;
  if (blank(h.Alphabet)) h.Alphabet = d.Hints.Alphabet;
  if (h.Dim <= 0) h.Dim = d.Hints.Dim;
}

void fillMissingScratch(UserConfig& cfg, const UserConfig& d) {
  if (blank(cfg.Scratch.Width)) cfg.Scratch.Width = d.Scratch.Width;
  if (blank(cfg.Scratch.Height)) cfg.Scratch.Height = d.Scratch.Height;
}

void fillMissingPiP(UserConfig& cfg, const UserConfig& d) {
  PiPConfig& p = cfg.PiP;
  if (p.Width <= 0) p.Width = d.PiP.Width;
  if (p.Height <= 0) p.Height = d.PiP.Height;
  // The limits apply after the defaults, so a width of 5 becomes 12 while 0 takes the default
  // first.
  p.Width = clamp(p.Width, 12, 200);
  p.Height = clamp(p.Height, 3, 100);
  if (!in(PiPCorners, p.Corner)) p.Corner = d.PiP.Corner;
}

void fillMissingPanes(UserConfig& cfg, const UserConfig& d) {
  if (blank(cfg.Panes.LabelKeys)) cfg.Panes.LabelKeys = d.Panes.LabelKeys;
  if (blank(cfg.Panes.NavigatorLayout)) cfg.Panes.NavigatorLayout = d.Panes.NavigatorLayout;
}

void fillMissingReview(UserConfig& cfg, const UserConfig& d) {
  if (blank(cfg.Review.Focus)) cfg.Review.Focus = d.Review.Focus;
  if (blank(cfg.Review.Scope)) cfg.Review.Scope = d.Review.Scope;
}

}  // namespace kelvo::config

#include "internal/config/glyphtable.h"

#include <algorithm>
#include <mutex>

#include "internal/config/agent_accessors.h"
#include "internal/config/chrome.h"
#include "internal/overlay/chrome.h"
#include "internal/theme/glyphs.h"

namespace kelvo::config {
namespace {

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// Serialises borrowing a glyph set against other borrowers.
std::mutex g_borrow_mu;

}  // namespace

bool NerdFontsOff(const Settings& s) { return s.UseASCIIOnly || s.NoNerdFont; }

#define KCFG_RAIL(name, field, def, asciiDef) \
  std::string name(const Settings& s) { return glyphOr(s, theme::Glyphs()->field, def, asciiDef); }

KCFG_RAIL(GetRailFocusMark, Focus, "▎", ">")
KCFG_RAIL(GetRailAttentionMark, Attention, "▎", "!")
KCFG_RAIL(GetRailBullet, Bullet, "·", ".")
KCFG_RAIL(GetRailAddGlyph, Add, "+", "+")
KCFG_RAIL(GetRailFolderGlyph, Folder, "▸", ">")
KCFG_RAIL(GetRailParentGlyph, Parent, "▴", "^")
KCFG_RAIL(GetRailFileGlyph, File, "·", ".")
KCFG_RAIL(GetRailFoldOpenGlyph, FoldOpen, "▾", "v")
KCFG_RAIL(GetRailFoldShutGlyph, FoldShut, "▸", ">")
KCFG_RAIL(GetRailRuleGlyph, Rule, "─", "-")
KCFG_RAIL(GetRailMarker, Marker, "›", ">")
KCFG_RAIL(GetRailCollapseGlyph, Collapse, "«", "<<")
KCFG_RAIL(GetRailExpandGlyph, Expand, "»", ">>")
KCFG_RAIL(GetRailScrollThumb, ScrollbarThumb, "┃", "#")
KCFG_RAIL(GetRailTreeBranch, TreeBranch, "├─ ", "|- ")
KCFG_RAIL(GetRailTreeLast, TreeLast, "└─ ", "`- ")
#undef KCFG_RAIL

std::string GetRailScrollThumbBeside(const Settings& s, std::string_view rule) {
  std::string thumb = GetRailScrollThumb(s);
  if (thumb != rule) return thumb;
  return s.UseASCIIOnly ? "#" : "█";
}

std::string GetRailSectionIcon(const Settings& s, std::string_view section) {
  struct row {
    std::string_view name;
    std::string theme::GlyphSet::*field;
    const char* nerd;
  };
  static const row rows[] = {
      {"sessions", &theme::GlyphSet::SectionSessions, "\uEEA8"},
      {"terminals", &theme::GlyphSet::SectionTerminals, "\uF120"},
      {"agents", &theme::GlyphSet::SectionAgents, "\uEE0D"},
      {"files", &theme::GlyphSet::SectionFiles, "\uF07B"},
      {"git", &theme::GlyphSet::SectionGit, "\uF126"},
  };
  for (const row& r : rows) {
    if (r.name != section) continue;
    const std::string& g = (*theme::Glyphs()).*r.field;
    if (!g.empty() && (!s.UseASCIIOnly || isASCII(g))) return g;
    if (NerdFontsOff(s)) return "";
    return r.nerd;
  }
  return "";
}

std::string GetRailHeaderCase(const Settings* s) { return s ? s->RailHeaderCase : "lowercase"; }
std::string GetRailRowStyle(const Settings* s) {
  if (!s) return "bar";
  return s->RailRowStyle.empty() ? "bar" : s->RailRowStyle;
}
std::string GetRailHeaderStyle(const Settings* s) {
  if (!s) return "auto";
  return s->RailHeaderStyle.empty() ? "auto" : s->RailHeaderStyle;
}

GlyphTable ResolvedGlyphs(const Settings& s) {
  GlyphTable t;
  t["close"] = GetWindowButtonCloseMark(s);
  t["maximize"] = GetWindowButtonMaximizeMark(s);
  t["minimize"] = GetWindowButtonMinimizeMark(s);
  t["dot"] = GetWindowButtonDot(s);
  t["pill_left"] = GetWindowPillLeft(s);
  t["pill_right"] = GetWindowPillRight(s);
  t["rule"] = GetWindowSeparatorChar(s);
  t["separator"] = GetDockSeparator(s);
  t["arrow_left"] = GetDockWorkspaceMoreLeft(s);
  t["arrow_right"] = GetDockWorkspaceMoreRight(s);
  t["focus"] = GetRailFocusMark(s);
  t["attention"] = GetRailAttentionMark(s);
  t["bullet"] = GetRailBullet(s);
  t["add"] = GetRailAddGlyph(s);
  t["tree_branch"] = GetRailTreeBranch(s);
  t["tree_last"] = GetRailTreeLast(s);
  t["folder"] = GetRailFolderGlyph(s);
  t["parent"] = GetRailParentGlyph(s);
  t["file"] = GetRailFileGlyph(s);
  t["fold_open"] = GetRailFoldOpenGlyph(s);
  t["fold_shut"] = GetRailFoldShutGlyph(s);
  t["collapse"] = GetRailCollapseGlyph(s);
  t["expand"] = GetRailExpandGlyph(s);
  t["scrollbar_thumb"] = GetScrollbarThumbChar(s);
  t["scrollbar_track"] = GetScrollbarTrackChar(s);
  t["ellipsis"] = overlay::Ellipsis();
  t["sigil"] = overlay::SigilMark();
  t["dash_rule"] = overlay::DashRuleGlyph();
  for (const char* state : {"working", "needs_input", "idle", "done", "errored", "unknown", "waiting"}) {
    t[std::string("state_") + state] = AgentStateMark(state, s.UseASCIIOnly);
  }
  BorderSet b = glyphSetBorder(s);
  t["border.top"] = b.Top;
  t["border.bottom"] = b.Bottom;
  t["border.left"] = b.Left;
  t["border.right"] = b.Right;
  t["border.top_left"] = b.TopLeft;
  t["border.top_right"] = b.TopRight;
  t["border.bottom_left"] = b.BottomLeft;
  t["border.bottom_right"] = b.BottomRight;
  t["border.middle"] = b.Middle;
  t["border.middle_top"] = b.MiddleTop;
  t["border.middle_bottom"] = b.MiddleBottom;
  t["border.middle_left"] = b.MiddleLeft;
  t["border.middle_right"] = b.MiddleRight;
  return t;
}

GlyphTable GlyphsForSet(const Settings& s, const std::string& id) {
  std::lock_guard lock(g_borrow_mu);
  const std::string previous = theme::ActiveGlyphSetID();
  theme::SetActiveGlyphs(id);
  GlyphTable t = ResolvedGlyphs(s);
  theme::SetActiveGlyphs(previous);
  return t;
}

}  // namespace kelvo::config

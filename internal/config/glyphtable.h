#pragma once

// The session rail's marks and icons, and the resolved glyph table: one text per glyph key
// showing what the chrome would draw under the current settings.

#include <map>
#include <string>
#include <string_view>

#include "internal/config/settings.h"

namespace kelvo::config {

// UseASCIIOnly or NoNerdFont.
bool NerdFontsOff(const Settings& s);

std::string GetRailFocusMark(const Settings& s);
std::string GetRailAttentionMark(const Settings& s);
std::string GetRailBullet(const Settings& s);
std::string GetRailAddGlyph(const Settings& s);
std::string GetRailFolderGlyph(const Settings& s);
std::string GetRailParentGlyph(const Settings& s);
std::string GetRailFileGlyph(const Settings& s);
std::string GetRailFoldOpenGlyph(const Settings& s);
std::string GetRailFoldShutGlyph(const Settings& s);
std::string GetRailRuleGlyph(const Settings& s);
std::string GetRailMarker(const Settings& s);
std::string GetRailCollapseGlyph(const Settings& s);
std::string GetRailExpandGlyph(const Settings& s);
std::string GetRailScrollThumb(const Settings& s);
std::string GetRailTreeBranch(const Settings& s);
std::string GetRailTreeLast(const Settings& s);
// The thumb, or a full block ("#" in ASCII mode) when the thumb equals the rule beside it.
std::string GetRailScrollThumbBeside(const Settings& s, std::string_view rule);
// "sessions", "terminals", "agents", "files" or "git"; empty for other names.
std::string GetRailSectionIcon(const Settings& s, std::string_view section);

// Without settings: "lowercase", "bar" and "auto".
std::string GetRailHeaderCase(const Settings* s);
std::string GetRailRowStyle(const Settings* s);
std::string GetRailHeaderStyle(const Settings* s);

using GlyphTable = std::map<std::string, std::string>;
// For the active glyph set.
GlyphTable ResolvedGlyphs(const Settings& s);
// For the given set, activated for the moment of the call and then given back.
GlyphTable GlyphsForSet(const Settings& s, const std::string& id);

}  // namespace kelvo::config

#pragma once

// Glyph sets: the characters the interface draws for buttons, rules, marks and borders.
// Four sets are built in; users add more as JSON files in the glyphs folder.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kelvo::theme {

struct BorderGlyphs {
  std::string Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, Middle,
      MiddleTop, MiddleBottom, MiddleLeft, MiddleRight;
  bool operator==(const BorderGlyphs&) const = default;
};

// An empty glyph leaves the role to the drawing code's own default.
struct GlyphSet {
  std::string ID, DisplayName, Inherits;
  bool ASCII = false;
  std::optional<BorderGlyphs> Border;
  std::string Close, Maximize, Minimize, Dot, PillLeft, PillRight, Rule, Separator;
  std::string ArrowLeft, ArrowRight, Focus, Marker;
  std::string SectionSessions, SectionTerminals, SectionAgents, SectionFiles, SectionGit;
  std::string Attention, Bullet, Add, Collapse, Expand, TreeBranch, TreeLast;
  std::string FoldOpen, FoldShut, Folder, Parent, File;
  std::string StateWorking, StateNeedsInput, StateIdle, StateDone, StateErrored, StateUnknown,
      StateWaiting;
  std::string ScrollbarThumb, ScrollbarTrack, Ellipsis, Sigil, DashRule;

  // The mark of an agent state ("working", "needs_input", ...); empty for other states.
  std::string StateMark(std::string_view state) const;
  bool operator==(const GlyphSet&) const = default;
};

void SetActiveGlyphs(const std::string& id);
std::string ActiveGlyphSetID();
// The resolved active set, or a shared empty set before the first refresh. Never null.
std::shared_ptr<const GlyphSet> Glyphs();
bool GlyphSetExists(const std::string& id);
GlyphSet ResolveGlyphSet(const std::string& id);
std::pair<std::vector<std::string>, std::vector<std::string>> ReloadGlyphSets();
base::Result<std::string> GetGlyphsDir();

// Width of a state mark and whether it is acceptable (1 or 2 cells, measured the same by
// grapheme clusters and character by character, printable).
std::pair<int, bool> MarkWidth(std::string_view s);
// Display width: the widest line in terminal cells.
int DisplayWidth(std::string_view s);

namespace testing_only {
void ResetGlyphs();
}  // namespace testing_only

}  // namespace kelvo::theme

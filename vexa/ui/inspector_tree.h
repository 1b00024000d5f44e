#pragma once

// The inspector's element tree as lines: an opening line per visible element and a closing
// line after the descendants of each expanded one; and the elements the find bar's query
// matches.

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::ui {

class engine;

// One visible line of the tree.
struct inspRow {
  int32_t node = 0;    // index into the snapshot
  bool close = false;  // the closing tag of an expanded element
};

// The visible lines of the inspector's snapshot into rows (its storage reused).
void treeRows(const engine& rt, std::vector<inspRow>& rows);
// Fills the inspector's matches with the snapshot entries whose name, text, label or key
// text holds the query, letter case aside; none while the find bar is closed.
void findMatches(engine& rt);

// Left and Right on the tree: collapse or go to the parent, expand or go to the first child.
// Nothing happens while the selected element is not in the snapshot.
void treeStep(engine& rt, bool right);
// After the find bar's input: when the query changed (previous holds it before the bar was
// built) the matches are found again from the first; when it changed or the bar stepped,
// the current match is selected and revealed. True when the query changed, so that another
// build pass shows the new selection.
bool findStep(engine& rt, const std::string& previous, bool stepped);

}  // namespace vexa::ui

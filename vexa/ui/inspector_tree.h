#pragma once

// The inspector's element tree as lines: an opening line per visible element and a closing
// line after the descendants of each expanded one; and the elements the find bar's query
// matches.

#include <cstdint>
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

}  // namespace vexa::ui

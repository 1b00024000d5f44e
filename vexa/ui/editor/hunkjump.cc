// Going to the changed regions of the text against its base, from the change bars' hunks.

#include <algorithm>

#include "vexa/ui/editor/state.h"

namespace vexa::editor {

bool editor::gotoHunk(int dir) {
  if (!gitDiff || gitDiff->hunks.empty()) return false;
  const rope::Text& t = view.text;
  const int64_t e = t.LineOf(std::clamp<int64_t>(primary().head, 0, t.Len()));
  const auto& hs = gitDiff->hunks;
  const gitHunk* to = nullptr;
  if (dir > 0) {
    for (const gitHunk& h : hs)
      if (h.newLine > e) {
        to = &h;
        break;
      }
    if (!to) to = &hs.front();
  } else {
    for (auto it = hs.rbegin(); it != hs.rend(); ++it)
      if (it->newLine < e) {
        to = &*it;
        break;
      }
    if (!to) to = &hs.back();
  }
  const int64_t off = t.LineStart(std::min(to->newLine, t.LineCount() - 1));
  setSels({{off, off, -1, ++nextID}}, revealCenter);
  return true;
}

// Reverting needs the base text's lines, which the change bars hold; without them nothing
// is reverted.
bool editor::revertHunks() { return false; }

}  // namespace vexa::editor

// Focus groups: a radio group, tabs or a segmented control is one Tab stop, inside which the
// arrow keys move focus.

#include <algorithm>

#include "vexa/ui/engine.h"

namespace vexa::ui {

// Rebuilds the map from member to group out of focusOrder and focusScopes, which match by index.
// It then drops the remembered member of groups that are gone and remembers the focused one.
void engine::noteGroups() {
  memberOf.clear();
  for (size_t i = 0; i < focusOrder.size() && i < focusScopes.size(); i++) {
    if (focusScopes[i].group != 0) memberOf[focusOrder[i]] = focusScopes[i].group;
  }
  // The stale groups are collected first and erased afterwards, so groupLast does not change while
  // forEach walks it.
  scratchIDs.clear();
  groupLast.forEach([this](uint64_t g, uint64_t&) {
    if (!groups.contains(g)) scratchIDs.push_back(g);
  });
  for (uint64_t g : scratchIDs) groupLast.erase(g);
  if (const uint64_t* g = memberOf.find(focused)) groupLast[*g] = focused;
}

bool engine::groupKey(Modifiers m, Key key) {
  if (m != 0) return false;
  const uint64_t* gp = memberOf.find(focused);
  if (!gp) return false;
  uint64_t g = *gp;
  const groupInfo* info = groups.find(g);
  if (!info) return false;
  groupMembers.clear();
  for (uint64_t id : focusOrder) {
    const uint64_t* ig = memberOf.find(id);
    if (ig && *ig == g) groupMembers.push_back(id);
  }
  auto it = std::find(groupMembers.begin(), groupMembers.end(), focused);
  if (it == groupMembers.end()) return false;
  long n = static_cast<long>(groupMembers.size());
  long i = it - groupMembers.begin();
  long to;
  if ((info->orient & Horizontal) && (key == KeyRight || key == KeyLeft)) {
    // Right to left swaps the two keys, so Left becomes next.
    bool next = (key == KeyRight) != info->rtl;
    // Adding n before the second remainder keeps the index from going negative: with i = 0 and n =
    // 3, stepping back gives (-1 + 3) % 3 = 2.
    to = ((i + (next ? 1 : -1)) % n + n) % n;
  } else if ((info->orient & Vertical) && (key == KeyDown || key == KeyUp)) {
    to = ((i + (key == KeyDown ? 1 : -1)) % n + n) % n;
  } else if (key == KeyHome) {
    to = 0;
  } else if (key == KeyEnd) {
    to = n - 1;
  } else {
    return false;
  }
  uint64_t id = groupMembers[static_cast<size_t>(to)];
  bool selects = info->selects;
  focused = id;
  focusVisible = true;
  restartBlink();
  groupLast[g] = id;
  // Selection follows focus, as in a segmented control.
  state* s = stateOf(id);
  if (selects && s && (s->flags & flagClickable)) {
    // Counted as a click without modifiers, so the view learns of it through the same click count
    // as a press.
    s->clicks++;
    s->clickMods = 0;
    touch(s);
  }
  reveal(id);
  requestFrame();
  return true;
}

}  // namespace vexa::ui

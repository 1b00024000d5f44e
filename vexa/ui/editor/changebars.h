#pragma once

// Change bars: an editor compares its buffer with a base text (usually the file as last
// committed), marks each line added, modified or next to deleted lines, jumps from change to
// change and reverts the changes under the selections. Jumping and reverting also work in
// each side of a diff view, on the view's own model.

#include <cstdint>

#include "vexa/ui/editor/diffmodel.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

// Line status against the base.
inline constexpr uint8_t lineUnchanged = 0, lineAdded = 1, lineModified = 2, lineDeleted = 3;

// Brings the editor's comparison with its base up to date; the build calls it every frame
// after sync.
void syncGitDiff(editor& e);
uint8_t lineStatus(const diffModel& m, int64_t line);
// To the next change (dir > 0) or the previous one, wrapping around.
bool gotoHunk(editor& e, int dir);
// Puts the base's lines back for every change the selections touch, as one undo step.
bool revertHunks(editor& e);

}  // namespace vexa::editor

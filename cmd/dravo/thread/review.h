#pragma once

// An agent's uncommitted changes with the person's review notes, and its checkpoints: the
// records the changes and checkpoints tabs keep per agent, as the daemon reports them.
// Read and written on the UI thread only; requests run on tasks with copies.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cmd/dravo/look/smooth.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/list.h"

namespace dravo::app {

struct ckHunkLine {
  std::string Op;
  int Old = 0;
  int New = 0;
  std::string Text;
};
BASE_JSON_FIELDS(ckHunkLine, (Op, "op"), (Old, "old"), (New, "new"), (Text, "text"))

struct ckHunk {
  std::string Header;
  int OldStart = 0;
  int NewStart = 0;
  std::vector<ckHunkLine> Lines;
};
BASE_JSON_FIELDS(ckHunk, (Header, "header"), (OldStart, "old_start"), (NewStart, "new_start"), (Lines, "lines"))

// One changed file. Its path comes from the agent's worktree: it is only ever shown (escaped)
// and used to pick an icon, never opened.
struct ckFile {
  std::string Path;
  std::string Status;
  int Added = 0;
  int Removed = 0;
  std::vector<ckHunk> Hunks;
  std::shared_ptr<const transcript::Diff> diff;  // made by asDiff on first use
};
BASE_JSON_FIELDS(ckFile, (Path, "path"), (Status, "status"), (Added, "added"), (Removed, "removed"),
                 (Hunks, "hunks"))

struct ckNote {
  std::string ID;
  std::string Path;
  int Line = 0;
  std::string Side;
  std::string Text;
  bool Done = false;
};
BASE_JSON_FIELDS(ckNote, (ID, "id"), (Path, "path"), (Line, "line"), (Side, "side"), (Text, "text"),
                 (Done, "resolved"))

// What the page measured of its rows in the last frame it drew them; every row of a kind has
// the same height, so the place of any line follows from these.
struct ckRowSizes {
  float head = 24;   // the page's header row
  float file = 38;   // a file's header row
  float line = 18;   // one diff line
  float sep = 16;    // the mark between two hunks
  float foot = 6;    // below a file's last line
  std::map<std::string, float> notes;  // a file's notes block, by path
  float notesNone = 36;  // a notes block holding only "Add a note"
};

// One diff page's state.
struct ckDiff {
  bool loading = false;
  bool again = false;  // a fetch was asked for while one ran
  std::string err;
  std::string base;
  std::vector<ckFile> files;
  std::vector<ckNote> notes;
  std::string note;
  std::string noteText;
  std::string noteShown;  // the file whose note field was drawn last
  smoothScroll scroll;
  ckRowSizes sizes;
  float viewH = 0;  // the scroll area's height in the last frame
};

struct ckCheckpoint {
  int N = 0;
  std::string Label;
  std::string State;
  int64_t At = 0;
  int Turn = 0;
};
BASE_JSON_FIELDS(ckCheckpoint, (N, "n"), (Label, "label"), (State, "state"), (At, "at"), (Turn, "turn"))

struct ckCheckpoints {
  bool loading = false;
  bool again = false;  // a fetch was asked for while one ran
  std::string err;
  std::vector<ckCheckpoint> list;  // newest first
  int chosen = 0;
  std::shared_ptr<ckDiff> diff;
  int confirm = 0;
  vexa::ui::ListState rows;
};

// The tabs' state per agent key.
struct ckTabs {
  std::map<std::string, std::shared_ptr<ckDiff>> changes;
  std::map<std::string, std::shared_ptr<ckCheckpoints>> cps;
  // The transcript picture shown large over the cockpit card; it keeps its own reference
  // while open.
  std::shared_ptr<ckThreadImage> lightbox;
};

// Bounds of what a reply may bring: its size, its files, and one line's text.
inline constexpr size_t ckMaxDiffReply = 64u << 20;
inline constexpr size_t ckMaxFiles = 5000;
inline constexpr size_t ckMaxNotes = 2000;
inline constexpr size_t ckMaxCheckpoints = 1000;
inline constexpr size_t ckMaxLineText = 4096;

// The transcript diff of a changed file, made once and kept with it.
const transcript::Diff& asDiff(ckFile& f);

// Decoded replies of "review-diff" (notes too) and "checkpoint-diff", within the bounds.
struct ckDiffReply {
  std::string base;
  std::vector<ckFile> files;
  std::vector<ckNote> notes;
};
base::Result<ckDiffReply> readDiffReply(std::string_view json);
// The checkpoints of a "list-checkpoints" reply, newest first.
base::Result<std::vector<ckCheckpoint>> readCheckpoints(std::string_view json);

// Whether checkpoint n is in the list.
bool ckListed(const ckCheckpoints& cp, int n);

// The lines of a diff's body that stand in [top, bottom) (body coordinates, measured from the
// body's top), as flat indices over all hunks, [from, to).
struct ckLineSpan {
  int from = 0;
  int to = 0;
  float line = 18;  // what a line left out stands for, and a mark between hunks
  float sep = 16;
  // Written by the drawing: the heights a drawn line and mark had in the last frame.
  float seenLine = 0;
  float seenSep = 0;
};
ckLineSpan ckLinesIn(const transcript::Diff& d, const ckRowSizes& z, double top, double bottom);
// The height of a diff's body: its lines, the marks between hunks and the foot.
double ckBodyHeight(const transcript::Diff& d, const ckRowSizes& z);

}  // namespace dravo::app

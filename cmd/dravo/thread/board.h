#pragma once

// The task board: the tasks the local daemon keeps for its sessions, as cards in seven stage
// columns, with the board's cursor, its sideways scroll and the add-card box. Read and written
// on the UI thread only; the fetch and the card verbs run on tasks with copies.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// The agent that holds a task.
struct TaskHolder {
  std::string Window;
  std::string Name;
  std::string Harness;
  std::string State;
  int64_t HeldAt = 0;
};
BASE_JSON_FIELDS(TaskHolder, (Window, "window"), (Name, "name", omitempty), (Harness, "harness", omitempty),
                 (State, "state", omitempty), (HeldAt, "held_at"))

// Why a task is blocked; the board only asks whether there is one.
struct TaskBlock {
  std::string Reason;
  std::string By;
  int64_t At = 0;
};
BASE_JSON_FIELDS(TaskBlock, (Reason, "reason", omitempty), (By, "by", omitempty), (At, "at", omitempty))

// One task of the daemon's task list. Times are Unix nanoseconds.
struct TaskRow {
  std::string Type;
  std::string ID;
  std::string Session;
  std::string Title;
  std::string Preview;
  std::string Stage;
  int64_t StageAt = 0;
  std::optional<TaskHolder> Holder;
  std::string By;
  int64_t At = 0;
  std::optional<TaskBlock> Blocked;
  base::json::Value Fan;  // a fan-out reference; null when none
};
BASE_JSON_FIELDS(TaskRow, (Type, "type", omitempty), (ID, "id"), (Session, "session"), (Title, "title"),
                 (Preview, "preview", omitempty), (Stage, "stage"), (StageAt, "stage_at"),
                 (Holder, "holder", omitempty), (By, "by", omitempty), (At, "at", omitempty),
                 (Blocked, "blocked", omitempty), (Fan, "fan", omitempty))

// The reply of "list-tasks".
struct taskList {
  std::vector<TaskRow> tasks;
};
BASE_JSON_FIELDS(taskList, (tasks, "tasks"))

// The stages in column order; a stage id is also the Stage of a task row.
inline constexpr int boardStages = 7;
const std::array<std::string_view, boardStages>& ckStages();
// The shown title of a stage; any text but the first six ids gives the title of "done".
std::string ckStageTitle(std::string_view stage);
// A stage's column, or -1 for a text that is no stage.
int ckStageIndex(std::string_view stage);

// A board keeps at most this many of the rows a fetch brings.
inline constexpr size_t boardMaxCards = 5000;

// The layout's measures, in points.
inline constexpr float boardRowPad = 32;      // the column row's two side paddings
inline constexpr float boardGap = 10;         // between neighbouring columns
inline constexpr float boardEdgeRoom = 44;    // an edge button and its gap
inline constexpr float boardPlain = 120, boardRailPlain = 40;
inline constexpr float boardWide = 200, boardRailWide = 140;
inline constexpr float boardSpreadCap = 300;
inline constexpr float boardFallbackW = 600;
inline constexpr float boardHeadRoom = 63;

// The visible columns and each one's width (zero outside first..last).
struct boardRun {
  int first = 0;
  int last = 0;
  std::array<float, boardStages> widths{};
};

struct ckBoard {
  bool loading = false;
  std::string err;
  std::string session;  // empty: every session's tasks
  std::vector<TaskRow> cards;
  std::string sel;
  int col = 0;
  std::map<std::string, bool> opened;  // "done-folded" while the Done column is folded
  vexa::ui::Handle focus;
  int adding = -1;
  std::string draft;
  bool caretEnd = false;
  bool addNote = false;
  std::string ask;
  int first = 0;
  float width = 0;
  std::vector<float> heads;
  bool rail = false;
  // A fetch asked for while one ran: it runs once that one's reply is in, so that the newest
  // move or card is not hidden behind an older reply.
  bool again = false;
  vexa::ui::Handle field;

  // The cards of a stage in the order of cards; Done's reversed.
  std::vector<TaskRow> column(std::string_view stage) const;
  // Only Done folds.
  bool folded(std::string_view stage) const;
  // The column shows no card: folded or empty.
  bool bare(int index) const;
  const TaskRow* card(std::string_view id) const;
  // The column and row of the selected card, else (col, -1).
  std::pair<int, int> cursor() const;
  // The columns that fit in w around the cursor; stores first.
  boardRun run(float w);
  // Scrolls one column left (-1) or right (+1) and puts the cursor there.
  void step(int dir);
  // The width a column needs and whether it shows cards.
  std::pair<float, bool> need(int index) const;
};

// Per stage, the width its column's header needs: the title and the card count.
std::vector<float> boardHeads(vexa::ui::Context& c, const ckBoard& b);

// The holder state's icon status and unread dot.
std::pair<std::string, bool> boardHolderIcon(std::string_view state);
// The name a holder shows: its name, else the first 8 bytes of its window id.
std::string boardHolderName(const TaskHolder& h);

}  // namespace dravo::app

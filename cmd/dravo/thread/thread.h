#pragma once

// An agent's conversation as the cockpit's thread tab shows it: the transcript entries the
// daemon serves in pages, the cached copy per agent pane, and the display items made from it.
// Read and written on the UI thread only; page requests run on tasks with copies.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "cmd/dravo/look/smooth.h"
#include "cmd/dravo/thread/markdown.h"
#include "internal/dravo/client/client.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/list.h"
#include "vexa/ui/textapi.h"

namespace dravo::app {

class App;
struct palette;

namespace transcript {

// A range of a line in UTF-16 code units.
struct Range {
  int S = 0;
  int E = 0;
};
BASE_JSON_FIELDS(Range, (S, "s"), (E, "e"))

struct DiffLine {
  std::string Op;  // "+", "-", anything else context
  std::string Text;
  std::vector<Range> Words;
};
BASE_JSON_FIELDS(DiffLine, (Op, "op"), (Text, "text"), (Words, "words", omitempty))

struct Hunk {
  int OldStart = 0;
  int NewStart = 0;
  std::vector<DiffLine> Lines;
};
BASE_JSON_FIELDS(Hunk, (OldStart, "old_start"), (NewStart, "new_start"), (Lines, "lines"))

struct Diff {
  std::string File;
  int Added = 0;
  int Removed = 0;
  std::vector<Hunk> Hunks;
  bool Truncated = false;
  bool Plain = false;
  bool WholeReplace = false;
};
BASE_JSON_FIELDS(Diff, (File, "file"), (Added, "added"), (Removed, "removed"), (Hunks, "hunks"),
                 (Truncated, "truncated"), (Plain, "plain"), (WholeReplace, "whole_replace"))

struct Todo {
  std::string Text;
  std::string Status;  // "completed", "in_progress", anything else pending
};
BASE_JSON_FIELDS(Todo, (Text, "text"), (Status, "status"))

struct Image {
  std::string MediaType;
};
BASE_JSON_FIELDS(Image, (MediaType, "media_type"))

// One entry of an agent transcript as the daemon sends it.
struct Entry {
  std::string ID;
  int64_t At = 0;  // ms since the epoch
  std::string Role;
  std::string Kind;  // "text", "thinking", "tool_call", "tool_result", "todos", "plan", "error"
  std::string Text;
  bool Truncated = false;
  std::string Tool;
  std::string Target;
  std::string Status;  // "running", "error"; anything else done
  std::string ToolID;
  std::optional<transcript::Diff> Diff;
  std::string Plan;
  std::vector<Todo> Todos;
  std::optional<transcript::Image> Image;
};
BASE_JSON_FIELDS(Entry, (ID, "id"), (At, "at", omitempty), (Role, "role"), (Kind, "kind"), (Text, "text", omitempty),
                 (Truncated, "truncated", omitempty), (Tool, "tool", omitempty), (Target, "target", omitempty),
                 (Status, "status", omitempty), (ToolID, "tool_id", omitempty), (Diff, "diff", omitempty),
                 (Plan, "plan", omitempty), (Todos, "todos", omitempty), (Image, "image", omitempty))

// One page of the transcript.
struct Page {
  std::vector<Entry> entries;
  std::string cursor;
  bool reset = false;
  bool more = false;
  std::string older;
};

// Bounds of what a page may bring: the reply's size, its entries, and one entry's texts.
inline constexpr size_t maxReplyBytes = 64u << 20;
inline constexpr size_t maxPageEntries = 2000;
inline constexpr size_t maxEntryText = 256u << 10;
inline constexpr size_t maxDiffLines = 20000;

// Decodes a page reply within the bounds: longer texts are cut and marked truncated, entries
// past the bound dropped, a reply over the size bound refused.
base::Result<Page> readPage(std::string_view json);

}  // namespace transcript

enum ckItemKind : int {
  ckItemUser = 0,
  ckItemText = 1,
  ckItemThinking = 2,
  ckItemReads = 3,
  ckItemTool = 4,
  ckItemEdit = 5,
  ckItemTodos = 6,
  ckItemPlan = 7,
  ckItemError = 8,
  ckItemOlder = 9,
  ckItemImage = 10,
  ckItemRun = 11,
  ckItemWorked = 12,
};

// One display item of a thread. Keys are stable across rebuilds: entry ids, "run-" and the
// first member's key, "worked-" and the message time, "older".
struct ckItem {
  ckItemKind kind = ckItemTool;
  std::string key;
  int64_t at = 0;
  transcript::Entry e;  // for a worked item only At, holding the duration
  std::vector<transcript::Entry> calls;
  std::optional<transcript::Entry> res;
  ckBlocks md;  // the parsed markdown of a text or plan item
  bool label = false;
  std::vector<ckItem> run;
};

// The person's reads and searches, and the tools that run commands.
bool ckReadTool(std::string_view tool);
bool ckCommandTool(std::string_view tool);

// Parsed markdown comes from md by entry id, or is parsed and kept there.
std::vector<ckItem> buildItems(const std::vector<transcript::Entry>& entries, bool more,
                               std::map<std::string, ckBlocks>& md, bool working);
std::vector<ckItem> ckRuns(std::vector<ckItem> items);
std::vector<ckItem> ckWorked(std::vector<ckItem> items, bool working);
// The header line of a run item and whether one of its members failed.
std::pair<std::string, bool> ckRunSummary(const std::vector<ckItem>& run);
// The status of an item's call: its result's when it has one.
const std::string& ckItemStatus(const ckItem& it);

// The picture of one transcript entry, fetched once.
struct ckThreadImage {
  std::shared_ptr<const vexa::ui::Bitmap> bm;
  int w = 0;
  int h = 0;
  bool loading = false;
  bool failed = false;
};

// The cached transcript of one agent pane.
struct ckThread {
  client::Agent agent;
  std::vector<transcript::Entry> entries;
  std::string cursor;
  std::string older;
  bool more = false;
  bool loading = false;
  base::MonoTime loadedAt{};
  std::string err;
  bool failed = false;
  bool unsupported = false;
  base::MonoTime usedAt{};
  std::vector<ckItem> items;
  vexa::ui::ListState list;
  smoothScroll scroll;
  std::map<std::string, bool> open;
  std::map<std::string, bool> shut;
  std::map<std::string, ckBlocks> md;  // parsed text and plan entries by entry id
  std::map<std::string, std::shared_ptr<ckThreadImage>> images;  // by entry id
  // Request numbers: a newest-page reply older than the last applied one is dropped.
  uint64_t asked = 0;
  uint64_t applied = 0;
};

// Entries kept per thread, and threads kept.
inline constexpr size_t ckThreadEntries = 2000;
inline constexpr size_t ckThreadsKept = 3;
inline constexpr int ckPageLimit = 400;

// The text shown for a failed transcript request.
std::string ckTranscriptError(const base::Error& err);

// Applies a newest-page outcome to a thread (after tells whether "after" was sent).
void ckApplyNewest(ckThread& t, const base::Result<transcript::Page>& got, bool after);
// Applies an older-page outcome.
void ckApplyOlder(ckThread& t, const base::Result<transcript::Page>& got);
// Rebuilds the thread's items from its entries.
void ckRebuild(ckThread& t);

// The thumbnail size of a w × h picture: at most 240 × 160, never enlarged, at least 24 a side.
std::pair<float, float> ckThumbSize(int w, int h);
// The entry's picture, its fetch started on first use; and the item that shows it.
std::shared_ptr<ckThreadImage> threadImage(App& a, ckThread& t, const transcript::Entry& e);
void imageItem(App& a, vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it);
// The size a w × h picture is drawn at in an area: never enlarged, 32 of margin on each side
// once the area is more than 64 each way.
std::pair<float, float> ckLightboxSize(int w, int h, float areaW, float areaH);
// The picture open over the cockpit card, if any; and the view of it, which a click anywhere
// on closes.
std::shared_ptr<ckThreadImage> ckLightbox(const App& a);
void lightbox(App& a, vexa::ui::Context& c, const palette& pal);

// The thread list's copy: the selected parts joined by line feeds, without the invisible
// spacers that keep inline code apart.
vexa::transfer::Data copyThread(const std::vector<vexa::ui::SelectedText>& parts);

// The harness name a thread shows: "claude" for "claude-code", "gemini" for "gemini-cli".
std::string ckHarnessName(std::string_view harness);

}  // namespace dravo::app

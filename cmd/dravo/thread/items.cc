// The display items of a transcript: calls with their results, reads collapsed, runs of tool
// activity folded into one item, and the time each turn of the agent took.

#include <algorithm>
#include <array>
#include <set>

#include "base/format.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/thread.h"

namespace dravo::app {

namespace loc = dravo::locales;
using transcript::Entry;

// Names match exactly, case included, so each spelling in use has to be listed, such as both
// "Grep" and "grep". buildItems turns a matching call without a diff into a reads item, which
// takes in the reads that follow it.
bool ckReadTool(std::string_view tool) {
  static constexpr std::array<std::string_view, 14> names = {
      "LS",   "Glob",     "Grep",      "glob",      "grep",           "Read",          "read",
      "view", "list",     "WebFetch",  "WebSearch", "read_file",      "list_directory", "search_file_content"};
  return std::ranges::find(names, tool) != names.end();
}

// buildItems gives these calls no kind of their own: they become ckItemTool like unknown tools,
// and only ckRunSummary asks here, to count them as commands.
bool ckCommandTool(std::string_view tool) {
  static constexpr std::array<std::string_view, 6> names = {"Bash",          "bash",         "shell",
                                                            "local_shell",   "exec_command", "run_shell_command"};
  return std::ranges::find(names, tool) != names.end();
}

// A result's status wins over the call's own even when it is empty; the call's status counts only
// while there is no result. The reference points into the item, so it must not outlive it.
const std::string& ckItemStatus(const ckItem& it) { return it.res ? it.res->Status : it.e.Status; }

// Works in two passes, since a call needs its result at hand: the first indexes tool ids, the
// second makes the items, which then go through ckRuns and ckWorked. md belongs to the caller and
// carries parsed markdown from one rebuild to the next.
std::vector<ckItem> buildItems(const std::vector<Entry>& entries, bool more, std::map<std::string, ckBlocks>& md,
                               bool working) {
  std::map<std::string, size_t> results;
  std::set<std::string> called;
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry& e = entries[i];
    if (e.ToolID.empty()) continue;
    // If a tool id has several results, the last one is kept. Both tables are filled before any
    // item is made, so a result is matched even if it comes ahead of its call.
    if (e.Kind == "tool_result") results[e.ToolID] = i;
    else called.insert(e.ToolID);
  }
  std::vector<ckItem> items;
  if (more) {
    ckItem o;
    o.kind = ckItemOlder;
    o.key = "older";
    items.push_back(std::move(o));
  }
  std::string prev;
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry& e = entries[i];
    // This result is shown inside its call. One whose call is not among the entries, or that has
    // no tool id, goes on and becomes a tool item of its own.
    if (e.Kind == "tool_result" && called.contains(e.ToolID)) continue;
    ckItem it;
    it.e = e;
    // The fallback key is the index in entries, with skipped results counted, so it holds only as
    // long as nothing is inserted before the entry.
    it.key = e.ID.empty() ? "e" + std::to_string(i) : e.ID;
    it.at = e.At;
    // The order of the tests matters: an image sent by the user is an image and not a user item,
    // and a call with a diff is an edit whatever its tool is called. Unknown kinds end as tool
    // items.
    if (e.Kind == "tool_result") it.kind = ckItemTool;
    else if (e.Kind == "text" && e.Image) it.kind = ckItemImage;
    else if (e.Kind == "text" && e.Role == "user") it.kind = ckItemUser;
    else if (e.Kind == "text") it.kind = ckItemText;
    else if (e.Kind == "thinking") it.kind = ckItemThinking;
    else if (e.Kind == "todos") it.kind = ckItemTodos;
    else if (e.Kind == "plan") it.kind = ckItemPlan;
    else if (e.Kind == "error") it.kind = ckItemError;
    else if (e.Kind == "tool_call" && e.Diff) it.kind = ckItemEdit;
    else if (e.Kind == "tool_call" && ckReadTool(e.Tool)) it.kind = ckItemReads;
    else it.kind = ckItemTool;
    if (it.kind == ckItemText || it.kind == ckItemPlan) {
      const std::string& src = it.kind == ckItemText ? e.Text : e.Plan;
      // Without an id there is no key to keep the parse under; entries sharing the empty key would
      // show each other's text.
      if (e.ID.empty()) {
        it.md = ckParse(src);
      } else if (auto f = md.find(e.ID); f != md.end()) {
        it.md = f->second;
      } else {
        it.md = ckParse(src);
        md[e.ID] = it.md;
      }
    }
    // Only the first text after the user, or at the very start, gets the label: for user, text,
    // tool, text the two texts get true and false.
    if (it.kind == ckItemText) it.label = prev != "assistant";
    if (!e.ToolID.empty() && e.Kind != "tool_result") {
      if (auto r = results.find(e.ToolID); r != results.end()) it.res = entries[r->second];
    }
    if (it.kind == ckItemReads) {
      it.calls.push_back(e);
      // Results of earlier calls were skipped and not pushed, so read, result, read, result still
      // meets a reads item at the back. The merged item keeps the first read's key.
      if (!items.empty() && items.back().kind == ckItemReads) {
        items.back().calls.push_back(e);
        continue;
      }
    }
    prev = it.kind == ckItemUser || (it.kind == ckItemImage && e.Role == "user") ? "user" : "assistant";
    items.push_back(std::move(it));
  }
  return ckWorked(ckRuns(std::move(items)), working);
}

namespace {

bool runKind(ckItemKind k) { return k == ckItemReads || k == ckItemTool || k == ckItemEdit; }

}  // namespace

// Folds each stretch [i, j) of neighbouring tool activity. A reads item counts as one here however
// many calls it holds, so four reads in a row make no run.
std::vector<ckItem> ckRuns(std::vector<ckItem> items) {
  std::vector<ckItem> out;
  out.reserve(items.size());
  size_t i = 0;
  while (i < items.size()) {
    size_t j = i;
    while (j < items.size() && runKind(items[j].kind)) j++;
    if (j - i >= 2) {
      ckItem r;
      r.kind = ckItemRun;
      // Key and time are copied before the members are moved out below. The first member gives the
      // key, so it stays the same while the run grows at its end.
      r.key = "run-" + items[i].key;
      r.at = items[i].at;
      r.run.assign(std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(i)),
                   std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(j)));
      out.push_back(std::move(r));
      i = j;
      continue;
    }
    out.push_back(std::move(items[i]));
    i++;
  }
  return out;
}

std::vector<ckItem> ckWorked(std::vector<ckItem> items, bool working) {
  std::vector<ckItem> out;
  out.reserve(items.size() + items.size() / 4);
  int64_t asked = 0, latest = 0;
  auto worked = [&] {
    ckItem w;
    w.kind = ckItemWorked;
    w.key = "worked-" + std::to_string(asked);
    w.at = latest;
    // For this kind e.At holds a length in milliseconds, not a moment: a message at 10000 with a
    // last item at 75500 gives 65500.
    w.e.At = latest - asked;
    out.push_back(std::move(w));
  };
  for (ckItem& it : items) {
    if (it.kind != ckItemUser) {
      latest = std::max(latest, it.at);
      out.push_back(std::move(it));
      continue;
    }
    // A turn needs a message with a time and at least one full second: from 10000, a last item at
    // 10999 gives nothing and one at 11000 gives 1000. If nothing followed the message, latest is
    // 0 and the difference is negative.
    if (asked > 0 && latest - asked >= 1000) worked();
    asked = it.at;
    latest = 0;
    out.push_back(std::move(it));
  }
  // The last turn has no next message to close it, so it gets its time only once the agent has
  // stopped.
  if (!working && asked > 0 && latest - asked >= 1000) worked();
  return out;
}

std::pair<std::string, bool> ckRunSummary(const std::vector<ckItem>& run) {
  bool failed = false;
  int64_t edits = 0, reads = 0, commands = 0, others = 0;
  for (const ckItem& m : run) {
    if (ckItemStatus(m) == "error") failed = true;
    if (m.kind == ckItemEdit) edits++;
    else if (m.kind == ckItemReads) reads += static_cast<int64_t>(m.calls.size());
    else if (m.kind == ckItemTool && ckCommandTool(m.e.Tool)) commands++;
    else if (m.kind == ckItemTool) others++;
  }
  std::vector<std::string> parts;
  if (edits > 0) parts.push_back(loc::CockpitRunEdited(edits));
  if (commands > 0) parts.push_back(loc::CockpitRunRan(commands));
  if (reads > 0) parts.push_back(loc::CockpitRunRead(reads));
  if (others > 0) parts.push_back(loc::CockpitRunUsed(others));
  std::string text;
  for (size_t i = 0; i < parts.size(); i++) {
    // The word for "and" goes before the last part only: three parts join as "a, b and c", two as
    // "a and b".
    if (i > 0) text += i + 1 == parts.size() ? loc::CockpitRunAnd() : ", ";
    text += parts[i];
  }
  // Any part can come first, so the capital is set after joining. Only an ASCII letter is changed;
  // the first byte of a longer UTF-8 character stays as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return {text, failed};
}

// An unknown name is shown unchanged, so a new harness needs no entry here.
std::string ckHarnessName(std::string_view harness) {
  if (harness == "claude-code") return "claude";
  if (harness == "gemini-cli") return "gemini";
  if (harness.empty()) return loc::CockpitNoHarness();
  return std::string(harness);
}

}  // namespace dravo::app

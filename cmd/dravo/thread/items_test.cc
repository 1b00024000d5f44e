// The display items of a transcript: calls with results, reads together, runs and their
// summaries, worked times and stable keys.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/thread/thread.h"

namespace dravo::app {
namespace {

using transcript::Entry;

// Sets neither an image nor a tool id, so the role alone decides whether buildItems makes a user
// item or a text item.
Entry text(std::string id, std::string role, int64_t at, std::string t = "hi") {
  Entry e;
  e.ID = std::move(id);
  e.Role = std::move(role);
  e.Kind = "text";
  e.At = at;
  e.Text = std::move(t);
  return e;
}

// Target is built from e.ID because id has already been moved from. With the default empty toolID
// the call takes no part in the matching with results.
Entry call(std::string id, std::string tool, std::string toolID = "", int64_t at = 0) {
  Entry e;
  e.ID = std::move(id);
  e.Kind = "tool_call";
  e.Tool = std::move(tool);
  e.Target = "t-" + e.ID;
  e.ToolID = std::move(toolID);
  e.At = at;
  return e;
}

Entry result(std::string id, std::string toolID, std::string status = "", std::string out = "ok") {
  Entry e;
  e.ID = std::move(id);
  e.Kind = "tool_result";
  e.ToolID = std::move(toolID);
  e.Status = std::move(status);
  e.Text = std::move(out);
  return e;
}

// The diff that is set, not the tool's name, makes buildItems choose ckItemEdit; "Edit" is in
// neither list of tool names.
Entry edit(std::string id) {
  Entry e = call(std::move(id), "Edit");
  e.Diff = transcript::Diff{};
  e.Diff->File = "a.go";
  return e;
}

// Joins the kind's number and the key, as in "1:e4", so one comparison checks kinds, keys and
// order. Renumbering ckItemKind changes the expected strings.
std::vector<std::string> kinds(const std::vector<ckItem>& items) {
  std::vector<std::string> out;
  for (const ckItem& it : items) out.push_back(std::to_string(it.kind) + ":" + it.key);
  return out;
}

// r1 shares the tool id t1 with c1 and disappears into it, while no call has the id "gone", so r2
// stays. Four entries thus give the user item and one run.
TEST(ThreadItems, ACallCarriesItsResultAndAnOrphanResultStandsAlone) {
  std::vector<Entry> es = {text("u", "user", 1), call("c1", "Bash", "t1"), result("r1", "t1", "error", "boom"),
                           result("r2", "gone")};
  std::map<std::string, ckBlocks> mdc;
  auto items = buildItems(es, false, mdc, true);
  // The call and the orphan result form a run of two tool items.
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[1].kind, ckItemRun);
  ASSERT_EQ(items[1].run.size(), 2u);
  const ckItem& c = items[1].run[0];
  EXPECT_EQ(c.key, "c1");
  ASSERT_TRUE(c.res);
  EXPECT_EQ(c.res->Text, "boom");
  // The call has no status of its own; "error" comes from r1.
  EXPECT_EQ(ckItemStatus(c), "error");
  EXPECT_EQ(items[1].run[1].key, "r2");
  EXPECT_EQ(items[1].run[1].kind, ckItemTool);
  // One failed member is enough to mark the whole run.
  EXPECT_TRUE(ckRunSummary(items[1].run).second);
}

// Different read tools share one item, which takes the key of the first. Being a single item it
// stays ckItemReads and is not wrapped in a run.
TEST(ThreadItems, FourReadsAreOneItem) {
  std::vector<Entry> es = {call("a", "Read"), call("b", "Read"), call("c", "Read"), call("d", "Grep")};
  std::map<std::string, ckBlocks> mdc;
  auto items = buildItems(es, false, mdc, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, ckItemReads);
  EXPECT_EQ(items[0].key, "a");
  ASSERT_EQ(items[0].calls.size(), 4u);
  EXPECT_EQ(items[0].calls[3].Tool, "Grep");
}

TEST(ThreadItems, RunSummaries) {
  struct row {
    std::vector<Entry> es;
    std::string want;
  };
  // The order of the parts is fixed and does not follow the entries: the first row reads before it
  // runs a command, yet the command is named first. "Task" is in neither tool list and counts as
  // another tool.
  const std::vector<row> rows = {
      {{call("a", "Read"), call("b", "Bash")}, "Ran 1 command and read or searched 1 time"},
      {{edit("e"), call("a", "Read"), call("b", "Bash")}, "Edited 1 file, ran 1 command and read or searched 1 time"},
      {{edit("e1"), edit("e2"), call("b1", "Bash"), call("b2", "bash"), call("b3", "shell"), call("r1", "Read"),
        call("r2", "Glob"), call("r3", "Grep"), call("r4", "LS")},
       "Edited 2 files, ran 3 commands and read or searched 4 times"},
      {{call("x", "Task"), call("y", "Bash")}, "Ran 1 command and used 1 tool"},
  };
  for (const row& r : rows) {
    std::map<std::string, ckBlocks> mdc;
    auto items = buildItems(r.es, false, mdc, false);
    // One item also means that no worked time was added, as there is no user message to count
    // from.
    ASSERT_EQ(items.size(), 1u) << r.want;
    ASSERT_EQ(items[0].kind, ckItemRun) << r.want;
    EXPECT_EQ(ckRunSummary(items[0].run).first, r.want);
    EXPECT_FALSE(ckRunSummary(items[0].run).second);
  }
}

TEST(ThreadItems, WorkedTimes) {
  struct row {
    int64_t last;  // the agent's last item after the message at 10,000
    bool working;
    bool next;     // another message of the person follows
    std::string want;  // the worked text, empty for none
  };
  // With the message at 10000, 75500 leaves 65500 ms, shown as 1m 5s with the half second dropped;
  // 10999 leaves 999 ms, just too short; 3610000 leaves exactly one hour. In the last two rows no
  // message follows, so working alone decides.
  const std::vector<row> rows = {
      {75500, false, true, "1m 5s"},   {10999, false, true, ""},        {11000, false, true, "1s"},
      {3610000, false, true, "1h 0m"}, {75500, false, false, "1m 5s"}, {75500, true, false, ""},
  };
  for (const row& r : rows) {
    std::vector<Entry> es = {text("u1", "user", 10000), text("a1", "assistant", r.last)};
    // The next message comes 100 ms after the last item. That gap must not show in the worked
    // time, which ends at the agent's last item.
    if (r.next) es.push_back(text("u2", "user", r.last + 100));
    std::map<std::string, ckBlocks> mdc;
    auto items = buildItems(es, false, mdc, r.working);
    // Stays empty if no worked item is found, which is what a row with an empty want expects.
    std::string got;
    std::string key;
    for (const ckItem& it : items) {
      if (it.kind == ckItemWorked) {
        got = workedFor(it.e.At);
        key = it.key;
      }
    }
    EXPECT_EQ(got, r.want) << r.last << " " << r.working << " " << r.next;
    if (!r.want.empty()) {
      EXPECT_EQ(key, "worked-10000");
      if (r.next) {
        // The next message is the last item, so the worked time must be the one just before it.
        EXPECT_EQ(items[items.size() - 2].kind, ckItemWorked) << "before the next message";
      }
    }
  }
}

// Without ids the keys come from positions in es. The calls at 2 and 3 fold into a run named after
// e2, so the text after them is still e4, and the item for older entries shifts no number.
TEST(ThreadItems, KeysByPositionAndLabels) {
  std::vector<Entry> es = {text("", "user", 1), text("", "assistant", 2), call("", "Bash"), call("", "Bash"),
                           text("", "assistant", 3)};
  es[2].ID.clear();
  es[3].ID.clear();
  std::map<std::string, ckBlocks> mdc;
  auto items = buildItems(es, true, mdc, true);
  EXPECT_EQ(kinds(items), (std::vector<std::string>{"9:older", "0:e0", "1:e1", "11:run-e2", "1:e4"}));
  // Index 2 is the first text of the agent: the older item and the user's message stand before it.
  EXPECT_TRUE(items[2].label);
  EXPECT_FALSE(items[4].label) << "a second text after a tool call";
  EXPECT_EQ(items[3].run[1].key, "e3");
}

// The unknown kind "compaction" becomes a tool item, and with the edit behind it forms a run under
// its key, od. The other entries stay single because their kinds never fold.
TEST(ThreadItems, KindsOfEntries) {
  Entry img = text("i", "user", 1);
  img.Image = transcript::Image{"image/png"};
  Entry th;
  th.ID = "th";
  th.Kind = "thinking";
  Entry todo;
  todo.ID = "td";
  todo.Kind = "todos";
  Entry plan;
  plan.ID = "pl";
  plan.Kind = "plan";
  plan.Plan = "# Plan";
  Entry err;
  err.ID = "er";
  err.Kind = "error";
  Entry odd;
  odd.ID = "od";
  odd.Kind = "compaction";
  std::map<std::string, ckBlocks> mdc;
  auto items = buildItems({img, th, todo, plan, err, odd, edit("ed")}, false, mdc, true);
  EXPECT_EQ(kinds(items), (std::vector<std::string>{"10:i", "2:th", "6:td", "7:pl", "8:er", "11:run-od"}));
  // The plan entry has no Text, so the heading can only have been parsed from its Plan field.
  ASSERT_TRUE(items[3].md);
  ASSERT_EQ(items[3].md->size(), 1u);
  EXPECT_EQ((*items[3].md)[0].Kind, kelvo::markdown::KindHeading);
  EXPECT_EQ((*items[3].md)[0].Text, "Plan");
  EXPECT_EQ(items[5].run[1].kind, ckItemEdit);
}

// Markdown is parsed once per entry id and kept across rebuilds; an entry without an id is
// parsed on every rebuild and never kept.
TEST(BuildItems, MarkdownParsedOncePerEntry) {
  // Both builds below share this map, as a caller that rebuilds would.
  std::map<std::string, ckBlocks> mdc;
  Entry noID = text("", "assistant", 2, "*b*");
  std::vector<Entry> es = {text("a", "assistant", 1, "**x**"), noID};
  auto first = buildItems(es, false, mdc, true);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(first[0].md && first[1].md);
  EXPECT_EQ(mdc.size(), 1u);
  es[0].Text = "changed";  // the same id: the kept parse stands
  auto again = buildItems(es, false, mdc, true);
  EXPECT_EQ(again[0].md, first[0].md);
  // The text without an id did not change, yet the two values differ: the comparison is by
  // identity, so it tells a kept parse from a new one.
  EXPECT_NE(again[1].md, first[1].md);
  EXPECT_EQ(mdc.size(), 1u);
}

}  // namespace
}  // namespace dravo::app

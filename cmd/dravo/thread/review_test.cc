// The changes tab against a scripted daemon on a headless window: the empty page, the header's
// sums, notes added with and without a hunk, blank notes, resolved notes, the moving note
// field, a fetch asked for while one runs, the conversion of files, the rows laid out, and
// what opening a tab fetches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/review.h"
#include "cmd/dravo/thread/tabwin_test.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;
using testing::file;
using testing::hunk;
using testing::lines;
using testing::tabWin;

// With no files the page shows only its no-changes title. The second half loads a file, then lets
// a fetch fail: the title comes back with the error under it, although the record still holds that
// file.
APP_TEST(ReviewTab, NoChangesShowsNeitherDetailNorButton) {
  tabWin f("changes");
  f.load(json{{"base", "main"}, {"files", json::array()}, {"notes", json::array()}});
  ASSERT_TRUE(f.shows(loc::CockpitNoChanges()));
  EXPECT_FALSE(f.shows(loc::CockpitSendNotes()));
  std::vector<std::string> texts;
  // The visitor returns false for each node so the search goes through the whole subtree, which
  // turns a search into a way to gather its texts.
  ui::testing::findNode(f.keyed(nullptr, "diff-empty"), [&](ui::node* n) {
    if (n->ls.kind == ui::kindText) texts.push_back(n->ls.text);
    return false;
  });
  EXPECT_EQ(texts, std::vector<std::string>{loc::CockpitNoChanges()}) << "no detail";
  // The whole object is compared, so an extra key in the request would fail the test as well as a
  // missing one.
  json sent = f.d.sent("review-diff").back();
  EXPECT_EQ(sent, (json{{"session", "s1"}, {"window", "p1"}})) << "no nonce";

  // A failed fetch shows its error, even over files held from before.
  f.refetch(json{{"files", json::array({file("a.go", 1, 0, json::array())})}});
  EXPECT_TRUE(f.shows(loc::CockpitSendNotes()));
  f.d.failVerb("review-diff", "internal");
  f.s.a->fetchAgentChanges(f.ag);
  // This wait relies on fetchAgentChanges setting loading before it returns; otherwise it would
  // pass at once on the state left by the load before.
  ASSERT_TRUE(f.s.until([&] { return !f.changes()->loading; }));
  f.frames();
  EXPECT_TRUE(f.shows(loc::CockpitNoChanges()));
  EXPECT_FALSE(f.changes()->err.empty());
  EXPECT_TRUE(f.shows(f.changes()->err));
  EXPECT_EQ(f.changes()->files.size(), 1u) << "the old files are kept";
}

APP_TEST(ReviewTab, TheHeaderAddsUpTheFiles) {
  tabWin f("changes");
  // The sums come from the files' own counts, not from their lines: 3 + 2 gives +5 and 1 + 0 gives
  // −1, though neither hunk here has a removed line.
  f.load(json{{"base", "main"},
              {"files", json::array({file("a.go", 3, 1, json::array({hunk("@@ -1 +1,3 @@", lines(3, "+"))})),
                                     file("b/c.txt", 2, 0, json::array({hunk("@@ -0,0 +1,2 @@", lines(2, "add"))}))})}});
  EXPECT_TRUE(f.shows(loc::CockpitFilesChanged(2)));
  EXPECT_TRUE(f.shows("+5"));
  // The sign is the typographic minus (U+2212), so a page using the ASCII hyphen would not match.
  EXPECT_TRUE(f.shows("−1"));
  EXPECT_TRUE(f.shows(loc::CockpitAgainst("main")));
  EXPECT_TRUE(f.shows("b/c.txt"));
  EXPECT_TRUE(f.shows(loc::CockpitSendNotes()));
}

APP_TEST(ReviewTab, FileNamesAreShownEscaped) {
  tabWin f("changes");
  // The path holds a raw ESC and a raw BEL; the page must spell them out as the characters \x1b
  // and \a.
  f.load(json{{"files", json::array({file("evil\x1b]0;x\x07.txt", 1, 0, json::array())})}});
  EXPECT_TRUE(f.shows("evil\\x1b]0;x\\a.txt"));
  // Finding the escaped name does not rule out a raw copy elsewhere, so every text node is
  // searched for the ESC byte.
  EXPECT_EQ(f.count([](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text.find('\x1b') != std::string::npos; }), 0);
}

APP_TEST(ReviewTab, NotesWithAndWithoutAHunkAndBlankOnesKept) {
  tabWin f("changes");
  f.load(json{{"files", json::array({file("a.go", 3, 0, json::array({hunk("@@ -1 +1,3 @@", lines(3, "+"))})),
                                     file("b.txt", 0, 0, json::array())})}});
  ui::node* a = f.keyed(nullptr, "a.go");
  ui::node* b = f.keyed(nullptr, "b.txt");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  f.clickOn(f.keyed(a, "add"));
  // The record's note field holds the path of the file whose note field is open; empty means none
  // is open.
  EXPECT_EQ(f.changes()->note, "a.go");
  f.typeNote("   ");
  EXPECT_EQ(f.d.count("review-note"), 0) << "a blank note is not sent";
  EXPECT_EQ(f.changes()->note, "a.go") << "and its field stays open";

  // Taken before the note is sent, so that the wait below asks for a reload that follows the note
  // and is not satisfied by the first load.
  int fetched = f.d.count("review-diff");
  f.typeNote(" tidy this ");
  f.waitSent("review-note", 1, fetched);
  // The field still held three spaces from the blank try, so adding " tidy this " gives four
  // leading spaces and one trailing. Blankness only decides whether a note goes out; the text
  // itself is not trimmed.
  EXPECT_EQ(f.d.sent("review-note").back(), (json{{"action", "add"},
                                                  {"path", "a.go"},
                                                  {"text", "    tidy this "},
                                                  {"hunk", "@@ -1 +1,3 @@"},
                                                  {"session", "s1"},
                                                  {"window", "p1"}}))
      << "the text as typed, after what the field held";
  EXPECT_TRUE(f.changes()->note.empty());

  // The page has been drawn and reloaded since b was taken, so the row is looked up anew instead
  // of going through the old pointer.
  f.clickOn(f.keyed(f.keyed(nullptr, "b.txt"), "add"));
  fetched = f.d.count("review-diff");
  f.typeNote("why");
  f.waitSent("review-note", 2, fetched);
  json second = f.d.sent("review-note").back();
  EXPECT_EQ(second["path"], "b.txt");
  // The key is left out altogether, not sent with an empty header.
  EXPECT_FALSE(second.contains("hunk")) << "a file without hunks";
  EXPECT_FALSE(second.contains("human_nonce"));
}

APP_TEST(ReviewTab, TheNoteFieldMovesAndEmpties) {
  tabWin f("changes");
  f.load(json{{"files", json::array({file("a.go", 1, 0, json::array()), file("b.go", 1, 0, json::array())})}});
  f.clickOn(f.keyed(f.keyed(nullptr, "a.go"), "add"));
  f.win.type("half");
  f.frames(2);
  // Typing alone, without submitting, already reaches noteText once frames have run.
  EXPECT_EQ(f.changes()->noteText, "half");
  ASSERT_NE(f.keyed(f.keyed(nullptr, "a.go"), "note"), nullptr);
  // Opening the field under another file replaces the path in note and drops the unsent "half"; a
  // draft is not kept per file.
  f.clickOn(f.keyed(f.keyed(nullptr, "b.go"), "add"));
  EXPECT_EQ(f.changes()->note, "b.go");
  EXPECT_EQ(f.changes()->noteText, "");
  EXPECT_EQ(f.keyed(f.keyed(nullptr, "a.go"), "note"), nullptr) << "one field at a time";
  EXPECT_NE(f.keyed(f.keyed(nullptr, "b.go"), "note"), nullptr);
  // Escape closes the field by emptying note, and nothing needs to be sent for it.
  f.win.press(ui::KeyEscape);
  f.frames(2);
  EXPECT_TRUE(f.changes()->note.empty());
}

APP_TEST(ReviewTab, AResolvedNoteIsStruckAndCanBeRemoved) {
  tabWin f("changes");
  // The second note leaves out "side" and "resolved", so it keeps the defaults of ckNote: Done
  // stays false and its text is not struck.
  f.load(json{{"files", json::array({file("a.go", 1, 0, json::array())})},
              {"notes", json::array({json{{"id", "n1"}, {"path", "a.go"}, {"line", 3}, {"side", "new"}, {"text", "done one"},
                                          {"resolved", true}},
                                     json{{"id", "n2"}, {"path", "a.go"}, {"line", 7}, {"text", "open one"}}})}});
  ui::node* done = f.text("done one");
  ui::node* open = f.text("open one");
  ASSERT_NE(done, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(done->ts.strike);
  EXPECT_FALSE(open->ts.strike);
  EXPECT_TRUE(f.shows(loc::CockpitNoteOn(3)));
  EXPECT_TRUE(f.shows(loc::CockpitNoteOn(7)));
  const int fetched = f.d.count("review-diff");
  // The search for the remove label is confined to the row keyed "nn1", the row of note n1, so
  // that it cannot land on the other note's.
  f.clickOn(f.text(loc::CockpitRemove(), f.keyed(nullptr, "nn1")));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-note") == 1 && f.d.count("review-diff") > fetched; }));
  EXPECT_EQ(f.d.sent("review-note").back(), (json{{"action", "remove"}, {"id", "n1"}, {"session", "s1"}, {"window", "p1"}}));
}

APP_TEST(ReviewTab, AFailedNoteIsToastedAndStillReloads) {
  tabWin f("changes");
  f.load(json{{"files", json::array({file("a.go", 1, 0, json::array())})}});
  f.d.failVerb("review-note", "internal");
  const int fetched = f.d.count("review-diff");
  f.s.a->reviewNote(f.ag, base::json::Object{{"action", "remove"}, {"id", "x"}});
  // The toast is read as soon as the reload is counted, so the failure has to be toasted no later
  // than the reload is asked for.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-diff") > fetched; }));
  EXPECT_NE(f.s.a->pendingToast.last().find("review-note failed"), std::string::npos) << f.s.a->pendingToast.last();
}

APP_TEST(ReviewTab, SendingTheReviewGoesForThePerson) {
  tabWin f("changes");
  f.load(json{{"files", json::array({file("a.go", 1, 0, json::array())})}});
  const int fetched = f.d.count("review-diff");
  f.clickOn(f.text(loc::CockpitSendNotes()));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("send-review") == 1 && f.d.count("review-diff") > fetched; }));
  json sent = f.d.sent("send-review").back();
  EXPECT_EQ(sent["session"], "s1");
  EXPECT_EQ(sent["window"], "p1");
  // Sending the review carries the daemon's nonce, unlike adding or removing a note, whose
  // requests are checked above to go without it.
  EXPECT_EQ(sent["human_nonce"], f.d.nonce);
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CockpitNotesSent("claude"));
}

APP_TEST(ReviewTab, ANoteAddedDuringARunningFetchIsShown) {
  tabWin f("changes");
  const json plain = json{{"files", json::array({file("a.go", 1, 0, json::array())})}, {"notes", json::array()}};
  const json noted = json{{"files", json::array({file("a.go", 1, 0, json::array())})},
                          {"notes", json::array({json{{"id", "n1"}, {"path", "a.go"}, {"line", 1}, {"text", "new note"}}})}};
  // The first fetch gets the reply without the note and the second the one with it, so the note
  // can only appear if the asks made meanwhile lead to another fetch.
  f.d.replyInTurn("review-diff", {plain, noted});
  f.d.holdVerb("review-diff");
  // Holding the reply keeps the first fetch running, so the next two asks surely fall within it.
  f.d.hold(true);
  f.s.a->fetchAgentChanges(f.ag);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-diff") == 1; }));
  // The note lands in the daemon meanwhile, and its reply asks for the changes (twice here).
  f.s.a->fetchAgentChanges(f.ag);
  f.s.a->fetchAgentChanges(f.ag);
  EXPECT_TRUE(f.changes()->again);
  EXPECT_EQ(f.d.count("review-diff"), 1) << "one fetch at a time";
  f.d.hold(false);
  // Both conditions are needed: the count reaches 2 when the second request arrives, while loading
  // tells that its reply has been taken in.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-diff") == 2 && !f.changes()->loading; }));
  EXPECT_FALSE(f.changes()->again);
  ASSERT_EQ(f.changes()->notes.size(), 1u) << "the older reply did not hide the note";
  f.frames();
  EXPECT_TRUE(f.shows("new note"));
  EXPECT_EQ(f.d.count("review-diff"), 2) << "the asks while one ran count once";
}

APP_TEST(ReviewTab, OnlyTheRowsInViewAreLaidOut) {
  tabWin f("changes", 600);
  f.load(json{{"files", json::array({file("big.go", 5000, 0, json::array({hunk("@@ -0,0 +1,5000 @@", lines(5000, "+"))})),
                                     file("small.go", 1, 0, json::array({hunk("@@ -1 +1 @@", lines(1, "+"))}))})}});
  // Counts texts that begin with a digit, which takes in the line numbers but perhaps other labels
  // too; hence the loose bounds of 10 and 200. At the default 18 per line, a window 600 high has
  // room for about 33 lines.
  auto numbers = [&] {
    return f.count([](ui::node* n) {
      return n->ls.kind == ui::kindText && !n->ls.text.empty() && std::isdigit(static_cast<unsigned char>(n->ls.text[0])) != 0;
    });
  };
  EXPECT_GT(numbers(), 10);
  EXPECT_LT(numbers(), 200) << "not 5000 lines";
  EXPECT_TRUE(f.shows("1"));
  EXPECT_FALSE(f.shows("4000"));
  std::shared_ptr<ckDiff> d = f.changes();
  // These are the heights measured in the last frame, not necessarily the defaults, so the sums
  // below follow what the page really drew.
  const ckRowSizes& z = d->sizes;
  // The scroll area spans the whole page as if every line were there.
  const double page = 14 + z.head + 12 + z.file + ckBodyHeight(asDiff(d->files[0]), z) + z.notesNone + 12 + z.file +
                      ckBodyHeight(asDiff(d->files[1]), z) + z.notesNone + 18;
  // MaxY is the furthest offset, so adding the view's height gives the full content height. The
  // slack of 40 is about two default lines, whereas leaving out undrawn lines would miss by tens
  // of thousands.
  EXPECT_NEAR(d->scroll.MaxY + d->viewH, page, 40);
  // Scrolled far down, the lines there are drawn and the first are not.
  const float to = 14 + z.head + 12 + z.file + 3999 * z.line;
  d->scroll.target = d->scroll.shown = to;
  d->scroll.Y = to;
  f.frames();
  EXPECT_TRUE(f.shows("4000")) << d->scroll.Y << " of " << d->scroll.MaxY;
  EXPECT_EQ(d->scroll.Y, to);
  EXPECT_FALSE(f.shows("1"));
  EXPECT_LT(numbers(), 200);
}

TEST(ReviewDiff, AsDiffTakesTheOpsAndLeavesTheRest) {
  ckFile f;
  f.Path = "x/y.go";
  f.Added = 2;
  f.Removed = 3;
  ckHunk h;
  h.Header = "@@ -4,6 +9,5 @@ func";
  h.OldStart = 4;
  h.NewStart = 9;
  // Each pair is an op as the daemon may send it and the op the transcript diff must hold; an
  // empty op counts as context.
  const std::vector<std::pair<std::string, std::string>> ops = {{"+", "+"}, {"add", "+"}, {"-", "-"},   {"del", "-"},
                                                                {"delete", "-"}, {" ", " "}, {"ctx", " "}, {"", " "}};
  // The text carries the original op, so the check below can tell that text and order survive
  // while the op is rewritten.
  for (const auto& [op, want] : ops) h.Lines.push_back({op, 11, 12, "t " + op});
  f.Hunks = {h, h};
  const transcript::Diff& d = asDiff(f);
  EXPECT_EQ(d.File, "x/y.go");
  EXPECT_EQ(d.Added, 2);
  EXPECT_EQ(d.Removed, 3);
  ASSERT_EQ(d.Hunks.size(), 2u);
  EXPECT_EQ(d.Hunks[0].OldStart, 4);
  EXPECT_EQ(d.Hunks[0].NewStart, 9);
  ASSERT_EQ(d.Hunks[0].Lines.size(), ops.size());
  for (size_t i = 0; i < ops.size(); i++) {
    EXPECT_EQ(d.Hunks[0].Lines[i].Op, ops[i].second) << ops[i].first;
    EXPECT_EQ(d.Hunks[0].Lines[i].Text, "t " + ops[i].first);
  }
  // The same address means the second call returned the diff kept in f, so the reference d stays
  // good while f holds it.
  EXPECT_EQ(&asDiff(f), &d) << "made once";
}

TEST(ReviewDiff, TheLinesInAWindow) {
  transcript::Diff d;
  d.Hunks.resize(2);
  d.Hunks[0].Lines.resize(10);
  d.Hunks[1].Lines.resize(10);
  ckRowSizes z;
  z.line = 10;
  z.sep = 5;
  // Each case gives a window in body coordinates and the flat line span expected, both with the
  // end left out.
  struct tc {
    double top, bottom;
    int from, to;
  };
  // Hunk 0 stands in 0..100, its mark in 100..105, hunk 1 in 105..205.
  for (const tc& t : std::vector<tc>{{0, 30, 0, 3},
                                     {-50, 5, 0, 1},
                                     {95, 110, 9, 11},
                                     {101, 104, 10, 10},
                                     {150, 1000, 14, 20},
                                     {300, 400, 20, 20},
                                     {-100, -10, 0, 0}}) {
    const ckLineSpan s = ckLinesIn(d, z, t.top, t.bottom);
    EXPECT_EQ(s.from, t.from) << t.top << " " << t.bottom;
    EXPECT_EQ(s.to, t.to) << t.top << " " << t.bottom;
  }
  // Two hunks have one mark between them: 100 + 5 + 100, then the foot.
  EXPECT_EQ(ckBodyHeight(d, z), 205 + z.foot);
}

TEST(ReviewDiff, RepliesAreReadWithinBounds) {
  json files = json::array();
  // Three files over the limit: the reply is still accepted, only cut down to ckMaxFiles.
  for (size_t i = 0; i < ckMaxFiles + 3; i++) files.push_back(file("f" + std::to_string(i), 0, 0, json::array()));
  // The long line sits in the first file, so the check below also shows that cutting the list
  // keeps its beginning. The text is cut to ckMaxLineText rather than refused.
  files[0]["hunks"] = json::array({hunk("@@", json::array({json{{"op", "+"}, {"text", std::string(ckMaxLineText + 50, 'x')}}}))});
  auto got = readDiffReply(json{{"base", "b"}, {"files", files}}.dump());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->files.size(), ckMaxFiles);
  EXPECT_EQ(got->files[0].Hunks[0].Lines[0].Text.size(), ckMaxLineText);
  // A value of the wrong type is an error, not an empty list of files.
  EXPECT_FALSE(readDiffReply("{\"files\": 3}"));
  EXPECT_FALSE(readDiffReply(std::string(ckMaxDiffReply + 1, ' ')));

  // The daemon's list runs 1, 2, 3 and must come out as 3, 2, 1.
  auto cps = readCheckpoints(json{{"checkpoints", json::array({json{{"n", 1}}, json{{"n", 2}}, json{{"n", 3}}})}}.dump());
  ASSERT_TRUE(cps);
  ASSERT_EQ(cps->size(), 3u);
  EXPECT_EQ((*cps)[0].N, 3) << "newest first";
  EXPECT_EQ((*cps)[2].N, 1);
}

APP_TEST(ReviewTab, OpeningATabFetchesWhatItNeeds) {
  tabWin f("changes");
  App& a = *f.s.a;
  a.ck.agents = {f.ag};
  a.ck.rows = a.buildCockpitRows(nullptr);
  // ckSetTab fetches for the selected agent, so the agent's row has to be selected before a tab is
  // opened.
  for (const ckRow& r : a.ck.rows) {
    if (r.kind == ckAgentRow) a.ckSelect(r);
  }
  ASSERT_NE(a.ckSelectedAgent(), nullptr);
  a.ckSetTab("changes");
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-diff") == 1; }));
  a.ckSetTab("checkpoints");
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-checkpoints") == 1; }));
  // Waits for the first fetch to end, so that reopening the tab starts a fetch of its own instead
  // of being noted in again.
  ASSERT_TRUE(f.s.until([&] { return !a.ck.tabs->changes.begin()->second->loading; }));
  a.ckSetTab("thread");
  a.ckSetTab("changes");
  ASSERT_TRUE(f.s.until([&] { return f.d.count("review-diff") == 2; })) << "every opening reloads";
  EXPECT_EQ(f.d.count("list-checkpoints"), 1);
}

}  // namespace
}  // namespace dravo::app

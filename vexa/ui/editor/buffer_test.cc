/*
 * Drives the buffer through its public calls and, with its mutex held, through the internal edit
 * and undoStep. The expected values pin down how line ends survive a save, how a batch is put in
 * order, which edits share an undo step, how far history and log reach back, and how offsets carry
 * over. An expected change lists old start, old end, new start and new end, then the lines of
 * those four offsets; lists cut short leave the lines at zero.
 */
#include "vexa/ui/editor/buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/clock.h"

namespace vexa::editor {
namespace {

using std::chrono::milliseconds;

// Gathers the pieces WriteTo hands out. The writer reports each piece as fully taken, so the
// returned total must equal the bytes gathered.
std::string written(const Buffer& b) {
  std::string out;
  auto [n, err] = b.WriteTo([&](std::string_view s) -> base::Result<int64_t> {
    out += s;
    return static_cast<int64_t>(s.size());
  });
  EXPECT_FALSE(err.has_value());
  EXPECT_EQ(n, static_cast<int64_t>(out.size()));
  return out;
}

// One CR LF and one LF are a tie, which goes to the first line's CR LF. The lone CR ends no line
// and stays in the text as a character.
TEST(Buffer, LineEndsAreDetectedAndWrittenBack) {
  auto b = NewBuffer("a\r\nb\nc\rd");
  EXPECT_EQ(b->LineEnding(), "\r\n");
  EXPECT_EQ(b->String(), "a\nb\nc\rd");
  EXPECT_EQ(written(*b), "a\r\nb\nc\rd");
  // Setting an ending applies to all lines, so the odd line loses its own end. The text inside is
  // unchanged, hence version 0.
  b->SetLineEnding("\n");
  EXPECT_EQ(written(*b), "a\nb\nc\rd");
  EXPECT_EQ(b->Version(), 0u);

  // A writer that fails or stores less stops the walk.
  auto [n, err] = b->WriteTo([](std::string_view) -> base::Result<int64_t> { return 1; });
  // Returning 1 for a longer piece counts as a failed write, and the total still reports the one
  // byte taken.
  EXPECT_TRUE(err.has_value());
  EXPECT_EQ(n, 1);
}

// Each line feed carries its own end. Splitting "bb" in the second case inserts a new feed that
// takes the common CR LF, while the old feed after the second "b" keeps its LF. Joining lines in
// the third case deletes the odd feed itself, so no odd end is left.
TEST(Buffer, EachLineKeepsItsOwnEndAndNewLinesTakeTheCommonOne) {
  struct Case {
    std::string name, file;
    std::vector<Edit> edits;  // offsets into the text without CR
    std::string want;
  } cases[] = {
      {"typed into an odd line", "a\r\nbb\nc\r\n", {{3, 3, "X"}}, "a\r\nbXb\nc\r\n"},
      {"a line split", "a\r\nbb\nc\r\n", {{3, 3, "\n"}}, "a\r\nb\r\nb\nc\r\n"},
      {"lines joined", "a\r\nb\nc\r\n", {{3, 4, ""}}, "a\r\nbc\r\n"},
      {"a line added after", "a\nb\nc\r\n", {{6, 6, "d\n"}}, "a\nb\nc\r\nd\n"},
      {"pasted with CR LF", "a\nb\r\nc\n", {{0, 0, "x\r\ny\r\n"}}, "x\ny\na\nb\r\nc\n"},
      {"edits far apart", "1\r\n2\n3\r\n4\r\n5\n6\r\n", {{0, 1, "one"}, {10, 11, "six"}},
       "one\r\n2\n3\r\n4\r\n5\nsix\r\n"},
      {"edits on the lines around", "1\r\n2\n3\r\n", {{0, 1, "x"}, {4, 5, "y"}}, "x\r\n2\ny\r\n"},
      {"a lone CR before CR LF", "a\r\r\nb\n", {{3, 3, "c"}}, "a\r\r\ncb\n"},
      {"all deleted", "a\r\nb\n", {{0, 4, ""}}, ""},
  };
  for (const Case& c : cases) {
    auto b = NewBuffer(c.file);
    EXPECT_EQ(written(*b), c.file) << c.name;
    b->Edit(c.edits);
    EXPECT_EQ(written(*b), c.want) << c.name;
    // Undo touches the text alone; the ends come back because they are found by aligning the
    // current text with the one last read or saved.
    b->Undo();
    EXPECT_EQ(written(*b), c.file) << c.name << ": undone";
    b->Redo();
    // What was saved is what later saves align with.
    b->MarkSaved();
    EXPECT_EQ(written(*b), c.want) << c.name;
    // An insertion at the very start shifts all lines, so ends remembered by offset would go wrong
    // here. It also covers the emptied buffer, where just "z" is written.
    b->Edit({{0, 0, "z"}});
    EXPECT_EQ(written(*b), "z" + c.want) << c.name;
  }
}

TEST(Buffer, AFileReadAgainBringsItsOwnLineEnds) {
  auto b = NewBuffer("a\r\nb\r\n");
  // Converted outside to LF, then read again: the same text without CR.
  b->MarkSavedAs("a\nb\n");
  EXPECT_EQ(b->LineEnding(), "\n");
  EXPECT_EQ(written(*b), "a\nb\n");
  b->MarkSavedAs("a\r\nb\n");
  EXPECT_EQ(written(*b), "a\r\nb\n");
  // Bytes that are not the text are no file the text came from.
  b->MarkSavedAs("other\n");
  // The bytes differ from the buffer's text even with CR removed, so the ends taken from the call
  // before stay in force.
  EXPECT_EQ(written(*b), "a\r\nb\n");
  EXPECT_FALSE(b->Modified());
}

TEST(Buffer, BatchesAreSortedCutAndSkipNoOps) {
  struct Case {
    std::vector<Edit> edits;
    std::string want;
    std::vector<change> changes;
  } cases[] = {
      {{{5, 5, "x"}, {0, 1, "y"}}, "y1234x56789", {{0, 1, 0, 1, 0, 0, 0, 0}, {5, 5, 5, 6, 0, 0, 0, 0}}},
      {{{0, 4, "a"}, {2, 6, "b"}}, "ab6789", {{0, 4, 0, 1, 0, 0, 0, 0}, {4, 6, 1, 2, 0, 0, 0, 0}}},
      {{{-5, 0, "\r\n"}, {99, 99, "z"}}, "\n0123456789z", {{0, 0, 0, 1, 0, 0, 0, 1}, {10, 10, 11, 12, 0, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    auto b = NewBuffer("0123456789");
    {
      // The internal edit expects its caller to hold the lock. The scope ends before Snapshot,
      // which takes the same non-recursive mutex itself.
      std::lock_guard l(b->mutex());
      EXPECT_EQ(b->edit(c.edits, editOther, nullptr, nullptr), c.changes);
    }
    EXPECT_EQ(b->Snapshot().String(), c.want);
    // A whole batch is one change step, however many edits it holds.
    EXPECT_EQ(b->Snapshot().Version(), 1u);
  }

  // No-op edits keep the version, the log and redo.
  auto b = NewBuffer("0123456789");
  b->Edit({{0, 1, "a"}});
  ASSERT_TRUE(b->Undo());
  // Read after the undo, since undoing is itself a step that raises the version.
  uint64_t v = b->Version();
  // Replacing "3" with "3" and inserting nothing both leave the text as it is; counting them as
  // edits would throw away the redo step.
  b->Edit({{3, 4, "3"}, {5, 5, ""}});
  b->Edit({});
  EXPECT_EQ(b->Version(), v);
  EXPECT_TRUE(b->CanRedo());
}

// Typing by one owner merges while the gaps stay below groupTimeout. The steps at 0, 100 and 200
// ms therefore go back with a single undo.
TEST(Buffer, GroupingFollowsTheInjectedClock) {
  base::FakeClock clock;
  auto b = NewBuffer("", clock);
  int owner = 0;
  auto type = [&](std::string s, editKind k = editTyping, const void* who = nullptr) {
    // Len locks the buffer, so it has to be read before the guard below takes the mutex.
    int64_t end = b->Len();
    std::lock_guard l(b->mutex());
    b->edit({{end, end, std::move(s)}}, k, who ? who : &owner, nullptr);
  };
  type("a");
  clock.Advance(milliseconds(100));
  type("b");
  clock.Advance(milliseconds(100));
  type("c");
  EXPECT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "");
  EXPECT_FALSE(b->CanUndo());
  EXPECT_TRUE(b->Redo());

  clock.Advance(milliseconds(300));
  type("d");  // a new step after 300 ms
  type("e", editDeleting);  // another kind
  int other = 0;
  type("f", editDeleting, &other);  // another owner
  type("g", editOther);
  type("h", editOther);  // editOther never merges
  // From "abcdefgh" the five later letters go one by one, then "abc" goes as the one step it was
  // typed as.
  for (const char* want : {"abcdefg", "abcdef", "abcde", "abcd", "abc", ""}) {
    ASSERT_TRUE(b->Undo());
    EXPECT_EQ(b->String(), want);
  }

  // Composition merges however slow, until endGroup.
  auto c = NewBuffer("", clock);
  auto compose = [&](std::string s) {
    int64_t end = c->Len();
    std::lock_guard l(c->mutex());
    c->edit({{end, end, std::move(s)}}, editCompose, &owner, nullptr);
  };
  compose("x");
  clock.Advance(std::chrono::seconds(5));
  compose("y");
  // Composed text has no time limit, so this call is what separates "xy" from "z". Unlike edit, it
  // is called without holding the mutex.
  c->endGroup();
  compose("z");
  ASSERT_TRUE(c->Undo());
  EXPECT_EQ(c->String(), "xy");
  ASSERT_TRUE(c->Undo());
  EXPECT_EQ(c->String(), "");
}

// The inner Transact joins the outer one. The text runs "1abc", "1abc2\n", "1bc2\n", and one undo
// takes all three edits back.
TEST(Buffer, TransactIsOneStepUndoneStepByStep) {
  auto b = NewBuffer("abc");
  b->Transact([&] {
    b->Edit({{0, 0, "1"}});
    b->Transact([&] { b->Edit({{4, 4, "2\n"}}); });
    b->Edit({{1, 2, ""}});
  });
  EXPECT_EQ(b->String(), "1bc2\n");
  uint64_t v = b->Version();
  ASSERT_TRUE(b->Undo());
  EXPECT_FALSE(b->CanUndo());
  EXPECT_EQ(b->String(), "abc");
  // Undo replays the inverse of each edit, last first, and logs each as its own version, so a
  // reader of the log can follow step by step.
  EXPECT_EQ(b->Version(), v + 3);
  auto since = b->entriesSince(v);
  ASSERT_TRUE(since.ok);
  ASSERT_EQ(since.entries.size(), 3u);
  EXPECT_EQ(since.entries[0].changes, (std::vector<change>{{1, 1, 1, 2, 0, 0, 0, 0}}));
  EXPECT_EQ(since.entries[1].changes, (std::vector<change>{{4, 6, 4, 4, 0, 1, 0, 0}}));
  EXPECT_EQ(since.entries[2].changes, (std::vector<change>{{0, 1, 0, 0, 0, 0, 0, 0}}));
  EXPECT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), "1bc2\n");
}

TEST(Buffer, HistoryAndLogAreBounded) {
  auto b = NewBuffer("");
  for (size_t i = 0; i < undoMax + 1; ++i) b->Edit({{0, 0, "x"}});
  int undone = 0;
  while (b->Undo()) ++undone;
  // One edit more than the history holds pushes out the oldest, so its "x" can no longer be
  // undone.
  EXPECT_EQ(undone, static_cast<int>(undoMax));
  EXPECT_EQ(b->String(), "x");

  auto c = NewBuffer("");
  for (int i = 0; i < 256; ++i) c->Edit({{0, 0, "x"}});
  // With 256 entries the log is exactly at logMax and still reaches back to version 0.
  EXPECT_TRUE(c->entriesSince(0).ok);
  c->Edit({{0, 0, "x"}});
  // The 257th entry trims the log to the newest logKeep entries, versions 130 to 257. Version 129
  // can still be caught up from, 128 cannot.
  auto since = c->entriesSince(257 - 128);
  ASSERT_TRUE(since.ok);
  EXPECT_EQ(since.entries.size(), 128u);
  EXPECT_FALSE(c->entriesSince(257 - 129).ok);
  // A version ahead of the buffer cannot be answered, while the current one is fine and simply has
  // nothing to replay.
  EXPECT_FALSE(c->entriesSince(1000).ok);
  EXPECT_TRUE(c->entriesSince(257).ok);
}

// Inside a replaced range the bias picks the end: with 2 to 7 becoming 2 to 4, offset 4 goes to 2
// or 4. Past the range offsets shift by the difference in length, so 9 becomes 6.
TEST(Buffer, MapOffsetAndPositions) {
  std::vector<change> ins{{5, 5, 5, 8}}, rep{{2, 7, 2, 4}};
  struct Case {
    const std::vector<change>* ch;
    int64_t off;
    bias b;
    int64_t want;
  } cases[] = {
      {&ins, 5, biasRight, 8}, {&ins, 5, biasLeft, 5}, {&rep, 7, biasRight, 4}, {&rep, 4, biasRight, 4},
      {&rep, 4, biasLeft, 2},  {&rep, 9, biasLeft, 6}, {&rep, 1, biasRight, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(mapOffset(c.off, *c.ch, c.b), c.want) << c.off;
  // Several insertions at one offset: left takes the first, right the last.
  std::vector<change> two{{3, 3, 3, 4}, {3, 3, 4, 6}};
  EXPECT_EQ(mapOffset(3, two, biasLeft), 3);
  EXPECT_EQ(mapOffset(3, two, biasRight), 6);

  auto b = NewBuffer("ab\ncd\n");
  // A column past the end stops at the line's end, a line past the end gives the end of the text,
  // and a negative line gives 0.
  EXPECT_EQ(b->Offset({1, 99}), 5);
  EXPECT_EQ(b->Offset({7, 0}), 6);
  EXPECT_EQ(b->Offset({-1, 3}), 0);
  // The final line feed opens a third, empty line, so the clamped offset 6 is its column 0.
  EXPECT_EQ(b->Pos(100), (Pos{2, 0}));
  EXPECT_EQ(b->Pos(4), (Pos{1, 1}));
  EXPECT_EQ(b->LineCount(), 3);
  EXPECT_EQ(b->Line(1), "cd");
  EXPECT_EQ(b->Line(9), "");
  EXPECT_TRUE((Pos{0, 5}).Less(Pos{1, 0}));
}

// Modified compares content, not versions: changing "h" to "j" and back counts as unmodified
// though the version grew twice.
TEST(Buffer, ModifiedComparesContent) {
  auto b = NewBuffer("hello");
  EXPECT_FALSE(b->Modified());
  b->Edit({{0, 1, "j"}});
  EXPECT_TRUE(b->Modified());
  b->Edit({{0, 1, "h"}});
  EXPECT_FALSE(b->Modified());
  EXPECT_FALSE(b->Modified()) << "asked again of the same texts";
  b->Edit({{4, 5, "p"}});
  EXPECT_TRUE(b->Modified());
  EXPECT_TRUE(b->Modified());
  b->MarkSaved();
  EXPECT_FALSE(b->Modified());
  b->Edit({{4, 5, "o"}});
  EXPECT_TRUE(b->Modified()) << "against the text saved last";
  b->Set("bye");
  b->MarkSaved();
  EXPECT_FALSE(b->Modified());
  // Undoing past a save brings back "hello" while the saved text is "bye", so the buffer is
  // modified again.
  b->Undo();
  EXPECT_TRUE(b->Modified());
  b->Reset("new\r\ntext");
  EXPECT_FALSE(b->Modified());
  EXPECT_FALSE(b->CanUndo());
  EXPECT_EQ(b->LineEnding(), "\r\n");
  // Reset drops the undo history but still logs one change over the whole text: the five bytes of
  // "hello" become the eight of "new\ntext".
  auto last = b->entriesSince(b->Version() - 1);
  ASSERT_EQ(last.entries.size(), 1u);
  EXPECT_EQ(last.entries[0].changes, (std::vector<change>{{0, 5, 0, 8, 0, 0, 0, 1}}));
}

TEST(Buffer, ChangesForConsumersAndSelectionsForOwners) {
  auto b = NewBuffer("abc");
  b->Edit({{0, 0, "x"}});
  b->Edit({{4, 4, "\ny"}});
  auto to = b->changesTo(0);
  ASSERT_TRUE(to.ok);
  EXPECT_EQ(to.version, 2u);
  EXPECT_EQ(to.text.String(), "xabc\ny");
  ASSERT_EQ(to.lists.size(), 2u);
  EXPECT_EQ(to.lists[1], (std::vector<change>{{4, 4, 4, 6, 0, 0, 0, 1}}));
  EXPECT_EQ(b->changesSince(1).lists.size(), 1u);
  // Asking from the current version succeeds with nothing to replay.
  EXPECT_TRUE(b->changesSince(2).lists.empty());

  // Owners are told apart by address alone; the values are never read.
  int owner = 0, other = 0;
  auto before = std::make_shared<int>(1), after = std::make_shared<int>(2);
  {
    std::lock_guard l(b->mutex());
    b->edit({{0, 0, "z"}}, editTyping, &owner, before);
  }
  b->setSelectionsAfter(&other, after);  // not the owner's step: ignored
  b->setSelectionsAfter(&owner, after);
  // undoStep hands out a pointer to a transaction, so the lock stays held while it is read.
  std::lock_guard l(b->mutex());
  auto [t, ok] = b->undoStep();
  ASSERT_TRUE(ok);
  EXPECT_EQ(t->selBefore, before);
  EXPECT_EQ(t->selAfter, after);
  EXPECT_EQ(t->owner, &owner);
}

TEST(Buffer, ChangesBetweenCoversWholeLines) {
  auto o = rope::New("a\nb\nc"), n = rope::New("a\nx\ny\nc");
  EXPECT_EQ(changesBetween(o, n), (std::vector<change>{{2, 4, 2, 6, 1, 2, 1, 3}}));
  EXPECT_TRUE(changesBetween(o, o).empty());
}

// Edits replace one byte with one byte, so a snapshot of any moment must hold as many bytes as it
// reports, all of them "a" or "b".
TEST(Buffer, SnapshotsReadWhileEditing) {
  auto b = NewBuffer(std::string(1000, 'a'));
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) {
      Snapshot s = b->Snapshot();
      std::string text = s.String();
      ASSERT_EQ(static_cast<int64_t>(text.size()), s.Len());
      ASSERT_EQ(text.find_first_not_of("ab"), std::string::npos);
    }
  });
  // Offsets wrap at 900, so edits from the 901st on replace "b" with "b" and change nothing.
  for (int i = 0; i < 2000; ++i) b->Edit({{i % 900, i % 900 + 1, "b"}});
  stop = true;
  reader.join();
  EXPECT_EQ(b->Len(), 1000);
}

TEST(Buffer, TheNinthWindowPushesOutTheFirst) {
  auto b = NewBuffer("");
  // Distinct windows by identity alone: nothing here asks them for a frame.
  std::vector<std::shared_ptr<ui::engineRef>> refs;
  // The pointers share ownership of different ints but are themselves null, so windows can be told
  // apart only by what they own.
  for (int i = 0; i < 9; ++i) refs.emplace_back(std::make_shared<int>(i), nullptr);
  auto win = [&](size_t i) { return ui::Services(refs[i]); };
  for (size_t i = 0; i < 8; ++i) b->watch(win(i));
  // Watching again from a listed window adds no second entry.
  b->watch(win(3));
  EXPECT_EQ(b->watchers(), 8u);
  b->watch(win(8));
  EXPECT_EQ(b->watchers(), 8u);
  b->watch(win(1));  // still there
  EXPECT_EQ(b->watchers(), 8u);
  b->watch(win(0));  // pushed out by the ninth, so it comes back and pushes out the second
  b->watch(win(1));
  EXPECT_EQ(b->watchers(), 8u);
}

}  // namespace
}  // namespace vexa::editor

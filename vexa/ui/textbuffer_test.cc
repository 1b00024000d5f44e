/*
 * Checks clamping, offset conversion, versions and concurrent use of TextBuffer and its snapshots.
 * Most tests use short texts whose offsets can be counted by hand, with characters that differ in
 * bytes, code points and UTF-16 units. Expected versions are counts of the successful edits made
 * so far, so an edit added to a test shifts the numbers after it.
 */
#include "vexa/ui/textbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/utf8.h"

namespace vexa::ui {
namespace {

using platform::TextRange;

TEST(UITextBuffer, ZeroBufferIsEmptyText) {
  TextBuffer b;
  EXPECT_EQ(b.Len(), 0);
  EXPECT_EQ(b.LineCount(), 1);
  EXPECT_EQ(b.Version(), 0u);
  EXPECT_EQ(b.String(), "");
  EXPECT_EQ(b.Snapshot().LineRange(0), (std::pair<int64_t, int64_t>{0, 0}));
  auto [text, r] = b.TextForRange({3, 9});
  EXPECT_EQ(text, "");
  EXPECT_EQ(r, (TextRange{0, 0}));
}

TEST(UITextBuffer, LinesSlicesAndClamps) {
  TextBuffer b;
  // Seven code points, with line feeds at 2 and 5. The last character takes two bytes but one
  // UTF-16 unit, hence 8 bytes and 7 units below.
  b.Set("ab\ncd\né");
  TextSnapshot s = b.Snapshot();
  EXPECT_EQ(s.LineCount(), 3);
  EXPECT_EQ(s.Version(), 1u);
  EXPECT_EQ(s.LineRange(1), (std::pair<int64_t, int64_t>{3, 5})) << "without its line feed";
  EXPECT_EQ(s.LineRange(5), (std::pair<int64_t, int64_t>{6, 7})) << "the last line";
  EXPECT_EQ(s.LineRange(-1), (std::pair<int64_t, int64_t>{0, 2})) << "the first line";
  EXPECT_EQ(s.Line(1), "cd");
  EXPECT_EQ(s.Line(2), "é");
  // A line feed belongs to the line it ends.
  EXPECT_EQ(s.LineAt(2), 0);
  EXPECT_EQ(s.LineAt(3), 1) << "just after a line feed";
  EXPECT_EQ(s.LineAt(99), 2);
  EXPECT_EQ(b.Slice(5, 2), b.Slice(2, 5));
  EXPECT_EQ(b.Slice(2, 5), "\ncd");
  EXPECT_EQ(b.Slice(-4, 100), "ab\ncd\né");
  EXPECT_EQ(b.ByteLen(), 8);
  EXPECT_EQ(b.UTF16Len(), 7);
}

TEST(UITextBuffer, SurrogatePairsRoundDown) {
  TextBuffer b;
  b.Set("a\U0001F600b");  // units: a 0, the emoji 1 and 2, b 3
  EXPECT_EQ(b.Len(), 3);
  EXPECT_EQ(b.UTF16Len(), 4);
  EXPECT_EQ(b.RuneOffset(2), 1) << "inside the pair";
  EXPECT_EQ(b.RuneOffset(3), 2);
  EXPECT_EQ(b.UTF16Offset(2), 3);
  auto [text, r] = b.TextForRange({2, 4});
  EXPECT_EQ(text, "\U0001F600b");
  EXPECT_EQ(r, (TextRange{1, 4}));

  // The reversed range is read as 2 to 3. Unit 2 rounds down to code point 1 and unit 3 is code
  // point 2, so just the emoji is replaced.
  TextRange done = b.ReplaceUTF16({3, 2}, "x");
  EXPECT_EQ(done, (TextRange{1, 3})) << "the range starts at the character's start";
  EXPECT_EQ(b.String(), "axb");
  EXPECT_EQ(b.Version(), 2u);
}

TEST(UITextBuffer, InvalidBytesReadAsReplacementCharacters) {
  TextBuffer b;
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  b.Set("a\xff\xfe" "b");
  EXPECT_EQ(b.Len(), 4);
  auto [text, r] = b.TextForRange({0, 4});
  EXPECT_EQ(text, "a\uFFFD\uFFFDb");
  EXPECT_EQ(r, (TextRange{0, 4}));
}

TEST(UITextBuffer, CompareRestoreLosesARace) {
  TextBuffer b;
  b.Set("hello");
  TextSnapshot before = b.Snapshot();
  // Built on the rope of before, so publishing it after another edit would lose that edit.
  rope::NodeRef mine = rope::Replace(before.root(), 5, 5, "!");

  b.Replace(0, 1, "j");  // another writer
  auto [now, ok] = b.compareRestore(before, mine);
  EXPECT_FALSE(ok);
  EXPECT_EQ(now.String(), "jello");
  EXPECT_EQ(now.Version(), 2u);
  EXPECT_EQ(b.String(), "jello") << "the buffer is unchanged";

  // Equal text is not enough: the rope must be the very one.
  b.Set("hello");
  TextSnapshot fresh = b.Snapshot();
  // The version matches here, so the refusal comes from the root comparison alone.
  EXPECT_FALSE(b.compareRestore(TextSnapshot(before.root(), fresh.Version()), mine).second);
  auto [won, ok2] = b.compareRestore(fresh, rope::Replace(fresh.root(), 5, 5, "!"));
  EXPECT_TRUE(ok2);
  EXPECT_EQ(won.String(), "hello!");
  EXPECT_EQ(won.Version(), fresh.Version() + 1);
}

TEST(UITextBuffer, RestoreOfAnOlderSnapshotGetsANewVersion) {
  TextBuffer b;
  b.Set("one");
  TextSnapshot old = b.Snapshot();
  b.Replace(0, 3, "two");
  b.Restore(old);
  EXPECT_EQ(b.String(), "one");
  // Set, Replace and Restore each count once.
  EXPECT_EQ(b.Version(), 3u);
  EXPECT_EQ(old.String(), "one") << "snapshots never change";
}

TEST(UITextBuffer, WriteToStreamsTheText) {
  TextBuffer b;
  std::string big(20000, 'x');
  b.Set(big);
  std::string out;
  // The writer appends what it is given, so the check holds however the text is cut into pieces.
  auto [n, err] = b.WriteTo([&](std::string_view s) -> base::Result<int64_t> {
    out.append(s);
    return static_cast<int64_t>(s.size());
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 20000);
  EXPECT_EQ(out, big);
}

// Writers and readers on several threads: every snapshot is consistent in itself.
TEST(UITextBuffer, SnapshotsStayConsistentUnderConcurrentEdits) {
  TextBuffer b;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; t++) {
    readers.emplace_back([&] {
      while (!stop) {
        TextSnapshot s = b.Snapshot();
        std::string text = s.String();
        // Counts taken afresh from the text must match the totals the rope keeps; a difference
        // would mean they came from different states.
        if (static_cast<int64_t>(base::utf8::RuneCount(text)) != s.Len()) bad++;
        if (s.LineCount() != 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'))) bad++;
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 800; i++) {
      // The first pass deletes from an empty buffer, which still raises the version, so all 800
      // edits count. Reading Len() and then replacing takes the lock twice, which works here
      // because there is only one writer.
      if (i % 3 == 0) b.Replace(0, 1, "");
      else b.Replace(b.Len(), b.Len(), i % 5 ? "é" : "\n");
    }
  });
  // The writer is joined before stop is set, so the readers are not told to stop while edits are
  // still running. Both kinds of thread end before b is destroyed.
  writer.join();
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(b.Version(), 800u);
}

}  // namespace
}  // namespace vexa::ui

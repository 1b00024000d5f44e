/*
 * Runs the composer against two recording fakes: fakeView is the host and logs events, discards
 * and caret moves, and fakeClient is an element that holds its own text and logs the calls it
 * gets. Tests without a client compare the ranges worked out locally and the events sent, in
 * order. Tests with one compare the client's call log. Expected ranges passed to the composer are
 * in UTF-16 units, those in events in code points.
 */
#include "vexa/internal/linux/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa::gtkb {
namespace {

// The event fields the composer fills in, compared as a whole, so an unexpected caret or range
// fails a test as well as a wrong text.
struct sent {
  int kind;
  std::string text;
  int caret = 0;
  bool replace = false;
  int from = 0, to = 0;
  bool operator==(const sent&) const = default;
};

// Googletest prints the values of a failed comparison with this operator.
std::ostream& operator<<(std::ostream& o, const sent& s) {
  return o << "{" << s.kind << " \"" << s.text << "\" caret " << s.caret << (s.replace ? " replace " : " ") << s.from
           << ".." << s.to << "}";
}

class fakeView : public composerHost {
 public:
  std::vector<sent> events;
  int discards = 0, moves = 0;
  bool send(platform::SurfaceEvent& ev) override {
    events.push_back({ev.Kind, ev.Text, ev.Caret, ev.Replace, ev.From, ev.To});
    // The composer ignores the result, so either value would do.
    return false;
  }
  void discard() override { discards++; }
  void caretMoved() override { moves++; }
};

platform::TextInputState state(std::string text, int start, int end) {
  platform::TextInputState s;
  s.Active = true;
  s.Text = std::move(text);
  s.Start = start;
  s.End = end;
  // The width is 0 so that the minimum width of firstRect shows in a test.
  s.Caret = {10, 20, 0, 16};
  return s;
}

// A client that records what it was asked.
class fakeClient : public platform::TextInputClient {
 public:
  std::vector<std::string> calls;
  // What MarkedRange and BoundsForRange return; a test flips them to get the other answer.
  bool marked = false, bounds = true;
  std::string text = "0123456789";
  bool BoundsForRange(platform::TextRange r, platform::RectF& b, platform::TextRange& covered) override {
    calls.push_back("bounds " + std::to_string(r.Start) + " " + std::to_string(r.End));
    // Filled in even when the answer is false, so a test can tell the zero rectangle of a refusal
    // from this one.
    b = {5, 6, 0, 12};
    covered = r;
    return bounds;
  }
  bool IndexForPoint(double, double, int&) override { return false; }
  bool MarkedRange(platform::TextRange& r) override {
    // Written even when nothing is marked: the composer must go by the return value, not by the
    // range.
    r = {2, 4};
    return marked;
  }
  void ReplaceText(const platform::TextRange* r, const std::string& t) override {
    calls.push_back("replace " + (r ? std::to_string(r->Start) + " " + std::to_string(r->End) : std::string("none")) + " " + t);
  }
  platform::TextSelection Selection() override { return {{3, 5}, false}; }
  void SetMarkedText(const platform::TextRange* r, const std::string& t, platform::TextRange sel) override {
    calls.push_back("mark " + (r ? std::to_string(r->Start) + " " + std::to_string(r->End) : std::string("none")) + " " + t +
                    " " + std::to_string(sel.Start) + " " + std::to_string(sel.End));
  }
  std::string TextForRange(platform::TextRange r, platform::TextRange& covered) override {
    calls.push_back("text " + std::to_string(r.Start) + " " + std::to_string(r.End));
    // Cut to the ten characters of the text, so a request for 8 to 13 reports 8 to 10.
    covered = {std::max(0, r.Start), std::min(10, r.End)};
    return text.substr(static_cast<size_t>(covered.Start), static_cast<size_t>(covered.End - covered.Start));
  }
  void UnmarkText() override { calls.push_back("unmark"); }
};

TEST(Compose, RunesBeforeCountsAPairCutInTheMiddle) {
  // The letter a is unit 0, the emoji units 1 and 2, b unit 3. A count of 2 ends inside the pair
  // and gives 2 code points, just as 3 does.
  const std::string t = "a\U0001F600b";
  struct Case {
    int64_t units;
    int runes;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {100, 3}};
  for (const auto& c : cases) EXPECT_EQ(runesBefore(t, c.units), c.runes) << c.units;
}

TEST(Compose, MarkedTextBetweenTwoLetters) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("ab", 1, 1));
  EXPECT_FALSE(c.hasMarkedText());
  EXPECT_EQ(c.markedRange(), kNoRange);
  EXPECT_EQ(c.selectedRange(), (imRange{1, 0}));
  c.setMarkedText("日", {1, 0}, kNoRange);
  EXPECT_EQ(v.events, (std::vector<sent>{{12, "日", 1}}));
  EXPECT_TRUE(c.hasMarkedText());
  EXPECT_EQ(c.markedRange(), (imRange{1, 1}));
  EXPECT_EQ(c.selectedRange(), (imRange{2, 0}));  // 1 + the input method's location
  imRange actual;
  // Ten units are asked of a text that has three, and actual reports the three covered.
  EXPECT_EQ(c.substring({0, 10}, &actual), "a日b");
  EXPECT_EQ(actual, (imRange{0, 3}));
}

TEST(Compose, RangesInsideASurrogatePair) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("\U0001F600b", 0, 0));
  // Unit 2 is where b starts and unit 1 lies inside the emoji; both come out as position 1, after
  // the emoji.
  EXPECT_EQ(c.textRange({2, 0}), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(c.textRange({1, 0}), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(c.textRange({0, 3}), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(c.textRange({kNotFound - 1, 5}), (std::pair<int, int>{2, 2}));  // far past the end
  imRange actual;
  EXPECT_EQ(c.substring({1, 2}, &actual), "\xEF\xBF\xBD" "b");  // half a pair is not a character
  EXPECT_EQ(actual, (imRange{1, 2}));
}

TEST(Compose, RangesOfTheComposedTextMapBackToTheText) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("abcd", 1, 3));  // "bc" selected, composed over
  // Three marked characters stand for two selected ones, so a position after them drops by one:
  // the d at unit 4 is code point 3 of the text.
  c.setMarkedText("xyz", {3, 0}, kNoRange);
  // composed: a x y z d
  struct Case {
    imRange r;
    std::pair<int, int> want;
  } cases[] = {
      {{0, 5}, {0, 4}},  // everything
      {{2, 1}, {1, 3}},  // inside the marked part: the selection it stands for
      {{4, 1}, {3, 4}},  // the d after it
      {{0, 1}, {0, 1}},  // before it
      {{1, 3}, {1, 3}},
  };
  for (const auto& k : cases) EXPECT_EQ(c.textRange(k.r), k.want) << k.r.loc << "+" << k.r.len;
}

TEST(Compose, CommitEndsTheCompositionFirst) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("ab", 1, 1));
  c.setMarkedText("k", {1, 0}, kNoRange);
  c.insertText("か", {0, 1});  // replacing the a, measured with the marked text in place
  // The range 0 to 1 lies before the marked text, so it maps to itself.
  EXPECT_EQ(v.events, (std::vector<sent>{{12, "k", 1}, {12, ""}, {11, "か", 0, true, 0, 1}}));
  EXPECT_FALSE(c.hasMarkedText());
}

TEST(Compose, EmptyInsertWhileComposingOnlyEndsIt) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("", 0, 0));
  c.setMarkedText("n", {1, 0}, kNoRange);
  // Leaves out the marking event, so only what the empty insert sends is compared.
  v.events.clear();
  c.insertText("", kNoRange);
  EXPECT_EQ(v.events, (std::vector<sent>{{12, ""}}));
  c.insertText("", kNoRange);  // nothing to end, nothing to insert
  c.unmarkText();
  EXPECT_EQ(v.events.size(), 1u);
}

TEST(Compose, ReplacementOfMarkedTextCountsAgainstTheOldComposition) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("ab", 1, 1));
  c.setMarkedText("ka", {2, 0}, kNoRange);
  c.setMarkedText("か", {1, 0}, {1, 2});  // replaces the marked "ka"
  ASSERT_EQ(v.events.size(), 2u);
  // In "akab" the marked part is units 1 to 3 and stands for an empty selection at 1: the start
  // stays 1 and the end becomes 3 - 3 + 1 + 0 = 1.
  EXPECT_EQ(v.events[1], (sent{12, "か", 1, true, 1, 1}));
}

TEST(Compose, StateChangesThatDropTheComposition) {
  struct Case {
    const char* name;
    std::function<void(platform::TextInputState&)> change;
    bool drops;
  } cases[] = {
      {"same element", [](platform::TextInputState&) {}, false},
      {"no input method", [](platform::TextInputState& s) { s.NoInputMethod = true; }, true},
      {"inactive", [](platform::TextInputState& s) { s.Active = false; }, true},
      {"another client", [](platform::TextInputState& s) { s.Client = std::make_shared<fakeClient>(); }, true},
  };
  for (const auto& k : cases) {
    fakeView v;
    composer c(v);
    auto s = state("ab", 1, 1);
    c.setTextInput(s);
    c.setMarkedText("x", {1, 0}, kNoRange);
    // The same state is changed and handed in again while text is marked, so a discard can come
    // only from the change.
    k.change(s);
    c.setTextInput(s);
    EXPECT_EQ(v.discards, k.drops ? 1 : 0) << k.name;
    // With a client, hasMarkedText asks the client and says nothing of the local composition.
    if (!s.Client) {
      EXPECT_EQ(c.hasMarkedText(), !k.drops && s.Active) << k.name;
    }
  }
}

TEST(Compose, TheCaretMovingTellsTheInputMethod) {
  fakeView v;
  composer c(v);
  auto s = state("ab", 1, 1);
  c.setTextInput(s);
  EXPECT_EQ(v.moves, 1);  // became active
  c.setTextInput(s);
  // An identical state is not reported as a move.
  EXPECT_EQ(v.moves, 1);
  s.Caret.X = 30;
  c.setTextInput(s);
  EXPECT_EQ(v.moves, 2);
  // Both the activity and the caret change here, but an inactive state reports no move.
  s.Active = false;
  s.Caret.X = 40;
  c.setTextInput(s);
  EXPECT_EQ(v.moves, 2);
}

TEST(Compose, CaretRectangleIsAtLeastOneWide) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("ab", 1, 1));
  auto r = c.caretRect();
  EXPECT_EQ(r.X, 10);
  EXPECT_EQ(r.W, 1);
  EXPECT_EQ(r.H, 16);
}

TEST(Compose, InactiveHasNoSelection) {
  fakeView v;
  composer c(v);
  auto s = state("ab", 1, 1);
  s.Active = false;
  c.setTextInput(s);
  EXPECT_EQ(c.selectedRange(), kNoRange);
}

TEST(Compose, DeletingAroundTheCaretWithoutAClient) {
  fakeView v;
  composer c(v);
  c.setTextInput(state("h\U0001F600llo", 2, 2));
  auto s = c.surrounding();
  EXPECT_EQ(s.caret, 5);  // bytes of "h" and the emoji
  c.deleteSurrounding(-1, 1);
  // The emoji is units 1 and 2 of the text but one code point, so the event says 1 to 2.
  EXPECT_EQ(v.events, (std::vector<sent>{{11, "", 0, true, 1, 2}}));
}

TEST(Compose, WithAClientEverythingGoesToIt) {
  fakeView v;
  composer c(v);
  auto client = std::make_shared<fakeClient>();
  // The text differs from the client's, so an answer taken from the state would show.
  auto s = state("ignored", 0, 0);
  s.Client = client;
  c.setTextInput(s);
  EXPECT_FALSE(c.hasMarkedText());
  EXPECT_EQ(c.markedRange(), kNoRange);
  client->marked = true;
  // The client's 2 to 4 is start and end; here it is location and length.
  EXPECT_EQ(c.markedRange(), (imRange{2, 2}));
  EXPECT_EQ(c.selectedRange(), (imRange{3, 2}));
  c.setMarkedText("x", {1, 0}, {kNotFound - 1, 1});  // ends limited
  c.insertText("y", kNoRange);
  c.unmarkText();
  imRange actual;
  EXPECT_EQ(c.substring({8, 5}, &actual), "89");
  EXPECT_EQ(actual, (imRange{8, 2}));
  EXPECT_EQ(c.firstRect(kNoRange, nullptr).W, 0);  // not found: the zero rectangle
  auto r = c.firstRect({3, 2}, nullptr);
  EXPECT_EQ(r.X, 5);
  EXPECT_EQ(r.W, 1);
  client->bounds = false;
  EXPECT_EQ(c.firstRect({3, 2}, nullptr).H, 0);
  // The call with kNoRange left no entry because it returns before asking the client, while the
  // refused bounds call did leave one.
  EXPECT_EQ(client->calls, (std::vector<std::string>{"mark 2147483647 2147483647 x 1 1", "replace none y", "unmark",
                                                     "text 8 13", "bounds 3 5", "bounds 3 5"}));
  EXPECT_TRUE(v.events.empty());
  // Another element's client while the old one composes.
  c.setTextInput(state("", 0, 0));
  // Going from a client to none counts as a change of client, so the composition is dropped.
  EXPECT_EQ(v.discards, 1);
}

TEST(Compose, DeletingAroundTheCaretWithAClient) {
  fakeView v;
  composer c(v);
  auto client = std::make_shared<fakeClient>();
  auto s = state("", 0, 0);
  s.Client = client;
  c.setTextInput(s);
  auto sur = c.surrounding();
  EXPECT_EQ(sur.text, "0123456789");
  EXPECT_EQ(sur.caret, 3);
  // surrounding has just logged a text request of its own; deleteSurrounding makes another.
  client->calls.clear();
  c.deleteSurrounding(-2, 2);
  // The window is 256 units each way from the caret at 3, cut at 0, hence 0 to 259. Two characters
  // before the caret are 1 to 3, and the empty text leaves the trailing space.
  EXPECT_EQ(client->calls, (std::vector<std::string>{"text 0 259", "replace 1 3 "}));
}

}  // namespace
}  // namespace vexa::gtkb

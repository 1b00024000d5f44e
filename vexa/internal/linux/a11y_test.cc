// The accessibility mirror against a recording sink: what each tree makes, moves, tells and
// destroys, and the role, state, value, action and attribute mapping.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testutil/locale.h"
#include "vexa/internal/linux/a11ymodel.h"

namespace vexa::gtkb {
namespace {

using platform::AccessNode;
using platform::AccessTree;

// Plays both partners of the mirror. As the sink it writes each call as one line of text, so a
// test can compare a whole update, order included, with a list of strings. As the host it keeps
// the events sent to it and gives the answers the test has set. In the lines, element 0 is the
// surface itself.
struct recorder : accessSink, accessHost {
  std::vector<std::string> log;
  std::vector<platform::SurfaceEvent> sent;
  bool isClosed = false;
  std::vector<platform::WebView*> mine;
  accessMirror* mirror = nullptr;
  // actedInNotes starts out true, so a test that finds it false knows both that a note arrived and
  // that the action was refused.
  bool actDuringNotes = false, actedInNotes = true;

  void created(uint64_t id) override { log.push_back("create " + std::to_string(id)); }
  void parented(uint64_t id, uint64_t p) override {
    log.push_back("parent " + std::to_string(id) + " " + std::to_string(p));
  }
  void claimed(platform::WebView*, uint64_t id) override { log.push_back("claim " + std::to_string(id)); }
  void notify(const accessNote& n) override {
    // This calls back into the mirror from inside the update that is sending the note.
    if (actDuringNotes) actedInNotes = mirror->act(n.id, acc::doPress);
    std::string id = std::to_string(n.id);
    switch (n.kind) {
      case accessNote::childAdded:
      case accessNote::childRemoved:
        // For example, "add 1 5@3" puts element 5 under element 1 at index 3; a web view is
        // written as "web" in place of the child's ID.
        log.push_back(std::string(n.kind == accessNote::childAdded ? "add " : "remove ") + id + " " +
                      (n.web ? "web" : std::to_string(n.child)) + "@" + std::to_string(n.index));
        break;
      case accessNote::name: log.push_back("name " + id); break;
      case accessNote::description: log.push_back("description " + id); break;
      case accessNote::value: log.push_back("value " + id); break;
      case accessNote::state:
        log.push_back("state " + id + " " + atk_state_type_get_name(n.stateType) + (n.on ? " on" : " off"));
        break;
      case accessNote::textRemoved: log.push_back("text- " + id + " " + std::to_string(n.index) + " " + n.text); break;
      case accessNote::textInserted: log.push_back("text+ " + id + " " + std::to_string(n.index) + " " + n.text); break;
      case accessNote::caretMoved: log.push_back("caret " + id + " " + std::to_string(n.index)); break;
      case accessNote::textSelection: log.push_back("textsel " + id); break;
      case accessNote::selection: log.push_back("selection " + id); break;
      case accessNote::focus: log.push_back("focus " + id + (n.on ? " on" : " off")); break;
      case accessNote::announce: log.push_back("announce " + n.text); break;
      case accessNote::defunct: log.push_back("defunct " + id); break;
    }
  }
  bool closed() override { return isClosed; }
  bool send(platform::SurfaceEvent& ev) override {
    sent.push_back(ev);
    return true;
  }
  bool ownsWebView(platform::WebView* w) override { return std::find(mine.begin(), mine.end(), w) != mine.end(); }
  // Empties the log as it hands it over, so the next comparison covers only what happened since.
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

// parent is an index into the tree's node list, not an ID; -1 makes a top-level node.
AccessNode node(uint64_t id, int parent, platform::AccessRole role, std::string label = {}) {
  AccessNode n;
  n.ID = id;
  n.Parent = parent;
  n.Role = role;
  n.Label = std::move(label);
  return n;
}

struct mirrored : ::testing::Test {
  recorder r;
  // Declared after r, which it takes both as sink and as host, so r is built first and destroyed
  // last.
  accessMirror m{r, r};
  void SetUp() override {
    r.mirror = &m;
    // Without this request the mirror ignores the trees it is given. It also leaves one event in
    // r.sent, which tests that count events must allow for.
    m.accessRequested();
  }
  // A dialog holding a checkbox, a button and a slider.
  AccessTree sample() {
    AccessTree t;
    // The IDs run from 1 to 4. Parent index 0 is the first node, so 2, 3 and 4 are children of 1.
    t.Nodes = {node(1, -1, 13, "Settings"), node(2, 0, acc::checkbox, "Wrap"), node(3, 0, 2, "OK"),
               node(4, 0, acc::slider, "Volume")};
    t.Nodes[3].Min = 0;
    t.Nodes[3].Max = 10;
    t.Nodes[3].Now = 3;
    return t;
  }
};

TEST_F(mirrored, TheFirstTreeMakesEveryElementAndTellsOnlyTheSurface) {
  // SetUp has already made the request, so the one here must add no second event.
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].Kind, 20);
  m.accessRequested();
  EXPECT_EQ(r.sent.size(), 1u) << "the toolkit is asked once";

  m.update(sample());
  // Elements are created first and given parents afterwards. The children get no "add" line of
  // their own: the surface hears of 1, and the rest comes with it.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"create 1", "create 2", "create 3", "create 4", "parent 1 0",
                                                 "parent 2 1", "parent 3 1", "parent 4 1", "add 0 1@0"}));
  ASSERT_NE(m.find(1), nullptr);
  EXPECT_EQ(m.find(1)->children, (std::vector<uint64_t>{2, 3, 4}));
  EXPECT_EQ(m.topLevel(), (std::vector<uint64_t>{1}));

  m.update(sample());
  EXPECT_TRUE(r.take().empty()) << "the same tree tells nothing";
}

TEST_F(mirrored, AnEmptyTreeDestroysEveryElementWithOneRemovalFromTheSurface) {
  m.update(sample());
  r.take();
  m.update({});
  // One removal covers the subtree, but each element is still told to be defunct, as each has an
  // object of its own.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"remove 0 1@0", "defunct 1", "defunct 2", "defunct 3", "defunct 4"}));
  EXPECT_EQ(m.size(), 0u);
  EXPECT_TRUE(m.topLevel().empty());
}

TEST_F(mirrored, OnlyTheCheckedStateOfACheckboxChangedGivesOneNote) {
  m.update(sample());
  r.take();
  auto t = sample();
  t.Nodes[1].States |= acc::checked;
  m.update(t);
  EXPECT_EQ(r.take(), (std::vector<std::string>{"state 2 checked on"}));

  // A new element is told to its parent only, whatever it holds.
  t.Nodes.push_back(node(5, 0, acc::checkbox, "New"));
  t.Nodes.back().States = acc::checked | acc::focusable;
  m.update(t);
  EXPECT_EQ(r.take(), (std::vector<std::string>{"create 5", "parent 5 1", "add 1 5@3"}));
}

TEST_F(mirrored, ChangesTellNamesValuesStatesAndTextInNodeOrder) {
  auto t = sample();
  AccessNode f = node(5, 0, acc::textField, "Name");
  f.Value = "hello world";
  f.Actions = acc::setValue;
  t.Nodes.push_back(f);
  m.update(t);
  r.take();
  t.Nodes[0].Label = "Preferences";
  t.Nodes[2].Description = "saves";
  t.Nodes[3].Now = 4;
  t.Nodes[3].States |= acc::disabled;
  t.Nodes[4].Value = "hello brave world";
  t.Nodes[4].SelStart = t.Nodes[4].SelEnd = 11;
  m.update(t);
  // Notes follow the order of the nodes. Disabling is told as two states going off, enabled and
  // sensitive. Text is told as the difference alone: both values begin with the six characters
  // "hello " and end in "world", so only "brave " is inserted, at 6.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"name 1", "description 3", "value 4", "state 4 enabled off",
                                                 "state 4 sensitive off", "text+ 5 6 brave ", "caret 5 11"}));
  t.Nodes[4].Value = "hello world";
  t.Nodes[4].SelStart = 2;
  t.Nodes[4].SelEnd = 5;
  m.update(t);
  // The caret is told at SelEnd, here 5, and the range from 2 to 5 adds a selection note. In the
  // step before, both ends were 11, which is a caret without a selection.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"text- 5 6 brave ", "caret 5 5", "textsel 5"}));
}

TEST_F(mirrored, ElementsMoveBetweenParentsAndKeepTheirObjects) {
  m.update(sample());
  r.take();
  AccessTree t;
  // The third node has parent index 1, which is element 6, so 3 moves from 1 to 6, while 4 is no
  // longer in the tree.
  t.Nodes = {node(1, -1, 13, "Settings"), node(6, 0, 0), node(3, 1, 2, "OK"), node(2, 0, acc::checkbox, "Wrap")};
  m.update(t);
  // Removals run from the back so that the remaining indexes still hold: of the children 2, 3 and
  // 4, first 4 goes at 2, then 3 at 1. After that 6 goes in at 0. Element 3 gets no "add" line
  // because its new parent is itself new and is told with its contents.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"create 6", "parent 6 1", "parent 3 6", "remove 1 4@2", "remove 1 3@1",
                                                 "add 1 6@0", "defunct 4"}));
  EXPECT_EQ(m.find(1)->children, (std::vector<uint64_t>{6, 2}));
  EXPECT_EQ(m.find(3)->parent, 6u);

  // The same children in another order are taken out and put back.
  t.Nodes = {node(1, -1, 13, "Settings"), node(2, 0, acc::checkbox, "Wrap"), node(6, 0, 0), node(3, 2, 2, "OK")};
  m.update(t);
  EXPECT_EQ(r.take(), (std::vector<std::string>{"remove 1 2@1", "remove 1 6@0", "add 1 2@0", "add 1 6@1"}));
}

TEST_F(mirrored, ParentsOutOfRangeOrAfterTheirChildMakeTopLevelNodesAndRepeatedIDsAreSkipped) {
  AccessTree t;
  // In turn: a parent past the end, a parent that comes later, a negative index other than -1, a
  // repeated ID, and a parent index that points at that repeated node. Accepting only earlier
  // nodes as parents also rules out cycles.
  t.Nodes = {node(1, 7, 0), node(2, 2, 0), node(3, -5, 0), node(1, -1, 2), node(4, 3, 0)};
  m.update(t);
  EXPECT_EQ(m.topLevel(), (std::vector<uint64_t>{1, 2, 3, 4})) << "4's parent index points at a repeated ID";
  EXPECT_EQ(m.find(1)->node.Role, 0) << "the first node of an ID counts";
}

TEST_F(mirrored, ASliderBelowItsMinimumHasNoValue) {
  AccessNode s = node(1, -1, acc::slider);
  s.Min = 5;
  s.Max = 10;
  s.Now = 4;
  // 4 lies below the minimum of 5, so the slider has no value and does not offer the value
  // interface; 5 itself is in range.
  EXPECT_FALSE(rangedValue(s));
  EXPECT_EQ(interfacesOf(s) & ifaceValue, 0u);
  s.Now = 5;
  EXPECT_EQ(rangedValue(s), 5.0);
  EXPECT_NE(interfacesOf(s) & ifaceValue, 0u);
  EXPECT_FALSE(rangedValue(node(2, -1, 2))) << "not a ranged role";

  // Its object changes when the value comes or goes: the old one is defunct, the new one told.
  AccessTree t;
  t.Nodes = {node(9, -1, 0), s};
  t.Nodes[1].Parent = 0;
  m.update(t);
  r.take();
  t.Nodes[1].Now = 1;
  m.update(t);
  // Old and new object share the ID 1, so here "defunct" comes before "create". For an element
  // that leaves the tree it comes at the end of the update.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"remove 9 1@0", "defunct 1", "create 1", "parent 1 9", "add 9 1@0"}));
}

TEST_F(mirrored, ASelectionPastTheEndSitsAtTheEndInCodePoints) {
  AccessTree t;
  AccessNode f = node(1, -1, acc::textField);
  // Three code points in six bytes, as the emoji alone takes four in UTF-8. Counting bytes would
  // let the positions below land elsewhere.
  f.Value = "a\U0001F600b";
  f.SelStart = 9;
  f.SelEnd = 12;
  t.Nodes = {f};
  m.update(t);
  r.take();
  t.Nodes[0].SelStart = 1;
  t.Nodes[0].SelEnd = 2;
  m.update(t);
  // The first tree's 9 and 12 were both held to 3, a caret without a selection. Going to 1 and 2
  // moves the caret from 3 to 2 and opens a selection, hence two notes.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"caret 1 2", "textsel 1"})) << "the end was 3, the count of code points";
}

TEST_F(mirrored, OneWebViewOnTwoNodesHangsUnderTheFirst) {
  int a = 0, b = 0;
  // The addresses of two ints serve as web views: the recorder only compares the pointers, and the
  // test never reads through them.
  auto* w = reinterpret_cast<platform::WebView*>(&a);
  auto* other = reinterpret_cast<platform::WebView*>(&b);
  r.mine = {w};
  AccessTree t;
  t.Nodes = {node(1, -1, 0), node(2, 0, 0), node(3, 0, 0), node(4, 0, 0)};
  t.Nodes[1].WebView = w;
  t.Nodes[2].WebView = w;
  t.Nodes[3].WebView = other;  // not this window's
  m.update(t);
  auto log = r.take();
  // Node 3 names the same web view but comes later, so the claim goes to 2 alone.
  EXPECT_EQ(std::count(log.begin(), log.end(), "claim 2"), 1);
  EXPECT_EQ(m.find(2)->webView, w);
  EXPECT_EQ(m.find(3)->webView, nullptr);
  EXPECT_EQ(m.find(4)->webView, nullptr);

  // It moves to the other node, then goes.
  t.Nodes[1].WebView = nullptr;
  m.update(t);
  // The new owner is claimed before the notes go out; then the old parent loses the child and the
  // new one gains it.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"claim 3", "remove 2 web@0", "add 3 web@0"}));
  t.Nodes[2].WebView = nullptr;
  m.update(t);
  // Claiming for 0 means that no element holds the web view now.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"claim 0", "remove 3 web@0"}));
}

TEST_F(mirrored, FocusAnnouncementsAndTheirOrder) {
  auto t = sample();
  t.Focus = 3;
  t.Announcements = {"saved", "twice"};
  m.update(t);
  auto log = r.take();
  // Only the last three lines matter here; those before them come from creating the elements.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"focus 3 on", "announce saved", "announce twice"}));
  t.Announcements.clear();
  m.update(t);
  EXPECT_TRUE(r.take().empty()) << "announcements are spoken once";

  t.Focus = 99;  // no element
  m.update(t);
  // Focus leaves 3, and with no element 99 there is no "on" line to follow, yet focus() keeps the
  // ID that the tree gave.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"focus 3 off"}));
  EXPECT_EQ(m.focus(), 99u);
}

TEST_F(mirrored, OneUpdateTellsChildrenThenNodesThenSelectionsFocusAnnouncementsAndTheDestroyed) {
  AccessTree t;
  t.Nodes = {node(1, -1, acc::list, "List"), node(2, 0, acc::listItem, "a"), node(3, 0, acc::listItem, "b"),
             node(4, -1, 2, "Gone")};
  t.Nodes[1].States = t.Nodes[2].States = acc::selectable;
  m.update(t);
  r.take();
  t.Nodes.pop_back();
  t.Nodes.push_back(node(5, 0, acc::listItem, "c"));
  t.Nodes[1].Label = "A";
  t.Nodes[2].States |= acc::checked;
  t.Focus = 3;
  t.Announcements = {"picked b"};
  m.update(t);
  // One update with something of each kind fixes the order: creation, removals and additions,
  // notes of the nodes, the list's selection, focus, announcements, and last the elements that are
  // gone. Element 3 is a selectable list item, so its checked flag is told as the selected state,
  // and that also changes the selection of its list, 1.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"create 5", "parent 5 1", "remove 0 4@1", "add 1 5@2", "name 2",
                                                 "state 3 selected on", "selection 1", "focus 3 on", "announce picked b",
                                                 "defunct 4"}));
  // The tree gave no position, so the row is counted: 2 and 3 come before it.
  EXPECT_EQ(m.find(5)->posInSet, 3);
}

TEST_F(mirrored, RowsCountAndNumberThemselvesUnlessTheListGivesASize) {
  AccessTree t;
  t.Nodes = {node(1, -1, acc::list), node(2, 0, acc::listItem), node(3, 0, acc::listItem), node(4, 0, 0),
             node(5, 0, acc::listItem)};
  t.Nodes[3].Parent = 0;
  t.Nodes[2].States = acc::selectable | acc::checked;
  m.update(t);
  EXPECT_EQ(m.find(2)->posInSet, 1);
  // Element 4 sits between the rows but is not a list item, so it takes no number. The rows are 2,
  // 3 and 5, which makes 5 the third of three.
  EXPECT_EQ(m.find(5)->posInSet, 3);
  EXPECT_EQ(m.find(5)->setSize, 3);
  EXPECT_EQ(m.find(1)->chosen, (std::vector<uint64_t>{3}));
  EXPECT_EQ(objectAttributes(*m.find(3)), (attrList{{"posinset", "2"}, {"setsize", "3"}}));
  r.take();

  // A virtual list of 50 rows shows a few; rows without a position are not counted.
  t.Nodes[0].SetSize = 50;
  t.Nodes[1].PosInSet = 20;
  t.Nodes[2].PosInSet = 21;
  t.Nodes[2].States = acc::selectable;
  t.Nodes[1].States = acc::selectable | acc::checked;
  m.update(t);
  EXPECT_EQ(m.find(2)->setSize, 50);
  EXPECT_EQ(m.find(3)->posInSet, 21);
  EXPECT_EQ(m.find(5)->posInSet, 0);
  // Once the list gives a size, rows are no longer counted, so a row without a position gets
  // neither a position nor a set size.
  EXPECT_EQ(m.find(5)->setSize, 0);
  EXPECT_EQ(m.find(1)->chosen, (std::vector<uint64_t>{2}));
  auto log = r.take();
  // Two rows changed their selected state, 2 on and 3 off, but the list is told once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "selection 1"), 1);
}

TEST_F(mirrored, ActionsAreDroppedDuringAnUpdateAndForGoneElementsAndClosedWindows) {
  m.update(sample());
  // Drops the request that SetUp caused, so the indexes below count actions only.
  r.sent.clear();
  EXPECT_TRUE(m.act(3, acc::doPress));
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.sent[0].Kind, 21);
  EXPECT_EQ(r.sent[0].ID, 3u);
  EXPECT_TRUE(m.act(2, acc::doSetSelection, "", 1, 4));
  EXPECT_EQ(r.sent[1].From, 1);
  EXPECT_EQ(r.sent[1].To, 4);

  auto t = sample();
  t.Nodes[0].Label = "changed";
  r.actDuringNotes = true;
  m.update(t);
  // The changed label sent a note, and the action tried from inside it was refused because the
  // update was still running.
  EXPECT_FALSE(r.actedInNotes);
  r.actDuringNotes = false;
  EXPECT_FALSE(m.act(77, acc::doPress));
  r.isClosed = true;
  EXPECT_FALSE(m.act(3, acc::doPress));
  // Still the two actions from the start: none of the refused ones reached the host.
  EXPECT_EQ(r.sent.size(), 2u);
  m.update({});
  EXPECT_EQ(m.size(), 4u) << "a closed window's tree is left alone";
  r.isClosed = false;
  m.clear();
  EXPECT_EQ(r.take().back(), "defunct 4");
  EXPECT_EQ(m.size(), 0u);
}

// Does without the fixture, whose SetUp would already have made the request.
TEST(AccessMirror, NothingIsMirroredBeforeAssistiveTechnologyAsks) {
  recorder r;
  accessMirror m(r, r);
  AccessTree t;
  t.Nodes = {node(1, -1, 2)};
  m.update(t);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_TRUE(r.log.empty());
  r.isClosed = true;
  m.accessRequested();
  EXPECT_TRUE(r.sent.empty()) << "a closed window asks nothing";
}

TEST_F(mirrored, HitTestsFindTheLastNodeHoldingThePoint) {
  auto t = sample();
  // Bounds are x, y, width and height: element 3 covers 10 up to, but not including, 30 both ways,
  // and element 4 ends at 15.
  t.Nodes[0].Bounds = {0, 0, 100, 100};
  t.Nodes[2].Bounds = {10, 10, 20, 20};
  t.Nodes[3].Bounds = {10, 10, 5, 5};
  m.update(t);
  // Elements 1, 3 and 4 all hold this point, and the last in the list wins. At 20 the slider is
  // already left behind, so the button is found.
  EXPECT_EQ(m.hitTest(12, 12), 4u);
  EXPECT_EQ(m.hitTest(20, 20), 3u);
  EXPECT_EQ(m.hitTest(30, 30), 1u) << "right and bottom edges are outside";
  EXPECT_EQ(m.hitTest(100, 5), 0u);
  // The third argument limits the search to what lies below that element. The element itself does
  // not count, so the answer is 0 although the button holds the point.
  EXPECT_EQ(m.hitTest(12, 12, 3), 0u) << "the slider is not inside the button";
  EXPECT_EQ(m.hitTest(12, 12, 1), 4u);
}

TEST(AccessMapping, RolesStatesAndActions) {
  struct roleCase {
    platform::AccessRole role;
    platform::AccessStates states;
    AtkRole want;
  };
  // The three rows for role 9 differ only in their states, and password wins over multiLine. Role
  // 200 gets the same panel as role 0.
  for (auto c : std::vector<roleCase>{{0, 0, ATK_ROLE_PANEL},
                                      {1, 0, ATK_ROLE_STATIC},
                                      {6, 0, ATK_ROLE_TOGGLE_BUTTON},
                                      {31, 0, ATK_ROLE_TOGGLE_BUTTON},
                                      {9, 0, ATK_ROLE_ENTRY},
                                      {9, acc::password | acc::multiLine, ATK_ROLE_PASSWORD_TEXT},
                                      {9, acc::multiLine, ATK_ROLE_TEXT},
                                      {11, 0, ATK_ROLE_LIST_BOX},
                                      {27, 0, ATK_ROLE_LIST_ITEM},
                                      {17, 0, ATK_ROLE_PAGE_TAB_LIST},
                                      {18, 0, ATK_ROLE_PAGE_TAB},
                                      {43, 0, ATK_ROLE_HEADING},
                                      {20, 0, ATK_ROLE_STATUSBAR},
                                      {37, 0, ATK_ROLE_ALERT},
                                      {41, 0, ATK_ROLE_CHECK_MENU_ITEM},
                                      {42, 0, ATK_ROLE_RADIO_MENU_ITEM},
                                      {200, 0, ATK_ROLE_PANEL}}) {
    AccessNode n = node(1, -1, c.role);
    n.States = c.states;
    EXPECT_EQ(atkRoleOf(n), c.want) << int(c.role);
  }

  // A menu item's mark is its state: none unchecked, checked, or indeterminate.
  AccessNode item = node(1, -1, acc::menuItemCheckbox);
  EXPECT_FALSE(atkStatesOf(item, false) & stateBit(ATK_STATE_CHECKED));
  item.States = acc::checked;
  EXPECT_TRUE(atkStatesOf(item, false) & stateBit(ATK_STATE_CHECKED));
  item.States = acc::mixed;
  EXPECT_TRUE(atkStatesOf(item, false) & stateBit(ATK_STATE_INDETERMINATE));

  AccessNode row = node(1, -1, acc::listItem);
  row.States = acc::checked | acc::selectable | acc::clipped;
  // The second argument tells whether the element has the focus, which is not part of the node's
  // own states.
  atkStates s = atkStatesOf(row, true);
  EXPECT_TRUE(s & stateBit(ATK_STATE_SELECTED));
  // On a selectable row, checked means selected, so it must not be told as a tick as well.
  EXPECT_FALSE(s & stateBit(ATK_STATE_CHECKED));
  EXPECT_FALSE(s & stateBit(ATK_STATE_SHOWING)) << "clipped out of its viewport";
  EXPECT_TRUE(s & stateBit(ATK_STATE_FOCUSED));

  // A cell of a cell-selecting table is selected the same way; a plain cell never is.
  AccessNode cell = node(1, -1, acc::cell);
  cell.States = acc::checked | acc::selectable;
  EXPECT_TRUE(atkStatesOf(cell, false) & stateBit(ATK_STATE_SELECTED));
  EXPECT_TRUE(atkStatesOf(cell, false) & stateBit(ATK_STATE_SELECTABLE));
  cell.States = acc::selectable;
  EXPECT_FALSE(atkStatesOf(cell, false) & stateBit(ATK_STATE_SELECTED));

  AccessNode field = node(1, -1, acc::textField);
  field.States = acc::multiLine | acc::invalid | acc::disabled;
  field.Actions = acc::setValue;
  s = atkStatesOf(field, false);
  EXPECT_TRUE(s & stateBit(ATK_STATE_MULTI_LINE));
  EXPECT_TRUE(s & stateBit(ATK_STATE_INVALID_ENTRY));
  // The setValue action makes the field editable. Being disabled does not take that away; it
  // clears only the sensitive state checked below.
  EXPECT_TRUE(s & stateBit(ATK_STATE_EDITABLE));
  EXPECT_FALSE(s & stateBit(ATK_STATE_SENSITIVE));
  AccessNode slider = node(1, -1, acc::slider);
  slider.States = acc::vertical;
  EXPECT_TRUE(atkStatesOf(slider, false) & stateBit(ATK_STATE_VERTICAL));

  AccessNode tree = node(1, -1, acc::treeItem);
  tree.Actions = acc::press | acc::decrement | acc::scrollIntoView | acc::expandCollapse | acc::focus;
  auto names = [&] {
    std::string out;
    for (auto a : legacyActions(tree)) out += std::string(a.name) + "=" + std::to_string(a.kind) + " ";
    return out;
  };
  // The focus action is in the set but gets no entry. expandCollapse gets one entry whose name and
  // kind follow the state: expand, 6, while closed and collapse, 7, once expanded.
  EXPECT_EQ(names(), "click=0 decrement=3 scroll-to=5 expand=6 ");
  tree.States = acc::expanded;
  EXPECT_EQ(names(), "click=0 decrement=3 scroll-to=5 collapse=7 ");
  EXPECT_TRUE(atkStatesOf(tree, false) & stateBit(ATK_STATE_EXPANDABLE));

  AccessNode h = node(1, -1, acc::heading, "Title");
  h.Level = 2;
  accessElement e;
  e.node = h;
  EXPECT_EQ(objectAttributes(e), (attrList{{"level", "2"}}));

  // A column header tells its sort order; other roles never do.
  struct sortCase {
    platform::AccessRole role;
    platform::AccessStates states;
    attrList want;
  } sorts[] = {
      {acc::columnHeader, acc::ascending, {{"sort", "ascending"}}},
      {acc::columnHeader, acc::descending, {{"sort", "descending"}}},
      {acc::columnHeader, 0, {}},
      {acc::cell, acc::ascending, {}},
  };
  for (const auto& c : sorts) {
    accessElement col;
    col.node = node(2, -1, c.role, "Size");
    col.node.States = c.states;
    EXPECT_EQ(objectAttributes(col), c.want) << int(c.role) << " " << c.states;
  }
}

TEST(AccessTextAttributes, RunsClipLaterOnesWinAndDefaultsFillIn) {
  fontFacts f;
  f.uiFamily = "Cantarell";
  // Only this family counts as present, so "Nowhere Sans" below has to give way to the interface
  // font.
  f.known = [](const std::string& fam) { return fam == "DejaVu Serif"; };
  AccessNode n = node(1, -1, acc::textField);
  n.Value = "héllo world";  // 11 code points
  auto run = [](int start, int end, std::string family) {
    platform::AccessTextRun r;
    r.Start = start;
    r.End = end;
    r.Family = std::move(family);
    return r;
  };
  // Starts before the text and is cut to 0, so it covers 0 to 5. Its size of 0 gives the default
  // 14.
  platform::AccessTextRun bold = run(-4, 5, "DejaVu Serif");
  bold.Size = 0;
  bold.Weight = 700;
  bold.Foreground = {255, 0, 0, 255};
  bold.Background = {0, 0, 255, 0};  // not set
  // Ends past the text and is cut to 11. Its weight of 0 gives the default 400, not the 700 of the
  // run it overlaps.
  platform::AccessTextRun under = run(3, 40, "Nowhere Sans");
  under.Size = 9.5f;
  under.Weight = 0;
  under.Italic = under.Underline = under.Strikethrough = true;
  n.TextRuns = {bold, under};
  EXPECT_EQ(defaultTextAttributes(f),
            (attrList{{"family-name", "Cantarell"}, {"size", "14"}, {"weight", "400"}, {"style", "normal"}}));

  struct attrCase {
    int offset;
    int start, end;
    attrList want;
  };
  // The runs 0 to 5 and 3 to 11 split the text into 0 to 3, 3 to 5 and 5 to 11, and each answer
  // covers the stretch around its offset. In the overlap the later run wins, but the red of the
  // first shows through because the second sets no colour. A channel of 255 becomes 65535, the
  // 16-bit maximum.
  for (const auto& c : std::vector<attrCase>{
           {0, 0, 3,
            {{"family-name", "DejaVu Serif"}, {"size", "14"}, {"weight", "700"}, {"style", "normal"},
             {"fg-color", "65535,0,0"}}},
           {4, 3, 5,
            {{"family-name", "Cantarell"}, {"size", "9.5"}, {"weight", "400"}, {"style", "italic"},
             {"fg-color", "65535,0,0"}, {"underline", "single"}, {"strikethrough", "true"}}},
           {8, 5, 11,
            {{"family-name", "Cantarell"}, {"size", "9.5"}, {"weight", "400"}, {"style", "italic"},
             {"underline", "single"}, {"strikethrough", "true"}}},
           {11, 11, 11, {}},
           {-2, 0, 0, {}},
       }) {
    // Starting at -1 shows up a call that leaves them unset. An offset outside the text gives an
    // empty stretch at the nearer end: 11 gives 11 to 11, and -2 gives 0 to 0.
    int s = -1, e = -1;
    EXPECT_EQ(runTextAttributes(n, c.offset, s, e, f), c.want) << c.offset;
    EXPECT_EQ(s, c.start) << c.offset;
    EXPECT_EQ(e, c.end) << c.offset;
  }

  // Generic names: monospace stays, system-ui is the interface font; static text shows its label.
  AccessNode label = node(2, -1, acc::text, "ab");
  label.TextRuns = {run(0, 1, "monospace"), run(1, 2, "system-ui")};
  int s = 0, e = 0;
  // The family is the first attribute. "monospace" is kept even though f.known does not accept it.
  EXPECT_EQ(runTextAttributes(label, 0, s, e, f)[0].second, "monospace");
  EXPECT_EQ(runTextAttributes(label, 1, s, e, f)[0].second, "Cantarell");
  EXPECT_EQ(e, 2);
}

// Assistive technology reads a size as a C number, whatever locale the process runs in.
TEST(AccessTextAttributes, SizesKeepTheirPointUnderACommaLocale) {
  fontFacts f;
  f.uiFamily = "Cantarell";
  AccessNode n = node(1, -1, acc::textField);
  n.Value = "ab";
  platform::AccessTextRun r;
  r.Start = 0;
  r.End = 2;
  // 10.5 is exact as a float, so only the decimal separator can make the text differ.
  r.Size = 10.5f;
  n.TextRuns = {r};
  // Declared outside the block so that the result can be checked after comma is gone.
  std::string size, locale;
  {
    base::testutil::CommaNumbers comma;
    if (comma.name().empty()) GTEST_SKIP() << "no locale writes a decimal comma, and none could be made";
    locale = comma.name();
    int s = 0, e = 0;
    for (const auto& [k, v] : runTextAttributes(n, 0, s, e, f)) {
      if (k == "size") size = v;
    }
  }
  EXPECT_EQ(size, "10.5") << locale;
}

}  // namespace
}  // namespace vexa::gtkb

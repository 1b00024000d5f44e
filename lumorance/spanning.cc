/*
 * Grows random trees over the characters by three methods and walks a finished tree breadth first.
 * The tree builders share one idea of membership: a character with no links is not yet in the
 * tree. Each Step picks among such neighbours and joins one through LinkCharacters, or finds none
 * and drops a candidate. BreadthFirst reads the links and adds none, so a tree should be complete
 * before it is walked. Complete is set by a Step that finds nothing left, so callers loop until
 * they see it.
 */
#include "lumorance/spanning.h"

#include <algorithm>

namespace lumorance {

const base::Error ErrNoStartingCharacter(
    "lumorance: no character at the spanning tree's starting coordinate");

namespace {

// Keeps Links sorted by ID and free of duplicates: with IDs 2, 5 and 9 present, 7 goes between 5
// and 9, and adding 5 again changes nothing. The binary search relies on that order.
void insertLink(Character& owner, Character& link) {
  auto it = std::lower_bound(owner.Links.begin(), owner.Links.end(), link.ID,
                             [](const Character* c, int id) { return c->ID < id; });
  if (it != owner.Links.end() && *it == &link) return;
  owner.Links.insert(it, &link);
}

// A start passed in is used as it is, without a check against the limit. Only when it is null is a
// cell drawn at random, and that fails if no character is there.
base::Result<Character*> startingChar(Engine& engine, Character* start, bool limit) {
  if (start) return start;
  Coord c = engine.terminal.canvas.RandomCoord(engine.rng, false, limit);
  Character* ch = engine.terminal.CharacterAtInputCoord(c);
  if (!ch) return base::Err(ErrNoStartingCharacter);
  return ch;
}

// Fills buf with the neighbours at row + 1, column + 1, row - 1 and column - 1, in that order.
// Callers pick by random index, so another order would give other trees from the same random
// numbers.
void appendTreeNeighbors(std::vector<Character*>& buf, Engine& engine, const Character& c,
                         bool unlinkedOnly, bool limit) {
  buf.clear();
  const Terminal& t = engine.terminal;
  Coord p = c.InputCoord;
  for (Coord n : {Coord{p.Column, p.Row + 1}, Coord{p.Column + 1, p.Row}, Coord{p.Column, p.Row - 1},
                  Coord{p.Column - 1, p.Row}}) {
    Character* x = t.CharacterAtInputCoord(n);
    if (!x) continue;
    if (limit && !t.canvas.CoordIsInText(x->InputCoord)) continue;
    if (unlinkedOnly && !x->Links.empty()) continue;
    buf.push_back(x);
  }
}

}  // namespace

// Links run both ways, so a walk can cross them from either end and both characters count as part
// of the tree.
void LinkCharacters(Character& a, Character& b) {
  insertLink(a, b);
  insertLink(b, a);
}

base::Result<PrimsSimple> PrimsSimple::New(Engine& engine, Character* start, bool limit) {
  PrimsSimple p;
  p.LimitToTextBoundary = limit;
  Character* s = TRY(startingChar(engine, start, limit));
  p.CharLastLinked = p.EdgeLastAdded = p.currentChar_ = s;
  p.CharLinkOrder = {s};
  p.EdgeChars = {s};
  return p;
}

void PrimsSimple::Step(Engine& engine) {
  if (EdgeChars.empty()) {
    Complete = true;
    return;
  }
  size_t i = size_t(engine.rng.IntBelow(0, int64_t(EdgeChars.size())));
  currentChar_ = EdgeChars[i];
  // The character is taken out of the edge list first and put back below only if it can still
  // grow. A step that finds no free neighbour therefore shortens the list and links nothing.
  EdgeChars.erase(EdgeChars.begin() + long(i));
  EdgeLastPopped = currentChar_;
  appendTreeNeighbors(scratch_, engine, *currentChar_, true, LimitToTextBoundary);
  if (scratch_.empty()) return;
  size_t count = scratch_.size();
  Character* next = scratch_[size_t(engine.rng.IntBelow(0, int64_t(count)))];
  LinkCharacters(*next, *currentChar_);
  CharLinkOrder.push_back(next);
  CharLastLinked = next;
  // Linking next used up one free neighbour: of 3 there are 2 left and the character stays on the
  // edge, of 1 there is none.
  if (count > 1) EdgeChars.push_back(currentChar_);
  appendTreeNeighbors(scratch_, engine, *next, true, LimitToTextBoundary);
  if (!scratch_.empty()) {
    EdgeChars.push_back(next);
    EdgeLastAdded = next;
  }
}

base::Result<PrimsWeighted> PrimsWeighted::New(Engine& engine, Character* start, bool limit) {
  PrimsWeighted p;
  p.LimitToTextBoundary = limit;
  Character* s = TRY(startingChar(engine, start, limit));
  // Weights belong to characters, not to links, and are looked up by character index. They are
  // drawn once here, so each link leading to the same character has the same weight.
  p.charWeights_.assign(engine.terminal.Characters.size(), 0);
  for (Character* c : engine.terminal.GetCharacters(engine.rng, {true, true, true, false},
                                                    SortTopToBottomLeftToRight)) {
    p.charWeights_[size_t(c->index)] = int(engine.rng.IntBetween(0, 99));
  }
  p.CharLastLinked = s;
  p.CharLinkOrder = {s};
  p.addWeightedLinks(engine, *s);
  return p;
}

void PrimsWeighted::addWeightedLinks(Engine& engine, Character& c) {
  NeighborsLastAdded.clear();
  appendTreeNeighbors(scratch_, engine, c, true, LimitToTextBoundary);
  for (Character* n : scratch_) {
    NeighborsLastAdded.push_back(n);
    // A character whose index lies past the table, such as one added to the terminal after New,
    // counts as weight 0.
    int w = size_t(n->index) < charWeights_.size() ? charWeights_[size_t(n->index)] : 0;
    pending_[w].push_back({&c, n, w});
  }
}

// Takes a random link from the lowest weight in the map. A character may be queued from several
// sides, so links whose target has joined the tree since are thrown away and the search goes on.
bool PrimsWeighted::lowestWeightLink(Engine& engine, WeightedLink& out) {
  while (!pending_.empty()) {
    auto it = pending_.begin();
    auto& list = it->second;
    if (list.empty()) {
      pending_.erase(it);
      continue;
    }
    size_t i = size_t(engine.rng.IntBelow(0, int64_t(list.size())));
    WeightedLink l = list[i];
    list.erase(list.begin() + long(i));
    // This ends the life of list, which refers into the map entry; the code after it uses only the
    // copy l.
    if (list.empty()) pending_.erase(it);
    if (l.CharB->Links.empty()) {
      out = l;
      return true;
    }
  }
  return false;
}

void PrimsWeighted::Step(Engine& engine) {
  if (pending_.empty()) {
    Complete = true;
    CharLastLinked = nullptr;
    NeighborsLastAdded.clear();
    return;
  }
  WeightedLink l;
  // The links still queued all led to characters already joined, so the tree is complete although
  // pending_ was not empty on entry.
  if (!lowestWeightLink(engine, l)) {
    Complete = true;
    return;
  }
  LinkCharacters(*l.CharA, *l.CharB);
  CharLastLinked = l.CharB;
  CharLinkOrder.push_back(l.CharB);
  // Queued only after linking, because CharA then has a link and is not offered as a free
  // neighbour of CharB.
  addWeightedLinks(engine, *l.CharB);
}

base::Result<RecursiveBacktracker> RecursiveBacktracker::New(Engine& engine, Character* start,
                                                             bool limit) {
  RecursiveBacktracker r;
  r.LimitToTextBoundary = limit;
  Character* s = TRY(startingChar(engine, start, limit));
  r.CharLastLinked = r.currentChar_ = s;
  r.CharLinkOrder = {s};
  r.Stack = {s};
  return r;
}

// Goes deeper as long as the current character has a free neighbour and otherwise backs up by one.
// A call does one or the other, so CharLastLinked is null after a step back.
void RecursiveBacktracker::Step(Engine& engine) {
  CharLastLinked = nullptr;
  StackLastPopped = nullptr;
  if (Stack.empty()) {
    Complete = true;
    return;
  }
  appendTreeNeighbors(scratch_, engine, *currentChar_, true, LimitToTextBoundary);
  if (!scratch_.empty()) {
    Character* next = scratch_[size_t(engine.rng.IndexBelow(int64_t(scratch_.size())))];
    LinkCharacters(*currentChar_, *next);
    CharLinkOrder.push_back(next);
    CharLastLinked = next;
    Stack.push_back(next);
    currentChar_ = next;
    return;
  }
  StackLastPopped = Stack.back();
  Stack.pop_back();
  // The current character always matches the top of the stack. When the last one is popped, the
  // next call sets Complete.
  if (!Stack.empty()) currentChar_ = Stack.back();
}

base::Result<BreadthFirst> BreadthFirst::New(Engine& engine, Character* start, bool limit) {
  BreadthFirst b;
  Character* s = TRY(startingChar(engine, start, limit));
  b.StartingChar = s;
  b.frontier_ = {s};
  // Marking the start keeps it from being found again through its neighbours' links. The limit
  // matters here only when the start is drawn at random.
  b.explore(*s);
  return b;
}

void BreadthFirst::explore(const Character& c) {
  const size_t i = size_t(c.index);
  // Grows to at least double, so rising indexes do not cause a resize each time: from 8 entries,
  // index 8 leads to 16, while index 20 leads to 21.
  if (explored_.size() <= i) explored_.resize(std::max(i + 1, 2 * explored_.size()), 0);
  explored_[i] = 1;
}

void BreadthFirst::Step() {
  ExploredLastStep.clear();
  if (frontier_.empty()) {
    // Reached one call after the last level: for a start without links, the first Step finds
    // nothing and the second sets Complete.
    Complete = true;
    return;
  }
  next_.clear();
  for (Character* c : frontier_) {
    for (Character* l : c->Links) {
      if (isExplored(*l)) continue;
      // Marked when found, not when visited, so a character linked to two members of the frontier
      // is reported once.
      explore(*l);
      ExploredLastStep.push_back(l);
      CharExploreOrder.push_back(l);
      next_.push_back(l);
    }
  }
  frontier_.swap(next_);
}

}  // namespace lumorance

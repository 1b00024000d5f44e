#pragma once

// Random spanning trees grown over the character grid one link per step, and a level-by-level
// walk of a tree grown before.

#include <map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "lumorance/engine.h"

namespace lumorance {

extern const base::Error ErrNoStartingCharacter;

void LinkCharacters(Character& a, Character& b);

class PrimsSimple {
 public:
  static base::Result<PrimsSimple> New(Engine& engine, Character* start, bool limitToTextBoundary);
  void Step(Engine& engine);

  bool LimitToTextBoundary = false;
  Character* CharLastLinked = nullptr;
  std::vector<Character*> CharLinkOrder;
  std::vector<Character*> EdgeChars;
  Character* EdgeLastAdded = nullptr;
  Character* EdgeLastPopped = nullptr;
  bool Complete = false;

 private:
  Character* currentChar_ = nullptr;
  std::vector<Character*> scratch_;
};

struct WeightedLink {
  Character* CharA = nullptr;
  Character* CharB = nullptr;
  int Weight = 0;
};

class PrimsWeighted {
 public:
  static base::Result<PrimsWeighted> New(Engine& engine, Character* start, bool limitToTextBoundary);
  void Step(Engine& engine);

  bool LimitToTextBoundary = false;
  Character* CharLastLinked = nullptr;
  std::vector<Character*> CharLinkOrder;
  std::vector<Character*> NeighborsLastAdded;
  bool Complete = false;

 private:
  void addWeightedLinks(Engine& engine, Character& c);
  bool lowestWeightLink(Engine& engine, WeightedLink& out);

  std::vector<int> charWeights_;
  std::map<int, std::vector<WeightedLink>> pending_;  // ordered by weight
  std::vector<Character*> scratch_;
};

class RecursiveBacktracker {
 public:
  static base::Result<RecursiveBacktracker> New(Engine& engine, Character* start,
                                                bool limitToTextBoundary);
  void Step(Engine& engine);

  bool LimitToTextBoundary = false;
  Character* CharLastLinked = nullptr;
  std::vector<Character*> CharLinkOrder;
  std::vector<Character*> Stack;
  Character* StackLastPopped = nullptr;
  bool Complete = false;

 private:
  Character* currentChar_ = nullptr;
  std::vector<Character*> scratch_;
};

class BreadthFirst {
 public:
  static base::Result<BreadthFirst> New(Engine& engine, Character* start, bool limitToTextBoundary);
  void Step();

  Character* StartingChar = nullptr;
  std::vector<Character*> ExploredLastStep;
  std::vector<Character*> CharExploreOrder;
  bool Complete = false;

 private:
  // Marks the character at index as explored; those in the frontier or found this step
  // always are, so one mark answers all three.
  void explore(const Character& c);
  bool isExplored(const Character& c) const {
    return size_t(c.index) < explored_.size() && explored_[size_t(c.index)];
  }

  // The next frontier is gathered in next_, kept for its room: a step allocates nothing once
  // the lists have grown.
  std::vector<Character*> frontier_, next_;
  // By character index.
  std::vector<uint8_t> explored_;
};

// Convenience names matching the rest of the library.
inline base::Result<PrimsSimple> NewPrimsSimple(Engine& e, Character* s, bool limit) {
  return PrimsSimple::New(e, s, limit);
}
inline base::Result<PrimsWeighted> NewPrimsWeighted(Engine& e, Character* s, bool limit) {
  return PrimsWeighted::New(e, s, limit);
}
inline base::Result<RecursiveBacktracker> NewRecursiveBacktracker(Engine& e, Character* s, bool limit) {
  return RecursiveBacktracker::New(e, s, limit);
}
inline base::Result<BreadthFirst> NewBreadthFirst(Engine& e, Character* s, bool limit) {
  return BreadthFirst::New(e, s, limit);
}

}  // namespace lumorance

/*
 * Supplies the random picks on a canvas, the builders for event callers and actions, the block
 * store of per-character fields, event registration and the clock. A character binds references
 * into the block store, so its slot must be added before it is constructed. Registration looks up
 * paths and scenes early and leaves pointers to action lists on them; clearing the events raises a
 * counter that marks those pointers as stale.
 */
#include "lumorance/character.h"

namespace lumorance {

int Canvas::RandomColumn(Rng& rng, bool withinText) const {
  return withinText ? int(rng.IntBetween(TextLeft, TextRight)) : int(rng.IntBetween(Left, Right));
}

int Canvas::RandomRow(Rng& rng, bool withinText) const {
  return withinText ? int(rng.IntBetween(TextBottom, TextTop)) : int(rng.IntBetween(Bottom, Top));
}

// Inside the canvas or text, the column is drawn before the row; swapping the two would change the
// cell a given seed yields. With outsideScope set, withinText has no effect.
Coord Canvas::RandomCoord(Rng& rng, bool outsideScope, bool withinText) const {
  if (!outsideScope) {
    int c = RandomColumn(rng, withinText);
    int r = RandomRow(rng, withinText);
    return {c, r};
  }
  // A candidate is made for each side, one cell beyond the edge, and only then is a side chosen,
  // so the same calls to the generator happen whichever side wins. With Top at 10, the upper
  // candidate lies in row 11.
  int a = RandomColumn(rng, false);
  int b = RandomColumn(rng, false);
  int c = RandomRow(rng, false);
  int d = RandomRow(rng, false);
  const Coord options[4] = {{a, Top + 1}, {b, Bottom - 1}, {Left - 1, c}, {Right + 1, d}};
  return options[rng.IndexBelow(4)];
}

// Path and scene callers carry the coordinate 0, 0. It is part of the key's equality and hash, so
// a registration with another coordinate would land in a different list.
Caller PathCaller(std::string id) { return {callerPath, std::move(id), {0, 0}}; }
Caller SceneCaller(std::string id) { return {callerScene, std::move(id), {0, 0}}; }
Caller WaypointCaller(std::string id, Coord coord) { return {callerWaypoint, std::move(id), coord}; }

Action ActivatePath(std::string id) { return {actionActivatePath, std::move(id), {}, 0, nullptr, {}, {}}; }
Action ActivateScene(std::string id) { return {actionActivateScene, std::move(id), {}, 0, nullptr, {}, {}}; }
Action DeactivatePath(std::string id) { return {actionDeactivatePath, std::move(id), {}, 0, nullptr, {}, {}}; }
Action DeactivateScene(std::string id) {
  return {actionDeactivateScene, std::move(id), {}, 0, nullptr, {}, {}};
}
Action ResetAppearance() { return {actionResetAppearance, "", {}, 0, nullptr, {}, {}}; }
Action SetLayer(int layer) { return {actionSetLayer, "", {}, layer, nullptr, {}, {}}; }
Action SetCoordinate(Coord c) { return {actionSetCoordinate, "", c, 0, nullptr, {}, {}}; }
Action Callback(ActionCallback fn) {
  return {actionCallback, "", {}, 0, fn ? std::make_shared<const ActionCallback>(std::move(fn)) : nullptr, {}, {}};
}

// Notes the list and its first element, and for a leading path activation also the path already
// found and whether that action stands alone. Adding to the list may move its elements, so
// RegisterEvent makes this anew after it appends.
actionsCache foundActions(uint64_t clears, const std::vector<Action>& list) {
  if (list.empty() || list.front().kind != actionActivatePath) return {true, clears, &list, list.data()};
  const pathCache& found = list.front().found;
  return {true, clears, &list, list.data(), found.path, found.clears, list.size() == 1};
}

size_t handlerKeyHash::operator()(const handlerKey& k) const {
  size_t h = std::hash<std::string>()(k.from.id);
  h ^= size_t(k.event) * 0x9e3779b97f4a7c15ULL + size_t(k.from.kind) * 0x100000001b3ULL;
  // The column fills the upper 32 bits and the row the lower. The unsigned cast keeps a negative
  // row such as -1 from spreading its sign bits over the column.
  h ^= std::hash<int64_t>()((int64_t(k.from.coord.Column) << 32) ^ uint32_t(k.from.coord.Row)) << 1;
  return h;
}

void CharacterFields::add() {
  // With 1024 characters the first block is full, so the next call adds a second one and index
  // 1024 becomes its slot 0. Growing the vector moves only the pointers to blocks, which keeps the
  // characters' references valid.
  if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<block>());
  const size_t i = size_++;
  coord(i) = {};
  visual(i) = nullptr;
  layer(i) = 0;
  visible(i) = false;
  previous(i) = {-1, -1};
  path(i) = {};
  segment(i) = {};
  scene(i) = {};
  sceneKind(i) = sceneStepSlow;
}

// The index must be below fields.size(), as the accessors check no bounds, and the fields must
// outlive the character.
Character::Character(int id, std::string symbol, Coord coord, VisualCache* visuals, CharacterFields& fields,
                     int index)
    : motion(fields.coord(size_t(index)), fields.previous(size_t(index)), fields.path(size_t(index)),
             fields.segment(size_t(index))),
      animation(fields.visual(size_t(index)), fields.scene(size_t(index)), fields.sceneKind(size_t(index))),
      ID(id),
      Layer(fields.layer(size_t(index))),
      InputCoord(coord),
      index(index),
      InputSymbol(std::move(symbol)) {
  animation.visuals = visuals;
  animation.currentVisual = visuals->get(InputSymbol, VisualParams{});
  motion.CurrentCoord = coord;
}

std::unique_ptr<Character> newCharacter(int id, std::string symbol, Coord coord,
                                        VisualCache* visuals, CharacterFields& fields, int index) {
  return std::make_unique<Character>(id, std::move(symbol), coord, visuals, fields, index);
}

// Appends to the list for this event and caller, so registering twice keeps both actions, in
// order.
void Character::RegisterEvent(Event event, Caller from, Action action) {
  if (!handler.actions) handler.actions = std::make_unique<decltype(handler.actions)::element_type>();
  // A path to activate is found now, while building, rather than when the event comes.
  if (action.kind == actionActivatePath) action.found = {&motion, motion.Clears(), motion.GetPath(action.id)};
  if (action.kind == actionActivateScene) {
    action.foundScene = {&animation, animation.SceneChanges(), animation.GetScene(action.id)};
  }
  const bool ofPath = (event == PathComplete || event == PathActivated) && from.kind == callerPath &&
                      from.coord == Coord{0, 0};
  const bool ofScene = event == SceneComplete && from.kind == callerScene && from.coord == Coord{0, 0};
  // The id is copied out first because moving the caller into the key may leave it empty.
  std::string pathID = ofPath || ofScene ? from.id : std::string();
  // An unordered_map keeps its values in place when it rehashes, so pointers to older lists
  // survive new keys.
  std::vector<Action>& list = (*handler.actions)[handlerKey{event, std::move(from)}];
  list.push_back(std::move(action));
  // One bit per event kind, whoever the caller is: SceneComplete is 6 and sets 64.
  handler.subscribed = uint8_t(handler.subscribed | (1u << int(event)));
  // The active path's first segment, entered at activation for want of anyone to tell, is
  // entered by the first step after all when that step is still to come.
  if (event == SegmentEntered && motion.hasActivePath && motion.progress.step == 0) {
    if (Path* p = motion.ActivePath(); p && !p->Segments.empty()) p->Segments[0].enterTriggered = false;
    motion.progress.onSegment = false;
  }
  // A looping scene's steps raise its completion now.
  animation.settleTicks();
  handler.changes++;
  // The path's completion or activation finds its list here rather than by name when it
  // comes: the list stays where it is until the events are cleared.
  if (ofPath) {
    if (Path* p = motion.GetPath(pathID)) {
      (event == PathComplete ? p->onComplete : p->onActivate) = foundActions(handler.clears, list);
    }
  }
  if (ofScene) {
    if (Scene* s = animation.GetScene(pathID)) s->onComplete = foundActions(handler.clears, list);
  }
}

void Character::ClearEvents() {
  handler.actions.reset();
  handler.subscribed = 0;
  handler.changes++;
  // The lists are gone by now, yet paths and scenes may still hold pointers to them. A cache made
  // at count 3 no longer matches count 4.
  handler.clears++;
}

Clock Clock::Virtual(double step) {
  Clock c;
  c.virtual_ = true;
  c.step = step;
  return c;
}

Clock Clock::Real() {
  Clock c;
  c.start = std::chrono::steady_clock::now();
  c.wallStart = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return c;
}

double Clock::Wall(const Clock* c) {
  if (!c) return 0;
  if (c->virtual_) return c->now;
  // Epoch seconds taken at the start plus steady time since, so setting the system clock during a
  // run makes no jump.
  return c->wallStart + std::chrono::duration<double>(std::chrono::steady_clock::now() - c->start).count();
}

double Clock::Elapsed(const Clock* c) {
  if (!c) return 0;
  if (c->virtual_) return c->now;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - c->start).count();
}

void Clock::AdvanceFrame(Clock* c) {
  // Starting from 0 with a step of 0.05, twenty frames bring the virtual clock to about 1 second.
  // A real clock, or none, is left alone.
  if (c && c->virtual_) c->now += c->step;
}

}  // namespace lumorance

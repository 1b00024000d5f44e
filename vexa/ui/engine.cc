// The engine's life, state lookup, the end of a pass and pruning.

#include "vexa/ui/engine.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "vexa/ui/focus_binding.h"
#include "vexa/ui/handle.h"

namespace vexa::ui {

namespace {

constexpr size_t maxFreeStates = 256;
// Eight blocks of 32 states; later states are made one by one.
constexpr size_t blockStates = 32, mostBlocked = 256;
constexpr int maxPageHops = 64;

}  // namespace

state::state() = default;
state::~state() = default;
state::state(state&&) noexcept = default;
state& state::operator=(state&&) noexcept = default;

// Ended and made again in place: assigning a fresh record would build one, move every member
// across and end the copy.
void state::setTextClient(TextInputClient* c) {
  // The same live client keeps its record; another one, or one made where a gone one was,
  // takes its own.
  if (c == textClient_ && c && !textAlive_.expired()) return;
  textClient_ = c;
  textAlive_ = c ? c->Lifetime() : std::weak_ptr<const void>();
}

void state::zero() {
  std::destroy_at(this);
  std::construct_at(this);
}

void dropRecord::undeclare() {
  dragValue.reset();
  dragFn = nullptr;
  dragCount = nullptr;
  accepts = nullptr;
  dataSource.reset();
  dataTarget.reset();
}

void dropRecord::spend() {
  droppedValue.reset();
  hasDropped = false;
  dataDropped.reset();
}

const dropRecord& state::dropsOf() const {
  static const dropRecord none{};
  return drops ? *drops : none;
}

dropRecord& state::takeDrops() {
  if (!drops) drops = std::make_unique<dropRecord>();
  return *drops;
}

const dragTrack& state::drag() const {
  static const dragTrack none{};
  return pressTrack ? *pressTrack : none;
}

dragTrack& state::trackPress() {
  if (!pressTrack) pressTrack = std::make_unique<dragTrack>();
  return *pressTrack;
}

engine::engine(View v, ui::host* h) : view(std::move(v)), host(h) {
  self = std::make_shared<engineRef>();
  self->rt = this;
  publicCtx = Context(self);
  arena = elementOwner::make(this);
  c.rt = this;
  text = &sharedMeasurer();
}

engine::~engine() {
  {
    std::lock_guard<std::mutex> lock(self->mu);
    self->rt = nullptr;
  }
  arena->rt = nullptr;
  for (auto& r : refs) r->closed = true;
  states.forEach([this](uint64_t, state*& st) {
    if (!blockOwns(st)) delete st;
  });
  for (state* st : freeStates) {
    if (!blockOwns(st)) delete st;
  }
  stateBlocks.clear();
}

state* engine::newState() {
  if (stateBlocks.empty() || blockUsed == stateBlocks.back().n) {
    size_t made = 0;
    for (const stateBlock& b : stateBlocks) made += b.n;
    if (made >= mostBlocked) return new state();
    // Blocks of one size: a window of some hundred elements would otherwise construct most
    // of a doubled block it never uses.
    size_t n = std::min(blockStates, mostBlocked - made);
    stateBlocks.push_back({std::make_unique<state[]>(n), n});
    blockUsed = 0;
  }
  return &stateBlocks.back().at[blockUsed++];
}

bool engine::blockOwns(const state* st) const {
  for (const stateBlock& b : stateBlocks) {
    if (std::less_equal<const state*>()(b.at.get(), st) && std::less<const state*>()(st, b.at.get() + b.n)) return true;
  }
  return false;
}

base::MonoTime engine::now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

void engine::requestFrame() {
  if (inFrame) return;
  changed();
}

void engine::changed() {
  wholeAsked = true;
  redraw = false;
  repaintDue = {};
  if (host) host->requestFrame();
}

state* engine::makeState(state** slot, uint64_t id) {
  state* st;
  if (!freeStates.empty()) {
    st = freeStates.back();
    freeStates.pop_back();
  } else {
    st = newState();
  }
  st->id = id;
  st->born = frame;
  *slot = st;
  return st;
}

void engine::releaseState(state* st) {
  if (st->touched) std::erase(touchedStates, st);
  if (scrollDrag.st == st) scrollDrag = ui::scrollDrag{};
  if (pressed == st) pressed = nullptr;
  std::unique_ptr<heldText> held = std::move(st->text);
  st->zero();
  if (held) {
    *held = heldText{};
    st->text = std::move(held);
  }
  if (freeStates.size() >= maxFreeStates && blockOwns(st)) {
    // A block's state stays; one made alone makes room for it (the blocks hold at most 256,
    // this one among them, so the full list has one).
    auto alone = std::ranges::find_if(freeStates, [this](const state* f) { return !blockOwns(f); });
    if (alone != freeStates.end()) {
      delete *alone;
      freeStates.erase(alone);
    }
  }
  if (freeStates.size() < maxFreeStates || blockOwns(st)) freeStates.push_back(st);
  else delete st;
}

void engine::queueNotice(state* st) {
  if (st->noticeQueued) return;
  st->noticeQueued = true;
  notices.push_back(st);
}

void engine::endPass() {
  // What this pass could read is spent; states it did not build keep theirs.
  size_t keep = 0;
  for (state* st : touchedStates) {
    if (st->seen != frame || st->pass != pass) {
      touchedStates[keep++] = st;
      continue;
    }
    st->touched = false;
    st->clicks = st->rightClicks = st->doubleClicks = 0;
    st->pressPending = false;
    st->dragX = st->dragY = 0;
    st->released = false;
    st->dropped.clear();
    if (st->drops) st->drops->spend();
  }
  touchedStates.resize(keep);
  // A keyboard click that came too late for this pass is seen by the next one.
  for (uint64_t id : clickLater) {
    if (state* st = stateOf(id)) {
      st->clicks++;
      st->clickMods = 0;
      touch(st);
    }
  }
  clickLater.clear();
  for (const shortcutReg& d : delivered) unrouted.push_back(pressedKey{{d.mods, d.key}, d.seq, d.focus, d.retried});
  delivered.clear();
  downs.clear();
  for (node* n : c.reveal) {
    if (std::find(revealIDs.begin(), revealIDs.end(), n->id) == revealIDs.end()) revealIDs.push_back(n->id);
  }
}

void engine::prune() {
  auto builtLast = [this](const state* st) { return st && st->seen == frame && st->pass == pass; };
  // A native drag whose source is gone ends.
  if (hooks.nativeDragSource) {
    if (uint64_t src = hooks.nativeDragSource(); src != 0 && !builtLast(stateOf(src))) host->cancelDataDrag();
  }
  scratchIDs.clear();
  states.forEach([this](uint64_t id, state*& st) {
    if (st->seen == frame && st->pass == pass) return;
    if (pressed == st) pressed = nullptr;
    if (!kept.empty()) {
      const state* s = st;
      for (int hop = 0; s && hop < maxPageHops; hop++) {
        if (kept.contains(s->id)) return;
        s = s->page ? stateOf(s->page) : nullptr;
      }
    }
    scratchIDs.push_back(id);
  });
  for (uint64_t id : scratchIDs) {
    state* st = stateOf(id);
    if (hooks.releaseTextInput) hooks.releaseTextInput(st);
    states.erase(id);
    releaseState(st);
  }
  // Focus goes back to the element that opened one that is gone.
  scratchIDs.clear();
  openers.forEach([&](uint64_t id, uint64_t& opener) {
    if (stateOf(id)) return;
    scratchIDs.push_back(id);
    if (focused != 0 && !stateOf(focused) && stateOf(opener)) setFocused(opener, focusVisible);
  });
  for (uint64_t id : scratchIDs) openers.erase(id);
  // Focus on an element only kept alive by its page is let go.
  if (state* f = stateOf(focused); f && !builtLast(f)) focused = 0;
}

}  // namespace vexa::ui

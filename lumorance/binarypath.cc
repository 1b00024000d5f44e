/*
 * Breaks each input character into digit characters that walk a shared stair path to its cell,
 * swaps them for the real character, then brightens the text diagonal by diagonal. Build must run
 * first: it makes the digits, paths and scenes and fills the queues that Advance consumes. While
 * groups travel, each Advance lets startGroups top up activeReps_ from pendingReps_, then
 * stepGroups releases digits and retires groups that have arrived. Once nothing is active in the
 * engine, the wipe empties finalWipeChars_ and one extra frame closes the run.
 */
#include "lumorance/binarypath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"

namespace lumorance {
namespace {

constexpr Color kWhite{255, 255, 255};

// Takes bits from the lowest up, putting each in front, then pads to eight digits. 'A' is 65,
// which gives 1000001 and so 01000001; longer values keep all their digits. An empty or
// undecodable symbol leaves cp at 0 and yields eight zeros.
std::string binaryDigits(const std::string& symbol) {
  char32_t cp = 0;
  if (!symbol.empty()) {
    auto d = base::utf8::Decode(symbol);
    if (d.valid && d.rune != base::utf8::kReplacement) cp = d.rune;
  }
  std::string digits;
  for (; cp > 0; cp >>= 1) digits.insert(digits.begin(), char('0' + (cp & 1)));
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return digits;
}

}  // namespace

BinaryPathConfig DefaultBinaryPathConfig() {
  BinaryPathConfig c;
  c.FinalGradientStops = {MustParseColor("00d500"), MustParseColor("007500")};
  c.FinalGradientSteps = {12};
  c.BinaryColors = {MustParseColor("044E29"), MustParseColor("157e38"), MustParseColor("45bf55"),
                    MustParseColor("95ed87")};
  return c;
}

std::unique_ptr<Effect> NewBinaryPath(BinaryPathConfig config) {
  return std::make_unique<BinaryPath>(std::move(config));
}

base::Status BinaryPath::Build(Engine& engine) {
  TRY(requireSome("binarypath", "BinaryColors", config_.BinaryColors.size(), "colour"));
  Terminal& t = engine.terminal;
  for (auto& g : t.GetCharactersGrouped({.Input = true}, GroupDiagonalTopRightToBottomLeft)) {
    finalWipeChars_.push_back(std::move(g));
  }
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  std::vector<Character*> chars = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : chars) finalColors_[c] = finalColors(engine, *c, fg);
  for (Character* c : chars) TRY(buildRepresentation(engine, *c));
  for (Character* c : chars) {
    const ColorPair& fin = finalColors_[c];
    std::optional<Gradient> cFg, cBg, bFg, bBg;
    if (fin.HasFg) {
      // Half brightness is where collapse ends and brighten starts, so the colour doesn't jump
      // when the wipe arrives.
      Color dim = AdjustColorBrightness(fin.Fg, 0.5);
      cFg = TRY(NewGradient({kWhite, dim}, {7}, false));
      bFg = TRY(NewGradient({dim, fin.Fg}, {10}, false));
    }
    if (fin.HasBg) {
      Color dim = AdjustColorBrightness(fin.Bg, 0.5);
      cBg = TRY(NewGradient({kWhite, dim}, {7}, false));
      bBg = TRY(NewGradient({dim, fin.Bg}, {10}, false));
    }
    Scene* collapse = c->animation.NewScene("collapse_scn", {.Ease = InQuad, .HasEase = true,
                                                             .UsesInputColors = c->UsesInputColors});
    Scene* brighten = c->animation.NewScene("brighten_scn", {.UsesInputColors = c->UsesInputColors});
    // Both scenes are activated by name later, so a character without final colours still gets one
    // plain frame in each.
    if (cFg || cBg) {
      TRY(collapse->ApplyGradientToSymbols({c->InputSymbol}, 3, cFg ? &*cFg : nullptr, cBg ? &*cBg : nullptr));
      TRY(brighten->ApplyGradientToSymbols({c->InputSymbol}, 2, bFg ? &*bFg : nullptr, bBg ? &*bBg : nullptr));
    } else {
      TRY(collapse->AddFrame(c->InputSymbol, 3, {}));
      TRY(brighten->AddFrame(c->InputSymbol, 2, {}));
    }
  }
  // The share is of all groups, with a minimum of one: 0.08 of 100 is 8, while 0.08 of 10 is 0.8
  // and becomes 1.
  maxActiveGroups_ = wholeCount(config_.ActiveBinaryGroups * double(reps_.size()), 1);
  const size_t n = pendingReps_.size();
  notStarted_.assign(n + 1, 0);
  // Fills the tree in one pass: place i counts itself, then adds its sum to the next node covering
  // it, i plus its lowest set bit. Four groups give 1, 2, 1, 4 at places 1 to 4; place 0 is
  // unused.
  for (size_t i = 1; i <= n; i++) {
    notStarted_[i] += 1;
    if (const size_t up = i + (i & (~i + 1)); up <= n) notStarted_[up] += notStarted_[i];
  }
  notStartedCount_ = n;
  return base::Ok();
}

base::Status BinaryPath::buildRepresentation(Engine& engine, Character& c) {
  Terminal& t = engine.terminal;
  // Adding at the end of a deque leaves earlier elements where they are, so the pointers in
  // pendingReps_ and activeReps_ stay valid.
  binaryRepresentation& rep = reps_.emplace_back();
  rep.character = &c;
  rep.inputCoord = c.InputCoord;
  const CharacterVisual* v = c.animation.currentVisual;
  for (char d : binaryDigits(v ? v->Symbol : c.InputSymbol)) {
    Character* digit = t.AddCharacter(std::string(1, d), {0, 0});
    rep.binaryCharacters.push_back(digit);
    rep.binaryCoords.push_back(&digit->motion.CurrentCoord);
    rep.pendingBinaryCharacters.push_back(digit);
  }
  pendingReps_.push_back(&rep);
  // One path is drawn per group and given to all its digits; released a frame apart, they follow
  // each other along it.
  std::vector<Coord> stairs = stairPath(engine, c.InputCoord);
  for (Character* digit : rep.binaryCharacters) {
    digit->motion.CurrentCoord = stairs.front();
    Path* p = TRY(digit->motion.NewPath("", {.Speed = config_.MovementSpeed}));
    for (Coord at : stairs) TRY(p->NewWaypoint(at, {}, ""));
    engine.ActivatePath(*digit, p->ID);
    digit->Layer = 1;
    Scene* s = digit->animation.NewScene("", {.UsesInputColors = digit->UsesInputColors, .Frames = 1});
    TRY(s->AddFrame(digit->InputSymbol, 1, {.Colors = Fg(engine.rng.Choice(config_.BinaryColors))}));
    engine.ActivateScene(*digit, s->ID);
  }
  return base::Ok();
}

// Starts off the canvas and alternates row and column moves of random length until it reaches
// target. Each length is capped by the distance left, so no move overshoots. If the axis whose
// turn it is already lines up, one straight move covers the rest, even beyond the usual caps.
std::vector<Coord> BinaryPath::stairPath(Engine& engine, Coord target) {
  const Canvas& cv = engine.terminal.canvas;
  std::vector<Coord> path{cv.RandomCoord(engine.rng, true, false)};
  bool vertical = engine.rng.IndexBelow(2) == 0;
  int limit = std::max(10, int(0.2 * cv.Right));
  while (path.back() != target) {
    Coord last = path.back();
    if (vertical && last.Row != target.Row) {
      int left = std::abs(target.Row - last.Row);
      int d = int(engine.rng.IntBetween(1, std::min(left, limit)));
      last.Row += target.Row > last.Row ? d : -d;
      vertical = false;
    } else if (!vertical && last.Column != target.Column) {
      int left = std::abs(target.Column - last.Column);
      int d = int(engine.rng.IntBetween(1, std::min(left, 4)));
      last.Column += target.Column > last.Column ? d : -d;
      vertical = true;
    } else {
      last = target;
    }
    path.push_back(last);
  }
  return path;
}

void BinaryPath::startGroups(Engine& engine) {
  const size_t n = pendingReps_.size();
  size_t top = 1;
  while (top * 2 <= n) top *= 2;
  while (int(activeReps_.size()) < maxActiveGroups_ && notStartedCount_ != 0) {
    // The want-th of those not started, by place.
    int want = int(engine.rng.IndexBelow(int64_t(notStartedCount_))) + 1;
    size_t at = 0;
    // Walks down the tree to count the places before the wanted one. With four groups unstarted
    // and want 3, node 4 holds 4 and is skipped, node 2 holds 2 so at becomes 2 and want 1, and
    // node 3 holds 1, which is not below 1. Index 2, the third group, is chosen.
    for (size_t step = top; step != 0; step /= 2) {
      if (at + step <= n && notStarted_[at + step] < want) {
        at += step;
        want -= notStarted_[at];
      }
    }
    for (size_t i = at + 1; i <= n; i += i & (~i + 1)) notStarted_[i]--;
    notStartedCount_--;
    binaryRepresentation* rep = pendingReps_[at];
    rep->isActive = true;
    activeReps_.push_back(rep);
  }
}

void BinaryPath::stepGroups(Engine& engine) {
  Terminal& t = engine.terminal;
  std::erase_if(activeReps_, [&](binaryRepresentation* rep) {
    if (!rep->pendingBinaryCharacters.empty()) {
      Character* d = rep->pendingBinaryCharacters.front();
      rep->pendingBinaryCharacters.pop_front();
      engine.Activate(*d);
      t.SetCharacterVisibility(*d, true);
      return false;
    }
    // Last released first: the digits go one path a frame apart, so it is the last to arrive.
    for (auto at = rep->binaryCoords.rbegin(); at != rep->binaryCoords.rend(); ++at) {
      if (**at != rep->inputCoord) return false;
    }
    // The character is activated in the same call that hides its digits, so the engine stays busy
    // until the collapse has played.
    for (Character* d : rep->binaryCharacters) t.SetCharacterVisibility(*d, false);
    rep->isActive = false;
    t.SetCharacterVisibility(*rep->character, true);
    engine.ActivateScene(*rep->character, "collapse_scn");
    engine.Activate(*rep->character);
    return true;
  });
}

bool BinaryPath::Advance(Engine& engine) {
  if (complete_ && engine.ActiveCount() == 0) {
    if (lastFrameProvided_) return false;
    lastFrameProvided_ = true;
    return true;
  }
  if (phase_ == binaryPathTravel) {
    startGroups(engine);
    stepGroups(engine);
    // Tested after both calls, because a group started this frame has its first digit activated by
    // stepGroups. The wipe then begins in this same frame.
    if (engine.ActiveCount() == 0) phase_ = binaryPathWipe;
  }
  if (phase_ == binaryPathWipe) {
    for (int i = 0; i < 2; i++) {
      if (finalWipeChars_.empty()) {
        complete_ = true;
        continue;
      }
      for (Character* c : finalWipeChars_.front()) {
        engine.ActivateScene(*c, "brighten_scn");
        if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
        engine.Activate(*c);
      }
      finalWipeChars_.pop_front();
    }
  }
  engine.Update();
  carryAddedCharactersOverBackgrounds(engine);
  return true;
}

}  // namespace lumorance

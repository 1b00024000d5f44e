/*
 * Carries groups of characters down the canvas on circles and pops each circle so that its
 * characters fly home. Build gives every character its pop scenes and its path home, then cuts the
 * text into groups that makeBubble places on a circle around a hidden anchor. Advance moves
 * bubbles from waiting_ to animating_ at intervals, and there each one goes through move until its
 * landed flag sends it to pop. From then on the engine runs the characters, and scene and path
 * events lead them through the remaining stages.
 */
#include "lumorance/bubbles.h"

#include <algorithm>

namespace lumorance {

const std::map<std::string, PopCondition>& popConditionNames() {
  // Allocated once and not freed, so the returned reference stays valid even while other static
  // objects are being destroyed at exit.
  static const auto* names = new std::map<std::string, PopCondition>{
      {"row", PopOnRow}, {"bottom", PopOnBottom}, {"anywhere", PopAnywhere}};
  return *names;
}

BubblesConfig DefaultBubblesConfig() {
  BubblesConfig c;
  c.BubbleColors = {MustParseColor("d33aff"), MustParseColor("7395c4"), MustParseColor("43c2a7"),
                    MustParseColor("02ff7f")};
  c.PopColor = MustParseColor("ffffff");
  c.FinalGradientStops = {MustParseColor("d33aff"), MustParseColor("02ff7f")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewBubbles(BubblesConfig config) { return std::make_unique<Bubbles>(std::move(config)); }

base::Status Bubbles::Build(Engine& engine) {
  if (!config_.Rainbow) TRY(requireSome("bubbles", "BubbleColors", config_.BubbleColors.size(), "colour"));
  // Built even when Rainbow is off. makeBubble reads it, so it has to be set before the grouping
  // loop below.
  rainbow_ = TRY(NewGradient({MustParseColor("e81416"), MustParseColor("ffa500"), MustParseColor("faeb36"),
                              MustParseColor("79c314"), MustParseColor("487de7"), MustParseColor("4b369d"),
                              MustParseColor("70369d")},
                             {5}, false));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    c->Layer = 1;
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors, .Frames = 1};
    TRY(c->animation.NewScene("pop_1", opts)->AddFrame("*", 9, {.Colors = Fg(config_.PopColor)}));
    Scene* pop2 = c->animation.NewScene("", opts);
    TRY(pop2->AddFrame("'", 9, {.Colors = Fg(config_.PopColor)}));
    std::string pop2ID = pop2->ID;

    Scene* settle = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 9});
    std::optional<Gradient> fgGrad, bgGrad;
    const ColorPair& in = c->animation.InputColors;
    // With dynamic colours the ramp ends in the character's own input colours, and a character
    // with neither leaves both gradients unset. Otherwise it ends in the final gradient's colour
    // for the cell.
    if (dynamic) {
      if (in.HasFg) fgGrad = TRY(NewGradient({config_.PopColor, in.Fg}, {8}, false));
      if (in.HasBg) bgGrad = TRY(NewGradient({config_.PopColor, in.Bg}, {8}, false));
    } else {
      fgGrad = TRY(NewGradient({config_.PopColor, fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front())},
                               {8}, false));
    }
    TRY(applyRampOrPlain(settle, c->InputSymbol, 6, fgGrad, bgGrad));
    std::string settleID = settle->ID;
    // Finishing pop_1 starts the second pop frame, and finishing that starts the settling ramp, so
    // pop only has to activate pop_1.
    c->RegisterEvent(SceneComplete, SceneCaller("pop_1"), ActivateScene(pop2ID));
    c->RegisterEvent(SceneComplete, SceneCaller(pop2ID), ActivateScene(settleID));
    Path* home = TRY(c->motion.NewPath("final", {.Speed = 0.3, .Ease = InOutExpo, .HasEase = true}));
    TRY(home->NewWaypoint(c->InputCoord, {}, ""));
    // Characters ride and fly at layer 1 and drop to 0 once home. The path named here is started
    // by the event that pop registers on pop_out.
    c->RegisterEvent(PathComplete, PathCaller("final"), SetLayer(0));
  }

  std::vector<Character*> order;
  for (auto& row : t.GetCharactersGrouped({.Input = true}, GroupRowBottomToTop)) {
    order.insert(order.end(), row.begin(), row.end());
  }
  size_t at = 0;
  while (at < order.size()) {
    size_t remaining = order.size() - at;
    size_t n = remaining;
    // Groups hold 5 to 20 characters, and a remainder of 4 or fewer becomes a last small group.
    // With 23 characters, a draw of 20 leaves 3, which form their own bubble; a remainder of
    // exactly 5 can only give 5.
    if (remaining > 4) n = size_t(engine.rng.IntBetween(5, int64_t(std::min<size_t>(20, remaining))));
    std::vector<Character*> group(order.begin() + std::ptrdiff_t(at), order.begin() + std::ptrdiff_t(at + n));
    at += n;
    Coord origin{int(engine.rng.IntBetween(cv.Left, cv.Right)), cv.Top + 10};
    waiting_.push_back(TRY(makeBubble(engine, origin, std::move(group))));
  }
  animating_.clear();
  stepsSinceLastBubble_ = 0;
  return base::Ok();
}

// Builds one bubble around a blank anchor character whose motion stands for the centre. The group
// must not be empty, because front() is read for the landing row. That row is the group's lowest
// home row with PopOnRow and the canvas bottom otherwise.
base::Result<bubble> Bubbles::makeBubble(Engine& engine, Coord origin, std::vector<Character*> characters) {
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  bubble b;
  b.characters = std::move(characters);
  b.anchor = t.AddCharacter(" ", origin);
  b.anchor->motion.CurrentCoord = origin;
  if (config_.popCondition == PopOnRow) {
    b.lowestRow = b.characters.front()->InputCoord.Row;
    for (Character* c : b.characters) b.lowestRow = std::min(b.lowestRow, c->InputCoord.Row);
  } else {
    b.lowestRow = cv.Bottom;
  }
  // One unit of radius for every five characters, and at least 1: 20 give 4, 9 give 1, and 3 would
  // give 0 without the floor.
  b.radius = std::max(1, int(b.characters.size() / 5));
  setCharacterCoordinates(engine, b);
  // Placing the characters can already set the flag, so it is cleared after that call and not
  // before.
  b.landed = false;

  Path* drift = TRY(b.anchor->motion.NewPath("", {.Speed = config_.BubbleSpeed}));
  // The anchor heads for the landing row itself, but the bubble lands as soon as one of its cells
  // touches that row, so the rim can end the ride before the centre arrives.
  TRY(drift->NewWaypoint({int(engine.rng.IntBetween(cv.Left, cv.Right)), b.lowestRow}, {}, ""));
  engine.ActivatePath(*b.anchor, drift->ID);

  if (config_.Rainbow) {
    std::vector<Color> colors = rainbow_.Spectrum;
    size_t offset = 2;
    for (Character* c : b.characters) {
      Scene* s = c->animation.NewScene("", {.Looping = true, .UsesInputColors = c->UsesInputColors,
                                            .Frames = int(colors.size())});
      for (Color col : colors) TRY(s->AddFrame(c->InputSymbol, 4, {.Colors = Fg(col)}));
      engine.ActivateScene(*c, s->ID);
      // The rotations add up because colors keeps its state between characters: successive scenes
      // start at colours 0, 2, 6 and 12. The remainder keeps the rotation point inside the list;
      // with 31 colours an offset of 32 becomes 1.
      std::rotate(colors.begin(), colors.begin() + std::ptrdiff_t(offset % colors.size()), colors.end());
      offset += 2;
    }
  } else {
    Color col = engine.rng.Choice(config_.BubbleColors);
    for (Character* c : b.characters) {
      Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
      TRY(s->AddFrame(c->InputSymbol, 1, {.Colors = Fg(col)}));
      engine.ActivateScene(*c, s->ID);
    }
  }
  return b;
}

// Lays the characters on the circle around the anchor's present position and marks the bubble
// landed when one of them is on lowestRow. Cells beyond the last character are ignored and cannot
// cause a landing.
void Bubbles::setCharacterCoordinates(Engine& engine, bubble& b) {
  // Walked rather than listed: every bubble takes this step every frame.
  size_t i = 0;
  ForEachCoordOnCircle(b.anchor->motion.CurrentCoord, b.radius, int(b.characters.size()), [&](Coord cell) {
    if (i >= b.characters.size()) return;
    b.characters[i++]->motion.CurrentCoord = cell;
    if (cell.Row == b.lowestRow) b.landed = true;
  });
  // The mode is tested first, so the other modes draw no random number here. A chance of 0.002 a
  // step averages one pop in 500 steps, and reaching the canvas bottom still ends the ride.
  if (config_.popCondition == PopAnywhere && engine.rng.Float() < 0.002) b.landed = true;
}

// The anchor moves first so that the circle is laid around its new position. The characters'
// animations are stepped by hand here, since they are not passed to engine.Activate until the
// bubble pops.
void Bubbles::move(Engine& engine, bubble& b) {
  engine.MotionMove(*b.anchor);
  setCharacterCoordinates(engine, b);
  for (Character* c : b.characters) engine.StepAnimation(*c);
}

// Sends each character outwards to a circle 3 wider than the bubble, from where the pop_out event
// starts its path home. The events are registered in a first loop, before any path starts. The
// function returns no status, so a character whose path cannot be made is skipped.
void Bubbles::pop(Engine& engine, bubble& b) {
  std::vector<Coord> cells = FindCoordsOnCircle(b.anchor->motion.CurrentCoord, b.radius + 3,
                                                int(b.characters.size()), true);
  for (size_t i = 0; i < b.characters.size() && i < cells.size(); i++) {
    Character* c = b.characters[i];
    auto p = c->motion.NewPath("pop_out", {.Speed = 0.3, .Ease = OutExpo, .HasEase = true});
    if (!p) continue;
    if (!(*p)->NewWaypoint(cells[i], {}, "")) continue;
    c->RegisterEvent(PathComplete, PathCaller("pop_out"), ActivatePath("final"));
  }
  for (Character* c : b.characters) {
    engine.ActivateScene(*c, "pop_1");
    if (c->motion.GetPath("pop_out")) engine.ActivatePath(*c, "pop_out");
  }
}

bool Bubbles::Advance(Engine& engine) {
  if (waiting_.empty() && animating_.empty() && engine.ActiveCount() == 0) return false;
  // The counter is tested before it is raised. With a BubbleDelay of 20, calls 1 to 20 see 0 to 19
  // and call 21 releases the first bubble; the next follows on call 41.
  if (!waiting_.empty() && stepsSinceLastBubble_ >= config_.BubbleDelay) {
    for (Character* c : waiting_.front().characters) engine.terminal.SetCharacterVisibility(*c, true);
    animating_.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
    stepsSinceLastBubble_ = 0;
  }
  stepsSinceLastBubble_++;
  // Those still in the air close up in place, in order: no list is made for them each frame.
  size_t kept = 0;
  for (size_t i = 0; i < animating_.size(); i++) {
    bubble& b = animating_[i];
    // The flag was set by an earlier call's move, so a bubble is shown at its landing place for a
    // frame before it pops.
    if (b.landed) {
      pop(engine, b);
      for (Character* c : b.characters) engine.Activate(*c);
    } else {
      move(engine, b);
      // If the middle one of three bubbles pops, the third moves into slot 1 and the erase below
      // drops slot 2. The check avoids moving a bubble onto itself, which could empty its
      // character list.
      if (kept != i) animating_[kept] = std::move(b);
      kept++;
    }
  }
  animating_.erase(animating_.begin() + std::ptrdiff_t(kept), animating_.end());
  engine.Update();
  return true;
}

}  // namespace lumorance

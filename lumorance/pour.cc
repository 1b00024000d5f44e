/*
 * Pours the input characters in from one canvas edge, group by group. Build hides each character,
 * places it on the edge, gives it a path to its own cell and a colour scene, and queues the
 * groups. Advance runs once per frame, releasing characters from the current group and then
 * updating the engine, so Build must come first to fill the queues.
 */
#include "lumorance/pour.h"

#include <algorithm>

namespace lumorance {

PourConfig DefaultPourConfig() {
  PourConfig c;
  c.StartingColor = MustParseColor("ffffff");
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewPour(PourConfig config) { return std::make_unique<Pour>(std::move(config)); }

base::Status Pour::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  CharacterGroup grouping = GroupColumnLeftToRight;
  // The group farthest from the entry edge goes first: pouring down fills the bottom row first,
  // and pouring left the leftmost column, which the initial value covers.
  switch (config_.Direction) {
    case PourDown: grouping = GroupRowBottomToTop; break;
    case PourUp: grouping = GroupRowTopToBottom; break;
    case PourRight: grouping = GroupColumnRightToLeft; break;
    default: break;
  }
  auto groups = t.GetCharactersGrouped({.Input = true}, grouping);
  for (size_t i = 0; i < groups.size(); i++) {
    for (Character* c : groups[i]) {
      if (c->IsVisible) t.SetCharacterVisibility(*c, false);
      ColorPair fin = finalColors(engine, *c, fg);
      Coord start{0, 0};
      switch (config_.Direction) {
        case PourDown: start = {c->InputCoord.Column, cv.Top}; break;
        case PourUp: start = {c->InputCoord.Column, cv.Bottom}; break;
        case PourLeft: start = {cv.Right, c->InputCoord.Row}; break;
        case PourRight: start = {cv.Left, c->InputCoord.Row}; break;
      }
      c->motion.SetCoordinate(start);
      Path* p = TRY(c->motion.NewPath("", {.Speed = engine.rng.Uniform(config_.MovementSpeedLow, config_.MovementSpeedHigh),
                                           .Ease = config_.MovementEasing, .HasEase = true}));
      TRY(p->NewWaypoint(c->InputCoord, {}, ""));
      // This only readies the path. The character joins the engine's active set when Advance
      // releases it.
      engine.ActivatePath(*c, p->ID);

      std::optional<Gradient> toFg, toBg;
      // Only colours the character has get a ramp here. The background runs from itself to itself,
      // so it holds steady while the foreground changes.
      if (dynamic) {
        if (fin.HasFg) toFg = TRY(NewGradient({config_.StartingColor, fin.Fg}, {10}, false));
        if (fin.HasBg) toBg = TRY(NewGradient({fin.Bg, fin.Bg}, {1}, false));
      } else {
        toFg = TRY(NewGradient({config_.StartingColor, fin.Fg}, config_.FinalGradientSteps, false));
      }
      // The longer ramp sets the frame count, and 1 is the floor when neither ramp exists.
      size_t room = std::max(toFg ? toFg->Spectrum.size() : 0, toBg ? toBg->Spectrum.size() : 0);
      Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = int(std::max<size_t>(1, room))});
      TRY(applyRampOrPlain(s, c->InputSymbol, config_.FinalGradientFrames, toFg, toBg));
      engine.ActivateScene(*c, s->ID);
    }
    // Odd groups pour from the other end.
    if (i % 2 == 1) std::reverse(groups[i].begin(), groups[i].end());
    pendingGroups_.push_back(std::move(groups[i]));
  }
  gap_ = 0;
  if (!pendingGroups_.empty()) {
    currentGroup_.assign(pendingGroups_.front().begin(), pendingGroups_.front().end());
    pendingGroups_.pop_front();
  }
  return base::Ok();
}

bool Pour::Advance(Engine& engine) {
  // The effect lasts until the last released characters have settled, not just until the queues
  // are empty.
  if (pendingGroups_.empty() && currentGroup_.empty() && engine.ActiveCount() == 0) return false;
  if (currentGroup_.empty() && !pendingGroups_.empty()) {
    currentGroup_.assign(pendingGroups_.front().begin(), pendingGroups_.front().end());
    pendingGroups_.pop_front();
  }
  if (!currentGroup_.empty()) {
    // With PourSpeed 2 and Gap 1, frame one releases two characters, frame two none and frame
    // three two more. The gap also carries over from one group to the next.
    if (gap_ != 0) {
      gap_--;
    } else {
      for (int i = 0; i < config_.PourSpeed && !currentGroup_.empty(); i++) {
        Character* c = currentGroup_.front();
        currentGroup_.pop_front();
        engine.terminal.SetCharacterVisibility(*c, true);
        engine.Activate(*c);
      }
      gap_ = config_.Gap;
    }
  }
  // Runs on gap frames too, so characters already released keep moving.
  engine.Update();
  return true;
}

}  // namespace lumorance

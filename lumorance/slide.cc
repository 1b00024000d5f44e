/*
 * Moves groups of characters from outside the canvas to their input positions, with the groups
 * starting one after another and each started group releasing one character per call. Build places
 * the characters, gives them a path and a colour scene, and queues the groups. Advance shifts
 * groups from the pending queue to the active list and sets their front characters moving. The two
 * share the path name input_path, and Build has to run first, or Advance has nothing to release.
 */
#include "lumorance/slide.h"

#include <algorithm>

#include "base/format.h"

namespace lumorance {

const std::map<std::string, SlideGrouping>& slideGroupingNames() {
  static const std::map<std::string, SlideGrouping> names = {
      {"row", SlideByRow}, {"column", SlideByColumn}, {"diagonal", SlideByDiagonal}};
  return names;
}

SlideConfig DefaultSlideConfig() {
  SlideConfig c;
  c.FinalGradientStops = {MustParseColor("833ab4"), MustParseColor("fd1d1d"), MustParseColor("fcb045")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewSlide(SlideConfig config) { return std::make_unique<Slide>(std::move(config)); }

base::Status Slide::Build(Engine& engine) {
  // A negative gap never meets the counter, so no group would ever start.
  if (config_.Gap < 0) return base::Err(base::Errorf("slide: the gap must not be negative, got %d", config_.Gap));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  CharacterGroup grouping = GroupRowTopToBottom;
  if (config_.Grouping == SlideByColumn) grouping = GroupColumnLeftToRight;
  if (config_.Grouping == SlideByDiagonal) grouping = GroupDiagonalTopLeftToBottomRight;
  auto groups = t.GetCharactersGrouped({.Input = true}, grouping);
  for (const auto& group : groups) {
    for (Character* c : group) {
      Path* p = TRY(c->motion.NewPath("input_path", {.Speed = config_.MovementSpeed, .Ease = config_.MovementEasing, .HasEase = true}));
      TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    }
  }
  for (size_t i = 0; i < groups.size(); i++) {
    const std::vector<Character*> members = groups[i];
    std::deque<Character*> order(members.begin(), members.end());
    // With Merge on, even groups (0, 2, ...) come from the far side and odd ones from the near
    // side, and ReverseDirection is not consulted.
    const bool far = config_.Merge ? i % 2 == 0 : config_.ReverseDirection;
    for (Character* c : order) {
      const Coord in = c->InputCoord;
      const int k = in.Column - in.Row;
      switch (config_.Grouping) {
        case SlideByRow: c->motion.SetCoordinate(far ? Coord{cv.Right + 1, in.Row} : Coord{cv.Left - 1, in.Row}); break;
        case SlideByColumn: c->motion.SetCoordinate(far ? Coord{in.Column, cv.Bottom - 1} : Coord{in.Column, cv.Top + 1}); break;
        case SlideByDiagonal:
          // Column minus row is constant along a diagonal, so adding k to a row gives the column
          // where the diagonal crosses it. For a character at column 2, row 4, k is -2; with
          // Bottom at 1 the near start is column -2, row 0.
          c->motion.SetCoordinate(far ? Coord{k + cv.Top + 1, cv.Top + 1} : Coord{k + cv.Bottom - 1, cv.Bottom - 1});
          break;
      }
    }
    // The release order starts from the side the group enters from.
    const bool known = config_.Grouping == SlideByRow || config_.Grouping == SlideByColumn ||
                       config_.Grouping == SlideByDiagonal;
    // Rows and columns are reversed when they enter from the near side, diagonals when they enter
    // from the far side. A row efgh coming from the left is thus released as h, g, f, e, so the
    // character with the longest way to go leaves first.
    if (known && (config_.Grouping == SlideByDiagonal ? far : !far)) std::reverse(order.begin(), order.end());
    for (Character* c : members) {
      ColorPair fin = finalColors(engine, *c, fg);
      Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 12});
      if (dynamic) {
        TRY(s->AddFrame(c->InputSymbol, config_.FinalGradientFrames, {.Colors = fin}));
      } else {
        // Ten steps from the first stop to the character's final colour give 11 colours and so 11
        // frames. In dynamic mode one frame with the final colours takes the place of this fade.
        Gradient ramp = TRY(NewGradient({config_.FinalGradientStops.front(), fin.Fg}, {10}, false));
        TRY(s->ApplyGradientToSymbols({c->InputSymbol}, config_.FinalGradientFrames, &ramp, nullptr));
      }
      engine.ActivateScene(*c, s->ID);
    }
    pendingGroups_.push_back(std::move(order));
  }
  currentGap_ = 0;
  return base::Ok();
}

bool Slide::Advance(Engine& engine) {
  // The effect is over only when no group waits, none is still releasing and no released character
  // is active. During the opening gap nothing is active yet, so the pending check keeps the effect
  // alive.
  if (pendingGroups_.empty() && engine.ActiveCount() == 0 && activeGroups_.empty()) return false;
  if (!pendingGroups_.empty()) {
    // The counter goes from 0 to Gap and the start itself takes a call, so groups start Gap + 1
    // calls apart. With a gap of 2, they start on calls 3, 6, 9.
    if (currentGap_ == config_.Gap) {
      activeGroups_.push_back(std::move(pendingGroups_.front()));
      pendingGroups_.pop_front();
      currentGap_ = 0;
    } else {
      currentGap_++;
    }
  }
  for (auto& group : activeGroups_) {
    if (group.empty()) continue;
    Character* c = group.front();
    group.pop_front();
    if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
    engine.ActivatePath(*c, "input_path");
    engine.Activate(*c);
  }
  // Drained groups are removed after the loop, because erasing inside it would invalidate the
  // iteration over activeGroups_.
  std::erase_if(activeGroups_, [](const auto& g) { return g.empty(); });
  engine.Update();
  return true;
}

}  // namespace lumorance

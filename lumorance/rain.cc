/*
 * Drops the input characters from the top of the canvas as coloured raindrops that turn into text
 * where they land. Build gives each character a falling scene, a path to its cell and a fade that
 * starts on arrival, and sorts the characters into rows. Advance takes one row at a time and
 * releases one or two random characters from it per frame.
 */
#include "lumorance/rain.h"

namespace lumorance {

RainConfig DefaultRainConfig() {
  RainConfig c;
  for (const char* hex : {"00315C", "004C8F", "0075DB", "3F91D9", "78B9F2", "9AC8F5", "B8D8F8", "E3EFFC"}) {
    c.RainColors.push_back(MustParseColor(hex));
  }
  c.RainSymbols = {"o", ".", ",", "*", "|"};
  c.FinalGradientStops = {MustParseColor("488bff"), MustParseColor("b2e7de"), MustParseColor("57eaf7")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewRain(RainConfig config) { return std::make_unique<Rain>(std::move(config)); }

base::Status Rain::Build(Engine& engine) {
  // Both lists must have entries before the loop below draws from them with Choice.
  TRY(requireSome("rain", "RainColors", config_.RainColors.size(), "colour"));
  TRY(requireSome("rain", "RainSymbols", config_.RainSymbols.size(), "symbol"));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    // Drawn once per character and used for the drop and the start of both ramps, so the colour
    // does not jump on landing.
    const Color drop = engine.rng.Choice(config_.RainColors);
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    Scene* fall = c->animation.NewScene("", opts);
    TRY(fall->AddFrame(engine.rng.Choice(config_.RainSymbols), 1, {.Colors = Fg(drop)}));
    std::optional<Gradient> toFg, toBg;
    if (fin.HasFg) toFg = TRY(NewGradient({drop, fin.Fg}, {7}, false));
    if (fin.HasBg) toBg = TRY(NewGradient({drop, fin.Bg}, {7}, false));
    Scene* fade = c->animation.NewScene("", opts);
    TRY(applyRampOrPlain(fade, c->InputSymbol, 3, toFg, toBg));
    engine.ActivateScene(*c, fall->ID);
    c->motion.SetCoordinate({c->InputCoord.Column, t.canvas.Top});
    Path* p = TRY(c->motion.NewPath("", {.Speed = engine.rng.Uniform(config_.MovementSpeedLow, config_.MovementSpeedHigh),
                                         .Ease = config_.MovementEasing, .HasEase = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    // The fade is tied to this path's ID, so the drop symbol stays until the character reaches its
    // cell.
    c->RegisterEvent(PathComplete, PathCaller(p->ID), ActivateScene(fade->ID));
    engine.ActivatePath(*c, p->ID);
    rowGroups_[c->InputCoord.Row].push_back(c);
  }
  // Lists each row once, which lets Advance extract it without checking that the key exists.
  for (const auto& [row, chars] : rowGroups_) rowOrder_.push_back(row);
  return base::Ok();
}

bool Rain::Advance(Engine& engine) {
  if (rowOrder_.empty() && pending_.empty() && engine.ActiveCount() == 0) return false;
  if (pending_.empty() && !rowOrder_.empty()) {
    // Takes the row out of the map and moves its list, so nothing is copied.
    auto row = rowGroups_.extract(rowOrder_.front());
    rowOrder_.pop_front();
    pending_ = std::move(row.mapped());
  }
  int n = int(engine.rng.IntBetween(1, 2));
  // A frame never reaches into the next row: with three characters left and two draws of 2, the
  // second frame releases only one.
  for (int i = 0; i < n && !pending_.empty(); i++) {
    size_t k = size_t(engine.rng.IndexBelow(int64_t(pending_.size())));
    Character* c = pending_[k];
    pending_.erase(pending_.begin() + std::ptrdiff_t(k));
    engine.terminal.SetCharacterVisibility(*c, true);
    engine.Activate(*c);
  }
  engine.Update();
  return true;
}

}  // namespace lumorance

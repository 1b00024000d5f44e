/*
 * Decodes a packed clip of tone masks once per process and plays it with the text's own
 * characters. Build scales the masks to the canvas, pairs the resulting cells with input
 * characters or added fillers, parks the surplus off the canvas, and gives each character a flight
 * out and a flight home with matching colour ramps. Advance then steps through gathering, posing,
 * playing and going home, and returns false when nothing is active any more. The placements are
 * shared by these phases: their visible flags must follow the terminal's visibility, since show
 * and beginHome only touch characters whose flag disagrees.
 */
#include "lumorance/tuffbaby.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/base64.h"
#include "base/format.h"
#include "lumorance/tuffclip/clip.h"

namespace lumorance {

namespace {

// One byte per mask cell, frame after frame, row after row; tuffFrames slices the buffer by this
// layout.
constexpr size_t kClipBytes = size_t(tuffFrameCount) * tuffMaskHeight * tuffMaskWidth;

// Broken clip data ends the process instead of returning a status, so callers need no error path
// after it.
[[noreturn]] void clipFault(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

std::string inflateClip(std::string_view packed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) clipFault(std::string("lumorance: tuffbaby frame data is not valid zlib: ") + (z.msg ? z.msg : "cannot start"));
  // An overlong stream fills all kClipBytes + 1 bytes, passes the truncation test below and is
  // then caught by the size test. With an exact buffer it could not be told from a stream cut off
  // just before its end.
  std::string out(kClipBytes + 1, '\0');  // one byte more shows a stream that is too long
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::string msg = z.msg ? z.msg : "";
  size_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
    clipFault("lumorance: tuffbaby frame data is not valid zlib: " + (msg.empty() ? std::to_string(rc) : msg));
  // Even a full kClipBytes counts as truncated without Z_STREAM_END, because the stream's closing
  // checksum was never reached. A stream that ends properly but too early falls through to the
  // size test instead.
  if (rc != Z_STREAM_END && got <= kClipBytes)
    clipFault("lumorance: tuffbaby frame data is truncated: " + (msg.empty() ? std::string("unexpected end") : msg));
  if (got != kClipBytes) clipFault("lumorance: tuffbaby frame data is the wrong size");
  out.resize(got);
  return out;
}

// Integer arcs: the midpoint pushed sideways, so flights curve.
Coord tuffArc(Coord from, Coord to) {
  // The offset is perpendicular to the flight, and the division truncates towards zero. From (0,
  // 0) to (12, 0) the midpoint (6, 0) moves to (6, 2); from (0, 0) to (0, 9) it is (0, 4) and
  // moves to (-3, 4).
  int dc = to.Column - from.Column, dr = to.Row - from.Row;
  return {(from.Column + to.Column) / 2 - dr / 3, (from.Row + to.Row) / 2 + dc / 6};
}

// Picks count of the list spread evenly over it.
std::vector<Character*> tuffStride(const std::vector<Character*>& from, size_t count) {
  std::vector<Character*> out;
  out.reserve(count);
  // Ten entries with count 4 give indexes 0, 2, 5 and 7. Entries stay distinct only while count is
  // no larger than the list, which both callers ensure; a count of 0 never reaches the division.
  for (size_t j = 0; j < count; j++) out.push_back(from[j * from.size() / count]);
  return out;
}

// An empty symbol counts as blank too, so it is never used as a filler.
bool blank(const Character& c) { return c.InputSymbol == " " || c.InputSymbol.empty(); }

// Sets the visual directly, without a scene. When existing colours always win, the tone and
// boldness are replaced by the input's own, so for such characters the clip shows only through
// hiding and revealing.
void tuffSetTone(Animation& a, const std::string& symbol, const ColorPair& pair, bool bold, bool usesInputColors) {
  VisualParams p;
  p.Colors = pair;
  p.Bold = bold;
  if (a.existingColorHandling == AlwaysExistingColors && usesInputColors) {
    p.Colors = a.InputColors;
    p.Bold = a.InputBold;
  }
  a.currentVisual = a.visuals->get(symbol, p);
}

}  // namespace

const std::vector<tuffFrame>& tuffFrames() {
  static std::once_flag once;
  static std::string* bytes = nullptr;
  static std::vector<tuffFrame>* frames = nullptr;
  // The first caller decodes and any concurrent one waits, so nobody sees half-filled frames. The
  // rows are views into bytes, which must therefore stay unchanged once they are cut.
  std::call_once(once, [] {
    auto packed = base::base64::Decode(tuffFrameData);
    if (!packed) clipFault("lumorance: tuffbaby frame data is not valid base64: " + packed.error().Message());
    // Kept for the program's life: every effect instance reads views into it.
    bytes = new std::string(inflateClip(*packed));
    frames = new std::vector<tuffFrame>(tuffFrameCount);
    for (size_t f = 0; f < size_t(tuffFrameCount); f++)
      for (size_t r = 0; r < size_t(tuffMaskHeight); r++)
        (*frames)[f][r] = std::string_view(*bytes).substr((f * tuffMaskHeight + r) * tuffMaskWidth, tuffMaskWidth);
  });
  return *frames;
}

int tuffSample(const tuffFrame& grid, int column, int row, int width, int height) {
  int c0 = column * tuffMaskWidth / width;
  // A cell covers at least one mask column even when the picture is larger than the mask. With a
  // mask 10 wide drawn 20 wide, column 2 starts at 20 / 20 = 1 and would end at 30 / 20 = 1, an
  // empty range; c0 + 1 makes it column 1. Rows work the same way.
  int c1 = std::min(std::max((column * tuffMaskWidth + tuffMaskWidth) / width, c0 + 1), tuffMaskWidth);
  int r0 = row * tuffMaskHeight / height;
  int r1 = std::min(std::max((row * tuffMaskHeight + tuffMaskHeight) / height, r0 + 1), tuffMaskHeight);
  int all = 0, inked = 0, sum = 0;
  for (int r = r0; r < r1; r++) {
    for (int c = c0; c < c1; c++) {
      all++;
      char b = grid[size_t(r)][size_t(c)];
      if (b == tuffGround) continue;
      inked++;
      sum += b - '0';
    }
  }
  // A cell inked exactly half still counts as inked. Getting past this test also means inked is at
  // least 1, so the division below cannot be by zero.
  if (all == 0 || 2 * inked < all) return 0;
  // Rounds the mean of the inked samples alone, halves upwards: tones 3 and 4 give (7 + 1) / 2 =
  // 4. The lower bound of 1 keeps an inked cell apart from 0, which means hidden.
  return std::clamp((sum + inked / 2) / inked, 1, 5);
}

std::vector<tuffCell> TuffBaby::layout(const Canvas& cv) {
  const auto& frames = tuffFrames();
  // The smaller ratio fits the whole mask in and keeps its proportions; the clamps below keep at
  // least one cell per side after rounding.
  double scale = std::min(double(cv.Width) / tuffMaskWidth, double(cv.Height) / tuffMaskHeight);
  int width = std::clamp(int(std::nearbyint(scale * tuffMaskWidth)), 1, std::max(cv.Width, 1));
  int height = std::clamp(int(std::nearbyint(scale * tuffMaskHeight)), 1, std::max(cv.Height, 1));
  int left = cv.Left + (cv.Width - width) / 2;
  // Canvas rows grow upwards while mask rows run downwards, so the top row is found first and r is
  // subtracted from it. With an odd number of spare rows the extra one ends up above the picture.
  int top = cv.Bottom + (cv.Height - height) / 2 + height - 1;
  std::vector<tuffCell> cells;
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      tuffCell cell{{left + c, top - r}, {}};
      bool any = false;
      for (size_t f = 0; f < frames.size(); f++) {
        cell.tones[f] = uint8_t(tuffSample(frames[f], c, r, width, height));
        any = any || cell.tones[f] != 0;
      }
      // A cell is kept if it is inked in at least one frame; show hides it during the others.
      // Cells come out top to bottom and left to right, the order chooseCharacters also sorts
      // into.
      if (any) cells.push_back(cell);
    }
  }
  return cells;
}

Coord TuffBaby::tuffNearestExit(const Canvas& cv, Coord at) {
  // A row weighs as much as two columns. On a canvas of columns 1 to 80 and rows 1 to 24, a
  // character at (10, 20) has left 9 and up 8, so it leaves through the top to (10, 25). Ties go
  // to left, then right, then down.
  int up = 2 * (cv.Top - at.Row), down = 2 * (at.Row - cv.Bottom);
  int right = cv.Right - at.Column, left = at.Column - cv.Left;
  int shortest = std::min({up, down, right, left});
  if (left == shortest) return {cv.Left - 1, at.Row};
  if (right == shortest) return {cv.Right + 1, at.Row};
  if (down == shortest) return {at.Column, cv.Bottom - 1};
  return {at.Column, cv.Top + 1};
}

TuffBabyConfig DefaultTuffBabyConfig() {
  TuffBabyConfig c;
  c.FillerSymbols = {"t", "u", "f", "f"};
  // Build refuses a list whose length is not tuffToneCount, so tones can be replaced but not added
  // or dropped.
  c.Tones = {MustParseColor("241f1c"), MustParseColor("55402c"), MustParseColor("9a6f42"),
             MustParseColor("d8b071"), MustParseColor("fff8ec")};
  c.FinalGradientStops = {MustParseColor("ffe9b8"), MustParseColor("e8a33d"), MustParseColor("8c4a15")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewTuffBaby(TuffBabyConfig config) { return std::make_unique<TuffBaby>(std::move(config)); }

// Picks at most one input character per cell, inked ones before blanks. With 5 cells, 3 inked
// characters and 10 blanks, it takes all 3 and the blanks at indexes 0 and 5. Whatever is not
// picked is returned as parked.
TuffBaby::chosenSplit TuffBaby::chooseCharacters(Engine& engine, size_t cells) const {
  Terminal& t = engine.terminal;
  std::vector<Character*> blanks, inked;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight))
    (blank(*c) ? blanks : inked).push_back(c);
  std::vector<Character*> picked = cells < inked.size() ? tuffStride(inked, cells) : inked;
  if (picked.size() < cells) {
    size_t want = std::min(cells - picked.size(), blanks.size());
    auto more = want == blanks.size() ? blanks : tuffStride(blanks, want);
    picked.insert(picked.end(), more.begin(), more.end());
  }
  // Blanks were appended after the inked characters, so reading order has to be restored; Build
  // hands characters to cells in this order, which keeps upper text in the upper part of the
  // picture.
  std::stable_sort(picked.begin(), picked.end(), [](const Character* a, const Character* b) {
    if (a->InputCoord.Row != b->InputCoord.Row) return a->InputCoord.Row > b->InputCoord.Row;
    return a->InputCoord.Column < b->InputCoord.Column;
  });
  std::unordered_set<const Character*> taken(picked.begin(), picked.end());
  chosenSplit out;
  out.chosen = std::move(picked);
  for (Character* c : t.InputCharacters)
    if (!taken.contains(c)) out.parked.push_back(c);
  return out;
}

// Under dynamic colours a flight starts from the input's own colours, with grey for a missing
// foreground, and carries the input's background along; otherwise it starts from the final pair.
ColorPair TuffBaby::startColors(const Character& c, const ColorPair& fin, bool dynamic) const {
  if (!dynamic) return fin;
  const ColorPair& in = c.animation.InputColors;
  return {in.HasFg ? in.Fg : DynamicNeutralGrey, true, in.Bg, in.HasBg};
}

base::Status TuffBaby::buildRamp(Character& c, const std::string& id, const ColorPair& from, const ColorPair& to,
                                 int ticks, SyncMetric sync) {
  Scene* s = c.animation.NewScene(id, {.Sync = sync, .UsesInputColors = c.UsesInputColors});
  Gradient ramp = TRY(NewGradient({from.HasFg ? from.Fg : DynamicNeutralGrey, to.HasFg ? to.Fg : DynamicNeutralGrey},
                                  {tuffRampSteps}, false));
  for (Color col : ramp.Spectrum) {
    TRY(s->AddFrame(c.InputSymbol, ticks, VisualParams{.Colors = {col, true, from.Bg, from.HasBg}}));
  }
  // Ramp frames always have a foreground and keep the background of from. A target with its own
  // background, or with no foreground, needs this extra frame to be reached exactly.
  if (to.HasBg || !to.HasFg) TRY(s->AddFrame(c.InputSymbol, ticks, VisualParams{.Colors = to}));
  return base::Ok();
}

// Builds the scene for the way in, ending on the first frame's tone, and the one for the way home,
// starting from the last frame's. The returned pair becomes the placement's carried colours, from
// which show takes the background.
base::Result<ColorPair> TuffBaby::dressForPicture(Character& c, const std::array<uint8_t, tuffFrameCount>& tones,
                                                  const ColorPair& fin, bool dynamic) {
  ColorPair start = startColors(c, fin, dynamic);
  ColorPair first{toneColor(tones[0]), true, start.Bg, start.HasBg};
  ColorPair last{toneColor(tones[tuffFrameCount - 1]), true, start.Bg, start.HasBg};
  TRY(buildRamp(c, "gatherRamp", start, first, 1, SyncDistance));
  TRY(buildRamp(c, "settle", last, fin, tuffSettleDuration, SyncNone));
  return start;
}

base::Status TuffBaby::dressForExit(Character& c, const ColorPair& fin, bool dynamic) {
  // Parked characters have no cell, so they borrow level 1 for every frame: they fade to that tone
  // on the way out and back from it on return.
  std::array<uint8_t, tuffFrameCount> ones;
  ones.fill(1);
  TRY(dressForPicture(c, ones, fin, dynamic));
  return base::Ok();
}

base::Status TuffBaby::buildFlights(Character& c, Coord target, Coord home, const ColorPair& fin, bool leaving) {
  double speed = config_.GatherSpeed;
  Easing ease = config_.GatherEase;
  std::vector<Coord> control;
  // A flight that goes nowhere gets no control point.
  if (!(c.InputCoord == target)) control = {tuffArc(c.InputCoord, target)};
  // With a positive ExitSpeed, parked characters leave in a straight line at their own speed and
  // easing; otherwise they use the gathering speed and curve.
  if (leaving && config_.ExitSpeed > 0) {
    control.clear();
    ease = config_.ExitEase;
    speed = config_.ExitSpeed;
  }
  Path* gather = TRY(c.motion.NewPath("gather", {.Speed = speed, .Ease = ease, .HasEase = true,
                                                 .Layer = tuffFlightLayer, .HasLayer = true}));
  TRY(gather->NewWaypoint(target, control, ""));
  std::vector<Coord> back;
  if (!(target == home)) back = {tuffArc(target, home)};
  Path* homePath = TRY(c.motion.NewPath("home", {.Speed = config_.HomeSpeed, .Ease = config_.HomeEase,
                                                 .HasEase = true, .Layer = tuffFlightLayer, .HasLayer = true}));
  TRY(homePath->NewWaypoint(home, back, ""));
  c.RegisterEvent(PathComplete, PathCaller("gather"), SetLayer(0));
  c.RegisterEvent(PathComplete, PathCaller("home"), SetLayer(0));
  // A flight may have picked up a background from carryFlightsOverBackgrounds. If the settle scene
  // has already finished, no later frame would replace it, so the final look is set again on
  // landing. The pair is captured by value because the callback runs long after this call.
  c.RegisterEvent(PathComplete, PathCaller("home"), Callback([fin](Engine&, Character& ch) {
                    if (ch.animation.ActiveSceneIsComplete())
                      ch.animation.SetAppearance(ch.InputSymbol, fin, ch.UsesInputColors);
                  }));
  return base::Ok();
}

base::Status TuffBaby::Build(Engine& engine) {
  if (config_.Tones.size() != size_t(tuffToneCount)) {
    return base::Err(base::Errorf("lumorance: tuffbaby needs exactly %d tones, got %d", tuffToneCount,
                                  int(config_.Tones.size())));
  }
  // Posing and playing measure time on the engine's clock, so one advancing 1/60 s per frame is
  // supplied when there is none.
  if (!engine.clock) engine.clock = Clock::Virtual(1.0 / 60);
  Terminal& t = engine.terminal;
  std::vector<tuffCell> cells = layout(t.canvas);
  if (cells.empty()) return base::Err("lumorance: the canvas is too small to hold the picture");
  bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops, config_.FinalGradientSteps,
                                            config_.FinalGradientDirection));
  std::unordered_map<const Character*, ColorPair> fin;
  for (Character* c : t.InputCharacters) fin[c] = finalColors(engine, *c, fg);

  chosenSplit split = chooseCharacters(engine, cells.size());
  parked_ = split.parked;

  // Fillers repeat the text's own visible symbols in order. The configured list serves only when
  // the text has none, and the asterisk keeps the modulo below from dividing by zero.
  std::vector<std::string> fillers;
  for (Character* c : t.InputCharacters)
    if (!blank(*c)) fillers.push_back(c->InputSymbol);
  if (fillers.empty()) fillers = config_.FillerSymbols;
  if (fillers.empty()) fillers = {"*"};

  const size_t n = cells.size(), chosen = split.chosen.size();
  size_t used = 0, made = 0;
  for (size_t i = 0; i < n; i++) {
    Character* ch;
    ColorPair final;
    // Spreads the chosen characters evenly among the cells. With n = 5 and 2 chosen, i * 2 / 5
    // runs 0, 0, 0, 1, 1, so cells 0 and 3 get text and the rest fillers. As chosen never exceeds
    // n, the quotient skips no value and every chosen character is placed.
    if (chosen > 0 && used < chosen && i * chosen / n == used) {
      ch = split.chosen[used++];
      final = fin[ch];
    } else {
      ch = t.AddCharacter(fillers[made % fillers.size()], t.canvas.RandomCoord(engine.rng, true, false));
      made++;
      added_.push_back(ch);
    }
    ColorPair start = TRY(dressForPicture(*ch, cells[i].tones, final, dynamic));
    TRY(buildFlights(*ch, cells[i].coord, ch->InputCoord, final, false));
    placed_.push_back({ch, start, cells[i].tones, false});
  }
  for (Character* ch : parked_) {
    const ColorPair& final = fin[ch];
    TRY(dressForExit(*ch, final, dynamic));
    TRY(buildFlights(*ch, tuffNearestExit(t.canvas, ch->InputCoord), ch->InputCoord, final, true));
  }
  for (auto* list : {&t.InputCharacters, &t.AddedCharacters}) {
    for (Character* c : *list) {
      t.SetCharacterVisibility(*c, true);
      engine.ActivateScene(*c, "gatherRamp");
      engine.Activate(*c);
      engine.ActivatePath(*c, "gather");
    }
  }
  for (tuffPlacement& p : placed_) p.visible = true;
  phase_ = tuffGathering;
  poseRemaining_ = std::max(config_.PoseFrames, 0);
  frame_ = 0;
  playStart_ = 0;
  playFrames_ = std::max(config_.Loops, 0) * tuffFrameCount;
  // Without loops the playing phase goes straight to the flight home.
  clipDone_ = config_.Loops < 1;
  return base::Ok();
}

// Gives a flying character that has no background the one of the settled character beneath it, so
// it leaves no hole in a coloured area. It runs after engine.Update because it needs this tick's
// positions and visuals.
void TuffBaby::carryFlightsOverBackgrounds(Engine& engine) {
  Terminal& t = engine.terminal;
  if (t.Config.existingColorHandling != DynamicExistingColors) return;
  for (Character* c : engine.ActiveCharacters()) {
    const CharacterVisual* v = c->animation.currentVisual;
    if (!c->IsVisible || !c->motion.hasActivePath || !v || !v->Colors.HasFg || v->Colors.HasBg) continue;
    Character* under = t.CharacterAtInputCoord(c->motion.CurrentCoord);
    if (!under || under == c || !under->IsVisible || !(under->motion.CurrentCoord == under->InputCoord)) continue;
    const CharacterVisual* uv = under->animation.currentVisual;
    if (!uv || !uv->Colors.HasBg) continue;
    c->animation.SetAppearance(v->Symbol, {v->Colors.Fg, true, uv->Colors.Bg, true}, c->UsesInputColors);
  }
}

void TuffBaby::show(Engine& engine, int f) {
  for (tuffPlacement& p : placed_) {
    int level = p.tones[size_t(f)];
    // True exactly when the flag and the tone disagree: shown with level 0, or hidden with a level
    // above 0.
    if ((level == 0) == p.visible) {
      engine.terminal.SetCharacterVisibility(*p.ch, level > 0);
      p.visible = level > 0;
    }
    if (level > 0) {
      ColorPair look{toneColor(level), true, p.carried.Bg, p.carried.HasBg};
      tuffSetTone(p.ch->animation, p.ch->InputSymbol, look, level >= tuffBoldFrom, p.ch->UsesInputColors);
    }
  }
}

void TuffBaby::play(Engine& engine) {
  Clock::AdvanceFrame(engine.clock ? &*engine.clock : nullptr);
  double period = config_.SourceFrameRate > 0 ? 1 / config_.SourceFrameRate : 0.1;
  double elapsed = Clock::Elapsed(engine.clock ? &*engine.clock : nullptr);
  // The frame follows from elapsed time, not from a count of calls, so slow ticks skip frames. The
  // small addition absorbs rounding: at a period of 0.1, an elapsed 0.29999999 gives index 3
  // instead of 2.
  auto index = static_cast<int64_t>(std::trunc((elapsed - playStart_ + 1e-6) / period));
  if (index >= playFrames_) {
    frame_ = tuffFrameCount - 1;
    clipDone_ = true;
    return;
  }
  int f = int(index % tuffFrameCount);
  // Frame 0 is already on screen from the end of gathering, so each frame is drawn only on a
  // change.
  if (f != frame_) {
    frame_ = f;
    show(engine, f);
  }
}

void TuffBaby::beginHome(Engine& engine) {
  Terminal& t = engine.terminal;
  phase_ = tuffGoingHome;
  // Cells empty in the last shown frame are hidden, and have to reappear before their characters
  // can be seen flying home.
  for (tuffPlacement& p : placed_) {
    if (p.visible) continue;
    t.SetCharacterVisibility(*p.ch, true);
    p.visible = true;
  }
  for (auto* list : {&t.InputCharacters, &t.AddedCharacters}) {
    for (Character* c : *list) {
      engine.ActivateScene(*c, "settle");
      engine.Activate(*c);
      engine.ActivatePath(*c, "home");
    }
  }
  // Fillers are not part of the text, so they vanish as they land.
  for (Character* c : added_) {
    c->RegisterEvent(PathComplete, PathCaller("home"),
                     Callback([](Engine& e, Character& ch) { e.terminal.SetCharacterVisibility(ch, false); }));
  }
}

bool TuffBaby::Advance(Engine& engine) {
  switch (phase_) {
    case tuffGathering:
      engine.Update();
      carryFlightsOverBackgrounds(engine);
      if (engine.ActiveCount() == 0) {
        phase_ = tuffPosing;
        show(engine, 0);
      }
      return true;
    case tuffPosing:
      Clock::AdvanceFrame(engine.clock ? &*engine.clock : nullptr);
      if (poseRemaining_ <= 0) {
        phase_ = tuffPlaying;
        // The start is read after the pose, so time spent posing does not count as clip time.
        playStart_ = Clock::Elapsed(engine.clock ? &*engine.clock : nullptr);
      } else {
        poseRemaining_--;
      }
      return true;
    case tuffPlaying:
      if (!clipDone_) {
        play(engine);
        return true;
      }
      beginHome(engine);
      // The first homeward step happens in this same call, so no tick passes without movement
      // between clip and flight.
      [[fallthrough]];
    case tuffGoingHome:
      if (engine.ActiveCount() == 0) return false;
      engine.Update();
      carryFlightsOverBackgrounds(engine);
      return true;
  }
  return false;
}

}  // namespace lumorance

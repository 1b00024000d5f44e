/*
 * Fills the effect registry with one entry for each effect header included here. An entry joins a
 * name and a one-line description to a factory that builds the effect from its default
 * configuration, followed by a flag and a note. Nothing is constructed during registration: the
 * default configuration and the effect come into being when a factory is called.
 */
#include "lumorance/binarypath.h"
#include "lumorance/blackhole.h"
#include "lumorance/bouncyballs.h"
#include "lumorance/bubbles.h"
#include "lumorance/burn.h"
#include "lumorance/crumble.h"
#include "lumorance/decrypt.h"
#include "lumorance/errorcorrect.h"
#include "lumorance/expand.h"
#include "lumorance/fireworks.h"
#include "lumorance/helpers.h"
#include "lumorance/highlight.h"
#include "lumorance/laseretch.h"
#include "lumorance/matrix.h"
#include "lumorance/middleout.h"
#include "lumorance/orbittingvolley.h"
#include "lumorance/overflow.h"
#include "lumorance/pour.h"
#include "lumorance/print.h"
#include "lumorance/rain.h"
#include "lumorance/randomsequence.h"
#include "lumorance/rings.h"
#include "lumorance/scattered.h"
#include "lumorance/slice.h"
#include "lumorance/slide.h"
#include "lumorance/smoke.h"
#include "lumorance/spotlights.h"
#include "lumorance/spray.h"
#include "lumorance/swarm.h"
#include "lumorance/sweep.h"
#include "lumorance/synthgrid.h"
#include "lumorance/thunderstorm.h"
#include "lumorance/tuffbaby.h"
#include "lumorance/unstable.h"
#include "lumorance/vhstape.h"
#include "lumorance/waves.h"
#include "lumorance/wipe.h"

namespace lumorance {

// Entries are registered in the order written, when this function is called, and do not depend on
// static initialisers in the effects' own sources. A new effect needs its include above and an
// entry here. Each name matches its header's base name, so bubbles belongs to lumorance/bubbles.h.
// The factories capture nothing and make a fresh configuration on every call, so two effects of
// one kind share no state. That matters because running an effect uses up what its Build prepared,
// as Bubbles does with its waiting bubbles.
void registerBuiltinEffects() {
  Register({"binarypath", "Each character breaks into the binary digits of its code point, which travel the screen and collapse back into it",
            [] { return NewBinaryPath(DefaultBinaryPathConfig()); }, false, ""});
  Register({"crumble", "The text weakens, crumbles into dust on the floor, is vacuumed off the top, then reforms",
            [] { return NewCrumble(DefaultCrumbleConfig()); }, false, ""});
  Register({"fireworks", "Characters launch from the bottom in shells, burst apart, and fall into place",
            [] { return NewFireworks(DefaultFireworksConfig()); }, false, ""});
  // The defaults leave the rainbow off and pop each bubble at the lowest home row of its own
  // characters. Canvas-bottom and anywhere pops need a configuration other than the one this
  // factory passes.
  Register({"bubbles", "Groups of characters ride a bubble down the screen, which pops and drops them into place",
            [] { return NewBubbles(DefaultBubblesConfig()); }, false, ""});
  // Build refuses an empty colour or symbol list. The default configuration fills both, so an
  // effect from this factory passes those two checks; a configuration built from scratch starts
  // with both lists empty.
  Register({"bouncyballs", "Balls drop from above the screen, bounce where each character belongs, and settle into it",
            [] { return NewBouncyBalls(DefaultBouncyBallsConfig()); }, false, ""});
  Register({"decrypt", "Types out ciphertext, then decrypts it into the real text",
            [] { return NewDecrypt(DefaultDecryptConfig()); }, false, ""});
  Register({"errorcorrect", "Some characters start in each other's places, then swap back one pair at a time",
            [] { return NewErrorCorrect(DefaultErrorCorrectConfig()); }, false, ""});
  Register({"expand", "Characters start stacked in the middle of the screen and move out to their places",
            [] { return NewExpand(DefaultExpandConfig()); }, false, ""});
  Register({"highlight", "A band of brighter colour sweeps across the text, like light moving over it",
            [] { return NewHighlight(DefaultHighlightConfig()); }, false, ""});
  Register({"blackhole", "The text becomes a starfield, a black hole swallows it, then the singularity explodes and puts it back",
            [] { return NewBlackhole(DefaultBlackholeConfig()); }, false, ""});
  // The flag before the note is true here and for laseretch, matrix, slice, synthgrid, overflow,
  // print, smoke and sweep, and false for the rest. It is a bare positional value, so a copied
  // entry brings its neighbour's setting along; set it deliberately for each new effect.
  Register({"burn", "Fire spreads through the text from a random cell, and each character cools into its colour behind it",
            [] { return NewBurn(DefaultBurnConfig()); }, true, ""});
  Register({"laseretch", "A laser beam cuts the text onto the screen one character at a time, throwing sparks",
            [] { return NewLaserEtch(DefaultLaserEtchConfig()); }, true, ""});
  Register({"matrix", "Green rain falls down the screen and the text resolves out of it",
            [] { return NewMatrix(DefaultMatrixConfig()); }, true, ""});
  Register({"middleout",
            "The text collapses onto the centre, spreads along one axis, then expands to fill the canvas",
            [] { return NewMiddleout(DefaultMiddleoutConfig()); }, false, ""});
  Register({"rain", "Characters fall from the top of the screen as raindrops and settle into place",
            [] { return NewRain(DefaultRainConfig()); }, false, ""});
  Register({"randomsequence", "Characters fade in one at a time in a random order until the text is whole",
            [] { return NewRandomSequence(DefaultRandomSequenceConfig()); }, false, ""});
  Register({"scattered", "Characters start in random places and gather into the text",
            [] { return NewScattered(DefaultScatteredConfig()); }, false, ""});
  Register({"slice", "The screen is cut in two and the halves slide in from opposite edges",
            [] { return NewSlice(DefaultSliceConfig()); }, true, ""});
  Register({"swarm", "Characters fly in groups between a few gathering points, then settle into place",
            [] { return NewSwarm(DefaultSwarmConfig()); }, false, ""});
  Register({"synthgrid", "A grid draws itself across the screen and fills its cells in block by block",
            [] { return NewSynthGrid(DefaultSynthGridConfig()); }, true, ""});
  Register({"thunderstorm", "The text dims, rain falls across it, and lightning strikes light it up before the sky clears",
            [] { return NewThunderstorm(DefaultThunderstormConfig()); }, false, ""});
  Register({"unstable", "Scrambles the characters, shakes them until they fly apart, then puts them back",
            [] { return NewUnstable(DefaultUnstableConfig()); }, false, ""});
  // The only entry with a note in its last field. The two literals are joined into one string by
  // the compiler, so the space that ends the first keeps the words apart. The path inside it is
  // plain text, and nothing here will notice if that script is moved.
  Register({"tuffbaby", "Gathers the text into a portrait of tuff baby, plays the clip in it, then sends it home",
            [] { return NewTuffBaby(DefaultTuffBabyConfig()); }, false,
            "Made for lumorance; its clip of a dancing baby in sunglasses is an original drawing "
            "(lumorance/tuffclip/draw.py)"});
  Register({"vhstape", "Rows slip sideways and lose detail like a worn video tape, then the picture is redrawn",
            [] { return NewVhsTape(DefaultVhsTapeConfig()); }, false, ""});
  Register({"waves", "Waves travel across the screen and leave the characters behind them",
            [] { return NewWaves(DefaultWavesConfig()); }, false, ""});
  Register({"wipe", "A line sweeps across the screen and the text appears behind it",
            [] { return NewWipe(DefaultWipeConfig()); }, false, ""});
  // The name has a double t, as do the header and both functions used by the factory. Correcting
  // the spelling in one place alone would break the match between them.
  Register({"orbittingvolley", "Four launchers circle the canvas and fire the characters into place",
            [] { return NewOrbittingVolley(DefaultOrbittingVolleyConfig()); }, false, ""});
  Register({"overflow", "Rows of the text scroll up the screen out of order, then the real rows scroll in behind them",
            [] { return NewOverflow(DefaultOverflowConfig()); }, true, ""});
  Register({"pour", "Characters pour in from one edge of the screen, a row at a time, and settle into place",
            [] { return NewPour(DefaultPourConfig()); }, false, ""});
  Register({"print", "Lines are typed out one at a time, and a print head runs back to the margin between them",
            [] { return NewPrint(DefaultPrintConfig()); }, true, ""});
  Register({"slide", "Characters slide in from off screen, a row at a time, and settle into place",
            [] { return NewSlide(DefaultSlideConfig()); }, false, ""});
  Register({"smoke", "Smoke seeps out from one cell across the canvas and colours the text as it passes",
            [] { return NewSmoke(DefaultSmokeConfig()); }, true, ""});
  Register({"spotlights", "Beams of light search the screen, meet in the middle, then widen until everything is lit",
            [] { return NewSpotlights(DefaultSpotlightsConfig()); }, false, ""});
  Register({"spray", "Characters shoot out of one point on the edge and land in place",
            [] { return NewSpray(DefaultSprayConfig()); }, false, ""});
  Register({"sweep", "Two bands cross the canvas, the first uncovering the characters in grey and the second colouring them",
            [] { return NewSweep(DefaultSweepConfig()); }, true, ""});
  Register({"rings", "Characters form spinning rings, scatter, and return to the text",
            [] { return NewRings(DefaultRingsConfig()); }, false, ""});
}

}  // namespace lumorance

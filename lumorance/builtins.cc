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
#include "lumorance/rain.h"
#include "lumorance/randomsequence.h"
#include "lumorance/scattered.h"
#include "lumorance/slice.h"
#include "lumorance/waves.h"
#include "lumorance/wipe.h"

namespace lumorance {

void registerBuiltinEffects() {
  Register({"binarypath", "Each character breaks into the binary digits of its code point, which travel the screen and collapse back into it",
            [] { return NewBinaryPath(DefaultBinaryPathConfig()); }, false, ""});
  Register({"crumble", "The text weakens, crumbles into dust on the floor, is vacuumed off the top, then reforms",
            [] { return NewCrumble(DefaultCrumbleConfig()); }, false, ""});
  Register({"fireworks", "Characters launch from the bottom in shells, burst apart, and fall into place",
            [] { return NewFireworks(DefaultFireworksConfig()); }, false, ""});
  Register({"bubbles", "Groups of characters ride a bubble down the screen, which pops and drops them into place",
            [] { return NewBubbles(DefaultBubblesConfig()); }, false, ""});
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
  Register({"waves", "Waves travel across the screen and leave the characters behind them",
            [] { return NewWaves(DefaultWavesConfig()); }, false, ""});
  Register({"wipe", "A line sweeps across the screen and the text appears behind it",
            [] { return NewWipe(DefaultWipeConfig()); }, false, ""});
  Register({"orbittingvolley", "Four launchers circle the canvas and fire the characters into place",
            [] { return NewOrbittingVolley(DefaultOrbittingVolleyConfig()); }, false, ""});
}

}  // namespace lumorance

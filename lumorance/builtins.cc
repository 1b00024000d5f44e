#include "lumorance/helpers.h"
#include "lumorance/middleout.h"
#include "lumorance/orbittingvolley.h"

namespace lumorance {

void registerBuiltinEffects() {
  Register({"middleout",
            "The text collapses onto the centre, spreads along one axis, then expands to fill the canvas",
            [] { return NewMiddleout(DefaultMiddleoutConfig()); }, false, ""});
  Register({"orbittingvolley", "Four launchers circle the canvas and fire the characters into place",
            [] { return NewOrbittingVolley(DefaultOrbittingVolleyConfig()); }, false, ""});
}

}  // namespace lumorance

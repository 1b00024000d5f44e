#include "vexa/internal/text/atlas.h"

namespace vexa::text {

// The scene's Atlas is joined here once the scene package is part of the tree.
atlasMaker defaultAtlasMaker() { return nullptr; }

}  // namespace vexa::text

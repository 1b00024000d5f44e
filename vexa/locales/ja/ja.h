#pragma once

// The framework's texts in ja, added to the framework catalog at start-up.

namespace vexa::locales::ja {

// Adds the file to the framework catalog once (start-up does it too); a failure stops the
// program. Calling it also makes sure a program that links this package includes it.
void Load();

}  // namespace vexa::locales::ja

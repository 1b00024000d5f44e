#pragma once

// The framework's texts in zh-Hans, added to the framework catalog at start-up.

namespace vexa::locales::zh_hans {

// Adds the file to the framework catalog once (start-up does it too); a failure stops the
// program. Calling it also makes sure a program that links this package includes it.
void Load();

}  // namespace vexa::locales::zh_hans

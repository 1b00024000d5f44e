#pragma once

// The emulation library for the whole process: found once (environment, resources, the
// executable's folder, the cache, a download) and loaded once; every terminal creation gets
// the outcome of that one attempt.

#include "base/error.h"
#include "vexa/plugins/terminal/internal/library/natives.h"

namespace vexa::terminal {

base::Status Load();

// The framework's cached verified download, set at start-up before the first terminal is
// made; without one a needed download fails.
void setDownloader(library::Fetch fetch);

// Where this program looks: the framework's resources and executable paths, the user's
// cache folder, whether it runs packaged.
library::Places programPlaces();

}  // namespace vexa::terminal

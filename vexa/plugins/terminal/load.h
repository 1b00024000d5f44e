#pragma once

// The emulation library for the whole process: found once (environment, resources, the
// executable's folder, the cache, a download) and loaded once; every terminal creation gets
// the outcome of that one attempt.

#include "base/error.h"
#include "vexa/plugins/terminal/internal/library/natives.h"

namespace vexa::terminal {

base::Status Load();

// How a needed library is fetched: the framework's cached verified download unless this
// replaces it (before the first terminal is made).
void setDownloader(library::Fetch fetch);

// Where this program looks: the framework's resources and executable paths, the user's
// cache folder, whether it runs packaged.
library::Places programPlaces();

}  // namespace vexa::terminal

/* The shared library's own object: everything else comes from the static library. */
#include "standin/vt/ghostty_vt.h"

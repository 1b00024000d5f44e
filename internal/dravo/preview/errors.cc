/*
 * Builds the preview's error values. The fixed ones are handed out by reference, so two calls give
 * the same object, while the two that carry a text of their own are made anew on each call.
 */
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

// A function-local static is built on first call, under the language's own lock, so static
// initialisers elsewhere may use these errors whatever the link order.
#define PREVIEW_SENTINEL(Name, text)     \
  const base::Error& Name() {            \
    static const base::Error e{(text)}; \
    return e;                            \
  }

PREVIEW_SENTINEL(ErrTooLarge, "preview: too large to show")
PREVIEW_SENTINEL(ErrUnreadable, "preview: could not be read")
PREVIEW_SENTINEL(ErrNoDecoder, "preview: no decoder for this picture")
PREVIEW_SENTINEL(ErrNoQuick, "preview: no quick look")
PREVIEW_SENTINEL(ErrLocked, "preview: the PDF is locked with a password")
PREVIEW_SENTINEL(ErrNoPages, "preview: the PDF has no pages")
PREVIEW_SENTINEL(ErrPageFailed, "preview: the page could not be drawn")
PREVIEW_SENTINEL(ErrNoFrame, "preview: no frame could be read")
PREVIEW_SENTINEL(ErrEmpty, "preview: the file is empty")
PREVIEW_SENTINEL(ErrNotJSON, "preview: not valid JSON")
PREVIEW_SENTINEL(ErrCounting, "preview: the lines are still being counted")
PREVIEW_SENTINEL(ErrNotFound, "not found")

#undef PREVIEW_SENTINEL

base::Error ErrNoTool(std::string name) { return base::Error::Make<NoTool>(std::move(name)); }

base::Error lookError(std::string text) { return base::Error::Make<LookError>(std::move(text)); }

}  // namespace dravo::preview

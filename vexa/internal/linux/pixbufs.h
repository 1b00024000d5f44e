#pragma once

// Images through gdk-pixbuf: decoding any format it reads, scaling, and PNG out.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "base/error.h"

namespace vexa::gtkb {

// A pixbuf of the image bytes (the caller unrefs it); none when they are no image.
GdkPixbuf* decodeImage(const std::string& bytes);
// PNG bytes of a pixbuf.
base::Result<std::string> pngOf(GdkPixbuf* p);
// PNG bytes of an image in any format gdk-pixbuf reads.
base::Result<std::string> toPNG(const std::string& bytes);

}  // namespace vexa::gtkb

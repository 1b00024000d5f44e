#pragma once

// Re-packing a decoded picture as encoded bytes, so that the toolkit can drop its pixels once
// they are drawn and decode them again when needed.

#include <string>

#include "base/error.h"
#include "vexa/internal/scene/image.h"

namespace dravo::preview {

// Past this longer side a decoded picture is re-packed.
inline constexpr int packSide = 1600;

// Whether every pixel is fully opaque.
bool opaque(const vexa::scene::Image& img);
// Baseline JPEG of premultiplied RGBA pixels taken as opaque, at a quality of 1 to 100.
base::Result<std::string> encodeJPEG(const vexa::scene::Image& img, int quality);
// JPEG at quality 92 for an opaque picture, else PNG at the fastest compression.
base::Result<std::string> packBytes(const vexa::scene::Image& img);

}  // namespace dravo::preview

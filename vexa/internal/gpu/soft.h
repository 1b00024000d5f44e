#pragma once

// A software stand-in for the GPU: draws the built batches of a Builder into a raster Image
// the way the shader stages of the Metal renderer do (one quad per instance, shaded at pixel
// centres inside the batch scissor, blended with the per-channel source alpha of the second
// output colour; opaque batches overwrite, hole batches erase). It is how the builder is tested
// on a machine without a GPU. Effect batches are not drawn.

#include <functional>

#include "vexa/internal/gpu/builder.h"
#include "vexa/internal/raster/raster.h"

namespace vexa::gpu {

// Resolves a texture handle to the scene image it holds (images and clip masks), or null.
using TextureLookup = std::function<const scene::Image*(Texture)>;

// Clears dst to the scene's clear colour and draws every batch of b (built from s).
void Rasterise(raster::Image& dst, const scene::View& s, const Builder& b, const TextureLookup& textures);

}  // namespace vexa::gpu

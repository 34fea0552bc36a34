#pragma once
// Float tiles written out in their target's format: 8-bit (sRGB through an exact table, the
// same bytes whichever lanes do it), half and full floats.
#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {

// Writes the tile's float pixels over `box` (from `in`, `stride` floats a row) as `format`: the
// target's own, or the twin its view writes as.
void store_tile(TextureState& t, TextureFormat format, const PixelBox& box, const float* in, int stride);
// Formats store_tile writes; a pass over any other leaves the target's bytes alone.
bool stored_format(TextureFormat f);

}  // namespace gpu::cpu

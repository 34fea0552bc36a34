#pragma once
// The shape of the tiles the CPU back end draws a pass in, the tiles its marks are kept for
// (TextureState::tile_marks). Each thread's float tile (16 bytes a pixel) is 64 KB, which stays
// in the second-level cache. Wide and low rather than square: a record's rows are cut at every
// tile's edge, and each piece of a row costs its own set-up (a shadow's row from its table, the
// row's stretches, the rounding and marking of what it drew), so a card 220 pixels wide is cut
// into about 2.7 pieces a row rather than the 4.4 of 64 x 64 tiles.
#include "sys/gpu/gpu.h"

namespace gpu::cpu {

constexpr int TILE_WIDTH = int(TILE_MARK_WIDTH);
constexpr int TILE_HEIGHT = int(TILE_MARK_HEIGHT);

}  // namespace gpu::cpu

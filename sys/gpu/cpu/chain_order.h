#pragma once
// The order of a loop whose tasks wait for single tiles (a frame with backdrop blurs), so that the
// blurs' chains of small passes start early rather than once the frame is nearly drawn.
//
// A blur's passes are a chain: a copy, the pyramid's levels, a composite, and the next blur's
// copy where that reads the composite; blurs drawn in versions of their own
// (texture_versions.h) make chains side by side. Handed out after the frame's tiles, a chain
// started only as the last of those were drawn, and most threads then waited on its small passes.
// Here the tiles the chains read go first, each chain task goes out as soon as what it waits for
// would be drawn, those with the longest run of work after them first, and the tiles nothing in
// a chain waits for fill the gaps. The order changes which thread draws a tile when, never what a
// tile holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gpu::cpu {

// One tile (or one band of a copy) of a pass.
struct TileRef {
  std::uint32_t pass = 0, tile = 0;
  bool operator==(const TileRef&) const = default;
};

struct ChainTask {
  TileRef at;
  float cost = 0;
  std::span<const std::uint32_t> waits;  // the passes whose every task it waits for
  std::span<const TileRef> tile_waits;   // the single tiles it waits for, each of their tasks
};

// Into `order`, the indices of `tasks` in the order they are to be handed out to `threads`
// threads. `tasks` comes in an order in which each task follows all it waits for, and so does
// `order`. A task that waits for something is part of the chain; so is each task it waits for.
// In a play-through of the handing out, each task taking its cost, a free thread takes the chain
// task ready by then with the longest run of costs through the tasks waiting on it, on and on;
// failing that a task outside the chain; failing that the chain task ready soonest. Left as it
// came when `tasks` does not keep each task after what it waits for.
void chain_first_order(std::span<const ChainTask> tasks, std::size_t threads, std::vector<std::uint32_t>& order);

}  // namespace gpu::cpu

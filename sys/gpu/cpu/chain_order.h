#pragma once
// The order of a loop whose tasks wait for single tiles (a frame with backdrop blurs), so that the
// blurs' chain of small passes starts early rather than once the frame is nearly drawn.
//
// The blurs of one frame share a pyramid and a copy of what lies behind them, so their passes are
// one chain: a copy, the pyramid's levels, a composite, the next copy. Handed out after the
// frame's tiles, the chain started only as the last of those were drawn, and most threads then
// waited on its small passes. Here the tiles the chain reads go first, each of the chain's tasks
// goes out as soon as what it waits for would be drawn, and the tiles nothing in the chain waits
// for fill the gaps. The order changes which thread draws a tile when, never what a tile holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gpu::cpu {

// One tile (or one band of a copy) of a pass.
struct TileRef {
  std::uint32_t pass = 0, tile = 0;
};

struct ChainTask {
  TileRef at;
  float cost = 0;
  std::span<const std::uint32_t> waits;  // the passes whose every task it waits for
  std::span<const TileRef> tile_waits;   // the single tiles it waits for, each of their tasks
};

// Into `order`, the indices of `tasks` in the order they are to be handed out to `threads`
// threads. `tasks` comes in an order in which each task follows all it waits for, and so does
// `order`. A task that waits for something is part of the chain; so is each task it waits for,
// which goes just before the first that needs it. Where a play-through of the handing out, each
// task taking its cost, would leave a thread waiting on the chain, the chain's tasks that wait for
// nothing go first, in its order, and then the rest. Left as it came when `tasks` does not keep
// each task after what it waits for.
void chain_first_order(std::span<const ChainTask> tasks, std::size_t threads, std::vector<std::uint32_t>& order);

}  // namespace gpu::cpu

#pragma once
// The order in which the tasks of one loop are handed out when some wait for single tiles of
// other passes (a backdrop blur's copy waits for the tiles behind it, a pass drawing into a
// target again for the same tile of the passes before it). A frame with backdrop blurs is one
// long chain (the tiles behind a blur, its copy, the pyramid's levels, the composite, the next
// blur's copy) beside a frame's worth of tiles that the chain needs little of: the chain's tasks
// go first wherever they are ready, and the other tiles fill the time the chain would leave
// threads waiting.
//
// Each task's priority is the longest path of costs from its start to the end of the loop
// through the tasks that wait for it; the handing out is played through on `threads` threads,
// each task taking its cost, and whenever a thread is free it takes the ready task of highest
// priority. A task is handed out only after every task it waits for, so the order keeps each
// after what it waits for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gpu::cpu {

struct TileWait {
  std::uint32_t pass = 0, tile = 0;
};

struct OrderTask {
  std::uint32_t pass = 0, tile = 0;
  float cost = 0;                          // > 0
  std::span<const std::uint32_t> waits;    // passes all of whose tasks it waits for
  std::span<const TileWait> tile_waits;    // tiles of passes whose tasks it waits for
};

// Into `order`, the indices of `tasks` in the order they are to be handed out. `tiles[p]` is the
// number of tiles of pass p; every task waits only for tasks that come before it in `tasks`.
void critical_order(std::span<const OrderTask> tasks, std::span<const std::uint32_t> tiles, std::size_t threads,
                    std::vector<std::uint32_t>& order);

}  // namespace gpu::cpu

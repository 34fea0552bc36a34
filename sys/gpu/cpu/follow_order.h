#pragma once
// The order of the tiles handed out in one loop, so that fewer threads wait for others.
//
// The order in which a wave of many small passes (a frame's layers, a card each) and the tiles of
// the next wave that read them (the frame's tiles compositing the layers) are handed out. Drawn
// wave after wave, every layer is written out before the first is composited: the benchmark
// frame's 120 layers, 94 MB of half floats, went to memory and came back. Here each reading tile
// goes a few places after the last tile of the passes it reads, the readers go in an order that
// keeps neighbouring tiles together, and the passes go in the order their first reader needs them,
// so a layer is composited while what it drew is still in the caches. The order changes which
// thread draws a tile when, never what a tile holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gpu::cpu {

struct FollowTask {
  std::uint32_t pass = 0;
  // A reader's place in the order readers go in: tiles near each other have near places.
  std::uint64_t place = 0;
  std::span<const std::uint32_t> reads;  // a reader's: the passes of the first wave it waits for
};

// The place of tile (x, y) along a curve that visits every square block of tiles before the next.
std::uint64_t tile_place(std::uint32_t x, std::uint32_t y);

// Into `order`, the indices of `tasks` in the order they are to be handed out. `tasks` holds the
// first wave's tasks (from 0, each pass's together), then `fillers` tasks that wait for nothing,
// then the readers. Every task keeps after it what it waits for; a reader goes at least `lag`
// places after the last of those when the first wave's tasks or the fillers can stand between.
void follow_order(std::span<const FollowTask> tasks, std::size_t first_wave, std::size_t fillers, std::size_t lag,
                  std::vector<std::uint32_t>& order);

// Tiles that wait for nothing (the frame's tiles outside its blurred layers) used to fill the
// gaps of a chain of waves (a layer, then each of its blur passes): handed out all before the
// chain's second wave, they held it back until the frame was nearly drawn. Here the handing out
// is played through on `threads` threads, each task taking its cost: a chain's task goes out once
// what it waits for would be drawn, and a filler goes out while it would wait.
struct GapTask {
  std::uint32_t pass = 0;
  float cost = 0;
  bool filler = false;                   // waits for nothing and may go anywhere
  std::span<const std::uint32_t> waits;  // the passes it waits for, each of whose tasks come before it
};
void fill_gaps(std::span<const GapTask> tasks, std::size_t threads, std::vector<std::uint32_t>& order);

}  // namespace gpu::cpu

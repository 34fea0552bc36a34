#pragma once
// Render passes made once and run again. A renderer mostly submits the passes of its last frame
// again: the same targets, pipelines, bind groups, vertex buffers and draw ranges, only the
// bytes in the buffers changed. Such a run of passes gets the soft device's passes it was given
// last time instead of a new translation, which cost more than drawing a frame of unchanged
// tiles; the buffers are read when the passes run, so new bytes are drawn.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn::gpu::metal::replay {

// What the translation of a run of interface render passes reads: every object by address and
// every number, in order.
struct Shape {
  std::vector<std::uint64_t> words;
  // The objects the addresses name, for a run that is kept: an address alone could be a later
  // object's at the same place.
  std::vector<std::weak_ptr<const void>> objects;
};

// Whether a pass may be made once and run again: one with timestamps writes its query set anew
// each time, one into a window's drawable hands the drawable over.
bool reusable(const ::gpu::RenderPassCommand& pass);

// The shape of consecutive reusable passes; `objects` only when `with_objects`.
void shape_of(std::span<const ::gpu::RenderPassCommand* const> passes, Shape& out, bool with_objects);

struct Run {
  Shape shape;
  std::uint64_t swaps = 0;  // store::SWAPS when translated: a swap sends another Metal buffer
  // The soft device's passes (none when the run drew nothing).
  std::shared_ptr<const ::gpu::CommandList> passes;
  // The storage the passes read, as it was current: each run again keeps it until its command
  // buffer finishes, so that writes see it busy.
  std::vector<std::weak_ptr<const void>> kept;
  std::uint64_t last_used = 0;
};

class Runs {
 public:
  // The run kept for passes of this shape, while every object it names lives and no storage
  // swapped its Metal buffer since.
  std::shared_ptr<const Run> find(const Shape& shape, std::uint64_t swaps);
  void keep(std::shared_ptr<Run> run);
  // After each submission: forgets runs unused for a few submissions, stale ones and ones naming
  // a freed object (their passes hold the soft device's images and buffers).
  void submitted(std::uint64_t swaps);
  std::size_t size() const;
  // How many runs were found again so far.
  std::uint64_t reused() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t reused_ = 0;
  std::vector<std::shared_ptr<Run>> runs_;
  std::uint64_t submissions_ = 0;
};

}  // namespace vorn::gpu::metal::replay

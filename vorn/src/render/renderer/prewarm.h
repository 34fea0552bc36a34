#pragma once
// A GPU device and renderer made on a background thread while the rest of start-up runs, taken
// over by the first window that can use them. At most one prewarm a process, used at most once.
#include <memory>
#include <optional>

#include "vorn/src/render/renderer/gpu.h"

namespace vorn::render {
class Renderer;
}

namespace vorn::render::prewarm {

struct Prewarmed {
  Gpu gpu;
  std::unique_ptr<Renderer> renderer;
  Prewarmed(Gpu g, std::unique_ptr<Renderer> r);
  Prewarmed(Prewarmed&&) noexcept;
  ~Prewarmed();
};

enum class State { Idle, Running, Closed };

struct Slot {
  // Starts the "vorn-gpu-prewarm" thread once; does nothing after a start, take or discard.
  static void start();
};

// Closes the slot; waits for a running prewarm and returns what it made.
std::optional<Prewarmed> take();
// Closes the slot. A running prewarm is waited for and released: it must not still be making
// GPU objects while the process tears them down.
void discard();
State state();

// For tests: back to Idle after the slot was closed.
void reset_for_tests();

}  // namespace vorn::render::prewarm

namespace vorn::render {
inline void discard_prewarm() { prewarm::discard(); }
}  // namespace vorn::render

#pragma once
// Consecutive render passes that may be drawn at the same time: none draws into a texture another
// one draws into or reads, so their order does not change a texel.
#include <span>
#include <vector>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

class PassWave {
 public:
  // Whether `pass` must wait until the passes gathered so far are drawn.
  bool must_wait(const RenderPassCommand& pass) const;
  void add(const RenderPassCommand& pass);
  std::span<const RenderPassCommand* const> passes() const { return passes_; }
  void clear() {
    passes_.clear();
    written_.clear();
    read_.clear();
  }

 private:
  // The textures the pass's draws sample, into `out`.
  static void reads_of(const RenderPassCommand& pass, std::vector<const TextureState*>& out);

  std::vector<const RenderPassCommand*> passes_;
  std::vector<const TextureState*> written_, read_;
  mutable std::vector<const TextureState*> scratch_;
};

}  // namespace gpu::cpu

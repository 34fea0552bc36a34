#pragma once
// Render passes sorted into waves: the waves are drawn one after another, the passes of one wave
// at the same time. A pass goes into the wave after the last one holding a pass it depends on (one
// that draws into a texture this pass draws into or samples, or samples one this pass draws into),
// so passes that depend on each other keep their order and every texel is what passes drawn in
// turn would leave. Passes recorded one after another that depend on each other only in part
// (each layer's contents and then its blur passes, layer after layer) spread over few waves.
// A copy from one texture into another takes its place in the waves as a pass would that draws
// into the copy's destination and samples its source: a backdrop blur's copy of what lies behind
// it then goes into the waves of the passes around it rather than ending them.
#include <cstddef>
#include <span>
#include <vector>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

// The textures `draw` samples (those of the groups its pipeline's layout has), added to `out`
// where it lacks them.
void sampled_textures(const DrawCommand& draw, std::vector<const TextureState*>& out);

// One step of a wave: a render pass, or a copy between two textures.
struct WaveStep {
  const RenderPassCommand* pass = nullptr;
  const TextureToTextureCopy* copy = nullptr;
};

// Whether `copy` can be a step of the waves: between two textures of one texel size.
bool copies_in_waves(const TextureToTextureCopy& copy);

class PassWaves {
 public:
  void add(const RenderPassCommand& pass);
  void add(const TextureToTextureCopy& copy);  // copies_in_waves(copy)
  std::size_t count() const { return used_; }
  std::span<const WaveStep> wave(std::size_t i) const { return waves_[i].passes; }
  void clear();

 private:
  struct Wave {
    std::vector<WaveStep> passes;
    std::vector<const TextureState*> written, read;
  };
  // The textures the pass's draws sample, into `out`.
  static void reads_of(const RenderPassCommand& pass, std::vector<const TextureState*>& out);
  // Whether `pass` (drawing into `target`, sampling `reads`) must come after the wave's passes.
  static bool depends_on(const Wave& wave, const TextureState* target, const std::vector<const TextureState*>& reads);
  // Puts `step`, drawing into `target` and reading reads_, after the last wave it depends on.
  void place(const WaveStep& step, const TextureState* target);

  std::vector<Wave> waves_;  // the first used_ hold passes; the rest keep their storage
  std::size_t used_ = 0;
  std::vector<const TextureState*> reads_;
};

}  // namespace gpu::cpu

#include "sys/gpu/cpu/pass_wave.h"

#include <algorithm>

namespace gpu::cpu {

namespace {
bool holds(const std::vector<const TextureState*>& list, const TextureState* t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}
}  // namespace

void sampled_textures(const DrawCommand& draw, std::vector<const TextureState*>& out) {
  // A group bound past those of the pipeline's layout is left from an earlier draw (a backdrop
  // blur's composite binds the pyramid as group 1, and the draws after it use group 0 alone):
  // the pipeline cannot read it.
  const PipelineLayoutState* layout = draw.pipeline ? draw.pipeline->desc.layout.get() : nullptr;
  const std::size_t used = layout ? std::min(layout->groups.size(), draw.groups.size()) : draw.groups.size();
  for (std::size_t g = 0; g < used; ++g) {
    const auto& group = draw.groups[g];
    if (!group) continue;
    for (const auto& entry : group->entries) {
      const auto* view = std::get_if<TextureView>(&entry.resource);
      if (view && *view && !holds(out, &view->texture().state())) out.push_back(&view->texture().state());
    }
  }
}

void PassWaves::reads_of(const RenderPassCommand& pass, std::vector<const TextureState*>& out) {
  for (const auto& draw : pass.draws) sampled_textures(draw, out);
}

bool PassWaves::depends_on(const Wave& wave, const TextureState* target, const std::vector<const TextureState*>& reads) {
  if (holds(wave.written, target) || holds(wave.read, target)) return true;
  return std::any_of(reads.begin(), reads.end(), [&](const TextureState* t) { return holds(wave.written, t); });
}

bool copies_in_waves(const TextureToTextureCopy& copy) {
  return copy.src && copy.dst && &copy.src.state() != &copy.dst.state() &&
         copy.src.state().texel_size() == copy.dst.state().texel_size();
}

void PassWaves::add(const RenderPassCommand& pass) {
  reads_.clear();
  reads_of(pass, reads_);
  place({&pass, nullptr}, &pass.desc.color.view.texture().state());
}

void PassWaves::add(const TextureToTextureCopy& copy) {
  reads_.assign(1, &copy.src.state());
  place({nullptr, &copy}, &copy.dst.state());
}

void PassWaves::place(const WaveStep& step, const TextureState* target) {
  // The last wave this pass depends on, searched from the newest: the pass goes right after it.
  std::size_t at = used_;
  while (at > 0 && !depends_on(waves_[at - 1], target, reads_)) --at;
  if (at == used_) {
    if (waves_.size() == used_) waves_.emplace_back();
    ++used_;
  }
  Wave& wave = waves_[at];
  wave.passes.push_back(step);
  wave.written.push_back(target);
  for (const TextureState* t : reads_) {
    if (!holds(wave.read, t)) wave.read.push_back(t);
  }
}

void PassWaves::clear() {
  for (std::size_t i = 0; i < used_; ++i) {
    waves_[i].passes.clear();
    waves_[i].written.clear();
    waves_[i].read.clear();
  }
  used_ = 0;
}

}  // namespace gpu::cpu

#include "sys/gpu/cpu/pass_wave.h"

#include <algorithm>

namespace gpu::cpu {

namespace {
bool holds(const std::vector<const TextureState*>& list, const TextureState* t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}
}  // namespace

void PassWave::reads_of(const RenderPassCommand& pass, std::vector<const TextureState*>& out) {
  for (const auto& draw : pass.draws) {
    for (const auto& group : draw.groups) {
      if (!group) continue;
      for (const auto& entry : group->entries) {
        const auto* view = std::get_if<TextureView>(&entry.resource);
        if (view && *view && !holds(out, &view->texture().state())) out.push_back(&view->texture().state());
      }
    }
  }
}

bool PassWave::must_wait(const RenderPassCommand& pass) const {
  if (passes_.empty()) return false;
  const TextureState* target = &pass.desc.color.view.texture().state();
  if (holds(written_, target) || holds(read_, target)) return true;
  scratch_.clear();
  reads_of(pass, scratch_);
  return std::any_of(scratch_.begin(), scratch_.end(), [&](const TextureState* t) { return holds(written_, t); });
}

void PassWave::add(const RenderPassCommand& pass) {
  passes_.push_back(&pass);
  written_.push_back(&pass.desc.color.view.texture().state());
  reads_of(pass, read_);
}

}  // namespace gpu::cpu

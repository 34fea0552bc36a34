// A slot is reused when the scene's record there is live and carries the node's id: the scene
// keeps exactly one live record per id, so that record is the one its index would find. Slots
// are handed out in mount order, so the check reads the scene's records mostly front to back.
#include "vorn/src/engine/runtime/scene_slots.h"

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void SceneSlots::refresh(const Runtime& rt) {
  const vorn_motion::scene::Scene& scene = rt.motion.scene;
  slots_.resize(rt.tree.nodes.size(), kAbsent);
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const vorn_motion::props::NodeId id = rt.tree.nodes[i].id;
    uint32_t& slot = slots_[i];
    if (slot < scene.nodes.size() && scene.nodes[slot].live && scene.nodes[slot].id == id) continue;
    const auto found = scene.slot(id);
    slot = found ? *found : kAbsent;
  }
}

}  // namespace vorn::runtime

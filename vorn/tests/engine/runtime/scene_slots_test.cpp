// The node-to-scene-slot index: after each refresh every entry is the slot the scene's own index
// holds for the node, through exits, unmounts that free slots and mounts that reuse them.
#include <gtest/gtest.h>

#include "vorn/src/engine/runtime/scene_slots.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

// A column holding the rows named by `keys`.
el::El slot_rows(std::vector<std::string> keys) {
  std::vector<el::El> rows;
  for (auto& key : keys) rows.push_back(el::group().key(std::move(key)).h(20));
  return el::group().key("root").children(std::move(rows));
}

void expect_scene_slots(const Runtime& rt, const SceneSlots& slots, const char* when) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    EXPECT_EQ(slots.at(i), rt.motion.scene.slot(rt.tree.nodes[i].id)) << when << ": node " << rt.tree.nodes[i].path;
  EXPECT_EQ(slots.at(rt.tree.nodes.size()), std::nullopt) << when << ": past the list";
}

TEST(SceneSlots, EveryEntryIsTheScenesSlotOfItsNode) {
  testing::Window w;
  Runtime& rt = *w.rt;
  const auto show = [&](std::vector<std::string> keys) {
    *w.view = [keys](cx::Cx&) { return slot_rows(keys); };
    rt.commit(rt.transaction());
  };
  SceneSlots slots;
  show({"a", "b", "c"});
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "mounted");
  rt.motion.scene.set_time(1);  // the rows have entered
  rt.motion.scene.frame();

  show({"a", "c"});  // "b" leaves
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "removed");

  const auto c_at = rt.node("root/c");
  ASSERT_TRUE(c_at);
  rt.motion.scene.unmount(rt.tree.nodes[*c_at].id);  // the scene frees its slot while the list still holds it
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "unmounted, still listed");
  EXPECT_EQ(slots.at(*c_at), std::nullopt);

  rt.prune_exited();
  show({"a", "d", "e"});  // the new rows take freed slots
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "slot reused");
}

}  // namespace
}  // namespace vorn::runtime

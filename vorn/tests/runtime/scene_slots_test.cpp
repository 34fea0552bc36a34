// The node-to-scene-slot index: after each refresh every entry is the slot the scene's own index
// holds for the node, through exits, unmounts that free slots and mounts that reuse them.
#include <gtest/gtest.h>

#include "vorn/src/runtime/scene_slots.h"
#include "vorn/tests/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

// A column holding the rows named by `keys`.
el::El slot_rows(std::vector<std::string> keys) {
  std::vector<el::El> rows;
  for (auto& key : keys) rows.push_back(el::group().key(std::move(key)).h(20));
  return el::group().key("root").children(std::move(rows));
}

void expect_scene_slots(const Runtime& rt, const SceneSlots& slots, const char* when) {
  for (size_t i = 0; i < rt.nodes.size(); ++i)
    EXPECT_EQ(slots.at(i), rt.scene.slot(rt.nodes[i].id)) << when << ": node " << rt.nodes[i].path;
  EXPECT_EQ(slots.at(rt.nodes.size()), std::nullopt) << when << ": past the list";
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
  rt.scene.set_time(1);  // the rows' entrances end, so a removal plays an exit
  rt.scene.frame();

  show({"a", "c"});  // "b" plays its exit and stays listed
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "exiting");

  const auto b_at = rt.node("root/b");
  ASSERT_TRUE(b_at);
  rt.scene.unmount(rt.nodes[*b_at].id);  // its exit is over: the scene frees its slot while the list still holds it
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "unmounted, still listed");

  rt.prune_exited();
  show({"a", "c", "d"});  // "d" takes the freed slot
  slots.refresh(rt);
  expect_scene_slots(rt, slots, "slot reused");
}

}  // namespace
}  // namespace vorn::runtime

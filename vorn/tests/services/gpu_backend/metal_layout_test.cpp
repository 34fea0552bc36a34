/*
 * Checks how bindings are numbered into Metal's buffer, texture and sampler slots. A bind group
 * layout sorts its entries by binding, and a pipeline layout then walks its groups in order,
 * counting separately for every stage and every kind of slot. Immediate data takes the first
 * buffer slot and the sizes of storage buffers the one after the last bound buffer, while vertex
 * buffers are numbered downwards from 30. The death tests pin down where these ranges end or would
 * meet.
 */
#include "vorn/src/services/own_gpu/layout.h"

#include <gtest/gtest.h>

#include "vorn/tests/services/gpu_backend/layout_entries.h"

namespace {

namespace layout = vorn::gpu::metal::layout;
using gpu::BindingType;
using gpu::BindGroupLayoutEntry;
using vorn::gpu::testing::C;
using vorn::gpu::testing::entry;
using vorn::gpu::testing::F;
using vorn::gpu::testing::V;

// These three build expected targets. A binding holds a slot of one kind only, and the other two
// stay empty; just buffers can be writable.
layout::SlotTarget buffer(std::uint8_t slot, bool writable = false) { return {slot, std::nullopt, std::nullopt, writable}; }
layout::SlotTarget texture(std::uint8_t slot) { return {std::nullopt, slot, std::nullopt, false}; }
layout::SlotTarget sampler(std::uint8_t slot) { return {std::nullopt, std::nullopt, slot, false}; }

TEST(MetalLayout, SlotsOfTheWorkedExample) {
  auto g0 = layout::BindGroupLayout::create({entry(0, V | F, BindingType::UniformBuffer), entry(1, F, BindingType::Texture),
                                             entry(2, F, BindingType::Sampler)});
  auto g1 = layout::BindGroupLayout::create({entry(0, V, BindingType::StorageBuffer, true)});
  // The 16 bytes of immediate data occupy buffer slot 0 in every stage, so bound buffers start at
  // 1. For the vertex stage that gives 1 for group 0, 2 for group 1 and 3 for the sizes.
  auto raw = layout::PipelineLayout::from_groups({g0, g1}, 16);
  const auto& vertex = raw->stages[layout::VERTEX];
  EXPECT_EQ(vertex.immediates, 0);
  EXPECT_EQ(*vertex.find(0, 0), buffer(1));
  EXPECT_EQ(*vertex.find(1, 0), buffer(2));
  EXPECT_EQ(vertex.sizes, 3);
  EXPECT_EQ(vertex.slots.size(), 2u);
  const auto& fragment = raw->stages[layout::FRAGMENT];
  EXPECT_EQ(fragment.immediates, 0);
  EXPECT_EQ(*fragment.find(0, 0), buffer(1));
  EXPECT_EQ(*fragment.find(0, 1), texture(0));
  EXPECT_EQ(*fragment.find(0, 2), sampler(0));
  // The storage buffer is visible to the vertex stage alone, so the fragment stage has no sizes to
  // receive.
  EXPECT_FALSE(fragment.sizes);
  EXPECT_TRUE(raw->stages[layout::COMPUTE].slots.empty());
  using Counts = layout::Counts;
  ASSERT_EQ(raw->bases.size(), 2u);
  // A base is the count of buffers, textures and samplers used before a group starts. Group 0
  // starts after the immediate data; by group 1 the fragment stage has added one of each, while
  // compute, which sees none of the bindings, still stands at 1.
  EXPECT_EQ(raw->bases[0], (std::array<Counts, 3>{Counts{1, 0, 0}, Counts{1, 0, 0}, Counts{1, 0, 0}}));
  EXPECT_EQ(raw->bases[1], (std::array<Counts, 3>{Counts{2, 0, 0}, Counts{2, 1, 1}, Counts{1, 0, 0}}));
  EXPECT_EQ(raw->immediates, 16u);
}

TEST(MetalLayout, EachStageCountsItsOwnSlotsInBindingOrder) {
  // Given as 3, 1, 2: stored and numbered as 1, 2, 3.
  auto g = layout::BindGroupLayout::create({entry(3, V | F | C, BindingType::UniformBuffer),
                                            entry(1, F | C, BindingType::UniformBuffer),
                                            entry(2, C, BindingType::StorageBuffer)});
  EXPECT_EQ((*g->entries)[0].binding, 1u);
  EXPECT_EQ((*g->entries)[2].binding, 3u);
  auto raw = layout::PipelineLayout::from_groups({g}, 0);
  // Binding 3 lands in slot 0, 1 or 2 depending on how many lower bindings the stage sees: none
  // for vertex, one for fragment, two for compute.
  EXPECT_EQ(*raw->stages[layout::VERTEX].find(0, 3), buffer(0));
  EXPECT_EQ(*raw->stages[layout::FRAGMENT].find(0, 1), buffer(0));
  EXPECT_EQ(*raw->stages[layout::FRAGMENT].find(0, 3), buffer(1));
  EXPECT_EQ(*raw->stages[layout::COMPUTE].find(0, 1), buffer(0));
  EXPECT_EQ(*raw->stages[layout::COMPUTE].find(0, 2), buffer(1, true));
  EXPECT_EQ(*raw->stages[layout::COMPUTE].find(0, 3), buffer(2));
  // Only the stage that sees a storage buffer has a sizes buffer, after its last buffer slot.
  EXPECT_FALSE(raw->stages[layout::VERTEX].sizes);
  EXPECT_FALSE(raw->stages[layout::FRAGMENT].sizes);
  EXPECT_EQ(raw->stages[layout::COMPUTE].sizes, 3);
  // Without immediate data no slot is set aside, which is why the numbering above starts at 0.
  EXPECT_FALSE(raw->stages[layout::VERTEX].immediates);
}

TEST(MetalLayout, MissingGroupsAreEmptyAndGroupsShareTheirEntries) {
  auto g = layout::BindGroupLayout::create({entry(0, F, BindingType::Texture)});
  auto raw = layout::PipelineLayout::from_groups({nullptr, g}, 0);
  // A null group keeps its place as an empty layout, so the groups behind it keep their index, and
  // it uses up no slots.
  EXPECT_TRUE(raw->group(0)->entries->empty());
  // Compares pointers: the entries are shared with the group layout, not copied.
  EXPECT_EQ(raw->group(1)->entries, g->entries);
  EXPECT_EQ(*raw->stages[layout::FRAGMENT].find(1, 0), texture(0));
}

TEST(MetalLayoutDeathTest, RefusalsAndStops) {
  auto g = layout::BindGroupLayout::create({entry(0, F, BindingType::Texture)});
  auto raw = layout::PipelineLayout::from_groups({g, g}, 0);
  EXPECT_DEATH(raw->group(3), "no bind group 3 in the pipeline's layout");
  auto arrayed = entry(0, F, BindingType::Texture);
  arrayed.count = 4;
  EXPECT_DEATH(layout::BindGroupLayout::create({arrayed}), "Vorn's Metal backend has no binding arrays");
}

// Slot counters are 8 bits and Metal's tables are small: 17 samplers, 129 textures or a 32nd
// buffer in one stage used to wrap or collide; each is refused now.
TEST(MetalLayoutDeathTest, StagesOutgrowingMetalsTablesAreRefused) {
  auto many = [](BindingType type, std::uint32_t n) {
    std::vector<BindGroupLayoutEntry> entries;
    for (std::uint32_t i = 0; i < n; ++i) entries.push_back(entry(i, F, type));
    return layout::BindGroupLayout::create(std::move(entries));
  };
  // Exactly 16 samplers and 128 textures still pass; this call sits outside a death check and must
  // return.
  layout::PipelineLayout::from_groups({many(BindingType::Sampler, 16), many(BindingType::Texture, 128)}, 0);
  EXPECT_DEATH(layout::PipelineLayout::from_groups({many(BindingType::Sampler, 17)}, 0),
               "has no more than 16 samplers in a fragment stage");
  // Either group would fit alone; the limit holds for the stage across its groups, and 100 + 29 =
  // 129.
  EXPECT_DEATH(layout::PipelineLayout::from_groups({many(BindingType::Texture, 100), many(BindingType::Texture, 29)}, 0),
               "has no more than 128 textures in a fragment stage");
  // The 31 uniform buffers would fill the table by themselves, and the 4 bytes of immediate data
  // need one slot more.
  EXPECT_DEATH(layout::PipelineLayout::from_groups({many(BindingType::UniformBuffer, 31)}, 4),
               "has no more than 31 buffers in a fragment stage");
}

TEST(MetalLayoutDeathTest, VertexBuffersMayNotMeetTheGroupsBuffers) {
  // The index is 30 minus the vertex slot, and slots run from 0 to 7, so vertex buffers occupy 30
  // down to 23.
  EXPECT_EQ(layout::vertex_buffer_index(0), 30);
  EXPECT_EQ(layout::vertex_buffer_index(7), 23);
  EXPECT_DEATH(layout::vertex_buffer_index(8), "vertex buffer slot 8");
  EXPECT_DEATH(layout::vertex_buffer_index(31), "vertex buffer slot 31");
  std::vector<BindGroupLayoutEntry> entries;
  // These 22 uniform buffers and the immediate data fill slots 0 to 22, one short of the lowest
  // vertex buffer.
  for (std::uint32_t i = 0; i < 22; ++i) entries.push_back(entry(i, V, BindingType::UniformBuffer));
  auto fits = layout::PipelineLayout::from_groups({layout::BindGroupLayout::create(entries)}, 4);  // buffers 0..22
  layout::check_vertex_buffers(*fits, 8);  // vertex buffers at 30..23
  entries.push_back(entry(22, V, BindingType::UniformBuffer));
  auto meets = layout::PipelineLayout::from_groups({layout::BindGroupLayout::create(entries)}, 4);  // 0..23
  // Seven vertex buffers end at 24 and just clear slot 23; an eighth would land on it.
  layout::check_vertex_buffers(*meets, 7);
  EXPECT_DEATH(layout::check_vertex_buffers(*meets, 8), "bound buffers reach its 8 vertex buffers");
}

}  // namespace

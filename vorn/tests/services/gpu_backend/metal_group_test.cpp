/*
 * Checks how textures, views, samplers and buffers are turned into Metal objects and then gathered
 * into a bind group. A group is resolved against its layout once, when it is created: every stage
 * gets its own list of slots, with dynamic offset indices and the sizes of storage buffers worked
 * out in advance. Creation also pins buffers that shaders may write and raises a count of live
 * groups in the shared record, which falls again when the group goes. Entries that do not fit the
 * layout stop the process.
 */
#include "vorn/src/services/own_gpu/group.h"

#include <gtest/gtest.h>

#include "vorn/tests/services/gpu_backend/layout_entries.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace layout = vorn::gpu::metal::layout;
namespace res = vorn::gpu::metal::resource;
using vorn::gpu::testing::MetalFixture;
using gpu::BindingType;
using vorn::gpu::testing::entry;
using vorn::gpu::testing::F;
using vorn::gpu::testing::V;

struct MetalGroup : ::testing::Test {
  MetalFixture f;
  // Carries both usages, so the one helper serves uniform and storage bindings.
  gpu::Buffer buffer(std::uint64_t size) {
    return f.device.create_buffer({"b", size, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::STORAGE, false});
  }
};

TEST_F(MetalGroup, ViewsBindTheTextureItselfUnlessTheyNarrowIt) {
  res::TextureDesc layered;
  layered.width = layered.height = 4;
  layered.depth_or_layers = 6;
  auto t = res::create_texture(*f.shared, layered);
  auto whole = res::create_view(*f.shared, *t, {});
  // A view that changes nothing shares the texture's own Metal object; no second one is made.
  EXPECT_EQ(whole->raw, t->raw);
  res::ViewDesc one_layer;
  one_layer.base_layer = 3;
  one_layer.layers = 1;
  one_layer.dimension = res::ViewDimension::D2;
  auto narrow = res::create_view(*f.shared, *t, one_layer);
  EXPECT_NE(narrow->raw, t->raw);
  // Picking one of the six layers needs a Metal view, which keeps the texture as its parent and
  // has an array length of 1.
  EXPECT_EQ(narrow->raw->parent(), t->raw);
  EXPECT_EQ(narrow->raw->descriptor().array_length, 1u);
  EXPECT_EQ(narrow->raw->descriptor().type, metal::TextureType::Type2D);
  res::ViewDesc srgb;
  // The format is the only field changed, and the view's descriptor has to carry it.
  srgb.format = "rgba8unorm-srgb";
  EXPECT_EQ(res::create_view(*f.shared, *t, srgb)->raw->descriptor().pixel_format, 71u);
}

TEST_F(MetalGroup, SamplersMapOntoMetalsSettings) {
  res::SamplerDesc desc;
  desc.u = res::AddressMode::ClampToBorder;
  desc.v = res::AddressMode::MirrorRepeat;
  desc.min = res::FilterMode::Linear;
  // Metal takes an anisotropy of 1 to 16, so 0 has to come out as 1.
  desc.anisotropy = 0;
  desc.border = res::Border::Zero;
  const auto sampler = res::create_sampler(*f.shared, desc);
  const auto& made = sampler->raw->descriptor;
  EXPECT_EQ(made.s, metal::AddressMode::ClampToBorderColor);
  EXPECT_EQ(made.t, metal::AddressMode::MirrorRepeat);
  EXPECT_EQ(made.min, metal::Filter::Linear);
  // `mag` was never set, so this is the default and shows that `min` does not spill over into it.
  EXPECT_EQ(made.mag, metal::Filter::Nearest);
  EXPECT_EQ(made.max_anisotropy, 1);
  EXPECT_EQ(made.border, metal::BorderColor::TransparentBlack);
  desc.border = res::Border::OpaqueWhite;
  EXPECT_EQ(res::create_sampler(*f.shared, desc)->raw->descriptor.border, metal::BorderColor::OpaqueWhite);
}

TEST_F(MetalGroup, GroupsResolveSlotsDynamicIndicesAndSizes) {
  // Bindings are listed out of order on purpose, as slots and dynamic indices must follow the
  // binding number. The vertex stage sees 3 and 5, the fragment stage 1, 3, 6 and 7.
  auto l = layout::BindGroupLayout::create({entry(3, V | F, BindingType::UniformBuffer, false, true),
                                            entry(1, F, BindingType::UniformBuffer, false, true),
                                            entry(5, V, BindingType::StorageBuffer),
                                            entry(6, F, BindingType::Texture), entry(7, F, BindingType::Sampler)});
  auto uniforms = buffer(512), storage = buffer(1024);
  res::TextureDesc desc;
  auto t = res::create_texture(*f.shared, desc);
  // The count is compared with its value from just before, so the test does not depend on where it
  // starts.
  const auto live = f.shared->bind_groups->load();
  // The entries come in yet another order, and binding 9 is not in the layout: it is passed over,
  // as the fragment stage's two buffers are 1 and 3.
  auto group = layout::BindGroup::create(
      *f.shared, *l,
      {{7, res::create_sampler(*f.shared, {})}, {6, res::create_view(*f.shared, *t, {})},
       {5, gpu::BufferBinding{storage, 256, std::nullopt}}, {1, gpu::BufferBinding{uniforms, 0, 256}},
       {3, gpu::BufferBinding{uniforms, 256, 256}}, {9, gpu::BufferBinding{uniforms, 0, 4}}});
  EXPECT_EQ(f.shared->bind_groups->load(), live + 1);
  const auto& vertex = group.raw->stages[layout::VERTEX];
  const auto& fragment = group.raw->stages[layout::FRAGMENT];
  ASSERT_EQ(vertex.buffers.size(), 2u);
  ASSERT_EQ(fragment.buffers.size(), 2u);
  // Binding 1 comes first in layout order: dynamic index 0; binding 3 gets 1 in both stages.
  EXPECT_EQ(fragment.buffers[0].dynamic, 0u);
  EXPECT_EQ(fragment.buffers[1].dynamic, 1u);
  EXPECT_EQ(vertex.buffers[0].dynamic, 1u);
  // Both are binding 3, seen from two stages, and must refer to the same buffer.
  EXPECT_EQ(vertex.buffers[0].store, fragment.buffers[1].store);
  // Binding 5 is the second buffer the vertex stage sees, after binding 3 in slot 0.
  EXPECT_EQ(vertex.buffers[1].slot, 1);
  EXPECT_FALSE(vertex.buffers[1].dynamic);
  EXPECT_EQ(fragment.textures.size(), 1u);
  EXPECT_EQ(fragment.samplers.size(), 1u);
  // The storage buffer has 1024 bytes and is bound from 256 to its end, which leaves 768. The
  // uniform buffers get no entry.
  EXPECT_EQ(group.raw->sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 768}}));
  EXPECT_TRUE(f.metal_buffer(storage).store->pinned);  // a writable storage buffer keeps its Metal buffer
  EXPECT_FALSE(f.metal_buffer(uniforms).store->pinned);
  // `vertex` and `fragment` refer into this object, so it is released only after their last use.
  group.raw.reset();
  EXPECT_EQ(f.shared->bind_groups->load(), live);
}

// An offset or size past the buffer used to be bound as it came.
TEST_F(MetalGroup, MismatchesStop) {
  auto l = layout::BindGroupLayout::create({entry(0, F, BindingType::UniformBuffer), entry(1, F, BindingType::Sampler)});
  auto b = buffer(256);
  auto sampler = res::create_sampler(*f.shared, {});
  // The layout's sampler at binding 1 has no entry here.
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l, {{0, gpu::BufferBinding{b, 0, std::nullopt}}}),
               "a bind group entry for every layout entry");
  // Offset 512 already lies beyond the 256 bytes, so no size is needed to fail. In the next case
  // the offset fits, but 128 + 256 = 384 does not.
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l, {{0, gpu::BufferBinding{b, 512, std::nullopt}}, {1, sampler}}),
               "a binding past the end of a buffer");
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l, {{0, gpu::BufferBinding{b, 128, 256}}, {1, sampler}}),
               "a binding past the end of a buffer");
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l, {{0, sampler}, {1, sampler}}), "a Metal buffer");
  gpu::Instance stock;
  // A real buffer, but from the stock device: it has no Metal buffer behind it and stops with the
  // same message as a sampler in its place.
  auto other = stock.request_adapter()->request_device().create_buffer({"o", 16, gpu::BufferUsage::UNIFORM, false});
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l, {{0, gpu::BufferBinding{other, 0, std::nullopt}}, {1, sampler}}),
               "a Metal buffer");
  res::TextureDesc desc;
  auto t = res::create_texture(*f.shared, desc);
  EXPECT_DEATH(layout::BindGroup::create(*f.shared, *l,
                                         {{0, gpu::BufferBinding{b, 0, std::nullopt}}, {1, res::create_view(*f.shared, *t, {})}}),
               "a Metal sampler");
}

}  // namespace

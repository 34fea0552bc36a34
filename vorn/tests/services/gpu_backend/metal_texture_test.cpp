/*
 * Checks the Metal texture code from format tables to texel bytes. Creating a texture records its
 * clear, cut into bands, among the shared record's uploads, and write_texture stages its copies in
 * the same place. Nothing reaches the image until a submit commits those uploads and the executor
 * runs them, so the tests submit and drain before they read texels. Requests the back end can't
 * serve stop the program with a message, which the death tests match.
 */
#include "vorn/src/services/own_gpu/texture.h"

#include <gtest/gtest.h>

#include "vorn/src/services/own_gpu/format.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace res = vorn::gpu::metal::resource;
using vorn::gpu::testing::MetalFixture;

TEST(MetalFormat, NamesPixelFormatsAndCapabilities) {
  EXPECT_EQ(res::webgpu_name(gpu::TextureFormat::Bgra8UnormSrgb), "bgra8unorm-srgb");
  EXPECT_EQ(res::webgpu_name(gpu::TextureFormat::Depth24PlusStencil8), "depth24plus-stencil8");
  EXPECT_EQ(res::webgpu_name(gpu::TextureFormat::Rgba16Float), "rgba16float");
  EXPECT_EQ(res::pixel_format(gpu::TextureFormat::Bgra8Unorm), 80u);
  EXPECT_EQ(res::pixel_format("rgba32float"), 125u);
  EXPECT_EQ(res::pixel_format("depth32float"), 252u);
  // An integer format and a depth format keep only the first flag, where the sRGB colour format
  // has all three.
  const res::FormatCapabilities full{true, true, true}, plain{true, false, false}, none{};
  EXPECT_EQ(res::format_capabilities("rgba8unorm-srgb"), full);
  EXPECT_EQ(res::format_capabilities("r8uint"), plain);
  EXPECT_EQ(res::format_capabilities("depth16unorm"), plain);
  // These were reported filterable and blendable, and then stopped the program when made: a
  // format the back end cannot make reports nothing.
  for (const char* untabled : {"r16snorm", "rg16snorm", "rgb9e5ufloat", "rgba16snorm", "depth24plus"}) {
    EXPECT_EQ(res::format_capabilities(untabled), none) << untabled;
  }
}

TEST(MetalFormatDeathTest, FormatsOutsideTheTableAreRefused) {
  EXPECT_DEATH(res::pixel_format("r16snorm"), "Vorn's Metal backend has no texture format r16snorm");
  // The enum value does have a WebGPU name, which the message prints, but no entry among the Metal
  // pixel formats.
  EXPECT_DEATH(res::pixel_format(gpu::TextureFormat::Depth24Plus), "has no texture format depth24plus");
}

TEST(MetalTexture, A4096SquareTextureClearsIn256Bands) {
  metal::TextureDescriptor big;
  big.width = big.height = 4096;
  big.bytes_per_texel = 4;
  const auto bands = res::clear_bands(big);
  // A row is 4096 * 4 = 16384 bytes and a band holds 262144 bytes, so 16 rows fit and 4096 / 16 =
  // 256 bands cover the level.
  ASSERT_EQ(bands.size(), 256u);
  EXPECT_EQ(bands[1].top, 16u);
  EXPECT_EQ(bands[1].rows, 16u);
  EXPECT_EQ(bands[1].bytes_per_row, 16384u);
  big.mip_levels = 3;  // 2048 rows of 8192 bytes (32 a band), then 1024 of 4096 (64 a band)
  EXPECT_EQ(res::clear_bands(big).size(), 256u + 64u + 16u);
  metal::TextureDescriptor odd;
  odd.width = 300;
  odd.height = 1000;
  odd.array_length = 2;
  odd.type = metal::TextureType::Type2DArray;
  // A row is 300 * 4 = 1200 bytes, and 262144 / 1200 rounds down to 218 rows. Four full bands
  // cover 872 of the 1000 rows, which leaves 128.
  const auto odd_bands = res::clear_bands(odd);  // 218 rows a band: 5 bands a layer, the last of 128
  ASSERT_EQ(odd_bands.size(), 10u);
  EXPECT_EQ(odd_bands[4].rows, 128u);
  // Bands run layer by layer: 0 to 4 clear the first layer and 5 to 9 the second.
  EXPECT_EQ(odd_bands[9].slice, 1u);
}

TEST(MetalTexture, CreationPicksTheTypeAndUsageAndRecordsTheClear) {
  MetalFixture f;
  res::TextureDesc layered;
  layered.width = layered.height = 8;
  layered.depth_or_layers = 6;
  layered.usage = gpu::TextureUsage::TEXTURE_BINDING;
  // The count is compared with this starting value, so textures the fixture itself may hold don't
  // matter.
  const auto live = f.shared->textures->load();
  auto t = res::create_texture(*f.shared, layered);
  EXPECT_EQ(t->raw->descriptor().type, metal::TextureType::Type2DArray);
  EXPECT_TRUE(t->raw->descriptor().shader_read);
  EXPECT_FALSE(t->raw->descriptor().shader_write);
  EXPECT_EQ(f.shared->textures->load(), live + 1);
  ASSERT_TRUE(f.shared->state.uploads);
  // Each 8 by 8 layer fits in one band, so clearing six layers takes six copies.
  EXPECT_EQ(f.shared->state.uploads->blit->copies(), 6u);
  // Only a view format that differs from the texture's own needs the pixel-format-view usage.
  // Listing the same format again does not ask for it.
  for (auto [views, expected] : {std::pair{std::vector<std::string>{"bgra8unorm-srgb"}, true}, {{"bgra8unorm"}, false}}) {
    res::TextureDesc surface;
    surface.format = "bgra8unorm";
    surface.view_formats = views;
    EXPECT_EQ(res::create_texture(*f.shared, surface)->raw->descriptor().pixel_format_view, expected);
  }
  // This drops only the test's handle. The recorded clear may still hold the texture, so the count
  // is read after the uploads were committed, run and retired.
  t.reset();
  f.submit({});
  f.executor.drain();
  f.shared->retire();
  EXPECT_EQ(f.shared->textures->load(), live);
}

TEST(MetalTexture, WritesLandThroughTheUploadsOneCopyALayer) {
  MetalFixture f;
  res::TextureDesc layered;
  layered.width = layered.height = 2;
  layered.depth_or_layers = 4;
  auto t = res::create_texture(*f.shared, layered);
  // Commits the creation clear, so that the uploads are empty and the checks below see only what
  // the writes record.
  f.submit({});
  // Four bytes to skip, then two layers of 2 by 2 texels at 16 bytes each.
  std::vector<std::uint8_t> data(4 + 2 * 16);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i);
  // Zero bytes or an empty extent record nothing.
  res::write_texture(*f.shared, t, 0, {0, 0, 2}, std::span(data).first(4), {4, std::nullopt, std::nullopt}, {2, 2, 2});
  res::write_texture(*f.shared, t, 0, {0, 0, 2}, data, {4, std::nullopt, std::nullopt}, {0, 2, 2});
  EXPECT_FALSE(f.shared->state.uploads);
  // Rows are 8 bytes apart and the rows per image are left out, so an image is the extent's 2
  // rows, 16 bytes. The data goes to layers 2 and 3.
  res::write_texture(*f.shared, t, 0, {0, 0, 2}, data, {4, 8, std::nullopt}, {2, 2, 2});
  ASSERT_TRUE(f.shared->state.uploads);
  EXPECT_EQ(f.shared->state.uploads->blit->copies(), 2u);
  f.submit({});
  f.executor.drain();
  EXPECT_EQ(t->raw->image(2, 0)[0], 4);
  EXPECT_EQ(t->raw->image(3, 0)[0], 20);  // one image (16 bytes) further into the data
  // The last byte of the second image: 4 + 16 + 15 = 35.
  EXPECT_EQ(t->raw->image(3, 0)[15], 35);
  // Layer 1 lies just below the written range and keeps the zeros of its clear.
  EXPECT_EQ(t->raw->image(1, 0)[0], 0);
}

// A write whose rows reach past its data used to read beyond the staging buffer.
TEST(MetalTextureDeathTest, WritesAndCopiesPastTheirDataStop) {
  MetalFixture f;
  res::TextureDesc desc;
  desc.width = desc.height = 4;
  auto t = res::create_texture(*f.shared, desc);
  std::vector<std::uint8_t> data(64);
  // With rows 256 bytes apart the fourth one starts at byte 768, far past the 64 bytes of data.
  EXPECT_DEATH(res::write_texture(*f.shared, t, 0, {}, data, {0, 256, std::nullopt}, {4, 4, 1}),
               "a copy past the end of a buffer");
  // The offset is checked by itself: 65 is one past the end of 64 bytes, before any row is
  // counted.
  EXPECT_DEATH(res::write_texture(*f.shared, t, 0, {}, data, {65, std::nullopt, std::nullopt}, {4, 4, 1}),
               "a texture write's offset past its data");
  // The data is long enough here, but columns 2 to 5 don't fit in a texture 4 wide.
  EXPECT_DEATH(res::write_texture(*f.shared, t, 0, {2, 0, 0}, data, {0, 16, std::nullopt}, {4, 4, 1}),
               "a copy past the end of a texture");
  res::TextureDesc multisampled;
  multisampled.samples = 4;
  EXPECT_DEATH(res::create_texture(*f.shared, multisampled), "Vorn's Metal backend has no multisampled textures");
}

}  // namespace

// The Vulkan back end through the GPU interface, on the machine's Vulkan device (lavapipe in CI).
#include <array>
#include <cstring>

#include "sys/gpu/cpu/kernels/invocation_ids.h"
#include "vorn/src/services/vulkan_gpu/pipeline.h"
#include "vorn/tests/services/vulkan_gpu/vulkan_fixture.h"

namespace vorn::gpu::vulkan::testing {
namespace {

using namespace ::gpu;

// Runs the back end end to end: each test records work in an encoder, submits it, and compares the
// bytes that the fixture's read returns after polling for completion. Mistakes in use surface
// through error scopes, pushed before the calls under test and popped after them. Tests that need
// an optional feature replace the fixture's device and queue together before creating anything,
// because the buffer and read helpers work on those members. The draw tests share one helper and
// differ in shader language and clip space, yet must produce the same pixels.
std::vector<std::uint8_t> bytes_of(std::initializer_list<std::uint8_t> list) { return list; }

TEST_F(VulkanTest, AdaptersNameTheirTypeAndRefuseLimitsBeyondTheirs) {
  auto adapters = Instance(std::make_shared<VulkanInstance>()).enumerate_adapters();
  ASSERT_FALSE(adapters.empty());
  for (const auto& a : adapters) {
    EXPECT_EQ(a.info().kind, BackendKind::Vulkan);
    EXPECT_EQ(a.info().backend, "vulkan");
    EXPECT_FALSE(a.info().name.empty());
  }
  for (const auto& a : adapters) {
    // Mesa's CPU driver must be told apart from a GPU, so that windows leave it to the CPU back end.
    if (a.info().name.find("llvmpipe") != std::string::npos) {
      EXPECT_EQ(a.info().device_type, DeviceType::Cpu);
    }
  }
  // Starting from the adapter's own limits keeps every other value acceptable, so the refusal can
  // come from the texture size alone.
  Limits too_much = adapter->limits();
  too_much.max_texture_dimension_2d *= 4;
  auto refused = adapter->request_device(0, too_much);
  // A refusal comes back as the string alternative of the result, not as an exception or an empty
  // device.
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), "requested limits beyond the adapter's");
}

TEST_F(VulkanTest, QueueWritesKeepTheirOrderWithWorkInFlight) {
  using namespace BufferUsage;
  auto src = buffer(8, COPY_SRC | COPY_DST, "src");
  auto first = buffer(8, COPY_DST | MAP_READ), second = buffer(8, COPY_DST | MAP_READ);
  queue.write_buffer(src, 0, bytes_of({1, 2, 3, 4, 5, 6, 7, 8}));
  auto encoder = device.create_command_encoder();
  encoder.copy_buffer_to_buffer(src, 0, first, 0, 8);
  queue.submit(encoder.finish());
  // The copy above may not have run yet: this write must not reach it.
  queue.write_buffer(src, 4, bytes_of({9, 9, 9, 9}));
  encoder = device.create_command_encoder();
  encoder.copy_buffer_to_buffer(src, 0, second, 0, 8);
  queue.submit(encoder.finish());
  // Both reads come after both submissions. Had the second write gone straight into src, the first
  // copy could have picked up the 9s in its last four bytes.
  EXPECT_EQ(read(first), bytes_of({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(read(second), bytes_of({1, 2, 3, 4, 9, 9, 9, 9}));
}

TEST_F(VulkanTest, MappedWritesAndMapOnSubmitSeeEachOther) {
  using namespace BufferUsage;
  // The final true creates the buffer already mapped, so it can be filled without a map request.
  // It is unmapped before the submission that copies from it.
  auto upload = device.create_buffer({"upload", 16, MAP_WRITE | COPY_SRC, true});
  std::memset(upload.mapped_range().data(), 7, 16);
  upload.unmap();
  auto down = buffer(16, COPY_DST | MAP_READ);
  auto encoder = device.create_command_encoder();
  encoder.copy_buffer_to_buffer(upload, 0, down, 0, 16);
  // Empty means that the callback has not run, which is a different outcome from a map that ran
  // and failed.
  std::optional<MapStatus> status;
  encoder.map_buffer_on_submit(down, MapMode::Read, [&](MapStatus s) { status = s; });
  queue.submit(encoder.finish());
  EXPECT_FALSE(status) << "a map completes from a poll, never inside submit";
  // This poll waits for the submitted work, and the callback runs within it, so status can be
  // checked right after.
  device.poll(PollType{true, std::nullopt, std::nullopt});
  ASSERT_EQ(status, MapStatus::Success);
  EXPECT_EQ(std::vector<std::uint8_t>(down.mapped_range().begin(), down.mapped_range().end()), std::vector<std::uint8_t>(16, 7));
}

TEST_F(VulkanTest, TexturesOfEveryCopyableFormatRoundTripThroughBuffers) {
  for (TextureFormat format : {TextureFormat::R8Unorm, TextureFormat::Rg8Unorm, TextureFormat::R16Float,
                               TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb, TextureFormat::Bgra8Unorm,
                               TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba16Float, TextureFormat::Rgba32Float}) {
    SCOPED_TRACE(std::string(format_name(format)));
    using namespace TextureUsage;
    const std::uint32_t texel = *block_copy_size(format);
    auto t = device.create_texture({"t", 3, 2, 1, 1, 1, format, COPY_SRC | COPY_DST | TEXTURE_BINDING | RENDER_ATTACHMENT});
    // The texture is 3 by 2, hence 6 texels. Nothing has been written yet, so this read also
    // covers the initial contents.
    EXPECT_EQ(read(t), std::vector<std::uint8_t>(6 * texel, 0)) << "a new texture reads as zeros";
    std::vector<std::uint8_t> texels(6 * texel);
    // The product wraps at 256, for example i = 7 gives 260, stored as 4. As 37 is odd, no value
    // repeats within 256 bytes, so a swapped channel or a shifted row shows up.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint8_t(i * 37 + 1);
    // Arbitrary bytes could form a NaN or an infinity in the float formats. The repeating pair 00
    // 3c reads as 1.0 in a little-endian half float and as about 0.0078 in a 32-bit float.
    if (format == TextureFormat::R16Float || format == TextureFormat::Rgba16Float || format == TextureFormat::Rgba32Float) {
      for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint8_t(i % 2 ? 0x3c : 0);  // finite numbers
    }
    queue.write_texture(t, texels);
    auto copy = device.create_texture({"copy", 3, 2, 1, 1, 1, format, COPY_SRC | COPY_DST});
    auto encoder = device.create_command_encoder();
    encoder.copy_texture_to_texture(t, {}, copy, {}, {3, 2, 1});
    queue.submit(encoder.finish());
    // Reading the copy and not t puts the upload, the texture-to-texture copy and the copy to a
    // buffer under one comparison.
    EXPECT_EQ(read(copy), texels);
  }
}

TEST_F(VulkanTest, MipLevelsAreTexturesOfTheirOwn) {
  using namespace TextureUsage;
  // Three levels of a 4 by 4 texture measure 4, 2 and 1 texels a side.
  auto t = device.create_texture({"mips", 4, 4, 1, 3, 1, TextureFormat::Rgba8Unorm, COPY_SRC | COPY_DST | RENDER_ATTACHMENT});
  ASSERT_EQ(t.mip_level_count(), 3u);
  // The texture taken from a level's view reports that level's size, 4 halved to 2, and can be
  // passed to read like any other.
  auto level = t.create_mip_view(1).texture();
  EXPECT_EQ(level.width(), 2u);
  {
    auto encoder = device.create_command_encoder();
    // The returned pass is a temporary that dies at the end of the statement, so the clear is all
    // it records. It has to be over before the encoder finishes.
    encoder.begin_render_pass({"clear level 1", {t.create_mip_view(1), LoadOp::Clear, {1, 0, 0, 1}, true}, std::nullopt});
    queue.submit(encoder.finish());
  }
  EXPECT_EQ(read(level), std::vector<std::uint8_t>({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
  // 64 bytes are the 4 by 4 texels of level 0 at 4 bytes each. They are zero because that level
  // was never written, so a clear that hit the wrong level would show here.
  EXPECT_EQ(read(t), std::vector<std::uint8_t>(64, 0)) << "level 0 is untouched";
}

TEST_F(VulkanTest, ClearsEncodeAsTheViewsFormat) {
  using namespace TextureUsage;
  auto t = device.create_texture({"surface", 2, 1, 1, 1, 1, TextureFormat::Bgra8Unorm, COPY_SRC | RENDER_ATTACHMENT});
  auto encoder = device.create_command_encoder();
  // Blue 0.5 through an sRGB view of plain texels: 0.5 linear is 188 encoded.
  encoder.begin_render_pass({"clear", {t.create_view(TextureFormat::Bgra8UnormSrgb), LoadOp::Clear, {0, 0, 0.5, 1}, true},
                             std::nullopt});
  queue.submit(encoder.finish());
  // The texture itself is plain, so the read returns the encoded bytes unchanged, in blue, green,
  // red, alpha order. For 0.5 the sRGB curve gives about 0.735, times 255 is 187.5, stored as 188.
  // Alpha is not encoded and stays 255.
  EXPECT_EQ(read(t), bytes_of({188, 0, 0, 255, 188, 0, 0, 255}));
}

// Locations 0 and 1 must agree with the two vertex buffers that draw_top_left describes. The
// position is passed through without a flip.
constexpr const char* VERTEX_GLSL = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() { gl_Position = vec4(position, 0, 1); v_color = color; })";

// The default gain of 1.0 differs from the 0.5 the test supplies, so an ignored constant doubles
// the drawn colour and is caught. Image and sampler are separate bindings, to fit the same bind
// group layout as the WGSL module.
constexpr const char* FRAGMENT_GLSL = R"(#version 450
layout(constant_id = 0) const float gain = 1.0;
layout(set = 0, binding = 0) uniform Tint { vec4 tint; } u;
layout(set = 0, binding = 1) uniform texture2D image;
layout(set = 0, binding = 2) uniform sampler image_sampler;
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 colour;
void main() { colour = v_color * u.tint * gain * texture(sampler2D(image, image_sampler), vec2(0.5)); })";

// Does the same arithmetic on the same bindings as the GLSL pair, so one set of expected pixels
// serves both. Here the override is addressed by its name, gain, where the GLSL constant goes by
// its number.
constexpr const char* TINTED_WGSL = R"(
override gain: f32 = 1.0;
struct Tint { tint: vec4<f32> }
@group(0) @binding(0) var<uniform> u: Tint;
@group(0) @binding(1) var image: texture_2d<f32>;
@group(0) @binding(2) var image_sampler: sampler;
struct Out { @builtin(position) position: vec4<f32>, @location(0) color: vec4<f32> }
@vertex fn vs(@location(0) position: vec2<f32>, @location(1) color: vec4<f32>) -> Out {
  var out: Out;
  out.position = vec4<f32>(position, 0.0, 1.0);
  out.color = color;
  return out;
}
@fragment fn fs(@location(0) color: vec4<f32>) -> @location(0) vec4<f32> {
  return color * u.tint * gain * textureSample(image, image_sampler, vec2<f32>(0.5, 0.5));
}
)";

// Draws a quad over the top half of a 4x2 target, scissored to its left half, and checks every
// pixel: the shaders tint, sample, scale by the override and blend over the clear.
class VulkanDraw : public VulkanTest {
 protected:
  // The caller supplies modules, entry names and constants; desc is taken by value and the rest is
  // filled in here. The two floats are the clip-space y of the quad's upper and lower edges, which
  // depend on which way y points for the given shaders.
  void draw_top_left(RenderPipelineDescriptor desc, float top, float bottom) {
    using namespace BufferUsage;
    auto layout = device.create_bind_group_layout(
        "group", {{0, ShaderStage::FRAGMENT, BindingType::UniformBuffer},
                  {1, ShaderStage::FRAGMENT, BindingType::Texture, true},
                  {2, ShaderStage::FRAGMENT, BindingType::Sampler}});
    desc.label = "tinted";
    desc.layout = device.create_pipeline_layout("layout", {layout});
    // Slot 0 advances per vertex with two floats, 8 bytes; slot 1 advances per instance with four
    // floats, 16 bytes. The last number of each attribute is the shader location it feeds.
    desc.vertex_buffers = {{8, StepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}},
                           {16, StepMode::Instance, {{VertexFormat::Float32x4, 0, 1}}}};
    desc.primitive.topology = Topology::TriangleStrip;
    desc.targets = {{TextureFormat::Rgba8Unorm, BlendState::premultiplied_over()}};
    // The scope stays open until after the submit, so errors from creation, recording and
    // submission all end up in it.
    device.push_error_scope(ErrorFilter::Validation);
    auto pipeline = device.create_render_pipeline(desc);

    // The corners run lower left, lower right, upper left, upper right, the zigzag a triangle
    // strip needs to cover the rectangle with two triangles.
    const float corners[] = {-1, bottom, 1, bottom, -1, top, 1, top};
    const float colour[] = {1, 1, 1, 1};
    const float tint[] = {0.5, 1, 1, 1};
    auto vertices = buffer(sizeof corners, VERTEX | COPY_DST), instances = buffer(sizeof colour, VERTEX | COPY_DST);
    auto uniforms = buffer(sizeof tint, UNIFORM | COPY_DST);
    queue.write_buffer(vertices, 0, std::span(reinterpret_cast<const std::uint8_t*>(corners), sizeof corners));
    queue.write_buffer(instances, 0, std::span(reinterpret_cast<const std::uint8_t*>(colour), sizeof colour));
    queue.write_buffer(uniforms, 0, std::span(reinterpret_cast<const std::uint8_t*>(tint), sizeof tint));
    auto image = device.create_texture({"image", 1, 1, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                        TextureUsage::TEXTURE_BINDING | TextureUsage::COPY_DST});
    // A yellow texel removes blue from the source colour, so any blue in the drawn pixels has come
    // through the blend from the clear.
    queue.write_texture(image, bytes_of({255, 255, 0, 255}));
    auto group = device.create_bind_group("group", layout,
                                          {{0, BufferBinding{uniforms, 0, sizeof tint}},
                                           {1, image.create_view()},
                                           {2, device.create_sampler("nearest", false)}});

    auto target = device.create_texture({"target", 4, 2, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                         TextureUsage::RENDER_ATTACHMENT | TextureUsage::COPY_SRC});
    auto encoder = device.create_command_encoder();
    {
      // The pass lives in its own block so that it ends before finish is called on the encoder.
      auto pass = encoder.begin_render_pass({"draw", {target.create_view(), LoadOp::Clear, {0, 0, 1, 1}, true}, std::nullopt});
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, vertices);
      pass.set_vertex_buffer(1, instances);
      // The scissor spans both rows but just the left two columns, while the quad spans the top
      // row. Their overlap is the two pixels at x 0 and 1 of row 0.
      pass.set_scissor_rect(0, 0, 2, 2);
      pass.draw(4, 1);
    }
    queue.submit(encoder.finish());
    auto error = device.pop_error_scope();
    // The streamed message is evaluated just when the expectation fails, that is when error holds
    // a value, so the dereference is not reached on an empty optional.
    EXPECT_FALSE(error) << error->message;
    const auto pixels = read(target);
    // Drawn: (1 * 0.5 * 0.5 * 1, 0.5, 0, 0.5) over opaque blue; elsewhere the clear.
    const std::array<int, 4> drawn{64, 128, 128, 255}, clear{0, 0, 255, 255};
    // Red is 0.25 of 255, about 64, and green is 0.5, about 128. Blue is 0 from the source plus 1
    // times (1 - 0.5), again 128, and alpha is 0.5 + 0.5 = 1. A half of 255 is 127.5, which may
    // round either way, hence the tolerance of 1.
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int want = x < 2 && y == 0 ? drawn[c] : clear[c];
          EXPECT_NEAR(pixels[std::size_t(y * 4 + x) * 4 + c], want, 1) << "x " << x << " y " << y << " channel " << c;
        }
      }
    }
  }
};

TEST_F(VulkanDraw, SpirvGivenAsIsDrawsInVulkansClipSpace) {
  RenderPipelineDescriptor desc;
  desc.vertex_module = create_spirv_module(device, "vertex", spirv_of(VERTEX_GLSL, shaderc_vertex_shader));
  desc.fragment_module = create_spirv_module(device, "fragment", spirv_of(FRAGMENT_GLSL, shaderc_fragment_shader));
  desc.vertex_entry = desc.fragment_entry = "main";
  // The key is the constant_id of the GLSL constant written as text.
  desc.constants = {{"0", 0.5}};
  draw_top_left(desc, -1, 0);  // y points down
}

TEST_F(VulkanDraw, WgslDrawsWithItsOverridesAndClipSpaceYUp) {
  RenderPipelineDescriptor desc;
  // One module serves both stages, so the stages are told apart by entry point.
  desc.vertex_module = desc.fragment_module = device.create_shader_module("tinted", TINTED_WGSL);
  desc.vertex_entry = "vs";
  desc.constants = {{"gain", 0.5}};  // the fragment entry is the module's only one
  // With y up, the upper half of the target runs from 1 down to 0, where the SPIR-V test passes -1
  // and 0 for the same pixels.
  draw_top_left(desc, 1, 0);
}

// ---- compute passes, buffer clears, indexed draws and immediates ----------------------------------

// A device that takes immediates, up to the adapter's most.
Device immediates_device(const Adapter& adapter) {
  // The request returns either a device or an error string. A failure becomes an empty Device
  // here, which callers must test before using it.
  auto made = adapter.request_device(Feature::IMMEDIATES, adapter.limits());
  return std::holds_alternative<Device>(made) ? std::get<Device>(made) : Device();
}

// The invocation-ids module over a storage buffer of 40 elements, filled with 0xff, cleared and
// dispatched directly or through an indirect buffer: each invocation of the grid writes its id
// where the grid puts it, and what the grid does not reach stays cleared.
TEST_F(VulkanTest, ComputeDispatchesWriteTheGridOverAClearedBuffer) {
  using namespace BufferUsage;
  auto layout = device.create_bind_group_layout("ids", {{0, ShaderStage::COMPUTE, BindingType::StorageBuffer}});
  ComputePipelineDescriptor d{"ids", device.create_pipeline_layout("ids", {layout}),
                              device.create_shader_module("ids", std::string(::gpu::cpu::invocation_ids::WGSL)), "main", {}};
  // One scope covers the pipeline and both rounds of the loop, and is popped after the loop.
  device.push_error_scope(ErrorFilter::Validation);
  auto pipeline = device.create_compute_pipeline(d);
  for (bool indirect : {false, true}) {
    SCOPED_TRACE(indirect ? "indirect" : "direct");
    const std::uint32_t elements = 40;  // the grid of 3 x 2 groups of 4 x 2 covers 12 x 4 = 48 ids
    // Each element is four 32-bit words, 16 bytes.
    auto ids = buffer(elements * 16, STORAGE | COPY_DST | COPY_SRC, "ids");
    queue.write_buffer(ids, 0, std::vector<std::uint8_t>(elements * 16, 0xff));
    // An indirect dispatch reads three 32-bit group counts, 12 bytes. They are the same 3, 2 and 1
    // as in the direct call, so both rounds share one expected result.
    auto counts = buffer(12, INDIRECT | COPY_DST, "counts");
    const std::uint32_t groups[3] = {3, 2, 1};
    queue.write_buffer(counts, 0, std::span(reinterpret_cast<const std::uint8_t*>(groups), sizeof groups));
    auto down = buffer(elements * 16, COPY_DST | MAP_READ);
    auto encoder = device.create_command_encoder();
    // The clear is recorded ahead of the dispatch, so it replaces the 0xff bytes before any id is
    // written.
    encoder.clear_buffer(ids);
    {
      auto pass = encoder.begin_compute_pass();
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, device.create_bind_group("ids", layout, {{0, BufferBinding{ids, 0, std::nullopt}}}));
      if (indirect) pass.dispatch_workgroups_indirect(counts, 0);
      else pass.dispatch_workgroups(3, 2);
    }
    encoder.copy_buffer_to_buffer(ids, 0, down, 0, elements * 16);
    queue.submit(encoder.finish());
    const auto bytes = read(down);
    std::vector<std::uint32_t> got(elements * 4), want(elements * 4, 0);
    std::memcpy(got.data(), bytes.data(), bytes.size());
    // Three groups of 4 make 12 columns and two groups of 2 make 4 rows. The id at x 5, y 1 lands
    // in element 17.
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 12; ++x) {
        const std::uint32_t i = y * 12 + x;
        // Element 39 is x 3 of the last row; ids 40 to 47 have no element and are left out of the
        // expected values.
        if (i < elements) std::copy_n(std::array<std::uint32_t, 4>{x, y, 0, 1}.begin(), 4, want.begin() + i * 4);
      }
    }
    EXPECT_EQ(got, want);
  }
  auto error = device.pop_error_scope();
  EXPECT_FALSE(error) << error->message;
}

// Clears zero only their range; a dispatch's immediates are what was set before it, the rest of
// the layout's range zero.
TEST_F(VulkanTest, ClearsKeepToTheirRangeAndDispatchesSeeTheirOwnImmediates) {
  using namespace BufferUsage;
  // The device must be replaced before any buffer is made, since buffer() creates on this member
  // and objects of one device do not belong to another. The queue has to follow it.
  device = immediates_device(*adapter);
  ASSERT_TRUE(device);
  queue = device.queue();
  auto store = buffer(64, STORAGE | COPY_DST | COPY_SRC, "store");
  queue.write_buffer(store, 0, std::vector<std::uint8_t>(64, 0xff));
  auto encoder = device.create_command_encoder();
  // Offset 16 and size 16: bytes 16 to 31 become zero, and the 0xff on either side shows whether
  // the clear kept to them.
  encoder.clear_buffer(store, 16, 16);
  auto down = buffer(64, COPY_DST | MAP_READ);
  encoder.copy_buffer_to_buffer(store, 0, down, 0, 64);
  queue.submit(encoder.finish());
  std::vector<std::uint8_t> want(64, 0xff);
  std::fill(want.begin() + 16, want.begin() + 32, 0);
  EXPECT_EQ(read(down), want);

  // Each dispatch writes its immediates (slot, then three words) into the slot they name.
  auto layout = device.create_bind_group_layout("out", {{0, ShaderStage::COMPUTE, BindingType::StorageBuffer}});
  ComputePipelineDescriptor d;
  d.label = "immediates";
  // The 16 reserves room for the four words of the shader's uvec4.
  d.layout = device.create_pipeline_layout("immediates", {layout}, 16);
  d.module = create_spirv_module(device, "immediates", spirv_of(R"(#version 450
layout(local_size_x = 1) in;
layout(push_constant) uniform Immediates { uvec4 v; } imm;
layout(set = 0, binding = 0) buffer Out { uvec4 o[]; } out_;
void main() { out_.o[imm.v.x] = imm.v; })", shaderc_compute_shader));
  d.entry = "main";
  device.push_error_scope(ErrorFilter::Validation);
  auto pipeline = device.create_compute_pipeline(d);
  encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, device.create_bind_group("out", layout, {{0, BufferBinding{store, 0, std::nullopt}}}));
    // The second set covers 8 of the 16 bytes. The words 8 and 9 from the first set remain, so the
    // second dispatch sees 2, 5, 8, 9 and writes them to slot 2.
    const std::uint32_t first[4] = {1, 7, 8, 9}, second[2] = {2, 5};
    pass.set_immediates(0, std::span(reinterpret_cast<const std::uint8_t*>(first), sizeof first));
    pass.dispatch_workgroups(1);
    // The first dispatch is already recorded and must keep the values it was given; if it saw
    // these, slot 1 would not receive 1, 7, 8, 9.
    pass.set_immediates(0, std::span(reinterpret_cast<const std::uint8_t*>(second), sizeof second));
    pass.dispatch_workgroups(1);
  }
  // The read above has unmapped down again, so it can take a second copy.
  encoder.copy_buffer_to_buffer(store, 0, down, 0, 64);
  queue.submit(encoder.finish());
  auto error = device.pop_error_scope();
  EXPECT_FALSE(error) << error->message;
  const auto bytes = read(down);
  std::uint32_t words[16];
  std::memcpy(words, bytes.data(), sizeof words);
  // Words 4 to 11 are slots 1 and 2, the two that the dispatches name in their first word.
  EXPECT_EQ(std::vector<std::uint32_t>(words + 4, words + 12), (std::vector<std::uint32_t>{1, 7, 8, 9, 2, 5, 8, 9}))
      << "immediates set again keep the bytes past those written";
}

// An indexed draw takes its corners through the index buffer from the first index on, each plus
// the base vertex, and its colour from the immediates: a 2 x 2 target covered whole.
TEST_F(VulkanTest, IndexedDrawsFollowTheirIndicesFromTheBaseVertex) {
  using namespace BufferUsage;
  device = immediates_device(*adapter);
  ASSERT_TRUE(device);
  queue = device.queue();
  RenderPipelineDescriptor desc;
  desc.label = "indexed";
  // No bind groups: the colour arrives through 16 bytes of immediates, one vec4.
  desc.layout = device.create_pipeline_layout("indexed", {}, 16);
  desc.vertex_module = create_spirv_module(device, "vertex", spirv_of(R"(#version 450
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0, 1); })", shaderc_vertex_shader));
  desc.fragment_module = create_spirv_module(device, "fragment", spirv_of(R"(#version 450
layout(push_constant) uniform Immediates { vec4 colour; } imm;
layout(location = 0) out vec4 colour;
void main() { colour = imm.colour; })", shaderc_fragment_shader));
  desc.vertex_entry = desc.fragment_entry = "main";
  desc.vertex_buffers = {{8, StepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}};
  desc.targets = {{TextureFormat::Rgba8Unorm}};
  device.push_error_scope(ErrorFilter::Validation);
  auto pipeline = device.create_render_pipeline(desc);
  // A corner no index names comes first; the draw's indices start after two that it skips, one
  // by the buffer's offset and one as its first index.
  const float corners[] = {0, 0, -1, -1, 1, -1, -1, 1, 1, 1};
  // Past the two skipped entries the draw reads 0, 1, 2, 1, 3, 2. Adding the base vertex of 1
  // gives corners 1, 2, 3 and 2, 4, 3, two triangles that fill the target.
  const std::uint16_t indices[] = {0, 0, 0, 1, 2, 1, 3, 2};
  auto vertices = buffer(sizeof corners, VERTEX | COPY_DST), index = buffer(sizeof indices, INDEX | COPY_DST);
  queue.write_buffer(vertices, 0, std::span(reinterpret_cast<const std::uint8_t*>(corners), sizeof corners));
  queue.write_buffer(index, 0, std::span(reinterpret_cast<const std::uint8_t*>(indices), sizeof indices));
  auto target = device.create_texture({"target", 2, 2, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                       TextureUsage::RENDER_ATTACHMENT | TextureUsage::COPY_SRC});
  auto encoder = device.create_command_encoder();
  {
    auto pass = encoder.begin_render_pass({"draw", {target.create_view(), LoadOp::Clear, {0, 0, 0, 0}, true}, std::nullopt});
    pass.set_pipeline(pipeline);
    pass.set_vertex_buffer(0, vertices);
    // The offset is in bytes, so 2 skips one 16-bit index.
    pass.set_index_buffer(index, IndexFormat::Uint16, 2);
    const float colour[] = {1, 0.5, 0, 1};
    pass.set_immediates(0, std::span(reinterpret_cast<const std::uint8_t*>(colour), sizeof colour));
    // Six indices, one instance, first index 1, base vertex 1. Without the base vertex the unused
    // corner at 0, 0 would join in and the pixel centred at 0.5, 0.5 would keep the clear colour.
    pass.draw_indexed(6, 1, 1, 1);
  }
  queue.submit(encoder.finish());
  auto error = device.pop_error_scope();
  EXPECT_FALSE(error) << error->message;
  std::vector<std::uint8_t> want;
  // The target has four pixels, and all of them must be covered. The green of 0.5 falls between
  // 127 and 128, so the comparison allows a step.
  for (int i = 0; i < 4; ++i) want.insert(want.end(), {255, 128, 0, 255});
  const auto got = read(target);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << "byte " << i;
}

TEST_F(VulkanTest, MistakesAreValidationErrorsInTheirScope) {
  using namespace BufferUsage;
  // Each act runs inside a scope of its own, and message holds the beginning of the error it must
  // leave there.
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* message;
  };
  // The lambdas capture by reference and run in the loop below, while the fixture is alive. In the
  // out-of-range case a 4-byte buffer is written at offset 4, so the write would end at byte 8.
  const Case cases[] = {
      {"map-read with vertex use", [&] { buffer(16, MAP_READ | VERTEX, "bad"); }, "buffer \"bad\": MAP_READ only with COPY_DST"},
      {"write out of range", [&] { queue.write_buffer(buffer(4, COPY_DST), 4, bytes_of({1, 2, 3, 4})); }, "write_buffer: invalid write"},
      {"empty texture", [&] { device.create_texture({"none", 0, 4, 1, 1, 1, TextureFormat::R8Unorm, TextureUsage::COPY_DST}); },
       "texture \"none\": invalid descriptor"},
      {"pipeline without layout",
       [&] {
         RenderPipelineDescriptor desc;
         desc.label = "p";
         desc.targets = {{TextureFormat::Rgba8Unorm}};
         device.create_render_pipeline(desc);
       },
       "render pipeline \"p\": no layout"},
      {"a vertex input no attribute provides",
       [&] {
         RenderPipelineDescriptor desc;
         desc.label = "unfed";
         desc.layout = device.create_pipeline_layout("empty", {});
         desc.vertex_module = desc.fragment_module = device.create_shader_module("unfed", R"(
struct In { @location(0) a: vec2<f32>, @location(3) b: vec4<f32> }
@vertex fn vs(v: In) -> @builtin(position) vec4<f32> { return vec4<f32>(v.a, v.b.x, 1.0); }
@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); })");
         // One attribute feeds location 0 and nothing feeds location 3, which the vertex entry
         // also reads.
         desc.vertex_buffers = {{16, StepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}};
         desc.targets = {{TextureFormat::Rgba8Unorm}};
         device.create_render_pipeline(desc);
       },
       "render pipeline \"unfed\": vertex input at location 3 has no vertex attribute"},
      {"WGSL that does not parse", [&] { device.create_shader_module("broken", "fn ("); }, "shader module \"broken\": "},
      {"a draw with a pipeline that failed",
       [&] {
         RenderPipelineDescriptor desc;
         desc.label = "failed";
         desc.layout = device.create_pipeline_layout("empty", {});
         desc.targets = {{TextureFormat::Rgba8Unorm}};
         // This inner scope takes the error of the failed creation and is popped at once.
         // Otherwise the outer scope would hold that error, and not the one from the submit that
         // this case is about.
         device.push_error_scope(ErrorFilter::Validation);
         auto pipeline = device.create_render_pipeline(desc);
         (void)device.pop_error_scope();
         auto target = device.create_texture({"t", 1, 1, 1, 1, 1, TextureFormat::Rgba8Unorm, TextureUsage::RENDER_ATTACHMENT});
         auto encoder = device.create_command_encoder();
         {
           auto pass = encoder.begin_render_pass({"p", {target.create_view()}, std::nullopt});
           // Recording with the failed pipeline is allowed to go on; the expected error names the
           // submit.
           pass.set_pipeline(pipeline);
           pass.draw(3, 1);
         }
         queue.submit(encoder.finish());
       },
       "submit: render pipeline \"failed\" is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device.push_error_scope(ErrorFilter::Validation);
    c.act();
    auto error = device.pop_error_scope();
    // A case that raises no error must stop the test here, because the next line dereferences
    // error.
    ASSERT_TRUE(error);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // It leaves the text after the prefix free, such as the parser's own words for the broken
    // WGSL.
    EXPECT_EQ(error->message.rfind(c.message, 0), 0u) << error->message;
  }
}

TEST_F(VulkanTest, PassTimestampsFillTheSetAndResolveIntoABuffer) {
  if (!(adapter->features() & Feature::TIMESTAMP_QUERY)) GTEST_SKIP() << "the device writes no nanosecond timestamps";
  // Timestamps have to be requested when the device is made; the fixture's device was created
  // without asking for them.
  auto made = adapter->request_device(Feature::TIMESTAMP_QUERY, adapter->limits());
  ASSERT_TRUE(std::holds_alternative<Device>(made));
  device = std::get<Device>(made);
  queue = device.queue();
  auto set = device.create_query_set("times", 2);
  auto target = device.create_texture({"t", 8, 8, 1, 1, 1, TextureFormat::Rgba8Unorm, TextureUsage::RENDER_ATTACHMENT});
  // Two 64-bit timestamps take 16 bytes. This buffer has no map usage, so the values go through
  // down to be read.
  auto resolved = buffer(16, BufferUsage::QUERY_RESOLVE | BufferUsage::COPY_SRC);
  auto down = buffer(24, BufferUsage::COPY_DST | BufferUsage::MAP_READ);
  auto encoder = device.create_command_encoder();
  // The pass draws nothing. It writes its start time to query 0 and its end time to query 1.
  encoder.begin_render_pass({"timed", {target.create_view()}, PassTimestamps{set, 0, 1}});
  // The resolve is recorded after the pass and before the copy, each step using what the one
  // before it produced.
  encoder.resolve_query_set(set, 0, 2, resolved, 0);
  encoder.copy_buffer_to_buffer(resolved, 0, down, 0, 16);
  queue.submit(encoder.finish());
  auto bytes = read(down);
  std::uint64_t begin = 0, end = 0;
  std::memcpy(&begin, bytes.data(), 8);
  std::memcpy(&end, bytes.data() + 8, 8);
  EXPECT_GT(begin, 0u);
  // Equality is accepted, since an empty pass may begin and end on the same tick.
  EXPECT_GE(end, begin);
  // The set's own values must hold the same numbers as the resolved buffer once read has polled.
  EXPECT_EQ((*set->values)[0], begin);
  EXPECT_EQ((*set->values)[1], end);
}

TEST_F(VulkanTest, SurfacesShowEachPresentedFrame) {
  Surface surface;
  std::vector<std::uint64_t> heard;
  surface.on_present([&](std::uint64_t number, std::optional<Surface::Clock::time_point> at) {
    // A report that carries no time is left out, so the final comparison also requires a time for
    // both frames.
    if (at) heard.push_back(number);
  });
  surface.configure({.device = device, .format = TextureFormat::Bgra8Unorm, .width = 3, .height = 2});
  // The first frame is magenta and the second red, so the image tells which of the two is on show.
  for (double blue : {1.0, 0.0}) {
    auto frame = surface.get_current_texture();
    ASSERT_EQ(frame.status, SurfaceStatus::Good);
    auto encoder = device.create_command_encoder();
    encoder.begin_render_pass({"frame", {frame.texture.create_view(), LoadOp::Clear, {1, 0, blue, 1}, true}, std::nullopt});
    // The frame's work is submitted before present, so the clear is already queued when the
    // texture is handed over.
    queue.submit(encoder.finish());
    surface.present();
  }
  const auto image = surface.image();
  // Frames are numbered from 1, and the image belongs to the second one.
  EXPECT_EQ(image.number, 2u);
  ASSERT_EQ(image.bytes.size(), 3u * 2 * 4);
  // Red in blue, green, red, alpha order; the first frame would have given 255, 0, 255, 255.
  EXPECT_EQ(std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.begin() + 4), bytes_of({0, 0, 255, 255}));
  EXPECT_EQ(heard, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace vorn::gpu::vulkan::testing

// The CPU back end held to the renderer's WGSL as a real WebGPU implementation runs it: every
// golden under shader_goldens/ was drawn by headless Chromium's WebGPU from the same records,
// atlases and pipelines (vorn/tools/shader-browser regenerates them). A golden passes when every
// pixel is within one 8-bit step. Pixels are compared premultiplied, in the target's own
// encoding, as the frame pass stored them: the goldens hold straight alpha, where dividing by a
// small alpha magnifies a one-step difference many times. Both sides blend each draw over the
// 8-bit value the draw before stored, but where faint edges overlap the two may still differ by
// a step of alpha; at such nearly transparent pixels (alpha at most FAINT in both) the sRGB
// encoding's steep foot turns that into several steps of colour, so there the colour is
// compared in linear light. The summary line gives the largest difference without that
// allowance too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/src/json_strict.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/tests/render/renderer/png_read.h"
#include "vorn/tests/render/renderer/uber_pipeline.h"

namespace {

using namespace vorn::render;

// SHADER_GOLDEN_DIR points the test at another set, such as one record per golden from the
// harness's SHADER_SPLIT; SHADER_DUMP names a folder for the CPU frames.
const std::string DIR = std::getenv("SHADER_GOLDEN_DIR") ? std::string(std::getenv("SHADER_GOLDEN_DIR")) + "/"
                                                          : "vorn/tests/render/renderer/shader_goldens/";

std::string read_conformance_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Difference {
  std::size_t within_one = 0, pixels = 0;
  int largest = 0;
  int largest_stored = 0;  // without the allowance for faint pixels
  std::size_t first = SIZE_MAX;  // first pixel more than one step off
  std::size_t worst = 0;         // a pixel with the largest difference
};

double srgb_decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double srgb_encode(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

constexpr int FAINT = 4;

// Straight-alpha 8-bit RGBA back to premultiplied 8-bit values, colour in the target's encoding
// or (with `linear`) in linear light.
std::array<int, 4> premultiplied(const std::vector<std::uint8_t>& px, std::size_t p, bool srgb, bool linear) {
  const double a = px[4 * p + 3] / 255.0;
  std::array<int, 4> out{0, 0, 0, px[4 * p + 3]};
  for (int c = 0; c < 3; ++c) {
    const double v = px[4 * p + c] / 255.0;
    const double light = (srgb ? srgb_decode(v) : v) * a;
    out[c] = int(std::lround(255.0 * (srgb && !linear ? srgb_encode(light) : light)));
  }
  return out;
}

int step_between(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got, std::size_t p, bool srgb,
                 bool linear) {
  const auto w = premultiplied(want, p, srgb, linear), g = premultiplied(got, p, srgb, linear);
  int step = 0;
  for (int c = 0; c < 4; ++c) step = std::max(step, std::abs(w[c] - g[c]));
  return step;
}

// Per pixel, the largest difference over its four channels.
Difference difference_between(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got, bool srgb) {
  Difference d;
  d.pixels = want.size() / 4;
  for (std::size_t p = 0; p < d.pixels; ++p) {
    const int stored = step_between(want, got, p, srgb, false);
    const bool faint = want[4 * p + 3] <= FAINT && got[4 * p + 3] <= FAINT;
    const int step = faint ? step_between(want, got, p, srgb, true) : stored;
    d.largest_stored = std::max(d.largest_stored, stored);
    if (step <= 1) ++d.within_one;
    else if (d.first == SIZE_MAX) d.first = p;
    if (step > d.largest) d.largest = step, d.worst = p;
  }
  return d;
}

std::string rgba_at(const std::vector<std::uint8_t>& px, std::size_t p) {
  char text[40];
  std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", px[4 * p], px[4 * p + 1], px[4 * p + 2], px[4 * p + 3]);
  return text;
}

// A layer target's content (16-bit float RGBA) for composite records.
struct Layer {
  std::uint32_t width = 0, height = 0;
  std::vector<float> rgba;
};

std::optional<Layer> read_layer(const std::string& path) {
  auto doc = vorn::json::parse_strict(read_conformance_file(path));
  if (!doc || !doc->is_object()) return std::nullopt;
  Layer layer{doc->at("width").get<std::uint32_t>(), doc->at("height").get<std::uint32_t>(),
              doc->at("rgba").get<std::vector<float>>()};
  if (layer.rgba.size() != std::size_t(layer.width) * layer.height * 4) return std::nullopt;
  return layer;
}

// Composite records drawn straight through the uber pipeline with the layer target bound in
// place of the image page, then converted to straight alpha as the renderer's frames are.
class CompositeDrawer {
 public:
  CompositeDrawer(gpu::TextureFormat format, const Layer& layer)
      : g_(*Gpu::headless()), format_(format), renderer_(g_.device, format), alpha_(g_.device, format, 1, 1),
        uber_(golden::uber_pipeline(g_.device, format)) {
    renderer_.srgb_blend = !gpu::is_srgb(format);
    auto texture = g_.device.create_texture({"layer", layer.width, layer.height, 1, 1, 1, gpu::TextureFormat::Rgba16Float,
                                             gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST});
    // Through the queue, so the layer reaches either back end's texture memory.
    std::vector<std::uint16_t> halves(layer.rgba.size());
    for (std::size_t i = 0; i < layer.rgba.size(); ++i) halves[i] = gpu::float_to_half(layer.rgba[i]);
    g_.queue.write_texture(texture, std::span(reinterpret_cast<const std::uint8_t*>(halves.data()),
                                              halves.size() * sizeof(std::uint16_t)));
    auto atlas = g_.device.create_texture({"atlas", 1, 1, 1, 1, 1, gpu::TextureFormat::R8Unorm, gpu::TextureUsage::TEXTURE_BINDING});
    group_ = renderer_.bind_group(g_.device, uber_.group0(), renderer_.uniforms(), atlas, texture, std::nullopt);
  }

  probe::Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height) {
    renderer_.prepare(g_.device, g_.queue, glyphs_, {}, width, height);  // the globals: viewport, sRGB flag
    auto buffer = g_.device.create_buffer({"composites", std::max<std::uint64_t>(records.size(), 1) * sizeof(Instance),
                                           gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
    g_.queue.write_buffer(buffer, 0, std::span(reinterpret_cast<const std::uint8_t*>(records.data()), records.size_bytes()));
    alpha_.resize(g_.device, width, height);
    auto target = Offscreen::with_format(g_.device, width, height, format_);
    auto encoder = g_.device.create_command_encoder();
    renderer_.staging()->flush(encoder);
    auto pass = encoder.begin_render_pass({"frame", {alpha_.view(), gpu::LoadOp::Clear, {0, 0, 0, 0}, true}, std::nullopt});
    pass.set_pipeline(uber_.pipeline);
    pass.set_bind_group(0, group_);
    pass.set_vertex_buffer(0, buffer);
    pass.draw(4, std::uint32_t(records.size()));
    pass.end();
    alpha_.draw(encoder, target.view);
    renderer_.submit(g_.queue, encoder);
    g_.device.poll();
    return {width, height, target.read_rgba(g_.device, g_.queue)};
  }

 private:
  Gpu g_;
  gpu::TextureFormat format_;
  Renderer renderer_;
  surface_alpha::AlphaSurface alpha_;
  golden::UberPipeline uber_;
  GlyphAtlas glyphs_;
  gpu::BindGroup group_;
};

TEST(ShaderConformance, CpuBackEndMatchesTheWebGpuGoldens) {
  auto index = vorn::json::parse_strict(read_conformance_file(DIR + "index.json"));
  ASSERT_TRUE(index && index->is_array() && !index->empty()) << "missing or bad " << DIR << "index.json";
  auto glyphs = golden::read_png(DIR + "glyphs.png", PNG_FORMAT_GRAY);
  auto images = golden::read_png(DIR + "images.png");
  auto layer = read_layer(DIR + "layer.json");
  ASSERT_TRUE(glyphs && images && layer) << "missing atlases or layer in " << DIR;

  // One drawer per target format, frame after frame, as a window draws.
  auto setup = [&](gpu::TextureFormat format) {
    probe::Setup setup;
    setup.format = format;
    setup.glyph_width = glyphs->width;
    setup.glyphs = glyphs->pixels;
    setup.image_width = images->width;
    setup.images = images->pixels;
    return setup;
  };
  const gpu::TextureFormat formats[2] = {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba8Unorm};
  probe::Drawer drawers[2] = {probe::Drawer(setup(formats[0])), probe::Drawer(setup(formats[1]))};
  CompositeDrawer composites[2] = {CompositeDrawer(formats[0], *layer), CompositeDrawer(formats[1], *layer)};

  std::size_t pixels = 0, within_one = 0;
  int largest = 0, largest_stored = 0;
  std::string largest_at;
  for (const auto& entry : *index) {
    const std::string name = entry.at("name").get<std::string>();
    const auto width = entry.at("width").get<std::uint32_t>(), height = entry.at("height").get<std::uint32_t>();
    const bool linear = entry.at("format").get<std::string>() == "linear";
    auto records = probe::parse_records(read_conformance_file(DIR + name + ".json"));
    ASSERT_TRUE(records) << name << ": " << records.error().message;
    auto want = golden::read_png(DIR + name + ".png");
    ASSERT_TRUE(want && want->width == width && want->height == height) << name << ": missing or mis-sized PNG";

    const bool composite = entry.contains("composite") && entry.at("composite").get<bool>();
    auto frame = composite ? composites[linear].render(*records, width, height)
                           : drawers[linear].render(*records, width, height);

    if (const char* dump = std::getenv("SHADER_DUMP")) (void)write_png(std::string(dump) + "/" + name + ".png", width, height, frame.rgba);
    auto d = difference_between(want->pixels, frame.rgba, !linear);
    pixels += d.pixels;
    within_one += d.within_one;
    largest_stored = std::max(largest_stored, d.largest_stored);
    if (d.largest > largest) {
      largest = d.largest;
      largest_at = name + " (" + std::to_string(d.worst % width) + ", " + std::to_string(d.worst / width) + ")";
    }
    if (d.largest > 1) {
      const std::size_t p = d.first;
      ADD_FAILURE() << name << ": " << d.pixels - d.within_one << " of " << d.pixels
                    << " pixels more than one step off, largest difference " << d.largest << "; first at ("
                    << p % width << ", " << p / width << "): WebGPU " << rgba_at(want->pixels, p) << ", CPU "
                    << rgba_at(frame.rgba, p) << " (straight alpha)";
    }
  }
  std::printf("shader goldens: %zu, pixels %zu, within one step %zu (%.4f%%), largest difference %d%s%s"
              " (%d counting faint pixels' colour in the target's encoding)\n",
              index->size(), pixels, within_one, 100.0 * double(within_one) / double(pixels), largest,
              largest ? " at " : "", largest_at.c_str(), largest_stored);
}

// One native surface drawn with the "video" module as the surface renderer draws it: the case's
// uniform block and planes (BGRA bound twice, or R8 luma and RG8 chroma at half size), a linear
// sampler, premultiplied "over" into a cleared frame, then the straight-alpha pass.
class VideoDrawer {
 public:
  explicit VideoDrawer(gpu::TextureFormat format)
      : g_(*Gpu::headless()), format_(format), alpha_(g_.device, format, 1, 1) {
    using gpu::BindingType;
    using gpu::ShaderStage::FRAGMENT;
    using gpu::ShaderStage::VERTEX;
    layout_ = g_.device.create_bind_group_layout("video", {{0, VERTEX | FRAGMENT, BindingType::UniformBuffer},
                                                           {1, FRAGMENT, BindingType::Texture, true},
                                                           {2, FRAGMENT, BindingType::Texture, true},
                                                           {3, FRAGMENT, BindingType::Sampler}});
    sampler_ = g_.device.create_sampler("video linear", true);
    std::string source;
    for (const auto& m : wgsl_modules())
      if (m.name == "video") source = m.source();
    gpu::RenderPipelineDescriptor desc;
    desc.label = "video";
    desc.layout = g_.device.create_pipeline_layout("video", {layout_});
    desc.vertex_module = g_.device.create_shader_module("video", source);
    desc.vertex_entry = "vs";
    desc.primitive.topology = gpu::Topology::TriangleStrip;
    desc.fragment_module = desc.vertex_module;
    desc.fragment_entry = "fs";
    desc.targets.push_back({format, gpu::BlendState::premultiplied_over()});
    pipeline_ = g_.device.create_render_pipeline(std::move(desc));
  }

  probe::Frame render(const vorn::json::Json& c, std::uint32_t width, std::uint32_t height) {
    const auto w = c.at("plane_width").get<std::uint32_t>(), h = c.at("plane_height").get<std::uint32_t>();
    const bool bgra = c.at("kind").get<std::string>() == "bgra";
    auto plane = [&](const char* name, std::uint32_t pw, std::uint32_t ph, gpu::TextureFormat format) {
      auto t = g_.device.create_texture({name, pw, ph, 1, 1, 1, format,
                                         gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST});
      g_.queue.write_texture(t, c.at(name).get<std::vector<std::uint8_t>>());
      return t;
    };
    const gpu::Texture plane0 = plane("plane0", w, h, bgra ? gpu::TextureFormat::Bgra8Unorm : gpu::TextureFormat::R8Unorm);
    const gpu::Texture plane1 = bgra ? plane0 : plane("plane1", w / 2, h / 2, gpu::TextureFormat::Rg8Unorm);

    // Nine groups of four: the fade words unsigned, the rest float.
    std::array<std::uint32_t, 36> block{};
    const auto& u = c.at("uniforms");
    const char* groups[9] = {"viewport", "node", "image", "radii", "clip", "fade", "color", "sampling", "orient"};
    for (int g = 0; g < 9; ++g)
      for (int i = 0; i < 4; ++i) {
        const auto& v = u.at(groups[g]).at(std::size_t(i));
        block[std::size_t(4 * g + i)] = g == 5 ? v.get<std::uint32_t>() : std::bit_cast<std::uint32_t>(v.get<float>());
      }
    auto uniforms = g_.device.create_buffer({"video node", sizeof block, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST});
    g_.queue.write_buffer(uniforms, 0, std::span(reinterpret_cast<const std::uint8_t*>(block.data()), sizeof block));
    auto group = g_.device.create_bind_group("video frame", layout_,
                                             {{0, gpu::BufferBinding{uniforms}},
                                              {1, plane0.create_view()},
                                              {2, plane1.create_view()},
                                              {3, sampler_}});
    alpha_.resize(g_.device, width, height);
    auto target = Offscreen::with_format(g_.device, width, height, format_);
    auto encoder = g_.device.create_command_encoder();
    auto pass = encoder.begin_render_pass({"frame", {alpha_.view(), gpu::LoadOp::Clear, {0, 0, 0, 0}, true}, std::nullopt});
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, group);
    pass.draw(4, 1);
    pass.end();
    alpha_.draw(encoder, target.view);
    g_.queue.submit(encoder.finish());
    g_.device.poll();
    return {width, height, target.read_rgba(g_.device, g_.queue)};
  }

 private:
  Gpu g_;
  gpu::TextureFormat format_;
  surface_alpha::AlphaSurface alpha_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::RenderPipeline pipeline_;
};

// The native-surface kernel against the browser's pictures of the same draws (video_goldens/,
// from vorn/tools/shader-browser/video.mjs): BGRA and 4:2:0 pictures, placements, turns,
// mirroring, clips and taps; the tolerance is the frame goldens'.
TEST(ShaderConformance, VideoKernelMatchesTheWebGpuGoldens) {
  const std::string dir = "vorn/tests/render/renderer/video_goldens/";
  auto index = vorn::json::parse_strict(read_conformance_file(dir + "index.json"));
  ASSERT_TRUE(index && index->is_array() && !index->empty()) << "missing or bad " << dir << "index.json";
  VideoDrawer drawers[2] = {VideoDrawer(gpu::TextureFormat::Rgba8UnormSrgb), VideoDrawer(gpu::TextureFormat::Rgba8Unorm)};
  int largest = 0;
  std::string largest_at;
  for (const auto& c : *index) {
    const std::string name = c.at("name").get<std::string>();
    const auto width = c.at("width").get<std::uint32_t>(), height = c.at("height").get<std::uint32_t>();
    const bool linear = c.at("format").get<std::string>() == "linear";
    auto want = golden::read_png(dir + name + ".png");
    ASSERT_TRUE(want && want->width == width && want->height == height) << name << ": missing or mis-sized PNG";
    auto frame = drawers[linear].render(c, width, height);
    if (const char* dump = std::getenv("SHADER_DUMP")) (void)write_png(std::string(dump) + "/" + name + ".png", width, height, frame.rgba);
    const auto d = difference_between(want->pixels, frame.rgba, !linear);
    if (d.largest > largest) largest = d.largest, largest_at = name;
    const std::size_t p = d.first == SIZE_MAX ? d.worst : d.first;
    EXPECT_LE(d.largest, 1)
        << name << ": " << d.pixels - d.within_one << " of " << d.pixels << " pixels more than one step off, largest "
        << d.largest << "; at (" << p % width << ", " << p / width << "): WebGPU " << rgba_at(want->pixels, p)
        << ", CPU " << rgba_at(frame.rgba, p) << " (straight alpha)";
  }
  std::printf("video goldens: %zu, largest difference %d%s%s\n", index->size(), largest, largest ? " in " : "",
              largest_at.c_str());
}

// The modules the conformance tool compiles are the ones the CPU back end has kernels for: each
// listed source, as printed by render-probe --print-wgsl, builds without an error.
TEST(ShaderConformance, EveryListedModuleHasAKernel) {
  Gpu g = *Gpu::headless();
  ASSERT_FALSE(wgsl_modules().empty());
  for (const auto& m : wgsl_modules()) {
    g.device.push_error_scope(gpu::ErrorFilter::Validation);
    g.device.create_shader_module(std::string(m.name), m.source());
    auto error = g.device.pop_error_scope();
    EXPECT_FALSE(error) << m.name << ": " << error->message;
  }
}

}  // namespace
